// Line-of-sight queries per second on a map of 6,000 turned boxes, exact
// and grown by a radius, beside Embree (where it is installed) answering the
// same segments over the same boxes as triangles, and the build of the
// tables.

#include "engine/map/sight/sightint.h"

#include "engine/model/model.h"
#include "tools/mapgen/mapgensight.h"

#include <benchmark/benchmark.h>

#ifdef KS_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Measures sight queries and table building over one generated map, with an optional Embree run on
// the same input. Fixture makes the boxes and segments from a fixed seed, builds the tables
// through IStBuild and imports them as a sight block. RunQueries times the segments against that
// block for a given radius, and BM_StBuild times the table build alone. Each benchmark makes its
// own Fixture before its timed loop, so setup is not counted.
constexpr uint32_t kBoxes = 6000;
constexpr uint32_t kSegments = 1024;
constexpr float kHalf = 12288.0f;
const float kRect[4] = {-kHalf, -kHalf, kHalf, kHalf};
const uint32_t kIdentifier[4] = {1, 0, 0, 0};
// Parallel to kSizes: the same index gives a box's name and its half sizes. Names are matched by
// pointer, so sources must use these very pointers and not equal text.
const char16_t* const kNames[] = {u"small", u"medium", u"large", u"wall"};
// Half sizes along x, y and z, before scaling. The wall's 400, 10 and 150 make a box 800 long, 20
// thick and 300 high.
const float kSizes[][3] = {{15, 15, 30}, {40, 30, 60}, {120, 90, 100}, {400, 10, 150}};

// The callback through which IStBuild gets a model's shape: one solid bounded by the planes of a
// box centred on the model's origin. It returns false and adds nothing for a name that is not in
// kNames.
bool BoxSolids(const char16_t fileName[], TArray<StSolid>* solids) {
    for (uint32_t m = 0; m < 4; ++m) {
        if (fileName != kNames[m])
            continue;
        const float* const h = kSizes[m];
        // The reference points into the array, so it must not be used after another Add.
        StSolid& solid = (*solids)[solids->Add(StSolid())];
        solid.flags = ST_SOLID_CATEGORY_B;
        for (const std::array<float, 4>& plane :
             MapGenSightBoxPlanes({-h[0], -h[1], -h[2]}, {h[0], h[1], h[2]}))
            solid.planes.AddRange(plane.data(), 4);
        return true;
    }
    return false;
}

struct Segment {
    Coord3f start;
    Coord3f end;
};

// Owns the imported sight and destroys it at the end of its life, so it is used as a local and not
// copied. The sources stay available for the build and Embree benchmarks.
struct Fixture {
    std::vector<StSource> sources;
    std::vector<Segment> segments;
    MapSight* sight = nullptr;

    Fixture() {
        // The fixed seed repeats the same map on each run with the same standard library. Every
        // draw shares this generator, so adding or reordering one changes everything that follows.
        std::mt19937 random(6000);
        std::uniform_real_distribution<float> across(-kHalf, kHalf);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (uint32_t i = 0; i < kBoxes; ++i) {
            const float angle = 3.14159f * unit(random);
            // Of the 6,000 boxes, 120 are walls, 480 large, 3,000 medium (the odd indices) and
            // 2,400 small.
            const uint32_t m = i % 50 == 0 ? 3 : (i % 10 == 0 ? 2 : i % 2);
            sources.push_back({kNames[m],
                               {across(random), across(random), 0.0f},
                               {std::sin(angle), std::cos(angle), 0.0f},
                               {0.0f, 0.0f, -1.0f},
                               1.0f + 0.5f * unit(random),
                               ST_NO_ID});
        }
        // Agents' sight lines: 200 to 3,000 units at head height.
        for (uint32_t i = 0; i < kSegments; ++i) {
            const Coord3f a = {across(random), across(random), -60.0f + 40.0f * unit(random)};
            const float angle = 3.14159f * unit(random);
            const float length = 1600.0f + 1400.0f * unit(random);
            // The end keeps the start's height, so the segments are level. Only the start is kept
            // inside the map; an end can lie up to 3,000 units beyond its edge.
            segments.push_back({a, {a.x + length * std::cos(angle), a.y + length * std::sin(angle), a.z}});
        }
        // The tables go through the block format and StImport, so the queries run on imported data
        // and not on the builder's own arrays.
        StTables tables;
        IStBuild(kRect, sources.data(), (uint32_t)sources.size(), BoxSolids, &tables);
        MapGenSight block;
        block.tree.assign(tables.tree.begin(), tables.tree.end());
        block.placements.assign(tables.placements.begin(), tables.placements.end());
        block.models.assign(tables.models.begin(), tables.models.end());
        const MapGenBytes bytes = MapGenSightBlock(block);
        sight = StImport(kIdentifier, kRect, (uint32_t)bytes.size(), bytes.data());
    }
    ~Fixture() { StDestroy(sight); }
};

