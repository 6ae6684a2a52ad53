// The terrain's update state: the camera tracking, the work lists and the
// scheduler that spends each frame's allowance on the task queues. What is
// here so far: the state's construction and the chunk being built.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"

void TrnUpdateInit(CUpdateState* update) {
    update->flags = 0;
    // The nearest whole number to 25000 / 3072 until the terrain data
    // sets it.
    update->viewChunks = 8;
    update->m_scratchChunk[0] = -1;
    update->m_scratchChunk[1] = -1;
    update->m_detailVertices = nullptr;
}

void TrnUpdateFree(CUpdateState* update) {
    if (update->m_detailVertices)
        MemFree(update->m_detailVertices);
    update->m_detailVertices = nullptr;
}

void TrnUpdateFinishChunk(CUpdateState* update, CTerrain* terrain, CChunk* chunk, uint32_t override) {
    // No task runs before the scheduler does: a chunk keeps the selection
    // its record has.
    ASSERT(update && terrain && chunk);
    (void) override;
}
