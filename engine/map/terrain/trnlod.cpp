// Chunk level of detail: which texture level a chunk takes and whether it is
// drawn at full detail, which boxes of its quadtree are split for the camera
// and the ground's roughness, how every leaf box becomes a tree of right
// triangles that meets its neighbours without cracks, and the index buffer
// made from the result.
//
// A split that reaches a box edge inside the chunk waits in the pair list and
// is forced into the box across it before the triangulation ends; one that
// reaches the chunk's side goes into the chunk's edge-split list for that
// side and is forced into the neighbour when its edge record is applied. The
// scratch below is per thread, as the other terrain statics.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include <cstring>

namespace {

// A split waiting to be forced: the box it has to enter and the side of that box it comes through.
// IRecordEdgeSplit adds pairs while the leaves are triangulated and IForcePairs works them off.
struct IBoxPair {
    uint32_t box;
    uint32_t edge;
};

// One step of the walk ITriangulateBox makes down a leaf's four sides. The box may lie below the
// leaf and so be absent from the selection; it only names the stretch of side that the triangle
// covers.
struct IQueueEntry {
    uint32_t triangle;
    uint32_t box;
    uint32_t edge;
};

// The thresholds past which a chunk leaves texture level 0, by texture
// quality: below 2, and 2 or more.
constexpr float TEX_THRESHOLD_LOW = 1535.69287109375f;
constexpr float TEX_THRESHOLD_HIGH = 3071.69287109375f;
constexpr float CHUNK_UNITS = 3072.0f;
// A box that distance alone would leave whole is still split once when its error is above this.
constexpr uint32_t ERROR_SPLIT = 40;
// Four siblings merge only while the parent's error exceeds each child's by 0 to this much.
constexpr uint32_t ERROR_SIBLINGS = 6;
// A leaf of 32 cells queues 4 entries and then two for each entry down to boxes of side 2, so 4 *
// (1 + 2 + 4 + 8 + 16) = 124 at most.
constexpr uint32_t MAX_QUEUE = 1364;
// A box measure past this asks for boxes far larger than a chunk's (32
// cells) all the same; held there, it stays within the rounding helper's
// range however far the camera is.
constexpr float MEASURE_LIMIT = 65536.0f;

// The inverse of the scale, 0.5 for a scale of 2. Unlike the scratch below it is one value for all
// threads and terrains.
float s_lodScaleInv = 1.0f;

thread_local uint16_t s_boxStack[4094];
thread_local IQueueEntry s_queue[MAX_QUEUE];
// Quadrants from a box up to its leaf, filled and emptied within one IForceSplit call before that
// call recurses, so the nested call may reuse it.
thread_local uint32_t s_path[CHUNK_SIZE_LOG2];
// Room for the finest selection: 1024 unit boxes of two triangles each, three indices a triangle.
thread_local uint16_t s_indices[6 * 1024];
thread_local uint16_t s_leaves[1024];
thread_local TArray<IBoxPair> s_pairs(32);
// The edge-split lists a chunk had before its current triangulation. They must be empty again when
// TrnChunkTriangulate returns, as its next call asserts.
thread_local TrnSplitList s_incoming[DIRECTIONS];

TArray<IBoxPair>* IPairs() {
    return &s_pairs;
}

uint32_t IEdgeDirection(uint32_t edge) {
    switch (edge) {
    case EDGE_LEFT:
        return DIRECTION_LEFT;
    case EDGE_RIGHT:
        return DIRECTION_RIGHT;
    case EDGE_TOP:
        return DIRECTION_UP;
    case EDGE_BOTTOM:
        return DIRECTION_DOWN;
    default:
        FATAL("Unknown edge type.");
    }
}

uint32_t IOppositeEdge(uint32_t edge) {
    switch (edge) {
    case EDGE_LEFT:
        return EDGE_RIGHT;
    case EDGE_RIGHT:
        return EDGE_LEFT;
    case EDGE_TOP:
        return EDGE_BOTTOM;
    case EDGE_BOTTOM:
        return EDGE_TOP;
    default:
        FATAL("No valid case for switch variable 'edge'");
    }
}

// The edge of the neighbour's side that faces a chunk lying in direction d
// of it.
uint32_t IFacingEdge(uint32_t direction) {
    // Indexed by the direction that leads from the chunk to the neighbour, as TrnChunkApplyEdge
    // passes it, so the order of the entries depends on the numbering of the directions.
    static const uint8_t facing[DIRECTIONS] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};
    return facing[direction];
}

// Accepts null, which callers rely on: they pass m_neighbors entries straight in and touch the
// neighbour only after this holds.
bool IIsBuilt(const CChunk* chunk) {
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT) && !chunk->FlagTest(CHUNK_FLAG_DESTROYED);
}

// The flag keeps a chunk from standing in the list twice. TrnChunkTriangulate clears it, after
// which the chunk can be queued again.
void IQueueTriangulation(CChunk* chunk, TArray<TrnDims>* triangulate) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
        return;
    chunk->m_flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    triangulate->Add(chunk->m_coord);
}

bool IOnGridSide(const CChunk* chunk, const TrnDims& gridDims, uint32_t direction) {
    switch (direction) {
    case DIRECTION_LEFT:
        return chunk->m_coord.x == 0;
    case DIRECTION_RIGHT:
        return chunk->m_coord.x + 1 >= gridDims.x;
    case DIRECTION_UP:
        return chunk->m_coord.y == 0;
    default:
        return chunk->m_coord.y + 1 >= gridDims.y;
    }
}

