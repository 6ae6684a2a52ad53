// The path map: one read-only description of the map's walkable areas that
// every agent finds its way over, with the scratch state of the queries.
//
// The walkable area is cut into planes (plane 0 the terrain, one more per
// walkable layer of a prop); each plane into trapezoids with horizontal top
// and bottom edges, found under a point by the plane's locator graph.
// Planes meet through paired portals on the trapezoids' sides. Beside them
// sits a coarse grid of circles: the ground-cover models the trapezoids do
// not hold.
//
// Bloated block (little-endian; every chunk is u8 tag, u32 payload length,
// payload): u32 magic 0xEEFE704C, u32 version 12, u32 sequence; 7 start
// points (skipped whatever its tag); 8 planes (u32 count, then per plane
// the chunks 0 counts, 11 seed points, 1 vertices, 2 trapezoids, 3 root
// type, 4 X nodes, 5 Y nodes, 6 sink nodes, 10 trapezoid references,
// 9 portals); 12 the planes' props; 13 the obstacle grid; 14 the server's
// checksum and the out-of-sync byte; 255 the end. Each chunk reads its own
// count of records, whatever its length field says: the seed points' field
// is twice their size.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grdevice.h"

#include <cstdint>

struct CTerrain;
struct MapCollision;
struct MapPoint;
struct MapProgress;
struct MapProps;
struct MapZones;
struct PathState;
struct PathTrapezoid;

constexpr uint32_t PATH_MAGIC = 0xEEFE704C;
constexpr uint32_t PATH_VERSION = 12;
// The sequence of a block written by a fast save, which this reader never
// takes.
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;

// A plane switched off: neither search nor walker enters it.
constexpr uint32_t PATH_PLANE_DISABLED = 1;

// A path state with no planes, holding the map id and the start points.
PathState* PathMapCreate(const uint32_t mapId[4], uint32_t startCount, const Coord2f startPoints[]);
// The path state of a bloated block, or null (logged) when the block is
// malformed; progress may be null.
PathState* PathDataBloat(const uint32_t mapId[4], const void* bloatData, uint32_t bloatDataLength,
                         MapProgress* progress);
void PathMapDestroy(PathState* path);
// The start points of a block in the stored form (u32 magic, u8 version,
// u32 sequence; 7 the start points; 14 the checksum and one byte; 255, each
// tag without a length); false when the bytes are not exactly one.
bool PathStripGetStarts(uint32_t bytes, const void* data, TArray<Coord2f>* starts);

// A map rectangle: minX, minY, maxX, maxY.
struct PathRect {
    float x0, y0, x1, y1;
};

// What the bloat of a stored block rebuilds the path map from: the map
// parameters' format version (the flood's slope limits), rectangle and
// flags (bit 0 water), and the map's components bloated before it. The
// terrain is required; the others may be null.
struct PathStripInput {
    uint8_t version;
    PathRect rect;
    uint32_t flags;
    const CTerrain* terrain;
    const MapProps* props;
    MapZones* zones;
    const MapCollision* collision;
};

// Appends the bloated block of a stored one, its planes built from the
// terrain flood, the collision polygons and the props' path points, its
// obstacles from the ground cover, and its out-of-sync byte set when the
// checksum of the planes and obstacles differs from the stored one. False
// (logged) when the stored block is malformed, a start lies beyond the
// seeds' range, the flood finds no ground or a plane cannot be built; out
// keeps what was written. progress is required.
bool PathDataStrip(const PathStripInput& input, uint32_t bytes, const void* data, MapProgress* progress,
                   TArray<uint8_t>* out);
// The checksum a bloat computed for a bloated block: the CRC-32 of the
// planes' chunk payload XOR that of the obstacles'. False when the block's
// chunks do not read up to its end.
bool PathBlockChecksum(uint32_t bytes, const void* data, uint32_t* checksum);

// Planes of the map; 0 for a map without path data.
uint32_t PathGetPlaneCount(const PathState* path);
// False when the client built other path data than the server had.
bool PathIsDataInSync(const PathState* path);

