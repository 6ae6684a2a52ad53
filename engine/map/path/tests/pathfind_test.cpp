// Locating points, finding routes and walking over path maps laid out by the
// map writer: the locators' child order and limits, routes over corridors,
// turns, bridges and closed doors, routes against the exact shortest path on
// random layouts, and walks that stop at or slide along walls.
#include "engine/map/path/pathint.h"
#include "engine/map/path/pathseam.h"

#include "base/rtl/core/prop.h"
#include "engine/map/map.h"
#include "tests/support/testlog.h"
#include "tests/support/testpathbuild.h"
#include "tools/mapgen/mapgenpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

const uint32_t kMapId[4] = {1, 2, 3, 4};
using Rooms = std::vector<std::array<float, 4>>;

using CCurrentMap = CTestCurrentMap;

PathState* Import(const std::vector<MapGenPathPlane>& planes) {
    MapGenPath path;
    path.starts = {{0, 0}};
    path.planes = planes;
    const MapGenBytes bytes = MapGenPathBlock(path);
    return PathDataBloat(kMapId, bytes.data(), (uint32_t)bytes.size(), nullptr);
}

// Every query leaves the scratch state as it found it.
void ExpectClean(const PathState* path) {
    for (const IPath::PathNode* node : path->nodeTable)
        ASSERT_EQ(nullptr, node);
    EXPECT_EQ(0u, path->queue.Count());
    EXPECT_EQ(0u, path->visited.Count());
    EXPECT_EQ(0u, path->crossings.Count());
    EXPECT_EQ(0u, path->locatorStack.Count());
    EXPECT_EQ(0u, path->nodeCache.Count());
}

std::vector<MapPoint> FindRoute(PathState* path, MapPoint start, MapPoint goal, uint32_t maxCount = 20,
                                float maxDistance = 100000.0f) {
    std::vector<MapPoint> points(maxCount, MapPoint{-1, -1, 99, 99});
    uint32_t count = 12345;
    PathFindRoute(path, start, goal, maxDistance, maxCount, &count, points.data());
    EXPECT_LE(count, maxCount);
    points.resize(count);
    ExpectClean(path);
    return points;
}

std::vector<MapPoint> Walk(PathState* path, MapPoint start, Coord2f direction, float length, uint32_t mode,
                           uint32_t maxCount = 20) {
    std::vector<MapPoint> points(maxCount, MapPoint{-1, -1, 99, 99});
    uint32_t count = 12345;
    PathWalkDirection(path, start, direction, length, mode, maxCount, &count, points.data());
    EXPECT_LE(count, maxCount);
    points.resize(count);
    ExpectClean(path);
    return points;
}

std::string Show(const std::vector<MapPoint>& points) {
    std::string text;
    for (const MapPoint& p : points)
        text +=
            "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.plane) + ") ";
    return text;
}

const float kRect[4] = {-2000, -2000, 3000, 3000};

// The L: a corridor along the bottom and one up its right end.
const Rooms kTurn = {{0, 0, 1000, 100}, {900, 100, 1000, 1000}};

// Three rooms on the terrain, the middle one a bridge on plane 1 joined to
// its neighbours through portals on its sides.
std::vector<MapGenPathPlane> Bridge(uint8_t westFlags = 0) {
    MapGenPathPlane ground = MapGenPathCorridor({{0, 0, 100, 100}, {300, 0, 400, 100}});
    MapGenPathPlane bridge = MapGenPathCorridor({{100, 0, 300, 100}});
    // Each portal's run holds the trapezoids of its own plane along it.
    ground.references = {0, 1};
    ground.portals = {{1, 0, 1, 1, westFlags}, {1, 1, 1, 2, 0}};
    ground.trapezoids[0].portalRight = 0;
    ground.trapezoids[1].portalLeft = 1;
    bridge.references = {0, 0};
    bridge.portals = {{1, 0, 0, 1, 0}, {1, 1, 0, 2, 0}};
    bridge.trapezoids[0].portalLeft = 0;
    bridge.trapezoids[0].portalRight = 1;
    return {ground, bridge};
}

// The bridge built by the client from its walls and portal edges.
PathState* BuiltBridge() {
    TestPathPlane ground;
    ground.AddWall(0, 0, 100, 0);
    ground.AddWall(100, 100, 0, 100);
    ground.AddWall(0, 100, 0, 0);
    ground.AddPortal(100, 0, 100, 100, 1, 1);
    ground.AddPortal(300, 0, 300, 100, 1, 2);
    ground.AddWall(300, 0, 400, 0);
    ground.AddWall(400, 0, 400, 100);
    ground.AddWall(400, 100, 300, 100);
    ground.AddSeed(50, 50);
    ground.AddSeed(350, 50);
    TestPathPlane deck;
    deck.AddPortal(100, 0, 100, 100, 0, 1);
    deck.AddPortal(300, 0, 300, 100, 0, 2);
    deck.AddWall(100, 0, 300, 0);
    deck.AddWall(300, 100, 100, 100);
    deck.AddSeed(200, 50);
    return TestPathBuildAndImport({ground, deck});
}

