// The file layer: how every module reads and writes its data.
//
// Data live in archives (".dat" containers of numbered files, each of one or
// more streams) and, for a few files beside the program, in ordinary files of
// the system. Both are opened here as HFile handles; an open archive itself
// is an HArchive. A file's whole content is read in one piece: an open for
// reading starts reading everything at once, FileLock waits for it and hands
// out the whole content, FileUnlock gives it back. FileWrite replaces the
// whole content in one call.
//
// Paths: an archive file is named either by its id (FileOpenId,
// FileOpenStream) or by a file-id path, a short string of characters of 256
// and up that no ordinary path holds (FileMakeIdPath); a file-id path, and a
// call without an archive, use the default archive. Every other path is an
// ordinary file, made a full path from the current folder.
//
// Errors (the optional error argument) share the numbering of the I/O
// executive's open statuses (FILE_SUCCESS, FILE_ERROR_* in exeapi.h); 6 is
// FILE_ERROR_NOT_ARCHIVE. Wrong use (null or stale handles, file id 0,
// locking a file not opened for reading...) is fatal. Any thread may call.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

using FileId = uint32_t;
constexpr FileId FILE_ID_UNUSED = 0;

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);

class CExeFile;

// Open flags.
enum : uint32_t {
    FILE_OPEN_READ = 1,        // read the whole content now; needed to lock and to test readiness
    FILE_OPEN_WRITE = 2,       // the content may be replaced; the system file is created when missing
    FILE_OPEN_SAFE_WRITE = 4,  // ordinary files: a write keeps the old content until the new is on disk
    FILE_OPEN_READ_SHARED = 8, // ordinary files and archives: open read-only at once, sharing reads
    // Ordinary files, with FILE_OPEN_WRITE: the file is made here and now, for
    // the user alone; a file or a link already at the name (even one this
    // process holds open) fails the open with FILE_ERROR_ACCESS_DENIED.
    FILE_OPEN_NEW = 16,
};

// The file is no valid archive and was not opened for writing, or holds
// something that a new archive would destroy.
constexpr uint32_t FILE_ERROR_NOT_ARCHIVE = 6;

// The highest id that a file-id path can name: two characters of 65,280
// values each.
constexpr FileId FILE_ID_PATH_MAX = 65280u * 65280u;

// Characters of a file-id path buffer, terminator included.
constexpr unsigned FILE_ID_PATH_CHARS = 4;

// The progress of an archive's repair: done of total steps.
using FileProgressProc = void (*)(uint32_t done, uint32_t total);

// Opening ---------------------------------------------------------------------

// A file-id path opens that file's stream of the default archive (error 2
// when it is absent); any other path is an ordinary file (error 3 when it
// cannot be made a full path, else the open's status).
HFile FileOpen(const char16_t path[], uint32_t flags, uint32_t* error);
// Stream 0 of a file of the default archive.
HFile FileOpenId(FileId fileId, uint32_t flags, uint32_t* error);
// A stream of a file of archive, or of the default archive when archive is
// null. Without FILE_OPEN_READ and FILE_OPEN_WRITE the open only tests that
// the stream exists; FILE_OPEN_WRITE alone always succeeds; FILE_OPEN_READ
// fails with error 2 for a missing stream unless FILE_OPEN_WRITE is set too.
// The read and write bits must be among those the archive was opened with.
HFile FileOpenStream(HArchive archive, FileId fileId, uint8_t stream, uint32_t flags, uint32_t* error);

// Opens an archive (never a file-id path). An archive already open under the
// same full path is shared. A writable open of an empty or missing file
// creates a new archive; a file that is no valid archive gives error 6 and is
// left as it is. progress, when given, sees a repair of a damaged archive.
HArchive FileOpenArchive(const char16_t path[], uint32_t flags, uint32_t* error, FileProgressProc progress);
// The archive used without an archive argument and for file-id paths (no
// reference of its own is taken; closing it clears it). Only on a thread
// without a property context.
void FileSetDefaultArchive(HArchive archive);
// Whether a default archive is set: without one a file-id path names no
// file, and opening it is fatal.
bool FileHasDefaultArchive();
// Whether the default archive was opened for writing, so that its streams
// may be opened with FILE_OPEN_WRITE.
bool FileIsDefaultArchiveWritable();

// Closing both kinds of handle: HandleClose((HHandle)file). No lock may be
// outstanding.
void FileClose(HFile file);
void FileCloseArchive(HArchive archive);

// Answers whether to go on with a copy between archives, after each stream.
using FileCopyProgressProc = bool (*)(void* userValue, uint64_t done, uint64_t total);
// Copies into destination (open for writing) every stream of source that it
// lacks, keeping the file ids that share a stream together, and commits.
// Streams destination holds already stay as they are. progress (may be
// null) may stop the copy after any stream; what was copied stays. The
// count of streams destination lacked.
uint32_t FileCopyMissingStreams(HArchive source, HArchive destination, FileCopyProgressProc progress,
                                void* userValue);

