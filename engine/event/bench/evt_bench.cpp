// How evenly the interactive context's steps begin at a cap of 60 frames per
// second on the real workers, with both of them busy: the context's own
// worker runs steps that take a few milliseconds of work, and the other
// worker executes a stream of queued requests that each take a millisecond.
// Reports the interval between step starts: mean, 99th percentile, smallest
// and largest, in microseconds.

#include <benchmark/benchmark.h>

#include "engine/event/evtapi.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeseam.h"
#include "base/os/ostime.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

constexpr size_t STEPS = 600; // ten seconds

std::vector<uint64_t> s_starts;
std::atomic<bool> s_busy{false};
std::atomic<uint64_t> s_requests{0};

// Work of about us microseconds on the calling thread.
void IBurn(uint64_t us) {
    const uint64_t end = OsTimeQueryCounter() + us * (OS_TIME_COUNTER_FREQUENCY / 1000000);
    while (OsTimeQueryCounter() < end)
        benchmark::DoNotOptimize(end);
}

// The other worker's queued requests: always one more, a millisecond each.
bool IExecuteRequest() {
    if (!s_busy.load())
        return false;
    IBurn(1000);
    s_requests.fetch_add(1);
    return true;
}

void IStepBegin(const EventHdr&, const void*) {
    s_starts.push_back(OsTimeQueryCounter());
    // The game's work: 2 to 6 ms, different from step to step.
    IBurn(2000 + (s_starts.size() * 1327) % 4000);
    if (s_starts.size() == STEPS)
        EventQuit();
}

void IInit(const EventHdr&, const void*) {
    EventSetFrameRateLimit(60);
    EventRegister(EVENT_STEP_BEGIN, IStepBegin, 0);
}

void BM_StepIntervalAtCap60(benchmark::State& state) {
    std::vector<double> intervals;
    for (auto _ : state) {
        s_starts.clear();
        s_starts.reserve(STEPS);
        s_busy.store(true);
        IExeSetRequestExecutor(IExecuteRequest);
        EventContextCreateInteractive(IInit, 0, nullptr, nullptr);
        ExeRun();
        s_busy.store(false);
        IExeSetRequestExecutor(nullptr);
        for (size_t i = 1; i < s_starts.size(); ++i)
            intervals.push_back((double)OsTimeCounterToUs(s_starts[i] - s_starts[i - 1]));
    }
    ExeTeardown();
    if (intervals.empty())
        return;
    std::sort(intervals.begin(), intervals.end());
    double sum = 0;
    for (double interval : intervals)
        sum += interval;
    state.counters["mean_us"] = sum / (double)intervals.size();
    state.counters["p99_us"] = intervals[std::min(intervals.size() - 1, intervals.size() * 99 / 100)];
    state.counters["min_us"] = intervals.front();
    state.counters["max_us"] = intervals.back();
    state.counters["requests"] = (double)s_requests.load();
}

BENCHMARK(BM_StepIntervalAtCap60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
