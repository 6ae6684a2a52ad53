// The collapsible group header: an expand button followed by the group's
// name, heading a group of items in a list. A click on either toggles the
// button, and the header tells its parent whether the group is now open.
// The create parameter is the group's coded name.
//
// The shy text: a label that fades almost out of sight while the mouse is
// over a sibling it watches (named by child code), so as not to cover what
// the player looks at, and back in when the mouse leaves.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// Group header: child 0 the button, child 1 the name.
constexpr uint32_t UI_CTL_GROUP_CHILD_CHECK = 0;
constexpr uint32_t UI_CTL_GROUP_CHILD_NAME = 1;
enum : uint32_t {
    UI_CTL_GROUP_STYLE_FIXED = 0x1000,     // no button, the name disabled: always as it is
    UI_CTL_GROUP_STYLE_NAME_DEAF = 0x2000, // the name takes no mouse
};
enum : uint32_t {
    UI_CTL_GROUP_MSG_IS_OPEN = 70,  // reply: uint32_t open
    UI_CTL_GROUP_MSG_GET_NAME = 71, // reply: TArray<char16_t>* for the decoded name
    UI_CTL_GROUP_MSG_SET_OPEN = 72, // value: open; no notification
    UI_CTL_GROUP_MSG_SET_NAME = 73, // coded name
};
enum : uint32_t {
    UI_CTL_GROUP_NOTIFY_TOGGLED = 6, // param: 1 opened, 0 closed
    UI_CTL_GROUP_NOTIFY_NAME = 7,    // the name's CTL_TEXTBTN_NOTIFY_TEXT_SHOWN passed on, param as it came
};
int UiCtlGroupHeaderProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Shy text: over the engine text.
enum : uint32_t {
    UI_CTL_TEXT_SHY_MSG_WATCH = 78, // value: the sibling's child code
};
constexpr float UI_CTL_TEXT_SHY_OPACITY = 0.2f;
constexpr float UI_CTL_TEXT_SHY_FADE_OUT = 0.2f; // seconds
constexpr float UI_CTL_TEXT_SHY_FADE_IN = 0.6f;
int UiCtlTextShyProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
