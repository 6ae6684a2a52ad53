// Selectable texts: a one-line label with a selected state, the item of
// frame lists of choices and the input method's candidate entry.
//
// The label is a coded text (decoded by the text system) or a plain text.
// A selectable text does not select itself: a left click notifies its
// parent with CTL_SELTEXT_NOTIFY_CLICKED (a selecting frame list takes it as
// CTL_FLIST_ITEM_NOTIFY_SELECT and sends CTL_SELTEXT_MSG_SELECT back), a
// double click notifies CTL_SELTEXT_NOTIFY_DOUBLE_CLICK after it. The
// decoded text of a coded label notifies CTL_SELTEXT_NOTIFY_TEXT once it is
// the label, since a list sorted by labels placed the item before it had one.
//
// Drawing: the highlight first, asked of the classes above with
// CTL_SELTEXT_MSG_DRAW_HIGHLIGHT (a selected text, or a text with
// CTL_SELTEXT_STATE_HOVER under the mouse, gets a plain bar when no class
// drew one), then the label, asked with CTL_SELTEXT_MSG_DRAW_LABEL or, while
// selected, CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED through FrameSendTextMessage
// {text, characters, rectangle, words {FRAME_TEXT_* flags, 0,
// CTL_SELTEXT_LABEL_*}, data 0, outModels}. The base answers both.
//
// It measures as its label on one line, plus its margins.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlSelectableTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// CTL_SELTEXT_MSG_GET_TEXT: at most maxChars - 1 characters and a terminator.
struct CtlSelTextBuffer {
    uint32_t maxChars;
    char16_t* text;
};

// CTL_SELTEXT_MSG_DRAW_HIGHLIGHT (asked while the content is built).
struct CtlSelTextHighlight {
    FrameRect rect; // the outer rectangle, client units
    bool selected;
    bool highlighted; // CTL_SELTEXT_STATE_HOVER set and the mouse over it
    uint32_t layer;
};

// The messages as they are sent and answered. The two label messages carry
// the block of FrameSendTextMessage.
using CtlSelTextDeselectMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_DESELECT>;
using CtlSelTextSelectMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_SELECT>;
using CtlSelTextSetStateMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_SET_STATE, TFrameValue<uint32_t>>;
using CtlSelTextGetStateMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_GET_STATE, void, uint32_t>;
using CtlSelTextIsSelectedMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_IS_SELECTED, void, bool>;
using CtlSelTextSetCodedTextMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_SET_CODED_TEXT, TFramePtr<char16_t>>;
using CtlSelTextSetTextMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_SET_TEXT, TFramePtr<char16_t>>;
using CtlSelTextGetTextMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_GET_TEXT, TFramePtr<CtlSelTextBuffer>>;
using CtlSelTextDrawLabelMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_DRAW_LABEL, FrameMsgText>;
using CtlSelTextDrawLabelSelectedMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED, FrameMsgText>;
using CtlSelTextDrawHighlightMsg = TFrameMsgDesc<CTL_SELTEXT_MSG_DRAW_HIGHLIGHT, CtlSelTextHighlight>;

// A selectable text child of parent with a plain label (null: empty).
FrameId CtlSelTextCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t text[]);
void CtlSelTextSetText(FrameId frameId, const char16_t text[]);
void CtlSelTextSetCodedText(FrameId frameId, const char16_t codedText[]);
uint32_t CtlSelTextGetText(FrameId frameId, uint32_t maxChars, char16_t out[]);
void CtlSelTextSetSelected(FrameId frameId, bool selected);
bool CtlSelTextIsSelected(FrameId frameId);
void CtlSelTextSetState(FrameId frameId, uint32_t state);
uint32_t CtlSelTextGetState(FrameId frameId);
// The frame list's sort procedure over selectable texts: by their labels,
// runs of digits as numbers (StrCmpNatural). True when a goes after b.
bool CtlSelTextSortProc(FrameId a, FrameId b);
