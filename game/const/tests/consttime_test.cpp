// Time texts compared as coded strings (ids and parameters), never by their
// wording. Local times run in a time zone the test fixes.

#include "game/const/consttime.h"

#include "engine/text/text.h"

#include "base/os/ostime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Fixes the time zone before each test and compares the coded strings the time functions return
// with ones built by TextEncodeParams or by a sibling function. Test times are given in universal
// time and turned into file times, so the expected local hour and day follow by taking off five
// hours. Each result is copied into a string as soon as it is made, and the temporary text buffers
// are released once the test body is over.
class ConstTimeTest : public testing::Test {
protected:
    // Five hours behind universal time, no daylight saving.
    void SetUp() override {
        setenv("TZ", "EST5", 1);
        // The C library takes up the changed TZ when tzset runs.
        tzset();
    }
    void TearDown() override { TextReleaseTempBuffers(); }
};

uint64_t FileTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
    OsTimeDesc desc = {year, month, day, 0, hour, minute, 0};
    const uint64_t fileTime = OsTimeFromDesc(&desc);
    // A file time of 0 counts as a failed conversion. The check is recorded as a failure, but the
    // calling test goes on.
    EXPECT_NE(fileTime, 0u);
    return fileTime;
}

// Copying makes == compare characters, not addresses, and keeps the text independent of the buffer
// it came from.
std::u16string Coded(const char16_t* text) {
    return std::u16string(text);
}

TEST_F(ConstTimeTest, DurationsWriteTwoDigitFields) {
    EXPECT_EQ(Coded(ConstTimeFormatDuration(59)),
              Coded(TextEncodeParams(31896, TEXT_PARAM_LITERAL2, u"00", TEXT_PARAM_LITERAL3, u"59", 0)));
    // From 3600 seconds on, another text with an hour field takes over; below that, as for 59,
    // only minutes and seconds are passed.
    EXPECT_EQ(Coded(ConstTimeFormatDuration(3600)),
              Coded(TextEncodeParams(31895, TEXT_PARAM_LITERAL1, u"01", TEXT_PARAM_LITERAL2, u"00",
                                     TEXT_PARAM_LITERAL3, u"00", 0)));
    // 360000 seconds are 100 hours: two digits are a minimum width, not a limit.
    EXPECT_EQ(Coded(ConstTimeFormatDuration(360000)),
              Coded(TextEncodeParams(31895, TEXT_PARAM_LITERAL1, u"100", TEXT_PARAM_LITERAL2, u"00",
                                     TEXT_PARAM_LITERAL3, u"00", 0)));
    // 3599 is the last duration without an hour field, 59 * 60 + 59.
    EXPECT_EQ(Coded(ConstTimeFormatDuration(3599)),
              Coded(TextEncodeParams(31896, TEXT_PARAM_LITERAL2, u"59", TEXT_PARAM_LITERAL3, u"59", 0)));
}

TEST_F(ConstTimeTest, ClockTextsFollowTheirFlags) {
    struct Case {
        uint32_t hour; // universal time
        uint32_t flags;
        uint32_t text;
        const char16_t* hourText;
        uint32_t marker;
    };
    // Local time is five hours behind: 05:05 universal is 00:05 local.
    const Case cases[] = {
        {5, 0, 100275, u"12", 1632},
        {18, CONST_TIME_CLOCK_TWO_DIGITS, 100275, u"01", 1633},
        {18, CONST_TIME_CLOCK_24_HOUR, 100275, u"13", 1633},
        {18, CONST_TIME_CLOCK_AM_PM, 1634, u"1", 1633},
        {16, CONST_TIME_CLOCK_AM_PM | CONST_TIME_CLOCK_TWO_DIGITS, 1634, u"11", 1632},
        {17, 0, 100275, u"12", 1633},
        {13, CONST_TIME_CLOCK_UNIVERSAL | CONST_TIME_CLOCK_24_HOUR, 100275, u"13", 1633},
        {3, CONST_TIME_CLOCK_UNIVERSAL | CONST_TIME_CLOCK_TWO_DIGITS, 100275, u"03", 1632},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << " flags " << c.flags);
        const std::u16string made = Coded(ConstTimeFormatClock(FileTime(2024, 3, 9, c.hour, 5), c.flags));
        const std::u16string expected =
            Coded(TextEncodeParams(c.text, TEXT_PARAM_LITERAL1, c.hourText, TEXT_PARAM_LITERAL2, u"05",
                                   TEXT_PARAM_CODED3, TextEncode(c.marker), 0));
        EXPECT_EQ(made, expected);
    }
}

