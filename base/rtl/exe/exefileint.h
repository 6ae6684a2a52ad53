// Internals of the archive file manager: the file objects, the shared
// content buffers and the request plumbing, shared by its sources and tests.
//
// Reference counts: a CFile of the file layer, a stream record, every
// outstanding operation (m_ioCount) and every request's held object keep a
// file object alive; a stream's record, every lock and every request keep its
// buffer alive. Counts change with interlocked operations; a last reference
// of a file object, and a stream record's while it is in its archive's table,
// goes under the file lock.
#pragma once

#include "base/os/core/critsect.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/core/array.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/exe/exefileseam.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

// Zero bytes after every buffer's data: enough to terminate text of either
// width whatever the parity of its length.
constexpr uint32_t EXE_FILE_DATA_PAD = 4;
// The throttle's limit while a copy between archives runs.
constexpr uint64_t EXE_FILE_COPY_THROTTLE = 64u << 20;

enum : uint32_t {
    OP_READY = 0,
    OP_READING = 1,
    OP_WRITING = 2,
};

enum : uint32_t {
    EXE_FILE_KIND_STANDALONE = 0,
    EXE_FILE_KIND_ARCHIVE = 1,
};

class CExeFile;

// A content buffer: this header, then the data, then EXE_FILE_DATA_PAD zero
// bytes. Every lock holds a reference, so locked data outlive any
// replacement, and an unlock needs no file lock.
//
// Stored archive data are checked against their CRC and decoded by the first
// lock, outside the file lock: m_settling is 1 meanwhile, and later lockers
// wait for it to return to 0 rather than do the work again.
//
// A read of a stream of a read-only archive is set up under the file lock
// and queued once it is left: m_op is OP_READING from the set-up on, while
// m_ioId stays 0 until the request has its ticket.
class CExeFileBuffer final : public CRefObject {
public:
    static CExeFileBuffer* Create(uint32_t bytes);
    static CExeFileBuffer* FromData(const void* data);
    // The block goes back with the size it was made with: the content's own
    // size may have changed since.
    static void operator delete(CExeFileBuffer* buffer, std::destroying_delete_t);

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + HEADER_BYTES; }

    // What every open, lock and close of a small stream of a read-only
    // archive reads comes first, on the header's first cache line with the
    // reference count. While the buffer is the content of such a stream
    // that is open (CExeOpenTable): the stream, the word of the engine's
    // index that holds it (null in the table's stripes), the opens that
    // share it, counted under the lock of its word or stripe, and the holder
    // that counts it.
    uint32_t m_result = 0; // 1 after a failed check or read
    uint32_t m_totalBytes;
    uint32_t m_streamId = 0;
    uintptr_t* m_openWord = nullptr;
    uint32_t m_openCount = 0;
    uint32_t m_holder = 0;
    const size_t m_blockBytes; // of the whole block, header and pad included
    FileId m_fileId = 0;
    uint8_t m_stream = 0;

    uint32_t m_crc = 0;                  // what the data must check to after the read
    bool m_verify = false;               // whether m_crc is yet to be checked
    std::atomic<uint32_t> m_settling{0}; // 1 while a lock checks or decodes the data
    uint32_t m_extraBytes = 0;           // trailer of stored archive data
    CExeIoFile* m_file = nullptr;        // of the pending request
    std::atomic<uint32_t> m_ioId{0};     // the pending request's ticket, 0 until it is queued
    uint64_t m_offset = 0;               // where the pending read starts
    CExeFile* m_held = nullptr;          // kept alive while the request runs
    CExeFile* m_completion = nullptr;    // notified when the request completes
    // OP_*: set under the file lock when a request starts; back to OP_READY
    // when it completes, without the lock for a request with no completion
    // object, once everything else the notice changes is in place.
    std::atomic<uint32_t> m_op{OP_READY};

    ~CExeFileBuffer() override = default;

    static constexpr size_t HEADER_BYTES = 128;

private:
    // The creator's reference comes with the buffer.
    CExeFileBuffer(uint32_t bytes, size_t blockBytes)
        : CRefObject(1), m_totalBytes(bytes), m_blockBytes(blockBytes) {}
};

