// The archive file manager's core: the file lock, the open-files table,
// content buffers with their reads and writes, the notify procedure and the
// throttle.

#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/core/mem.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// A system file this manager closed whose descriptor may still be open: its
// last request holds it until the worker is done with it.
struct ExeFileClosing {
    TLink m_link;
    char16_t* m_path;
    uint32_t m_ticket; // a request queued last on the file
};

struct ExeFileState {
    CCritSect lock;
    HASH_DECLARE(ExeFileNode, m_link) openFiles;
    LIST_DECLARE(ExeFileClosing, m_link) closing;
    unsigned closingCount = 0;
    std::atomic<uint64_t> bytesInFlight{0};
    uint64_t throttleLimit = 0;
};

// Made before first use and never destroyed: workers may still deliver
// notices while the program's statics are being destroyed.
ExeFileState& IState() {
    alignas(ExeFileState) static unsigned char s_storage[sizeof(ExeFileState)];
    static ExeFileState* const s_state = new (s_storage) ExeFileState;
    return *s_state;
}

// Made before main runs, so that the first use needs no guard.
[[maybe_unused]] const ExeFileState& s_stateInit = IState();

// How often an open retries a path whose descriptor this manager is closing.
constexpr unsigned CLOSING_RETRIES = 200;
// Closing records kept before completed ones are dropped.
constexpr unsigned CLOSING_PRUNE = 32;
// Looks at a read in progress before its waiter goes to sleep.
constexpr unsigned READ_FINISH_SPINS = 64;

ExeFileNode* IFindOpen(const char16_t fullPath[]) {
    return IState().openFiles.Find(
        StrHashI(fullPath), [&](const ExeFileNode& node) { return !StrCmpI(node.m_file->m_path, fullPath); });
}

ExeFileClosing* IFindClosing(const char16_t fullPath[]) {
    ExeFileState& state = IState();
    for (ExeFileClosing* closing = state.closing.Head(); closing; closing = state.closing.Next(closing)) {
        if (!StrCmpI(closing->m_path, fullPath))
            return closing;
    }
    return nullptr;
}

void IDeleteClosing(ExeFileClosing* closing) {
    MemFree(closing->m_path);
    delete closing;
    --IState().closingCount;
}

// Drops the records of closes that are done long since.
void IPruneClosing() {
    ExeFileState& state = IState();
    if (state.closingCount < CLOSING_PRUNE)
        return;
    for (ExeFileClosing* closing = state.closing.Head(); closing;) {
        ExeFileClosing* const next = state.closing.Next(closing);
        if (ExeIoFileWait(nullptr, closing->m_ticket, 0))
            IDeleteClosing(closing);
        closing = next;
    }
}

// An open of fullPath met a sharing violation: when this manager is closing
// the path, waits for the close outside the lock and answers true (try
// again), else false.
bool IWaitForClosing(const char16_t fullPath[], unsigned attempt) {
    ExeFileClosing* const closing = IFindClosing(fullPath);
    if (!closing || attempt >= CLOSING_RETRIES)
        return false;
    const uint32_t ticket = closing->m_ticket;
    CCritSect& lock = IState().lock;
    lock.Leave();
    // The descriptor closes when the worker lets go of the last request,
    // just after its completion wakes us.
    if (!ExeIoFileWait(nullptr, ticket, 0))
        ExeIoFileWait(nullptr, ticket, EXE_IO_WAIT_FOREVER);
    else
        ExeYield(attempt ? 1 : 0);
    lock.Enter();
    return true;
}

void IForgetClosing(const char16_t fullPath[]) {
    while (ExeFileClosing* const closing = IFindClosing(fullPath))
        IDeleteClosing(closing);
}

uint32_t IOpenFlags(uint32_t flags) {
    if (flags & FILE_OPEN_WRITE)
        return (flags & FILE_OPEN_NEW) ? EXE_IO_OPEN_WRITE | EXE_IO_OPEN_NEW : EXE_IO_OPEN_WRITE;
    if (flags & FILE_OPEN_READ_SHARED)
        return EXE_IO_OPEN_READ_ONLY;
    return 0;
}

// A read just failed its CRC or the system: the buffer holds no content.
void IMarkFailed(CExeFileBuffer* buffer) {
    buffer->m_result = 1;
    buffer->m_extraBytes = 0;
    buffer->m_totalBytes = 0;
    memset(buffer->Data(), 0, EXE_FILE_DATA_PAD);
}

// Drops a reference of a file object, taking the file lock only for the
// last, which closes the object.
void IReleaseHeld(CExeFile* file) {
    if (!file->DecRefIfShared())
        IExeFileRelease(file);
}

