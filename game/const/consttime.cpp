// The time texts. Numbers that need leading zeros go in as literal strings,
// since the text system writes numbers without them.

#include "game/const/consttime.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/ostime.h"
#include "base/rtl/core/memprim.h"

namespace {

#include "game/const/constdata_time.inc"

// Turns file times, month numbers and counts of seconds into encoded texts for the text system.
// Each formatter splits its input into fields, looks up names or units in the included tables, and
// passes numbers, literal digits and nested encoded texts to TextEncodeParams. Fields that need
// leading zeros go through IFormatNumber first. The functions keep no state of their own between
// calls.
static_assert(arrsize(s_monthStr) == CONST_TIME_MONTHS);
static_assert(arrsize(s_monthShortStr) == CONST_TIME_MONTHS);
static_assert(arrsize(s_unitStrs) == TIME_UNITS);

constexpr uint32_t TEXT_DATE = 1631;
constexpr uint32_t TEXT_DATE_NUMERIC = 1630;
constexpr uint32_t TEXT_DATE_NUMERIC_OTHER = 61774;
constexpr uint32_t TEXT_DURATION_MINUTES = 31896;
constexpr uint32_t TEXT_DURATION_HOURS = 31895;
constexpr uint32_t TEXT_ELAPSED = 1635;
constexpr uint32_t TEXT_HOURS_MINUTES = 59835;
constexpr uint32_t TEXT_HOURS_UNIT = 1638;
constexpr uint32_t TEXT_MINUTES_UNIT = 1637;
constexpr uint32_t TEXT_CLOCK_AM_PM = 1634;
constexpr uint32_t TEXT_CLOCK = 100275;
constexpr uint32_t TEXT_PM = 1633;
constexpr uint32_t TEXT_AM = 1632;

// Room for a 32-bit number in decimal.
constexpr unsigned NUMBER_CHARS = 11;

// The number in decimal with at least minDigits digits.
void IFormatNumber(uint32_t value, unsigned minDigits, char16_t out[NUMBER_CHARS]) {
    char16_t digits[NUMBER_CHARS];
    unsigned count = 0;
    // Runs at least once so that 0 still yields a digit.
    do {
        digits[count++] = (char16_t)(u'0' + value % 10);
        value /= 10;
    } while (value);
    // Stops one short of the buffer to leave room for the terminator; the largest 32-bit value has
    // 10 digits and fits exactly.
    while (count < minDigits && count < NUMBER_CHARS - 1)
        digits[count++] = u'0';
    for (unsigned i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    out[count] = 0;
}

} // namespace

const char16_t* ConstTimeFormatDate(uint64_t fileTime) {
    OsTimeDesc desc;
    OsTimeFileTimeToLocalDesc(fileTime, &desc);
    // Days index their table from 0, while months count from 1 and need the subtraction below.
    ASSERT(desc.dayOfWeek < arrsize(s_dayStr));
    ASSERT(desc.month - 1 < CONST_TIME_MONTHS);
    return TextEncodeParams(TEXT_DATE, TEXT_PARAM_CODED1, TextEncode(s_dayStr[desc.dayOfWeek]),
                            TEXT_PARAM_NUMBER2, desc.day, TEXT_PARAM_CODED3,
                            TextEncode(s_monthStr[desc.month - 1]), TEXT_PARAM_NUMBER4, desc.year, 0);
}

const char16_t* ConstTimeFormatDateNumeric(uint64_t fileTime, bool flag) {
    OsTimeDesc desc;
    OsTimeFileTimeToLocalDesc(fileTime, &desc);
    // Both texts take day, month and year in the same slots, so the flag changes only the text
    // that arranges them.
    return TextEncodeParams(flag ? TEXT_DATE_NUMERIC : TEXT_DATE_NUMERIC_OTHER, TEXT_PARAM_NUMBER2, desc.day,
                            TEXT_PARAM_NUMBER3, desc.month, TEXT_PARAM_NUMBER4, desc.year, 0);
}

const char16_t* ConstTimeFormatDuration(uint32_t seconds) {
    char16_t hours[NUMBER_CHARS];
    char16_t minutes[NUMBER_CHARS];
    char16_t secs[NUMBER_CHARS];
    IFormatNumber(seconds / 3600, 2, hours);
    IFormatNumber(seconds / 60 % 60, 2, minutes);
    IFormatNumber(seconds % 60, 2, secs);
    // Below one hour the hours are left out: 3599 gives "59" and "59", while 3725 gives "01", "02"
    // and "05". Minutes and seconds keep slots 2 and 3 in both texts.
    if (seconds < 3600)
        return TextEncodeParams(TEXT_DURATION_MINUTES, TEXT_PARAM_LITERAL2, minutes, TEXT_PARAM_LITERAL3,
                                secs, 0);
    return TextEncodeParams(TEXT_DURATION_HOURS, TEXT_PARAM_LITERAL1, hours, TEXT_PARAM_LITERAL2, minutes,
                            TEXT_PARAM_LITERAL3, secs, 0);
}

const char16_t* ConstTimeFormatElapsedDesc(const TimeDuration& simpleElapsedDesc) {
    // The unit is used directly as a table index.
    ASSERTMSG(simpleElapsedDesc.unit < arrsize(s_unitStrs),
              "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    return TextEncodeParams(TEXT_ELAPSED, TEXT_PARAM_NUMBER1, simpleElapsedDesc.count, TEXT_PARAM_CODED1,
                            TextEncode(s_unitStrs[simpleElapsedDesc.unit]), 0);
}

const char16_t* ConstTimeFormatElapsed(uint32_t seconds) {
    TimeDuration duration;
    TimeSplitDuration(seconds, &duration);
    return ConstTimeFormatElapsedDesc(duration);
}

// Leftover seconds are dropped and hours don't roll over into days: 3725 gives 1 and 2, and 90000
// gives 25 and 0.
const char16_t* ConstTimeFormatHoursMinutes(uint32_t seconds) {
    return TextEncodeParams(TEXT_HOURS_MINUTES, TEXT_PARAM_NUMBER1, seconds / 3600, TEXT_PARAM_CODED1,
                            TextEncode(TEXT_HOURS_UNIT), TEXT_PARAM_NUMBER2, seconds / 60 % 60,
                            TEXT_PARAM_CODED2, TextEncode(TEXT_MINUTES_UNIT), 0);
}

const char16_t* ConstTimeGetMonthName(uint32_t month, bool shortName) {
    // Month 0 would index before the start of the table.
    ASSERT(month);
    // Months count from 1, so December is the table's last entry.
    ASSERT(month <= arrsize(s_monthStr));
    // Both tables are checked to have CONST_TIME_MONTHS entries, so the one upper bound covers
    // either choice.
    return TextEncode(shortName ? s_monthShortStr[month - 1] : s_monthStr[month - 1]);
}

const char16_t* ConstTimeFormatClock(uint64_t fileTime, uint32_t flags) {
    OsTimeDesc desc;
    if (flags & CONST_TIME_CLOCK_UNIVERSAL)
        OsTimeFileTimeToDesc(fileTime, &desc);
    else
        OsTimeFileTimeToLocalDesc(fileTime, &desc);
    const bool use24 = (flags & CONST_TIME_CLOCK_24_HOUR) != 0;
    const bool showAmPm = (flags & CONST_TIME_CLOCK_AM_PM) != 0;
    // An AM or PM mark makes no sense beside a 24-hour clock, so callers may not ask for both.
    ASSERT(!showAmPm || !use24);
    uint32_t hour = desc.hour;
    if (!use24) {
        // Midnight and noon both reduce to 0 and are shown as 12; 13 becomes 1.
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    char16_t hourText[NUMBER_CHARS];
    char16_t minuteText[NUMBER_CHARS];
    IFormatNumber(hour, (flags & CONST_TIME_CLOCK_TWO_DIGITS) ? 2 : 1, hourText);
    IFormatNumber(desc.minute, 2, minuteText);
    // AM or PM comes from the unreduced hour, since the 12-hour value no longer tells them apart:
    // 0:05 gives "12", "05" and AM, and 12:05 gives the same digits with PM. The mark is passed to
    // the plain clock text as well.
    return TextEncodeParams(showAmPm ? TEXT_CLOCK_AM_PM : TEXT_CLOCK, TEXT_PARAM_LITERAL1, hourText,
                            TEXT_PARAM_LITERAL2, minuteText, TEXT_PARAM_CODED3,
                            TextEncode(desc.hour > 11 ? TEXT_PM : TEXT_AM), 0);
}
