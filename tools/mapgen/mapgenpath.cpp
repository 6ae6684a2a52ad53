// The writer's path block.

#include "tools/mapgen/mapgenpath.h"
#include "tools/mapgen/mapgenbytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// A long-form sub-chunk; lengthField overrides the length written.
void PutChunk(MapGenBytes* out, uint8_t tag, const MapGenBytes& payload,
              uint32_t lengthField = MAPGEN_PATH_NONE) {
    // The header is always five bytes, the tag and a u32 length, which is what the loaded form
    // uses; the stored form writes its tags bare and doesn't come through here.
    MapGenPut8(out, tag);
    // An override changes only the number written: the whole payload still follows.
    MapGenPut32(out, lengthField == MAPGEN_PATH_NONE ? (uint32_t)payload.size() : lengthField);
    out->insert(out->end(), payload.begin(), payload.end());
}

// Returns the payload without tag or length, because the two block forms frame it differently. The
// count goes first and is 16 bits wide, so a path can hold at most 65535 starts.
MapGenBytes Starts(const MapGenPath& path) {
    MapGenBytes out;
    MapGenPut16(&out, (uint16_t)path.starts.size());
    for (const auto& start : path.starts) {
        MapGenPutF32(&out, start[0]);
        MapGenPutF32(&out, start[1]);
    }
    return out;
}

// Writes no count of its own, unlike Starts: for seeds and vertices the number of points stands in
// the plane's counts chunk.
MapGenBytes Points(const std::vector<std::array<float, 2>>& points) {
    MapGenBytes out;
    for (const auto& point : points) {
        MapGenPutF32(&out, point[0]);
        MapGenPutF32(&out, point[1]);
    }
    return out;
}

// Appends one plane's ten sub-chunks with no marker around them, so the next plane follows
// directly and each plane must bring its full set, empty chunks included.
void PutPlane(MapGenBytes* out, const MapGenPathPlane& plane) {
    // Prebuilt chunks are copied byte for byte and win over the arrays, even when those are filled
    // too.
    if (!plane.chunks.empty()) {
        out->insert(out->end(), plane.chunks.begin(), plane.chunks.end());
        return;
    }
    // The counts have a fixed order that differs from the order of the chunks below: portals are
    // counted before references, but chunk 10 (references) is written before chunk 9 (portals). A
    // new array has to be placed in both orders.
    MapGenBytes counts;
    for (size_t count :
         {plane.seeds.size(), plane.vertices.size(), plane.trapezoids.size(), plane.xNodes.size(),
          plane.yNodes.size(), plane.sinks.size(), plane.portals.size(), plane.references.size()})
        MapGenPut32(&counts, (uint32_t)count);
    PutChunk(out, 0, counts);
    // The seed points' length field counts them twice over, as the format
    // has it.
    PutChunk(out, 11, Points(plane.seeds), (uint32_t)(16 * plane.seeds.size()));
    // From here on the length fields are the real payload sizes again. The seeds above announce 16
    // bytes a point but carry 8: three seeds say 48 and 24 follow.
    PutChunk(out, 1, Points(plane.vertices));
    // Fields are written one by one, so struct padding never reaches the file: 4 links, 2 portals
    // and 6 floats make 44 bytes a trapezoid.
    MapGenBytes trapezoids;
    for (const MapGenPathTrapezoid& t : plane.trapezoids) {
        for (uint32_t link : {t.above[0], t.above[1], t.below[0], t.below[1]})
            MapGenPut32(&trapezoids, link);
        MapGenPut16(&trapezoids, t.portalLeft);
        MapGenPut16(&trapezoids, t.portalRight);
        for (float v : {t.topY, t.bottomY, t.topLeftX, t.topRightX, t.bottomLeftX, t.bottomRightX})
            MapGenPutF32(&trapezoids, v);
    }
    PutChunk(out, 2, trapezoids);
    PutChunk(out, 3, {plane.rootType});
    MapGenBytes xNodes;
    for (const MapGenPathXNode& node : plane.xNodes) {
        for (uint32_t word : {node.p0, node.p1, node.child0, node.child1})
            MapGenPut32(&xNodes, word);
    }
    PutChunk(out, 4, xNodes);
    MapGenBytes yNodes;
    for (const MapGenPathYNode& node : plane.yNodes) {
        for (uint32_t word : {node.vertex, node.child0, node.child1})
            MapGenPut32(&yNodes, word);
    }
    PutChunk(out, 5, yNodes);
    MapGenBytes sinks;
    for (uint32_t trapezoid : plane.sinks)
        MapGenPut32(&sinks, trapezoid);
    PutChunk(out, 6, sinks);
    MapGenBytes references;
    for (uint32_t trapezoid : plane.references)
        MapGenPut32(&references, trapezoid);
    PutChunk(out, 10, references);
    // A portal takes 9 bytes, four u16 and the flags byte, with nothing to align the next one.
    MapGenBytes portals;
    for (const MapGenPathPortal& portal : plane.portals) {
        for (uint16_t word :
             {portal.trapezoidCount, portal.firstReference, portal.targetPlane, portal.pairId})
            MapGenPut16(&portals, word);
        MapGenPut8(&portals, portal.flags);
    }
    PutChunk(out, 9, portals);
}

} // namespace

