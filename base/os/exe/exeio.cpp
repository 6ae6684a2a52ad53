// The I/O executive: file objects, the request queue the workers drain, and
// waiting by ticket.
//
// A file's requests run one at a time in the order they were queued,
// whichever worker takes them: a worker takes the oldest pending request whose
// file has none running. A worker that finds only requests of a busy file
// takes none and lets the busy file's worker go on; it never waits for it
// while holding the request lock, so queueing and waiting never stall behind
// a long transfer. Notify procedures run with no lock of this layer held; the
// next request of the same file may run meanwhile.

#include "base/os/critsect.h"
#include "base/os/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "base/os/exe/exeioint.h"
#include "base/os/file.h"
#include "base/os/fileint.h"
#include "base/os/path.h"
#include "base/rtl/list.h"
#include "base/rtl/memprim.h"
#include "base/rtl/str.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <unistd.h>

namespace {

// A thread waiting for a ticket; linked into the request's entry meanwhile.
struct ExeIoWaiter {
    TLink link;
    std::mutex mutex;
    std::condition_variable event;
    bool signalled = false;
};

struct ExeIoEntry {
    TLink link;       // in the pending or the running list
    CExeIoFile* file; // one reference held by the entry
    uint32_t kind;
    bool notify;
    ExeIoNotify record;
    LIST_DECLARE(ExeIoWaiter, link) waiters;
};

// The queue, made once and never destroyed: workers and late closers may
// still use it while the program's statics are being destroyed.
struct ExeIoQueue {
    CCritSect lock;
    LIST_DECLARE(ExeIoEntry, link) pending; // oldest first
    LIST_DECLARE(ExeIoEntry, link) running;
};

ExeIoQueue& IQueue() {
    alignas(ExeIoQueue) static unsigned char s_storage[sizeof(ExeIoQueue)];
    static ExeIoQueue* const s_queue = new (s_storage) ExeIoQueue;
    return *s_queue;
}

// Both under the request lock.
bool s_destroying;
uint32_t s_ticketCounter;

uint32_t INextTicket() {
    // 0 is never a ticket.
    if (!++s_ticketCounter)
        ++s_ticketCounter;
    return s_ticketCounter;
}

ExeIoEntry* IFindEntry(const ExeIoQueue& queue, uint32_t ticket) {
    for (ExeIoEntry* entry = queue.pending.Head(); entry; entry = queue.pending.Next(entry)) {
        if (entry->record.ticket == ticket)
            return entry;
    }
    for (ExeIoEntry* entry = queue.running.Head(); entry; entry = queue.running.Next(entry)) {
        if (entry->record.ticket == ticket)
            return entry;
    }
    return nullptr;
}

// The oldest pending request whose file has none running; under the request
// lock.
ExeIoEntry* IFindRunnable(const ExeIoQueue& queue) {
    for (ExeIoEntry* entry = queue.pending.Head(); entry; entry = queue.pending.Next(entry)) {
        if (!entry->file->m_busy)
            return entry;
    }
    return nullptr;
}

// Appends entry to the pending list and wakes a worker. The ticket.
uint32_t IEnqueue(CExeIoFile* file, ExeIoEntry* entry) {
    entry->file = file;
    uint32_t ticket;
    {
        ExeIoQueue& queue = IQueue();
        CCritSectLock lock(queue.lock);
        ASSERT(!s_destroying);
        file->IncRef();
        ticket = INextTicket();
        entry->record.ticket = ticket;
        queue.pending.Link(entry);
    }
    IExeSignalWorker();
    return ticket;
}

ExeIoEntry* INewEntry(uint32_t kind, bool notify, uintptr_t param) {
    ExeIoEntry* const entry = new ExeIoEntry;
    entry->file = nullptr;
    entry->kind = kind;
    entry->notify = notify;
    entry->record = {};
    entry->record.param = param;
    return entry;
}

uint32_t IQueueTransfer(uint32_t kind, CExeIoFile* file, void* buffer, uint64_t offset, uint32_t bytes,
                        uint32_t flags, uintptr_t param) {
    ExeIoEntry* const entry = INewEntry(kind, (flags & EXE_IO_FLAG_NOTIFY) != 0, param);
    entry->record.transfer.offset = offset;
    entry->record.transfer.buffer = buffer;
    entry->record.transfer.bytes = bytes;
    return IEnqueue(file, entry);
}

void IExecute(CExeIoFile* file, ExeIoEntry* entry) {
    ExeIoNotify& record = entry->record;
    switch (entry->kind) {
    case NOTIFY_FILE_FLUSH:
        record.flush.error = IExeIoSysFlush(file->Fd(), record.flush.size);
        record.error = record.flush.error;
        break;
    case NOTIFY_FILE_READ:
        record.error =
            IExeIoSysRead(file->Fd(), record.transfer.buffer, record.transfer.offset, record.transfer.bytes);
        break;
    case NOTIFY_FILE_BARRIER:
        break;
    case NOTIFY_FILE_WRITE:
        record.error =
            IExeIoSysWrite(file->Fd(), record.transfer.buffer, record.transfer.offset, record.transfer.bytes);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(entry->kind);
    }
}

// Wakes every thread waiting for entry; under the request lock.
void IWakeWaiters(ExeIoEntry* entry) {
    while (ExeIoWaiter* const waiter = entry->waiters.Head()) {
        entry->waiters.Unlink(waiter);
        // The waiter may leave and free itself once it holds its mutex again:
        // nothing touches it after this scope.
        std::lock_guard<std::mutex> guard(waiter->mutex);
        waiter->signalled = true;
        waiter->event.notify_one();
    }
}

// Waits until the waiter is signalled or ms have passed.
bool IWaitSignal(ExeIoWaiter* waiter, uint32_t ms) {
    std::unique_lock<std::mutex> guard(waiter->mutex);
    const auto signalled = [waiter] { return waiter->signalled; };
    if (ms == EXE_IO_WAIT_FOREVER) {
        waiter->event.wait(guard, signalled);
        return true;
    }
    return waiter->event.wait_for(guard, std::chrono::milliseconds(ms), signalled);
}

// A synchronous read or write on the calling thread; errno tells the status.
void ITransferNow(uint32_t kind, CExeIoFile* file, void* buffer, uint64_t offset, uint32_t bytes) {
    const uint32_t status = kind == NOTIFY_FILE_READ ? IExeIoSysRead(file->Fd(), buffer, offset, bytes)
                                                     : IExeIoSysWrite(file->Fd(), buffer, offset, bytes);
    if (!status)
        errno = 0;
}

} // namespace

