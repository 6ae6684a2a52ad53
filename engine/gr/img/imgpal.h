// Palette inverse tables.
//
// Conversions into P 8 need, for every colour, the palette entry that stands
// for it. The inverse table maps every RGB 565 colour (red in bits 11-15,
// green 5-10, blue 0-4) to the nearest palette entry whose alpha is 128 or
// more, by the sum of squared channel differences; its last byte is the
// palette's most transparent entry, which converters use for transparent
// colours. Ties go to the lower palette index among the candidates of a
// colour's grid cell.
#pragma once

#include <cstdint>

// Entries of an inverse table; IMG_PAL_INVERSE_TRANSPARENT is the index of
// the entry with the lowest alpha (the first of equals).
constexpr uint32_t IMG_PAL_INVERSE_TRANSPARENT = 65536;
constexpr uint32_t IMG_PAL_INVERSE_BYTES = 65537;

// palette: 256 ARGB 8888 entries. A palette without any entry of alpha 128
// or more maps every colour to its most transparent entry. Never fails.
uint8_t* ImgPalBuildInverse(const uint32_t palette[]);
void ImgPalFreeInverse(uint8_t* table);

// Whether any of the 256 entries has an alpha other than 255.
bool ImgPalHasAlpha(const uint32_t palette[]);
