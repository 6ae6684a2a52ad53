// The clipboard's Unicode text.
//
// The clipboard belongs to the window layer: its back end plugs in behind
// these functions with OsClipboardSetBackEnd. The system's clipboard is
// installed from the start; it holds text only while the window system runs.
// Without a back end there is no clipboard: reading yields the empty string
// and writing does nothing.
#pragma once

template <class T>
class TArray;

struct OsClipboardBackEnd {
    // Copies the clipboard's text into dst (dstChars units, dstChars > 0),
    // cut to dstChars - 1 units and terminated; false when the clipboard
    // holds no text or cannot be opened.
    bool (*getText)(char16_t dst[], unsigned dstChars);
    // Replaces the clipboard's content with the terminated text; nothing
    // happens when the clipboard cannot be opened.
    void (*setText)(const char16_t text[]);
};

// Installs the back end (null removes it); it must outlive its use.
void OsClipboardSetBackEnd(const OsClipboardBackEnd* backEnd);

// The system's clipboard (the default back end).
const OsClipboardBackEnd* OsClipboardSystemBackEnd();

// Reads at most maxChars - 1 units of the clipboard's text into the empty
// array text, which always ends with one terminator (an empty string when
// nothing was read).
void OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text);
void OsClipboardSetText(const char16_t text[]);
