// The map container: the map object that owns every component of one map,
// and the operations that build it from a map file's bytes, build an empty
// one, and convert a stored map into the form the client loads.
//
// A map file is a chunk container (base/services/riff.h) of type 1 or 3.
// Each kind of map data has a data chunk, holding the kind's component
// block, and may have a dependency chunk listing the files the data refers
// to. A chunk's id is its kind in bits 0-23, the chunk type in bits 24-27 (0
// data, 1 dependencies) and the stage of its block in bits 28-31.
//
// Dependency chunk (little-endian): u32 signature 0x29939830 (0x76981124 is
// read too), u8 version 1, then the file names as UTF-16 strings of 1 to 259
// characters, each with its terminator, to the end of the chunk.
//
// Components are made in the order of the map type's load list and
// destroyed in the reverse order. A kind without its chunk is made empty
// when it can be; a kind that must be there and is not, or whose block is
// refused, fails the load: one line is logged and whatever was built is torn
// down. A bloat keeps no state between calls and shares none, so maps may be
// bloated on other threads while a map is loaded or used; a load makes the
// map's graphics lights, so loads run on one thread at a time.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapparams.h"
#include "engine/map/services/mapchunk.h"

#include <cstdint>

enum : uint32_t {
    MAP_TYPE_CLIENT = 0,
    MAP_TYPE_EDIT = 1,
    MAP_TYPE_SERVER = 2,
    MAP_TYPE_EDIT_BLOATED = 3,
    MAP_TYPES = 4,
};

// Chunk kinds.
enum : uint32_t {
    MAP_KIND_HEADER = 0,
    MAP_KIND_EDITOR_OLD = 1,
    MAP_KIND_TERRAIN = 2,
    MAP_KIND_ZONES = 3,
    MAP_KIND_PROPS = 4,
    MAP_KIND_OBSOLETE_1 = 5,
    MAP_KIND_WATER = 6,
    MAP_KIND_MISSION = 7,
    MAP_KIND_PATH = 8,
    MAP_KIND_ENVIRONMENT = 9,
    MAP_KIND_LOCATIONS = 10,
    MAP_KIND_OBSOLETE_2 = 11,
    MAP_KIND_PARAMS = 12,
    MAP_KIND_EDITOR = 13,
    MAP_KIND_COLLISION = 14,
    MAP_KIND_LIGHT = 15,
    MAP_KIND_SHORE = 16,
    MAP_KIND_SIGHT = 17,
    MAP_KIND_SOUND = 18,
    MAP_KIND_CUBEMAP = 19,
    MAP_KIND_VISDATA = 20,
    MAP_KIND_OCCLUDERS = 21,
    MAP_KIND_PATHENGINE = 22,
    MAP_KINDS = 23,
};

enum : uint32_t {
    MAP_CHUNK_TYPE_DATA = 0,
    MAP_CHUNK_TYPE_DEPENDENCIES = 1,
};

constexpr uint32_t MAP_HEADER_MAGIC = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;
constexpr uint8_t MAP_PATH_VERSION = 1;
constexpr uint32_t MAP_PATH_MAX_CHARS = 259;

// The riff chunk id of a kind's chunk at a stage.
uint32_t MapChunkId(uint32_t kind, uint32_t stage, uint32_t chunkType);

// The progress of a load or bloat, reported as a value from 0 to 1: each task
// pushes a share of the task it runs in and pops it when done, which reports
// the task's end.
using MapProgressCallback = void (*)(uint32_t code, uintptr_t user, float value);

struct MapProgressTask {
    float start;
    float end;
};

struct MapProgress {
    MapProgressCallback callback;
    uintptr_t user;
    float lastValue;
    float current;
    float reported;
    TArray<MapProgressTask> tasks = TArray<MapProgressTask>(32);
};

