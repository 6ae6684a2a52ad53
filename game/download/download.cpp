// The download service's requests and waits.
#include "game/download/download.h"

#include "game/download/dlint.h"
#include "game/download/dlseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"

namespace {

struct DownloadService {
    IDownloadClient* client = nullptr;
    // The open batch and its flags.
    TArray<uint32_t> batch;
    uint32_t batchFlags = 0;
    // DOWNLOAD_FLAG_NO_WAIT files, held until the client is idle.
    TArray<uint32_t> held;
    // Requests that list 0 waits for went to the client since it was last
    // idle.
    bool waitedInClient = false;
    // Requests were issued since the last completion of everything.
    bool issued = false;
    bool paused = false;
    TArray<DownloadDoneProc> lists[DOWNLOAD_LISTS];
    // The callbacks of the dispatch under way; removed ones become null.
    TArray<DownloadDoneProc> running;
};

// Made with the first client, kept for the process: the callbacks may be
// registered before the service starts and after it stops.
DownloadService* s_service;

DownloadService& Service() {
    if (!s_service)
        s_service = new DownloadService;
    return *s_service;
}

bool IsActive() {
    return s_service && s_service->client;
}

bool HoldsWaitedBatch(const DownloadService& service) {
    return service.batch.Count() && !(service.batchFlags & DOWNLOAD_FLAG_NO_WAIT);
}

// The open batch goes to the client, or into the held files.
void FlushBatch(DownloadService& service) {
    if (!service.batch.Count())
        return;
    if (service.batchFlags & DOWNLOAD_FLAG_NO_WAIT) {
        service.held.AddRange(service.batch.Data(), service.batch.Count());
    } else {
        service.client->Queue(service.batch.Data(), service.batch.Count(), service.batchFlags);
        service.waitedInClient = true;
    }
    service.batch.Clear();
}

// The held files go to an idle client, all at once: they are single files,
// and the first waited request after them only waits for what is in flight.
void ReleaseHeld(DownloadService& service) {
    if (!service.held.Count() || service.paused || !service.client->IsIdle())
        return;
    service.client->Queue(service.held.Data(), service.held.Count(), DOWNLOAD_FLAG_NO_WAIT);
    service.held.Clear();
}

bool IsListDone(const DownloadService& service, uint32_t list) {
    if (list == DOWNLOAD_LIST_WAITED)
        return !service.waitedInClient && !HoldsWaitedBatch(service);
    return !service.batch.Count() && !service.held.Count() && service.client->IsIdle();
}

void RunList(DownloadService& service, uint32_t list) {
    ASSERT(!service.running.Count());
    service.running = static_cast<TArray<DownloadDoneProc>&&>(service.lists[list]);
    service.lists[list] = TArray<DownloadDoneProc>();
    for (uint32_t i = 0; i < service.running.Count(); ++i) {
        const DownloadDoneProc callback = service.running[i];
        if (callback)
            callback();
    }
    service.running.Clear();
}

void RunDueCallbacks(DownloadService& service) {
    if (service.client->IsIdle())
        service.waitedInClient = false;
    // Nested from a callback (which read the progress): the outer dispatch
    // comes back to the lists.
    if (service.running.Count())
        return;
    for (uint32_t list = 0; list < DOWNLOAD_LISTS; ++list) {
        if (service.lists[list].Count() && IsListDone(service, list))
            RunList(service, list);
    }
    if (IsListDone(service, DOWNLOAD_LIST_ALL))
        service.issued = false;
}

void RemoveFrom(TArray<DownloadDoneProc>& list, DownloadDoneProc callback) {
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == callback)
            list.RemoveAt(i--);
    }
}

} // namespace

void IDownloadSetClient(IDownloadClient* client) {
    DownloadService& service = Service();
    delete service.client;
    service.client = client;
    service.batch.Clear();
    service.held.Clear();
    service.waitedInClient = false;
    service.issued = false;
    service.paused = false;
    IDownloadTrackRestart();
}

IDownloadClient* IDownloadGetClient() {
    return s_service ? s_service->client : nullptr;
}

void IDownloadStep() {
    if (!IsActive())
        return;
    DownloadService& service = *s_service;
    FlushBatch(service);
    ReleaseHeld(service);
    service.client->Update();
    // A client that became idle in this update takes the held files at the
    // next step; waits that end now run now.
    RunDueCallbacks(service);
    IDownloadTrackSample();
}

void DownloadQueue(uint32_t count, const uint32_t fileIds[], uint32_t flags) {
    if (!count || !IsActive())
        return;
    ASSERT(fileIds);
    DownloadService& service = *s_service;
    if (service.batch.Count() && flags != service.batchFlags)
        FlushBatch(service);
    service.batchFlags = flags;
    service.batch.AddRange(fileIds, count);
    service.issued = true;
}

void DownloadFlush() {
    if (IsActive())
        FlushBatch(*s_service);
}

void DownloadPrefetchLoading() {
    if (!IsActive())
        return;
    DownloadService& service = *s_service;
    FlushBatch(service);
    service.client->QueueLoading();
    service.waitedInClient = true;
    service.issued = true;
}

void DownloadCancelAll() {
    if (!IsActive())
        return;
    DownloadService& service = *s_service;
    service.batch.Clear();
    service.held.Clear();
    service.client->CancelAll();
    LogPrintA(0, "Download: every request was cancelled");
}

void DownloadSetPaused(bool paused) {
    if (!IsActive())
        return;
    DownloadService& service = *s_service;
    if (service.paused == paused)
        return;
    service.paused = paused;
    service.client->SetPaused(paused);
}

bool IDownloadIsPaused() {
    return IsActive() && s_service->paused;
}

void DownloadWhenDone(DownloadDoneProc callback, uint32_t list) {
    ASSERT(callback);
    ASSERT(list < DOWNLOAD_LISTS);
    if (!IsActive()) {
        callback();
        return;
    }
    TArray<DownloadDoneProc>& entries = s_service->lists[list];
    for (const DownloadDoneProc entry : entries) {
        if (entry == callback)
            return;
    }
    entries.Add(callback);
}

void DownloadRemoveCallback(DownloadDoneProc callback) {
    if (!s_service)
        return;
    for (TArray<DownloadDoneProc>& list : s_service->lists)
        RemoveFrom(list, callback);
    for (DownloadDoneProc& entry : s_service->running) {
        if (entry == callback)
            entry = nullptr;
    }
}

bool DownloadIsBusy() {
    return IsActive() && s_service->issued;
}

void IDownloadRunDueCallbacks() {
    if (IsActive())
        RunDueCallbacks(*s_service);
}
