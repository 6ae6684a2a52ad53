// The window placement handle: while the interface customization page is
// open, every movable window of the game view gets a handle, a frame of its
// own laid over the window as its sibling. The handle draws the window's
// outline, eight resize grips and the window's title, and answers the frame
// system's non-client hit test with its move and resize codes, so that the
// frame system drags and resizes the handle. The window follows the handle;
// when a move or a resize ends, and at each arrow key, the window's place is
// stored in its window preference. A double click on the handle's body puts
// the window back where it stood when the handle was made.
//
// The window is looked up afresh by its child code under the handle's
// parent each time; while it is missing the handle does nothing. A handle
// whose window has no size yet waits, and places itself at the first step
// at which the window has one; so does a handle whose window's preference
// changed, once the window was placed from it.
//
// The handle follows UI_MSG_PLACEMENT_MODE (shown or hidden by the address
// of a word, 1 or 0) and goes at UI_MSG_CUSTOMIZE_CLOSED.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// The create parameter (required).
struct UiCtlPlaceCreate {
    uint32_t targetCode; // the window's child code under the handle's parent
    uint32_t windowPref; // its window preference, below PREF_WINDOWS
};

// The side of a grip square, centred on its corner or edge's middle.
constexpr float UI_CTL_PLACE_GRIP = 8;
// With this style a window keeps to the nearest parent edges in both
// directions: it is never centred.
constexpr uint32_t UI_CTL_PLACE_WINDOW_STYLE_NO_CENTRE = 0x800;

int UiCtlPlaceProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
