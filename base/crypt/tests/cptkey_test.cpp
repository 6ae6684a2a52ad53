#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crypt/cptapi.h"

namespace {

std::vector<uint8_t> ToVector (const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.begin(), array.end());
}

} // namespace

TEST(CryptKeyFold, WritesTwentyBytes) {
    TArray<uint8_t> output;
    output.SetCount(3);
    CryptKeyFold(CRYPT_ALGORITHM_RC4, 12345, 3, "Key", &output);
    EXPECT_EQ(std::vector<uint8_t>({ 0x6F, 0xD9, 0x75, 0x65, 0xD9, 0xE8, 0xDA, 0xBE, 0x26, 0xF9,
                                     0xE2, 0x38, 0xDE, 0x66, 0xE8, 0x17, 0xE4, 0xF8, 0x16, 0x20 }),
              ToVector(output));

    // A longer array is cut to exactly 20 bytes.
    const std::string longKey(100, 'k');
    output.SetCount(64);
    CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, (uint32_t)longKey.size(), longKey.data(), &output);
    EXPECT_EQ(20u, output.Count());
}

TEST(CryptKeyFoldDeath, RefusesBadArguments) {
    TArray<uint8_t> output;
    EXPECT_DEATH(CryptKeyFold(CRYPT_ALGORITHM_SHA1, 0, 3, "Key", &output),
                 "Assertion: No valid case for switch variable 'algorithm'");
    EXPECT_DEATH(CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, 0, "Key", &output), "Assertion: bytes");
    EXPECT_DEATH(CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, 3, nullptr, &output), "Assertion: key");
}
