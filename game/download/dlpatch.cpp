// The patch at start and the service's life.
#include "game/download/dlpatch.h"

#include "game/download/dlint.h"
#include "game/download/dlseam.h"

#include "engine/event/evtapi.h"
#include "net/filecli/filecli.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/osupdate.h"
#include "base/os/path.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// Between two steps of the patch's client: the socket has time to fill.
constexpr uint32_t PATCH_POLL_MS = 1;

// The patch's client, until the service takes it.
FileCli* s_client;

// What ends the patch before its work is done: its deadline, or a stop
// request, which it takes (the program ends on it).
struct PatchEnd {
    uint32_t startMs = 0;
    uint32_t limitMs = 0;
    bool stopped = false;
    bool late = false;
};
PatchEnd s_end;
// The tests' limits for the client (null: the defaults).
const FileCliConfig* s_clientLimits;

// What the patch watches to tell a moving download from a stalled one.
struct PatchWatch {
    uint32_t startMs;
    uint32_t lastMoveMs;
    uint32_t lastLogMs;
    uint64_t lastBytes;
    uint32_t lastFiles;
};

void StartWatch(PatchWatch* watch) {
    watch->startMs = TimeGetMs();
    watch->lastMoveMs = watch->startMs;
    watch->lastLogMs = watch->startMs;
    watch->lastBytes = 0;
    watch->lastFiles = 0;
}

// False once nothing moved for the limit.
bool IsMoving(PatchWatch* watch, const FileCliProgress& progress, uint32_t limitMs) {
    const uint32_t nowMs = TimeGetMs();
    if (progress.bytesDone != watch->lastBytes || progress.filesDone != watch->lastFiles) {
        watch->lastBytes = progress.bytesDone;
        watch->lastFiles = progress.filesDone;
        watch->lastMoveMs = nowMs;
    }
    return nowMs - watch->lastMoveMs < limitMs;
}

void LogProgress(const FileCliProgress& progress) {
    LogPrintA(1, "Patch: %u files of %u, %llu KB of %llu KB, %u failed", progress.filesDone,
              progress.filesDone + progress.filesLeft, (unsigned long long)(progress.bytesDone >> 10),
              (unsigned long long)(progress.bytesTotal >> 10), progress.failures);
}

// One step of the client; false when the patch must end now: a stop was
// asked for, or its deadline passed (logged once).
bool StepClient(FileCli* cli) {
    FileCliUpdate(cli);
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    IDownloadPatchWindowUpdate(progress);
    ExeYield(PATCH_POLL_MS);
    if (!s_end.stopped && ExeStopRequestTake()) {
        s_end.stopped = true;
        LogPrintA(1, "Patch: a stop was asked for: the patch ends");
    }
    if (!s_end.late && TimeGetMs() - s_end.startMs >= s_end.limitMs) {
        s_end.late = true;
        LogPrintA(2, "Patch: not done within %u ms", s_end.limitMs);
        LogProgress(progress);
    }
    return !s_end.stopped && !s_end.late;
}

// Steps the client until its manifest is ready; false when it was given up
// or did not come within the limit.
bool WaitForManifest(FileCli* cli, uint32_t limitMs) {
    const uint32_t startMs = TimeGetMs();
    for (;;) {
        if (!StepClient(cli))
            return false;
        FileCliProgress progress;
        FileCliGetProgress(cli, &progress);
        if (progress.manifestReady)
            return true;
        if (progress.manifestFailed) {
            LogPrintA(2, "Patch: the file server's manifest could not be had");
            return false;
        }
        if (TimeGetMs() - startMs >= limitMs) {
            LogPrintA(2, "Patch: no manifest from the file server within %u ms", limitMs);
            return false;
        }
    }
}

// The SHA-256 of a whole file; false (logged) when it cannot be read.
bool HashFile(const char16_t path[], uint8_t digest[CRYPT_SHA256_DIGEST_BYTES]) {
    uint32_t error = 0;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        LogPrint(2, u"Patch: cannot read the program file %s (error %u)", path, error);
        return false;
    }
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const bool read = bytes != 0;
    if (read)
        CryptHash(CRYPT_ALGORITHM_SHA256, digest, bytes, data);
    else
        LogPrint(2, u"Patch: cannot read the program file %s", path);
    FileUnlock(file, data);
    FileClose(file);
    return read;
}

// Whether the manifest offers a program other than the one on disk. A
// program file that cannot be read is not replaced: the update would be a
// guess.
bool IsProgramOffered(FileCli* cli, const char16_t programPath[]) {
    uint32_t bytes = 0;
    uint8_t offered[CRYPT_SHA256_DIGEST_BYTES];
    if (!FileCliGetProgramInfo(cli, &bytes, offered))
        return false;
    char16_t path[OS_MAX_PATH];
    if (programPath && *programPath)
        StrCopy(path, programPath, OS_MAX_PATH);
    else if (!PathGetProgramFile(path, OS_MAX_PATH))
        return false;
    uint8_t current[CRYPT_SHA256_DIGEST_BYTES];
    if (!HashFile(path, current))
        return false;
    if (!memcmp(current, offered, sizeof(current)))
        return false;
    if (OsPatchIsMarkedBad(path, offered)) {
        LogPrintA(2, "Patch: the offered program could not be started before; this one runs on");
        return false;
    }
    return true;
}

