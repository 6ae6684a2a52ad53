// The terrain's surface around a point: the triangles under a circle or a
// quad handed back as a geoset (decals laid on the ground), and the surface
// normal under a circle or a point.
//
// Overlays ask for their geometry every time they are drawn; the hash of the
// answer's vertices lets them keep their geoset and model while the ground
// under them stays as it was.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"

#include <cmath>

namespace {

constexpr float CHUNK_WORLD_SIZE = TRN_CELL_SIZE * (float)CHUNK_SIZE;
// 16-bit indices, one per vertex.
constexpr uint32_t MAX_QUERY_VERTICES = 16 * 1024;
// Ample for both kinds of walk: a step pops one entry and pushes at most four boxes or two
// triangles, so depth grows by at most three per box level and one per triangle level.
constexpr uint32_t STACK_ENTRIES = 64;

// The answer of the last geometry query on this thread, three vertices per triangle with none
// shared. The walks append to it, IGeosetStep hashes it and builds from it, and
// TrnQueryGeometryGetVertices hands it out, so the next query on the thread replaces it.
thread_local TArray<Coord3f> s_queryVertices;
// Overlays may repeat the same oversized query at each draw, so a thread logs it once.
thread_local bool s_tooManyLogged;

// A world rect: x0 <= x <= x1, y0 <= y <= y1.
struct IArea {
    float x0;
    float y0;
    float x1;
    float y1;
};

// What the walks ask of the queried shape: whether a box's square
// {left, bottom, right, top} and whether a triangle (world corners with
// heights) touch it.
struct IShape {
    // Only the circle or the quad is filled, to match the two functions below; the other stays
    // zero and must not be read.
    MathCircle circle;
    Coord2f quad[4];
    bool (*boxTouches)(const IShape& shape, const IArea& box);
    bool (*triangleTouches)(const IShape& shape, const float corners[3][3]);
};

// Twice the signed area of a, b, c: positive when c lies left of the way from a to b with y
// pointing up, zero when the three are in line. For (0,0), (1,0), (0,1) it is 1.
float ICross(const Coord2f& a, const Coord2f& b, const Coord2f& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Compares the box with the square around the circle, so a box near that square's corner can pass
// without meeting the circle itself. For displayed chunks the triangle test narrows this further;
// for full chunks it is the final test.
bool ICircleBox(const IShape& shape, const IArea& box) {
    const MathCircle& c = shape.circle;
    const float r = c.radius;
    // Each side is an overlap of intervals relative to the centre, and the strict comparison
    // leaves out mere contact: with radius 1, a box starting exactly 1 east of the centre gives 1
    // < 1 and fails.
    return Max(-r, box.x0 - c.x) < Min(r, box.x1 - c.x) && Max(-r, box.y0 - c.y) < Min(r, box.y1 - c.y);
}

bool ICircleTriangle(const IShape& shape, const float corners[3][3]) {
    const MathCircle& c = shape.circle;
    float relative[3][3];
    // The corners are moved so that the circle's centre is the origin, as only the radius is
    // passed on; heights go through unchanged.
    for (uint32_t k = 0; k < 3; ++k) {
        relative[k][0] = corners[k][0] - c.x;
        relative[k][1] = corners[k][1] - c.y;
        relative[k][2] = corners[k][2];
    }
    return TrnTriangleTouchesCircle(relative[0], relative[1], relative[2], c.radius);
}

// The quad's corners must run clockwise seen with y up: the point has to lie strictly right of all
// four edges. A quad given the other way round contains nothing, and a point on an edge is
// outside.
bool IInsideQuad(const Coord2f quad[4], const Coord2f& point) {
    for (uint32_t i = 0; i < 4; ++i)
        if (!(ICross(quad[i], quad[(i + 1) % 4], point) < 0.0f))
            return false;
    return true;
}

// Whether the segment from a to b meets the closed box: its parameter range
// clipped against each slab in turn.
bool ISegmentMeetsBox(const Coord2f& a, const Coord2f& b, const IArea& box) {
    // The part of the segment still inside the slabs, as fractions of the way from a to b.
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float start[2] = {a.x, a.y};
    const float delta[2] = {b.x - a.x, b.y - a.y};
    const float low[2] = {box.x0, box.y0};
    const float high[2] = {box.x1, box.y1};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        // Parallel to this slab there is nothing to divide by: the start alone decides, and the
        // range stays as it is.
        if (delta[axis] == 0.0f) {
            if (start[axis] < low[axis] || start[axis] > high[axis])
                return false;
            continue;
        }
        float enter = (low[axis] - start[axis]) / delta[axis];
        float leave = (high[axis] - start[axis]) / delta[axis];
        // A segment running towards lower values meets the high side first. From 10 to 0 against a
        // slab of 2 to 4, enter is 0.8 and leave 0.6, so they trade places.
        if (enter > leave) {
            const float swap = enter;
            enter = leave;
            leave = swap;
        }
        t0 = Max(t0, enter);
        t1 = Min(t1, leave);
        // Equal ends still count, so a segment that only touches a corner of the box meets it.
        if (t0 > t1)
            return false;
    }
    return true;
}

// A quad lying wholly in the box is caught by its edges, since the segment test counts segments
// inside the box.
bool IQuadBox(const IShape& shape, const IArea& box) {
    for (uint32_t i = 0; i < 4; ++i)
        if (ISegmentMeetsBox(shape.quad[i], shape.quad[(i + 1) % 4], box))
            return true;
    // No edge meets the box here, so the box is either wholly inside the quad or wholly outside
    // it, and any one corner tells which.
    return IInsideQuad(shape.quad, {box.x1, box.y1});
}

// Inside whichever way the corners run: the full-resolution cells give
// their second triangle counter-clockwise.
bool IInsideTriangle(const Coord2f corners[3], const Coord2f& point) {
    const float a = ICross(corners[0], corners[1], point);
    const float b = ICross(corners[1], corners[2], point);
    const float c = ICross(corners[2], corners[0], point);
    return (a < 0.0f && b < 0.0f && c < 0.0f) || (a > 0.0f && b > 0.0f && c > 0.0f);
}

bool IQuadTriangle(const IShape& shape, const float corners[3][3]) {
    const Coord2f tri[3] = {
        {corners[0][0], corners[0][1]}, {corners[1][0], corners[1][1]}, {corners[2][0], corners[2][1]}};
    // Works on the ground plan only; the heights in the corners play no part. All twelve pairs of
    // edges are tried, each second segment point given as an offset from the first.
    for (uint32_t i = 0; i < 4; ++i) {
        const Coord2f& a = shape.quad[i];
        const Coord2f& b = shape.quad[(i + 1) % 4];
        for (uint32_t k = 0; k < 3; ++k) {
            const Coord2f& c = tri[k];
            const Coord2f& d = tri[(k + 1) % 3];
            if (MathSegmentsIntersect2(a, {b.x - a.x, b.y - a.y}, c, {d.x - c.x, d.y - c.y}))
                return true;
        }
    }
    // With no edges crossing, either one shape holds the other or they are apart, so one corner of
    // each is enough.
    return IInsideTriangle(tri, shape.quad[0]) || IInsideQuad(shape.quad, tri[0]);
}

// Column and row count over the whole map, not within a chunk. Rows run south from the top edge,
// so a larger row means a smaller y.
void IVertex(const CTerrain* terrain, uint32_t column, uint32_t row, float out[3]) {
    out[0] = terrain->rect.x0 + TRN_CELL_SIZE * (float)column;
    out[1] = terrain->rect.y1 - TRN_CELL_SIZE * (float)row;
    out[2] = *TrnTileMapCell(terrain->mapMgr.heights, column, row);
}

void IAppend(const float corners[3][3]) {
    for (uint32_t k = 0; k < 3; ++k)
        s_queryVertices.Add({corners[k][0], corners[k][1], corners[k][2]});
}

// The square of box n of the chunk whose top-left corner is (x0, y0).
IArea IBoxArea(uint32_t box, float chunkX0, float chunkY0) {
    const TrnTables& tables = TrnGetTables();
    const float side = TRN_CELL_SIZE * (float)tables.boxSize[box];
    const float left = chunkX0 + TRN_CELL_SIZE * (float)tables.boxOrigin[box].x;
    // The table's origin counts cells down from the chunk's top edge, hence the subtraction; the
    // box then extends south from there by its side.
    const float top = chunkY0 - TRN_CELL_SIZE * (float)tables.boxOrigin[box].y;
    return {left, top - side, left + side, top};
}

// The children of box n are 4n + 1 to 4n + 4. They are pushed last to first so that they pop in
// rising order: for box 2, 12 goes in first and 9 comes out first.
void IPushChildren(uint16_t stack[], uint32_t* depth, uint32_t box) {
    ASSERT(*depth + 4 <= STACK_ENTRIES);
    for (uint32_t k = 4; k >= 1; --k)
        stack[(*depth)++] = (uint16_t)(4 * box + k);
}

// A chunk without a record: every touching cell, two triangles each.
void IWalkFullChunk(const CTerrain* terrain, const TrnDims& coord, const IShape& shape) {
    const TrnTables& tables = TrnGetTables();
    const float chunkX0 = terrain->rect.x0 + CHUNK_WORLD_SIZE * (float)coord.x;
    const float chunkY0 = terrain->rect.y1 - CHUNK_WORLD_SIZE * (float)coord.y;
    uint16_t stack[STACK_ENTRIES];
    uint32_t depth = 0;
    // The root box is the whole chunk, which the caller's chunk range has already picked, so the
    // walk begins with its four children.
    IPushChildren(stack, &depth, 0);
    while (depth) {
        const uint16_t box = stack[--depth];
        // A box that misses drops everything below it.
        if (!shape.boxTouches(shape, IBoxArea(box, chunkX0, chunkY0)))
            continue;
        // Boxes larger than one cell are always divided here, as there is no record to say where
        // to stop.
        if (tables.boxSize[box] > 1) {
            IPushChildren(stack, &depth, box);
            continue;
        }
        const uint32_t column = CHUNK_SIZE * coord.x + tables.boxOrigin[box].x;
        const uint32_t row = CHUNK_SIZE * coord.y + tables.boxOrigin[box].y;
        float a[3], b[3], c[3], d[3];
        IVertex(terrain, column, row, a);
        IVertex(terrain, column + 1, row, b);
        IVertex(terrain, column, row + 1, c);
        IVertex(terrain, column + 1, row + 1, d);
        // The cell is cut from its north-east corner b to its south-west corner c. The first
        // triangle runs clockwise and the second counter-clockwise, which is why IInsideTriangle
        // accepts both.
        const float first[3][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}};
        const float second[3][3] = {{d[0], d[1], d[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}};
        IAppend(first);
        IAppend(second);
    }
}

// One leaf box of a displayed chunk: its triangle tree down to the unsplit
// triangles that touch the shape.
void IWalkLeaf(const CTerrain* terrain, const CChunk* chunk, uint32_t box, const IShape& shape) {
    const TrnTables& tables = TrnGetTables();
    const uint32_t side = tables.boxSize[box];
    const TrnCell origin = tables.boxOrigin[box];
    // Vertex coordinates in the tables are on a grid of 32 steps per box side; the shift brings
    // them down to this box's cells. A side of 32 gives shift 0, a side of 4 gives 3 (so 32
    // becomes 4), a side of 1 gives 5.
    uint32_t shift = 5;
    for (uint32_t s = side; s > 1; s >>= 1)
        --shift;
    // The tree has two root triangles and doubles at each level, 4 * side * side - 2 in all: 2 for
    // a side of 1, 14 for a side of 2.
    const TrnTriMapView view = {chunk->m_curBoxes->m_triMap, tables.boxBitOffset[box], 4 * side * side - 2};
    // Triangles from here on are the finest level and have no children. For a side of 2 that is 6:
    // triangle 5 has children 12 and 13, the last of the 14.
    const uint32_t splittable = 2 * side * side - 2;
    const uint32_t column0 = CHUNK_SIZE * chunk->m_coord.x + origin.x;
    const uint32_t row0 = CHUNK_SIZE * chunk->m_coord.y + origin.y;
    uint16_t stack[STACK_ENTRIES];
    uint32_t depth = 0;
    // Both roots go in, 0 on top so that it is walked first.
    stack[depth++] = 1;
    stack[depth++] = 0;
    while (depth) {
        const uint16_t triangle = stack[--depth];
        float corners[3][3];
        for (uint32_t k = 0; k < 3; ++k) {
            const TrnCell cell = tables.vertexCoord[tables.triVerts[triangle][k]];
            IVertex(terrain, column0 + (cell.x >> shift), row0 + (cell.y >> shift), corners[k]);
        }
        if (!shape.triangleTouches(shape, corners))
            continue;
        // The bound is tested first, so the split map is not asked about a triangle of the finest
        // level.
        if (triangle < splittable && view.IsTriSplit(triangle)) {
            ASSERT(depth + 2 <= STACK_ENTRIES);
            // The children of triangle t are 2t + 2 and 2t + 3; the lower one is pushed last and
            // so walked first.
            stack[depth++] = (uint16_t)(2 * triangle + 3);
            stack[depth++] = (uint16_t)(2 * triangle + 2);
            continue;
        }
        IAppend(corners);
    }
}

// A chunk with a record: the leaves of its displayed boxes that touch the
// shape, in the order the box walk finds them.
void IWalkDisplayedChunk(CTerrain* terrain, CChunk* chunk, const IShape& shape) {
    // Must come before m_curBoxes is read, so that the walk sees the boxes as this call leaves
    // them. It is also why the geometry queries take a terrain that is not const.
    TrnUpdateFinishChunk(&terrain->update, terrain, chunk, 3);
    const CChunkBoxes& boxes = *chunk->m_curBoxes;
    // An unsplit root is itself the leaf, and its triangles are tested one by one without a box
    // test.
    if (!ChunkBoxesIsSplit(boxes, 0)) {
        IWalkLeaf(terrain, chunk, 0, shape);
        return;
    }
    uint16_t stack[STACK_ENTRIES];
    uint32_t depth = 0;
    IPushChildren(stack, &depth, 0);
    while (depth) {
        const uint16_t box = stack[--depth];
        if (!shape.boxTouches(shape, IBoxArea(box, chunk->m_origin[0], chunk->m_origin[1])))
            continue;
        // Boxes from TRN_SPLIT_BOXES on have no split flag to read, so the bound comes first and
        // they count as leaves.
        if (box < TRN_SPLIT_BOXES && ChunkBoxesIsSplit(boxes, box))
            IPushChildren(stack, &depth, box);
        else
            IWalkLeaf(terrain, chunk, box, shape);
    }
}

// The common answer for no geometry: the caller's geoset is closed and nulled, and the vertex list
// is emptied too, so TrnQueryGeometryGetVertices agrees with it. It reports a change even if there
// was no geoset before.
void INoGeometry(HGrGeoset* geoset, uint32_t* hash, bool* changed) {
    s_queryVertices.Clear();
    *hash = 0;
    if (*geoset)
        HandleClose((HHandle)*geoset);
    *geoset = nullptr;
    *changed = true;
}

// Takes the caller's geoset and hash from the last query and either keeps them or replaces both.
void IGeosetStep(HGrGeoset* geoset, uint32_t* hash, bool* changed) {
    const uint32_t count = s_queryVertices.Count();
    if (!count) {
        INoGeometry(geoset, hash, changed);
        return;
    }
    // Vertices come in threes, so the largest answer that passes is 16383 vertices, or 5461
    // triangles.
    if (count >= MAX_QUERY_VERTICES) {
        // An overlay given a huge radius: no decal beats ending the program.
        if (!s_tooManyLogged) {
            LogPrint(2, u"Terrain: a geometry query needs %u vertices; it gives none.", count);
            s_tooManyLogged = true;
        }
        INoGeometry(geoset, hash, changed);
        return;
    }
    const uint32_t h = HashBytes(s_queryVertices.Data(), s_queryVertices.Bytes()) ^ count;
    // A matching hash is not enough alone: with no geoset to keep, one is built even if the hash
    // agrees.
    if (h == *hash && *geoset) {
        *changed = false;
        return;
    }
    *hash = h;
    if (*geoset)
        HandleClose((HHandle)*geoset);
    // Rounds the index count up to even: 9 becomes 10, 6 stays 6. The geoset is still told the
    // true count, so the extra index is only filler.
    const uint32_t allocated = (count + 1) & ~1u;
    // Not freed here: GR_GEOSET_TAKE_INDICES hands the buffer over to the geoset.
    uint16_t* const indices = (uint16_t*)MEM_ALLOC(allocated * sizeof(uint16_t));
    for (uint32_t i = 0; i < allocated; ++i)
        indices[i] = (uint16_t)i;
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, s_queryVertices.Data(), count, indices,
                             GR_GEOSET_TAKE_INDICES);
    *changed = true;
}

