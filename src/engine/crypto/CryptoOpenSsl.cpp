/*
 * Implements the same functions on OpenSSL 3. One-shot helpers call PKCS5_PBKDF2_HMAC, HMAC and
 * EVP_Digest; HmacSha256 wraps an EVP_MAC context, and AesCtr and AesGcm each wrap an
 * EVP_CIPHER_CTX that is keyed once and given only a new IV per message. OpenSSL takes int
 * lengths, so asInt rejects larger sizes and the streaming calls feed at most 1 GiB at a time. A
 * GCM message takes start, then update, then seal or open, with OpenSSL computing and checking the
 * tag.
 */
#include "engine/crypto/Crypto.h"

#include "engine/base/EngineError.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <limits>

namespace selvarin::engine::crypto {

namespace {

[[noreturn]] void fail(const char* what) {
    throw GeneralError(std::string("Cryptographic operation failed: ") + what);
}

// Example: a 3 GiB random request throws here instead of passing a negative int.
int asInt(std::size_t length, const char* what) {
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        fail(what);
    }
    return static_cast<int>(length);
}

} // namespace

// OPENSSL_thread_stop frees the OpenSSL thread-local state of the calling thread, so it is called
// on a thread before that thread ends.
void releaseThreadState() noexcept {
    OPENSSL_thread_stop();
}

void randomBytes(std::span<std::uint8_t> out) {
    if (RAND_bytes(out.data(), asInt(out.size(), "random")) != 1) {
        fail("random source");
    }
}

// Iterations above INT_MAX are clamped because the parameter is an int; 3000000000 becomes
// 2147483647.
SecureBytes pbkdf2HmacSha256(Bytes password, Bytes salt, unsigned iterations, std::size_t length) {
    SecureBytes key(length);
    // OpenSSL reads a null password pointer as "no password"; an empty password must still derive.
    static const char empty = '\0';
    const char* passwordData =
        password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
    if (PKCS5_PBKDF2_HMAC(passwordData, asInt(password.size(), "PBKDF2"), salt.data(),
                          asInt(salt.size(), "PBKDF2"),
                          static_cast<int>(std::min<unsigned>(iterations, INT_MAX)), EVP_sha256(),
                          asInt(length, "PBKDF2"), key.data()) != 1) {
        fail("PBKDF2");
    }
    return key;
}

std::array<std::uint8_t, sha256Length> hmacSha256(Bytes key, Bytes message) {
    std::array<std::uint8_t, sha256Length> tag{};
    unsigned int tagLength = 0;
    static const std::uint8_t empty = 0;
    // A non-null address stands in for an empty key; the message length is a size_t parameter
    // here, so it needs no int check.
    if (HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), asInt(key.size(), "HMAC"),
             message.data(), message.size(), tag.data(), &tagLength) == nullptr ||
        tagLength != tag.size()) {
        fail("HMAC-SHA-256");
    }
    return tag;
}

std::array<std::uint8_t, sha256Length> sha256(Bytes message) {
    std::array<std::uint8_t, sha256Length> digest{};
    unsigned int digestLength = 0;
    // A null ENGINE selects the default implementation, and a digest length other than 32 bytes
    // also counts as failure.
    if (EVP_Digest(message.data(), message.size(), digest.data(), &digestLength, EVP_sha256(),
                   nullptr) != 1 ||
        digestLength != digest.size()) {
        fail("SHA-256");
    }
    return digest;
}

bool constantTimeEqual(Bytes a, Bytes b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    // An empty pair is equal without calling CRYPTO_memcmp, which compares in time independent of
    // the contents.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
}

struct HmacSha256::State {
    EVP_MAC_CTX* context = nullptr;
};

struct AesCtr::State {
    EVP_CIPHER_CTX* context = nullptr;
};

// The context holds its own reference to the fetched MAC, so the fetch result is freed straight
// away.
HmacSha256::HmacSha256(Bytes key) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac == nullptr) {
        fail("HMAC-SHA-256");
    }
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
    if (context == nullptr) {
        fail("HMAC-SHA-256");
    }
    // A writable array because OSSL_PARAM_construct_utf8_string takes char*; the length 0 has
    // OpenSSL measure the string.
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    static const std::uint8_t empty = 0;
    if (EVP_MAC_init(context, key.empty() ? &empty : key.data(), key.size(), parameters) != 1) {
        // The context is freed before throwing, since State does not exist yet to own it.
        EVP_MAC_CTX_free(context);
        fail("HMAC-SHA-256");
    }
    m_state = new State{context};
}

HmacSha256::~HmacSha256() {
    EVP_MAC_CTX_free(m_state->context);
    delete m_state;
}

void HmacSha256::update(Bytes piece) {
    // Empty pieces make no call.
    if (!piece.empty() && EVP_MAC_update(m_state->context, piece.data(), piece.size()) != 1) {
        fail("HMAC-SHA-256");
    }
}

