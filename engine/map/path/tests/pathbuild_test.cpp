// Building path map planes from their boundary segments and reading them
// back: squares, collinear and crossing walls, zero-height trapezoids,
// vertex merging, portals on one plane and between planes, and the
// failures the bloat reports.
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathint.h"

#include "base/rtl/core/log.h"
#include "engine/map/map.h"
#include "engine/map/services/mapchunk.h"
#include "tests/support/testlog.h"
#include "tests/support/testpathbuild.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Loop = MapGenPathLoop;

// The word of the plane's counts chunk: 0 seeds, 1 vertices, 2 trapezoids,
// 3 X nodes, 4 Y nodes, 5 sinks, 6 portals, 7 references.
uint32_t Count(const MapGenBytes& bytes, uint32_t word) {
    const size_t at = MAP_CHUNK_LONG_HEADER_BYTES + 4 * word;
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
}

const Loop kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

struct Box {
    float topY, bottomY, topLeftX, topRightX, bottomLeftX, bottomRightX;
};

std::vector<Box> Boxes(const PathMap& plane) {
    std::vector<Box> boxes;
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
        const PathTrapezoid& t = plane.trapezoids[i];
        boxes.push_back({t.topY, t.bottomY, t.topLeftX, t.topRightX, t.bottomLeftX, t.bottomRightX});
    }
    return boxes;
}

void ExpectBoxes(const std::vector<Box>& expected, const PathMap& plane, const char* name) {
    const std::vector<Box> found = Boxes(plane);
    ASSERT_EQ(expected.size(), found.size()) << name;
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(expected[i].topY, found[i].topY) << name << " " << i;
        EXPECT_EQ(expected[i].bottomY, found[i].bottomY) << name << " " << i;
        EXPECT_EQ(expected[i].topLeftX, found[i].topLeftX) << name << " " << i;
        EXPECT_EQ(expected[i].topRightX, found[i].topRightX) << name << " " << i;
        EXPECT_EQ(expected[i].bottomLeftX, found[i].bottomLeftX) << name << " " << i;
        EXPECT_EQ(expected[i].bottomRightX, found[i].bottomRightX) << name << " " << i;
    }
}

} // namespace

TEST(PathBuild, SquareWithTheSeedInside) {
    TestPathPlane plane;
    plane.AddLoop(kSquare);
    plane.AddSeed(50, 50);
    const TestPathBuilt built = TestPathBuild(plane);
    ASSERT_TRUE(built.ok);
    PathState* const path = TestPathImport({built.bytes});
    ASSERT_NE(nullptr, path);
    ExpectBoxes({{100, 0, 0, 100, 0, 100}}, path->staticData->map[0], "square");
    EXPECT_EQ(1u, Count(built.bytes, 0));
    EXPECT_EQ(4u, Count(built.bytes, 1));
    const PathTrapezoid* const found = IPathFindTrapezoid(path, {30, 70, 0, 0});
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(nullptr, IPathFindTrapezoid(path, {130, 70, 0, 0}));
    EXPECT_EQ(nullptr, IPathFindTrapezoid(path, {30, -70, 0, 0}));
    PathMapDestroy(path);
}

TEST(PathBuild, SquareWithTheSeedOutsideIsUnbounded) {
    TestPathPlane plane;
    plane.AddLoop(kSquare);
    plane.AddSeed(150, 50);
    CTestLogCapture log;
    EXPECT_FALSE(TestPathBuild(plane).ok);
    EXPECT_EQ(1u, log.CountLines("Failure: Infinite trapezoid bounds")) << log.Text();
}

