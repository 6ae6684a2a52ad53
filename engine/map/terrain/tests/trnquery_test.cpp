// The altitude queries against a brute-force sampler of the same ground: the
// full-resolution heights, and the triangles of a chunk's displayed mesh.

#include "engine/map/terrain/trnobj.h"
#include "engine/map/terrain/tests/trntestkit.h"

#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using HeightFn = std::function<float(uint32_t x, uint32_t y)>;

// A terrain of 2 x 2 chunks over the rect {-3000, -5000, 3144, 1144}, every
// vertex set from fn.
CTerrain* MakeTerrain(const HeightFn& fn, uint32_t flags = 0) {
    CTerrain* const terrain = TrnCreate({-3000.0f, -5000.0f, 3144.0f, 1144.0f}, flags);
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = fn(x, y);
    return terrain;
}

struct Triangle {
    double p[3][3]; // world x, y and height
};

// The height of the triangle over (x, y), or nothing when the point lies
// outside it.
bool HeightIn(const Triangle& t, double x, double y, double* z) {
    const double* a = t.p[0];
    const double* b = t.p[1];
    const double* c = t.p[2];
    const double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    const double u = ((x - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (y - a[1])) / det;
    const double v = ((b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1])) / det;
    const double eps = 1e-9;
    if (u < -eps || v < -eps || u + v > 1 + eps)
        return false;
    *z = a[2] + u * (b[2] - a[2]) + v * (c[2] - a[2]);
    return true;
}

Triangle Cell(const CTerrain* terrain, uint32_t c, uint32_t r, bool second) {
    auto vertex = [&](uint32_t column, uint32_t row, double* out) {
        out[0] = terrain->rect.x0 + 96.0 * column;
        out[1] = terrain->rect.y1 - 96.0 * row;
        out[2] = *TrnTileMapCell(terrain->mapMgr.heights, column, row);
    };
    Triangle t;
    if (!second) {
        vertex(c, r, t.p[0]);
        vertex(c + 1, r, t.p[1]);
        vertex(c, r + 1, t.p[2]);
    } else {
        vertex(c + 1, r, t.p[0]);
        vertex(c + 1, r + 1, t.p[1]);
        vertex(c, r + 1, t.p[2]);
    }
    return t;
}

// The full-resolution ground as triangles.
std::vector<Triangle> FullGround(const CTerrain* terrain) {
    std::vector<Triangle> triangles;
    for (uint32_t r = 0; r < terrain->dims.y; ++r)
        for (uint32_t c = 0; c < terrain->dims.x; ++c) {
            triangles.push_back(Cell(terrain, c, r, false));
            triangles.push_back(Cell(terrain, c, r, true));
        }
    return triangles;
}

// The lowest z the ground takes over the disc, sampled: the rim at fine
// angles, rings inside it and every triangle corner inside it. Over a
// piecewise flat ground the true answer is never above this and lies close
// below it. Infinity when no sample hits the ground.
double Sample(const std::vector<Triangle>& ground, double cx, double cy, double radius) {
    std::vector<std::pair<double, double>> points;
    for (int ring = 0; ring <= 24; ++ring) {
        const double rr = radius * ring / 24.0 * (ring == 24 ? 0.99999 : 1.0);
        const int steps = ring == 0 ? 1 : 16 * ring + (ring == 24 ? 4000 : 0);
        for (int i = 0; i < steps; ++i)
            points.push_back(
                {cx + rr * std::cos(2 * kPi * i / steps), cy + rr * std::sin(2 * kPi * i / steps)});
    }
    double lowest = INFINITY;
    for (const Triangle& t : ground) {
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (const double* p : t.p) {
            minX = std::fmin(minX, p[0]);
            maxX = std::fmax(maxX, p[0]);
            minY = std::fmin(minY, p[1]);
            maxY = std::fmax(maxY, p[1]);
            if ((p[0] - cx) * (p[0] - cx) + (p[1] - cy) * (p[1] - cy) < radius * radius * 0.99999)
                lowest = std::fmin(lowest, p[2]);
        }
        if (maxX < cx - radius || minX > cx + radius || maxY < cy - radius || minY > cy + radius)
            continue;
        for (const auto& point : points) {
            double z;
            if (HeightIn(t, point.first, point.second, &z))
                lowest = std::fmin(lowest, z);
        }
    }
    return lowest;
}