// File object -------------------------------------------------------------------

CExeIoFile::CExeIoFile(int fd, ExeIoNotifyProc notifyProc, uintptr_t param)
    : m_fd(fd), m_notifyProc(notifyProc), m_param(param) {}

CExeIoFile::~CExeIoFile() {
    // The length asked for at close comes after every request of the file.
    IExeIoSysSetSize(m_fd, m_closeSize);
    close(m_fd);
}

void IExeIoFileRelease(CExeIoFile* file) {
    if (file->DecRef() == 1)
        delete file;
}

// Between the workers and the queue ----------------------------------------------

bool IExeIoExecuteNext() {
    ExeIoQueue& queue = IQueue();
    ExeIoEntry* entry;
    bool more;
    {
        CCritSectLock lock(queue.lock);
        entry = IFindRunnable(queue);
        if (!entry)
            return false;
        queue.running.Link(entry);
        entry->file->m_busy = true;
        more = queue.pending.Head() != nullptr;
    }
    // Wake-ups of requests queued together may have merged into one: the
    // other worker takes the rest rather than wait for this transfer.
    if (more)
        IExeSignalWorker();

    CExeIoFile* const file = entry->file;
    IExecute(file, entry);
    {
        CCritSectLock lock(queue.lock);
        file->m_busy = false;
        more = queue.pending.Head() != nullptr;
    }
    // A worker that found only this file's requests took none and may be
    // asleep: one is woken for the rest.
    if (more)
        IExeSignalWorker();
    if (entry->notify)
        file->NotifyProc()(file, entry->kind, &entry->record, file->Param());

    {
        CCritSectLock lock(queue.lock);
        queue.running.Unlink(entry);
        IWakeWaiters(entry);
    }
    delete entry;
    IExeIoFileRelease(file);
    return true;
}

bool IExeIoHasRunnable() {
    ExeIoQueue& queue = IQueue();
    CCritSectLock lock(queue.lock);
    return IFindRunnable(queue) != nullptr;
}

void IExeIoStopRequests() {
    ExeIoQueue& queue = IQueue();
    for (;;) {
        queue.lock.Enter();
        if (!queue.pending.Head() && !queue.running.Head())
            break;
        queue.lock.Leave();
        usleep(10000);
    }
    s_destroying = true;
    queue.lock.Leave();
}

void IExeIoStartRequests() {
    CCritSectLock lock(IQueue().lock);
    s_destroying = false;
}

void IExeIoSetTicketCounter(uint32_t counter) {
    CCritSectLock lock(IQueue().lock);
    s_ticketCounter = counter;
}

unsigned IExeIoGetWaiterCount(uint32_t ticket) {
    ExeIoQueue& queue = IQueue();
    CCritSectLock lock(queue.lock);
    const ExeIoEntry* entry = IFindEntry(queue, ticket);
    unsigned count = 0;
    for (const ExeIoWaiter* waiter = entry ? entry->waiters.Head() : nullptr; waiter;
         waiter = entry->waiters.Next(waiter))
        ++count;
    return count;
}

