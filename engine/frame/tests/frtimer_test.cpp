// Frame timers: firing order, accumulated time, and changes made by the
// handlers while a run goes on.
#include "engine/frame/tests/frtestutil.h"

#include "engine/frame/frsysint.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

using namespace frametest;

namespace {

// Checks frame timers by logging each timer message as text and comparing the log with an expected
// list. Each table case creates two frames, lets its setup arm timers, then feeds a series of time
// steps to the timer run. TimerProc receives the messages, finds the current TimerEnv through
// s_env, appends a line and then calls the case's handler, which may set or kill timers or destroy
// frames in the middle of the run. s_env must point to a live TimerEnv while timers run. Two
// further tests cover the list of frames with timers and the assertions on bad arguments.
class FrameTimerTest : public FrameTest {};

// The frames of a case, by letter, and what their timers did.
struct TimerEnv {
    std::map<char, FrameId> frames;
    std::vector<std::string> fired;
    // What a handler does when the timer (frame, code) fires.
    std::function<void(TimerEnv& env, char frame, uint32_t code)> onFire;

    // Linear search by id; an id that was never entered gives '?', which then shows up in the log
    // as a mismatch.
    char NameOf(FrameId id) const {
        for (const auto& [name, frameId] : frames) {
            if (frameId == id)
                return name;
        }
        return '?';
    }
};

TimerEnv* s_env;

int TimerProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Without a current environment a timer message falls through to the default procedure.
    if (hdr.msgId == FRAME_MSG_TIMER && s_env) {
        const FrameMsgTimer& timer = *static_cast<const FrameMsgTimer*>(msg);
        const char name = s_env->NameOf(hdr.frameId);
        char line[32];
        // Three significant digits hide float rounding, so 0.3f + 0.3f logs as 0.6.
        snprintf(line, sizeof(line), "%c:%u@%.3g", name, timer.code, timer.seconds);
        // Logged before the handler runs, so the entry stands even if the handler destroys the
        // frame.
        s_env->fired.push_back(line);
        if (s_env->onFire)
            s_env->onFire(*s_env, name, timer.code);
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

struct TimerCase {
    // Also becomes the test's name suffix, so it must be unique and hold only characters valid
    // there.
    const char* name;
    // Creates frames a and b (in that order) and sets their timers.
    std::function<void(TimerEnv& env)> setup;
    std::function<void(TimerEnv& env, char frame, uint32_t code)> onFire;
    std::vector<float> steps; // the raw seconds of each run
    std::vector<std::string> expected;
};

void PrintTo(const TimerCase& c, std::ostream* out) {
    *out << c.name;
}

void Set(TimerEnv& env, char frame, uint32_t code, float seconds) {
    FrameSetTimer(env.frames.at(frame), code, seconds);
}

const TimerCase kCases[] = {
    {"ExcessTimeIsKept",
     [](TimerEnv& env) { Set(env, 'a', 1, 0.5f); },
     nullptr,
     {0.3f, 0.3f, 0.3f},
     {"a:1@0.6"}},
    {"ZeroIntervalFiresAtTheNextRun",
     [](TimerEnv& env) { Set(env, 'a', 1, 0); },
     nullptr,
     {0.016f, 0.016f},
     {"a:1@0.016"}},
    {"SameCodeTwiceFiresTwiceNewestFirst",
     [](TimerEnv& env) {
         // Both timers of code 7 pass 0.1 in the first run at 0.125; code 8 reaches 0.25 in the
         // second.
         Set(env, 'a', 7, 0.1f);
         Set(env, 'a', 7, 0.1f);
         Set(env, 'a', 8, 0.25f);
     },
     nullptr,
     {0.125f, 0.125f},
     {"a:7@0.125", "a:7@0.125", "a:8@0.25"}},
    {"OneKillRemovesBoth",
     [](TimerEnv& env) {
         Set(env, 'a', 7, 0.1f);
         Set(env, 'a', 7, 0.2f);
         // The run of 1.0 exceeds both intervals, so an empty log proves that one kill took both
         // timers.
         FrameKillTimer(env.frames.at('a'), 7);
         FrameKillTimer(env.frames.at('a'), 99); // no such timer: nothing
     },
     nullptr,
     {1.0f},
     {}},
    {"KillInsideAnotherTimersHandler",
     [](TimerEnv& env) {
         // Timer 2, set last, fires first and kills timer 1, which was due in the same run.
         Set(env, 'a', 1, 0);
         Set(env, 'a', 2, 0);
     },
     [](TimerEnv& env, char, uint32_t code) {
         if (code == 2)
             FrameKillTimer(env.frames.at('a'), 1);
     },
     {0.01f, 0.01f},
     {"a:2@0.01"}},
    {"FrameDestroyedInItsOwnHandler",
     [](TimerEnv& env) {
         // Frame a is visited before b although b's timer was set first; destroying a drops its
         // due timer 1 but must not end the run for b.
         Set(env, 'b', 3, 0);
         Set(env, 'a', 1, 0);
         Set(env, 'a', 2, 0);
     },
     [](TimerEnv& env, char frame, uint32_t) {
         if (frame == 'a')
             FrameDestroy(env.frames.at('a'));
     },
     {0.01f, 0.01f},
     {"a:2@0.01", "b:3@0.01"}},
    {"TimerSetOnAFrameNotYetVisitedWaits",
     [](TimerEnv& env) {
         Set(env, 'b', 5, 0.1f);
         Set(env, 'a', 1, 0);
     },
     [](TimerEnv& env, char frame, uint32_t) {
         if (frame == 'a')
             Set(env, 'b', 6, 0);
     },
     {0.05f, 0.05f, 0.05f},
     // b's first run adds nothing to timer 5: it fires after two more runs.
     {"a:1@0.05", "b:6@0.05", "b:5@0.1"}},
    {"PeriodicTimerFiresOncePerRun",
     [](TimerEnv& env) { Set(env, 'a', 1, 0); },
     [](TimerEnv& env, char, uint32_t code) { Set(env, 'a', code, 0); },
     {0.01f, 0.02f},
     {"a:1@0.01", "a:1@0.02"}},
    {"HandlerDestroysAnotherFrameWithDueTimers",
     [](TimerEnv& env) {
         // Both timers are due in the one run, but a goes first and destroys b, so b's message is
         // never sent.
         Set(env, 'b', 2, 0);
         Set(env, 'a', 1, 0);
     },
     [](TimerEnv& env, char frame, uint32_t) {
         if (frame == 'a')
             FrameDestroy(env.frames.at('b'));
     },
     {0.01f},
     {"a:1@0.01"}},
};

class FrameTimerCaseTest : public FrameTimerTest, public testing::WithParamInterface<TimerCase> {};

TEST_P(FrameTimerCaseTest, Fires) {
    const TimerCase& c = GetParam();
    TimerEnv env;
    s_env = &env;
    env.frames['a'] = FrameCreate(0, 0, 0, TimerProc, 0, nullptr);
    env.frames['b'] = FrameCreate(0, 0, 0, TimerProc, 0, nullptr);
    env.onFire = c.onFire;
    // The frames must exist by now, since Set looks them up with at(), which throws for a missing
    // name.
    c.setup(env);
    for (const float seconds : c.steps)
        IFrameTimerRun(seconds);
    // EXPECT rather than ASSERT: a failure still reaches the reset of s_env, which would otherwise
    // point to a dead local.
    EXPECT_EQ(c.expected, env.fired);
    s_env = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameTimerCaseTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TimerCase>& info) { return info.param.name; });

TEST_F(FrameTimerTest, FramesLeaveTheListWithTheirLastTimer) {
    TimerEnv env;
    s_env = &env;
    const FrameId a = env.frames['a'] = FrameCreate(0, 0, 0, TimerProc, 0, nullptr);
    const FrameId b = env.frames['b'] = FrameCreate(0, 0, 0, TimerProc, 0, nullptr);
    FrameSetTimer(a, 1, 0);
    FrameSetTimer(a, 2, 1);
    FrameSetTimer(b, 1, 1);
    // Three timers but two frames: the count is of frames.
    EXPECT_EQ(2u, IFrameTimerFrameCount());
    IFrameTimerRun(0.5f); // a's first fires, its second stays
    EXPECT_EQ(2u, IFrameTimerFrameCount());
    FrameKillTimer(a, 2);
    EXPECT_EQ(1u, IFrameTimerFrameCount());
    // A frame destroyed with timers takes them along without a message.
    FrameDestroy(b);
    EXPECT_EQ(0u, IFrameTimerFrameCount());
    // Long enough for both one-second timers, had either survived.
    IFrameTimerRun(5);
    EXPECT_EQ((std::vector<std::string>{"a:1@0.5"}), env.fired);
    s_env = nullptr;
}

TEST_F(FrameTimerTest, BadIntervalsAreFatal) {
    const FrameId a = FrameCreate(0, 0, 0, TimerProc, 0, nullptr);
    EXPECT_DEATH(FrameSetTimer(0, 1, 1), "Assertion: frameId");
    EXPECT_DEATH(FrameSetTimer(a, 1, -0.001f), "Assertion: seconds >= 0");
    // NaN fails every ordered comparison, so the same check that stops negative values stops it.
    EXPECT_DEATH(FrameSetTimer(a, 1, std::numeric_limits<float>::quiet_NaN()), "Assertion: seconds >= 0");
    EXPECT_DEATH(
        FrameSetTimer(a, 1, INFINITY),
        "Assertion: seconds < \\(float\\)\\(\\(double\\)\\(\\(float\\)\\(1e\\+300 \\* 1e\\+300\\)\\)\\)");
    // The internal call takes the frame record instead of the id, and its message shows HUGE_VAL
    // by name where the one above shows it expanded.
    EXPECT_DEATH(IFrameTimerSet(FrameLookup(a), 1, INFINITY), "Assertion: seconds < \\(float\\)HUGE_VAL");
    EXPECT_DEATH(FrameSetTimer(77, 1, 1), "Assertion: Validate\\(id\\)");
}

} // namespace
