// The plain windows' fonts: faces from a font file drawn into 24-bit bitmaps.
//
// Only the plain windows use these. The font file is found without any font
// configuration service: a fixed list of the files that the usual font
// packages install, then a search of the font folders of the XDG data
// folders for the same file names, then for any TrueType file.
#pragma once

#include "base/os/oswindow.h"

#include <cstdint>

struct OsFontRec;

// Where glyphs go: a bitmap in the plain windows' layout and the clip
// rectangle inside it.
struct IOsFontTarget {
    uint8_t* pixels;
    unsigned width;
    unsigned height;
    OsWindowRect clip;
};

// A font of the height in pixels (negative: the character height, positive:
// the cell height); null, logged, when no font file or face can be had.
OsFontRec* IOsFontCreate(int height, bool bold, bool underline);
void IOsFontDestroy(OsFontRec* font);

// Whole pixels: the advance of a character, the ascent above the baseline
// and the line's cell height.
int IOsFontGetAdvance(OsFontRec* font, uint32_t codepoint);
int IOsFontGetAscent(const OsFontRec* font);
int IOsFontGetLineHeight(const OsFontRec* font);

// Blends one character's glyph with its origin at x on the baseline; the
// font's underline is drawn by IOsFontDrawUnderline under a run of text from
// x to right.
void IOsFontDrawGlyph(OsFontRec* font, uint32_t codepoint, const IOsFontTarget& target, int x, int baseline,
                      OsWindowColor color);
void IOsFontDrawUnderline(const OsFontRec* font, const IOsFontTarget& target, int x, int right, int baseline,
                          OsWindowColor color);

// The font file for the weight: true with its path (UTF-8). Without one the
// failure is logged.
bool IOsFontFindFile(bool bold, char path[], unsigned bytes);

// Replaces the fixed file lists and the folders searched after them (null
// restores the defaults: every list is null-terminated); forgets the files
// found so far.
struct IOsFontSearch {
    const char* const* regularFiles;
    const char* const* boldFiles;
    const char* const* folders; // null: the XDG font folders
};
void IOsFontSetSearch(const IOsFontSearch* search);
