// The facade's path rows over a built path map: straight routes, routes
// round a corner, walks, symmetric distances, walkability and obstacles,
// and the path overlay's toggle.

#include "engine/map/mapdataint.h"

#include "base/rtl/core/handle.h"
#include "engine/map/map.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pe.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testpathbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An L of two rooms: a hall along the bottom and a corridor up its left.
const std::vector<std::array<float, 4>> kRooms = {{0, 0, 960, 480}, {0, 480, 480, 1440}};
const float kRect[4] = {-3072, -3072, 3072, 3072};

class MapPathFacade : public testing::Test {
protected:
    void SetUp() override {
        m_current = std::make_unique<CTestCurrentMap>(kRect);
        MapData* const map = MapGetCurrent();
        PathMapDestroy(map->path);
        map->path = TestPathBuildRooms(kRooms);
        ASSERT_NE(nullptr, map->path);
    }

    std::vector<MapPoint> FindPath(const MapPoint& start, const MapPoint& goal, float maxDistance = 10000) {
        MapPoint points[16];
        uint32_t count = 99;
        MapFindPath(start, goal, maxDistance, 16, &count, points);
        return std::vector<MapPoint>(points, points + count);
    }

    std::unique_ptr<CTestCurrentMap> m_current;
};

void ExpectPoint(const MapPoint& expected, const MapPoint& found) {
    EXPECT_EQ(expected.x, found.x);
    EXPECT_EQ(expected.y, found.y);
    EXPECT_EQ(expected.plane, found.plane);
}

} // namespace

TEST_F(MapPathFacade, RoutesAreStraightWhereTheyCanBe) {
    const MapPoint goal = {800, 300, 0, 0};
    const std::vector<MapPoint> same = FindPath(goal, goal);
    ASSERT_EQ(1u, same.size());
    ExpectPoint(goal, same[0]);

    const std::vector<MapPoint> straight = FindPath({100, 100, 0, 0}, goal);
    ASSERT_EQ(1u, straight.size());
    ExpectPoint(goal, straight[0]);

    // Round the corner: the walk meets the wall, and the route ends on the
    // goal.
    const MapPoint far = {200, 1300, 0, 0};
    const std::vector<MapPoint> around = FindPath({900, 100, 0, 0}, far);
    ASSERT_GE(around.size(), 2u);
    ExpectPoint(far, around.back());
    EXPECT_LE(around[0].x, 480.5f);
}

TEST_F(MapPathFacade, WalksStopAtWalls) {
    MapPoint points[8];
    uint32_t count = 0;
    MapWalk({100, 100, 0, 0}, {2000, 0}, PATH_WALK_STOP, 8, &count, points);
    ASSERT_GE(count, 1u);
    EXPECT_GT(points[count - 1].x, 900.0f);
    EXPECT_LE(points[count - 1].x, 960.0f);
    MapWalk({100, 100, 0, 0}, {0, 0}, PATH_WALK_STOP, 8, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(100.0f, points[0].x);
}

TEST_F(MapPathFacade, DistancesAreSymmetric) {
    const MapPoint a = {900, 100, 0, 0};
    const MapPoint b = {200, 1300, 0, 0};
    const float ab = MapGetPathDistance(a, b, 5000, false);
    EXPECT_EQ(ab, MapGetPathDistance(b, a, 5000, false));
    EXPECT_GT(ab, std::hypot(700.0f, 1200.0f) + 1.0f) << "the way bends round the corner";
    EXPECT_LT(ab, 5000.0f);
    // Within a unit: straight, without a search.
    EXPECT_NEAR(0.5f, MapGetPathDistance(a, {900.3f, 100.4f, 0, 0}, 5000, false), 1e-4f);
    EXPECT_FLOAT_EQ(std::hypot(700.0f, 1200.0f), MapGetPathDistance(a, b, 5000, true));
    // Off the path map: no way, whichever end it is.
    const MapPoint off = {2500, 2500, 0, 0};
    EXPECT_EQ(5001.0f, MapGetPathDistance(a, off, 5000, false));
    EXPECT_EQ(5001.0f, MapGetPathDistance(off, a, 5000, false));
    // Beyond the distance asked about.
    EXPECT_EQ(101.0f, MapGetPathDistance(a, b, 100, false));
}

TEST_F(MapPathFacade, WalkabilityAndObstacles) {
    EXPECT_TRUE(MapIsPointWalkable({500, 200, 0, 0}));
    EXPECT_TRUE(MapHasPathAt({500, 200, 0, 0}));
    EXPECT_FALSE(MapIsPointWalkable({970, 200, 0, 0}));
    EXPECT_TRUE(MapHasPathAt({970, 200, 0, 0}));
    EXPECT_FALSE(MapHasPathAt({1500, 200, 0, 0}));
    Coord2f center;
    float radius = 5;
    const float bounds[4] = {0, 0, 960, 480};
    EXPECT_EQ(std::numeric_limits<float>::infinity(),
              MapFindObstacle({100, 100}, {500, 0}, 20, bounds, &center, &radius));
    EXPECT_EQ(0.0f, radius);
}

// Without an adapter that holds a mesh, the own path code answers.
TEST_F(MapPathFacade, AnInactiveAdapterLeavesTheOwnPathCode) {
    MapData* const map = MapGetCurrent();
    const uint8_t mesh[5] = {1, 2, 3, 4, 5};
    PeDestroy(map->pathEngine);
    map->pathEngine = PeLoad(sizeof(mesh), mesh);
    EXPECT_FALSE(PeIsActive(map->pathEngine));
    const std::vector<MapPoint> straight = FindPath({100, 100, 0, 0}, {800, 300, 0, 0});
    ASSERT_EQ(1u, straight.size());
    EXPECT_EQ(800.0f, straight[0].x);
    float altitude = 7;
    EXPECT_FALSE(PeQueryAltitude(map->pathEngine, {100, 100}, &altitude));
    EXPECT_EQ(0.0f, altitude);
    uint32_t count = 9;
    MapPoint points[2];
    PeWalk(map->pathEngine, {100, 100}, {10, 0}, 1, 2, &count, points);
    EXPECT_EQ(0u, count);
    count = 9;
    PeFindPath(map->pathEngine, {100, 100}, {300, 100}, 2, &count, points);
    EXPECT_EQ(0u, count);
    PeDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}

// The overlay needs ground to lie on and a path plane to show.
TEST(MapPathOverlay, TogglesOnTheTerrain) {
    grtest::InstallDriver();
    const HGrDevice device = grtest::CreateDevice();
    MapData* const map = MapDataCreateDefault(MAP_TYPE_CLIENT, {6144, 6144}, nullptr);
    ASSERT_NE(nullptr, map->terrain);
    MapData* const previous = MapGetCurrent();
    PropSet(PROP_SLOT_MAP, map);
    // The default map's path state has no plane: nothing to show.
    MapTogglePathOverlay();
    EXPECT_EQ(0, map->pathOverlayShown);
    PathMapDestroy(map->path);
    map->path = TestPathBuildRooms(kRooms);
    MapTogglePathOverlay();
    EXPECT_EQ(1, map->pathOverlayShown);
    MapTogglePathOverlay();
    EXPECT_EQ(0, map->pathOverlayShown);
    MapTogglePathDebug(0xFF0000FF);
    TArray<HGrModel> models;
    PathAddDebugModel(map->path, &models);
    EXPECT_EQ(1u, models.Count());
    PropSet(PROP_SLOT_MAP, previous);
    MapDataDestroy(map);
    HandleClose((HHandle)device);
}
