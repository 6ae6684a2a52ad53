// Zone population, cells per millisecond at each level over a hilly map
// inside a 100-vertex zone, and the edge tree's point and disc tests per
// second on 100-vertex polygons, beside CGAL's point-in-polygon test on the
// same polygons and points where CGAL is installed (libcgal-dev).

#include "engine/map/zones/znint.h"

#include "engine/map/mapdata.h"
#include "engine/map/terrain/trn.h"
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

const World& TheWorld() {
    static World* s_world = nullptr;
    if (s_world)
        return *s_world;
    s_world = new World();
    MapGenTerrain ground = MapGenTerrainFlat(kCells, kCells);
    MapGenTerrainHills(&ground, 3, 1200);
    const MapGenBytes block = MapGenTerrainBlock(ground);
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    s_world->terrain =
        TrnImport({0.0f, 0.0f, kSide, kSide}, 0, (uint32_t)block.size(), block.data(), u"", &progress);
    const float rect[4] = {0.0f, 0.0f, kSide, kSide};
    s_world->zones = ZnCreate(rect, 0);
    ZnSetTerrain(s_world->zones, s_world->terrain);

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
    const ZoneDef* const made = ZnDefCreate(s_world->zones, def);
    std::mt19937 rng(29);
    const std::vector<Coord2f> poly = StarPolygon(&rng, {kSide / 2, kSide / 2}, kSide / 2);
    ZoneDesc zone = {};
    zone.defId = made->id;
    zone.vertexCount = kVertices;
    zone.vertices = poly.data();
    zone.seed = 5;
    zone.waterLevel = 5000.0f;
    zone.rasterOffset = ZONE_RASTER_COMPUTE;
    ZnZoneCreate(s_world->zones, zone);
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

} // namespace
