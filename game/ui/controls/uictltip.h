// The game's tooltip panel and the button that sits in one.
//
// UiCtlTipProc draws a small translucent border, an optional tint under it
// and, with UI_CTL_TIP_FLAG_CLOSABLE in its class data, a close button in
// the upper right corner. The game's tooltip frames and any panel in the
// tooltip look name it as their base procedure. Its instance word holds the
// tint colour (ARGB), 0 until UI_CTL_TIP_MSG_SET_TINT sets it; a colour
// with alpha 0 tints nothing and keeps the plain border.
//
// The panel's margins are {7, 9, 7, 9}, the upper one 20 when closable; its
// one window part is the close button, 16 units square, 4 in from the upper
// right corner.
//
// UiCtlPanelBtnProc is a tooltip panel holding one game button in the check
// box's look (its create parameter is the button's coded label). The panel
// stands for its button: it is enabled with it, measures as it does, passes
// control messages (70 and up) to it and hands its notifications to the
// panel's parent as its own.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// Class data of the tooltip panel.
constexpr uint32_t UI_CTL_TIP_FLAG_CLOSABLE = 0x1;

// Control message: the tint colour, by the address of an ARGB word.
constexpr uint32_t UI_CTL_TIP_MSG_SET_TINT = 0x7fffffff;

int UiCtlTipProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlPanelBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