// A transfer of buffer completed: the buffer is ready again and gives up what
// the request held. Under the file lock, or alone for a buffer with no
// completion object (see m_op).
void IComplete(CExeFileBuffer* buffer, uint32_t code, const ExeIoNotify& notify) {
    ExeFileState& state = IState();
    ASSERT(buffer->m_op.load() == (code == NOTIFY_FILE_READ ? OP_READING : OP_WRITING));
    ASSERT(state.bytesInFlight.load() >= notify.transfer.bytes);
    state.bytesInFlight -= notify.transfer.bytes;
    // Stored archive data are checked by their first lock, outside the file
    // lock; a failed read of them is marked only, so that the lock puts an
    // empty stand-in in their place.
    if (code == NOTIFY_FILE_READ && notify.error) {
        if (buffer->m_verify)
            buffer->m_result = 1;
        else
            IMarkFailed(buffer);
    }
    CExeFile* const held = buffer->m_held;
    // What the file's commits rest on did not reach it.
    if (code == NOTIFY_FILE_WRITE && notify.error && held && !held->m_writeFailed.exchange(true))
        LogPrintA(2, "Write failed: %S", held->m_path);
    buffer->m_held = nullptr;
    buffer->m_completion = nullptr;
    // From here on a lock may use the buffer and a new request start on it.
    buffer->m_op.store(OP_READY);
    if (held)
        IReleaseHeld(held);
    IExeFileBufferRelease(buffer);
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers

namespace {

constexpr size_t PREFETCH_BYTES_MAX = 4096;

// A new buffer is written next, most of it by a decoder, and a batch of
// opens finds its block out of the nearest caches: its lines are fetched
// all at once rather than one store miss after another.
void IPrefetchForWrite(void* block, size_t bytes) {
    const size_t end = bytes < PREFETCH_BYTES_MAX ? bytes : PREFETCH_BYTES_MAX;
    for (size_t at = 0; at < end; at += MEM_CACHE_LINE)
        __builtin_prefetch(static_cast<char*>(block) + at, 1);
}

} // namespace

CExeFileBuffer* CExeFileBuffer::Create(uint32_t bytes) {
    static_assert(sizeof(CExeFileBuffer) <= HEADER_BYTES, "the data follow the header");
    ASSERT(bytes <= EXE_FILE_MAX_CONTENT);
    // A loader makes and drops content by the hundred, mostly small.
    const size_t blockBytes = HEADER_BYTES + bytes + EXE_FILE_DATA_PAD;
    void* const block = MemAllocCached(blockBytes, __FILE__, __LINE__);
    IPrefetchForWrite(block, blockBytes);
    CExeFileBuffer* const buffer = new (block) CExeFileBuffer(bytes, blockBytes);
    memset(buffer->Data() + bytes, 0, EXE_FILE_DATA_PAD);
    return buffer;
}

CExeFileBuffer* CExeFileBuffer::FromData(const void* data) {
    ASSERT(data);
    return reinterpret_cast<CExeFileBuffer*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) -
                                             HEADER_BYTES);
}

void CExeFileBuffer::operator delete(CExeFileBuffer* buffer, std::destroying_delete_t) {
    const size_t blockBytes = buffer->m_blockBytes;
    buffer->~CExeFileBuffer();
    MemFreeCached(buffer, blockBytes);
}

void IExeFileBufferRelease(CExeFileBuffer* buffer) {
    if (buffer->DecRef() == 1)
        delete buffer;
}

void IExeFileBufferWait(CExeFileBuffer* buffer) {
    buffer->IncRef();
    if (buffer->m_op != OP_READING)
        return;
    CCritSect& lock = IState().lock;
    lock.Leave();
    IExeFileReadFinish(buffer);
    lock.Enter();
}

void IExeFileReadFinish(CExeFileBuffer* buffer) {
    // A small read that a worker has taken is done within microseconds, and
    // its notice readies the buffer before the worker wakes anyone: a short
    // look spares this thread a sleep and a wake-up.
    for (unsigned spin = 0; spin < READ_FINISH_SPINS; ++spin) {
        if (buffer->m_op.load() != OP_READING)
            return;
        __builtin_ia32_pause();
    }
    for (;;) {
        // The notice sets the buffer ready once everything else it changes
        // is in place: a read done, the common case of a loader's locks,
        // needs no word with the I/O executive.
        if (buffer->m_op.load() != OP_READING)
            return;
        // The notice has run by the time the wait returns: the buffer is
        // ready. A read no worker has taken yet runs here, which spares a
        // wake-up.
        if (const uint32_t ticket = buffer->m_ioId.load()) {
            ExeIoFileFinish(ticket);
            return;
        }
        // Set up and not queued yet: its opener is on its way to queue it.
        ExeYield(0);
    }
}

void IExeFileBufferUnlock(CExeFileBuffer* buffer) {
    IExeFileBufferRelease(buffer);
}

