// The game's look over the engine controls.
//
// Each procedure here names an engine control's procedure as its base
// (FRAME_MSG_GET_BASE_CLASS), draws the content parts that the engine
// control asks for (FRAME_MSG_CONTENT) with the interface's art sheets,
// answers the control's metric questions with the game's sizes and passes
// every other message on. None keeps an instance; the game button and the
// panel read their options from their class data word (FrameAddClass,
// FrameSetClassFlags).
//
// The art sheets are archive files drawn by tools/uiart (data/ui/art.txt).
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// The frame style that gives a game button the game's face; without it the
// button shows only its label and check mark and has no margins.
constexpr uint32_t UI_CTL_BTN_STYLE_SKINNED = 0x20000;
// Styles that give a normal game button the framed faces.
constexpr uint32_t UI_CTL_BTN_STYLE_FRAMED = 0x404000;

// Class data of the game button.
enum : uint32_t {
    UI_CTL_BTN_FLAG_CHECK_LOOK = 0x1, // the check box's faces and margins
    UI_CTL_BTN_FLAG_WIDTH_100 = 0x2,  // measures at least 100 wide
    UI_CTL_BTN_FLAG_WIDTH_120 = 0x4,  // measures at least 120 wide
};

// Class data of the panel background; the first of 0x1, 0x8, 0x2, 0x4 and
// 0x10 that is set decides the look.
enum : uint32_t {
    UI_CTL_PANEL_FLAG_OUTLINE = 0x1, // an outline over the content (layer 9); margins from below
    UI_CTL_PANEL_FLAG_DARK = 0x2,
    UI_CTL_PANEL_FLAG_SUNKEN = 0x4,
    UI_CTL_PANEL_FLAG_INSET = 0x8,
    UI_CTL_PANEL_FLAG_SHADE = 0x10,
    UI_CTL_PANEL_FLAG_FADED = 0x20, // the face drawn half transparent
};

// The labelled edit field's create parameter.
struct UiCtlLabeledEditCreate {
    uint32_t editStyles;
    const char16_t* codedLabel;
};

// Control messages of the labelled edit field beside the edit's own
// (70-81, sent on to its edit).
enum : uint32_t {
    UI_CTL_LABELED_EDIT_MSG_GET_LABEL_SIZE = 82,  // reply FrameSize: the label's measured size
    UI_CTL_LABELED_EDIT_MSG_SET_LABEL_COLOR = 83, // value: ARGB
};

int UiCtlBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlScrollBarProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlSliderProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlTopBarTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlDropListProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlDropListPopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlEditBoxProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlLabeledEditProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiCtlPanelProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The label's measured size of a labelled edit field; {0, 0} when the frame
// does not answer.
FrameSize CtlQueryMsg82(FrameId frameId);
