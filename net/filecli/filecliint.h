// Internals of the file client shared by its sources: the archive writer
// thread and what passes between it and the client's owner.
//
// The owner hands the writer whole objects as they arrived (a file's stored
// form with what the manifest says of it, or the program image); the writer
// checks each one, stores the good files through the archive's stored write
// and commits after a small group, and reports back what came of each job.
// The two sides meet only in the writer's queues, under its lock.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/file.h"

#include <cstdint>

constexpr uint32_t FILE_CLI_SHA256_BYTES = 32;
// Stored bytes after which the writer commits even when more files wait.
constexpr uint32_t FILE_CLI_COMMIT_BYTES = 8u << 20;

enum : uint32_t {
    FILE_CLI_JOB_FILE,    // check, store, commit
    FILE_CLI_JOB_PROGRAM, // check only; the image comes back
};

// What the manifest says an object must be.
struct FileCliExpect {
    FileId fileId = 0;
    uint8_t stream = 0;
    uint32_t storedBytes = 0;
    uint32_t extraBytes = 0; // files only
    uint32_t crc = 0;        // files only
    uint8_t sha256[FILE_CLI_SHA256_BYTES] = {};
};

struct FileCliJob {
    uint32_t kind = FILE_CLI_JOB_FILE;
    uint32_t token = 0; // the owner's mark, given back with the result
    FileCliExpect expect;
    TArray<uint8_t> data;
};

enum : uint32_t {
    FILE_CLI_RESULT_REFUSED,   // the object is not what the manifest says: nothing stored
    FILE_CLI_RESULT_COMMITTED, // the file's commit completed
    FILE_CLI_RESULT_LOST,      // stored, but its commit failed: not on disk for sure
    FILE_CLI_RESULT_PROGRAM,   // the image matched: data holds it
};

struct FileCliResult {
    uint32_t kind = FILE_CLI_RESULT_REFUSED;
    uint32_t token = 0;
    FileId fileId = 0;
    uint8_t stream = 0;
    TArray<uint8_t> data;
};

struct FileCliWriter;

// Starts the writer thread over archive (a reference of its own is taken);
// auto-commit is off while it runs. commitFiles: files per commit at most.
FileCliWriter* IFileCliWriterCreate(HArchive archive, uint32_t commitFiles);
// Drops the jobs not begun, commits what was stored, and ends the thread.
void IFileCliWriterDestroy(FileCliWriter* writer);
// Queues a job; the writer owns its data from now on.
void IFileCliWriterPut(FileCliWriter* writer, FileCliJob&& job);
// Asks for a commit as soon as the queue is empty: the owner expects no
// further file soon.
void IFileCliWriterFlush(FileCliWriter* writer);
// Moves the results so far to the end of results.
void IFileCliWriterTake(FileCliWriter* writer, TArray<FileCliResult>* results);
// Bytes of the jobs queued and not yet begun, and the jobs not yet answered.
uint64_t IFileCliWriterQueuedBytes(FileCliWriter* writer);
uint32_t IFileCliWriterPending(FileCliWriter* writer);

// Whether data are the object expect names: its size, CRC (files) and
// SHA-256. The trailer is checked by the archive's stored write.
bool IFileCliCheckObject(const FileCliExpect& expect, uint32_t kind, const uint8_t data[], uint32_t bytes);
