// The download service's client: the file client seen through the seam.
#include "game/download/dlint.h"
#include "game/download/download.h"
#include "game/download/dlseam.h"

#include "net/filecli/filecli.h"

#include "base/os/core/err.h"

namespace {

// Adapts a FileCli to the IDownloadClient interface: most calls pass straight through, while
// progress is translated into the service's states and running totals. CancelAll banks the
// counters that GetProgress later adds back, so the totals survive a cancel. The adapter owns the
// FileCli from construction and destroys it with itself, so whoever hands one over must drop its
// own pointer.
class CDownloadFileClient : public IDownloadClient {
public:
    explicit CDownloadFileClient(FileCli* cli) : m_cli(cli) { ASSERT(cli); }
    ~CDownloadFileClient() override { FileCliDestroy(m_cli); }

    void Update() override { FileCliUpdate(m_cli); }
    void Queue(const uint32_t fileIds[], uint32_t count, uint32_t flags) override {
        FileCliQueue(m_cli, fileIds, count,
                     (flags & DOWNLOAD_FLAG_URGENT) ? (uint32_t)FILE_CLI_QUEUE_FIRST : 0u);
    }
    void QueueLoading() override { FileCliQueueLoading(m_cli, 0); }
    // The client's counters start again at a cancel; the service's run on.
    void CancelAll() override {
        FileCliProgress progress;
        FileCliGetProgress(m_cli, &progress);
        // Banked before FileCliCancelAll, which resets the counters: 500 bytes done, a cancel,
        // then 200 more are reported as 700.
        m_bytesBefore += progress.bytesDone;
        m_failuresBefore += progress.failures;
        FileCliCancelAll(m_cli);
    }
    void SetPaused(bool paused) override { FileCliSetPaused(m_cli, paused); }
    void GetProgress(DownloadClientProgress* out) override;
    bool IsIdle() override { return FileCliIsIdle(m_cli); }

private:
    FileCli* const m_cli;
    uint64_t m_bytesBefore = 0;
    uint32_t m_failuresBefore = 0;
};

uint32_t GetState(const FileCliProgress& progress, bool idle) {
    switch (progress.phase) {
    case FILE_CLI_PHASE_IDLE:
        // An idle phase while the client is not idle reads as waiting, so a failed manifest is
        // reported only once the client is idle too.
        if (!idle)
            return DOWNLOAD_CLIENT_WAITING;
        return progress.manifestFailed ? DOWNLOAD_CLIENT_FAILED : DOWNLOAD_CLIENT_IDLE;
    case FILE_CLI_PHASE_CONNECTING:
    case FILE_CLI_PHASE_MANIFEST:
    case FILE_CLI_PHASE_CHECKING:
        return DOWNLOAD_CLIENT_CONNECTING;
    case FILE_CLI_PHASE_DOWNLOADING:
        return DOWNLOAD_CLIENT_RECEIVING;
    case FILE_CLI_PHASE_RETRY_WAIT:
    case FILE_CLI_PHASE_PAUSED:
        return DOWNLOAD_CLIENT_WAITING;
    default:
        ASSERT_SWITCH_DEFAULT(progress.phase);
    }
}

void CDownloadFileClient::GetProgress(DownloadClientProgress* out) {
    FileCliProgress progress;
    FileCliGetProgress(m_cli, &progress);
    out->state = GetState(progress, FileCliIsIdle(m_cli));
    out->bytesReceived = m_bytesBefore + progress.bytesDone;
    // Counts only from the client's current counters, without the banked bytes. The comparison
    // keeps the unsigned difference from wrapping: 300 done of 200 gives 0.
    out->bytesLeft = progress.bytesTotal > progress.bytesDone ? progress.bytesTotal - progress.bytesDone : 0;
    out->filesLeft = progress.filesLeft;
    out->failures = m_failuresBefore + progress.failures;
    out->manifestReady = progress.manifestReady;
}

} // namespace

IDownloadClient* IDownloadCreateFileClient(FileCli* cli) {
    return new CDownloadFileClient(cli);
}
