// World points and rects against the terrain's vertex grid.

#include "engine/map/terrain/trnobj.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 2 x 2 chunks over {0, 0, 6144, 6144}: 64 x 64 cells.
CTerrain* MakeTerrain() {
    // At 96 units a cell and 32 cells a chunk, 6144 units make 64 cells or 2 chunks a side. The
    // caller destroys the terrain.
    return TrnCreate({0.0f, 0.0f, 6144.0f, 6144.0f}, 0);
}

TEST(TrnConv, ElementSizesAndTheVertexRect) {
    Coord2f size;
    // Element 0 is a chunk, 32 cells of 96 units, and element 1 a single cell.
    TrnGetElementSize(&size, 0);
    EXPECT_EQ(3072.0f, size.x);
    EXPECT_EQ(3072.0f, size.y);
    TrnGetElementSize(&size, 1);
    EXPECT_EQ(96.0f, size.x);
    EXPECT_EQ(96.0f, size.y);
    CTerrain* const terrain = MakeTerrain();
    TrnVertexRect rect;
    TrnGetVertexRect(&rect, terrain);
    EXPECT_EQ(0u, rect.x0);
    EXPECT_EQ(0u, rect.y0);
    // The ends are exclusive: 64 cells have vertices 0 to 64 on a side.
    EXPECT_EQ(65u, rect.x1);
    EXPECT_EQ(65u, rect.y1);
    TrnDestroy(terrain);
}

TEST(TrnConv, WorldToVertexAllowsHalfACellOfMargin) {
    struct Case {
        Coord2f point;
        bool on;
        uint32_t x, y;
    };
    // A point goes to the nearest vertex, and rows count down from the top edge at 6144. So y =
    // 6000 is (6144 - 6000) / 96 = 1.5, row 2. The margin is 48 units: x = 6191 is 64.49 and lands
    // on column 64, while 6192 is 64.5 and would be column 65, off the grid. NaN must fail too and
    // not reach an integer conversion.
    const Case kCases[] = {
        {{-40.0f, 6000.0f}, true, 0, 2},
        {{-50.0f, 6000.0f}, false, 0, 0},
        {{6144.0f + 47.0f, 6144.0f}, true, 64, 0},
        {{6144.0f + 48.0f, 3000.0f}, false, 0, 0},
        {{1000.0f, 6144.0f + 47.0f}, true, 10, 0},
        {{1000.0f, -49.0f}, false, 0, 0},
        {{NAN, 100.0f}, false, 0, 0},
    };
    CTerrain* const terrain = MakeTerrain();
    for (const Case& c : kCases) {
        // No expected coordinate is 99, so a hit that leaves the output unwritten is noticed.
        TrnDims coord = {99, 99};
        EXPECT_EQ(c.on, TrnWorldToVertex(terrain, c.point, &coord)) << c.point.x << ", " << c.point.y;
        if (c.on) {
            EXPECT_EQ(c.x, coord.x) << c.point.x << ", " << c.point.y;
            EXPECT_EQ(c.y, coord.y) << c.point.x << ", " << c.point.y;
        }
    }
    TrnDestroy(terrain);
}

TEST(TrnConv, WorldRectSnapsItsCentreAndKeepsItsSize) {
    CTerrain* const terrain = MakeTerrain();
    TrnVertexRect rect;
    int32_t centre[2];
    int32_t size[2];
    ASSERT_TRUE(
        TrnWorldRectToVertexRect(terrain, {950.0f, 950.0f, 1050.0f, 1050.0f}, 1, &rect, centre, size));
    // The centre (1000, 1000) snaps to (960, 960): vertex column 10, row
    // (6144 - 960) / 96 = 54.
    EXPECT_EQ(10, centre[0]);
    EXPECT_EQ(54, centre[1]);
    EXPECT_EQ(3, size[0]);
    EXPECT_EQ(3, size[1]);
    // Three vertices centred on column 10 are 9 to 11, with 12 as the exclusive end; the rows are
    // likewise 53 to 55.
    EXPECT_EQ(9u, rect.x0);
    EXPECT_EQ(12u, rect.x1);
    EXPECT_EQ(53u, rect.y0);
    EXPECT_EQ(56u, rect.y1);
    // Outputs not asked for.
    EXPECT_TRUE(
        TrnWorldRectToVertexRect(terrain, {950.0f, 950.0f, 1050.0f, 1050.0f}, 1, &rect, nullptr, nullptr));
    TrnDestroy(terrain);
}

