// Map parameters: the map's extent, format flags and identifier, the first
// block of a map that every later component reads.
//
// "Map Parameters" block (little-endian): u32 magic, u8 version 2, then the
// rect {x0, y0, x1, y1} as f32, the flags u32 and the identifier 4 x u32.
// The top byte of the flags is the map format's version.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t MAP_PARAMS_MAGIC = 0x5943EEEF;
constexpr uint8_t MAP_PARAMS_VERSION = 2;
constexpr uint32_t MAP_PARAMS_BYTES = 41;
// A terrain chunk's side in world units: 32 cells of 96.
constexpr uint32_t MAP_CHUNK_DIMS = 3072;
constexpr uint32_t MAP_CELL_DIMS = 96;
// The terrain holds at most this many cells on an axis.
constexpr uint32_t MAP_MAX_CELLS = 4096;

enum : uint32_t {
    MAP_PARAMS_FLAG_NEW_FORMAT = 0x20, // set when the format version is above 2
    MAP_PARAMS_VERSION_SHIFT = 24,
};

struct MapParams {
    float rect[4]; // x0, y0, x1, y1
    uint32_t flags;
    uint32_t identifier[4];
};

// The format version: the top byte of the flags.
inline uint32_t MapParamsGetVersion(const MapParams& params) {
    return params.flags >> MAP_PARAMS_VERSION_SHIFT;
}

// Parameters of a new map of size world units, a whole number of chunks on
// each axis, centred on the origin, in the current format.
void MapParamsCreate(MapParams* params, const Coord2f& size);

// Reads a "Map Parameters" block; the identifier is keyed to the map's file
// name (not empty), so two files with the same block differ. False, params
// unchanged, when the block is short, of another magic or version, or its
// rect is not finite, inverted or wider than the terrain can hold.
bool MapParamsRead(MapParams* params, const char16_t filename[], uint32_t bytes, const void* data);
