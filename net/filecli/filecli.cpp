// The file client's interface: configuration, what is queued and how each
// manifest entry goes (compared with the archive, fetched, handed to the
// writer, committed, retried or given up), and the progress.
//
// Every entry asked for is in exactly one state (filecliint.h) and, while
// it waits for anything, in exactly one queue of that state, so nothing is
// fetched twice at once and a cancel or a give-up clears whole queues.
// Tries are bounded per file; the back-off doubles from the configured base
// up to its maximum.
#include "net/filecli/filecliint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <utility>

namespace {

uint32_t IOrDefault(uint32_t value, uint32_t fallback) {
    return value ? value : fallback;
}

uint32_t IAtMost(uint32_t value, uint32_t limit) {
    return value < limit ? value : limit;
}

// "host[:port]" with a port of 1-65535 when there is one.
bool IsHostTextValid(const char16_t host[]) {
    const unsigned length = StrLen(host);
    if (!length || length >= FILE_CLI_HOST_CHARS)
        return false;
    const char16_t* colon = nullptr;
    for (const char16_t* at = host; *at; ++at) {
        if (*at == u':')
            colon = at;
    }
    if (!colon)
        return true;
    if (colon == host || !colon[1])
        return false;
    uint32_t port = 0;
    for (const char16_t* digit = colon + 1; *digit; ++digit) {
        if (*digit < u'0' || *digit > u'9')
            return false;
        port = port * 10 + (uint32_t)(*digit - u'0');
        if (port > 65535)
            return false;
    }
    return port != 0;
}

const FcManifestEntry& IEntry(const FileCli* cli, uint32_t index) {
    return cli->manifest.entries[index];
}

// The first entry of fileId or later.
uint32_t ILowerBound(const FcManifest& manifest, FileId fileId) {
    uint32_t low = 0;
    uint32_t high = manifest.entries.Count();
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (manifest.entries[mid].fileId < fileId)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The entry is asked for: it is compared with the archive unless it is on
// its way already.
void IQueueEntry(FileCli* cli, uint32_t index, uint32_t flags) {
    const uint8_t state = cli->entryState[index];
    if (state != FILE_CLI_ENTRY_NONE && state != FILE_CLI_ENTRY_DONE && state != FILE_CLI_ENTRY_FAILED)
        return;
    cli->entryState[index] = FILE_CLI_ENTRY_CHECKING;
    cli->entryTries[index] = 0;
    cli->checkQueue.Push(FileCliQueued{index, flags});
}

void IQueueId(FileCli* cli, FileId fileId, uint32_t flags) {
    uint32_t index = ILowerBound(cli->manifest, fileId);
    if (index >= cli->manifest.entries.Count() || IEntry(cli, index).fileId != fileId) {
        LogPrintA(1, "FileCli: file 0x%x is not on the server", fileId);
        ++cli->failures;
        return;
    }
    for (; index < cli->manifest.entries.Count() && IEntry(cli, index).fileId == fileId; ++index)
        IQueueEntry(cli, index, flags);
}

void IQueueFlagged(FileCli* cli, uint32_t entryFlags, uint32_t flags) {
    for (uint32_t index = 0; index < cli->manifest.entries.Count(); ++index) {
        if (IEntry(cli, index).flags & entryFlags)
            IQueueEntry(cli, index, flags);
    }
}

// A counted entry leaves the progress's files left: done or failed.
void IUncount(FileCli* cli, uint32_t index) {
    if (!cli->entryCounted[index])
        return;
    cli->entryCounted[index] = 0;
    ASSERT(cli->filesCounted);
    --cli->filesCounted;
}

void IFailEntry(FileCli* cli, uint32_t index) {
    LogPrintA(2, "FileCli: file 0x%x stream 0x%x could not be had", IEntry(cli, index).fileId,
              IEntry(cli, index).stream);
    cli->entryState[index] = FILE_CLI_ENTRY_FAILED;
    if (cli->entryCounted[index])
        cli->bytesTotal -= IEntry(cli, index).storedBytes;
    IUncount(cli, index);
    ++cli->failures;
}

void ICountProgram(FileCli* cli) {
    cli->programCounted = true;
    cli->bytesTotal += cli->manifest.programBytes;
}

void IFailProgram(FileCli* cli) {
    LogPrintA(2, "FileCli: the program image could not be had");
    cli->program = FILE_CLI_PROG_FAILED;
    if (cli->programCounted)
        cli->bytesTotal -= cli->manifest.programBytes;
    cli->programCounted = false;
}

// Compares queued entries with what the archive holds: the same stored
// bytes, extra bytes and CRC are up to date.
void ICheckStep(FileCli* cli) {
    for (uint32_t step = 0; step < FILE_CLI_CHECK_STEP && cli->checkQueue.Count(); ++step) {
        const FileCliQueued queued = cli->checkQueue.Pop();
        const FcManifestEntry& entry = IEntry(cli, queued.index);
        ASSERT(cli->entryState[queued.index] == FILE_CLI_ENTRY_CHECKING);
        FileStoredInfo info;
        if (FileGetStoredInfo(cli->archive, entry.fileId, entry.stream, &info) &&
            info.storedBytes == entry.storedBytes && info.extraBytes == entry.extraBytes &&
            info.crc == entry.crc) {
            cli->entryState[queued.index] = FILE_CLI_ENTRY_DONE;
            continue;
        }
        cli->entryState[queued.index] = FILE_CLI_ENTRY_WANTED;
        if (!cli->entryCounted[queued.index]) {
            cli->entryCounted[queued.index] = 1;
            ++cli->filesCounted;
            cli->bytesTotal += entry.storedBytes;
        }
        (queued.value & FILE_CLI_QUEUE_FIRST ? cli->urgent : cli->normal).Push(queued.index);
    }
}

void IMoveDueRetries(FileCli* cli) {
    for (uint32_t at = 0; at < cli->retries.Count();) {
        const FileCliQueued queued = cli->retries[at];
        if ((int32_t)(cli->nowMs - queued.value) < 0) {
            ++at;
            continue;
        }
        ASSERT(cli->entryState[queued.index] == FILE_CLI_ENTRY_RETRY);
        cli->entryState[queued.index] = FILE_CLI_ENTRY_WANTED;
        cli->requeue.Push(queued.index);
        cli->retries.RemoveAt(at);
    }
    if (cli->program == FILE_CLI_PROG_RETRY && (int32_t)(cli->nowMs - cli->programRetryMs) >= 0)
        cli->program = FILE_CLI_PROG_WANTED;
}

void IOnFileResult(FileCli* cli, FileCliResult* result) {
    const uint32_t index = result->token;
    ASSERT(index < cli->manifest.entries.Count());
    ASSERT(cli->entryState[index] == FILE_CLI_ENTRY_WRITING);
    switch (result->kind) {
    case FILE_CLI_RESULT_COMMITTED:
        cli->entryState[index] = FILE_CLI_ENTRY_DONE;
        if (cli->entryCounted[index])
            ++cli->filesDone;
        IUncount(cli, index);
        if (cli->storedProc)
            cli->storedProc(cli->storedParam, result->fileId, result->stream);
        break;
    case FILE_CLI_RESULT_REFUSED:
        if (cli->entryCounted[index])
            cli->bytesDone -= IEntry(cli, index).storedBytes;
        IFileCliFailTry(cli, {FC_KIND_FILE, index});
        break;
    case FILE_CLI_RESULT_LOST:
        // The archive cannot be written: fetching again would not help.
        if (cli->entryCounted[index])
            cli->bytesDone -= IEntry(cli, index).storedBytes;
        IFailEntry(cli, index);
        break;
    default:
        ASSERT(!"No valid case for switch variable 'result->kind'");
    }
}

void IOnProgramResult(FileCli* cli, FileCliResult* result) {
    ASSERT(cli->program == FILE_CLI_PROG_CHECKING);
    if (cli->programDropped) {
        cli->programDropped = false;
        cli->program = FILE_CLI_PROG_NONE;
        return;
    }
    if (result->kind == FILE_CLI_RESULT_PROGRAM) {
        // The image matched the signed manifest's digest; its own signature
        // is what the self-updater's trust rests on. Another try would bring
        // the same image.
        if (!FileCliCheckSignature(result->data.Data(), result->data.Count(), cli->programSignature.Data(),
                                   cli->programSignature.Count(), "program image")) {
            IFailProgram(cli);
            return;
        }
        cli->programImage = std::move(result->data);
        cli->program = FILE_CLI_PROG_READY;
        return;
    }
    if (cli->programCounted)
        cli->bytesDone -= cli->manifest.programBytes;
    IFileCliFailTry(cli, {FC_KIND_PROGRAM, 0});
}

void ITakeResults(FileCli* cli) {
    IFileCliWriterTake(cli->writer, &cli->results);
    // A stored procedure may queue more: the results are taken first.
    TArray<FileCliResult> results = std::move(cli->results);
    cli->results = TArray<FileCliResult>();
    for (FileCliResult& result : results) {
        if (result.fileId)
            IOnFileResult(cli, &result);
        else
            IOnProgramResult(cli, &result);
    }
}

// The writer commits what it stored once no file is on its way (or after a
// delay while files keep coming), so that every file is reported soon.
void IFlushWriter(FileCli* cli) {
    if (!cli->handedSinceFlush)
        return;
    const bool quiet = !cli->outstandingFiles;
    if (!quiet && cli->nowMs - cli->firstHandedMs < FILE_CLI_COMMIT_DELAY_MS)
        return;
    IFileCliWriterFlush(cli->writer);
    cli->handedSinceFlush = 0;
}

// The manifest made ready what waited for it.
void IApplyWaiting(FileCli* cli) {
    TArray<FileId> ids = std::move(cli->waitingIds);
    TArray<uint32_t> flags = std::move(cli->waitingFlags);
    cli->waitingIds = TArray<FileId>();
    cli->waitingFlags = TArray<uint32_t>();
    if (cli->waitingEntryFlags)
        IQueueFlagged(cli, cli->waitingEntryFlags, cli->waitingEntryQueueFlags);
    cli->waitingEntryFlags = 0;
    cli->waitingEntryQueueFlags = 0;
    for (uint32_t at = 0; at < ids.Count(); ++at)
        IQueueId(cli, ids[at], flags[at]);
    if (cli->program == FILE_CLI_PROG_WANTED) {
        if (!cli->manifest.programBytes)
            cli->program = FILE_CLI_PROG_FAILED;
        else
            ICountProgram(cli);
    }
}

bool IsProgramBusy(const FileCli* cli) {
    return cli->program == FILE_CLI_PROG_WANTED || cli->program == FILE_CLI_PROG_RETRY ||
           cli->program == FILE_CLI_PROG_REQUESTED || cli->program == FILE_CLI_PROG_CHECKING;
}

uint32_t IFilesLeft(const FileCli* cli) {
    return cli->filesCounted + cli->checkQueue.Count() + cli->waitingIds.Count();
}

uint32_t IPhase(const FileCli* cli) {
    if (FileCliIsIdle(cli))
        return FILE_CLI_PHASE_IDLE;
    if (cli->paused)
        return FILE_CLI_PHASE_PAUSED;
    switch (cli->conn) {
    case FILE_CLI_CONN_BACKOFF:
        return FILE_CLI_PHASE_RETRY_WAIT;
    case FILE_CLI_CONN_LOOKUP:
    case FILE_CLI_CONN_CONNECT:
    case FILE_CLI_CONN_HELLO:
        return FILE_CLI_PHASE_CONNECTING;
    default:
        break;
    }
    if (!cli->manifestReady)
        return FILE_CLI_PHASE_MANIFEST;
    if (cli->checkQueue.Count())
        return FILE_CLI_PHASE_CHECKING;
    return FILE_CLI_PHASE_DOWNLOADING;
}

// No manifest to be had: what waits for it fails.
void IFailManifest(FileCli* cli) {
    cli->manifestFailed = true;
    cli->failures += cli->waitingIds.Count();
    cli->waitingIds.Clear();
    cli->waitingFlags.Clear();
    cli->waitingEntryFlags = 0;
    if (IsProgramBusy(cli))
        cli->program = FILE_CLI_PROG_FAILED;
}

// A later queue call after the manifest could not be had tries again.
void IRetryManifest(FileCli* cli) {
    if (!cli->manifestFailed)
        return;
    cli->manifestFailed = false;
    cli->connFailures = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Shared with the connection

bool IFileCliHasWork(const FileCli* cli) {
    if (!cli->manifestReady)
        return !cli->manifestFailed;
    return cli->program == FILE_CLI_PROG_WANTED || cli->requeue.Count() || cli->urgent.Count() ||
           cli->normal.Count();
}

uint32_t IFileCliBackoff(const FileCli* cli, uint32_t tries) {
    uint64_t delay = cli->retryBaseMs;
    for (uint32_t step = 1; step < tries && delay < cli->retryMaxMs; ++step)
        delay *= 2;
    return delay < cli->retryMaxMs ? (uint32_t)delay : cli->retryMaxMs;
}

void IFileCliOnManifest(FileCli* cli, TArray<uint8_t>* bytes) {
    FcSignedManifest parts;
    FcError error = FcSignedManifestSplit(bytes->Data(), bytes->Count(), &parts);
    if (error) {
        LogPrintA(1, "FileCli: the manifest does not decode: %s", FcErrorGetText(error));
        cli->broken = true;
        return;
    }
    // Nothing of a manifest is read before its signature checks. Another
    // connection would bring the same manifest: the client gives up on it.
    if (!FileCliCheckSignature(parts.manifest, parts.signedBytes, parts.signature, parts.signatureBytes,
                               "manifest")) {
        IFailManifest(cli);
        return;
    }
    error = FcManifestDecode(parts.manifest, parts.manifestBytes, &cli->manifest);
    if (error) {
        LogPrintA(1, "FileCli: the manifest does not decode: %s", FcErrorGetText(error));
        cli->broken = true;
        return;
    }
    cli->programSignature.Assign(parts.programSignature, parts.programSignatureBytes);
    const uint32_t count = cli->manifest.entries.Count();
    LogPrintA(0, "FileCli: the manifest lists %u files", count);
    cli->entryState.SetCount(count);
    cli->entryState.Zero(0, count);
    cli->entryTries.SetCount(count);
    cli->entryTries.Zero(0, count);
    cli->entryCounted.SetCount(count);
    cli->entryCounted.Zero(0, count);
    cli->manifestReady = true;
    cli->connFailures = 0;
    IApplyWaiting(cli);
}

void IFileCliFailTry(FileCli* cli, const FileCliRequest& request) {
    if (request.kind == FC_KIND_PROGRAM) {
        if (++cli->programTries >= cli->maxTries) {
            IFailProgram(cli);
            return;
        }
        cli->program = FILE_CLI_PROG_RETRY;
        cli->programRetryMs = cli->nowMs + IFileCliBackoff(cli, cli->programTries);
        return;
    }
    ASSERT(request.kind == FC_KIND_FILE);
    const uint32_t index = request.index;
    if (++cli->entryTries[index] >= cli->maxTries) {
        IFailEntry(cli, index);
        return;
    }
    cli->entryState[index] = FILE_CLI_ENTRY_RETRY;
    cli->retries.Add(FileCliQueued{index, cli->nowMs + IFileCliBackoff(cli, cli->entryTries[index])});
}

void IFileCliHandOver(FileCli* cli, const FileCliRequest& request, TArray<uint8_t>* bytes) {
    FileCliJob job;
    job.data = std::move(*bytes);
    if (request.kind == FC_KIND_PROGRAM) {
        job.kind = FILE_CLI_JOB_PROGRAM;
        job.expect.storedBytes = cli->manifest.programBytes;
        memcpy(job.expect.sha256, cli->manifest.programSha256, sizeof(job.expect.sha256));
        cli->program = FILE_CLI_PROG_CHECKING;
    } else {
        ASSERT(request.kind == FC_KIND_FILE);
        job.kind = FILE_CLI_JOB_FILE;
        job.token = request.index;
        job.expect = IEntry(cli, request.index);
        cli->entryState[request.index] = FILE_CLI_ENTRY_WRITING;
        if (!cli->handedSinceFlush++)
            cli->firstHandedMs = cli->nowMs;
    }
    IFileCliWriterPut(cli->writer, std::move(job));
}

void IFileCliRequeue(FileCli* cli, const FileCliRequest& request) {
    if (request.kind == FC_KIND_PROGRAM) {
        cli->program = FILE_CLI_PROG_WANTED;
        return;
    }
    ASSERT(request.kind == FC_KIND_FILE);
    ASSERT(cli->entryState[request.index] == FILE_CLI_ENTRY_REQUESTED);
    cli->entryState[request.index] = FILE_CLI_ENTRY_WANTED;
    cli->requeue.Push(request.index);
}

void IFileCliGiveUp(FileCli* cli) {
    LogPrintA(2, "FileCli: the file server cannot be reached; the files asked for are given up");
    cli->connFailures = 0;
    cli->conn = FILE_CLI_CONN_NONE;
    if (!cli->manifestReady) {
        IFailManifest(cli);
        return;
    }
    TFifo<uint32_t>* const queues[] = {&cli->requeue, &cli->urgent, &cli->normal};
    for (TFifo<uint32_t>* queue : queues) {
        while (queue->Count())
            IFailEntry(cli, queue->Pop());
    }
    for (const FileCliQueued& queued : cli->retries)
        IFailEntry(cli, queued.index);
    cli->retries.Clear();
    if (cli->program == FILE_CLI_PROG_WANTED || cli->program == FILE_CLI_PROG_RETRY)
        IFailProgram(cli);
}

// ---------------------------------------------------------------------------
// Interface

FileCli* FileCliCreate(const FileCliConfig& config) {
    ASSERT(config.archive);
    if (!config.host || !IsHostTextValid(config.host)) {
        LogPrintA(2, "FileCli: no valid file server (host[:port])");
        return nullptr;
    }
    FileCli* const cli = new FileCli;
    StrCopy(cli->host, config.host, FILE_CLI_HOST_CHARS);
    cli->numeric = AddrFromString(&cli->addr, cli->host, FILE_CLI_DEFAULT_PORT);
    cli->archive = (HArchive)HandleDuplicate((HHandle)config.archive);
    cli->build = config.build;
    cli->connectTimeoutMs = IOrDefault(config.connectTimeoutMs, FILE_CLI_CONNECT_TIMEOUT_MS);
    cli->stallTimeoutMs = IOrDefault(config.stallTimeoutMs, FILE_CLI_STALL_TIMEOUT_MS);
    cli->rateWindowMs = IOrDefault(config.rateWindowMs, FILE_CLI_RATE_WINDOW_MS);
    cli->minRateBytes = IOrDefault(config.minRateBytes, FILE_CLI_MIN_RATE_BYTES);
    cli->retryBaseMs = IOrDefault(config.retryBaseMs, FILE_CLI_RETRY_BASE_MS);
    cli->retryMaxMs = IOrDefault(config.retryMaxMs, FILE_CLI_RETRY_MAX_MS);
    if (cli->retryMaxMs < cli->retryBaseMs)
        cli->retryMaxMs = cli->retryBaseMs;
    cli->maxTries = IAtMost(IOrDefault(config.maxTries, FILE_CLI_MAX_TRIES), FILE_CLI_MAX_TRIES_LIMIT);
    cli->window = IAtMost(IOrDefault(config.window, FILE_CLI_WINDOW), FILE_CLI_WINDOW_MAX);
    cli->storedProc = config.storedProc;
    cli->storedParam = config.storedParam;
    const uint32_t commitFiles =
        IAtMost(IOrDefault(config.commitFiles, FILE_CLI_COMMIT_FILES), FILE_CLI_COMMIT_FILES_MAX);
    cli->writer = IFileCliWriterCreate(cli->archive, commitFiles);
    cli->nowMs = TimeGetMs();
    return cli;
}

void FileCliDestroy(FileCli* cli) {
    if (!cli)
        return;
    IFileCliConnRelease(cli);
    IFileCliWriterDestroy(cli->writer);
    FileCloseArchive(cli->archive);
    delete cli;
}

void FileCliUpdate(FileCli* cli) {
    ASSERT(cli);
    cli->nowMs = TimeGetMs();
    ITakeResults(cli);
    IMoveDueRetries(cli);
    ICheckStep(cli);
    IFileCliConnUpdate(cli);
    IFlushWriter(cli);
}

void IFileCliFeed(FileCli* cli, const uint8_t data[], uint32_t bytes) {
    ASSERT(cli);
    cli->nowMs = TimeGetMs();
    ITakeResults(cli);
    IMoveDueRetries(cli);
    ICheckStep(cli);
    IFileCliConnFeed(cli, data, bytes);
    IFlushWriter(cli);
}

void FileCliQueue(FileCli* cli, const FileId ids[], uint32_t count, uint32_t flags) {
    ASSERT(cli);
    ASSERT(ids || !count);
    if (!count)
        return;
    if (cli->manifestReady) {
        for (uint32_t at = 0; at < count; ++at)
            IQueueId(cli, ids[at], flags);
        return;
    }
    IRetryManifest(cli);
    for (uint32_t at = 0; at < count; ++at) {
        if (cli->waitingIds.Count() >= FILE_CLI_QUEUE_MAX) {
            LogPrintA(2, "FileCli: more than %u files wait for the manifest; the rest are refused",
                      FILE_CLI_QUEUE_MAX);
            cli->failures += count - at;
            return;
        }
        cli->waitingIds.Add(ids[at]);
        cli->waitingFlags.Add(flags);
    }
}

void FileCliQueueRequired(FileCli* cli, uint32_t flags) {
    ASSERT(cli);
    if (cli->manifestReady) {
        IQueueFlagged(cli, FC_ENTRY_REQUIRED, flags);
        return;
    }
    IRetryManifest(cli);
    cli->waitingEntryFlags |= FC_ENTRY_REQUIRED;
    cli->waitingEntryQueueFlags |= flags;
}

void FileCliQueueLoading(FileCli* cli, uint32_t flags) {
    ASSERT(cli);
    if (cli->manifestReady) {
        IQueueFlagged(cli, FC_ENTRY_LOADING, flags);
        return;
    }
    IRetryManifest(cli);
    cli->waitingEntryFlags |= FC_ENTRY_LOADING;
    cli->waitingEntryQueueFlags |= flags;
}

void FileCliCancelAll(FileCli* cli) {
    ASSERT(cli);
    // Requests outstanding would still be answered: the connection goes.
    if (cli->outstanding.Count() || cli->receiving)
        IFileCliConnDrop(cli, false, "cancelled");
    for (uint32_t index = 0; index < cli->entryState.Count(); ++index) {
        uint8_t& state = cli->entryState[index];
        if (state != FILE_CLI_ENTRY_WRITING && state != FILE_CLI_ENTRY_DONE && state != FILE_CLI_ENTRY_FAILED)
            state = FILE_CLI_ENTRY_NONE;
        cli->entryCounted[index] = 0;
    }
    while (cli->checkQueue.Count())
        cli->checkQueue.Pop();
    TFifo<uint32_t>* const queues[] = {&cli->requeue, &cli->urgent, &cli->normal};
    for (TFifo<uint32_t>* queue : queues) {
        while (queue->Count())
            queue->Pop();
    }
    cli->retries.Clear();
    cli->waitingIds.Clear();
    cli->waitingFlags.Clear();
    cli->waitingEntryFlags = 0;
    cli->waitingEntryQueueFlags = 0;
    if (cli->program == FILE_CLI_PROG_WANTED || cli->program == FILE_CLI_PROG_RETRY)
        cli->program = FILE_CLI_PROG_NONE;
    cli->programDropped = cli->program == FILE_CLI_PROG_CHECKING;
    cli->programCounted = false;
    cli->bytesDone = 0;
    cli->bytesTotal = 0;
    cli->filesDone = 0;
    cli->filesCounted = 0;
    cli->failures = 0;
}

void FileCliSetPaused(FileCli* cli, bool paused) {
    ASSERT(cli);
    cli->paused = paused;
}

void FileCliGetProgress(const FileCli* cli, FileCliProgress* progress) {
    ASSERT(cli);
    ASSERT(progress);
    progress->phase = IPhase(cli);
    progress->bytesDone = cli->bytesDone;
    progress->bytesTotal = cli->bytesTotal;
    progress->filesDone = cli->filesDone;
    progress->filesLeft = IFilesLeft(cli);
    progress->failures = cli->failures;
    progress->manifestReady = cli->manifestReady;
    progress->manifestFailed = cli->manifestFailed;
}

bool FileCliIsIdle(const FileCli* cli) {
    ASSERT(cli);
    if (!cli->manifestReady)
        return cli->manifestFailed && !cli->waitingIds.Count();
    return !IFilesLeft(cli) && !cli->outstanding.Count() && !cli->retries.Count() && !cli->requeue.Count() &&
           !cli->urgent.Count() && !cli->normal.Count() && !IsProgramBusy(cli) &&
           !IFileCliWriterPending(cli->writer);
}

bool FileCliGetProgramInfo(const FileCli* cli, uint32_t* bytes, uint8_t sha256[32]) {
    ASSERT(cli);
    ASSERT(bytes && sha256);
    *bytes = 0;
    if (!cli->manifestReady || !cli->manifest.programBytes)
        return false;
    *bytes = cli->manifest.programBytes;
    memcpy(sha256, cli->manifest.programSha256, FC_SHA256_BYTES);
    return true;
}

void FileCliFetchProgram(FileCli* cli) {
    ASSERT(cli);
    // Asked for again while a cancelled image is being checked: it is kept
    // (its bytes came before the counters started again).
    if (cli->programDropped) {
        cli->programDropped = false;
        return;
    }
    if (IsProgramBusy(cli) || cli->program == FILE_CLI_PROG_READY)
        return;
    cli->programTries = 0;
    if (!cli->manifestReady) {
        IRetryManifest(cli);
        cli->program = FILE_CLI_PROG_WANTED;
        return;
    }
    if (!cli->manifest.programBytes) {
        cli->program = FILE_CLI_PROG_FAILED;
        return;
    }
    cli->program = FILE_CLI_PROG_WANTED;
    ICountProgram(cli);
}

FileCliProgramState FileCliGetProgram(const FileCli* cli, const uint8_t** image, uint32_t* bytes) {
    ASSERT(cli);
    if (image)
        *image = nullptr;
    if (bytes)
        *bytes = 0;
    switch (cli->program) {
    case FILE_CLI_PROG_NONE:
        return FILE_CLI_PROGRAM_NONE;
    case FILE_CLI_PROG_READY:
        if (image)
            *image = cli->programImage.Data();
        if (bytes)
            *bytes = cli->programImage.Count();
        return FILE_CLI_PROGRAM_READY;
    case FILE_CLI_PROG_FAILED:
        return FILE_CLI_PROGRAM_FAILED;
    default:
        return FILE_CLI_PROGRAM_FETCHING;
    }
}
