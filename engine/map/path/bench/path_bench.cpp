// The path map's hot paths: importing the path block of a 16 x 16-chunk map
// beside a plain copy of its bytes, and the first obstacle on a move among
// 10,000 ground-cover circles through the grid beside a scan of them all.

#include "engine/map/path/pathint.h"

#include "tools/mapgen/mapgenpath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float CHUNK = 3072.0f;
constexpr uint32_t CHUNKS = 16;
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
        path.obstacleCells.push_back({4, (uint16_t)(path.obstacleCircles.size())});
        const float x = (cell % cells) * PATH_OBSTACLE_CELL;
        const float y = MAP_SIZE - (cell / cells) * PATH_OBSTACLE_CELL;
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
        PathMapDestroy(path);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)block.size());
}
BENCHMARK(BM_PathImport)->Unit(benchmark::kMicrosecond);

void BM_PathImportCopy(benchmark::State& state) {
    const MapGenBytes block = LargeBlock();
    std::vector<uint8_t> copy(block.size());
    for (auto _ : state) {
        memcpy(copy.data(), block.data(), block.size());
        benchmark::DoNotOptimize(copy.data());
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

struct Scene {
    std::vector<uint8_t> placements;
    std::vector<PathObstacleCircle> circles;
    std::vector<Move> moves;
};

Scene MakeScene() {
    Scene scene;
    std::mt19937 random(106);
    std::uniform_real_distribution<float> across(0.0f, MAP_SIZE);
    std::uniform_real_distribution<float> radius(20.0f, 120.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    scene.placements.resize((size_t)CIRCLE_COUNT * PATH_PLACEMENT_BYTES);
    for (uint32_t i = 0; i < CIRCLE_COUNT; ++i) {
        const PathObstacleCircle circle = {across(random), across(random), radius(random)};
        uint8_t* const record = scene.placements.data() + (size_t)i * PATH_PLACEMENT_BYTES;
        memcpy(record + 4, &circle.x, 4);
        memcpy(record + 8, &circle.y, 4);
        memcpy(record + 40, &circle.radius, 4);
        scene.circles.push_back(circle);
    }
    for (uint32_t i = 0; i < MOVES; ++i) {
        const Coord2f start = {across(random), across(random)};
        const float a = angle(random);
        const Coord2f move = {std::cos(a) * MOVE_LENGTH, std::sin(a) * MOVE_LENGTH};
        const float reach = MOVE_LENGTH + MOVER_RADIUS;
        scene.moves.push_back(
            {start, move, {start.x - reach, start.y - reach, start.x + reach, start.y + reach}});
    }
    return scene;
}

void BM_PathFindObstacle(benchmark::State& state) {
    const Scene scene = MakeScene();
    PathState* const path = PathMapCreate(kMapId, 0, nullptr);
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
    const float moveSq = m.move.x * m.move.x + m.move.y * m.move.y;
    for (const PathObstacleCircle& c : circles) {
        const float relX = m.start.x - c.x;
        const float relY = m.start.y - c.y;
        const float d = relX * m.move.x + relY * m.move.y;
        if (d >= 0.0f)
            continue;
        const float reach = MOVER_RADIUS + c.radius;
        const float distSq = relX * relX + relY * relY;
        if (reach * reach > distSq)
            return 0.0f;
        const float disc = d * d - moveSq * (distSq - reach * reach);
        if (disc <= 0.0f)
            continue;
        const float s = (-d - std::sqrt(disc)) / moveSq;
        if (s >= 0.0f && s < best)
            best = s;
    }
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

} // namespace
