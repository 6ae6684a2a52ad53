// The terrain block of a map file, in its two stages, and the conversions
// between them: the bloat turns the stored block into the loaded one, the
// import turns the loaded block into a terrain.
//
// Block: u32 magic TRN_DATA_MAGIC, u32 version TRN_DATA_VERSION, then
// sub-chunks in a fixed order, closed by tag 255. The stored stage gives
// each sub-chunk its tag byte alone; the loaded stage adds a u32 length.
//
//   tag 0  header     loaded: u32 dims.x, u32 dims.y, f32 view distance,
//                     f32 sun elevation, u16 shadow colour (565), f32
//                     ambient, f32 diffuse (26 bytes). Stored: u32 packed
//                     {bits 0-5 view chunks, 6-7 the value 2, 8-15 vertex
//                     spacing 96, 16-23 dims.y / 32 - 1, 24-31 dims.x / 32
//                     - 1}, u8 elevation code, u16 shadow colour, u8
//                     ambient code, u8 diffuse code (9 bytes)
//   tag 1  heights    loaded: dims.x x dims.y f32; stored: the height codec
//   tag 2  tile ids   dims.x x dims.y bytes
//   tag 4  types      loaded: u8 count n, n bytes; stored: bit-packed list
//   tag 5  flags      as tag 4
//   tag 3  variants   dims.x x dims.y / 4 bytes, 2 bits per vertex
//   tag 9  intensity  loaded only: dims.x x dims.y bytes, computed by the
//                     bloat from the heights and the sun
//   tag 7  shadows    per chunk: u32 length L, L run bytes, 128-byte mask
//   tag 3  shiny      optional: u8 unused, f32 normal scale, shiny height,
//                     shiny scale, shiny strength (17 bytes)
//
// Per-vertex grids lie in chunk order: chunks in rows, each chunk's 32 rows
// of 32 samples in turn. A bit-packed list is read most significant bit
// first: 8 bits count n, and when n is not 0, 3 bits width w and n values
// of w bits, padded to a whole byte.
#pragma once

#include "base/rtl/core/array.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trn.h"

#include <cstdint>

constexpr uint32_t TRN_DATA_MAGIC = 0x87821134;
constexpr uint32_t TRN_DATA_VERSION = 17;

enum : uint32_t {
    TRN_CHUNK_HEADER = 0,
    TRN_CHUNK_HEIGHTS = 1,
    TRN_CHUNK_TILE_IDS = 2,
    TRN_CHUNK_TILE_VARIANTS = 3,
    TRN_CHUNK_TILE_TYPES = 4,
    TRN_CHUNK_TILE_FLAGS = 5,
    TRN_CHUNK_SHADOWS = 7,
    TRN_CHUNK_INTENSITY = 9,
};
// The shiny sub-chunk shares its tag with the variants: its place tells.
constexpr uint32_t TRN_CHUNK_SHINY = 3;
constexpr uint32_t TRN_SHINY_BYTES = 17;

enum : uint32_t {
    TRN_MAP_FLAG_SHINY_TEXTURE = 0x08,
};

// Appends the loaded block to out; false (logged) as soon as a step fails,
// out then holding part of a block. The block's dims must cover mapRect
// exactly.
bool TrnDataBloat(const TrnRect& mapRect, uint32_t stripLength, const void* stripData, MapProgress* progress,
                  TArray<uint8_t>* out);

// A new terrain from a loaded block, or null (logged) with nothing left
// behind. deps is the map's dependency list: names each with a terminator,
// closed by an empty one; with map flag 0x08 the first names the shiny
// texture, the others the tile textures from tile id 0 on.
CTerrain* TrnDataImport(const TrnRect& mapRect, uint32_t flags, uint32_t dataLength, const void* data,
                        const char16_t* deps, MapProgress* progress);

// The lighting of one vertex from its height and those of its west, east,
// north and south neighbours (a neighbour off the grid given as the centre)
// under the unit light direction, 0 to 255.
uint8_t TrnVertexIntensity(float centre, const float around[4], const float light[3]);
