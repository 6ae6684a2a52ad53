// Mipmap generation.
//
// ImgMipGenerate fills the missing lower levels of an image from the lowest
// level that holds data, each new level a 2 x 2 (or, on a one-pixel-wide or
// one-pixel-high level, 2 x 1) box filter of the one above, in the image's
// own pixel format: block-compressed levels are decoded, filtered and encoded
// again block by block. The filter is alpha-aware: where the alphas of the
// averaged pixels differ, colours are weighted by alpha, so transparent texels
// do not darken their neighbours. Formats without a kernel (R 32F, P 8,
// VU 88, DXTN) are a fatal assertion.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// bits is the image's level pointer array, dims the dimensions of level 0,
// pitches one byte pitch per level or null (every level at its natural
// pitch; a zero entry means the same). Levels levelsProvided ..
// levelsRequested - 1 are written; each halved dimension must be even or 1.
void ImgMipGenerate(void* const bits[], uint32_t format, const Coord2u& dims, const uint32_t pitches[],
                    uint32_t levelsProvided, uint32_t levelsRequested);

// The alpha-aware averages of ARGB 8888 colours: with equal alphas the
// rounded mean of every channel; otherwise each colour channel is weighted by
// its alpha (truncated) and the alpha is the truncated mean.
uint32_t ImgMipAverage2(uint32_t a, uint32_t b);
uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// A premultiplied ARGB 8888 colour back to straight colour (truncating);
// alpha 0 leaves the colour as it is.
uint32_t ImgMipUnpremultiply(uint32_t color);