// Each layout as the map writer lays it out and as the client builds it
// from the walls around its rooms: the queries must not tell them apart.
PathState* RoomsPath(const Rooms& rooms, bool built) {
    return built ? TestPathBuildRooms(rooms) : Import({MapGenPathCorridor(rooms)});
}

PathState* BridgeLayout(bool built) {
    return built ? BuiltBridge() : Import(Bridge());
}

const bool kSources[] = {false, true};

} // namespace

// ---------------------------------------------------------------------------
// Locators

// One Y node over two rooms and one X node over two more, with vertices
// placed so that the tests land exactly on a vertex's y and a segment's line.
TEST(PathLocate, ChildOrderOnTies) {
    MapGenPathPlane plane;
    plane.vertices = {{10, 20}, {0, 100}, {0, 0}};
    for (int i = 0; i < 3; ++i) {
        MapGenPathTrapezoid t;
        t.topY = 100;
        t.bottomY = 0;
        t.topLeftX = t.bottomLeftX = (float)i * 10;
        t.topRightX = t.bottomRightX = (float)i * 10 + 10;
        plane.trapezoids.push_back(t);
    }
    // Root Y at (10, 20): above -> X node, below -> sink 0 (room 0).
    // X node from (0, 100) down to (0, 0): left -> sink 1, right -> sink 2.
    plane.rootType = MAPGEN_PATH_ROOT_Y;
    plane.yNodes = {{0, 0, MAPGEN_PATH_SINK_NODE + 0}};
    plane.xNodes = {{1, 2, MAPGEN_PATH_SINK_NODE + 1, MAPGEN_PATH_SINK_NODE + 2}};
    plane.sinks = {0, 1, 2};
    PathState* const path = Import({plane});
    ASSERT_NE(nullptr, path);
    struct Case {
        float x, y;
        uint32_t trapezoid;
    };
    const Case cases[] = {
        {-5, 30, 1}, // above the vertex, left of the segment
        {5, 30, 2},  // right of it
        {0, 30, 2},  // on the segment's line: child0 is pushed first, child1 taken
        {5, 10, 0},  // below the vertex
        {11, 20, 2}, // on the vertex's y, right of it: as above
        {9, 20, 0},  // left of it: as below
        {10, 20, 2}, // on the vertex itself: child1 is pushed first, child0 taken
    };
    for (const Case& c : cases) {
        const PathTrapezoid* const found = IPathFindTrapezoid(path, {c.x, c.y, 0, 0});
        ASSERT_NE(nullptr, found) << c.x << ", " << c.y;
        EXPECT_EQ(c.trapezoid, found->id) << c.x << ", " << c.y;
    }
    EXPECT_EQ(nullptr, IPathFindTrapezoid(path, {0, 30, 1, 0})) << "a plane past the planes";
    ExpectClean(path);
    PathMapDestroy(path);
}

// A null sink under the first child lets the other child answer.
TEST(PathLocate, SharedEdgeBelongsToTheFirstRoomThatHoldsIt) {
    PathState* const path = Import({MapGenPathCorridor({{0, 0, 100, 100}, {0, 100, 100, 200}})});
    ASSERT_NE(nullptr, path);
    const PathTrapezoid* const onEdge = IPathFindTrapezoid(path, {50, 100, 0, 0});
    ASSERT_NE(nullptr, onEdge);
    EXPECT_EQ(1u, onEdge->id) << "the room above: its bottom's y sends the point up";
    EXPECT_EQ(nullptr, IPathFindTrapezoid(path, {50, 250, 0, 0}));
    // The buffered locator takes an exact hit at once and else the nearest
    // room within 50 units.
    const PathTrapezoid* const inside = IPathFindBufferTrapezoid(path, {50, 50, 0, 0});
    ASSERT_NE(nullptr, inside);
    EXPECT_EQ(0u, inside->id);
    const PathTrapezoid* const near = IPathFindBufferTrapezoid(path, {130, 150, 0, 0});
    ASSERT_NE(nullptr, near);
    EXPECT_EQ(1u, near->id);
    EXPECT_EQ(nullptr, IPathFindBufferTrapezoid(path, {160, 150, 0, 0}));
    ExpectClean(path);
    PathMapDestroy(path);
}

