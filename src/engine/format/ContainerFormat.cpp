/*
 * Builds and reads container headers, derives keys from a password, and deciphers whole bodies
 * held in memory, for the three container versions. A password goes through PBKDF2 once. Version 1
 * uses that output as the body key and checks the password with a separate HMAC tag. Versions 2
 * and 3 expand the output with HMAC into a body key, a verification tag and, for version 2 only, a
 * body MAC key. beginContainer and openContainer produce the key, nonce and header that
 * ChunkCipher or SealedChunkCipher then use, and openWholeBody and openSealedChunks drive those
 * ciphers over a body already in memory.
 */
#include "engine/format/ContainerFormat.h"

#include "engine/base/EngineError.h"

#include <algorithm>
#include <limits>
#include <string>

namespace selvarin::engine::detail {

namespace {

std::uint32_t chunkIndexField(std::uint64_t chunkIndex) {
    // The chunk index is a 32-bit field of the nonce; past it nonces would repeat (4 PiB).
    if (chunkIndex > std::numeric_limits<std::uint32_t>::max()) {
        throw GeneralError("Data too large for the container format");
    }
    return static_cast<std::uint32_t>(chunkIndex);
}

} // namespace

Salt generateSecureSalt() {
    Salt salt{};
    // Every call fills all 16 salt bytes anew, so one password gives different keys in different
    // containers.
    crypto::randomBytes(salt);
    return salt;
}

SecureNonce generateSecureNonce() {
    SecureNonce nonce;
    crypto::randomBytes(nonce.bytes);
    return nonce;
}

SecureBytes deriveKeyFromPassword(std::string_view password, const Salt& salt) {
    // One PBKDF2-HMAC-SHA-256 run with the fixed iteration count yields 32 bytes. Version 1 uses
    // them directly as the body key, and the version 2 and 3 derivations expand them.
    return crypto::pbkdf2HmacSha256(crypto::asBytes(password), salt, format::kdfIterations,
                                    format::keyLength);
}

Tag generatePasswordHash(std::string_view password, const Salt& salt) {
    // The HMAC key is the password bytes followed by the salt bytes, so a 5-character password and
    // a 16-byte salt give a 21-byte key; the fixed label is the message.
    SecureBytes hmacKey(password.size() + salt.size());
    std::copy(password.begin(), password.end(), hmacKey.data());
    std::copy(salt.begin(), salt.end(), hmacKey.data() + password.size());
    return crypto::hmacSha256(hmacKey.view(), crypto::asBytes(format::verificationLabel));
}

namespace {

// HMAC-SHA-256, keyed with the derived value, runs over the label followed by the byte 0x01 and
// gives 32 bytes, so each label yields its own value from the same derivation.
SecureBytes expand(const SecureBytes& derived, std::string_view label) {
    std::string message(label);
    message.push_back('\x01');
    const auto out = crypto::hmacSha256(derived.view(), crypto::asBytes(message));
    SecureBytes key(out.size());
    std::copy(out.begin(), out.end(), key.data());
    return key;
}

} // namespace

VersionTwoKeys deriveVersionTwoKeys(std::string_view password, const Salt& salt) {
    const SecureBytes derived = deriveKeyFromPassword(password, salt);
    VersionTwoKeys keys;
    keys.bodyKey = expand(derived, format::bodyKeyLabel);
    keys.macKey = expand(derived, format::macKeyLabel);
    const SecureBytes tag = expand(derived, format::tagLabel);
    // The tag takes the first tag-size bytes of its expansion, which is all 32 of them.
    std::copy_n(tag.data(), keys.tag.size(), keys.tag.begin());
    return keys;
}

// Works as version 2 does but with the version 3 labels and no MAC key, so the same password and
// salt give a different body key and tag in each version.
VersionThreeKeys deriveVersionThreeKeys(std::string_view password, const Salt& salt) {
    const SecureBytes derived = deriveKeyFromPassword(password, salt);
    VersionThreeKeys keys;
    keys.bodyKey = expand(derived, format::sealedBodyKeyLabel);
    const SecureBytes tag = expand(derived, format::sealedTagLabel);
    std::copy_n(tag.data(), keys.tag.size(), keys.tag.begin());
    return keys;
}

HeaderBytes createHeaderCtr(const SecureNonce& nonce, const Salt& salt, const Tag& tag,
                            std::uint8_t version) {
    // The header starts zeroed, so the bytes outside the written fields stay zero: byte 7 and
    // bytes 68 to 91. The fields sit at these bytes: magic 0 to 4, version 5, mode 6, tag 8 to 39,
    // salt 40 to 55 and nonce 56 to 67.
    HeaderBytes header{};
    std::copy(format::magic.begin(), format::magic.end(), header.begin() + format::magicOffset);
    header[format::versionOffset] = version;
    header[format::modeOffset] = format::modeCtr;
    std::copy(tag.begin(), tag.end(), header.begin() + format::tagOffset);
    std::copy(salt.begin(), salt.end(), header.begin() + format::saltOffset);
    std::copy(nonce.bytes.begin(), nonce.bytes.end(), header.begin() + format::nonceOffset);
    return header;
}

FileHeader parseHeader(std::span<const std::uint8_t, format::headerLength> bytes) {
    // The magic is checked before the version, so a file of another kind reports an invalid format
    // rather than an unsupported version.
    if (!std::equal(format::magic.begin(), format::magic.end(),
                    bytes.begin() + format::magicOffset)) {
        throw FormatError("Invalid file format");
    }
    const int fileVersion = bytes[format::versionOffset];
    if (fileVersion != format::versionOne && fileVersion != format::versionTwo &&
        fileVersion != format::versionThree) {
        throw FormatError("Unsupported file version: " + std::to_string(fileVersion));
    }
    FileHeader header;
    header.version = fileVersion;
    // The mode is copied here without a check; openContainer is the one that refuses anything but
    // CTR.
    header.mode = bytes[format::modeOffset];
    std::copy_n(bytes.begin() + format::tagOffset, header.tag.size(), header.tag.begin());
    std::copy_n(bytes.begin() + format::saltOffset, header.salt.size(), header.salt.begin());
    std::copy_n(bytes.begin() + format::nonceOffset, header.nonce.bytes.size(),
                header.nonce.bytes.begin());
    return header;
}

SecureNonce createChunkNonce(const SecureNonce& base, std::uint32_t chunkIndex) {
    SecureNonce nonce = base;
    // The index is XOR-ed in big-endian order into bytes 8 to 11. For example, index 0x00010203
    // flips byte 9 by 0x01, byte 10 by 0x02 and byte 11 by 0x03, and index 0 leaves the base nonce
    // as it is.
    nonce.bytes[8] ^= static_cast<std::uint8_t>((chunkIndex >> 24) & 0xFF);
    nonce.bytes[9] ^= static_cast<std::uint8_t>((chunkIndex >> 16) & 0xFF);
    nonce.bytes[10] ^= static_cast<std::uint8_t>((chunkIndex >> 8) & 0xFF);
    nonce.bytes[11] ^= static_cast<std::uint8_t>(chunkIndex & 0xFF);
    return nonce;
}

SecureNonce createSealedChunkNonce(const SecureNonce& base, std::uint32_t chunkIndex, bool last) {
    SecureNonce nonce = base;
    nonce.bytes[7] ^= static_cast<std::uint8_t>((chunkIndex >> 24) & 0xFF);
    nonce.bytes[8] ^= static_cast<std::uint8_t>((chunkIndex >> 16) & 0xFF);
    nonce.bytes[9] ^= static_cast<std::uint8_t>((chunkIndex >> 8) & 0xFF);
    nonce.bytes[10] ^= static_cast<std::uint8_t>(chunkIndex & 0xFF);
    // Index 1 flagged as last XORs 0x01 into both byte 10 and byte 11, while index 1 not flagged
    // as last changes only byte 10.
    nonce.bytes[11] ^= last ? 1 : 0;
    return nonce;
}

bool passwordMatches(const FileHeader& header, std::string_view password) {
    // Dispatches on the version, and anything other than 2 or 3 takes the version 1 path;
    // parseHeader lets through only 1, 2 and 3.
    if (header.version == format::versionThree) {
        return crypto::constantTimeEqual(deriveVersionThreeKeys(password, header.salt).tag,
                                         header.tag);
    }
    if (header.version == format::versionTwo) {
        return crypto::constantTimeEqual(deriveVersionTwoKeys(password, header.salt).tag,
                                         header.tag);
    }
    const Tag computed = generatePasswordHash(password, header.salt);
    return crypto::constantTimeEqual(computed, header.tag);
}

ChunkCipher::ChunkCipher(const SecureBytes& key, const SecureNonce& baseNonce)
    : m_aes(key.view())
    , m_baseNonce(baseNonce) {}

void ChunkCipher::apply(std::uint64_t chunkIndex, const std::uint8_t* in, std::uint8_t* out,
                        std::size_t length) {
    // The length is checked before the counter is reset, so an oversized call leaves the cipher
    // state unchanged.
    if (length > format::chunkSize) {
        throw GeneralError("Chunk longer than the container format allows");
    }
    startChunk(chunkIndex);
    process(in, out, length);
}

void ChunkCipher::startChunk(std::uint64_t chunkIndex) {
    const SecureNonce nonce = createChunkNonce(m_baseNonce, chunkIndexField(chunkIndex));
    // The 12-byte nonce fills the front of the 16-byte AES counter block and the last four bytes
    // start at zero, which restarts the keystream for each chunk.
    std::array<std::uint8_t, crypto::aesBlockLength> counter{};
    std::copy(nonce.bytes.begin(), nonce.bytes.end(), counter.begin());
    m_aes.restart(counter);
}

void ChunkCipher::process(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    m_aes.apply(in, out, length);
}

SealedChunkCipher::SealedChunkCipher(const SecureBytes& key, const SecureNonce& baseNonce,
                                     const HeaderBytes& header, crypto::AesGcm::Direction direction)
    : m_gcm(key.view(), direction)
    , m_baseNonce(baseNonce)
    , m_header(header) {}

void SealedChunkCipher::startChunk(std::uint64_t chunkIndex, bool last) {
    const SecureNonce nonce =
        createSealedChunkNonce(m_baseNonce, chunkIndexField(chunkIndex), last);
    // The whole header is the associated data of every chunk, so changing any header byte makes
    // every chunk's tag fail.
    m_gcm.start(nonce.bytes, m_header);
}

void SealedChunkCipher::process(const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    m_gcm.update(in, out, length);
}

NewContainer beginContainer(std::string_view password, std::uint8_t version) {
    // The version is checked first, so an unsupported one costs no random bytes and no derivation.
    if (version != format::versionOne && version != format::versionTwo &&
        version != format::versionThree) {
        throw GeneralError("Unsupported file version: " + std::to_string(version));
    }
    NewContainer container;
    container.version = version;
    const Salt salt = generateSecureSalt();
    container.nonce = generateSecureNonce();
    if (version == format::versionOne) {
        // Version 1, like version 3 below, leaves macKey empty, which startBodyMac takes to mean
        // there is no body MAC.
        container.key = deriveKeyFromPassword(password, salt);
        container.header =
            createHeaderCtr(container.nonce, salt, generatePasswordHash(password, salt), version);
        return container;
    }
    if (version == format::versionThree) {
        VersionThreeKeys keys = deriveVersionThreeKeys(password, salt);
        container.key = std::move(keys.bodyKey);
        container.header = createHeaderCtr(container.nonce, salt, keys.tag, version);
        return container;
    }
    // Only version 2 can reach this point after the check above, and it is the one version that
    // also gets a MAC key.
    VersionTwoKeys keys = deriveVersionTwoKeys(password, salt);
    container.key = std::move(keys.bodyKey);
    container.macKey = std::move(keys.macKey);
    container.header = createHeaderCtr(container.nonce, salt, keys.tag, format::versionTwo);
    return container;
}

OpenedContainer openContainer(std::span<const std::uint8_t, format::headerLength> header,
                              std::string_view password) {
    const FileHeader parsed = parseHeader(header);
    // The mode is refused before any password work, so a file in an unknown mode costs no
    // derivation.
    if (parsed.mode != format::modeCtr) {
        throw FormatError("Unsupported encryption mode: " + std::to_string(parsed.mode) +
                          ". Only CTR mode (1) is supported.");
    }
    const auto wrongPassword = [] {
        return GeneralError("Invalid password. Please check your password and try again.");
    };
    OpenedContainer opened;
    opened.nonce = parsed.nonce;
    opened.version = parsed.version;
    // The raw header is kept whole because it is the associated data of version 3 chunks and the
    // start of the version 2 body MAC.
    std::copy(header.begin(), header.end(), opened.header.begin());
    if (parsed.version == format::versionOne) {
        // The old tag is checked before the derivation; that is what makes version 1 cheap to
        // guess at, and why nothing new is written in it.
        if (!passwordMatches(parsed, password)) {
            throw wrongPassword();
        }
        opened.key = deriveKeyFromPassword(password, parsed.salt);
        return opened;
    }
    if (parsed.version == format::versionThree) {
        // Versions 2 and 3 compare the tag only after the full derivation, so every guess costs a
        // PBKDF2 run, and the keys handed out come from that same derivation.
        VersionThreeKeys keys = deriveVersionThreeKeys(password, parsed.salt);
        if (!crypto::constantTimeEqual(keys.tag, parsed.tag)) {
            throw wrongPassword();
        }
        opened.key = std::move(keys.bodyKey);
        return opened;
    }
    VersionTwoKeys keys = deriveVersionTwoKeys(password, parsed.salt);
    if (!crypto::constantTimeEqual(keys.tag, parsed.tag)) {
        throw wrongPassword();
    }
    opened.key = std::move(keys.bodyKey);
    opened.macKey = std::move(keys.macKey);
    return opened;
}

} // namespace selvarin::engine::detail

