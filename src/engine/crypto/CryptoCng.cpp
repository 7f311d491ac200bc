/*
 * Implements the engine's hashing, key derivation, random and AES functions on Windows CNG.
 * Algorithm providers are opened on first use as function-local statics and shared; an operation
 * that fails throws a GeneralError through fail. AesCtr encrypts batches of counter blocks with
 * AES-ECB and XORs that keystream over the data. AesGcm builds GCM on AesCtr and GcmHash: the hash
 * key is AES of a zero block, data uses counters from J0+1 on, and the tag is masked with AES(J0).
 * A GCM message takes start, then any number of update calls, then seal or open matching the
 * direction given at construction.
 */
#include "engine/crypto/Crypto.h"

#include "engine/base/EngineError.h"
#include "engine/crypto/GcmHash.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cwchar>
#include <limits>
#include <vector>

namespace selvarin::engine::crypto {

namespace {

// The message carries only the operation name passed in; every failure in this file ends in this
// throw.
[[noreturn]] void fail(const char* what) {
    throw GeneralError(std::string("Cryptographic operation failed: ") + what);
}

// CNG lengths are 32-bit; a cast alone would truncate, so larger sizes throw instead. Example: a 5
// GiB message would otherwise be hashed as its first 1 GiB, since 5368709120 mod 2^32 is
// 1073741824.
ULONG asUlong(std::size_t length, const char* what) {
    if (length > std::numeric_limits<ULONG>::max()) {
        fail(what);
    }
    return static_cast<ULONG>(length);
}

// CNG rejects a null buffer even when its length is zero.
PUCHAR bufferOf(Bytes bytes) {
    // The static byte only supplies a non-null address; the length passed beside it stays zero.
    // The const_cast is needed because CNG declares its input buffers as PUCHAR.
    static UCHAR empty = 0;
    return bytes.empty() ? &empty : const_cast<PUCHAR>(bytes.data());
}

// Algorithm providers are opened once and shared: CNG allows any thread to make objects of one.
class Provider final {
public:
    // On any failure the handle is left null instead of throwing, so building the static never
    // throws and each later handle() call reports the failure; the open is not retried.
    Provider(LPCWSTR algorithm, ULONG flags, const wchar_t* chainingMode = nullptr) {
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&m_handle, algorithm, nullptr, flags))) {
            m_handle = nullptr;
            return;
        }
        // The property size is in bytes and includes the terminating wide character.
        if (chainingMode != nullptr &&
            !BCRYPT_SUCCESS(::BCryptSetProperty(
                m_handle, BCRYPT_CHAINING_MODE,
                reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chainingMode)),
                static_cast<ULONG>((std::wcslen(chainingMode) + 1) * sizeof(wchar_t)), 0))) {
            ::BCryptCloseAlgorithmProvider(m_handle, 0);
            // A provider whose chaining mode could not be set is closed and treated as not opened.
            m_handle = nullptr;
        }
    }
    ~Provider() {
        if (m_handle != nullptr) {
            ::BCryptCloseAlgorithmProvider(m_handle, 0);
        }
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // Throws with the caller's operation name when the provider could not be opened.
    [[nodiscard]] BCRYPT_ALG_HANDLE handle(const char* what) const {
        if (m_handle == nullptr) {
            fail(what);
        }
        return m_handle;
    }

private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

// The HMAC flag makes hash objects from this provider take a secret; plain SHA-256 uses the
// separate provider below.
const Provider& hmacProvider() {
    static const Provider provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    return provider;
}

const Provider& sha256Provider() {
    static const Provider provider(BCRYPT_SHA256_ALGORITHM, 0);
    return provider;
}

// CNG has no counter mode; the keystream is AES-ECB over successive counter blocks.
const Provider& aesEcbProvider() {
    // ECB encrypts each block on its own without an IV, which lets refill encrypt a whole buffer
    // of counter blocks in one call.
    static const Provider provider(BCRYPT_AES_ALGORITHM, 0, BCRYPT_CHAIN_MODE_ECB);
    return provider;
}

} // namespace

// A no-op here, kept so callers can call it on both backends.
void releaseThreadState() noexcept {
    // CNG keeps no per-thread state of ours.
}