void IExeFileReadStart(CExeFileBuffer* buffer, CExeFile* held, CExeIoFile* file, uint64_t offset,
                       uint32_t bytes, CExeFile* completion) {
    IExeFileReadPrepare(buffer, held, file, offset, bytes, completion);
    IExeFileReadIssue(buffer);
}

void IExeFileReadPrepare(CExeFileBuffer* buffer, CExeFile* held, CExeIoFile* file, uint64_t offset,
                         uint32_t bytes, CExeFile* completion) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes == buffer->m_totalBytes);
    ASSERT(bytes);
    buffer->IncRef();
    if (held)
        IExeFileAddRef(held);
    buffer->m_held = held;
    buffer->m_completion = completion;
    buffer->m_result = 0;
    buffer->m_file = file;
    buffer->m_offset = offset;
    buffer->m_ioId.store(0);
    IState().bytesInFlight += bytes;
    buffer->m_op.store(OP_READING);
}

void IExeFileReadIssue(CExeFileBuffer* buffer) {
    ASSERT(buffer->m_op == OP_READING);
    // The notice may run before the ticket is back, and drops the request's
    // reference; without the file lock, a lock may then settle the data and
    // let the buffer go: a reference of our own keeps it for the ticket.
    buffer->IncRef();
    const uint32_t ticket = ExeIoFileRead(buffer->m_file, buffer->Data(), buffer->m_offset,
                                          buffer->m_totalBytes, EXE_IO_FLAG_NOTIFY, (uintptr_t)buffer);
    buffer->m_ioId.store(ticket);
    IExeFileBufferRelease(buffer);
}

void IExeFileWriteStart(CExeFileBuffer* buffer, CExeFile* held, CExeIoFile* file, uint64_t offset,
                        uint32_t bytes, CExeFile* completion) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes <= buffer->m_totalBytes);
    ASSERT(bytes);
    buffer->IncRef();
    if (held)
        IExeFileAddRef(held);
    buffer->m_held = held;
    buffer->m_completion = completion;
    buffer->m_verify = false;
    buffer->m_crc = 0;
    buffer->m_file = file;
    IState().bytesInFlight += bytes;
    buffer->m_op.store(OP_WRITING);
    buffer->m_ioId =
        ExeIoFileWrite(file, buffer->Data(), offset, bytes, EXE_IO_FLAG_NOTIFY, (uintptr_t)buffer);
}

// ---------------------------------------------------------------------------
// File objects

CExeFile::CExeFile(uint32_t kind, const char16_t fullPath[]) : m_path(StrDup(fullPath)), m_kind(kind) {
    m_node.m_file = this;
}

CExeFile::~CExeFile() {
    MemFree(m_path);
}

CCritSect& IExeFileLock() {
    return IState().lock;
}

void IExeFileAddRef(CExeFile* file) {
    file->IncRef();
}

void IExeFileRelease(CExeFile* file) {
    CCritSectLock lock(IState().lock);
    if (file->DecRef() != 1)
        return;
    IState().openFiles.Remove(&file->m_node);
    file->OnLastRelease();
    delete file;
}

void IExeFileBeginOp(CExeFile* file) {
    if (!file->m_ioCount++)
        IExeFileAddRef(file);
}

void IExeFileEndOp(CExeFile* file) {
    ASSERT(file->m_ioCount);
    if (!--file->m_ioCount)
        IExeFileRelease(file);
}

CExeFile* IExeFileFindOrOpen(const char16_t fullPath[], uint32_t flags, uint32_t kind, ExeFileMakeProc make,
                             bool* created, uint32_t* error) {
    *created = false;
    for (unsigned attempt = 0;; ++attempt) {
        if (ExeFileNode* const node = IFindOpen(fullPath)) {
            CExeFile* const file = node->m_file;
            if (file->m_kind != kind) {
                *error = FILE_ERROR_SHARING_VIOLATION;
                return nullptr;
            }
            if (flags & FILE_OPEN_NEW) {
                *error = FILE_ERROR_ACCESS_DENIED;
                return nullptr;
            }
            if ((flags & FILE_OPEN_WRITE) && file->m_openStatus) {
                *error = file->m_openStatus;
                return nullptr;
            }
            IExeFileAddRef(file);
            *error = FILE_SUCCESS;
            return file;
        }

        uint32_t status = FILE_SUCCESS;
        uint64_t length = 0;
        uint64_t lastWriteTime = 0;
        uint32_t ioFlags = IOpenFlags(flags);
        // Only the archive holds what the game cannot go on without; an
        // ordinary file (a screenshot, a capture, a cache) that meets a full
        // disk fails alone.
        if (kind == EXE_FILE_KIND_STANDALONE)
            ioFlags |= EXE_IO_OPEN_OPTIONAL;
        CExeIoFile* const conn =
            ExeIoFileOpen(fullPath, IExeFileNotifyProc, &status, ioFlags, 0, &length, &lastWriteTime);
        // Our own descriptor of a file just closed may still hold its lock:
        // refused outright, or granted read-only when it shared reading.
        const bool refused = !conn || !(ioFlags & EXE_IO_OPEN_READ_ONLY);
        if (status == FILE_ERROR_SHARING_VIOLATION && refused && IFindClosing(fullPath)) {
            if (conn)
                ExeIoFileClose(conn, IO_FILE_DONT_TRUNCATE);
            if (IWaitForClosing(fullPath, attempt))
                continue;
            if (conn) {
                *error = status;
                return nullptr;
            }
        }
        if (!conn) {
            *error = status;
            return nullptr;
        }
        IForgetClosing(fullPath);

        CExeFile* const file = make(fullPath);
        file->m_conn = conn;
        file->m_openStatus = status;
        file->m_length = length;
        file->m_lastWriteTime = lastWriteTime;
        IState().openFiles.Insert(&file->m_node, StrHashI(fullPath));
        IExeFileAddRef(file);
        *created = true;
        *error = FILE_SUCCESS;
        return file;
    }
}

