// Ground cover: zones are polygons laid on the map, each naming a definition
// that says which small models (grass, flowers, stones, bushes, trees) grow
// inside it, how densely, how large and on what ground. The map stores only
// the zones and their definitions; the models are scattered at run time, one
// cell of one level at a time, and the same cell always grows the same
// models, so cells are dropped when the camera leaves and rebuilt alike when
// it returns, and the path and sight builders can ask for every placement of
// the map (collect mode).
//
// Levels: ZONE_LEVEL_COUNT levels of square cells of side 96 * 2^L; a layer
// is populated at the level its model size selects. Cell (cx, cy) of level L
// covers [cx S, cx S + S) x [cy S, cy S + S). Heights are z values with up
// being -z. Zone polygons keep the interior to the right of every edge
// (clockwise with x east and y north).
//
// The parts of the component: definitions and model facts (zndef.cpp,
// znmodel.cpp), the zone list with each zone's edge tree and coverage raster
// (znzone.cpp, znzonebsp.cpp), population (znpop.cpp), the cell store
// of the zone map (znmap.cpp) and the map's zones block (zndata.cpp).
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

struct CTerrain;
struct MapEnvironment;
struct MapZones;
struct ZoneDef;
struct ZoneLayer;
struct ZnClusterTexture;
struct ZnModelInfo;
namespace IZones {
struct Zone;
}
HANDLE_DECLARE(HGrModel); // grmodel.h

constexpr uint32_t ZONE_LEVEL_COUNT = 5;
constexpr uint32_t SLOTS_PER_CHUNK = 5;
// Polygons of more vertices are refused by the map data.
constexpr uint32_t ZONE_MAX_VERTICES = 100;
constexpr uint32_t ZONE_PATTERN_COUNT = 5;
constexpr float ZONE_MAX_SCALE_VARIATION = 0.5f;
// Model sizes beyond any map.
constexpr float ZONE_MAX_MODEL_SIZE = 100000.0f;
// Definition ids the data may name: the id table grows to the largest one.
constexpr uint32_t ZONE_MAX_DEF_ID = 0xFFFF;

// A model's placement flags.
enum : uint32_t {
    ZONE_MODEL_NO_HEIGHT_TEST = 0x1,
    ZONE_MODEL_NOT_COLLECTED = 0x2,
    ZONE_MODEL_ALIGN_NORMAL = 0x4,
    ZONE_MODEL_STEEP = 0x8,   // slopes of 60 degrees or more, turned downhill
    ZONE_MODEL_GENTLE = 0x10, // slopes of at most 30 degrees
    ZONE_MODEL_ALIGN_BLEND = 0x20,
    ZONE_MODEL_ON_WATER = 0x40,
    ZONE_MODEL_UNDER_WATER = 0x80,
    ZONE_MODEL_DEEP_WATER = 0x100,
    ZONE_MODEL_SPECIAL_TILES = 0x200,
    ZONE_MODEL_MARKED_TILES = 0x400,
    ZONE_MODEL_SHRINK_ONLY = 0x800,
};

// The map's calls.

// An empty component over the map rect (x0, y0, x1, y1) with its run-time
// parts (the zones' partition, the cell store).
MapZones* ZnCreate(const float rect[4], uint32_t mapFlags);
void ZnDestroy(MapZones* zones);
// The component of a loaded zones block, or null (logged, nothing kept) for
// a block that is malformed or that the parts refuse. names is the block's
// double-zero-terminated dependency list (each definition's model names in
// order), or null.
MapZones* ZnImport(const float rect[4], uint32_t mapFlags, uint32_t bloatDataLength, const void* bloatData,
                   const char16_t* names);
// Appends the loaded form of a stored block to buffer, every zone's raster
// computed; false (logged, nothing appended) for a malformed block. A zone
// of more than ZONE_MAX_VERTICES vertices is left out with a warning, as
// the import leaves it out.
bool ZnBloat(const float rect[4], uint32_t mapFlags, uint32_t stripDataLength, const void* stripData,
             TArray<uint8_t>* buffer);
