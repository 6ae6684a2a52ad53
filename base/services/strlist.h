// String lists: buffers of back-to-back terminated strings ("one\0two\0"),
// as the system and some file formats hand them out.
#pragma once

// The string at *cursor, moving the cursor past its terminator. Null, with
// the cursor left where it was, when no terminator lies before end (also at
// the end of the buffer).
const char* StrListNextA(const char** cursor, const char* end);
const char16_t* StrListNext(const char16_t** cursor, const char16_t* end);
