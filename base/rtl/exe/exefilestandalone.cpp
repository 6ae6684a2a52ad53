// Ordinary files in the file manager: one content buffer per file, and a
// request engine that keeps at most one write or replacement of a file
// outstanding and carries them out in the order they were made.
//
// A safe write never touches the file itself: the new content goes to a
// temporary file beside it, which is flushed to disk and then renamed over
// the file. Until the rename the old content is on disk whole; after it, the
// new one. The temporary file's descriptor then serves the file.

#include "base/os/core/err.h"
#include "base/os/file.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<ExeFileReplaceProc> s_replaceProc{OsReplaceFile};

CExeFile* IMakeStandalone(const char16_t fullPath[]) {
    return new CExeStandaloneFile(fullPath);
}

bool IsIdle(const CExeStandaloneFile* file) {
    return !file->m_flushCount && !file->m_writeCount && !file->m_queue.Head();
}

// A fresh temporary file's path; false when it does not fit.
bool IMakeReplacePath(const CExeStandaloneFile* file, char16_t dst[OS_MAX_PATH]) {
    return OsMakeTempPath(dst, OS_MAX_PATH, file->m_path);
}

void IIssueWrite(CExeStandaloneFile* file, uint64_t offset, CExeFileBuffer* buffer) {
    ASSERT(!file->m_writeCount);
    const uint32_t bytes = buffer->m_totalBytes;
    IExeFileBeginOp(file);
    ++file->m_writeCount;
    if (offset + bytes > file->m_writtenEnd)
        file->m_writtenEnd = offset + bytes;
    IExeFileWriteStart(buffer, file, file->m_conn, offset, bytes, file);
    file->m_writeTicket = buffer->m_ioId;
}

// Starts writing the buffer into the temporary file and flushing it; the
// flush's length cuts whatever a stale temporary file held beyond it.
// False when the temporary file does not open (logged).
bool IIssueReplace(CExeStandaloneFile* file, CExeFileBuffer* buffer) {
    // The name is random and created new, never through a link: a fixed
    // name that someone laid a link at would have the content written into
    // whatever file the link names.
    constexpr unsigned ATTEMPTS = 4;
    char16_t path[OS_MAX_PATH];
    uint32_t status = FILE_SUCCESS;
    CExeIoFile* conn = nullptr;
    for (unsigned attempt = 0; !conn && attempt < ATTEMPTS; ++attempt) {
        if (!IMakeReplacePath(file, path))
            return false;
        conn = ExeIoFileOpen(path, IExeFileNotifyProc, &status,
                             EXE_IO_OPEN_WRITE | EXE_IO_OPEN_NEW | EXE_IO_OPEN_OPTIONAL, 0, nullptr, nullptr);
        if (status != FILE_ERROR_ACCESS_DENIED)
            break;
    }
    if (!conn) {
        LogPrintA(2, "Kept the old content of %S: its replacement did not open (error %u)", file->m_path,
                  status);
        return false;
    }
    file->m_replaceConn = conn;
    file->m_replacePath = StrDup(path);
    file->m_replaceFailed = false;
    const uint32_t bytes = buffer->m_totalBytes;
    if (bytes) {
        IExeFileBeginOp(file);
        ++file->m_writeCount;
        IExeFileWriteStart(buffer, file, conn, 0, bytes, file);
        file->m_writeTicket = buffer->m_ioId;
    }
    IExeFileBeginOp(file);
    ++file->m_flushCount;
    file->m_flushTicket = ExeIoFileQueueFlush(conn, true, bytes, (uintptr_t) static_cast<CExeFile*>(file));
    return true;
}

// Both the temporary file's write and its flush have completed: rename it
// over the file when they succeeded.
void IFinishReplace(CExeStandaloneFile* file) {
    CExeIoFile* const conn = file->m_replaceConn;
    char16_t* const path = file->m_replacePath;
    file->m_replaceConn = nullptr;
    file->m_replacePath = nullptr;
    const bool replaced = !file->m_replaceFailed && s_replaceProc.load()(path, file->m_path);
    if (replaced) {
        // The old descriptor names the replaced file, which no one else can
        // reach any more: it closes without waiting for anyone.
        ExeIoFileClose(file->m_conn, IO_FILE_DONT_TRUNCATE);
        file->m_conn = conn;
        // The new file is exactly as long as the content it holds.
        file->m_writtenEnd = file->m_replaceBytes;
    } else {
        file->m_failedContent = file->m_issuedContent;
        LogPrintA(2, "Kept the old content of %S: writing its replacement failed", file->m_path);
        ExeIoFileClose(conn, IO_FILE_DONT_TRUNCATE);
        ExeIoFileDelete(path);
    }
    MemFree(path);
}

