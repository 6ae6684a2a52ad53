// Clocks of the running context.

#include "base/rtl/core/clock.h"

#include "base/os/core/err.h"
#include "base/os/core/exetime.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/prop.h"

#include <atomic>

namespace {

enum : uint32_t {
    TIME_MODE_CONTEXT = 1,
    TIME_MODE_SYSTEM = 2,
};

// Written by the event system under its own lock, read by every thread.
std::atomic<uint32_t> s_timeMode{0};

// Indexed by TIME_UNIT_* and kept ascending, because TimeSplitDuration searches down from the
// largest. The month is a twelfth of the year, rounded up, so a duration below a year gives at
// most 11 months.
constexpr uint32_t s_unitSeconds[TIME_UNITS] = {
    1, 60, 3600, 86400, 604800, 2629744, 31556926,
};

void* ITimeSlotCreate() {
    return MEM_ALLOC_ZERO(sizeof(TimeContext));
}

void ITimeSlotDestroy(void* value) {
    MemFree(value);
}

// Registers the slot's procedures during static initialisation; the variable exists only to run
// the lambda.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_TIME, ITimeSlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_TIME, ITimeSlotDestroy);
    return true;
}();

// The current context's started clock when context clocks are on, else null.
const TimeContext* ITimeGetContextClock() {
    if (s_timeMode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT)
        return nullptr;
    // A context without a slot value falls back to the system clock, but one with a value must
    // have been started before its time is read.
    const TimeContext* const context = static_cast<const TimeContext*>(PropGet(PROP_SLOT_TIME));
    if (context)
        ASSERT(context->realTime);
    return context;
}

TimeContext* ITimeGetSlot() {
    TimeContext* const context = static_cast<TimeContext*>(PropGet(PROP_SLOT_TIME));
    ASSERT(context);
    return context;
}

// Expects a time from 2001 on, since an earlier one wraps the unsigned subtraction.
uint32_t ITimeFileTimeToSeconds(uint64_t fileTime) {
    return (uint32_t)((fileTime - TIME_FILETIME_2001) / 10000000u);
}

} // namespace

uint32_t TimeGetMs() {
    if (const TimeContext* const context = ITimeGetContextClock())
        return context->ms;
    return ExeTimeGetMs();
}

uint32_t TimeGetSystemMs() {
    return ExeTimeGetMs();
}

uint64_t TimeGetFileTime() {
    if (const TimeContext* const context = ITimeGetContextClock())
        return context->realTime;
    return ExeTimeGetFileTime();
}

uint32_t TimeGetSeconds() {
    return ITimeFileTimeToSeconds(TimeGetFileTime());
}

uint32_t TimeGetMinutes() {
    // 600,000,000 units of 100 ns make a minute, and 210,379,680 minutes lie between 1601 and
    // 2001.
    return (uint32_t)(TimeGetFileTime() / 600000000u - 210379680u);
}

uint32_t TimeFileTimeToSeconds(uint32_t low, uint32_t high) {
    return ITimeFileTimeToSeconds(((uint64_t)high << 32) | low);
}

uint64_t TimeSecondsToFileTime(uint32_t seconds) {
    // Widened before multiplying, as the product passes 32 bits from 430 seconds on.
    return (uint64_t)seconds * 10000000u + TIME_FILETIME_2001;
}

void TimeSplitDuration(uint32_t seconds, TimeDuration* out) {
    ASSERT(out);
    // For 90,000 s the search stops at the day (86,400) and counts 1; 0 s ends at unit 0 with a
    // count of 0.
    uint32_t unit = TIME_UNITS - 1;
    while (unit && seconds < s_unitSeconds[unit])
        --unit;
    out->unit = unit;
    out->count = seconds / s_unitSeconds[unit];
}

void TimeSetContextClock(uint32_t realTimeLow, uint32_t realTimeHigh, uint32_t ms) {
    const uint64_t realTime = ((uint64_t)realTimeHigh << 32) | realTimeLow;
    ASSERT(realTime);
    TimeContext* const context = ITimeGetSlot();
    // A clock starts only once per slot value; a realTime of 0 is what marks it as not started.
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeAdvance(uint32_t ms) {
    TimeContext* const context = ITimeGetSlot();
    ASSERT(context->realTime);
    // Both counters move by the same step: 16 ms adds 160,000 units here and 16 to ms. The
    // millisecond counter may wrap at 32 bits.
    context->realTime += (uint64_t)ms * 10000u;
    context->ms += ms;
    return context->ms;
}

void TimeUseContextClock() {
    s_timeMode.store(TIME_MODE_CONTEXT, std::memory_order_relaxed);
}

void TimeUseSystemClock() {
    s_timeMode.store(TIME_MODE_SYSTEM, std::memory_order_relaxed);
}
