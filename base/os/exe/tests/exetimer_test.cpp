// Executive timers, on an injected clock that moves only when the test says.

#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "tests/support/testclock.h"
#include "tests/support/testsupport.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prop.h"

#include <string>
#include <thread>

namespace {

struct ExeTimerFixture : ::testing::Test {
    LogQueueReader* m_log = nullptr;

    void SetUp() override {
        TestClock().Reset(0x12345600, 0);
        TestClock().Install();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        ExeTeardown();
        LogQueueClose(m_log);
        TestClock().Remove();
    }

    // Lines logged since the last call that contain piece.
    size_t LoggedLines(const char piece[]) {
        size_t count = 0;
        int severity;
        while (const char16_t* text = LogQueueRead(m_log, &severity)) {
            const std::u16string line(text);
            count += std::string(line.begin(), line.end()).find(piece) != std::string::npos;
        }
        return count;
    }
};

uint32_t Now() {
    return ExeTimeGetMs();
}

void Advance(uint32_t ms) {
    TestClock().JumpMs(ms);
}

// Runs a timer due at once and waits for its call: the timer thread calls one
// procedure at a time, so every call before it has been rescheduled.
std::atomic<bool> s_fenceFired;

int32_t FenceProc(void*) {
    s_fenceFired = true;
    return -1;
}

bool RunFence() {
    s_fenceFired = false;
    CExeTimer* fence;
    ExeTimerCreate(&fence, FenceProc, 0, nullptr, nullptr);
    const bool fired = TestWaitUntil([] { return s_fenceFired.load(); });
    ExeTimerDelete(fence, 0);
    return fired;
}

// A timer procedure that counts its calls, answers a given delay and can
// stand for a call that takes time.
struct Counted {
    std::atomic<uint32_t> calls{0};
    std::atomic<int32_t> answer{-1};
    uint32_t advanceDuringCall = 0;
    PropContext* seenContext = nullptr;
};

int32_t CountedProc(void* param) {
    Counted* const counted = static_cast<Counted*>(param);
    counted->seenContext = PropContextGet();
    Advance(counted->advanceDuringCall);
    ++counted->calls;
    return counted->answer.load();
}

// ---------------------------------------------------------------------------

TEST_F(ExeTimerFixture, DelayZeroFiresAndMinusOneWaitsForSet) {
    Counted unarmed;
    Counted atOnce;
    CExeTimer* unarmedTimer;
    CExeTimer* atOnceTimer;
    PropContext* const context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    ExeTimerCreate(&unarmedTimer, CountedProc, -1, &unarmed, nullptr);
    ExeTimerCreate(&atOnceTimer, CountedProc, 0, &atOnce, context);
    ASSERT_TRUE(TestWaitUntil([&] { return atOnce.calls.load() == 1; }));
    EXPECT_EQ(context, atOnce.seenContext);

    uint32_t due;
    ASSERT_TRUE(RunFence());
    EXPECT_EQ(0u, unarmed.calls.load());
    EXPECT_FALSE(IExeTimerGetDue(unarmedTimer, &due));
    EXPECT_FALSE(IExeTimerGetDue(atOnceTimer, &due)); // answered -1

    ExeTimerSet(unarmedTimer, 0, 0);
    EXPECT_TRUE(TestWaitUntil([&] { return unarmed.calls.load() == 1; }));
    ExeTimerDelete(unarmedTimer, 0);
    ExeTimerDelete(atOnceTimer, 0);
    PropContextDestroy(context);
}

// The next call counts from the end of the call; a negative answer counts as
// two minutes and is logged once per timer.
TEST_F(ExeTimerFixture, AnswerReschedulesFromTheEndOfTheCall) {
    struct Case {
        int32_t answer;
        bool armed;
        uint32_t delay;
        size_t logged;
    };
    static const Case kCases[] = {
        {50, true, 50, 0},
        {-2, true, 120000, 1},
        {-1, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.answer);
        Counted counted;
        counted.answer = c.answer;
        counted.advanceDuringCall = 7;
        CExeTimer* timer;
        // Due in 10 ms; the clock moves only below.
        ExeTimerCreate(&timer, CountedProc, 10, &counted, nullptr);
        Advance(10);
        IExeTimerWake();
        ASSERT_TRUE(TestWaitUntil([&] { return counted.calls.load() == 1; }));
        ASSERT_TRUE(RunFence());

        uint32_t due = 0;
        ASSERT_EQ(c.armed, IExeTimerGetDue(timer, &due));
        if (c.armed) {
            EXPECT_EQ(Now() + c.delay, due);
        }
        EXPECT_EQ(c.logged, LoggedLines("ExeTimer: negative sleep from "));

        if (c.answer == -2) {
            // Due again after two minutes: called, and not logged again.
            Advance(120000);
            IExeTimerWake();
            ASSERT_TRUE(TestWaitUntil([&] { return counted.calls.load() == 2; }));
            ASSERT_TRUE(RunFence());
            EXPECT_EQ(0u, LoggedLines("ExeTimer: negative sleep from "));
        }
        ExeTimerDelete(timer, 0);
        ASSERT_TRUE(RunFence()); // frees it before counted goes
    }
}

TEST_F(ExeTimerFixture, SetEarlierOnlyMovesTheDueTimeEarlier) {
    Counted counted;
    CExeTimer* timer;
    ExeTimerCreate(&timer, CountedProc, 10, &counted, nullptr);
    const uint32_t now = Now();

    struct Step {
        int32_t delay;
        uint32_t flags;
        bool armed;
        uint32_t due;
    };
    static const Step kSteps[] = {
        {1000, EXE_TIMER_SET_EARLIER, true, 10},
        {1000, 0, true, 1000},
        {5, EXE_TIMER_SET_EARLIER, true, 5},
        {-1, EXE_TIMER_SET_EARLIER, true, 5}, // disarming is not earlier
        {-1, 0, false, 0},
        {2000, EXE_TIMER_SET_EARLIER, true, 2000}, // unarmed: armed whatever the flag
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.delay);
        ExeTimerSet(timer, step.delay, step.flags);
        uint32_t due = 0;
        ASSERT_EQ(step.armed, IExeTimerGetDue(timer, &due));
        if (step.armed) {
            EXPECT_EQ(now + step.due, due);
        }
    }
    ExeTimerDelete(timer, 0);
    ASSERT_TRUE(RunFence());
    EXPECT_EQ(0u, counted.calls.load());
}

