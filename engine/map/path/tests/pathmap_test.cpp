// The path map's surface: a state without planes, plane switches, locating
// against standing on the walkable area, prop planes and unknown planes,
// the tile map of a built plane, and the debug display's toggle.
#include "engine/map/path/pathint.h"

#include "base/rtl/core/handle.h"
#include "engine/map/map.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tests/support/testpathbuild.h"
#include "tools/mapgen/mapgenpath.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

const uint32_t kMapId[4] = {1, 2, 3, 4};

PathState* Import(const MapGenPath& path) {
    const MapGenBytes bytes = MapGenPathBlock(path);
    return PathDataBloat(kMapId, bytes.data(), (uint32_t)bytes.size(), nullptr);
}

} // namespace

TEST(PathMap, AStateWithoutPlanesFindsNothing) {
    const Coord2f starts[2] = {{10, 20}, {30, 40}};
    PathState* const path = PathMapCreate(kMapId, 2, starts);
    EXPECT_EQ(0u, PathGetPlaneCount(path));
    EXPECT_EQ(2u, path->staticData->startPoints.Count());
    const MapPoint point = {10, 20, 0, 0};
    EXPECT_FALSE(PathLocatePoint(path, point));
    EXPECT_FALSE(PathIsPointOnMap(path, {-100, -100, 100, 100}, point));
    MapPoint out[4];
    uint32_t count = 9;
    PathFindRoute(path, point, {50, 50, 0, 0}, 1000, 4, &count, out);
    EXPECT_EQ(0u, count);
    for (uint32_t prop : {0u, 1u, 77u})
        EXPECT_EQ(0u, PathGetPlaneForProp(path, prop, 0));
    // No planes: the debug display has nothing to show.
    PathToggleDebug(path, 0xFFFF0000);
    TArray<HGrModel> models;
    PathAddDebugModel(path, &models);
    EXPECT_EQ(0u, models.Count());
    PathMapDestroy(path);
}

TEST(PathMap, PlaneSwitchesAreABitNotACount) {
    PathState* const path = TestPathBuildRooms({{0, 0, 960, 960}});
    ASSERT_NE(nullptr, path);
    PathPlaneDisable(path, 0);
    PathPlaneDisable(path, 0);
    EXPECT_EQ(PATH_PLANE_DISABLED, path->planeFlags[0] & PATH_PLANE_DISABLED);
    PathPlaneEnable(path, 0);
    EXPECT_EQ(0u, path->planeFlags[0] & PATH_PLANE_DISABLED);
    PathMapDestroy(path);
}

// A point beside the walkable area is found near it, but no agent stands
// there; one in an obstacle circle stands nowhere either.
TEST(PathMap, NearTheWalkableAreaIsNotOnIt) {
    PathState* const path = TestPathBuildRooms({{0, 0, 960, 960}});
    ASSERT_NE(nullptr, path);
    const PathRect mapRect = {-3072, -3072, 3072, 3072};
    const MapPoint outside = {970, 500, 0, 0};
    EXPECT_TRUE(PathLocatePoint(path, outside));
    EXPECT_FALSE(PathIsPointOnMap(path, mapRect, outside));
    const MapPoint inside = {500, 500, 0, 0};
    EXPECT_TRUE(PathLocatePoint(path, inside));
    EXPECT_TRUE(PathIsPointOnMap(path, mapRect, inside));
    EXPECT_FALSE(PathLocatePoint(path, {1100, 500, 0, 0}));

    uint8_t placement[PATH_PLACEMENT_BYTES] = {};
    const float circle[3] = {500, 500, 40};
    memcpy(placement + 4, circle, 8);
    memcpy(placement + 40, &circle[2], 4);
    ASSERT_TRUE(IPathObstacleBuild(mapRect, 1, placement, &path->staticData->obstacles));
    EXPECT_FALSE(PathIsPointOnMap(path, mapRect, inside));
    EXPECT_TRUE(PathIsPointOnMap(path, mapRect, {700, 500, 0, 0}));
    PathMapDestroy(path);
}

