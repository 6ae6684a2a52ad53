#include "game/param/param.h"

#include "base/rtl/str.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_reports;

void Collect(const char16_t text[]) {
    s_reports.emplace_back(text);
}

struct ParamTest : ::testing::Test {
    void TearDown() override {
        ParamShutdown();
        s_reports.clear();
    }
};

} // namespace

TEST_F(ParamTest, ReadsEveryKindById) {
    EXPECT_TRUE(ParamInitialize(u"-fps=30 -email a@b.c -character \"Ann Lee\" -perf -sndasio", Collect));
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"a@b.c");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_CHARACTER)), u"Ann Lee");
    EXPECT_TRUE(ParamGetFlag(PARAM_FLAG_PERF));
    EXPECT_TRUE(ParamGetFlag(PARAM_FLAG_SOUND_ASIO));
    EXPECT_FALSE(ParamGetFlag(PARAM_FLAG_NO_SOUND));
    // Options not given read as nothing.
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_WIDTH), 0u);
    EXPECT_FALSE(ParamIsGiven(PARAM_VALUE_WIDTH));
    EXPECT_TRUE(ParamIsGiven(PARAM_VALUE_FPS));
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_DAT)), u"");
    EXPECT_TRUE(s_reports.empty());
}