// Snapping: a side keeps the point 0.01 inside, a top or bottom edge takes
// it exactly, and nothing within 50 units leaves the point as it was.
TEST(PathLocate, SnapOntoTheNearestBoundaryPoint) {
    PathState* const path = Import({MapGenPathCorridor(kTurn)});
    ASSERT_NE(nullptr, path);
    struct Case {
        MapPoint point;
        bool found;
        float x, y;
        uint32_t trapezoid;
    };
    const Case cases[] = {
        {{500, 50, 0, 7}, true, 500, 50, 0},             // inside: as it is
        {{1030, 500, 0, 7}, true, 1000 - 0.01f, 500, 1}, // right of a side
        {{-30, 50, 0, 7}, true, 0.01f, 50, 0},           // left of a side
        {{950, 1030, 0, 7}, true, 950, 1000, 1},         // above a top edge
        {{500, -20, 0, 7}, true, 500, 0, 0},             // below a bottom edge
        {{1030, 1030, 0, 7}, true, 1000, 1000, 1},       // beyond a corner: the corner
        {{1060, 500, 0, 7}, false, 1060, 500, PATH_NONE},
    };
    for (const Case& c : cases) {
        MapPoint out;
        const PathTrapezoid* const found = PathLocateAndSnap(path, c.point, &out);
        EXPECT_EQ(c.found, found != nullptr) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(c.x, out.x) << c.point.x << ", " << c.point.y;
        // Along a side the projection rounds.
        EXPECT_NEAR(c.y, out.y, 0.0001f) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(0u, out.plane);
        EXPECT_EQ(c.trapezoid, out.trapezoid);
    }
    ExpectClean(path);
    PathMapDestroy(path);
}

// A graph that loops back on itself (the importer refuses those; forged
// here in memory) and one with more visits than the buffered locator
// allows: both end at their 50,000th pop with their line.
TEST(PathLocate, LoopLimits) {
    PathState* const path = Import({MapGenPathCorridor({{0, 0, 100, 100}})});
    ASSERT_NE(nullptr, path);
    PathMap& plane = path->staticData->map[0];
    PathLocatorNode* const root = plane.root;

    PathLocatorNode loop = {Y_NODE, 100000, 0, 0, 0, 0, {nullptr, nullptr}, nullptr};
    loop.child[0] = &loop;
    plane.root = &loop;
    CTestLogCapture log;
    EXPECT_EQ(nullptr, IPathFindTrapezoid(path, {50, 50, 0, 0}));
    EXPECT_EQ(1u, log.CountLines("Path: FindTrapezoid loop count exceeded"));

    // Each node sends the point both ways to the next: two pops a node.
    std::vector<PathLocatorNode> chain(30000);
    for (uint32_t i = 0; i < chain.size(); ++i) {
        PathLocatorNode* const next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
        chain[i] = {Y_NODE, 200000 + i, 0, 50, 0, 0, {next, next}, nullptr};
    }
    plane.root = &chain[0];
    EXPECT_EQ(nullptr, IPathFindBufferTrapezoid(path, {50, 50, 0, 0}));
    EXPECT_EQ(1u, log.CountLines("Path: FindBufferTrapezoid loop count exceeded"));
    ExpectClean(path);
    plane.root = root;
    PathMapDestroy(path);
}

// ---------------------------------------------------------------------------
// Routes

struct RouteCase {
    const char* name;
    Rooms rooms;
    MapPoint start, goal;
    std::vector<std::array<float, 2>> expected;
};

