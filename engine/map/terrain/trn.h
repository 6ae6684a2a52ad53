// The terrain: the height field of one map that the player walks on and sees
// first. The map container makes it with the map, empty or from the map's
// terrain block, and destroys it with the map; the map facade reaches it
// through these calls only.
//
// Geometry: cells are 96 x 96 units and a chunk is 32 x 32 cells. Vertex
// (column c, row r) lies at (x0 + 96 c, y1 - 96 r) of the terrain's rect, and
// heights are z values with up being -z. A terrain holds at most 4096 cells
// on an axis; the map parameters refuse a larger rect before it gets here.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

struct CTerrain;
struct MapProgress;

struct TrnRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

struct TrnDims {
    uint32_t x;
    uint32_t y;
};

enum : int32_t {
    TRN_PREF_REFLECTIONS = 1,
    TRN_PREF_TEX_QUALITY = 2,
};

constexpr int32_t MAP_PREF_REFLECTIONS_TERM = 4;
constexpr int32_t MAP_PREF_TEX_QUALITY_TERM = 5;

enum : uint32_t {
    TERRAIN_FLAG_ZERO_FLOOR = 0x01,
    TERRAIN_FLAG_ALTERNATE_MATERIAL = 0x20,
};

// The cell counts of the terrain over a map rect (each a multiple of 32, an
// empty side taking 64) and the rect it covers: the map's left and top edges
// kept, the right and bottom ones moved out to whole chunks.
void TrnComputeDims(const TrnRect& mapRect, TrnDims* dims, TrnRect* terrainRect);

// An empty terrain over the map rect: heights -100, tile 0 and full light at
// every vertex but the last column and row (0), every chunk unshadowed.
CTerrain* TrnCreate(const TrnRect& mapRect, uint32_t flags);
// A terrain from the map's loaded terrain block (trndata.h), or null with
// "Terrain: Failed to import data." logged. deps is the map's dependency
// list, closed by an empty name.
CTerrain* TrnImport(const TrnRect& mapRect, uint32_t flags, uint32_t bloatDataLength,
                    const uint8_t* bloatData, const char16_t* deps, MapProgress* progress);
void TrnDestroy(CTerrain* terrain);

// Preferences are shared by every terrain and set on the interactive thread;
// a terrain takes a changed one with TrnApplyPrefs.
int32_t TrnGetPref(int32_t kind);
int32_t TrnSetPref(int32_t kind, int32_t value);
void TrnApplyPrefs(CTerrain* terrain);

TrnDims TrnGetDims(const CTerrain* terrain);
TrnRect TrnGetRect(const CTerrain* terrain);
uint32_t TrnGetFlags(const CTerrain* terrain);

// The vertex nearest a world point: false when the point lies more than
// half a cell outside the grid.
bool TrnWorldToVertex(const CTerrain* terrain, const Coord2f& point, TrnDims* coord);

// Vertex columns x0 .. x1 - 1 and rows y0 .. y1 - 1.
struct TrnVertexRect {
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};

// Element 0 is a chunk, 1 a vertex cell; another element is fatal.
void TrnGetElementSize(Coord2f* size, uint32_t element);
// Every vertex of the terrain.
void TrnGetVertexRect(TrnVertexRect* rect, const CTerrain* terrain);
// The vertices under a world rect whose centre is first snapped to the
// 96-unit lattice, clipped to the terrain and, for an alignment above 1 (a
// power of two), widened to its multiples within the dims. centre receives
// the snapped centre's vertex and size the vertex counts of the snapped
// rect before clipping; either may be null. False when no vertex is left,
// and for a rect no grid of this size can express (not a finite number, or
// farther out than 2^20 cells).
bool TrnWorldRectToVertexRect(const CTerrain* terrain, const TrnRect& worldRect, uint32_t alignment,
                              TrnVertexRect* vertexRect, int32_t centre[2], int32_t size[2]);
// The heights of the vertices of rect, row by row, into out; rect must lie
// within the terrain's vertices.
void TrnQueryHeightRect(const CTerrain* terrain, const TrnVertexRect& rect, float out[]);
// The same for the tile ids.
void TrnQueryTileRect(const CTerrain* terrain, const TrnVertexRect& rect, uint8_t out[]);
// Whether the chunk's light map is fully dark at a point of the terrain;
// false off the terrain and where the chunk has no light map yet.
bool TrnSampleLightMap(const CTerrain* terrain, const Coord2f& point);
// The light map of the chunk holding the vertex, a new reference the caller
// closes, or null while it has none; level (may be null) receives the
// chunk's texture level, 0 for a chunk without a record.
HGrTexture TrnGetLightMap(const CTerrain* terrain, const TrnDims& coord, int32_t* level);

// The surface flags of the tile at vertex (x, y), and the whole table with
// its count.
uint32_t TrnGetTileFlags(const CTerrain* terrain, uint32_t x, uint32_t y);
const uint32_t* TrnGetTileTypes(const CTerrain* terrain, uint32_t* count);

