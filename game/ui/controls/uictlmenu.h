// The bullet, the game's auto-completing edit box and the drop menu.
//
// UiCtlBulletProc is the small two-state picture of bulleted lists and
// detail views, over the engine's image-list image: set (the first bullet
// image) until UI_CTL_BULLET_MSG_SET_STATE says otherwise.
//
// UiCtlEditAutoCompleteProc is the game edit box over the engine's
// auto-completing edit: it answers the engine's popup look with the game's
// suggestion popup (UiCtlAutoCompletePopupProc, a game scrolling view in a
// border that turns upside down when the popup sits above its edit) and
// suggestion entries in the selectable text's look.
//
// UiCtlDropMenuProc is a button that opens a list of entries under itself
// and reports the chosen entry to its parent. The button is the user's
// (create parameter UiCtlDropMenuCreate); it must notify
// UI_CTL_DROP_MENU_BUTTON_ON when the player switches it on and
// UI_CTL_DROP_MENU_BUTTON_OFF when switched off, switch off without a
// notification on UI_CTL_DROP_MENU_BUTTON_MSG_SET_ON with 0 and take its
// shown value with UI_CTL_DROP_MENU_BUTTON_MSG_SET_VALUE; the game's toggle
// icon (UiCtlToggleIconProc) does. The menu keeps no instance: the list is
// its child CTL_LIST_ENTRIES while open, and the button's user data word
// marks the step in which the list went away, so that the press on the
// button that closed the list does not open it again.
//
// The menu's parent hears UI_CTL_DROP_MENU_NOTIFY_FILL (parameter 0) when
// the list opens or is emptied, and answers by adding entries and
// separators; UI_CTL_DROP_MENU_NOTIFY_CHOSEN's parameter is the chosen
// entry's user data.
#pragma once

#include "engine/frame/frtree.h"

#include "game/ui/controls/uictlsmall.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// The bullet.

enum : uint32_t {
    UI_CTL_BULLET_MSG_SET_STATE = 74, // value: 0 clear, else set
};
// The bullet's images.
enum : uint32_t {
    UI_CTL_BULLET_IMAGE_SET = 0,
    UI_CTL_BULLET_IMAGE_CLEAR = 1,
};

int UiCtlBulletProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// ---------------------------------------------------------------------------
// The auto-completing edit box and its popup.

int UiCtlEditAutoCompleteProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlAutoCompletePopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// A suggestion: a selectable text whose create parameter is its plain word,
// as the engine edit makes its entries.
int UiCtlAutoCompleteEntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// ---------------------------------------------------------------------------
// The drop menu.

// The menu's children.
enum : uint32_t {
    UI_CTL_DROP_MENU_CHILD_BUTTON = 0,
    CTL_LIST_ENTRIES = 1,
};

// The create parameter; required.
struct UiCtlDropMenuCreate {
    FrameProc buttonProc;
    uintptr_t buttonParam;
};

// The block of UI_CTL_DROP_MENU_MSG_ADD_ENTRY and _ADD_DISABLED: this head,
// then the entry's own create fields, which the entry frame gets by address
// as its create parameter. The fields start at sizeof(UiCtlDropMenuEntryHead)
// whatever their type (none is aligned beyond a pointer).
struct UiCtlDropMenuEntryHead {
    uint32_t userData;   // reported with UI_CTL_DROP_MENU_NOTIFY_CHOSEN
    FrameProc entryProc; // null: UiCtlDropMenuEntryProc
};
// The block of an entry of the default procedure.
struct UiCtlDropMenuEntry {
    UiCtlDropMenuEntryHead head;
    UiCtlDropMenuEntryCreate fields;
};

enum : uint32_t {
    UI_CTL_DROP_MENU_MSG_ADD_ENTRY = 70,     // block: an entry block; the list must be open
    UI_CTL_DROP_MENU_MSG_ADD_DISABLED = 71,  // the same, the entry disabled
    UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR = 72, // the reply argument: the line's procedure, null the game's
    UI_CTL_DROP_MENU_MSG_GET_BUTTON = 73,    // reply: FrameId of the button (required)
    UI_CTL_DROP_MENU_MSG_REFILL = 74,        // while open: empty the list and ask the parent to fill it
    UI_CTL_DROP_MENU_MSG_SET_VALUE = 75,     // block: handed to the button's SET_VALUE; answers its answer
};
enum : uint32_t {
    UI_CTL_DROP_MENU_NOTIFY_FILL = 6,
    UI_CTL_DROP_MENU_NOTIFY_CHOSEN = 7,
};

// What the menu asks of its button.
enum : uint32_t {
    UI_CTL_DROP_MENU_BUTTON_OFF = UI_CTL_TOGGLE_NOTIFY_UNCHECKED,
    UI_CTL_DROP_MENU_BUTTON_ON = UI_CTL_TOGGLE_NOTIFY_CHECKED,
    UI_CTL_DROP_MENU_BUTTON_MSG_SET_VALUE = UI_CTL_TOGGLE_MSG_SET_VALUE,
    UI_CTL_DROP_MENU_BUTTON_MSG_SET_ON = UI_CTL_TOGGLE_MSG_SET_CHECKED,
};

int UiCtlDropMenuProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Wrappers of the messages.
FrameId UiCtlDropMenuCreateFrame(FrameId parent, uint32_t styles, uint32_t childCode,
                                 const UiCtlDropMenuCreate& button);
void UiCtlDropMenuAddEntry(FrameId menu, const UiCtlDropMenuEntryHead* block, bool enabled);
void UiCtlDropMenuAddSeparator(FrameId menu, FrameProc separatorProc);
FrameId UiCtlDropMenuGetButton(FrameId menu);
void UiCtlDropMenuRefill(FrameId menu);
// The open list, or 0.
FrameId UiCtlDropMenuGetList(FrameId menu);
