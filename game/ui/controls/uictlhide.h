// The hide-interface toggle: a check button that, while checked, hides the
// interface and the cursor once the player has left mouse and keyboard
// alone for a second of delay and ten seconds counted down on its label,
// and shows them again at the first input, before that input reaches
// anything. One toggle exists at a time: a new one destroys the old, and a
// toggle that goes, or is unchecked, always leaves the interface shown.
//
// The fading class draws a frame at 70 % opacity until the mouse is over it.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

constexpr uint32_t UI_CTL_HIDE_UI_TEXT_ID = 50513;
constexpr float UI_CTL_HIDE_UI_DELAY = 1;       // seconds of quiet before the count starts
constexpr float UI_CTL_HIDE_UI_COUNTDOWN = -10; // seconds shown on the label
int UiCtlHideUiProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

constexpr float UI_CTL_FADE_PANEL_OPACITY = 0.7f;
constexpr float UI_CTL_FADE_PANEL_SECONDS = 0.2f;
int UiCtlFadePanelProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
