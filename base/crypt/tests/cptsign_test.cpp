/*
 * Checks RSA signatures over SHA-256 digests and the encoded form of the public key. TestRsaSign
 * makes a valid signature with a test key, and Verify hashes the message itself before asking the
 * library, so that key, message and signature can each be changed alone. The key file is tested
 * the same way: one good encoding is read back, then damaged copies of it must be refused.
 */
#include <gtest/gtest.h>

#include "base/crypt/cptapi.h"
#include "tests/support/testrsa.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool Verify(const TestRsaKeyPair& key, const std::string& message, const Bytes& signature) {
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, message.size(), message.data());
    return CryptRsaVerifySha256(key.Public(), digest, (uint32_t)signature.size(), signature.data());
}

} // namespace

// A signature checks only under its own key, over its own message, whole and
// unchanged.
TEST(CryptRsaSign, OnlyTheRightSignatureChecks) {
    const TestRsaKeyPair& key = TestRsaGetReleaseKey();
    const std::string message = "the manifest of build 4711";
    const Bytes good = TestRsaSign(key, message.data(), message.size());
    // A stored modulus may begin with a zero byte, which does not count: the signature is as long
    // as the number itself.
    ASSERT_EQ(key.modulus.size() - (key.modulus[0] ? 0 : 1), good.size());
    EXPECT_TRUE(Verify(key, message, good));

    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x01;
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes longer = good;
    // The same number one byte longer, so only a check of the exact length can refuse it.
    longer.insert(longer.begin(), 0);
    // Takes the modulus from its end to drop a leading zero. The length is then right, but the
    // value is not below the modulus.
    Bytes modulus(key.modulus.end() - good.size(), key.modulus.end());
    struct Case {
        const char* name;
        const TestRsaKeyPair* key;
        std::string message;
        Bytes signature;
    };
    const Case kCases[] = {
        {"another key", &TestRsaGetOtherKey(), message, good},
        {"another message", &key, message + ".", good},
        {"a flipped byte", &key, message, flipped},
        {"truncated", &key, message, truncated},
        {"a zero byte before it", &key, message, longer},
        {"unsigned", &key, message, Bytes()},
        {"the modulus itself", &key, message, modulus},
        {"zeros", &key, message, Bytes(good.size(), 0)},
    };
    for (const Case& c : kCases)
        EXPECT_FALSE(Verify(*c.key, c.message, c.signature)) << c.name;
}

// The key file reads back the key it was written from; a file cut short, one
// with bytes after the key, a length beyond any key, or a key that cannot be
// used is refused and leaves the output alone.
TEST(CryptRsaSign, TheKeyFileIsCheckedBeforeUse) {
    const TestRsaKeyPair& key = TestRsaGetReleaseKey();
    TArray<uint8_t> file;
    CryptRsaPublicKeyEncode(key.Public(), &file);
    const Bytes good(file.Data(), file.Data() + file.Count());
    CryptRsaPublicKeyFile decoded = {};
    ASSERT_TRUE(CryptRsaPublicKeyDecode(good.data(), (uint32_t)good.size(), &decoded));
    // Compares the stored bytes, so a leading zero in the modulus has to survive the trip as well.
    EXPECT_EQ(key.modulus, Bytes(decoded.modulus, decoded.modulus + decoded.modulusBytes));
    EXPECT_EQ(key.publicExponent, Bytes(decoded.exponent, decoded.exponent + decoded.exponentBytes));

    Bytes shortFile(good.begin(), good.end() - 1);
    Bytes longFile = good;
    longFile.push_back(0);
    Bytes hugeLength = good;
    // Both bytes of the length at the front become 0xFF, which claims 65535 bytes of modulus in a
    // far shorter file.
    hugeLength[0] = 0xFF;
    hugeLength[1] = 0xFF;
    Bytes evenModulus = good;
    // The modulus follows its 2-byte length, so its last byte is at 2 + size - 1. Clearing the
    // lowest bit there makes it even without changing any length.
    evenModulus[1 + key.modulus.size()] &= 0xFE;
    for (const Bytes& bad : {shortFile, longFile, hugeLength, evenModulus, Bytes()}) {
        CryptRsaPublicKeyFile out;
        // A fill that is not zero tells an untouched output from one that was cleared before the
        // refusal.
        memset(&out, 0x77, sizeof(out));
        EXPECT_FALSE(CryptRsaPublicKeyDecode(bad.data(), (uint32_t)bad.size(), &out)) << bad.size();
        EXPECT_EQ(0x77, out.modulus[0]);
    }
}