// The chunks under a world area that lies on the terrain, held to the
// active rect; false when none is left.
bool IChunkRect(const CTerrain* terrain, const IArea& area, uint32_t chunks[4]) {
    // The result is left, top, right, bottom in chunks, with right and bottom exclusive. An area
    // from 1.2 to 2.5 chunks east gives 1 and 3, so chunks 1 and 2. The area must have been
    // through IClipArea, or the unsigned conversions could be given negative values.
    const TrnRect& rect = terrain->rect;
    const uint32_t* const active = terrain->update.m_activeRect;
    chunks[0] = Max(MathFloorUnsigned((area.x0 - rect.x0) / CHUNK_WORLD_SIZE), active[0]);
    // Chunk rows count from the north, so the area's top edge gives the first row and its bottom
    // edge the end.
    chunks[1] = Max(MathFloorUnsigned((rect.y1 - area.y1) / CHUNK_WORLD_SIZE), active[1]);
    chunks[2] = Min(MathCeilUnsigned((area.x1 - rect.x0) / CHUNK_WORLD_SIZE), active[2]);
    chunks[3] = Min(MathCeilUnsigned((rect.y1 - area.y0) / CHUNK_WORLD_SIZE), active[3]);
    return chunks[0] < chunks[2] && chunks[1] < chunks[3];
}

