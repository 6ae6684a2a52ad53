// The mark-up text control: a coded string decoded in the player's language
// and shown as mark-up (ctlmarkup.h) with colours, bold, links, line breaks
// and images.
//
// Class CtlTextMl, procedure CtlTextMlProc, base CtlDefProc. The create
// parameter is a coded string (or 0): the control shows it as if
// CtlTextMlSetCodedText had been sent. Its messages and notifications are
// the CTL_TEXTML_* numbers of ctlmsg.h.
//
// Text. The control keeps the coded string it was given and decodes it
// through the frame system. When the decoded text arrives, a control with
// option CTL_TEXTML_OPTION_KEEP notifies its parent 8 with the text's array
// (TArray<char16_t>*, terminated), which the parent may rewrite in place;
// then the control lays the text out, notifies 6 with its links when it has
// any and 9 when the text is shown. Re-decoding (81) runs the same steps
// again, for instance after the language changed. Clearing (70) drops the
// text and any decode still on its way. A damaged coded string is dropped
// (logged) and shows nothing. A new text, style or indent, text style, font
// set or UI scale lays the text out again and asks the parents to measure
// the control again.
//
// Layout. Words wrap at the client width (East Asian text between any two
// characters, as the frame system breaks lines); a break starts a new line,
// a paragraph mark a new line after half a line's gap, an image is a square
// a line high on the line of the text around it.
//
// Colours. Text takes the colour slot (78; alpha 0: the text style's
// colour), links the link colour (75, default 0xFF64BEEB) or their own, and
// every anchor with the key under the mouse the hover colour (77, default
// 0xFF78D2FF).
//
// Links. A press and a release of the left or the right button over
// anchors of one key notify the parent 7 with {key, click flags}. With
// frame style CTL_TEXTML_FRAME_LINKS_ONLY the control takes the mouse only
// over its links: elsewhere the mouse reaches the frames below.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"

#include "base/rtl/core/array.h"

#include <cstdint>

int CtlTextMlProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Frame style: the mouse is taken over links only.
constexpr uint32_t CTL_TEXTML_FRAME_LINKS_ONLY = 0x8000;

// The layout flags of CTL_TEXTML_MSG_SET_STYLE. The screens use 16 (labels
// and names measured to their text), 24 (chat lines: measured, wrapped
// lines indented), 64 (centred) and 272 (measured, right-aligned).
enum CTL_TEXTML_STYLE : uint32_t {
    CTL_TEXTML_STYLE_SINGLE_LINE = 0x1, // no wrapping; breaks are dropped
    CTL_TEXTML_STYLE_VCENTER = 0x4,     // the text centred vertically in the frame
    CTL_TEXTML_STYLE_HANG_INDENT = 0x8, // lines after the first indented (76 sets the indent)
    CTL_TEXTML_STYLE_FIT = 0x10,        // measures to the widest line (else to the width offered)
    CTL_TEXTML_STYLE_BOTTOM = 0x20,     // the text at the frame's bottom edge
    CTL_TEXTML_STYLE_CENTER = 0x40,     // every line centred
    CTL_TEXTML_STYLE_RIGHT = 0x100,     // every line right-aligned
};

// CTL_TEXTML_MSG_SET_OPTION values.
enum CTL_TEXTML_OPTION : uint32_t {
    CTL_TEXTML_OPTION_NONE = 0,
    CTL_TEXTML_OPTION_KEEP = 1, // notify 8 with the decoded text before it is shown
};

// The click flags of CTL_TEXTML_NOTIFY_ANCHOR_CLICKED (its data).
enum CTL_TEXTML_CLICK : uint32_t {
    CTL_TEXTML_CLICK_RIGHT = 0x1,  // the right button; else the left
    CTL_TEXTML_CLICK_DOUBLE = 0x2, // the press was a double click's second
};

// Defaults.
constexpr uint32_t CTL_TEXTML_LINK_COLOR = 0xFF64BEEB;
constexpr uint32_t CTL_TEXTML_HOVER_COLOR = 0xFF78D2FF;

// CTL_TEXTML_MSG_GET_ANCHOR_TEXT: the text of every anchor with the key, in
// order, cut to maxChars - 1 characters and terminated (nothing is written
// with maxChars 0). Reply (uint32_t*, or null): the characters written.
struct CtlTextMlAnchorTextMsg {
    uint32_t key;
    uint32_t maxChars;
    char16_t* out;
};

