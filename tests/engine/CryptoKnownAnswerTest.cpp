// Known answers published with the primitives' standards, so a wrong binding of OpenSSL (argument
// order, key length, counter handling) cannot hide behind a round trip of our own code.
#include "engine/Crypto.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace selvarin::engine;
using selvarin::testing::fromHex;
using selvarin::testing::toHex;

namespace {

// One published PBKDF2 case: the password and salt as text, the iteration count, and the derived
// key as lowercase hex.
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
        // 64 bytes are asked for, the published output length, so a wrong length passed to OpenSSL
        // shows as a different hex string of other than 128 digits.
        const SecureBytes key = crypto::pbkdf2HmacSha256(
            crypto::asBytes(vector.password), crypto::asBytes(vector.salt), vector.iterations, 64);
        // The password is streamed so that a failure names the vector it came from.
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
    // restart() takes a fixed 16-byte array, one AES block, so the decoded counter is copied into
    // one.
    std::array<std::uint8_t, 16> counter{};
    std::copy(counterBytes.begin(), counterBytes.end(), counter.begin());

    crypto::AesCtr aes(key);
    aes.restart(counter);
    std::vector<std::uint8_t> out(plaintext.size());
    // The 64 bytes are four blocks, so the counter must advance correctly from block to block for
    // the whole output to match.
    aes.apply(plaintext.data(), out.data(), out.size());
    EXPECT_EQ(toHex(out.data(), out.size()), expected);

    // Decryption is the same operation, and restart() must begin the keystream anew.
    aes.restart(counter);
    // The same buffer serves as input and output, so the in-place case is covered as well.
    aes.apply(out.data(), out.data(), out.size());
    EXPECT_EQ(out, plaintext);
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
    // last differs only in its final byte, so the comparison must run to the end; shorter differs
    // in length and must be refused without comparing bytes past its end.
    const std::vector<std::uint8_t> a{1, 2, 3}, same{1, 2, 3}, last{1, 2, 4}, shorter{1, 2};
    EXPECT_TRUE(crypto::constantTimeEqual(a, same));
    EXPECT_FALSE(crypto::constantTimeEqual(a, last));
    EXPECT_FALSE(crypto::constantTimeEqual(a, shorter));
}