// Walls that overlap, lie on one another or cross give the plain square:
// its area in trapezoids of full width, cut only where a wall ends on
// another, without the zero-width slivers between the copies of a shared
// stretch.
TEST(PathBuild, CollinearAndCrossingWallsGiveTheUnion) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 4>> walls;
        size_t trapezoids;
    };
    const Case cases[] = {
        {"plain", {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0}}, 1},
        {"left wall in two overlapping parts",
         {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 30}, {0, 70, 0, 0}},
         2},
        {"a wall wholly on another",
         {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0}, {0, 80, 0, 20}},
         1},
        {"a longer wall over a shorter one",
         {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 80, 0, 20}, {0, 100, 0, 0}},
         3},
        {"walls that run on outside",
         {{-50, 0, 150, 0}, {100, -50, 100, 150}, {150, 100, -50, 100}, {0, 150, 0, -50}},
         1},
    };
    for (const Case& c : cases) {
        TestPathPlane plane;
        for (const auto& w : c.walls)
            plane.AddWall(w[0], w[1], w[2], w[3]);
        plane.AddSeed(50, 50);
        const TestPathBuilt built = TestPathBuild(plane);
        ASSERT_TRUE(built.ok) << c.name;
        PathState* const path = TestPathImport({built.bytes});
        ASSERT_NE(nullptr, path) << c.name;
        const std::vector<Box> boxes = Boxes(path->staticData->map[0]);
        EXPECT_EQ(c.trapezoids, boxes.size()) << c.name;
        double area = 0;
        for (const Box& b : boxes) {
            EXPECT_EQ(0.0f, b.topLeftX) << c.name;
            EXPECT_EQ(0.0f, b.bottomLeftX) << c.name;
            EXPECT_EQ(100.0f, b.topRightX) << c.name;
            EXPECT_EQ(100.0f, b.bottomRightX) << c.name;
            area += 100.0 * (b.topY - b.bottomY);
        }
        EXPECT_EQ(10000.0, area) << c.name;
        PathMapDestroy(path);
    }
}

TEST(PathBuild, NoSeedReachesAnything) {
    TestPathPlane plane;
    plane.AddLoop(kSquare);
    CTestLogCapture log;
    EXPECT_FALSE(TestPathBuild(plane, 3).ok);
    EXPECT_EQ(1u, log.CountLines("Failure: no seed point reaches a walkable area of path map 3"))
        << log.Text();
}

// Vertices truncate to multiples of 0.01: two triangles whose tips differ
// within one step share a vertex in the block.
TEST(PathBuild, VerticesMergeWithinOneStep) {
    struct Case {
        double left, right;
        uint32_t vertices;
    };
    // -0.001 and 0.001 truncate to -0 and +0, which the table keys by their
    // bytes: two vertices at one place.
    const Case cases[] = {{0.011, 0.019, 5}, {0.009, 0.011, 6}, {-0.019, -0.011, 5}, {-0.001, 0.001, 6}};
    for (const Case& c : cases) {
        TestPathPlane plane;
        plane.AddLoop({{c.left, 50}, {-10, 40}, {-10, 60}});
        plane.AddLoop({{c.right, 50}, {10, 60}, {10, 40}});
        plane.AddSeed(-5, 50);
        CTestLogCapture log;
        const TestPathBuilt built = TestPathBuild(plane);
        ASSERT_TRUE(built.ok) << c.left << log.Text();
        EXPECT_EQ(c.vertices, Count(built.bytes, 1)) << c.left << " " << c.right;
        PathState* const path = TestPathImport({built.bytes});
        ASSERT_NE(nullptr, path);
        PathMapDestroy(path);
    }
}

// Two rooms side by side on one plane, the wall between them a portal.
TestPathPlane TwoRooms(uint16_t targetPlane, uint8_t sides) {
    TestPathPlane plane;
    plane.AddWall(0, 0, 200, 0);
    plane.AddWall(200, 0, 200, 100);
    plane.AddWall(200, 100, 0, 100);
    plane.AddWall(0, 100, 0, 0);
    plane.AddPortal(100, 100, 100, 0, targetPlane, 1, sides);
    plane.AddSeed(50, 50);
    plane.AddSeed(150, 50);
    return plane;
}

