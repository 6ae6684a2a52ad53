// Map lights: fixed omni lights placed on the map, each a light of the
// graphics layer's default zone for as long as the map lives.
//
// "Light" block (little-endian): the bytes "LITE", u8 version 2, u16 count,
// then count records of 24 bytes: f32 x, f32 y, i32 z, u32 near and far
// range, the colour as blue, green, red bytes, and an intensity code
// (intensity = code x 0.234375 - 30).
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grlight.h"

#include <cstdint>

constexpr uint32_t MAP_LIGHT_MAGIC = 0x4554494C;
constexpr uint8_t MAP_LIGHT_VERSION = 2;
constexpr uint32_t MAP_LIGHT_RECORD_BYTES = 24;

struct MapLightDesc {
    Coord3f position;
    uint8_t color[3]; // blue, green, red
    float intensity;
    float nearRange;
    float farRange;
};

struct MapLight {
    TArray<MapLightDesc> descs = TArray<MapLightDesc>(9);
    TArray<HGrLight> lights = TArray<HGrLight>(64); // one per description
};

MapLight* MapLightCreate();

// Adds every light of the block: true when the header and all records fit;
// nothing is added otherwise.
bool MapLightRead(MapLight* lights, uint32_t bytes, const void* data);

// Closes every light and frees the object; null is ignored.
void MapLightDestroy(MapLight* lights);
