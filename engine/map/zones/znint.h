// The zones component's records.
#pragma once

#include "engine/map/zones/zones.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/pool.h"
#include "base/rtl/random.h"
#include "engine/gr/grpartition.h"

#include <cstdint>

HANDLE_DECLARE(HModel);      // model.h
HANDLE_DECLARE(HGrGeoset);   // grgeoset.h
HANDLE_DECLARE(HGrTexture);  // grtexture.h
HANDLE_DECLARE(HGrMaterial); // grmaterial.h

// Per model of a layer: the model facts (levels 1..4) or the cluster texture
// (level 0), filled by population on first use.
union ZoneModelSlot {
    const ZnModelInfo* info;
    const ZnClusterTexture* texture;
};

struct ZoneLayer {
    uint32_t level;
    uint32_t fadeClass;
    float fadeStart;
    float size; // model radius
    float clearance;
    float density;
    float scale; // scale variation
    uint32_t pattern;
    uint32_t modelCount;
    const float* weights;
    const uint32_t* modelFlags;
    const char16_t* const* modelNames;
    ZoneModelSlot* modelSlots;
    float* fadeSlots;
};

// One allocation: the record, then its layers, the per-model arrays and the
// names.
struct ZoneDef {
    THashLink nameLink;
    uint32_t id;
    uint32_t refCount;
    uint32_t layerCount;
    uint32_t modelCount;
    const char16_t* name; // empty when unnamed
    ZoneLayer* layers;
    float* weights;
    uint32_t* modelFlags;
    const char16_t** modelNames;
    ZoneModelSlot* modelSlots;
    float* fadeSlots;
};

struct ZnClusterTexture {
    THashLink link;
    const char16_t* name;
    uint32_t number; // from 1
    uint32_t width;
    uint32_t height;
};

struct ZnModelInfo {
    THashLink link;
    const char16_t* name;
    float radius;
    float height;
    float fadeDistance;
    bool noViewFade;
};

namespace IZones {

struct Zone {
    PartitionEntry partitionEntry;
    uint32_t rasterOffset;
    int32_t rasterRect[4]; // in 192-unit cells; the width a multiple of 4
    int32_t bspRoot;
    ZoneDef* def;
    int32_t seed;
    float waterLevel;
    uint32_t vertexCount;
    uint32_t firstVertex;
};

struct BspNode {
    float x;
    float y;
    float dx;
    float dy;
    int32_t front; // -1: inside
    int32_t back;  // -1: outside
};

struct Segment {
    Coord2f start;
    Coord2f delta;
};

struct BspWork {
    int32_t node;
    Segment segment;
};

// A cell collect mode has reported.
struct CPlacementChunk {
    THashLink link;
    uint32_t level;
    int32_t cx;
    int32_t cy;
};

struct LayerEntry {
    const Zone* zone;
    const ZoneLayer* layer;
    uint32_t cellClass;
};

} // namespace IZones

struct ZonePlacement {
    HModel model;     // levels 1..4; none in collect mode
    uint32_t cluster; // level 0: the 1-based cluster texture number
    uint8_t level;
    uint8_t modelIndex;
    Coord3f position;
    Coord3f row2;
    Coord3f row3;
    float fadeTimer;
    float opacity;
    float scale;
    const ZoneLayer* layer;
    int32_t stamp;
};

// A cluster texture's place in the atlas, by the texture's number; an
// entry without geoset places nothing.
struct ZnClusterEntry {
    HGrGeoset geoset;
    float u[3]; // width / atlas width, 0, x / atlas width
    float v[3]; // 0, height / atlas height, y / atlas height
    uint32_t clusterFlags;
};

// Cluster flag bits.
enum : uint32_t {
    ZONE_CLUSTER_SWAYS = 0x1, // the material runs the sway program
    // The material blends the light map (stage 0) with the atlas (stage 1).
    ZONE_CLUSTER_MULTITEXTURED = 0x2,
};

// The merged level-0 ground cover of one 4 x 4 block of cells.
struct ZoneCluster {
    Coord2f centre;
    float meanHeight;
    Coord2f texOffset; // the negated world corner of the terrain chunk
    HGrModel model;    // none for an empty block
    uint8_t alpha;
    uint32_t flags;
};

struct ZnLevel {
    int32_t window[4]; // all 0 when empty
    int32_t bounds[4]; // X0, Y0, X1, Y1
    TArray<uint32_t> cells;
    uint32_t w;
    uint32_t h;
    int32_t ox;
    int32_t oy;
    uint32_t rx;
    uint32_t ry;
};

struct MapZones {
    float rect[4];
    uint32_t mapFlags;
    uint32_t detail;
    bool runtime;

    // Definitions.
    TArray<ZoneDef*> defArray{64};
    THash<ZoneDef> defNames{offsetof(ZoneDef, nameLink)};
    TArray<uint32_t> freeIds;
    uint32_t defChanges;

    // Models.
    THash<ZnClusterTexture> textures{offsetof(ZnClusterTexture, link)};
    THash<ZnModelInfo> models{offsetof(ZnModelInfo, link)};

    // Zone list.
    TArray<uint8_t> raster{16384};
    TArray<IZones::BspNode> nodes{16384};
    CPartition partition;
    TArray<Coord2f> vertices{16384};
    TArray<IZones::Zone*> zones;
    CPool zonePool;
    CTerrain* terrain;
    MapEnvironment* environment;

    // Population scratch: a bloat on another thread has its own component.
    TArray<int32_t> discStack;
    TArray<IZones::BspWork> bspWork;
    TArray<IZones::LayerEntry> reusableLayerArray;
    TArray<IZones::Zone*> reusableZoneArray;
    THash<IZones::CPlacementChunk> populated{offsetof(IZones::CPlacementChunk, link)};
    CPool chunkPool;
    TArray<ZonePlacementInfo>* collect;
    bool collectSkipZero;
    TArray<uint8_t> groundTiles;
    TArray<float> groundHeights;