// A portal into its own plane with trapezoids on both sides becomes two
// records, one a side, paired with each other; sides bit 0 closes the
// right side's record, bit 1 the left side's.
TEST(PathBuild, SelfPortalSplitsIntoOneRecordPerSide) {
    struct Case {
        uint8_t sides;
        uint8_t leftFlags, rightFlags;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, PATH_PORTAL_NO_EXIT}, {2, PATH_PORTAL_NO_EXIT, 2}, {3, 3, 3}};
    for (const Case& c : cases) {
        const TestPathBuilt built = TestPathBuild(TwoRooms(0, c.sides));
        ASSERT_TRUE(built.ok);
        PathState* const path = TestPathImport({built.bytes});
        ASSERT_NE(nullptr, path);
        const PathMap& plane = path->staticData->map[0];
        ASSERT_EQ(2u, plane.portalCount);
        const PathPortal& left = plane.portals[0];
        const PathPortal& right = plane.portals[1];
        bool leftRoom = false, rightRoom = false;
        for (uint32_t i = 0; i < left.trapezoidCount; ++i) {
            EXPECT_EQ(0u, left.trapezoids[i]->portalRight)
                << "the left side's trapezoids, the portal on their right";
            EXPECT_EQ(100.0f, left.trapezoids[i]->topRightX);
            leftRoom = leftRoom || left.trapezoids[i]->topY - left.trapezoids[i]->bottomY == 100;
        }
        for (uint32_t i = 0; i < right.trapezoidCount; ++i) {
            EXPECT_EQ(1u, right.trapezoids[i]->portalLeft);
            EXPECT_EQ(100.0f, right.trapezoids[i]->topLeftX);
            rightRoom = rightRoom || right.trapezoids[i]->topY - right.trapezoids[i]->bottomY == 100;
        }
        EXPECT_TRUE(leftRoom && rightRoom);
        EXPECT_EQ(&right, left.pair);
        EXPECT_EQ(c.leftFlags, left.flags) << (int)c.sides;
        EXPECT_EQ(c.rightFlags, right.flags) << (int)c.sides;
        PathMapDestroy(path);
    }
}

// The corners where the walls meet the portal leave trapezoids of no
// height along it: a portal keeps them, a wall does not.
TEST(PathBuild, ZeroHeightTrapezoidsStayOnlyBesideAPortal) {
    TestPathPlane walled = TwoRooms(0, 0);
    walled.segments.back().portal = PATH_NO_PORTAL;
    walled.portals.clear();
    for (const bool portal : {false, true}) {
        const TestPathBuilt built = TestPathBuild(portal ? TwoRooms(0, 0) : walled);
        ASSERT_TRUE(built.ok);
        PathState* const path = TestPathImport({built.bytes});
        ASSERT_NE(nullptr, path);
        const PathMap& plane = path->staticData->map[0];
        uint32_t flat = 0;
        for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
            const PathTrapezoid& t = plane.trapezoids[i];
            if (t.topY != t.bottomY)
                continue;
            ++flat;
            EXPECT_TRUE(t.portalLeft != PATH_NO_PORTAL || t.portalRight != PATH_NO_PORTAL);
        }
        EXPECT_EQ(portal ? 2u : 0u, flat) << portal;
        EXPECT_EQ(portal ? 4u : 2u, plane.trapezoidCount) << portal;
        PathMapDestroy(path);
    }
}

TEST(PathBuild, TwoSidedPortalToAnotherPlaneFails) {
    CTestLogCapture log;
    EXPECT_FALSE(TestPathBuild(TwoRooms(1, 0)).ok);
    EXPECT_EQ(1u, log.CountLines("Failure: Dual-sided portal singleton at (100.000000, 100.000000)"))
        << log.Text();
}