// Issues a request now; false when it could not start, so that the next
// may go.
bool IIssue(CExeStandaloneFile* file, uint32_t kind, uint64_t offset, CExeFileBuffer* buffer,
            uint32_t content) {
    file->m_issuedContent = content;
    switch (kind) {
    case EXE_FILE_REQUEST_WRITE:
        IIssueWrite(file, offset, buffer);
        return true;
    case EXE_FILE_REQUEST_REPLACE:
        if (IIssueReplace(file, buffer)) {
            file->m_replaceBytes = buffer->m_totalBytes;
            return true;
        }
        file->m_failedContent = content;
        return false;
    default:
        ASSERT_SWITCH_DEFAULT(kind);
    }
}

// Issues the queued requests in order while the file is idle.
void IContinue(CExeStandaloneFile* file) {
    while (!file->m_flushCount && !file->m_writeCount) {
        ExeFileRequest* const request = file->m_queue.Head();
        if (!request)
            return;
        file->m_queue.Unlink(request);
        IIssue(file, request->m_kind, request->m_offset, request->m_buffer, request->m_content);
        // The request's reference goes once the transfer holds the buffer.
        IExeFileBufferRelease(request->m_buffer);
        delete request;
        // The file held itself while it had requests queued.
        if (!file->m_queue.Head())
            IExeFileRelease(file);
    }
}

void IRequest(CExeStandaloneFile* file, uint32_t kind, uint64_t offset, CExeFileBuffer* buffer) {
    const uint32_t content = file->m_contentCount;
    // A request that cannot start is logged and dropped.
    if (IsIdle(file)) {
        IIssue(file, kind, offset, buffer, content);
        return;
    }
    ExeFileRequest* const request = new ExeFileRequest;
    request->m_kind = kind;
    request->m_offset = offset;
    request->m_bytes = buffer->m_totalBytes;
    request->m_buffer = buffer;
    request->m_content = content;
    buffer->IncRef();
    if (!file->m_queue.Head())
        IExeFileAddRef(file);
    file->m_queue.Link(request);
}

} // namespace

void IExeFileSetReplaceProc(ExeFileReplaceProc proc) {
    s_replaceProc.store(proc ? proc : OsReplaceFile);
}

// ---------------------------------------------------------------------------
// The object

CExeStandaloneFile::CExeStandaloneFile(const char16_t fullPath[])
    : CExeFile(EXE_FILE_KIND_STANDALONE, fullPath) {}

CExeStandaloneFile::~CExeStandaloneFile() = default;

void CExeStandaloneFile::OnNotify(uint32_t code, const ExeIoNotify& notify) {
    // The write and the flush of a replacement may report in either order:
    // the executive carries them out in order, but the notices of two
    // requests may run on both workers at once.
    if (code == NOTIFY_FILE_WRITE) {
        ASSERT(m_writeCount);
        --m_writeCount;
    } else if (code == NOTIFY_FILE_FLUSH) {
        ASSERT(m_flushCount);
        --m_flushCount;
    }
    if (m_replaceConn) {
        if (notify.error)
            m_replaceFailed = true;
        if (!m_writeCount && !m_flushCount)
            IFinishReplace(this);
    } else if (notify.error) {
        m_failedContent = m_issuedContent;
        LogPrintA(2, "Writing %S failed (error %u)", m_path, notify.error);
    }
    IContinue(this);
    IExeFileEndOp(this);
}

void CExeStandaloneFile::OnLastRelease() {
    ASSERT(!m_queue.Head());
    ASSERT(!m_replaceConn);
    if (m_buffer) {
        IExeFileBufferRelease(m_buffer);
        m_buffer = nullptr;
    }
    IExeFileCloseConn(this, m_writtenEnd > m_size ? m_size : IO_FILE_DONT_TRUNCATE);
}

