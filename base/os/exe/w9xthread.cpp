// The worker pool: the platform table, run and shutdown, the two workers and
// the idle procedures, the wait marker and the performance counters.

#include "base/os/exe/exeint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <ctime>
#include <new>
#include <sched.h>

namespace {

// ---------------------------------------------------------------------------
// The platform table
//
// The run-time reaches the executive's own operations through this table,
// filled once at start-up. The file I/O and the socket layer have one
// implementation each on this system and are called directly.

struct ExeApi {
    void (*signalShutdown)();
    void (*run)();
    void (*initialize)();
    void (*stopWorkers)(uint32_t waitMs);
    void (*yield)(uint32_t ms);
    void (*reserved)();
};

ExeApi s_api;

// ---------------------------------------------------------------------------
// Pool state

constexpr unsigned WORKERS = 2;

// The workers' two events share one lock, so a worker waits for either: the
// destroy event (manual reset) ends the workers, the signal event (auto
// reset) wakes one of them. Signals are counted, one for each request that
// may run, so that two at once wake both workers; more than the workers
// would only make idle passes without a reason.
struct WorkerWake {
    std::mutex lock;
    std::condition_variable cond;
    bool destroy = false;
    unsigned signals = 0;  // at most WORKERS
    unsigned sleepers = 0; // workers waiting without a time limit
};

// Built on first use and never destroyed: a worker may still wait on it
// while a process that skipped the teardown exits, and destroying a
// condition variable that has waiters never returns.
WorkerWake& IWake() {
    alignas(WorkerWake) static unsigned char storage[sizeof(WorkerWake)];
    static WorkerWake* const wake = new (storage) WorkerWake;
    return *wake;
}

// The shutdown event: set from signal handlers too, so async-signal-safe.
CExeSignalEvent& IShutdownEvent() {
    alignas(CExeSignalEvent) static unsigned char storage[sizeof(CExeSignalEvent)];
    static CExeSignalEvent* const event = new (storage) CExeSignalEvent(EXE_EVENT_MANUAL);
    return *event;
}

CCritSect s_initLock;
bool s_running;  // workers started and not stopped (under s_initLock)
bool s_stopping; // the stop is under way (under s_initLock)
HThread s_workers[WORKERS];

CExeGate s_gate;

CCritSect s_idleLock;
TArray<ExeIdleProc> s_idleProcs;

std::atomic<int32_t> s_perfCounters[NUM_IOPERF_COUNTERS];

// Non-zero: the thread must not block waiting for other threads. Only the
// workers set it, outside their idle passes.
thread_local uint32_t t_failWaitCall;
// 1 or 2 on the workers, 0 elsewhere.
thread_local unsigned t_workerSlot;

// What the workers call to serve the file requests.
std::atomic<bool (*)()> s_executeNext{IExeIoExecuteNext};
std::atomic<bool (*)()> s_hasRunnable{IExeIoHasRunnable};

ExeSocketStops s_socketStops;

// ---------------------------------------------------------------------------
// Events

void ISignalWorkers() {
    WorkerWake& wake = IWake();
    {
        std::lock_guard<std::mutex> lock(wake.lock);
        if (wake.signals == WORKERS)
            return;
        ++wake.signals;
    }
    wake.cond.notify_one();
}

void IDestroyWorkers() {
    WorkerWake& wake = IWake();
    {
        std::lock_guard<std::mutex> lock(wake.lock);
        wake.destroy = true;
    }
    wake.cond.notify_all();
}

// Waits for the destroy or the signal event. A wait of 0 only polls the
// destroy event, leaving a pending signal for the other worker.
enum WorkerWaitResult { WORKER_TIMED_OUT, WORKER_SIGNALLED, WORKER_DESTROY };

WorkerWaitResult IWorkerWait(uint32_t ms) {
    WorkerWake& wake = IWake();
    std::unique_lock<std::mutex> lock(wake.lock);
    if (!ms)
        return wake.destroy ? WORKER_DESTROY : WORKER_TIMED_OUT;
    const auto woken = [&wake] { return wake.destroy || wake.signals; };
    if (ms == EXE_WAIT_FOREVER) {
        ++wake.sleepers;
        wake.cond.wait(lock, woken);
        --wake.sleepers;
    } else {
        wake.cond.wait_for(lock, std::chrono::milliseconds(ms), woken);
    }
    if (wake.destroy)
        return WORKER_DESTROY;
    if (!wake.signals)
        return WORKER_TIMED_OUT;
    --wake.signals;
    return WORKER_SIGNALLED;
}

// ---------------------------------------------------------------------------
// Workers

uint32_t IWorkerProc(ThreadRecord* thread) {
    const unsigned slot = (unsigned)(uintptr_t)ThreadGetParam(thread) + 1;
    t_workerSlot = slot;
    t_failWaitCall = 1;
    ExeWorkerClock clock;
    IExeWorkerClockInit(&clock);

    bool holdsGate = false;
    // The signal that woke this worker, which a file request may have sent.
    bool tookSignal = false;
    for (;;) {
        uint32_t wait = EXE_IDLE_NO_LIMIT;
        if (!holdsGate)
            holdsGate = s_gate.TryEnter();
        bool serveRequests = true;
        if (holdsGate) {
            // The pass may keep this worker for good (a busy gate holder) or
            // wait for the very request that signalled: the other worker,
            // perhaps asleep without a time limit, takes the signal over.
            if (tookSignal && s_hasRunnable.load()())
                ISignalWorkers();
            wait = IExeIdlePass(IExeWorkerClockRead(&clock), slot);
            if (wait) {
                s_gate.Leave();
                holdsGate = false;
            } else {
                // A busy gate holder loops at once; the other worker serves
                // the file requests meanwhile.
                serveRequests = false;
            }
        }
        tookSignal = false;
        if (serveRequests && s_executeNext.load()())
            wait = 0;
        const WorkerWaitResult woken = IWorkerWait(wait);
        if (woken == WORKER_DESTROY)
            break;
        tookSignal = woken == WORKER_SIGNALLED;
    }
    // A later start must find the gate free.
    if (holdsGate)
        s_gate.Leave();
    return 0;
}

void IInitialize() {
    if (s_running)
        return;
    s_running = true;
    IExeIoStartRequests();
    WorkerWake& wake = IWake();
    {
        std::lock_guard<std::mutex> lock(wake.lock);
        wake.destroy = false;
        wake.signals = 0;
    }
    for (unsigned index = 0; index < WORKERS; ++index) {
        if (!s_workers[index])
            s_workers[index] = ThreadCreate(IWorkerProc, (void*)(uintptr_t)index, u"W9xWorker");
    }
}

void IStopWorkers(uint32_t waitMs) {
    {
        CCritSectLock lock(s_initLock);
        if (!s_running || s_stopping)
            return;
        s_stopping = true;
    }
    IExeIoStopRequests();
    IDestroyWorkers();
    for (unsigned index = WORKERS; index--;) {
        if (!s_workers[index])
            continue;
        IExeThreadWait(s_workers[index], waitMs);
        IExeThreadClose(s_workers[index]);
        s_workers[index] = nullptr;
    }
    if (s_socketStops.stopSockets)
        s_socketStops.stopSockets();
    IShutdownEvent().Reset();
    {
        CCritSectLock lock(s_initLock);
        s_running = false;
        s_stopping = false;
    }
}

void IRun() {
    {
        CCritSectLock lock(s_initLock);
        if (s_running)
            ISignalWorkers();
    }
    IShutdownEvent().Wait(EXE_WAIT_FOREVER);
}

void ISignalShutdown() {
    IShutdownEvent().Set();
}

void IReserved() {
    FATAL("Not implemented");
}

// Stop requests: lock-free, as the signal handler reads and sets them.
std::atomic<uint32_t> s_stopRequestsOn{0};
std::atomic<uint32_t> s_stopRequest{0};

void IOnStopSignal(int) {
    if (s_stopRequestsOn.load()) {
        s_stopRequest.store(1);
        return;
    }
    ExeSignalShutdown();
}

// ---------------------------------------------------------------------------
// Start-up

struct CExeStartup {
    CExeStartup() {
        // A peer that closed its end shows up as an error of the write, not
        // as the end of the program.
        signal(SIGPIPE, SIG_IGN);
        ASSERT(!s_api.initialize);
        s_api.signalShutdown = ISignalShutdown;
        s_api.run = IRun;
        s_api.initialize = IInitialize;
        s_api.stopWorkers = IStopWorkers;
        s_api.yield = ExeYield;
        s_api.reserved = IReserved;
        // The shutdown event exists before any signal handler may set it.
        IShutdownEvent();
    }
};

CExeStartup s_startup;

} // namespace

