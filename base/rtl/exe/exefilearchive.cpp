// The archive side of the file manager: archive objects with the procedures
// their engine drives, stream records, and reading, decoding and writing
// stream contents.

#include "base/compress/cmpapi.h"
#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/core/mem.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<uint32_t> s_contentLimit{EXE_FILE_MAX_CONTENT};

// Stored bytes of a read-only archive's stream up to which its open reads
// them on the opening thread rather than queuing the read.
constexpr uint32_t READ_NOW_BYTES = 32u << 10;

CExeArchiveFile* IArchiveOf(void* userValue) {
    return static_cast<CExeArchiveFile*>(static_cast<CExeFile*>(userValue));
}

// The engine's procedures ----------------------------------------------------

void IFlushProc(void* userValue) {
    CExeArchiveFile* const archive = IArchiveOf(userValue);
    IExeFileBeginOp(archive);
    ExeIoFileQueueFlush(archive->m_conn, true, IO_FILE_DONT_TRUNCATE,
                        (uintptr_t) static_cast<CExeFile*>(archive));
}

void IBarrierProc(void* userValue) {
    CExeArchiveFile* const archive = IArchiveOf(userValue);
    IExeFileBeginOp(archive);
    ExeIoFileQueueNotify(archive->m_conn, true, (uintptr_t) static_cast<CExeFile*>(archive));
}

// Sets the read up only: the opener queues it (IEnterNewRecord).
void IReadAsyncProc(void* userValue, uint64_t offset, void* buffer, uint32_t bytes) {
    CExeArchiveFile* const archive = IArchiveOf(userValue);
    CExeStream* const record = archive->m_activeFile;
    ASSERT(record && record->m_buffer && buffer == record->m_buffer->Data());
    IExeFileReadPrepare(record->m_buffer, archive, archive->m_conn, offset, bytes, nullptr);
}

bool IReadSyncProc(void* userValue, uint64_t offset, void* buffer, uint32_t bytes) {
    if (!bytes)
        return true;
    ExeIoFileRead(IArchiveOf(userValue)->m_conn, buffer, offset, bytes, EXE_IO_FLAG_SYNC, 0);
    return ExeMapLastError() == FILE_SUCCESS;
}

void IWriteAsyncProc(void* userValue, uint64_t offset, const void* data, uint32_t bytes) {
    if (!bytes)
        return;
    CExeArchiveFile* const archive = IArchiveOf(userValue);
    const CExeStream* const record = archive->m_activeFile;
    // A stream's stored bytes go out straight from its buffer; anything else
    // the engine may reuse at once, so it is copied.
    if (record && record->m_buffer && data == record->m_buffer->Data()) {
        IExeFileWriteStart(record->m_buffer, archive, archive->m_conn, offset, bytes, nullptr);
        return;
    }
    CExeFileBuffer* const buffer = CExeFileBuffer::Create(bytes);
    memcpy(buffer->Data(), data, bytes);
    IExeFileWriteStart(buffer, archive, archive->m_conn, offset, bytes, nullptr);
    IExeFileBufferRelease(buffer);
}

bool IWriteSyncProc(void* userValue, uint64_t offset, const void* data, uint32_t bytes) {
    if (!bytes)
        return true;
    ExeIoFileWrite(IArchiveOf(userValue)->m_conn, data, offset, bytes, EXE_IO_FLAG_SYNC, 0);
    return ExeMapLastError() == FILE_SUCCESS;
}

CExeFile* IMakeArchive(const char16_t fullPath[]) {
    return new CExeArchiveFile(fullPath);
}

CExeArchive* IEngine(CExeArchiveFile* archive) {
    ASSERT(archive);
    ASSERT(archive->m_archiveMgr);
    return archive->m_archiveMgr;
}

ExeStreamNode* IFindRecord(CExeArchiveFile* archive, uint32_t uniqueStreamId) {
    return archive->m_hashTable.Find(HashDword(uniqueStreamId), [&](const ExeStreamNode& node) {
        return node.m_stream->m_set && node.m_stream->m_id == uniqueStreamId;
    });
}

void IEnterRecord(CExeArchiveFile* archive, CExeStream* record, uint32_t uniqueStreamId) {
    record->m_set = true;
    record->m_id = uniqueStreamId;
    archive->m_hashTable.Insert(&record->m_node, HashDword(uniqueStreamId));
}

