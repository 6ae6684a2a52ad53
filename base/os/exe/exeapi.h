// The executive: the bottom of the run-time.
//
// It owns the process-wide clocks every other module reads time from. The
// millisecond clock is unsigned 32-bit and starts less than 65,536 ms below a
// wrap of the signed or the unsigned range, so every run crosses a wrap early:
// compare its readings only by the sign of their 32-bit difference.
#pragma once

#include <cstdint>

// Milliseconds of the process-wide monotonic clock.
uint32_t ExeTimeGetMs ();

// The system time as a FILETIME: 100-ns units since 1601-01-01 00:00 UTC.
uint64_t ExeTimeGetFileTime ();

// Ensures the executive runs: starts whatever of the worker pool is missing.
// Adding an idle procedure and opening a file call it first.
void ExeInitialize ();

// Fatal when the calling thread must not block waiting for other threads: a
// worker outside its idle pass (while it executes file requests and their
// notify procedures). Any other thread may wait.
void AssertCanWait ();

// Asynchronous file I/O --------------------------------------------------------
//
// Files are opened here and read, written, flushed and marked by requests
// that the two worker threads carry out one at a time between their idle
// passes. The requests of one file are carried out in the order they were
// issued, whichever worker takes them: the archive's commit sequence relies on
// it. Each queued request has a ticket (never 0) that any thread can wait for;
// with a notify flag its completion is reported to the file's notify
// procedure on the worker, with no lock of this layer held. A read or write
// can also be done at once on the calling thread.
//
// Paths are UTF-16 full paths with "\" or "/" separators. Any thread may
// open, close, queue and wait.

class CExeIoFile;

// The status of an open (and of a failed request), one numbering with the
// file layer's error codes.
enum : uint32_t {
    FILE_SUCCESS                 = 0,
    FILE_ERROR_NOT_FOUND         = 2,  // no such file, or not a disk file
    FILE_ERROR_PATH_NOT_FOUND    = 3,  // no such folder, an invalid name, or an unexpected system error
    FILE_ERROR_ACCESS_DENIED     = 4,  // no permission, a read-only volume, or the file exists
    FILE_ERROR_SHARING_VIOLATION = 5,  // held by another open; also a read-only open asked for
};

// ExeIoFileOpen flags.
enum : uint32_t {
    EXE_IO_OPEN_WRITE     = 1,  // write access; the file is created when missing; no read-only fallback
    EXE_IO_OPEN_NO_CREATE = 4,  // with EXE_IO_OPEN_WRITE: the file must exist
    EXE_IO_OPEN_READ_ONLY = 8,  // read-only at once, sharing reads (not with EXE_IO_OPEN_WRITE)
};

// ExeIoFileRead and ExeIoFileWrite flags.
enum : uint32_t {
    EXE_IO_FLAG_NOTIFY = 1,  // report the completion to the file's notify procedure
    EXE_IO_FLAG_SYNC   = 2,  // do it now on the calling thread: nothing is queued or notified
};

// The kinds of request, which are also the codes their notices carry.
enum : uint32_t {
    NOTIFY_FILE_FLUSH   = 0,
    NOTIFY_FILE_READ    = 1,
    NOTIFY_FILE_BARRIER = 2,  // does nothing: marks the completion of all before it
    NOTIFY_FILE_WRITE   = 3,
};

// The size given to a flush or a close that leaves the file's length alone.
constexpr uint64_t IO_FILE_DONT_TRUNCATE = UINT64_MAX;

// Where and what a read or a write moved.
struct ExeIoNotifyTransfer {
    uint64_t offset;
    void*    buffer;
    uint32_t bytes;
};

// A flush's result and the length it set.
struct ExeIoNotifyFlush {
    uint32_t error;  // FILE_SUCCESS or the status of setting the length or flushing
    uint64_t size;   // IO_FILE_DONT_TRUNCATE when the length was left alone
};

// What a completion notice reports.
struct ExeIoNotify {
    uintptr_t param;   // the request's own value
    uint32_t  ticket;
    union {
        ExeIoNotifyTransfer transfer;  // NOTIFY_FILE_READ, NOTIFY_FILE_WRITE
        ExeIoNotifyFlush    flush;     // NOTIFY_FILE_FLUSH
    };
    // Every kind: FILE_SUCCESS, or the status of the failed call. A failed
    // read leaves the buffer zero-filled beyond the bytes read before it.
    uint32_t error;
};

// Called on a worker when a request with its notify flag completes. fileParam
// is the file's own value, which the procedure may change. The procedure must
// not block waiting for other threads; it may queue new requests.
using ExeIoNotifyProc = void (*) (CExeIoFile* file, uint32_t code, ExeIoNotify* notify, uintptr_t* fileParam);

// Opens fullPath (see the flags). Without EXE_IO_OPEN_WRITE the file opens
// for reading and writing, sharing nothing, and falls back to reading only,
// sharing reads, when that fails: error then still tells why it has no write
// access. size and lastWriteTime (a FILETIME), when given, receive the file's.
// Null, with error set, when the file does not open.
CExeIoFile* ExeIoFileOpen (const char16_t fullPath[], ExeIoNotifyProc notifyProc, uint32_t* error,
                           uint32_t flags, uintptr_t param, uint64_t* size, uint64_t* lastWriteTime);

// Queue a read or a write of bytes (not 0) at offset; the buffer must stay
// valid until the request completes. A read past the end of the file fills
// the rest of the buffer with zeros. The ticket, or 0 with EXE_IO_FLAG_SYNC
// (ExeMapLastError then answers the call's status).
uint32_t ExeIoFileRead (CExeIoFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                        uintptr_t param);
uint32_t ExeIoFileWrite (CExeIoFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                         uint32_t flags, uintptr_t param);

// Queues setting the file's length to size (unless IO_FILE_DONT_TRUNCATE),
// then flushing its data to the disk. The ticket.
uint32_t ExeIoFileQueueFlush (CExeIoFile* file, bool notify, uint64_t size, uintptr_t param);

// Queues a request that does nothing: its notice marks the completion of every
// request queued on the file before it. The ticket.
uint32_t ExeIoFileQueueNotify (CExeIoFile* file, bool notify, uintptr_t param);

// Waits up to ms milliseconds (EXE_IO_WAIT_FOREVER: no limit; 0: only tests)
// for the request of ticket. True when it completed or the ticket is unknown,
// false when it is still pending. file is not used.
constexpr uint32_t EXE_IO_WAIT_FOREVER = 0xFFFFFFFF;
bool ExeIoFileWait (CExeIoFile* file, uint32_t ticket, uint32_t ms);

// Drops the caller's reference. Once every request queued on the file has
// completed, the file's length is set to size (unless IO_FILE_DONT_TRUNCATE)
// and the file closes.
void ExeIoFileClose (CExeIoFile* file, uint64_t size);

// Deletes a file at once; false when it fails (ExeMapLastError tells why).
bool ExeIoFileDelete (const char16_t path[]);

// The status (FILE_*) of the calling thread's last system error.
uint32_t ExeMapLastError ();
