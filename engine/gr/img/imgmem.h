// Image memory: one heap block per image.
//
// The block starts with the level pointer array, so the block's address is
// the image's `bits` (imgcalc.h), and holds, in order:
//
//     level pointers  levelSlots pointers: levels 0 .. levels - 1, then null
//                     entries up to levelSlots = max(levels + 5, 12)
//     palette         IMG_MEM_PALETTE_BYTES (256 ARGB 8888 entries) when one
//                     was asked for a paletted format, else nothing
//     level data      smallest level first (levels - 1 down to 0), each level
//                     starting on a 4-byte boundary
//
// Smallest first, with spare pointer entries, is what lets textures add or
// drop their largest level in place: every other level keeps its offset from
// the block's start and only the end of the block moves. Contents are not
// zeroed. The block is freed as a whole with MemFree.
//
// Cube memory is one block of six face pointers followed, face by face, by
// each face's level pointer array and level data in the same layout, each
// face starting on a pointer boundary; each face pointer is that face's
// `bits`. Cube images are never paletted.
//
// Sizes come from files and callers: they are computed in 64 bits, and an
// image larger than the memory front end accepts (MAX_ALLOC) is no image: the
// allocation answers null and logs why, it never asserts on the size.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t IMG_PALETTE_ENTRIES = 256;
constexpr uint32_t IMG_MEM_PALETTE_BYTES = IMG_PALETTE_ENTRIES * 4;
constexpr uint32_t IMG_MEM_MIN_LEVEL_SLOTS = 12;
constexpr uint32_t IMG_MEM_SPARE_LEVEL_SLOTS = 5;
constexpr uint32_t IMG_MEM_CUBE_FACES = 6;

// The full chain when levels is 0 or more than the chain has. With a palette
// pointer, a paletted format gets a palette (stored through it) and any other
// format none (null stored). Null when the image is too large (logged).
void** ImgMemAlloc(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t** palette);

// Six faces of one size; the result points at the six face pointers. Null
// when too large (logged). Asserts the format is not paletted.
void*** ImgMemAllocCube(uint32_t format, const Coord2u& dims, uint32_t levels);

// Bytes of the block ImgMemAlloc (or, with cube, ImgMemAllocCube) makes for
// these arguments, saturating at UINT64_MAX: a reader can weigh an image's
// size before it decodes anything.
uint64_t ImgMemCalcSize(uint32_t format, const Coord2u& dims, uint32_t levels, bool palette, bool cube);

// Changes the level count at the top of the chain: dims and levels (0: the
// full chain) describe the image afterwards, and the result always holds
// that image (the same block when it already does). Growing puts the old levels
// below the new ones, which hold no data yet; shrinking drops the largest.
// In place when the block's pointer array and the heap allow it and the
// block stays within what ImgMemValidate accepts for the new image; else the
// surviving levels move to a new block and the old one is freed. Null when
// the new image would be too large: the old block then stays as it was.
// Memory without palette only.
void** ImgMemResizeLevels(void** bits, uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                          uint32_t levels);
void** ImgMemSetLevelCount(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels);

// Whether bits (a block of the memory front end, or null) is laid out exactly
// as ImgMemAlloc lays out this image (with a palette when palette is not null
// and the format is paletted). Never fails: malformed memory gives false.
// Texture code checks memory with it before it takes the block over.
bool ImgMemValidate(const void* bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                    const uint32_t* palette);
bool ImgMemValidateCube(const void* bits, uint32_t format, const Coord2u& dims, uint32_t levels);
