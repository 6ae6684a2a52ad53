// Building one plane of the path map from its boundary segments.
//
// The bloat hands each pathing plane's walls and portal edges, its portal
// definitions and its seed points to PathMapBuild, which cuts the plane into
// trapezoids with horizontal top and bottom edges (a trapezoidal
// decomposition with its point-location graph), keeps what the seeds reach,
// gathers the trapezoids along each portal and writes the plane's ten chunks
// of the bloated path block (path.h), which PathDataBloat reads back.
//
// The client's checksum of those chunks is compared with the server's, so
// the bytes must come out the same on every build: all arithmetic is in
// doubles in a fixed order, vertices are truncated to multiples of 0.01, and
// segments go in in their input order.
//
// Before a segment joins the decomposition, the path BSP of the segments
// already inserted finds where it meets them (so that it gets a vertex
// there) and which stretches of it lie on earlier collinear segments (those
// are not inserted twice).
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/hash.h"

#include <cstdint>

struct MapProgress;

struct PathPoint2d {
    double x, y;
};

// Runs from its upper end to its lower one: start has the greater y, on
// equal y the greater x. vector is end - start.
struct PathBuildSegment {
    PathPoint2d start;
    PathPoint2d end;
    PathPoint2d vector;
    uint16_t plane;
    uint16_t portal; // the plane's portal definition, PATH_NO_PORTAL for a wall
};

// The segment between two points, oriented downwards; reversed tells that
// b was the upper end.
PathBuildSegment PathBuildSegmentMake(double ax, double ay, double bx, double by, uint16_t plane,
                                      uint16_t portal, bool* reversed = nullptr);

// The nearest multiple of 2^-20 unit, the grid the build keeps its
// segments' ends on (a map's single-precision coordinates beyond 8 units
// lie on it already).
double PathBuildSnap(double v);

// sides bits 0 and 1 mark the blocked side of a one-way portal.
struct PathBuildPortal {
    uint16_t plane;
    uint16_t targetPlane;
    uint16_t pairId;
    uint8_t sides;
};

struct PathBuildSeed {
    double x, y;
    int16_t plane;
};

// Where each plane's portals to other planes run, so that a prop's plane
// built later keeps only the stretch of its portal that the plane it leads
// to has: keyed by registering plane << 16 | pair id. Shared by all planes
// of one bloat.
struct PathPortalExtent {
    THashLink link;
    uint32_t key;
    PathPoint2d top;
    PathPoint2d bottom;
};

struct PathPortalExtents {
    HASH_DECLARE(PathPortalExtent, link) table;
    TArray<PathPortalExtent*> entries;
};

PathPortalExtents* PathPortalExtentsCreate();
void PathPortalExtentsDestroy(PathPortalExtents* extents);

// Builds plane mapIndex and appends its ten chunks to out in the given
// stage's chunk form. False (logged) when the plane is not a bounded
// walkable area: a seed that reaches the unbounded outside, no seed that
// reaches anything, a portal with trapezoids on both sides to another
// plane, a portal along 1024 trapezoids or more, or input the block cannot
// hold. progress may be null.
bool PathMapBuild(uint32_t stage, uint32_t mapIndex, const PathBuildSegment segments[], uint32_t segmentCount,
                  const PathBuildPortal portals[], uint32_t portalCount, const PathBuildSeed seeds[],
                  uint32_t seedCount, MapProgress* progress, PathPortalExtents* extents,
                  TArray<uint8_t>* out);

// The terrain's vertex heights as the flood reads them: width x height
// values row by row from the top row, vertex (c, r) at (minX + 96 c,
// maxY - 96 r).
struct PathFloodTerrain {
    uint32_t width;
    uint32_t height;
    const float* heights;
    float minX;
    float maxY;
};

// The walls of plane 0 around the ground walkable from the start points:
// triangles of the vertex grid classed by slope (the limits of the map
// parameters' version), water making every triangle whose first corner is
// at or below the surface walkable, flooded from each start in turn, the
// boundary traced, simplified and appended to segments, and then the whole
// list shuffled with a fixed seed. Portal segments (pairs of points) and
// the starts keep the ground under them walkable and the boundary near
// them unsimplified; a trailing unmatched portal point is dropped (logged).
void PathFloodTerrainWalls(uint8_t version, const PathFloodTerrain& terrain, bool water, uint32_t startCount,
                           const Coord2f starts[], uint32_t portalPointCount, const Coord2f portalPoints[],
                           TArray<PathBuildSegment>* segments);

// ---------------------------------------------------------------------------
// The path BSP: alive while one plane's segments are inserted.

// A point where the new segment meets an earlier one, at t along it (0 its
// start, 1 its end); makeVertex is 0 when the point is an earlier
// segment's end, which is a vertex already.
struct PathBspSplit {
    double t;
    uint32_t makeVertex;
    // The stretch from this split to the next lies on earlier segments.
    uint32_t covered = 0;
};

struct PathBsp;

PathBsp* PathBspCreate(uint32_t planeIndex);
// Appends the new segment's split points to splits in ascending t, each
// telling whether the stretch to the next one lies on earlier segments,
// and gives the segment trimmed to its first and last one; appends nothing
// when the segment lies wholly on earlier ones, and does not add it then.
void PathBspInsert(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* trimmed,
                   TArray<PathBspSplit>* splits);
// Null is allowed.
void PathBspDestroy(PathBsp* bsp);
