// The download tracker: bytes, percent, phase and rate for the progress
// displays, from the file client's counters.
//
// Its records are plain words, valid before anything runs and never torn
// down: a display may read them at any point of the start or the stop.
#include "game/download/download.h"

#include "game/download/dlint.h"
#include "game/download/dlseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"

namespace {

// {value, start, loading screen, bytes base low, bytes base high}: the
// client's byte counter when the tracker started; what it counted since is
// the tracker's.
struct DownloadTrackRecord {
    uint32_t value;
    uint32_t startMs;
    uint32_t loadingScreen;
    uint32_t baseLow;
    uint32_t baseHigh;
};

struct DownloadRateSample {
    uint32_t ms;
    uint32_t bytes; // the tracker's bytes, modulo 2^32: only differences are used
};

// A ring of samples; next counts every sample taken.
struct DownloadRateWindow {
    DownloadRateSample samples[DOWNLOAD_RATE_SAMPLES];
    uint32_t mask;
    uint32_t next;
};
static_assert(sizeof(DownloadRateSample) * DOWNLOAD_RATE_SAMPLES == 64);
static_assert((DOWNLOAD_RATE_SAMPLES & (DOWNLOAD_RATE_SAMPLES - 1)) == 0);

constinit DownloadTrackRecord s_track = {};
constinit DownloadRateWindow s_rate = {{}, DOWNLOAD_RATE_SAMPLES - 1, 0};
// Files given up before the tracker started do not make its phase a failure.
constinit uint32_t s_failuresBase = 0;
// The last report, whose change moves the signature.
constinit DownloadProgressText s_lastText = {0, 0, DOWNLOAD_PHASE_IDLE, 0, 0, -1};

bool ReadClient(DownloadClientProgress* progress) {
    IDownloadClient* const client = IDownloadGetClient();
    if (!client) {
        *progress = {};
        return false;
    }
    client->GetProgress(progress);
    return true;
}

uint64_t GetBase() {
    return (uint64_t)s_track.baseHigh << 32 | s_track.baseLow;
}

uint64_t GetTracked(const DownloadClientProgress& progress) {
    const uint64_t base = GetBase();
    return progress.bytesReceived >= base ? progress.bytesReceived - base : 0;
}

void TakeSample(uint32_t nowMs, uint64_t tracked) {
    DownloadRateSample& sample = s_rate.samples[s_rate.next & s_rate.mask];
    sample.ms = nowMs;
    sample.bytes = (uint32_t)tracked;
    ++s_rate.next;
}

void Restart(uint32_t value, uint32_t loadingScreen) {
    DownloadClientProgress progress;
    ReadClient(&progress);
    s_track.value = value > 100 ? 100 : value;
    s_track.startMs = TimeGetMs();
    s_track.loadingScreen = loadingScreen ? 1 : 0;
    s_track.baseLow = (uint32_t)progress.bytesReceived;
    s_track.baseHigh = (uint32_t)(progress.bytesReceived >> 32);
    s_failuresBase = progress.failures;
    s_rate.next = 0;
    TakeSample(s_track.startMs, 0);
}

const DownloadRateSample& OldestSample() {
    ASSERT(s_rate.next);
    const uint32_t held = s_rate.next < DOWNLOAD_RATE_SAMPLES ? s_rate.next : DOWNLOAD_RATE_SAMPLES;
    return s_rate.samples[(s_rate.next - held) & s_rate.mask];
}

// Bytes per second from the oldest sample of the window to now.
uint32_t GetRate(uint32_t nowMs, uint64_t tracked) {
    const DownloadRateSample& oldest = OldestSample();
    const uint32_t elapsedMs = nowMs - oldest.ms;
    if (!elapsedMs || (int32_t)elapsedMs < 0)
        return 0;
    // A failed try gives its bytes back: the count may fall.
    const uint32_t bytes = (uint32_t)tracked - oldest.bytes;
    if ((int32_t)bytes <= 0)
        return 0;
    const uint64_t rate = (uint64_t)bytes * 1000 / elapsedMs;
    return rate > UINT32_MAX ? UINT32_MAX : (uint32_t)rate;
}

void Sample(uint32_t nowMs, uint64_t tracked) {
    if (!s_rate.next) {
        TakeSample(nowMs, tracked);
        return;
    }
    const uint32_t lastMs = s_rate.samples[(s_rate.next - 1) & s_rate.mask].ms;
    if ((int32_t)(nowMs - lastMs) >= (int32_t)DOWNLOAD_RATE_SAMPLE_MS)
        TakeSample(nowMs, tracked);
}

uint32_t GetPhase(const DownloadClientProgress& progress) {
    switch (progress.state) {
    case DOWNLOAD_CLIENT_IDLE:
        return progress.failures != s_failuresBase ? DOWNLOAD_PHASE_FAILED : DOWNLOAD_PHASE_IDLE;
    case DOWNLOAD_CLIENT_CONNECTING:
        return IDownloadIsPaused() ? DOWNLOAD_PHASE_WAITING : DOWNLOAD_PHASE_CONNECTING;
    case DOWNLOAD_CLIENT_RECEIVING:
        return IDownloadIsPaused() ? DOWNLOAD_PHASE_WAITING : DOWNLOAD_PHASE_RECEIVING;
    case DOWNLOAD_CLIENT_WAITING:
        return DOWNLOAD_PHASE_WAITING;
    case DOWNLOAD_CLIENT_FAILED:
        return DOWNLOAD_PHASE_FAILED;
    default:
        ASSERT_SWITCH_DEFAULT(progress.state);
    }
}

uint32_t GetPercent(uint64_t tracked, uint64_t left) {
    const uint64_t work = tracked + left;
    if (!work)
        return s_track.value;
    return s_track.value + (uint32_t)((uint64_t)(100 - s_track.value) * tracked / work);
}

bool IsSameText(const DownloadProgressText& a, const DownloadProgressText& b) {
    return a.percent == b.percent && a.phase == b.phase && a.bytesDone == b.bytesDone && a.rate == b.rate &&
           a.filesLeft == b.filesLeft;
}

} // namespace