TEST(PathRoute, CornersOverWriterLayouts) {
    CCurrentMap map(kRect);
    const Rooms corridor = {{0, 0, 100, 100}, {0, 100, 100, 200}, {0, 200, 100, 300}};
    // A fork: two rooms above a wide one, joined again by one on top.
    const Rooms fork = {{0, 0, 500, 100}, {0, 100, 100, 300}, {400, 100, 500, 300}, {0, 300, 500, 400}};
    const RouteCase cases[] = {
        {"one room", corridor, {10, 10, 0, 0}, {90, 90, 0, 0}, {{90, 90}}},
        {"one room, goal off it", corridor, {10, 10, 0, 0}, {130, 50, 0, 0}, {{100 - 0.01f, 50}}},
        {"straight corridor", corridor, {50, 10, 0, 0}, {60, 290, 0, 0}, {{60, 290}}},
        {"turn", kTurn, {50, 50, 0, 0}, {950, 950, 0, 0}, {{900, 100}, {950, 950}}},
        {"start off the corridor", kTurn, {-30, 50, 0, 0}, {950, 950, 0, 0}, {{900, 100}, {950, 950}}},
        {"goal right of a side", kTurn, {50, 50, 0, 0}, {1030, 500, 0, 0}, {{900, 100}, {1000 - 0.01f, 500}}},
        {"goal above a top", kTurn, {50, 50, 0, 0}, {950, 1030, 0, 0}, {{900, 100}, {950, 1000}}},
        {"fork, the short way", fork, {50, 50, 0, 0}, {50, 350, 0, 0}, {{50, 350}}},
        {"fork, round a hole", fork, {450, 50, 0, 0}, {250, 350, 0, 0}, {{400, 300}, {250, 350}}},
    };
    for (const bool built : kSources) {
        for (const RouteCase& c : cases) {
            PathState* const path = RoomsPath(c.rooms, built);
            ASSERT_NE(nullptr, path) << c.name;
            const std::vector<MapPoint> route = FindRoute(path, c.start, c.goal);
            ASSERT_EQ(c.expected.size(), route.size()) << c.name << " " << built << ": " << Show(route);
            for (size_t i = 0; i < route.size(); ++i) {
                EXPECT_EQ(c.expected[i][0], route[i].x) << c.name << " " << built << " " << i;
                EXPECT_NEAR(c.expected[i][1], route[i].y, 0.0001f) << c.name << " " << built << " " << i;
                EXPECT_EQ(0u, route[i].plane) << c.name;
            }
            PathMapDestroy(path);
        }
    }
}

TEST(PathRoute, StartTooFarOffGivesNothing) {
    CCurrentMap map(kRect);
    PathState* const path = Import({MapGenPathCorridor(kTurn)});
    ASSERT_NE(nullptr, path);
    EXPECT_TRUE(FindRoute(path, {-60, 50, 0, 0}, {950, 950, 0, 0}).empty());
    EXPECT_TRUE(FindRoute(path, {50, 50, 3, 0}, {950, 950, 0, 0}).empty()) << "no such plane";
    // Fewer points than corners: the first ones.
    const std::vector<MapPoint> first = FindRoute(path, {50, 50, 0, 0}, {950, 950, 0, 0}, 1);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(900.0f, first[0].x);
    EXPECT_EQ(100.0f, first[0].y);
    EXPECT_EQ(1u, first[0].trapezoid);
    PathMapDestroy(path);
}

// Over the bridge: each portal crossing is a point on the plane beyond it,
// where the straight way meets the portal.
TEST(PathRoute, BridgeCrossingsOnTheirPlanes) {
    CCurrentMap map(kRect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        PathState* const path = BridgeLayout(built);
        ASSERT_NE(nullptr, path);
        const std::vector<MapPoint> route = FindRoute(path, {50, 50, 0, 0}, {350, 80, 0, 0});
        ASSERT_EQ(3u, route.size()) << Show(route);
        EXPECT_EQ(100.0f, route[0].x);
        EXPECT_NEAR(55.0f, route[0].y, 0.001f);
        EXPECT_EQ(1u, route[0].plane);
        EXPECT_EQ(300.0f, route[1].x);
        EXPECT_NEAR(75.0f, route[1].y, 0.001f);
        EXPECT_EQ(0u, route[1].plane);
        EXPECT_EQ(350.0f, route[2].x);
        EXPECT_EQ(80.0f, route[2].y);
        EXPECT_EQ(0u, route[2].plane);

        // Onto the bridge and back: the goal on plane 1.
        const std::vector<MapPoint> onto = FindRoute(path, {50, 50, 0, 0}, {200, 50, 1, 0});
        ASSERT_EQ(2u, onto.size()) << Show(onto);
        EXPECT_EQ(1u, onto[0].plane);
        EXPECT_EQ(1u, onto[1].plane);
        PathMapDestroy(path);
    }
}

// A closed door: the search does not enter the disabled bridge, so the
// agent walks straight at the goal and stops at the wall.
TEST(PathRoute, DisabledPlaneWalksToTheWall) {
    CCurrentMap map(kRect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        PathState* const path = BridgeLayout(built);
        ASSERT_NE(nullptr, path);
        PathPlaneDisable(path, 1);
        const std::vector<MapPoint> route = FindRoute(path, {50, 50, 0, 0}, {350, 50, 0, 0});
        ASSERT_EQ(1u, route.size()) << Show(route);
        EXPECT_NEAR(100.0f, route[0].x, 0.001f);
        EXPECT_NEAR(50.05f, route[0].y, 0.001f) << "the walk runs a little off the axis";
        EXPECT_EQ(0u, route[0].plane);
        PathPlaneEnable(path, 1);
        EXPECT_EQ(3u, FindRoute(path, {50, 50, 0, 0}, {350, 50, 0, 0}).size());
        PathMapDestroy(path);
    }
}

