// The executive: the bottom of the run-time.
//
// The first thread starts the game, blocks in ExeRun until some module calls
// ExeSignalShutdown, runs the stop routine and then ExeTeardown. Everything
// the game does happens on two worker threads ("W9xWorker"): the worker that
// wins the idle gate runs every idle procedure, then at most one queued file
// request, then sleeps for the shortest time the idle procedures asked for;
// the other worker serves file requests meanwhile. A worker woken by a file
// request's signal that goes into the idle pass instead (which may keep it
// for good, or wait for that request) first hands the signal on to the other
// worker, so a queued request never waits for a wake-up that went astray.
// Timer procedures run on
// one timer thread ("ExeTimer"). Threads are started with ThreadCreate, which
// registers them for the exit check and the deadlock watchdog.
//
// The millisecond clock is unsigned 32-bit and starts less than 65,536 ms
// below a wrap of the signed or the unsigned range, so every run crosses a
// wrap early: compare its readings only by the sign of their 32-bit
// difference.
#pragma once

#include "base/os/core/exetime.h"

#include <cstdint>

struct PropContext;

// ---------------------------------------------------------------------------
// Run and shutdown

// Ensures the executive runs: starts whatever of the worker pool is missing.
// Adding an idle procedure and opening a file call it first.
void ExeInitialize();

// Wakes one worker, then blocks until the shutdown event is set. Called once,
// by the first thread.
void ExeRun();

// Sets the shutdown event, so that ExeRun returns. Safe inside a signal
// handler.
void ExeSignalShutdown();

// Makes SIGINT and SIGTERM call ExeSignalShutdown; a second such signal ends
// the process at once.
void ExeShutdownOnStopSignals();

// Stop requests. While they are on, a stop signal does not set the shutdown
// event: it leaves a request that ExeStopRequestTake answers once, so that
// the game ends its own way (the event system quits its contexts, and the
// last of them sets the shutdown event). The event system turns them on
// while it has contexts; a request still pending when they are turned off
// sets the shutdown event then. A second stop signal still ends the process
// at once.
void ExeStopRequestsEnable(bool enable);
bool ExeStopRequestTake();

// The teardown after the game's stop routine, in this order: stops the
// workers (once no file request is pending or running), the timer thread, the
// socket layer's threads, then waits for the threads of ThreadCreate and
// reports those still running as a deadlock. Every timer must have been
// deleted and every idle procedure removed. The first thread calls it.
void ExeTeardown();

// Sleeps that long; 0 gives up the rest of the time slice.
void ExeYield(uint32_t ms);

// Fatal when the calling thread must not block waiting for other threads: a
// worker outside its idle pass (while it executes file requests and their
// notify procedures). Any other thread may wait.
void AssertCanWait();

// What the fatal exits of this layer write out before they end the process:
// the runtime's log file, above this layer, registers its flush while its
// reader is open. Null: nothing.
using ExeFatalFlushProc = bool (*)();
void ExeSetFatalFlushProc(ExeFatalFlushProc proc);

