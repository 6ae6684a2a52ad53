// The file client: keeps the archive up to date from a file server.
//
// A client belongs to one thread at a time, its owner, which drives it with
// FileCliUpdate: a step that never blocks (host lookup, connect, key
// agreement, reading, handing files on, time limits and retries). Everything
// else is called on the owner's thread as well, except that the stored-file
// procedure runs inside FileCliUpdate. Time comes from the runtime's clock
// (base/rtl/core/clock.h).
//
// The work: connect to the server (its own enciphered connection, the key
// agreement of the message connection with the same server record), greet
// it, fetch its manifest once, then for every file asked for compare the
// manifest's entry with what the archive holds (same stored bytes, extra
// bytes and CRC: up to date, nothing to do) and fetch the rest, a bounded
// window of requests outstanding. Each file that arrives is checked (size,
// CRC, SHA-256, trailer) and stored on the client's archive writer thread,
// the only writer of the archive, which commits after each small group of
// files; a file counts as done once its commit completed. A refused file is
// never stored: it is fetched again after a back-off that doubles each time,
// up to a bounded number of tries, and then counts as a failure while the
// rest go on. A server that sends nothing for the stall time while it owes
// an answer, or less than the least bytes in a rate window while it owes one
// all that window, sends more than it announced, breaks the protocol or drops the
// connection costs the file it was sending a try; the connection is dropped
// and opened again after a back-off.
//
// The manifest is fetched once per client (at the first update, whether or
// not anything is queued yet): a server's later changes reach the next
// client. While the client lives the archive's auto-commit is off and only
// its writer writes the archive.
//
// The manifest comes signed by the release key (fcproto.h); one whose
// signature does not check is refused (logged) and nothing of it is used.
// The program image the manifest may offer is fetched on demand, checked
// against the manifest's SHA-256 and the release key's signature of the
// image, and only then handed to the caller, who gives it to the
// self-updater (OsPatchApply checks the digest again).
#pragma once

#include "base/crypt/cptapi.h"
#include "base/rtl/file.h"

#include <cstdint>

constexpr uint16_t FILE_CLI_DEFAULT_PORT = 6113;

// Defaults of the configuration's limits (a 0 there takes them).
constexpr uint32_t FILE_CLI_CONNECT_TIMEOUT_MS = 20000; // lookup, connect, key agreement and greeting
constexpr uint32_t FILE_CLI_STALL_TIMEOUT_MS = 30000;   // no byte while an answer is owed
// Bytes a server that owes an answer sends in every rate window at least: a
// server that drips a byte now and then keeps the stall time satisfied, never
// this.
constexpr uint32_t FILE_CLI_RATE_WINDOW_MS = 60000;
constexpr uint32_t FILE_CLI_MIN_RATE_BYTES = 16384;
constexpr uint32_t FILE_CLI_RETRY_BASE_MS = 1000; // the first back-off; each further try doubles it
constexpr uint32_t FILE_CLI_RETRY_MAX_MS = 60000; // the longest back-off
constexpr uint32_t FILE_CLI_MAX_TRIES = 5;        // tries of one file; failed connects in a row
constexpr uint32_t FILE_CLI_WINDOW = 8;           // requests outstanding
constexpr uint32_t FILE_CLI_COMMIT_FILES = 64;    // files per commit at most
// Bounds of the configuration.
constexpr uint32_t FILE_CLI_WINDOW_MAX = 64;
constexpr uint32_t FILE_CLI_MAX_TRIES_LIMIT = 100;
constexpr uint32_t FILE_CLI_COMMIT_FILES_MAX = 4096;
// Characters of the host text, terminator included.
constexpr uint32_t FILE_CLI_HOST_CHARS = 160;
// The most file ids waiting for the manifest; more are refused (logged).
constexpr uint32_t FILE_CLI_QUEUE_MAX = 1000000;

struct FileCli;

// The release key: the public key whose signatures a manifest and a program
// image must carry. A setting with a built-in default; null brings the
// default back. The key's bytes must outlive the setting. Set before clients
// are made, from one thread.
const CryptRsaKey& FileCliGetDefaultReleaseKey();
void FileCliSetReleaseKey(const CryptRsaKey* key);
const CryptRsaKey& FileCliGetReleaseKey();
// Whether signature is the release key's signature of data; a failure is
// logged, naming what was signed.
bool FileCliCheckSignature(const void* data, uint32_t bytes, const uint8_t signature[],
                           uint32_t signatureBytes, const char what[]);

// A file (a stream of an archive file) whose commit completed.
using FileCliStoredProc = void (*)(void* param, FileId fileId, uint8_t stream);