// The goal on a disabled plane over a reached trapezoid: the route ends
// under it, on the plane the agent can reach.
TEST(PathRoute, DisabledPlaneEndsUnderTheGoal) {
    CCurrentMap map(kRect);
    MapGenPathPlane ground = MapGenPathCorridor({{0, 0, 400, 100}});
    MapGenPathPlane deck = MapGenPathCorridor({{100, 0, 300, 100}});
    PathState* const path = Import({ground, deck});
    ASSERT_NE(nullptr, path);
    PathPlaneDisable(path, 1);
    const std::vector<MapPoint> route = FindRoute(path, {50, 50, 0, 0}, {200, 60, 1, 0});
    ASSERT_EQ(1u, route.size()) << Show(route);
    EXPECT_EQ(200.0f, route[0].x);
    EXPECT_EQ(60.0f, route[0].y);
    EXPECT_EQ(0u, route[0].plane);
    EXPECT_EQ(0u, route[0].trapezoid);
    PathMapDestroy(path);
}

// A portal marked as no exit is searched only from its other side; the
// other way the agent only walks straight at the goal, which the walk does
// not stop at.
TEST(PathRoute, NoExitPortalIsOneWay) {
    CCurrentMap map(kRect);
    PathState* const path = Import(Bridge(PATH_PORTAL_NO_EXIT));
    ASSERT_NE(nullptr, path);
    const std::vector<MapPoint> back = FindRoute(path, {350, 50, 0, 0}, {50, 80, 0, 0});
    ASSERT_EQ(3u, back.size()) << Show(back);
    EXPECT_EQ(50.0f, back[2].x);
    EXPECT_EQ(80.0f, back[2].y);
    const std::vector<MapPoint> out = FindRoute(path, {50, 50, 0, 0}, {350, 80, 0, 0});
    ASSERT_EQ(3u, out.size()) << Show(out);
    EXPECT_EQ(400.0f, out[2].x) << "walked on to the far wall";
    EXPECT_NEAR(85.0f, out[2].y, 0.01f);
    PathMapDestroy(path);
}

// A corridor of more trapezoids than the funnel takes steps: the route
// ends with the points written so far (none on a straight way) and the
// line naming the query.
TEST(PathRoute, FunnelStepLimit) {
    CCurrentMap map(kRect);
    Rooms rooms;
    for (int i = 0; i < 3100; ++i)
        rooms.push_back({0, (float)i, 100, (float)i + 1});
    PathState* const path = Import({MapGenPathCorridor(rooms)});
    ASSERT_NE(nullptr, path);
    CTestLogCapture log;
    EXPECT_TRUE(FindRoute(path, {50, 0.5f, 0, 0}, {50, 3099.5f, 0, 0}).empty());
    EXPECT_EQ(1u, log.CountLines("PathFind: map=0 (0x42480000,0x3f000000,0) (0x42480000,0x4541b800,0)"))
        << log.Text();
    EXPECT_EQ(1u, FindRoute(path, {50, 0.5f, 0, 0}, {50, 2000.5f, 0, 0}).size()) << "within the limit";
    PathMapDestroy(path);
}

// ---------------------------------------------------------------------------
// Routes against the shortest way, on random layouts of bands of one or two
// rooms each.

