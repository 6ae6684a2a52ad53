// The level of detail as the update sees it. Until the box selection joins,
// every chunk takes its full selection: all 1024 leaf boxes, two triangles
// per cell, and its index list is built for that.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"

void TrnChunkEvalTexLevel(CChunk* chunk, CTerrain* terrain, const float eye[3], uint32_t* out) {
    ASSERT(chunk && terrain && eye && out);
    *out = 0;
}

void TrnChunkPredecimate(CChunk* chunk, const float eye[3], TArray<TrnDims>* triangulateList) {
    ASSERT(chunk && eye && triangulateList);
    // The full selection never changes: only a chunk that has no mesh for
    // its newest geoset needs triangulating.
    if (!chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_RETRIANGULATE))
        return;
    ChunkBoxesSetFull(&chunk->m_boxes[0]);
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
        return;
    chunk->m_flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    triangulateList->Add(chunk->m_coord);
}

void TrnChunkTriangulate(CChunk* chunk, const TrnDims& gridDims, TArray<TrnDims>* triangulateList,
                         TArray<TrnEdgeRecord>* edgeRecords) {
    ASSERT(chunk && triangulateList && edgeRecords);
    (void)gridDims;
    chunk->m_flags &=
        ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_RETRIANGULATE);
}

void TrnChunkApplyEdge(CChunk* chunk, const TrnDims& gridDims, CChunk* neighbor, uint32_t direction,
                       TArray<TrnEdgeRecord>* edgeRecords) {
    // A full selection splits no edge.
    ASSERT(chunk && neighbor && direction < DIRECTIONS && edgeRecords);
    (void)gridDims;
}

void TrnChunkNotifyNeighbors(CChunk* chunk, TArray<TrnEdgeRecord>* edgeRecords) {
    ASSERT(chunk && edgeRecords);
}

void TrnChunkBuildIndices(CChunk* chunk) {
    ASSERT(chunk);
    TrnIndexBuffer& buffer = chunk->m_indexBuffer;
    if (buffer.indices)
        MemFree(buffer.indices);
    // A detailed chunk's geoset carries its fixed list already.
    buffer = {0, 0, nullptr};
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED))
        return;
    const uint32_t* const vertexId = TrnGetTables().vertexId;
    uint16_t* const indices = (uint16_t*)MEM_ALLOC(TRN_DETAIL_INDICES * sizeof(uint16_t));
    uint16_t* out = indices;
    // Every cell split from its top-right to its bottom-left corner, as the
    // detailed list splits it.
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const uint16_t topLeft = (uint16_t)vertexId[y * 33 + x];
            const uint16_t topRight = (uint16_t)vertexId[y * 33 + x + 1];
            const uint16_t bottomLeft = (uint16_t)vertexId[(y + 1) * 33 + x];
            const uint16_t bottomRight = (uint16_t)vertexId[(y + 1) * 33 + x + 1];
            const uint16_t cell[6] = {topLeft, topRight, bottomLeft, bottomLeft, topRight, bottomRight};
            for (uint16_t index : cell)
                *out++ = index;
        }
    }
    buffer = {TRN_DETAIL_INDICES, TRN_CHUNK_VERTICES, indices};
}

void TrnChunkDebugModel(CChunk* chunk, CTerrain* terrain) {
    ASSERT(chunk && terrain);
}