void IExeFileCloseConn(CExeFile* file, uint64_t size) {
    ASSERT(file->m_conn);
    ExeFileState& state = IState();
    IPruneClosing();
    ExeFileClosing* const closing = new ExeFileClosing;
    closing->m_path = StrDup(file->m_path);
    closing->m_ticket = ExeIoFileQueueNotify(file->m_conn, false, 0);
    state.closing.Link(closing);
    ++state.closingCount;
    ExeIoFileClose(file->m_conn, size);
    file->m_conn = nullptr;
}

// ---------------------------------------------------------------------------
// Completion notices and the throttle

void IExeFileNotifyProc(CExeIoFile*, uint32_t code, ExeIoNotify* notify, uintptr_t*) {
    ExeFileState& state = IState();
    const bool transfer = code == NOTIFY_FILE_READ || code == NOTIFY_FILE_WRITE;
    CExeFileBuffer* const buffer = transfer ? reinterpret_cast<CExeFileBuffer*>(notify->param) : nullptr;
    // A transfer that tells no file object touches its buffer and counts
    // alone: it completes without the file lock, which the reader threads
    // then have to themselves.
    if (buffer && !buffer->m_completion) {
        IComplete(buffer, code, *notify);
        return;
    }
    CCritSectLock lock(state.lock);
    CExeFile* const completion = buffer ? buffer->m_completion : reinterpret_cast<CExeFile*>(notify->param);
    if (completion)
        completion->OnNotify(code, *notify);
    if (buffer)
        IComplete(buffer, code, *notify);
}

void IExeFileThrottle() {
    ExeFileState& state = IState();
    for (uint32_t pause = 0; state.throttleLimit && state.bytesInFlight >= state.throttleLimit; pause = 1) {
        state.lock.Leave();
        ExeYield(pause);
        state.lock.Enter();
    }
}

void IExeFileSetThrottleLimit(uint64_t limit) {
    CCritSectLock lock(IState().lock);
    IState().throttleLimit = limit;
}

uint64_t IExeFileGetBytesInFlight() {
    return IState().bytesInFlight.load();
}

unsigned IExeFileGetOpenCount() {
    ExeFileState& state = IState();
    CCritSectLock lock(state.lock);
    unsigned count = 0;
    for (const ExeFileNode* node = state.openFiles.Head(); node; node = state.openFiles.Next(node))
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Both kinds

void ExeFileReleaseData(const void* data) {
    // The lock's own reference: no file lock needed, so a reader's unlock
    // never waits for another's open.
    IExeFileBufferUnlock(CExeFileBuffer::FromData(data));
}

void* ExeFileAllocData(uint32_t bytes) {
    // The creator's reference becomes the lock's.
    return CExeFileBuffer::Create(bytes)->Data();
}

CExeFile* ExeFileFromArchive(CExeArchiveFile* archive) {
    return archive;
}

CExeFile* ExeFileFromStandalone(CExeStandaloneFile* file) {
    return file;
}

uint64_t ExeFileGetTime(const CExeFile* file) {
    ASSERT(file);
    return file->m_lastWriteTime;
}

uint64_t ExeFileGetLength(const CExeFile* file) {
    ASSERT(file);
    return file->m_length;
}

bool ExeFileDeletePath(const char16_t fullPath[], uint32_t* error) {
    ASSERT(fullPath);
    ASSERT(error);
    CCritSectLock lock(IState().lock);
    if (IFindOpen(fullPath)) {
        *error = FILE_ERROR_SHARING_VIOLATION;
        return false;
    }
    if (!ExeIoFileDelete(fullPath)) {
        *error = FILE_ERROR_ACCESS_DENIED;
        return false;
    }
    *error = FILE_SUCCESS;
    return true;
}
