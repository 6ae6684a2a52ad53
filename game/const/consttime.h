// Dates, clock times, durations and elapsed times as coded strings, so that
// every language words them its own way. Local times follow the user's time
// zone.
#pragma once

#include "base/rtl/core/clock.h"

#include <cstdint>

// Clock flags.
enum : uint32_t {
    CONST_TIME_CLOCK_24_HOUR = 1,
    CONST_TIME_CLOCK_AM_PM = 2,
    CONST_TIME_CLOCK_TWO_DIGITS = 4,
    CONST_TIME_CLOCK_UNIVERSAL = 8,
};

constexpr uint32_t CONST_TIME_MONTHS = 12;

const char16_t* ConstTimeFormatDate(uint64_t fileTime);
// Day, month and year as numbers in one of two orders.
const char16_t* ConstTimeFormatDateNumeric(uint64_t fileTime, bool flag);
// "mm:ss" under an hour, else "h:mm:ss" with at least two hour digits.
const char16_t* ConstTimeFormatDuration(uint32_t seconds);
const char16_t* ConstTimeFormatElapsedDesc(const TimeDuration& simpleElapsedDesc);
// The elapsed time in its largest whole unit.
const char16_t* ConstTimeFormatElapsed(uint32_t seconds);
const char16_t* ConstTimeFormatHoursMinutes(uint32_t seconds);
// Month 1-12, its long name or, with shortName, its short one.
const char16_t* ConstTimeGetMonthName(uint32_t month, bool shortName);
const char16_t* ConstTimeFormatClock(uint64_t fileTime, uint32_t flags);