// Tags stand without lengths here, so a reader can only find the next tag by knowing each
// payload's size; the starts carry their count for that reason. With n starts the block is 19 + 8n
// bytes, 35 for two. Planes, prop planes and obstacles in the path are ignored.
MapGenBytes MapGenPathStoredBlock(const MapGenPath& path) {
    MapGenBytes out;
    MapGenPut32(&out, 0xEEFE704C);
    // This is the version as a single byte, not a sub-chunk tag 12; the loaded form writes the
    // same number as a u32.
    MapGenPut8(&out, 12);
    MapGenPut32(&out, path.sequence);
    MapGenPut8(&out, 7);
    const MapGenBytes starts = Starts(path);
    out.insert(out.end(), starts.begin(), starts.end());
    MapGenPut8(&out, 14);
    MapGenPut32(&out, path.checksum);
    MapGenPut8(&out, 0); // present and never read
    MapGenPut8(&out, 255);
    return out;
}

// Builds each payload in its own buffer first, since PutChunk needs the finished size for the
// length in front of it.
MapGenBytes MapGenPathBlock(const MapGenPath& path) {
    MapGenBytes out;
    MapGenPut32(&out, 0xEEFE704C);
    MapGenPut32(&out, 12);
    MapGenPut32(&out, path.sequence);
    PutChunk(&out, 7, Starts(path));
    // The planes' sub-chunks nest inside chunk 8. Its length is measured from the bytes really
    // written, so the doubled length field of the seeds inside doesn't disturb it.
    MapGenBytes planes;
    MapGenPut32(&planes, (uint32_t)path.planes.size());
    for (const MapGenPathPlane& plane : path.planes)
        PutPlane(&planes, plane);
    PutChunk(&out, 8, planes);
    MapGenBytes props;
    MapGenPut16(&props, (uint16_t)path.propPlanes.size());
    for (uint16_t prop : path.propPlanes)
        MapGenPut16(&props, prop);
    PutChunk(&out, 12, props);
    // Columns, rows and the circle count come first, then the cells, then the circles. No cell
    // count is written, so obstacleCells has to hold columns times rows entries for a reader to
    // find where the circles start.
    MapGenBytes obstacles;
    MapGenPut16(&obstacles, path.obstacleColumns);
    MapGenPut16(&obstacles, path.obstacleRows);
    MapGenPut16(&obstacles, (uint16_t)path.obstacleCircles.size());
    for (const MapGenPathObstacleCell& cell : path.obstacleCells) {
        MapGenPut8(&obstacles, cell.circleCount);
        MapGenPut16(&obstacles, cell.firstCircle);
    }
    for (const auto& circle : path.obstacleCircles) {
        for (float v : circle)
            MapGenPutF32(&obstacles, v);
    }
    PutChunk(&out, 13, obstacles);
    MapGenBytes sync;
    MapGenPut32(&sync, path.checksum);
    MapGenPut8(&sync, path.outOfSync);
    PutChunk(&out, 14, sync);
    // The end marker has a length field too, here zero, where the stored form ends in the bare
    // byte.
    PutChunk(&out, 255, {});
    return out;
}

