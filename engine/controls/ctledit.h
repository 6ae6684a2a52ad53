// The edit field, its auto-completing form and the input-method windows it
// opens.
//
// CtlEditProc is a single-line text field: a caret and a selection moved by
// the mouse and the keys (arrows, Home/End, Ctrl for words, Shift to
// select), Backspace/Delete, the clipboard (Ctrl+X/C/V/A, Shift+Delete,
// Ctrl/Shift+Insert), a maximum length, read-only, a hint shown while empty,
// marked characters drawn as invalid, and a text longer than the field
// scrolled to keep the caret in view. Input-method composition arrives
// through the frame system's IME messages and is drawn at the caret until
// committed; the candidate list and the reading window are child popups of
// the classes that CTL_EDIT_MSG_GET_IME_PROCS names (CtlImeCandProc and
// CtlImeReadingProc by default).
//
// Enter, Escape and Tab notify the parent (9, 10, 11; Tab's parameter is 1
// with Shift); when the parent's answer to the notification is 0 the key
// goes on to the base, which hands it to the dialog around the field.
//
// Drawing goes through FRAME_MSG_CONTENT parts, so that a class above can
// give the field its own look: CTL_EDIT_PART_BACKGROUND (also sent by the
// frame system for layer 0), CTL_EDIT_PART_CARET, CTL_EDIT_PART_SELECTION,
// CTL_EDIT_PART_MARK, CTL_EDIT_PART_COMPOSITION, and while focused
// CTL_EDIT_PART_IME_INDICATOR (a square at the right end; nothing by default). The text's colour and style
// are asked with CTL_EDIT_MSG_GET_TEXT_LOOK. Messages and notifications are
// in ctlmsg.h (section "Edit").
//
// CtlEditAutocompleteProc (over CtlEditProc) keeps a word set; while the
// field has the focus and its text is a prefix of some words it shows them
// in a popup below the field (above it when there is no room below), placed
// by the look record asked with CTL_EDIT_MSG_GET_POPUP_LOOK (at most 8
// words, matched without regard to letter case; a word equal to the text is
// no suggestion). Down/Up move through the suggestions, Enter or Tab takes
// the chosen one (a change, 6), Escape closes the popup; a click on a
// suggestion takes it. The entries are frames of the look's entry procedure
// (create parameter the word); the chosen one gets CTL_FLIST_ITEM_MSG_SELECTED
// and the one left CTL_FLIST_ITEM_MSG_DESELECTED; an entry's notification
// 5, 6 or 7 takes it. Text set by the program offers nothing.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlEditProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int CtlEditAutocompleteProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The candidate list: create parameter a const FrameMsgImeCandidates* (or
// 0); CTL_IME_MSG_SET_CANDIDATES shows a new block.
int CtlImeCandProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The reading window: create parameter a const FrameMsgImeReading* (or 0);
// CTL_IME_MSG_SET_READING shows a new reading.
int CtlImeReadingProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// CTL_EDIT_MSG_GET_TEXT.
struct CtlEditMsgGetText {
    uint32_t maxChars; // with the terminator; 0 copies nothing
    char16_t* text;    // maxChars units
};

// CTL_EDIT_MSG_SET_MARKS: one flag per character from the first; a non-zero
// flag marks the character. Characters past count are unmarked.
struct CtlEditMsgMarks {
    uint32_t count;
    const uint8_t* flags;
};

// CTL_EDIT_MSG_SET_SELECTION: positions in characters, cut to the text;
// the selection runs between the caret and its end.
struct CtlEditMsgSelection {
    uint32_t caret;
    uint32_t selectionEnd;
};

// CTL_EDIT_MSG_GET_TOOLTIP (asked): a coded tip text and its tip procedure.
struct CtlEditTooltip {
    const char16_t* text;
    FrameProc proc;
};

// CTL_EDIT_MSG_GET_IME_PROCS (asked).
struct CtlEditImeProcs {
    FrameProc candidateList;
    FrameProc readingWindow;
    FrameProc scrollBar; // or null
};

// CTL_EDIT_MSG_GET_TEXT_LOOK (asked): the text's colour and style.
struct CtlEditTextLook {
    uint32_t color; // ARGB
    uint32_t style; // or FRAME_TEXT_STYLE_DEFAULT
};

// CTL_EDIT_MSG_GET_POPUP_LOOK (asked by the auto-completing edit).
struct CtlEditPopupLook {
    FrameProc entryProc; // a suggestion: create parameter its const char16_t* text; null: built-in
    FrameProc popupProc; // the popup panel; null: built-in
    float leftInset;     // the popup's left edge right of the field's
    float widthAdjust;   // added to the field's width less the inset
    float gapAbove;      // between the field and a popup above it
    float gapBelow;      // between the field and a popup below it
    float maxHeight;     // 0: no bound beyond the screen
};

// CTL_EDIT_MSG_SET_WORDS (auto-completing edit): the edit keeps copies.
struct CtlEditMsgWords {
    uint32_t count;
    const char16_t* const* words;
};

// CTL_IME_MSG_GET_PART_PROCS (asked by the candidate list); null parts are built-in.
struct CtlImePartProcs {
    FrameProc nextPage;
    FrameProc prevPage;
    FrameProc entry;
    FrameProc scrollBar;
    FrameProc numberLabel;
};

