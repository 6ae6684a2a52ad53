// Unpacking: the alpha channel read as two halves of its range, the low half
// 0 to 127 and the high half 128 to 255, one of which is spread over the
// whole range 0 to 255 in place. Exists for ARGB 8888 and for DXT5, whose
// alpha halves are decoded and encoded again; colour is never touched.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// The selector of ImgUnpack: which half of the alpha range is kept.
enum : uint32_t {
    IMG_UNPACK_HIGH_HALF = 0, // 128 .. 255 become 0 .. 254; below 128 becomes 0
    IMG_UNPACK_LOW_HALF = 1,  // 0 .. 127 become 0 .. 254; 128 and above become 255
};

// Runs the kernel of (format, selector) on levels 0 .. levels - 1 of the
// image (bits is its level pointer array, dims the size of level 0); a pair
// without a kernel is a fatal assertion.
void ImgUnpack(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t selector);
