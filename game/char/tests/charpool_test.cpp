// Value pools extrapolated between server reports, and the earliest due time.
#include <gtest/gtest.h>

#include "game/char/charpool.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <vector>

namespace {

// These tests pin down two pieces of game timing: a pool whose value is extrapolated from its last
// known value, rate and time, and a timer that picks the earliest of several due times. Most pool
// tests run a table of cases, building a fresh pool for each row and checking the result together
// with the time stamp it leaves behind. The timer tests first check the choice alone, then queue
// an object that reschedules itself from its own firing while the test world advances the clock.
// Both halves include times on either side of the 32-bit wrap.
CharPool IPool(float value, float maximum, float rate, uint32_t time) {
    return {value, maximum, rate, time};
}

TEST(CharPool, AReadFollowsTheLineClippedByMaximumAndFloor) {
    struct Case {
        CharPool pool;
        uint32_t now;
        float value;
    };
    // Rates are per second and times are in milliseconds: 50 at time 1000 with rate 10 gives 50 +
    // 10 * 2.5 = 75 at 3500, and at 11000 the line would reach 150 but is held at 100. In the last
    // row 0xFFFFFC18 lies 1000 ms before the wrap, so 1500 is 2500 ms later and the result is 75
    // again.
    static const Case kCases[] = {
        {IPool(50, 100, 10, 1000), 3500, 75}, {IPool(50, 100, 10, 1000), 11000, 100},
        {IPool(5, 100, -10, 0), 1000, 0},   // a draining pool stops at 0
        {IPool(-3, 100, -10, 0), 1000, -3}, // and one at or below 0 falls no further
        {IPool(0, 100, -10, 0), 1000, 0},     {IPool(50, 100, 10, 0xFFFFFC18), 1500, 75}, // the clock wrapped
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.now);
        CharPool pool = c.pool;
        // The plain read comes before the update because the update moves the pool's value and
        // time.
        EXPECT_EQ(c.value, CharPoolGetValueAt(&pool, c.now));
        EXPECT_EQ(c.pool.time, pool.time) << "a read changes nothing";
        EXPECT_EQ(c.value, CharPoolUpdate(&pool, c.now));
        EXPECT_EQ(c.now, pool.time);
        EXPECT_EQ(c.value, pool.value);
    }
}

TEST(CharPool, InitSetFractionSetValue) {
    // Every field starts at 7, so one that the initialization left alone would show.
    CharPool pool = IPool(7, 7, 7, 7);
    CharPoolInit(&pool);
    EXPECT_EQ(1.0f, pool.value);
    EXPECT_EQ(1.0f, pool.maximum);
    EXPECT_EQ(0.0f, pool.rate);
    EXPECT_EQ(0u, pool.time);
    // The fraction is taken of the maximum: 0.25 of 200 is 50. The 500 set afterwards is clipped
    // to 200.
    pool.maximum = 200;
    CharPoolSetFraction(&pool, 40, 0.25f);
    EXPECT_EQ(50.0f, pool.value);
    EXPECT_EQ(40u, pool.time);
    CharPoolSetValue(&pool, 50, 500);
    EXPECT_EQ(200.0f, pool.value);
    EXPECT_EQ(50u, pool.time);
    // The pattern is matched against the failed assertion's output, so rewording that condition
    // breaks this test.
    EXPECT_DEATH(CharPoolSetFraction(&pool, 0, 1.5f), "fraction <= 1.0f");
}

TEST(CharPool, SetMaximum) {
    struct Case {
        float value;
        float range;
        // When true, the distance to the maximum is kept: 90 of 100 lacks 10, so a maximum of 120
        // gives 110. When false, the value itself is kept.
        bool keepMissing;
        bool changed;
        float after;  // the value right after
        float update; // after an update with rate 0
    };
    static const Case kCases[] = {
        {90, 120, true, true, 110, 110},
        {20, 50, true, true, -30, -30}, // no floor when shrinking; the floor of -30 is -30
        {90, 50, false, true, 90, 50},  // clipped at the next update
        {90, 150, false, true, 90, 90},
        {95, 120, true, true, 115, 115},
        {90, 100, true, false, 90, 90}, // unchanged: nothing happens
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.range);
        CharPool pool = IPool(c.value, 100, 0, 10);
        EXPECT_EQ(c.changed, CharPoolSetMaximum(&pool, 20, c.range, c.keepMissing));
        EXPECT_EQ(c.after, pool.value);
        // An unchanged maximum must not move the time stamp either, so it stays at the pool's own
        // 10.
        EXPECT_EQ(c.changed ? 20u : 10u, pool.time);
        EXPECT_EQ(c.update, CharPoolUpdate(&pool, 30));
    }
    // Growing with the value near the top is held to the new maximum.
    CharPool pool = IPool(100, 100, 10, 0);
    // After 1000 ms at rate 10 the line stands at 110, above the old maximum too; the result must
    // be 105, neither 110 nor 115.
    EXPECT_TRUE(CharPoolSetMaximum(&pool, 1000, 105, true));
    EXPECT_EQ(105.0f, pool.value);
    EXPECT_DEATH(CharPoolSetMaximum(&pool, 0, 0, true), "range > 0");
}

