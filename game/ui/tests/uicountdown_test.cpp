// Countdowns: whole seconds cut toward zero, a change reported only when a
// whole second passes, and "mm:ss" of the absolute value.

#include "game/ui/uicountdown.h"

#include <gtest/gtest.h>

#include "engine/text/text.h"

#include <string>

namespace {

// Checks a countdown's whole seconds, its text and its change reports against worked values. The
// expected text is encoded here from the same text id and two literals, so whole encoded strings
// are compared.
std::u16string Coded(const char16_t minutes[], const char16_t seconds[]) {
    return TextEncodeParams(UI_COUNTDOWN_TEXT_ID, TEXT_PARAM_LITERAL1, minutes, TEXT_PARAM_LITERAL2, seconds,
                            0);
}

TEST(UiCountdown, ReadsWholeSecondsAndFormatsTheAbsoluteValue) {
    struct Case {
        float seconds;
        int32_t whole;
        const char16_t* minutes;
        const char16_t* secs;
    };
    // Minutes are padded to two digits but not capped: 6000 / 60 gives "100". The last case is
    // held to 2147483520, the largest float below 2^31, which is exactly 35791392 minutes.
    const Case cases[] = {
        {65.5f, 65, u"01", u"05"},   {-65.5f, -65, u"01", u"05"},
        {-10, -10, u"00", u"10"},    {-0.5f, 0, u"00", u"00"},
        {0, 0, u"00", u"00"},        {5999.9f, 5999, u"99", u"59"},
        {6000, 6000, u"100", u"00"}, {3e10f, 2147483520, u"35791392", u"00"},
    };
    for (const Case& c : cases) {
        UiCountdown countdown;
        UiCountdownSet(&countdown, c.seconds);
        EXPECT_EQ(UiCountdownGetSeconds(countdown), c.whole) << c.seconds;
        EXPECT_EQ(std::u16string(UiCountdownFormat(countdown)), Coded(c.minutes, c.secs)) << c.seconds;
    }
    TextReleaseTempBuffers();
}

TEST(UiCountdown, AnAdvanceReportsAChangeOfTheWholeSecond) {
    UiCountdown countdown;
    UiCountdownSet(&countdown, -10);
    EXPECT_TRUE(UiCountdownAdvance(&countdown, 0.5f)); // -10 to -9.5, which reads -9
    UiCountdownSet(&countdown, -9.9f);
    EXPECT_FALSE(UiCountdownAdvance(&countdown, 0.5f)); // -9.4: still -9
    EXPECT_TRUE(UiCountdownAdvance(&countdown, 0.5f));  // -8.9: -8
    EXPECT_FALSE(UiCountdownAdvance(&countdown, 0));
    // Cutting toward zero makes everything between -1 and 1 read 0, so this step goes from -8
    // straight to 0.
    EXPECT_TRUE(UiCountdownAdvance(&countdown, 8.95f)); // 0.05: 0
    // The sum of float steps is inexact, hence the tolerance.
    EXPECT_NEAR(countdown.seconds, 0.05f, 1e-5f);
    EXPECT_TRUE(UiCountdownAdvance(&countdown, 1)); // 1.05
    // 1.95 still reads 1.
    EXPECT_FALSE(UiCountdownAdvance(&countdown, 0.9f));
}

} // namespace