    // Zone map.
    ZnLevel levels[ZONE_LEVEL_COUNT];
    Coord3f eye;
    Coord3f target;
    TArray<ZonePlacement> pools[SLOTS_PER_CHUNK]{TArray<ZonePlacement>(8192), TArray<ZonePlacement>(8192),
                                                 TArray<ZonePlacement>(8192), TArray<ZonePlacement>(8192),
                                                 TArray<ZonePlacement>(8192)};
    TArray<uint32_t> freeRuns[SLOTS_PER_CHUNK];
    bool propsInvalid;
    // The visibility masks' change count the lists were made from.
    uint32_t visChangeCount;
    bool updatesDisabled; // cinematics: no view-line fade
    Coord3f viewDir;
    float viewDistance;
    int32_t cameraChunk[2]; // of 32 level-0 cells, from the west and north edges
    float swayPhase;
    // The visible placements of the main pass and of the reflection pass;
    // rebuilt only by an update, between which the pools do not move.
    TArray<ZonePlacement*> visible[2]{TArray<ZonePlacement*>(64), TArray<ZonePlacement*>(64)};

    // Clusters. The program state: bit 0 the program material is still to
    // be validated, bit 1 it validated; 0 once the device refused it.
    uint32_t programState;
    HGrTexture atlas;
    TArray<ZnClusterEntry> entries; // by cluster texture number
    // By 4 x 4 block, wrapped over the level-0 window.
    TArray<ZoneCluster> clusters;
    uint32_t clusterColumns;
    uint32_t clusterRows;
    int32_t afsIndex; // of "znAfs", -1 until looked up
    TArray<ZoneCluster*> visibleClusters[2]{TArray<ZoneCluster*>(64), TArray<ZoneCluster*>(64)};
    // A block's members while its cluster is built.
    TArray<HGrGeoset> memberGeosets;
    TArray<float> memberWorld[3];
    TArray<float> memberTexture[2];
};

// World units of a cell of a level, and of a raster cell.
inline float IZnCellSide(uint32_t level) {
    return (float)(96u << level);
}
constexpr float ZONE_RASTER_CELL = 192.0f;

// The view distance of a level at a detail factor.
float IZnViewDistance(uint32_t level, uint32_t detail);
// Beyond it a placement of the level is invisible.
float IZnFarDistance(uint32_t level, uint32_t detail);
// The half side of a level's window, in cells.
uint32_t IZnHalfWindow(uint32_t level, uint32_t detail);

// A component without run-time parts (no partition, an empty zone map),
// for a bloat.
MapZones* IZnCreateTemporary(const float rect[4], uint32_t mapFlags);
void IZnDefsDestroy(MapZones* zones);
void IZnModelsDestroy(MapZones* zones);
void IZnZonesInit(MapZones* zones);
void IZnZonesDestroy(MapZones* zones);
void IZnMapInit(MapZones* zones);
void IZnMapDestroy(MapZones* zones);
struct ZnAtlasPosition {
    uint32_t x;
    uint32_t y;
};
// Packs the cluster textures into one atlas of the smallest class that
// holds them; textures the atlas cannot take as they are count as 8 x 8.
// Over the largest atlas every texture sits at (0, 0) of 2048 x 2048
// (logged).
void IZnAtlasPack(uint32_t count, const ZnTextureSize sizes[], ZnTextureSize* atlas,
                  ZnAtlasPosition positions[]);
// Builds the atlas and the texture entries of the level-0 models.
void IZnAtlasBuild(MapZones* zones);
// Closes every cluster, the entries' geosets and the atlas.
void IZnClustersRelease(MapZones* zones);
void IZnClustersInit(MapZones* zones);
// The cluster slot of the 4 x 4 block holding level-0 cell (x, y).
ZoneCluster* IZnClusterSlot(MapZones* zones, int32_t x, int32_t y);
// Builds the cluster of the block whose corner cell is (bx, by), over
// what that block's cells hold now.
void IZnClusterBuild(MapZones* zones, int32_t bx, int32_t by, ZoneCluster* cluster);
void IZnClusterClose(ZoneCluster* cluster);
// The material for a cluster, setting its flags.
HGrMaterial IZnClusterMaterial(MapZones* zones, HGrTexture atlas, HGrTexture lightMap, ZoneCluster* cluster,
                               bool sway);
// Updates the cluster's alpha from its distance to the eye.
void IZnClusterFade(const MapZones* zones, ZoneCluster* cluster);
// The light-map texture transform of a multi-textured cluster.
void IZnClusterSetTexTransform(const ZoneCluster* cluster);
// Advances the sway phase and sets "znAfs".
void IZnSetSwayConstant(MapZones* zones, float elapsedSeconds, float swaySpeed);
// Lists the clusters of level 0's blocks that the visibility masks show.
void IZnCollectClusters(MapZones* zones);

// After an import: every window released and populated again.
void IZnMapFinish(MapZones* zones);
// Moves a level's window to be centred on cell (cx, cy), releasing the
// cells that leave it and populating those that enter.
void IZnMapMoveWindow(MapZones* zones, uint32_t level, int32_t cx, int32_t cy);
void IZnZoneBuildBsp(MapZones* zones, IZones::Zone* zone);
void IZnZoneBuildRaster(MapZones* zones, IZones::Zone* zone, const float box[4]);
// Which side of a node's line a point lies: > 0 front (inside).
float IZnBspSide(const IZones::BspNode& node, const Coord2f& point);
