// The I/O executive: file objects, the request queue the workers drain, and
// waiting by ticket.
//
// A file's requests are let run in the order they were queued: a read as
// soon as nothing but reads runs or waits before it, anything else once all
// before it are done, and nothing after a write, a flush or a barrier before
// it is done. Requests let run join one list, oldest first, from whose head
// the workers take them, so neither a worker nor a waiter ever walks the
// queue. A request held back by its file's order is in no worker's way: it
// joins that list, with a signal for one worker, when the request before it
// is done. A thread that finishes a request let run and not yet taken runs
// it itself rather than wait for a worker to wake. Notify procedures run
// with no lock of this layer held; the next requests of the same file may
// run meanwhile.

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "base/os/exe/exeioint.h"
#include "base/os/file.h"
#include "base/os/fileint.h"
#include "base/os/path.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/pool.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <unistd.h>

// A thread waiting for a ticket; linked into the request's entry meanwhile.
struct ExeIoWaiter {
    TLink link;
    std::mutex mutex;
    std::condition_variable event;
    bool signalled = false;
};

// Where a request is: behind its file's earlier requests, let run, or taken
// by the thread that runs it.
enum : uint8_t {
    EXE_IO_STAGE_WAITING = 0,
    EXE_IO_STAGE_RUNNABLE = 1,
    EXE_IO_STAGE_TAKEN = 2,
};

struct ExeIoEntry {
    TLink link;           // in its file's waiting list, the runnable or the running list
    THashLink ticketLink; // in the table of live tickets
    CExeIoFile* file;     // one reference held by the entry
    uint32_t kind;
    bool notify;
    uint8_t stage = EXE_IO_STAGE_WAITING;
    ExeIoNotify record;
    LIST_DECLARE(ExeIoWaiter, link) waiters;
};

