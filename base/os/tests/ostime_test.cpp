// Calendar time, the counter and the clock format.

#include "base/os/ostime.h"
#include "base/os/ostimeint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// File times count units of 100 nanoseconds: 10000000 a second, so 600000000 a minute.
constexpr uint64_t TICKS_PER_MINUTE = 600000000;

// The fields are filled by position, and the day of the week (0 for Sunday) stands fourth, before
// the hour. A swapped argument would still compile.
OsTimeDesc Desc(uint32_t year, uint32_t month, uint32_t day, uint32_t dayOfWeek, uint32_t hour,
                uint32_t minute, uint32_t second) {
    return {year, month, day, dayOfWeek, hour, minute, second};
}

// Puts all seven fields into one text, so that one comparison covers the whole description and a
// failure shows both dates. The longest date used here takes 24 characters, well inside the
// buffer.
std::string Show(const OsTimeDesc& d) {
    char text[64];
    snprintf(text, sizeof(text), "%u-%02u-%02u (%u) %02u:%02u:%02u", d.year, d.month, d.day, d.dayOfWeek,
             d.hour, d.minute, d.second);
    return text;
}

struct RoundTrip {
    OsTimeDesc desc;
    uint64_t fileTime;
};

// Expected values from an independent calendar library.
TEST(OsTime, DescriptionsAndFileTimesRoundTrip) {
    // The third case shows the missing leap day: 1 March 1900 lies 50976000000000 units after 1
    // January, which is 59 days (31 + 28) of 864000000000 units each.
    static const RoundTrip kCases[] = {
        {Desc(1601, 1, 1, 1, 0, 0, 0), 0},
        {Desc(1900, 1, 1, 1, 0, 0, 0), 94354848000000000},
        // 1900 has no leap day; 2000 and 2024 have one.
        {Desc(1900, 3, 1, 4, 0, 0, 0), 94405824000000000},
        {Desc(1970, 1, 1, 4, 0, 0, 0), 116444736000000000},
        {Desc(2000, 2, 29, 2, 12, 34, 56), 125963012960000000},
        {Desc(2001, 1, 1, 1, 0, 0, 0), 0x01C07385C89DC000},
        {Desc(2024, 2, 29, 4, 23, 59, 59), 133537247990000000},
        {Desc(2100, 3, 1, 1, 6, 7, 8), 157520380280000000},
        {Desc(9999, 12, 31, 5, 23, 59, 59), 2650467743990000000},
    };
    for (const RoundTrip& c : kCases) {
        EXPECT_EQ(c.fileTime, OsTimeFromDesc(&c.desc)) << Show(c.desc);
        OsTimeDesc back = {};
        // 9999999 is the largest fraction there is: one unit more would be the next second.
        OsTimeFileTimeToDesc(c.fileTime + 9999999, &back); // the fraction of a second is cut
        EXPECT_EQ(Show(c.desc), Show(back));
    }
}

TEST(OsTime, FromDescRefusesInvalidDates) {
    // The first nine cases each push one field out of its range; the last two lie just outside the
    // supported years, one second before 1601 and at the start of 30828. The refusal value 0 is
    // also the file time of 1601-01-01 00:00:00.
    static const OsTimeDesc kCases[] = {
        Desc(2024, 13, 1, 0, 0, 0, 0),     Desc(2024, 0, 1, 0, 0, 0, 0),  Desc(2024, 1, 0, 0, 0, 0, 0),
        Desc(2024, 4, 31, 0, 0, 0, 0),     Desc(1900, 2, 29, 0, 0, 0, 0), Desc(2023, 2, 29, 0, 0, 0, 0),
        Desc(2024, 1, 1, 0, 24, 0, 0),     Desc(2024, 1, 1, 0, 0, 60, 0), Desc(2024, 1, 1, 0, 0, 0, 60),
        Desc(1600, 12, 31, 0, 23, 59, 59), Desc(30828, 1, 1, 0, 0, 0, 0),
    };
    for (const OsTimeDesc& desc : kCases)
        EXPECT_EQ(0u, OsTimeFromDesc(&desc)) << Show(desc);

    // The day of the week is ignored, the last valid second is kept (a Friday,
    // as the calendar repeats every 400 years: like 2027-12-31).
    const OsTimeDesc last = Desc(30827, 12, 31, 6, 23, 59, 59);
    // 30827 is 2027 plus 72 times 400 years, and 400 years are a whole number of weeks (146097
    // days). So the day given as 6 comes back as 5.
    OsTimeDesc back = {};
    OsTimeFileTimeToDesc(OsTimeFromDesc(&last), &back);
    EXPECT_EQ(Show(Desc(30827, 12, 31, 5, 23, 59, 59)), Show(back));
}

