// Message boxes: a short text with a caption and buttons that the user must
// answer.
//
// The box is the window system's own, placed over its owner window; it waits
// for the user's answer. Where the system can show none (no display) the
// text goes to the log instead and the answer is 0.
#pragma once

#include "base/os/oswindow.h"

#include <cstdint>

// Buttons and icon.
enum : uint32_t {
    OS_MSGBOX_OK = 0,        // an OK button
    OS_MSGBOX_OK_CANCEL = 1, // OK and Cancel
    OS_MSGBOX_ERROR = 0x10,  // the error icon
};

// Answers.
enum : unsigned {
    OS_MSGBOX_ANSWER_NONE = 0, // no box could be shown
    OS_MSGBOX_ANSWER_OK = 1,
    OS_MSGBOX_ANSWER_CANCEL = 2, // also the close box and Escape
};

// Shows the UTF-8 text and caption over the owner (0: no owner) and waits for
// the answer.
unsigned OsMessageBox(HOsWindow owner, const char text[], const char caption[], uint32_t flags);