TrnTriMapView IView(CChunk* chunk, uint32_t box) {
    const TrnTables& tables = TrnGetTables();
    const uint32_t side = tables.boxSize[box];
    // The triangle tree has two roots and doubles down to two triangles per cell: 2 + 4 + ... + 2
    // * side * side nodes. Side 1 gives 2 nodes and side 2 gives 14.
    return {chunk->m_boxes[0].m_triMap, tables.boxBitOffset[box], 4 * side * side - 2};
}

// Of a split triangle's two children the one along the box boundary: the
// first for a vertical edge and the second for a horizontal one when both
// touch it.
uint32_t IChildAlongEdge(uint32_t triangle, uint32_t edge) {
    const TrnTables& tables = TrnGetTables();
    // Triangles are numbered as a heap with two roots, 0 and 1: the children of t are 2t + 2 and
    // 2t + 3, and its parent is t / 2 - 1.
    const uint32_t first = 2 * triangle + 2;
    const bool firstOn = tables.triOnBoundary[first] != 0;
    const bool secondOn = tables.triOnBoundary[first + 1] != 0;
    if (firstOn && secondOn)
        return (edge & 0x10) ? first : first + 1;
    return secondOn ? first + 1 : first;
}

void IForceSplit(CChunk* chunk, uint32_t box, uint32_t edge, const TrnDims& gridDims,
                 TArray<TrnEdgeRecord>* edgeRecords);

// Passes a split that reached the outer side of a box on: into the box
// across it inside the chunk, or into the chunk's list for the neighbour.
void IRecordEdgeSplit(CChunk* chunk, uint32_t box, uint32_t triangle, const TrnDims& gridDims,
                      TArray<TrnEdgeRecord>* edgeRecords) {
    const TrnTables& tables = TrnGetTables();
    // The row is the box's quadrant under its parent and the column the triangle's parity: box 9
    // with triangle 3 reads entry 2 * 0 + 1 = 1.
    const uint32_t edge = s_boxSplitEdge[2 * ((box - 1u) % 4) + triangle % 2];
    const uint32_t direction = IEdgeDirection(edge);
    const uint32_t across = tables.boxNeighbor[box][direction];
    const uint32_t opposite = IOppositeEdge(edge);
    // A box across that is already split has the finer side, so only an unsplit one needs the
    // pair. It is not forced at once because its leaf may still be waiting for ITriangulateBox,
    // which clears the leaf's triangles.
    if (!tables.boxOnEdge[box][direction]) {
        if (ChunkBoxesIsSplit(chunk->m_boxes[0], across))
            return;
        IPairs()->Add({across, opposite});
        return;
    }
    if (IOnGridSide(chunk, gridDims, direction))
        return;
    // Chunks number their boxes alike, so across is a valid box of the neighbour. The split is
    // listed before the neighbour is tested and therefore kept even if that chunk is not built.
    TrnSplitListPush(&chunk->m_edgeSplits[direction], across);
    CChunk* const neighbor = chunk->m_neighbors[direction];
    if (!IIsBuilt(neighbor))
        return;
    // Directions pair up so that d ^ 1 points back. The bit tells the neighbour that this chunk's
    // list holds splits for it, which TrnChunkNotifyNeighbors reads.
    neighbor->m_pendingEdges |= (uint8_t)(1 << (direction ^ 1));
    // One record per side is enough, since applying it forces the whole list; the bit stays set
    // until TrnChunkApplyEdge clears it.
    if (chunk->m_splitsToBeSent & (1 << direction))
        return;
    edgeRecords->Add({chunk->m_coord.x, chunk->m_coord.y, direction});
    chunk->m_splitsToBeSent |= (uint8_t)(1 << direction);
}

