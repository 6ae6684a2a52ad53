// The game's look of the input-method windows that the game edit box
// (UiCtlEditBoxProc, uictlskin.h) opens for Asian text entry: the candidate
// list with its page buttons, entries and number labels, and the reading
// window. Each names the engine window as its base and passes on what it
// does not draw.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// The candidate list and the reading window, in the game's sunken panel.
int UiCtlImeCandProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlImeReadingProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The input method's button look over the game button: lit under the
// mouse, sunken while pressed, its content 2 units right and down while
// pressed. The page buttons are labelled ">" and "<".
int UiCtlImeBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlImeNextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlImePrevProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A candidate: a selectable text whose create parameter is its plain text.
int UiCtlImeCandEntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// A candidate's number: a text control whose create parameter is its plain
// text.
int UiCtlImeCandNumberProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
