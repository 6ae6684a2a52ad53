// Mission starts: the start positions of the game's three start types and
// the camera of the map's loading view.
//
// "Mission" block (little-endian): u32 magic, u32 version 10, the loading
// view's eye and target (3 x f32 each), then the start lists of types 0 and
// 1, each a u16 count and records of 13 bytes {i32 x, i32 y, i8 rotation in
// 127ths of a half turn, u32 extra}, and optionally the list of type 2, a u16
// count and records of 8 bytes {f32 x, f32 y}.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t MAP_MISSION_MAGIC = 0x40010020;
constexpr uint32_t MAP_MISSION_VERSION = 10;
constexpr uint32_t MAP_MISSION_START_TYPES = 3;

struct MapMissionStart {
    float x;
    float y;
    float rotation; // radians
    uint32_t extra;
};

struct MapMission {
    TArray<MapMissionStart> starts[MAP_MISSION_START_TYPES] = {
        TArray<MapMissionStart>(16), TArray<MapMissionStart>(16), TArray<MapMissionStart>(16)};
    Coord3f eye;
    Coord3f target;
};

// The mission of a map without the block: one start at the origin of each
// type and a view from high above looking north.
void MapMissionInit(MapMission* mission);

// Reads the block into an empty mission: true when the header and both
// vectors fit. Lists are read as far as they go: a list whose records do not
// all fit adds nothing, and the lists after it are not read.
bool MapMissionRead(MapMission* mission, uint32_t bytes, const void* data);

// The start, or null when index is past the type's count.
const MapMissionStart* MapMissionGetStart(const MapMission& mission, uint32_t type, uint32_t index);
uint32_t MapMissionGetStartCount(const MapMission& mission, uint32_t type);
void MapMissionGetParamPoints(const MapMission& mission, Coord3f* eye, Coord3f* target);
