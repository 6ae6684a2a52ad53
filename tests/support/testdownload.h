// A file client of the test's for the download service (dlseam.h): it does
// what it is told and records what it was asked; the test sets its progress
// and whether it is idle, and steps the service with IDownloadStep.
#pragma once

#include "game/download/dlseam.h"

#include <cstdint>
#include <vector>

struct TestDownloadQueueCall {
    std::vector<uint32_t> ids;
    uint32_t flags;
    bool operator==(const TestDownloadQueueCall&) const = default;
};

class CTestDownloadClient : public IDownloadClient {
public:
    void Update() override { ++updates; }
    void Queue(const uint32_t fileIds[], uint32_t count, uint32_t flags) override {
        queued.push_back({std::vector<uint32_t>(fileIds, fileIds + count), flags});
        idle = false;
    }
    void QueueLoading() override {
        ++loadingQueued;
        idle = false;
    }
    void CancelAll() override {
        ++cancels;
        idle = true;
    }
    void SetPaused(bool paused) override { pauses.push_back(paused); }
    void GetProgress(DownloadClientProgress* out) override { *out = progress; }
    bool IsIdle() override { return idle; }

    std::vector<TestDownloadQueueCall> queued;
    std::vector<bool> pauses;
    uint32_t loadingQueued = 0;
    uint32_t cancels = 0;
    uint32_t updates = 0;
    bool idle = true;
    DownloadClientProgress progress = {};
};
