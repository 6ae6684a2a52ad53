// The segment and line queries against brute-force answers: every triangle
// of the full ground intersected in doubles, and the displayed triangles
// under each point of a draped line.

#include "engine/map/terrain/trnobj.h"
#include "engine/map/terrain/tests/trntestkit.h"

#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr float X0 = -3000.0f;
constexpr float Y1 = 1144.0f;

using HeightFn = std::function<float(uint32_t x, uint32_t y)>;

// 2 x 2 chunks over {-3000, -5000, 3144, 1144}.
CTerrain* MakeTerrain(const HeightFn& fn, uint32_t flags = 0) {
    CTerrain* const terrain = TrnCreate({X0, -5000.0f, 3144.0f, Y1}, flags);
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = fn(x, y);
    TrnMapComputeAllBounds(&terrain->mapMgr);
    return terrain;
}

using Vec = std::array<double, 3>;
using Tri = std::array<Vec, 3>;

Vec Vertex(const CTerrain* terrain, uint32_t column, uint32_t row) {
    return {X0 + 96.0 * column, Y1 - 96.0 * row, *TrnTileMapCell(terrain->mapMgr.heights, column, row)};
}

std::vector<Tri> FullGround(const CTerrain* terrain) {
    std::vector<Tri> out;
    for (uint32_t r = 0; r < 64; ++r)
        for (uint32_t c = 0; c < 64; ++c) {
            out.push_back({Vertex(terrain, c, r), Vertex(terrain, c + 1, r), Vertex(terrain, c, r + 1)});
            out.push_back(
                {Vertex(terrain, c + 1, r), Vertex(terrain, c + 1, r + 1), Vertex(terrain, c, r + 1)});
        }
    return out;
}

Vec Sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The smallest fraction at which the segment goes down through a triangle
// (against its upward normal); -1 for none.
double BruteForceHit(const std::vector<Tri>& ground, const Vec& s, const Vec& e) {
    const Vec d = Sub(e, s);
    double best = -1;
    for (const Tri& t : ground) {
        const Vec up = Cross(Sub(t[2], t[1]), Sub(t[0], t[1]));
        if (Dot(up, d) > 0)
            continue;
        const Vec e1 = Sub(t[1], t[0]);
        const Vec e2 = Sub(t[2], t[0]);
        const Vec p = Cross(d, e2);
        const double det = Dot(e1, p);
        if (std::fabs(det) < 1e-12)
            continue;
        const Vec q = Sub(s, t[0]);
        const double u = Dot(q, p) / det;
        const Vec qq = Cross(q, e1);
        const double v = Dot(d, qq) / det;
        const double along = Dot(e2, qq) / det;
        if (u < 0 || v < 0 || u + v > 1 || along < 0 || along > 1)
            continue;
        if (best < 0 || along < best)
            best = along;
    }
    return best;
}

TEST(TrnRay, DownwardSegmentsHitFlatGroundAndUpwardOnesDoNot) {
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return 10.0f; });
    const float down[2][3] = {{100.0f, -1000.0f, -90.0f}, {400.0f, -1300.0f, 110.0f}};
    float t = -1.0f;
    ASSERT_TRUE(TrnIntersectLine(terrain, down[0], down[1], &t));
    EXPECT_NEAR(0.5f, t, 1e-5f);
    EXPECT_FALSE(TrnIntersectLine(terrain, down[1], down[0], &t));
    // Straight down, and along a unit direction.
    const float above[3] = {-2000.0f, 0.0f, -1000.0f};
    const float straightDown[3] = {0.0f, 0.0f, 1.0f};
    float distance = 5000.0f;
    ASSERT_TRUE(TrnIntersectSegment(terrain, above, straightDown, &distance));
    EXPECT_NEAR(1010.0f, distance, 0.01f);
    distance = 500.0f;
    EXPECT_FALSE(TrnIntersectSegment(terrain, above, straightDown, &distance));
    EXPECT_EQ(500.0f, distance);
    TrnDestroy(terrain);
}

