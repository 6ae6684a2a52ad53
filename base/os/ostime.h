// Calendar time, the high-resolution counter and the user's clock format.
//
// FILETIMEs are 64-bit counts of 100 ns since 1601-01-01 00:00 UTC, the
// program's one wall-clock unit; dates before 1601 have none.
#pragma once

#include <cstdint>

struct OsTimeDesc {
    uint32_t year;
    uint32_t month;     // 1-12
    uint32_t day;       // 1-31
    uint32_t dayOfWeek; // 0 = Sunday
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

// Clock format flags.
enum : uint32_t {
    OS_TIME_FORMAT_24_HOUR = 1,    // the hours run 0-23
    OS_TIME_FORMAT_AM_PM = 2,      // an AM/PM marker follows a 12-hour clock
    OS_TIME_FORMAT_TWO_DIGITS = 4, // hours are written with two digits
};

// The counter counts nanoseconds.
constexpr uint64_t OS_TIME_COUNTER_FREQUENCY = 1000000000;

// A packed date: low 16 bits the days since 1900-01-01, high 16 bits the
// minute of that day.
uint64_t OsTimePackedToFileTime(uint32_t packed);

// Splits a FILETIME in universal time, or in the user's local time.
void OsTimeFileTimeToDesc(uint64_t fileTime, OsTimeDesc* desc);
void OsTimeFileTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc);

// The FILETIME of the description (the day of the week is ignored), or 0
// when it is no valid date and time from year 1601 to 30827.
uint64_t OsTimeFromDesc(const OsTimeDesc* desc);

// The clock format of the user's locale (LC_TIME) as OS_TIME_FORMAT_... flags:
// TWO_DIGITS when hours are zero-padded to two digits; 24_HOUR for the 24-hour
// clock; otherwise AM_PM when the format carries a marker.
uint32_t OsTimeGetFormatFlags();

// Sleeps at least that many microseconds (the system may wake the thread a
// little later): a wait finer than a millisecond, without spinning.
void OsTimeSleepUs(uint32_t us);

// The monotonic counter, and tick counts turned into time.
uint64_t OsTimeQueryCounter();
uint64_t OsTimeCounterToUs(uint64_t ticks);
uint32_t OsTimeCounterToMs(uint64_t ticks);
