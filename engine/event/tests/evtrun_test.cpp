// The interactive context on the executive's real workers, run the way the
// program runs it: created on the first thread, stepped by the scheduler as
// an idle procedure, and ended by its quit, which lets ExeRun return.

#include <gtest/gtest.h>

#include "engine/event/evtapi.h"

#include "base/os/exe/exeapi.h"
#include "base/os/ostime.h"

#include "tests/support/testsupport.h"

#include <thread>
#include <vector>

namespace {

constexpr size_t STEPS = 12;
constexpr uint64_t PERIOD_US = 1000000 / 60;

std::vector<uint64_t> s_starts;
std::vector<std::thread::id> s_threads;
int s_quits;
size_t s_interruptAt;

void IStepBegin(const EventHdr&, const void*) {
    s_starts.push_back(OsTimeQueryCounter());
    s_threads.push_back(std::this_thread::get_id());
    if (s_starts.size() == s_interruptAt)
        TestInterruptProcess();
    else if (s_starts.size() == STEPS)
        EventPostQuit();
}

void IQuit(const EventHdr&, const void*) {
    ++s_quits;
}

void IInit(const EventHdr&, const void*) {
    EventSetFrameRateLimit(60);
    EventRegister(EVENT_STEP_BEGIN, IStepBegin, 0);
    EventRegister(EVENT_QUIT, IQuit, 0);
}

void IRun() {
    EventContextCreateInteractive(IInit, 0, nullptr, nullptr);
    ExeRun();
    // Fatal when the scheduler were still registered.
    ExeTeardown();
}

} // namespace

TEST(EventRun, InteractiveContextStepsOnAWorkerAtTheCapAndQuits) {
    IRun();
    ASSERT_EQ(STEPS, s_starts.size());
    EXPECT_EQ(1, s_quits);
    // Always the same worker, never the first thread.
    for (const std::thread::id thread : s_threads)
        EXPECT_EQ(s_threads[0], thread);
    EXPECT_NE(std::this_thread::get_id(), s_threads[0]);
    // Frames begin a period apart at least; a handler may start a little
    // after its frame, hence one period of slack over the whole run.
    const uint64_t spanUs = OsTimeCounterToUs(s_starts.back() - s_starts.front());
    EXPECT_GE(spanUs, (STEPS - 2) * PERIOD_US);
}

TEST(EventRun, InterruptQuitsTheInteractiveContext) {
    s_interruptAt = 3;
    ExeStopRequestsEnable(true);
    ExeShutdownOnStopSignals();
    IRun();
    EXPECT_EQ(1, s_quits);
    EXPECT_GE(s_starts.size(), 3u);
    EXPECT_LT(s_starts.size(), STEPS);
}