// The area held to the terrain; false when nothing of it is left or it is
// not a finite area.
bool IClipArea(const CTerrain* terrain, IArea* area) {
    const TrnRect& rect = terrain->rect;
    if (!std::isfinite(area->x0) || !std::isfinite(area->y0) || !std::isfinite(area->x1) ||
        !std::isfinite(area->y1))
        return false;
    // Limits are strict in the end: an area that only touches the terrain's edge, or has no width
    // or height, counts as nothing.
    area->x0 = Max(area->x0, rect.x0);
    area->y0 = Max(area->y0, rect.y0);
    area->x1 = Min(area->x1, rect.x1);
    area->y1 = Min(area->y1, rect.y1);
    return area->x0 < area->x1 && area->y0 < area->y1;
}

void IQueryGeometry(CTerrain* terrain, IArea area, const IShape& shape, HGrGeoset* geoset, uint32_t* hash,
                    bool* changed) {
    uint32_t chunks[4];
    // The order matters: the area is clipped in place before the chunk range is worked out from
    // it. The shape itself stays unclipped.
    if (!IClipArea(terrain, &area) || !IChunkRect(terrain, area, chunks)) {
        INoGeometry(geoset, hash, changed);
        return;
    }
    s_queryVertices.Clear();
    // Chunks are walked in a fixed order because the hash covers the vertices in sequence: the
    // same triangles in another order would look like a change.
    for (uint32_t y = chunks[1]; y < chunks[3]; ++y) {
        for (uint32_t x = chunks[0]; x < chunks[2]; ++x) {
            CChunk* const chunk = ChunkMgrGet(&terrain->chunkMgr, {x, y});
            if (chunk)
                IWalkDisplayedChunk(terrain, chunk, shape);
            else
                IWalkFullChunk(terrain, {x, y}, shape);
        }
    }
    IGeosetStep(geoset, hash, changed);
}