// The edit field's messages as they are sent and answered.
using CtlEditIsReadOnlyMsg = TFrameMsgDesc<CTL_EDIT_MSG_IS_READ_ONLY, void, bool>;
using CtlEditGetTextMsg = TFrameMsgDesc<CTL_EDIT_MSG_GET_TEXT, CtlEditMsgGetText, uint32_t>;
using CtlEditGetLengthMsg = TFrameMsgDesc<CTL_EDIT_MSG_GET_LENGTH, void, uint32_t>;
using CtlEditSetMarksMsg = TFrameMsgDesc<CTL_EDIT_MSG_SET_MARKS, TFramePtr<CtlEditMsgMarks>>;
using CtlEditSetMaxCharsMsg = TFrameMsgDesc<CTL_EDIT_MSG_SET_MAX_CHARS, TFrameValue<uint32_t>>;
using CtlEditSetReadOnlyMsg = TFrameMsgDesc<CTL_EDIT_MSG_SET_READ_ONLY, TFrameValue<bool>>;
using CtlEditSetHintMsg = TFrameMsgDesc<CTL_EDIT_MSG_SET_HINT, TFramePtr<char16_t>>;
using CtlEditSetSelectionMsg = TFrameMsgDesc<CTL_EDIT_MSG_SET_SELECTION, CtlEditMsgSelection>;
using CtlEditSetTextMsg = TFrameMsgDesc<CTL_EDIT_MSG_SET_TEXT, TFramePtr<char16_t>>;
using CtlEditGetTextLookMsg = TFrameMsgDesc<CTL_EDIT_MSG_GET_TEXT_LOOK, void, CtlEditTextLook>;
using CtlEditGetTooltipMsg = TFrameMsgDesc<CTL_EDIT_MSG_GET_TOOLTIP, void, CtlEditTooltip>;
using CtlEditGetImeProcsMsg = TFrameMsgDesc<CTL_EDIT_MSG_GET_IME_PROCS, void, CtlEditImeProcs>;
using CtlEditSetWordsMsg = TFrameMsgDesc<CTL_EDIT_MSG_SET_WORDS, TFramePtr<CtlEditMsgWords>>;
using CtlEditGetPopupLookMsg = TFrameMsgDesc<CTL_EDIT_MSG_GET_POPUP_LOOK, void, CtlEditPopupLook>;
using CtlEditRedrawMsg = TFrameMsgDesc<CTL_EDIT_MSG_REDRAW>;
using CtlEditGetSelectionMsg = TFrameMsgDesc<CTL_EDIT_MSG_GET_SELECTION, void, CtlEditMsgSelection>;

// The input-method windows' messages as they are sent and answered.
using CtlImeGetPartProcsMsg = TFrameMsgDesc<CTL_IME_MSG_GET_PART_PROCS, void, CtlImePartProcs>;
using CtlImeSetCandidatesMsg = TFrameMsgDesc<CTL_IME_MSG_SET_CANDIDATES, TFramePtr<FrameMsgImeCandidates>>;
using CtlImeSetReadingMsg = TFrameMsgDesc<CTL_IME_MSG_SET_READING, TFramePtr<FrameMsgImeReading>>;

// The child codes of the popups an edit field opens (FRAME_STYLE_POPUP children).
enum : uint32_t {
    CTL_EDIT_CHILD_SUGGESTIONS = 0xC7E0,
    CTL_EDIT_CHILD_CANDIDATES = 0xC7E1,
    CTL_EDIT_CHILD_READING = 0xC7E2,
};

// The candidate list's children: candidate i is child i and its number
// 0x100 + i; a list of more than one page has the two page buttons (of the
// look's procedures, else engine buttons labelled "<" and ">"), the one
// toward a page that is not there disabled. A press asks the input method
// for that page (DDI_IME_SELECT_PAGE of the default device, with the page's
// first candidate), which answers with a new block.
enum : uint32_t {
    CTL_IME_CHILD_PREV_PAGE = 0x200,
    CTL_IME_CHILD_NEXT_PAGE = 0x201,
};

// Wrappers of the messages. ------------------------------------------------

// An edit field with defaults (CtlEditProc) under parent.
FrameId CtlEditCreate(FrameId parent, uint32_t styles, uint32_t childCode);
// An auto-completing edit field with defaults.
FrameId CtlEditAutocompleteCreate(FrameId parent, uint32_t styles, uint32_t childCode);

bool CtlEditIsReadOnly(FrameId frame);
void CtlEditSetReadOnly(FrameId frame, bool readOnly);
// Copies at most maxChars - 1 characters and a terminator; returns the
// characters copied.
uint32_t CtlEditGetText(FrameId frame, uint32_t maxChars, char16_t out[]);
uint32_t CtlEditGetTextLength(FrameId frame);
void CtlEditSetText(FrameId frame, const char16_t text[]);
void CtlEditSetSelection(FrameId frame, uint32_t caret, uint32_t selectionEnd);
CtlEditMsgSelection CtlEditGetSelection(FrameId frame);
// maxChars counts the terminator (at least 1).
void CtlEditSetMaxChars(FrameId frame, uint32_t maxChars);
void CtlEditSetMarks(FrameId frame, uint32_t count, const uint8_t flags[]);
void CtlEditClearMarks(FrameId frame);
void CtlEditSetHint(FrameId frame, const char16_t codedText[]);
void CtlEditAutocompleteSetWords(FrameId frame, uint32_t count, const char16_t* const words[]);
// The open suggestion popup, or 0.
FrameId CtlEditAutocompleteGetPopup(FrameId frame);
