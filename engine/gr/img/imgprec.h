// Channel precision conversion.
//
// Every change of a colour channel's width (4, 5, 6 and 8 bits, up or down)
// in the image library goes through this one constant table, so that packed
// formats, DXT endpoints, palettes and file formats agree exactly. Widening
// replicates the high bits into the new low bits; narrowing is a rounding
// division that undoes widening exactly (narrow(widen(a)) == a), though it
// is not a strict nearest-value rounding (8 narrows to 1 in 4 bits).
//
// The table has twelve sections; a value a of the section's input width is
// looked up at the section's first entry + a:
//
//     const uint32_t red8 = g_imgPrecTable[IMG_PREC_UP_8_5 + red5];
//
// A start-up check compares every entry with its defining formula.
#pragma once

#include <cstdint>

// First entries of the sections: IMG_PREC_UP_<to>_<from> widens a from-bit
// value to to bits, IMG_PREC_DN_<to>_<from> narrows it.
enum : uint32_t {
    IMG_PREC_UP_5_4 = 0,   // 16 entries: 2a + a / 8
    IMG_PREC_UP_6_4 = 16,  // 16 entries: 4a + a / 4
    IMG_PREC_UP_8_4 = 32,  // 16 entries: 17a
    IMG_PREC_DN_4_5 = 48,  // 32 entries: (a - a / 16 + 1) >> 1
    IMG_PREC_UP_6_5 = 80,  // 32 entries: 2a + a / 16
    IMG_PREC_UP_8_5 = 112, // 32 entries: 8a + a / 4
    IMG_PREC_DN_4_6 = 144, // 64 entries: (a - a / 16 + 2) >> 2
    IMG_PREC_DN_5_6 = 208, // 64 entries: (a - a / 32 + 1) >> 1
    IMG_PREC_UP_8_6 = 272, // 64 entries: 4a + a / 16
    IMG_PREC_DN_4_8 = 336, // 256 entries: (a - a / 16 + 8) >> 4
    IMG_PREC_DN_5_8 = 592, // 256 entries: (a - a / 32 + 4) >> 3
    IMG_PREC_DN_6_8 = 848, // 256 entries: (a - a / 64 + 2) >> 2
    IMG_PREC_ENTRIES = 1104,
};

extern const uint32_t g_imgPrecTable[IMG_PREC_ENTRIES];