TEST(TrnQueryAltitude, FlatGroundAndItsNormal) {
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return -50.0f; });
    float altitude = 1.0f;
    float normal[3] = {};
    EXPECT_TRUE(TrnQueryAltitude(terrain, {100.0f, -1000.0f, 30.0f}, &altitude, normal));
    EXPECT_EQ(altitude, -50.0f);
    EXPECT_NEAR(normal[0], 0.0f, 1e-6);
    EXPECT_NEAR(normal[1], 0.0f, 1e-6);
    EXPECT_NEAR(normal[2], -1.0f, 0.005);
    // Only the altitude, or only the normal.
    EXPECT_TRUE(TrnQueryAltitude(terrain, {100.0f, -1000.0f, 30.0f}, &altitude, nullptr));
    EXPECT_TRUE(TrnQueryAltitude(terrain, {100.0f, -1000.0f, 30.0f}, nullptr, normal));
    EXPECT_NEAR(normal[2], -1.0f, 0.005);
    TrnDestroy(terrain);
}

struct MissCase {
    const char* name;
    MathCircle circle;
};

TEST(TrnQueryAltitude, CirclesOffTheTerrainFindNothingWhateverTheFlags) {
    const MissCase kCases[] = {
        {"west", {-3100.0f, -1000.0f, 99.0f}},
        {"north", {0.0f, 1244.0f, 100.0f}},
        {"touching the east edge", {3144.0f + 50.0f, 0.0f, 50.0f}},
    };
    for (uint32_t flags : {0u, (uint32_t)TERRAIN_FLAG_ZERO_FLOOR}) {
        CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return 20.0f; }, flags);
        for (const MissCase& c : kCases) {
            float altitude = 7.0f;
            float normal[3] = {1.0f, 1.0f, 1.0f};
            EXPECT_FALSE(TrnQueryAltitude(terrain, c.circle, &altitude, normal)) << c.name;
            EXPECT_EQ(altitude, 0.0f) << c.name;
            EXPECT_EQ(normal[2], 0.0f) << c.name;
            altitude = 7.0f;
            EXPECT_FALSE(TrnQueryDisplayedAltitude(terrain, c.circle, &altitude)) << c.name;
            EXPECT_EQ(altitude, 0.0f) << c.name;
        }
        TrnDestroy(terrain);
    }
}

TEST(TrnQueryAltitude, ZeroFloorHoldsGroundBelowTheZeroLevel) {
    struct Case {
        float ground;
        float altitude;
    };
    for (const Case& c : {Case{5.0f, 0.0f}, Case{-5.0f, -5.0f}}) {
        CTerrain* const terrain =
            MakeTerrain([&](uint32_t, uint32_t) { return c.ground; }, TERRAIN_FLAG_ZERO_FLOOR);
        float altitude = 1.0f;
        float normal[3] = {};
        EXPECT_TRUE(TrnQueryAltitude(terrain, {0.0f, 0.0f, 10.0f}, &altitude, normal)) << c.ground;
        EXPECT_EQ(altitude, c.altitude) << c.ground;
        EXPECT_NEAR(normal[2], -1.0f, 0.005) << c.ground;
        EXPECT_TRUE(TrnQueryDisplayedAltitude(terrain, {0.0f, 0.0f, 10.0f}, &altitude));
        EXPECT_EQ(altitude, c.altitude) << c.ground;
        TrnDestroy(terrain);
    }
}

// On a slope the highest ground lies on the circle's rim, not under its
// centre; a radius of 0 counts as 1.
TEST(TrnQueryAltitude, SlopesAnswerTheirHighestRimPoint) {
    // Rising (z falling) to the east by 1 in 2.
    CTerrain* const terrain = MakeTerrain([](uint32_t x, uint32_t) { return -48.0f * (float)x; });
    const std::vector<Triangle> ground = FullGround(terrain);
    float altitude = 0.0f;
    float normal[3];
    ASSERT_TRUE(TrnQueryAltitude(terrain, {10.0f, -2000.0f, 200.0f}, &altitude, normal));
    const float underCentre = -48.0f * (10.0f + 3000.0f) / 96.0f;
    EXPECT_NEAR(altitude, underCentre - 100.0f, 0.01);
    EXPECT_NEAR(altitude, Sample(ground, 10.0, -2000.0, 200.0), 0.05);
    EXPECT_NEAR(normal[0], -0.5f / std::sqrt(1.25f), 0.005);
    EXPECT_NEAR(normal[1], 0.0f, 1e-6);
    float zero = 0.0f;
    float one = 0.0f;
    TrnQueryAltitude(terrain, {10.0f, -2000.0f, 0.0f}, &zero, nullptr);
    TrnQueryAltitude(terrain, {10.0f, -2000.0f, 1.0f}, &one, nullptr);
    EXPECT_EQ(zero, one);
    EXPECT_NEAR(one, underCentre - 0.5f, 0.01);
    TrnDestroy(terrain);
}

