// The level-of-detail tables against their definitions worked out another
// way (slow geometry on quarter cells), and the box records and chains built
// on them.

#include "engine/map/terrain/trnobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Holds either whole cells or quarter-cell lattice units, so two points may be compared or
// combined only when both are in the same unit. Signed, because the cross products below subtract
// coordinates.
struct Point {
    int x;
    int y;
};

// Level L holds the triangles whose t + 2 lies from 2^(L+1) up to, but not including, 2^(L+2): 0
// and 1 are level 0, 2 to 5 level 1, 6 to 13 level 2. For t = 6 the shifts of 8 give 2, 1, then 0,
// so the loop stops at 2.
uint32_t Level(uint32_t t) {
    uint32_t level = 0;
    while ((t + 2) >> (level + 2))
        ++level;
    return level;
}

Point Vertex(uint32_t id) {
    const TrnCell cell = TrnGetTables().vertexCoord[id];
    return {cell.x, cell.y};
}

// Twice the signed area of the triangle o, a, b. The sign tells on which side of the line from o
// to a the point b lies; zero means on the line.
long Cross(Point o, Point a, Point b) {
    return (long)(a.x - o.x) * (b.y - o.y) - (long)(a.y - o.y) * (b.x - o.x);
}

// Points of a quarter-cell lattice (coordinates times 4) over a box of 32
// cells, one bit each.
constexpr int LATTICE = 129;
using Lattice = std::bitset<LATTICE * LATTICE>;

// A point outside the box fails the running test but is not set, since its index could alias a
// point of another row or run past the bitset.
void Mark(Lattice* points, int x, int y) {
    if (x < 0 || x >= LATTICE || y < 0 || y >= LATTICE) {
        ADD_FAILURE() << "point " << x << "," << y << " outside the box";
        return;
    }
    points->set((size_t)(y * LATTICE + x));
}

// The lattice points inside or on the triangle of vertices given in cells;
// only its bounding box is scanned.
Lattice Inside(Point a, Point b, Point c) {
    // Quarter cells give small triangles an interior to compare: with legs of one cell a triangle
    // covers 15 lattice points, three of them strictly inside, where whole cells would show its
    // corners alone.
    Lattice points;
    const Point p[3] = {{a.x * 4, a.y * 4}, {b.x * 4, b.y * 4}, {c.x * 4, c.y * 4}};
    const int x0 = std::min({p[0].x, p[1].x, p[2].x});
    const int x1 = std::max({p[0].x, p[1].x, p[2].x});
    const int y0 = std::min({p[0].y, p[1].y, p[2].y});
    const int y1 = std::max({p[0].y, p[1].y, p[2].y});
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const Point q = {x, y};
            const long d0 = Cross(p[0], p[1], q);
            const long d1 = Cross(p[1], p[2], q);
            const long d2 = Cross(p[2], p[0], q);
            // Both sign patterns are accepted because the vertices may run either way round. Zero
            // counts as inside, so edges belong to the triangle, as they do in ByShape.
            if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0))
                Mark(&points, x, y);
        }
    }
    return points;
}

// Draws the same triangle from its table description instead of its vertices: a square box at
// corner, cut by its diagonals. u and v run from that corner in quarter cells, v southwards.
// Shapes 0 to 3 are the halves north-west, south-east, south-west and north-east; 4 to 7 are the
// quarters west, north, east and south.
Lattice ByShape(const TrnCell& corner, int size, int shape) {
    Lattice points;
    const int l = size * 4;
    for (int v = 0; v <= l; ++v) {
        for (int u = 0; u <= l; ++u) {
            bool in = false;
            switch (shape) {
            case 0:
                in = u + v <= l;
                break;
            case 1:
                in = u + v >= l;
                break;
            case 2:
                in = u <= v;
                break;
            case 3:
                in = u >= v;
                break;
            case 4:
                in = u + v <= l && u <= v;
                break;
            case 5:
                in = u + v <= l && u >= v;
                break;
            case 6:
                in = u + v >= l && u >= v;
                break;
            case 7:
                in = u + v >= l && u <= v;
                break;
            default:
                ADD_FAILURE() << shape;
            }
            if (in)
                Mark(&points, corner.x * 4 + u, corner.y * 4 + v);
        }
    }
    return points;
}