TEST(PathMap, PropPlanesAndUnknownPlanes) {
    MapGenPath block;
    block.starts = {{0, 0}};
    block.planes = {MapGenPathRooms({{0, 0, 100, 100}}), MapGenPathRooms({{0, 0, 50, 50}}),
                    MapGenPathRooms({{0, 0, 60, 60}})};
    block.propPlanes = {0, 3, 3};
    PathState* const path = Import(block);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(1u, PathGetPlaneForProp(path, 3, 0));
    EXPECT_EQ(2u, PathGetPlaneForProp(path, 3, 1));
    EXPECT_EQ(0u, PathGetPlaneForProp(path, 3, 2)) << "a layer without a plane";
    EXPECT_EQ(0u, PathGetPlaneForProp(path, 4, 0));

    uint32_t prop = 0, layer = 0;
    PathGetProp(path, 2, &prop, &layer);
    EXPECT_EQ(3u, prop);
    EXPECT_EQ(1u, layer);
    PathGetProp(path, 0, &prop, &layer);
    EXPECT_EQ(0xFFFFFFFFu, prop);
    EXPECT_EQ(0xFFFFFFFFu, layer);

    // Planes come from agents and servers: an unknown one is told and
    // answered as no prop.
    CTestLogCapture log;
    prop = layer = 5;
    PathGetProp(path, 3, &prop, &layer);
    EXPECT_EQ(0xFFFFFFFFu, prop);
    EXPECT_EQ(0xFFFFFFFFu, layer);
    EXPECT_EQ(1u, log.CountLines("PathGetProp: Map=3 (guid=00000001-00000002-00000003-00000004)"));
    EXPECT_EQ(1u, log.CountLines("PathGetProp: mission=0 map=3"));
    PathMapDestroy(path);
}

// The tile map against rooms on the 96-unit lattice: a tile is cleared when
// its top-left corner lies in a room, its bottom edge left out; rooms that
// reach past the map's top and right edges clear only tiles of the map.
TEST(PathMap, TileMapOfABuiltPlane) {
    const std::vector<std::array<float, 4>> rooms = {
        {96, 192, 960, 672}, {384, 672, 672, 1248}, {1344, 96, 1728, 480}, {96, 1344, 480, 1728}};
    PathState* const path = TestPathBuildRooms(rooms);
    ASSERT_NE(nullptr, path);
    const float rect[4] = {0, 0, 1536, 1536};
    CTestCurrentMap current(rect);
    Coord2u dims;
    TArray<uint8_t> tiles;
    PathGetTileMap(path, &dims, &tiles);
    ASSERT_EQ(16u, dims.x);
    ASSERT_EQ(16u, dims.y);
    ASSERT_EQ(256u, tiles.Count());
    std::string expected, found;
    for (uint32_t r = 0; r < 16; ++r) {
        for (uint32_t c = 0; c < 16; ++c) {
            const float x = 96.0f * (float)c;
            const float y = 1536.0f - 96.0f * (float)r;
            bool covered = false;
            for (const auto& room : rooms)
                covered = covered || (room[0] <= x && x <= room[2] && room[1] < y && y <= room[3]);
            expected += covered ? '.' : '#';
            found += tiles[r * 16 + c] ? '#' : '.';
        }
        expected += '\n';
        found += '\n';
    }
    EXPECT_EQ(expected, found);
    PathMapDestroy(path);
}

TEST(PathMap, TogglingTheDebugDisplayTwiceLeavesNone) {
    grtest::InstallDriver();
    const HGrDevice device = grtest::CreateDevice();
    PathState* const path = TestPathBuildRooms({{0, 0, 960, 960}, {960, 300, 1500, 600}});
    ASSERT_NE(nullptr, path);
    const float rect[4] = {-3072, -3072, 3072, 3072};
    CTestCurrentMap current(rect);
    TArray<HGrModel> models;
    PathToggleDebug(path, 0xFF00FF00);
    PathAddDebugModel(path, &models);
    ASSERT_EQ(1u, models.Count());
    EXPECT_NE(nullptr, models[0]);
    PathToggleDebug(path, 0xFF00FF00);
    models.Clear();
    PathAddDebugModel(path, &models);
    EXPECT_EQ(0u, models.Count());
    // Destroyed while shown: the model goes with the state.
    PathToggleDebug(path, 0xFF00FF00);
    PathMapDestroy(path);
    HandleClose((HHandle)device);
}
