// The map world as the rest of the program sees it: the one current map of
// the calling thread's property context (slot PROP_SLOT_MAP), its load and
// unload, the per-frame update and render in their fixed order, the
// cinematic mode, the process-wide map preferences and the queries that only
// need the container.
//
// A load never leaves the thread without a map: a file that cannot be read,
// nor re-bloated from its stored form, is replaced by an empty default map
// of 6144 x 6144 units, and the previous map stays current until the new one
// exists. Every call runs on the thread that owns the property context.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "engine/map/mapdata.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/trn.h"

#include <cstdint>

enum : uint32_t {
    MAP_PREF_VIS_DEBUG = 0,
    MAP_PREF_REFLECTIONS = 1,
    MAP_PREF_TEX_QUALITY = 2,
    MAP_PREF_HIGH_DETAIL = 3,
    MAP_PREFS = 4,
};

constexpr int32_t MAP_REFLECTIONS_MAX = 3;
constexpr int32_t MAP_TEX_QUALITY_MAX = 4;

// Element 0 is a terrain chunk, element 1 a terrain vertex cell.
constexpr uint32_t MAP_ELEMENTS = 2;

// The side of the map made when none can be loaded.
constexpr float MAP_DEFAULT_DIMS = 6144.0f;

// The farthest the sound listener sits from the camera's target outside
// cinematics.
constexpr float MAP_LISTENER_RANGE = 360.0f;

// A point of the map: plane 0 is the terrain, a higher plane a walkable
// layer of a prop; the trapezoid is a hint the path code carries along.
struct MapPoint {
    float x;
    float y;
    uint32_t plane;
    uint32_t trapezoid;
};

// Lifecycle ------------------------------------------------------------------

// Loads a map by file name or file-id path ("(null)" gives the default map)
// and makes it current: true when a map is current afterwards. callback may
// be null.
bool MapLoad(const char16_t filename[], MapProgressCallback callback, uintptr_t user);
// Stops every sound (500 ms fade), destroys the current map, if any, and
// clears the slot.
void MapUnload();
bool MapIsCreated();
void MapSetId(int id);
int MapGetId();

// The current map, or null.
MapData* MapGetCurrent();

// Bloats a stored client map (the bytes of stream 0 of fileId) and writes
// the result to stream 1 of that archive file; out, when given, receives the
// bloated bytes too. False (logged) when the bloat or the write fails.
bool MapBloatData(FileId fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out,
                  MapProgressCallback callback, uintptr_t user);

// The bloated form of a terrain tile texture file from the bytes of its
// stored form, into out (emptied first). False (logged, out empty) when the
// bytes are not a 256 x 256 DXT3 image. fileId names the file in the log.
bool MapBloatTerrainTexture(FileId fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out);

// Per frame ------------------------------------------------------------------

// Updates the map for a camera; outDir receives the unit view direction
// (the previous one when eye and target coincide).
void MapUpdate(float elapsedSeconds, const Coord3f& eye, const Coord3f& target, const Coord3f& up,
               Coord3f* outDir);
// Adds the map's models to models (and to extra, when given, the models
// drawn with them); clear, when given, tells whether the frame must be
// cleared to *clearColor. True when water is visible.
bool MapRender(float timeSeconds, TArray<HGrModel>* models, TArray<HGrModel>* extra, int* clear,
               uint32_t* clearColor);

// Draws the water's reflection of the map and of the extra models (the
// agents') when water is seen and the water asks for it.
void MapRenderReflection(float timeSeconds, uint32_t extraCount, const HGrModel extra[]);
// Draws the map from another camera into renderTarget (null: through the
// post-processing chain), then puts the map's own camera back.
void MapRenderToTarget(const Coord3f& eye, const Coord3f& target, const Coord3f& up, HGrTexture renderTarget);

void MapBeginCinematic();
void MapEndCinematic();

// The terrain's share of each frame, budget class 0 (the normal share) to
// 2, and whether it goes on building in the background.
void MapSetTerrainBudget(uint32_t budget);
void MapSetTerrainUpdating(bool on);

// Preferences ----------------------------------------------------------------

// Kinds 0 to 2 (kind 2 is the terrain's); another kind is fatal.
int32_t MapGetPref(uint32_t kind);
// Values out of a kind's range are clamped (logged); a kind above 3 does
// nothing. High detail acts only when it changes.
void MapSetPref(uint32_t kind, int32_t value);

// The player's Reflections setting (0 to 3), as the game view hands it on.
void MapSetReflections(int32_t reflections);
// When a map is loaded, its terrain takes up a changed texture preference.
void MapApplyTerrainPrefs();