// The node through which a file object sits in the open-files table.
struct ExeFileNode {
    THashLink m_link;
    CExeFile* m_file;
};

// The base of both kinds of file object.
class CExeFile : public CRefObject {
public:
    CExeFile(uint32_t kind, const char16_t fullPath[]);
    ~CExeFile() override;

    // A request's completion for which this object is the completion object.
    virtual void OnNotify(uint32_t code, const ExeIoNotify& notify) = 0;
    // The last reference went: close the system file. Under the file lock.
    virtual void OnLastRelease() = 0;

    // Apart from the reference count, which every open and close of a stream
    // changes: the fields below are read by every reader.
    alignas(64) char16_t* m_path;
    CExeIoFile* m_conn = nullptr;
    uint32_t m_openStatus = 0; // non-zero: the file fell back to read-only
    uint32_t m_ioCount = 0;    // operations issued and not completed
    const uint32_t m_kind;
    uint64_t m_lastWriteTime = 0;
    uint64_t m_length = 0; // as the open reported it
    // A write or flush of the system file failed since it opened: set from
    // completions that may run without the file lock.
    std::atomic<bool> m_writeFailed{false};
    ExeFileNode m_node;
};

class CExeArchiveFile;

struct ExeStreamNode {
    THashLink m_link;
    struct CExeStream* m_stream;
};

// An open archive stream: one per stream open for reading or written through
// a token; every opener and token holds a reference on it and on the archive.
struct CExeStream final : CRefObject {
    bool m_set = false; // m_id is valid and the record is in the table
    uint32_t m_id = 0;  // the engine's unique stream id
    CExeArchiveFile* m_archive;
    FileId m_fileId;
    uint8_t m_stream;
    CExeFileBuffer* m_buffer = nullptr;
    ExeStreamNode m_node;

    CExeStream(CExeArchiveFile* archive, FileId fileId, uint8_t stream);
};

// The open small streams of a read-only archive: their content, for the
// opens to share (exefileopen.cpp). The content is ready before it enters,
// so a stream needs no record of its own.
//
// A stream 0 that one id alone names keeps its content in its own word of
// the engine's index, the cache line that the open's lookup has just read:
// the low bit of the word is its lock. Other streams are found by unique
// stream id in a table split into stripes that each take a spin lock of
// their own for the few instructions of a lookup, open addressing over a
// power of two of slots, at most half full. Either way, readers of
// different streams seldom meet, and none waits on the file lock.
//
// The contents hold the archive through holders, one per group of threads
// on a cache line of its own: a holder that counts contents holds one
// reference on the archive for them all. Readers on several threads do not
// change the archive's own count on every open and close, which would move
// its cache line from core to core.
class CExeOpenTable {
public:
    explicit CExeOpenTable(CExeArchiveFile* owner) : m_owner(owner) {}
    ~CExeOpenTable();
    CExeOpenTable(const CExeOpenTable&) = delete;
    CExeOpenTable& operator=(const CExeOpenTable&) = delete;

    // The content of the open stream with one more open and a reference
    // for it, or null. word is the stream's word in the engine's index, or
    // null for a stream that has none.
    CExeFileBuffer* Share(uint32_t streamId, uintptr_t* word);
    // Enters content (the caller's reference becomes its first open's) as
    // the stream's, or, when another open entered the stream first, shares
    // that content and lets content go: the content the open holds.
    CExeFileBuffer* EnterOrShare(uint32_t streamId, uintptr_t* word, CExeFileBuffer* content);
    // One open less, and its reference let go; the last takes the content
    // out of the table. The archive may be gone when it returns.
    void Close(CExeFileBuffer* content);
    bool IsEmpty();
    // "File 0x..:0x..\r\n" for every stream, as much as fits in text.
    void Describe(char text[], size_t bytes, size_t* used);

private:
    struct Slot {
        uint32_t streamId; // 0: empty
        CExeFileBuffer* content;
    };
    struct alignas(64) Stripe {
        CSpinLock lock;
        uint32_t count = 0;
        TFixedArray<Slot> slots;
    };
    struct alignas(64) Holder {
        std::atomic<uint32_t> contents{0};
    };
    static constexpr uint32_t STRIPES = 16;
    static constexpr uint32_t HOLDERS = 8;