// ---------------------------------------------------------------------------
// Deleting while the procedure runs

struct Blocking {
    CExeEvent entered{EXE_EVENT_MANUAL};
    CExeEvent release{EXE_EVENT_MANUAL};
    std::atomic<bool> returned{false};
};

int32_t BlockingProc(void* param) {
    Blocking* const blocking = static_cast<Blocking*>(param);
    if (!blocking)
        return -1;
    blocking->entered.Set();
    blocking->release.Wait(EXE_WAIT_FOREVER);
    blocking->returned = true;
    return -1;
}

TEST_F(ExeTimerFixture, DeleteWithoutWaitReturnsWhileTheCallRuns) {
    Blocking blocking;
    CExeTimer* timer;
    ExeTimerCreate(&timer, BlockingProc, 0, &blocking, nullptr);
    ASSERT_TRUE(blocking.entered.Wait(10000));
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        ExeTimerDelete(timer, 0);
        deleted = true;
    });
    EXPECT_TRUE(TestWaitUntil([&] { return deleted.load(); }));
    EXPECT_FALSE(blocking.returned.load());
    blocking.release.Set();
    deleter.join();
    ASSERT_TRUE(RunFence());
}

TEST_F(ExeTimerFixture, DeleteWithWaitReturnsAfterTheCall) {
    Blocking blocking;
    CExeTimer* timer;
    ExeTimerCreate(&timer, BlockingProc, 0, &blocking, nullptr);
    ASSERT_TRUE(blocking.entered.Wait(10000));
    std::atomic<bool> returnedAtDelete{false};
    const uint32_t pollsBefore = IExeTimerDeleteWaitPolls();
    std::thread deleter([&] {
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
        returnedAtDelete = blocking.returned.load();
    });
    // The deleter is waiting for the call before the call may end.
    ASSERT_TRUE(TestWaitUntil([&] { return IExeTimerDeleteWaitPolls() > pollsBefore; }));
    blocking.release.Set();
    deleter.join();
    EXPECT_TRUE(returnedAtDelete.load());
}