// The map's terrain, which population reads; null leaves cells empty.
void ZnSetTerrain(MapZones* zones, CTerrain* terrain);
// Kept for the zone map; the zone code itself reads nothing of it.
void ZnSetEnvironment(MapZones* zones, MapEnvironment* environment);
// Each frame, with the camera: moves the level windows when the eye moved
// to another cell and rebuilds the visible lists from the map's visibility
// when the eye or the target changed.
void ZnUpdate(MapZones* zones, const Coord3f& eye, const Coord3f& target);
// Animates the visible placements of a pass (0 main, 1 the water
// reflection) and appends their graphics models; the main pass fades them
// with distance and, for big models, when they stand in the view line.
// stamp is the frame's: a placement already stepped in it is not stepped
// again. Only after an update has rebuilt the lists.
void ZnRender(MapZones* zones, uint32_t pass, float elapsedSeconds, float swaySpeed, uint32_t stamp,
              TArray<HGrModel>* models);
// Off during cinematics: no model fades for standing in the view line.
void ZnSetUpdateEnabled(MapZones* zones, bool enabled);
// The detail factor of components made afterwards: 1, or 2 in high-detail
// mode; 0 counts as 1.
void ZnSetDetail(uint32_t detail);
uint32_t ZnGetDetail();

// One collect-mode placement.
struct ZonePlacementInfo {
    const char16_t* fileName; // the definition's string
    Coord3f position;
    Coord3f row2; // forward
    Coord3f row3; // up
    float radius; // scale times the model's radius
    float scale;
};

// Appends every placement of levels minMipLevel..4 over the whole map, each
// cell once; with skipZero placements of radius 0 are left out. The cells
// the zone map had populated are populated again afterwards.
void ZoneGetPlacements(MapZones* zones, uint32_t minMipLevel, bool skipZero,
                       TArray<ZonePlacementInfo>* placementArray);

// Definitions (zndef.cpp).

// One definition as the map data gives it. Layers: N entries in each
// per-layer array; models: K = the sum of modelsPerLayer entries in each
// per-model array, layers taking consecutive runs; modelNames packs K
// zero-terminated names.
struct ZoneDefDesc {
    uint32_t id;          // 0: the next free one
    const char16_t* name; // null: unnamed
    uint32_t layerCount;
    const uint32_t* fadeClasses;
    const float* sizes;
    const float* clearances;
    const float* densities;
    const float* scaleVariations;
    const uint8_t* patterns;
    const uint32_t* modelsPerLayer;
    const float* weights; // cumulative within each layer
    const char16_t* modelNames;
    const uint32_t* modelFlags;
};

// The new definition, or null (logged) for data no definition can hold: a
// scale variation outside 0..0.5, a pattern above 4, a model size outside
// 0..ZONE_MAX_MODEL_SIZE, an id already taken or above ZONE_MAX_DEF_ID. A definition without models logs and
// grows nothing.
ZoneDef* ZnDefCreate(MapZones* zones, const ZoneDefDesc& desc);
ZoneDef* ZnDefGet(const MapZones* zones, uint32_t id);
void ZnDefAddRef(ZoneDef* def);
void ZnDefRelease(ZoneDef* def);
// Destroys every definition no zone uses; their ids are reused last first.
void ZnDefsPurge(MapZones* zones);
// The model names of the level-0 layers (of used definitions only when
// asked), each once without regard to case, in order of first mention.
void ZnDefsGetModelNames(const MapZones* zones, bool referencedOnly, TArray<const char16_t*>* names);
uint32_t ZnDefsGetChangeCount(const MapZones* zones);

// Models (znmodel.cpp).

struct ZnTextureSize {
    uint32_t width;
    uint32_t height;
};
// Replaces the cluster textures: numbered from 1 in order, repeats skipped.
void ZnModelsAddTextures(MapZones* zones, uint32_t count, const char16_t* const names[],
                         const ZnTextureSize sizes[]);
const ZnClusterTexture* ZnModelsFindTexture(const MapZones* zones, const char16_t name[]);
void ZnModelsGetTextureSizes(const MapZones* zones, uint32_t count, const char16_t* const names[],
                             ZnTextureSize sizes[]);