// A spike under the circle whose edges all leave it: on every triangle
// around it the plane's highest rim point lies outside the triangle, and the
// spike itself is the highest ground.
TEST(TrnQueryAltitude, ACornerInsideTheCircleCounts) {
    CTerrain* const terrain =
        MakeTerrain([](uint32_t x, uint32_t y) { return x == 40 && y == 20 ? -500.0f : 0.0f; });
    const MathCircle circle = {-3000.0f + 40 * 96.0f + 3.0f, 1144.0f - 20 * 96.0f - 2.0f, 40.0f};
    float altitude = 0.0f;
    ASSERT_TRUE(TrnQueryAltitude(terrain, circle, &altitude, nullptr));
    EXPECT_EQ(altitude, -500.0f);
    ASSERT_TRUE(TrnQueryDisplayedAltitude(terrain, circle, &altitude));
    EXPECT_EQ(altitude, -500.0f);
    TrnDestroy(terrain);
}

// Writer hills and random circles, some over the terrain's edges, against
// the sampler.
TEST(TrnQueryAltitude, AgreesWithASampledGround) {
    MapGenTerrain hills = MapGenTerrainFlat(64, 64);
    MapGenTerrainHills(&hills, 3, 2500);
    CTerrain* const terrain =
        MakeTerrain([&](uint32_t x, uint32_t y) { return -(float)hills.heights[(y % 64) * 64 + x % 64]; });
    const std::vector<Triangle> ground = FullGround(terrain);
    std::mt19937 random(17);
    std::uniform_real_distribution<float> px(-3300.0f, 3400.0f);
    std::uniform_real_distribution<float> py(-5300.0f, 1400.0f);
    std::uniform_real_distribution<float> pr(0.0f, 400.0f);
    for (int i = 0; i < 60; ++i) {
        const MathCircle circle = {px(random), py(random), i % 10 == 0 ? 0.0f : pr(random)};
        float altitude = 0.0f;
        const bool found = TrnQueryAltitude(terrain, circle, &altitude, nullptr);
        const double sampled = Sample(ground, circle.x, circle.y, circle.radius > 1 ? circle.radius : 1);
        if (std::isinf(sampled)) {
            EXPECT_FALSE(found) << i;
            continue;
        }
        ASSERT_TRUE(found) << i;
        EXPECT_LE(altitude, sampled + 0.05) << i;
        EXPECT_GE(altitude, sampled - 1.0) << i;
        float displayed = 0.0f;
        EXPECT_TRUE(TrnQueryDisplayedAltitude(terrain, circle, &displayed));
        EXPECT_EQ(displayed, altitude) << i;
    }
    TrnDestroy(terrain);
}

// The displayed mesh of a chunk as world triangles.
std::vector<Triangle> DisplayedGround(const CTerrain* terrain, const CChunk* chunk) {
    std::vector<Triangle> triangles;
    for (const TrnTestGridTri& grid : TrnTestDisplayedGridTris(chunk)) {
        Triangle out;
        for (uint32_t k = 0; k < 3; ++k) {
            out.p[k][0] = terrain->rect.x0 + 96.0 * grid.column[k];
            out.p[k][1] = terrain->rect.y1 - 96.0 * grid.row[k];
            out.p[k][2] = *TrnTileMapCell(terrain->mapMgr.heights, grid.column[k], grid.row[k]);
        }
        triangles.push_back(out);
    }
    return triangles;
}

