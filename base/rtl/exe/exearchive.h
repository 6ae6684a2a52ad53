// The archive engine: one open archive container (".dat") kept in memory.
//
// An archive stores numbered files (file ids, never 0), each of one or more
// streams (0-255), in blocks of one file. The engine maps file ids to stored
// streams, allocates block space for new stream data, commits the changed
// directory and master file table so that a crash at any moment leaves the
// last committed state readable, and repairs a damaged archive when it opens.
//
// The engine does no I/O itself: its owner (the file manager) hands it
// procedures that read, write and flush the file, and reports the completion
// of its flushes back through ExeArchiveOnNotify. The engine has no lock: its
// owner serialises every call, completions included.
//
// Stored streams: the format's storing rule (compress, keep the compressed
// form only when it gains at least 8 bytes, mark it with a size trailer) and
// the decoding of the trailer are here too, for whoever reads and writes
// stream contents.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

struct CExeArchive;

// Completion codes that the owner passes to ExeArchiveOnNotify.
enum : uint32_t {
    EXE_ARCHIVE_NOTIFY_FLUSHED = 0, // a request of flushProc completed
    EXE_ARCHIVE_NOTIFY_BARRIER = 2, // a request of barrierProc completed
};

// Every procedure but progress receives the user value first. Requests of
// the asynchronous procedures are carried out in the order they were made.
struct ExeArchiveProcs {
    // Queues a flush of the file's buffers; completes with EXE_ARCHIVE_NOTIFY_FLUSHED.
    void (*flushProc)(void* userValue);
    // Starts reading a stream's stored bytes into the buffer that the owner
    // set up for it.
    void (*readAsyncProc)(void* userValue, uint64_t offset, void* buffer, uint32_t bytes);
    // Reads and returns when the bytes are in the buffer; bytes past the end
    // of the file read as 0. False when the file could not be read.
    bool (*readSyncProc)(void* userValue, uint64_t offset, void* buffer, uint32_t bytes);
    // Optional: the repair's progress, done of total steps.
    void (*progress)(uint32_t done, uint32_t total);
    // Queues a request that does nothing; completes with EXE_ARCHIVE_NOTIFY_BARRIER.
    void (*barrierProc)(void* userValue);
    // Queues a write; the caller may reuse the data as soon as this returns.
    void (*writeAsyncProc)(void* userValue, uint64_t offset, const void* data, uint32_t bytes);
    // Writes and returns when done; false when the write failed.
    bool (*writeSyncProc)(void* userValue, uint64_t offset, const void* data, uint32_t bytes);
};

// One stored stream of ExeArchiveGetFileList.
struct FileListRecord {
    uint64_t offset;
    uint32_t weight; // stored size + extra bytes: a measure of the copy's work
    uint8_t stream;
    uint8_t copyFlags; // 0 here; the copy between archives marks records with it
    uint32_t lowest;   // lowest and highest file id of the stream's link group
    uint32_t highest;
};

// Opens the archive of a file of fileLength bytes. A file that is not a
// valid archive is repaired when it can be; otherwise, when writable, a new
// archive is created over it if that destroys nothing, as its header alone
// tells (the rest of the file is never read for it): the file is empty, its
// header is zero bytes, or it holds a new archive that never committed.
// Otherwise false with *engine null. A read-only open needs only the read procedures
// and must then make no change.
bool ExeArchiveOpen(uint64_t fileLength, bool writable, const ExeArchiveProcs& procs, void* userValue,
                    CExeArchive** engine);
// Frees the engine; *end is the end of allocated space, to which the owner
// cuts the file when the archive was changed.
void ExeArchiveClose(CExeArchive* engine, uint64_t* end);

// The unique stream id of a stream is the index of its table entry: it stays
// the same across rewrites for as long as the stream exists. 0 when absent.
bool ExeArchiveExists(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* uniqueStreamId);
bool ExeArchiveGetStreamInfo(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* uniqueStreamId,
                             uint32_t* storedBytes, uint32_t* extraBytes);
