// The terrain flood: slope classes at their limits in both versions, the
// water rule, blocked and forced starts, eased corners, starts in separate
// regions, the digest of a writer terrain's walls, and the walls of random
// writer terrains held to the reached ground.
#include "engine/map/path/pathint.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/map/path/pathbuild.h"
#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr float CELL = 96.0f;

struct Ground {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> heights;
    float minX = 0.0f;
    float maxY = 0.0f;

    float& At(uint32_t c, uint32_t r) { return heights[(size_t)r * width + c]; }
    // A point of the map at vertex coordinates (fractions inside a cell).
    Coord2f Point(float c, float r) const { return {minX + CELL * c, maxY - CELL * r}; }
    PathFloodTerrain View() const { return {width, height, heights.data(), minX, maxY}; }
};

Ground Flat(uint32_t width, uint32_t height, float z = 0.0f) {
    Ground g;
    g.width = width;
    g.height = height;
    g.heights.assign((size_t)width * height, z);
    g.maxY = CELL * (float)height;
    return g;
}

// Walkable where all three corners are 0; a deep vertex (100, below the
// ground) blocks every triangle it is a corner of.
constexpr float DEEP = 100.0f;

void Dig(Ground* g, uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) {
    for (uint32_t r = r0; r <= r1; ++r) {
        for (uint32_t c = c0; c <= c1; ++c)
            g->At(c, r) = 0.0f;
    }
}

struct Flooded {
    std::vector<PathBuildSegment> segments;
    PathFloodTrace trace;
};

std::unique_ptr<Flooded> RunFlood(const Ground& g, const std::vector<Coord2f>& starts, uint8_t version = 2,
                                  bool water = false, const std::vector<Coord2f>& portals = {}) {
    auto out = std::make_unique<Flooded>();
    TArray<PathBuildSegment> segments;
    IPathFloodTerrainWalls(version, g.View(), water, (uint32_t)starts.size(), starts.data(),
                           (uint32_t)portals.size(), portals.data(), &segments, &out->trace);
    out->segments.assign(segments.begin(), segments.end());
    return out;
}

uint32_t ReachedCount(const PathFloodTrace& trace) {
    uint32_t count = 0;
    for (const uint8_t r : trace.reached)
        count += r;
    return count;
}

using SegmentKey = std::tuple<double, double, double, double>;

