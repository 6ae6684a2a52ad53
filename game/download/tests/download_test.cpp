// The download service over a client of the test's: batches and flags, the
// held files, waits, cancel and pause, and the tracker's text under the
// injected clock.

#include <gtest/gtest.h>

#include "game/download/download.h"
#include "game/download/dlseam.h"

#include "tests/support/testclock.h"
#include "tests/support/testdownload.h"

#include <string>
#include <vector>

namespace {

using CFakeClient = CTestDownloadClient;

// What the callbacks saw, in order.
std::string s_calls;
void OnDoneA() {
    s_calls += "A";
}
void OnDoneB() {
    s_calls += "B";
}
// Registers itself again each time it runs.
void OnDoneAgain() {
    s_calls += "R";
    DownloadWhenDone(OnDoneAgain, DOWNLOAD_LIST_WAITED);
}
// Takes B out of the dispatch that is running it.
void OnDoneRemovingB() {
    s_calls += "X";
    DownloadRemoveCallback(OnDoneB);
}

class DownloadTest : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(5000, 0);
        TestClock().Install();
        s_calls.clear();
        m_client = new CFakeClient;
        IDownloadSetClient(m_client);
        DownloadTrackReset();
    }
    void TearDown() override {
        DownloadRemoveCallback(OnDoneA);
        DownloadRemoveCallback(OnDoneB);
        DownloadRemoveCallback(OnDoneAgain);
        DownloadRemoveCallback(OnDoneRemovingB);
        IDownloadSetClient(nullptr);
        TestClock().Remove();
    }

    CFakeClient* m_client = nullptr;
};

const uint32_t kIds[] = {101, 102, 103, 104};

} // namespace

// Ids gather in one batch until the flags change or the batch is flushed;
// an empty call or a stopped service queues nothing.
TEST_F(DownloadTest, BatchesCloseOnAFlagChangeAndOnFlush) {
    DownloadQueue(0, nullptr, 16);
    DownloadQueue(2, kIds, 16);
    DownloadQueue(1, kIds + 2, 16);
    EXPECT_TRUE(m_client->queued.empty());
    DownloadQueue(1, kIds + 3, 17);
    ASSERT_EQ(1u, m_client->queued.size());
    EXPECT_EQ((std::vector<uint32_t>{101, 102, 103}), m_client->queued[0].ids);
    EXPECT_EQ(16u, m_client->queued[0].flags);
    DownloadFlush();
    ASSERT_EQ(2u, m_client->queued.size());
    EXPECT_EQ((std::vector<uint32_t>{104}), m_client->queued[1].ids);
    EXPECT_EQ(17u, m_client->queued[1].flags);
    DownloadFlush();
    EXPECT_EQ(2u, m_client->queued.size());
    // Each step flushes what the game queued during the one before.
    DownloadQueue(1, kIds, 16);
    IDownloadStep();
    EXPECT_EQ(3u, m_client->queued.size());
    EXPECT_EQ(1u, m_client->updates);

    IDownloadSetClient(nullptr);
    DownloadQueue(2, kIds, 16);
    DownloadFlush();
    IDownloadStep();
    EXPECT_FALSE(DownloadIsBusy());
}

// Files nobody waits for are held while the client works and go to it, as
// one batch, once it is idle; a paused service keeps holding them.
TEST_F(DownloadTest, FilesNobodyWaitsForWaitForAnIdleClient) {
    DownloadQueue(2, kIds, 16);
    DownloadQueue(1, kIds + 2, 20);
    DownloadQueue(1, kIds + 3, 20);
    IDownloadStep();
    ASSERT_EQ(1u, m_client->queued.size());
    IDownloadStep();
    EXPECT_EQ(1u, m_client->queued.size());
    DownloadSetPaused(true);
    m_client->idle = true;
    IDownloadStep();
    EXPECT_EQ(1u, m_client->queued.size());
    DownloadSetPaused(false);
    IDownloadStep();
    ASSERT_EQ(2u, m_client->queued.size());
    EXPECT_EQ((std::vector<uint32_t>{103, 104}), m_client->queued[1].ids);
    EXPECT_EQ((uint32_t)DOWNLOAD_FLAG_NO_WAIT, m_client->queued[1].flags);
    EXPECT_EQ((std::vector<bool>{true, false}), m_client->pauses);
}