TEST_F(ConstTimeTest, DatesUseTheLocalDay) {
    // 03:00 universal on Sunday 10 March 2024 is Saturday the 9th locally.
    const uint64_t time = FileTime(2024, 3, 10, 3, 0);
    // The flag picks the text, 1630 or 61774, while the numbers passed stay day, month and year.
    EXPECT_EQ(Coded(ConstTimeFormatDateNumeric(time, true)),
              Coded(TextEncodeParams(1630, TEXT_PARAM_NUMBER2, 9, TEXT_PARAM_NUMBER3, 3, TEXT_PARAM_NUMBER4,
                                     2024, 0)));
    EXPECT_EQ(Coded(ConstTimeFormatDateNumeric(time, false)),
              Coded(TextEncodeParams(61774, TEXT_PARAM_NUMBER2, 9, TEXT_PARAM_NUMBER3, 3, TEXT_PARAM_NUMBER4,
                                     2024, 0)));
    // The whole local day reads the same though its universal date changes
    // at 19:00 local; the next day differs.
    const std::u16string date = Coded(ConstTimeFormatDate(time));
    // 05:00 universal on the 9th is local midnight and 04:59 on the 10th is 23:59, the two ends of
    // the same local day.
    EXPECT_EQ(date, Coded(ConstTimeFormatDate(FileTime(2024, 3, 9, 5, 0))));
    EXPECT_EQ(date, Coded(ConstTimeFormatDate(FileTime(2024, 3, 10, 4, 59))));
    EXPECT_NE(date, Coded(ConstTimeFormatDate(FileTime(2024, 3, 10, 5, 0))));
}

TEST_F(ConstTimeTest, MonthNamesRunFromJanuaryToDecember) {
    // Thirteen places let months 1 to 12 index directly; place 0 stays empty.
    std::u16string names[2][13];
    for (uint32_t month = 1; month <= CONST_TIME_MONTHS; ++month) {
        names[0][month] = Coded(ConstTimeGetMonthName(month, false));
        names[1][month] = Coded(ConstTimeGetMonthName(month, true));
        // The two forms must differ as coded strings, even for a month whose long and short names
        // read alike.
        EXPECT_NE(names[0][month], names[1][month]) << month;
        for (uint32_t other = 1; other < month; ++other)
            EXPECT_NE(names[0][month], names[0][other]) << month << " " << other;
    }
}

TEST_F(ConstTimeTest, ElapsedTimesUseTheirLargestUnit) {
    EXPECT_EQ(Coded(ConstTimeFormatElapsed(59)), Coded(ConstTimeFormatElapsedDesc({TIME_UNIT_SECOND, 59})));
    // 86399 seconds is one short of a day: 23 hours, with the remaining 59 minutes and 59 seconds
    // dropped.
    EXPECT_EQ(Coded(ConstTimeFormatElapsed(86399)), Coded(ConstTimeFormatElapsedDesc({TIME_UNIT_HOUR, 23})));
    EXPECT_NE(Coded(ConstTimeFormatElapsedDesc({TIME_UNIT_HOUR, 2})),
              Coded(ConstTimeFormatElapsedDesc({TIME_UNIT_MINUTE, 2})));
    // The 59 seconds left over are cut off, not rounded up to 8 minutes.
    EXPECT_EQ(Coded(ConstTimeFormatHoursMinutes(3 * 3600 + 7 * 60 + 59)),
              Coded(TextEncodeParams(59835, TEXT_PARAM_NUMBER1, 3, TEXT_PARAM_CODED1, TextEncode(1638),
                                     TEXT_PARAM_NUMBER2, 7, TEXT_PARAM_CODED2, TextEncode(1637), 0)));
}

} // namespace