// Queries --------------------------------------------------------------------

// The map's rect: x0, y0, x1, y1.
void MapGetRect(float rect[4]);
// The size of an element in world units; an element of MAP_ELEMENTS or more
// is fatal.
void MapGetElementSize(Coord2f* size, uint32_t element);
// The mission record's two camera points.
void MapGetParamPoints(Coord3f* eye, Coord3f* target);
// True when the map's path map has no plane.
bool MapIsPathMapEmpty();
// False when the map's path data, as the client built them, differ from the
// server's; true without a map or without path data, where nothing can differ.
bool MapIsPathDataInSync();

// Whether an agent may stand at the point: on its plane's walkable area
// itself and in no obstacle circle. MapHasPathAt: on or within 50 units of
// that area.
bool MapIsPointWalkable(const MapPoint& point);
bool MapHasPathAt(const MapPoint& point);
// The fraction of move at which a disc of moverRadius from start first
// touches an obstacle circle in the cells of bounds (x0, y0, x1, y1): 0 when
// it overlaps one it moves towards, +infinity when it meets none; the circle
// met goes to obstacleCenter and obstacleRadius.
float MapFindObstacle(const Coord2f& start, const Coord2f& move, float moverRadius, const float bounds[4],
                      Coord2f* obstacleCenter, float* obstacleRadius);

// The ground's altitude at a point within radius: true when found. A point
// outside the map's rect is logged and answered for the nearest point 1
// unit inside it; on a prop's plane the lower of the terrain's and the
// prop's surface. altitude is 0 when nothing was found; normal may be null.
bool MapQueryAltitude(const MapPoint& point, float radius, float* altitude, Coord3f* normal);
// The same without a normal: the altitude, 0 when nothing was found.
float MapGetAltitude(const MapPoint& point, float radius);
// The terrain's altitude alone; 0 off the terrain, which is logged once a
// map (agent positions come from servers and may lie anywhere).
float MapGetTerrainAltitude(const Coord2f& point, float radius);
// The water surface's z this frame, waves included; 0 for a map without
// water.
float MapGetWaterHeight();

// A route from start to goal of at most maxCount points: the goal alone when
// the two coincide.
void MapFindPath(const MapPoint& start, const MapPoint& goal, float maxDistance, uint32_t maxCount,
                 uint32_t* count, MapPoint points[]);
// The points of a walk from start along move; the start alone for no move.
void MapWalk(const MapPoint& start, const Coord2f& move, uint32_t flags, uint32_t maxCount, uint32_t* count,
             MapPoint points[]);
// The length of the way between two points, the same whichever comes first:
// straight for points of one plane within 1 unit or with straightOnly, else
// along a route; above maxDistance (maxDistance + 1) when there is none.
float MapGetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance, bool straightOnly);
// Whether something blocks the line from a to b; *distance is the distance
// to the nearest block. Identical points see each other. With
// MAP_SIGHT_TERRAIN in flags the ground blocks too.
constexpr uint32_t MAP_SIGHT_TERRAIN = 0x10;
bool MapLineOfSight(const Coord3f& a, const Coord3f& b, uint32_t flags, float* distance, float radius);

// The terrain's vertices: every one, and those under a world rect whose
// centre snaps to the 96-unit lattice (alignment a power of two; centre and
// size may be null). False, with an empty rect, when none lies under it or
// the map has no terrain.
void MapGetTerrainVertexRect(TrnVertexRect* rect);
bool MapWorldToVertexRect(const TrnRect& worldRect, uint32_t alignment, TrnVertexRect* vertexRect,
                          int32_t centre[2], int32_t size[2]);
// The heights or tile ids of the terrain's vertices in rect, row by row;
// false, with nothing written, when the map has no terrain or rect reaches
// beyond its vertices.
bool MapQueryTerrainRect(const TrnVertexRect& rect, float heights[]);
bool MapQueryTerrainTiles(const TrnVertexRect& rect, uint8_t tiles[]);
// The surface normal under a circle of the terrain; straight up on a
// prop's plane.
void MapQueryTerrainGeometry(const MapPoint& point, float radius, Coord3f* normal);

// Where a ray from start along the unit direction first meets the ground
// within *distance (at most 40,000 units), which receives the distance to
// the hit.
bool MapIntersectTerrain(const Coord3f& start, const Coord3f& direction, float* distance);
// Where a ray of 25,000 units from start along the unit direction first
// meets a prop's collision layer or the ground: hit, and the plane walked
// there (0 the terrain). false, with hit and plane 0, when it meets neither.
bool MapIntersectRay(const Coord3f& start, const Coord3f& direction, Coord3f* hit, uint32_t* plane);
// Whether the segment from start along the unit direction within *distance
// meets a prop's drawn models: the last such prop in index order is
// reported, and *distance narrowed to its contact.
bool MapIntersectProps(const Coord3f& start, const Coord3f& direction, float* distance, uint32_t* propIndex);
// The line from start to end draped over the terrain the player sees, into
// points (emptied first); false, with the two ends at z = 0, off the terrain.
bool MapQueryTerrainLine(const Coord2f& start, const Coord2f& end, TArray<Coord3f>* points);

