// Coded strings: encoding, checking, joining, buffers and substitution.

#include "engine/text/textint.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextCode, EncodeSmoke) {
    const char16_t* coded = TextEncodeParams(4, TEXT_PARAM_NUMBER1, 17, 0);
    EXPECT_EQ(std::u16string(u"\x0104\x0011\x0111"), std::u16string(coded));
    EXPECT_TRUE(TextValidateCoded(coded));
}