void RunQueries(benchmark::State& state, float radius) {
    Fixture fixture;
    uint32_t hits = 0;
    for (auto _ : state) {
        for (const Segment& s : fixture.segments) {
            // Reset for each query, so that no result carries over from the segment before.
            float fraction = 1.0f;
            hits += StLineOfSight(fixture.sight, s.start, s.end, 0, &fraction, radius);
            benchmark::DoNotOptimize(fraction);
        }
    }
    // The average number of hits in one pass over the 1,024 segments. It does not depend on how
    // many passes were run, so it can be set beside the Embree figure.
    state.counters["hits"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed((int64_t)state.iterations() * kSegments);
}

void BM_StLineOfSight(benchmark::State& state) {
    RunQueries(state, 0.0f);
}
BENCHMARK(BM_StLineOfSight);

void BM_StLineOfSightRadius(benchmark::State& state) {
    RunQueries(state, 20.0f);
}
BENCHMARK(BM_StLineOfSightRadius);

void BM_StBuild(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        // New tables on each pass, so the time includes allocating and freeing them.
        StTables tables;
        IStBuild(kRect, fixture.sources.data(), (uint32_t)fixture.sources.size(), BoxSolids, &tables);
        benchmark::DoNotOptimize(tables.tree.Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kBoxes);
}
BENCHMARK(BM_StBuild)->Unit(benchmark::kMillisecond);

#ifdef KS_BENCH_EMBREE
// The boxes as 12 triangles each, placed as the tables place them; each
// segment a ray from its start along its full length (tfar 1).
void BM_EmbreeSight(benchmark::State& state) {
    Fixture fixture;
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* const vertices = (float*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                            RTC_FORMAT_FLOAT3, 3 * sizeof(float), 8 * kBoxes);
    uint32_t* const indices = (uint32_t*)rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), 12 * kBoxes);
    static const uint32_t kFaces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                           {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (uint32_t b = 0; b < kBoxes; ++b) {
        const StSource& source = fixture.sources[b];
        float rows[3][4];
        ModelCalcTransform(&source.position, &source.forward, &source.up, source.scale, rows[0], rows[1],
                           rows[2]);
        uint32_t m = 0;
        // There is no bound on this search; it ends because every source took its name from
        // kNames.
        while (source.fileName != kNames[m])
            ++m;
        for (uint32_t corner = 0; corner < 8; ++corner) {
            const float local[3] = {(corner & 1) ? kSizes[m][0] : -kSizes[m][0],
                                    (corner & 2) ? kSizes[m][1] : -kSizes[m][1],
                                    (corner & 4) ? kSizes[m][2] : -kSizes[m][2]};
            // Corner bits 0, 1 and 2 choose the positive side in x, y and z. Each box has eight
            // vertices of its own: corner 5 of box 2 is vertex 21, at float 63.
            float* const v = vertices + 3 * (8 * b + corner);
            for (uint32_t r = 0; r < 3; ++r)
                v[r] = rows[r][0] * local[0] + rows[r][1] * local[1] + rows[r][2] * local[2] + rows[r][3];
        }
        for (uint32_t f = 0; f < 12; ++f) {
            for (uint32_t k = 0; k < 3; ++k)
                indices[3 * (12 * b + f) + k] = 8 * b + kFaces[f][k];
        }
    }
    // The buffers must be filled before this commit. The scene keeps its own reference once the
    // geometry is attached, so the local one can be released, and committing the scene builds its
    // tree outside the timed loop.
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    uint32_t hits = 0;
    for (auto _ : state) {
        for (const Segment& s : fixture.segments) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            RTCRayHit ray = {};
            ray.ray.org_x = s.start.x;
            ray.ray.org_y = s.start.y;
            ray.ray.org_z = s.start.z;
            // The direction is left at the segment's full length, so distances along the ray are
            // fractions of it: a hit 500 units into a 2,000 unit segment is at 0.25, and tfar 1 is
            // the end.
            ray.ray.dir_x = s.end.x - s.start.x;
            ray.ray.dir_y = s.end.y - s.start.y;
            ray.ray.dir_z = s.end.z - s.start.z;
            ray.ray.tnear = 0.0f;
            ray.ray.tfar = 1.0f;
            ray.ray.mask = 0xFFFFFFFFu;
            // Embree writes this only on a hit. The zero left by the initializer is a valid
            // geometry number and would count every miss as a hit.
            ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &ray);
            hits += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            benchmark::DoNotOptimize(ray.ray.tfar);
        }
    }
    state.counters["hits"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed((int64_t)state.iterations() * kSegments);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_EmbreeSight);
#endif

} // namespace