void ICheckTerrain(const CTerrain* terrainPtr) {
    ASSERTMSG(terrainPtr, "terrainPtr");
    ASSERTMSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Level ground points to negative z, the sign that the height differences below also give.
void ISetUp(float normal[3]) {
    normal[0] = 0.0f;
    normal[1] = 0.0f;
    normal[2] = -1.0f;
}

float IHeight(const CTerrain* terrain, uint32_t x, uint32_t y) {
    return *TrnTileMapCell(terrain->mapMgr.heights, x, y);
}

} // namespace

void TrnQueryGeometryCircle(CTerrain* terrain, const MathCircle& circle, HGrGeoset* geoset, uint32_t* hash,
                            bool* changed) {
    ICheckTerrain(terrain);
    ASSERT(geoset && hash && changed);
    // Zero, negative and NaN radii all end here; an infinite one passes and is turned away by
    // IClipArea.
    if (circle.radius == 0.0f || !(circle.radius > 0.0f)) {
        INoGeometry(geoset, hash, changed);
        return;
    }
    IShape shape = {};
    shape.circle = circle;
    shape.boxTouches = ICircleBox;
    shape.triangleTouches = ICircleTriangle;
    const IArea area = {circle.x - circle.radius, circle.y - circle.radius, circle.x + circle.radius,
                        circle.y + circle.radius};
    IQueryGeometry(terrain, area, shape, geoset, hash, changed);
}