void randomBytes(std::span<std::uint8_t> out) {
    if (out.empty()) {
        return;
    }
    // A null algorithm handle together with BCRYPT_USE_SYSTEM_PREFERRED_RNG selects the system
    // generator.
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data(), asUlong(out.size(), "random"),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        fail("random source");
    }
}

// The key buffer is allocated before derivation so the result is written straight into
// SecureBytes; if derivation throws, the buffer is destroyed, and so wiped, during unwinding.
SecureBytes pbkdf2HmacSha256(Bytes password, Bytes salt, unsigned iterations, std::size_t length) {
    SecureBytes key(length);
    if (!BCRYPT_SUCCESS(::BCryptDeriveKeyPBKDF2(hmacProvider().handle("PBKDF2"), bufferOf(password),
                                                asUlong(password.size(), "PBKDF2"), bufferOf(salt),
                                                asUlong(salt.size(), "PBKDF2"), iterations,
                                                key.data(), asUlong(length, "PBKDF2"), 0))) {
        fail("PBKDF2");
    }
    return key;
}

// One-shot HMAC built on the streaming class; its destructor frees the CNG hash object.
std::array<std::uint8_t, sha256Length> hmacSha256(Bytes key, Bytes message) {
    HmacSha256 mac(key);
    mac.update(message);
    return mac.finish();
}

std::array<std::uint8_t, sha256Length> sha256(Bytes message) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::array<std::uint8_t, sha256Length> digest{};
    // The && chain stops at the first failing step, and an empty message skips BCryptHashData.
    const bool done =
        BCRYPT_SUCCESS(::BCryptCreateHash(sha256Provider().handle("SHA-256"), &hash, nullptr, 0,
                                          nullptr, 0, 0)) &&
        (message.empty() || BCRYPT_SUCCESS(::BCryptHashData(
                                hash, bufferOf(message), asUlong(message.size(), "SHA-256"), 0))) &&
        BCRYPT_SUCCESS(
            ::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    // The hash object is destroyed before the failure is thrown.
    if (hash != nullptr) {
        ::BCryptDestroyHash(hash);
    }
    if (!done) {
        fail("SHA-256");
    }
    return digest;
}

// Unequal lengths return at once; otherwise every byte pair is XORed into difference with no early
// exit, so the time depends only on the length. Example: {1,2} against {1,3} gives 0, then 0|1 =
// 1, so false.
bool constantTimeEqual(Bytes a, Bytes b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    // volatile keeps the compiler from turning the loop into an early-exit comparison.
    volatile std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = difference | static_cast<std::uint8_t>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// SecureZeroMemory is not dropped as a dead store the way a plain memset before release can be.
void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) {
        ::SecureZeroMemory(bytes.data(), bytes.size());
    }
}

struct HmacSha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

// Creating the hash object with the key makes CNG compute HMAC; a null object buffer lets CNG
// allocate the object memory.
HmacSha256::HmacSha256(Bytes key) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    // An empty key is a valid HMAC key; CNG takes it as a one-byte buffer of length zero.
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(hmacProvider().handle("HMAC-SHA-256"), &hash, nullptr, 0,
                                           bufferOf(key), asUlong(key.size(), "HMAC-SHA-256"),
                                           0))) {
        fail("HMAC-SHA-256");
    }
    // State is allocated only after the hash object exists, so a throwing constructor leaves
    // nothing to free.
    m_state = new State{hash};
}

HmacSha256::~HmacSha256() {
    if (m_state->hash != nullptr) {
        ::BCryptDestroyHash(m_state->hash);
    }
    delete m_state;
}

// Data is fed in pieces of at most 1 GiB so each length fits the ULONG cast. Example: 3.5 GiB goes
// in as 1, 1, 1 and 0.5 GiB; an empty piece makes no call.
void HmacSha256::update(Bytes piece) {
    constexpr std::size_t step = std::size_t{1} << 30;
    while (!piece.empty()) {
        const Bytes part = piece.first(std::min(piece.size(), step));
        if (!BCRYPT_SUCCESS(::BCryptHashData(m_state->hash, bufferOf(part),
                                             static_cast<ULONG>(part.size()), 0))) {
            fail("HMAC-SHA-256");
        }
        piece = piece.subspan(part.size());
    }
}