// Makes buffer (holding its creator's reference) what a lock gets in place of
// stored, which the caller had locked: the record's content as well when the
// record still holds stored. The new buffer comes back locked.
CExeFileBuffer* IPublish(CExeStream* record, CExeFileBuffer* stored, CExeFileBuffer* buffer) {
    const bool current = record->m_buffer == stored;
    IExeFileBufferUnlock(stored);
    if (!current) {
        // A write replaced the stored data meanwhile: the content is this
        // lock's alone, and the creator's reference becomes the lock's.
        return buffer;
    }
    // The record's reference moves to the new buffer; the creator's becomes
    // the lock's.
    IExeFileBufferRelease(stored);
    record->m_buffer = buffer;
    buffer->IncRef();
    return buffer;
}

// What stands for stored data that failed their read, CRC, trailer or
// expansion: an empty buffer marked failed.
CExeFileBuffer* IFailedBuffer() {
    CExeFileBuffer* const empty = CExeFileBuffer::Create(0);
    empty->m_result = 1;
    return empty;
}

// The record's stored data failed: the failed buffer stands for them from
// now on.
CExeFileBuffer* IFail(CExeStream* record, CExeFileBuffer* stored) {
    return IPublish(record, stored, IFailedBuffer());
}

// The locked stored buffer holds the payload as the content, followed by its
// trailer: it is cut to the payload in place. Only data read from the file
// come so: the storing rule never writes such a trailer, so no write goes out
// of these bytes.
CExeFileBuffer* ITrim(CExeFileBuffer* stored, uint32_t payloadBytes) {
    ASSERT(stored->m_op == OP_READY);
    stored->m_totalBytes = payloadBytes;
    stored->m_extraBytes = 0;
    memset(stored->Data() + payloadBytes, 0, EXE_FILE_DATA_PAD);
    return stored;
}

// What the work outside the file lock made of a stored buffer.
struct Settled {
    bool good = true;
    uint32_t payloadBytes = 0;         // with a decoded trailer: the content's bytes when not expanded
    CExeFileBuffer* content = nullptr; // the expanded content, holding its creator's reference
};

// Checks and decodes bytes of stored data. Runs outside the file lock: the
// data do not change while the caller holds its lock on them.
Settled ISettleData(const uint8_t* data, uint32_t bytes, uint32_t extraBytes, const uint32_t* crc) {
    Settled settled;
    if (crc && CrcCompute(0, data, bytes) != *crc) {
        settled.good = false;
        return settled;
    }
    if (!extraBytes)
        return settled;
    uint32_t size = 0;
    if (!ExeArchiveDecodeTrailer(data, bytes, extraBytes, &settled.payloadBytes, &size) ||
        size > s_contentLimit.load()) {
        settled.good = false;
        return settled;
    }
    if (!size)
        return settled;
    settled.content = CExeFileBuffer::Create(size);
    if (!CmpDecompress(settled.content->Data(), size, data, settled.payloadBytes, nullptr, 0)) {
        IExeFileBufferRelease(settled.content);
        settled.content = nullptr;
        settled.good = false;
    }
    return settled;
}

// Checks, and with expand decodes, the locked stored buffer of the record
// outside the file lock, and publishes the result under it. A read of the
// buffer still pending is waited for first, outside the lock as well: the
// whole work takes the file lock once more, to publish.
CExeFileBuffer* ISettle(CExeStream* record, CExeFileBuffer* stored, bool expand) {
    const bool check = stored->m_verify;
    const bool decode = expand && stored->m_extraBytes;
    const uint32_t crc = stored->m_crc;
    const uint32_t bytes = stored->m_totalBytes;
    const uint32_t extraBytes = stored->m_extraBytes;
    const bool reading = stored->m_op.load() == OP_READING;
    stored->m_settling.store(1);

    CCritSect& lock = IExeFileLock();
    lock.Leave();
    if (reading)
        IExeFileReadFinish(stored);
    Settled settled;
    // The read's notice marks a failed read of data yet to be checked, and
    // has run by now.
    if (extraBytes > bytes || stored->m_result)
        settled.good = false;
    else
        settled = ISettleData(stored->Data(), bytes, decode ? extraBytes : 0, check ? &crc : nullptr);
    lock.Enter();

    // The waiters go on only once the file lock is left, and find the
    // record as it is then; publishing may free the stored buffer.
    stored->m_settling.store(0);
    stored->m_settling.notify_all();
    if (!settled.good)
        return IFail(record, stored);
    stored->m_verify = false;
    if (settled.content)
        return IPublish(record, stored, settled.content);
    if (decode)
        return ITrim(stored, settled.payloadBytes);
    return stored;
}