TEST(TrnTables, TrianglesTileTheirParentsAsRightIsoscelesHalves) {
    const TrnTables& tables = TrnGetTables();
    // Triangles 0 and 1 are halves of the whole box and each other's base. Triangles 2 to 5 are
    // its west, north, east and south quarters, with the hypotenuse on a box side, so west pairs
    // with east (2 and 4) and north with south (3 and 5).
    const uint16_t expectedBase[6] = {1, 0, 4, 5, 2, 3};
    const uint8_t expectedShape[6] = {0, 1, 4, 5, 6, 7};
    for (uint32_t t = 0; t < 6; ++t) {
        EXPECT_EQ(tables.triBase[t], expectedBase[t]) << t;
        EXPECT_EQ(tables.triShape[t], expectedShape[t]) << t;
        EXPECT_EQ(tables.triSize[t], 32) << t;
    }
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t) {
        const Point a = Vertex(tables.triVerts[t][0]);
        const Point l = Vertex(tables.triVerts[t][1]);
        const Point r = Vertex(tables.triVerts[t][2]);
        // Right angle at a, legs of equal length.
        ASSERT_EQ((l.x - a.x) * (r.x - a.x) + (l.y - a.y) * (r.y - a.y), 0) << t;
        ASSERT_EQ((l.x - a.x) * (l.x - a.x) + (l.y - a.y) * (l.y - a.y),
                  (r.x - a.x) * (r.x - a.x) + (r.y - a.y) * (r.y - a.y))
            << t;
        const Lattice inside = Inside(a, l, r);
        // Two levels share a size, since halves and quarters are both measured by the box they are
        // cut from: levels 0 and 1 give 32, levels 2 and 3 give 16.
        ASSERT_EQ(tables.triSize[t], 32 >> (Level(t) / 2)) << t;
        ASSERT_EQ(ByShape(tables.triCorner[t], tables.triSize[t], tables.triShape[t]), inside) << t;
        if (t >= 2) {
            // The parent's hypotenuse midpoint is the child's right angle.
            const uint32_t parent = t / 2 - 1;
            const Point pl = Vertex(tables.triVerts[parent][1]);
            const Point pr = Vertex(tables.triVerts[parent][2]);
            // Doubling the child's coordinate avoids a division that would round an odd sum and
            // hide a midpoint off the cell grid.
            ASSERT_EQ(a.x * 2, pl.x + pr.x) << t;
            ASSERT_EQ(a.y * 2, pl.y + pr.y) << t;
        }
        // The children of t are 2t + 2 and 2t + 3, the inverse of the parent formula above; the
        // last level has none. Both children include the edge they share, so their union is
        // compared and not the sum of their points.
        if (2 * t + 3 < TRN_TRIANGLES) {
            Lattice children =
                Inside(Vertex(tables.triVerts[2 * t + 2][0]), Vertex(tables.triVerts[2 * t + 2][1]),
                       Vertex(tables.triVerts[2 * t + 2][2]));
            const Lattice second =
                Inside(Vertex(tables.triVerts[2 * t + 3][0]), Vertex(tables.triVerts[2 * t + 3][1]),
                       Vertex(tables.triVerts[2 * t + 3][2]));
            children |= second;
            ASSERT_EQ(children, inside) << t;
        }
        // The base neighbour shares the hypotenuse, across the box's side
        // in the next box when it lies on one.
        const uint32_t base = tables.triBase[t];
        ASSERT_NE(base, t);
        ASSERT_EQ(Level(base), Level(t)) << t;
        const Point bl = Vertex(tables.triVerts[base][1]);
        const Point br = Vertex(tables.triVerts[base][2]);
        // A hypotenuse on the box's side is moved to the opposite side before comparing. Triangle
        // 2 has its own from (0,32) to (0,0); moved to x = 32 it matches that of its base,
        // triangle 4.
        Point sl = l;
        Point sr = r;
        if (l.x == r.x && (l.x == 0 || l.x == 32))
            sl.x = sr.x = 32 - l.x;
        else if (l.y == r.y && (l.y == 0 || l.y == 32))
            sl.y = sr.y = 32 - l.y;
        // The neighbour may list the ends of the hypotenuse in the opposite order, so both orders
        // count as a match.
        const bool same = (bl.x == sl.x && bl.y == sl.y && br.x == sr.x && br.y == sr.y) ||
                          (bl.x == sr.x && bl.y == sr.y && br.x == sl.x && br.y == sl.y);
        ASSERT_TRUE(same) << t;
        // A whole edge, leg or hypotenuse, must lie along a side of the box; touching it with a
        // single vertex is not enough.
        const bool onSide = [&] {
            const Point v[3] = {a, l, r};
            for (int i = 0; i < 3; ++i) {
                const Point p = v[i];
                const Point q = v[(i + 1) % 3];
                if ((p.x == q.x && (p.x == 0 || p.x == 32)) || (p.y == q.y && (p.y == 0 || p.y == 32)))
                    return true;
            }
            return false;
        }();
        ASSERT_EQ(tables.triOnBoundary[t] != 0, onSide) << t;
    }
    // Triangle 2 is the west quarter, and its hypotenuse midpoint (0,16) splits it: triangle 6 is
    // the north-west half of the 16-cell box at (0,16), triangle 7 the south-west half of the one
    // above.
    EXPECT_EQ(tables.triCorner[6].x, 0);
    EXPECT_EQ(tables.triCorner[6].y, 16);
    EXPECT_EQ(tables.triShape[6], 0);
    EXPECT_EQ(tables.triShape[7], 2);
}

