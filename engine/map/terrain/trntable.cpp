// The level-of-detail tables every chunk shares: boxes of the chunk's
// quadtree, the triangle tree of a 32-cell box, vertex ids and the order of
// leaves along the chunk's Moore curve. A static initialiser builds them once
// before the program starts work; they never change after, so every thread
// reads them freely.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"

#include <cstring>

const uint8_t s_boxSplitEdge[8] = {EDGE_LEFT,   EDGE_TOP,  EDGE_TOP,   EDGE_RIGHT,
                                   EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT, EDGE_BOTTOM};

namespace {

TrnTables s_tables;
// The triangles' vertices as cells, between the triangle and vertex builds.
TrnCell (*s_triCells)[3];

uint32_t ITriLevel(uint32_t triangle) {
    uint32_t level = 0;
    for (uint32_t value = triangle + 2; value > 3; value >>= 1)
        ++level;
    return level;
}

uint32_t IBoxDepth(uint32_t box) {
    uint32_t depth = 0;
    for (uint32_t first = 1; box >= first; first = first * 4 + 1)
        ++depth;
    return depth;
}

TrnCell IMid(const TrnCell& a, const TrnCell& b) {
    return {(uint8_t)((a.x + b.x) / 2), (uint8_t)((a.y + b.y) / 2)};
}

bool ISameCell(const TrnCell& a, const TrnCell& b) {
    return a.x == b.x && a.y == b.y;
}

bool IOnSide(const TrnCell& a, const TrnCell& b) {
    return (a.x == b.x && (a.x == 0 || a.x == 32)) || (a.y == b.y && (a.y == 0 || a.y == 32));
}

// The triangles of one level by the middle of their hypotenuse: the
// doubled middle's cell (0 to 64 on each axis) heads a chain of the level's
// triangles in rising order. Every hypotenuse search of the tables' build
// walks one short chain instead of the whole level, which made the build a
// noticeable part of every program's start.
constexpr uint32_t HYPOTENUSE_KEYS = 65 * 65;
constexpr uint16_t CHAIN_END = 0xFFFF;
static_assert(TRN_TRIANGLES < CHAIN_END, "triangle ids fit the chains");

struct IHypotenuseIndex {
    uint16_t head[HYPOTENUSE_KEYS];
    uint16_t next[TRN_TRIANGLES];
};

uint32_t IHypotenuseKey(const TrnCell& l, const TrnCell& r) {
    return (uint32_t)(l.x + r.x) * 65 + (uint32_t)(l.y + r.y);
}

uint32_t ILevelFirst(uint32_t level) {
    return (1u << (level + 1)) - 2;
}

uint32_t ILevelEnd(uint32_t level) {
    const uint32_t end = (1u << (level + 2)) - 2;
    return end < TRN_TRIANGLES ? end : TRN_TRIANGLES;
}

// Chains the level's triangles; entered from the last, each chain rises.
void IIndexLevel(uint32_t level, IHypotenuseIndex* index) {
    for (uint16_t& head : index->head)
        head = CHAIN_END;
    for (uint32_t t = ILevelEnd(level); t-- > ILevelFirst(level);) {
        const uint32_t key = IHypotenuseKey(s_triCells[t][1], s_triCells[t][2]);
        index->next[t] = index->head[key];
        index->head[key] = (uint16_t)t;
    }
}

// The first triangle of the indexed level with the hypotenuse from l to r,
// either way.
int32_t IFindHypotenuse(const IHypotenuseIndex& index, const TrnCell& l, const TrnCell& r, uint32_t except) {
    for (uint32_t t = index.head[IHypotenuseKey(l, r)]; t != CHAIN_END; t = index.next[t]) {
        if (t == except)
            continue;
        const TrnCell* const v = s_triCells[t];
        if ((ISameCell(v[1], l) && ISameCell(v[2], r)) || (ISameCell(v[1], r) && ISameCell(v[2], l)))
            return (int32_t)t;
    }
    return -1;
}

void IBuildBase(uint32_t t, const IHypotenuseIndex& index) {
    const TrnCell l = s_triCells[t][1];
    const TrnCell r = s_triCells[t][2];
    int32_t base;
    if (!IOnSide(l, r)) {
        base = IFindHypotenuse(index, l, r, t);
    } else {
        // The copy of the box across that side holds the partner at the
        // opposite side.
        TrnCell ml = l;
        TrnCell mr = r;
        if (l.x == r.x)
            ml.x = mr.x = (uint8_t)(32 - l.x);
        else
            ml.y = mr.y = (uint8_t)(32 - l.y);
        base = IFindHypotenuse(index, ml, mr, 0xFFFFFFFF);
    }
    ASSERT(base >= 0);
    s_tables.triBase[t] = (uint16_t)base;
}

void IBuildShape(uint32_t t) {
    const uint32_t level = ITriLevel(t);
    const uint32_t size = 32u >> (level / 2);
    const TrnCell* const v = s_triCells[t];
    TrnCell corner;
    uint8_t shape;
    if (level % 2 == 0) {
        corner.x =
            v[0].x < v[1].x ? (v[0].x < v[2].x ? v[0].x : v[2].x) : (v[1].x < v[2].x ? v[1].x : v[2].x);
        corner.y =
            v[0].y < v[1].y ? (v[0].y < v[2].y ? v[0].y : v[2].y) : (v[1].y < v[2].y ? v[1].y : v[2].y);
        const bool west = v[0].x == corner.x;
        const bool north = v[0].y == corner.y;
        shape = west ? (north ? 0 : 2) : (north ? 3 : 1);
    } else {
        // A quarter of the square centred on its right-angle vertex.
        corner = {(uint8_t)(v[0].x - size / 2), (uint8_t)(v[0].y - size / 2)};
        if (v[1].x == v[2].x)
            shape = v[1].x < v[0].x ? 4 : 6;
        else
            shape = v[1].y < v[0].y ? 5 : 7;
    }
    s_tables.triSize[t] = (uint8_t)size;
    s_tables.triCorner[t] = corner;
    s_tables.triShape[t] = shape;
}

// The box of the side whose origin is the cell, found by descending the
// quadtree towards it: a child's index is 4 x its parent's + 1, then 1 to
// the right and 2 down.
uint16_t IBoxAt(uint32_t size, uint32_t x, uint32_t y) {
    uint32_t box = 0;
    for (uint32_t side = 32; side > size && box < TRN_SPLIT_BOXES; side /= 2) {
        const uint32_t half = side / 2;
        const TrnCell origin = s_tables.boxOrigin[box];
        box = 4 * box + 1 + (x >= origin.x + half ? 1 : 0) + (y >= origin.y + half ? 2 : 0);
    }
    if (s_tables.boxSize[box] == size && s_tables.boxOrigin[box].x == x && s_tables.boxOrigin[box].y == y)
        return (uint16_t)box;
    FATAL("No box at that place");
}

// The cells of the chunk's Moore curve in order: four Hilbert curves of 16
// cells a side, from (0, 15) through the north-west, north-east, south-east
// and south-west quadrants to (0, 16).
void IHilbertCell(uint32_t side, uint32_t d, uint32_t* x, uint32_t* y) {
    uint32_t rx;
    uint32_t ry;
    uint32_t t = d;
    *x = *y = 0;
    for (uint32_t s = 1; s < side; s *= 2) {
        rx = 1 & (t / 2);
        ry = 1 & (t ^ rx);
        if (ry == 0) {
            if (rx == 1) {
                *x = s - 1 - *x;
                *y = s - 1 - *y;
            }
            const uint32_t swap = *x;
            *x = *y;
            *y = swap;
        }
        *x += s * rx;
        *y += s * ry;
        t /= 4;
    }
}

void IMooreCurve(TrnCell cells[1024]) {
    // The Hilbert curve of a quadrant runs from (0, 0) to (15, 0); each
    // quadrant takes a mirror of it that starts beside the last one's end.
    for (uint32_t d = 0; d < 1024; ++d) {
        uint32_t hx;
        uint32_t hy;
        IHilbertCell(16, d % 256, &hx, &hy);
        uint32_t x;
        uint32_t y;
        switch (d / 256) {
        case 0: // north-west, from (0, 15) to (15, 15)
            x = hx;
            y = 15 - hy;
            break;
        case 1: // north-east, from (16, 15) to (31, 15)
            x = 16 + hx;
            y = 15 - hy;
            break;
        case 2: // south-east, from (31, 16) to (16, 16)
            x = 31 - hx;
            y = 16 + hy;
            break;
        case 3: // south-west, from (15, 16) to (0, 16)
            x = 15 - hx;
            y = 16 + hy;
            break;
        default:
            FATAL("No valid case for switch variable 'quadrant'");
        }
        cells[d] = {(uint8_t)x, (uint8_t)y};
    }
}

} // namespace

