// The fonts and text styles that the interface registers with the frame
// system at start-up.
//
// A font record is one font of a font set (the script family the player's
// language needs: 0 Western, 1 Korean, 6 traditional Chinese, 7 simplified
// Chinese, 8 Japanese), a style (the interface's scale step, 0-2) and a size
// (the font index that text styles name, 0-7). Its glyph files draw the
// glyph ranges of ConstFontGetGlyphRanges, file k the range k; a record
// without files is drawn with the built-in font at its line height.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t CONST_FONT_SETS = 5;
constexpr uint32_t CONST_FONT_STYLES = 3;
constexpr uint32_t CONST_FONT_SIZES = 8;
constexpr uint32_t CONST_FONTS = CONST_FONT_SETS * CONST_FONT_STYLES * CONST_FONT_SIZES;
constexpr uint32_t CONST_FONT_GLYPH_RANGES = 12;
// One path more than there are ranges: the last one is always empty.
constexpr uint32_t CONST_FONT_GLYPH_FILES = 13;
constexpr uint32_t CONST_TEXT_STYLES = 15;

// The font flag: the glyphs are drawn thickened (the text flag of bold).
constexpr uint32_t CONST_FONT_FLAG_BOLD = 1;

struct ConstFont {
    uint32_t fontSet;
    uint32_t style;
    uint32_t size;
    uint32_t flag;
    Coord2u extents; // the cell in pixels: width, line height
    // Archive file-id paths, null where the font has no file for a range.
    const char16_t* glyphFiles[CONST_FONT_GLYPH_FILES];
};

// The first and last character (inclusive) of a glyph file.
struct ConstFontGlyphRange {
    uint32_t first;
    uint32_t last;
};

struct ConstTextStyle {
    uint32_t style;
    uint32_t font;  // the font index (a record's size)
    uint32_t flags; // text flags of the graphics layer
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    const char16_t* name; // the mark-up tag that finds the style, or null
};

// Font records by index, static for the life of the program.
const ConstFont* ConstFontGet(uint32_t index);
// The CONST_FONT_GLYPH_RANGES ranges.
const ConstFontGlyphRange* ConstFontGetGlyphRanges();
const ConstTextStyle* ConstTextStyleGet(uint32_t index);