TEST(TrnConv, AlignmentWidensWithinTheDims) {
    CTerrain* const terrain = MakeTerrain();
    TrnVertexRect rect;
    // Columns 5 .. 9 (x1 10) and rows likewise: centre 7 * 96, half width
    // 2 * 96.
    const float lo = 5 * 96.0f;
    const float hi = 9 * 96.0f;
    ASSERT_TRUE(
        TrnWorldRectToVertexRect(terrain, {lo, 6144.0f - hi, hi, 6144.0f - lo}, 1, &rect, nullptr, nullptr));
    EXPECT_EQ(5u, rect.x0);
    EXPECT_EQ(10u, rect.x1);
    EXPECT_EQ(5u, rect.y0);
    EXPECT_EQ(10u, rect.y1);
    ASSERT_TRUE(
        TrnWorldRectToVertexRect(terrain, {lo, 6144.0f - hi, hi, 6144.0f - lo}, 4, &rect, nullptr, nullptr));
    // The start rounds down and the end up to multiples of 4: 5 becomes 4 and 10 becomes 12.
    EXPECT_EQ(4u, rect.x0);
    EXPECT_EQ(12u, rect.x1);
    EXPECT_EQ(4u, rect.y0);
    EXPECT_EQ(12u, rect.y1);
    // Near the far corner the aligned ends stop at the dims.
    ASSERT_TRUE(
        TrnWorldRectToVertexRect(terrain, {6000.0f, 0.0f, 6144.0f, 100.0f}, 8, &rect, nullptr, nullptr));
    // The end is held to the 64 cells, not the 65 vertices, and the start still falls on a
    // multiple of 8.
    EXPECT_EQ(64u, rect.x1);
    EXPECT_EQ(64u, rect.y1);
    EXPECT_EQ(56u, rect.x0);
    TrnDestroy(terrain);
}

TEST(TrnConv, RectsOffTheTerrainHaveNoVertex) {
    CTerrain* const terrain = MakeTerrain();
    // Left of the terrain, above it, not a number, without end, and so far out that the vertex
    // number, about 1e10, does not fit the int32_t outputs.
    const TrnRect kRects[] = {
        {-1000.0f, 100.0f, -500.0f, 200.0f}, {100.0f, 7000.0f, 200.0f, 8000.0f}, {NAN, 0.0f, 100.0f, 100.0f},
        {0.0f, 0.0f, INFINITY, 100.0f},      {1e12f, 0.0f, 2e12f, 100.0f},
    };
    for (const TrnRect& world : kRects) {
        // Starts nonzero, so the 0 below shows that a failed call writes an empty rect.
        TrnVertexRect rect = {1, 1, 1, 1};
        int32_t centre[2];
        int32_t size[2];
        EXPECT_FALSE(TrnWorldRectToVertexRect(terrain, world, 2, &rect, centre, size)) << world.x0;
        EXPECT_EQ(0u, rect.x1) << world.x0;
    }
    TrnDestroy(terrain);
}

TEST(TrnConvDeathTest, Preconditions) {
    Coord2f size;
    EXPECT_DEATH(TrnGetElementSize(&size, 2), "No valid case for switch variable 'element'");
    CTerrain* const terrain = MakeTerrain();
    TrnVertexRect rect;
    EXPECT_DEATH(TrnWorldRectToVertexRect(terrain, {10.0f, 0.0f, 0.0f, 10.0f}, 1, &rect, nullptr, nullptr),
                 "worldRect.x1 >= worldRect.x0");
    // 3 has two bits set; an alignment has to be a power of two.
    EXPECT_DEATH(TrnWorldRectToVertexRect(terrain, {0.0f, 0.0f, 10.0f, 10.0f}, 3, &rect, nullptr, nullptr),
                 "MathBitCount\\(alignment\\) == 1");
    // The vertex rect is required, unlike the centre and the size, which may be null.
    EXPECT_DEATH(TrnWorldRectToVertexRect(terrain, {0.0f, 0.0f, 10.0f, 10.0f}, 1, nullptr, nullptr, nullptr),
                 "vertexRect");
    TrnDestroy(terrain);
}

// Without a light map yet a chunk is never dark; off the terrain neither.
TEST(TrnConv, LightMapSampleWithoutLightMaps) {
    CTerrain* const terrain = MakeTerrain();
    EXPECT_FALSE(TrnSampleLightMap(terrain, {100.0f, 100.0f}));
    EXPECT_FALSE(TrnSampleLightMap(terrain, {-100.0f, 100.0f}));
    // The far edge itself already counts as outside: 6144 / 3072 is chunk 2, and the chunks are 0
    // and 1.
    EXPECT_FALSE(TrnSampleLightMap(terrain, {6144.0f, 100.0f}));
    // Starts at -1 to show that the level is written even when there is no light map to return.
    int32_t level = -1;
    EXPECT_EQ(nullptr, TrnGetLightMap(terrain, {40, 3}, &level));
    EXPECT_EQ(0, level);
    TrnDestroy(terrain);
}

} // namespace
