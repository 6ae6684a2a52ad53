// The chunk manager: the grid of chunk records, the records recycled as
// chunks leave and enter the active rect, the edge-split node pool and the
// scratch stacks of the terrain queries.
//
// The pool and the scratch stacks are per thread: a map bloated on another
// thread builds and destroys a terrain of its own beside the shown one.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "base/services/space.h"

#include <cstring>
#include <new>

namespace {

// Owns the chunk records of a terrain from creation to destruction, together with the pooled nodes
// their edge-split lists use. A record is made or reused by ChunkMgrGetOrCreate, brought to a
// blank state by ChunkInit and then filled by the setters. ChunkMgrRelease strips its graphics and
// parks it on the recycle list, and ChunkMgrDestroy frees both parked and active records. Split
// lists are counted in the pool, whose blocks are freed when the last list is released.
struct ISplitBlock {
    ISplitBlock* previous;
    TrnSplitNode nodes[32];
};

// The free list runs through the nodes of all blocks, while the blocks are chained only so they
// can be freed. The member lists counts registered lists, not nodes.
struct ISplitPool {
    ISplitBlock* blocks;
    TrnSplitNode* freeList;
    uint32_t lists;
    uint32_t blockCount;
};

// Nodes must be returned on the thread that took them, or they would join another thread's free
// list and the list counts would no longer match.
thread_local ISplitPool s_splitPool;
thread_local void* s_stack[4];

// The free nodes lie inside the blocks, so the free list is dropped with them. No list may still
// hold a node here.
void IPoolFreeBlocks() {
    while (ISplitBlock* block = s_splitPool.blocks) {
        s_splitPool.blocks = block->previous;
        MemFree(block);
    }
    s_splitPool.freeList = nullptr;
    s_splitPool.blockCount = 0;
}

void ICloseHandle(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// The chunk holds a duplicate of its own, so the caller still owns the handle it passed. A null
// handle just empties the member.
void ISetHandle(CChunk* chunk, HHandle* member, HHandle handle) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    ICloseHandle(member);
    *member = handle ? HandleDuplicate(handle) : nullptr;
}

// Records whether the chunk was detailed at the moment the resource was set, clearing the flag if
// it was not.
void ISetDetailFlag(CChunk* chunk, uint32_t flag) {
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED))
        chunk->m_flags |= flag;
    else
        chunk->m_flags &= ~flag;
}

