// The facade's terrain queries on the default map: each reaches the current
// map's terrain, and a prop's plane or a point off the terrain gets the
// answer the callers rely on.

#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/map/mapvis.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "engine/map/terrain/trnobj.h"
#include "tests/support/testarchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Every step that needs a device or the sound layer is left out.
bool SkipStep(void*, const char[], const float[], uint32_t) {
    return false;
}

// The visibility runs, with the whole window taken as in view.
bool VisibilityOnly(void*, const char step[], const float[], uint32_t) {
    return strcmp(step, "MapVisUpdate") == 0 || strcmp(step, "MapVisResetMasks") == 0;
}

class MapTerrainFacade : public testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("mapterrain");
        ASSERT_NE(nullptr, m_archive);
        IMapSetStepProc(SkipStep, nullptr);
        ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
        m_terrain = MapGetCurrent()->terrain;
        ASSERT_NE(nullptr, m_terrain);
        MapGetRect(m_rect);
    }
    void TearDown() override {
        MapUnload();
        IMapSetStepProc(nullptr, nullptr);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // Vertex (c, r) at (x0 + 96 c, y1 - 96 r).
    float* Height(uint32_t column, uint32_t row) {
        return TrnTileMapCell(m_terrain->mapMgr.heights, column, row);
    }

    HArchive m_archive = nullptr;
    CTerrain* m_terrain = nullptr;
    float m_rect[4] = {};
};

TEST_F(MapTerrainFacade, ConversionsReachTheTerrain) {
    TrnVertexRect rect;
    MapGetTerrainVertexRect(&rect);
    EXPECT_EQ(m_terrain->dims.x + 1, rect.x1);
    EXPECT_EQ(m_terrain->dims.y + 1, rect.y1);
    Coord2f size;
    MapGetElementSize(&size, 0);
    EXPECT_EQ(3072.0f, size.x);
    MapGetElementSize(&size, 1);
    EXPECT_EQ(96.0f, size.y);
    int32_t centre[2];
    int32_t count[2];
    const float x0 = m_rect[0];
    const float y1 = m_rect[3];
    ASSERT_TRUE(MapWorldToVertexRect({x0 + 950.0f, y1 - 1050.0f, x0 + 1050.0f, y1 - 950.0f}, 1, &rect, centre,
                                     count));
    EXPECT_EQ(10, centre[0]);
    EXPECT_EQ(10, centre[1]);
    EXPECT_EQ(3, count[0]);
    EXPECT_EQ(9u, rect.x0);
    EXPECT_EQ(12u, rect.x1);
    EXPECT_FALSE(
        MapWorldToVertexRect({x0 - 900.0f, y1, x0 - 800.0f, y1 + 100.0f}, 1, &rect, nullptr, nullptr));
}

TEST_F(MapTerrainFacade, SurfaceNormalUnderAPoint) {
    // A ridge rising to the east around column 20: the normal leans west.
    for (uint32_t row = 0; row <= m_terrain->dims.y; ++row)
        for (uint32_t column = 0; column <= m_terrain->dims.x; ++column)
            *Height(column, row) = -10.0f * (float)column;
    const float x = m_rect[0] + 96.0f * 20.0f + 10.0f;
    const float y = m_rect[3] - 96.0f * 20.0f - 30.0f;
    Coord3f normal;
    MapQueryTerrainGeometry({x, y, 0, 0}, 200.0f, &normal);
    EXPECT_NEAR(-20.0f / std::sqrt(20.0f * 20.0f + 192.0f * 192.0f), normal.x, 0.005f);
    EXPECT_NEAR(0.0f, normal.y, 1e-6f);
    MapQueryTerrainGeometry({x, y, 0, 0}, 10.0f, &normal);
    EXPECT_NEAR(-10.0f / std::sqrt(100.0f + 96.0f * 96.0f), normal.x, 1e-5f);
    // A prop's plane, and a point far off the map.
    MapQueryTerrainGeometry({x, y, 3, 0}, 200.0f, &normal);
    EXPECT_EQ(0.0f, normal.x);
    EXPECT_EQ(-1.0f, normal.z);
    MapQueryTerrainGeometry({-1e9f, 1e9f, 0, 0}, 500.0f, &normal);
    EXPECT_EQ(-1.0f, normal.z);
}

TEST_F(MapTerrainFacade, HeightAndTileRects) {
    *Height(5, 7) = -42.0f;
    *Height(6, 8) = -43.0f;
    *TrnTileMapCell(m_terrain->mapMgr.tileIds, 6, 7) = 3;
    float heights[6];
    ASSERT_TRUE(MapQueryTerrainRect({4, 7, 7, 9}, heights));
    const float expected[6] = {-100.0f, -42.0f, -100.0f, -100.0f, -100.0f, -43.0f};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], heights[i]) << i;
    uint8_t tiles[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(MapQueryTerrainTiles({4, 7, 7, 9}, tiles));
    EXPECT_EQ(3, tiles[2]);
    EXPECT_EQ(0, tiles[0]);
    // The last vertex column and row are the terrain's; one more is not.
    TrnVertexRect all;
    MapGetTerrainVertexRect(&all);
    EXPECT_TRUE(MapQueryTerrainRect({all.x1 - 1, all.y1 - 1, all.x1, all.y1}, heights));
    EXPECT_FALSE(MapQueryTerrainRect({all.x1 - 1, 0, all.x1 + 1, 1}, heights));
    EXPECT_FALSE(MapQueryTerrainTiles({0, all.y1, 1, all.y1 + 1}, tiles));
}

