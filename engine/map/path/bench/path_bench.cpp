// The path map's hot paths: importing the path block of a 16 x 16-chunk map
// beside a plain copy of its bytes, and the first obstacle on a move among
// 10,000 ground-cover circles through the grid beside a scan of them all and,
// where Recast/Detour is installed, beside Detour's raycast over a navigation
// mesh with the same circles carved out as cylinder obstacles.

#include "engine/map/path/pathint.h"

#include "tools/mapgen/mapgenpath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#ifdef KS_BENCH_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>
#endif

namespace {

constexpr float CHUNK = 3072.0f;
constexpr uint32_t CHUNKS = 16;
// 3072 * 16 = 49152 units a side.
constexpr float MAP_SIZE = CHUNK * CHUNKS;
constexpr uint32_t ROOMS_PER_CHUNK = 4; // along each side
constexpr uint32_t CIRCLE_COUNT = 10000;
constexpr uint32_t MOVES = 1024;
constexpr float MOVE_LENGTH = 600.0f;
constexpr float MOVER_RADIUS = 30.0f;
const uint32_t kMapId[4] = {};
const PathRect kMap = {0.0f, 0.0f, MAP_SIZE, MAP_SIZE};

// The terrain plane in rooms a quarter chunk across with a gap between
// them, and a 48 x 48-cell obstacle grid of a few circles a cell.
MapGenBytes LargeBlock() {
    std::vector<std::array<float, 4>> rooms;
    // Rooms repeat every 3072 / 4 = 768 units and are 752 across, which leaves a gap of 16 at the
    // right and upper sides. The loops make 64 x 64 = 4096 of them.
    const float room = CHUNK / ROOMS_PER_CHUNK;
    for (uint32_t row = 0; row < CHUNKS * ROOMS_PER_CHUNK; ++row) {
        for (uint32_t column = 0; column < CHUNKS * ROOMS_PER_CHUNK; ++column)
            rooms.push_back(
                {column * room, row * room, column * room + room - 16.0f, row * room + room - 16.0f});
    }
    MapGenPath path;
    path.starts = {{100, 100}};
    path.planes = {MapGenPathRooms(rooms)};
    path.propPlanes = {0};
    const uint32_t cells = (uint32_t)(MAP_SIZE / PATH_OBSTACLE_CELL);
    path.obstacleColumns = (uint16_t)cells;
    path.obstacleRows = (uint16_t)cells;
    for (uint32_t cell = 0; cell < cells * cells; ++cell) {
        // Four circles, beginning at the present end of the circle array, so the cell must be
        // added before its circles. The last cell starts at 2303 * 4 = 9212, which fits the 16-bit
        // index.
        path.obstacleCells.push_back({4, (uint16_t)(path.obstacleCircles.size())});
        const float x = (cell % cells) * PATH_OBSTACLE_CELL;
        // Cell rows count down from the map's top edge, so row 0 touches y = MAP_SIZE, and the
        // circles below are placed at lower y.
        const float y = MAP_SIZE - (cell / cells) * PATH_OBSTACLE_CELL;
        // The centres run down the cell's diagonal, at 200, 400, 600 and 800 from its upper left
        // corner.
        for (uint32_t i = 0; i < 4; ++i)
            path.obstacleCircles.push_back({x + 200.0f * (i + 1), y - 200.0f * (i + 1), 40.0f});
    }
    return MapGenPathBlock(path);
}

void BM_PathImport(benchmark::State& state) {
    const MapGenBytes block = LargeBlock();
    for (auto _ : state) {
        PathState* const path = PathDataBloat(kMapId, block.data(), (uint32_t)block.size(), nullptr);
        benchmark::DoNotOptimize(path);
        // Destroying the state is inside the timed loop, so the time covers freeing the import as
        // well as making it.
        PathMapDestroy(path);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)block.size());
}
BENCHMARK(BM_PathImport)->Unit(benchmark::kMicrosecond);

void BM_PathImportCopy(benchmark::State& state) {
    const MapGenBytes block = LargeBlock();
    // Allocated once outside the loop, so that only the copying is timed. The import's time, by
    // contrast, includes what it allocates.
    std::vector<uint8_t> copy(block.size());
    for (auto _ : state) {
        memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler take the copied bytes as read; it could otherwise drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)block.size());
}
BENCHMARK(BM_PathImportCopy)->Unit(benchmark::kMicrosecond);

