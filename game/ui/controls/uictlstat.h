// Small panels of the game's windows: the stat control (a name with a value
// badge beside it, as in the attribute list), its badge and the badge's
// background, a heading text, the titled panel class that gives a window a
// title band, and the small "+" button. All are plain procedures; only the
// stat control keeps an instance.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// Stat control: child 0 the name, child 1 the value badge.
constexpr uint32_t UI_CTL_STAT_CHILD_NAME = 0;
constexpr uint32_t UI_CTL_STAT_CHILD_VALUE = 1;
enum : uint32_t {
    UI_CTL_STAT_MSG_SET_NAME = 70,       // coded name
    UI_CTL_STAT_MSG_SET_VALUE_TEXT = 71, // coded value text
    UI_CTL_STAT_MSG_SET_VALUE = 72,      // value: signed 32-bit number
};
int UiCtlStatProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The badge: a centred text at least 23 wide on a plain panel.
constexpr float UI_CTL_STAT_VALUE_MIN_WIDTH = 23;
int UiCtlStatValueProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlStatValueBackProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A section heading of an option page (text style 3).
int UiCtlHeadingTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Added to a window (FrameAddClass, flags 0): a band 32 high whose upper 12
// stand above the window, with the window's title on it.
int UiCtlTitledPanelProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A game button in the check-box look labelled "+", 16 wider than the label.
int UiCtlPlusButtonProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
