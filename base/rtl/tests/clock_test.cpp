/*
 * Checks time conversions, duration splitting and the choice between two time sources: the system
 * clock, which the fixtures replace with a settable test clock, and a clock kept in a property
 * context. Starting a context clock does not select it; reads use it only after
 * TimeUseContextClock. The derived fixture adds a context on top of the test clock and undoes both
 * in reverse order.
 */
#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/prop.h"
#include "tests/support/testclock.h"

#include <thread>

namespace {

struct ClockFixture : ::testing::Test {
    void SetUp() override {
        TestClock().Reset(5000, 0, TIME_FILETIME_2001);
        TestClock().Install();
    }
    void TearDown() override { TestClock().Remove(); }
};

// A context of the test's own with its clock started at 2001-01-01 plus one day.
struct ContextClockFixture : ClockFixture {
    static constexpr uint64_t START = TIME_FILETIME_2001 + 86400ull * 10000000;

    void SetUp() override {
        ClockFixture::SetUp();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    // Two of the tests end with context mode still on, so it is switched off here before the next
    // test runs. The context is detached before it is destroyed, so the thread is not left with a
    // dead one as current.
    void TearDown() override {
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ClockFixture::TearDown();
    }
    // Passes START as its low and high halves. The millisecond counter gets its own starting
    // value, independent of the file time, so a test can place it right before its wrap.
    void Start(uint32_t ms) { TimeSetContextClock((uint32_t)START, (uint32_t)(START >> 32), ms); }

    PropContext* m_context = nullptr;
};

} // namespace

TEST(Clock, FileTimeConversions) {
    EXPECT_EQ(0x01C07385C89DC000u, TimeSecondsToFileTime(0));
    EXPECT_EQ(0x01C07385C89DC000u + 10000000u, TimeSecondsToFileTime(1));
    EXPECT_EQ(0u, TimeFileTimeToSeconds(0xC89DC000, 0x01C07385));
    // 2030-01-01 00:00 UTC, 915,148,800 s after 2001; partial seconds truncate.
    const uint64_t ft2030 = TimeSecondsToFileTime(915148800) + 9999999;
    EXPECT_EQ(915148800u, TimeFileTimeToSeconds((uint32_t)ft2030, (uint32_t)(ft2030 >> 32)));
}

TEST(Clock, SplitDurationTakesTheLargestWholeUnit) {
    struct Case {
        uint32_t seconds;
        uint32_t unit;
        uint32_t count;
    };
    // The rows sit on both sides of each boundary. A month is a twelfth of the 31,556,926-second
    // year, rounded up to 2,629,744, so one second short of a year still counts as 11 months.
    static const Case kCases[] = {
        {0, TIME_UNIT_SECOND, 0},      {59, TIME_UNIT_SECOND, 59},        {60, TIME_UNIT_MINUTE, 1},
        {3599, TIME_UNIT_MINUTE, 59},  {3600, TIME_UNIT_HOUR, 1},         {86399, TIME_UNIT_HOUR, 23},
        {86400, TIME_UNIT_DAY, 1},     {604799, TIME_UNIT_DAY, 6},        {604800, TIME_UNIT_WEEK, 1},
        {2629743, TIME_UNIT_WEEK, 4},  {2629744, TIME_UNIT_MONTH, 1},     {31556925, TIME_UNIT_MONTH, 11},
        {31556926, TIME_UNIT_YEAR, 1}, {0xFFFFFFFF, TIME_UNIT_YEAR, 136},
    };
    for (const Case& c : kCases) {
        TimeDuration duration = {99, 99};
        TimeSplitDuration(c.seconds, &duration);
        EXPECT_EQ(c.unit, duration.unit) << c.seconds;
        EXPECT_EQ(c.count, duration.count) << c.seconds;
    }
}

TEST_F(ClockFixture, WallClockCountsFrom2001) {
    EXPECT_EQ(0u, TimeGetSeconds());
    EXPECT_EQ(0u, TimeGetMinutes());
    // 119.9999999 seconds: both readings truncate, to 119 seconds and 1 minute, where rounding
    // would give 120 and 2.
    TestClock().SetFileTime(TIME_FILETIME_2001 + 119ull * 10000000 + 9999999);
    EXPECT_EQ(119u, TimeGetSeconds());
    EXPECT_EQ(1u, TimeGetMinutes());
    EXPECT_EQ(TestClock().FileTime(), TimeGetFileTime());
}

TEST_F(ContextClockFixture, ContextClockAnswersOnlyInContextMode) {
    Start(0xFFFFFFF0);
    // Compared again after every switch below, which relies on the test clock standing still.
    const uint32_t system = ExeTimeGetMs();
    EXPECT_EQ(system, TimeGetMs()); // mode 0 reads the system
    EXPECT_EQ(TIME_FILETIME_2001, TimeGetFileTime());

    TimeUseContextClock();
    EXPECT_EQ(0xFFFFFFF0u, TimeGetMs());
    EXPECT_EQ(START, TimeGetFileTime());
    EXPECT_EQ(86400u, TimeGetSeconds());
    EXPECT_EQ(system, TimeGetSystemMs());

    // The counter wraps at 2^32; the FILETIME carries on in 100-ns units.
    EXPECT_EQ(0x10u, TimeAdvance(0x20));
    EXPECT_EQ(0x10u, TimeGetMs());
    EXPECT_EQ(START + 0x20 * 10000, TimeGetFileTime());

    // A thread without a context has no context clock: it reads the system.
    std::thread([system] { EXPECT_EQ(system, TimeGetMs()); }).join();

    TimeUseSystemClock();
    EXPECT_EQ(system, TimeGetMs());
}

TEST_F(ContextClockFixture, ContextWithoutATimeSlotReadsTheSystem) {
    PropContext* const bare = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(bare);
    TimeUseContextClock();
    // Context mode is on, yet a context lacking the slot falls back to the system instead of
    // asserting, unlike one whose clock was merely never started.
    EXPECT_EQ(ExeTimeGetMs(), TimeGetMs());
    // bare is still current, so another context must take its place before it is destroyed.
    PropContextSet(m_context);
    PropContextDestroy(bare);
}

TEST_F(ContextClockFixture, ClockMisuseIsFatal) {
    TimeUseContextClock();
    EXPECT_DEATH(TimeGetMs(), "Assertion: context->realTime\r?\n"); // never started
    EXPECT_DEATH(TimeAdvance(1), "Assertion: context->realTime\r?\n");
    // A nonzero realTime is what marks a clock as started, so a zero file time is refused as a
    // start value.
    EXPECT_DEATH(TimeSetContextClock(0, 0, 0), "Assertion: realTime\r?\n");
    Start(0);
    // A context's clock starts once; a second start asserts even with the same values.
    EXPECT_DEATH(Start(0), "Assertion: !context->realTime\r?\n");

    PropContextSet(nullptr); // the default context has no clock
    // Advancing has no system fallback: without a current context it asserts, where TimeGetMs
    // would read the system.
    EXPECT_DEATH(TimeAdvance(1), "Assertion: context\r?\n");
    PropContextSet(m_context);
}
