// The worker pool: idle passes, the idle gate, file requests on the other
// worker, the procedure list, start, run and shutdown.

#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "tests/support/testsupport.h"
#include "base/rtl/core/prop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

pid_t GetTid() {
    return (pid_t)syscall(SYS_gettid);
}

uint32_t Proc0(uint32_t, unsigned) {
    return 0;
}
uint32_t Proc16(uint32_t, unsigned) {
    return 16;
}
uint32_t ProcNoLimit(uint32_t, unsigned) {
    return EXE_IDLE_NO_LIMIT;
}
uint32_t ProcNoLimit2(uint32_t, unsigned) {
    return EXE_IDLE_NO_LIMIT;
}
uint32_t ProcNoLimit3(uint32_t, unsigned) {
    return EXE_IDLE_NO_LIMIT;
}

// Names of this process's threads, from the system.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    DIR* const tasks = opendir("/proc/self/task");
    while (const dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        std::string name = TestReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        names.push_back(name);
    }
    if (tasks)
        closedir(tasks);
    return names;
}

size_t CountThreadsNamed(const char name[]) {
    size_t count = 0;
    for (const std::string& each : ThreadNames())
        count += each == name;
    return count;
}

struct ExeWorkerFixture : ::testing::Test {
    std::vector<ExeIdleProc> m_added;

    void Add(ExeIdleProc proc) {
        ExeIdleProcAdd(proc);
        m_added.push_back(proc);
    }
    // Adds and wakes a worker, as ExeRun does in the program: workers whose
    // first pass ran before the procedure was added sleep without a limit.
    void AddAndWake(ExeIdleProc proc) {
        Add(proc);
        IExeSignalWorker();
    }
    void RemoveAll() {
        for (ExeIdleProc proc : m_added)
            ExeIdleProcRemove(proc);
        m_added.clear();
    }
    void TearDown() override {
        RemoveAll();
        ExeTeardown();
    }
};

// ---------------------------------------------------------------------------
// Idle passes

TEST_F(ExeWorkerFixture, PassAnswersTheSmallestWait) {
    struct Case {
        std::vector<ExeIdleProc> procs;
        uint32_t wait;
    };
    const Case kCases[] = {
        {{}, EXE_IDLE_NO_LIMIT},
        {{Proc16, ProcNoLimit}, 16},
        {{ProcNoLimit, Proc16}, 16},
        {{Proc16, Proc0, ProcNoLimit}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.procs.size());
        for (ExeIdleProc proc : c.procs)
            Add(proc);
        EXPECT_EQ(c.wait, IExeIdlePass(1234, 1));
        RemoveAll();
    }
}

struct PassSeen {
    uint32_t nowMs;
    unsigned slot;
    PropContext* context;
};
PassSeen s_passSeen;
std::thread::id s_passThread;

// Records the pass the test runs itself: the workers run their own passes of
// the same procedure meanwhile, with other times and slots.
uint32_t RecordPass(uint32_t nowMs, unsigned slot) {
    if (std::this_thread::get_id() == s_passThread)
        s_passSeen = {nowMs, slot, PropContextGet()};
    return EXE_IDLE_NO_LIMIT;
}

// The procedures get the time and the slot, and run without the caller's
// property context; the pass leaves none behind.
TEST_F(ExeWorkerFixture, PassGivesTimeAndSlotWithoutAContext) {
    s_passThread = std::this_thread::get_id();
    Add(RecordPass);
    PropContext* const context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    s_passSeen = {0, 0, context};
    IExeIdlePass(777, 2);
    EXPECT_EQ(777u, s_passSeen.nowMs);
    EXPECT_EQ(2u, s_passSeen.slot);
    EXPECT_EQ(nullptr, s_passSeen.context);
    EXPECT_EQ(nullptr, PropContextGet());
    PropContextDestroy(context);
}

TEST_F(ExeWorkerFixture, RemoveMovesTheLastIntoThePlace) {
    Add(ProcNoLimit);
    Add(ProcNoLimit2);
    Add(ProcNoLimit3);
    ExeIdleProcRemove(ProcNoLimit);
    ExeIdleProcRemove(Proc16); // absent: ignored
    ExeIdleProc procs[4] = {};
    ASSERT_EQ(2u, IExeIdleProcGet(procs, 4));
    EXPECT_EQ(ProcNoLimit3, procs[0]);
    EXPECT_EQ(ProcNoLimit2, procs[1]);

    // A procedure added twice is listed twice; one remove takes the first.
    ExeIdleProcAdd(ProcNoLimit2);
    ExeIdleProcRemove(ProcNoLimit2);
    ASSERT_EQ(2u, IExeIdleProcGet(procs, 4));
    EXPECT_EQ(ProcNoLimit3, procs[0]);
    EXPECT_EQ(ProcNoLimit2, procs[1]);
    m_added = {ProcNoLimit2, ProcNoLimit3};
}

