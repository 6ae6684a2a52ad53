// Sampling: the alpha of a DXT5 level at a texture coordinate, read from the
// one block that holds the texel, without decoding the level. The terrain
// reads its light map at a point this way.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// bits is the pixel data of one level and dims that level's dimensions; uv
// runs from 0 (first texel column or row) to 1 (the last). The nearest texel
// at or before the coordinate is read.
uint32_t ImgSampleDxt5Alpha(const void* bits, uint32_t format, const Coord2u& dims, const Coord2f& uv);
