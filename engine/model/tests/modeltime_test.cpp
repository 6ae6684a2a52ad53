// The model clock: truncation of the frame's seconds, the sweep's rhythm,
// the frame services' order, and a clock past the 32-bit range.

#include <gtest/gtest.h>

#include "engine/model/model.h"
#include "engine/model/modeltimeint.h"

#include <cstdint>
#include <string>

namespace {

// Feeds made-up frames to the model clock, which counts 100,000 units to the second, and checks
// the clock, sweep, periods, fades and counters. The fixture installs a recorder as the frame
// services, so a ModelFrameUpdate leaves the names of the services it ran in s_calls, in order.
// This state outlives a test, so SetUp resets the clock and the record, and TearDown puts the
// program's services back.
std::string s_calls;
int64_t s_impostorNow;
int32_t s_materialDelta;

// Entries are bound by position, so their order must match the fields of ModelFrameServices.
const ModelFrameServices kRecorder = {
    [](int64_t now) {
        s_impostorNow = now;
        s_calls += "impostor ";
    },
    [] { s_calls += "file "; },
    [] { s_calls += "sweep "; },
    [](int32_t delta) {
        s_materialDelta = delta;
        s_calls += "material ";
    },
};

class ModelTimeTest : public testing::Test {
protected:
    void SetUp() override {
        IModelTimeReset();
        IModelTimeSetServices(&kRecorder);
        s_calls.clear();
    }
    void TearDown() override {
        IModelTimeSetServices(&IModelTimeProgramServices());
        IModelTimeReset();
    }
};

TEST_F(ModelTimeTest, FrameSecondsTruncateTowardZero) {
    struct Case {
        float seconds;
        int64_t units;
    };
    // The float 0.00001 lies just below 1/100,000 s.
    static const Case kCases[] = {
        {0.000004f, 0}, {0.00001f, 0}, {0.00002f, 1}, {0.5f, 50000}, {-0.00002f, -1}, {-0.25f, -25000},
    };
    for (const Case& c : kCases) {
        // Without the reset the clock would hold the sum of the cases so far.
        IModelTimeReset();
        ModelFrameUpdate(c.seconds);
        EXPECT_EQ(IModelTimeNow(), c.units) << c.seconds;
    }
}

// In C++ a plain cast to int32_t would be undefined here: 1.0e9 s is 10^14 units, and NaN has no
// integer value.
TEST_F(ModelTimeTest, SecondsBeyondThe32BitRangeAreHeld) {
    EXPECT_EQ(IModelTimeFromSeconds(1.0e9f), INT32_MAX);
    EXPECT_EQ(IModelTimeFromSeconds(-1.0e9f), INT32_MIN);
    EXPECT_EQ(IModelTimeFromSeconds(__builtin_nanf("")), 0);
}

TEST_F(ModelTimeTest, ServicesRunInOrderWithTheClockBeforeTheFrame) {
    ModelFrameUpdate(0.25f);
    ModelFrameUpdate(0.5f);
    EXPECT_EQ(s_calls, "impostor file material impostor file material ");
    // The second frame hands over the clock as the first left it, 25,000, and its own 50,000 as
    // the delta.
    EXPECT_EQ(s_impostorNow, 25000);
    EXPECT_EQ(s_materialDelta, 50000);
    EXPECT_EQ(IModelTimeNow(), 75000);
}

TEST_F(ModelTimeTest, SweepRunsAtTenSecondsAndDropsTheRemainder) {
    // 999,999 units: no sweep yet.
    ModelFrameUpdate(9.0f);
    // Truncated to 99,998 units, so the clock goes 900,000, 999,998, 999,999.
    ModelFrameUpdate(0.99999f);
    ModelFrameUpdate(0.00002f);
    ASSERT_EQ(IModelTimeNow(), 999999);
    EXPECT_EQ(s_calls.find("sweep"), std::string::npos);
    // One more unit reaches 1,000,000.
    ModelFrameUpdate(0.00002f);
    EXPECT_NE(s_calls.find("sweep"), std::string::npos);
    // A frame that overshoots sweeps once and keeps nothing of the excess:
    // 10.5 s then 9.6 s is not a second sweep.
    s_calls.clear();
    ModelFrameUpdate(10.5f);
    // Had the 50,000 units of excess been kept, these 960,000 would make 1,010,000 and sweep.
    // Counted from zero, they need the 40,000 of the next frame.
    ModelFrameUpdate(9.6f);
    EXPECT_EQ(s_calls, "impostor file sweep material impostor file material ");
    ModelFrameUpdate(0.4f);
    EXPECT_EQ(s_calls, "impostor file sweep material impostor file material impostor file sweep material ");
}

TEST_F(ModelTimeTest, ANegativeFrameSetsTheClockAndTheSweepBack) {
    ModelFrameUpdate(9.0f);
    ModelFrameUpdate(-1.0f);
    // 900,000 - 100,000 + 150,000 stays below 1,000,000; ignoring the negative frame would give
    // 1,050,000 and a sweep.
    ModelFrameUpdate(1.5f);
    EXPECT_EQ(IModelTimeNow(), 950000);
    EXPECT_EQ(s_calls.find("sweep"), std::string::npos);
}

TEST_F(ModelTimeTest, PastThe32BitRangeTheClockRunsOn) {
    // Seven hours of frames of 20,000 s each.
    for (int i = 0; i < 2; ++i)
        ModelFrameUpdate(20000.0f);
    // Two frames are needed: each gives 2,000,000,000 units, which fits 32 bits, while a single
    // one of 40,000 s would be held at INT32_MAX.
    const int64_t now = IModelTimeNow();
    EXPECT_EQ(now, 4000000000LL);
    EXPECT_GT(now, (int64_t)INT32_MAX);
    // Periods still read the right phase.
    EXPECT_EQ(IModelTimeInPeriod(now, 300000), 4000000000LL % 300000);
    EXPECT_EQ(IModelTimeInPeriod(now + 7, 1000), 7);
    // The phase is never negative here, unlike C++'s -1 % 1000, which is -1.
    EXPECT_EQ(IModelTimeInPeriod(-1, 1000), 999);
    // A fade begun there runs its 0.4 s.
    int pending = 1;
    EXPECT_EQ(IModelFadeValue(255, now + 20000, now, &pending), 127u);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(IModelFadeValue(255, now + 40000, now, &pending), 255u);
    EXPECT_EQ(pending, 0);
}

TEST_F(ModelTimeTest, FadeRampsOverFourTenthsOfASecond) {
    struct Case {
        uint32_t opacity;
        int64_t since;
        uint32_t fade;
        int pending;
    };
    // The fade is opacity * since / 40,000, rounded down: 255 * 10,000 / 40,000 = 63.75 gives 63.
    // Before the start it is 0 and still pending.
    static const Case kCases[] = {
        {255, 0, 0, 1},      {255, 10000, 63, 1},  {255, 39999, 254, 1}, {255, 40000, 255, 0},
        {128, 20000, 64, 1}, {128, 90000, 128, 0}, {255, -5000, 0, 1},
    };
    for (const Case& c : kCases) {
        int pending = 1;
        EXPECT_EQ(IModelFadeValue(c.opacity, 1000 + c.since, 1000, &pending), c.fade) << c.since;
        EXPECT_EQ(pending, c.pending) << c.since;
    }
}

TEST_F(ModelTimeTest, CountersAreOnWhileNotZero) {
    ModelSetForceAnimate(1);
    ModelSetForceAnimate(1);
    ModelSetForceAnimate(0);
    EXPECT_TRUE(IModelTimeForceAnimate());
    ModelSetForceAnimate(0);
    EXPECT_FALSE(IModelTimeForceAnimate());
    // From zero this takes the count to -1, which is on as well; the 1 below brings it back to
    // zero.
    ModelSetFullDetail(0);
    EXPECT_TRUE(IModelTimeFullDetail());
    ModelSetFullDetail(1);
    EXPECT_FALSE(IModelTimeFullDetail());
    const Coord3f wind = {1.0f, -2.0f, 0.5f};
    ModelSetWind(&wind);
    float read[3];
    IModelTimeGetWind(read);
    EXPECT_EQ(read[1], -2.0f);
    ModelToggleDebug();
    EXPECT_TRUE(IModelTimeDebug());
}

} // namespace
