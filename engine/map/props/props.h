// Props: the placed static models of one map. The map container makes the
// component from the map's props block, one per map, and destroys it with
// the map; the map facade reaches it through these calls only.
//
// Props block (little-endian): u32 magic 0x39583392, u8 version (17 or 18
// read, 17 written), then sub-chunks in this order (engine/map/services/
// mapchunk.h gives their headers):
//   0   props: u16 count, then per prop a record and its footprint points.
//       Stored, 20 bytes: u16 model name index, f32 x y z, u8 angles A B C
//       (256ths of a turn), u8 scale code, u8 flags, u8 footprint count n,
//       then n x {s16 dx, s16 dy} offsets from the position. Loaded, 48
//       bytes: u16 model name index, f32 x y z, f32 up x3, f32 forward x3,
//       f32 scale, f32 bounding radius (0 unknown), u8 flags, u8 n, then
//       n x {f32 x, f32 y} absolute points.
//   1   (loaded only) collision points: u32 n, n x 24-byte PropsCollisionPoint
//   2   (loaded only) plane owners: u32 n, n x u16 prop index
//   3   (loaded only) portal points: u32 n, n x {f32 x, f32 y}
//   4   ids: u16 n, n x {u16 id, u16 prop index}
//   6   optional texture names: u8 0, u16 n, n x {u16 prop index, u16 name}
//   255 end
// Model and texture files are indexes into the block's dependency names.
// World up is -z; a prop's footprint outlines one polygon that blocks
// walking, and the path data of chunks 1-3 is derived from the model files'
// collision streams when the stored block is bloated.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HModel);     // model.h
HANDLE_DECLARE(HGrTexture); // grtexture.h
HANDLE_DECLARE(HGrModel);   // grmodel.h

struct MapProps;
struct MapProgress;

constexpr uint32_t PROPS_MAGIC = 0x39583392;
constexpr uint8_t PROPS_VERSION = 17;
constexpr uint8_t PROPS_VERSION_NEWER = 18;
constexpr uint32_t PROPS_STORED_RECORD_BYTES = 20;
constexpr uint32_t PROPS_RECORD_BYTES = 48;
constexpr uint32_t PROPS_COLLISION_POINT_BYTES = 24;

// A prop's flags: the byte of its record, widened.
enum : uint32_t {
    PROP_FLAG_NO_COLLISION = 0x01, // its model adds no path data
    PROP_FLAG_GLOBAL = 0x02,       // in every view, never culled by distance
    PROP_FLAG_ID_KEEPS_CULL = 0x04,
    PROP_FLAG_MODEL_OPT = 0x08,
    PROP_FLAG_HAS_ID = 0x10, // never culled by distance
    PROP_FLAG_CUBE_MAP = 0x20,
    PROP_FLAG_REFLECTION = 0x40,
    PROP_FLAG_NO_SIGHT = 0x80,
};

// The collision point flags of the path data.
enum : uint32_t {
    PROPS_POINT_LAST = 0x2,   // ends its polyline
    PROPS_POINT_PORTAL = 0x4, // the edge to the next point is a portal
};

// One point of the path data's polylines: x and y are whole numbers. plane 0
// is the ground, else the map-wide plane of a prop's walkable layer.
struct PropsCollisionPoint {
    float x;
    float y;
    float z;
    uint32_t plane;
    uint32_t flags;
    uint16_t portal;   // map-wide, 0 none
    uint16_t farPlane; // the plane beyond the portal
};

struct PropsRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

// What the line-of-sight build is given of each prop.
struct PropsPlacement {
    const char16_t* fileName;
    Coord3f position;
    Coord3f forward;
    Coord3f up;
    float scale;
    int32_t id; // -1 none
    uint32_t flags;
    uint32_t propIndex;
};

using PropsTextureCallback = void (*)(HGrTexture texture, uintptr_t context, int isBlit2);

// The empty component of a map without a props block.
MapProps* PropsCreate(const PropsRect& mapRect);
// The component of a loaded block, or null (logged). names is the block's
// double-zero-terminated dependency list, or null; the path data is kept only
// when asked for.
MapProps* PropsImport(const PropsRect& mapRect, uint32_t bytes, const void* data, const char16_t* names,
                      bool wantPathData);