const TrnTables& TrnGetTables() {
    return s_tables;
}

void TrnTableBuildTriangles() {
    s_triCells = (TrnCell(*)[3])MEM_ALLOC(sizeof(TrnCell[3]) * TRN_TRIANGLES);
    s_triCells[0][0] = {0, 0};
    s_triCells[0][1] = {32, 0};
    s_triCells[0][2] = {0, 32};
    s_triCells[1][0] = {32, 32};
    s_triCells[1][1] = {0, 32};
    s_triCells[1][2] = {32, 0};
    for (uint32_t t = 0; 2 * t + 3 < TRN_TRIANGLES; ++t) {
        const TrnCell a = s_triCells[t][0];
        const TrnCell l = s_triCells[t][1];
        const TrnCell r = s_triCells[t][2];
        const TrnCell m = IMid(l, r);
        const bool even = ITriLevel(t) % 2 == 0;
        TrnCell* const first = s_triCells[2 * t + 2];
        TrnCell* const second = s_triCells[2 * t + 3];
        const TrnCell mra[3] = {m, r, a};
        const TrnCell mal[3] = {m, a, l};
        memcpy(first, even ? mra : mal, sizeof(mra));
        memcpy(second, even ? mal : mra, sizeof(mra));
    }
    IHypotenuseIndex* const index = (IHypotenuseIndex*)MEM_ALLOC(sizeof(IHypotenuseIndex));
    for (uint32_t level = 0; ILevelFirst(level) < TRN_TRIANGLES; ++level) {
        IIndexLevel(level, index);
        for (uint32_t t = ILevelFirst(level); t < ILevelEnd(level); ++t) {
            const TrnCell* const v = s_triCells[t];
            s_tables.triOnBoundary[t] = IOnSide(v[0], v[1]) || IOnSide(v[1], v[2]) || IOnSide(v[2], v[0]);
            IBuildBase(t, *index);
            IBuildShape(t);
        }
    }
    MemFree(index);
    TrnTableBuildVertices();
}

