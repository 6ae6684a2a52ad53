// The language list under the user's locale.
#include <gtest/gtest.h>

#include "game/lang/lang.h"
#include "game/lang/langint.h"

#include "engine/text/text.h"

#include <cstdlib>
#include <vector>

namespace {

// The locale variables say the user's language; the list is built from them
// again as the program's start would.
void UseLocale(const char* locale) {
    // LC_ALL and LC_MESSAGES outrank LANG, so a value inherited from the shell would hide the
    // locale under test. The variables stay changed afterwards, so a test that depends on the
    // locale calls this first.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", locale, 1);
    ILangBuildOrder();
}

std::vector<uint32_t> Order() {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < LangGetCount(); ++i)
        order.push_back(LangGetCode(i));
    return order;
}

TEST(Lang, TheUsersLanguageComesFirst) {
    struct Case {
        const char* locale;
        std::vector<uint32_t> order;
    };
    // The user's language is moved, not repeated: for ja_JP, 8 leads and is gone from between 7
    // and 9, so the count stays 12. en_US changes nothing, as 0 already leads.
    const Case cases[] = {
        {"ru_RU.UTF-8", {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17}},
        {"en_US.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {"pt_BR.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
        {"ja_JP.UTF-8", {8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 17}},
        {"zh_CN.UTF-8", {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 17}},
    };
    for (const Case& c : cases) {
        UseLocale(c.locale);
        EXPECT_EQ(c.order, Order()) << c.locale;
    }
}

TEST(Lang, AnInvalidLanguageFallsBackToTheUsersOrEnglish) {
    UseLocale("fr_FR.UTF-8");
    EXPECT_EQ(2u, LangGetValid(6));
    EXPECT_EQ(7u, LangGetValid(7));
    EXPECT_EQ(2u, LangGetValid(17));
    // Language 8 is in the display list but outside the valid set, so the user's own language
    // cannot serve either and 6 falls through to 0, English.
    UseLocale("ja_JP.UTF-8");
    EXPECT_EQ(0u, LangGetValid(6));
    EXPECT_EQ(5u, LangGetValid(5));
    const bool valid[] = {true, true, true, true, true, true, false, true, false, false, false};
    for (uint32_t language = 0; language < 11; ++language)
        EXPECT_EQ(valid[language], LangIsValid(language)) << language;
    EXPECT_FALSE(LangIsValid(17));
}

TEST(Lang, NameTexts) {
    struct Case {
        uint32_t language;
        uint32_t name;
        uint32_t nativeName;
    };
    const Case cases[] = {
        {0, 2563, 57796},   {7, 2570, 57803},  {8, 57795, 57804},        {9, 44179, 57805},
        {10, 58781, 58782}, {17, 2572, 57806}, {11, TEXTSTRS, TEXTSTRS}, {18, TEXTSTRS, TEXTSTRS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, LangGetNameTextId(c.language)) << c.language;
        EXPECT_EQ(c.nativeName, LangGetNativeNameTextId(c.language)) << c.language;
    }
}

// The table has 12 rows, so 11 is the last index and 12 the first one refused. The pattern is a
// regular expression, hence the escaped parentheses.
TEST(LangDeathTest, AnIndexPastTheListIsFatal) {
    EXPECT_DEATH(LangGetCode(12), "index < arrsize\\(s_langEnumLUT\\)");
}

} // namespace