std::array<std::uint8_t, sha256Length> HmacSha256::finish() {
    std::array<std::uint8_t, sha256Length> tag{};
    if (!BCRYPT_SUCCESS(
            ::BCryptFinishHash(m_state->hash, tag.data(), static_cast<ULONG>(tag.size()), 0))) {
        fail("HMAC-SHA-256");
    }
    return tag;
}

// 256 blocks of 16 bytes give a 4096-byte keystream buffer.
struct AesCtr::State {
    // Counter blocks encrypted together: one call to the provider per batch, not per block.
    static constexpr std::size_t batchBlocks = 256;

    BCRYPT_KEY_HANDLE key = nullptr;
    // The next counter block to encrypt, as a 128-bit big-endian number.
    std::array<std::uint8_t, aesBlockLength> counter{};
    std::vector<std::uint8_t> keystream = std::vector<std::uint8_t>(batchBlocks * aesBlockLength);
    // Equal to keystream.size() means the buffer is spent, and the next apply refills it.
    std::size_t used = 0; // of keystream; all of it is used up at the start

    // Adds one to the last byte and carries leftward while a byte wraps to zero. Example: ...00 FF
    // FF becomes ...01 00 00; all FF bytes wrap to all zeros.
    void incrementCounter() noexcept {
        for (std::size_t i = counter.size(); i-- > 0;) {
            if (++counter[i] != 0) {
                break;
            }
        }
    }

    // Lays out 256 consecutive counters, then encrypts the buffer in place, so bytes 16k to 16k+15
    // become AES of counter+k; afterwards counter points just past the batch.
    void refill() {
        for (std::size_t block = 0; block < batchBlocks; ++block) {
            std::copy(counter.begin(), counter.end(),
                      keystream.begin() + static_cast<std::ptrdiff_t>(block * aesBlockLength));
            incrementCounter();
        }
        ULONG written = 0;
        if (!BCRYPT_SUCCESS(::BCryptEncrypt(
                key, keystream.data(), static_cast<ULONG>(keystream.size()), nullptr, nullptr, 0,
                keystream.data(), static_cast<ULONG>(keystream.size()), &written, 0)) ||
            written != keystream.size()) {
            fail("AES-256-CTR");
        }
        used = 0;
    }
};

// The key must be exactly 32 bytes, and the CNG key exists before State is allocated, so a failure
// leaves nothing to free.
AesCtr::AesCtr(Bytes key) {
    if (key.size() != aes256KeyLength) {
        fail("AES-256-CTR key");
    }
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptGenerateSymmetricKey(aesEcbProvider().handle("AES-256-CTR key"),
                                                     &handle, nullptr, 0, bufferOf(key),
                                                     static_cast<ULONG>(key.size()), 0))) {
        fail("AES-256-CTR key");
    }
    m_state = new State;
    m_state->key = handle;
    // Starting spent makes the first apply refill from the counter set by restart, or from all
    // zeros if restart was never called.
    m_state->used = m_state->keystream.size();
}

AesCtr::~AesCtr() {
    ::BCryptDestroyKey(m_state->key);
    // The keystream is derived from the key, so it is wiped before the memory is released.
    wipe(m_state->keystream);
    delete m_state;
}

// Drops whatever keystream is left, so the next apply starts exactly at counterBlock even in the
// middle of a batch.
void AesCtr::restart(const std::array<std::uint8_t, aesBlockLength>& counterBlock) {
    m_state->counter = counterBlock;
    m_state->used = m_state->keystream.size();
}

// Each output byte is written after its input byte is read, so in and out may be the same buffer.
// Example: 5000 bytes after a restart use 4096 bytes of one batch and 904 of the next, leaving
// used at 904 for the next call.
void AesCtr::apply(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    State& state = *m_state;
    while (length > 0) {
        if (state.used == state.keystream.size()) {
            state.refill();
        }
        const std::size_t part = std::min(length, state.keystream.size() - state.used);
        const std::uint8_t* stream = state.keystream.data() + state.used;
        for (std::size_t i = 0; i < part; ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] ^ stream[i]);
        }
        state.used += part;
        in += part;
        out += part;
        length -= part;
    }
}

// GCM from its parts: the counter-mode keystream above for the data, GcmHash for the tag. CNG's
// own GCM takes a message in pieces only through chained calls, which not every implementation of
// the interface supports.
struct AesGcm::State {
    // ctr is declared before hash, so it is built first and can compute the hash key H =
    // AES(0^128); reordering the members would use ctr before it exists.
    explicit State(Bytes key)
        : ctr(key)
        , hash(encryptBlock(ctr, {})) {}