// Each room takes four vertices, two Y nodes, two X nodes and one sink, all at indexes computed
// from i, so the pushes below must keep their number and order. The search starts at Y node 0 and
// walks a chain: with two rooms, a point outside room 0 goes on to Y node 2, and one outside room
// 1 as well goes to sink 2.
MapGenPathPlane MapGenPathRooms(const std::vector<std::array<float, 4>>& rooms) {
    MapGenPathPlane plane;
    // A new plane starts with one empty sink; it has to go so that sink i names trapezoid i.
    plane.sinks.clear();
    // The sink one past the rooms' own, filled after the loop.
    const uint32_t outside = MAPGEN_PATH_SINK_NODE + (uint32_t)rooms.size();
    for (size_t i = 0; i < rooms.size(); ++i) {
        const auto& room = rooms[i];
        // The index of the room's first vertex, not a coordinate.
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
        // The vertex is the bottom left corner: above it the top test follows, below it the next
        // room.
        plane.yNodes.push_back({x0 + 1, MAPGEN_PATH_Y_NODE + top, next});
        // The vertex is the top left corner, with the sides swapped: above it the point has left
        // the room. The plain index in child1 is an X node, as those references carry no offset.
        plane.yNodes.push_back({x0, next, left});
        // The left side, given top to bottom so that child0 is the side outside the room.
        plane.xNodes.push_back({x0, x0 + 1, next, right});
        // The right side: what lies left of it has passed all four tests and lands in the room's
        // sink.
        plane.xNodes.push_back({x0 + 2, x0 + 3, MAPGEN_PATH_SINK_NODE + (uint32_t)i, next});
    }
    // Must come after all rooms, at the index that outside refers to. Without rooms it is the only
    // sink, and the root type below points the search straight at it.
    plane.sinks.push_back(MAPGEN_PATH_NONE);
    plane.rootType = rooms.empty() ? MAPGEN_PATH_ROOT_SINK : MAPGEN_PATH_ROOT_Y;
    return plane;
}

