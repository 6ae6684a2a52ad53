// Zone population, cells per millisecond at each level over a hilly map
// inside a 100-vertex zone, and the edge tree's point and disc tests per
// second on 100-vertex polygons, beside CGAL's point-in-polygon test on the
// same polygons and points where CGAL is installed (libcgal-dev). The zone
// map's frame (ZnUpdate and ZnRender, ground-cover clusters included) walking
// and running across the same map at details 1 and 2, with the cells
// populated per frame.

#include "engine/map/zones/znint.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trn.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenterrain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#ifdef KS_BENCH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>
#endif

namespace {

constexpr uint32_t kCells = 128; // terrain cells a side
constexpr float kSide = 96.0f * kCells;
constexpr uint32_t kPolygons = 16;
constexpr uint32_t kVertices = 100;
constexpr uint32_t kProbes = 1024;

// A star-shaped polygon around the centre, clockwise (interior on the
// right with y north).
std::vector<Coord2f> StarPolygon(std::mt19937* rng, Coord2f centre, float reach) {
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::uniform_real_distribution<double> radius(0.3 * reach, reach);
    std::vector<double> angles(kVertices);
    for (double& a : angles)
        a = angle(*rng);
    std::sort(angles.begin(), angles.end(), std::greater<double>());
    std::vector<Coord2f> poly;
    for (double a : angles) {
        const double r = radius(*rng);
        poly.push_back({(float)(centre.x + r * std::cos(a)), (float)(centre.y + r * std::sin(a))});
    }
    return poly;
}

struct Shapes {
    MapZones* zones;
    std::vector<std::vector<Coord2f>> polygons;
    std::vector<IZones::Zone*> list;
    std::vector<Coord2f> probes;
};

const Shapes& TheShapes() {
    static Shapes* s_shapes = nullptr;
    if (s_shapes)
        return *s_shapes;
    s_shapes = new Shapes();
    const float rect[4] = {0.0f, 0.0f, kSide, kSide};
    s_shapes->zones = ZnCreate(rect, 0);
    std::mt19937 rng(17);
    for (uint32_t i = 0; i < kPolygons; ++i) {
        s_shapes->polygons.push_back(StarPolygon(&rng, {6000.0f, 6000.0f}, 5000.0f));
        ZoneDesc desc = {};
        desc.vertexCount = kVertices;
        desc.vertices = s_shapes->polygons.back().data();
        desc.rasterOffset = ZONE_RASTER_COMPUTE;
        s_shapes->list.push_back(ZnZoneCreate(s_shapes->zones, desc));
    }
    std::uniform_real_distribution<float> across(500.0f, 11500.0f);
    for (uint32_t i = 0; i < kProbes; ++i)
        s_shapes->probes.push_back({across(rng), across(rng)});
    return *s_shapes;
}

void BM_ZnPointTest(benchmark::State& state) {
    const Shapes& shapes = TheShapes();
    uint32_t inside = 0;
    for (auto _ : state)
        for (const IZones::Zone* zone : shapes.list)
            for (const Coord2f& p : shapes.probes)
                inside += ZnBspContainsPoint(shapes.zones, zone, p);
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations() * kPolygons * kProbes);
}
BENCHMARK(BM_ZnPointTest);

void BM_ZnDiscTest(benchmark::State& state) {
    const Shapes& shapes = TheShapes();
    uint32_t inside = 0;
    for (auto _ : state)
        for (const IZones::Zone* zone : shapes.list)
            for (const Coord2f& p : shapes.probes)
                inside += ZnBspContainsDisc(shapes.zones, zone, p, 40.0f);
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations() * kPolygons * kProbes);
}
BENCHMARK(BM_ZnDiscTest);