namespace {

struct Layout {
    Rooms rooms;
    std::vector<float> bands; // band i runs from bands[i] to bands[i + 1]
};

Layout RandomLayout(std::mt19937* random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Layout layout;
    const int bandCount = 5 + (int)((*random)() % 5);
    float y = 0;
    layout.bands.push_back(y);
    for (int band = 0; band < bandCount; ++band) {
        const float top = y + 50 + 150 * unit(*random);
        if ((*random)() % 3 == 0) {
            const float a = 1000 * unit(*random) * 0.3f;
            const float b = a + 100 + 200 * unit(*random);
            const float c = b + 50 + 200 * unit(*random);
            const float d = std::min(1000.0f, c + 100 + 300 * unit(*random));
            layout.rooms.push_back({a, y, b, top});
            layout.rooms.push_back({c, y, d, top});
        } else {
            const float a = 600 * unit(*random);
            layout.rooms.push_back({a, y, a + 150 + 400 * unit(*random), top});
        }
        y = top;
        layout.bands.push_back(y);
    }
    return layout;
}

bool InRoom(const std::array<float, 4>& r, double x, double y) {
    const double e = 1e-4;
    return r[0] - e <= x && x <= r[2] + e && r[1] - e <= y && y <= r[3] + e;
}

// Whether the segment lies in the union of the rooms: within each band it
// crosses, one room holds both ends of its piece; along a band's edge the
// rooms on both sides cover it together.
bool Visible(const Layout& layout, double ax, double ay, double bx, double by) {
    if (ay == by) {
        std::vector<std::pair<double, double>> cover;
        for (const auto& r : layout.rooms) {
            if (r[1] <= ay && ay <= r[3])
                cover.push_back({r[0], r[2]});
        }
        std::sort(cover.begin(), cover.end());
        double reached = std::min(ax, bx);
        for (const auto& c : cover) {
            if (c.first > reached + 1e-4)
                break;
            reached = std::max(reached, c.second);
        }
        return reached >= std::max(ax, bx) - 1e-4;
    }
    for (size_t band = 0; band + 1 < layout.bands.size(); ++band) {
        const double lo = std::max((double)layout.bands[band], std::min(ay, by));
        const double hi = std::min((double)layout.bands[band + 1], std::max(ay, by));
        if (hi <= lo)
            continue;
        const double x0 = ax + (bx - ax) * (lo - ay) / (by - ay);
        const double x1 = ax + (bx - ax) * (hi - ay) / (by - ay);
        bool held = false;
        for (const auto& r : layout.rooms)
            held = held || (r[1] == layout.bands[band] && InRoom(r, x0, lo) && InRoom(r, x1, hi));
        if (!held)
            return false;
    }
    return true;
}

// Dijkstra over the visibility graph of the rooms' corners; infinity when
// the goal cannot be reached.
double ShortestWay(const Layout& layout, double sx, double sy, double gx, double gy) {
    std::vector<std::array<double, 2>> nodes = {{sx, sy}, {gx, gy}};
    for (const auto& r : layout.rooms) {
        for (const std::array<double, 2> corner :
             {std::array<double, 2>{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}})
            nodes.push_back(corner);
    }
    std::vector<double> best(nodes.size(), std::numeric_limits<double>::infinity());
    std::vector<bool> done(nodes.size(), false);
    best[0] = 0;
    for (;;) {
        size_t u = nodes.size();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!done[i] && best[i] < std::numeric_limits<double>::infinity() &&
                (u == nodes.size() || best[i] < best[u]))
                u = i;
        }
        if (u == nodes.size() || u == 1)
            return best[1];
        done[u] = true;
        for (size_t v = 0; v < nodes.size(); ++v) {
            if (done[v] || !Visible(layout, nodes[u][0], nodes[u][1], nodes[v][0], nodes[v][1]))
                continue;
            const double d = std::hypot(nodes[v][0] - nodes[u][0], nodes[v][1] - nodes[u][1]);
            best[v] = std::min(best[v], best[u] + d);
        }
    }
}

} // namespace

TEST(PathRoute, NeverShorterThanTheShortestWayAndCloseToIt) {
    CCurrentMap map(kRect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        std::mt19937 random(107);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // The search ranks trapezoids by entry points on their edges, not by the
        // funnel's corners: it may take the longer side of a hole.
        const double allowed = 1.25;
        double worst = 1.0;
        int compared = 0;
        for (int layoutIndex = 0; layoutIndex < 60; ++layoutIndex) {
            const Layout layout = RandomLayout(&random);
            PathState* const path = RoomsPath(layout.rooms, built);
            ASSERT_NE(nullptr, path);
            for (int pair = 0; pair < 20; ++pair) {
                const auto& a = layout.rooms[random() % layout.rooms.size()];
                const auto& b = layout.rooms[random() % layout.rooms.size()];
                const MapPoint start = {a[0] + 1 + (a[2] - a[0] - 2) * unit(random),
                                        a[1] + 1 + (a[3] - a[1] - 2) * unit(random), 0, 0};
                const MapPoint goal = {b[0] + 1 + (b[2] - b[0] - 2) * unit(random),
                                       b[1] + 1 + (b[3] - b[1] - 2) * unit(random), 0, 0};
                const double exact = ShortestWay(layout, start.x, start.y, goal.x, goal.y);
                if (!(exact < std::numeric_limits<double>::infinity()))
                    continue;
                const std::vector<MapPoint> route = FindRoute(path, start, goal, 64);
                ASSERT_FALSE(route.empty());
                ASSERT_EQ(goal.x, route.back().x) << layoutIndex << " " << pair;
                ASSERT_EQ(goal.y, route.back().y) << layoutIndex << " " << pair;
                double length = 0;
                double x = start.x, y = start.y;
                for (const MapPoint& p : route) {
                    ASSERT_TRUE(Visible(layout, x, y, p.x, p.y))
                        << layoutIndex << " " << pair << ": " << Show(route);
                    length += std::hypot(p.x - x, p.y - y);
                    x = p.x;
                    y = p.y;
                }
                EXPECT_GE(length, exact - 0.01) << layoutIndex << " " << pair;
                EXPECT_LE(length, exact * allowed) << layoutIndex << " " << pair << ": " << Show(route);
                worst = std::max(worst, length / exact);
                ++compared;
            }
            PathMapDestroy(path);
        }
        EXPECT_GT(compared, 600);
        RecordProperty("worst_ratio", std::to_string(worst));
        std::printf("routes compared: %d, worst length ratio %.4f\n", compared, worst);
    }
}

