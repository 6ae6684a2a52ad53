// Routes and walks over a generated walkable area: 10,000 route queries
// between random points of a layout of the writer's rooms, and walks from
// random points in random directions, stopping at walls and sliding along
// them. Where Recast/Detour is installed, the same floors go to Recast as
// triangles (agent radius 0) and Detour answers the same queries over the
// mesh built from them: findPath with findStraightPath beside the routes
// (and the ratio of the route lengths), raycast beside the stopping walks
// and moveAlongSurface beside the sliding ones.

#include "engine/map/path/pathint.h"

#include "base/rtl/core/prop.h"
#include "engine/map/map.h"
#include "tools/mapgen/mapgenpath.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#ifdef KS_BENCH_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#endif

namespace {

// Each band is at least 40 units high and at most 200, so 80 of them stack to a total height
// between 3200 and 16000.
constexpr uint32_t BANDS = 80;
// Used for the map's rectangle alone. The widest room in Layout ends at 2400 + 1600 = 4000, so
// raising those numbers past 4096 would put rooms outside the map.
constexpr float WIDTH = 4096.0f;
constexpr float GRID = 8.0f; // corners on Recast's cells
// The queries vector holds exactly this many entries, which is why the benchmark loops can wrap
// their index with a modulo of it.
constexpr uint32_t PAIRS = 10000;
constexpr float WALK_LENGTH = 600.0f;
const uint32_t kMapId[4] = {};

// One set of these serves every benchmark, so both libraries are asked the same questions. Routes
// use start and goal; walks use start and direction, a unit vector, and ignore the goal.
struct Query {
    MapPoint start;
    MapPoint goal;
    Coord2f direction;
};

// Rooms are stored as x0, y0, x1, y1 in bands of rising y. The path state and the rooms' triangles
// for Detour both come from this one list. The two pointers stay alive until the process ends.
struct World {
    std::vector<std::array<float, 4>> rooms;
    std::vector<Query> queries;
    PathState* path = nullptr;
    MapData* map = nullptr;
};

// Rounds down to a multiple of GRID: 133.7 becomes 128, and a value already on the grid stays as
// it is.
float Snap(float value) {
    return std::floor(value / GRID) * GRID;
}

// Bands of one wide room, or of two rooms with a gap between them, so
// that two such bands in a row leave a hole to go round. Every room of a
// band overlaps one of the band below: the area is one piece.
std::vector<std::array<float, 4>> Layout(std::mt19937* random) {
    // The elements of a braced list are evaluated left to right, so the draws below happen in a
    // fixed order. Turning the lists into ordinary function arguments would lose that, and one
    // seed could then give different layouts.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::array<float, 4>> rooms;
    float y = 0.0f;
    for (uint32_t band = 0; band < BANDS; ++band) {
        const float top = y + Snap(40.0f + 160.0f * unit(*random));
        // About one band in three is split. Its left room ends between 1000 and 1500 and its right
        // one starts between 1600 and 2000, so at least 100 units of gap lie between them.
        if ((*random)() % 3 == 0) {
            rooms.push_back({Snap(800.0f * unit(*random)), y, Snap(1000.0f + 500.0f * unit(*random)), top});
            rooms.push_back(
                {Snap(1600.0f + 400.0f * unit(*random)), y, Snap(2600.0f + 800.0f * unit(*random)), top});
        } else {
            // A single room covers at least x from 1600 to 2400, so two single bands in a row
            // share an edge no shorter than 800.
            rooms.push_back({Snap(1600.0f * unit(*random)), y, Snap(2400.0f + 1600.0f * unit(*random)), top});
        }
        // The next band starts exactly on this edge. The heights are multiples of 8, which floats
        // add exactly here, so no sliver opens between bands.
        y = top;
    }
    return rooms;
}

// The world is built on the first call, before the caller's timed loop. The map is put into its
// property slot on every call, not only the first.
const World& GetWorld() {
    static World world = [] {
        World w;
        // The fixed seed repeats the layout and the queries from run to run. The same generator
        // draws the queries after the layout, so one more or one fewer draw in Layout changes
        // every query as well.
        std::mt19937 random(107);
        w.rooms = Layout(&random);
        MapGenPath layout;
        layout.starts = {{w.rooms[0][0] + 8, w.rooms[0][1] + 8}};
        layout.planes = {MapGenPathCorridor(w.rooms)};
        const MapGenBytes block = MapGenPathBlock(layout);
        w.path = PathDataBloat(kMapId, block.data(), (uint32_t)block.size(), nullptr);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Picks a point at least one unit from each wall of the room: for x from 0 to 200 the
        // range is 1 to 199, and a draw of 0.5 gives 100.
        const auto inside = [&](const std::array<float, 4>& r) {
            return MapPoint{r[0] + 1 + (r[2] - r[0] - 2) * unit(random),
                            r[1] + 1 + (r[3] - r[1] - 2) * unit(random), 0, 0};
        };
        // Rooms are picked by index, not by area, so small rooms get as many points as large ones,
        // and start and goal may fall in the same room.
        for (uint32_t i = 0; i < PAIRS; ++i) {
            const float angle = 6.2831853f * unit(random);
            w.queries.push_back({inside(w.rooms[random() % w.rooms.size()]),
                                 inside(w.rooms[random() % w.rooms.size()]),
                                 {std::cos(angle), std::sin(angle)}});
        }
        // The walker keeps its end points near the map.
        w.map = MapDataCreateDefault(MAP_TYPE_SERVER, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, nullptr);
        // The bands rise in order, so the top of the last room is the top of the whole area.
        const float rect[4] = {0.0f, 0.0f, WIDTH, w.rooms.back()[3]};
        memcpy(w.map->params.rect, rect, sizeof(rect));
        return w;
    }();
    PropSet(PROP_SLOT_MAP, world.map);
    return world;
}

// The start is not among the points, so the first leg runs from it to points[0]. From (0, 0)
// through (3, 4) and (3, 10) the length is 5 + 6 = 11; with no points it is 0.
float RouteLength(const MapPoint& start, const MapPoint points[], uint32_t count) {
    float length = 0.0f;
    float x = start.x, y = start.y;
    for (uint32_t i = 0; i < count; ++i) {
        length += std::hypot(points[i].x - x, points[i].y - y);
        x = points[i].x;
        y = points[i].y;
    }
    return length;
}

void BM_PathFindRoute(benchmark::State& state) {
    const World& world = GetWorld();
    MapPoint points[64];
    size_t index = 0;
    for (auto _ : state) {
        const Query& q = world.queries[index++ % PAIRS];
        uint32_t count = 0;
        PathFindRoute(world.path, q.start, q.goal, 1e9f, 64, &count, points);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_PathFindRoute);

void Walks(benchmark::State& state, uint32_t mode) {
    const World& world = GetWorld();
    MapPoint points[64];
    size_t index = 0;
    for (auto _ : state) {
        const Query& q = world.queries[index++ % PAIRS];
        uint32_t count = 0;
        PathWalkDirection(world.path, q.start, q.direction, WALK_LENGTH, mode, 64, &count, points);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_PathWalkStop(benchmark::State& state) {
    Walks(state, PATH_WALK_STOP);
}
BENCHMARK(BM_PathWalkStop);

void BM_PathWalkSlide(benchmark::State& state) {
    Walks(state, PATH_WALK_SLIDE);
}
BENCHMARK(BM_PathWalkSlide);

#ifdef KS_BENCH_DETOUR

// One tile over the whole area: Recast rasterises the rooms' floors (two
// triangles each, Recast's y up, our y its z) into 8-unit cells, on which
// the rooms' corners lie, with no agent radius, and Detour's mesh is built
// from its polygons.
struct DetourRoutes {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    bool built = false;

    // The query refers to the mesh, so it goes first. Both pointers may still be null, or half set
    // up after a failed build; Detour's free functions accept null.
    ~DetourRoutes() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Returns false at the first step that fails. Whatever was already stored in out is then left to
// its destructor.
bool BuildDetour(const World& world, DetourRoutes* out) {
    std::vector<float> verts;
    std::vector<int> tris;
    for (const auto& r : world.rooms) {
        // Each room adds four vertices of three floats. For the third room 24 / 3 gives base 8,
        // and its triangles are 8, 9, 10 and 8, 10, 11. The corner order makes them face up in
        // Recast's axes.
        const int base = (int)verts.size() / 3;
        for (const auto& corner :
             {std::array<float, 2>{r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}}) {
            verts.insert(verts.end(), {corner[0], 0.0f, corner[1]});
        }
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    const int triCount = (int)tris.size() / 3;
    // The floors are flat, so every triangle is marked walkable directly, with no slope test.
    std::vector<unsigned char> areas((size_t)triCount, RC_WALKABLE_AREA);

    rcConfig cfg = {};
    cfg.cs = GRID;
    // With a cell height of 1, heights in cells equal heights in units. The walkable height and
    // climb below therefore match the 8.0 and 2.0 given to Detour, and must be rescaled if this
    // changes.
    cfg.ch = 1.0f;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = 8;
    cfg.walkableClimb = 2;
    cfg.walkableRadius = 0;
    cfg.maxEdgeLen = 0;
    cfg.maxSimplificationError = 0.5f;
    cfg.minRegionArea = 0;
    cfg.mergeRegionArea = 0;
    // Detour takes at most six vertices a polygon by default, and refuses a mesh with more.
    cfg.maxVertsPerPoly = 6;
    rcCalcBounds(verts.data(), (int)verts.size() / 3, cfg.bmin, cfg.bmax);
    // All vertices lie at height 0, so the computed bounds have no thickness. The padding gives
    // the heightfield room below and above the floor, and has to be in place before the bounds are
    // used to create it.
    cfg.bmin[1] -= 4.0f;
    cfg.bmax[1] += 8.0f;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcContext context(false);
    rcHeightfield* const solid = rcAllocHeightfield();
    rcCompactHeightfield* const compact = rcAllocCompactHeightfield();
    rcContourSet* const contours = rcAllocContourSet();
    rcPolyMesh* const polys = rcAllocPolyMesh();
    // Each step reads what the one before it produced, and the chain stops at the first failure.
    // The distance field must precede the regions, which are grown from it.
    bool ok =
        rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
        rcRasterizeTriangles(&context, verts.data(), (int)verts.size() / 3, tris.data(), areas.data(),
                             triCount, *solid, cfg.walkableClimb) &&
        rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) &&
        rcBuildDistanceField(&context, *compact) &&
        rcBuildRegions(&context, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
        rcBuildContours(&context, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours) &&
        rcBuildPolyMesh(&context, *contours, cfg.maxVertsPerPoly, *polys);
    unsigned char* data = nullptr;
    int size = 0;
    if (ok) {
        // Recast leaves the flags at zero, and the default query filter passes only polygons with
        // some flag set. Without this no query would find a polygon.
        for (int i = 0; i < polys->npolys; ++i)
            polys->flags[i] = 1;
        dtNavMeshCreateParams params = {};
        params.verts = polys->verts;
        params.vertCount = polys->nverts;
        params.polys = polys->polys;
        params.polyAreas = polys->areas;
        params.polyFlags = polys->flags;
        params.polyCount = polys->npolys;
        params.nvp = polys->nvp;
        // The floor is flat: Detour makes the detail triangles from the
        // polygons themselves.
        params.walkableHeight = 8.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 2.0f;
        memcpy(params.bmin, polys->bmin, sizeof(params.bmin));
        memcpy(params.bmax, polys->bmax, sizeof(params.bmax));
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        ok = dtCreateNavMeshData(&params, &data, &size);
    }
    // The tile data holds its own copy of the polygons, so the Recast objects can go now, on
    // success and on failure alike.
    rcFreePolyMesh(polys);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(compact);
    rcFreeHeightField(solid);
    if (!ok)
        return false;
    out->mesh = dtAllocNavMesh();
    out->query = dtAllocNavMeshQuery();
    // The mesh takes over the tile data and frees it with the tile. The query is set up second
    // because it needs a working mesh; 65535 is the largest node pool it accepts with Detour's
    // default 16-bit node index.
    return dtStatusSucceed(out->mesh->init(data, size, DT_TILE_FREE_DATA)) &&
           dtStatusSucceed(out->query->init(out->mesh, 65535));
}

// Builds the mesh once. A failure is remembered in built and not tried again, so callers check
// that flag before they use the query.
DetourRoutes& GetDetour() {
    static DetourRoutes detour;
    static const bool once = [] {
        detour.built = BuildDetour(GetWorld(), &detour);
        return true;
    }();
    (void)once;
    return detour;
}

// Half sizes of the box searched around a point for its nearest polygon: four cells each way along
// the floor, 8 units up and down.
const float kExtents[3] = {32.0f, 8.0f, 32.0f};

// Detour's straight path between two points; false when it finds none.
bool DetourRoute(DetourRoutes& d, const Query& q, float* length) {
    const dtQueryFilter filter;
    const float start[3] = {q.start.x, 0.0f, q.start.y};
    const float goal[3] = {q.goal.x, 0.0f, q.goal.y};
    dtPolyRef startRef = 0, goalRef = 0;
    float startOn[3], goalOn[3];
    d.query->findNearestPoly(start, kExtents, &filter, &startRef, startOn);
    d.query->findNearestPoly(goal, kExtents, &filter, &goalRef, goalOn);
    // A zero reference means that no polygon lay within the search box.
    if (!startRef || !goalRef)
        return false;
    dtPolyRef polys[512];
    int polyCount = 0;
    d.query->findPath(startRef, goalRef, startOn, goalOn, &filter, polys, &polyCount, 512);
    float straight[64 * 3];
    int count = 0;
    d.query->findStraightPath(startOn, goalOn, polys, polyCount, straight, nullptr, nullptr, &count, 64);
    *length = 0.0f;
    // The straight path includes its start as the first corner, unlike the points RouteLength
    // takes, so summing begins at 1. Corners are three floats and the height is skipped: for i = 1
    // the differences are [3] - [0] and [5] - [2].
    for (int i = 1; i < count; ++i)
        *length +=
            std::hypot(straight[3 * i] - straight[3 * i - 3], straight[3 * i + 2] - straight[3 * i - 1]);
    return count > 0;
}

void BM_PathFindRouteDetour(benchmark::State& state) {
    const World& world = GetWorld();
    DetourRoutes& detour = GetDetour();
    if (!detour.built) {
        state.SkipWithError("the navigation mesh did not build");
        return;
    }
    size_t index = 0;
    for (auto _ : state) {
        float length = 0.0f;
        benchmark::DoNotOptimize(DetourRoute(detour, world.queries[index++ % PAIRS], &length));
    }
    state.SetItemsProcessed((int64_t)state.iterations());

    // The lengths over all the pairs, where both find the goal.
    double ours = 0.0, theirs = 0.0, worst = 0.0;
    int compared = 0;
    MapPoint points[64];
    for (const Query& q : world.queries) {
        uint32_t count = 0;
        PathFindRoute(world.path, q.start, q.goal, 1e9f, 64, &count, points);
        float detourLength = 0.0f;
        // The zero count must be tested first, since points[count - 1] would otherwise index out
        // of range. Our route has to end exactly on the goal, and a Detour length of zero is left
        // out because it is a divisor below.
        if (!count || points[count - 1].x != q.goal.x || points[count - 1].y != q.goal.y ||
            !DetourRoute(detour, q, &detourLength) || detourLength <= 0.0f)
            continue;
        const float ourLength = RouteLength(q.start, points, count);
        ours += ourLength;
        theirs += detourLength;
        worst = std::max(worst, (double)ourLength / detourLength);
        ++compared;
    }
    state.counters["pairs"] = compared;
    // A ratio of sums, so long routes weigh more than short ones. Lengths of 10 against 5 and 100
    // against 100 give 110 / 105, about 1.05, while the worst ratio is 2. Above 1 our routes are
    // the longer.
    state.counters["length_ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
    state.counters["worst_ratio"] = worst;
}
BENCHMARK(BM_PathFindRouteDetour);

void DetourWalks(benchmark::State& state, bool slide) {
    const World& world = GetWorld();
    DetourRoutes& detour = GetDetour();
    if (!detour.built) {
        state.SkipWithError("the navigation mesh did not build");
        return;
    }
    const dtQueryFilter filter;
    size_t index = 0;
    for (auto _ : state) {
        const Query& q = world.queries[index++ % PAIRS];
        const float start[3] = {q.start.x, 0.0f, q.start.y};
        const float end[3] = {q.start.x + q.direction.x * WALK_LENGTH, 0.0f,
                              q.start.y + q.direction.y * WALK_LENGTH};
        dtPolyRef ref = 0;
        float on[3];
        // PathWalkDirection is given a bare point, so finding the start polygon is timed here as
        // part of the walk.
        detour.query->findNearestPoly(start, kExtents, &filter, &ref, on);
        dtPolyRef visited[64];
        int visitedCount = 0;
        if (slide) {
            float result[3];
            detour.query->moveAlongSurface(ref, on, end, &filter, result, visited, &visitedCount, 64);
            benchmark::DoNotOptimize(result[0]);
        } else {
            // The ray reports the fraction of the way to end at which it meets a wall: 0.25 means
            // a stop after 150 of the 600 units.
            float t = 0.0f, normal[3];
            detour.query->raycast(ref, on, end, &filter, &t, normal, visited, &visitedCount, 64);
            benchmark::DoNotOptimize(t);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void BM_PathWalkStopDetourRaycast(benchmark::State& state) {
    DetourWalks(state, false);
}
BENCHMARK(BM_PathWalkStopDetourRaycast);

void BM_PathWalkSlideDetourMoveAlongSurface(benchmark::State& state) {
    DetourWalks(state, true);
}
BENCHMARK(BM_PathWalkSlideDetourMoveAlongSurface);

#endif

} // namespace