// The terrain's portal runs from y = 20 to 80 on the right side of its
// room; the bridge on plane 1 has a portal along the whole of its left
// side. The bridge keeps the portal only where the terrain has it: its
// trapezoid is cut at the extent's ends, and the parts beyond become walls.
TEST(PathBuild, PropPortalIsTrimmedToItsTargetsExtent) {
    TestPathPlane ground;
    ground.AddWall(0, 0, 100, 0);
    ground.AddWall(100, 0, 100, 20);
    ground.AddPortal(100, 20, 100, 80, 1, 7);
    ground.AddWall(100, 80, 100, 100);
    ground.AddWall(100, 100, 0, 100);
    ground.AddWall(0, 100, 0, 0);
    ground.AddSeed(50, 50);
    TestPathPlane bridge;
    bridge.AddPortal(100, 0, 100, 100, 0, 7);
    bridge.AddWall(100, 100, 300, 100);
    bridge.AddWall(300, 100, 300, 0);
    bridge.AddWall(300, 0, 100, 0);
    bridge.AddSeed(200, 50);
    PathState* const path = TestPathBuildAndImport({ground, bridge});
    ASSERT_NE(nullptr, path);
    const PathMap& deck = path->staticData->map[1];
    ASSERT_EQ(1u, deck.portalCount);
    const PathPortal& portal = deck.portals[0];
    ASSERT_EQ(1u, portal.trapezoidCount);
    EXPECT_EQ(80.0f, portal.trapezoids[0]->topY);
    EXPECT_EQ(20.0f, portal.trapezoids[0]->bottomY);
    ASSERT_NE(nullptr, portal.pair);
    EXPECT_EQ(0u, portal.pair->plane);
    uint32_t walls = 0;
    for (uint32_t i = 0; i < deck.trapezoidCount; ++i) {
        const PathTrapezoid& t = deck.trapezoids[i];
        if (&t != portal.trapezoids[0]) {
            EXPECT_EQ(PATH_NO_PORTAL, t.portalLeft);
            walls += t.topY > t.bottomY;
        }
    }
    EXPECT_EQ(2u, walls) << "above 80 and below 20";
    PathMapDestroy(path);
}

// A portal along 1024 trapezoids: the wall opposite it zigzags, each
// corner a vertex that cuts the room.
TEST(PathBuild, PortalAlongTooManyTrapezoidsFails) {
    for (const uint32_t corners : {1022u, 1024u}) {
        TestPathPlane plane;
        plane.AddPortal(0, corners, 0, 0, 1, 3);
        for (uint32_t i = 0; i < corners; ++i)
            plane.AddWall(10 + (i % 2), i, 10 + ((i + 1) % 2), i + 1);
        plane.AddWall(0, 0, 10, 0);
        plane.AddWall(10 + corners % 2, corners, 0, corners);
        plane.AddSeed(5, 0.5);
        CTestLogCapture log;
        const bool ok = TestPathBuild(plane).ok;
        EXPECT_EQ(corners < 1023, ok) << corners;
        EXPECT_EQ(ok ? 0u : 1u, log.CountLines("Failure: portal 0 of path map 0 runs along")) << log.Text();
    }
}

// ---------------------------------------------------------------------------
// Round trip over random layouts: built, read back and held to the region
// the walls enclose.