// Adds links to the plane of MapGenPathRooms, relying on trapezoid i being room i. For rooms
// {0,0,10,10}, {0,10,4,20} and {6,10,10,20}, trapezoid 0 gets above = {1, 2} and the other two
// each get 0 as their first below.
MapGenPathPlane MapGenPathCorridor(const std::vector<std::array<float, 4>>& rooms) {
    MapGenPathPlane plane = MapGenPathRooms(rooms);
    const uint32_t count = (uint32_t)rooms.size();
    // Rooms by x: each edge's neighbours come out left to right.
    std::vector<uint32_t> byX(count);
    for (uint32_t i = 0; i < count; ++i)
        byX[i] = i;
    // Stable, so rooms with the same left side keep the order they were given in.
    std::stable_sort(byX.begin(), byX.end(),
                     [&](uint32_t a, uint32_t b) { return rooms[a][0] < rooms[b][0]; });
    // Both loops must run in x order: the inner one sorts a room's upper neighbours, the outer one
    // its lower neighbours.
    for (const uint32_t lower : byX) {
        for (const uint32_t upper : byX) {
            const auto& a = rooms[lower];
            const auto& b = rooms[upper];
            // Edges are compared exactly, so a shared edge needs the same float in both rooms.
            // Rooms touching only at a corner have an overlap of zero and stay unlinked. A room
            // paired with itself drops out because its top differs from its bottom, which requires
            // rooms with a height.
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

namespace {

// Rounds to the nearest quarter, halves away from zero: 0.3 becomes 0.25 and 0.375 becomes 0.5.
double Quarter(double v) {
    return std::round(v * 4) / 4;
}

// The modulo closes the loop with a wall from the last corner to the first; an empty loop adds
// nothing.
void AddLoopWalls(MapGenPathWalls* walls, const MapGenPathLoop& loop) {
    for (size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        walls->push_back({a[0], a[1], b[0], b[1]});
    }
}

} // namespace

// Starts from each full edge and cuts out what every other room shares with it. With rooms
// {0,0,10,10} and {2,10,6,20}, the first room's top leaves walls from 0 to 2 and 6 to 10, and the
// second room's bottom vanishes.
MapGenPathWalls MapGenPathRoomWalls(const std::vector<std::array<float, 4>>& rooms) {
    MapGenPathWalls walls;
    for (size_t i = 0; i < rooms.size(); ++i) {
        const auto& r = rooms[i];
        // Edges as {fixed coordinate, from, to, horizontal}, with the side
        // of the neighbour that would share each: bottom, top, left, right.
        const double edges[4][3] = {
            {r[1], r[0], r[2]}, {r[3], r[0], r[2]}, {r[0], r[1], r[3]}, {r[2], r[1], r[3]}};
        for (int e = 0; e < 4; ++e) {
            const bool horizontal = e < 2;
            // The stretches of this edge still walled; each neighbour can shorten, split or remove
            // them.
            std::vector<std::array<double, 2>> open = {{edges[e][1], edges[e][2]}};
            for (size_t j = 0; j < rooms.size(); ++j) {
                const auto& q = rooms[j];
                if (j == i)
                    continue;
                // The neighbour's opposite edge on the same line.
                const double line = e == 0 ? q[3] : e == 1 ? q[1] : e == 2 ? q[2] : q[0];
                if (line != edges[e][0])
                    continue;
                const double lo = horizontal ? q[0] : q[1];
                const double hi = horizontal ? q[2] : q[3];
                std::vector<std::array<double, 2>> left;
                for (const auto& piece : open) {
                    // Spans that merely touch count as apart, so no wall of zero length comes out.
                    if (hi <= piece[0] || lo >= piece[1]) {
                        left.push_back(piece);
                        continue;
                    }
                    if (lo > piece[0])
                        left.push_back({piece[0], lo});
                    if (hi < piece[1])
                        left.push_back({hi, piece[1]});
                }
                open = left;
            }
            for (const auto& piece : open) {
                const double c = edges[e][0];
                walls.push_back(horizontal ? std::array<double, 4>{piece[0], c, piece[1], c}
                                           : std::array<double, 4>{c, piece[0], c, piece[1]});
            }
        }
    }
    return walls;
}

// Carves a spanning tree by depth-first search with its own stack, then removes some more walls.
// The grid needs at least one cell, as the search starts in cell 0.
MapGenPathLayout MapGenPathMaze(uint32_t columns, uint32_t rows, double cell, uint32_t openings,
                                uint32_t seed) {
    std::mt19937 random(seed);
    // Walls east of and north of each cell, cleared where the maze opens.
    std::vector<uint8_t> east(columns * rows, 1);
    std::vector<uint8_t> north(columns * rows, 1);
    std::vector<uint8_t> seen(columns * rows, 0);
    std::vector<uint32_t> stack = {0};
    seen[0] = 1;
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        const uint32_t c = at % columns;
        const uint32_t r = at / columns;
        uint32_t next[4];
        uint32_t count = 0;
        if (c + 1 < columns && !seen[at + 1])
            next[count++] = at + 1;
        if (c > 0 && !seen[at - 1])
            next[count++] = at - 1;
        if (r + 1 < rows && !seen[at + columns])
            next[count++] = at + columns;
        if (r > 0 && !seen[at - columns])
            next[count++] = at - columns;
        // A dead end steps back. Every cell is pushed once, when first seen, so the loop ends with
        // the whole grid visited.
        if (!count) {
            stack.pop_back();
            continue;
        }
        // The wall between two cells is kept by the western or southern one, so a step west or
        // south clears it in the cell it enters.
        const uint32_t to = next[random() % count];
        if (to == at + 1)
            east[at] = 0;
        else if (to + 1 == at)
            east[to] = 0;
        else if (to == at + columns)
            north[at] = 0;
        else
            north[to] = 0;
        seen[to] = 1;
        stack.push_back(to);
    }
    // A draw may hit a wall that is already open or one on the outer border, which is never
    // written from these arrays, so openings is an upper limit on the extra gaps.
    for (uint32_t i = 0; i < openings; ++i) {
        const uint32_t at = random() % (columns * rows);
        (random() % 2 ? east : north)[at] = 0;
    }
    MapGenPathLayout layout;
    const double w = columns * cell;
    const double h = rows * cell;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            const double x = c * cell;
            const double y = r * cell;
            // Border cells are skipped here because the outer walls come as one loop below.
            if (c + 1 < columns && east[r * columns + c])
                layout.walls.push_back({x + cell, y, x + cell, y + cell});
            if (r + 1 < rows && north[r * columns + c])
                layout.walls.push_back({x, y + cell, x + cell, y + cell});
        }
    }
    AddLoopWalls(&layout.walls, {{0, 0}, {w, 0}, {w, h}, {0, h}});
    // Overlaps the middle half of the west wall. To keep these ends on the quarter grid, h has to
    // be a whole number and w a multiple of 0.5: h = 30 gives 7.5 and 22.5.
    layout.walls.push_back({0, h / 4, 0, h * 3 / 4});
    // Overlaps the south wall's second half and runs one cell past the corner, while the box below
    // stays at w.
    layout.walls.push_back({w / 2, 0, w + cell, 0});
    layout.box = {0, 0, w, h};
    layout.seed = {cell / 2, cell / 2};
    return layout;
}

