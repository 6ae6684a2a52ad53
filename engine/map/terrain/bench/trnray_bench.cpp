// Segment queries per second against the terrain, beside Embree's ray
// queries over the same triangles (where libembree-dev is installed: the
// benchmark binary only links it), and the map's visibility update per
// frame with and without a recomputation of the sweep.

#include "engine/map/terrain/trnobj.h"

#include "engine/gr/grtransform.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"
#include "tests/support/grtestdriver.h"

#include <benchmark/benchmark.h>

#ifdef KS_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

#include <vector>

namespace {

constexpr uint32_t kCells = 256;
constexpr uint32_t kSegments = 4096;

// Hills of a few integer waves, the same on every machine.
float Height(uint32_t x, uint32_t y) {
    const uint32_t a = (x * 7 + y * 3) % 97;
    const uint32_t b = (x * 13 + y * 29) % 61;
    return -(float)(a * a % 400) - (float)(b * 5);
}

struct Segment {
    float start[3];
    float end[3];
};

// Picking-like segments: from 300 to 1500 units up, down at a slant for up
// to 3000 units across the map.
struct Fixture {
    CTerrain* terrain;
    std::vector<Segment> segments;

    Fixture() {
        terrain = TrnCreate({0.0f, 0.0f, 96.0f * kCells, 96.0f * kCells}, 0);
        for (uint32_t y = 0; y <= kCells; ++y)
            for (uint32_t x = 0; x <= kCells; ++x)
                *TrnTileMapCell(terrain->mapMgr.heights, x, y) = Height(x, y);
        TrnMapComputeAllBounds(&terrain->mapMgr);
        uint32_t state = 777;
        auto next = [&](float scale) {
            state = state * 1103515245u + 12345u;
            return (float)(state >> 8 & 0xFFFF) / 65536.0f * scale;
        };
        for (uint32_t i = 0; i < kSegments; ++i) {
            Segment s;
            s.start[0] = next(96.0f * kCells);
            s.start[1] = next(96.0f * kCells);
            s.start[2] = -300.0f - next(1200.0f);
            s.end[0] = s.start[0] + next(6000.0f) - 3000.0f;
            s.end[1] = s.start[1] + next(6000.0f) - 3000.0f;
            s.end[2] = 400.0f;
            segments.push_back(s);
        }
    }
    ~Fixture() { TrnDestroy(terrain); }
};

void BM_TrnIntersectLine(benchmark::State& state) {
    Fixture fixture;
    uint32_t hits = 0;
    for (auto _ : state) {
        for (const Segment& s : fixture.segments) {
            float t;
            hits += TrnIntersectLine(fixture.terrain, s.start, s.end, &t);
            benchmark::DoNotOptimize(t);
        }
    }
    state.counters["hits"] = (double)hits / (double)state.iterations();
    state.SetItemsProcessed((int64_t)state.iterations() * kSegments);
}
BENCHMARK(BM_TrnIntersectLine);

#ifdef KS_BENCH_EMBREE
// The same two triangles per cell in one Embree scene; each segment a ray
// from its start along its full length (tfar 1).
void BM_EmbreeSegments(benchmark::State& state) {
    Fixture fixture;
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const uint32_t side = kCells + 1;
    float* const vertices = (float*)rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), side * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            float* const v = vertices + 3 * (y * side + x);
            v[0] = 96.0f * (float)x;
            v[1] = 96.0f * (float)(kCells - y);
            v[2] = Height(x, y);
        }
    uint32_t* const indices = (uint32_t*)rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), 2 * kCells * kCells);
    for (uint32_t y = 0; y < kCells; ++y)
        for (uint32_t x = 0; x < kCells; ++x) {
            uint32_t* const t = indices + 6 * (y * kCells + x);
            const uint32_t a = y * side + x;
            t[0] = a, t[1] = a + 1, t[2] = a + side;
            t[3] = a + 1, t[4] = a + side + 1, t[5] = a + side;
        }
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
            ray.ray.org_x = s.start[0];
            ray.ray.org_y = s.start[1];
            ray.ray.org_z = s.start[2];
            ray.ray.dir_x = s.end[0] - s.start[0];
            ray.ray.dir_y = s.end[1] - s.start[1];
            ray.ray.dir_z = s.end[2] - s.start[2];
            ray.ray.tnear = 0.0f;
            ray.ray.tfar = 1.0f;
            ray.ray.mask = 0xFFFFFFFFu;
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
BENCHMARK(BM_EmbreeSegments);
#endif

// One frame of the visibility on a 30 x 30-chunk map seen from above:
// argument 0 keeps the eye still (the masks only), 1 moves it a block each
// frame (a new sweep).
void BM_MapVisUpdate(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    const uint32_t cells = 30 * 32;
    const float side = 96.0f * (float)cells;
    MapData map{};
    const float rect[4] = {0.0f, 0.0f, side, side};
    for (uint32_t k = 0; k < 4; ++k)
        map.params.rect[k] = rect[k];
    map.terrain = TrnCreate({0.0f, 0.0f, side, side}, 0);
    for (uint32_t y = 0; y <= cells; ++y)
        for (uint32_t x = 0; x <= cells; ++x)
            *TrnTileMapCell(map.terrain->mapMgr.heights, x, y) = Height(x, y);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 60000.0f, 1.6f, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {side / 2, side / 2, -900.0f};
    const float target[3] = {side / 2, side / 2 + 1000.0f, -300.0f};
    const float up[3] = {0.0f, 0.0f, -1.0f};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    MapVisResetWindow();
    const bool moving = state.range(0) != 0;
    uint32_t frame = 0;
    uint32_t recomputations = 0;
    for (auto _ : state) {
        // Two blocks of one chunk, taken in turn.
        const float x = eye[0] + (moving && (frame++ & 1) ? 192.0f : 0.0f);
        bool recomputed = false;
        bool water = false;
        MapVisUpdate(&map, {x, eye[1], eye[2]}, 0.0f, &recomputed, &water);
        recomputations += recomputed;
    }
    state.counters["recomputed"] = (double)recomputations / (double)state.iterations();
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    TrnDestroy(map.terrain);
    MapVisResetWindow();
    HandleClose((HHandle)device);
}
BENCHMARK(BM_MapVisUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
