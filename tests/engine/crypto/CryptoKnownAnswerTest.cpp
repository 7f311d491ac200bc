// Known answers published with the primitives' standards, so a wrong binding of OpenSSL (argument
// order, key length, counter handling) cannot hide behind a round trip of our own code.
#include "engine/crypto/Crypto.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace selvarin::engine;
using selvarin::testing::fromHex;
using selvarin::testing::toHex;

namespace {

// A published PBKDF2 case: password, salt, iteration count and the expected derived key in
// lowercase hex.
struct Pbkdf2Vector {
    std::string password;
    std::string salt;
    unsigned iterations;
    std::string expected;
};

// RFC 7914, section 11.
const Pbkdf2Vector pbkdf2Vectors[] = {
    {"passwd", "salt", 1,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77e"
     "f3"
     "17c71b845b1e30bd509112041d3a19783"},
    {"Password", "NaCl", 80000,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b"
     "31"
     "76a272bdebba1d078478f62b397f33c8d"},
};

} // namespace

TEST(CryptoKnownAnswer, Pbkdf2HmacSha256MatchesRfc7914) {
    for (const auto& vector : pbkdf2Vectors) {
        // The 64-byte length matches the published output, so a key-length mistake in the binding
        // shows as a different or shorter hex text.
        const SecureBytes key = crypto::pbkdf2HmacSha256(
            crypto::asBytes(vector.password), crypto::asBytes(vector.salt), vector.iterations, 64);
        // Streaming the password tells which of the two vectors failed.
        EXPECT_EQ(toHex(key.data(), key.size()), vector.expected) << vector.password;
    }
}

TEST(CryptoKnownAnswer, Aes256CtrMatchesNistSp800_38aF55) {
    const auto key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const auto counterBytes = fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const auto plaintext =
        fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected = "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
                                 "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6";
    // The counter is copied into the 16-byte array that restart() expects, the size of one AES
    // block.
    std::array<std::uint8_t, 16> counter{};
    std::copy(counterBytes.begin(), counterBytes.end(), counter.begin());

    crypto::AesCtr aes(key);
    aes.restart(counter);
    std::vector<std::uint8_t> out(plaintext.size());
    // Four blocks of output, so counter increments between blocks are checked as well as the first
    // block.
    aes.apply(plaintext.data(), out.data(), out.size());
    EXPECT_EQ(toHex(out.data(), out.size()), expected);

    // Decryption is the same operation, and restart() must begin the keystream anew.
    aes.restart(counter);
    // Input and output are one buffer, covering in-place use.
    aes.apply(out.data(), out.data(), out.size());
    EXPECT_EQ(out, plaintext);
}

// The GCM specification's test case 16 (AES-256, 96-bit nonce, associated data), fed in two
// uneven pieces so that pieces must chain; a tag or data changed by one bit is refused.
TEST(CryptoKnownAnswer, Aes256GcmMatchesTheGcmSpecificationCase16) {
    const auto key = fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const auto nonceBytes = fromHex("cafebabefacedbaddecaf888");
    const auto aad = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const auto plaintext =
        fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
    const std::string expected = "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                 "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662";
    const std::string expectedTag = "76fc6ece0f4e1768cddf8853bb2d551b";
    // The 12 bytes of the nonce are copied into the fixed nonce array that start() takes.
    crypto::GcmNonce nonce{};
    std::copy(nonceBytes.begin(), nonceBytes.end(), nonce.begin());

    crypto::AesGcm sealer(key, crypto::AesGcm::Direction::Seal);
    // sealed begins as a copy of the plaintext because the first piece is encrypted in place.
    std::vector<std::uint8_t> sealed = plaintext;
    // The second round restarts the same object with the same nonce and associated data and must
    // give the same output and tag, so start() must clear all earlier state.
    for (int round = 0; round < 2; ++round) { // a second message reuses the key schedule
        sealer.start(nonce, aad);
        // The 60-byte message is split into 17 and 43 bytes; 17 is not a multiple of 16, so the
        // second piece begins in the middle of a block and the keystream position must carry over.
        sealer.update(sealed.data(), sealed.data(), 17);
        // This piece reads from the separate plaintext buffer while writing into sealed, so both
        // in-place and separate buffers are used in one message.
        sealer.update(plaintext.data() + 17, sealed.data() + 17, plaintext.size() - 17);
        const crypto::GcmTag tag = sealer.seal();
        EXPECT_EQ(toHex(sealed.data(), sealed.size()), expected);
        EXPECT_EQ(toHex(tag.data(), tag.size()), expectedTag);
        // Restores the plaintext that the in-place first piece overwrote, ready for the next
        // round.
        sealed = plaintext;
    }

    const auto tagBytes = fromHex(expectedTag);
    crypto::GcmTag tag{};
    std::copy(tagBytes.begin(), tagBytes.end(), tag.begin());
    const auto ciphertext = fromHex(expected);
    crypto::AesGcm opener(key, crypto::AesGcm::Direction::Open);
    // Each call starts the one opener anew, decrypts into a fresh buffer in a single piece and
    // returns the verdict of open() with the output.
    const auto openWith = [&](const std::vector<std::uint8_t>& data,
                              const std::vector<std::uint8_t>& associated,
                              const crypto::GcmTag& expectedTagBytes) {
        std::vector<std::uint8_t> out(data.size());
        opener.start(nonce, associated);
        opener.update(data.data(), out.data(), data.size());
        return std::pair(opener.open(expectedTagBytes), out);
    };
    const auto [opened, out] = openWith(ciphertext, aad, tag);
    EXPECT_TRUE(opened);
    EXPECT_EQ(out, plaintext);

    auto badTag = tag;
    // Flips the lowest bit of the last tag byte; each of the three changes alone must make open()
    // refuse.
    badTag[15] ^= 1;
    auto badData = ciphertext;
    // Flips the top bit of byte 30, inside the second block of the ciphertext.
    badData[30] ^= 0x80;
    auto badAad = aad;
    // A change to the associated data alone must also be refused, since the tag covers it too.
    badAad[0] ^= 2;
    EXPECT_FALSE(openWith(ciphertext, aad, badTag).first);
    EXPECT_FALSE(openWith(badData, aad, tag).first);
    EXPECT_FALSE(openWith(ciphertext, badAad, tag).first);
    EXPECT_TRUE(openWith(ciphertext, aad, tag).first) << "a refusal leaves the key usable";
}

TEST(CryptoKnownAnswer, HmacAndDigestMatchPublishedValues) {
    // RFC 4231 test case 2 and FIPS 180-2 "abc".
    const auto tag = crypto::hmacSha256(crypto::asBytes("Jefe"),
                                        crypto::asBytes("what do ya want for nothing?"));
    EXPECT_EQ(toHex(tag.data(), tag.size()),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const auto digest = crypto::sha256(crypto::asBytes("abc"));
    EXPECT_EQ(toHex(digest.data(), digest.size()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoKnownAnswer, ConstantTimeEqualAnswersLikeEquality) {
    const std::vector<std::uint8_t> a{1, 2, 3}, same{1, 2, 3}, last{1, 2, 4}, shorter{1, 2};
    // same has equal bytes and equal length, so the answer must match plain equality.
    EXPECT_TRUE(crypto::constantTimeEqual(a, same));
    EXPECT_FALSE(crypto::constantTimeEqual(a, last));
    // A shorter input with an equal prefix still answers false, so length is part of the
    // comparison.
    EXPECT_FALSE(crypto::constantTimeEqual(a, shorter));
}
