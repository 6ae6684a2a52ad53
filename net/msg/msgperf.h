// Byte rates of the game connection, for the performance display.
//
// The game connection counts the bytes it writes to and reads from its
// socket (the enciphered wire bytes, the key agreement and the connect
// record included) into buckets of MSG_PERF_BUCKET_MS of the runtime clock
// (base/rtl/core/clock.h). A rate is the bytes of the MSG_PERF_BUCKETS whole
// buckets before the current one, per second: a window of
// MSG_PERF_WINDOW_MS that moves a bucket at a time. The bucket still filling
// does not count, so a rate read twice within a bucket reads the same, and a
// burst shows for a whole window, however the reads fall. A connection that
// went silent reads 0 a window after the bucket of its last byte ended.
//
// Counts and reads come from the connections' owner thread. The clock is
// compared by the sign of differences: it may wrap, and a clock that steps
// back counts into the current bucket.
#pragma once

#include <cstdint>

constexpr uint32_t MSG_PERF_BUCKET_MS = 250;
constexpr uint32_t MSG_PERF_BUCKETS = 8;
constexpr uint32_t MSG_PERF_WINDOW_MS = MSG_PERF_BUCKET_MS * MSG_PERF_BUCKETS;

// Directions, as MsgPerfGetRate takes them.
enum : uint32_t {
    MSG_PERF_RECEIVED = 0,
    MSG_PERF_SENT = 1,
    MSG_PERF_DIRECTIONS = 2,
};

// Adds bytes that went the direction now.
void MsgPerfCount(uint32_t direction, uint32_t bytes);
// Bytes per second over the window that ended at the current bucket's start.
uint32_t MsgPerfGetRate(uint32_t direction);