// Makes buffer (its creator's reference) the record's content and stores it
// as the stream's stored bytes under fileId (which may be another id of the
// record's link group).
void IStoreBuffer(CExeStream* record, FileId fileId, uint8_t stream, CExeFileBuffer* buffer) {
    CExeArchiveFile* const archive = record->m_archive;
    archive->m_modified = true;
    if (record->m_buffer)
        IExeFileBufferRelease(record->m_buffer);
    record->m_buffer = buffer;
    ASSERT(!archive->m_activeFile);
    archive->m_activeFile = record;
    uint32_t uniqueStreamId = 0;
    ExeArchiveWriteStream(IEngine(archive), fileId, stream, &uniqueStreamId, buffer->Data(),
                          buffer->m_totalBytes, buffer->m_extraBytes);
    archive->m_activeFile = nullptr;
    if (!record->m_set)
        IEnterRecord(archive, record, uniqueStreamId);
    ASSERT(record->m_id == uniqueStreamId);
}

// Whether a stored form from outside can be stored: whole in one buffer,
// its trailer decoding within the engine's bounds and announcing no more
// than the largest content. Its payload is not expanded here.
bool IsStoredFormSound(const void* stored, uint32_t bytes, uint32_t extraBytes) {
    if (bytes > EXE_FILE_MAX_CONTENT || extraBytes > bytes || extraBytes > UINT16_MAX)
        return false;
    uint32_t payloadBytes = 0;
    uint32_t size = 0;
    return ExeArchiveDecodeTrailer(stored, bytes, extraBytes, &payloadBytes, &size) &&
           size <= s_contentLimit.load();
}

// A lock of a stream that failed: logged, and in a writable archive a repair
// is asked for. The bytes are 0; the pointer is the locked empty data.
const void* ICorruptStream(CExeArchiveFile* archive, FileId fileId, uint8_t stream, CExeFileBuffer* buffer,
                           uint32_t* bytes) {
    LogPrintA(2, "File 0x%x stream 0x%x is corrupt", fileId, stream);
    if (archive->m_writable)
        ExeArchiveRequestRepair(IEngine(archive));
    *bytes = 0;
    return buffer->Data();
}

const void* ICorrupt(CExeStream* record, CExeFileBuffer* buffer, uint32_t* bytes) {
    return ICorruptStream(record->m_archive, record->m_fileId, record->m_stream, buffer, bytes);
}

// The record of the stream already open, with a reference for the caller
// (and one on the archive), or null.
CExeStream* IShareRecord(CExeArchiveFile* archive, uint32_t uniqueStreamId) {
    const ExeStreamNode* const node = IFindRecord(archive, uniqueStreamId);
    if (!node)
        return nullptr;
    node->m_stream->IncRef();
    IExeFileAddRef(archive);
    return node->m_stream;
}

// A record of a stream that no record holds yet, with its buffer for the
// stored bytes: the table does not know it, so no file lock is needed.
CExeStream* IMakeRecord(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uint32_t storedBytes,
                        uint32_t extraBytes) {
    CExeStream* const record = new CExeStream(archive, fileId, stream);
    // Stored data too large for one buffer cannot be read whole: corrupt.
    if (storedBytes > EXE_FILE_MAX_CONTENT) {
        record->m_buffer = CExeFileBuffer::Create(0);
        record->m_buffer->m_result = 1;
        return record;
    }
    record->m_buffer = CExeFileBuffer::Create(storedBytes);
    record->m_buffer->m_extraBytes = extraBytes;
    return record;
}

// A record that IMakeRecord made and nobody shares: dropped with what it
// holds, without the file lock.
void IDropRecord(CExeStream* record) {
    CExeArchiveFile* const archive = record->m_archive;
    IExeFileBufferRelease(record->m_buffer);
    delete record;
    ExeFileReleaseArchive(archive);
}

// Enters a record that IMakeRecord made into the table, with a reference for
// the caller (and one on the archive), and starts reading its stored bytes:
// at once, or, with issue given and a read-only archive, set up for the
// caller to queue once it has left the file lock (*issue). The caller's
// reference on the record keeps the buffer and the archive meanwhile: a
// read-only archive's record keeps its buffer until the first lock
// publishes what came of the read.
void IEnterNewRecord(CExeStream* record, uint32_t uniqueStreamId, CExeFileBuffer** issue) {
    CExeArchiveFile* const archive = record->m_archive;
    IEnterRecord(archive, record, uniqueStreamId);
    record->IncRef();
    IExeFileAddRef(archive);
    CExeFileBuffer* const buffer = record->m_buffer;
    if (buffer->m_result || !buffer->m_totalBytes)
        return;
    // The first lock checks it once the read is done; the read's notice,
    // which may run at once, marks a failed read of it for that check.
    buffer->m_verify = true;
    archive->m_activeFile = record;
    uint32_t crc = 0;
    ExeArchiveReadStream(IEngine(archive), uniqueStreamId, buffer->Data(), &crc);
    archive->m_activeFile = nullptr;
    buffer->m_crc = crc;
    // A writable archive's read is queued under the lock, ahead of any later
    // write: once a commit frees the stream's blocks, a write may reuse them,
    // and the read must come first.
    if (issue && !archive->m_writable)
        *issue = buffer;
    else
        IExeFileReadIssue(buffer);
}