namespace {

bool InLoop(const Loop& loop, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const auto& a = loop[i];
        const auto& b = loop[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

double LoopArea(const Loop& loop) {
    double twice = 0;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
        twice += loop[j][0] * loop[i][1] - loop[i][0] * loop[j][1];
    return std::abs(twice) / 2;
}

bool InRegion(const MapGenPathLayout& layout, double x, double y) {
    const auto& box = layout.box;
    const bool outer = layout.outer.empty() ? (box[0] < x && x < box[2] && box[1] < y && y < box[3])
                                            : InLoop(layout.outer, x, y);
    if (!outer)
        return false;
    for (const Loop& hole : layout.holes) {
        if (InLoop(hole, x, y))
            return false;
    }
    return true;
}

double RegionArea(const MapGenPathLayout& layout) {
    const auto& box = layout.box;
    double area = layout.outer.empty() ? (box[2] - box[0]) * (box[3] - box[1]) : LoopArea(layout.outer);
    for (const Loop& hole : layout.holes)
        area -= LoopArea(hole);
    return area;
}

double DistanceToWall(const std::array<double, 4>& w, double x, double y) {
    const double dx = w[2] - w[0];
    const double dy = w[3] - w[1];
    double t = ((x - w[0]) * dx + (y - w[1]) * dy) / (dx * dx + dy * dy);
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(w[0] + t * dx - x, w[1] + t * dy - y);
}

bool NearWall(const MapGenPathLayout& layout, double x, double y, double distance) {
    for (const auto& w : layout.walls) {
        if (DistanceToWall(w, x, y) < distance)
            return true;
    }
    return false;
}

bool Names(PathTrapezoid* const links[2], const PathTrapezoid* t) {
    return links[0] == t || links[1] == t;
}

std::vector<MapGenPathLayout> RandomLayouts() {
    std::vector<MapGenPathLayout> layouts;
    for (uint32_t seed = 0; seed < 40; ++seed) {
        layouts.push_back(MapGenPathMaze(2 + seed % 7, 2 + (seed * 5) % 6, 100, seed % 4, seed));
        layouts.push_back(MapGenPathPolygon(8 + seed % 17, seed % 13, seed));
    }
    return layouts;
}

} // namespace

TEST(PathBuild, RoundTripHoldsTheWalkableRegion) {
    std::mt19937 random(108);
    int layoutIndex = 0;
    for (const MapGenPathLayout& layout : RandomLayouts()) {
        SCOPED_TRACE(layoutIndex++);
        TestPathPlane input;
        input.AddWalls(layout.walls);
        input.AddSeed(layout.seed[0], layout.seed[1]);
        const TestPathBuilt built = TestPathBuild(input);
        ASSERT_TRUE(built.ok);
        PathState* const path = TestPathImport({built.bytes});
        ASSERT_NE(nullptr, path);
        const PathMap& plane = path->staticData->map[0];
        double area = 0;
        for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
            const PathTrapezoid& t = plane.trapezoids[i];
            for (const float v : {t.topY, t.bottomY, t.topLeftX, t.topRightX, t.bottomLeftX, t.bottomRightX})
                ASSERT_TRUE(std::isfinite(v)) << i;
            ASSERT_LE(t.bottomY, t.topY) << i;
            area += (double)(t.topY - t.bottomY) *
                    ((t.topRightX - t.topLeftX) + (t.bottomRightX - t.bottomLeftX)) / 2;
            for (const PathTrapezoid* a : t.above)
                ASSERT_TRUE(!a || Names(a->below, &t)) << i << " above";
            for (const PathTrapezoid* b : t.below)
                ASSERT_TRUE(!b || Names(b->above, &t)) << i << " below";
        }
        const double region = RegionArea(layout);
        EXPECT_NEAR(region, area, region * 1e-5);
        const auto& box = layout.box;
        std::uniform_real_distribution<float> rx((float)box[0] - 50, (float)box[2] + 50);
        std::uniform_real_distribution<float> ry((float)box[1] - 50, (float)box[3] + 50);
        for (int probe = 0; probe < 300; ++probe) {
            const float x = rx(random);
            const float y = ry(random);
            if (NearWall(layout, x, y, 0.05))
                continue;
            const PathTrapezoid* holder = nullptr;
            uint32_t holders = 0;
            for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
                if (IPathPointInTrapezoid(x, y, plane.trapezoids[i])) {
                    holder = &plane.trapezoids[i];
                    ++holders;
                }
            }
            const bool inside = InRegion(layout, x, y);
            ASSERT_LE(holders, 1u) << x << ", " << y << ": trapezoids overlap";
            if (holders == 0 && inside) {
                // On a trapezoid's top or bottom edge no trapezoid holds it
                // strictly.
                bool onEdge = false;
                for (uint32_t i = 0; i < plane.trapezoidCount; ++i)
                    onEdge = onEdge || plane.trapezoids[i].topY == y || plane.trapezoids[i].bottomY == y;
                if (onEdge)
                    continue;
            }
            ASSERT_EQ(inside, holders == 1) << x << ", " << y;
            const PathTrapezoid* const found = IPathFindTrapezoid(path, {x, y, 0, 0});
            if (holder)
                ASSERT_EQ(holder, found) << x << ", " << y;
            else
                ASSERT_EQ(nullptr, found) << x << ", " << y;
        }
        PathMapDestroy(path);
    }
}