// CTL_TEXTML_MSG_GET_ANCHOR_TEXT_EX: the same appended to an array, whole
// and without a terminator.
struct CtlTextMlAnchorTextExMsg {
    uint32_t key;
    TArray<char16_t>* out;
};

// CTL_TEXTML_MSG_GET_CODED_TEXT (reply): a copy of the coded string with its
// final zero word, length the words before it; {null, 0} without one. The
// caller frees it with CtlTextMlFreeCodedText.
struct CtlTextMlCodedText {
    char16_t* text;
    uint32_t length;
};

// CTL_TEXTML_NOTIFY_LINKS: param the count, data the address of the first.
// The texts are the links' shown characters, valid during the notification.
struct CtlTextMlLink {
    uint32_t key;
    const char16_t* text;
    uint32_t length;
};

// Creates a mark-up text control showing coded (or nothing when null).
FrameId CtlTextMlCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t coded[]);

void CtlTextMlClear(FrameId frameId);
void CtlTextMlRedecode(FrameId frameId);
void CtlTextMlSetCodedText(FrameId frameId, const char16_t coded[]);
// Fills *out (see CtlTextMlCodedText); returns whether there is a text.
bool CtlTextMlGetCodedText(FrameId frameId, CtlTextMlCodedText* out);
void CtlTextMlFreeCodedText(CtlTextMlCodedText* buffer);
// The characters written (see CtlTextMlAnchorTextMsg).
uint32_t CtlTextMlGetAnchorText(FrameId frameId, uint32_t key, uint32_t maxChars, char16_t out[]);
void CtlTextMlGetAnchorTextEx(FrameId frameId, uint32_t key, TArray<char16_t>* out);
void CtlTextMlSetLinkColor(FrameId frameId, uint32_t argb);
void CtlTextMlSetHoverColor(FrameId frameId, uint32_t argb);
void CtlTextMlSetColorSlot(FrameId frameId, uint32_t argb);
void CtlTextMlSetOption(FrameId frameId, uint32_t option);
void CtlTextMlSetStyle(FrameId frameId, uint32_t flags);
// The indent of CTL_TEXTML_STYLE_HANG_INDENT in frame units.
void CtlTextMlSetIndent(FrameId frameId, uint32_t indent);
// The images of <img=ID> tags: image ID of the list, drawn a line high,
// for IDs below count (the images the caller has set; the text may come
// from anywhere, so an ID is never handed to the list unchecked). The
// control keeps its own handle of the list. Without a list, and for an ID
// not below count, an image takes its place undrawn.
struct CtlTextMlImageListMsg {
    HFrameImageList images; // or null
    uint32_t count;
};
void CtlTextMlSetImageList(FrameId frameId, HFrameImageList images, uint32_t count);

// The control's messages as they are sent and answered.
using CtlTextMlClearMsg = TFrameMsgDesc<CTL_TEXTML_MSG_CLEAR>;
using CtlTextMlGetAnchorTextMsg =
    TFrameMsgDesc<CTL_TEXTML_MSG_GET_ANCHOR_TEXT, CtlTextMlAnchorTextMsg, uint32_t>;
using CtlTextMlGetAnchorTextExMsg =
    TFrameMsgDesc<CTL_TEXTML_MSG_GET_ANCHOR_TEXT_EX, CtlTextMlAnchorTextExMsg>;
using CtlTextMlGetCodedTextMsg = TFrameMsgDesc<CTL_TEXTML_MSG_GET_CODED_TEXT, void, CtlTextMlCodedText>;
using CtlTextMlSetLinkColorMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_LINK_COLOR, TFramePtr<uint32_t>>;
using CtlTextMlSetIndentMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_INDENT, TFrameValue<uint32_t>>;
using CtlTextMlSetHoverColorMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_HOVER_COLOR, TFramePtr<uint32_t>>;
using CtlTextMlSetColorSlotMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_COLOR_SLOT, TFramePtr<uint32_t>>;
using CtlTextMlSetOptionMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_OPTION, TFrameValue<uint32_t>>;
using CtlTextMlSetStyleMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_STYLE, TFrameValue<uint32_t>>;
using CtlTextMlRedecodeMsg = TFrameMsgDesc<CTL_TEXTML_MSG_REDECODE>;
using CtlTextMlSetCodedTextMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_CODED_TEXT, TFramePtr<char16_t>>;
using CtlTextMlSetImageListMsg = TFrameMsgDesc<CTL_TEXTML_MSG_SET_IMAGE_LIST, CtlTextMlImageListMsg>;