// List 0 waits for the waited requests only, list 1 for everything; each
// callback runs once, however often it was registered.
TEST_F(DownloadTest, EachListRunsItsCallbacksOnceWhenItsDownloadsAreDone) {
    DownloadQueue(2, kIds, 16);
    DownloadQueue(1, kIds + 2, 20);
    DownloadWhenDone(OnDoneA, DOWNLOAD_LIST_WAITED);
    DownloadWhenDone(OnDoneA, DOWNLOAD_LIST_WAITED);
    DownloadWhenDone(OnDoneB, DOWNLOAD_LIST_ALL);
    IDownloadStep();
    EXPECT_TRUE(DownloadIsBusy());
    EXPECT_EQ("", s_calls);
    // The waited files are in: A runs; the held file goes out next step.
    m_client->idle = true;
    DownloadGetProgress();
    EXPECT_EQ("A", s_calls);
    IDownloadStep();
    ASSERT_EQ(2u, m_client->queued.size());
    EXPECT_EQ("A", s_calls);
    EXPECT_TRUE(DownloadIsBusy());
    m_client->idle = true;
    IDownloadStep();
    IDownloadStep();
    EXPECT_EQ("AB", s_calls);
    EXPECT_FALSE(DownloadIsBusy());
}

// A callback that registers itself again runs at the next completion, not
// again in the same dispatch; one taken out by an earlier callback of the
// same dispatch does not run.
TEST_F(DownloadTest, CallbacksChangedDuringTheirDispatch) {
    DownloadWhenDone(OnDoneAgain, DOWNLOAD_LIST_WAITED);
    DownloadWhenDone(OnDoneRemovingB, DOWNLOAD_LIST_WAITED);
    DownloadWhenDone(OnDoneB, DOWNLOAD_LIST_WAITED);
    IDownloadStep();
    EXPECT_EQ("RX", s_calls);
    DownloadQueue(1, kIds, 0);
    IDownloadStep();
    EXPECT_EQ("RX", s_calls);
    m_client->idle = true;
    IDownloadStep();
    EXPECT_EQ("RXR", s_calls);
    DownloadRemoveCallback(OnDoneAgain);
    IDownloadStep();
    EXPECT_EQ("RXR", s_calls);
}

// Without the service nothing is queued and a wait ends at once.
TEST_F(DownloadTest, AStoppedServiceRunsACallbackAtOnce) {
    IDownloadSetClient(nullptr);
    DownloadWhenDone(OnDoneA, DOWNLOAD_LIST_ALL);
    EXPECT_EQ("A", s_calls);
    EXPECT_FALSE(DownloadIsBusy());
    EXPECT_EQ(0u, DownloadGetProgress());
}

// A cancel drops the open batch and the held files and cancels the
// client's work: the waits for them end at the next step.
TEST_F(DownloadTest, CancelEndsTheWaits) {
    DownloadQueue(2, kIds, 16);
    IDownloadStep();
    DownloadQueue(1, kIds + 3, 20);
    DownloadQueue(1, kIds + 2, 16);
    DownloadWhenDone(OnDoneA, DOWNLOAD_LIST_WAITED);
    DownloadWhenDone(OnDoneB, DOWNLOAD_LIST_ALL);
    DownloadCancelAll();
    EXPECT_EQ(1u, m_client->cancels);
    IDownloadStep();
    EXPECT_EQ(1u, m_client->queued.size());
    EXPECT_EQ("AB", s_calls);
    EXPECT_FALSE(DownloadIsBusy());
}

// The loading screen's set goes to the client after the open batch, and
// list 0 waits for it.
TEST_F(DownloadTest, PrefetchQueuesTheLoadingSet) {
    DownloadQueue(1, kIds, 16);
    DownloadPrefetchLoading();
    EXPECT_EQ(1u, m_client->queued.size());
    EXPECT_EQ(1u, m_client->loadingQueued);
    DownloadWhenDone(OnDoneA, DOWNLOAD_LIST_WAITED);
    IDownloadStep();
    EXPECT_EQ("", s_calls);
    m_client->idle = true;
    IDownloadStep();
    EXPECT_EQ("A", s_calls);
}

