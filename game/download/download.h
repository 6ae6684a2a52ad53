// The download service: the game's requests for archive files that are
// missing or out of date, handed to the file client, and the tracker that
// turns the client's counters into what the progress displays show.
//
// The service is active from DownloadStart (the program's init handler, with
// a file server) to DownloadStop; without it downloads are disabled: queued
// ids are dropped and waits end at once. Every call but DownloadStart and
// DownloadStop comes from the interactive context's thread, which also runs
// the file client: the service steps it once at the start of every step of
// that context.
//
// Requests. DownloadQueue collects ids into an open batch; a call with other
// flags closes the batch first. DownloadFlush (and the start of every step)
// hands the open batch to the file client, which fetches each id the
// manifest lists whose archive copy is missing or differs; ids the manifest
// does not list are dropped there. The flags bits:
//   DOWNLOAD_FLAG_NO_WAIT (4): the caller does not wait for these files
//     (character, item model and book files). They are held back while the
//     file client has other work and handed to it when it is idle, so they
//     never delay what a screen waits for; only list 1 of DownloadWhenDone
//     waits for them.
//   DOWNLOAD_FLAG_URGENT (16): the game needs these files to show something
//     now (the part files of a composite item, a file a reader found
//     missing). The file client fetches them ahead of the files it queued
//     without the flag (a loading screen's prefetch).
// Callers pass 20 for single files they do not wait for and 16 for the
// parts of composite items. The other bits (1, 2, 8) belong to the callers
// (the map manifests' own marks); they only keep batches apart.
//
// Waiting. DownloadWhenDone registers a callback in one of two lists. List 0
// runs when every request without DOWNLOAD_FLAG_NO_WAIT has been completed;
// list 1 when every request has, the held ones included. A callback is
// registered once per list and runs once, on the interactive thread, from
// the service's step or from DownloadGetProgress; it may register itself
// again. Completed means fetched, refused as unknown, failed after its
// retries, or cancelled: nobody waits forever for a file the server cannot
// give.
//
// The tracker: DownloadTrackSetProgress starts counting the bytes received
// from that moment (the loading screen and the download-status widget start
// it); DownloadGetProgressText reports them with a rate over a sliding
// window of the clock (clock.h, which tests inject).
#pragma once

#include <cstdint>

struct HArchive__;

// DownloadQueue flags.
enum : uint32_t {
    DOWNLOAD_FLAG_NO_WAIT = 4,
    DOWNLOAD_FLAG_URGENT = 16,
};

// DownloadWhenDone lists.
enum : uint32_t {
    DOWNLOAD_LIST_WAITED = 0, // requests without DOWNLOAD_FLAG_NO_WAIT
    DOWNLOAD_LIST_ALL = 1,    // every request
    DOWNLOAD_LISTS = 2,
};

// DownloadGetProgressText phases.
enum : uint32_t {
    DOWNLOAD_PHASE_IDLE = 0,       // nothing is being fetched
    DOWNLOAD_PHASE_RECEIVING = 2,  // file bytes arrive: bytes and rate are shown
    DOWNLOAD_PHASE_CONNECTING = 3, // connecting to the file server, reading its manifest
    DOWNLOAD_PHASE_WAITING = 4,    // work is queued but no bytes move (paused, between tries)
    DOWNLOAD_PHASE_FAILED = 5,     // the server cannot be reached, or files failed
};

// The rate is measured over DOWNLOAD_RATE_SAMPLES samples taken at least
// DOWNLOAD_RATE_SAMPLE_MS apart: about two seconds.
constexpr uint32_t DOWNLOAD_RATE_SAMPLES = 8;
constexpr uint32_t DOWNLOAD_RATE_SAMPLE_MS = 250;

using DownloadDoneProc = void (*)();

// What DownloadGetProgressText reports.
struct DownloadProgressText {
    uint32_t signature; // changes whenever any field below changes
    uint32_t percent;   // 0-100
    uint32_t phase;     // DOWNLOAD_PHASE_*
    uint64_t bytesDone; // received since the tracker started
    uint32_t rate;      // bytes per second
    int32_t filesLeft;  // -1 while unknown or nothing is queued
};

// Requests.
void DownloadQueue(uint32_t count, const uint32_t fileIds[], uint32_t flags);
void DownloadFlush();
// Queues every file of the manifest's loading set.
void DownloadPrefetchLoading();
// Cancels every request, queued, held or being fetched. Waiting callbacks
// run at the next step, as the downloads they waited for are over.
void DownloadCancelAll();
// A paused client keeps its connection and its queue and moves no bytes.
void DownloadSetPaused(bool paused);

// Waiting.
void DownloadWhenDone(DownloadDoneProc callback, uint32_t list);
void DownloadRemoveCallback(DownloadDoneProc callback);
// True from a request until everything requested has been completed.
bool DownloadIsBusy();

// The tracker. value: the percent the display shows before any byte is
// received (the share of the caller's work that is already done), 0-100;
// loadingScreen: the caller is the loading screen
// (DownloadIsLoadingScreenActive).
void DownloadTrackSetProgress(uint32_t value, uint32_t loadingScreen);
void DownloadTrackReset();
// Bytes received since the tracker started; when the downloads are
// complete, the waiting callbacks run first.
uint64_t DownloadGetProgress();
void DownloadGetProgressText(DownloadProgressText* out);
bool DownloadIsLoadingScreenActive();
