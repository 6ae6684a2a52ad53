// The facade's terrain queries: conversions between world and vertex
// coordinates and the surface under a point, forwarded to the current
// map's terrain.

#include "engine/map/map.h"
#include "engine/map/mapapiint.h"

#include "base/os/core/err.h"

namespace {

// Each query fetches the terrain afresh and copes with a null one by returning false or leaving a
// neutral result, so callers get a defined outcome on a map without terrain. The two bulk reads
// also check their rectangle first, because they copy straight into caller-owned arrays.
CTerrain* CurrentTerrain() {
    return IMapGetRequired()->terrain;
}

// Whether rect lies within the terrain's vertices.
bool WithinTerrain(const CTerrain* terrain, const TrnVertexRect& rect) {
    if (!terrain)
        return false;
    TrnVertexRect all;
    TrnGetVertexRect(&all, terrain);
    // Touching the far edge is allowed: with all.x1 = 33, x0 = 0 and x1 = 33 pass, while x1 = 34
    // fails. An empty rectangle passes too.
    return rect.x0 <= rect.x1 && rect.y0 <= rect.y1 && rect.x1 <= all.x1 && rect.y1 <= all.y1;
}

} // namespace

// On false, heights is left unwritten.
bool MapQueryTerrainRect(const TrnVertexRect& rect, float heights[]) {
    ASSERT(heights);
    const CTerrain* const terrain = CurrentTerrain();
    if (!WithinTerrain(terrain, rect))
        return false;
    TrnQueryHeightRect(terrain, rect, heights);
    return true;
}

bool MapQueryTerrainTiles(const TrnVertexRect& rect, uint8_t tiles[]) {
    ASSERT(tiles);
    const CTerrain* const terrain = CurrentTerrain();
    if (!WithinTerrain(terrain, rect))
        return false;
    TrnQueryTileRect(terrain, rect, tiles);
    return true;
}

void MapGetTerrainVertexRect(TrnVertexRect* rect) {
    ASSERT(rect);
    *rect = {0, 0, 0, 0};
    if (const CTerrain* const terrain = CurrentTerrain())
        TrnGetVertexRect(rect, terrain);
}

// Without terrain vertexRect is zeroed, but centre and size are not written.
bool MapWorldToVertexRect(const TrnRect& worldRect, uint32_t alignment, TrnVertexRect* vertexRect,
                          int32_t centre[2], int32_t size[2]) {
    ASSERTMSG(vertexRect, "vertexRect");
    if (!vertexRect)
        return false;
    *vertexRect = {0, 0, 0, 0};
    const CTerrain* const terrain = CurrentTerrain();
    return terrain && TrnWorldRectToVertexRect(terrain, worldRect, alignment, vertexRect, centre, size);
}

// Heights grow downwards, so the default normal (0, 0, -1) points straight up. It stands for any
// point on a non-zero plane, where the terrain is not asked.
void MapQueryTerrainGeometry(const MapPoint& point, float radius, Coord3f* normal) {
    ASSERT(normal);
    *normal = {0.0f, 0.0f, -1.0f};
    const CTerrain* const terrain = CurrentTerrain();
    if (point.plane || !terrain)
        return;
    float out[3];
    TrnQuerySurface(terrain, {point.x, point.y, radius}, out);
    *normal = {out[0], out[1], out[2]};
}

bool MapIntersectTerrain(const Coord3f& start, const Coord3f& direction, float* distance) {
    ASSERT(distance);
    const CTerrain* const terrain = CurrentTerrain();
    // The vectors are passed as pointers to their first component, which relies on x, y and z
    // lying consecutively in Coord3f.
    return terrain && TrnIntersectSegment(terrain, &start.x, &direction.x, distance);
}

bool MapQueryTerrainLine(const Coord2f& start, const Coord2f& end, TArray<Coord3f>* points) {
    ASSERTMSG(points, "lineVertices");
    CTerrain* const terrain = CurrentTerrain();
    if (terrain)
        return TrnQueryLine(terrain, start, end, points);
    // Even with false the caller gets a drawable line: old points are dropped and the two ends are
    // added at height 0.
    points->Clear();
    points->Add({start.x, start.y, 0.0f});
    points->Add({end.x, end.y, 0.0f});
    return false;
}