TEST(TrnTables, VertexIdsGrowWithTheLevel) {
    const TrnTables& tables = TrnGetTables();
    // The four corners come first, then the centre, then the midpoints of the four sides, then the
    // centres of the 16-cell boxes.
    const Point expected[11] = {{0, 32}, {0, 0},   {32, 0},  {32, 32}, {16, 16}, {0, 16},
                                {16, 0}, {32, 16}, {16, 32}, {8, 24},  {8, 8}};
    for (uint32_t id = 0; id < 11; ++id) {
        EXPECT_EQ(Vertex(id).x, expected[id].x) << id;
        EXPECT_EQ(Vertex(id).y, expected[id].y) << id;
    }
    // vertexId is the inverse of vertexCoord, stored row by row with 33 vertices to a row.
    for (uint32_t id = 0; id < 33 * 33; ++id) {
        const Point p = Vertex(id);
        ASSERT_EQ(tables.vertexId[p.y * 33 + p.x], id);
    }
    // The vertices of the triangles down to any level are a prefix of ids.
    std::set<uint32_t> used;
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t) {
        for (uint32_t i = 0; i < 3; ++i)
            used.insert(tables.triVerts[t][i]);
        // True at the last triangle of a level: t = 1, 5, 13 and so on. The ids seen so far have
        // no gap when the greatest plus one equals their number: 4 ids after level 0, 5 after
        // level 1, 9 after level 2.
        if (t + 3 == (4u << Level(t))) {
            ASSERT_EQ(*used.rbegin() + 1, used.size()) << t;
        }
    }
    EXPECT_EQ(used.size(), 33u * 33u);
}