unsigned IExeIoGetRunningCount() {
    ExeIoQueue& queue = IQueue();
    CCritSectLock lock(queue.lock);
    unsigned count = 0;
    for (const ExeIoEntry* entry = queue.running.Head(); entry; entry = queue.running.Next(entry))
        ++count;
    return count;
}

// Entry points --------------------------------------------------------------------

CExeIoFile* ExeIoFileOpen(const char16_t fullPath[], ExeIoNotifyProc notifyProc, uint32_t* error,
                          uint32_t flags, uintptr_t param, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    constexpr uint32_t FLAGS = EXE_IO_OPEN_WRITE | EXE_IO_OPEN_READ_ONLY;
    ASSERT((flags & FLAGS) != FLAGS);
    // The caller made the path full: a relative one here would depend on
    // whichever current folder the process has at this moment.
    char16_t temp[OS_MAX_PATH];
    ASSERT(PathFromString(temp, fullPath, arrsize(temp)));
    ASSERT(!StrCmpI(fullPath, temp));
    ExeInitialize();

    char path[OS_SYSTEM_PATH_BYTES];
    if (!IOsPathToSystem(path, sizeof(path), fullPath)) {
        *error = IExeIoMapErrno(errno, nullptr);
        return nullptr;
    }

    // Read-write, sharing nothing; else read-only, sharing reads, unless
    // write access was asked for. The first status tells a read-only opener
    // why it got no write access.
    int fd = -1;
    if (flags & EXE_IO_OPEN_READ_ONLY)
        *error = FILE_ERROR_SHARING_VIOLATION;
    else
        *error =
            IExeIoSysOpen(path, true, (flags & EXE_IO_OPEN_WRITE) && !(flags & EXE_IO_OPEN_NO_CREATE), &fd);
    if (*error) {
        if (flags & EXE_IO_OPEN_WRITE)
            return nullptr;
        if (const uint32_t status = IExeIoSysOpen(path, false, false, &fd)) {
            *error = status;
            return nullptr;
        }
    }

    if (const uint32_t status = IExeIoSysGetInfo(fd, size, lastWriteTime)) {
        close(fd);
        *error = status;
        return nullptr;
    }
    CExeIoFile* const file = new CExeIoFile(fd, notifyProc, param);
    file->IncRef();
    return file;
}

uint32_t ExeIoFileRead(CExeIoFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                       uintptr_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    if (flags & EXE_IO_FLAG_SYNC) {
        ITransferNow(NOTIFY_FILE_READ, file, buffer, offset, bytes);
        return 0;
    }
    return IQueueTransfer(NOTIFY_FILE_READ, file, buffer, offset, bytes, flags, param);
}

uint32_t ExeIoFileWrite(CExeIoFile* file, const void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                        uintptr_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    // The notice hands the buffer back as the caller's own.
    void* const data = const_cast<void*>(buffer);
    if (flags & EXE_IO_FLAG_SYNC) {
        ITransferNow(NOTIFY_FILE_WRITE, file, data, offset, bytes);
        return 0;
    }
    return IQueueTransfer(NOTIFY_FILE_WRITE, file, data, offset, bytes, flags, param);
}

uint32_t ExeIoFileQueueFlush(CExeIoFile* file, bool notify, uint64_t size, uintptr_t param) {
    ASSERT(file);
    ExeIoEntry* const entry = INewEntry(NOTIFY_FILE_FLUSH, notify, param);
    entry->record.flush.size = size;
    return IEnqueue(file, entry);
}

uint32_t ExeIoFileQueueNotify(CExeIoFile* file, bool notify, uintptr_t param) {
    ASSERT(file);
    return IEnqueue(file, INewEntry(NOTIFY_FILE_BARRIER, notify, param));
}

bool ExeIoFileWait(CExeIoFile*, uint32_t ticket, uint32_t ms) {
    ExeIoQueue& queue = IQueue();
    ExeIoWaiter waiter;
    {
        CCritSectLock lock(queue.lock);
        ExeIoEntry* const entry = IFindEntry(queue, ticket);
        if (!entry)
            return true;
        if (!ms)
            return false;
        // A worker's requests and notices run outside its idle pass, where
        // it must not block on another thread.
        AssertCanWait();
        entry->waiters.Link(&waiter);
    }
    if (IWaitSignal(&waiter, ms))
        return true;
    // Timed out: the request may still complete before the lock is had.
    CCritSectLock lock(queue.lock);
    if (!waiter.link.IsLinked())
        return true;
    waiter.link.Unlink();
    return false;
}

void ExeIoFileClose(CExeIoFile* file, uint64_t size) {
    ASSERT(file);
    file->SetCloseSize(size);
    IExeIoFileRelease(file);
}

bool ExeIoFileDelete(const char16_t path[]) {
    return OsDeleteFile(path);
}

uint32_t ExeMapLastError() {
    return IExeIoMapErrno(errno, nullptr);
}