// Where a stream's stored bytes lie and what they check to.
struct ExeArchiveStreamPlace {
    uint64_t offset;
    uint32_t uniqueStreamId;
    uint32_t storedBytes; // the trailer included
    uint32_t extraBytes;  // the trailer's
    uint32_t crc;
    // A word of the read-only engine's index that is the caller's to keep
    // for this stream alone, 0 until the caller changes it; null for a
    // stream that has none.
    uintptr_t* openWord;
};
// Starts bringing the cache line in where a read-only engine's index keeps
// the stream, for a lookup soon after.
void ExeArchivePrefetchStream(const CExeArchive* engine, uint32_t fileId, uint8_t stream);
// The place of a stream; false and zeros when absent. Changes nothing: the
// engine of a read-only archive never changes, so its readers may call this
// from any number of threads at once.
bool ExeArchiveFindStream(CExeArchive* engine, uint32_t fileId, uint8_t stream, ExeArchiveStreamPlace* place);
// The open words of a read-only engine's index, for a walk of every one:
// index from 0 to the count; null for an index without a word.
uint32_t ExeArchiveOpenWordCount(const CExeArchive* engine);
uintptr_t* ExeArchiveOpenWordAt(CExeArchive* engine, uint32_t index);
// The stream's stored bytes (its trailer included), the trailer's bytes and
// the CRC that the stored bytes check to; false and zeros when absent.
bool ExeArchiveGetStoredInfo(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* storedBytes,
                             uint32_t* extraBytes, uint32_t* crc);
// Starts reading the stream's stored bytes into buffer through readAsyncProc
// (nothing to read for an empty stream); *crc is what they must check to.
void ExeArchiveReadStream(CExeArchive* engine, uint32_t uniqueStreamId, void* buffer, uint32_t* crc);
// Stores bytes (the last extraBytes of them a trailer) as the stream's new
// content; writeAsyncProc is called with data itself.
void ExeArchiveWriteStream(CExeArchive* engine, uint32_t fileId, uint8_t stream, uint32_t* uniqueStreamId,
                           const void* data, uint32_t bytes, uint32_t extraBytes);
// False when the id is absent. The stored file goes with its last id.
bool ExeArchiveDeleteId(CExeArchive* engine, uint32_t fileId);
// Makes linkId name the stored file of existingId (dropping what linkId
// named before); false when existingId is absent.
bool ExeArchiveLink(CExeArchive* engine, uint32_t linkId, uint32_t existingId);
// The lowest and highest file id naming the file's stored file; false and
// 0, 0 when the id is absent.
bool ExeArchiveGetLinkRange(CExeArchive* engine, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
// On: every change commits at once (or when the running commit ends). Pending
// changes are committed now either way.
void ExeArchiveSetAutoCommit(CExeArchive* engine, bool on);
// Commits are numbered from 1 as they start. The number of a commit that
// holds every change made so far, starting it now when none runs, or asking
// for it to follow the running one (even with auto-commit off); the number of
// the last commit so far when nothing changed since it started.
uint32_t ExeArchiveRequestCommit(CExeArchive* engine);
// The number of the last commit that completed (its header is on disk): a
// commit numbered n has completed when (int32_t)(count - n) >= 0.
uint32_t ExeArchiveGetCommitCount(const CExeArchive* engine);
// Appends one record per stored stream.
void ExeArchiveGetFileList(CExeArchive* engine, TArray<FileListRecord>* fileList);
// Marks the archive for a check of every stream at its next open.
void ExeArchiveRequestRepair(CExeArchive* engine);
// Advances a running commit: the owner's completion of a flush or barrier.
void ExeArchiveOnNotify(CExeArchive* engine, uint32_t code);
// Starts a commit of the pending changes (the operations above do it).
void ExeArchiveCommit(CExeArchive* engine);

// Stored streams. A stored stream whose last extraBytes bytes are a trailer
// carries its payload compressed when the trailer gives a decompressed size.
constexpr uint32_t EXE_ARCHIVE_SIZE_TRAILER_BYTES = 8;

// Applies the storing rule to bytes of content: stored receives bytes bytes
// at most (never more than the content). Returns the stored size; *extraBytes
// is 8 when the stored form is compressed with a size trailer, else 0 and the
// stored form is the content itself.
uint32_t ExeArchiveStoreContent(void* stored, const void* content, uint32_t bytes, uint32_t* extraBytes);
// Walks the trailer of a stored stream whose bytes checked to their CRC.
// *payloadBytes: the bytes before the trailer; *decompressedSize: 0 when the
// payload is the content itself, else the content's size after expanding the
// payload. False when the trailer is corrupt.
bool ExeArchiveDecodeTrailer(const void* stored, uint32_t bytes, uint32_t extraBytes, uint32_t* payloadBytes,
                             uint32_t* decompressedSize);
