// The alert: a short text the player must acknowledge before the program
// goes on, shown in the window system's own box (osmsgbox.h) over the game's
// window, or alone when there is none yet.
//
// Any thread may call it, the first one before any window exists included;
// it waits until the box is dismissed. Where no box can be shown (no
// display) the text goes to the log and AlertRun returns at once.
#pragma once

#include <cstdint>

enum : uint32_t {
    ALERT_INFO = 0,  // an information box
    ALERT_ERROR = 1, // the error icon: something failed
};

// Shows text with the program's name as the caption; flag is ALERT_INFO or
// ALERT_ERROR. True when a box was shown and dismissed, false when none could
// be shown.
bool AlertRun(const char16_t text[], uint32_t flag);