struct Move {
    Coord2f start;
    Coord2f move;
    PathRect bounds;
};

// The placements and the circles hold the same values in the same order. The grid is built from
// the raw placement records, while the scan and the navigation mesh use the plain circles.
struct Scene {
    std::vector<uint8_t> placements;
    std::vector<PathObstacleCircle> circles;
    std::vector<Move> moves;
};

// The seed is fixed, so each benchmark that calls this gets the same circles and the same moves,
// and their times can be compared.
Scene MakeScene() {
    Scene scene;
    std::mt19937 random(106);
    std::uniform_real_distribution<float> across(0.0f, MAP_SIZE);
    std::uniform_real_distribution<float> radius(20.0f, 120.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    // New bytes are zero, so the fields of a record that are not written below stay zero.
    scene.placements.resize((size_t)CIRCLE_COUNT * PATH_PLACEMENT_BYTES);
    for (uint32_t i = 0; i < CIRCLE_COUNT; ++i) {
        // A braced list is evaluated left to right, so the draws for x, y and radius come in a
        // fixed order; as function arguments they might not.
        const PathObstacleCircle circle = {across(random), across(random), radius(random)};
        uint8_t* const record = scene.placements.data() + (size_t)i * PATH_PLACEMENT_BYTES;
        // Position at bytes 4 and 8 and radius at 40, so a record needs at least 44 bytes. They
        // are copied because a byte buffer promises no alignment for floats.
        memcpy(record + 4, &circle.x, 4);
        memcpy(record + 8, &circle.y, 4);
        memcpy(record + 40, &circle.radius, 4);
        scene.circles.push_back(circle);
    }
    for (uint32_t i = 0; i < MOVES; ++i) {
        const Coord2f start = {across(random), across(random)};
        const float a = angle(random);
        const Coord2f move = {std::cos(a) * MOVE_LENGTH, std::sin(a) * MOVE_LENGTH};
        // 600 + 30 = 630 units to each side of the start. The box so holds the mover's whole disc
        // anywhere along the move, whichever way it points.
        const float reach = MOVE_LENGTH + MOVER_RADIUS;
        scene.moves.push_back(
            {start, move, {start.x - reach, start.y - reach, start.x + reach, start.y + reach}});
    }
    return scene;
}

void BM_PathFindObstacle(benchmark::State& state) {
    const Scene scene = MakeScene();
    PathState* const path = PathMapCreate(kMapId, 0, nullptr);
    // The grid goes straight into the empty path map's static data, without a path block, and
    // before the timing starts.
    IPathObstacleBuild(kMap, CIRCLE_COUNT, scene.placements.data(), &path->staticData->obstacles);
    size_t index = 0;
    for (auto _ : state) {
        const Move& m = scene.moves[index++ % MOVES];
        Coord2f centre;
        float radius;
        benchmark::DoNotOptimize(
            PathFindObstacle(path, kMap, m.start, m.move, MOVER_RADIUS, m.bounds, &centre, &radius));
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    PathMapDestroy(path);
}
BENCHMARK(BM_PathFindObstacle);

// Every circle, the same test, the least fraction.
float ScanAll(const std::vector<PathObstacleCircle>& circles, const Move& m) {
    float best = std::numeric_limits<float>::infinity();
    // Shared by all circles, as it depends on the move alone: about 600² = 360,000.
    const float moveSq = m.move.x * m.move.x + m.move.y * m.move.y;
    for (const PathObstacleCircle& c : circles) {
        const float relX = m.start.x - c.x;
        const float relY = m.start.y - c.y;
        // The vector from circle to start, projected on the move. It is negative only when the
        // mover heads toward the circle, so one moving away or exactly sideways is let go, even
        // when it overlaps the circle.
        const float d = relX * m.move.x + relY * m.move.y;
        if (d >= 0.0f)
            continue;
        // Adding the mover's radius to the circle's turns a moving disc against a circle into a
        // moving point against a larger circle.
        const float reach = MOVER_RADIUS + c.radius;
        const float distSq = relX * relX + relY * relY;
        // The mover already overlaps this circle and heads into it. No fraction can be less than
        // 0, so the other circles need no test.
        if (reach * reach > distSq)
            return 0.0f;
        // The quarter discriminant of moveSq * s² + 2 * d * s + (distSq - reach²) = 0, whose roots
        // are the fractions of the move at which the distance equals reach. At zero or below, the
        // path misses the circle or only grazes it.
        const float disc = d * d - moveSq * (distSq - reach * reach);
        if (disc <= 0.0f)
            continue;
        // The smaller root is the first contact. A move of (600, 0) toward a circle of radius 70
        // centred 300 ahead has reach 100, d = -180,000 and disc = 3.6e9, so s = (180,000 -
        // 60,000) / 360,000 = 1/3: the mover stops after 200 units, 100 short of the centre.
        const float s = (-d - std::sqrt(disc)) / moveSq;
        if (s >= 0.0f && s < best)
            best = s;
    }
    // Fractions are not cut off at 1, so a circle beyond the end of the move gives more than 1,
    // and infinity means that none lies ahead.
    return best;
}

void BM_PathFindObstacleScan(benchmark::State& state) {
    const Scene scene = MakeScene();
    size_t index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanAll(scene.circles, scene.moves[index++ % MOVES]));
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_PathFindObstacleScan);

#ifdef KS_BENCH_DETOUR

// Detour's navigation mesh over the same flat map, tiled through its tile
// cache, with every circle carved out as a cylinder widened by the mover's
// radius so that a ray of the mover's centre stands for the moving disc.
constexpr float DT_CELL = 16.0f;
constexpr int DT_TILE_CELLS = 128;
// Three extra cells, 48 units, rasterised around each tile and taken off again when its layers are
// built.
constexpr int DT_BORDER = 3;
// A tile is 16 * 128 = 2048 units across, so the map takes 49152 / 2048 = 24 along each side, 576
// in all.
constexpr int DT_TILES = (int)(MAP_SIZE / (DT_CELL * DT_TILE_CELLS));
constexpr int DT_MAX_LAYERS = 1; // a flat plane has one ground layer

// Layers are kept as they are: the benchmark times queries, not storage.
struct DetourCopyCompressor : dtTileCacheCompressor {
    // A plain copy is never longer than its source, so the source's size is bound enough.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxSize, int* compressedSize) override {
        if (bufferSize > maxSize)
            return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        memcpy(compressed, buffer, (size_t)bufferSize);
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxSize, int* bufferSize) override {
        if (compressedSize > maxSize)
            return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        memcpy(buffer, compressed, (size_t)compressedSize);
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Every polygon is walkable ground; the default filter passes flag 1.
struct DetourGroundProcess : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas,
                 unsigned short* polyFlags) override {
        // A polygon whose flags are all 0 matches no filter, so without this loop the queries
        // would find no ground. Area 0 picks the first of the filter's area costs.
        for (int i = 0; i < params->polyCount; ++i) {
            polyAreas[i] = 0;
            polyFlags[i] = 1;
        }
    }
};

