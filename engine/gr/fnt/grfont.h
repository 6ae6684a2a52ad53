// Fonts: UTF-16 text measured and turned into drawable models.
//
// A font is a cell size and a list of glyph ranges, each a block of
// consecutive characters whose glyphs come from one font file (an ordinary
// path or an archive file-id path) or, for the built-in default font, from
// data compiled into the program. A range's file is read on the first
// lookup that needs it and dropped again after GR_FONT_UNUSED_MS without
// use. Text is measured at a height in the caller's units; a text model
// draws it at an origin, clipped to a rectangle, in one colour with an
// optional effect, on glyph pages shared by every text model. Everything
// runs on the drawing thread of the interactive context.
#pragma once

#include "engine/gr/grmodel.h"

#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrFont);

// Text flags of measuring and text models.
enum : uint32_t {
    GR_FONT_TEXT_BOLD = 0x1,        // one more pixel between glyphs, thickened strokes
    GR_FONT_TEXT_MNEMONIC = 0x2,    // '_' underlines the next glyph, "__" draws one '_'
    GR_FONT_TEXT_INVERT = 0x4,      // coverage inverted
    GR_FONT_TEXT_GLOW = 0x8,        // a halo over the 3 x 3 neighbourhood
    GR_FONT_TEXT_SHADOW = 0x10,     // a shadow towards the lower right
    GR_FONT_TEXT_SHADOW_UP = 0x20,  // a shadow towards the upper left
    GR_FONT_TEXT_WIDE_GLOW = 0x40,  // a soft glow over the 5 x 5 neighbourhood
    GR_FONT_TEXT_STRIKE = 0x80,     // a line through the middle of the drawn rows
    GR_FONT_TEXT_UNDERLINE = 0x100, // a line on the bottom row
};

// A loaded range unused this long (ms, by the frame clock) is dropped.
constexpr uint32_t GR_FONT_UNUSED_MS = 300000;

// A font without ranges of cells of cellSize font pixels. Without full
// derivation its coverage levels are fixed and only its spacing and space
// width follow the cell; with it, the levels follow its glyphs' coverage.
HGrFont GrFontCreate(bool fullDerivation, const Coord2u& cellSize);
// The built-in font: characters 33 to 126 in a cell of 18 x 21.
HGrFont GrFontCreateDefault();
// Appends the characters [first, end) drawn from the font file fileName,
// read on first use. The first range holding a character answers for it.
void GrFontAddRange(HGrFont font, uint32_t first, uint32_t end, const char16_t fileName[]);
// The cell size, written to *out; returns out.
Coord2u* GrFontGetCellSize(Coord2u* out, HGrFont font);
// Lays length characters of text (or up to a 0 character) out at height:
// *chars (when given) gets how many fit within maxWidth and *width (when
// given) their width, both in the units of height and maxWidth.
void GrFontMeasureText(HGrFont font, const char16_t text[], uint32_t length, float maxWidth, float height,
                       uint32_t flags, uint32_t* chars, float* width);
// A model drawing the text at height, in units where y grows upwards: its
// cell's lower left corner at origin {x, y}, clipped to clip {left, top,
// right, bottom} (top the lower edge), in colour (ARGB), on layer 6. Null
// when nothing is left to draw (an empty text, or one clipped away).
HGrModel GrFontCreateModel(HGrFont font, const char16_t text[], uint32_t length, float height,
                           const float origin[2], const float clip[4], const uint32_t* color, uint32_t flags);
// Drops every loaded range unused for more than GR_FONT_UNUSED_MS.
void GrFontFreeUnusedRanges();
// End of frame: counts the glyph pages and takes the frame time that stamps
// range use. The device calls it.
void GrFontBuildModel();
