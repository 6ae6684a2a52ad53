// ThreadCreate, its registry and counters, the watchdog and the exit check.

#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "tests/support/testsupport.h"
#include "base/rtl/core/log.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A thread that runs until released.
struct Parked {
    CExeEvent release{EXE_EVENT_MANUAL};
    std::atomic<pid_t> tid{0};
    void* seenParam = nullptr;
};

uint32_t ParkedProc(ThreadRecord* thread) {
    Parked* const parked = static_cast<Parked*>(ThreadGetParam(thread));
    parked->seenParam = parked;
    parked->tid = (pid_t)syscall(SYS_gettid);
    parked->release.Wait(EXE_WAIT_FOREVER);
    return 7;
}

std::string SystemName(pid_t tid) {
    std::string name = TestReadFile("/proc/self/task/" + std::to_string(tid) + "/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

std::string Heading(const char name[], pid_t tid) {
    char heading[96];
    snprintf(heading, sizeof(heading), "*--> %sThread %#x <--*\r\n", name, (unsigned)tid);
    return heading;
}

TEST(ExeThread, CreateCountsNamesAndRegisters) {
    Parked first;
    Parked second;
    const HThread firstThread = ThreadCreate(ParkedProc, &first, u"Short");
    const HThread secondThread = ThreadCreate(ParkedProc, &second, u"AVeryLongThreadNameIndeed");
    // Counted from the moment ThreadCreate returns.
    EXPECT_EQ(2, ExeGetPerfCounter(EXE_PERF_THREADS_STARTED));
    EXPECT_EQ(2, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    ASSERT_TRUE(TestWaitUntil([&] { return first.tid.load() && second.tid.load(); }));
    EXPECT_EQ(&first, first.seenParam);
    EXPECT_EQ("Short", SystemName(first.tid));
    EXPECT_EQ("AVeryLongThread", SystemName(second.tid)); // the system keeps 15 bytes

    first.release.Set();
    ThreadWaitAndClose(firstThread);
    EXPECT_EQ(1, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    EXPECT_EQ(2, ExeGetPerfCounter(EXE_PERF_THREADS_STARTED));

    // A handle closed while its thread runs leaves the thread running.
    EXPECT_FALSE(IExeThreadWait(secondThread, 0));
    IExeThreadClose(secondThread);
    second.release.Set();
    ASSERT_TRUE(TestWaitUntil([] { return !ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING); }));
}

// A thread still registered when the exit check's time is up is reported,
// and the teardown still returns.
TEST(ExeThread, DeadlockOnShutdown) {
    LogQueueReader* const log = LogQueueOpen(0);
    Parked stuck;
    const HThread thread = ThreadCreate(ParkedProc, &stuck, u"Stuck");
    ASSERT_TRUE(TestWaitUntil([&] { return stuck.tid.load() != 0; }));
    IExeThreadSetShutdownLimit(20);
    ExeTeardown();

    int severity;
    const char16_t* const text = LogQueueRead(log, &severity);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::u16string(u"Deadlock on shutdown"), text);
    EXPECT_EQ(2, severity);
    LogQueueClose(log);
    const std::string report = TestReadFile(TestLogPath());
    EXPECT_EQ(0u, report.find("*--> Crash <--*\r\nCheck Deadlock\r\n"));
    EXPECT_NE(std::string::npos, report.find(Heading("Stuck", stuck.tid) + "rax=")) << report;

    stuck.release.Set();
    ThreadWaitAndClose(thread);
}

TEST(ExeThread, ShutdownWithoutThreadsReportsNothing) {
    Parked done;
    const HThread thread = ThreadCreate(ParkedProc, &done, u"Done");
    done.release.Set();
    ThreadWaitAndClose(thread);
    ExeTeardown();
    EXPECT_EQ("", TestReadFile(TestLogPath()));
}

// ---------------------------------------------------------------------------
// Watchdog

std::atomic<bool> s_chordHeld;

bool ChordHeld() {
    return s_chordHeld.load();
}

// The watchdog reports on the key chord only while its flag is set.
TEST(ExeWatchdog, KeyChordNeedsTheFlag) {
    struct Step {
        uint32_t set;
        uint32_t clear;
        ThreadKeyChordProc proc;
        bool held;
        bool forced;
        bool reported;
    };
    const Step kSteps[] = {
        {0, 0, nullptr, false, false, false},  // the input layer: no key is down
        {0, 0, ChordHeld, true, false, false}, // no flag
        {THREAD_WATCH_KEY_CHORD, 0, ChordHeld, false, false, false},
        {0, 0, ChordHeld, true, false, true},
        {0, THREAD_WATCH_KEY_CHORD, ChordHeld, true, false, false},
        {0, 0, nullptr, false, true, true}, // the watchdog event
    };
    for (const Step& step : kSteps) {
        ThreadWatchdogEnable(step.set, step.clear);
        IThreadWatchdogSetKeyChordProc(step.proc);
        s_chordHeld = step.held;
        EXPECT_EQ(step.reported, IExeWatchdogCheck(step.forced));
        // Held only for the step: the watchdog's own round must not see it.
        s_chordHeld = false;
    }
    EXPECT_EQ(2u, TestCountOf(TestReadFile(TestLogPath()), "Check Deadlock"));
    IThreadWatchdogSetKeyChordProc(nullptr);
    ExeTeardown();
}

// SIGUSR2 makes the watchdog report every registered thread.
TEST(ExeWatchdog, SignalReportsRegisteredThreads) {
    ThreadWatchdogEnable(THREAD_WATCH_KEY_CHORD, 0);
    Parked watched;
    const HThread thread = ThreadCreate(ParkedProc, &watched, u"Watched");
    ASSERT_TRUE(TestWaitUntil([&] { return watched.tid.load() != 0; }));
    kill(getpid(), SIGUSR2);
    const std::string heading = Heading("Watched", watched.tid);
    EXPECT_TRUE(
        TestWaitUntil([&] { return TestReadFile(TestLogPath()).find(heading) != std::string::npos; }));
    watched.release.Set();
    ThreadWaitAndClose(thread);
    ExeTeardown();
    EXPECT_EQ(1u, TestCountOf(TestReadFile(TestLogPath()), "Check Deadlock"));
}

} // namespace