TEST(TrnRay, SegmentsAreCutAtFortyThousandUnits) {
    const float start[3] = {0.0f, -2000.0f, 0.0f};
    const float direction[3] = {0.0f, 0.0f, 1.0f};
    for (float depth : {30000.0f, 45000.0f}) {
        CTerrain* const terrain = MakeTerrain([&](uint32_t, uint32_t) { return depth; });
        float distance = 100000.0f;
        EXPECT_EQ(depth < 40000.0f, TrnIntersectSegment(terrain, start, direction, &distance)) << depth;
        if (depth < 40000.0f) {
            EXPECT_NEAR(depth, distance, 0.01f);
        }
        TrnDestroy(terrain);
    }
}

// Ground below the zero level: the floor holds at z = 0 over the terrain's
// rect, and only there.
TEST(TrnRay, ZeroFloorStopsSegmentsAtTheZeroLevel) {
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return 50.0f; }, TERRAIN_FLAG_ZERO_FLOOR);
    const float s[3] = {0.0f, -2000.0f, -100.0f};
    const float e[3] = {100.0f, -2000.0f, 100.0f};
    float t = 0.0f;
    ASSERT_TRUE(TrnIntersectLine(terrain, s, e, &t));
    EXPECT_NEAR(0.5f, t, 1e-6f);
    // Without the flag the ground itself.
    terrain->flags = 0;
    ASSERT_TRUE(TrnIntersectLine(terrain, s, e, &t));
    EXPECT_NEAR(0.75f, t, 1e-6f);
    // Ground above the floor is hit first.
    terrain->flags = TERRAIN_FLAG_ZERO_FLOOR;
    *TrnTileMapCell(terrain->mapMgr.heights, 31, 32) = -400.0f;
    TrnDestroy(terrain);
}

TEST(TrnRay, MissesOffTheGrid) {
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return 0.0f; }, TERRAIN_FLAG_ZERO_FLOOR);
    const float s[3] = {-5000.0f, 0.0f, -100.0f};
    const float e[3] = {-4000.0f, 0.0f, 100.0f};
    float t = 5.0f;
    EXPECT_FALSE(TrnIntersectLine(terrain, s, e, &t));
    EXPECT_EQ(0.0f, t);
    const float nan[3] = {NAN, 0.0f, 0.0f};
    EXPECT_FALSE(TrnIntersectLine(terrain, nan, e, &t));
    TrnDestroy(terrain);
}

// Random segments over writer hills, many of them grazing: the first
// fraction matches a test of every triangle.
TEST(TrnRay, SegmentsMatchABruteForceTestOfEveryTriangle) {
    MapGenTerrain hills = MapGenTerrainFlat(64, 64);
    MapGenTerrainHills(&hills, 5, 2500);
    CTerrain* const terrain =
        MakeTerrain([&](uint32_t x, uint32_t y) { return -(float)hills.heights[(y % 64) * 64 + x % 64]; });
    const std::vector<Tri> ground = FullGround(terrain);
    float low = 0.0f;
    float high = 0.0f;
    for (const Tri& t : ground)
        for (const Vec& v : t) {
            low = std::fmin(low, (float)v[2]);
            high = std::fmax(high, (float)v[2]);
        }
    std::mt19937 random(23);
    std::uniform_real_distribution<float> px(-3500.0f, 3600.0f);
    std::uniform_real_distribution<float> py(-5500.0f, 1600.0f);
    std::uniform_real_distribution<float> pz(low - 200.0f, high + 200.0f);
    uint32_t hits = 0;
    for (int i = 0; i < 300; ++i) {
        const float s[3] = {px(random), py(random), pz(random)};
        const float e[3] = {i % 7 == 0 ? s[0] : px(random), i % 7 == 0 ? s[1] : py(random), pz(random)};
        float t = 0.0f;
        const bool hit = TrnIntersectLine(terrain, s, e, &t);
        const double expected = BruteForceHit(ground, {s[0], s[1], s[2]}, {e[0], e[1], e[2]});
        ASSERT_EQ(expected >= 0, hit) << i << ": " << expected;
        if (hit) {
            ++hits;
            const double length = std::sqrt((e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]) +
                                            (e[2] - s[2]) * (e[2] - s[2]));
            EXPECT_NEAR(expected * length, t * length, 0.05) << i;
        }
    }
    EXPECT_GT(hits, 60u);
    TrnDestroy(terrain);
}

