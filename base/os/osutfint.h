// UTF-8 and UTF-16 conversion for the platform layer's own use.
//
// The system speaks UTF-8 and the program UTF-16; these two routines sit at
// that boundary. They allocate nothing, take no lock and touch no global
// state, so the fatal reporter may call them from a signal handler.
#pragma once

#include <cstddef>

// Converts zero-terminated UTF-8 into UTF-16 in dst (dstChars counts the
// terminator). The result is cut at a whole character and always terminated;
// malformed bytes become U+FFFD. Returns the characters written, terminator
// excluded.
size_t IOsUtf8ToUtf16(char16_t dst[], size_t dstChars, const char src[]);

// Converts zero-terminated UTF-16 into UTF-8 in dst (dstBytes counts the
// terminator). Cut at a whole character, always terminated; unpaired
// surrogates become U+FFFD. Returns the bytes written, terminator excluded.
size_t IOsUtf16ToUtf8(char dst[], size_t dstBytes, const char16_t src[]);
