// Input methods: the layer between the window system's input methods and
// the game's edit fields.
//
// No input method is served yet: every query answers "no input method", no
// event is swallowed or handled, and no input record is made. The entry
// points exist so that the input records (osinput.h) call them in their
// final places.
#pragma once

#include "base/os/osinputsdl.h"

#include <cstdint>

// Takes the next event of the window system: false when there is none. An
// eaten event is neither queued nor translated (keys the input method
// consumed).
bool OsImeGetMessage (SDL_Event* event, bool* eaten);

// Sees every event of the game window before its messages are queued;
// non-zero when the input method handled it.
uint32_t OsImeFilterMessage (const SDL_Event& event);

// Translate the input-method messages (layout change, composition, and the
// layer's own OS_MSG_IME_READING) and the private messages
// OS_MSG_IME_RECORD to OS_MSG_IME_LAST: true when they make an input record.
// One that makes none leaves the message's block to the queue, which frees it.
bool OsImeTranslateMessage (const OsInputRecord& record, OsInputMsg* osMsg);
bool OsImeTranslatePrivate (const OsInputRecord& record, OsInputMsg* osMsg);

// The game window gained or lost the keyboard focus.
void OsImeOnSetFocus ();
void OsImeOnKillFocus ();

// The edit field's text (chars UTF-16 units, terminator included), the
// rectangle of its text in client pixels, and its caret and selection.
void OsImeStoreText (const char16_t text[], uint32_t chars);
void OsImeStoreTextRect (int32_t left, int32_t top, int32_t right, int32_t bottom);
void OsImeStoreSelection (uint32_t caret, uint32_t start, uint32_t end);

// Turns the candidate list's page.
void OsImePageDown ();
void OsImePageUp ();