// The cache keeps pointers to the allocator, compressor and process held here, so a world must
// stay where it was built and must not be copied.
struct DetourWorld {
    DetourCopyCompressor compressor;
    DetourGroundProcess process;
    dtTileCacheAlloc alloc;
    dtTileCache* cache = nullptr;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;

    // Runs before the members are destroyed, so the cache is freed while its helpers still exist.
    // Detour's free functions accept null, which lets a world that was built only in part be
    // destroyed too.
    ~DetourWorld() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        dtFreeTileCache(cache);
    }
};

// The ground's height layers of one tile, rasterised by Recast from the
// map's square and handed to the cache.
bool DetourAddTile(DetourWorld* world, int tx, int ty) {
    const float tileSize = DT_CELL * DT_TILE_CELLS;
    // Detour's y axis points up, so the map's y becomes z here and the flat ground lies at height
    // 0.
    const float verts[] = {0.0f,     0.0f, 0.0f,     0.0f,     0.0f, MAP_SIZE,
                           MAP_SIZE, 0.0f, MAP_SIZE, MAP_SIZE, 0.0f, 0.0f};
    const int tris[] = {0, 1, 2, 0, 2, 3};
    const unsigned char areas[] = {RC_WALKABLE_AREA, RC_WALKABLE_AREA};
    const int side = DT_TILE_CELLS + DT_BORDER * 2;
    // The box is the tile grown by the border. For tile 0 it runs from -48 to -48 + 134 * 16 =
    // 2096, which is 48 past the tile's far edge at 2048.
    const float bmin[3] = {tx * tileSize - DT_BORDER * DT_CELL, -16.0f, ty * tileSize - DT_BORDER * DT_CELL};
    const float bmax[3] = {bmin[0] + side * DT_CELL, 16.0f, bmin[2] + side * DT_CELL};

    rcContext context(false);
    rcHeightfield* const solid = rcAllocHeightfield();
    rcCompactHeightfield* const compact = rcAllocCompactHeightfield();
    rcHeightfieldLayerSet* const layers = rcAllocHeightfieldLayerSet();
    // Each stage reads the result of the one before, and the chain stops at the first failure. The
    // loop is then skipped, but the frees at the end still run.
    bool ok = rcCreateHeightfield(&context, *solid, side, side, bmin, bmax, DT_CELL, 1.0f) &&
              rcRasterizeTriangles(&context, verts, 4, tris, areas, 2, *solid, 1) &&
              rcBuildCompactHeightfield(&context, 8, 2, *solid, *compact) &&
              rcBuildHeightfieldLayers(&context, *compact, DT_BORDER, 8, *layers);
    for (int i = 0; ok && i < layers->nlayers && i < DT_MAX_LAYERS; ++i) {
        const rcHeightfieldLayer& layer = layers->layers[i];
        dtTileCacheLayerHeader header = {};
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tx;
        header.ty = ty;
        header.tlayer = i;
        memcpy(header.bmin, layer.bmin, sizeof(header.bmin));
        memcpy(header.bmax, layer.bmax, sizeof(header.bmax));
        // With the border taken off, a layer is 128 cells wide, which fits the header's single
        // byte.
        header.width = (unsigned char)layer.width;
        header.height = (unsigned char)layer.height;
        header.minx = (unsigned char)layer.minx;
        header.maxx = (unsigned char)layer.maxx;
        header.miny = (unsigned char)layer.miny;
        header.maxy = (unsigned char)layer.maxy;
        header.hmin = (unsigned short)layer.hmin;
        header.hmax = (unsigned short)layer.hmax;
        unsigned char* data = nullptr;
        int size = 0;
        dtCompressedTileRef ref = 0;
        // The layer is packed, added to the cache and then built into the mesh, in that order,
        // since building needs the reference that adding returns. The flag
        // DT_COMPRESSEDTILE_FREE_DATA hands the packed data to the cache, which frees it with the
        // tile.
        ok = dtStatusSucceed(dtBuildTileCacheLayer(&world->compressor, &header, layer.heights, layer.areas,
                                                   layer.cons, &data, &size)) &&
             dtStatusSucceed(world->cache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, &ref)) &&
             dtStatusSucceed(world->cache->buildNavMeshTile(ref, world->mesh));
    }
    rcFreeHeightfieldLayerSet(layers);
    rcFreeCompactHeightfield(compact);
    rcFreeHeightField(solid);
    return ok;
}