// The tracker counts from its start; the rate is over the last two seconds
// of the clock; the signature moves only when the text changes.
TEST_F(DownloadTest, ProgressTextAndRateFollowTheClock) {
    m_client->progress = {DOWNLOAD_CLIENT_RECEIVING, 1000, 9000, 3, 0, true};
    m_client->idle = false;
    DownloadTrackSetProgress(20, 1);
    EXPECT_TRUE(DownloadIsLoadingScreenActive());
    DownloadProgressText text;
    DownloadGetProgressText(&text);
    EXPECT_EQ(20u, text.percent);
    EXPECT_EQ((uint32_t)DOWNLOAD_PHASE_RECEIVING, text.phase);
    EXPECT_EQ(0u, text.bytesDone);
    EXPECT_EQ(0u, text.rate);
    EXPECT_EQ(3, text.filesLeft);
    const uint32_t signature = text.signature;
    DownloadGetProgressText(&text);
    EXPECT_EQ(signature, text.signature);

    // 100,000 bytes a second for three seconds, sampled every step of 50 ms.
    uint64_t received = 1000;
    for (int step = 0; step < 60; ++step) {
        TestClock().AdvanceMs(50);
        received += 5000;
        m_client->progress.bytesReceived = received;
        m_client->progress.bytesLeft = 1000 + 300000 - (received - 1000);
        IDownloadStep();
    }
    DownloadGetProgressText(&text);
    EXPECT_NE(signature, text.signature);
    EXPECT_EQ(300000u, text.bytesDone);
    EXPECT_EQ(300000u, DownloadGetProgress());
    EXPECT_EQ(100000u, text.rate);
    // 20 + 80 * 300,000 / 301,000.
    EXPECT_EQ(99u, text.percent);

    // The transfer stops: the rate falls to nothing within the window.
    TestClock().AdvanceMs(1000);
    IDownloadStep();
    DownloadGetProgressText(&text);
    EXPECT_GT(text.rate, 0u);
    EXPECT_LT(text.rate, 100000u);
    for (int step = 0; step < 10; ++step) {
        TestClock().AdvanceMs(300);
        IDownloadStep();
    }
    DownloadGetProgressText(&text);
    EXPECT_EQ(0u, text.rate);

    DownloadTrackReset();
    EXPECT_FALSE(DownloadIsLoadingScreenActive());
    EXPECT_EQ(0u, DownloadGetProgress());
}

// The phase of each client state; a pause shows as waiting; files given up
// since the tracker started show as a failure once the client is idle.
TEST_F(DownloadTest, PhasesOfTheClientStates) {
    struct Case {
        uint32_t state;
        bool paused;
        uint32_t failures;
        bool manifestReady;
        uint32_t phase;
        int32_t filesLeft;
    };
    static const Case kCases[] = {
        {DOWNLOAD_CLIENT_IDLE, false, 0, true, DOWNLOAD_PHASE_IDLE, -1},
        {DOWNLOAD_CLIENT_IDLE, false, 2, true, DOWNLOAD_PHASE_FAILED, -1},
        {DOWNLOAD_CLIENT_CONNECTING, false, 0, false, DOWNLOAD_PHASE_CONNECTING, -1},
        {DOWNLOAD_CLIENT_RECEIVING, false, 0, true, DOWNLOAD_PHASE_RECEIVING, 7},
        {DOWNLOAD_CLIENT_RECEIVING, true, 0, true, DOWNLOAD_PHASE_WAITING, 7},
        {DOWNLOAD_CLIENT_WAITING, false, 1, true, DOWNLOAD_PHASE_WAITING, 7},
        {DOWNLOAD_CLIENT_FAILED, false, 0, true, DOWNLOAD_PHASE_FAILED, 7},
    };
    m_client->progress.failures = 5;
    DownloadTrackReset();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.state);
        DownloadSetPaused(c.paused);
        m_client->progress.state = c.state;
        m_client->progress.failures = 5 + c.failures;
        m_client->progress.manifestReady = c.manifestReady;
        m_client->progress.filesLeft = 7;
        DownloadProgressText text;
        DownloadGetProgressText(&text);
        EXPECT_EQ(c.phase, text.phase);
        EXPECT_EQ(c.filesLeft, text.filesLeft);
    }
}
