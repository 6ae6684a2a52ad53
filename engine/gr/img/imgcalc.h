// Level counts and sizes of images.
//
// An image is not an object but five values that travel together, in this
// order wherever several of them are passed:
//
//     void**    bits     level pointer array: entry n is the pixel data of
//                        level n (level 0 the largest), ended by a null entry
//     uint32_t* palette  256 ARGB 8888 entries for P 8, else null
//     uint32_t  format   pixel format below GR_FORMATS (imgfmt.h)
//     Coord2u   dims     width and height of level 0, each at least 1
//     uint32_t  levels   levels present, at least 1
//
// Level n measures max(1, dims.x >> n) by max(1, dims.y >> n). Its rows
// follow each other without gaps: width x bits per pixel / 8 bytes for a
// format of 1 x 1 blocks; for a compressed format a row is one row of 4 x 4
// blocks and both sides round up to multiples of 4 first, so every level,
// down to 1 x 1, holds at least one whole block. Dimensions need not be
// powers of two here; blits, flips, mipmaps and textures set their own rules.
//
// Sizes are 64-bit: no dimension, level or bit count makes them wrap (they
// saturate at UINT64_MAX, far beyond anything the allocator accepts).
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// A blit, flip or mip pass handles at most MAX_LEVEL_COUNT - 1 levels.
constexpr uint32_t MAX_LEVEL_COUNT = 13;

// Levels of a full chain: the level count of the power of two nearest to the
// larger dimension, halfway cases rounding up (5 gives 3, 6 gives 4, 640
// gives 10, 768 gives 11); the extra levels of a chain that is not a power of
// two are 1 x 1. Asserts "dims.x" and "dims.y".
uint32_t ImgCalcLevelCount(const Coord2u& dims);

// Dimensions of level `level` (any level: past the chain they stay 1 x 1).
Coord2u ImgCalcLevelDims(const Coord2u& dims, uint32_t level);

// Bytes of one level; blockSize's sides must be non-zero powers of two
// (asserted "multiple" and "MathIsPow2(multiple)").
uint64_t ImgCalcLevelSize(uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims, uint32_t level);
uint64_t ImgCalcFormatLevelSize(uint32_t format, const Coord2u& dims, uint32_t level);