// Rebuilds one leaf's triangles from the two roots, then follows each side downwards and refines
// it as far as the boxes across are split. It reads the selection across the side and not the
// triangles there, so the leaves can be taken in any order.
void ITriangulateBox(CChunk* chunk, uint32_t leaf, const TrnDims& gridDims,
                     TArray<TrnEdgeRecord>* edgeRecords) {
    const TrnTables& tables = TrnGetTables();
    TrnTriMapView view = IView(chunk, leaf);
    uint8_t* const map = view.map;
    // Two boxes of side 1 share a byte, four bits each, so only this box's half may be cleared;
    // wiping the byte would erase the other box's triangles.
    if (view.bitOffset % 8) {
        ASSERTMSG(view.bitOffset % 8 == 4, "m_bitOffset % 8 == 4");
        ASSERTMSG(view.nodeCount == 2, "nodeCount == 2");
        map[view.bitOffset / 8] &= 0x0F;
    } else if (view.nodeCount == 2) {
        map[view.bitOffset / 8] &= 0xF0;
    } else {
        // Larger boxes own whole bytes: nodeCount + 2 is 4 * side * side bits, so side 2 clears 16
        // bits, or 2 bytes.
        memset(map + view.bitOffset / 8, 0, (view.nodeCount + 2) / 8);
    }
    view.Set(0);
    view.Set(1);
    // A unit box has no finer triangles, so its two roots are final.
    if (tables.boxSize[leaf] == 1)
        return;

    uint32_t head = 0;
    uint32_t tail = 0;
    // Triangle 0 has the left and top sides as its legs and triangle 1 the right and bottom ones,
    // so these four entries cover the box's outline.
    s_queue[tail++] = {0, leaf, EDGE_LEFT};
    s_queue[tail++] = {0, leaf, EDGE_TOP};
    s_queue[tail++] = {1, leaf, EDGE_RIGHT};
    s_queue[tail++] = {1, leaf, EDGE_BOTTOM};
    while (head < tail) {
        const IQueueEntry entry = s_queue[head++];
        const uint32_t direction = IEdgeDirection(entry.edge);
        const uint32_t across = tables.boxNeighbor[entry.box][direction];
        const CChunk* holder = chunk;
        // At the chunk's side the box across belongs to the neighbouring chunk. Without a built
        // neighbour there is nothing to match and the side stays as coarse as it is.
        if (tables.boxOnEdge[entry.box][direction]) {
            holder = chunk->m_neighbors[direction];
            if (IOnGridSide(chunk, gridDims, direction) || !IIsBuilt(holder))
                continue;
        }
        // An unsplit box across has no vertex in the middle of this side, so this stretch and
        // everything below it is done.
        if (!ChunkBoxesIsSplit(holder->m_boxes[0], across))
            continue;

        if (!TriMapIsSplit(view, entry.triangle)) {
            TriMapSplit(&view, entry.triangle, nullptr, nullptr, nullptr);
            const uint32_t base = tables.triBase[entry.triangle];
            // The triangle on the other side of the base must be split too, or the new vertex in
            // the middle of the base would leave a crack.
            if (!TriMapIsSplit(view, base)) {
                bool ancestorSplit = false;
                TriMapSplit(&view, base, nullptr, nullptr, &ancestorSplit);
                if (ancestorSplit)
                    IRecordEdgeSplit(chunk, entry.box, entry.triangle, gridDims, edgeRecords);
            }
        }
        // The first split cuts the base inside the box; only splitting the child that lies along
        // the side puts a vertex in the middle of the side itself.
        const uint32_t child = IChildAlongEdge(entry.triangle, entry.edge);
        if (!TriMapIsSplit(view, child))
            TriMapSplit(&view, child, nullptr, nullptr, nullptr);
        if (tables.boxSize[entry.box] == 2)
            continue;

        // The two half-size boxes on the side are listed clockwise around the box, to match the
        // order of the child's own two children. Quadrants 1 to 4 are top left, top right, bottom
        // left and bottom right.
        const uint32_t b = entry.box;
        uint32_t boxes[2];
        switch (entry.edge) {
        case EDGE_LEFT:
            boxes[0] = 4 * b + 3;
            boxes[1] = 4 * b + 1;
            break;
        case EDGE_RIGHT:
            boxes[0] = 4 * b + 2;
            boxes[1] = 4 * b + 4;
            break;
        case EDGE_TOP:
            boxes[0] = 4 * b + 1;
            boxes[1] = 4 * b + 2;
            break;
        default:
            boxes[0] = 4 * b + 4;
            boxes[1] = 4 * b + 3;
            break;
        }
        ASSERT(tail + 2 <= MAX_QUEUE);
        // From root 0 on the left side the child is 2, so triangle 6 goes with the lower left box
        // 4b + 3 and triangle 7 with the upper left box 4b + 1.
        s_queue[tail++] = {2 * child + 2, boxes[0], entry.edge};
        s_queue[tail++] = {2 * child + 3, boxes[1], entry.edge};
    }
}

// True for the leaf itself and for boxes in the top right or bottom left quadrant of their parent.
// Their two triangles meet along a diagonal running the same way as the leaf's; in the other two
// quadrants it is mirrored.
bool INorthEastOrSouthWest(uint32_t code) {
    return code == 0 || (code - 1) % 4 == 1 || (code - 1) % 4 == 2;
}

// Gives the leaf that contains box a vertex in the middle of the parent box's side edge, so that
// it meets the finer ground across. The selection stays as it is; only the leaf's triangle tree
// grows.
void IForceSplit(CChunk* chunk, uint32_t box, uint32_t edge, const TrnDims& gridDims,
                 TArray<TrnEdgeRecord>* edgeRecords) {
    const TrnTables& tables = TrnGetTables();
    const uint32_t leaf = ChunkBoxesFindLeaf(chunk->m_boxes[0], box);
    // Nothing to do when the box is itself a leaf or the place is already split further.
    if (leaf == box || ChunkBoxesIsSplit(chunk->m_boxes[0], leaf))
        return;
    ASSERTMSG(leaf < box, "leafBoxIndex < boxIndex");
    const uint32_t parent = (box - 1) / 4;
    uint32_t depth = 0;
    // Collects the quadrants from the parent up to the leaf. If the parent is the leaf the path is
    // empty and the code below stays 0.
    for (uint32_t step = parent; step != leaf; step = (step - 1) / 4) {
        ASSERTMSG(depth < CHUNK_SIZE_LOG2, "pathPtr - s_path < CHUNK_SIZE_LOG2");
        s_path[depth++] = (step - 1) % 4;
    }
    uint32_t code = 0;
    // Taking the path back from the top turns it into the parent's box number as if the leaf were
    // box 0: leaf 2 and parent 11 give quadrant 2 and code 3, as 11 = 4 * 2 + 3.
    while (depth)
        code = 4 * code + s_path[--depth] + 1;

    const bool crossWise = INorthEastOrSouthWest(code);
    const bool vertical = (edge & 0x10) != 0;
    // Picks which of the parent box's two triangles touches the edge; the mirrored diagonal swaps
    // the roles of top and bottom.
    const bool firstServes =
        crossWise ? (edge == EDGE_LEFT || edge == EDGE_TOP) : (edge == EDGE_LEFT || edge == EDGE_BOTTOM);
    const uint32_t triangle = tables.pathTri[code][firstServes ? 0 : 1];
    TrnTriMapView view = IView(chunk, leaf);
    // A triangle can be split only once it exists. If its parent is missing, the same edge is
    // forced one box size up first, which ends at the leaf. Triangles 0 to 5 are roots or children
    // of roots and skip the test, which also keeps t / 2 - 1 from wrapping for 0 and 1.
    if (triangle >= 6 && !view.Test(triangle / 2 - 1))
        IForceSplit(chunk, parent, edge, gridDims, edgeRecords);

    const uint32_t middle = 2 * triangle + 2;
    if (!TriMapIsSplit(view, triangle)) {
        TriMapSplit(&view, triangle, nullptr, nullptr, nullptr);
        const uint32_t base = tables.triBase[triangle];
        if (!TriMapIsSplit(view, base)) {
            bool ancestorSplit = false;
            TriMapSplit(&view, base, nullptr, nullptr, &ancestorSplit);
            if (ancestorSplit)
                IRecordEdgeSplit(chunk, parent, triangle, gridDims, edgeRecords);
        }
    }
    // The child along the edge: with the leaf's own diagonal the first serves a vertical edge and
    // the second a horizontal one, and with the mirrored diagonal the reverse.
    const bool second = (!crossWise && vertical) || (crossWise && !vertical);
    const uint32_t child = second ? middle + 1 : middle;
    if (!TriMapIsSplit(view, child))
        TriMapSplit(&view, child, nullptr, nullptr, nullptr);
}

