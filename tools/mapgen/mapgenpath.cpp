// The writer's path block.

#include "tools/mapgen/mapgenpath.h"

#include <algorithm>
#include <cstring>

namespace {

void Put8(MapGenBytes* out, uint8_t value) {
    out->push_back(value);
}

void Put16(MapGenBytes* out, uint16_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

void Put32(MapGenBytes* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back((uint8_t)(value >> shift));
}

void PutF32(MapGenBytes* out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    Put32(out, bits);
}

// A long-form sub-chunk; lengthField overrides the length written.
void PutChunk(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload,
              uint32_t lengthField = MAPGEN_PATH_NONE) {
    Put8(out, tag);
    Put32(out, lengthField == MAPGEN_PATH_NONE ? (uint32_t)payload.size() : lengthField);
    out->insert(out->end(), payload.begin(), payload.end());
}

MapGenBytes Starts(const MapGenPath& path) {
    MapGenBytes out;
    Put16(&out, (uint16_t)path.starts.size());
    for (const auto& start : path.starts) {
        PutF32(&out, start[0]);
        PutF32(&out, start[1]);
    }
    return out;
}

MapGenBytes Points(const std::vector<std::array<float, 2>>& points) {
    MapGenBytes out;
    for (const auto& point : points) {
        PutF32(&out, point[0]);
        PutF32(&out, point[1]);
    }
    return out;
}

void PutPlane(MapGenBytes* out, const MapGenPathPlane& plane) {
    MapGenBytes counts;
    for (size_t count :
         {plane.seeds.size(), plane.vertices.size(), plane.trapezoids.size(), plane.xNodes.size(),
          plane.yNodes.size(), plane.sinks.size(), plane.portals.size(), plane.references.size()})
        Put32(&counts, (uint32_t)count);
    PutChunk(out, 0, counts);
    // The seed points' length field counts them twice over, as the format
    // has it.
    PutChunk(out, 11, Points(plane.seeds), (uint32_t)(16 * plane.seeds.size()));
    PutChunk(out, 1, Points(plane.vertices));
    MapGenBytes trapezoids;
    for (const MapGenPathTrapezoid& t : plane.trapezoids) {
        for (uint32_t link : {t.above[0], t.above[1], t.below[0], t.below[1]})
            Put32(&trapezoids, link);
        Put16(&trapezoids, t.portalLeft);
        Put16(&trapezoids, t.portalRight);
        for (float v : {t.topY, t.bottomY, t.topLeftX, t.topRightX, t.bottomLeftX, t.bottomRightX})
            PutF32(&trapezoids, v);
    }
    PutChunk(out, 2, trapezoids);
    PutChunk(out, 3, {plane.rootType});
    MapGenBytes xNodes;
    for (const MapGenPathXNode& node : plane.xNodes) {
        for (uint32_t word : {node.p0, node.p1, node.child0, node.child1})
            Put32(&xNodes, word);
    }
    PutChunk(out, 4, xNodes);
    MapGenBytes yNodes;
    for (const MapGenPathYNode& node : plane.yNodes) {
        for (uint32_t word : {node.vertex, node.child0, node.child1})
            Put32(&yNodes, word);
    }
    PutChunk(out, 5, yNodes);
    MapGenBytes sinks;
    for (uint32_t trapezoid : plane.sinks)
        Put32(&sinks, trapezoid);
    PutChunk(out, 6, sinks);
    MapGenBytes references;
    for (uint32_t trapezoid : plane.references)
        Put32(&references, trapezoid);
    PutChunk(out, 10, references);
    MapGenBytes portals;
    for (const MapGenPathPortal& portal : plane.portals) {
        for (uint16_t word :
             {portal.trapezoidCount, portal.firstReference, portal.targetPlane, portal.pairId})
            Put16(&portals, word);
        Put8(&portals, portal.flags);
    }
    PutChunk(out, 9, portals);
}

} // namespace

MapGenBytes MapGenPathStoredBlock(const MapGenPath& path) {
    MapGenBytes out;
    Put32(&out, 0xEEFE704C);
    Put8(&out, 12);
    Put32(&out, path.sequence);
    Put8(&out, 7);
    const MapGenBytes starts = Starts(path);
    out.insert(out.end(), starts.begin(), starts.end());
    Put8(&out, 14);
    Put32(&out, path.checksum);
    Put8(&out, 0); // present and never read
    Put8(&out, 255);
    return out;
}

MapGenBytes MapGenPathBlock(const MapGenPath& path) {
    MapGenBytes out;
    Put32(&out, 0xEEFE704C);
    Put32(&out, 12);
    Put32(&out, path.sequence);
    PutChunk(&out, 7, Starts(path));
    MapGenBytes planes;
    Put32(&planes, (uint32_t)path.planes.size());
    for (const MapGenPathPlane& plane : path.planes)
        PutPlane(&planes, plane);
    PutChunk(&out, 8, planes);
    MapGenBytes props;
    Put16(&props, (uint16_t)path.propPlanes.size());
    for (uint16_t prop : path.propPlanes)
        Put16(&props, prop);
    PutChunk(&out, 12, props);
    MapGenBytes obstacles;
    Put16(&obstacles, path.obstacleColumns);
    Put16(&obstacles, path.obstacleRows);
    Put16(&obstacles, (uint16_t)path.obstacleCircles.size());
    for (const MapGenPathObstacleCell& cell : path.obstacleCells) {
        Put8(&obstacles, cell.circleCount);
        Put16(&obstacles, cell.firstCircle);
    }
    for (const auto& circle : path.obstacleCircles) {
        for (float v : circle)
            PutF32(&obstacles, v);
    }
    PutChunk(&out, 13, obstacles);
    MapGenBytes sync;
    Put32(&sync, path.checksum);
    Put8(&sync, path.outOfSync);
    PutChunk(&out, 14, sync);
    PutChunk(&out, 255, {});
    return out;
}

MapGenPathPlane MapGenPathRooms(const std::vector<std::array<float, 4>>& rooms) {
    MapGenPathPlane plane;
    plane.sinks.clear();
    const uint32_t outside = MAPGEN_PATH_SINK_NODE + (uint32_t)rooms.size();
    for (size_t i = 0; i < rooms.size(); ++i) {
        const auto& room = rooms[i];
        const uint32_t x0 = (uint32_t)i * 4;
        // Vertices: top left, bottom left, top right, bottom right.
        plane.vertices.push_back({room[0], room[3]});
        plane.vertices.push_back({room[0], room[1]});
        plane.vertices.push_back({room[2], room[3]});
        plane.vertices.push_back({room[2], room[1]});
        MapGenPathTrapezoid trapezoid;
        trapezoid.topY = room[3];
        trapezoid.bottomY = room[1];
        trapezoid.topLeftX = trapezoid.bottomLeftX = room[0];
        trapezoid.topRightX = trapezoid.bottomRightX = room[2];
        plane.trapezoids.push_back(trapezoid);
        plane.sinks.push_back((uint32_t)i);
        plane.seeds.push_back({(room[0] + room[2]) / 2, (room[1] + room[3]) / 2});

        // Room i: above its bottom, below its top, right of its left side
        // and left of its right side finds it; anything else asks room i + 1.
        const uint32_t next = i + 1 < rooms.size() ? MAPGEN_PATH_Y_NODE + (uint32_t)(2 * (i + 1)) : outside;
        const uint32_t bottom = (uint32_t)(2 * i);
        const uint32_t top = bottom + 1;
        const uint32_t left = (uint32_t)(2 * i);
        const uint32_t right = left + 1;
        plane.yNodes.push_back({x0 + 1, MAPGEN_PATH_Y_NODE + top, next});
        plane.yNodes.push_back({x0, next, left});
        plane.xNodes.push_back({x0, x0 + 1, next, right});
        plane.xNodes.push_back({x0 + 2, x0 + 3, MAPGEN_PATH_SINK_NODE + (uint32_t)i, next});
    }
    plane.sinks.push_back(MAPGEN_PATH_NONE);
    plane.rootType = rooms.empty() ? MAPGEN_PATH_ROOT_SINK : MAPGEN_PATH_ROOT_Y;
    return plane;
}

MapGenPathPlane MapGenPathCorridor(const std::vector<std::array<float, 4>>& rooms) {
    MapGenPathPlane plane = MapGenPathRooms(rooms);
    const uint32_t count = (uint32_t)rooms.size();
    // Rooms by x: each edge's neighbours come out left to right.
    std::vector<uint32_t> byX(count);
    for (uint32_t i = 0; i < count; ++i)
        byX[i] = i;
    std::stable_sort(byX.begin(), byX.end(),
                     [&](uint32_t a, uint32_t b) { return rooms[a][0] < rooms[b][0]; });
    for (const uint32_t lower : byX) {
        for (const uint32_t upper : byX) {
            const auto& a = rooms[lower];
            const auto& b = rooms[upper];
            if (a[3] != b[1] || std::min(a[2], b[2]) <= std::max(a[0], b[0]))
                continue;
            MapGenPathTrapezoid& below = plane.trapezoids[lower];
            MapGenPathTrapezoid& above = plane.trapezoids[upper];
            (below.above[0] == MAPGEN_PATH_NONE ? below.above[0] : below.above[1]) = upper;
            (above.below[0] == MAPGEN_PATH_NONE ? above.below[0] : above.below[1]) = lower;
        }
    }
    return plane;
}

MapGenBytes MapGenCollisionBlock(const MapGenCollision& collision) {
    MapGenBytes out;
    Put32(&out, collision.magic);
    Put8(&out, collision.version);
    size_t points = 0;
    for (const auto& polygon : collision.polygons)
        points += polygon.size();
    Put16(&out, (uint16_t)(collision.polygonCount < 0 ? collision.polygons.size() : collision.polygonCount));
    Put16(&out, (uint16_t)(collision.pointTotal < 0 ? points : collision.pointTotal));
    for (const auto& polygon : collision.polygons) {
        Put8(&out, (uint8_t)polygon.size());
        for (const MapGenCollisionVertex& point : polygon) {
            Put32(&out, (uint32_t)point.x);
            Put32(&out, (uint32_t)point.y);
            Put8(&out, point.flags);
        }
    }
    return out;
}