// Sets up the root task {0, 1}; callback may be null.
void MapProgressInit(MapProgress* progress, MapProgressCallback callback, uintptr_t user);
// Pushes a task covering the share cost (0..1] of the current task.
void MapProgressPush(MapProgress* progress, float cost);
// Pops the current task and reports its end.
void MapProgressPop(MapProgress* progress);

// Components made by the kinds that later join the container.
struct MapCollision;
struct MapCubeMaps;
struct MapEnvironment;
struct MapLight;
struct MapLocations;
struct MapOccluders;
struct PeObject;
struct PathState;
struct MapProps;
struct MapShore;
struct MapSight;
struct MapSound;
struct CTerrain;
struct MapVisData;
struct MapWater;
struct MapZones;

enum : uint32_t {
    MAP_UPDATE_CAMERA_IN_EFFECT = 0x1,
    MAP_UPDATE_DEVICE_RESET = 0x2,
};

enum : uint32_t {
    MAP_RENDER_OVERLAYS = 0x1,
    MAP_RENDER_OUTDOORS = 0x2,
};

struct MapData {
    uint32_t type;
    MapParams params;
    MapLocations* locations;
    MapMission mission;
    PathState* path;
    PeObject* pathEngine;
    MapProps* props;
    MapSight* sight;
    CTerrain* terrain;
    MapCollision* collision;
    int id; // set by the game once the map is loaded
    uint32_t updateCount;
    Coord3f cameraEye;
    Coord3f cameraTarget;
    Coord3f cameraUp;
    // The last view direction: kept while eye and target coincide.
    Coord3f viewDir;
    int cinematic;
    uint32_t updateState;
    MapCubeMaps* cubeMap;
    int pathOverlayShown;
    MapEnvironment* environment;
    MapLight* light;
    uint32_t renderFlags;
    MapOccluders* occluders;
    MapShore* shore;
    MapSound* sound;
    MapVisData* visData;
    MapWater* water;
    // Whether the water's last update asked for its reflection: the
    // environment's to keep once it is part of the map.
    uint32_t waterReflection;
    MapZones* zones;
    // The models' material mode the map asks for: 1 for format versions
    // above 2, else 0.
    uint32_t materialMode;
    // The models of a render into a target or of the reflection pass,
    // empty between them.
    TArray<HGrModel> renderModels = TArray<HGrModel>(64);
    // Set once an altitude off the terrain was logged.
    int terrainMissLogged;
};

// A map built from a map file's bytes, or null (logged): also for no bytes
// at all, since an empty file is as much outside data as any. The chunks are
// read at the type's stage: bloated for the client. filename names the map
// in messages and keys its identifier. progress may be null.
MapData* MapDataLoad(uint32_t type, const char16_t filename[], uint32_t bytes, const void* data,
                     MapProgress* progress);

// A map of size world units (whole chunks) with every component of the
// type made empty, centred on the origin.
MapData* MapDataCreateDefault(uint32_t type, const Coord2f& size, MapProgress* progress);

void MapDataDestroy(MapData* map);

// Converts a map's chunks from the stage before stage into stage and appends
// the new map file to out: true when every kind was converted. Nothing is
// appended on failure (logged).
bool MapDataBloat(const char16_t filename[], uint32_t bytes, const void* data, uint32_t type, uint32_t stage,
                  MapProgress* progress, TArray<uint8_t>* out);

// Logs "Map '<file>' <word> chunk '<kind> <stage> <chunk type>'".
void MapDataReportChunk(int severity, const char16_t filename[], const char16_t word[], uint32_t kind,
                        uint32_t stage, uint32_t chunkType);

// Appends the names of a dependency chunk, each with its terminator, to
// names: true on success. On failure (logged) names is as it was.
bool MapPath(uint32_t bytes, const void* data, TArray<char16_t>* names);
// Appends a dependency chunk of a double-zero-terminated list of valid names.
void MapPathWrite(const char16_t names[], TArray<uint8_t>* out);
