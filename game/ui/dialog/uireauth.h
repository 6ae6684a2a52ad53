// The re-authentication prompt: a panel that a window shows in place of its
// content while the player's own login must be confirmed again, with a line
// that says so and a button that opens the shell's re-authentication dialog
// (UiAuthDialogCreate, game/ui/ui.h), where the player types the account's
// password once more. The prompt guards nothing beyond that confirmation.
//
// UiReauthProc keeps an instance of its own (a second create, or a destroy
// without one, is fatal). While the dialog is open the button is disabled,
// so that one press opens one dialog; when the dialog closes, whether the
// player confirmed or cancelled, the button is enabled again. The panel
// places its children by its own size: the text over the upper middle, the
// button centred below it.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// The prompt's children.
enum : uint32_t {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_DIALOG = 2, // the re-authentication dialog, while it is open
};

int UiReauthProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Whether the chat window exists, as the chat tells it; kept for the
// screens that ask.
void UiReauthSetChatOpen(bool open);
bool UiReauthIsChatOpen();