// All draws come from one generator in sequence, so adding or moving one changes every later
// shape. The distribution and the shuffle are left to the standard library, so a seed can give
// another layout on another library.
MapGenPathLayout MapGenPathPolygon(uint32_t corners, uint32_t holeCount, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = 3.14159265358979323846;
    MapGenPathLayout layout;
    for (uint32_t i = 0; i < corners; ++i) {
        // Corner i stays within the first 0.8 of its own step, so angles only increase and the
        // outline can't cross itself.
        const double angle = 2 * pi * (i + 0.8 * unit(random)) / corners;
        const double radius = 400 + 600 * unit(random);
        layout.outer.push_back({Quarter(radius * std::cos(angle)), Quarter(radius * std::sin(angle))});
    }
    AddLoopWalls(&layout.walls, layout.outer);
    // The copies run from b to a, against the direction of the original. With 7 corners edges 0, 3
    // and 6 are doubled, and the last one wraps round to corner 0.
    for (uint32_t i = 0; i < corners; i += 3) {
        const auto& a = layout.outer[i];
        const auto& b = layout.outer[(i + 1) % corners];
        layout.walls.push_back({b[0], b[1], a[0], a[1]});
    }
    // Holes in the cells of a 100-unit grid, at most one a cell, so that
    // they never meet.
    std::vector<std::array<int, 2>> cells;
    for (int gx = -3; gx < 3; ++gx) {
        for (int gy = -3; gy < 3; ++gy)
            cells.push_back({gx, gy});
    }
    // Shuffling the 36 cells and taking them from the front gives random places without repeats.
    std::shuffle(cells.begin(), cells.end(), random);
    for (uint32_t i = 0; i < holeCount && i < cells.size(); ++i) {
        const double cx = cells[i][0] * 100.0 + 50;
        const double cy = cells[i][1] * 100.0 + 50;
        if (std::hypot(cx, cy) < 60)
            continue; // the seed's place
        // Corners on one circle: the quadrilateral is convex, so its
        // diagonals stay inside it.
        MapGenPathLoop hole;
        // Less than 40 around a centre 50 from the cell's sides, so holes in adjacent cells keep a
        // gap.
        const double radius = 15 + 25 * unit(random);
        for (int k = 0; k < 4; ++k) {
            // Each corner keeps to the first 0.6 of its quarter turn, so the four stay in order
            // and at least 36 degrees apart before rounding.
            const double angle = pi / 2 * (k + 0.6 * unit(random));
            hole.push_back({Quarter(cx + radius * std::cos(angle)), Quarter(cy + radius * std::sin(angle))});
        }
        AddLoopWalls(&layout.walls, hole);
        layout.walls.push_back({hole[0][0], hole[0][1], hole[2][0], hole[2][1]});
        layout.walls.push_back({hole[1][0], hole[1][1], hole[3][0], hole[3][1]});
        layout.holes.push_back(hole);
    }
    layout.box = {-1000, -1000, 1000, 1000};
    // Close to the origin, where four grid cells meet and which no hole reaches.
    layout.seed = {0.5, 0.25};
    return layout;
}

// The totals precede the polygons, so the points are counted in a pass of their own. One triangle
// takes 37 bytes: 9 of header, its count byte and three points of 9.
MapGenBytes MapGenCollisionBlock(const MapGenCollision& collision) {
    MapGenBytes out;
    MapGenPut32(&out, collision.magic);
    MapGenPut8(&out, collision.version);
    size_t points = 0;
    for (const auto& polygon : collision.polygons)
        points += polygon.size();
    // Any negative value means the real count, so zero can be forced too. A forced count changes
    // the header only; all polygons are still written.
    MapGenPut16(&out,
                (uint16_t)(collision.polygonCount < 0 ? collision.polygons.size() : collision.polygonCount));
    MapGenPut16(&out, (uint16_t)(collision.pointTotal < 0 ? points : collision.pointTotal));
    for (const auto& polygon : collision.polygons) {
        // One byte of count limits a polygon to 255 points.
        MapGenPut8(&out, (uint8_t)polygon.size());
        for (const MapGenCollisionVertex& point : polygon) {
            MapGenPut32(&out, (uint32_t)point.x);
            MapGenPut32(&out, (uint32_t)point.y);
            MapGenPut8(&out, point.flags);
        }
    }
    return out;
}