// Two timers of one procedure: waiting for the idle one does not wait for
// the other's running call.
TEST_F(ExeTimerFixture, DeleteWithWaitComparesTheTimerNotTheProcedure) {
    Blocking blocking;
    CExeTimer* running;
    CExeTimer* idle;
    ExeTimerCreate(&running, BlockingProc, 0, &blocking, nullptr);
    ExeTimerCreate(&idle, BlockingProc, -1, nullptr, nullptr);
    ASSERT_TRUE(blocking.entered.Wait(10000));
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        ExeTimerDelete(idle, EXE_TIMER_DELETE_WAIT);
        deleted = true;
    });
    EXPECT_TRUE(TestWaitUntil([&] { return deleted.load(); }));
    EXPECT_FALSE(blocking.returned.load());
    blocking.release.Set();
    deleter.join();
    ExeTimerDelete(running, EXE_TIMER_DELETE_WAIT);
}

// ---------------------------------------------------------------------------
// Assertions

int32_t DeleteSelfWaitingProc(void* param) {
    ExeTimerDelete(*static_cast<CExeTimer**>(param), EXE_TIMER_DELETE_WAIT);
    return -1;
}

CExeTimer* s_workerDeletes;

void DeletingNotice(CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {
    ExeTimerDelete(s_workerDeletes, EXE_TIMER_DELETE_WAIT);
}

TEST(ExeTimerDeath, Assertions) {
    // A procedure that waits for its own call would wait forever.
    EXPECT_DEATH(
        {
            static CExeTimer* self;
            ExeTimerCreate(&self, DeleteSelfWaitingProc, -1, &self, nullptr);
            ExeTimerSet(self, 0, 0);
            ExeRun();
        },
        "Assertion: !t_onTimerThread \\|\\| s_runningTimer.load\\(\\) != timer");
    // A worker serving file requests may not wait.
    const std::u16string path = TestMakeFile("delete.bin", "x");
    EXPECT_DEATH(
        {
            ExeTimerCreate(&s_workerDeletes, CountedProc, -1, nullptr, nullptr);
            uint32_t error;
            CExeIoFile* const file =
                ExeIoFileOpen(path.c_str(), DeletingNotice, &error, 0, 0, nullptr, nullptr);
            ExeIoFileQueueNotify(file, true, 0);
            ExeRun();
        },
        "Assertion: AssertCanWait");
    EXPECT_DEATH(
        {
            // The timer thread is held in a call: nothing frees the timer.
            static Blocking blocking;
            CExeTimer* holder;
            ExeTimerCreate(&holder, BlockingProc, 0, &blocking, nullptr);
            blocking.entered.Wait(EXE_WAIT_FOREVER);
            CExeTimer* timer;
            ExeTimerCreate(&timer, CountedProc, -1, nullptr, nullptr);
            ExeTimerDelete(timer, 0);
            ExeTimerDelete(timer, 0);
        },
        "Assertion: !timer->deleteLink.IsLinked\\(\\)");
    EXPECT_DEATH(
        {
            CExeTimer* timer;
            ExeTimerCreate(&timer, CountedProc, 100000, nullptr, nullptr);
            ExeTeardown();
        },
        "Assertion: !s_timerProcs.Root\\(\\)");
}

} // namespace