// ---------------------------------------------------------------------------
// Interface

CExeStandaloneFile* ExeFileOpenStandalone(const char16_t fullPath[], uint32_t flags, uint32_t* error) {
    ASSERT(fullPath);
    ASSERT(error);
    CCritSectLock lock(IExeFileLock());
    IExeFileThrottle();
    bool created = false;
    CExeFile* const object =
        IExeFileFindOrOpen(fullPath, flags, EXE_FILE_KIND_STANDALONE, IMakeStandalone, &created, error);
    if (!object)
        return nullptr;
    CExeStandaloneFile* const file = static_cast<CExeStandaloneFile*>(object);
    if (created) {
        file->m_writtenEnd = file->m_length;
        file->m_size = file->m_length;
    }
    if (!(flags & FILE_OPEN_READ) || file->m_buffer)
        return file;

    // Content is read whole: a file too large for one buffer is refused.
    if (file->m_size > EXE_FILE_MAX_CONTENT) {
        LogPrintA(2, "File too large to read whole: %S", fullPath);
        IExeFileRelease(file);
        *error = FILE_ERROR_ACCESS_DENIED;
        return nullptr;
    }
    const uint32_t bytes = (uint32_t)file->m_size;
    file->m_buffer = CExeFileBuffer::Create(bytes);
    if (bytes)
        IExeFileReadStart(file->m_buffer, file, file->m_conn, 0, bytes, nullptr);
    return file;
}

void ExeFileReleaseStandalone(CExeStandaloneFile* file) {
    ASSERT(file);
    IExeFileRelease(file);
}

bool ExeFileStandaloneIsReady(CExeStandaloneFile* file) {
    ASSERT(file);
    CCritSectLock lock(IExeFileLock());
    ASSERT(file->m_buffer);
    return file->m_buffer->m_op != OP_READING;
}

const void* ExeFileStandaloneLock(CExeStandaloneFile* file, uint32_t* bytes) {
    ASSERT(file);
    ASSERT(bytes);
    CCritSectLock lock(IExeFileLock());
    ASSERT(file->m_buffer);
    for (;;) {
        CExeFileBuffer* const buffer = file->m_buffer;
        IExeFileBufferWait(buffer);
        if (buffer == file->m_buffer) {
            *bytes = buffer->m_totalBytes;
            return buffer->Data();
        }
        IExeFileBufferUnlock(buffer);
    }
}

void ExeFileStandaloneWrite(CExeStandaloneFile* file, const void* data, uint32_t bytes, bool safe) {
    ASSERT(file);
    ASSERT(data || !bytes);
    CCritSectLock lock(IExeFileLock());
    IExeFileThrottle();
    ASSERT(!file->m_openStatus);
    if (file->m_buffer)
        IExeFileBufferRelease(file->m_buffer);
    CExeFileBuffer* const buffer = CExeFileBuffer::Create(bytes);
    if (bytes)
        memcpy(buffer->Data(), data, bytes);
    file->m_buffer = buffer;
    ++file->m_contentCount;

    char16_t path[OS_MAX_PATH];
    if (safe && !IMakeReplacePath(file, path)) {
        LogPrintA(2, "No room for a temporary file beside %S: written in place", file->m_path);
        safe = false;
    }
    if (safe)
        IRequest(file, EXE_FILE_REQUEST_REPLACE, 0, buffer);
    else if (bytes)
        IRequest(file, EXE_FILE_REQUEST_WRITE, 0, buffer);
    file->m_size = bytes;
}

bool ExeFileStandaloneWaitWritten(CExeStandaloneFile* file) {
    ASSERT(file);
    CCritSect& lock = IExeFileLock();
    lock.Enter();
    // Each wait returns after the request's notice has run, which issues
    // whatever was queued behind it.
    while (!IsIdle(file)) {
        const uint32_t ticket = file->m_writeCount ? file->m_writeTicket : file->m_flushTicket;
        lock.Leave();
        ExeIoFileWait(nullptr, ticket, EXE_IO_WAIT_FOREVER);
        lock.Enter();
    }
    const bool written = file->m_failedContent != file->m_contentCount || !file->m_contentCount;
    lock.Leave();
    return written;
}