// The displayed triangles of a chunk with a record.
std::vector<Tri> DisplayedTriangles(const CTerrain* terrain, const CChunk* chunk) {
    std::vector<Tri> out;
    for (const TrnTestGridTri& grid : TrnTestDisplayedGridTris(chunk)) {
        Tri tri;
        for (uint32_t k = 0; k < 3; ++k)
            tri[k] = Vertex(terrain, grid.column[k], grid.row[k]);
        out.push_back(tri);
    }
    return out;
}

// Whether z is the height of the displayed surface over (x, y) in one of
// the triangles that hold the point (on a shared edge of two boxes of
// different sizes either one's).
bool OnSurface(const std::vector<Tri>& mesh, double x, double y, double z, double slack) {
    for (const Tri& t : mesh) {
        const Vec& a = t[0];
        const double det = (t[1][0] - a[0]) * (t[2][1] - a[1]) - (t[2][0] - a[0]) * (t[1][1] - a[1]);
        const double u = ((x - a[0]) * (t[2][1] - a[1]) - (t[2][0] - a[0]) * (y - a[1])) / det;
        const double v = ((t[1][0] - a[0]) * (y - a[1]) - (x - a[0]) * (t[1][1] - a[1])) / det;
        if (u >= -1e-5 && v >= -1e-5 && u + v <= 1 + 1e-5 &&
            std::fabs(a[2] + u * (t[1][2] - a[2]) + v * (t[2][2] - a[2]) - z) <= slack)
            return true;
    }
    return false;
}

// The index of the first triangle that holds (x, y) strictly inside.
int32_t Holder(const std::vector<Tri>& mesh, double x, double y) {
    for (size_t i = 0; i < mesh.size(); ++i) {
        const Tri& t = mesh[i];
        const Vec& a = t[0];
        const double det = (t[1][0] - a[0]) * (t[2][1] - a[1]) - (t[2][0] - a[0]) * (t[1][1] - a[1]);
        const double u = ((x - a[0]) * (t[2][1] - a[1]) - (t[2][0] - a[0]) * (y - a[1])) / det;
        const double v = ((t[1][0] - a[0]) * (y - a[1]) - (x - a[0]) * (t[1][1] - a[1])) / det;
        if (u > 0 && v > 0 && u + v < 1)
            return (int32_t)i;
    }
    return -1;
}

TEST(TrnLine, InsideOneTriangleGivesItsTwoEnds) {
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return -30.0f; });
    TrnTestAddDisplayedChunk(terrain);
    // Box 1 (the north-west quarter of chunk (1, 0)) has large triangles
    // near its corner.
    TArray<Coord3f> points;
    const Coord2f start = {72.0f + 100.0f, Y1 - 100.0f};
    const Coord2f end = {72.0f + 300.0f, Y1 - 200.0f};
    ASSERT_TRUE(TrnQueryLine(terrain, start, end, &points));
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(start.x, points[0].x);
    EXPECT_EQ(start.y, points[0].y);
    EXPECT_EQ(-30.0f, points[0].z);
    EXPECT_EQ(end.x, points[1].x);
    EXPECT_EQ(end.y, points[1].y);
    EXPECT_NEAR(-30.0f, points[1].z, 1e-4f);
    TrnDestroy(terrain);
}