// The corners should run clockwise seen with y up, as IInsideQuad needs for the cases where no
// edges cross.
void TrnQueryGeometryRect(CTerrain* terrain, const Coord2f quad[4], HGrGeoset* geoset, uint32_t* hash,
                          bool* changed) {
    ICheckTerrain(terrain);
    ASSERT(quad && geoset && hash && changed);
    IShape shape = {};
    // Starts as the first corner and grows to the box around all four, which picks the chunks to
    // walk.
    IArea area = {quad[0].x, quad[0].y, quad[0].x, quad[0].y};
    for (uint32_t i = 0; i < 4; ++i) {
        shape.quad[i] = quad[i];
        area.x0 = Min(area.x0, quad[i].x);
        area.y0 = Min(area.y0, quad[i].y);
        area.x1 = Max(area.x1, quad[i].x);
        area.y1 = Max(area.y1, quad[i].y);
    }
    shape.boxTouches = IQuadBox;
    shape.triangleTouches = IQuadTriangle;
    IQueryGeometry(terrain, area, shape, geoset, hash, changed);
}

// Affects the calling thread's list only; geosets already handed out are not touched.
void TrnQueryGeometryFree() {
    s_queryVertices.SetCountExact(0);
}

// The pointer goes into this thread's list and holds only until its next geometry query or
// TrnQueryGeometryFree. The list is filled even when the query reported no change.
const Coord3f* TrnQueryGeometryGetVertices(uint32_t* count) {
    *count = s_queryVertices.Count();
    return s_queryVertices.Data();
}

