// Countdowns of the screens.

#include "game/ui/uicountdown.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"

#include <cmath>
#include <cstdio>

namespace {

// Whole seconds beyond this would not fit the 32-bit reading; a countdown
// is never set anywhere near it.
constexpr float MAX_SECONDS = 2147483520.0f;

int32_t WholeSeconds(float seconds) {
    // The comparison is negated so that NaN is caught as well, which then reads as the positive
    // limit. The cast below is defined only for values that fit.
    if (!(std::fabs(seconds) < MAX_SECONDS))
        return seconds < 0 ? -(int32_t)MAX_SECONDS : (int32_t)MAX_SECONDS;
    return (int32_t)seconds;
}

void TwoDigits(char16_t out[12], uint32_t value) {
    char narrow[12];
    // At least two digits, more when needed; a 32-bit value has at most ten, so 12 units hold it
    // and the terminator.
    snprintf(narrow, sizeof(narrow), "%02u", value);
    uint32_t i = 0;
    for (; narrow[i]; ++i)
        out[i] = (char16_t)narrow[i];
    out[i] = 0;
}

} // namespace

void UiCountdownSet(UiCountdown* countdown, float seconds) {
    ASSERT(countdown);
    ASSERT(std::isfinite(seconds));
    countdown->seconds = seconds;
}

bool UiCountdownAdvance(UiCountdown* countdown, float elapsed) {
    ASSERT(countdown);
    const int32_t before = WholeSeconds(countdown->seconds);
    countdown->seconds += elapsed;
    // Cutting toward zero makes 0.9 and -0.9 both 0, so a step between them reports no change,
    // while one from 5.0 to 4.9 does.
    return WholeSeconds(countdown->seconds) != before;
}

int32_t UiCountdownGetSeconds(const UiCountdown& countdown) {
    return WholeSeconds(countdown.seconds);
}

const char16_t* UiCountdownFormat(const UiCountdown& countdown) {
    const int32_t whole = WholeSeconds(countdown.seconds);
    // Negated in 64 bits and then narrowed: -65 gives 65, shown as minutes 01 and seconds 05.
    const uint32_t magnitude = whole < 0 ? (uint32_t) - (int64_t)whole : (uint32_t)whole;
    char16_t minutes[12];
    char16_t seconds[12];
    TwoDigits(minutes, magnitude / 60);
    TwoDigits(seconds, magnitude % 60);
    return TextEncodeParams(UI_COUNTDOWN_TEXT_ID, TEXT_PARAM_LITERAL1, minutes, TEXT_PARAM_LITERAL2, seconds,
                            0);
}
