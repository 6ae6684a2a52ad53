// Clocks of the running context.
//
// Game code reads time through these functions. Normally they read the
// executive's system clocks; when context clocks are on (the event system
// turns them on while it runs contexts), a context that holds a started
// clock in its time slot answers with its own run time instead, so a replayed
// run sees exactly the times it recorded.
//
// Milliseconds and seconds are unsigned 32-bit and compared by the sign of
// their difference; a FILETIME counts 100-ns units since 1601-01-01 00:00 UTC;
// wall-clock seconds and minutes count from 2001-01-01 00:00 UTC.
#pragma once

#include <cstdint>

// The time slot's value: zero-filled in a new context, started by
// TimeSetContextClock.
struct TimeContext {
    uint64_t realTime; // FILETIME; 0 while the clock is not started
    uint32_t ms;
};

// 2001-01-01 00:00 UTC as a FILETIME.
constexpr uint64_t TIME_FILETIME_2001 = 126227808000000000ull;

enum : uint32_t {
    TIME_UNIT_SECOND,
    TIME_UNIT_MINUTE,
    TIME_UNIT_HOUR,
    TIME_UNIT_DAY,
    TIME_UNIT_WEEK,
    TIME_UNIT_MONTH,
    TIME_UNIT_YEAR,
    TIME_UNITS,
};

struct TimeDuration {
    uint32_t unit;  // TIME_UNIT_*
    uint32_t count; // whole units, truncated
};

uint32_t TimeGetMs();
uint32_t TimeGetSystemMs(); // ignores context clocks
uint64_t TimeGetFileTime();
uint32_t TimeGetSeconds();
uint32_t TimeGetMinutes();

uint32_t TimeFileTimeToSeconds(uint32_t low, uint32_t high);
uint64_t TimeSecondsToFileTime(uint32_t seconds);

// The duration in the largest unit it reaches: 59 s is 59 seconds, 86,399 s
// is 23 hours. A month is 2,629,744 s and a year 31,556,926 s.
void TimeSplitDuration(uint32_t seconds, TimeDuration* out);

// Start and advance the current context's clock; the context must hold a
// time slot value. TimeAdvance answers the new millisecond counter.
void TimeSetContextClock(uint32_t realTimeLow, uint32_t realTimeHigh, uint32_t ms);
uint32_t TimeAdvance(uint32_t ms);

// The process-wide time mode; any mode but context clocks reads the system.
void TimeUseContextClock();
void TimeUseSystemClock();