std::array<std::uint8_t, sha256Length> HmacSha256::finish() {
    std::array<std::uint8_t, sha256Length> tag{};
    std::size_t length = 0;
    if (EVP_MAC_final(m_state->context, tag.data(), &length, tag.size()) != 1 ||
        length != tag.size()) {
        fail("HMAC-SHA-256");
    }
    return tag;
}

AesCtr::AesCtr(Bytes key) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr) {
        fail("cipher context");
    }
    // The key length is checked before EVP_EncryptInit_ex reads 32 bytes; the IV stays unset until
    // restart.
    if (key.size() != aes256KeyLength ||
        EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, key.data(), nullptr) != 1) {
        EVP_CIPHER_CTX_free(context);
        fail("AES-256-CTR key");
    }
    m_state = new State{context};
}

AesCtr::~AesCtr() {
    EVP_CIPHER_CTX_free(m_state->context);
    delete m_state;
}

void AesCtr::restart(const std::array<std::uint8_t, aesBlockLength>& counterBlock) {
    // Passing only the IV keeps the expanded key and resets the keystream position.
    if (EVP_EncryptInit_ex(m_state->context, nullptr, nullptr, nullptr, counterBlock.data()) != 1) {
        fail("AES-256-CTR counter");
    }
}

// Pieces of at most 1 GiB keep the int cast valid; CTR adds no padding, so written must equal
// part. Example: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
void AesCtr::apply(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    constexpr std::size_t step = std::size_t{1} << 30;
    while (length > 0) {
        const std::size_t part = std::min(length, step);
        int written = 0;
        if (EVP_EncryptUpdate(m_state->context, out, &written, in, static_cast<int>(part)) != 1 ||
            static_cast<std::size_t>(written) != part) {
            fail("AES-256-CTR");
        }
        in += part;
        out += part;
        length -= part;
    }
}

struct AesGcm::State {
    EVP_CIPHER_CTX* context = nullptr;
};

AesGcm::AesGcm(Bytes key, Direction direction)
    : m_direction(direction) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr) {
        fail("cipher context");
    }
    // The direction is fixed here; start passes -1 to keep it.
    const int encrypting = direction == Direction::Seal ? 1 : 0;
    if (key.size() != aes256KeyLength || EVP_CipherInit_ex(context, EVP_aes_256_gcm(), nullptr,
                                                           key.data(), nullptr, encrypting) != 1) {
        EVP_CIPHER_CTX_free(context);
        fail("AES-256-GCM key");
    }
    m_state = new State{context};
}

AesGcm::~AesGcm() {
    EVP_CIPHER_CTX_free(m_state->context);
    delete m_state;
}

void AesGcm::start(const GcmNonce& nonce, Bytes associatedData) {
    // Only the nonce changes between messages; the expanded key stays.
    if (EVP_CipherInit_ex(m_state->context, nullptr, nullptr, nullptr, nonce.data(), -1) != 1) {
        fail("AES-256-GCM nonce");
    }
    int written = 0;
    // A null output pointer makes OpenSSL treat these bytes as associated data, which must come
    // before any update.
    if (!associatedData.empty() &&
        EVP_CipherUpdate(m_state->context, nullptr, &written, associatedData.data(),
                         asInt(associatedData.size(), "AES-256-GCM")) != 1) {
        fail("AES-256-GCM associated data");
    }
}

void AesGcm::update(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    constexpr std::size_t step = std::size_t{1} << 30;
    while (length > 0) {
        const std::size_t part = std::min(length, step);
        int written = 0;
        if (EVP_CipherUpdate(m_state->context, out, &written, in, static_cast<int>(part)) != 1 ||
            static_cast<std::size_t>(written) != part) {
            fail("AES-256-GCM");
        }
        in += part;
        out += part;
        length -= part;
    }
}

// Final with a null output is possible because GCM writes no trailing bytes; the tag is read only
// after Final.
GcmTag AesGcm::seal() {
    if (m_direction != Direction::Seal) {
        fail("AES-256-GCM direction");
    }
    int written = 0;
    GcmTag tag{};
    if (EVP_CipherFinal_ex(m_state->context, nullptr, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(m_state->context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                            tag.data()) != 1) {
        fail("AES-256-GCM tag");
    }
    return tag;
}

bool AesGcm::open(const GcmTag& tag) {
    if (m_direction != Direction::Open) {
        fail("AES-256-GCM direction");
    }
    // SET_TAG takes a non-const pointer, so the caller's tag is copied first; the tag must be set
    // before Final checks it.
    GcmTag expected = tag;
    if (EVP_CIPHER_CTX_ctrl(m_state->context, EVP_CTRL_GCM_SET_TAG,
                            static_cast<int>(expected.size()), expected.data()) != 1) {
        fail("AES-256-GCM tag");
    }
    int written = 0;
    // OpenSSL compares the tag in constant time; a mismatch is an answer, not a failure.
    return EVP_CipherFinal_ex(m_state->context, nullptr, &written) == 1;
}

} // namespace selvarin::engine::crypto
