// Small controls in the game's look: the tab control with its tab buttons
// and page bodies, the selectable text, the styled text, the game list, the
// expand button, the drop-menu entry, the two-state toggle icon and the
// mission picture.
//
// Each decorates an engine control (or the game button) by naming it as its
// base class, draws its art in the content messages and passes on what it
// does not handle. The toggle icon and the mission picture are game
// control classes (CUiCtl) with an instance per frame.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// The text colours the small controls share.
constexpr uint32_t UI_CTL_COLOR_TEXT = 0xFFF0F0F0u;
constexpr uint32_t UI_CTL_COLOR_TEXT_DISABLED = 0xFFA0A0A0u;
constexpr uint32_t UI_CTL_COLOR_TEXT_HIGHLIGHT = 0xFFFFEAB8u;

// The tab control over the engine page control, its tab buttons and the
// class over its pages.
int UiCtlTabPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlTabButtonProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlTabPageBodyProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The expand button: a game button that shows a plus, or a minus while
// checked, from the expand sheet.
int UiCtlBtnExpandProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The styled text: the engine text in text style 8; with
// UI_CTL_STYLED_TEXT_PADDED, half a line of space above and below.
constexpr uint32_t UI_CTL_STYLED_TEXT_PADDED = 0x20000;
int UiCtlStyledTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The two-state toggle icon: it asks the classes above it for its picture
// as content elements (FRAME_MSG_CONTENT of the kinds below, value the
// icon's value), toggles on a press of the left button and notifies its
// parent UI_CTL_TOGGLE_NOTIFY_CHECKED or _UNCHECKED. The create parameter,
// when given, points at the first value. With UI_CTL_TOGGLE_STYLE_DISPLAY
// it shows only and takes no mouse input.
constexpr uint32_t UI_CTL_TOGGLE_STYLE_DISPLAY = 0x1000;
enum : uint32_t {
    UI_CTL_TOGGLE_MSG_SET_HIGHLIGHT = 70, // value: highlighted
    UI_CTL_TOGGLE_MSG_SET_VALUE = 71,     // value
    UI_CTL_TOGGLE_MSG_SET_CHECKED = 72,   // value: checked; no notification
};
enum : uint32_t {
    UI_CTL_TOGGLE_ELEMENT_BACK_CHECKED = 1,
    UI_CTL_TOGGLE_ELEMENT_BACK = 2,
    UI_CTL_TOGGLE_ELEMENT_HOVER = 3,
    UI_CTL_TOGGLE_ELEMENT_ICON_CHECKED = 4,
    UI_CTL_TOGGLE_ELEMENT_ICON = 5,
};
enum : uint32_t {
    UI_CTL_TOGGLE_NOTIFY_UNCHECKED = 6,
    UI_CTL_TOGGLE_NOTIFY_CHECKED = 7,
};
constexpr float UI_CTL_TOGGLE_MAX_SIDE = 24;
int UiCtlToggleIconProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The mission picture: a square picture of a map or mission (the create
// parameter, UI_CTL_MISSION_NONE for none yet) in an outline, with a
// caption under it. A mission whose data name no picture shows magenta.
constexpr uint32_t UI_CTL_MISSION_NONE = 877;
constexpr uint32_t UI_CTL_MISSION_STYLE_NO_PANEL = 0x1000;
constexpr uint32_t UI_CTL_MISSION_STYLE_NO_TEXT = 0x2000;
constexpr uint32_t UI_CTL_MISSION_MSG_SHOW = 70; // value: the map or mission
int UiCtlMissionImageProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The selectable text in the game's colours, with the highlight around it.
int UiCtlSelectableTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The game list: the engine list with the highlight around its selected row
// and its rows' texts in the game's colours.
int UiCtlListProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// An entry of a drop-down menu: an optional icon (a frame of iconProc,
// which hears control message 70 with 1 while the entry is lit) and an
// optional coded text; a click notifies the parent
// UI_CTL_MENU_ENTRY_NOTIFY_CHOSEN.
struct UiCtlDropMenuEntryCreate {
    FrameProc iconProc;
    uintptr_t iconParam;
    const char16_t* codedText;
};
constexpr uint32_t UI_CTL_MENU_ENTRY_NOTIFY_CHOSEN = 6;
constexpr uint32_t UI_CTL_MENU_ICON_MSG_LIT = 70;
int UiCtlDropMenuEntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
