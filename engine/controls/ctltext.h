// The text control and the text button.
//
// A text control shows one text: a coded string (decoded by the text
// system in the background, then laid out with the frame's text style) or a
// plain one, in a colour and with alignment flags. When a coded text has
// been decoded the control notifies its parent CTL_TEXT_NOTIFY_DECODED. A
// text control measures to its laid-out text, so layouts can size it.
//
// The text button is a text control that takes the mouse and the keyboard
// focus: it draws in its hover colour while the mouse is over it and a focus
// frame while it has the focus, and a click (or, with the focus, Enter
// pressed or Space released) notifies its parent CTL_TEXTBTN_NOTIFY_CLICKED;
// a disabled button draws dimmed and ignores both. A decoded text is
// reported as the text control reports it and then once more as
// CTL_TEXTBTN_NOTIFY_TEXT_SHOWN, which no click can be taken for.
//
// Message numbers are in ctlmsg.h.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// Messages 70 and 72 of the text control, 73 of the text button: up to
// maxChars - 1 characters and a terminator are copied (nothing when
// maxChars is 0); the reply, when asked for, is the full length in
// characters (uint32_t).
struct CtlTextBuffer {
    uint32_t maxChars;
    char16_t* text;
};

// The create parameter of both classes: a coded text, or 0.
// The coded text, as the text control and the controls that stand in for it take it.
using CtlTextSetCodedTextMsg = TFrameMsgDesc<CTL_TEXT_MSG_SET_CODED_TEXT, TFramePtr<char16_t>>;
using CtlTextGetCodedTextMsg = TFrameMsgDesc<CTL_TEXT_MSG_GET_CODED_TEXT, TFramePtr<CtlTextBuffer>, uint32_t>;
using CtlTextGetDecodedTextMsg =
    TFrameMsgDesc<CTL_TEXT_MSG_GET_DECODED_TEXT, TFramePtr<CtlTextBuffer>, uint32_t>;
using CtlTextSetModelColorMsg = TFrameMsgDesc<CTL_TEXT_MSG_SET_MODEL_COLOR, TFramePtr<uint32_t>>;
using CtlTextSetColorMsg = TFrameMsgDesc<CTL_TEXT_MSG_SET_COLOR, TFramePtr<uint32_t>>;
using CtlTextSetAlignMsg = TFrameMsgDesc<CTL_TEXT_MSG_SET_ALIGN, TFrameValue<uint32_t>>;
using CtlTextSetTextMsg = TFrameMsgDesc<CTL_TEXT_MSG_SET_TEXT, TFramePtr<char16_t>>;

using CtlTextBtnGetTextMsg = TFrameMsgDesc<CTL_TEXTBTN_MSG_GET_TEXT, TFramePtr<CtlTextBuffer>, uint32_t>;
using CtlTextBtnGetLengthMsg = TFrameMsgDesc<CTL_TEXTBTN_MSG_GET_LENGTH, void, uint32_t>;
using CtlTextBtnSetColorMsg = TFrameMsgDesc<CTL_TEXTBTN_MSG_SET_COLOR, TFramePtr<uint32_t>>;
using CtlTextBtnSetParamsMsg = TFrameMsgDesc<CTL_TEXTBTN_MSG_SET_PARAMS, TFrameValue<uint32_t>>;
using CtlTextBtnSetHoverColorMsg = TFrameMsgDesc<CTL_TEXTBTN_MSG_SET_HOVER_COLOR, TFramePtr<uint32_t>>;
using CtlTextBtnSetCodedTextMsg = TFrameMsgDesc<CTL_TEXTBTN_MSG_SET_CODED_TEXT, TFramePtr<char16_t>>;

int CtlTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int CtlTextBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A text control or button with the defaults: a child of parent with that
// code, showing codedText (or nothing).
FrameId CtlTextCreate(FrameId parent, uint32_t childCode, uint32_t styles, const char16_t codedText[]);
FrameId CtlTextBtnCreate(FrameId parent, uint32_t childCode, uint32_t styles, const char16_t codedText[]);

void CtlTextSetCodedText(FrameId frameId, const char16_t codedText[]);
void CtlTextSetText(FrameId frameId, const char16_t text[]);
// argb null or pointing at 0: the text style's colour. (On a progress bar
// message 74 carries the maximum as a value: CtlProgressSetMax.)
void CtlTextSetColor(FrameId frameId, const uint32_t* argb);
// The full length; see CtlTextBuffer.
uint32_t CtlTextGetCodedText(FrameId frameId, char16_t text[], uint32_t maxChars);
uint32_t CtlTextGetDecodedText(FrameId frameId, char16_t text[], uint32_t maxChars);

uint32_t CtlTextBtnGetText(FrameId frameId, char16_t text[], uint32_t capacity);
uint32_t CtlTextBtnGetLength(FrameId frameId);
void CtlTextBtnSetParams(FrameId frameId, uint32_t alignFlags);
void CtlTextBtnSetCodedText(FrameId frameId, const char16_t codedText[]);

// The folded senders the screens use on several controls.
int CtlSendMsg72(FrameId frameId);                       // 72 without a block
int CtlSendMsg72Value(FrameId frameId, uintptr_t value); // 72 with a value (a progress bar's position)
int CtlSendMsg75Value(FrameId frameId, uintptr_t value); // 75 with a value (a text's alignment flags)
int CtlSendMsg76Ptr(FrameId frameId, const void* ptr);   // 76 with a pointer (a coded text)
