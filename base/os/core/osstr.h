// Text at the system boundary: UTF-16 to and from the system code page.
//
// The system code page is UTF-8. A conversion that does not fit is cut at a
// whole character (never inside a sequence or a surrogate pair) and always
// terminated.
#pragma once

// UTF-16 to the system code page. Returns the bytes written, terminator
// excluded: destChars - 1 when the text was cut at a character boundary, less
// when the character at the cut needed more room than was left. With
// destChars 0 nothing is written and the result is the length the whole
// conversion needs, terminator excluded.
unsigned StrToNarrow(char dest[], const char16_t src[], unsigned destChars);

// The system code page to UTF-16, with the same results. Broken sequences
// become U+FFFD.
unsigned StrToWide(char16_t dest[], const char src[], unsigned destChars);