// Room for the stored bytes of small compressed streams, one per thread:
// they are expanded at once and never kept, so they need no buffer of their
// own, and bytes read into the same warm memory again and again cost less.
class CReadScratch {
public:
    ~CReadScratch() { MemFree(m_data); }
    uint8_t* Get() {
        if (!m_data)
            m_data = static_cast<uint8_t*>(MEM_ALLOC(READ_NOW_BYTES));
        return m_data;
    }

private:
    uint8_t* m_data = nullptr;
};

thread_local CReadScratch s_readScratch;

// The content of a small stream of a read-only archive, read, checked and
// expanded on the calling thread without the file lock: nothing in the
// archive changes meanwhile. A stream that fails gives the empty buffer
// marked failed that a lock would have put in its place.
CExeFileBuffer* IReadContentNow(CExeArchiveFile* archive, const ExeArchiveStreamPlace& place) {
    ASSERT(place.storedBytes <= READ_NOW_BYTES);
    if (place.extraBytes > place.storedBytes)
        return IFailedBuffer();
    if (!place.storedBytes)
        return CExeFileBuffer::Create(0);
    // Plain stored bytes are the content: they are read where they stay.
    const bool packed = place.extraBytes != 0;
    CExeFileBuffer* const plain = packed ? nullptr : CExeFileBuffer::Create(place.storedBytes);
    uint8_t* const data = packed ? s_readScratch.Get() : plain->Data();
    ExeIoFileRead(archive->m_conn, data, place.offset, place.storedBytes, EXE_IO_FLAG_SYNC, 0);
    Settled settled;
    if (ExeMapLastError() == FILE_SUCCESS)
        settled = ISettleData(data, place.storedBytes, place.extraBytes, &place.crc);
    else
        settled.good = false;
    if (!settled.good) {
        if (plain)
            IExeFileBufferRelease(plain);
        return IFailedBuffer();
    }
    if (plain)
        return plain;
    if (settled.content)
        return settled.content;
    // A trailer that expands nothing: the payload before it is the content.
    CExeFileBuffer* const payload = CExeFileBuffer::Create(settled.payloadBytes);
    memcpy(payload->Data(), data, settled.payloadBytes);
    return payload;
}

// The token of a small stream's open in a read-only archive is its content
// buffer, marked in the low bit, which no record's address has: the open
// holds one of the buffer's opens in the archive's open table.
constexpr uintptr_t CONTENT_TOKEN = 1;

bool IsContentToken(uintptr_t opened) {
    return (opened & CONTENT_TOKEN) != 0;
}

CExeFileBuffer* IContentOf(uintptr_t opened) {
    ASSERT(IsContentToken(opened));
    return reinterpret_cast<CExeFileBuffer*>(opened & ~CONTENT_TOKEN);
}

uintptr_t ITokenOf(CExeFileBuffer* content) {
    static_assert(alignof(CExeFileBuffer) > CONTENT_TOKEN, "a buffer's address leaves the mark free");
    return (uintptr_t)content | CONTENT_TOKEN;
}

// Opens a small stream of a read-only archive: the content of an open one
// is shared; otherwise it is read, checked and expanded at once on this
// thread, and enters the open table ready, so that its locks take no lock
// at all. A damaged stream enters as the empty buffer marked failed, which
// its locks report. Two opens that race for one stream both read it; the
// later one shares the content that entered first.
void IOpenSmall(CExeArchiveFile* archive, FileId fileId, uint8_t stream, const ExeArchiveStreamPlace& place,
                uintptr_t* opened) {
    CExeOpenTable& table = archive->m_openTable;
    if (CExeFileBuffer* const shared = table.Share(place.uniqueStreamId, place.openWord)) {
        *opened = ITokenOf(shared);
        return;
    }
    CExeFileBuffer* const content = IReadContentNow(archive, place);
    content->m_fileId = fileId;
    content->m_stream = stream;
    *opened = ITokenOf(table.EnterOrShare(place.uniqueStreamId, place.openWord, content));
}