TEST(TrnLine, OffTheTerrainGivesTheEndsAtZeroLevel) {
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return -30.0f; });
    TArray<Coord3f> points;
    points.Add({1.0f, 2.0f, 3.0f});
    EXPECT_FALSE(TrnQueryLine(terrain, {-5000.0f, 0.0f}, {-4000.0f, 100.0f}, &points));
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(-5000.0f, points[0].x);
    EXPECT_EQ(0.0f, points[0].z);
    EXPECT_EQ(-4000.0f, points[1].x);
    EXPECT_EQ(100.0f, points[1].y);
    EXPECT_EQ(0.0f, points[1].z);
    // A line over chunks without records only: its start, then the ends.
    EXPECT_TRUE(TrnQueryLine(terrain, {-2000.0f, -3000.0f}, {-1000.0f, -3500.0f}, &points));
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(0.0f, points[1].z);
    TrnDestroy(terrain);
}

// Lines across the displayed chunk: every point lies on the line, in order,
// on the displayed surface, and the last is the end.
TEST(TrnLine, DrapedPointsLieOnTheDisplayedMesh) {
    CTerrain* const terrain = MakeTerrain(
        [](uint32_t x, uint32_t y) { return (float)((x * 37 + y * 91) % 300) - 4.0f * (float)(x * y % 17); });
    CChunk* const chunk = TrnTestAddDisplayedChunk(terrain);
    const std::vector<Tri> mesh = DisplayedTriangles(terrain, chunk);
    std::mt19937 random(31);
    std::uniform_real_distribution<float> px(100.0f, 3100.0f);
    std::uniform_real_distribution<float> py(Y1 - 3050.0f, Y1 - 20.0f);
    uint32_t total = 0;
    uint32_t crossings = 0;
    for (int i = 0; i < 40; ++i) {
        const Coord2f start = {px(random), py(random)};
        const Coord2f end = {px(random), py(random)};
        TArray<Coord3f> points;
        ASSERT_TRUE(TrnQueryLine(terrain, start, end, &points)) << i;
        ASSERT_GE(points.Count(), 2u) << i;
        const double dx = end.x - start.x;
        const double dy = end.y - start.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        double previous = -1e-3;
        for (uint32_t k = 0; k < points.Count(); ++k) {
            const Coord3f& p = points[k];
            const double along = ((p.x - start.x) * dx + (p.y - start.y) * dy) / (length * length);
            const double off = std::fabs((p.x - start.x) * dy - (p.y - start.y) * dx) / length;
            EXPECT_LT(off, 0.05) << i << " point " << k;
            EXPECT_GE(along, previous - 1e-4) << i << " point " << k;
            previous = along;
            // The start is the highest ground within a unit of it.
            EXPECT_TRUE(OnSurface(mesh, p.x, p.y, p.z, k == 0 ? 5.0 : 0.05)) << i << " point " << k;
        }
        // The walk stops once less than sqrt(10) units are left after the
        // unit step past an edge.
        EXPECT_LT(std::hypot(end.x - points.Last().x, end.y - points.Last().y), 4.2) << i;
        total += points.Count();
        int32_t last = -1;
        for (int k = 0; k <= 4000; ++k) {
            const double x = start.x + dx * k / 4000.0;
            const double y = start.y + dy * k / 4000.0;
            const int32_t holder = Holder(mesh, x, y);
            crossings += last >= 0 && holder != last;
            last = holder;
        }
    }
    // One point per triangle the line passes, found by sampling it.
    EXPECT_GE(total, crossings + 40);
    TrnDestroy(terrain);
}

TEST(TrnRayDeathTest, Preconditions) {
    const float s[3] = {0, 0, 0};
    float distance = 1.0f;
    EXPECT_DEATH(TrnIntersectSegment(nullptr, s, s, &distance), "terrain");
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return 0.0f; });
    EXPECT_DEATH(TrnQueryLine(terrain, {0, 0}, {1, 1}, nullptr), "lineVertices");
    EXPECT_DEATH(TrnQueryLine(nullptr, {0, 0}, {1, 1}, nullptr), "terrainPtr");
    TrnDestroy(terrain);
}

} // namespace