// Fetches the offered program and hands it to the self-updater, which
// checks its digest once more and starts it: true only when a test's launch
// returned. A program that cannot be had leaves this one running.
bool UpdateProgram(FileCli* cli, const DownloadPatchConfig& config, uint32_t stallLimitMs) {
    uint32_t offeredBytes = 0;
    uint8_t sha256[CRYPT_SHA256_DIGEST_BYTES];
    if (!FileCliGetProgramInfo(cli, &offeredBytes, sha256))
        return false;
    LogPrintA(1, "Patch: the file server offers a newer program of %u bytes", offeredBytes);
    FileCliFetchProgram(cli);
    PatchWatch watch;
    StartWatch(&watch);
    const uint8_t* image = nullptr;
    uint32_t bytes = 0;
    for (;;) {
        if (!StepClient(cli))
            return false;
        const FileCliProgramState state = FileCliGetProgram(cli, &image, &bytes);
        if (state == FILE_CLI_PROGRAM_READY)
            break;
        if (state != FILE_CLI_PROGRAM_FETCHING) {
            LogPrintA(2, "Patch: the newer program could not be had; this one runs on");
            return false;
        }
        FileCliProgress progress;
        FileCliGetProgress(cli, &progress);
        if (!IsMoving(&watch, progress, stallLimitMs)) {
            LogPrintA(2, "Patch: the newer program stalled; this one runs on");
            return false;
        }
    }
    if (!OsPatchApply(image, bytes, config.program, sha256, true)) {
        LogPrintA(2, "Patch: the newer program could not be applied; this one runs on");
        return false;
    }
    return true;
}

// Fetches every required file; false when the patch gave up on some.
DownloadPatchResult FetchRequired(FileCli* cli, uint32_t stallLimitMs) {
    FileCliQueueRequired(cli, 0);
    PatchWatch watch;
    StartWatch(&watch);
    FileCliProgress progress;
    for (;;) {
        if (!StepClient(cli)) {
            // The service's client must not go on with the patch's queue.
            FileCliCancelAll(cli);
            return DOWNLOAD_PATCH_INCOMPLETE;
        }
        FileCliGetProgress(cli, &progress);
        if (FileCliIsIdle(cli))
            break;
        if (!IsMoving(&watch, progress, stallLimitMs)) {
            LogPrintA(2, "Patch: nothing moved for %u ms: the game starts with what the archive holds",
                      stallLimitMs);
            LogProgress(progress);
            // The service's client must not go on with the patch's queue.
            FileCliCancelAll(cli);
            return DOWNLOAD_PATCH_INCOMPLETE;
        }
        if (TimeGetMs() - watch.lastLogMs >= DOWNLOAD_PATCH_LOG_INTERVAL_MS) {
            watch.lastLogMs = TimeGetMs();
            LogProgress(progress);
        }
    }
    LogProgress(progress);
    return progress.failures ? DOWNLOAD_PATCH_INCOMPLETE : DOWNLOAD_PATCH_CURRENT;
}

// The patch with the file server the configuration names.
DownloadPatchResult PatchArchive(const DownloadPatchConfig& config) {
    FileCliConfig clientConfig;
    if (s_clientLimits)
        clientConfig = *s_clientLimits;
    clientConfig.host = config.fileServer;
    clientConfig.archive = config.archive;
    clientConfig.build = ProductGetBuild();
    clientConfig.storedProc = IDownloadExpandStoredModel;
    clientConfig.storedParam = config.archive;
    s_client = FileCliCreate(clientConfig);
    if (!s_client)
        return DOWNLOAD_PATCH_OFFLINE;
    LogPrint(1, u"Patch: the file server is %s", config.fileServer);
    const uint32_t connectLimitMs =
        config.connectLimitMs ? config.connectLimitMs : DOWNLOAD_PATCH_CONNECT_LIMIT_MS;
    const uint32_t stallLimitMs = config.stallLimitMs ? config.stallLimitMs : DOWNLOAD_PATCH_STALL_LIMIT_MS;
    s_end = PatchEnd();
    s_end.startMs = TimeGetMs();
    s_end.limitMs = config.totalLimitMs ? config.totalLimitMs : DOWNLOAD_PATCH_TOTAL_LIMIT_MS;
    if (!WaitForManifest(s_client, connectLimitMs)) {
        LogPrintA(2, "Patch: the game starts with what the archive holds");
        return DOWNLOAD_PATCH_OFFLINE;
    }
    // A newer program patches the archive itself, by its own rules.
    if (IsProgramOffered(s_client, config.program) && UpdateProgram(s_client, config, stallLimitMs))
        return DOWNLOAD_PATCH_UPDATED;
    return FetchRequired(s_client, stallLimitMs);
}

void OnStepBegin(const EventHdr&, const void*) {
    IDownloadStep();
}

} // namespace

void IDownloadPatchSetClientLimits(const FileCliConfig* limits) {
    s_clientLimits = limits;
}

DownloadPatchResult DownloadPatchArchive(const DownloadPatchConfig& config) {
    ASSERT(!s_client);
    if (!config.fileServer || !*config.fileServer)
        return DOWNLOAD_PATCH_NONE;
    ASSERT(config.archive);
    IDownloadPatchWindowOpen(config.fileServer, config.stringFiles);
    DownloadPatchResult result = PatchArchive(config);
    if (s_end.stopped)
        result = DOWNLOAD_PATCH_STOPPED;
    IDownloadPatchWindowClose(result != DOWNLOAD_PATCH_OFFLINE);
    return result;
}

bool IDownloadAdoptPatchClient() {
    if (!s_client)
        return false;
    IDownloadSetClient(IDownloadCreateFileClient(s_client));
    s_client = nullptr;
    return true;
}

void DownloadStart() {
    if (IDownloadAdoptPatchClient())
        EventRegister(EVENT_STEP_BEGIN, OnStepBegin, 2);
}

void DownloadStop() {
    IDownloadSetClient(nullptr);
    FileCliDestroy(s_client);
    s_client = nullptr;
}