// ---------------------------------------------------------------------------
// Run and shutdown

void ExeInitialize() {
    CCritSectLock lock(s_initLock);
    // A start while the stop is under way would leave requests behind.
    if (!s_stopping)
        s_api.initialize();
}

void ExeRun() {
    s_api.run();
}

void ExeSignalShutdown() {
    s_api.signalShutdown();
}

void ExeShutdownOnStopSignals() {
    struct sigaction action = {};
    action.sa_handler = IOnStopSignal;
    // The first signal asks for an orderly end; a second one ends at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void ExeStopRequestsEnable(bool enable) {
    s_stopRequestsOn.store(enable ? 1 : 0);
    // Nobody is left to take a pending request: it ends the run.
    if (!enable && s_stopRequest.exchange(0))
        ExeSignalShutdown();
}

bool ExeStopRequestTake() {
    return s_stopRequest.exchange(0) != 0;
}

void ExeTeardown() {
    // The teardown waits for the workers: on a worker it would wait for itself.
    ASSERT(!t_workerSlot);
    s_api.stopWorkers(EXE_WAIT_FOREVER);
    IExeTimersStop(EXE_WAIT_FOREVER);
    {
        CCritSectLock lock(s_idleLock);
        ASSERT(!s_idleProcs.Count());
    }
    if (s_socketStops.stopHostLookup)
        s_socketStops.stopHostLookup(EXE_WAIT_FOREVER);
    IExeThreadShutdown(EXE_WAIT_FOREVER);
    if (s_socketStops.cleanup)
        s_socketStops.cleanup();
}