// A chunk with a record answers from its displayed triangles; the chunks
// without one from the full heights.
TEST(TrnQueryDisplayedAltitude, LiesOnTheDisplayedMesh) {
    CTerrain* const terrain = MakeTerrain(
        [](uint32_t x, uint32_t y) { return (float)((x * 37 + y * 91) % 300) - 4.0f * (float)(x * y % 17); });
    CChunk* const chunk = TrnTestAddDisplayedChunk(terrain);
    std::vector<Triangle> ground = DisplayedGround(terrain, chunk);
    const std::vector<Triangle> full = FullGround(terrain);
    for (const Triangle& t : full) {
        // The chunk without a record, (0, 0), and those below it.
        const double x = (t.p[0][0] + t.p[1][0] + t.p[2][0]) / 3 - terrain->rect.x0;
        const double y = terrain->rect.y1 - (t.p[0][1] + t.p[1][1] + t.p[2][1]) / 3;
        if (!(x >= 3072 && y < 3072))
            ground.push_back(t);
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<float> px(-3000.0f, 3144.0f);
    std::uniform_real_distribution<float> py(-5000.0f, 1144.0f);
    // Radii under which no box of the selection (side 4 and up) fits whole.
    std::uniform_real_distribution<float> pr(0.0f, 260.0f);
    uint32_t differing = 0;
    for (int i = 0; i < 50; ++i) {
        const MathCircle circle = {px(random), py(random), pr(random)};
        float altitude = 0.0f;
        ASSERT_TRUE(TrnQueryDisplayedAltitude(terrain, circle, &altitude)) << i;
        const double sampled = Sample(ground, circle.x, circle.y, circle.radius > 1 ? circle.radius : 1);
        EXPECT_LE(altitude, sampled + 0.05) << i;
        EXPECT_GE(altitude, sampled - 1.0) << i;
        float fullAltitude = 0.0f;
        TrnQueryAltitude(terrain, circle, &fullAltitude, nullptr);
        differing += fullAltitude != altitude;
    }
    EXPECT_GT(differing, 0u); // the coarse mesh shows
    // The stacks are given back.
    TrnScratchAlloc(0);
    TrnScratchAlloc(1);
    TrnScratchFree(0);
    TrnScratchFree(1);
    TrnDestroy(terrain);
}

// At the full selection the displayed mesh is the full ground, and a circle
// that holds whole boxes finds them from their peaks.
TEST(TrnQueryDisplayedAltitude, FullSelectionIsTheFullGround) {
    MapGenTerrain hills = MapGenTerrainFlat(64, 64);
    MapGenTerrainHills(&hills, 8, 3000);
    CTerrain* const terrain =
        MakeTerrain([&](uint32_t x, uint32_t y) { return -(float)hills.heights[(y % 64) * 64 + x % 64]; });
    for (uint32_t i = 0; i < 4; ++i) {
        CChunk* const chunk = ChunkMgrGetOrCreate(&terrain->chunkMgr, {i % 2, i / 2});
        ChunkSetCoord(chunk, {i % 2, i / 2}, terrain->rect);
        TrnGeoBuildPeaks(terrain, chunk);
        ChunkBoxesSetFull(chunk->m_curBoxes);
    }
    std::mt19937 random(9);
    std::uniform_real_distribution<float> px(-3000.0f, 3144.0f);
    std::uniform_real_distribution<float> py(-5000.0f, 1144.0f);
    for (int i = 0; i < 30; ++i) {
        const MathCircle circle = {px(random), py(random), i < 10 ? 1.0f : 150.0f * (float)(i / 10)};
        float full = 0.0f;
        float displayed = 0.0f;
        ASSERT_TRUE(TrnQueryAltitude(terrain, circle, &full, nullptr));
        ASSERT_TRUE(TrnQueryDisplayedAltitude(terrain, circle, &displayed)) << i;
        EXPECT_NEAR(displayed, full, 0.01) << i;
    }
    TrnDestroy(terrain);
}

TEST(TrnQueryAltitudeDeathTest, Preconditions) {
    CTerrain* const terrain = MakeTerrain([](uint32_t, uint32_t) { return 0.0f; });
    float altitude;
    EXPECT_DEATH(TrnQueryAltitude(nullptr, {0.0f, 0.0f, 1.0f}, &altitude, nullptr), "terrain");
    EXPECT_DEATH(TrnQueryAltitude(terrain, {0.0f, 0.0f, -1.0f}, &altitude, nullptr), "circle.radius >= 0");
    EXPECT_DEATH(TrnQueryDisplayedAltitude(nullptr, {0.0f, 0.0f, 1.0f}, &altitude), "terrainPtr");
    TrnScratchAlloc(1);
    EXPECT_DEATH(TrnQueryDisplayedAltitude(terrain, {0.0f, 0.0f, 1.0f}, &altitude), "!s_stack\\[index\\]");
    TrnScratchFree(1);
    TrnDestroy(terrain);
}

} // namespace