// Converts a stored block into the loaded form and appends it to out: false
// (logged, nothing appended) when the block or a prop is refused. The model
// files' collision streams are read once each. progress may be null.
bool PropsBloat(uint32_t bytes, const void* data, const char16_t* names, MapProgress* progress,
                TArray<uint8_t>* out);
void PropsDestroy(MapProps* props);

uint32_t PropsGetCount(const MapProps* props);
// The prop's model file, only once the prop has its model.
const char16_t* PropsGetFileName(const MapProps* props, uint32_t propIndex);
// A duplicate of the prop's model handle, which the caller closes; null
// while it has none.
HModel PropsGetModel(const MapProps* props, uint32_t propIndex);
void PropsGetPlacements(const MapProps* props, TArray<PropsPlacement>* placements);
void PropsResetTexture(MapProps* props, uint32_t propIndex, uint32_t blitTexId);
void PropsPlaySequence(MapProps* props, uint32_t propIndex, uint32_t sequenceId, uint32_t playFlags);
void PropsSetColor(MapProps* props, uint32_t propIndex, float brightness, float contrast, float hue,
                   float saturation, float value);
// A null context clears the prop's callback. Callbacks run on the calling
// thread, which must be the interactive one.
void PropsSetTextureCallback(MapProps* props, uint32_t propIndex, uintptr_t context,
                             PropsTextureCallback callback);
// The prop index of a map-wide id, or -1.
int32_t PropsFindById(const MapProps* props, uint32_t id);
// Steps the debug display 0 -> 1 -> ... -> 6 (normal) -> 0.
void PropsCycleVisMode(MapProps* props);
uint32_t PropsGetVisMode(const MapProps* props);
void PropsSetUpdate(MapProps* props, bool enable);
// Shared by all maps; taken when a map's props are made. 0 counts as 1.
void PropsSetDistanceFactor(float factor);
float PropsGetViewDistance(const MapProps* props);

// Lists the props of this frame: those near ground the map's visibility
// sees for the main pass, those near water it sees for the reflection, and
// the global props in both; each list holds a prop once. The query reaches
// the props' view distance, or farDistance when nearer.
void PropsUpdateView(MapProps* props, const Coord3f& eye, const Coord3f& target, float farDistance);
// Draws one pass of the props of the view lists: their models are made on
// first appearance and animated once per frame (frameId is shared by both
// passes of a frame), and their graphics models go to models; in the main
// pass the reflecting ones go to extra too, when given, and each prop fades
// while it stands between the camera and its target.
void PropsRender(MapProps* props, bool reflectionPass, float elapsedSeconds, uint32_t frameId,
                 TArray<HGrModel>* models, TArray<HGrModel>* extra);

// Whether the segment from start along the unit direction for dist units
// enters the prop's bounding cylinder; on a hit dist becomes the horizontal
// distance to the entry point. Shorter than 0.1 is no segment at all.
bool PropsIntersectCylinder(const MapProps* props, uint32_t propIndex, const Coord3f& start,
                            const Coord3f& direction, float* dist);
// Whether one of the prop's graphics models of the latest main pass is hit
// within dist, which is narrowed to the contact.
bool PropsIntersectModels(const MapProps* props, uint32_t propIndex, const Coord3f& start,
                          const Coord3f& direction, float* dist);
// The nearest collision layer of the props of the main view list within
// dist: the prop's index and the layer (from 1), both 0 without a hit.
bool PropsIntersectCollision(const MapProps* props, const Coord3f& start, const Coord3f& direction,
                             float* dist, uint32_t* propIndex, uint32_t* propLayer);
// The altitude of the prop's walkable layer (from 0) under the point; false
// and 0 while the prop has no model or the layer has no surface there.
bool PropsQueryAltitude(const MapProps* props, uint32_t propIndex, uint32_t layer, const Coord3f& point,
                        float radius, float* altitude);

// The path data of a block imported with it.
void MapPropsGetPathPoints(const MapProps* props, TArray<PropsCollisionPoint>* collisionPoints,
                           TArray<Coord2f>* portalPoints);
const uint16_t* MapPropsGetPlaneOwners(const MapProps* props, uint32_t* count);