struct FileCliConfig {
    // "host[:port]": a dotted address or a name looked up at each connect;
    // without a port FILE_CLI_DEFAULT_PORT. Copied.
    const char16_t* host = nullptr;
    // Open with FILE_OPEN_READ | FILE_OPEN_WRITE; the client keeps a
    // reference of its own. Only the client writes it while the client lives.
    HArchive archive = nullptr;
    uint32_t build = 0; // the program's build, sent in the greeting
    uint32_t connectTimeoutMs = 0;
    uint32_t stallTimeoutMs = 0;
    uint32_t rateWindowMs = 0;
    uint32_t minRateBytes = 0;
    uint32_t retryBaseMs = 0;
    uint32_t retryMaxMs = 0;
    uint32_t maxTries = 0;
    uint32_t window = 0;
    uint32_t commitFiles = 0;
    // Optional: called inside FileCliUpdate for each file of a completed
    // commit, in the order they were stored.
    FileCliStoredProc storedProc = nullptr;
    void* storedParam = nullptr;
};

// Null when the host text is empty, too long or has a bad port (logged).
// The connection starts at the first update; the manifest is fetched then.
FileCli* FileCliCreate(const FileCliConfig& config);
// Closes the connection and stops the writer once its current commit is
// done: files it had not stored yet are dropped (a next run fetches them).
// Null is allowed.
void FileCliDestroy(FileCli* cli);
// One step of the work; never blocks.
void FileCliUpdate(FileCli* cli);

// Queueing -----------------------------------------------------------------

enum : uint32_t {
    FILE_CLI_QUEUE_FIRST = 1, // ahead of the files queued without it
};

// Every stream the manifest lists for these ids, unless up to date. Ids
// queued before the manifest is ready wait for it; an id the manifest lacks
// counts as a failure, one queued already (waiting, in flight or being
// stored) is not queued twice.
void FileCliQueue(FileCli* cli, const FileId ids[], uint32_t count, uint32_t flags);
// Every entry marked required (the patch at start) / part of the loading
// screen's set.
void FileCliQueueRequired(FileCli* cli, uint32_t flags);
void FileCliQueueLoading(FileCli* cli, uint32_t flags);
// Forgets every queued file and the requests outstanding (the connection is
// dropped); files already handed to the writer are still stored. The
// counters start again from zero. The manifest is kept.
void FileCliCancelAll(FileCli* cli);
// Paused: no new request goes out (those outstanding complete). A pause does
// not count against the time limits.
void FileCliSetPaused(FileCli* cli, bool paused);

// Progress -----------------------------------------------------------------

enum FileCliPhase : uint32_t {
    FILE_CLI_PHASE_IDLE,        // nothing to do
    FILE_CLI_PHASE_CONNECTING,  // lookup, connect, key agreement, greeting
    FILE_CLI_PHASE_MANIFEST,    // fetching the manifest
    FILE_CLI_PHASE_CHECKING,    // comparing queued entries with the archive
    FILE_CLI_PHASE_DOWNLOADING, // fetching and storing files
    FILE_CLI_PHASE_RETRY_WAIT,  // a back-off before connecting again
    FILE_CLI_PHASE_PAUSED,
    FILE_CLI_PHASES,
};

struct FileCliProgress {
    uint32_t phase = FILE_CLI_PHASE_IDLE;
    // Stored bytes of the files to fetch since the last cancel: those done
    // plus what arrived of those in flight (a failed try gives its bytes
    // back). Files found up to date do not count.
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    uint32_t filesDone = 0; // committed
    uint32_t filesLeft = 0; // waiting, in flight or being stored
    uint32_t failures = 0;  // given up (tries spent, not in the manifest, refused by the archive)
    bool manifestReady = false;
    // The manifest could not be had within the tries (a later queue call
    // tries again); every file waiting for it failed.
    bool manifestFailed = false;
};

void FileCliGetProgress(const FileCli* cli, FileCliProgress* progress);
// Nothing queued, in flight or uncommitted, and the manifest ready or given
// up: what was asked for so far has come to an end.
bool FileCliIsIdle(const FileCli* cli);

// The program image --------------------------------------------------------

// False until the manifest is ready, and when it offers no program; else its
// bytes and SHA-256.
bool FileCliGetProgramInfo(const FileCli* cli, uint32_t* bytes, uint8_t sha256[32]);
// Fetches the offered program (tries and back-off as for files).
void FileCliFetchProgram(FileCli* cli);

enum FileCliProgramState : uint32_t {
    FILE_CLI_PROGRAM_NONE,     // not asked for
    FILE_CLI_PROGRAM_FETCHING, // asked for (waits for the manifest)
    FILE_CLI_PROGRAM_READY,    // the image matched the manifest's digest
    FILE_CLI_PROGRAM_FAILED,   // not offered, or the tries were spent
};

// The state; when ready, the image, which the client keeps until it is
// destroyed.
FileCliProgramState FileCliGetProgram(const FileCli* cli, const uint8_t** image, uint32_t* bytes);