// The cache carves an obstacle into the tiles it touches as it is added, a
// bounded batch of requests per update; circles taken tile by tile keep each
// batch to a few tiles, so each tile is rebuilt a few times, not hundreds.
bool DetourCarve(const Scene& scene, DetourWorld* world) {
    const float tileSize = DT_CELL * DT_TILE_CELLS;
    std::vector<PathObstacleCircle> circles = scene.circles;
    std::sort(circles.begin(), circles.end(),
              [tileSize](const PathObstacleCircle& a, const PathObstacleCircle& b) {
                  // Tiles are numbered row by row: a circle at (5000, 3000) lies in column 2 of
                  // row 1 and gets 1 * 24 + 2 = 26.
                  const int ta = (int)(a.y / tileSize) * DT_TILES + (int)(a.x / tileSize);
                  const int tb = (int)(b.y / tileSize) * DT_TILES + (int)(b.x / tileSize);
                  return ta < tb;
              });
    bool upToDate = false;
    for (const PathObstacleCircle& c : circles) {
        // With a height of 8 the cylinder spans -4 to 4 and so cuts through the ground at 0.
        const float foot[3] = {c.x, -4.0f, c.y};
        dtStatus status;
        // A full request queue shows as this exact status. The queue is then worked off and the
        // same circle is tried again, so none is dropped; another kind of failure ends the loop
        // and is returned.
        while ((status = world->cache->addObstacle(foot, c.radius + MOVER_RADIUS, 8.0f, nullptr)) ==
               (DT_FAILURE | DT_BUFFER_TOO_SMALL)) {
            for (upToDate = false; !upToDate;)
                world->cache->update(0.0f, world->mesh, &upToDate);
        }
        if (!dtStatusSucceed(status))
            return false;
    }
    // The last circles may never have filled the queue, so they are still waiting and must be
    // carved before the first query.
    for (upToDate = false; !upToDate;)
        world->cache->update(0.0f, world->mesh, &upToDate);
    return true;
}

