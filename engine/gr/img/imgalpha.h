// The alpha tables of the image library.
//
// g_alphaBlendTable weights an 8-bit channel value by a 4-bit alpha: row a
// holds v x a / 15 for every value v, and rows a and 15 - a always add up to
// v exactly, so a blend of two channels by a and 15 - a never carries into
// the next channel and a colour blended with itself stays unchanged.
// g_alphaExpandTable widens a 4-bit alpha to the top byte of an ARGB 8888
// word. Both are constant data; a start-up check compares them with their
// rules.
#pragma once

#include <cstdint>

constexpr unsigned IMG_ALPHA_LEVELS = 16;

struct ImgAlphaBlendTable {
    uint32_t m_rows[IMG_ALPHA_LEVELS][256];

    constexpr const uint32_t* operator[](unsigned alpha) const { return m_rows[alpha]; }
};

// Indexed [alpha][value].
extern const ImgAlphaBlendTable g_alphaBlendTable;
// Indexed [alpha]: alpha x 0x11000000.
extern const uint32_t g_alphaExpandTable[IMG_ALPHA_LEVELS];

// Runs once before the program's main function; a table that breaks its rule
// is a fatal assertion.
void ImgAlphaValidateTables();
