// Internals of the file client shared by its sources: the archive writer
// thread (fcwriter.cpp), the connection (fcconn.cpp) and the queueing and
// progress (filecli.cpp).
//
// The owner hands the writer whole objects as they arrived (a file's stored
// form with its manifest entry, or the program image); the writer checks
// each one, stores the good files through the archive's stored write,
// commits after a small group, and reports back what came of each job. The
// two sides meet only in the writer's queues, under its lock; everything
// else belongs to the owner's thread.
#pragma once

#include "base/os/exe/exeaddr.h"
#include "base/rtl/core/array.h"
#include "base/rtl/fifo.h"
#include "base/rtl/file.h"
#include "net/filecli/fcproto.h"
#include "net/filecli/filecli.h"
#include "net/msg/msglink.h"
#include "net/msg/msgsocket.h"

#include <atomic>
#include <cstdint>

// Stored bytes after which the writer commits even when more files wait.
constexpr uint32_t FILE_CLI_COMMIT_BYTES = 8u << 20;

enum : uint32_t {
    FILE_CLI_JOB_FILE,    // check, store, commit
    FILE_CLI_JOB_PROGRAM, // check only; the image comes back
};

struct FileCliJob {
    uint32_t kind = FILE_CLI_JOB_FILE;
    uint32_t token = 0; // the owner's mark, given back with the result
    // What the object must be: a file's manifest entry; for the program its
    // bytes (storedBytes) and SHA-256.
    FcManifestEntry expect = {};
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

// Whether data are the object the job expects (the reason is logged).
bool IFileCliCheckObject(const FileCliJob& job);

// ---------------------------------------------------------------------------
// The client's state, shared by its connection half (fcconn.cpp) and its
// queueing and progress half (filecli.cpp). Everything here belongs to the
// owner's thread.

// Bytes of the requests outstanding at most (one request always may go).
constexpr uint64_t FILE_CLI_WINDOW_BYTES = 16u << 20;
// Bytes waiting for the writer above which no request goes out.
constexpr uint64_t FILE_CLI_WRITER_BYTES = 64u << 20;
// The longest a stored file waits for the commit that reports it.
constexpr uint32_t FILE_CLI_COMMIT_DELAY_MS = 2000;
// A connection with nothing to do closes after this long.
constexpr uint32_t FILE_CLI_IDLE_CLOSE_MS = 30000;
// Queued entries compared with the archive per update.
constexpr uint32_t FILE_CLI_CHECK_STEP = 4096;

// Where a manifest entry stands.
enum : uint8_t {
    FILE_CLI_ENTRY_NONE,      // not asked for
    FILE_CLI_ENTRY_CHECKING,  // queued for the comparison with the archive
    FILE_CLI_ENTRY_WANTED,    // to fetch, in a fetch queue
    FILE_CLI_ENTRY_RETRY,     // to fetch once its back-off is over
    FILE_CLI_ENTRY_REQUESTED, // GET outstanding or arriving
    FILE_CLI_ENTRY_WRITING,   // with the writer
    FILE_CLI_ENTRY_DONE,      // up to date, or committed
    FILE_CLI_ENTRY_FAILED,
};

// The program's course.
enum : uint8_t {
    FILE_CLI_PROG_NONE,
    FILE_CLI_PROG_WANTED,    // to fetch (once the manifest is there)
    FILE_CLI_PROG_RETRY,     // to fetch once its back-off is over
    FILE_CLI_PROG_REQUESTED, // GET outstanding or arriving
    FILE_CLI_PROG_CHECKING,  // with the writer
    FILE_CLI_PROG_READY,
    FILE_CLI_PROG_FAILED,
};

// The connection's course.
enum : uint8_t {
    FILE_CLI_CONN_NONE,
    FILE_CLI_CONN_LOOKUP,  // the host name is being looked up
    FILE_CLI_CONN_CONNECT, // TCP connect
    FILE_CLI_CONN_HELLO,   // link open, greeting sent, its reply awaited
    FILE_CLI_CONN_READY,
    FILE_CLI_CONN_BACKOFF, // waiting before the next connect
};

// A request outstanding; the server answers them in order.
struct FileCliRequest {
    uint32_t kind;  // FC_KIND_*
    uint32_t index; // the manifest entry of a file
};

// An entry waiting for the comparison, or a file waiting out a back-off.
struct FileCliQueued {
    uint32_t index;
    uint32_t value; // checking: FILE_CLI_QUEUE_* flags; retry: the time it may go
};

// A host lookup's answer, shared with the lookup thread: both hold a
// reference until they are done with it.
struct FileCliLookup {
    std::atomic<uint32_t> refs{2};
    std::atomic<bool> done{false};
    bool found = false;
    NetAddr addr = {};
};

struct FileCli {
    // Configuration.
    char16_t host[FILE_CLI_HOST_CHARS] = {};
    NetAddr addr = {};
    bool numeric = false; // addr holds the host; no lookup
    HArchive archive = nullptr;
    uint32_t build = 0;
    uint32_t connectTimeoutMs = 0;
    uint32_t stallTimeoutMs = 0;
    uint32_t rateWindowMs = 0;
    uint32_t minRateBytes = 0;
    uint32_t retryBaseMs = 0;
    uint32_t retryMaxMs = 0;
    uint32_t maxTries = 0;
    uint32_t window = 0;
    FileCliStoredProc storedProc = nullptr;
    void* storedParam = nullptr;
    FileCliWriter* writer = nullptr;