void TrnTableBuildVertices() {
    ASSERT(s_triCells);
    const uint32_t none = 0xFFFFFFFF;
    for (uint32_t& id : s_tables.vertexId)
        id = none;
    const TrnCell corners[4] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}};
    uint32_t next = 0;
    for (const TrnCell& corner : corners) {
        s_tables.vertexCoord[next] = corner;
        s_tables.vertexId[corner.y * 33 + corner.x] = next++;
    }
    for (uint32_t t = 2; t < TRN_TRIANGLES; ++t) {
        const TrnCell* const v = s_triCells[t];
        uint32_t& id = s_tables.vertexId[v[0].y * 33 + v[0].x];
        if (id == none) {
            s_tables.vertexCoord[next] = v[0];
            id = next++;
        }
    }
    ASSERT(next == 33 * 33);
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t)
        for (uint32_t i = 0; i < 3; ++i)
            s_tables.triVerts[t][i] =
                (uint16_t)s_tables.vertexId[s_triCells[t][i].y * 33 + s_triCells[t][i].x];
    MemFree(s_triCells);
    s_triCells = nullptr;
}

void TrnTableBuildBoxes() {
    s_tables.boxSize[0] = 32;
    s_tables.boxOrigin[0] = {0, 0};
    s_tables.boxBitOffset[0] = 0;
    for (uint32_t p = 0; p < TRN_SPLIT_BOXES; ++p) {
        const uint32_t side = s_tables.boxSize[p] / 2u;
        const TrnCell origin = s_tables.boxOrigin[p];
        for (uint32_t k = 1; k <= 4; ++k) {
            const uint32_t child = 4 * p + k;
            s_tables.boxSize[child] = (uint8_t)side;
            s_tables.boxOrigin[child] = {(uint8_t)(origin.x + (k % 2 == 0 ? side : 0)),
                                         (uint8_t)(origin.y + (k >= 3 ? side : 0))};
            s_tables.boxBitOffset[child] = s_tables.boxBitOffset[p] + (k - 1) * 4 * side * side;
        }
    }
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        const TrnCell origin = s_tables.boxOrigin[b];
        const uint32_t size = s_tables.boxSize[b];
        uint8_t* const onEdge = s_tables.boxOnEdge[b];
        onEdge[DIRECTION_LEFT] = origin.x == 0;
        onEdge[DIRECTION_RIGHT] = origin.x + size == 32;
        onEdge[DIRECTION_UP] = origin.y == 0;
        onEdge[DIRECTION_DOWN] = origin.y + size == 32;
        s_tables.boxEdgeBits[b] = (uint8_t)(onEdge[0] | onEdge[1] << 1 | onEdge[2] << 2 | onEdge[3] << 3);
    }
    // The two triangles at the box's depth that tile it: the first along the
    // left side and the top or bottom, as the box lies in its parent.
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        const uint32_t level = 2 * IBoxDepth(b);
        const uint32_t first = (1u << (level + 1)) - 2;
        const uint32_t last = (1u << (level + 2)) - 2;
        const bool leftBottom = b != 0 && (b % 4 == 1 || b % 4 == 0);
        const uint8_t shapes[2] = {(uint8_t)(leftBottom ? 2 : 0), (uint8_t)(leftBottom ? 3 : 1)};
        const TrnCell origin = s_tables.boxOrigin[b];
        for (uint32_t i = 0; i < 2; ++i) {
            uint32_t found = TRN_TRIANGLES;
            for (uint32_t t = first; t < last && found == TRN_TRIANGLES; ++t)
                if (ISameCell(s_tables.triCorner[t], origin) && s_tables.triShape[t] == shapes[i])
                    found = t;
            ASSERT(found < TRN_TRIANGLES);
            s_tables.pathTri[b][i] = (uint16_t)found;
        }
    }
    TrnTableBuildNeighbors();
}