// Forces every pair of the pair list, which may grow meanwhile.
void IForcePairs(CChunk* chunk, const TrnDims& gridDims, TArray<TrnEdgeRecord>* edgeRecords) {
    TArray<IBoxPair>* const pairs = IPairs();
    // The count is read anew each round and the pair is copied out, because forcing it may add
    // pairs and move the array's storage.
    for (uint32_t i = 0; i < pairs->Count(); ++i) {
        const IBoxPair pair = (*pairs)[i];
        IForceSplit(chunk, pair.box, pair.edge, gridDims, edgeRecords);
    }
    pairs->Clear();
}

bool IListHolds(const TrnSplitList& list, uint32_t box) {
    for (const TrnSplitNode* node = list.head; node; node = node->next)
        if (node->box == box)
            return true;
    return false;
}

// The new list drops a split that the old one asked of the neighbour: it may
// now be coarser.
bool IListShrank(const TrnSplitList& now, const TrnSplitList& before) {
    if (now.count < before.count)
        return true;
    // Equal counts can still hide a dropped split: boxes 5 and 9 before against 5 and 13 now means
    // 9 is no longer asked for.
    for (const TrnSplitNode* node = before.head; node; node = node->next)
        if (!IListHolds(now, node->box))
            return true;
    return false;
}

// The chunk-border overlay: translucent green along every chunk's top and
// left side, blue along the middle lines of the chunks next to the grid's
// border.
constexpr uint32_t DEBUG_BORDER_COLOR = 0x6000FF00;
constexpr uint32_t DEBUG_MIDDLE_COLOR = 0x600F0FFF;
constexpr uint32_t CHUNK_MIDDLE = 16;
constexpr float MARK_HEIGHT = 50.0f;
constexpr float MARK_HALF_WIDTH = 12.0f;
constexpr uint32_t MARK_VERTICES = 6;
constexpr uint32_t MARK_INDICES = 12;
// Two lines of 32 cell edges, the most one geoset gets. With 6 vertices a mark that is 384
// vertices, well within 16-bit indices.
constexpr uint32_t MAX_MARKS = 2 * 32;

// A line of 32 cell edges through the chunk's vertices: its first vertex and
// the step from one vertex to the next.
struct IMarkLine {
    uint32_t x;
    uint32_t y;
    uint32_t stepX;
    uint32_t stepY;
};

void IGroundPoint(const CTerrain* terrain, const CChunk* chunk, uint32_t x, uint32_t y, float out[3]) {
    out[0] = chunk->m_origin[0] + TRN_CELL_SIZE * (float)x;
    out[1] = chunk->m_origin[1] - TRN_CELL_SIZE * (float)y;
    // x and y run to 32 inclusive; vertex 32 is the first vertex of the next chunk, so
    // neighbouring chunks' lines join.
    out[2] = *TrnTileMapCell(terrain->mapMgr.heights, 32 * chunk->m_coord.x + x, 32 * chunk->m_coord.y + y);
}

// A tent over the cell edge from a to b: the two ground points and four
// points above them, to either side of the edge; four triangles fanned
// around a. side is the unit offset across the edge.
void IAddMark(const float a[3], const float b[3], const float side[2], float* vertices, uint16_t* indices,
              uint32_t first) {
    const float* const ground[2] = {a, b};
    float* out = vertices;
    for (uint32_t k = 0; k < 2; ++k) {
        out[0] = ground[k][0];
        out[1] = ground[k][1];
        out[2] = ground[k][2];
        out += 3;
    }
    // The positive side comes first, so 2 and 4 are the points on one side of the edge and 3 and 5
    // those on the other.
    for (uint32_t k = 0; k < 2; ++k)
        for (int32_t sign = 1; sign >= -1; sign -= 2) {
            out[0] = ground[k][0] + (float)sign * MARK_HALF_WIDTH * side[0];
            out[1] = ground[k][1] + (float)sign * MARK_HALF_WIDTH * side[1];
            out[2] = ground[k][2] - MARK_HEIGHT;
            out += 3;
        }
    // Vertices: 0 a, 1 b, 2 and 3 above a, 4 and 5 above b.
    const uint16_t fan[MARK_INDICES] = {0, 2, 4, 0, 4, 1, 0, 1, 5, 0, 5, 3};
    for (uint32_t i = 0; i < MARK_INDICES; ++i)
        indices[i] = (uint16_t)(first + fan[i]);
}