TEST(TrnTables, BoxesAndTheirNeighbours) {
    const TrnTables& tables = TrnGetTables();
    // A range of box ids, last excluded, and the side of its boxes in cells. Inside this test the
    // name hides the function Level.
    struct Level {
        uint32_t first;
        uint32_t last;
        uint32_t size;
    };
    const Level levels[] = {{0, 1, 32}, {1, 5, 16}, {5, 21, 8}, {21, 85, 4}, {85, 341, 2}, {341, 1365, 1}};
    for (const Level& level : levels)
        for (uint32_t b = level.first; b < level.last; ++b)
            ASSERT_EQ(tables.boxSize[b], level.size) << b;
    EXPECT_EQ(tables.boxEdgeBits[0], 15);
    // Children: north-west, north-east, south-west, south-east.
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        // Box b has the children 4b + 1 to 4b + 4, each of half its side.
        const uint32_t side = tables.boxSize[b] / 2u;
        for (uint32_t k = 1; k <= 4; ++k) {
            const uint32_t child = 4 * b + k;
            EXPECT_EQ(tables.boxOrigin[child].x, tables.boxOrigin[b].x + (k == 2 || k == 4 ? side : 0));
            EXPECT_EQ(tables.boxOrigin[child].y, tables.boxOrigin[b].y + (k >= 3 ? side : 0));
            // A child's bit range lies within its parent's, and siblings follow one another at 4
            // bits per cell. Under the root side is 16, so the step is 4 * 16 * 16 = 1024 and box
            // 4 starts at 3072.
            EXPECT_EQ(tables.boxBitOffset[child], tables.boxBitOffset[b] + (k - 1) * 4 * side * side);
        }
    }
    EXPECT_EQ(tables.boxBitOffset[1], 0u);
    EXPECT_EQ(tables.boxBitOffset[4], 3u * 1024u);
    // West, east, north, south. Opposite directions differ in the lowest bit, which is why d ^ 1
    // below leads back from a neighbour.
    const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        const int size = tables.boxSize[b];
        const TrnCell o = tables.boxOrigin[b];
        const bool edges[4] = {o.x == 0, o.x + size == 32, o.y == 0, o.y + size == 32};
        uint8_t bits = 0;
        for (uint32_t d = 0; d < 4; ++d) {
            EXPECT_EQ(tables.boxOnEdge[b][d] != 0, edges[d]) << b;
            bits |= (uint8_t)(edges[d] << d);
            const uint32_t n = tables.boxNeighbor[b][d];
            ASSERT_EQ(tables.boxSize[n], size) << b;
            // Across the chunk's side the neighbour is the same box of the
            // next chunk.
            ASSERT_EQ(tables.boxOrigin[n].x, (o.x + steps[d][0] * size + 32) % 32) << b << " " << d;
            // Adding 32 keeps the left operand of % from going negative: a 16-cell box at y = 0
            // has its northern neighbour at (0 - 16 + 32) % 32 = 16. The root comes out as its own
            // neighbour.
            ASSERT_EQ(tables.boxOrigin[n].y, (o.y + steps[d][1] * size + 32) % 32) << b << " " << d;
            ASSERT_EQ(tables.boxNeighbor[n][d ^ 1], b);
        }
        EXPECT_EQ(tables.boxEdgeBits[b], bits) << b;
    }
    EXPECT_EQ(tables.pathTri[0][0], 0);
    EXPECT_EQ(tables.pathTri[0][1], 1);
    // Both path triangles of a box are cut from exactly that box: same side, same corner.
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b) {
        const TrnCell o = tables.boxOrigin[b];
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t t = tables.pathTri[b][i];
            EXPECT_EQ(tables.triSize[t], tables.boxSize[b]) << b;
            EXPECT_EQ(tables.triCorner[t].x, o.x) << b;
            EXPECT_EQ(tables.triCorner[t].y, o.y) << b;
        }
    }
}

