// Random segment sets through the path map build: walls and portal edges
// at any places (mostly on a coarse grid, so that they meet, overlap, run
// along one another and cross; now and then any bits), seeds anywhere, on
// the terrain or on a prop's plane with a registered portal extent. The
// build succeeds or fails with its line, never an assertion or a read out
// of bounds, and what it writes the path reader takes back.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "tests/support/testfuzzinput.h"
#include "tests/support/testpathbuild.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

double Coordinate(CTestFuzzInput* input) {
    const uint8_t b = input->Byte();
    if (b == 0x80)
        return input->Float();
    if (b == 0x81)
        return (double)(int8_t)input->Byte() + input->Byte() / 256.0;
    return (double)(int8_t)b * 4.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CTestFuzzInput input(data, size);
    const uint32_t mapIndex = input.Byte() % 2;
    TestPathPlane plane;
    const uint32_t portalCount = input.Byte() % 4;
    for (uint32_t i = 0; i < portalCount; ++i)
        plane.portals.push_back(
            {(uint16_t)mapIndex, (uint16_t)(input.Byte() % 2), (uint16_t)i, (uint8_t)(input.Byte() % 4)});
    const uint32_t seedCount = 1 + input.Byte() % 3;
    for (uint32_t i = 0; i < seedCount; ++i)
        plane.AddSeed(Coordinate(&input), Coordinate(&input));
    // A polyline, broken where a byte says so: walls share their ends as
    // the bloat's polygons do.
    double x = Coordinate(&input), y = Coordinate(&input);
    while (!input.AtEnd() && plane.segments.size() < 128) {
        const uint8_t kind = input.Byte();
        const double nx = Coordinate(&input), ny = Coordinate(&input);
        if (kind & 1) {
            x = nx;
            y = ny;
            continue;
        }
        if (nx == x && ny == y)
            continue; // the bloat drops degenerate segments
        const uint16_t portal =
            portalCount && (kind & 6) == 6 ? (uint16_t)((kind >> 3) % portalCount) : 0xFFFF;
        plane.AddWall(x, y, nx, ny, portal);
        x = nx;
        y = ny;
    }

    PathPortalExtents* const extents = PathPortalExtentsCreate();
    if (mapIndex == 1) {
        // The terrain's side of pair 0, as the terrain's build would have
        // registered it.
        PathPortalExtent* const extent = new (MEM_ALLOC_ZERO(sizeof(PathPortalExtent))) PathPortalExtent();
        extent->key = 0;
        extent->top = {Coordinate(&input), 64};
        extent->bottom = {Coordinate(&input), -64};
        extents->entries.Add(extent);
        extents->table.Insert(extent, HashDword(0));
    }
    const TestPathBuilt built = TestPathBuild(plane, mapIndex, extents);
    PathPortalExtentsDestroy(extents);
    if (!built.ok)
        return 0;
    // The other plane, for the portals that lead there.
    MapGenPathPlane other = MapGenPathCorridor({{0, 0, 10, 10}});
    MapGenPath path;
    path.starts = {{0, 0}};
    MapGenPathPlane mine;
    mine.chunks = built.bytes;
    path.planes =
        mapIndex == 0 ? std::vector<MapGenPathPlane>{mine, other} : std::vector<MapGenPathPlane>{other, mine};
    const MapGenBytes block = MapGenPathBlock(path);
    const uint32_t mapId[4] = {};
    PathState* const state = PathDataBloat(mapId, block.data(), (uint32_t)block.size(), nullptr);
    ASSERTMSG(state, "the reader takes back what the build wrote");
    PathMapDestroy(state);
    return 0;
}