namespace selvarin::engine::format {

std::uint64_t plaintextLength(int version, std::uint64_t afterHeader) {
    // The smallest valid body is empty for version 1, the 32-byte MAC for version 2, and one
    // 16-byte chunk tag for version 3, which holds an empty plaintext.
    const std::size_t smallest = trailerLength(version) + chunkOverhead(version);
    if (afterHeader < smallest) {
        throw FormatError("File too small to be valid encrypted file");
    }
    if (version != versionThree) {
        return afterHeader - trailerLength(version);
    }
    const std::uint64_t stride = chunkSize + chunkTagLength;
    // Each sealed chunk takes a stride of 1048592 bytes, and the last chunk may take fewer. For
    // example, afterHeader = 1048592 + 20 gives 2 chunks, a last chunk of 20 bytes and a plaintext
    // of 1048612 - 32 = 1048580 bytes. With + 10 instead, the last chunk would have 10 bytes, too
    // few for its tag.
    const std::uint64_t chunks = (afterHeader + stride - 1) / stride;
    const std::uint64_t last = afterHeader - (chunks - 1) * stride;
    if (last < chunkTagLength) {
        throw FormatError(std::string(detail::damagedMessage));
    }
    return afterHeader - chunks * chunkTagLength;
}

} // namespace selvarin::engine::format