std::vector<SegmentKey> Sorted(const std::vector<PathBuildSegment>& segments) {
    std::vector<SegmentKey> keys;
    for (const PathBuildSegment& s : segments)
        keys.emplace_back(s.start.x, s.start.y, s.end.x, s.end.y);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

TEST(PathFlood, ClassesKeepTheLowerClassAtALimit) {
    struct Case {
        uint8_t version;
        float slope;
        bool water;
        float z[3];
        uint32_t expected;
    };
    const float steep1 = 0.5235988f, blocked1 = 0.6108653f;
    const float steep2 = 0.69813174f, blocked2 = 0.7853982f;
    const Case cases[] = {
        {1, steep1, false, {0, 0, 0}, PATH_FLOOD_WALKABLE},
        {1, std::nextafter(steep1, 1.0f), false, {0, 0, 0}, PATH_FLOOD_STEEP},
        {1, blocked1, false, {0, 0, 0}, PATH_FLOOD_STEEP},
        {1, std::nextafter(blocked1, 1.0f), false, {0, 0, 0}, PATH_FLOOD_BLOCKED},
        {0, steep2, false, {0, 0, 0}, PATH_FLOOD_BLOCKED},
        {2, steep2, false, {0, 0, 0}, PATH_FLOOD_WALKABLE},
        {2, std::nextafter(steep2, 1.0f), false, {0, 0, 0}, PATH_FLOOD_STEEP},
        {3, blocked2, false, {0, 0, 0}, PATH_FLOOD_STEEP},
        {2, std::nextafter(blocked2, 1.0f), false, {0, 0, 0}, PATH_FLOOD_BLOCKED},
        // Deep on all three corners blocks level ground; on two does not.
        {2, 0.0f, false, {41, 41, 41}, PATH_FLOOD_BLOCKED},
        {2, 0.0f, false, {41, 41, 40}, PATH_FLOOD_WALKABLE},
        // Water: the first corner at or below the surface walks at any slope.
        {2, 1.5f, true, {0, -500, -500}, PATH_FLOOD_WALKABLE},
        {2, 0.0f, true, {41, 41, 41}, PATH_FLOOD_WALKABLE},
        {2, 1.5f, true, {-0.5f, 0, 0}, PATH_FLOOD_BLOCKED},
        {1, 0.55f, true, {-1, 0, 0}, PATH_FLOOD_STEEP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, IPathFloodClass(c.version, c.slope, c.water, c.z))
            << "version " << (int)c.version << " slope " << c.slope << " water " << c.water;
    }
}

// A flat half and a ramp rising away from it: 32 degrees is steep under the
// old limits (and too far a step from level ground) and walkable under the
// new ones; 42 degrees is steep under the new limits.
TEST(PathFlood, BothVersionsSlopeLimits) {
    struct Case {
        uint8_t version;
        float degrees;
        bool rampReached;
    };
    const Case cases[] = {{1, 32, false}, {2, 32, true}, {2, 42, false}, {1, 20, true}};
    for (const Case& c : cases) {
        Ground g = Flat(24, 12);
        const float rise = CELL * std::tan(c.degrees * (float)M_PI / 180.0f);
        for (uint32_t r = 0; r < g.height; ++r) {
            for (uint32_t col = 12; col < g.width; ++col)
                g.At(col, r) = -rise * (float)(col - 11);
        }
        const auto flooded = RunFlood(g, {g.Point(3.3f, 5.4f)}, c.version);
        const PathFloodTrace& t = flooded->trace;
        // A triangle of the ramp, well inside it: cell (16, 6).
        const uint32_t rampTriangle = 6 * 2 * t.columns + 2 * 16;
        EXPECT_EQ(c.rampReached, t.reached[rampTriangle] != 0) << (int)c.version << " " << c.degrees;
        const uint32_t flatTriangle = 6 * 2 * t.columns + 2 * 6;
        EXPECT_TRUE(t.reached[flatTriangle]);
        EXPECT_FALSE(flooded->segments.empty());
    }
}

TEST(PathFlood, StartsOnBlockedAndOnForcedGround) {
    // Outside the map the start lands in the blocked ring: nothing floods.
    const Ground flat = Flat(16, 16);
    const auto outside = RunFlood(flat, {{-500.0f, -500.0f}});
    EXPECT_TRUE(outside->segments.empty());
    EXPECT_EQ(0u, ReachedCount(outside->trace));

    // On deep ground the start's own cell is made walkable and reached,
    // but its loop of one cell folds to nothing: no walls.
    const Ground deep = Flat(16, 16, DEEP);
    const auto forced = RunFlood(deep, {deep.Point(7.5f, 7.25f)});
    EXPECT_EQ(2u, ReachedCount(forced->trace));
    EXPECT_TRUE(forced->segments.empty());
}

// Steep zigzag ground above the surface: blocked without water, walkable
// everywhere with it.
TEST(PathFlood, WaterMakesGroundAtOrBelowTheSurfaceWalkable) {
    Ground g = Flat(16, 16);
    for (uint32_t r = 0; r < g.height; ++r) {
        for (uint32_t c = 0; c < g.width; ++c)
            g.At(c, r) = ((c + r) % 2) ? 120.0f : 0.0f;
    }
    const Coord2f start = g.Point(6.2f, 6.3f);
    const auto dry = RunFlood(g, {start}, 2, false);
    // The start's cell alone, forced walkable.
    EXPECT_EQ(2u, ReachedCount(dry->trace));
    const auto wet = RunFlood(g, {start}, 2, true);
    EXPECT_EQ(2u * g.width * g.height, ReachedCount(wet->trace));
}

// The corner at the middle point of p, v, q: sharper than 30 degrees, or
// sharper than 45 degrees beside a side of at most 136 units, moves v along
// the longer side by the shorter's projection; every inner vertex then
// lands on whole units.
TEST(PathFlood, SharpCornersAreEasedOntoWholeUnits) {
    struct Case {
        Coord2f p, v, q;
        Coord2f expected;
    };
    const Case cases[] = {
        // 20 degrees: onto the long side, by the short side's projection.
        {{0.0f, 0.0f},
         {1000.0f, 0.0f},
         {1000.0f - 500.0f * std::cos(0.3490659f), 500.0f * std::sin(0.3490659f)},
         {1000.0f - 500.0f * std::cos(0.3490659f), 0.0f}},
        // Exactly 45 degrees beside a side of 100: eased.
        {{0.5f, 0.5f}, {300.5f, 300.5f}, {300.5f, 200.5f}, {250.5f, 250.5f}},
        // 45 degrees with both sides long: only rounded.
        {{0.5f, 0.5f}, {300.5f, 300.5f}, {300.5f, 100.5f}, {300.5f, 300.5f}},
        // A right angle and an open corner: only rounded.
        {{0.0f, 0.0f}, {400.25f, 0.0f}, {400.25f, 300.0f}, {400.0f, 0.0f}},
        {{0.0f, 0.0f}, {400.0f, 0.0f}, {800.0f, 50.0f}, {400.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        Coord2f loop[3] = {c.p, c.v, c.q};
        IPathFloodEaseCorners(3, loop);
        EXPECT_EQ(MathRoundInt(c.expected.x), loop[1].x) << c.v.x << "," << c.v.y;
        EXPECT_EQ(MathRoundInt(c.expected.y), loop[1].y) << c.v.x << "," << c.v.y;
        EXPECT_EQ(c.p.x, loop[0].x);
        EXPECT_EQ(c.q.y, loop[2].y);
    }
}

// Reached marks pile up: each start traces everything reached so far.
TEST(PathFlood, TwoStartsInSeparateRegionsTraceTheFirstTwice) {
    Ground g = Flat(40, 20, DEEP);
    Dig(&g, 2, 2, 12, 14);
    Dig(&g, 22, 4, 36, 17);
    const Coord2f a = g.Point(6.3f, 7.4f);
    const Coord2f b = g.Point(30.2f, 9.1f);
    const auto both = RunFlood(g, {a, b});
    const auto onlyA = RunFlood(g, {a});
    const auto onlyB = RunFlood(g, {b});
    ASSERT_FALSE(onlyA->segments.empty());
    ASSERT_FALSE(onlyB->segments.empty());
    std::vector<PathBuildSegment> expected = onlyA->segments;
    expected.insert(expected.end(), onlyA->segments.begin(), onlyA->segments.end());
    expected.insert(expected.end(), onlyB->segments.begin(), onlyB->segments.end());
    EXPECT_EQ(Sorted(expected), Sorted(both->segments));
}

TEST(PathFlood, AnUnmatchedPortalPointIsDroppedWithALine) {
    CTestLogCapture log;
    const Ground g = Flat(16, 16);
    const std::vector<Coord2f> portals = {g.Point(4, 4), g.Point(9, 4), g.Point(2, 2)};
    const auto odd = RunFlood(g, {g.Point(8.2f, 8.2f)}, 2, false, portals);
    const auto even = RunFlood(g, {g.Point(8.2f, 8.2f)}, 2, false, {portals[0], portals[1]});
    EXPECT_EQ(1u, log.CountLines("unmatched portal point"));
    EXPECT_EQ(Sorted(even->segments), Sorted(odd->segments));
}

namespace {

struct Edge {
    Coord2f a, b;
};

// The sides between reached and unreached triangles, from the trace.
std::vector<Edge> BoundaryOf(const PathFloodTrace& t, float left, float top) {
    const uint32_t rowTriangles = 2 * t.columns;
    std::vector<Edge> edges;
    for (uint32_t index = 0; index < t.reached.Count(); ++index) {
        if (!t.reached[index])
            continue;
        const uint32_t r = index / rowTriangles;
        const uint32_t c = (index % rowTriangles) / 2;
        const float x = left + CELL * (float)c;
        const float y = top - CELL * (float)r;
        const Coord2f a = {x, y}, b = {x + CELL, y}, cc = {x, y - CELL}, d = {x + CELL, y - CELL};
        const bool upper = (index & 1) == 0;
        const uint32_t sides[3][2] = {
            {index - 1, 0}, {index + 1, 1}, {upper ? index - rowTriangles + 1 : index + rowTriangles - 1, 2}};
        for (const auto& side : sides) {
            if (t.reached[side[0]])
                continue;
            if (side[1] == 1 || (!upper && side[1] == 0))
                edges.push_back({b, cc}); // the diagonal
            else if (upper)
                edges.push_back(side[1] == 0 ? Edge{a, cc} : Edge{a, b});
            else
                edges.push_back(side[1] == 1 ? Edge{b, d} : Edge{cc, d});
        }
    }
    return edges;
}

float DistanceToEdge(const Coord2f& p, const Edge& e) {
    const float ex = e.b.x - e.a.x, ey = e.b.y - e.a.y;
    const float vx = p.x - e.a.x, vy = p.y - e.a.y;
    const float t = std::clamp((vx * ex + vy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    return std::hypot(vx - t * ex, vy - t * ey);
}

double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// Whether the two segments cross at a point inside both.
bool Cross(const PathBuildSegment& s, const PathBuildSegment& u) {
    const double d1 = Cross(s.vector.x, s.vector.y, u.start.x - s.start.x, u.start.y - s.start.y);
    const double d2 = Cross(s.vector.x, s.vector.y, u.end.x - s.start.x, u.end.y - s.start.y);
    const double d3 = Cross(u.vector.x, u.vector.y, s.start.x - u.start.x, s.start.y - u.start.y);
    const double d4 = Cross(u.vector.x, u.vector.y, s.end.x - u.start.x, s.end.y - u.start.y);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

} // namespace

// Random writer terrains, one start each: the walls are the traced loops,
// closed, together wound clockwise around the reached ground, never crossing,
// and never farther from the reached ground's edge than the simplification
// lets a chord be.
TEST(PathFlood, WallsFollowTheReachedGroundOfRandomTerrains) {
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    uint32_t loopsSeen = 0;
    uint32_t seedsWithWalls = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        MapGenTerrain terrain = MapGenTerrainFlat(64, 32);
        MapGenTerrainHills(&terrain, seed, 200 + 60 * (int32_t)seed);
        if (seed % 3 == 0)
            MapGenTerrainBasin(&terrain, next(64), next(32), 3 + next(6), 60 + (int32_t)next(400));
        Ground g;
        g.width = terrain.dimsX;
        g.height = terrain.dimsY;
        g.heights.assign(terrain.heights.begin(), terrain.heights.end());
        g.minX = -3072.0f;
        g.maxY = 1536.0f;
        const Coord2f start = g.Point((float)next(6300) / 100.0f, (float)next(3100) / 100.0f);
        const uint8_t version = (uint8_t)(seed % 2 + 1);
        const bool water = seed % 5 == 0;
        const auto flooded = RunFlood(g, {start}, version, water);
        const PathFloodTrace& t = flooded->trace;
        SCOPED_TRACE(testing::Message() << "seed " << seed);

        // The segments are the loops' sides, every loop closed.
        uint32_t sides = 0;
        double area = 0.0;
        uint32_t begin = 0;
        for (const uint32_t end : t.loopEnds) {
            ASSERT_GE(end - begin, 4u);
            EXPECT_EQ(t.points[begin].x, t.points[end - 1].x);
            EXPECT_EQ(t.points[begin].y, t.points[end - 1].y);
            for (uint32_t i = begin; i + 1 < end; ++i)
                area += Cross(t.points[i].x, t.points[i].y, t.points[i + 1].x, t.points[i + 1].y) / 2.0;
            sides += end - begin - 1;
            begin = end;
            ++loopsSeen;
        }
        ASSERT_EQ(sides, flooded->segments.size());
        seedsWithWalls += sides ? 1 : 0;

        // Walkable ground on the right: outer loops clockwise, holes the
        // other way, together minus the reached area, less what the chords
        // cut off within their bounds along the boundary.
        const std::vector<Edge> boundary = BoundaryOf(t, g.minX - CELL, g.maxY + CELL);
        double boundaryLength = 0.0;
        for (const Edge& e : boundary)
            boundaryLength += std::hypot(e.b.x - e.a.x, e.b.y - e.a.y);
        const double reached = (double)ReachedCount(t) * CELL * CELL / 2.0;
        if (!t.loopEnds.Count()) {
            // Only a start's forced cell folds to nothing.
            EXPECT_LE(ReachedCount(t), 2u);
        } else {
            EXPECT_LT(area, 0.0);
            EXPECT_LT(std::fabs(area + reached), 136.0 * boundaryLength) << area << " " << reached;
        }

        for (size_t i = 0; i < flooded->segments.size(); ++i) {
            for (size_t j = i + 1; j < flooded->segments.size(); ++j)
                EXPECT_FALSE(Cross(flooded->segments[i], flooded->segments[j])) << i << " " << j;
        }

        for (const PathBuildSegment& s : flooded->segments) {
            const double length = std::hypot(s.vector.x, s.vector.y);
            const uint32_t samples = 1 + (uint32_t)(length / 16.0);
            for (uint32_t k = 0; k <= samples; ++k) {
                const double f = (double)k / samples;
                const Coord2f p = {(float)(s.start.x + f * s.vector.x), (float)(s.start.y + f * s.vector.y)};
                float nearest = 1e30f;
                for (const Edge& e : boundary)
                    nearest = std::min(nearest, DistanceToEdge(p, e));
                EXPECT_LE(nearest, 137.0f) << p.x << "," << p.y;
            }
        }
    }
    EXPECT_GT(loopsSeen, 30u);
    EXPECT_GE(seedsWithWalls, 18u);
}

// The walls feed the path data whose checksum the server compares: they
// must come out the same, in the same order, on every build.
TEST(PathFlood, WallsOfAWriterTerrainArePinned) {
    MapGenTerrain terrain = MapGenTerrainFlat(64, 64);
    MapGenTerrainHills(&terrain, 7, 1800);
    MapGenTerrainBasin(&terrain, 40, 20, 9, 300);
    Ground g;
    g.width = terrain.dimsX;
    g.height = terrain.dimsY;
    g.heights.assign(terrain.heights.begin(), terrain.heights.end());
    g.minX = -3072.0f;
    g.maxY = 3072.0f;
    const std::vector<Coord2f> starts = {g.Point(10.3f, 12.7f), g.Point(50.5f, 44.2f)};
    const std::vector<Coord2f> portals = {g.Point(20, 30), g.Point(24, 33.5f)};
    const auto flooded = RunFlood(g, starts, 2, false, portals);
    uint64_t digest = 14695981039346656037ull;
    auto mix = [&digest](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            digest ^= ((const uint8_t*)data)[i];
            digest *= 1099511628211ull;
        }
    };
    for (const PathBuildSegment& s : flooded->segments) {
        const double values[6] = {s.start.x, s.start.y, s.end.x, s.end.y, s.vector.x, s.vector.y};
        mix(values, sizeof(values));
        mix(&s.plane, sizeof(s.plane));
        mix(&s.portal, sizeof(s.portal));
    }
    EXPECT_EQ(90u, flooded->segments.size());
    EXPECT_EQ(1955610524351052273ull, digest);
}
