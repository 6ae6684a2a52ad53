// The executive's internals, shared by its own files and its tests.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Clocks (exetime.cpp)

// The sources under the executive's clocks: the system's millisecond count
// (monotonic, wrapping at 2^32) and the system time as a FILETIME. Tests
// replace them so that no test waits for time to pass.
struct ExeTimeSource {
    uint32_t (*getSystemMs) ();
    uint64_t (*getFileTime) ();
};

// Installs source (a null source or a null member restores the system's own).
// The millisecond clock's offset is computed again at its next reading, as a
// new source is a new clock.
void IExeTimeSetSource (const ExeTimeSource* source);

// ---------------------------------------------------------------------------
// Between the worker pool and the file I/O queue
//
// The file I/O (exeio.cpp) owns the request lock, the pending and running
// request lists, the ticket counter and the destroying mark. The worker pool
// (w9xthread.cpp) owns the workers and their signal event. The pool calls the
// first three; the file I/O calls the rest.

// Called by a worker between its idle passes, with its wait marker set: when
// a request is pending, takes the oldest under the request lock, executes it
// (the request lock is released during the operation) and answers true; false
// when nothing was pending. At most one request per call.
bool IExeIoExecuteNext ();

// Called by the worker stop before the workers end: polls (sleeping 10 ms
// between polls) until no request is pending or running, then marks the queue
// as destroying, so that queueing a request from then on is fatal ("!s_destroying").
void IExeIoStopRequests ();

// Called by the worker start: clears the destroying mark.
void IExeIoStartRequests ();

// Wakes one worker (the auto-reset signal event). Called after a request was
// appended to the pending list; any thread, any lock held.
void IExeSignalWorker ();

// ExeInitialize (exeapi.h) is the ensure-initialized call that opening a file
// makes first; AssertCanWait (exeapi.h) is the wait-marker check.
