// Line of sight: the solid shapes of the map's props and ground cover, kept
// for the tests of whether anything solid stands between two points.
//
// The stored block is a header alone; the loaded block is built when the map
// is bloated, from the props and the ground cover and the convex solids of
// their model files. It holds three tables: a 2D tree over the map rectangle
// whose nodes list placements, the placements (a model and a world-to-local
// transform), and the models' solids as planes. A query walks the tree along
// the segment and tests each placement met once.
//
// Block (little-endian): u32 magic 0x53474854, u32 version 2, then the
// stored form's end tag (the byte 255 alone) or the loaded form's sub-chunks
// {u8 tag, u32 length, payload}: 0 the tree, 1 the placements, 2 the models,
// and the end (255, length 0).
//
// Tree node, addressed by its offset in chunk 0 (the root at 0): u32 lower
// child, u32 upper child (0 none), f32 split (x at the root and every second
// level below, y between), u32 count n, n u32 placement indexes. The build
// writes the nodes one after the other, each before its children.
//
// Placement, 56 bytes: u32 model offset in chunk 2, three rows of four f32
// (local = row . (x, y, z, 1)), u32 prop id (0xFFFFFFFF none).
//
// Model: u32 solid count, that many u32 solid offsets in chunk 2. Solid: u32
// flags, u32 plane count m, m planes of f32 nx, ny, nz, d; a point is inside
// when n . p + d <= 0 for every plane.
//
// The loaded block is outside data (the archive's copy may be damaged): its
// import checks every offset, so a query reads only inside the tables and
// every walk ends.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t ST_MAGIC = 0x53474854;
constexpr uint32_t ST_VERSION = 2;
constexpr uint32_t ST_PLACEMENT_BYTES = 56;
constexpr uint32_t ST_NO_ID = 0xFFFFFFFF;

enum : uint32_t {
    ST_CHUNK_TREE = 0,
    ST_CHUNK_PLACEMENTS = 1,
    ST_CHUNK_MODELS = 2,
};

// Solid flags.
enum : uint32_t {
    ST_SOLID_MODE_1 = 0x1, // there only while its placement's mode is 1
    ST_SOLID_MODE_2 = 0x2, // there only while the mode is 2
    ST_SOLID_CATEGORY_A = 0x4,
    ST_SOLID_CATEGORY_B = 0x8,
    ST_SOLID_FLAGS = 0xF,
    ST_SOLID_CATEGORIES = 0xC,
};

// Props with this flag stay out of the tables.
constexpr uint32_t ST_PROP_NO_SIGHT = 0x80;

struct MapProps;
struct MapSight;
struct MapZones;

// What the build is given of the map.
struct StBloatInput {
    float rect[4]; // x0, y0, x1, y1
    const MapProps* props;
    MapZones* zones; // may be null
};

// The record of a map without sight data: every query sees through.
MapSight* StCreate(const uint32_t identifier[4], const float rect[4]);
// The record of a loaded block, or null (logged) when the block or any offset
// inside it is refused.
MapSight* StImport(const uint32_t identifier[4], const float rect[4], uint32_t bytes, const void* data);
// Converts the stored block into the loaded form, built from the props and
// the zones' ground cover, and appends it to out: false (logged, nothing
// appended) for a refused block or without props.
bool StBloat(const StBloatInput& input, uint32_t bytes, const void* data, TArray<uint8_t>* out);
void StDestroy(MapSight* sight);

// Sets the mode of the placement of a prop id; an unknown id changes nothing.
void StSetPropMode(MapSight* sight, uint32_t propId, uint32_t mode);

// Whether a solid lies on the segment from start to end: *fraction gets
// the entry (0 to 1 along the segment) of the nearest one, or 1. flags
// selects the categories (ST_SOLID_CATEGORY_A and B; 0 means B). radius 0
// tests the segment itself, above 0 the segment grown by it. A record
// without tables leaves *fraction alone. Queries on one record do not
// overlap: each stamps the placements it tested.
bool StLineOfSight(MapSight* sight, const Coord3f& start, const Coord3f& end, uint32_t flags, float* fraction,
                   float radius);
