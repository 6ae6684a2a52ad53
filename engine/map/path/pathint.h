// The path map's records, shared by its readers, queries and tests.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/pool.h"
#include "base/rtl/core/prique.h"
#include "base/services/idcache.h"
#include "engine/map/path/path.h"
#include "engine/map/path/pathbuild.h"

#include <cstdint>

constexpr uint32_t PATH_NONE = 0xFFFFFFFF;
constexpr uint16_t PATH_NO_PORTAL = 0xFFFF;
// Node references of the bloated block: X nodes from 0, Y nodes from
// 0x40000000, sink nodes from 0x80000000.
constexpr uint32_t FIRST_X_NODE_INDEX = 0;
constexpr uint32_t FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;
// The search does not leave its plane through a portal with this flag.
constexpr uint8_t PATH_PORTAL_NO_EXIT = 4;
// Locator node numbers visited by one buffered query, as first sized.
constexpr uint32_t PATH_NODE_CACHE_IDS = 512;

// The obstacle grid's cells are this many map units across.
constexpr float PATH_OBSTACLE_CELL = 1024.0f;
// Room kept around a circle when the cells it covers are chosen.
constexpr float PATH_OBSTACLE_MARGIN = 100.0f;
// The block holds a cell's count in a byte and circle indices in 16 bits.
constexpr uint32_t PATH_OBSTACLE_CELL_LIMIT = 255;
constexpr uint32_t PATH_OBSTACLE_LIMIT = 65535;
// A ground-cover placement record: position at 4, obstacle radius at 40.
constexpr uint32_t PATH_PLACEMENT_BYTES = 48;

enum : uint32_t {
    X_NODE = 0,
    Y_NODE = 1,
    SINK_NODE = 2,
};

struct PathTrapezoid {
    uint32_t id;
    PathTrapezoid* above[2];
    PathTrapezoid* below[2];
    uint16_t portalLeft;
    uint16_t portalRight;
    float topLeftX, topRightX, topY;
    float bottomLeftX, bottomRightX, bottomY;
};

namespace IPath {
// A search node of the route finder: one per trapezoid the search reached.
struct PathNode {
    uint32_t closed;
    // Length of the best known route from the start to the entry point.
    float cost;
    // -(cost + estimate): the queue takes the highest first.
    CPriorityF priority;
    float x, y;
    uint32_t plane;
    PathTrapezoid* trapezoid;
    // The previous node of the route; the funnel turns the chain round so
    // that it names the next one.
    PathNode* parent;
};
} // namespace IPath

// One node of a plane's point-location graph. X nodes split by the side of
// the segment from (x, y) along (dx, dy), Y nodes above or below (x, y);
// sink nodes end in their trapezoid (null: no walkable area).
struct PathLocatorNode {
    uint32_t type;
    // Unique across planes, from 1: the buffered locator marks visits by it.
    uint32_t number;
    float x, y, dx, dy;
    PathLocatorNode* child[2];
    PathTrapezoid* trapezoid;
};

struct PathPortal {
    uint16_t plane;
    uint16_t targetPlane;
    uint8_t flags;
    PathPortal* pair;
    uint32_t trapezoidCount;
    PathTrapezoid** trapezoids;
};

// One plane. Every array lives in the one block allocated from the counts.
struct PathMap {
    uint32_t propIndex;
    uint32_t propLayer;
    uint32_t seedCount;
    Coord2f* seeds;
    uint32_t trapezoidCount;
    PathTrapezoid* trapezoids;
    uint32_t xNodeCount;
    PathLocatorNode* xNodes;
    uint32_t yNodeCount;
    PathLocatorNode* yNodes;
    uint32_t sinkNodeCount;
    PathLocatorNode* sinkNodes;
    uint32_t referenceCount;
    PathTrapezoid** references;
    uint32_t portalCount;
    PathPortal* portals;
    PathLocatorNode* root;
    void* block;
};

struct PathObstacleCircle {
    float x, y, radius;
};

struct PathObstacleCell {
    uint32_t count;
    uint32_t first; // index of the cell's first circle
};

// Circles in 1024-unit cells over the map rectangle, row-major from the top
// row (largest y) and the left column; a circle is stored in every cell it
// may touch.
struct PathObstacleGrid {
    uint32_t columns = 0;
    uint32_t rows = 0;
    TArray<PathObstacleCell> cells;
    TArray<PathObstacleCircle> circles;
};

struct PathPropPlane {
    THashLink link;
    uint32_t plane;
};

// What every path state of one map shares; never changed after import.
struct PathStaticData {
    uint32_t refCount;
    uint32_t mapId[4];
    TArray<PathMap> map;
    PathObstacleGrid obstacles;
    // Keyed by propIndex << 16 | propLayer, which is its own hash.
    HASH_DECLARE(PathPropPlane, link) propPlaneHash;
    PathPropPlane* propPlanes;
    uint32_t propPlaneCount;
    TArray<Coord2f> startPoints;
    uint32_t totalTrapezoids;
    uint32_t outOfSync;
};