// ---------------------------------------------------------------------------
// The gate and the file requests

std::atomic<pid_t> s_busyTid{0};
std::atomic<bool> s_busyMoved{false};
std::atomic<uint32_t> s_busyPasses{0};
std::atomic<unsigned> s_busySlot{0};

uint32_t BusyProc(uint32_t, unsigned slot) {
    const pid_t self = GetTid();
    pid_t expected = 0;
    if (!s_busyTid.compare_exchange_strong(expected, self) && expected != self)
        s_busyMoved = true;
    s_busySlot = slot;
    ++s_busyPasses;
    return 0;
}

std::mutex s_noticeLock;
std::vector<pid_t> s_noticeRanOn;

void IgnoreNotice(CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {}

void RecordNotice(CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {
    std::lock_guard<std::mutex> lock(s_noticeLock);
    s_noticeRanOn.push_back(GetTid());
}

// A procedure that always answers 0 keeps its worker in the gate: every file
// request then runs on the other worker, and so does its notice.
TEST_F(ExeWorkerFixture, BusyGateHolderLeavesFileRequestsToTheOtherWorker) {
    const std::u16string widePath = TestMakeFile("gate.bin", std::string(4096, 'x'));
    AddAndWake(BusyProc);
    ASSERT_TRUE(TestWaitUntil([] { return s_busyPasses.load() > 3; }));
    uint32_t error = 0;
    CExeIoFile* const file =
        ExeIoFileOpen(widePath.c_str(), RecordNotice, &error, EXE_IO_OPEN_READ_ONLY, 0, nullptr, nullptr);
    ASSERT_NE(nullptr, file);
    static char buffers[16][256];
    uint32_t last = 0;
    for (uint32_t i = 0; i < 16; ++i)
        last = ExeIoFileRead(file, buffers[i], i * 256, 256, EXE_IO_FLAG_NOTIFY, i);
    ASSERT_TRUE(ExeIoFileWait(file, last, 10000));
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);

    const pid_t holder = s_busyTid.load();
    EXPECT_FALSE(s_busyMoved.load());
    std::lock_guard<std::mutex> lock(s_noticeLock);
    ASSERT_EQ(16u, s_noticeRanOn.size());
    for (pid_t ranOn : s_noticeRanOn) {
        EXPECT_NE(holder, ranOn);
        EXPECT_EQ(s_noticeRanOn[0], ranOn);
    }
    EXPECT_EQ('x', buffers[15][255]);
}

// Both workers wait for a signal without a time limit: nothing runs until
// one comes. Workers started with no procedure that asks for passes end there.
bool BothWorkersAsleep() {
    return TestWaitUntil([] { return IExeWorkersAsleep() == 2; });
}

std::atomic<uint32_t> s_holderPasses{0};

uint32_t HolderProc(uint32_t, unsigned) {
    ++s_holderPasses;
    return 0;
}

bool IsDone(uint32_t ticket) {
    // A wait of 0 only tests: it wakes no worker.
    return TestWaitUntil([ticket] { return ExeIoFileWait(nullptr, ticket, 0); });
}

// The signal of a request wakes one worker. When that worker wins the gate and
// the pass keeps it there, the signal goes on to the other worker, which
// serves the request.
TEST_F(ExeWorkerFixture, RequestSignalTakenByTheBusyGateHolderGoesOn) {
    const std::u16string path = TestMakeFile("handover.bin", "x");
    Add(ProcNoLimit);
    ASSERT_TRUE(BothWorkersAsleep());
    Add(HolderProc); // no signal: it runs from the next pass
    uint32_t error = 0;
    CExeIoFile* const file = ExeIoFileOpen(path.c_str(), IgnoreNotice, &error, 0, 0, nullptr, nullptr);
    ASSERT_NE(nullptr, file);
    const uint32_t ticket = ExeIoFileQueueNotify(file, false, 0);
    EXPECT_TRUE(IsDone(ticket));
    EXPECT_GT(s_holderPasses.load(), 0u);
    RemoveAll(); // the holder leaves the gate and serves what is left
    EXPECT_TRUE(ExeIoFileWait(file, ticket, EXE_IO_WAIT_FOREVER));
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// A procedure that, once asked, waits inside its pass until the notice of a
// file request has run, as the game's first step waits for the archive that
// the first thread opened.
std::atomic<bool> s_awaitNotice{false};
std::atomic<bool> s_noticeRan{false};
std::atomic<int> s_awaitResult{-1};

uint32_t AwaitingProc(uint32_t, unsigned) {
    if (s_awaitNotice.exchange(false))
        s_awaitResult = TestWaitUntil([] { return s_noticeRan.load(); });
    return EXE_IDLE_NO_LIMIT;
}

void NoteNotice(CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {
    s_noticeRan = true;
}

// The signal of a request wakes the worker whose pass then waits for that
// very request: the signal goes on to the other worker before the pass, and
// that one serves the request.
TEST_F(ExeWorkerFixture, GateHolderWaitingForARequestLeavesItToTheOtherWorker) {
    const std::u16string path = TestMakeFile("awaited.bin", "x");
    Add(AwaitingProc);
    ASSERT_TRUE(BothWorkersAsleep());
    uint32_t error = 0;
    CExeIoFile* const file = ExeIoFileOpen(path.c_str(), NoteNotice, &error, 0, 0, nullptr, nullptr);
    ASSERT_NE(nullptr, file);
    s_awaitNotice = true;
    ExeIoFileQueueNotify(file, true, 0);
    ASSERT_TRUE(TestWaitUntil([] { return s_awaitResult.load() >= 0; }, 30));
    EXPECT_EQ(1, s_awaitResult.load());
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Two workers that try the gate at the same moment never both fail: here one
// leaves and tries again while the other tries. Were both to fail, both would
// sleep without a limit and no idle procedure would run again. Every round
// hands over between the threads twice, which on a busy machine of two cores
// can take a time slice each: the rounds stop after a few seconds there.
TEST(ExeGate, TwoTriesAtOnceNeverBothFail) {
    constexpr uint32_t ROUNDS = 50000;
    constexpr auto TIME_LIMIT = std::chrono::seconds(10);
    CExeGate gate;
    std::atomic<uint32_t> started{0};
    std::atomic<uint32_t> answered{0};
    std::atomic<bool> otherEntered{false};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (uint32_t round = 1; round <= ROUNDS; ++round) {
            while (started.load() < round) {
                if (stop)
                    return;
                std::this_thread::yield();
            }
            otherEntered = gate.TryEnter();
            answered = round;
        }
    });
    const auto limit = std::chrono::steady_clock::now() + TIME_LIMIT;
    uint32_t bothFailed = 0;
    for (uint32_t round = 1; round <= ROUNDS && std::chrono::steady_clock::now() < limit; ++round) {
        const bool held = gate.TryEnter(); // nobody else holds it between rounds
        EXPECT_TRUE(held);
        started = round;
        if (held)
            gate.Leave();
        const bool entered = gate.TryEnter();
        while (answered.load() < round)
            std::this_thread::yield();
        bothFailed += !entered && !otherEntered;
        if (entered)
            gate.Leave();
        if (otherEntered)
            gate.Leave();
        EXPECT_FALSE(entered && otherEntered);
    }
    stop = true;
    other.join();
    EXPECT_EQ(0u, bothFailed);
}

std::atomic<uint32_t> s_waitingPasses{0};

uint32_t WaitingProc(uint32_t, unsigned) {
    AssertCanWait(); // allowed inside the pass
    ++s_waitingPasses;
    return EXE_IDLE_NO_LIMIT;
}

void WaitingNotice(CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {
    AssertCanWait();
}

// Inside the idle pass a worker may wait; outside it, while it serves file
// requests, it may not.
TEST_F(ExeWorkerFixture, WorkersMayWaitOnlyInsideTheirPass) {
    AddAndWake(WaitingProc);
    EXPECT_TRUE(TestWaitUntil([] { return s_waitingPasses.load() > 0; }));
    AssertCanWait(); // any other thread may
    const std::u16string path = TestMakeFile("wait.bin", "x");
    EXPECT_DEATH(
        {
            uint32_t error;
            CExeIoFile* const file =
                ExeIoFileOpen(path.c_str(), WaitingNotice, &error, 0, 0, nullptr, nullptr);
            ExeIoFileQueueNotify(file, true, 0);
            ExeRun();
        },
        "Assertion: AssertCanWait");
}

// ---------------------------------------------------------------------------
// Start, run and shutdown

TEST_F(ExeWorkerFixture, SecondInitializeStartsNoThirdWorker) {
    // Counted from here: earlier tests of this process started threads too.
    const int32_t before = ExeGetPerfCounter(EXE_PERF_THREADS_STARTED);
    ExeInitialize();
    ExeInitialize();
    Add(ProcNoLimit);
    EXPECT_EQ(before + 2, ExeGetPerfCounter(EXE_PERF_THREADS_STARTED));
    EXPECT_EQ(2, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    EXPECT_EQ(2u, CountThreadsNamed("W9xWorker"));
    RemoveAll();
    ExeTeardown();
    EXPECT_EQ(0, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    // A worker counts itself out before its thread has ended: the system may
    // list it a moment longer.
    EXPECT_TRUE(TestWaitUntil([] { return CountThreadsNamed("W9xWorker") == 0; }));

    // After the teardown a start is a fresh one.
    ExeInitialize();
    EXPECT_EQ(before + 4, ExeGetPerfCounter(EXE_PERF_THREADS_STARTED));
    EXPECT_EQ(2, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
}

// The scheduling state of one of this process's threads ('R', 'S', ...).
char ThreadState(pid_t tid) {
    const std::string stat = TestReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t end = stat.rfind(") ");
    return end == std::string::npos ? '?' : stat[end + 2];
}

// Runs ExeRun on this thread; another thread calls stop once this one sleeps
// in the run. True when the run returned only after stop: a run that returned
// at once reads false here before the other thread ever calls stop, as this
// thread does not sleep on the way.
bool RunEndedBy(void (*stop)()) {
    const pid_t tid = GetTid();
    std::atomic<bool> stopped{false};
    std::thread other([&] {
        TestWaitUntil([tid] { return ThreadState(tid) == 'S'; });
        stopped = true;
        stop();
    });
    ExeRun();
    const bool afterStop = stopped.load();
    other.join();
    return afterStop;
}

TEST_F(ExeWorkerFixture, RunBlocksUntilShutdown) {
    ExeInitialize();
    EXPECT_TRUE(RunEndedBy([] { ExeSignalShutdown(); }));
}

std::atomic<uint32_t> s_wokenPasses{0};

uint32_t CountPassProc(uint32_t, unsigned) {
    ++s_wokenPasses;
    return EXE_IDLE_NO_LIMIT;
}

std::atomic<bool> s_runWokeAWorker{false};

// The run wakes a worker: a procedure added while both sleep without a limit
// has its pass.
TEST_F(ExeWorkerFixture, RunWakesAWorker) {
    Add(ProcNoLimit);
    ASSERT_TRUE(BothWorkersAsleep());
    Add(CountPassProc); // no signal: only a wake-up runs it
    EXPECT_EQ(0u, s_wokenPasses.load());
    EXPECT_TRUE(RunEndedBy([] {
        s_runWokeAWorker = TestWaitUntil([] { return s_wokenPasses.load() > 0; });
        ExeSignalShutdown();
    }));
    EXPECT_TRUE(s_runWokeAWorker.load());
}

// The stop signals set the shutdown event from their handler.
TEST_F(ExeWorkerFixture, StopSignalEndsTheRun) {
    ExeShutdownOnStopSignals();
    ExeInitialize();
    EXPECT_TRUE(RunEndedBy([] { kill(getpid(), SIGTERM); }));
}

// While stop requests are on, a stop signal leaves a request instead; one
// still pending when they are turned off ends the run.
TEST_F(ExeWorkerFixture, StopSignalLeavesARequestWhileTheyAreOn) {
    ExeShutdownOnStopSignals();
    ExeStopRequestsEnable(true);
    EXPECT_FALSE(ExeStopRequestTake());
    raise(SIGINT);
    EXPECT_TRUE(ExeStopRequestTake());
    EXPECT_FALSE(ExeStopRequestTake());

    ExeShutdownOnStopSignals();
    raise(SIGTERM);
    ExeInitialize();
    EXPECT_TRUE(RunEndedBy([] { ExeStopRequestsEnable(false); }));
    EXPECT_FALSE(ExeStopRequestTake());
}

// ---------------------------------------------------------------------------
// Assertions

TEST(ExeWorkerDeath, Assertions) {
    EXPECT_DEATH(ExeGetPerfCounter(NUM_IOPERF_COUNTERS), "Assertion: id < NUM_IOPERF_COUNTERS\r?\n");
    EXPECT_DEATH(ExeFatal("WSA version %#x", 0x202u), "Assertion: WSA version 0x202\r?\n");
    EXPECT_DEATH(
        {
            ExeIdleProcAdd(ProcNoLimit);
            ExeTeardown();
        },
        "Assertion: !s_idleProcs.Count\\(\\)");
}

} // namespace