#ifdef KS_BENCH_CGAL
void BM_CgalPointInPolygon(benchmark::State& state) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    const Shapes& shapes = TheShapes();
    std::vector<std::vector<Kernel::Point_2>> polygons;
    for (const std::vector<Coord2f>& poly : shapes.polygons) {
        polygons.emplace_back();
        for (const Coord2f& v : poly)
            polygons.back().emplace_back(v.x, v.y);
    }
    std::vector<Kernel::Point_2> probes;
    for (const Coord2f& p : shapes.probes)
        probes.emplace_back(p.x, p.y);
    uint32_t inside = 0;
    for (auto _ : state)
        for (const std::vector<Kernel::Point_2>& poly : polygons)
            for (const Kernel::Point_2& p : probes)
                inside +=
                    CGAL::bounded_side_2(poly.begin(), poly.end(), p, Kernel()) == CGAL::ON_BOUNDED_SIDE;
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations() * kPolygons * kProbes);
}
BENCHMARK(BM_CgalPointInPolygon);
#endif

// Population: a hilly map inside one 100-vertex zone whose definition has a
// layer at every level.
struct World {
    CTerrain* terrain;
    MapZones* zones;
};

CTerrain* TheTerrain() {
    static CTerrain* s_terrain = nullptr;
    if (s_terrain)
        return s_terrain;
    MapGenTerrain ground = MapGenTerrainFlat(kCells, kCells);
    MapGenTerrainHills(&ground, 3, 1200);
    const MapGenBytes block = MapGenTerrainBlock(ground);
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    s_terrain =
        TrnImport({0.0f, 0.0f, kSide, kSide}, 0, (uint32_t)block.size(), block.data(), u"", &progress);
    return s_terrain;
}

// The zone of the population benchmark over a terrain, a layer at every
// level; the level-0 model has a cluster texture.
MapZones* MakeWorldZones(CTerrain* terrain) {
    const float rect[4] = {0.0f, 0.0f, kSide, kSide};
    MapZones* const zones = ZnCreate(rect, 0);
    ZnSetTerrain(zones, terrain);

    const uint32_t layers = ZONE_LEVEL_COUNT;
    const uint32_t fadeClasses[layers] = {0, 1, 1, 2, 2};
    const float sizes[layers] = {5.0f, 12.0f, 30.0f, 50.0f, 90.0f};
    const float clearances[layers] = {0.0f, 10.0f, 20.0f, 40.0f, 80.0f};
    const float densities[layers] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
    const float scales[layers] = {0.0f, 0.2f, 0.3f, 0.4f, 0.5f};
    const uint8_t patterns[layers] = {0, 1, 2, 3, 0};
    const uint32_t perLayer[layers] = {1, 1, 1, 1, 1};
    const float weights[layers] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const uint32_t flags[layers] = {0, ZONE_MODEL_ALIGN_NORMAL, ZONE_MODEL_GENTLE, ZONE_MODEL_ALIGN_BLEND, 0};
    const char16_t names[] = u"g.mdl\0a.mdl\0b.mdl\0c.mdl\0d.mdl";
    ZoneDefDesc def = {0,      nullptr,  layers,   fadeClasses, sizes, clearances, densities,
                       scales, patterns, perLayer, weights,     names, flags};
    const ZoneDef* const made = ZnDefCreate(zones, def);
    std::mt19937 rng(29);
    const std::vector<Coord2f> poly = StarPolygon(&rng, {kSide / 2, kSide / 2}, kSide / 2);
    ZoneDesc zone = {};
    zone.defId = made->id;
    zone.vertexCount = kVertices;
    zone.vertices = poly.data();
    zone.seed = 5;
    zone.waterLevel = 5000.0f;
    zone.rasterOffset = ZONE_RASTER_COMPUTE;
    ZnZoneCreate(zones, zone);
    const char16_t* const textureNames[1] = {u"g.mdl"};
    const ZnTextureSize textureSizes[1] = {{16, 16}};
    ZnModelsAddTextures(zones, 1, textureNames, textureSizes);
    return zones;
}

const World& TheWorld() {
    static World* s_world = nullptr;
    if (s_world)
        return *s_world;
    s_world = new World();
    s_world->terrain = TheTerrain();
    s_world->zones = MakeWorldZones(s_world->terrain);
    return *s_world;
}