    uint32_t nowMs = 0; // the clock at the start of the update

    // The connection.
    uint8_t conn = FILE_CLI_CONN_NONE;
    uint32_t connFailures = 0; // in a row, since an object last came whole
    uint32_t connStartMs = 0;  // of the connect under way; the back-off's end
    uint32_t lastRecvMs = 0;   // the last byte or the last request, for the stall limit
    uint32_t rateStartMs = 0;  // the start of the rate window, while an answer is owed
    uint64_t rateBytes = 0;    // bytes received in the rate window
    uint32_t idleSinceMs = 0;
    FileCliLookup* lookup = nullptr;
    MsgSocket* socket = nullptr;
    bool linkOpen = false;
    MsgLink link;    // opened by MsgLinkOpenClient
    FcReader reader; // set up when the link opens
    FcWriter sender = {};
    TArray<uint8_t> sendWork;
    TFifo<FileCliRequest> outstanding;
    uint64_t outstandingBytes = 0;
    uint32_t outstandingFiles = 0;
    // The object arriving (the head of outstanding once BEGIN came).
    bool receiving = false;
    uint32_t receiveBytes = 0; // announced
    TArray<uint8_t> received;
    // Set by the packet handler: the connection broke a rule or a file
    // failed in a way that ends the connection.
    bool broken = false;
    bool blameHead = false; // the broken connection costs the head request a try

    // The manifest.
    FcManifest manifest;
    bool manifestReady = false;
    bool manifestFailed = false;
    bool manifestAsked = false; // its GET is outstanding
    TArray<uint8_t> entryState; // FILE_CLI_ENTRY_* by entry index
    TArray<uint8_t> entryTries;
    TArray<uint8_t> entryCounted; // counts in the progress since the last cancel

    // Work.
    TArray<FileId> waitingIds; // queued before the manifest, with their flags
    TArray<uint32_t> waitingFlags;
    uint32_t waitingEntryFlags = 0; // FC_ENTRY_* sets asked for before the manifest
    uint32_t waitingEntryQueueFlags = 0;
    TFifo<FileCliQueued> checkQueue;
    TFifo<uint32_t> requeue; // lost with a connection, not their fault: first
    TFifo<uint32_t> urgent;
    TFifo<uint32_t> normal;
    TArray<FileCliQueued> retries;
    bool paused = false;

    // The program.
    uint8_t program = FILE_CLI_PROG_NONE;
    bool programCounted = false; // its bytes count in the progress
    bool programDropped = false; // cancelled while the writer checks it
    uint32_t programTries = 0;
    uint32_t programRetryMs = 0;
    TArray<uint8_t> programImage;
    TArray<uint8_t> programSignature; // the release key's, from the signed manifest

    // The writer's side.
    uint32_t handedSinceFlush = 0;
    uint32_t firstHandedMs = 0;
    TArray<FileCliResult> results;

    // Progress.
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    uint32_t filesDone = 0;
    uint32_t filesCounted = 0; // counted and not yet done or failed
    uint32_t failures = 0;
};

// fcconn.cpp: the connection, driven by the update.
void IFileCliConnUpdate(FileCli* cli);
// Drops the connection; broken: a failure (back-off follows, and the head
// request loses a try when blamed). Requests outstanding go back to their
// queues.
void IFileCliConnDrop(FileCli* cli, bool broken, const char reason[]);
void IFileCliConnRelease(FileCli* cli);
// For the fuzz target: a connection as the greeting leaves it, with no
// transport under it. The server's deciphered bytes then come through
// IFileCliFeed; the requests they allow are taken (and not sent).
void IFileCliConnOpenDetached(FileCli* cli);
void IFileCliConnFeed(FileCli* cli, const uint8_t data[], uint32_t bytes);
// FileCliUpdate with these bytes as what a detached connection read.
void IFileCliFeed(FileCli* cli, const uint8_t data[], uint32_t bytes);
// Whether a connection is wanted: something to ask the server for.
bool IFileCliHasWork(const FileCli* cli);

// filecli.cpp: what the connection reports.
void IFileCliOnManifest(FileCli* cli, TArray<uint8_t>* bytes);
// A try of a file or of the program failed (kind FC_KIND_*).
void IFileCliFailTry(FileCli* cli, const FileCliRequest& request);
// An object came whole (a file or the program): to the writer.
void IFileCliHandOver(FileCli* cli, const FileCliRequest& request, TArray<uint8_t>* bytes);
// Requests outstanding when a connection ended, not by their fault.
void IFileCliRequeue(FileCli* cli, const FileCliRequest& request);
// The back-off after tries failed attempts: base * 2^(tries - 1), at most max.
uint32_t IFileCliBackoff(const FileCli* cli, uint32_t tries);
// Gives up everything queued after the connection failed too often.
void IFileCliGiveUp(FileCli* cli);
