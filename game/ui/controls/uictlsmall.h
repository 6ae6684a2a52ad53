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
