// The glyph record encoder: coverage images to the run-length records that
// CFontRleReader reads (fntglyph.h). The font tool makes the built-in
// default font and the font range files with it; tests make their records
// with it.
//
// A glyph whose pixels are all 0 or 255 is stored with two-level runs (type
// 0 when its first pixel is 0, else 15); any other glyph with level spans
// (type 1), each pixel quantised to the nearest of FONT_RLE_LEVELS (the lower
// one on a tie). Reading a record gives back exactly the quantised image.
#pragma once

#include "engine/gr/fnt/fntglyph.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// The index of the level nearest to coverage.
uint32_t FontEncodeLevel(uint8_t coverage);
// The image quantised as a record stores it.
uint8_t FontEncodeQuantize(uint8_t coverage);
// Appends the record of a glyph of header.width x header.height coverage
// bytes (rows pitch bytes apart), starting on a byte boundary. False, with
// nothing appended, when the header is out of range (top offset above 127,
// width or height 0 or above 128).
bool FontEncodeGlyph(TArray<uint8_t>* out, const FontGlyphHeader& header, const uint8_t coverage[],
                     uint32_t pitch);