void TrnTableBuildNeighbors() {
    const int32_t steps[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        const int32_t size = s_tables.boxSize[b];
        for (uint32_t d = 0; d < DIRECTIONS; ++d) {
            // Across the chunk's side the box of the next chunk has the same
            // index: the place wraps.
            const uint32_t x = (uint32_t)(s_tables.boxOrigin[b].x + steps[d][0] * size + 32) % 32;
            const uint32_t y = (uint32_t)(s_tables.boxOrigin[b].y + steps[d][1] * size + 32) % 32;
            s_tables.boxNeighbor[b][d] = IBoxAt((uint32_t)size, x, y);
        }
    }
}

void TrnTableBuildLeafOrder() {
    TrnCell curve[1024];
    IMooreCurve(curve);
    uint16_t order[32][32];
    for (uint32_t d = 0; d < 1024; ++d)
        order[curve[d].y][curve[d].x] = (uint16_t)d;
    // A box's cells are one stretch of the curve: its children come in the
    // order of their first cells.
    memset(s_tables.childNext, 0, sizeof(s_tables.childNext));
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        uint32_t children[4];
        uint32_t starts[4];
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t child = 4 * b + 1 + k;
            uint32_t start = 1024;
            const TrnCell origin = s_tables.boxOrigin[child];
            const uint32_t size = s_tables.boxSize[child];
            for (uint32_t y = origin.y; y < origin.y + size; ++y)
                for (uint32_t x = origin.x; x < origin.x + size; ++x)
                    start = order[y][x] < start ? order[y][x] : start;
            children[k] = child;
            starts[k] = start;
        }
        for (uint32_t i = 1; i < 4; ++i)
            for (uint32_t j = i; j > 0 && starts[j] < starts[j - 1]; --j) {
                const uint32_t start = starts[j];
                starts[j] = starts[j - 1];
                starts[j - 1] = start;
                const uint32_t child = children[j];
                children[j] = children[j - 1];
                children[j - 1] = child;
            }
        s_tables.childStart[b] = (uint16_t)children[0];
        for (uint32_t i = 0; i < 3; ++i)
            s_tables.childNext[children[i]] = (uint16_t)children[i + 1];
    }
}

namespace {

struct ITableBuilder {
    ITableBuilder() {
        TrnTableBuildTriangles();
        TrnTableBuildBoxes();
        TrnTableBuildLeafOrder();
    }
};

const ITableBuilder s_tableBuilder;

} // namespace
