// Routes and walks over path maps of any shape the reader accepts: the
// bytes lay out up to three planes of trapezoids with any corners (the
// corners may come in the wrong order, or be infinities and NaNs), any
// neighbours and portals, switch planes off, and then ask routes and walks
// between any points. Every query ends within its limits, writes no more
// points than it was given room for, names only planes that exist, and
// leaves the scratch state empty.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"
#include "engine/map/map.h"
#include "tests/support/testfuzzinput.h"
#include "tools/mapgen/mapgenpath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Mostly small whole numbers, so that corners meet; now and then any bits.
float Coordinate(CTestFuzzInput* input) {
    const uint8_t b = input->Byte();
    if (b == 0xFF)
        return input->Float();
    return (float)(int8_t)b * 16.0f;
}

MapGenPathPlane Plane(CTestFuzzInput* input, uint32_t planeCount) {
    const uint32_t count = 1 + input->Byte() % 8;
    std::vector<std::array<float, 4>> rooms;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = Coordinate(input), y = Coordinate(input);
        rooms.push_back(
            {x, y, x + (float)(input->Byte() % 16) * 16.0f, y + (float)(input->Byte() % 16) * 16.0f});
    }
    MapGenPathPlane plane = MapGenPathCorridor(rooms);
    const auto link = [&]() {
        const uint32_t pick = input->Byte() % (count + 2);
        return pick < count ? pick : MAPGEN_PATH_NONE;
    };
    for (MapGenPathTrapezoid& t : plane.trapezoids) {
        const uint8_t change = input->Byte();
        if (change & 1) {
            t.topLeftX = Coordinate(input);
            t.topRightX = Coordinate(input);
            t.bottomLeftX = Coordinate(input);
            t.bottomRightX = Coordinate(input);
        }
        if (change & 2) {
            t.above[0] = link();
            t.above[1] = link();
            t.below[0] = link();
            t.below[1] = link();
        }
    }
    const uint32_t portals = input->Byte() % 3;
    for (uint32_t i = 0; i < portals; ++i) {
        const uint16_t first = (uint16_t)plane.references.size();
        const uint16_t run = (uint16_t)(1 + input->Byte() % 2);
        for (uint16_t k = 0; k < run; ++k)
            plane.references.push_back(input->Byte() % count);
        plane.portals.push_back({run, first, (uint16_t)(input->Byte() % planeCount),
                                 (uint16_t)(input->Byte() % 4),
                                 (uint8_t)(input->Byte() & PATH_PORTAL_NO_EXIT)});
        MapGenPathTrapezoid& side = plane.trapezoids[input->Byte() % count];
        (input->Byte() & 1 ? side.portalLeft : side.portalRight) = (uint16_t)i;
    }
    return plane;
}

MapPoint Point(CTestFuzzInput* input, uint32_t planeCount) {
    const float x = Coordinate(input), y = Coordinate(input);
    return {x, y, input->Byte() % (planeCount + 1), input->Word()};
}

void CheckOutput(const PathState* path, uint32_t count, uint32_t maxCount, const MapPoint points[]) {
    ASSERT(count <= maxCount);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(points[i].plane < path->planeFlags.Count());
        ASSERT(points[i].trapezoid < path->nodeTable.Count());
    }
    for (const IPath::PathNode* node : path->nodeTable)
        ASSERT(!node);
    ASSERT(!path->queue.Count() && !path->visited.Count() && !path->crossings.Count());
    ASSERT(!path->locatorStack.Count() && !path->nodeCache.Count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CTestFuzzInput input(data, size);
    MapGenPath layout;
    const uint32_t planeCount = 1 + input.Byte() % 3;
    for (uint32_t plane = 0; plane < planeCount; ++plane)
        layout.planes.push_back(Plane(&input, planeCount));
    const MapGenBytes block = MapGenPathBlock(layout);
    const uint32_t mapId[4] = {};
    PathState* const path = PathDataBloat(mapId, block.data(), (uint32_t)block.size(), nullptr);
    if (!path)
        return 0;
    MapData* const map = MapDataCreateDefault(MAP_TYPE_SERVER, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, nullptr);
    PropSet(PROP_SLOT_MAP, map);
    const uint8_t disabled = input.Byte();
    for (uint32_t plane = 0; plane < planeCount; ++plane) {
        if (disabled & (1u << plane))
            PathPlaneDisable(path, plane);
    }
    MapPoint points[20];
    for (uint32_t query = 0; query < 4 && !input.AtEnd(); ++query) {
        const MapPoint start = Point(&input, planeCount);
        const uint32_t maxCount = 1 + input.Byte() % 20;
        uint32_t count = 0;
        if (input.Byte() & 1) {
            const MapPoint goal = Point(&input, planeCount);
            PathFindRoute(path, start, goal, Coordinate(&input) * 16.0f, maxCount, &count, points);
        } else {
            const Coord2f direction = {Coordinate(&input) / 2048.0f, Coordinate(&input) / 2048.0f};
            const float length = Coordinate(&input) * 4.0f;
            PathWalkDirection(path, start, direction, length, input.Byte() & 1, maxCount, &count, points);
        }
        CheckOutput(path, count, maxCount, points);
    }
    PropSet(PROP_SLOT_MAP, nullptr);
    MapDataDestroy(map);
    PathMapDestroy(path);
    return 0;
}
