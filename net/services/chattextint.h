// The chat word filter's tables and normalisation, for the module's tests.
#pragma once

// The built-in entries that level adds to the levels below it (1 .. 3; none
// for other levels): the count, with the list in *words.
unsigned IChatFilterGetWords(unsigned level, const char16_t* const** words);

// The character the word filter compares in place of ch; ' ' for a blank.
char16_t IChatFilterNormalize(char16_t ch);