// The old rate has to be applied up to the change: 50 + 10 gives 60 at 1000, then -20 gives 40 at
// 2000. Swapping the rate alone would give 50 - 40 = 10. Setting the same rate returns false and
// leaves the time at 0.
TEST(CharPool, SetRateBringsTheValueUpToDateFirst) {
    CharPool pool = IPool(50, 100, 10, 0);
    EXPECT_FALSE(CharPoolSetRate(&pool, 1000, 10));
    EXPECT_EQ(0u, pool.time);
    EXPECT_TRUE(CharPoolSetRate(&pool, 1000, -20));
    EXPECT_EQ(60.0f, pool.value);
    EXPECT_EQ(1000u, pool.time);
    EXPECT_EQ(40.0f, CharPoolGetValueAt(&pool, 2000));
}

TEST(CharPool, ApplyDelta) {
    struct Case {
        float base;
        float delta;
        // With the floor, 10 - 15 stops at 0, while a base already below 0 stays where it is: -3 -
        // 4 gives -3.
        bool floor;
        float value;
    };
    static const Case kCases[] = {
        {10, -15, true, 0}, {10, -15, false, -5}, {-3, -4, true, -3}, {90, 30, true, 100}, {10, 5, true, 15},
    };
    for (const Case& c : kCases) {
        // The pool's own value and rate differ from the rows on purpose: the result comes from the
        // base passed in, not from the 1 held here.
        CharPool pool = IPool(1, 100, 3, 0);
        EXPECT_EQ(c.value, CharPoolApplyDelta(&pool, 500, c.base, c.delta, c.floor)) << c.base << c.delta;
        EXPECT_EQ(500u, pool.time);
    }
}

TEST(CharTimer, TheEarliestSelectedTimeAcrossTheWrap) {
    struct Case {
        uint32_t mask;
        uint32_t times[3];
        bool found;
        uint32_t due;
    };
    // Bit i of the mask selects times[i], so 0b101 skips the 500. 0xFFFFFFF0 is 32 ms before 0x10
    // across the wrap, although it is the larger number.
    static const Case kCases[] = {
        {0b101, {1000, 500, 2000}, true, 1000},
        {0b111, {1000, 500, 2000}, true, 500},
        {0b101, {0xFFFFFFF0, 5, 0x10}, true, 0xFFFFFFF0},
        {0b100, {0xFFFFFFF0, 5, 0x10}, true, 0x10},
        {0, {1, 2, 3}, false, 0},
    };
    for (const Case& c : kCases) {
        uint32_t due = 0;
        EXPECT_EQ(c.found, CharTimerGetEarliest(c.mask, 3, c.times, &due)) << c.mask;
        EXPECT_EQ(c.due, due) << c.mask;
    }
}

// A timed object whose due times are scheduled the way the character
// objects schedule theirs: each firing takes its time out of the mask.
class CTimed : public CAgentTimedObject {
public:
    void OnTimer() override {
        EXPECT_TRUE(IsLinked());
        fired.push_back(AgentGetTime());
        // Slots are matched against the time the object was queued for, so two slots due together
        // are cleared by one firing. A slot left in the mask would be picked again as the
        // earliest.
        for (uint32_t i = 0; i < 3; ++i) {
            if ((mask >> i & 1) && times[i] == GetTargetMs())
                mask &= ~(1u << i);
        }
        CharTimerScheduleEarliest(this, mask, 3, times);
    }
    uint32_t mask = 0;
    uint32_t times[3] = {};
    std::vector<uint32_t> fired;
};

TEST(CharTimer, ScheduleMovesTheObjectToItsEarliestTime) {
    {
        CTestPropScope scope;
        CTestWorld& world = CTestWorld::Get();
        CTimed timed;
        timed.mask = 0b101;
        timed.times[0] = 1000;
        timed.times[1] = 500;
        timed.times[2] = 2000;
        CharTimerScheduleEarliest(&timed, timed.mask, 3, timed.times);
        ASSERT_TRUE(timed.IsLinked());
        EXPECT_EQ(1000u, timed.GetTargetMs());
        world.Advance(5000);
        EXPECT_EQ((std::vector<uint32_t>{1000, 2000}), timed.fired) << "500 was never selected";
        EXPECT_FALSE(timed.IsLinked()) << "nothing left: out of the queue";
        EXPECT_EQ(0u, world.QueuedCount());

        // Across the wrap of the clock: 0xFFFFFFF0 comes before 0x10.
        timed.fired.clear();
        // The clock stands at 5000, so this brings it to 0xFFFFFFD0, 0x20 before the first due
        // time. The later advance by 0x40 ends exactly on 0x10, the second one.
        world.Advance(0xFFFFFFF0u - 5000 - 0x20);
        timed.mask = 0b101;
        timed.times[0] = 0xFFFFFFF0;
        timed.times[2] = 0x10;
        CharTimerScheduleEarliest(&timed, timed.mask, 3, timed.times);
        EXPECT_EQ(0xFFFFFFF0u, timed.GetTargetMs());
        world.Advance(0x40);
        EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFF0, 0x10}), timed.fired);

        // Mask 0 takes a queued object out, and leaves an unqueued one out.
        CharTimerScheduleEarliest(&timed, 0b1, 3, timed.times);
        EXPECT_TRUE(timed.IsLinked());
        CharTimerScheduleEarliest(&timed, 0, 3, timed.times);
        EXPECT_FALSE(timed.IsLinked());
        CharTimerScheduleEarliest(&timed, 0, 3, timed.times);
        EXPECT_FALSE(timed.IsLinked());
        // An object going away leaves the queue with it.
        {
            CTimed other;
            CharTimerScheduleEarliest(&other, 0b1, 3, timed.times);
            EXPECT_EQ(1u, world.QueuedCount());
        }
        EXPECT_EQ(0u, world.QueuedCount());
    }
    // Runs after the inner block has closed, when the timed object and the property scope are
    // already gone.
    ExeTeardown();
}

} // namespace
