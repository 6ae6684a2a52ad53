#include <gtest/gtest.h>

#include "base/os/core/exetimeseam.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "tests/support/testclock.h"
#include "tests/support/testsupport.h"

#include <ctime>

namespace {

uint32_t s_systemMs;
uint64_t s_fileTime;

uint32_t TestSystemMs() {
    return s_systemMs;
}

uint64_t TestFileTime() {
    return s_fileTime;
}

const ExeTimeSource s_testSource = {TestSystemMs, TestFileTime};

struct ExeTimeFixture : ::testing::Test {
    void SetUp() override { IExeTimeSetSource(&s_testSource); }
    void TearDown() override { IExeTimeSetSource(nullptr); }
};

} // namespace

// The first reading fixes the offset: bit 7 of the system time set starts the
// clock just below 0x80000000, clear just below 2^32, the low 16 bits kept.
TEST_F(ExeTimeFixture, FirstReadingStartsJustBelowAWrap) {
    struct Case {
        uint32_t systemMs;
        uint32_t first;
        uint32_t wrap;
    };
    static const Case kCases[] = {
        {0x12345680, 0x7FFF5681, 0x80000000}, {0x00010080, 0x7FFF0081, 0x80000000},
        {0xFFFFFFFF, 0x80000000, 0x80000000}, // V = 0x7FFFFFFF: V + 1 is the wrap itself
        {0x89ABFFFF, 0x80000000, 0x80000000}, {0x12345600, 0xFFFF5601, 0x00000000},
        {0x00000000, 0xFFFF0001, 0x00000000}, {0x0000FF7F, 0xFFFFFF80, 0x00000000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.systemMs);
        IExeTimeSetSource(&s_testSource); // a new source: a new offset
        s_systemMs = c.systemMs;
        const uint32_t first = ExeTimeGetMs();
        EXPECT_EQ(c.first, first);
        EXPECT_LE(c.wrap - first, 0x10000u); // the wrap comes within 65,536 ms
        // Later readings keep the offset, across the system count's own wrap.
        s_systemMs += 0x20000;
        EXPECT_EQ(first + 0x20000, ExeTimeGetMs());
    }
}

TEST_F(ExeTimeFixture, FileTimeComesFromTheSource) {
    s_fileTime = 0x01C07385C89DC000;
    EXPECT_EQ(0x01C07385C89DC000u, ExeTimeGetFileTime());
}

// The system sources: the millisecond clock never runs backwards and the
// FILETIME agrees with the C library's calendar time.
TEST(ExeTime, SystemClocks) {
    IExeTimeSetSource(nullptr);
    const uint32_t first = ExeTimeGetMs();
    const uint32_t second = ExeTimeGetMs();
    EXPECT_GE((int32_t)(second - first), 0);
    EXPECT_LT(second - first, 10000u);

    const uint64_t unixSeconds = (uint64_t)time(nullptr);
    const uint64_t fileSeconds = ExeTimeGetFileTime() / 10000000u - 11644473600u;
    EXPECT_LE(fileSeconds - unixSeconds + 2, 4u); // within two seconds
}

// The worker clock follows the high-resolution counter while it agrees with
// the millisecond clock within 100 ms, takes the millisecond clock when they
// part, and never runs backwards. Readings here start just below 2^32 and
// cross the wrap.
TEST(ExeWorkerClock, FollowsTheCounterAndNeverRunsBackwards) {
    TestClock().Install();
    const uint64_t counter0 = 5000000000;
    TestClock().Reset(0x1234FF00, counter0);
    ExeWorkerClock clock;
    IExeWorkerClockInit(&clock);
    const uint32_t start = clock.baseMs;
    ASSERT_EQ(0xFFFFFF01u, start);

    // Milliseconds from the start: counter, system count, the reading and
    // the clock's base afterwards.
    struct Step {
        uint32_t counterMs;
        uint32_t systemMs;
        uint32_t value;
        uint32_t base;
    };
    static const Step kSteps[] = {
        {50, 50, 50, 0},          // agree
        {140, 50, 140, 0},        // 90 apart: still the counter
        {2140, 60, 140, 140},     // the counter jumps: the last value, not the coarse 60
        {1000, 75, 140, 140},     // the counter runs backwards: held at the last value
        {1010, 400, 400, 400},    // the coarse clock is ahead: taken and rebased on
        {2510, 1900, 1900, 1400}, // a second and more in step: the base moves one second
        {2610, 2000, 2000, 1400},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.counterMs);
        TestClock().SetCounter(counter0 + (uint64_t)step.counterMs * 1000000);
        TestClock().SetMs(0x1234FF00 + step.systemMs);
        EXPECT_EQ(start + step.value, IExeWorkerClockRead(&clock));
        EXPECT_EQ(start + step.base, clock.baseMs);
        EXPECT_EQ(start + step.value, clock.lastMs);
    }
    TestClock().Remove();
}