namespace {

// Slots of the ticket table: a loader may keep thousands of reads queued.
constexpr uint32_t TICKET_SLOT_LIMIT = 1u << 16;

// The queue, made once and never destroyed: workers and late closers may
// still use it while the program's statics are being destroyed.
struct ExeIoQueue {
    CCritSect lock;
    LIST_DECLARE(ExeIoEntry, link) runnable; // let run and not yet taken, oldest first
    LIST_DECLARE(ExeIoEntry, link) running;
    // Every entry from its queueing until it is done; the hash of a ticket is
    // the ticket itself, which spreads consecutive tickets over the slots.
    HASH_DECLARE(ExeIoEntry, ticketLink) tickets{TICKET_SLOT_LIMIT};
    CPool entries;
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
    return queue.tickets.Find(ticket,
                              [ticket](const ExeIoEntry& entry) { return entry.record.ticket == ticket; });
}

// Lets the file's waiting requests run as far as their order allows; under
// the request lock. Answers how many joined the runnable list.
unsigned IAdmit(ExeIoQueue& queue, CExeIoFile* file) {
    unsigned admitted = 0;
    while (ExeIoEntry* const entry = file->m_waiting.Head()) {
        const bool alone = entry->kind != NOTIFY_FILE_READ;
        if (file->m_exclusive || (alone && file->m_active))
            break;
        file->m_waiting.Unlink(entry);
        queue.runnable.Link(entry);
        entry->stage = EXE_IO_STAGE_RUNNABLE;
        ++file->m_active;
        file->m_exclusive = alone;
        ++admitted;
    }
    return admitted;
}

// One worker for each request that may now run.
void ISignalWorkers(unsigned count) {
    while (count--)
        IExeSignalWorker();
}

// Queues a request of file whose record holds everything but the ticket.
// The ticket.
uint32_t IEnqueue(CExeIoFile* file, uint32_t kind, bool notify, const ExeIoNotify& record) {
    uint32_t ticket;
    unsigned admitted;
    {
        ExeIoQueue& queue = IQueue();
        CCritSectLock lock(queue.lock);
        ASSERT(!s_destroying);
        ExeIoEntry* const entry = new (POOL_ALLOC(queue.entries, sizeof(ExeIoEntry))) ExeIoEntry;
        entry->file = file;
        entry->kind = kind;
        entry->notify = notify;
        entry->record = record;
        file->IncRef();
        ticket = INextTicket();
        entry->record.ticket = ticket;
        queue.tickets.Insert(entry, ticket);
        file->m_waiting.Link(entry);
        admitted = IAdmit(queue, file);
    }
    ISignalWorkers(admitted);
    return ticket;
}

uint32_t IQueueTransfer(uint32_t kind, CExeIoFile* file, void* buffer, uint64_t offset, uint32_t bytes,
                        uint32_t flags, uintptr_t param) {
    ExeIoNotify record = {};
    record.param = param;
    record.transfer.offset = offset;
    record.transfer.buffer = buffer;
    record.transfer.bytes = bytes;
    return IEnqueue(file, kind, (flags & EXE_IO_FLAG_NOTIFY) != 0, record);
}

void IExecute(CExeIoFile* file, ExeIoEntry* entry) {
    ExeIoNotify& record = entry->record;
    switch (entry->kind) {
    case NOTIFY_FILE_FLUSH:
        record.flush.error = IExeIoSysFlush(file->Fd(), record.flush.size, file->IsOptional());
        record.error = record.flush.error;
        break;
    case NOTIFY_FILE_READ:
        record.error =
            IExeIoSysRead(file->Fd(), record.transfer.buffer, record.transfer.offset, record.transfer.bytes);
        break;
    case NOTIFY_FILE_BARRIER:
        break;
    case NOTIFY_FILE_WRITE:
        record.error = IExeIoSysWrite(file->Fd(), record.transfer.buffer, record.transfer.offset,
                                      record.transfer.bytes, file->IsOptional());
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
    const uint32_t status = kind == NOTIFY_FILE_READ
                                ? IExeIoSysRead(file->ReadFd(), buffer, offset, bytes)
                                : IExeIoSysWrite(file->Fd(), buffer, offset, bytes, file->IsOptional());
    if (!status)
        errno = 0;
}

// Moves a runnable entry to the running list; under the request lock.
void ITake(ExeIoQueue& queue, ExeIoEntry* entry) {
    ASSERT(entry->stage == EXE_IO_STAGE_RUNNABLE);
    entry->stage = EXE_IO_STAGE_TAKEN;
    queue.runnable.Unlink(entry);
    queue.running.Link(entry);
}

// Runs a taken entry on the calling thread, lets the file's next requests
// run, delivers the notice, wakes the waiters and frees the entry.
void IRun(ExeIoQueue& queue, ExeIoEntry* entry) {
    CExeIoFile* const file = entry->file;
    IExecute(file, entry);
    unsigned admitted;
    {
        CCritSectLock lock(queue.lock);
        ASSERT(file->m_active);
        --file->m_active;
        // Only a request that runs alone sets the mark, and it is the only
        // one active then.
        file->m_exclusive = false;
        admitted = IAdmit(queue, file);
    }
    ISignalWorkers(admitted);
    if (entry->notify)
        file->NotifyProc()(file, entry->kind, &entry->record, file->Param());

    {
        CCritSectLock lock(queue.lock);
        queue.running.Unlink(entry);
        queue.tickets.Remove(entry);
        IWakeWaiters(entry);
        entry->~ExeIoEntry();
        queue.entries.Free(entry);
    }
    IExeIoFileRelease(file);
}

} // namespace

// File object -------------------------------------------------------------------

CExeIoFile::CExeIoFile(int fd, ExeIoNotifyProc notifyProc, uintptr_t param, bool optional)
    : m_waiting(offsetof(ExeIoEntry, link)), m_fd(fd), m_optional(optional), m_notifyProc(notifyProc),
      m_param(param) {}

CExeIoFile::~CExeIoFile() {
    for (const std::atomic<int>& readFd : m_readFds) {
        const int fd = readFd.load();
        if (fd >= 0)
            close(fd);
    }
    // The length asked for at close comes after every request of the file.
    IExeIoSysSetSize(m_fd, m_closeSize, m_optional);
    close(m_fd);
}

int CExeIoFile::ReadFd() {
    const uint32_t group = ThreadTurn() % READ_GROUPS;
    const int fd = m_readFds[group].load(std::memory_order_acquire);
    if (fd >= 0)
        return fd;
    return fd == READ_FD_NONE ? m_fd : OpenReadFd(group);
}

// Opens the file again through its descriptor, never by its path, which
// may name another file by now. The first of the group's threads to get
// there wins; without /proc the group reads through m_fd.
int CExeIoFile::OpenReadFd(uint32_t group) {
    char path[32];
    snprintf(path, sizeof(path), "/proc/self/fd/%d", m_fd);
    const int opened = open(path, O_RDONLY | O_CLOEXEC);
    int expected = READ_FD_UNOPENED;
    if (m_readFds[group].compare_exchange_strong(expected, opened >= 0 ? opened : READ_FD_NONE))
        return opened >= 0 ? opened : m_fd;
    if (opened >= 0)
        close(opened);
    return expected >= 0 ? expected : m_fd;
}

void IExeIoFileRelease(CExeIoFile* file) {
    if (file->DecRef() == 1)
        delete file;
}

// Between the workers and the queue ----------------------------------------------

bool IExeIoExecuteNext() {
    ExeIoQueue& queue = IQueue();
    ExeIoEntry* entry;
    {
        CCritSectLock lock(queue.lock);
        entry = queue.runnable.Head();
        if (!entry)
            return false;
        ITake(queue, entry);
    }
    IRun(queue, entry);
    return true;
}

bool IExeIoHasRunnable() {
    ExeIoQueue& queue = IQueue();
    CCritSectLock lock(queue.lock);
    return queue.runnable.Head() != nullptr;
}

void IExeIoStopRequests() {
    ExeIoQueue& queue = IQueue();
    for (;;) {
        queue.lock.Enter();
        if (!queue.tickets.Head())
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

unsigned IExeIoGetRunnableCount() {
    ExeIoQueue& queue = IQueue();
    CCritSectLock lock(queue.lock);
    unsigned count = 0;
    for (const ExeIoEntry* entry = queue.runnable.Head(); entry; entry = queue.runnable.Next(entry))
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
    ASSERT(!(flags & EXE_IO_OPEN_NEW) || (flags & EXE_IO_OPEN_WRITE));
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
    uint32_t create = EXE_IO_SYS_OPEN_EXISTING;
    if (flags & EXE_IO_OPEN_NEW)
        create = EXE_IO_SYS_CREATE_NEW;
    else if ((flags & EXE_IO_OPEN_WRITE) && !(flags & EXE_IO_OPEN_NO_CREATE))
        create = EXE_IO_SYS_OPEN_ALWAYS;
    if (flags & EXE_IO_OPEN_READ_ONLY)
        *error = FILE_ERROR_SHARING_VIOLATION;
    else
        *error = IExeIoSysOpen(path, true, create, &fd);
    if (*error) {
        if (flags & EXE_IO_OPEN_WRITE)
            return nullptr;
        if (const uint32_t status = IExeIoSysOpen(path, false, EXE_IO_SYS_OPEN_EXISTING, &fd)) {
            *error = status;
            return nullptr;
        }
    }

    if (const uint32_t status = IExeIoSysGetInfo(fd, size, lastWriteTime)) {
        close(fd);
        *error = status;
        return nullptr;
    }
    CExeIoFile* const file = new CExeIoFile(fd, notifyProc, param, (flags & EXE_IO_OPEN_OPTIONAL) != 0);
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
    ExeIoNotify record = {};
    record.param = param;
    record.flush.size = size;
    return IEnqueue(file, NOTIFY_FILE_FLUSH, notify, record);
}

uint32_t ExeIoFileQueueNotify(CExeIoFile* file, bool notify, uintptr_t param) {
    ASSERT(file);
    ExeIoNotify record = {};
    record.param = param;
    return IEnqueue(file, NOTIFY_FILE_BARRIER, notify, record);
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

void ExeIoFileFinish(uint32_t ticket) {
    ExeIoQueue& queue = IQueue();
    queue.lock.Enter();
    ExeIoEntry* const entry = IFindEntry(queue, ticket);
    // Let run and not yet taken: a worker's wake-up would only add its delay
    // to ours. The signal it was sent finds nothing left to do.
    if (entry && entry->stage == EXE_IO_STAGE_RUNNABLE) {
        ITake(queue, entry);
        queue.lock.Leave();
        IRun(queue, entry);
        return;
    }
    queue.lock.Leave();
    if (entry)
        ExeIoFileWait(nullptr, ticket, EXE_IO_WAIT_FOREVER);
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
