// Map locations: two lists of points with a facing angle and a value each,
// carried by map files in both forms. The client keeps them for the map's
// lifetime and asks nothing of them.
//
// Loaded block (little-endian): u32 magic, u32 version 0, then long-form
// sub-chunks: tag 0 or 1 names the list, whose payload is a u16 count and
// count locations {f32 x, f32 y, f32 angle in radians, f32 value}; tag 255
// ends the block. A list may come in several sub-chunks, appended in order.
// The stored block is the same with short-form sub-chunks and 11-byte
// records {f32 x, f32 y, u8 angle in 256ths of a turn, u16 value in 65536ths}.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t LOC_MAGIC = 0x090923F8;
constexpr uint32_t LOC_VERSION = 0;
constexpr uint32_t LOC_LISTS = 2;

struct Location {
    float x;
    float y;
    float angle;
    float value;
};

struct MapLocations {
    TArray<Location> lists[LOC_LISTS] = {TArray<Location>(16), TArray<Location>(16)};
};

// Empty lists, for a map without the block.
MapLocations* LocCreate();
// The loaded block's lists, or null when it is refused.
MapLocations* LocLoad(uint32_t bytes, const void* data);
void LocDestroy(MapLocations* locations);
// Appends the loaded form of a stored block to out: true on success. On
// failure out may hold a partial block, which the caller drops.
bool LocBloat(uint32_t bytes, const void* data, TArray<uint8_t>* out);