namespace {

// The signed distance of p from the line through a and b.
double LineDistance(const std::array<double, 2>& a, const std::array<double, 2>& b, double px, double py) {
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    return (dx * (py - a[1]) - dy * (px - a[0])) / std::hypot(dx, dy);
}

// Whether the leg from p to q passes through the wall, not just touching
// it: each end clearly on its own side of the other's line.
bool CrossesWall(double px, double py, double qx, double qy, const std::array<double, 4>& w) {
    const double margin = 0.01;
    if (std::hypot(qx - px, qy - py) < margin)
        return false;
    const double a = LineDistance({w[0], w[1]}, {w[2], w[3]}, px, py);
    const double b = LineDistance({w[0], w[1]}, {w[2], w[3]}, qx, qy);
    const double c = LineDistance({px, py}, {qx, qy}, w[0], w[1]);
    const double d = LineDistance({px, py}, {qx, qy}, w[2], w[3]);
    return ((a > margin && b < -margin) || (a < -margin && b > margin)) &&
           ((c > margin && d < -margin) || (c < -margin && d > margin));
}

} // namespace

TEST(PathBuild, RoutesOnBuiltPlanesAvoidEveryWall) {
    const float rect[4] = {-2000, -2000, 2000, 2000};
    CTestCurrentMap map(rect);
    std::mt19937 random(1081);
    int layoutIndex = 0;
    int routes = 0;
    for (const MapGenPathLayout& layout : RandomLayouts()) {
        SCOPED_TRACE(layoutIndex++);
        TestPathPlane input;
        input.AddWalls(layout.walls);
        input.AddSeed(layout.seed[0], layout.seed[1]);
        PathState* const path = TestPathBuildAndImport({input});
        ASSERT_NE(nullptr, path);
        const auto& box = layout.box;
        std::uniform_real_distribution<float> rx((float)box[0], (float)box[2]);
        std::uniform_real_distribution<float> ry((float)box[1], (float)box[3]);
        std::vector<std::array<float, 2>> points;
        while (points.size() < 16) {
            const float x = rx(random);
            const float y = ry(random);
            if (InRegion(layout, x, y) && !NearWall(layout, x, y, 1))
                points.push_back({x, y});
        }
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            const MapPoint start = {points[i][0], points[i][1], 0, 0};
            const MapPoint goal = {points[i + 1][0], points[i + 1][1], 0, 0};
            std::vector<MapPoint> route(256);
            uint32_t count = 0;
            PathFindRoute(path, start, goal, 1e6f, (uint32_t)route.size(), &count, route.data());
            ASSERT_GT(count, 0u);
            ASSERT_LT(count, route.size());
            EXPECT_EQ(goal.x, route[count - 1].x);
            EXPECT_EQ(goal.y, route[count - 1].y);
            double x = start.x, y = start.y;
            std::string shown;
            for (uint32_t k = 0; k < count; ++k)
                shown += "(" + std::to_string(route[k].x) + ", " + std::to_string(route[k].y) + ") ";
            SCOPED_TRACE(shown);
            for (uint32_t k = 0; k < count; ++k) {
                for (const auto& w : layout.walls)
                    ASSERT_FALSE(CrossesWall(x, y, route[k].x, route[k].y, w))
                        << "leg " << k << " from " << x << ", " << y << " crosses " << w[0] << ", " << w[1]
                        << " - " << w[2] << ", " << w[3];
                x = route[k].x;
                y = route[k].y;
            }
            ++routes;
        }
        PathMapDestroy(path);
    }
    EXPECT_EQ(640, routes);
}