// What population needs of a model file, read on first request.
const ZnModelInfo* ZnModelsGet(MapZones* zones, const char16_t name[]);

// Zones (znzone.cpp, znzonebsp.cpp).

// Raster offset ZONE_RASTER_COMPUTE computes the raster.
constexpr uint32_t ZONE_RASTER_COMPUTE = 0xFFFFFFFFu;
struct ZoneDesc {
    uint32_t defId; // 0: grows nothing
    uint32_t vertexCount;
    const Coord2f* vertices;
    uint8_t seed;
    float waterLevel;
    uint32_t rasterOffset;
    int32_t rasterRect[4];
};
// The new zone, appended to the list (and to the partition of a run-time
// component), or null (logged) for a definition id naming no definition, a
// polygon of fewer than 3 or more than ZONE_MAX_VERTICES vertices and a
// vertex that is no finite number.
IZones::Zone* ZnZoneCreate(MapZones* zones, const ZoneDesc& desc);
uint32_t ZnZoneCount(const MapZones* zones);
IZones::Zone* ZnZoneGet(const MapZones* zones, uint32_t index);
// Fits the zone list's arrays to their contents after the last zone.
void ZnZonesTrim(MapZones* zones);
// The raster bytes of every zone, as the bloated block stores them.
const TArray<uint8_t>& ZnZonesGetRaster(const MapZones* zones);
void ZnZonesSetRaster(MapZones* zones, const uint8_t bytes[], uint32_t count);

bool ZnBspContainsPoint(const MapZones* zones, const IZones::Zone* zone, const Coord2f& point);
bool ZnBspContainsDisc(MapZones* zones, const IZones::Zone* zone, const Coord2f& centre, float radius);
// Whether some part of the segment is inside; whollyInside whether none of
// it is outside.
bool ZnBspClassifySegment(MapZones* zones, const IZones::Zone* zone, const Coord2f& start,
                          const Coord2f& delta, bool* whollyInside);

enum : uint32_t {
    ZONE_CELL_OUTSIDE = 0,
    ZONE_CELL_BORDER = 1,
    ZONE_CELL_INSIDE = 3,
};
// The raster's answer for a population cell of a level.
uint32_t ZnZoneClassifyCell(const MapZones* zones, const IZones::Zone* zone, uint32_t level, int32_t cx,
                            int32_t cy);

// Population (znpop.cpp).

// Fills the cell's slots of the level and stores them in the cell store.
void ZnPopulateCell(MapZones* zones, uint32_t level, int32_t cx, int32_t cy);
// Enters collect mode (placements go to the array, no model is made) or,
// with null, leaves it.
void ZnSetCollect(MapZones* zones, TArray<ZonePlacementInfo>* output, bool skipZero);
// The value noise of population at an integer point.
float ZnNoise(int32_t px, int32_t py, float frequency);

// The zone map's cell store (znmap.cpp): per level a ring of cell words
// over a window of cells, each word naming a run of placements in slot
// order.

struct ZonePlacement;
// Stores count (1..5) placements as the cell's run.
void ZnMapStoreCell(MapZones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t count, uint32_t mask,
                    const ZonePlacement placements[]);
// The cell's run: count 0 for an empty cell and for one outside the ring.
void ZnMapGetCell(const MapZones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t* count,
                  const ZonePlacement** first, uint32_t* mask);
// Puts the ring of a level over the cells from (ox, oy) with zero offsets.
void ZnMapSetRing(MapZones* zones, uint32_t level, int32_t ox, int32_t oy);
// Populates or releases every cell of a rectangle (x0, y0, x1, y1; upper
// ends exclusive) of a level; the rectangle must lie within the ring.
void ZnMapPopulateRect(MapZones* zones, uint32_t level, const int32_t rect[4]);
void ZnMapReleaseRect(MapZones* zones, uint32_t level, const int32_t rect[4]);
// The opacity of a new placement of level 1..4 from its distance to the eye.
float ZnMapFadeOpacity(const MapZones* zones, const ZonePlacement& placement);