// Formats at most 256 characters and ends the program through the assertion
// report, with no source file and line 0.
[[noreturn]] void ExeFatal(const char format[], ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Idle procedures

// Runs on the worker that holds the idle gate; workerSlot is 1 or 2. Answers
// the milliseconds the worker may sleep, EXE_IDLE_NO_LIMIT for no limit.
using ExeIdleProc = uint32_t (*)(uint32_t nowMs, unsigned workerSlot);
constexpr uint32_t EXE_IDLE_NO_LIMIT = 0xFFFFFFFF;

// Ensures the executive runs, then appends proc; a procedure added twice runs
// twice per pass. Changes take effect at the next pass.
void ExeIdleProcAdd(ExeIdleProc proc);
// Removes the first entry equal to proc (the last entry takes its place);
// an absent procedure is ignored.
void ExeIdleProcRemove(ExeIdleProc proc);

// ---------------------------------------------------------------------------
// Performance counters

enum : unsigned {
    EXE_PERF_THREADS_RUNNING = 1,
    EXE_PERF_THREADS_STARTED = 2,
    EXE_PERF_LOOKUPS_PENDING = 14,
    EXE_PERF_LOOKUPS_STARTED = 15,
    NUM_IOPERF_COUNTERS = 17,
};

int32_t ExeGetPerfCounter(unsigned id);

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
HThread ThreadCreate(ThreadProc proc, void* param, const char16_t name[]);
void* ThreadGetParam(const ThreadRecord* thread);
// Waits without limit for the thread to end, then releases the handle.
void ThreadWaitAndClose(HThread thread);

enum : uint32_t {
    THREAD_WATCH_KEY_CHORD = 1, // report all threads while D, L, Alt, Shift and Control are held
};

// watch flags = (flags | set) & ~clear. The first call with a set starts the
// watchdog thread, which also reports all threads on SIGUSR2.
void ThreadWatchdogEnable(uint32_t set, uint32_t clear);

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
void ExeTimerCreate(CExeTimer** timer, ExeTimerProc proc, int32_t delayMs, void* param,
                    PropContext* propContext);
// Re-arms the timer for delayMs from now, or disarms it with -1.
void ExeTimerSet(CExeTimer* timer, int32_t delayMs, uint32_t flags);
// Removes the timer; the timer thread frees it. It never fires again unless
// its call was already running. A timer procedure must not delete its own
// timer with EXE_TIMER_DELETE_WAIT.
void ExeTimerDelete(CExeTimer* timer, uint32_t flags);

// Asynchronous file I/O --------------------------------------------------------
//
// Files are opened here and read, written, flushed and marked by requests
// that the two worker threads carry out between their idle passes. The
// requests of one file start in the order they were issued, whichever worker
// takes them, and a write, a flush or a barrier runs alone: it starts once
// every request before it is done, and nothing after it starts before it is
// done. Reads run beside each other, as no read changes what another reads.
// The archive's commit sequence relies on this order. Each queued request has
// a ticket (never 0) that any thread can wait for;
// with a notify flag its completion is reported to the file's notify
// procedure on the worker, with no lock of this layer held. A read or write
// can also be done at once on the calling thread.
//
// Paths are UTF-16 full paths as PathFromString makes them ("\" separators,
// "." and ".." resolved); anything else is fatal. Any thread may open, close,
// queue and wait.

class CExeIoFile;

// The status of an open (and of a failed request), one numbering with the
// file layer's error codes.
enum : uint32_t {
    FILE_SUCCESS = 0,
    FILE_ERROR_NOT_FOUND = 2,         // no such file, or not a disk file
    FILE_ERROR_PATH_NOT_FOUND = 3,    // no such folder, an invalid name, or an unexpected system error
    FILE_ERROR_ACCESS_DENIED = 4,     // no permission, a read-only volume, or the file exists
    FILE_ERROR_SHARING_VIOLATION = 5, // held by another open; also a read-only open asked for
    FILE_ERROR_DISK_FULL = 7,         // a request of a file opened EXE_IO_OPEN_OPTIONAL met a full disk
};

// ExeIoFileOpen flags.
enum : uint32_t {
    EXE_IO_OPEN_WRITE = 1,     // write access; the file is created when missing; no read-only fallback
    EXE_IO_OPEN_NO_CREATE = 4, // with EXE_IO_OPEN_WRITE: the file must exist
    EXE_IO_OPEN_READ_ONLY = 8, // read-only at once, sharing reads (not with EXE_IO_OPEN_WRITE)
    // With EXE_IO_OPEN_WRITE: the file must not exist, and a link at the
    // name is never followed (temporary files that an attacker could name).
    EXE_IO_OPEN_NEW = 16,
    // What the program can do without (screenshots, captures, caches): a
    // full disk fails the request with FILE_ERROR_DISK_FULL, logged once,
    // instead of ending the process as it does for the archive.
    EXE_IO_OPEN_OPTIONAL = 32,
};

// ExeIoFileRead and ExeIoFileWrite flags.
enum : uint32_t {
    EXE_IO_FLAG_NOTIFY = 1, // report the completion to the file's notify procedure
    EXE_IO_FLAG_SYNC = 2,   // do it now on the calling thread: nothing is queued or notified
};

// The kinds of request, which are also the codes their notices carry.
enum : uint32_t {
    NOTIFY_FILE_FLUSH = 0,
    NOTIFY_FILE_READ = 1,
    NOTIFY_FILE_BARRIER = 2, // does nothing: marks the completion of all before it
    NOTIFY_FILE_WRITE = 3,
};

// The size given to a flush or a close that leaves the file's length alone.
constexpr uint64_t IO_FILE_DONT_TRUNCATE = UINT64_MAX;

// Where and what a read or a write moved.
struct ExeIoNotifyTransfer {
    uint64_t offset;
    void* buffer;
    uint32_t bytes;
};

// A flush's result and the length it set.
struct ExeIoNotifyFlush {
    uint32_t error; // FILE_SUCCESS or the status of setting the length or flushing
    uint64_t size;  // IO_FILE_DONT_TRUNCATE when the length was left alone
};

// What a completion notice reports.
struct ExeIoNotify {
    uintptr_t param; // the request's own value
    uint32_t ticket;
    union {
        ExeIoNotifyTransfer transfer; // NOTIFY_FILE_READ, NOTIFY_FILE_WRITE
        ExeIoNotifyFlush flush;       // NOTIFY_FILE_FLUSH
    };
    // Every kind: FILE_SUCCESS, or the status of the failed call. A failed
    // read leaves the buffer zero-filled beyond the bytes read before it.
    uint32_t error;
};

// Called on a worker when a request with its notify flag completes. fileParam
// is the file's own value, which the procedure may change. The procedure must
// not block waiting for other threads; it may queue new requests.
using ExeIoNotifyProc = void (*)(CExeIoFile* file, uint32_t code, ExeIoNotify* notify, uintptr_t* fileParam);

// Opens fullPath (see the flags). Without EXE_IO_OPEN_WRITE the file opens
// for reading and writing, sharing nothing, and falls back to reading only,
// sharing reads, when that fails: error then still tells why it has no write
// access. size and lastWriteTime (a FILETIME), when given, receive the file's.
// Null, with error set, when the file does not open.
CExeIoFile* ExeIoFileOpen(const char16_t fullPath[], ExeIoNotifyProc notifyProc, uint32_t* error,
                          uint32_t flags, uintptr_t param, uint64_t* size, uint64_t* lastWriteTime);

// Queue a read or a write of bytes (not 0) at offset; the buffer must stay
// valid until the request completes. A read past the end of the file fills
// the rest of the buffer with zeros. The ticket, or 0 with EXE_IO_FLAG_SYNC
// (ExeMapLastError then answers the call's status).
uint32_t ExeIoFileRead(CExeIoFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                       uintptr_t param);
uint32_t ExeIoFileWrite(CExeIoFile* file, const void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                        uintptr_t param);

// Queues setting the file's length to size (unless IO_FILE_DONT_TRUNCATE),
// then flushing its data to the disk. The ticket.
uint32_t ExeIoFileQueueFlush(CExeIoFile* file, bool notify, uint64_t size, uintptr_t param);

// Queues a request that does nothing: its notice marks the completion of every
// request queued on the file before it. The ticket.
uint32_t ExeIoFileQueueNotify(CExeIoFile* file, bool notify, uintptr_t param);

// Waits up to ms milliseconds (EXE_IO_WAIT_FOREVER: no limit; 0: only tests)
// for the request of ticket. True when it completed or the ticket is unknown,
// false when it is still pending. file is not used.
constexpr uint32_t EXE_IO_WAIT_FOREVER = 0xFFFFFFFF;
bool ExeIoFileWait(CExeIoFile* file, uint32_t ticket, uint32_t ms);

// Returns once the request of ticket has completed, as ExeIoFileWait without
// a time limit; a request that its file's order lets run and no worker has
// taken yet runs on the calling thread, its notice too. The caller holds
// nothing that the notify procedure takes.
void ExeIoFileFinish(uint32_t ticket);

// Drops the caller's reference. Once every request queued on the file has
// completed, the file's length is set to size (unless IO_FILE_DONT_TRUNCATE)
// and the file closes.
void ExeIoFileClose(CExeIoFile* file, uint64_t size);

// Deletes a file at once; false when it fails (ExeMapLastError tells why).
bool ExeIoFileDelete(const char16_t path[]);

// The status (FILE_*) of the calling thread's last system error.
uint32_t ExeMapLastError();