// The vector is sized from the chain's count before the values are written into it, so the leaves
// must have been built first; otherwise the list is out of date or empty.
std::vector<uint16_t> Leaves(const CChunkBoxes& boxes) {
    std::vector<uint16_t> values(boxes.m_chain.m_count);
    ChainGetValues(boxes.m_chain, values.data());
    return values;
}

TEST(TrnBoxes, FullSelectionFollowsTheMooreCurve) {
    const TrnTables& tables = TrnGetTables();
    TrnChainBuffer buffer;
    TrnChainBufferInit(&buffer);
    CChunkBoxes boxes;
    ChunkBoxesInit(&boxes, &buffer);
    ChunkBoxesBuildLeaves(&boxes);
    // With nothing split the root is the single leaf.
    EXPECT_EQ(Leaves(boxes), std::vector<uint16_t>{0});
    ChunkBoxesSetFull(&boxes);
    EXPECT_EQ(boxes.m_checksum, -1);
    ChunkBoxesBuildLeaves(&boxes);
    const std::vector<uint16_t> leaves = Leaves(boxes);
    ASSERT_EQ(leaves.size(), 1024u);
    std::set<uint16_t> distinct(leaves.begin(), leaves.end());
    EXPECT_EQ(distinct.size(), 1024u);
    // The ids of one-cell boxes start at 1 + 4 + 16 + 64 + 256 = 341. With 1024 distinct values
    // from there on, each one-cell box appears once.
    EXPECT_EQ(*distinct.begin(), 341);
    EXPECT_EQ(tables.boxOrigin[leaves.front()].x, 0);
    // The curve starts at (0,15) and ends at (0,16), two touching cells, so it closes into a loop.
    EXPECT_EQ(tables.boxOrigin[leaves.front()].y, 15);
    EXPECT_EQ(tables.boxOrigin[leaves.back()].x, 0);
    EXPECT_EQ(tables.boxOrigin[leaves.back()].y, 16);
    for (size_t i = 1; i < leaves.size(); ++i) {
        const TrnCell a = tables.boxOrigin[leaves[i - 1]];
        const TrnCell b = tables.boxOrigin[leaves[i]];
        // Neighbours in the list must share a side: one step in x or in y, no diagonal and no
        // jump.
        ASSERT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1) << i;
    }
    // The quadrants in order: north-west, north-east, south-east, south-west.
    EXPECT_LT(tables.boxOrigin[leaves[255]].x, 16);
    // Each quadrant takes 256 consecutive leaves, so the quadrants change at indices 256, 512 and
    // 768; the first and second of these changes are checked here.
    EXPECT_GE(tables.boxOrigin[leaves[256]].x, 16);
    EXPECT_LT(tables.boxOrigin[leaves[511]].y, 16);
    EXPECT_GE(tables.boxOrigin[leaves[512]].y, 16);
    ChunkBoxesFree(&boxes);
}