// ---------------------------------------------------------------------------
// Walks

TEST(PathWalk, AlongTheAxesRunsSlightlyOff) {
    CCurrentMap map(kRect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        PathState* const path = RoomsPath({{0, 0, 1000, 100}}, built);
        ASSERT_NE(nullptr, path);
        const std::vector<MapPoint> east = Walk(path, {10, 50, 0, 0}, {1, 0}, 100, PATH_WALK_STOP);
        ASSERT_EQ(1u, east.size());
        EXPECT_NEAR(10 + 100 * 0.99999899f, east[0].x, 0.0001f);
        EXPECT_NEAR(50.1f, east[0].y, 0.0001f);
        EXPECT_EQ(0u, east[0].trapezoid);

        // Length 0: the (snapped) start.
        const std::vector<MapPoint> still = Walk(path, {-20, 50, 0, 0}, {0, 1}, 0, PATH_WALK_STOP);
        ASSERT_EQ(1u, still.size());
        EXPECT_EQ(0.01f, still[0].x);
        EXPECT_EQ(50.0f, still[0].y);
        EXPECT_TRUE(Walk(path, {-60, 50, 0, 0}, {0, 1}, 0, PATH_WALK_STOP).empty());
        PathMapDestroy(path);
    }
}

TEST(PathWalk, StopAtTheWallOrSlideAlongIt) {
    CCurrentMap map(kRect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        // The L again: north-east from the bottom corridor meets its top wall.
        PathState* const path = RoomsPath(kTurn, built);
        ASSERT_NE(nullptr, path);
        const float d = std::sqrt(0.5f);
        const std::vector<MapPoint> stop = Walk(path, {100, 50, 0, 0}, {d, d}, 500, PATH_WALK_STOP);
        ASSERT_EQ(1u, stop.size()) << Show(stop);
        EXPECT_NEAR(150.0f, stop[0].x, 0.001f);
        EXPECT_EQ(100.0f, stop[0].y);

        // Sliding: along the top wall to the turn, then up the corridor, which
        // keeps the direction on the wall's side, to its top wall, where the
        // wall turns back against the direction.
        const std::vector<MapPoint> slide = Walk(path, {100, 50, 0, 0}, {d, d}, 5000, PATH_WALK_SLIDE);
        ASSERT_GE(slide.size(), 3u) << Show(slide);
        EXPECT_NEAR(150.0f, slide[0].x, 0.001f);
        EXPECT_EQ(100.0f, slide[0].y);
        EXPECT_EQ(900.0f, slide[1].x);
        EXPECT_EQ(100.0f, slide[1].y);
        EXPECT_EQ(1000.0f, slide.back().x) << Show(slide);
        EXPECT_EQ(1000.0f, slide.back().y) << Show(slide);

        // A short slide ends on the wall.
        const std::vector<MapPoint> shortSlide = Walk(path, {100, 50, 0, 0}, {d, d}, 100, PATH_WALK_SLIDE);
        ASSERT_EQ(2u, shortSlide.size()) << Show(shortSlide);
        EXPECT_EQ(100.0f, shortSlide[1].y);
        EXPECT_NEAR(150.0f + (100.0f - 50.0f * std::sqrt(2.0f)), shortSlide[1].x, 0.01f);
        PathMapDestroy(path);
    }
}

// Leaving through a corner, where the top edge and the right side tie: each
// is seen along itself away from the corner nearest the start, and the one
// that leads on most along the direction wins, here the top edge into the
// room above rather than the wall of the right side.
TEST(PathWalk, CornerExitTakesTheEdgeAlongTheDirection) {
    CCurrentMap map(kRect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        PathState* const path = RoomsPath({{0, 0, 100, 100}, {0, 100, 300, 200}}, built);
        ASSERT_NE(nullptr, path);
        const std::vector<MapPoint> walk = Walk(path, {70, 60, 0, 0}, {0.6f, 0.8f}, 100, PATH_WALK_STOP);
        ASSERT_EQ(1u, walk.size()) << Show(walk);
        const PathTrapezoid* const above = IPathFindTrapezoid(path, {130, 150, 0, 0});
        ASSERT_NE(nullptr, above);
        EXPECT_EQ(above->id, walk[0].trapezoid) << "went on into the room above";
        EXPECT_NEAR(130.0f, walk[0].x, 0.001f);
        EXPECT_NEAR(140.0f, walk[0].y, 0.001f);
        PathMapDestroy(path);
    }
}

