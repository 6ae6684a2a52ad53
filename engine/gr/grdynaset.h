// Dynamic vertex sets: geometry its owner rewrites whenever it likes.
//
// The owner locks the vertex or the index array, fills it and unlocks it;
// the driver pulls the current contents each time it draws the set, through
// callbacks 10 to 13, which serve every kind of generated geometry of the
// layer (dynamic sets, cloth, clouds, lightning, streaks). The arrays only
// grow, so rewriting a set every frame allocates nothing once it has reached
// its size.
#pragma once

#include "base/rtl/core/handle.h"

#include <cstdint>

struct GrMatrix;

HANDLE_DECLARE(HGrDynaset);

// A set of vertexFvf vertices (fixed for its life) in one group using
// transform transformIndex (callers pass 0). Starts empty, unbounded.
HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);

// The vertex array, resized to exactly count vertices, to be filled until the
// unlock; the set's vertex count is count from now on. Locking a locked
// array is fatal.
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t count);
// min and max box the vertices written; a box reaching beyond 1,000,000 in
// any coordinate leaves the set without a bound.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const float min[3], const float max[3]);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t count);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// Copies count indices (0 frees them: the driver then draws unindexed),
// whatever the locks.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t indices[]);

// Driver callbacks, slots 10 to 13. The driver asks for the format and the
// counts, then has exactly that many vertices and indices written; groupFlag
// tells whether the vertices already went through the draw's transforms.
uint32_t DdiDynasetGetFvf(uint32_t dynasetId);
uint32_t DdiDynasetGetIndexCount(uint32_t dynasetId);
uint32_t DdiDynasetGetVertexCount(uint32_t dynasetId);
void DdiDynasetOutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf, uint32_t indexCount,
                              uint16_t* indexDest, uint32_t dynasetId, uint32_t frustumId,
                              const GrMatrix* transforms, uint32_t* groupFlag, uint32_t drawFlags);