void IDownloadTrackRestart() {
    Restart(0, 0);
}

void IDownloadTrackSample() {
    DownloadClientProgress progress;
    if (ReadClient(&progress))
        Sample(TimeGetMs(), GetTracked(progress));
}

void DownloadTrackSetProgress(uint32_t value, uint32_t loadingScreen) {
    Restart(value, loadingScreen);
}

void DownloadTrackReset() {
    Restart(0, 0);
}

bool DownloadIsLoadingScreenActive() {
    return s_track.loadingScreen != 0;
}

uint64_t DownloadGetProgress() {
    IDownloadRunDueCallbacks();
    DownloadClientProgress progress;
    return ReadClient(&progress) ? GetTracked(progress) : 0;
}

void DownloadGetProgressText(DownloadProgressText* out) {
    ASSERT(out);
    DownloadClientProgress progress;
    DownloadProgressText text = {};
    text.phase = DOWNLOAD_PHASE_IDLE;
    text.percent = s_track.value;
    text.filesLeft = -1;
    if (ReadClient(&progress)) {
        const uint32_t nowMs = TimeGetMs();
        const uint64_t tracked = GetTracked(progress);
        Sample(nowMs, tracked);
        text.phase = GetPhase(progress);
        text.percent = GetPercent(tracked, progress.bytesLeft);
        text.bytesDone = tracked;
        text.rate = GetRate(nowMs, tracked);
        if (progress.state != DOWNLOAD_CLIENT_IDLE && progress.manifestReady)
            text.filesLeft = (int32_t)(progress.filesLeft > INT32_MAX ? INT32_MAX : progress.filesLeft);
    }
    text.signature = s_lastText.signature;
    if (!IsSameText(text, s_lastText))
        ++text.signature;
    s_lastText = text;
    *out = text;
}
