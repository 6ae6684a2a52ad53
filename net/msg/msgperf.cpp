// The game connection's byte rates: a ring of time buckets per direction.
#include "net/msg/msgperf.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"

namespace {

// The current bucket and the whole ones before it.
constexpr uint32_t RING = MSG_PERF_BUCKETS + 1;

struct PerfState {
    bool started = false;
    uint32_t currentStartMs = 0; // when the current bucket began
    uint32_t current = 0;        // its index in the ring
    uint64_t bytes[MSG_PERF_DIRECTIONS][RING] = {};
};

PerfState s_perf;

// Moves the current bucket up to now; buckets that the time skipped are
// empty, and after a window of silence every bucket is.
void IAdvance(uint32_t nowMs) {
    if (!s_perf.started) {
        s_perf.started = true;
        s_perf.currentStartMs = nowMs;
        return;
    }
    const uint32_t elapsed = nowMs - s_perf.currentStartMs;
    if ((int32_t)elapsed < (int32_t)MSG_PERF_BUCKET_MS)
        return; // within the bucket, or the clock stepped back
    const uint32_t steps = elapsed / MSG_PERF_BUCKET_MS;
    const uint32_t cleared = steps < RING ? steps : RING;
    for (uint32_t i = 0; i < cleared; ++i) {
        s_perf.current = (s_perf.current + 1) % RING;
        for (uint32_t direction = 0; direction < MSG_PERF_DIRECTIONS; ++direction)
            s_perf.bytes[direction][s_perf.current] = 0;
    }
    s_perf.currentStartMs += steps * MSG_PERF_BUCKET_MS;
}

} // namespace

void MsgPerfCount(uint32_t direction, uint32_t bytes) {
    ASSERT(direction < MSG_PERF_DIRECTIONS);
    IAdvance(TimeGetMs());
    s_perf.bytes[direction][s_perf.current] += bytes;
}

uint32_t MsgPerfGetRate(uint32_t direction) {
    ASSERT(direction < MSG_PERF_DIRECTIONS);
    IAdvance(TimeGetMs());
    uint64_t sum = 0;
    for (uint32_t i = 0; i < RING; ++i) {
        if (i != s_perf.current)
            sum += s_perf.bytes[direction][i];
    }
    const uint64_t rate = sum * 1000 / MSG_PERF_WINDOW_MS;
    return rate < UINT32_MAX ? (uint32_t)rate : UINT32_MAX;
}
