// Calendar time over the proleptic Gregorian calendar, the monotonic counter
// and the clock format of the user's locale.

#include "base/os/ostime.h"
#include "base/os/ostimeint.h"

#include "base/os/core/err.h"

#include <cerrno>
#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr uint64_t TICKS_PER_MINUTE = 60 * TICKS_PER_SECOND;
constexpr uint64_t TICKS_PER_DAY = 86400 * TICKS_PER_SECOND;
// 1601-01-01 lies this many days before 1970-01-01, the C library's epoch.
constexpr int64_t DAYS_1601_TO_1970 = 134774;
constexpr int64_t SECONDS_1601_TO_1970 = DAYS_1601_TO_1970 * 86400;
// The range a description may name, as the system's own date records allow.
constexpr uint32_t YEAR_FIRST = 1601;
constexpr uint32_t YEAR_LAST = 30827;

bool IIsLeapYear(uint32_t year) {
    return !(year % 4) && ((year % 100) || !(year % 400));
}

uint32_t IDaysInMonth(uint32_t year, uint32_t month) {
    static const uint8_t s_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IIsLeapYear(year) ? 29 : s_days[month - 1];
}

// Days from 1970-01-01 to the date; the year counts from March so that the
// leap day ends it.
int64_t IDaysFromCivil(int64_t year, uint32_t month, uint32_t day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t shifted = month > 2 ? (int64_t)month - 3 : (int64_t)month + 9;
    const int64_t dayOfYear = (153 * shifted + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of IDaysFromCivil for days from 1970-01-01.
void ICivilFromDays(int64_t days, OsTimeDesc* desc) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    desc->day = (uint32_t)(dayOfYear - (153 * shifted + 2) / 5 + 1);
    desc->month = (uint32_t)month;
    desc->year = (uint32_t)(yearOfEra + era * 400 + (month <= 2));
}

// The locale's time format, read through a locale object of the user's
// LC_TIME so that the process's own locale stays as it is.
uint32_t IReadLocaleFormatFlags(locale_t locale) {
    return IOsTimeFormatFlags(nl_langinfo_l(T_FMT, locale), nl_langinfo_l(T_FMT_AMPM, locale));
}

struct IFormatScan {
    bool hour24;
    bool twoDigits;
    bool amPm;
};

void IScanFormat(const char format[], const char amPmFormat[], unsigned depth, IFormatScan* scan) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        // The C library's padding flags and a field width, then the E and O
        // modifiers: "%-I" and "%_H" drop the leading zero, "%0k" adds one.
        char pad = 0;
        while (*p == '_' || *p == '-' || *p == '0' || *p == '^' || *p == '#') {
            if (*p != '^' && *p != '#')
                pad = *p;
            ++p;
        }
        while (*p >= '1' && *p <= '9')
            ++p;
        if (*p == 'E' || *p == 'O')
            ++p;
        const bool zeroPadded = pad != '-' && pad != '_';
        switch (*p) {
        case 0:
            return;
        case 'H':
            scan->hour24 = true;
            scan->twoDigits |= zeroPadded;
            break;
        case 'k':
            scan->hour24 = true;
            scan->twoDigits |= pad == '0';
            break;
        case 'I':
            scan->twoDigits |= zeroPadded;
            break;
        case 'l':
            scan->twoDigits |= pad == '0';
            break;
        case 'p':
        case 'P':
            scan->amPm = true;
            break;
        // Composite conversions; the depth keeps a locale whose 12-hour
        // format names itself from looping.
        case 'r':
            if (depth < 2)
                IScanFormat(amPmFormat, amPmFormat, depth + 1, scan);
            break;
        case 'T':
            IScanFormat("%H:%M:%S", amPmFormat, depth + 1, scan);
            break;
        case 'R':
            IScanFormat("%H:%M", amPmFormat, depth + 1, scan);
            break;
        default:
            break;
        }
    }
}

} // namespace

uint32_t IOsTimeFormatFlags(const char format[], const char amPmFormat[]) {
    IFormatScan scan = {};
    IScanFormat(format, amPmFormat, 0, &scan);
    uint32_t flags = scan.twoDigits ? (uint32_t)OS_TIME_FORMAT_TWO_DIGITS : 0;
    if (scan.hour24)
        flags |= OS_TIME_FORMAT_24_HOUR;
    else if (scan.amPm)
        flags |= OS_TIME_FORMAT_AM_PM;
    return flags;
}

