// Text drawn into plain 32-bit bitmaps, for pictures that the program makes
// itself (the driver's overlay labels): DejaVu Sans through FreeType.
#pragma once

#include <cstdint>

// Draws text (UTF-16) with a font whose line (ascent plus descent) is
// lineHeight pixels, its top at top and its first character at x, into
// pixels (width x height words, rows from the top). Every pixel a glyph
// covers becomes white with alpha the glyph's coverage, the larger where
// glyphs overlap; what lies outside the bitmap is cut. False, with nothing
// drawn, when no font can be had (logged once).
bool OsFontDrawText(const char16_t text[], int lineHeight, uint32_t pixels[], unsigned width, unsigned height,
                    int x, int top);
