// The byte rates over the injected clock: whole buckets only, a window that
// moves a bucket at a time, the two directions apart, and a clock that wraps
// or steps back.
#include <gtest/gtest.h>

#include "net/msg/msgperf.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "tests/support/testclock.h"

namespace {

class MsgPerfTest : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
    }
    void TearDown() override { TestClock().Remove(); }
};

} // namespace

TEST_F(MsgPerfTest, ARateCountsTheWholeBucketsOfItsWindow) {
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_RECEIVED)); // starts the first bucket
    MsgPerfCount(MSG_PERF_RECEIVED, 1000);
    MsgPerfCount(MSG_PERF_SENT, 300);
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS - 1);
    MsgPerfCount(MSG_PERF_RECEIVED, 1000);
    // The bucket still fills: nothing shows yet.
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_RECEIVED));

    // 2,000 bytes over the window of 2 s, whenever within the next bucket it is read.
    static_assert(MSG_PERF_WINDOW_MS == 2000);
    TestClock().AdvanceMs(1);
    EXPECT_EQ(1000u, MsgPerfGetRate(MSG_PERF_RECEIVED));
    EXPECT_EQ(150u, MsgPerfGetRate(MSG_PERF_SENT));
    MsgPerfCount(MSG_PERF_RECEIVED, 4000);
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS - 1);
    EXPECT_EQ(1000u, MsgPerfGetRate(MSG_PERF_RECEIVED));
    TestClock().AdvanceMs(1);
    EXPECT_EQ(3000u, MsgPerfGetRate(MSG_PERF_RECEIVED));

    // The first bucket leaves the window a window after it ended, the second
    // a bucket later; then the silence reads 0.
    TestClock().AdvanceMs(MSG_PERF_WINDOW_MS - 2 * MSG_PERF_BUCKET_MS);
    EXPECT_EQ(3000u, MsgPerfGetRate(MSG_PERF_RECEIVED));
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS);
    EXPECT_EQ(2000u, MsgPerfGetRate(MSG_PERF_RECEIVED));
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_SENT));
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS);
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_RECEIVED));

    // A long silence empties every bucket at once.
    MsgPerfCount(MSG_PERF_SENT, 800);
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS);
    EXPECT_EQ(400u, MsgPerfGetRate(MSG_PERF_SENT));
    TestClock().AdvanceMs(100 * MSG_PERF_WINDOW_MS + 7);
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_SENT));

    EXPECT_DEATH(MsgPerfCount(MSG_PERF_DIRECTIONS, 1), "Assertion: direction < MSG_PERF_DIRECTIONS");
    EXPECT_DEATH(MsgPerfGetRate(MSG_PERF_DIRECTIONS), "Assertion: direction < MSG_PERF_DIRECTIONS");
}

TEST_F(MsgPerfTest, TheClockMayWrapOrStepBack) {
    // The first bucket starts a little before the millisecond clock wraps.
    TestClock().AdvanceMs(0u - TimeGetMs() - 100);
    MsgPerfCount(MSG_PERF_SENT, 500);
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS);
    ASSERT_LT(TimeGetMs(), (uint32_t)MSG_PERF_BUCKET_MS); // wrapped
    EXPECT_EQ(250u, MsgPerfGetRate(MSG_PERF_SENT));
    // Back in time: the bytes join the current bucket, which still does not show.
    TestClock().JumpMs(-1000);
    MsgPerfCount(MSG_PERF_SENT, 500);
    EXPECT_EQ(250u, MsgPerfGetRate(MSG_PERF_SENT));
    TestClock().JumpMs(1000 + MSG_PERF_BUCKET_MS);
    EXPECT_EQ(500u, MsgPerfGetRate(MSG_PERF_SENT));
}