    static Stripe* StripeOf(CExeOpenTable* table, uint32_t streamId);
    static uint32_t Find(const Stripe& stripe, uint32_t streamId);
    static void Insert(Stripe* stripe, uint32_t streamId, CExeFileBuffer* content);
    static void Remove(Stripe* stripe, uint32_t index);
    // Makes content the first open of streamId and counts it before it
    // enters, so that the archive outlives it.
    void Hold(CExeFileBuffer* content, uint32_t streamId);
    // Counts a content that has left; the holder's last lets the archive go.
    void Unhold(uint32_t holder);
    CExeFileBuffer* EnterWord(uint32_t streamId, uintptr_t* word, CExeFileBuffer* content);
    CExeFileBuffer* EnterStripe(uint32_t streamId, CExeFileBuffer* content);

    CExeArchiveFile* const m_owner;
    Stripe m_stripes[STRIPES];
    Holder m_holders[HOLDERS];
};

class CExeArchiveFile final : public CExeFile {
public:
    explicit CExeArchiveFile(const char16_t fullPath[]);
    ~CExeArchiveFile() override;
    void OnNotify(uint32_t code, const ExeIoNotify& notify) override;
    void OnLastRelease() override;

    CExeStream* m_activeFile = nullptr; // whose buffer the engine reads or writes during this call
    CExeArchive* m_archiveMgr = nullptr;
    bool m_writable = false;
    bool m_modified = false;
    // The engine's count of completed commits, for waiters outside the lock.
    std::atomic<uint32_t> m_commitCount{0};
    HASH_DECLARE(ExeStreamNode, m_link) m_hashTable;
    CExeOpenTable m_openTable{this}; // a read-only archive's small streams
};

// A queued request of an ordinary file.
struct ExeFileRequest {
    TLink m_link;
    uint32_t m_kind;   // EXE_FILE_REQUEST_*
    uint64_t m_offset; // a write's offset, a size request's length
    uint32_t m_bytes;
    CExeFileBuffer* m_buffer; // a reference, for writes and replacements
    uint32_t m_content;       // the number of the content write it carries out
};

enum : uint32_t {
    EXE_FILE_REQUEST_WRITE = 0,   // write the buffer at the offset
    EXE_FILE_REQUEST_SIZE = 1,    // set the length to the offset, then flush
    EXE_FILE_REQUEST_REPLACE = 2, // write the buffer to a temporary file, flush it, rename it over the file
};

class CExeStandaloneFile final : public CExeFile {
public:
    explicit CExeStandaloneFile(const char16_t fullPath[]);
    ~CExeStandaloneFile() override;
    void OnNotify(uint32_t code, const ExeIoNotify& notify) override;
    void OnLastRelease() override;

    CExeFileBuffer* m_buffer = nullptr; // the content as last read or written
    uint32_t m_flushCount = 0;          // size requests outstanding
    LIST_DECLARE(ExeFileRequest, m_link) m_queue;
    uint64_t m_writtenEnd = 0; // the highest end written, or the last length set
    uint64_t m_size = 0;       // the content's length after the last write
    uint32_t m_writeCount = 0; // writes outstanding
    // A replacement in progress: the temporary file, its path, and whether
    // writing or flushing it failed.
    CExeIoFile* m_replaceConn = nullptr;
    char16_t* m_replacePath = nullptr;
    bool m_replaceFailed = false;
    uint32_t m_replaceBytes = 0;
    // Content writes are numbered as they are made; the one being carried
    // out, and the last one that did not reach the disk.
    uint32_t m_contentCount = 0;
    uint32_t m_issuedContent = 0;
    uint32_t m_failedContent = 0;
    // The tickets of the write and the flush outstanding, to wait for them.
    uint32_t m_writeTicket = 0;
    uint32_t m_flushTicket = 0;
};