// Content ---------------------------------------------------------------------

// The whole content and its length, after waiting for the read. The content
// is followed by zero bytes, so text is terminated as 8-bit and as UTF-16
// text. A corrupt archive stream or a failed read gives 0 bytes (the pointer
// must still be unlocked).
const void* FileLock(HFile file, uint32_t* bytes);
// The content as UTF-16 text beginning with the mark 0xFEFF and terminated:
// UTF-16 content as it is (byte-swapped when its mark is 0xFFFE), anything
// else converted from the system code page. bytes: of the text, mark
// included, terminator excluded.
const char16_t* FileLockText(HFile file, uint32_t* bytes);
// The text FileLockText gives for length bytes of content held anywhere in
// memory (they need no zero bytes after them): the mark, the units and a
// terminator replace what text held. For text that comes other than from a
// file, as the text readers' fuzz targets feed it.
void FileDecodeText(const void* content, uint32_t length, TArray<char16_t>* text);
// Gives back a pointer of FileLock or FileLockText.
void FileUnlock(HFile file, const void* data);
// True when no read of the content is pending.
bool FileIsReady(HFile file);
// Replaces the whole content (archive streams are stored compressed).
void FileWrite(HFile file, const void* data, uint32_t bytes);
// Ordinary files: waits until the writes made so far are carried out; true
// when the last of them reached the disk (with FILE_OPEN_SAFE_WRITE: the new
// content was flushed and took the file's place; false: the old content is
// still there). A write's failure is otherwise only logged.
bool FileWaitWritten(HFile file);
// Writes an ordinary file whole and waits for the disk: the content goes to
// a file beside it and takes its place once flushed, so a failed or
// interrupted write leaves the old file as it was, and a file the call made
// is removed again. False when the file could not be opened (*error says
// why) or the write did not reach the disk (*error is FILE_SUCCESS).
bool FileWriteWhole(const char16_t path[], const void* data, uint32_t bytes, uint32_t* error);

// The last write time of the system file (for an archive stream: of the
// archive's file) when it was opened, a FILETIME.
uint64_t FileGetTime(HFile file);
// The file manager's object behind a handle.
CExeFile* FileGetImpl(HFile file);
CExeFile* FileGetImpl(HArchive archive);

// Archive files ---------------------------------------------------------------

// A file-id path deletes the id from the default archive (error 2 when
// absent); another path deletes the ordinary file (error 3 for a path that
// cannot be made full, 5 when the file layer holds it open, 4 when the
// delete fails).
bool FileDelete(const char16_t path[], uint32_t* error);
// True when the id was present and is gone. archive null: the default.
bool FileDeleteId(HArchive archive, FileId fileId);
bool FileExistsId(HArchive archive, FileId fileId, uint8_t stream);
bool FileExistsIdPath(HArchive archive, const char16_t path[]);
// The lowest and highest id sharing the file's stored data (0 and 0, false,
// when the id is absent).
bool FileGetLinkedIdRange(HArchive archive, FileId fileId, FileId* lowest, FileId* highest);
// On: every change is committed at once. Pending changes are committed now
// either way.
void FileSetAutoCommit(HArchive archive, bool on);

// A stream as the archive stores it: the stored bytes (a trailer
// included), the trailer's bytes (0, or 8 when the payload is compressed)
// and the CRC the archive keeps of the stored bytes.
struct FileStoredInfo {
    uint32_t storedBytes;
    uint32_t extraBytes;
    uint32_t crc;
};
// False and zeros when the stream is absent.
bool FileGetStoredInfo(HArchive archive, FileId fileId, uint8_t stream, FileStoredInfo* info);
// Stores a stored form as it is (a copy between archives, a download): bytes
// whose last extraBytes are the trailer. A form whose trailer does not decode
// or which is too large is refused: false (logged), nothing stored. The
// archive must be open for writing.
bool FileWriteStored(HArchive archive, FileId fileId, uint8_t stream, const void* stored, uint32_t bytes,
                     uint32_t extraBytes);
// Waits until the archive's changes so far are committed (on disk, surviving
// a crash), committing them now when auto-commit is off. False when the
// archive is not open for writing or a write or flush of it failed.
bool FileWaitCommitted(HArchive archive);

// File-id paths ---------------------------------------------------------------

// Writes the two-character path of an id (1 to FILE_ID_PATH_MAX) with its
// terminator; dstChars at least 3.
void FileMakeIdPath(char16_t dst[], unsigned dstChars, FileId fileId);
// The three-character path of a stream, or the two-character one for stream
// 0; dstChars at least FILE_ID_PATH_CHARS.
void FileMakeIdStreamPath(char16_t dst[], unsigned dstChars, FileId fileId, uint8_t stream);
// The id a file-id path names, and its stream when stream is given; 0 for an
// ordinary path.
FileId ExtractArchiveFileId(const char16_t path[], uint8_t* stream);
