// The frame of the game's hint popups and notices, and the separator line
// between groups of controls.
//
// UiCtlHintProc is added on top of a frame (FrameAddClass with the look
// flags below as class data) or named as base by a hint popup class: it
// draws the look's border around the frame, the game's margins inside it
// and, when closable, a close button in its upper right corner that the
// frame system's window parts press (FRAME_NC_CLOSE).
//
// UiCtlSeparatorProc is a thin horizontal line, or with
// UI_CTL_SEPARATOR_STYLE_VERTICAL a vertical one, that measures its
// thickness and ignores the mouse. Neither class keeps an instance.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// Class data of the hint frame. The warning look wins over the third.
enum : uint32_t {
    UI_CTL_HINT_FLAG_CLOSABLE = 0x1,
    UI_CTL_HINT_FLAG_WARNING = 0x2,
    UI_CTL_HINT_FLAG_THIRD = 0x4,
};

// Frame styles of the separator.
enum : uint32_t {
    UI_CTL_SEPARATOR_STYLE_OTHER_ART = 0x1000, // the thin line's other art
    UI_CTL_SEPARATOR_STYLE_THICK = 0x2000,
    UI_CTL_SEPARATOR_STYLE_VERTICAL = 0x4000,
};

int UiCtlHintProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlSeparatorProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