void TrnQueryCellNormal(const CTerrain* terrainPtr, const Coord2f& point, float normal[3]) {
    ICheckTerrain(terrainPtr);
    ASSERT(normal);
    const TrnRect& rect = terrainPtr->rect;
    // Points come from agents and servers: off the terrain the ground is
    // taken as level.
    if (!(rect.x0 <= point.x && point.x <= rect.x1 && rect.y0 <= point.y && point.y <= rect.y1)) {
        ISetUp(normal);
        return;
    }
    // A point exactly on the east edge divides to gridDims.x, one past the last chunk, so it is
    // held to the last.
    const uint32_t chunkX =
        Min(MathFloorUnsigned((point.x - rect.x0) / CHUNK_WORLD_SIZE), terrainPtr->gridDims.x - 1);
    const uint32_t chunkY =
        Min(MathFloorUnsigned((rect.y1 - point.y) / CHUNK_WORLD_SIZE), terrainPtr->gridDims.y - 1);
    const float originX = rect.x0 + CHUNK_WORLD_SIZE * (float)chunkX;
    const float originY = rect.y1 - CHUNK_WORLD_SIZE * (float)chunkY;
    // The far edges belong to the last cell. On a rect not at whole units the
    // chunk's division may round a point a hair west or north of the chunk's
    // origin into it: that point is on the chunk's first cell.
    const float east = Max(point.x - originX, 0.0f);
    const float south = Max(originY - point.y, 0.0f);
    // The same hold within the chunk: an offset of a full chunk would give cell CHUNK_SIZE.
    const uint32_t c = Min(MathFloorUnsigned(east / TRN_CELL_SIZE), CHUNK_SIZE - 1);
    const uint32_t r = Min(MathFloorUnsigned(south / TRN_CELL_SIZE), CHUNK_SIZE - 1);
    // The point's offset from the cell's north-west corner, fx to the east and fy to the south.
    const float fx = point.x - (originX + TRN_CELL_SIZE * (float)c);
    const float fy = (originY - TRN_CELL_SIZE * (float)r) - point.y;
    const uint32_t column = CHUNK_SIZE * chunkX + c;
    const uint32_t row = CHUNK_SIZE * chunkY + r;
    // The cell's corner heights: A north-west, B north-east, C south-west, D south-east.
    const float hA = IHeight(terrainPtr, column, row);
    const float hB = IHeight(terrainPtr, column + 1, row);
    const float hC = IHeight(terrainPtr, column, row + 1);
    const float hD = IHeight(terrainPtr, column + 1, row + 1);
    Coord3f direction;
    if (fy < fx)
        direction = {hD - hC, hB - hD, -TRN_CELL_SIZE};
    else
        direction = {hB - hA, hA - hC, -TRN_CELL_SIZE};
    Coord3f unit;
    // The z part is a fixed -TRN_CELL_SIZE, so the direction has a length even on level ground,
    // where the result equals that of ISetUp.
    MathVec3Normalize(&unit, direction);
    normal[0] = unit.x;
    normal[1] = unit.y;
    normal[2] = unit.z;
}