    // After a restart at block, XORing the first keystream block into zeros yields AES of block, a
    // single-block encryption. It moves ctr's position, so start restarts ctr for the data.
    static GcmHash::Block encryptBlock(AesCtr& cipher, const GcmHash::Block& block) {
        cipher.restart(block);
        GcmHash::Block out{};
        cipher.apply(out.data(), out.data(), out.size());
        return out;
    }

    AesCtr ctr;
    GcmHash hash;
    GcmHash::Block firstCounter{}; // J0: the nonce and a counter of 1
    // Both lengths are in bytes; finish turns them into bit counts.
    std::uint64_t associatedLength = 0;
    std::uint64_t dataLength = 0;

    // Pads the last ciphertext block, absorbs the length block, then masks the hash with AES(J0).
    [[nodiscard]] GcmTag finish() {
        hash.padBlock();
        GcmHash::Block lengths{};
        const std::uint64_t bits[2] = {associatedLength * 8, dataLength * 8};
        for (std::size_t i = 0; i < 16; ++i) {
            // Bytes 0 to 7 hold the associated-data bit count and bytes 8 to 15 the data bit
            // count, both big-endian. Example: 13 bytes of associated data give 104 bits, so bytes
            // 0 to 6 are zero and byte 7 is 0x68.
            lengths[i] = static_cast<std::uint8_t>(bits[i / 8] >> (56 - 8 * (i % 8)));
        }
        hash.update(lengths.data(), lengths.size());
        GcmTag tag = hash.value();
        const GcmHash::Block mask = encryptBlock(ctr, firstCounter);
        for (std::size_t i = 0; i < tag.size(); ++i) {
            tag[i] ^= mask[i];
        }
        return tag;
    }
};

AesGcm::AesGcm(Bytes key, Direction direction)
    : m_state(new State(key))
    , m_direction(direction) {}

// Deleting State also destroys ctr and hash, whose destructors wipe the keystream and the key
// tables.
AesGcm::~AesGcm() {
    wipe(m_state->firstCounter);
    delete m_state;
}

// Bytes 12 to 15 are overwritten with a 32-bit counter of 1, giving J0. The associated data is
// absorbed and padded so the ciphertext starts on a block boundary.
void AesGcm::start(const GcmNonce& nonce, Bytes associatedData) {
    State& state = *m_state;
    std::copy(nonce.begin(), nonce.end(), state.firstCounter.begin());
    state.firstCounter[12] = 0;
    state.firstCounter[13] = 0;
    state.firstCounter[14] = 0;
    state.firstCounter[15] = 1;
    state.hash.restart();
    state.hash.update(associatedData.data(), associatedData.size());
    state.hash.padBlock();
    state.associatedLength = associatedData.size();
    state.dataLength = 0;
    // The data's keystream starts one counter after J0. The counter's carry runs through all
    // 128 bits where GCM's runs through the low 32, which is the same below 2^32 blocks.
    GcmHash::Block counter = state.firstCounter;
    // J0+1 here because bytes 12 to 14 are already zero.
    counter[15] = 2;
    state.ctr.restart(counter);
}

void AesGcm::update(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    State& state = *m_state;
    // The hash is always over the ciphertext; in and out may be one buffer.
    if (m_direction == Direction::Open) {
        state.hash.update(in, length);
        state.ctr.apply(in, out, length);
    } else {
        state.ctr.apply(in, out, length);
        state.hash.update(out, length);
    }
    // Pieces may have any length, because GcmHash holds a partial block until more bytes or
    // padBlock complete it.
    state.dataLength += length;
}

GcmTag AesGcm::seal() {
    if (m_direction != Direction::Seal) {
        fail("AES-256-GCM direction");
    }
    return m_state->finish();
}

// Decrypted bytes are already written by update; when this returns false they must be discarded. A
// wrong direction throws instead of returning.
bool AesGcm::open(const GcmTag& tag) {
    if (m_direction != Direction::Open) {
        fail("AES-256-GCM direction");
    }
    return constantTimeEqual(m_state->finish(), tag);
}

} // namespace selvarin::engine::crypto