// The written chunks for fixed inputs: the same bytes from every compiler
// and build, since the server's checksum covers them.
TEST(PathBuild, OutputIsPinned) {
    std::vector<TestPathPlane> planes(3);
    const MapGenPathLayout maze = MapGenPathMaze(6, 5, 100, 2, 7);
    planes[0].AddWalls(maze.walls);
    planes[0].AddSeed(maze.seed[0], maze.seed[1]);
    const MapGenPathLayout polygon = MapGenPathPolygon(16, 10, 3);
    planes[1].AddWalls(polygon.walls);
    planes[1].AddSeed(polygon.seed[0], polygon.seed[1]);
    planes[2] = TwoRooms(2, 1);
    // Not multiples of 0.25: the truncation and the crossings' arithmetic
    // show in the bytes.
    planes[2].AddWall(20.3, 10.7, 80.11, 90.123);
    planes[2].AddWall(20.3, 90.7, 80.11, 10.123);
    std::vector<MapGenBytes> bytes;
    ASSERT_TRUE(TestPathBuildPlanes(planes, &bytes));
    uint64_t digest = 0xCBF29CE484222325ull;
    for (const MapGenBytes& plane : bytes) {
        for (const uint8_t byte : plane)
            digest = (digest ^ byte) * 0x100000001B3ull;
    }
    EXPECT_EQ(0x5CE87028FE316124ull, digest) << std::hex << digest;
    PathState* const path = TestPathImport(bytes);
    ASSERT_NE(nullptr, path);
    PathMapDestroy(path);
}
// A portal laid along a wall that a later wall crossed: the stretch it
// shares with the wall passes the crossing's vertex, and is not inserted
// a second time through it. The triangle the first three walls close is
// built.
TEST(PathBuild, StretchOnEarlierWallsIsNotInsertedAgain) {
    TestPathPlane plane;
    plane.portals = {{0, 0, 0, 2}, {0, 0, 1, 2}};
    plane.AddWall(388, 448, 64, -60);
    plane.AddWall(64, -60, 432, -344);
    plane.AddWall(432, -344, 40, 0);
    plane.AddWall(40, 0, 128, 0);
    plane.AddWall(128, 0, -432, 0, 1);
    plane.AddSeed(190, -146);
    const TestPathBuilt built = TestPathBuild(plane);
    ASSERT_TRUE(built.ok);
    PathState* const path = TestPathImport({built.bytes});
    ASSERT_NE(nullptr, path);
    EXPECT_NE(nullptr, IPathFindTrapezoid(path, {190, -146, 0, 0}));
    EXPECT_EQ(nullptr, IPathFindTrapezoid(path, {100, 20, 0, 0}));
    PathMapDestroy(path);
}

// Walls whose crossing lies level with an end of one of them, within the
// tolerance but apart: the walk up the trapezoids loses its way, and the
// plane fails with its line.
TEST(PathBuild, SegmentsTooCloseToTellApartFail) {
    TestPathPlane plane;
    plane.AddWall(-4, -4, -448, 0);
    plane.AddWall(-448, 0, -480, -408);
    plane.AddWall(-480, -408, 0, 0);
    plane.AddSeed(-300, -100);
    CTestLogCapture log;
    EXPECT_FALSE(TestPathBuild(plane).ok);
    EXPECT_EQ(1u, log.CountLines("Failure: segments too close to tell apart near")) << log.Text();
}

// A maze of 70 x 70 cells: long runs of collinear walls that meet other
// walls' ends, where a split point computed along a wall lands an ulp off
// the end it lies on unless it is kept on the build's grid.
TEST(PathBuild, LargeMazeBuilds) {
    const MapGenPathLayout layout = MapGenPathMaze(70, 70, 100, 70, 4900);
    TestPathPlane plane;
    plane.AddWalls(layout.walls);
    plane.AddSeed(layout.seed[0], layout.seed[1]);
    const TestPathBuilt built = TestPathBuild(plane);
    ASSERT_TRUE(built.ok);
    PathState* const path = TestPathImport({built.bytes});
    ASSERT_NE(nullptr, path);
    EXPECT_NE(nullptr, IPathFindTrapezoid(path, {6950, 6950, 0, 0}));
    PathMapDestroy(path);
}