void PathPlaneDisable(PathState* path, uint32_t plane);
void PathPlaneEnable(PathState* path, uint32_t plane);
// The plane of a prop's walkable layer; 0, the terrain, when it has none.
uint32_t PathGetPlaneForProp(const PathState* path, uint32_t propIndex, uint32_t propLayer);
// The prop and layer that own a plane (0xFFFFFFFF for the terrain). Planes
// come from agents and servers: an unknown one is logged and answered with
// 0xFFFFFFFF for both, which every caller takes as no prop.
void PathGetProp(const PathState* path, uint32_t plane, uint32_t* propIndex, uint32_t* propLayer);

// The route from start towards goal over the planes, searched no farther
// than maxDistance: the corners and portal crossings after the start,
// ending with the goal (moved onto the walkable area when it lay up to 50
// units off it) or the point nearest to it, at most maxCount of them. A
// goal the search cannot reach ends the route in the nearest trapezoid that
// holds it, else in a straight walk towards it. The start must lie within
// 50 units of its plane, or the route is empty.
void PathFindRoute(PathState* path, const MapPoint& start, const MapPoint& goal, float maxDistance,
                   uint32_t maxCount, uint32_t* pathCount, MapPoint pathArray[]);

enum : uint32_t {
    PATH_WALK_SLIDE = 0, // along the walls met
    PATH_WALK_STOP = 1,  // at the first wall
};
// Moves from start along a unit direction for length: the points where the
// plane or the direction changes, ending with the final position (not
// written when it lies more than 1024 units beyond the map). A start not
// within 50 units of its plane, or a walk that runs into a limit, gives
// pathCount 0.
void PathWalkDirection(PathState* path, const MapPoint& start, const Coord2f& direction, float length,
                       uint32_t mode, uint32_t maxCount, uint32_t* pathCount, MapPoint pathArray[]);

// The trapezoid under the point, or the nearest one within 50 units with out
// moved onto its nearest boundary point (0.01 inside a side); null, and out
// the point itself, when there is none.
const PathTrapezoid* PathLocateAndSnap(PathState* path, const MapPoint& point, MapPoint* out);

// Whether the point lies on or within 50 units of the walkable area of its
// plane.
bool PathLocatePoint(PathState* path, const MapPoint& point);
// Whether an agent may stand at the point: on the walkable area of its
// plane itself (not merely near it) and in no obstacle circle.
bool PathIsPointOnMap(PathState* path, const PathRect& mapRect, const MapPoint& point);

// The walkable 96-unit tiles of the terrain's plane over the current map's
// rectangle, row by row from its top-left corner: 0 where a trapezoid of
// plane 0 covers the tile, 1 elsewhere. The path state must have planes.
void PathGetTileMap(const PathState* path, Coord2u* tileDims, TArray<uint8_t>* tileMap);

// The debug display: walls 100 units above and below the ground along the
// terrain plane's boundary and a short cylinder on every obstacle circle,
// in one colour. A toggle builds it (with planes only) or frees it; the
// model is drawn while it exists. Both need the current map's altitudes.
void PathToggleDebug(PathState* path, uint32_t color);
void PathAddDebugModel(const PathState* path, TArray<HGrModel>* models);

// Whether a point strictly inside the map rectangle lies strictly inside
// an obstacle circle.
bool PathIsPointInObstacle(const PathState* path, const PathRect& mapRect, const Coord2f& point);
// The fraction of move at which a disc of moverRadius starting at start
// first touches an obstacle circle, searching the cells that bounds covers:
// 0 when it already overlaps one it moves towards, +infinity when it meets
// none. The circle met is reported through obstacleCenter and
// obstacleRadius.
float PathFindObstacle(const PathState* path, const PathRect& mapRect, const Coord2f& start,
                       const Coord2f& move, float moverRadius, const PathRect& bounds,
                       Coord2f* obstacleCenter, float* obstacleRadius);

// One point of the polylines the path bloat cuts into planes: the map's
// collision polygons and the props' outlines. A segment joins every record
// to the next, except from one that ends its polyline.
struct PathSegmentSource {
    float x, y, z;
    uint32_t plane;
    uint32_t flags;
    uint16_t pairId;
    uint16_t targetPlane;
};

enum : uint32_t {
    PATH_SEGMENT_SEED = 0x1,
    PATH_SEGMENT_END = 0x2,    // the last point of its polyline
    PATH_SEGMENT_PORTAL = 0x4, // the edge to the next point is a portal
    PATH_SEGMENT_SIDE_A = 0x8,
    PATH_SEGMENT_SIDE_B = 0x10,
};
