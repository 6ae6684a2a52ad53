// The download service's seam: the file client as the service sees it, so
// that tests can run the service over a client of their own.
#pragma once

#include <cstdint>

// What the client is doing, for the progress phase.
enum : uint32_t {
    DOWNLOAD_CLIENT_IDLE,       // nothing queued, nothing in flight
    DOWNLOAD_CLIENT_CONNECTING, // connecting, agreeing on keys, reading the manifest
    DOWNLOAD_CLIENT_RECEIVING,  // file bytes are arriving
    DOWNLOAD_CLIENT_WAITING,    // work is queued, no bytes move (paused, backing off)
    DOWNLOAD_CLIENT_FAILED,     // the server cannot be reached; the queue was given up
};

struct DownloadClientProgress {
    uint32_t state;         // DOWNLOAD_CLIENT_*
    uint64_t bytesReceived; // file bytes received since the client was made
    uint64_t bytesLeft;     // stored bytes of the queued files not yet received
    uint32_t filesLeft;     // queued files not yet stored or given up
    uint32_t failures;      // files given up since the client was made
    bool manifestReady;     // the counts above include every queued file
};

class IDownloadClient {
public:
    virtual ~IDownloadClient() = default;
    // One non-blocking step.
    virtual void Update() = 0;
    // flags: DOWNLOAD_FLAG_URGENT puts the files ahead of the others.
    virtual void Queue(const uint32_t fileIds[], uint32_t count, uint32_t flags) = 0;
    virtual void QueueLoading() = 0;
    virtual void CancelAll() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void GetProgress(DownloadClientProgress* progress) = 0;
    // Nothing queued and nothing in flight.
    virtual bool IsIdle() = 0;
};

// Makes client the service's client (null: the service stops); the service
// takes ownership and destroys the one it had. Registers nothing with the
// event system: the tests step the service with IDownloadStep.
void IDownloadSetClient(IDownloadClient* client);
// DownloadStart without the step handler: the service takes the patch's
// client; false when there is none.
bool IDownloadAdoptPatchClient();
// One step of the service: flush, step the client, hand over held files, run
// the callbacks that are due.
void IDownloadStep();

struct FileCliConfig;
// The file client's time limits and tries for the patch's client (null: the
// defaults); its host, archive and build are the patch's own. The
// configuration must outlive the patch.
void IDownloadPatchSetClientLimits(const FileCliConfig* limits);
