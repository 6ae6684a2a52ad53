// Bloated path blocks as arbitrary bytes: a block the reader accepts holds
// only references into its own arrays, portals paired both ways, and
// locator graphs that end; a refused one leaves nothing behind.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool InPlane(const PathMap& plane, const PathTrapezoid* t) {
    return !t || (t >= plane.trapezoids && t < plane.trapezoids + plane.trapezoidCount);
}

// Walks the locator graph from the root down the first children and then
// the second, bounded by the node count: a graph that ends never reaches
// the bound.
void CheckLocator(const PathMap& plane) {
    const uint32_t nodes = plane.xNodeCount + plane.yNodeCount + plane.sinkNodeCount;
    for (uint32_t side = 0; side < 2; ++side) {
        const PathLocatorNode* node = plane.root;
        uint32_t steps = 0;
        while (node && node->type != SINK_NODE) {
            ASSERT(++steps <= nodes);
            node = node->child[side];
        }
        if (node)
            ASSERT(InPlane(plane, node->trapezoid));
    }
}

void Check(const PathState* path) {
    const PathStaticData& data = *path->staticData;
    uint32_t trapezoids = 0;
    for (const PathMap& plane : data.map) {
        for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
            const PathTrapezoid& t = plane.trapezoids[i];
            ASSERT(t.id == trapezoids++);
            for (const PathTrapezoid* n : {t.above[0], t.above[1], t.below[0], t.below[1]})
                ASSERT(InPlane(plane, n));
            ASSERT(t.portalLeft == PATH_NO_PORTAL || t.portalLeft < plane.portalCount);
            ASSERT(t.portalRight == PATH_NO_PORTAL || t.portalRight < plane.portalCount);
        }
        for (uint32_t i = 0; i < plane.portalCount; ++i) {
            const PathPortal& portal = plane.portals[i];
            ASSERT(portal.targetPlane < data.map.Count());
            ASSERT(!portal.pair || portal.pair->pair == &portal);
            for (uint32_t k = 0; k < portal.trapezoidCount; ++k)
                ASSERT(InPlane(plane, portal.trapezoids[k]));
        }
        CheckLocator(plane);
    }
    ASSERT(trapezoids == data.totalTrapezoids);
    ASSERT(path->nodeTable.Count() == trapezoids);
    for (uint32_t plane = 0; plane < data.map.Count(); ++plane) {
        uint32_t prop = 0, layer = 0;
        PathGetProp(path, plane, &prop, &layer);
        if (!plane || plane > data.propPlaneCount)
            continue;
        // Planes past the prop list belong to no prop. A prop named again
        // after another prop repeats its keys: the lookup finds a plane of
        // the same prop and layer.
        const uint32_t found = PathGetPlaneForProp(path, prop, layer);
        ASSERT(found && found < data.map.Count());
        ASSERT(data.map[found].propIndex == prop && data.map[found].propLayer == layer);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t mapId[4] = {};
    PathState* const path = PathDataBloat(mapId, bytes.data(), (uint32_t)bytes.size(), nullptr);
    if (!path)
        return 0;
    Check(path);
    PathMapDestroy(path);
    return 0;
}
