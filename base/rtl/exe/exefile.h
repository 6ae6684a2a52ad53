// The archive file manager: every file that the program opens through the
// file layer, archives and ordinary files alike.
//
// Each system file is open once however often it is opened (the open-files
// table, keyed by full path without regard to the case of A-Z). Contents are
// read whole and asynchronously into shared reference-counted buffers as soon
// as a file is opened; archive streams are checked against their CRC, their
// trailer decoded and their payload decompressed on first use, and the
// decoded form replaces the stored one, so that later opens share it. New
// stream contents are stored compressed through the archive engine. Ordinary
// files are written whole, in order, and with FILE_OPEN_SAFE_WRITE through a
// temporary file beside them that replaces the old one once it is on disk.
//
// One lock (the file lock) serialises everything here, the archive engine and
// the completion notices of the I/O executive; waiting for a read, checking
// and expanding a stream, an unlock and the throttle's pauses happen outside
// it, and so do the lookups of an archive open read-only, whose directory
// never changes. Any thread may call.
//
// Archive streams are addressed by (archive, file id, stream). An open stream
// holds the stream's stored data through an opened token (a uintptr_t, 0 when
// nothing is held) that ExeFileOpen and the first ExeFileWrite set and
// ExeFileClose gives up.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/file.h"

#include <cstdint>

class CExeFile;
class CExeArchiveFile;
class CExeStandaloneFile;

// The largest content read whole: a stored stream that is or claims to
// expand larger is corrupt, a larger ordinary file is refused for reading.
constexpr uint32_t EXE_FILE_MAX_CONTENT = 0x7FFF0000;

// ExeFileWrite flags.
enum : uint32_t {
    EXE_FILE_WRITE_RAW = 1, // store the bytes as they are, uncompressed
};

// The progress of a copy between archives: answers whether to go on.
using ExeFileCopyProgressProc = bool (*)(void* userValue, uint64_t done, uint64_t total);

// Archives --------------------------------------------------------------------

// The archive object of fullPath (a PathFromString full path), shared when it
// is open already, or null with *error: the open's status, 5 when the path is
// open as an ordinary file or held read-only while a write open is asked, 6
// when the file is no valid archive (and cannot be made one without
// destroying it).
CExeArchiveFile* ExeFileOpenArchive(const char16_t fullPath[], uint32_t flags, uint32_t* error,
                                    FileProgressProc progress);
// References of whoever keeps the archive object beside ExeFileOpenArchive;
// a retain needs a reference held already.
void ExeFileRetainArchive(CExeArchiveFile* archive);
void ExeFileReleaseArchive(CExeArchiveFile* archive);

bool ExeFileExists(CExeArchiveFile* archive, FileId fileId, uint8_t stream);
// Starts bringing in what an open of the stream looks up first, so that the
// caller's work meanwhile hides the wait.
void ExeFilePrefetch(CExeArchiveFile* archive, FileId fileId, uint8_t stream);
// Without read and write bits: whether the stream exists, nothing held. Write
// bit alone: true, nothing held yet. Read bit: starts reading the stored
// stream; *opened is set when it exists; false only when it does not and the
// write bit is absent. *opened must be 0. A small stream of a read-only
// archive is read, checked and expanded by its open.
bool ExeFileOpen(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uint32_t flags, uintptr_t* opened);
// Gives up what the token holds; *opened = 0. A token holds the archive
// too: without a reference of the caller's own, the archive may be gone when
// this returns.
void ExeFileClose(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uintptr_t* opened);
// Starts bringing in what ExeFileClose of the token changes first.
void ExeFilePrefetchClose(uintptr_t opened);
// True when the stream's content is not being read. The stream must be open;
// opened is the open's token.
bool ExeFileIsReady(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uintptr_t opened);
// The stream's content after waiting for its read; *bytes = 0 for a corrupt
// stream (logged, and the archive asked for a repair when it is writable).
// Release with ExeFileReleaseData. opened is the open's token (or 0): in an
// archive that nothing writes it stands for the stream without a lookup.
const void* ExeFileLockData(CExeArchiveFile* archive, FileId fileId, uint8_t stream, uintptr_t opened,
                            uint32_t* bytes);
