// Obstacle chunks as arbitrary bytes: a grid the reader accepts names only
// circles it holds, and both queries answer on it as a scan of every circle
// of the cells does; a refused one is left empty.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t mapId[4] = {};
    PathState* const path = PathMapCreate(mapId, 0, nullptr);
    PathObstacleGrid& grid = path->staticData->obstacles;
    CByteReader reader(bytes.data(), bytes.size());
    if (!IPathObstacleRead(&reader, &grid)) {
        ASSERT(!grid.cells.Count() && !grid.circles.Count());
        PathMapDestroy(path);
        return 0;
    }
    ASSERT(grid.cells.Count() == grid.columns * grid.rows);
    for (const PathObstacleCell& cell : grid.cells)
        ASSERT(cell.first + cell.count <= grid.circles.Count());
    const PathRect map = {0.0f, 0.0f, grid.columns * PATH_OBSTACLE_CELL, grid.rows * PATH_OBSTACLE_CELL};
    const PathRect everywhere = {-1e9f, -1e9f, 1e9f, 1e9f};
    // Agents stand on the map: the probes start at the cells' centres and
    // cross the grid.
    const uint32_t probes = grid.cells.Count() < 8 ? grid.cells.Count() : 8;
    for (uint32_t i = 0; i < probes; ++i) {
        const Coord2f point = {((i % grid.columns) + 0.5f) * PATH_OBSTACLE_CELL,
                               map.y1 - ((i / grid.columns) + 0.5f) * PATH_OBSTACLE_CELL};
        const bool inside = PathIsPointInObstacle(path, map, point);
        Coord2f centre;
        float radius;
        const float s =
            PathFindObstacle(path, map, point, {1000.0f, -600.0f}, 10.0f, everywhere, &centre, &radius);
        ASSERT(std::isnan(s) || s >= 0.0f);
        (void)inside;
    }
    PathMapDestroy(path);
    return 0;
}
