// The JPEG writer's forward transform and size limit, open to the module's
// own tests.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t IMG_JPEG_BLOCK_SAMPLES = 64;

// Coefficients keep this many fraction bits when they leave the transform,
// so that quantisation rounds once, from the finer value.
constexpr int32_t IMG_JPEG_DCT_FRACTION_BITS = 3;

// The two-dimensional forward DCT of one 8 x 8 block in place, rows of 8 in
// natural order: samples level-shifted to -128..127 in, the coefficients
// F(u, v) x 2^IMG_JPEG_DCT_FRACTION_BITS out (F(0, 0) is the block's mean x 8).
void IImgJpegForwardDct(int32_t block[IMG_JPEG_BLOCK_SAMPLES]);
// The same transform without vector instructions: the definition that the
// vector form, where the machine has one, matches bit for bit.
void IImgJpegForwardDctPlain(int32_t block[IMG_JPEG_BLOCK_SAMPLES]);

// ImgJpegEncode with the limit of the output array's bytes given: the tests
// reach the limit with small images.
bool IImgJpegEncodeLimited(void* const* bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                           TArray<uint8_t>* output, uint64_t maxBytes);