// One geoset of marks along the lines, with its one-colour material.
void IAddMarkGeoset(const CTerrain* terrain, const CChunk* chunk, const IMarkLine lines[], uint32_t lineCount,
                    uint32_t color, HHandle* geoset, HGrMaterial* material) {
    ASSERT(lineCount * 32 <= MAX_MARKS);
    float vertices[MAX_MARKS * MARK_VERTICES * 3];
    uint16_t indices[MAX_MARKS * MARK_INDICES];
    uint32_t marks = 0;
    for (uint32_t l = 0; l < lineCount; ++l) {
        const IMarkLine& line = lines[l];
        // Swapping the steps of an axis-aligned line gives the unit vector across it: a line along
        // x, (1, 0), gets the side (0, 1).
        const float side[2] = {(float)line.stepY, (float)line.stepX};
        for (uint32_t i = 0; i < 32; ++i, ++marks) {
            float a[3];
            float b[3];
            IGroundPoint(terrain, chunk, line.x + i * line.stepX, line.y + i * line.stepY, a);
            IGroundPoint(terrain, chunk, line.x + (i + 1) * line.stepX, line.y + (i + 1) * line.stepY, b);
            IAddMark(a, b, side, &vertices[marks * MARK_VERTICES * 3], &indices[marks * MARK_INDICES],
                     marks * MARK_VERTICES);
        }
    }
    *geoset = (HHandle)GrGeosetCreate(marks * MARK_VERTICES, GR_FVF_POSITION, vertices, marks * MARK_INDICES,
                                      indices, 0);
    *material = GrBuildColorMaterialEx(&color, GR_MATERIAL_DISABLE_CULLING, 0);
}

} // namespace

// Scales at or below 0.1 count as 0.1, so the inverse is at most 10. The scale is stored even
// without a terrain; with one, its chunks are flagged to be evaluated again.
void TrnSetLodScale(CTerrain* terrain, float scale) {
    // A true division: the table reciprocal is 0.2% off at 1, and the
    // scale must come back to exactly 1 when high detail is turned off.
    s_lodScaleInv = 1.0f / (scale > 0.1f ? scale : 0.1f);
    if (!terrain)
        return;
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    terrain->update.flags |= UPDATE_FLAG_REEVALUATE;
}

float TrnGetLodScaleInv() {
    return s_lodScaleInv;
}

// Sets the chunk's texture level and detail flags from its distance to the camera. out receives 0
// for no change, 1 when a high-quality chunk enters or leaves level 0, and 2 for any other change
// of level.
void TrnChunkEvalTexLevel(CChunk* chunk, CTerrain* terrain, const float eye[3], uint32_t* out) {
    const float x0 = chunk->m_origin[0];
    const float y0 = chunk->m_origin[1];
    float dx = 0.0f;
    if (eye[0] > x0 + CHUNK_UNITS)
        dx = eye[0] - (x0 + CHUNK_UNITS);
    else if (eye[0] < x0)
        dx = x0 - eye[0];
    float dy = 0.0f;
    if (eye[1] > y0)
        dy = eye[1] - y0;
    else if (eye[1] < y0 - CHUNK_UNITS)
        dy = (y0 - CHUNK_UNITS) - eye[1];
    // The distance is the larger of the two axis gaps to the chunk's square, with height ignored;
    // it is 0 while the camera is over the chunk. The chunk reaches from its origin towards larger
    // x and smaller y.
    chunk->m_texDistance = (dx > dy ? dx : dy) * s_lodScaleInv;

    const bool high = terrain->texState.texQuality >= 2;
    int32_t level = 0;
    if (chunk->m_texDistance != 0.0f) {
        const float beyond = chunk->m_texDistance - (high ? TEX_THRESHOLD_HIGH : TEX_THRESHOLD_LOW);
        // Levels stop at 3: a camera any farther counts as 3 chunks away.
        const float counted = beyond > 0.0f ? Min(beyond, 3.0f * CHUNK_UNITS) : 0.0f;
        // One level per chunk length begun past the threshold: at distance 5000 the low threshold
        // leaves 3464.3, or 1.13 chunks, so level 2; the high one leaves 1928.3, so level 1.
        const uint32_t steps = MathCeilUnsigned(counted / CHUNK_UNITS);
        level = (int32_t)(steps < 3 ? steps : 3);
    }
    const int32_t previous = chunk->m_texLevel;
    // Read before the flags change below, since the result depends on the old state.
    const bool wasLevel0 = chunk->FlagTest(CHUNK_FLAG_TEX_LEVEL0);
    const uint32_t detailFlags = CHUNK_FLAG_DETAILED | CHUNK_FLAG_WANTS_DETAIL | CHUNK_FLAG_TEX_LEVEL0;
    chunk->m_texLevel = level;
    if (!high) {
        chunk->m_flags &= ~detailFlags;
        if (level == 0)
            chunk->m_flags |= CHUNK_FLAG_TEX_LEVEL0;
        *out = level != previous ? 2 : 0;
    } else if (level == 0) {
        // Tested before CHUNK_FLAG_DETAILED is set on the next statement; the other way round
        // detail would not be asked for.
        if (!chunk->FlagTest(CHUNK_FLAG_DETAILED))
            chunk->m_flags |= CHUNK_FLAG_WANTS_DETAIL;
        chunk->m_flags |= CHUNK_FLAG_DETAILED | CHUNK_FLAG_TEX_LEVEL0;
        *out = wasLevel0 ? 0 : 1;
    } else {
        chunk->m_flags &= ~detailFlags;
        *out = wasLevel0 ? 1 : (level != previous ? 2 : 0);
    }
}