void ICheckCoord(const CChunkMgr* mgr, const TrnDims& coord) {
    ASSERTMSG(coord.x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERTMSG(coord.y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
}

// Works for active and recycled records alike, since freeing the graphics twice does nothing the
// second time. m_errorField points into the peak block and needs no free of its own. The
// destructor is called by hand because the record was built by placement new.
void IChunkFree(CChunk* chunk) {
    ChunkFreeGraphics(chunk);
    ASSERT(chunk->m_peakField);
    MemFree(chunk->m_peakField);
    chunk->m_link.Unlink();
    for (TrnSplitList& list : chunk->m_edgeSplits)
        TrnSplitListRelease(&list);
    ChunkBoxesFree(&chunk->m_boxes[0]);
    ChunkBoxesFree(&chunk->m_boxes[1]);
    chunk->~CChunk();
    MemFree(chunk);
}

} // namespace

// Edge-split node pool.

void TrnSplitPoolAddLists(uint32_t lists) {
    s_splitPool.lists += lists;
}

// Adds at the head, so the newest box comes first. An empty pool grows by a block of 32 nodes, and
// the list must have been registered through TrnSplitPoolAddLists.
void TrnSplitListPush(TrnSplitList* list, uint32_t box) {
    ASSERT(s_splitPool.lists);
    if (!s_splitPool.freeList) {
        ISplitBlock* const block = (ISplitBlock*)MEM_ALLOC(sizeof(ISplitBlock));
        block->previous = s_splitPool.blocks;
        s_splitPool.blocks = block;
        ++s_splitPool.blockCount;
        for (uint32_t i = 0; i < 32; ++i) {
            block->nodes[i].next = s_splitPool.freeList;
            s_splitPool.freeList = &block->nodes[i];
        }
    }
    TrnSplitNode* const node = s_splitPool.freeList;
    s_splitPool.freeList = node->next;
    node->box = box;
    node->next = list->head;
    list->head = node;
    ++list->count;
}

// Gives the nodes back to the pool but leaves the list registered, so it can be filled again.
void TrnSplitListClear(TrnSplitList* list) {
    while (TrnSplitNode* node = list->head) {
        list->head = node->next;
        node->next = s_splitPool.freeList;
        s_splitPool.freeList = node;
    }
    list->count = 0;
}

// Ends one registration, so it must be called once for each list added. The nodes go back before
// the count drops, because the last release frees the blocks they lie in.
void TrnSplitListRelease(TrnSplitList* list) {
    TrnSplitListClear(list);
    ASSERT(s_splitPool.lists);
    if (--s_splitPool.lists == 0)
        IPoolFreeBlocks();
}

uint32_t TrnSplitPoolGetLists() {
    return s_splitPool.lists;
}

uint32_t TrnSplitPoolGetBlocks() {
    return s_splitPool.blockCount;
}

// Chunk manager.

void ChunkMgrInit(CChunkMgr* mgr, const TrnDims& dims) {
    // dims is in cells, 32 to a chunk side: 96 by 64 cells give a 3 by 2 grid with 6 empty slots.
    TrnChainBufferInit(&mgr->m_chainBuffer);
    mgr->m_gridDims = {dims.x / 32, dims.y / 32};
    mgr->m_count = mgr->m_gridDims.x * mgr->m_gridDims.y;
    mgr->m_grid = (CChunk**)MEM_ALLOC_ZERO(sizeof(CChunk*) * (mgr->m_count ? mgr->m_count : 1));
}

void ChunkMgrDestroy(CChunkMgr* mgr) {
    for (uint32_t i = 0; i < mgr->m_count; ++i) {
        if (mgr->m_grid[i])
            IChunkFree(mgr->m_grid[i]);
        mgr->m_grid[i] = nullptr;
    }
    // Ends because IChunkFree unlinks the record it frees.
    while (CChunk* chunk = mgr->m_recycle.Head())
        IChunkFree(chunk);
    MemFree(mgr->m_grid);
    mgr->m_grid = nullptr;
    mgr->m_count = 0;
    // Dropped only now, because freeing the records above returns their chain blocks to this
    // buffer.
    mgr->m_chainBuffer.blocks = TArray<TrnChainBlock>(65536);
    mgr->m_chainBuffer.freeHead = 0;
}

// Null means that no record is active at the coordinate.
CChunk* ChunkMgrGet(const CChunkMgr* mgr, const TrnDims& coord) {
    ICheckCoord(mgr, coord);
    return mgr->m_grid[coord.y * mgr->m_gridDims.x + coord.x];
}

// The rect is x0, y0, x1, y1 in chunks with the far edges left out. On a grid 4 wide, {1, 0, 3, 2}
// visits slots 1, 2, 5 and 6.
void ChunkMgrIterInit(CChunkMgr* mgr, const uint32_t rect[4], TrnChunkIter* iter) {
    iter->m_mgr = mgr;
    ASSERTMSG(rect[2] <= iter->m_mgr->m_gridDims.x && rect[3] <= iter->m_mgr->m_gridDims.y,
              "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERTMSG(rect[2] >= rect[0] && rect[3] >= rect[1], "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    memcpy(iter->rect, rect, sizeof(iter->rect));
    iter->x = rect[0];
    iter->y = rect[1];
    CChunk** const row = mgr->m_grid + (size_t)rect[1] * mgr->m_gridDims.x;
    iter->slot = row + rect[0];
    iter->rowEnd = row + rect[2];
}

void TrnChunkIter::Next() {
    ASSERT(m_mgr);
    ++x;
    ++slot;
    if (slot != rowEnd)
        return;
    ++y;
    x = rect[0];
    // Past the last row the slot is left at the old row end and must not be read; y equal to the
    // rect's y1 marks the end.
    if (y >= rect[3])
        return;
    CChunk** const row = m_mgr->m_grid + (size_t)y * m_mgr->m_gridDims.x;
    slot = row + rect[0];
    rowEnd = row + rect[2];
}

// The record of a newly filled slot comes back blank, so the caller still has to set its
// coordinate and heights.
CChunk* ChunkMgrGetOrCreate(CChunkMgr* mgr, const TrnDims& coord) {
    ICheckCoord(mgr, coord);
    const uint32_t index = coord.y * mgr->m_gridDims.x + coord.x;
    ASSERT(index < mgr->m_count);
    if (CChunk* chunk = mgr->m_grid[index])
        return chunk;
    // The oldest released record first: its peak block and box maps stay.
    if (CChunk* chunk = mgr->m_recycle.Head()) {
        ASSERT(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
        mgr->m_recycle.Unlink(chunk);
        ChunkInit(chunk, mgr);
        mgr->m_grid[index] = chunk;
        return chunk;
    }
    CChunk* const chunk = new (MEM_ALLOC_ZERO(sizeof(CChunk))) CChunk();
    // Null tells ChunkInit to allocate the peak block.
    chunk->m_peakField = nullptr;
    chunk->m_errorField = nullptr;
    ChunkBoxesInit(&chunk->m_boxes[0], &mgr->m_chainBuffer);
    ChunkBoxesInit(&chunk->m_boxes[1], &mgr->m_chainBuffer);
    for (TrnSplitList& list : chunk->m_edgeSplits)
        list = {nullptr, 0};
    // Done once in a record's life; reuse only clears the lists, and IChunkFree releases them.
    TrnSplitPoolAddLists(DIRECTIONS);
    ChunkInit(chunk, mgr);
    mgr->m_grid[index] = chunk;
    return chunk;
}

// The slot must be filled. The record's memory is kept for ChunkMgrGetOrCreate, while its handles,
// index buffer and leaf chains are freed now.
void ChunkMgrRelease(CChunkMgr* mgr, const TrnDims& coord) {
    ICheckCoord(mgr, coord);
    const uint32_t index = coord.y * mgr->m_gridDims.x + coord.x;
    CChunk* const chunk = mgr->m_grid[index];
    ASSERT(chunk);
    ChunkFreeGraphics(chunk);
    mgr->m_recycle.Link(chunk);
    mgr->m_grid[index] = nullptr;
}

// Serves new and recycled records. Handles and the index buffer are overwritten without being
// freed, so a used record must have gone through ChunkFreeGraphics first.
void ChunkInit(CChunk* chunk, CChunkMgr* mgr) {
    chunk->m_coord = {0, 0};
    chunk->m_origin[0] = chunk->m_origin[1] = 0.0f;
    for (CChunk*& neighbor : chunk->m_neighbors)
        neighbor = nullptr;
    chunk->m_texDistance = 0.0f;
    for (float& height : chunk->m_cornerHeights)
        height = 0.0f;
    chunk->m_heightMax = chunk->m_heightMin = 0.0f;
    chunk->m_indexBuffer = {0, 0, nullptr};
    if (!chunk->m_peakField) {
        ASSERT(!chunk->m_errorField);
        chunk->m_peakField = (uint8_t*)MEM_ALLOC(TRN_PEAK_BLOCK_BYTES);
        chunk->m_errorField = chunk->m_peakField + TRN_ERROR_FIELD_OFFSET;
    }
    for (CChunkBoxes& boxes : chunk->m_boxes) {
        ASSERT(boxes.m_chain.m_allocator == &mgr->m_chainBuffer);
        ChunkBoxesReset(&boxes);
    }
    chunk->m_curBoxes = &chunk->m_boxes[0];
    // Assigning the whole word also clears CHUNK_FLAG_DESTROYED, which the setters assert against.
    chunk->m_flags = CHUNK_FLAG_AWAITING_ANALYSIS | CHUNK_FLAG_UNTRIANGULATED;
    chunk->m_texLevel = -1;
    chunk->m_texLevelBuilt = -1;
    chunk->m_triCount = 0;
    chunk->m_pendingEdges = 0;
    chunk->m_splitsToBeSent = 0;
    // A recycled record holds its old split nodes until this point.
    for (TrnSplitList& list : chunk->m_edgeSplits)
        TrnSplitListClear(&list);
    chunk->m_geoset = chunk->m_newGeoset = nullptr;
    chunk->m_material = chunk->m_newMaterial = nullptr;
    chunk->m_model = chunk->m_lightMap = chunk->m_debugModel = nullptr;
}

// The origin is the corner at x0 and y1, and world y falls as coord.y rises: {2, 1} lies 64 cells
// along x and 32 cells down.
void ChunkSetCoord(CChunk* chunk, const TrnDims& coord, const TrnRect& rect) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    chunk->m_coord = coord;
    chunk->m_origin[0] = rect.x0 + (float)(32 * coord.x) * TRN_CELL_SIZE;
    chunk->m_origin[1] = rect.y1 - (float)(32 * coord.y) * TRN_CELL_SIZE;
}

void ChunkSetCornerHeights(CChunk* chunk, float h00, float h10, float h01, float h11) {
    chunk->m_cornerHeights[0] = h00;
    chunk->m_cornerHeights[1] = h10;
    chunk->m_cornerHeights[2] = h01;
    chunk->m_cornerHeights[3] = h11;
}

// Fills the new-geoset slot only; m_geoset keeps its handle.
void ChunkSetGeoset(CChunk* chunk, HHandle geoset) {
    ISetHandle(chunk, &chunk->m_newGeoset, geoset);
    ISetDetailFlag(chunk, CHUNK_FLAG_GEOSET_DETAILED);
}

void ChunkSetMaterial(CChunk* chunk, HHandle material) {
    ISetHandle(chunk, &chunk->m_newMaterial, material);
    ISetDetailFlag(chunk, CHUNK_FLAG_MATERIAL_DETAILED);
}

void ChunkSetLightMap(CChunk* chunk, HHandle lightMap) {
    ISetHandle(chunk, &chunk->m_lightMap, lightMap);
}

// May be called again on the same record, since each freed member is nulled. The box maps, peak
// block and split nodes stay for reuse.
void ChunkFreeGraphics(CChunk* chunk) {
    ICloseHandle(&chunk->m_geoset);
    ICloseHandle(&chunk->m_newGeoset);
    ICloseHandle(&chunk->m_material);
    ICloseHandle(&chunk->m_newMaterial);
    ICloseHandle(&chunk->m_model);
    ICloseHandle(&chunk->m_lightMap);
    ICloseHandle(&chunk->m_debugModel);
    if (chunk->m_indexBuffer.indices)
        MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer.indices = nullptr;
    chunk->m_indexBuffer.count = 0;
    ChainFree(&chunk->m_boxes[0].m_chain);
    ChainFree(&chunk->m_boxes[1].m_chain);
    chunk->m_flags |= CHUNK_FLAG_DESTROYED;
}

// Scratch stacks.

void TrnScratchAlloc(uint32_t index) {
    // Each slot has one user at a time on a thread: it must be freed before it can be allocated
    // again.
    ASSERTMSG(index < 4, "index < arrsize(s_stack)");
    ASSERTMSG(!s_stack[index], "!s_stack[index]");
    s_stack[index] = SpaceAlloc(TRN_SCRATCH_BYTES, false);
}

void* TrnScratchGet(uint32_t index) {
    ASSERTMSG(index < 4, "index < arrsize(s_stack)");
    ASSERTMSG(s_stack[index], "s_stack[index]");
    return s_stack[index];
}

void TrnScratchFree(uint32_t index) {
    ASSERTMSG(index < 4, "index < arrsize(s_stack)");
    ASSERTMSG(s_stack[index], "s_stack[index]");
    SpaceFree(s_stack[index]);
    s_stack[index] = nullptr;
}
