// Countdowns of the screens: seconds as a float that a step advances, shown
// as "mm:ss". A countdown may run below zero (time still to wait) or above
// it (time past); what is shown is the whole seconds of its absolute value,
// so -65.5 and 65.5 both read "01:05".
#pragma once

#include <cstdint>

// The text id of "mm:ss": two literals, the minutes and the seconds.
constexpr uint32_t UI_COUNTDOWN_TEXT_ID = 1130;

struct UiCountdown {
    float seconds;
};

void UiCountdownSet(UiCountdown* countdown, float seconds);
// Adds elapsed seconds; true when the whole seconds (UiCountdownGetSeconds) changed.
bool UiCountdownAdvance(UiCountdown* countdown, float elapsed);
// The whole seconds, cut toward zero.
int32_t UiCountdownGetSeconds(const UiCountdown& countdown);
// The coded "mm:ss" of the absolute whole seconds, in the thread's temporary
// text buffers (engine/text/text.h). Minutes past 99 show in full.
const char16_t* UiCountdownFormat(const UiCountdown& countdown);