void ExeYield(uint32_t ms) {
    if (!ms) {
        sched_yield();
        return;
    }
    timespec rest = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    while (nanosleep(&rest, &rest) && errno == EINTR) {
    }
}

void AssertCanWait() {
    ASSERTMSG(!t_failWaitCall, "AssertCanWait");
}

void ExeFatal(const char format[], ...) {
    char text[257];
    va_list args;
    va_start(args, format);
    StrVPrintfA(text, sizeof(text), format, args);
    va_end(args);
    ErrAssertFailed(text, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Idle procedures

void ExeIdleProcAdd(ExeIdleProc proc) {
    ExeInitialize();
    CCritSectLock lock(s_idleLock);
    s_idleProcs.Add(proc);
}

void ExeIdleProcRemove(ExeIdleProc proc) {
    CCritSectLock lock(s_idleLock);
    const uint32_t count = s_idleProcs.Count();
    for (uint32_t index = 0; index < count; ++index) {
        if (s_idleProcs[index] != proc)
            continue;
        s_idleProcs[index] = s_idleProcs[count - 1];
        s_idleProcs.Shrink(count - 1);
        return;
    }
}

uint32_t IExeIdlePass(uint32_t nowMs, unsigned workerSlot) {
    PropContextSet(nullptr);

    // The procedures run from a copy: the lock is not held while they run,
    // so they may add and remove procedures, which counts from the next pass.
    constexpr uint32_t STACK_PROCS = 32;
    ExeIdleProc stackProcs[STACK_PROCS];
    TArray<ExeIdleProc> heapProcs;
    ExeIdleProc* procs = stackProcs;
    uint32_t count;
    {
        CCritSectLock lock(s_idleLock);
        count = s_idleProcs.Count();
        if (count > STACK_PROCS) {
            heapProcs.SetCount(count);
            procs = heapProcs.Data();
        }
        for (uint32_t index = 0; index < count; ++index)
            procs[index] = s_idleProcs[index];
    }

    const uint32_t previousMarker = t_failWaitCall;
    t_failWaitCall = 0;
    uint32_t wait = EXE_IDLE_NO_LIMIT;
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t procWait = procs[index](nowMs, workerSlot);
        if (procWait < wait)
            wait = procWait;
    }
    t_failWaitCall = previousMarker;

    PropContextSet(nullptr);
    return wait;
}

uint32_t IExeIdleProcGet(ExeIdleProc procs[], uint32_t maxProcs) {
    CCritSectLock lock(s_idleLock);
    const uint32_t count = s_idleProcs.Count();
    for (uint32_t index = 0; index < count && index < maxProcs; ++index)
        procs[index] = s_idleProcs[index];
    return count;
}

// ---------------------------------------------------------------------------
// Seams

void IExeSignalWorker() {
    ISignalWorkers();
}

unsigned IExeWorkersAsleep() {
    WorkerWake& wake = IWake();
    std::lock_guard<std::mutex> lock(wake.lock);
    return wake.sleepers;
}

void IExeSetRequestExecutor(bool (*executeNext)(), bool (*hasRunnable)()) {
    s_executeNext.store(executeNext ? executeNext : IExeIoExecuteNext);
    s_hasRunnable.store(hasRunnable ? hasRunnable : IExeIoHasRunnable);
}

void IExeSetSocketStops(const ExeSocketStops* stops) {
    CCritSectLock lock(s_initLock);
    s_socketStops = stops ? *stops : ExeSocketStops{};
}

// ---------------------------------------------------------------------------
// Performance counters

int32_t ExeGetPerfCounter(unsigned id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return s_perfCounters[id].load(std::memory_order_relaxed);
}

void IExePerfCounterAdd(unsigned id, int32_t delta) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_perfCounters[id].fetch_add(delta);
}
