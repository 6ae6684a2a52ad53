// The executive: the bottom of the run-time.
//
// The first thread starts the game, blocks in ExeRun until some module calls
// ExeSignalShutdown, runs the stop routine and then ExeTeardown. Everything
// the game does happens on two worker threads ("W9xWorker"): the worker that
// wins the idle gate runs every idle procedure, then at most one queued file
// request, then sleeps for the shortest time the idle procedures asked for;
// the other worker serves file requests meanwhile. Timer procedures run on
// one timer thread ("ExeTimer"). Threads are started with ThreadCreate, which
// registers them for the exit check and the deadlock watchdog.
//
// The millisecond clock is unsigned 32-bit and starts less than 65,536 ms
// below a wrap of the signed or the unsigned range, so every run crosses a
// wrap early: compare its readings only by the sign of their 32-bit
// difference.
#pragma once

#include <cstdint>

struct PropContext;

// ---------------------------------------------------------------------------
// Clocks

// Milliseconds of the process-wide monotonic clock.
uint32_t ExeTimeGetMs ();

// The system time as a FILETIME: 100-ns units since 1601-01-01 00:00 UTC.
uint64_t ExeTimeGetFileTime ();

// ---------------------------------------------------------------------------
// Run and shutdown

// Ensures the executive runs: starts whatever of the worker pool is missing.
// Adding an idle procedure and opening a file call it first.
void ExeInitialize ();

// Wakes one worker, then blocks until the shutdown event is set. Called once,
// by the first thread.
void ExeRun ();

// Sets the shutdown event, so that ExeRun returns. Safe inside a signal
// handler.
void ExeSignalShutdown ();

// Makes SIGINT and SIGTERM call ExeSignalShutdown; a second such signal ends
// the process at once.
void ExeShutdownOnStopSignals ();

// The teardown after the game's stop routine, in this order: stops the
// workers (once no file request is pending or running), the timer thread, the
// socket layer's threads, then waits for the threads of ThreadCreate and
// reports those still running as a deadlock. Every timer must have been
// deleted and every idle procedure removed. The first thread calls it.
void ExeTeardown ();

// Sleeps that long; 0 gives up the rest of the time slice.
void ExeYield (uint32_t ms);

// Fatal when the calling thread must not block waiting for other threads: a
// worker outside its idle pass (while it executes file requests and their
// notify procedures). Any other thread may wait.
void AssertCanWait ();

// Formats at most 256 characters and ends the program through the assertion
// report, with no source file and line 0.
[[noreturn]] void ExeFatal (const char format[], ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Idle procedures

// Runs on the worker that holds the idle gate; workerSlot is 1 or 2. Answers
// the milliseconds the worker may sleep, EXE_IDLE_NO_LIMIT for no limit.
using ExeIdleProc = uint32_t (*)(uint32_t nowMs, unsigned workerSlot);
constexpr uint32_t EXE_IDLE_NO_LIMIT = 0xFFFFFFFF;

// Ensures the executive runs, then appends proc; a procedure added twice runs
// twice per pass. Changes take effect at the next pass.
void ExeIdleProcAdd (ExeIdleProc proc);
// Removes the first entry equal to proc (the last entry takes its place);
// an absent procedure is ignored.
void ExeIdleProcRemove (ExeIdleProc proc);

// ---------------------------------------------------------------------------
// Performance counters

enum : unsigned {
    EXE_PERF_THREADS_RUNNING = 1,
    EXE_PERF_THREADS_STARTED = 2,
    EXE_PERF_LOOKUPS_PENDING = 14,
    EXE_PERF_LOOKUPS_STARTED = 15,
    NUM_IOPERF_COUNTERS = 17,
};

int32_t ExeGetPerfCounter (unsigned id);

// ---------------------------------------------------------------------------
// Threads

struct ThreadRecord;
struct ThreadHandle;
using HThread = ThreadHandle*;

using ThreadProc = uint32_t (*)(ThreadRecord* thread);

// Characters of a thread name, terminator included; longer names are cut.
constexpr unsigned THREAD_NAME_CHARS = 16;

// Starts a thread that calls proc with its record (ThreadGetParam gives
// param). The thread is registered until proc returns. The caller owns the
// handle and releases it with ThreadWaitAndClose.
HThread ThreadCreate (ThreadProc proc, void* param, const char16_t name[]);
void*   ThreadGetParam (const ThreadRecord* thread);
// Waits without limit for the thread to end, then releases the handle.
void    ThreadWaitAndClose (HThread thread);

enum : uint32_t {
    THREAD_WATCH_KEY_CHORD = 1, // report all threads while D, L, Alt, Shift and Control are held
};

// watch flags = (flags | set) & ~clear. The first call with a set starts the
// watchdog thread, which also reports all threads on SIGUSR2.
void ThreadWatchdogEnable (uint32_t set, uint32_t clear);

// Answers whether D, L, Alt, Shift and Control are all held right now: the
// input layer's OsInputIsKeyChordHeld unless replaced (null restores it).
using ThreadKeyChordProc = bool (*)();
void ThreadWatchdogSetKeyChordProc (ThreadKeyChordProc proc);

// ---------------------------------------------------------------------------
// Timers

struct CExeTimer;

// Answers the milliseconds until the next call, or -1 for none (the timer
// stays, unarmed). Other negative answers count as 120,000 ms, logged once
// per timer.
using ExeTimerProc = int32_t (*)(void* param);

enum : uint32_t {
    EXE_TIMER_SET_EARLIER = 1, // ExeTimerSet: only move the due time earlier
    EXE_TIMER_DELETE_WAIT = 1, // ExeTimerDelete: wait until a running call has returned
};

// Creates a timer due in delayMs (-1: not armed); its procedure runs on the
// timer thread with propContext current. Starts the timer thread on first use.
void ExeTimerCreate (CExeTimer** timer, ExeTimerProc proc, int32_t delayMs, void* param,
                     PropContext* propContext);
// Re-arms the timer for delayMs from now, or disarms it with -1.
void ExeTimerSet (CExeTimer* timer, int32_t delayMs, uint32_t flags);
// Removes the timer; the timer thread frees it. It never fires again unless
// its call was already running. A timer procedure must not delete its own
// timer with EXE_TIMER_DELETE_WAIT.
void ExeTimerDelete (CExeTimer* timer, uint32_t flags);