TEST(PathWalk, BridgeAndTheMapsEdge) {
    float rect[4] = {0, 0, 100, 100};
    CCurrentMap map(rect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        PathState* const path = BridgeLayout(built);
        ASSERT_NE(nullptr, path);
        const std::vector<MapPoint> across = Walk(path, {50, 50, 0, 0}, {1, 0}, 300, PATH_WALK_STOP);
        ASSERT_EQ(3u, across.size()) << Show(across);
        EXPECT_EQ(100.0f, across[0].x);
        EXPECT_EQ(1u, across[0].plane);
        EXPECT_EQ(300.0f, across[1].x);
        EXPECT_EQ(0u, across[1].plane);
        EXPECT_NEAR(350.0f - 300 * (1 - 0.99999899f), across[2].x, 0.001f);
        PathMapDestroy(path);

        // Ending more than 1024 units beyond the map writes no final point.
        PathState* const wide = RoomsPath({{0, 0, 3000, 100}}, built);
        ASSERT_NE(nullptr, wide);
        EXPECT_EQ(1u, Walk(wide, {50, 50, 0, 0}, {1, 0}, 1000, PATH_WALK_STOP).size());
        EXPECT_TRUE(Walk(wide, {50, 50, 0, 0}, {1, 0}, 1100, PATH_WALK_STOP).empty());
        PathMapDestroy(wide);
    }
}

// Sliding along the rooms' top walls across both portals: each plane change
// is a point on the new plane, and the far room's side turns the wall back.
TEST(PathWalk, SlideThroughPortals) {
    CCurrentMap map(kRect);
    for (const bool built : kSources) {
        SCOPED_TRACE(built);
        PathState* const path = BridgeLayout(built);
        ASSERT_NE(nullptr, path);
        const std::vector<MapPoint> slide = Walk(path, {50, 50, 0, 0}, {0.6f, 0.8f}, 1000, PATH_WALK_SLIDE);
        ASSERT_EQ(4u, slide.size()) << Show(slide);
        const float expected[4][3] = {{87.5f, 100, 0}, {100, 100, 1}, {300, 100, 0}, {400, 100, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(expected[i][0], slide[i].x, 0.001f) << i;
            EXPECT_EQ(expected[i][1], slide[i].y) << i;
            EXPECT_EQ((uint32_t)expected[i][2], slide[i].plane) << i;
        }
        // With the bridge closed the wall turns back at the first room's corner.
        PathPlaneDisable(path, 1);
        const std::vector<MapPoint> closed = Walk(path, {50, 50, 0, 0}, {0.6f, 0.8f}, 1000, PATH_WALK_SLIDE);
        ASSERT_EQ(2u, closed.size()) << Show(closed);
        EXPECT_EQ(100.0f, closed[1].x);
        EXPECT_EQ(100.0f, closed[1].y);
        EXPECT_EQ(0u, closed[1].plane);
        PathMapDestroy(path);
    }
}

// More than 500 trapezoids in one straight step: the walk fails, and the
// message is logged once a run.
TEST(PathWalk, CrossingLimit) {
    CCurrentMap map(kRect);
    Rooms rooms;
    for (int i = 0; i < 600; ++i)
        rooms.push_back({0, (float)i * 2, 100, (float)i * 2 + 2});
    PathState* const path = Import({MapGenPathCorridor(rooms)});
    ASSERT_NE(nullptr, path);
    IPathResetLimitLogForTest();
    CTestLogCapture log;
    EXPECT_EQ(1u, Walk(path, {50, 1, 0, 0}, {0, 1}, 900, PATH_WALK_STOP).size()) << "450 crossings";
    EXPECT_TRUE(Walk(path, {50, 1, 0, 0}, {0, 1}, 1100, PATH_WALK_STOP).empty());
    EXPECT_TRUE(Walk(path, {50, 1, 0, 0}, {0, 1}, 1100, PATH_WALK_STOP).empty());
    EXPECT_EQ(1u, log.CountLines("value < 500")) << log.Text();
    EXPECT_EQ(1u, log.CountLines("PathDir: map=")) << log.Text();
    PathMapDestroy(path);
}
