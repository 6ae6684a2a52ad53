#include <gtest/gtest.h>

#include <vector>

#include "base/os/entropy.h"

TEST(OsEntropy, FillsEveryByte) {
    // Two draws of 64 bytes agree, or a byte position stays zero in all of
    // 16 draws, only with negligible probability.
    std::vector<uint8_t> first(64), second(64), seen(64, 0);
    ASSERT_TRUE(OsGetRandomBytes(first.data(), first.size()));
    ASSERT_TRUE(OsGetRandomBytes(second.data(), second.size()));
    EXPECT_NE(first, second);
    for (unsigned draw = 0; draw < 16; ++draw) {
        std::vector<uint8_t> bytes(64);
        ASSERT_TRUE(OsGetRandomBytes(bytes.data(), bytes.size()));
        for (size_t i = 0; i < bytes.size(); ++i)
            seen[i] |= bytes[i];
    }
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NE(0, seen[i]) << i;

    EXPECT_TRUE(OsGetRandomBytes(nullptr, 0));
}
