// The game's dialog look: a class that gives any frame the game's border,
// title bar, close button, Escape, resize grips and tint, and the game's
// message box over the engine's.
//
// UiCtlDlgProc is put on top of a frame's chain with FrameAddClass (frame,
// UiCtlDlgProc, dialog flags), or named as a base procedure with class data
// 0. Its class data are the dialog flags (UI_CTL_DLG_FLAG_*); 0x08 or 0x10
// bring a title bar with them. Its instance word holds the tint colour
// (ARGB), 0 until UI_CTL_DLG_MSG_SET_TINT sets it; a colour with alpha 0
// tints nothing.
//
// The frame's margins keep its children inside the border: {14, 16, 14, 10}
// ({9, 10, 9, 3} with UI_CTL_DLG_FLAG_NO_SPACING), the upper one 20 more
// under a title bar and 16 for an untitled closable dialog. Its non-client
// parts are the grip (the lower right corner, 28 x 24), the close button
// and the caption (the upper 20 units of a titled dialog), which the frame
// system moves, sizes and closes the frame by.
#pragma once

#include "game/ui/uimsg.h"

#include "engine/frame/frtree.h"

#include <cstdint>

enum UI_CTL_DLG_FLAG : uint32_t {
    UI_CTL_DLG_FLAG_CLOSABLE = 0x01,    // a close button; Escape closes
    UI_CTL_DLG_FLAG_NO_ESCAPE = 0x02,   // Escape does not close
    UI_CTL_DLG_FLAG_NO_RECT_MSG = 0x04, // no UI_MSG_DIALOG_RECT_CHANGED after a move or a resize
    UI_CTL_DLG_FLAG_SIZE_WIDTH = 0x08,  // the grip sizes the width
    UI_CTL_DLG_FLAG_SIZE_HEIGHT = 0x10, // the grip sizes the height
    UI_CTL_DLG_FLAG_NO_SPACING = 0x20,  // no inner spacing in the margins
    UI_CTL_DLG_FLAG_TITLED = 0x40,      // a title bar
    UI_CTL_DLG_FLAG_TINT_BORDER = 0x80, // untitled: the border tinted 0x50ffffff
};

// Control message: the tint colour, by the address of an ARGB word.
constexpr uint32_t UI_CTL_DLG_MSG_SET_TINT = 0x7fffffff;

// After the player moved or resized a dialog it broadcasts
// UI_MSG_DIALOG_RECT_CHANGED (game/ui/uimsg.h).

// The preference that keeps Escape from closing dialogs.
constexpr uint32_t UI_CTL_DLG_PREF_NO_ESCAPE = 69;

int UiCtlDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Registers Escape for the frame when it is closable, Escape is allowed and
// the preference does not forbid it; otherwise removes the registration.
void UiCtlDlgUpdateCloseKey(FrameId frameId, bool closable, bool escapeAllowed);

// The game message box: the engine's message box (DlgMsgProc, whose styles
// choose its buttons) with game buttons. UiCtlDlgMsgCreate makes one under
// parentId (0: the frame system's root) with a coded body (or null) and
// dresses it with UiCtlDlgProc, flags 0.
int UiCtlDlgMsgProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
FrameId UiCtlDlgMsgCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t codedBody[]);