void TrnQuerySurface(const CTerrain* terrainPtr, const MathCircle& circle, float normal[3]) {
    ICheckTerrain(terrainPtr);
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    ASSERT(normal);
    const float r = circle.radius;
    // A circle smaller than a cell may hold no vertex at all, so the cell under its centre
    // answers.
    if (r < TRN_CELL_SIZE) {
        TrnQueryCellNormal(terrainPtr, {circle.x, circle.y}, normal);
        return;
    }
    IArea bounds = {circle.x - r, circle.y - r, circle.x + r, circle.y + r};
    if (!IClipArea(terrainPtr, &bounds)) {
        ISetUp(normal);
        return;
    }
    const TrnRect& rect = terrainPtr->rect;
    const TrnDims& dims = terrainPtr->dims;
    // Every vertex visited has its four neighbours on the map.
    const uint32_t column0 = Max(MathFloorUnsigned((bounds.x0 - rect.x0) / TRN_CELL_SIZE), 1u);
    const uint32_t row0 = Max(MathFloorUnsigned((rect.y1 - bounds.y1) / TRN_CELL_SIZE), 1u);
    uint32_t column1 = Min(MathCeilUnsigned((bounds.x1 - rect.x0) / TRN_CELL_SIZE), dims.x);
    uint32_t row1 = Min(MathCeilUnsigned((rect.y1 - bounds.y0) / TRN_CELL_SIZE), dims.y);
    // The end is exclusive, so after this step the last column visited is dims.x - 2 at most and
    // its east neighbour exists; rows likewise.
    if (column1 == dims.x)
        --column1;
    if (row1 == dims.y)
        --row1;
    // Only border vertices were in reach. The centre's cell answers instead, or level ground if
    // the centre is off the terrain.
    if (column0 >= column1 || row0 >= row1) {
        TrnQueryCellNormal(terrainPtr, {circle.x, circle.y}, normal);
        return;
    }
    const float rSq = r * r;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t row = row0; row < row1; ++row) {
        for (uint32_t column = column0; column < column1; ++column) {
            const float dx = rect.x0 + TRN_CELL_SIZE * (float)column - circle.x;
            const float dy = rect.y1 - TRN_CELL_SIZE * (float)row - circle.y;
            // The weight is 1 at the centre and falls with the squared distance to 0 at the rim:
            // halfway out it is 0.75. Outside it is negative and the vertex is skipped.
            const float w = 1.0f - (dx * dx + dy * dy) / rSq;
            if (!(w >= 0.0f))
                continue;
            const float hN = IHeight(terrainPtr, column, row - 1);
            const float hS = IHeight(terrainPtr, column, row + 1);
            const float hE = IHeight(terrainPtr, column + 1, row);
            const float hW = IHeight(terrainPtr, column - 1, row);
            // Differences between opposite neighbours span two cells, hence twice the cell size in
            // z.
            const float n[3] = {hE - hW, hN - hS, -2.0f * TRN_CELL_SIZE};
            float scale = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // Turns the squared length into one over the length, in place. Each normal is made
            // unit length before weighting, so a steep spot does not count for more than a level
            // one.
            MathReciprocalSqrt(&scale);
            for (uint32_t k = 0; k < 3; ++k)
                sum[k] += w * (n[k] * scale);
        }
    }
    float lengthSq = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
    // No vertex within the circle: the border vertices are skipped, and a
    // circle that only grazes the map finds none.
    if (!(lengthSq > 0.0f)) {
        ISetUp(normal);
        return;
    }
    // Scaling the sum to unit length also removes the total weight, so the weights need no
    // division of their own.
    MathReciprocalSqrt(&lengthSq);
    for (uint32_t k = 0; k < 3; ++k)
        normal[k] = sum[k] * lengthSq;
}
