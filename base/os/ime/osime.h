// Input methods: the layer between the system's input method and the game's
// edit fields, over SDL's text editing.
//
// The system's input method composes; this layer keeps a copy of the edited
// field's text, splices each composition and each result into it, and turns
// them into input records (osinput.h): a composition becomes an
// OS_INPUT_IME_COMPOSITION record carrying a composition block (layout
// below), a result arrives as characters, and the input method's state as an
// OS_INPUT_IME_STATE record.
//
// What SDL cannot give: candidate lists and reading strings are drawn by the
// system's input method itself, so no candidate or reading record is ever
// made here, the operations that would turn, pick or close candidates answer
// false, and the game cannot take over drawing them (OsImeSetUiLess(1)
// answers false). Each such answer is logged once per run. Whether the input
// method is open, and in which conversion mode, is not reported by SDL
// either: the state is "open" while an edit field has input enabled and the
// player's language is one served by an input method. Nor does the input
// method move the field's selection through SDL: no selection record is made
// here (the translation still carries one that is posted).
//
// Whether the game or the system draws the candidates (OsImeSetUiLess) keeps
// its contract: a change completes the composition in progress and the value
// is kept; the candidate and reading elements a UI-less input method would
// hand the game never come.
//
// SDL's text input is global: while it is stopped (input disabled) neither
// compositions nor typed characters arrive, and keys are never consumed by
// the input method. Input is stopped from OsImeAttachWindow until an edit
// field enables it.
//
// Everything runs on the thread that pumps the game window.
#pragma once

#include "base/os/ime/osimeblock.h"
#include "base/os/osinputsdl.h"

#include <cstdint>

// The private messages of the input-method layer (osinputsdl.h queues them
// like window messages; a block travels in the record's block and belongs to
// the queue once posted).
enum : uint32_t {
    OSIME_MSG_READING = OS_MSG_IME_READING,    // -> OS_INPUT_IME_READING, reading block
    OSIME_MSG_CHAR = OS_MSG_IME_CHAR,          // -> OS_INPUT_IME_CHAR: a character of a completed composition
    OSIME_MSG_RECORD = OS_MSG_IME_RECORD,      // the block: an OsInputMsg of a state or a selection
                                               // (its fields before the block pointer suffice)
    OSIME_MSG_COMPOSITION = 0x8005,            // -> OS_INPUT_IME_COMPOSITION, composition block
    OSIME_MSG_CANDIDATE_OPEN = 0x8006,         // -> OS_INPUT_IME_CANDIDATE_OPEN, candidate block
    OSIME_MSG_CANDIDATE_UPDATE = 0x8007,       // -> OS_INPUT_IME_CANDIDATE_UPDATE, candidate block
    OSIME_MSG_CANDIDATE_CLOSE = 0x8008,        // -> OS_INPUT_IME_CANDIDATE_CLOSE
    OSIME_MSG_READING_UPDATE = 0x8009,         // -> OS_INPUT_IME_READING, reading block
    OSIME_MSG_READING_CLOSE = OS_MSG_IME_LAST, // -> OS_INPUT_IME_READING_CLOSE
};

// ---------------------------------------------------------------------------
// The window owner's operations (the graphics driver that owns the game
// window; the edit fields' commands reach them through it)

// Before the window exists: asks SDL for whole long compositions, takes the
// player's input-method language from the locale (LC_ALL, LC_CTYPE, LANG)
// and empties the composition record.
void OsImeInitialize();
// After the window exists: input methods are off until an edit field enables
// them. window is the SDL window id of the game window; compositions reported
// for other windows are ignored.
void OsImeAttachWindow(uint32_t window);
// With the window's destruction: text input returns to what it was at attach
// and the composition record is freed.
void OsImeReleaseWindow(uint32_t window);

// Commands 0 and 1: input method off (a composition in progress is cancelled)
// and on (text input starts, at the stored text rectangle; the state is
// posted).
void OsImeDisable(uint32_t window);
void OsImeEnable(uint32_t window);
// Commands 2, 3 and 4: no candidate list is ever shown by the game here; they
// answer false.
bool OsImeCloseCandidates(uint32_t window, uint32_t index);
bool OsImeSelectCandidate(uint32_t window, uint32_t index, uint32_t candidate);
bool OsImeSelectCandidatePage(uint32_t window, uint32_t index, uint32_t candidate);
// Commands 5 and 6: the composition in progress is dropped, or taken as it
// stands: its text arrives as OS_INPUT_IME_CHAR characters. Either way a
// composition record with composing 0 is posted and the system's input
// method forgets the composition. Nothing happens without a composition.
void OsImeCancelComposition(uint32_t window);
void OsImeCompleteComposition(uint32_t window);
// At each device reset: 1 when the game wants to draw the candidate list and
// the reading string itself. A change completes the composition in progress.
// Answers false for 1: the system's input method draws them here.
bool OsImeSetUiLess(uint32_t uiLess);

// ---------------------------------------------------------------------------
// The OS input layer's entry points

// Takes the next event of the window system: false when there is none. An
// eaten event is neither queued nor translated; the system's input method
// consumes its keys inside SDL, so nothing is eaten here.
bool OsImeGetMessage(SDL_Event* event, bool* eaten);

// Sees every event of the game window before its messages are queued.
// Compositions (SDL_TEXTEDITING, SDL_TEXTEDITING_EXT) are spliced into the
// composition record and posted as OSIME_MSG_COMPOSITION: non-zero, handled.
// A result (SDL_TEXTINPUT) is spliced too; when it ends a composition, the
// composition record is posted ahead of the result's characters.
uint32_t OsImeFilterMessage(const SDL_Event& event);

// Translate the input-method messages (layout change, OSIME_MSG_READING) and
// the private messages OSIME_MSG_RECORD to OSIME_MSG_READING_CLOSE: true when
// they make an input record. A message that makes none leaves its block to
// the queue, which frees it.
bool OsImeTranslateMessage(const OsInputRecord& record, OsInputMsg* osMsg);
bool OsImeTranslatePrivate(const OsInputRecord& record, OsInputMsg* osMsg);

// The game window gained or lost the keyboard focus.
void OsImeOnSetFocus();
void OsImeOnKillFocus();

// The edit field's text (chars UTF-16 units, terminator included; the text
// ends at its first NUL), the rectangle of its text in client pixels (where
// the system places its candidate window), and its caret and selection (the
// range the next composition or result replaces; either order). While a
// composition is shown, text and selection belong to the input method: the
// field's stores are ignored until it ends.
void OsImeStoreText(const char16_t text[], uint32_t chars);
void OsImeStoreTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void OsImeStoreSelection(uint32_t caret, uint32_t start, uint32_t end);

// Would turn the candidate list's page; there is none here: false.
bool OsImePageDown();
bool OsImePageUp();