// A portal segment crossed since the funnel's last point.
struct PathCrossing {
    float x, y, dx, dy;
    uint32_t plane;
    PathTrapezoid* trapezoid;
};

struct PathState {
    PathStaticData* staticData;
    // The debug display's model, between two toggles.
    HGrModel debugModel;
    TArray<uint32_t> planeFlags;
    // Per-query scratch, empty between queries: queries are not reentrant.
    TArray<IPath::PathNode*> nodeTable;
    TPriorityQueue<IPath::PathNode, CPriorityF> queue{offsetof(IPath::PathNode, priority)};
    CPool nodePool;
    CIdCache nodeCache;
    TArray<IPath::PathNode*> visited{64};
    TArray<PathCrossing> crossings{10};
    TArray<PathLocatorNode*> locatorStack{64};
};

// Limits of the locators and the walker.
constexpr uint32_t PATH_LOCATOR_POPS = 50000;
constexpr float PATH_BUFFER_DISTANCE = 50.0f;
constexpr uint32_t PATH_FUNNEL_STEPS = 3000;
constexpr uint32_t PATH_WALK_LIMIT = 500;
constexpr uint32_t PATH_TRACER_LIMIT = 20;

// The trapezoid under the point on its plane, or null.
PathTrapezoid* IPathFindTrapezoid(PathState* path, const MapPoint& point);
// The trapezoid of the point's plane nearest to it within 50 units, or null.
PathTrapezoid* IPathFindBufferTrapezoid(PathState* path, const MapPoint& point);
// Strictly between the bottom and top, and on or inside both sides.
bool IPathPointInTrapezoid(float x, float y, const PathTrapezoid& trapezoid);
// 0 inside, else the least squared distance to the four edges.
float IPathPointTrapezoidDistance2(float x, float y, const PathTrapezoid& trapezoid);
// The plane's portal on a side of a trapezoid, or null.
const PathPortal* IPathPortal(const PathState* path, uint32_t plane, uint16_t index);
// Whether limit messages are logged: only off the interactive context, whose
// every query would flood the log; the threads that load and bloat maps
// report theirs.
bool IPathMayLog();

PathStaticData* IPathStaticDataCreate(const uint32_t mapId[4]);
void IPathStaticDataRelease(PathStaticData* data);
PathState* IPathStateCreate(PathStaticData* data);

// The grid of placements (PATH_PLACEMENT_BYTES each) over the map
// rectangle; false (logged) when a cell or the grid would hold more circles
// than the block can.
bool IPathObstacleBuild(const PathRect& mapRect, uint32_t placementCount, const uint8_t placements[],
                        PathObstacleGrid* grid);
// The grid as the obstacle chunk's payload.
void IPathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out);
// The obstacle chunk's payload; false (logged) when it is short or a cell
// names circles the chunk does not hold. The grid is left empty then.
bool IPathObstacleRead(CByteReader* reader, PathObstacleGrid* grid);

// Clears the tile of every 96-unit tile (row by row from topLeft, the map's
// minX and maxY) that a trapezoid of plane 0 covers; plane 0 must exist.
void IPathMarkTiles(const PathState* path, const Coord2f& topLeft, const Coord2u& tileDims, uint8_t tiles[]);

// What the flood's tests look at: the triangles it reached (two per cell of
// its grid of columns x rows cells, the terrain's and a ring around them,
// row by row from the top) and the simplified loops it made segments of,
// each closed (its last point is its first), one after another.
struct PathFloodTrace {
    uint32_t columns = 0;
    uint32_t rows = 0;
    TArray<uint8_t> reached;
    TArray<Coord2f> points;
    TArray<uint32_t> loopEnds; // one past each loop's last point
};

// PathFloodTerrainWalls, telling the trace when one is given.
void IPathFloodTerrainWalls(uint8_t version, const PathFloodTerrain& terrain, bool water, uint32_t startCount,
                            const Coord2f starts[], uint32_t portalPointCount, const Coord2f portalPoints[],
                            TArray<PathBuildSegment>* segments, PathFloodTrace* trace);

enum : uint32_t {
    PATH_FLOOD_WALKABLE = 0,
    PATH_FLOOD_BLOCKED = 1,
    PATH_FLOOD_STEEP = 2,
};
// The class of a triangle of that slope whose corners have the heights z,
// the first one first, under the limits of the map parameters' version.
uint32_t IPathFloodClass(uint8_t version, float slope, bool water, const float z[3]);
// The corner easing of a simplified loop, in place: every vertex but the
// first and last, each after the one before it has moved.
void IPathFloodEaseCorners(uint32_t count, Coord2f points[]);