// The highest ground under the circle (a radius below 1 counts as 1): the
// smallest z of the full-resolution ground, two triangles per cell split
// from the top-right to the bottom-left corner, and the unit average of the
// normals of the triangles it touches. Either output may be null. Nothing
// found answers false with altitude 0 and normal (0, 0, 0); on a terrain
// with TERRAIN_FLAG_ZERO_FLOOR ground below the zero level is the floor
// (altitude 0, normal (0, 0, -1)), found or not.
bool TrnQueryAltitude(const CTerrain* terrain, const MathCircle& circle, float* altitude, float normal[3]);
// The same on the mesh that is displayed: the triangles of each chunk's
// level of detail, the full ground where a chunk has no record. Ground that
// the circle covers whole counts as found.
bool TrnQueryDisplayedAltitude(CTerrain* terrain, const MathCircle& circle, float* altitude);

// The terrain triangles under a circle or under a quad (four points in
// clockwise order) as a list of positions in world coordinates, three per
// triangle: the displayed mesh where a chunk has a record, the full ground
// elsewhere, and nothing outside the active chunks. geoset and hash hold
// the previous answer; changed tells whether the query replaced or closed
// it. A circle of radius 0, an area off the terrain and an answer of 16,384
// vertices or more (logged) give no geoset.
void TrnQueryGeometryCircle(CTerrain* terrain, const MathCircle& circle, HGrGeoset* geoset, uint32_t* hash,
                            bool* changed);
void TrnQueryGeometryRect(CTerrain* terrain, const Coord2f quad[4], HGrGeoset* geoset, uint32_t* hash,
                          bool* changed);
// Frees the vertices the geometry queries share.
void TrnQueryGeometryFree();
// The unit surface normal under a circle: the weighted average of the
// vertex normals within it for a radius of 96 or more, else the normal of
// the triangle under the centre. Off the terrain (0, 0, -1).
void TrnQuerySurface(const CTerrain* terrain, const MathCircle& circle, float normal[3]);
void TrnQueryCellNormal(const CTerrain* terrain, const Coord2f& point, float normal[3]);

// Where a segment first meets the ground from above: from start along the
// unit direction for *distance (at most 40,000 units), which receives the
// distance to the hit. A terrain with TERRAIN_FLAG_ZERO_FLOOR has a floor at
// z = 0 over its rect.
bool TrnIntersectSegment(const CTerrain* terrain, const float start[3], const float direction[3],
                         float* distance);
// The same from start to end; t receives the fraction of the way.
bool TrnIntersectLine(const CTerrain* terrain, const float start[3], const float end[3], float* t);
// The line from start to end draped over the displayed mesh: its start,
// where it crosses the edges of the displayed triangles and its end, with
// the ground's heights. Off the terrain (false) the two ends at z = 0.
bool TrnQueryLine(CTerrain* terrain, const Coord2f& start, const Coord2f& end, TArray<Coord3f>* lineVertices);
// Frees the points the line query keeps.
void TrnQueryLineFree();

// The level-of-detail scale of every terrain: bigger shows finer texture
// levels and coarser meshes; below 0.1 counts as 0.1. A terrain given is
// re-evaluated; null only sets the scale.
void TrnSetLodScale(CTerrain* terrain, float scale);
// The reciprocal of the scale in force.
float TrnGetLodScaleInv();

// The device-wide lighting constants of the terrain's materials: colours
// are 32-bit words of blue, green, red, alpha bytes in memory order, the sun
// direction a unit vector.
void TrnSetLighting(CTerrain* terrain, uint32_t diffuseColor, float diffuseScale, uint32_t ambientColor,
                    float ambientScale, const float sunDirection[3]);
// The shadow colour of the light maps from blue, green and red bytes,
// dimmed to at most 0.15 of full brightness.
void TrnSetShadowColorRgb(CTerrain* terrain, const uint8_t color[3]);

// What the chunks show: 0 the lit ground (shiny where the map has shiny
// ground), 1 the tiles under the overlay texture, 2 as 0 with shiny ground
// unlit, 3 the tiles unlit, 4 the lit ground under grey. Setting the mode in
// force does nothing; another has every chunk textured again.
constexpr int32_t TRN_DISPLAY_MODES = 5;
void TrnSetDisplayMode(CTerrain* terrain, int32_t mode);
// The texture display mode 1 lays over the chunks; the terrain keeps its
// own reference.
void TrnSetOverlayTexture(CTerrain* terrain, HGrTexture texture);
// The RGB 565 colour summary of each tile id's texture, count of them.
const uint16_t* TrnGetTileColors(const CTerrain* terrain, uint32_t* count);

// Flips the chunk-border overlay.
void TrnToggleTextureDebug(CTerrain* terrain);

// The heights of the cells 0 <= x < dims.x, 0 <= y < dims.y, row-major:
// heights must hold dims.x * dims.y values.
void TrnCopyHeights(const CTerrain* terrain, TrnDims* dims, float heights[]);

// Per frame: follows the camera and, when runTasks is non-zero, spends the
// frame's allowance of work on the chunks around it. target is not used.
void TrnUpdate(CTerrain* terrain, const float eye[3], const float target[3], int32_t runTasks);
// Appends the models of the visible installed chunks for vis index visIndex.
void TrnRender(CTerrain* terrain, uint32_t visIndex, TArray<HGrModel>* models);
// Budget 0 to 2: 3000, 5000 or 5,000,000 work units a frame at least.
void TrnSetBudget(CTerrain* terrain, uint32_t budget);
// Pauses or resumes the work; the update flags after the change.
uint32_t TrnSetUpdating(CTerrain* terrain, int32_t enable);
// Widens every terrain's active rect; 0 counts as 1.
void TrnSetDetailFactor(uint32_t factor);