namespace selvarin::engine::detail {

std::unique_ptr<crypto::HmacSha256> startBodyMac(const SecureBytes& macKey,
                                                 const HeaderBytes& header) {
    // An empty key marks versions 1 and 3, which have no whole-body MAC, and the caller gets
    // nullptr.
    if (macKey.size() == 0) {
        return nullptr;
    }
    auto mac = std::make_unique<crypto::HmacSha256>(macKey.view());
    // The header goes in first, so the MAC covers the header and then the ciphertext, in the order
    // a stream writes them.
    mac->update(header);
    return mac;
}

void openWholeBody(const OpenedContainer& opened, std::span<const std::uint8_t> body,
                   std::span<const std::uint8_t> trailer, std::uint8_t* out) {
    // For version 2 the whole body is authenticated before a byte is deciphered; for version 1 the
    // trailer is not looked at.
    if (const auto mac = startBodyMac(opened.macKey, opened.header)) {
        mac->update(body);
        if (!crypto::constantTimeEqual(mac->finish(), trailer)) {
            throw FormatError(std::string(damagedMessage));
        }
    }
    ChunkCipher cipher(opened.key, opened.nonce);
    // Chunk k starts at k * chunkSize. A 2.5 MiB body gives two full chunks and a third of 524288
    // bytes, and an empty body runs no chunk at all.
    for (std::size_t offset = 0, chunk = 0; offset < body.size();
         offset += format::chunkSize, ++chunk) {
        cipher.apply(chunk, body.data() + offset, out + offset,
                     std::min(format::chunkSize, body.size() - offset));
    }
}

void openSealedChunks(const OpenedContainer& opened, std::span<const std::uint8_t> body,
                      std::uint8_t* out) {
    // plaintextLength rejects a body that is too short or cut inside its last tag before any chunk
    // is touched. chunkCount then gives at least one chunk, so even an empty plaintext has its tag
    // checked.
    const std::uint64_t plaintext = format::plaintextLength(format::versionThree, body.size());
    const std::uint64_t chunks = format::chunkCount(format::versionThree, plaintext);
    SealedChunkCipher cipher(opened.key, opened.nonce, opened.header,
                             crypto::AesGcm::Direction::Open);
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        // Plaintext goes to chunk * chunkSize in out, while the input sits at chunk * (chunkSize +
        // 16), with each chunk's tag straight after its ciphertext.
        const std::uint64_t at = chunk * format::chunkSize;
        const std::size_t size = format::chunkLength(plaintext, chunk);
        const std::uint8_t* const in =
            body.data() + format::chunkOffset(format::versionThree, chunk);
        // Only the final chunk is opened with the last flag. A body cut at a chunk boundary
        // therefore fails, because its new final chunk was sealed as not last.
        cipher.startChunk(chunk, chunk + 1 == chunks);
        cipher.process(in, out + at, size);
        crypto::GcmTag tag{};
        std::copy_n(in + size, tag.size(), tag.begin());
        // A failed tag stops the loop before the next chunk, but this chunk's bytes have already
        // been written to out.
        if (!cipher.open(tag)) {
            throw FormatError(std::string(damagedMessage));
        }
    }
}

} // namespace selvarin::engine::detail