// Distance in units of 5000, growing with the fourth power far away. At inverse scale 1, a
// distance of 5000 gives (5000 + 62.5) / 5000, about 1.01, and 20000 gives (20000 + 16000) / 5000
// = 7.2.
float TrnLodMetric(const float eye[3], const float point[3]) {
    const float dx = point[0] - eye[0];
    const float dy = point[1] - eye[1];
    const float dz = point[2] - eye[2];
    const float squared = dx * dx + dy * dy + dz * dz;
    float distance = squared;
    MathSqrt(&distance);
    float scale = s_lodScaleInv * 5000.0f;
    MathReciprocal(&scale);
    // The fourth power makes far ground coarsen faster than its distance.
    const float fourth = squared * squared;
    return (distance + fourth * 1e-13f) * scale;
}

// Walks the quadtree from the root, choosing a box size for each box from distance and roughness.
// neighborBits collects the sides where the split state differs from the previous selection in
// m_boxes[1], which the caller must have saved first.
void TrnChunkSelectBoxes(CChunk* chunk, const float eye[3], uint32_t* neighborBits, bool* changed) {
    const TrnTables& tables = TrnGetTables();
    const float x0 = chunk->m_origin[0];
    const float y0 = chunk->m_origin[1];
    const float* const h = chunk->m_cornerHeights;
    const float corners[4][3] = {{x0, y0, h[0]},
                                 {x0 + CHUNK_UNITS, y0, h[1]},
                                 {x0, y0 - CHUNK_UNITS, h[2]},
                                 {x0 + CHUNK_UNITS, y0 - CHUNK_UNITS, h[3]}};
    // The metric is computed only at the chunk's corners and interpolated for each box's top left
    // corner, which spares a square root per box.
    const float topLeft = TrnLodMetric(eye, corners[0]);
    const float topRight = TrnLodMetric(eye, corners[1]);
    const float bottomLeft = TrnLodMetric(eye, corners[2]);
    const float bottomRight = TrnLodMetric(eye, corners[3]);

    CChunkBoxes* const boxes = &chunk->m_boxes[0];
    const CChunkBoxes& previous = chunk->m_boxes[1];
    const uint8_t* const error = chunk->m_errorField;
    ChunkBoxesReset(boxes);
    *neighborBits = 0;

    uint32_t depth = 0;
    s_boxStack[depth++] = 0;
    while (depth) {
        const uint32_t box = s_boxStack[--depth];
        const uint32_t side = tables.boxSize[box];
        ASSERTMSG(side >= 2, "boxSize >= 2");
        const float u = (float)tables.boxOrigin[box].x / 32.0f;
        const float v = (float)tables.boxOrigin[box].y / 32.0f;
        const float top = topLeft + u * (topRight - topLeft);
        const float bottom = bottomLeft + u * (bottomRight - bottomLeft);
        const float measure = top + v * (bottom - top);

        // A camera at no number measures none: it gets the coarsest boxes too.
        const float scaled = measure * 0.6666667f;
        const float held = scaled < MEASURE_LIMIT ? scaled : MEASURE_LIMIT;
        // Rounds to a power of two: held values below 1 give 1 cell, 1 gives 2, 2 and 3 give 4,
        // and 4 to 7 give 8. A measure of 7.2 becomes 4.8 and asks for boxes of 8 cells.
        uint32_t target = 1u << MathHighBitPos(2 * MathFloorUnsigned(held) + 1);
        if (side < target)
            target = side;
        if (target < side) {
            // Siblings no rougher than their parent merge into it.
            uint32_t first = box;
            // Goes down through first children to a box of the wanted size, so the merge test
            // looks at the groups in this box's top left corner.
            while (tables.boxSize[first] > target)
                first = 4 * first + 1;
            for (;;) {
                const uint32_t parent = (first - 1) / 4;
                bool smooth = true;
                for (uint32_t k = 1; k <= 4 && smooth; ++k) {
                    // Unit boxes count as error 0. The subtraction is unsigned, so a child rougher
                    // than its parent wraps to a huge value and stops the merge: with a parent at
                    // 20, a child at 15 passes, while 13 and 21 do not.
                    const uint32_t childError = target == 1 ? 0 : error[4 * parent + k];
                    smooth = (uint32_t)error[parent] - childError <= ERROR_SIBLINGS;
                }
                if (!smooth)
                    break;
                target *= 2;
                first = parent;
                if (target >= side)
                    break;
            }
        }
        if (target == side && error[box] > ERROR_SPLIT)
            target /= 2;

        if (target < side) {
            if (ChunkBoxesIsSplit(*boxes, box))
                continue;
            ChunkBoxesSplit(boxes, box);
            // Only a split the previous selection lacked alters what the neighbours must match, so
            // unchanged boxes wake nobody.
            if (!ChunkBoxesIsSplit(previous, box))
                *neighborBits |= tables.boxEdgeBits[box];
            // Children of a box of side 2 are unit boxes and are not visited, as the assert above
            // requires. Pushing them backwards makes the first child come off the stack first.
            if (side > 2)
                for (uint32_t k = 4; k >= 1; --k)
                    s_boxStack[depth++] = (uint16_t)(4 * box + k);
        } else if (ChunkBoxesIsSplit(previous, box)) {
            *neighborBits |= tables.boxEdgeBits[box];
        }
    }
    *changed = boxes->m_leafCount != previous.m_leafCount || boxes->m_checksum != previous.m_checksum;
}

