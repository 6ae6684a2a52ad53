// The network-wait dialog: what a screen shows while it waits for a server,
// with a button to give up the wait.
//
// DlgNetCancelProc is a game message box (UiCtlDlgMsgProc) in the game's
// dialog look: the text "waiting for the server" and one button, "Cancel".
// A creator makes it with FrameCreate (styles 0, a child code of its own)
// when a request goes out and destroys it when the request ends. It stays
// hidden for its first NET_CANCEL_DELAY_SECONDS, so that a quick answer
// shows nothing; then it shows and takes the keyboard focus. A press of the
// button (or Enter, or Escape) notifies the creator DLG_MSG_NOTIFY_BUTTON_2
// (7) and leaves the dialog on screen: the creator cancels its request and
// destroys the dialog when it likes.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

constexpr float NET_CANCEL_DELAY_SECONDS = 3;

int DlgNetCancelProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