TEST(TrnBoxes, SplitsCountLeavesAndSignTheSelection) {
    TrnChainBuffer buffer;
    TrnChainBufferInit(&buffer);
    CChunkBoxes boxes;
    ChunkBoxesInit(&boxes, &buffer);
    // The order matters: box 1 exists only once the root is split. A split replaces one leaf by
    // four, so the count goes 1, 4, 7.
    ChunkBoxesSplit(&boxes, 0);
    ChunkBoxesSplit(&boxes, 1);
    EXPECT_EQ(boxes.m_leafCount, 7);
    EXPECT_EQ(boxes.m_checksum, 4 + 65542);
    EXPECT_TRUE(ChunkBoxesIsSplit(boxes, 1));
    EXPECT_FALSE(ChunkBoxesIsSplit(boxes, 2));
    EXPECT_EQ(ChunkBoxesFindLeaf(boxes, 5), 5u);
    // A box below the selection resolves to the leaf that covers it. Box 21 is a child of leaf 5;
    // box 37 has parent 9, whose parent is leaf 2; box 18 is a child of leaf 4.
    EXPECT_EQ(ChunkBoxesFindLeaf(boxes, 4 * 5 + 1), 5u);
    EXPECT_EQ(ChunkBoxesFindLeaf(boxes, 4 * 9 + 1), 2u);
    EXPECT_EQ(ChunkBoxesFindLeaf(boxes, 4 * 4 + 2), 4u);
    ChunkBoxesBuildLeaves(&boxes);
    const std::vector<uint16_t> leaves = Leaves(boxes);
    EXPECT_EQ(leaves.size(), 7u);
    // Compared as a set, because the chain follows the curve and not the ids. Box 1 is missing,
    // being replaced by 5 to 8.
    EXPECT_EQ(std::set<uint16_t>(leaves.begin(), leaves.end()), (std::set<uint16_t>{2, 3, 4, 5, 6, 7, 8}));

    CChunkBoxes copy;
    ChunkBoxesInit(&copy, &buffer);
    ChunkBoxesCopy(&copy, &boxes);
    EXPECT_EQ(copy.m_leafCount, 7);
    EXPECT_EQ(copy.m_checksum, boxes.m_checksum);
    EXPECT_EQ(Leaves(copy), leaves);
    // The copy takes the leaf chain over: the source keeps its selection but its chain is empty,
    // so its leaves must be built again before they are read.
    EXPECT_EQ(boxes.m_chain.m_count, 0u);
    ChunkBoxesReset(&boxes);
    EXPECT_EQ(boxes.m_leafCount, 1);
    EXPECT_FALSE(ChunkBoxesIsSplit(boxes, 0));
    ChunkBoxesFree(&copy);
    ChunkBoxesFree(&boxes);
}

TEST(TrnBoxesDeathTest, OnlyExistingBoxesSplit) {
    TrnChainBuffer buffer;
    TrnChainBufferInit(&buffer);
    CChunkBoxes boxes;
    ChunkBoxesInit(&boxes, &buffer);
    // Only the root exists after the init, so box 1 cannot be split yet. The death test runs the
    // statement in a child process, and boxes here stays as it was.
    EXPECT_DEATH(ChunkBoxesSplit(&boxes, 1), "m_boxMap\\[offset\\] & mask");
    EXPECT_DEATH(ChunkBoxesCopy(&boxes, &boxes), "rhs != boxes");
    ChunkBoxesFree(&boxes);
}

TEST(TrnChains, BlocksHoldSixteenValuesPastTheFourInline) {
    struct Case {
        uint32_t values;
        uint32_t blocks;
    };
    // Four values fit in the chain itself, and the rest take blocks of sixteen: 20 - 4 = 16 fills
    // one block, 21 - 4 = 17 needs a second.
    const Case kCases[] = {{4, 0}, {5, 1}, {20, 1}, {21, 2}};
    for (const Case& c : kCases) {
        TrnChainBuffer buffer;
        TrnChainBufferInit(&buffer);
        CChunkBoxes boxes;
        ChunkBoxesInit(&boxes, &buffer);
        CChunkChain* const chain = &boxes.m_chain;
        // The chain is put together by hand, with storage but no values. An m_first of 0 stands
        // for no block.
        chain->m_first = c.values > 4 ? ChainBufferAlloc(&buffer, c.values - 4) : 0;
        chain->m_count = (uint16_t)c.values;
        // The buffer counts one block before anything is allocated, hence the 1 +.
        EXPECT_EQ(buffer.blocks.Count(), 1 + c.blocks) << c.values;
        ChainFree(chain);
        // Freed blocks serve the next chain before the buffer grows.
        EXPECT_EQ(ChainBufferAlloc(&buffer, 16 * c.blocks) != 0, c.blocks != 0);
        EXPECT_EQ(buffer.blocks.Count(), 1 + c.blocks) << c.values;
        ChunkBoxesFree(&boxes);
    }
}

} // namespace