// Selects the chunk's boxes anew and queues it, and the neighbours along the changed sides, for
// triangulation. It needs to run before any of them is triangulated, since ITriangulateBox reads
// the selections on both sides of a border.
void TrnChunkPredecimate(CChunk* chunk, const float eye[3], TArray<TrnDims>* triangulate) {
    ChunkBoxesCopy(&chunk->m_boxes[1], &chunk->m_boxes[0]);
    uint32_t neighborBits = 0;
    bool changed = false;
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        ChunkBoxesSetFull(&chunk->m_boxes[0]);
        // A previous checksum of -1 marks a selection that was already full, so a chunk that stays
        // detailed is not queued again for that reason. Otherwise all four sides count as changed.
        changed = chunk->m_boxes[1].m_checksum != -1;
        neighborBits = changed ? 15 : 0;
    } else {
        TrnChunkSelectBoxes(chunk, eye, &neighborBits, &changed);
    }
    // The edge records of the round before must have been applied by now.
    ASSERT(!chunk->m_splitsToBeSent);
    if (chunk->FlagTest(CHUNK_FLAG_RETRIANGULATE)) {
        changed = true;
        chunk->m_flags &= ~CHUNK_FLAG_RETRIANGULATE;
    }
    if (chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED))
        neighborBits = 15;
    if (changed) {
        // The displayed mesh stays the previous one until triangulated.
        chunk->m_curBoxes = &chunk->m_boxes[1];
        IQueueTriangulation(chunk, triangulate);
    } else {
        // Nothing changed, so the saved selection moves back into m_boxes[0], the slot the later
        // steps read.
        ChunkBoxesMoveFrom(&chunk->m_boxes[0], &chunk->m_boxes[1]);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        CChunk* const neighbor = chunk->m_neighbors[d];
        if ((neighborBits & (1u << d)) && IIsBuilt(neighbor))
            IQueueTriangulation(neighbor, triangulate);
    }
}

// Builds the triangles of a queued chunk, lists the splits its neighbours have to take over, and
// queues a neighbour again when this chunk now asks less of it.
void TrnChunkTriangulate(CChunk* chunk, const TrnDims& gridDims, TArray<TrnDims>* triangulate,
                         TArray<TrnEdgeRecord>* edgeRecords) {
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION),
              "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    CChunkBoxes* const boxes = &chunk->m_boxes[0];
    ChunkBoxesBuildLeaves(boxes);
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ASSERTMSG(!s_incoming[d].count, "!m_count");
        // The old list is set aside for the comparison below and the chunk starts with an empty
        // one. The neighbour's pending bit goes with it; IRecordEdgeSplit sets it again if a new
        // split reaches that side.
        s_incoming[d] = chunk->m_edgeSplits[d];
        chunk->m_edgeSplits[d] = {nullptr, 0};
        if (CChunk* const neighbor = chunk->m_neighbors[d])
            neighbor->m_pendingEdges &= (uint8_t) ~(1 << (d ^ 1));
    }

    // A detailed chunk is split everywhere already, and its geoset carries
    // its own indices.
    if (!chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        IPairs()->Clear();
        ChainGetValues(boxes->m_chain, s_leaves);
        const uint32_t count = boxes->m_chain.m_count;
        for (uint32_t i = 0; i < count; ++i)
            ITriangulateBox(chunk, s_leaves[i], gridDims, edgeRecords);
        // Only after all the leaves: ITriangulateBox clears its leaf's triangles and would wipe
        // out splits forced earlier.
        IForcePairs(chunk, gridDims, edgeRecords);
    }

    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        CChunk* const neighbor = chunk->m_neighbors[d];
        // Triangles are only added by forcing, so a neighbour gets rid of splits it no longer
        // needs only by being rebuilt. One already queued will be.
        if (IIsBuilt(neighbor) && !neighbor->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION) &&
            IListShrank(chunk->m_edgeSplits[d], s_incoming[d]))
            IQueueTriangulation(neighbor, triangulate);
        TrnSplitListClear(&s_incoming[d]);
    }
    chunk->m_flags &= ~(CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_AWAITING_TRIANGULATION);
    // From here the new selection is the displayed one, and the previous one's leaf chain can be
    // released.
    chunk->m_curBoxes = boxes;
    ChainFree(&chunk->m_boxes[1].m_chain);
}

// Forces the splits chunk has listed for one side into the neighbour lying in that direction,
// which must not be null.
void TrnChunkApplyEdge(CChunk* chunk, const TrnDims& gridDims, CChunk* neighbor, uint32_t direction,
                       TArray<TrnEdgeRecord>* edgeRecords) {
    ASSERTMSG(direction < DIRECTIONS, "direction < DIRECTIONS");
    // Cleared first, so that a split reaching this side later can ask for a new record.
    chunk->m_splitsToBeSent &= (uint8_t) ~(1 << direction);
    IPairs()->Clear();
    const uint32_t edge = IFacingEdge(direction);
    // Forcing works on the neighbour and adds to the neighbour's own lists, so the list being
    // walked here does not change.
    for (const TrnSplitNode* node = chunk->m_edgeSplits[direction].head; node; node = node->next)
        IForceSplit(neighbor, node->box, edge, gridDims, edgeRecords);
    IForcePairs(neighbor, gridDims, edgeRecords);
}

// Asks for the edges of the neighbours whose lists hold splits for this chunk to be applied to it.
// The records name the neighbour as the sender, with the direction from it back to this chunk.
void TrnChunkNotifyNeighbors(CChunk* chunk, TArray<TrnEdgeRecord>* edgeRecords) {
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        CChunk* const neighbor = chunk->m_neighbors[d];
        if (!(chunk->m_pendingEdges & (1 << d)) || !IIsBuilt(neighbor))
            continue;
        const uint32_t back = d ^ 1;
        // A record for that side is already waiting and will carry the whole list.
        if (neighbor->m_splitsToBeSent & (1 << back))
            continue;
        neighbor->m_splitsToBeSent |= (uint8_t)(1 << back);
        edgeRecords->Add({neighbor->m_coord.x, neighbor->m_coord.y, back});
    }
}