// The frame takes water from the visibility: the default map is smaller
// than the window, and rays looking down at its edge see water beyond it.
// The first frame, and the first after a render into a target, count
// everything as seen.
TEST_F(MapTerrainFacade, FramesDrawWaterWhereTheVisibilitySeesIt) {
    IMapSetStepProc(VisibilityOnly, nullptr);
    MapVisResetWindow();
    const float x = (m_rect[0] + m_rect[2]) / 2;
    const float y = (m_rect[1] + m_rect[3]) / 2;
    Coord3f dir;
    MapUpdate(0.1f, {x, y, -600.0f}, {x, y + 500.0f, -100.0f}, {0.0f, 0.0f, -1.0f}, &dir);
    EXPECT_TRUE(MapGetCurrent()->renderFlags & MAP_RENDER_OUTDOORS);
    const uint32_t* end = nullptr;
    for (const uint32_t* word = MapGetVisTiles(0, 0, &end); word != end; ++word)
        ASSERT_EQ(0xFFFFFFFFu, *word);
    MapUpdate(0.1f, {x, y, -600.0f}, {x, y + 500.0f, -100.0f}, {0.0f, 0.0f, -1.0f}, &dir);
    EXPECT_TRUE(MapGetCurrent()->renderFlags & MAP_RENDER_OUTDOORS);
    EXPECT_EQ(0u, MapGetVisTiles(0, 0, nullptr)[0]) << "the window's corner lies beyond the map";
    IMapSetStepProc(SkipStep, nullptr);
}

bool TerrainOnly(void*, const char step[], const float[], uint32_t) {
    return strcmp(step, "TrnUpdate") == 0;
}

// Frames build the chunks around the camera with their light maps; the
// default map's tile colour is the white substitute's.
TEST_F(MapTerrainFacade, FramesLightTheChunksAroundTheCamera) {
    uint32_t count = 0;
    const uint16_t* const colors = MapGetTerrainTileColors(&count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0xFFFF, colors[0]);
    EXPECT_EQ(nullptr, MapGetTerrainLightMap({0, 0}));

    IMapSetStepProc(TerrainOnly, nullptr);
    const float x = (m_rect[0] + m_rect[2]) / 2;
    const float y = (m_rect[1] + m_rect[3]) / 2;
    Coord3f dir;
    for (uint32_t frame = 0; frame < 500 && (frame == 0 || m_terrain->tasks.taskCount); ++frame)
        MapUpdate(0.1f, {x, y, -600.0f}, {x, y + 500.0f, -100.0f}, {0.0f, 0.0f, -1.0f}, &dir);
    IMapSetStepProc(SkipStep, nullptr);
    ASSERT_EQ(0u, m_terrain->tasks.taskCount);
    TrnDims vertex = {};
    ASSERT_TRUE(TrnWorldToVertex(m_terrain, {x, y}, &vertex));
    const HGrTexture lightMap = MapGetTerrainLightMap(vertex);
    ASSERT_NE(nullptr, lightMap);
    HandleClose((HHandle)lightMap);
}

// The default map's ground lies at -100.
TEST_F(MapTerrainFacade, RaysLinesAndSightMeetTheGround) {
    const float x = m_rect[0] + 1000.0f;
    const float y = m_rect[3] - 1000.0f;
    float distance = 5000.0f;
    ASSERT_TRUE(MapIntersectTerrain({x, y, -1000.0f}, {0.0f, 0.0f, 1.0f}, &distance));
    EXPECT_NEAR(900.0f, distance, 0.01f);
    distance = 5000.0f;
    EXPECT_FALSE(MapIntersectTerrain({x, y, -1000.0f}, {0.0f, 0.0f, -1.0f}, &distance));

    // Sight through the ground only when the caller asks for the terrain.
    const Coord3f above = {x, y, -200.0f};
    const Coord3f below = {x + 300.0f, y, 100.0f};
    distance = 1e6f;
    EXPECT_FALSE(MapLineOfSight(above, below, 0, &distance, 0.0f));
    ASSERT_TRUE(MapLineOfSight(above, below, MAP_SIGHT_TERRAIN, &distance, 0.0f));
    EXPECT_NEAR(std::sqrt(300.0f * 300.0f + 300.0f * 300.0f) / 3.0f, distance, 0.01f);
    EXPECT_FALSE(MapLineOfSight(above, above, MAP_SIGHT_TERRAIN, &distance, 0.0f));

    TArray<Coord3f> points;
    EXPECT_TRUE(MapQueryTerrainLine({x, y}, {x + 500.0f, y - 300.0f}, &points));
    // No chunk shows a mesh before the first update: the two ends.
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(x + 500.0f, points[1].x);
    EXPECT_FALSE(MapQueryTerrainLine({-1e7f, 0.0f}, {-1e7f, 50.0f}, &points));
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(0.0f, points[0].z);
}

} // namespace