// ---------------------------------------------------------------------------
// Shared by the manager's sources; all but IExeFileLock under the file lock.

CCritSect& IExeFileLock();

// References of file objects; the last release closes the object.
void IExeFileAddRef(CExeFile* file);
void IExeFileRelease(CExeFile* file);
// An operation issued (the first holds a reference) and completed.
void IExeFileBeginOp(CExeFile* file);
void IExeFileEndOp(CExeFile* file);

// Buffers: a new one holds one reference, the creator's (which becomes a
// lock's when the creator hands the buffer out locked).
void IExeFileBufferRelease(CExeFileBuffer* buffer);
// Locks the buffer and waits for a pending read (leaving the file lock,
// which must be held once, meanwhile).
void IExeFileBufferWait(CExeFileBuffer* buffer);
// Gives a lock up; any thread, with or without the file lock.
void IExeFileBufferUnlock(CExeFileBuffer* buffer);

// Starts reading bytes at offset of file into buffer (the whole buffer),
// holding buffer and held until it completes.
void IExeFileReadStart(CExeFileBuffer* buffer, CExeFile* held, CExeIoFile* file, uint64_t offset,
                       uint32_t bytes, CExeFile* completion);
// The same in two steps: the set-up under the file lock, then the queueing,
// which needs no lock (the request holds the buffer from the set-up on).
void IExeFileReadPrepare(CExeFileBuffer* buffer, CExeFile* held, CExeIoFile* file, uint64_t offset,
                         uint32_t bytes, CExeFile* completion);
void IExeFileReadIssue(CExeFileBuffer* buffer);
// Waits, outside the file lock, until the buffer's read is done (its notice
// has run); a read no worker has taken yet runs on the calling thread.
void IExeFileReadFinish(CExeFileBuffer* buffer);
void IExeFileWriteStart(CExeFileBuffer* buffer, CExeFile* held, CExeIoFile* file, uint64_t offset,
                        uint32_t bytes, CExeFile* completion);

// Finds the object of fullPath or opens the file (kind EXE_FILE_KIND_*); a
// new object is made by make and enters the table. Null with *error.
using ExeFileMakeProc = CExeFile* (*)(const char16_t fullPath[]);
CExeFile* IExeFileFindOrOpen(const char16_t fullPath[], uint32_t flags, uint32_t kind, ExeFileMakeProc make,
                             bool* created, uint32_t* error);
// Closes the object's system file with a cut to size (or
// IO_FILE_DONT_TRUNCATE), so that a later open of the path waits for it.
void IExeFileCloseConn(CExeFile* file, uint64_t size);

// Pauses outside the file lock while the bytes in flight reach the limit.
void IExeFileThrottle();
void IExeFileSetThrottleLimit(uint64_t limit);

// The notify procedure of every open.
void IExeFileNotifyProc(CExeIoFile* file, uint32_t code, ExeIoNotify* notify, uintptr_t* fileParam);

// Archive streams: the record of a stream that must be open.
CExeStream* IExeFileFindStream(CExeArchiveFile* archive, FileId fileId, uint8_t stream);
void IExeFileStreamRelease(CExeStream* record);
// Opens a stream for reading: its record, with a reference for the caller
// (and one on the archive); null when the stream is absent. A new record's
// read is queued at once.
CExeStream* IExeFileOpenRead(CExeArchiveFile* archive, FileId fileId, uint8_t stream);
// Stores bytes as they are under a file id that has no open record.
void IExeFileWriteRaw(CExeArchiveFile* destination, FileId fileId, uint8_t stream, const void* data,
                      uint32_t bytes, uint32_t extraBytes);
// The record's current buffer, locked, once its read is done and its CRC
// checked; with expand, its trailer decoded and its payload expanded as well,
// so that it holds the stream's content. The work runs outside the file
// lock (which the caller holds once), by one caller per buffer while others
// wait for it. A stream that fails gives an empty buffer with m_result set,
// which takes the stored one's place in the record; the stored buffer itself
// is never changed for its other holders.
CExeFileBuffer* IExeFileSettleStream(CExeStream* record, bool expand);