bool DetourBuild(const Scene& scene, DetourWorld* world) {
    dtTileCacheParams cacheParams = {};
    cacheParams.cs = DT_CELL;
    cacheParams.ch = 1.0f;
    cacheParams.width = DT_TILE_CELLS;
    cacheParams.height = DT_TILE_CELLS;
    cacheParams.walkableHeight = 8.0f;
    // The mover's radius is already in the carved cylinders, so the agent itself counts as a
    // point.
    cacheParams.walkableRadius = 0.0f;
    cacheParams.walkableClimb = 2.0f;
    cacheParams.maxSimplificationError = 1.3f;
    cacheParams.maxTiles = DT_TILES * DT_TILES * DT_MAX_LAYERS;
    // Each circle takes one obstacle slot and none is removed, so there must be at least as many
    // slots as circles.
    cacheParams.maxObstacles = CIRCLE_COUNT;
    dtNavMeshParams meshParams = {};
    meshParams.tileWidth = DT_CELL * DT_TILE_CELLS;
    meshParams.tileHeight = DT_CELL * DT_TILE_CELLS;
    meshParams.maxTiles = cacheParams.maxTiles;
    // Detour's 32-bit polygon references must keep at least 10 bits for the salt. The 576 tiles
    // round up to 1024 and take 10 bits, so 12 bits for polygons is the most that fits; a larger
    // value makes the mesh's init fail.
    meshParams.maxPolys = 1 << 12;

    world->cache = dtAllocTileCache();
    world->mesh = dtAllocNavMesh();
    world->query = dtAllocNavMeshQuery();
    if (!dtStatusSucceed(
            world->cache->init(&cacheParams, &world->alloc, &world->compressor, &world->process)) ||
        !dtStatusSucceed(world->mesh->init(&meshParams)) ||
        !dtStatusSucceed(world->query->init(world->mesh, 2048)))
        return false;
    // The ground of all tiles must be in the cache before carving, because an obstacle is applied
    // by rebuilding the cached tiles it touches.
    for (int ty = 0; ty < DT_TILES; ++ty) {
        for (int tx = 0; tx < DT_TILES; ++tx) {
            if (!DetourAddTile(world, tx, ty))
                return false;
        }
    }
    return DetourCarve(scene, world);
}

// The same moves as the grid's: find the polygon under the start, then cast
// the ray to the move's end. Starts inside a carved circle snap to the
// nearest edge, as Detour answers them.
void BM_PathFindObstacleDetour(benchmark::State& state) {
    // Carving 10,000 circles takes seconds: built once for all the runs the
    // benchmark library makes of this function.
    static const Scene scene = MakeScene();
    static DetourWorld world;
    // Kept along with the world, so that later runs after a failed build also report the error and
    // do not query an unfinished mesh.
    static const bool built = DetourBuild(scene, &world);
    if (!built) {
        state.SkipWithError("the navigation mesh did not build");
        return;
    }
    const dtQueryFilter filter;
    // Half sizes: the nearest polygon is sought within 64 units sideways and 16 up or down from
    // the start.
    const float extents[3] = {64.0f, 16.0f, 64.0f};
    size_t index = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Move& m = scene.moves[index++ % MOVES];
        const float start[3] = {m.start.x, 0.0f, m.start.y};
        const float end[3] = {m.start.x + m.move.x, 0.0f, m.start.y + m.move.y};
        dtPolyRef ref = 0;
        float onMesh[3];
        world.query->findNearestPoly(start, extents, &filter, &ref, onMesh);
        float t = 0.0f;
        float normal[3];
        dtPolyRef visited[64];
        int visitedCount = 0;
        world.query->raycast(ref, onMesh, end, &filter, &t, normal, visited, &visitedCount, 64);
        // Detour sets t to FLT_MAX when the ray reaches its end unhindered, so a value up to 1
        // means that an edge stopped it.
        hits += t <= 1.0f;
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    // The share of the moves that were blocked, between 0 and 1.
    state.counters["hit"] = benchmark::Counter((double)hits / (double)state.iterations());
}
BENCHMARK(BM_PathFindObstacleDetour);

#endif

} // namespace
