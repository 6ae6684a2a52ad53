// The container's table of chunk kinds and the map types' load lists.
#pragma once

#include "engine/map/mapdata.h"

#include <cstdint>

// What the bloat of one map keeps for the kinds after: the parameters and
// the components imported from what was already bloated.
struct MapBloatState {
    MapParams params;
    MapProps* props;
    MapZones* zones;
    CTerrain* terrain;
    MapCollision* collision;
};

// Every handler gets the map being built last. names is a double-zero-
// terminated list, or null when the kind has no dependency chunk; data is
// null (bytes 0) when the kind has names but no data chunk.
using MapCreateFn = void (*)(const Coord2f& size, uint32_t type, uint32_t stage, MapProgress* progress,
                             MapData* map);
using MapLoadFn = bool (*)(uint32_t stage, const char16_t filename[], uint32_t type, uint32_t bytes,
                           const void* data, const char16_t* names, MapProgress* progress, MapData* map);
using MapDestroyFn = void (*)(uint32_t stage, MapData* map);
// Succeeding without writing to out asks for the chunk to be copied.
using MapBloatFn = bool (*)(uint32_t stage, uint32_t type, uint32_t bytes, const void* data,
                            const char16_t* names, MapBloatState* state, MapProgress* progress,
                            TArray<uint8_t>* out);

struct MapKindInfo {
    uint32_t id;
    const char16_t* name;
    MapCreateFn create;   // null: the chunk must be there
    MapLoadFn load;       // null: the kind is in no load list
    MapDestroyFn destroy; // null: nothing to free
    MapBloatFn bloat;     // null: the chunk is copied
};

struct MapLoadEntry {
    uint32_t kind;
    uint32_t flags;
};

enum : uint32_t {
    MAP_LOAD_NO_DEPENDENCIES = 0x1,
};

struct MapTypeInfo {
    const MapLoadEntry* entries;
    uint32_t count;
    uint32_t stage;    // of its chunks
    uint32_t riffType; // written by a bloat
};

// The row of a kind: the test's replacement on this thread when one is set.
const MapKindInfo& IMapKindGet(uint32_t kind);
const MapTypeInfo& IMapTypeGet(uint32_t type);

// Replaces a kind's row for the calling thread's loads and bloats (null
// restores it), so tests can watch and fail the kinds whose components come
// later.
void IMapKindSetOverride(uint32_t kind, const MapKindInfo* info);