// Populates and releases the level's ring of cells around the map's middle,
// in collect mode (no model instances: what is measured is the placement).
void BM_ZnPopulateCells(benchmark::State& state) {
    const World& world = TheWorld();
    const uint32_t level = (uint32_t)state.range(0);
    MapZones* const zones = world.zones;
    const ZnLevel& lv = zones->levels[level];
    const int32_t side = Min((int32_t)lv.w, lv.bounds[2] - lv.bounds[0]);
    const int32_t x0 = (lv.bounds[0] + lv.bounds[2] - side) / 2;
    const int32_t y0 = (lv.bounds[1] + lv.bounds[3] - side) / 2;
    const int32_t rect[4] = {x0, y0, x0 + side, y0 + side};
    TArray<ZonePlacementInfo> sink;
    int64_t cells = 0;
    for (auto _ : state) {
        ZnSetCollect(zones, &sink, false);
        ZnMapSetRing(zones, level, x0, y0);
        ZnMapPopulateRect(zones, level, rect);
        ZnMapReleaseRect(zones, level, rect);
        ZnSetCollect(zones, nullptr, false);
        sink.Clear();
        cells += (int64_t)side * side;
    }
    state.counters["cells_per_ms"] = benchmark::Counter((double)cells / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZnPopulateCells)->DenseRange(0, ZONE_LEVEL_COUNT - 1);

// The cells a level's window gained from its last place.
int64_t IEnteredCells(const int32_t before[4], const int32_t after[4]) {
    const int64_t area = (int64_t)(after[2] - after[0]) * (after[3] - after[1]);
    const int32_t x0 = Max(before[0], after[0]);
    const int32_t y0 = Max(before[1], after[1]);
    const int32_t x1 = Min(before[2], after[2]);
    const int32_t y1 = Min(before[3], after[3]);
    const int64_t kept = x0 < x1 && y0 < y1 ? (int64_t)(x1 - x0) * (y1 - y0) : 0;
    return area - kept;
}

// Frames of the zone map on the recording driver, every block of every
// visibility mask seen: the camera crosses the map's middle diagonally and
// back, 4 units a frame walking and 12 running (240 and 720 units a second
// at 60 frames), at detail range(0) with range(1) units a frame. The
// windows start filled, so the frames measure the steady walk.
void BM_ZnFrame(benchmark::State& state) {
    const uint32_t detail = (uint32_t)state.range(0);
    const float step = (float)state.range(1);
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    MapVisReset();
    ZnSetDetail(detail);
    MapZones* const zones = MakeWorldZones(TheTerrain());
    IZnMapFinish(zones);
    const float from = 0.3f * kSide;
    const float to = 0.7f * kSide;
    float along = from;
    float direction = 1.0f;
    const auto eyeAt = [](float t) { return Coord3f{t, t, -250.0f}; };
    ZnUpdate(zones, eyeAt(along), eyeAt(along + 500.0f));
    TArray<HGrModel> models(8192);
    uint32_t stamp = 0;
    int64_t entered = 0;
    int64_t frames = 0;
    int64_t drawn = 0;
    for (auto _ : state) {
        along += direction * step;
        if (along > to || along < from)
            direction = -direction;
        int32_t before[ZONE_LEVEL_COUNT][4];
        for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
            for (uint32_t k = 0; k < 4; ++k)
                before[L][k] = zones->levels[L].window[k];
        const Coord3f eye = eyeAt(along);
        ZnUpdate(zones, eye, {eye.x + direction * 500.0f, eye.y + direction * 500.0f, 0.0f});
        models.Clear();
        ZnRender(zones, 0, 1.0f / 60.0f, 1.0f, ++stamp, &models);
        for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
            entered += IEnteredCells(before[L], zones->levels[L].window);
        drawn += models.Count();
        ++frames;
    }
    state.counters["cells_per_frame"] = (double)entered / (double)Max(frames, (int64_t)1);
    state.counters["models_per_frame"] = (double)drawn / (double)Max(frames, (int64_t)1);
    ZnDestroy(zones);
    ZnSetDetail(1);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_ZnFrame)->ArgNames({"detail", "step"})->Args({1, 4})->Args({1, 12})->Args({2, 4})->Args({2, 12});

} // namespace