// Turns the triangle trees of the chunk's leaves into one index list. The buffer allocated at the
// end belongs to the chunk, and the earlier one must be gone before the call because the pointer
// is overwritten.
void TrnChunkBuildIndices(CChunk* chunk) {
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    ASSERTMSG(!chunk->m_indexBuffer.indices, "!m_indexBuffer.indices");
    chunk->m_flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        chunk->m_indexBuffer = {TRN_DETAIL_VERTICES, 0, nullptr};
        return;
    }
    const TrnTables& tables = TrnGetTables();
    CChunkBoxes* const boxes = &chunk->m_boxes[0];
    uint16_t* const leaves = s_leaves;
    ChainGetValues(boxes->m_chain, leaves);
    uint32_t count = 0;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < boxes->m_chain.m_count; ++i) {
        const uint32_t box = leaves[i];
        const uint32_t side = tables.boxSize[box];
        // The vertex table is laid out for a box of 32 cells, and the shift scales it down to the
        // leaf: side 8 gives 5 - 3 = 2, so table vertex (16, 32) becomes (4, 8) from the box's
        // origin.
        const uint32_t shift = CHUNK_SIZE_LOG2 - MathHighBitPos(side);
        const TrnCell origin = tables.boxOrigin[box];
        const TrnTriMapView view = IView(chunk, box);
        // The first triangle of the finest level, which holds the last 2 * side * side of the 4 *
        // side * side - 2 nodes. From here on there are no children to go down to.
        const uint32_t finest = 2 * side * side - 2;
        // The walk starts with two entries and adds one per level. A box of 32 cells has 11
        // levels, so at most 12 entries are in use.
        uint16_t stack[2 * 12];
        uint32_t depth = 0;
        stack[depth++] = 1;
        stack[depth++] = 0;
        while (depth) {
            const uint32_t t = stack[--depth];
            // Goes down until it meets a triangle that is present and not split; one of the finest
            // level is taken as it is.
            if (t < finest && !(view.Test(t) && !view.IsTriSplit(t))) {
                stack[depth++] = (uint16_t)(2 * t + 3);
                stack[depth++] = (uint16_t)(2 * t + 2);
                continue;
            }
            ASSERT(count + 3 <= 6 * 1024);
            for (uint32_t k = 0; k < 3; ++k) {
                const TrnCell cell = tables.vertexCoord[tables.triVerts[t][k]];
                const uint32_t x = (cell.x >> shift) + origin.x;
                const uint32_t y = (cell.y >> shift) + origin.y;
                // The chunk has 33 vertices a side; the table turns the grid position into the
                // vertex's number in the geoset.
                const uint32_t id = tables.vertexId[y * 33 + x];
                s_indices[count++] = (uint16_t)id;
                largest = id > largest ? id : largest;
            }
        }
    }
    uint16_t* const indices = (uint16_t*)MEM_ALLOC(count * sizeof(uint16_t));
    memcpy(indices, s_indices, count * sizeof(uint16_t));
    // The highest vertex number plus one is the range of vertices the indices draw on, which can
    // be wider than the number of vertices used.
    chunk->m_indexBuffer = {count, largest + 1, indices};
}

// Brings the border overlay in line with the map's debug switch: off closes the model, and on
// builds it if there is none yet.
void TrnChunkDebugModel(CChunk* chunk, CTerrain* terrain) {
    ASSERT(chunk && terrain);
    if (!terrain->mapMgr.debug) {
        if (chunk->m_debugModel)
            HandleClose(chunk->m_debugModel);
        chunk->m_debugModel = nullptr;
        return;
    }
    if (chunk->m_debugModel)
        return;
    const TrnDims grid = terrain->gridDims;
    const TrnDims coord = chunk->m_coord;
    const bool innerColumn = coord.x != 0 && coord.x + 1 != grid.x;
    const bool innerRow = coord.y != 0 && coord.y + 1 != grid.y;
    // The second row from the top or bottom, without the outermost columns: in an 8 x 8 grid rows
    // 1 and 6, columns 1 to 6. The next line does the same for columns.
    const bool middleRow = (coord.y == 1 || coord.y + 2 == grid.y) && innerColumn;
    const bool middleColumn = (coord.x == 1 || coord.x + 2 == grid.x) && innerRow;

    HHandle geosets[3];
    HGrMaterial materials[3];
    uint32_t count = 0;
    // Top and left are enough, since the chunks to the right and below draw the shared sides.
    const IMarkLine border[2] = {{0, 0, 1, 0}, {0, 0, 0, 1}};
    IAddMarkGeoset(terrain, chunk, border, 2, DEBUG_BORDER_COLOR, &geosets[count], &materials[count]);
    ++count;
    if (middleRow) {
        const IMarkLine line = {0, CHUNK_MIDDLE, 1, 0};
        IAddMarkGeoset(terrain, chunk, &line, 1, DEBUG_MIDDLE_COLOR, &geosets[count], &materials[count]);
        ++count;
    }
    if (middleColumn) {
        const IMarkLine line = {CHUNK_MIDDLE, 0, 0, 1};
        IAddMarkGeoset(terrain, chunk, &line, 1, DEBUG_MIDDLE_COLOR, &geosets[count], &materials[count]);
        ++count;
    }
    const HGrModel model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    // The marks' vertices are already in world coordinates, so the model is given the identity
    // transform.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // Only the local handles are given up here; from now on the chunk holds just the model,
        // which the switched-off case above closes.
        HandleClose(geosets[i]);
        HandleClose((HHandle)materials[i]);
    }
    chunk->m_debugModel = (HHandle)model;
}
