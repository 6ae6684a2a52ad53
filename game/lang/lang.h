// The languages a player may choose: their display order with the user's own
// language first, the set that text and speech may use, and the texts that
// name each language.
//
// Languages are the text system's numbers (0 English ... 10 Russian, 17).
#pragma once

#include <cstdint>

// The number of selectable languages, and the language at a display index.
uint32_t LangGetCount();
uint32_t LangGetCode(uint32_t index);

// Whether the language belongs to the set the game offers for text and
// speech (0-5 and 7).
bool LangIsValid(uint32_t language);
// The language when valid; otherwise the user's own language when that is
// valid; otherwise English.
uint32_t LangGetValid(uint32_t language);

// The text naming the language in the interface's language, and in the
// language itself; any other number names no text.
uint32_t LangGetNameTextId(uint32_t language);
uint32_t LangGetNativeNameTextId(uint32_t language);