// Opens a stream of a read-only archive for reading. Its directory never
// changes, so the lookup and the new record's making need no file lock: the
// lock is held only to share or enter the record and set its read up.
bool IOpenReadOnly(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uintptr_t* opened) {
    ExeArchiveStreamPlace place;
    if (!ExeArchiveFindStream(IEngine(archive), fileId, stream, &place))
        return false;
    if (place.storedBytes <= READ_NOW_BYTES) {
        IOpenSmall(archive, fileId, stream, place, opened);
        return true;
    }
    // A large stream's read is queued, so the opener goes on while the disk
    // works, and checked by its first lock. Most opens of a loader find no
    // record: it is made before the lock.
    CExeStream* fresh = IMakeRecord(archive, fileId, stream, place.storedBytes, place.extraBytes);
    CExeFileBuffer* issue = nullptr;
    CExeStream* record = nullptr;
    {
        CCritSectLock lock(IExeFileLock());
        IExeFileThrottle();
        record = IShareRecord(archive, place.uniqueStreamId);
        if (!record) {
            record = fresh;
            fresh = nullptr;
            IEnterNewRecord(record, place.uniqueStreamId, &issue);
        }
    }
    *opened = (uintptr_t)record;
    if (fresh)
        IDropRecord(fresh);
    // Queued outside the file lock, which the other readers have to
    // themselves meanwhile: nothing writes here that the read could pass.
    if (issue)
        IExeFileReadIssue(issue);
    return true;
}

// Lists the streams still open on an archive for the crash report.
void IReportOpenStreams(CExeArchiveFile* archive) {
    char text[1024] = "";
    size_t used = 0;
    archive->m_openTable.Describe(text, sizeof(text), &used);
    for (const ExeStreamNode* node = archive->m_hashTable.Head(); node && used + 32 < sizeof(text);
         node = archive->m_hashTable.Next(node)) {
        const int wrote = snprintf(text + used, sizeof(text) - used, "File 0x%x:0x%x\r\n",
                                   node->m_stream->m_fileId, node->m_stream->m_stream);
        if (wrote > 0)
            used += (size_t)wrote;
    }
    ErrReportSection("Open files", text);
}

} // namespace

void IExeFileSetContentLimit(uint32_t bytes) {
    s_contentLimit.store(bytes && bytes < EXE_FILE_MAX_CONTENT ? bytes : EXE_FILE_MAX_CONTENT);
}

// ---------------------------------------------------------------------------
// Objects

CExeStream::CExeStream(CExeArchiveFile* archive, FileId fileId, uint8_t stream)
    : m_archive(archive), m_fileId(fileId), m_stream(stream) {
    m_node.m_stream = this;
    IExeFileAddRef(archive);
}

CExeArchiveFile::CExeArchiveFile(const char16_t fullPath[]) : CExeFile(EXE_FILE_KIND_ARCHIVE, fullPath) {}

CExeArchiveFile::~CExeArchiveFile() = default;

void CExeArchiveFile::OnNotify(uint32_t code, const ExeIoNotify& notify) {
    // A commit past a failed flush may not be on disk: no wait reports one.
    if (code == NOTIFY_FILE_FLUSH && (notify.error || notify.flush.error) && !m_writeFailed.exchange(true))
        LogPrintA(2, "Archive flush failed: %S", m_path);
    if (m_archiveMgr) {
        ExeArchiveOnNotify(m_archiveMgr, code);
        const uint32_t commits = ExeArchiveGetCommitCount(m_archiveMgr);
        if (commits != m_commitCount.load()) {
            m_commitCount.store(commits);
            m_commitCount.notify_all();
        }
    }
    IExeFileEndOp(this);
}

void CExeArchiveFile::OnLastRelease() {
    if (m_hashTable.Head() || !m_openTable.IsEmpty()) {
        IReportOpenStreams(this);
        ASSERT(!m_hashTable.Head() && m_openTable.IsEmpty());
    }
    uint64_t size = IO_FILE_DONT_TRUNCATE;
    if (m_archiveMgr) {
        uint64_t end = 0;
        ExeArchiveClose(m_archiveMgr, &end);
        m_archiveMgr = nullptr;
        if (m_modified)
            size = end;
    }
    IExeFileCloseConn(this, size);
}

void IExeFileStreamRelease(CExeStream* record) {
    if (record->DecRef() != 1)
        return;
    CExeArchiveFile* const archive = record->m_archive;
    if (record->m_set)
        archive->m_hashTable.Remove(&record->m_node);
    if (record->m_buffer)
        IExeFileBufferRelease(record->m_buffer);
    delete record;
    IExeFileRelease(archive);
}

CExeStream* IExeFileFindStream(CExeArchiveFile* archive, FileId fileId, uint8_t stream) {
    uint32_t uniqueStreamId = 0;
    if (!ExeArchiveExists(IEngine(archive), fileId, stream, &uniqueStreamId))
        return nullptr;
    const ExeStreamNode* const node = IFindRecord(archive, uniqueStreamId);
    return node ? node->m_stream : nullptr;
}

