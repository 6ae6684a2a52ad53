// Internal interface of the image library: checks on images from callers.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// Whether an operation may walk levels 0 to levels - 1 of the image: bits is
// image memory laid out by ImgMemAlloc for exactly this format, size and
// level count (with or without a palette), the sides are non-zero and the
// count lies within the chain. Logs why not, naming the caller.
bool IImgCheckLevels(const char16_t caller[], void* const* bits, uint32_t format, const Coord2u& dims,
                     uint32_t levels);
