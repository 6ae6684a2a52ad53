// The line-of-sight record and the build's tables, shared by the import,
// the build and the queries.
#pragma once

#include "engine/map/sight/sight.h"

#include "base/rtl/core/hash.h"

#include <cstdint>

constexpr uint32_t ST_NODE_BYTES = 16;
constexpr uint32_t ST_SOLID_HEADER_BYTES = 8;
constexpr uint32_t ST_PLANE_BYTES = 16;

// A placement as the queries read it: decoded once at import.
struct StPlacement {
    uint32_t model; // offset in the model table
    float rows[3][4];
    uint32_t id;
};

struct StIdEntry {
    uint32_t id;
    uint32_t placement;
    THashLink link;
};

// A node the walk is still to visit, with the part of the segment that
// reaches it.
struct StWalkItem {
    uint32_t node;
    float a[2];
    float b[2];
    uint32_t axis;
};

struct MapSight {
    uint32_t identifier[4];
    float rect[4];
    TArray<uint8_t> tree;
    TArray<StPlacement> placements;
    TArray<uint8_t> models;
    // Sized once at import, so the hash's links never move.
    TArray<StIdEntry> idEntries;
    THash<StIdEntry> ids{offsetof(StIdEntry, link)};
    TArray<uint32_t> stamps;
    TArray<uint32_t> modes;
    uint32_t queryCount;
    // The walk's stack, kept between queries so that a query allocates
    // nothing once the first has grown it.
    TArray<StWalkItem> walk = TArray<StWalkItem>(64);
};

// The three tables of a built tree, in the loaded block's byte forms.
struct StTables {
    TArray<uint8_t> tree;
    TArray<uint8_t> placements;
    TArray<uint8_t> models;
};

// One placement to build from: a model file placed and scaled.
struct StSource {
    const char16_t* fileName;
    Coord3f position;
    Coord3f forward;
    Coord3f up;
    float scale;
    uint32_t id;
};

// One model's solids as the build reads them from its file.
struct StSolid {
    uint32_t flags;
    TArray<float> planes; // nx, ny, nz, d per plane
};

// Builds the tables over rect from sources. solidsOf gives the solids of a
// model file (false: the model has none to offer); it is asked once per
// distinct name.
using StSolidsProc = bool (*)(const char16_t fileName[], TArray<StSolid>* solids);
void IStBuild(const float rect[4], const StSource sources[], uint32_t count, StSolidsProc solidsOf,
              StTables* tables);

// The solids of a model file through its collision stream.
bool IStReadModelSolids(const char16_t fileName[], TArray<StSolid>* solids);

// The deepest level the tree splits to: placements that would go deeper
// (many of one place) are listed where they are.
constexpr uint32_t ST_MAX_DEPTH = 32;
// How many small placements a leaf lists before it splits.
constexpr uint32_t ST_LEAF_PLACEMENTS = 5;

// The exact and grown solid tests on a segment in the placement's space:
// whether it enters the solid of planeCount planes, and where.
bool IStSolidHit(const uint8_t* planes, uint32_t planeCount, const float start[3], const float end[3],
                 float radius, float* fraction);
