// The executive's internals, shared by its own files and its tests.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeseam.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore.h>

// The clocks' sources, the request executor and the file I/O's system calls
// are replaced through the seams of exeseam.h.

// ---------------------------------------------------------------------------
// Between the worker pool and the file I/O queue
//
// The file I/O (exeio.cpp) owns the request lock, the pending and running
// request lists, the ticket counter and the destroying mark. The worker pool
// (w9xthread.cpp) owns the workers and their signal event. The pool calls the
// first three; the file I/O calls the rest.

// Called by a worker between its idle passes, with its wait marker set: when
// a request may run (its file's order allows it), takes the oldest such under
// the request lock, executes it (the request lock is released during the
// operation) and answers true; false when none may run. At most one request
// per call.
bool IExeIoExecuteNext();

// Whether a request may be taken now.
bool IExeIoHasRunnable();

// Called by the worker stop before the workers end: polls (sleeping 10 ms
// between polls) until no request is pending or running, then marks the queue
// as destroying, so that queueing a request from then on is fatal ("!s_destroying").
void IExeIoStopRequests();

// Called by the worker start: clears the destroying mark.
void IExeIoStartRequests();

// Wakes one worker (the auto-reset signal event, whose signals are counted up
// to the number of workers). Called once for each request that may now run;
// any thread, any lock held.
void IExeSignalWorker();

// ExeInitialize (exeapi.h) is the ensure-initialized call that opening a file
// makes first; AssertCanWait (exeapi.h) is the wait-marker check.

// ---------------------------------------------------------------------------
// Events (exeevent.cpp)

// CExeEvent, EXE_WAIT_FOREVER and ExeEventReset are public: exeevent.h.

// The same for the events a signal handler sets: Set is async-signal-safe
// (an atomic word and a semaphore post).
class CExeSignalEvent {
public:
    explicit CExeSignalEvent(ExeEventReset reset);
    CExeSignalEvent(const CExeSignalEvent&) = delete;
    CExeSignalEvent& operator=(const CExeSignalEvent&) = delete;

    void Set();
    void Reset();
    bool Wait(uint32_t ms);

private:
    std::atomic<uint32_t> m_set{0};
    sem_t m_wake;
    const bool m_manual;
};

// ---------------------------------------------------------------------------
// The worker pool (w9xthread.cpp)

// The idle gate: one worker at a time runs the idle pass. -1 while free, 0
// while held. A try fails only while another worker holds the gate: two
// workers that try at once never both fail, so the idle procedures are never
// left without a worker to run them.
class CExeGate {
public:
    bool TryEnter() {
        int32_t expected = -1;
        return m_count.compare_exchange_strong(expected, 0);
    }
    void Leave() { m_count.fetch_sub(1); }

private:
    std::atomic<int32_t> m_count{-1};
};

// The high-resolution counter: nanoseconds of CLOCK_MONOTONIC.
constexpr uint64_t EXE_COUNTER_FREQUENCY = 1000000000;

// A worker's millisecond clock: the high-resolution counter, kept in step
// with ExeTimeGetMs and never running backwards.
struct ExeWorkerClock {
    uint64_t frequency;
    uint64_t baseCounter;
    uint32_t baseMs;
    uint32_t lastMs;
};

void IExeWorkerClockInit(ExeWorkerClock* clock);
uint32_t IExeWorkerClockRead(ExeWorkerClock* clock);

// One idle pass as a worker runs it: the smallest wait the procedures
// answered, EXE_IDLE_NO_LIMIT when none is registered.
uint32_t IExeIdlePass(uint32_t nowMs, unsigned workerSlot);

// Copies the registered idle procedures in order; answers their count.
uint32_t IExeIdleProcGet(ExeIdleProc procs[], uint32_t maxProcs);

// Workers waiting for the signal event without a time limit.
unsigned IExeWorkersAsleep();

// Atomic change of a performance counter.
void IExePerfCounterAdd(unsigned id, int32_t delta);

// The socket layer's part of the teardown: its socket thread stops when the
// workers have stopped, its host-lookup thread after the timer thread, and
// its library clean-up comes after the thread check. Null members do nothing.
struct ExeSocketStops {
    void (*stopSockets)();
    void (*stopHostLookup)(uint32_t waitMs);
    void (*cleanup)();
};
void IExeSetSocketStops(const ExeSocketStops* stops);

// ---------------------------------------------------------------------------
// Threads (exethread.cpp)

// Waits up to ms for the thread to end: true when it has.
bool IExeThreadWait(HThread thread, uint32_t ms);
// Releases the handle; a thread still running goes on, detached.
void IExeThreadClose(HThread thread);

// Stops the watchdog, waits for the threads of ThreadCreate to end and
// reports those still registered as "Deadlock on shutdown".
void IExeThreadShutdown(uint32_t waitMs);

// What answers whether D, L, Alt, Shift and Control are all held right now
// for the watchdog: the input layer's OsInputIsKeyChordHeld unless a test
// replaced it (null restores it).
using ThreadKeyChordProc = bool (*)();
void IThreadWatchdogSetKeyChordProc(ThreadKeyChordProc proc);

// How long the exit check waits for threads before it reports them
// (10,000 ms unless a test shortens it).
void IExeThreadSetShutdownLimit(uint32_t ms);

// The watchdog's pass without its wait: reports all registered threads when
// forced or when the key chord is held with THREAD_WATCH_KEY_CHORD set.
// Answers whether it wrote a report.
bool IExeWatchdogCheck(bool forced);

// ---------------------------------------------------------------------------
// Timers (exetimer.cpp)

// The timer's due time; false when it is not armed.
bool IExeTimerGetDue(const CExeTimer* timer, uint32_t* dueMs);

// Wakes the timer thread so that it reads the clock again.
void IExeTimerWake();

// Polls made so far by deleters waiting for a running timer procedure.
uint32_t IExeTimerDeleteWaitPolls();

// Stops the timer thread and frees the deleted timers; every timer must
// have been deleted.
void IExeTimersStop(uint32_t waitMs);
