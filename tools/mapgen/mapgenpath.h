// The map writer's path block.
//
// Stored form (short sub-chunk headers): u32 magic, u8 version 12, u32
// sequence; 7 the start points (u16 count, {f32 x, f32 y} each); 14 the
// server's checksum (u32) and one further byte; 255.
//
// Loaded form (long headers): u32 magic, u32 version 12, u32 sequence; 7 the
// start points; 8 the planes (u32 count, then ten sub-chunks per plane:
// counts, seed points, vertices, trapezoids, root type, X, Y and sink nodes,
// trapezoid references, portals); 12 the planes' props; 13 the obstacle
// grid; 14 the checksum and the out-of-sync byte; 255. The writer takes the
// planes as explicit arrays, or lays rectangular rooms out as trapezoids
// with a locator graph that finds them.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr uint32_t MAPGEN_PATH_NONE = 0xFFFFFFFF;
constexpr uint32_t MAPGEN_PATH_Y_NODE = 0x40000000; // node references: X nodes below this
constexpr uint32_t MAPGEN_PATH_SINK_NODE = 0x80000000;

enum : uint8_t {
    MAPGEN_PATH_ROOT_X = 0,
    MAPGEN_PATH_ROOT_Y = 1,
    MAPGEN_PATH_ROOT_SINK = 2,
};

struct MapGenPathTrapezoid {
    uint32_t above[2] = {MAPGEN_PATH_NONE, MAPGEN_PATH_NONE};
    uint32_t below[2] = {MAPGEN_PATH_NONE, MAPGEN_PATH_NONE};
    uint16_t portalLeft = 0xFFFF;
    uint16_t portalRight = 0xFFFF;
    float topY;
    float bottomY;
    float topLeftX;
    float topRightX;
    float bottomLeftX;
    float bottomRightX;
};

// A segment from vertex p0 to p1 (downwards): child0 holds what lies left
// of it, child1 what lies right.
struct MapGenPathXNode {
    uint32_t p0;
    uint32_t p1;
    uint32_t child0;
    uint32_t child1;
};

// child0 holds what lies above the vertex, child1 what lies below.
struct MapGenPathYNode {
    uint32_t vertex;
    uint32_t child0;
    uint32_t child1;
};

struct MapGenPathPortal {
    uint16_t trapezoidCount;
    uint16_t firstReference;
    uint16_t targetPlane;
    uint16_t pairId;
    uint8_t flags;
};

struct MapGenPathPlane {
    std::vector<std::array<float, 2>> seeds;
    std::vector<std::array<float, 2>> vertices;
    std::vector<MapGenPathTrapezoid> trapezoids;
    uint8_t rootType = MAPGEN_PATH_ROOT_SINK;
    std::vector<MapGenPathXNode> xNodes;
    std::vector<MapGenPathYNode> yNodes;
    std::vector<uint32_t> sinks = {MAPGEN_PATH_NONE}; // trapezoid per sink node
    std::vector<uint32_t> references;
    std::vector<MapGenPathPortal> portals;
    // The plane's ten chunks as the client's path map build wrote them:
    // when set, they stand in the block for everything above.
    MapGenBytes chunks;
};

struct MapGenPathObstacleCell {
    uint8_t circleCount;
    uint16_t firstCircle;
};

struct MapGenPath {
    uint32_t sequence = 1;
    std::vector<std::array<float, 2>> starts;
    uint32_t checksum = 0;
    std::vector<MapGenPathPlane> planes;
    std::vector<uint16_t> propPlanes; // per plane; entry 0, the terrain's, unused
    uint16_t obstacleColumns = 0;
    uint16_t obstacleRows = 0;
    std::vector<MapGenPathObstacleCell> obstacleCells;
    std::vector<std::array<float, 3>> obstacleCircles; // x, y, radius
    uint8_t outOfSync = 0;
};

MapGenBytes MapGenPathStoredBlock(const MapGenPath& path);
MapGenBytes MapGenPathBlock(const MapGenPath& path);

// A plane of disjoint rooms {x0, y0, x1, y1}: trapezoid i is room i, and the
// locator graph tests the rooms one after another, ending in a sink without
// a trapezoid for a point in none of them.
MapGenPathPlane MapGenPathRooms(const std::vector<std::array<float, 4>>& rooms);

// Rooms that meet: a room whose top lies on another's bottom with an
// overlap of some length becomes its neighbour across that edge, the one
// with the smaller x first. Corridors, turns and forks are rooms laid edge
// to edge; at most two rooms may meet each edge.
MapGenPathPlane MapGenPathCorridor(const std::vector<std::array<float, 4>>& rooms);

// Boundary layouts for the client's path map build, as walls {x0, y0, x1,
// y1} in any direction, with the region they enclose for the tests to
// hold the build to. Coordinates are multiples of 0.25, so that the
// build's truncation to 0.01 keeps every vertex where it is.
using MapGenPathWalls = std::vector<std::array<double, 4>>;
using MapGenPathLoop = std::vector<std::array<double, 2>>;

struct MapGenPathLayout {
    MapGenPathWalls walls;
    // The walkable region: inside outer (or the box when outer is empty),
    // outside every hole.
    MapGenPathLoop outer;
    std::vector<MapGenPathLoop> holes;
    std::array<double, 4> box; // minX, minY, maxX, maxY of the walls
    std::array<double, 2> seed;
};

// The walls around rooms {x0, y0, x1, y1} laid edge to edge as for
// MapGenPathCorridor: every room edge less the stretches another room's
// opposite edge shares with it, where the rooms open into each other.
MapGenPathWalls MapGenPathRoomWalls(const std::vector<std::array<float, 4>>& rooms);

// A maze of columns x rows square cells of side cell from the origin:
// every cell reaches every other, and openings more than a perfect maze's
// make loops. Inner walls come one cell edge at a time, the outer ones as
// long runs with a second, overlapping copy of part of each.
MapGenPathLayout MapGenPathMaze(uint32_t columns, uint32_t rows, double cell, uint32_t openings,
                                uint32_t seed);

// A star-shaped polygon of corners round the origin at radii of 400 to
// 1000, with up to holeCount quadrilateral holes within 300 of the
// centre, each crossed by its two diagonals (walls inside a hole change
// nothing), and a copy of every third outer edge on top of it.
MapGenPathLayout MapGenPathPolygon(uint32_t corners, uint32_t holeCount, uint32_t seed);

// The map's collision polygons: u32 magic, u8 version, u16 polygon count,
// u16 point total; per polygon u8 n and n points {i32 x, i32 y, u8 flags}.
struct MapGenCollisionVertex {
    int32_t x;
    int32_t y;
    uint8_t flags;
};

struct MapGenCollision {
    uint32_t magic = 0xFA9A8550;
    uint8_t version = 0;
    std::vector<std::vector<MapGenCollisionVertex>> polygons;
    // Header counts other than the polygons' own, for damaged blocks.
    int32_t polygonCount = -1;
    int32_t pointTotal = -1;
};

MapGenBytes MapGenCollisionBlock(const MapGenCollision& collision);