uint64_t OsTimePackedToFileTime(uint32_t packed) {
    const uint64_t days = packed & 0xFFFF;
    const uint64_t minutes = packed >> 16;
    const uint64_t base = (uint64_t)(IDaysFromCivil(1900, 1, 1) + DAYS_1601_TO_1970) * TICKS_PER_DAY;
    return base + days * TICKS_PER_DAY + minutes * TICKS_PER_MINUTE;
}

void OsTimeFileTimeToDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    const uint64_t days = fileTime / TICKS_PER_DAY;
    const uint64_t seconds = fileTime % TICKS_PER_DAY / TICKS_PER_SECOND;
    ICivilFromDays((int64_t)days - DAYS_1601_TO_1970, desc);
    // 1601-01-01 was a Monday.
    desc->dayOfWeek = (uint32_t)((days + 1) % 7);
    desc->hour = (uint32_t)(seconds / 3600);
    desc->minute = (uint32_t)(seconds / 60 % 60);
    desc->second = (uint32_t)(seconds % 60);
}

void OsTimeFileTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    const time_t utc = (time_t)((int64_t)(fileTime / TICKS_PER_SECOND) - SECONDS_1601_TO_1970);
    tm local;
    // Without a local time (a year the C library cannot hold) the universal
    // time is the best answer left.
    if (!localtime_r(&utc, &local) || local.tm_year + 1900 < (int)YEAR_FIRST) {
        OsTimeFileTimeToDesc(fileTime, desc);
        return;
    }
    desc->year = (uint32_t)(local.tm_year + 1900);
    desc->month = (uint32_t)(local.tm_mon + 1);
    desc->day = (uint32_t)local.tm_mday;
    desc->dayOfWeek = (uint32_t)local.tm_wday;
    desc->hour = (uint32_t)local.tm_hour;
    desc->minute = (uint32_t)local.tm_min;
    // A leap second shows as the last second of its minute.
    desc->second = (uint32_t)(local.tm_sec < 60 ? local.tm_sec : 59);
}

uint64_t OsTimeFromDesc(const OsTimeDesc* desc) {
    ASSERT(desc);
    if (desc->year < YEAR_FIRST || desc->year > YEAR_LAST)
        return 0;
    if (desc->month < 1 || desc->month > 12)
        return 0;
    if (desc->day < 1 || desc->day > IDaysInMonth(desc->year, desc->month))
        return 0;
    if (desc->hour > 23 || desc->minute > 59 || desc->second > 59)
        return 0;
    const int64_t days = IDaysFromCivil(desc->year, desc->month, desc->day) + DAYS_1601_TO_1970;
    const uint64_t seconds = (uint64_t)desc->hour * 3600 + desc->minute * 60 + desc->second;
    return (uint64_t)days * TICKS_PER_DAY + seconds * TICKS_PER_SECOND;
}

uint32_t OsTimeGetFormatFlags() {
    // An empty name reads LC_ALL, LC_TIME and LANG; a locale the system does
    // not have falls back to the C library's own.
    locale_t locale = newlocale(LC_TIME_MASK, "", (locale_t)0);
    if (!locale)
        locale = newlocale(LC_TIME_MASK, "C", (locale_t)0);
    if (!locale)
        return IOsTimeFormatFlags("%H:%M:%S", "%I:%M:%S %p");
    const uint32_t flags = IReadLocaleFormatFlags(locale);
    freelocale(locale);
    return flags;
}

void OsTimeSleepUs(uint32_t us) {
    timespec rest = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000};
    while (nanosleep(&rest, &rest) && errno == EINTR) {
    }
}

uint64_t OsTimeQueryCounter() {
    timespec now;
    const bool result = !clock_gettime(CLOCK_MONOTONIC, &now);
    ASSERT(result);
    return (uint64_t)now.tv_sec * OS_TIME_COUNTER_FREQUENCY + (uint64_t)now.tv_nsec;
}

uint64_t OsTimeCounterToUs(uint64_t ticks) {
    // ticks x 1,000,000 / frequency without the product's overflow.
    return ticks / (OS_TIME_COUNTER_FREQUENCY / 1000000);
}

uint32_t OsTimeCounterToMs(uint64_t ticks) {
    return (uint32_t)(ticks / (OS_TIME_COUNTER_FREQUENCY / 1000));
}