CExeStream* IExeFileOpenRead(CExeArchiveFile* archive, FileId fileId, uint8_t stream) {
    CExeArchive* const engine = IEngine(archive);
    uint32_t uniqueStreamId = 0;
    uint32_t storedBytes = 0;
    uint32_t extraBytes = 0;
    if (!ExeArchiveGetStreamInfo(engine, fileId, stream, &uniqueStreamId, &storedBytes, &extraBytes))
        return nullptr;
    if (CExeStream* const found = IShareRecord(archive, uniqueStreamId))
        return found;
    CExeStream* const record = IMakeRecord(archive, fileId, stream, storedBytes, extraBytes);
    IEnterNewRecord(record, uniqueStreamId, nullptr);
    return record;
}

CExeFileBuffer* IExeFileSettleStream(CExeStream* record, bool expand) {
    CCritSect& lock = IExeFileLock();
    for (;;) {
        CExeFileBuffer* const buffer = record->m_buffer;
        // Stored data being read are waited for by the work outside the lock
        // that checks them; anything else is waited for here.
        if (buffer->m_verify && !buffer->m_settling.load() && buffer->m_op.load() == OP_READING) {
            buffer->IncRef();
            return ISettle(record, buffer, expand);
        }
        IExeFileBufferWait(buffer);
        // A write may have replaced the buffer during the wait; another lock
        // may be checking or decoding it, after which the record holds what
        // came of it.
        bool moved = record->m_buffer != buffer;
        while (!moved && buffer->m_settling.load()) {
            lock.Leave();
            buffer->m_settling.wait(1);
            lock.Enter();
            moved = record->m_buffer != buffer;
        }
        if (moved) {
            IExeFileBufferUnlock(buffer);
            continue;
        }
        if (buffer->m_result)
            return buffer->m_totalBytes ? IFail(record, buffer) : buffer;
        if (buffer->m_verify || (expand && buffer->m_extraBytes))
            return ISettle(record, buffer, expand);
        return buffer;
    }
}

void IExeFileWriteRaw(CExeArchiveFile* destination, FileId fileId, uint8_t stream, const void* data,
                      uint32_t bytes, uint32_t extraBytes) {
    ASSERT(destination->m_writable);
    ASSERT(!IExeFileFindStream(destination, fileId, stream));
    destination->m_modified = true;
    uint32_t uniqueStreamId = 0;
    // No stream is active: the write procedure copies the bytes.
    ASSERT(!destination->m_activeFile);
    ExeArchiveWriteStream(IEngine(destination), fileId, stream, &uniqueStreamId, data, bytes, extraBytes);
}

// ---------------------------------------------------------------------------
// Interface

CExeArchiveFile* ExeFileOpenArchive(const char16_t fullPath[], uint32_t flags, uint32_t* error,
                                    FileProgressProc progress) {
    ASSERT(fullPath);
    ASSERT(error);
    CCritSectLock lock(IExeFileLock());
    bool created = false;
    CExeFile* const file = IExeFileFindOrOpen(fullPath, flags | FILE_OPEN_READ, EXE_FILE_KIND_ARCHIVE,
                                              IMakeArchive, &created, error);
    if (!file)
        return nullptr;
    CExeArchiveFile* const archive = static_cast<CExeArchiveFile*>(file);
    if (!created) {
        // The engine of a shared archive keeps the first opener's access: a
        // write open of one held read-only would write through an engine
        // that may not change it.
        if ((flags & FILE_OPEN_WRITE) && !archive->m_writable) {
            IExeFileRelease(archive);
            *error = FILE_ERROR_SHARING_VIOLATION;
            return nullptr;
        }
        return archive;
    }

    archive->m_writable = (flags & FILE_OPEN_WRITE) != 0;
    ExeArchiveProcs procs{};
    procs.readAsyncProc = IReadAsyncProc;
    procs.readSyncProc = IReadSyncProc;
    procs.progress = progress;
    if (!archive->m_openStatus) {
        procs.flushProc = IFlushProc;
        procs.barrierProc = IBarrierProc;
        procs.writeAsyncProc = IWriteAsyncProc;
        procs.writeSyncProc = IWriteSyncProc;
    }
    CExeArchive* engine = nullptr;
    if (!ExeArchiveOpen(archive->m_length, archive->m_writable, procs, static_cast<CExeFile*>(archive),
                        &engine)) {
        LogPrintA(2, "Not a valid archive: %S", fullPath);
        IExeFileRelease(archive);
        *error = FILE_ERROR_NOT_ARCHIVE;
        return nullptr;
    }
    archive->m_archiveMgr = engine;
    return archive;
}

void ExeFileReleaseArchive(CExeArchiveFile* archive) {
    ASSERT(archive);
    // Only the last reference needs the file lock, to close the object.
    if (!archive->DecRefIfShared())
        IExeFileRelease(archive);
}