// Stores bytes of data as the stream's content (compressed unless
// EXE_FILE_WRITE_RAW); the first write through a token of 0 sets it.
void ExeFileWrite(CExeArchiveFile* archive, FileId fileId, uint8_t stream, const void* data, uint32_t bytes,
                  uint32_t flags, uintptr_t* opened);

// What the archive holds of a stream as stored; false and zeros when absent.
bool ExeFileGetStoredInfo(CExeArchiveFile* archive, FileId fileId, uint8_t stream, FileStoredInfo* info);
// Stores bytes of a stored form (its last extraBytes a trailer) as the
// stream's content, as they are. The form is checked first: a trailer that
// does not decode or announces more than the largest content, or a form
// larger than EXE_FILE_MAX_CONTENT, is refused (false, logged) and nothing
// is stored.
bool ExeFileWriteStored(CExeArchiveFile* archive, FileId fileId, uint8_t stream, const void* stored,
                        uint32_t bytes, uint32_t extraBytes);
// Waits until a commit holding every change made so far has completed,
// starting one when auto-commit is off. False for an archive not open for
// writing and once a write or flush of the file has failed (since its open).
// Not on a worker thread.
bool ExeFileWaitCommitted(CExeArchiveFile* archive);

bool ExeFileDeleteId(CExeArchiveFile* archive, FileId fileId);
bool ExeFileLink(CExeArchiveFile* archive, FileId linkId, FileId existingId);
bool ExeFileGetLinkRange(CExeArchiveFile* archive, FileId fileId, FileId* lowest, FileId* highest);
void ExeFileSetAutoCommit(CExeArchiveFile* archive, bool on);
void ExeFileGetFileList(CExeArchiveFile* archive, TArray<FileListRecord>* fileList);

// Copies every stream of source's list that destination lacks, keeping link
// groups together; progress(userValue, done, total) after each stream, a
// false answer stops the copy with *canceled = true. What was copied stays
// and is committed.
void ExeFileCopyFiles(CExeArchiveFile* source, CExeArchiveFile* destination,
                      TArray<FileListRecord>* sourceList, ExeFileCopyProgressProc progress, void* userValue,
                      bool* canceled);

// Ordinary files ----------------------------------------------------------------

// The ordinary-file object of fullPath, shared when it is open already, or
// null with *error (5 when the path is open as an archive).
CExeStandaloneFile* ExeFileOpenStandalone(const char16_t fullPath[], uint32_t flags, uint32_t* error);
void ExeFileReleaseStandalone(CExeStandaloneFile* file);
// True when the content is not being read; the file must have one (opened
// for reading, or written).
bool ExeFileStandaloneIsReady(CExeStandaloneFile* file);
// The content after waiting for its read; *bytes = 0 when the read failed.
// Release with ExeFileReleaseData.
const void* ExeFileStandaloneLock(CExeStandaloneFile* file, uint32_t* bytes);
// Replaces the content. safe: the old content stays on disk until the new is.
void ExeFileStandaloneWrite(CExeStandaloneFile* file, const void* data, uint32_t bytes, bool safe);
// Waits until every write made so far has been carried out; true when the
// last of them reached the disk (a safe write: was flushed and took the
// file's place). The same waits as a lock's are allowed here.
bool ExeFileStandaloneWaitWritten(CExeStandaloneFile* file);

// Both ------------------------------------------------------------------------

// Gives back data of a lock.
void ExeFileReleaseData(const void* data);
// A locked buffer of bytes (followed by zero bytes) that ExeFileReleaseData
// frees: for content converted after a lock.
void* ExeFileAllocData(uint32_t bytes);
// The common object of either kind.
CExeFile* ExeFileFromArchive(CExeArchiveFile* archive);
CExeFile* ExeFileFromStandalone(CExeStandaloneFile* file);
// The last write time the open reported, a FILETIME.
uint64_t ExeFileGetTime(const CExeFile* file);
// The length of the system file as the open reported it, before any read.
uint64_t ExeFileGetLength(const CExeFile* file);
// Deletes an ordinary file unless it is open here (error 5); error 4 when
// the delete fails.
bool ExeFileDeletePath(const char16_t fullPath[], uint32_t* error);
