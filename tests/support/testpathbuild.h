// Path map planes built from walls for the path map's tests, fuzz targets
// and benchmarks: the builder's input made from the map writer's layouts,
// the build itself, and the block of built planes read back.
#pragma once

#include "base/rtl/core/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/path.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/services/mapchunk.h"
#include "tools/mapgen/mapgenpath.h"

#include <array>
#include <cstdint>
#include <vector>

struct TestPathPlane {
    std::vector<PathBuildSegment> segments;
    std::vector<PathBuildPortal> portals;
    std::vector<PathBuildSeed> seeds;

    void AddWall(double x0, double y0, double x1, double y1, uint16_t portal = 0xFFFF) {
        segments.push_back(PathBuildSegmentMake(x0, y0, x1, y1, 0, portal));
    }
    void AddWalls(const MapGenPathWalls& walls) {
        for (const auto& w : walls)
            AddWall(w[0], w[1], w[2], w[3]);
    }
    void AddLoop(const MapGenPathLoop& loop) {
        for (size_t i = 0; i < loop.size(); ++i) {
            const auto& a = loop[i];
            const auto& b = loop[(i + 1) % loop.size()];
            AddWall(a[0], a[1], b[0], b[1]);
        }
    }
    // A portal edge: the definition's index is the segment's portal field.
    void AddPortal(double x0, double y0, double x1, double y1, uint16_t targetPlane, uint16_t pairId,
                   uint8_t sides = 0) {
        AddWall(x0, y0, x1, y1, (uint16_t)portals.size());
        portals.push_back({0, targetPlane, pairId, sides});
    }
    void AddSeed(double x, double y) { seeds.push_back({x, y, 0}); }
};

struct TestPathBuilt {
    bool ok;
    MapGenBytes bytes;
};

inline TestPathBuilt TestPathBuild(const TestPathPlane& plane, uint32_t mapIndex = 0,
                                   PathPortalExtents* extents = nullptr) {
    TArray<uint8_t> out;
    TestPathBuilt built;
    built.ok = PathMapBuild(MAP_STAGE_BLOAT, mapIndex, plane.segments.data(), (uint32_t)plane.segments.size(),
                            plane.portals.data(), (uint32_t)plane.portals.size(), plane.seeds.data(),
                            (uint32_t)plane.seeds.size(), nullptr, extents, &out);
    built.bytes.assign(out.begin(), out.end());
    return built;
}

// Builds the planes in order with one extent table, as the bloat does;
// false when one fails.
inline bool TestPathBuildPlanes(const std::vector<TestPathPlane>& planes, std::vector<MapGenBytes>* out) {
    PathPortalExtents* const extents = PathPortalExtentsCreate();
    bool ok = true;
    for (uint32_t i = 0; i < planes.size() && ok; ++i) {
        const TestPathBuilt built = TestPathBuild(planes[i], i, extents);
        ok = built.ok;
        out->push_back(built.bytes);
    }
    PathPortalExtentsDestroy(extents);
    return ok;
}

// The block of the built planes, read back; null when the reader refuses it.
inline PathState* TestPathImport(const std::vector<MapGenBytes>& planes) {
    MapGenPath path;
    path.starts = {{0, 0}};
    for (const MapGenBytes& bytes : planes) {
        MapGenPathPlane plane;
        plane.chunks = bytes;
        path.planes.push_back(plane);
    }
    const MapGenBytes block = MapGenPathBlock(path);
    static const uint32_t mapId[4] = {5, 6, 7, 8};
    return PathDataBloat(mapId, block.data(), (uint32_t)block.size(), nullptr);
}

// Built and read back; null when a plane fails.
inline PathState* TestPathBuildAndImport(const std::vector<TestPathPlane>& planes) {
    std::vector<MapGenBytes> bytes;
    return TestPathBuildPlanes(planes, &bytes) ? TestPathImport(bytes) : nullptr;
}

// A current map over a rect: the walker keeps its final points near it.
class CTestCurrentMap {
public:
    explicit CTestCurrentMap(const float rect[4]) {
        m_map = MapDataCreateDefault(MAP_TYPE_SERVER, {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS}, nullptr);
        for (int i = 0; i < 4; ++i)
            m_map->params.rect[i] = rect[i];
        m_previous = MapGetCurrent();
        PropSet(PROP_SLOT_MAP, m_map);
    }
    ~CTestCurrentMap() {
        PropSet(PROP_SLOT_MAP, m_previous);
        MapDataDestroy(m_map);
    }
    CTestCurrentMap(const CTestCurrentMap&) = delete;
    CTestCurrentMap& operator=(const CTestCurrentMap&) = delete;

private:
    MapData* m_map;
    MapData* m_previous;
};

// Rooms laid edge to edge (MapGenPathCorridor's layouts) built from the
// walls around them, with a seed in every room.
inline PathState* TestPathBuildRooms(const std::vector<std::array<float, 4>>& rooms) {
    TestPathPlane plane;
    plane.AddWalls(MapGenPathRoomWalls(rooms));
    for (const auto& r : rooms)
        plane.AddSeed((r[0] + r[2]) / 2.0, (r[1] + r[3]) / 2.0);
    return TestPathBuildAndImport({plane});
}
