#include "engine/controls/ctledit.h"

#include "engine/controls/ctldef.h"

int CtlEditProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

int CtlEditAutocompleteProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlEditProc;
    return FrameDefProc(hdr, msg, reply);
}

int CtlImeCandProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

int CtlImeReadingProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

FrameId CtlEditCreate(FrameId parent, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parent, styles, childCode, CtlEditProc, 0, nullptr);
}

FrameId CtlEditAutocompleteCreate(FrameId parent, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parent, styles, childCode, CtlEditAutocompleteProc, 0, nullptr);
}

bool CtlEditIsReadOnly(FrameId frame) {
    uint32_t readOnly = 0;
    FrameSendMessage(frame, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, &readOnly);
    return readOnly != 0;
}

void CtlEditSetReadOnly(FrameId frame, bool readOnly) {
    FrameSendMessage(frame, CTL_EDIT_MSG_SET_READ_ONLY, FrameMsgValue(readOnly ? 1 : 0), nullptr);
}

uint32_t CtlEditGetText(FrameId frame, uint32_t maxChars, char16_t out[]) {
    const CtlEditMsgGetText block = {maxChars, out};
    uint32_t copied = 0;
    FrameSendMessage(frame, CTL_EDIT_MSG_GET_TEXT, &block, &copied);
    return copied;
}

uint32_t CtlEditGetTextLength(FrameId frame) {
    uint32_t length = 0;
    FrameSendMessage(frame, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    return length;
}

void CtlEditSetText(FrameId frame, const char16_t text[]) {
    FrameSendMessage(frame, CTL_EDIT_MSG_SET_TEXT, text, nullptr);
}

void CtlEditSetSelection(FrameId frame, uint32_t caret, uint32_t selectionEnd) {
    const CtlEditMsgSelection block = {caret, selectionEnd};
    FrameSendMessage(frame, CTL_EDIT_MSG_SET_SELECTION, &block, nullptr);
}

void CtlEditSetMaxChars(FrameId frame, uint32_t maxChars) {
    FrameSendMessage(frame, CTL_EDIT_MSG_SET_MAX_CHARS, FrameMsgValue(maxChars), nullptr);
}

void CtlEditSetMarks(FrameId frame, uint32_t count, const uint8_t flags[]) {
    const CtlEditMsgMarks block = {count, flags};
    FrameSendMessage(frame, CTL_EDIT_MSG_SET_MARKS, &block, nullptr);
}

void CtlEditClearMarks(FrameId frame) {
    CtlEditSetMarks(frame, 0, nullptr);
}

void CtlEditSetHint(FrameId frame, const char16_t codedText[]) {
    FrameSendMessage(frame, CTL_EDIT_MSG_SET_HINT, codedText, nullptr);
}

void CtlEditAutocompleteSetWords(FrameId frame, uint32_t count, const char16_t* const words[]) {
    const CtlEditMsgWords block = {count, words};
    FrameSendMessage(frame, CTL_EDIT_MSG_SET_WORDS, &block, nullptr);
}

FrameId CtlEditAutocompleteGetPopup(FrameId frame) {
    return FrameGetChild(frame, CTL_EDIT_CHILD_SUGGESTIONS);
}