// The path overlay's picture: walkable tiles (one byte per tile, row by
// row) scaled onto an RGB 565 image whose sides are powers of two and no
// smaller than the tile map's, the share of walkable ground in the red
// field.
void MapScaleTiles(const Coord2u& srcDims, const uint8_t src[], const Coord2u& dstDims, uint16_t dst[]);

// The surface flags of every terrain tile id, and their count.
const uint32_t* MapGetTerrainTileTypes(uint32_t* count);
// The RGB 565 colour of every terrain tile id's texture, and their count.
const uint16_t* MapGetTerrainTileColors(uint32_t* count);
// The light map of the terrain chunk holding the vertex, a new reference
// the caller closes; null while the chunk has none.
HGrTexture MapGetTerrainLightMap(const TrnDims& coord);

// Props ----------------------------------------------------------------------

// The prop of a map-wide id: an id the current map lacks does nothing.
void MapPropResetTexture(uint32_t id, uint32_t blitTexId);
void MapPropPlaySequence(uint32_t id, uint32_t sequenceId, uint32_t playFlags);
void MapPropSetColor(uint32_t id, float brightness, float contrast, float hue, float saturation, float value);
void MapPropSetTextureCallback(uint32_t id, uintptr_t context, PropsTextureCallback callback);
// Switches the walkable layer of the prop of an id on or off for the path
// searches (a door or gadget blocking or freeing the way); an id or layer
// without a plane does nothing.
void MapSetPropPathEnabled(uint32_t id, uint32_t propLayer, bool enable);
// Sets the state of the prop of an id for the line of sight: solids of its
// model that exist only in mode 1 or only in mode 2 block while it is in
// that mode. An id the tables lack does nothing.
void MapSetPropSightMode(uint32_t id, uint32_t mode);
// The surface type under a point: on a prop's plane from its model's class
// (0 while it has no model), on the terrain from the tile's flags (4 for
// plain ground); 0 off the terrain.
uint32_t MapGetSurfaceType(const MapPoint& point);
// Steps the props' debug display.
void MapPropsRefresh();
// The model file of the prop of that index, once it has its model.
const char16_t* MapGetPropFileName(uint32_t propIndex);
// The environment cube map nearest a point, not duplicated: the map's grey
// default where it has no samples, null without a map.
HGrTexture MapGetCubeMap(const Coord3f& position);
// Kind 1: a new reference on the map's first cube map when it is marked for
// characters; null otherwise.
HGrTexture MapGetCubeMapByKind(uint32_t kind);

// Environment ----------------------------------------------------------------

struct EnvLightColors;

// The environment of tag (the map's global one when no local environment
// has it) takes the settings of the environment tagged mode.
void MapEnvFade(uint32_t tag, uint32_t mode, float seconds);
// Kind 0: the light of the last update; 1: the map's global light.
void MapGetLight(uint32_t kind, EnvLightColors* out);
// 0: the default light zone; 1: the camera light's; 2: the sun copy's.
void MapSetLightZone(uint32_t zone);
// The water mode of the last update.
uint32_t MapGetEnvValue();
// A firework show over the map from six archive files (file-id paths): the
// four particle textures, the sky's ramp texture and the sound, in a mode
// (0 or 1) that chooses the sparks' colours; the stop puts the sky back.
constexpr uint32_t MAP_FIREWORK_FILES = 6;
constexpr uint32_t MAP_FIREWORK_SKY = 4;
constexpr uint32_t MAP_FIREWORK_SOUND = 5;
void MapStartFireworks(const char16_t* const paths[MAP_FIREWORK_FILES], uint32_t mode);
void MapStopFireworks();

// Debug commands -------------------------------------------------------------

// Flips the terrain's chunk-border overlay.
void MapToggleTerrainDebug();
// Flips the path map's debug walls and obstacle cylinders, drawn in an ARGB
// colour.
void MapTogglePathDebug(uint32_t color);
// Flips the overlay that paints the ground the terrain's path plane does
// not cover red; a map without path planes has none to show.
void MapTogglePathOverlay();
// The occluders' debug dump, which only says it is not available.
void MapDumpOccluders();