TEST(OsTime, PackedDatesCountDaysAndMinutesFrom1900) {
    const uint64_t base = 94354848000000000;
    EXPECT_EQ(base, OsTimePackedToFileTime(0));
    // The upper 16 bits count days and the lower 16 bits minutes, so this value is one day and one
    // minute after the base.
    EXPECT_EQ(base + 1440 * TICKS_PER_MINUTE + TICKS_PER_MINUTE, OsTimePackedToFileTime((1 << 16) + 1));
    OsTimeDesc desc;
    OsTimeFileTimeToDesc(OsTimePackedToFileTime((1 << 16) + 1), &desc);
    EXPECT_EQ(Show(Desc(1900, 1, 2, 2, 0, 1, 0)), Show(desc));
    // Minutes past a day run on into the following days.
    OsTimeFileTimeToDesc(OsTimePackedToFileTime(0xFFFFFFFF), &desc);
    // Both halves are 65535. As minutes that is 45 days (64800 minutes) and 735 minutes, which
    // gives 12:15 on the 45th day after day 65535.
    EXPECT_EQ(Show(Desc(2079, 7, 21, 5, 12, 15, 0)), Show(desc));
}

TEST(OsTime, LocalDescriptionsFollowTheTimeZone) {
    // A rule-based zone that needs no zone database.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // The C library takes over the changed TZ here, before the first conversion.
    tzset();
    const OsTimeDesc summer = Desc(2024, 7, 1, 0, 12, 0, 0);
    const OsTimeDesc winter = Desc(2024, 1, 1, 0, 2, 30, 15);
    OsTimeDesc desc;
    OsTimeFileTimeToLocalDesc(OsTimeFromDesc(&summer), &desc);
    // Summer time is four hours behind UTC, so 12:00 becomes 08:00.
    EXPECT_EQ(Show(Desc(2024, 7, 1, 1, 8, 0, 0)), Show(desc));
    OsTimeFileTimeToLocalDesc(OsTimeFromDesc(&winter), &desc);
    // Standard time is five hours behind, so 02:30:15 on New Year's Day falls back into the
    // previous day, month and year.
    EXPECT_EQ(Show(Desc(2023, 12, 31, 0, 21, 30, 15)), Show(desc));
}

// The flags add up as the cases show: 1 for a 24-hour clock, 2 for a marker on a 12-hour clock, 4
// for an hour of two digits. "hh:mm:ss tt" gives 2 + 4 = 6, while "HH:mm tt" stays at 5 because a
// marker beside a 24-hour field does not count.
struct FormatCase {
    // Used only in the failure message.
    const char* picture; // the same clock in the system's picture syntax
    const char* format;
    // Takes the place of %r in the format. A %r inside it is not expanded again, which the case
    // with %r in both places checks by expecting 0.
    const char* amPmFormat;
    uint32_t flags;
};

TEST(OsTime, FormatFlagsFollowTheHourFieldsAndMarker) {
    static const FormatCase kCases[] = {
        {"HH:mm:ss", "%H:%M:%S", "", 5},
        {"h:mm:ss tt", "%l:%M:%S %p", "", 2},
        {"h:mm:ss tt", "%-I:%M:%S %p", "", 2},
        {"hh:mm:ss tt", "%I:%M:%S %p", "", 6},
        {"tt hh:mm:ss", "%p %I\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92", "", 6},
        {"hh:mm", "%I:%M", "", 4},
        {"H:mm", "%k:%M", "", 1},
        {"H:mm", "%-H:%M", "", 1},
        {"H:mm", "%_H:%M", "", 1},
        {"HH:mm", "%0k:%M", "", 5},
        {"HH:mm", "%OH:%M", "", 5},
        {"HH:mm:ss", "%T", "", 5},
        {"HH:mm", "%R", "", 5},
        {"hh:mm:ss tt", "%r", "%I:%M:%S %p", 6},
        {"", "%r", "%r", 0},
        {"HH:mm tt", "%H:%M %p", "", 5},
        {"", "%%H %%p", "", 0},
        {"", "", "", 0},
        {"", "%", "", 0},
    };
    for (const FormatCase& c : kCases)
        EXPECT_EQ(c.flags, IOsTimeFormatFlags(c.format, c.amPmFormat)) << c.picture << " as " << c.format;
}

TEST(OsTime, FormatFlagsOfTheUsersLocale) {
    // LC_ALL outranks LANG and the other LC_ variables, so the result does not depend on the
    // settings of whoever runs the test.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(5u, OsTimeGetFormatFlags());
    // A locale the system lacks falls back to the C library's own.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    EXPECT_EQ(5u, OsTimeGetFormatFlags());
}

TEST(OsTime, TheCounterCountsNanoseconds) {
    const uint64_t first = OsTimeQueryCounter();
    const uint64_t second = OsTimeQueryCounter();
    // Two readings may fall on the same value, so equality is allowed.
    EXPECT_LE(first, second);
    // Conversions round down: 1999 nanoseconds are one whole microsecond.
    EXPECT_EQ(1u, OsTimeCounterToUs(1999));
    EXPECT_EQ(5000000u, OsTimeCounterToUs(5 * OS_TIME_COUNTER_FREQUENCY));
    EXPECT_EQ(2u, OsTimeCounterToMs(2999999));
    // Milliseconds wrap at 32 bits.
    EXPECT_EQ(7u, OsTimeCounterToMs(((1ull << 32) + 7) * 1000000));
}

TEST(OsTimeDeathTest, DescriptionsMustBeGiven) {
    EXPECT_DEATH(OsTimeFileTimeToDesc(0, nullptr), "Assertion: desc");
    EXPECT_DEATH(OsTimeFileTimeToLocalDesc(0, nullptr), "Assertion: desc");
}

} // namespace