void ExeFileRetainArchive(CExeArchiveFile* archive) {
    ASSERT(archive);
    // The caller holds a reference already, so the count cannot meet the
    // last release meanwhile: no lock is needed, and a reader's open takes
    // the file lock once less.
    ASSERT(archive->RefCount());
    IExeFileAddRef(archive);
}

bool ExeFileExists(CExeArchiveFile* archive, FileId fileId, uint8_t stream) {
    ASSERT(archive);
    ASSERT(fileId);
    CCritSectLock lock(IExeFileLock());
    uint32_t uniqueStreamId = 0;
    return ExeArchiveExists(IEngine(archive), fileId, stream, &uniqueStreamId);
}

void ExeFilePrefetch(CExeArchiveFile* archive, FileId fileId, uint8_t stream) {
    if (!archive->m_writable)
        ExeArchivePrefetchStream(IEngine(archive), fileId, stream);
}

bool ExeFileOpen(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uint32_t flags, uintptr_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(!*opened);
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ExeFileExists(archive, fileId, stream);
    if (!(flags & FILE_OPEN_READ))
        return true;
    if (!archive->m_writable)
        return IOpenReadOnly(archive, fileId, stream, opened) || (flags & FILE_OPEN_WRITE);
    CCritSectLock lock(IExeFileLock());
    IExeFileThrottle();
    CExeStream* const record = IExeFileOpenRead(archive, fileId, stream);
    if (!record)
        return (flags & FILE_OPEN_WRITE) != 0;
    *opened = (uintptr_t)record;
    return true;
}

void ExeFileClose(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uintptr_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    if (!*opened)
        return;
    if (IsContentToken(*opened)) {
        archive->m_openTable.Close(IContentOf(*opened));
        *opened = 0;
        return;
    }
    CExeStream* record = reinterpret_cast<CExeStream*>(*opened);
    ASSERT(record->m_archive == archive && record->m_stream == stream);
    *opened = 0;
    // Only the record's last reference needs the file lock, to take it out
    // of the table; what it held is let go after the lock is left.
    if (!record->DecRefIfShared()) {
        {
            CCritSectLock lock(IExeFileLock());
            if (record->DecRef() != 1)
                record = nullptr;
            else if (record->m_set)
                archive->m_hashTable.Remove(&record->m_node);
        }
        if (record) {
            if (record->m_buffer)
                IExeFileBufferRelease(record->m_buffer);
            delete record;
            ExeFileReleaseArchive(archive);
        }
    }
    ExeFileReleaseArchive(archive);
}

void ExeFilePrefetchClose(uintptr_t opened) {
    if (!IsContentToken(opened))
        return;
    if (uintptr_t* const word = IContentOf(opened)->m_openWord)
        __builtin_prefetch(word, 1);
}

bool ExeFileIsReady(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uintptr_t opened) {
    ASSERT(archive);
    ASSERT(fileId);
    if (IsContentToken(opened))
        return true;
    CCritSectLock lock(IExeFileLock());
    const CExeStream* const record = IExeFileFindStream(archive, fileId, stream);
    if (!record) {
        LogPrintA(2, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        ASSERT(record);
    }
    return record->m_buffer->m_op != OP_READING;
}

const void* ExeFileLockData(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uintptr_t opened,
                            uint32_t* bytes) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(bytes);
    // A small stream's content was settled by its open and never changes.
    if (IsContentToken(opened)) {
        CExeFileBuffer* const content = IContentOf(opened);
        content->IncRef();
        if (content->m_result)
            return ICorruptStream(archive, fileId, stream, content, bytes);
        *bytes = content->m_totalBytes;
        return content->Data();
    }
    CCritSectLock lock(IExeFileLock());
    // A read-only archive's directory never changes: the record the open
    // found is the one a lookup would find now.
    CExeStream* const record = opened && !archive->m_writable ? reinterpret_cast<CExeStream*>(opened)
                                                              : IExeFileFindStream(archive, fileId, stream);
    ASSERT(record);
    // Later locks get the content without checking or decoding it again.
    CExeFileBuffer* const buffer = IExeFileSettleStream(record, true);
    if (buffer->m_result)
        return ICorrupt(record, buffer, bytes);
    *bytes = buffer->m_totalBytes;
    return buffer->Data();
}

