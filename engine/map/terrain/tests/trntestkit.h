// The displayed mesh the terrain query tests compare against: a chunk whose
// box selection and triangle trees are partly split, and its displayed
// triangles as corners of the vertex grid, for each test to place in the
// world at its own precision.
#pragma once

#include "engine/map/terrain/trnobj.h"

#include <cstdint>
#include <vector>

// Chunk (1, 0) gets a record: box 0 split, its north-east child split, one
// of those split again, and some triangles of the leaves split. The other
// chunks keep no record.
CChunk* TrnTestAddDisplayedChunk(CTerrain* terrain);

// A displayed triangle's corners on the vertex grid.
struct TrnTestGridTri {
    uint32_t column[3];
    uint32_t row[3];
};

// The leaves of a chunk's box selection and the unsplit triangles of their
// trees.
std::vector<TrnTestGridTri> TrnTestDisplayedGridTris(const CChunk* chunk);
