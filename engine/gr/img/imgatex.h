// ATEX and ATTX texture files: the texture format of the game data.
//
// A file holds one image in one of the eight DXT formats with one or more mip
// levels, largest first. Each level record packs its blocks with up to four
// block coders (transparent DXT1 blocks, uniform explicit alpha, uniform
// interpolated alpha, one common solid colour), each used only where it
// saves space, and stores the blocks no coder expresses verbatim. ATTX is the
// same layout for terrain textures: the mirrored borders of the four tiles of
// a 256 x 256 DXT2 or DXT3 level 0 are not stored and are rebuilt on reading.
//
// A reader rebuilds verbatim blocks bit for bit, coded blocks as the
// canonical block of their class and omitted border blocks as the mirror of
// their source block.
//
// Layout (little-endian): "ATEX" or "ATTX", the fourcc "DXT1" .. "DXTN",
// width and height (16 bits each), then per level a record: its byte count
// (head included, at least 9), its coder flags (IMG_ATEX_FLAG_*, below 32),
// and the payload: the coders' bit stream (most significant bit of each
// 32-bit word first, padded to a whole word), then the verbatim alpha halves,
// then the verbatim colour endpoint words and last their index words.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

// The magic words as loaded little-endian from the first four bytes.
constexpr uint32_t IMG_ATEX_MAGIC = 0x58455441; // "ATEX"
constexpr uint32_t IMG_ATTX_MAGIC = 0x58545441; // "ATTX"

// Level record flags: which coders the payload uses.
enum : uint32_t {
    IMG_ATEX_FLAG_TRANSPARENT = 1,
    IMG_ATEX_FLAG_EXPLICIT_ALPHA = 2,
    IMG_ATEX_FLAG_INTERPOLATED_ALPHA = 4,
    IMG_ATEX_FLAG_SOLID_COLOR = 8,
    IMG_ATEX_FLAG_TERRAIN_BORDERS = 16,
    IMG_ATEX_FLAGS = 32, // flags at or above this make the file unrecognised
};

constexpr uint32_t IMG_ATEX_HEADER_BYTES = 12;
constexpr uint32_t IMG_ATEX_LEVEL_HEAD_BYTES = 8;

// Reads the headers only: whether the data are an ATEX or ATTX file, with its
// pixel format, dimensions and the number of level records present (records
// after a complete mip chain are ignored). Any header or record that does not
// fit the data, a record shorter than 9 bytes or flags of 32 or more make the
// data unrecognised. Outputs may be null. A header of width and height 0 is
// recognised with no levels.
//
// Decoding work is bounded by the size of the file: a level may hold at most
// 48 blocks per byte of its record's payload (6 per bit: the writer's
// cheapest code is a run of 18 blocks in 3 bits), plus the 960 terrain
// border blocks a 256 x 256 ATTX level omits. A level with more blocks is
// no file the writer makes and makes the data unrecognised, so no file
// decodes to more than about 800 bytes of image per byte read.
bool ImgAtexDetect(const void* data, uint64_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levels);

// Decodes the first `levels` level records into image memory allocated for
// format and dims (imgmem.h). The palette must be null (asserted). Meant for
// data ImgAtexDetect recognised with at least `levels` levels; should the data
// hold fewer records, the levels without one are zeroed and the call answers
// false (logged). Reads past a record's payload give zero words, so a short
// payload decodes to zero blocks and nothing outside the data is read.
bool ImgAtexDecode(const void* data, uint64_t bytes, uint32_t format, const Coord2u& dims, uint32_t levels,
                   void* const bits[], const uint32_t* palette);

// Writes `levels` levels of an image as a file with the given magic
// (IMG_ATEX_MAGIC or IMG_ATTX_MAGIC) into output, replacing its contents.
// False (logged) for a format that is not block-compressed, a side of 65536
// or more, no levels, or an image whose file could exceed 4 GB.
bool ImgAtexEncode(const void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels,
                   uint32_t magic, TArray<uint8_t>* output);