void ExeFileWrite(CExeArchiveFile* archive, FileId fileId, uint8_t stream, const void* data, uint32_t bytes,
                  uint32_t flags, uintptr_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(data || !bytes);
    CCritSectLock lock(IExeFileLock());
    IExeFileThrottle();
    ASSERT(archive->m_writable);

    CExeStream* record =
        *opened ? reinterpret_cast<CExeStream*>(*opened) : IExeFileFindStream(archive, fileId, stream);
    if (!record)
        record = new CExeStream(archive, fileId, stream);
    ASSERT(record->m_archive == archive && record->m_stream == stream);
    if (!*opened) {
        *opened = (uintptr_t)record;
        record->IncRef();
        IExeFileAddRef(archive);
    }

    CExeFileBuffer* const buffer = CExeFileBuffer::Create(bytes);
    if ((flags & EXE_FILE_WRITE_RAW) || !bytes) {
        if (bytes)
            memcpy(buffer->Data(), data, bytes);
    } else {
        uint32_t extraBytes = 0;
        buffer->m_totalBytes = ExeArchiveStoreContent(buffer->Data(), data, bytes, &extraBytes);
        buffer->m_extraBytes = extraBytes;
    }
    IStoreBuffer(record, fileId, stream, buffer);
}

bool ExeFileGetStoredInfo(CExeArchiveFile* archive, FileId fileId, uint8_t stream, FileStoredInfo* info) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(info);
    CCritSectLock lock(IExeFileLock());
    return ExeArchiveGetStoredInfo(IEngine(archive), fileId, stream, &info->storedBytes, &info->extraBytes,
                                   &info->crc);
}

bool ExeFileWriteStored(CExeArchiveFile* archive, FileId fileId, uint8_t stream, const void* stored,
                        uint32_t bytes, uint32_t extraBytes) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(stored || !bytes);
    if (!IsStoredFormSound(stored, bytes, extraBytes)) {
        LogPrintA(2, "File 0x%x stream 0x%x: stored form refused (%u bytes, %u extra)", fileId, stream, bytes,
                  extraBytes);
        return false;
    }
    CCritSectLock lock(IExeFileLock());
    IExeFileThrottle();
    ASSERT(archive->m_writable);
    CExeStream* const record = IExeFileFindStream(archive, fileId, stream);
    if (!record) {
        // Nobody holds the stream: the engine's write copies the bytes once.
        IExeFileWriteRaw(archive, fileId, stream, stored, bytes, extraBytes);
        return true;
    }
    // Its holders see the new content at their next lock, which decodes it.
    CExeFileBuffer* const buffer = CExeFileBuffer::Create(bytes);
    if (bytes)
        memcpy(buffer->Data(), stored, bytes);
    buffer->m_extraBytes = extraBytes;
    IStoreBuffer(record, fileId, stream, buffer);
    return true;
}

bool ExeFileWaitCommitted(CExeArchiveFile* archive) {
    ASSERT(archive);
    CCritSectLock hold(IExeFileLock());
    if (!archive->m_writable || archive->m_openStatus)
        return false;
    AssertCanWait();
    const uint32_t target = ExeArchiveRequestCommit(IEngine(archive));
    CCritSect& lock = IExeFileLock();
    for (;;) {
        const uint32_t count = archive->m_commitCount.load();
        if ((int32_t)(count - target) >= 0)
            return !archive->m_writeFailed.load();
        // The notices that advance the commit take the file lock.
        lock.Leave();
        archive->m_commitCount.wait(count);
        lock.Enter();
    }
}

bool ExeFileDeleteId(CExeArchiveFile* archive, FileId fileId) {
    ASSERT(archive);
    ASSERT(fileId);
    CCritSectLock lock(IExeFileLock());
    ASSERT(archive->m_writable);
    if (!ExeArchiveDeleteId(IEngine(archive), fileId))
        return false;
    archive->m_modified = true;
    return true;
}

bool ExeFileLink(CExeArchiveFile* archive, FileId linkId, FileId existingId) {
    ASSERT(archive);
    ASSERT(linkId);
    ASSERT(existingId);
    CCritSectLock lock(IExeFileLock());
    ASSERT(archive->m_writable);
    if (!ExeArchiveLink(IEngine(archive), linkId, existingId))
        return false;
    archive->m_modified = true;
    return true;
}

bool ExeFileGetLinkRange(CExeArchiveFile* archive, FileId fileId, FileId* lowest, FileId* highest) {
    ASSERT(archive);
    ASSERT(fileId);
    CCritSectLock lock(IExeFileLock());
    return ExeArchiveGetLinkRange(IEngine(archive), fileId, lowest, highest);
}

void ExeFileSetAutoCommit(CExeArchiveFile* archive, bool on) {
    ASSERT(archive);
    CCritSectLock lock(IExeFileLock());
    if (archive->m_writable)
        ExeArchiveSetAutoCommit(IEngine(archive), on);
}

void ExeFileGetFileList(CExeArchiveFile* archive, TArray<FileListRecord>* fileList) {
    ASSERT(archive);
    ASSERT(fileList);
    CCritSectLock lock(IExeFileLock());
    ExeArchiveGetFileList(IEngine(archive), fileList);
}
