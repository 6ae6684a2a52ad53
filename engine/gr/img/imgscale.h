// Image scaling: one ARGB 8888 level resampled into another of any size.
//
// A separable cubic convolution filter over 4 x 4 source samples, whose
// shape the sharpness s sets (0.5 is the Catmull-Rom spline, larger values
// are sharper and overshoot more, 0 is the smoothest); weights of the samples
// at offsets -1, 0, +1, +2 for the fraction t:
//
//     B0 = -s t^3 + 2 s t^2 - s t         B1 = (2 - s) t^3 + (s - 3) t^2 + 1
//     B2 = (s - 2) t^3 + (3 - 2 s) t^2 + s t     B3 = s t^3 - s t^2
//
// The image tiles: samples beyond an edge come from the opposite edge.
// Colour is weighted by alpha where the result is partly transparent, so
// transparent pixels do not bleed their colour into their neighbours; fully
// opaque or transparent results take the plain weighted colour. Results are
// clamped to 0..255 and rounded to the nearest integer. Halving a
// power-of-two image (the mip case) takes a path with the fixed weights of
// t = 0.5 and masks instead of divisions.
//
// Pixels are ARGB 8888 words in memory order blue, green, red, alpha, rows
// without padding.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// Sharpness beyond this magnitude is no filter anyone means; it is refused
// before its weights could overflow.
constexpr float IMG_SCALE_SHARPNESS_MAX = 1024.0f;

// Fills the destination level from the source level. The byte counts are
// those of the two buffers. False (logged, nothing written) when a side is
// 0, a level is larger than its buffer, the levels overlap, or the sharpness
// is not a finite number within IMG_SCALE_SHARPNESS_MAX.
bool ImgScale(void* dest, uint64_t destBytes, const Coord2u& destDims, const void* source,
              uint64_t sourceBytes, const Coord2u& sourceDims, float sharpness);
