// The animated selection highlight: a band of light around the inside edge
// of its frame whose texture runs along the band, about sixty updates a
// second, marking the selected or highlighted item of a screen. The band
// is scaled with the frame at every content build, so it keeps its width
// relative to the frame whatever the frame's size.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// The fine look: a narrower, slower band.
constexpr uint32_t UI_CTL_ANIM_SELECTION_STYLE_FINE = 0x1000;
constexpr float UI_CTL_ANIM_SELECTION_SPEED = 0.5f; // texture lengths a second
constexpr float UI_CTL_ANIM_SELECTION_WIDTH = 0.129870f;
constexpr float UI_CTL_ANIM_SELECTION_FINE_SPEED = 0.2f;
constexpr float UI_CTL_ANIM_SELECTION_FINE_WIDTH = 0.0519481f;
int UiCtlAnimSelectionProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
