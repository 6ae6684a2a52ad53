// A chunk's box selection: the box map that says which boxes of the quadtree
// are split, the triangle map of the leaves' triangle trees, and the chain of
// leaf boxes in curve order that the triangulation walks.
//
// The box map's byte 0 stands for the root: bit (b + 7) of the map says that
// box b exists, so box 0 exists by the byte that a reset sets, and the four
// bits from 4b + 8 say that box b is split.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "base/services/space.h"

#include <cstring>

namespace {

// Keeps a chunk's quadtree as bits and turns it into an ordered list of leaf boxes. A reset leaves
// only the root, splits set child bits and update the leaf count and checksum, and
// ChunkBoxesBuildLeaves then walks the tree to write the chain, so it has to run after the last
// split. Chains hold four values inline and the rest in 16-value blocks, linked by 16-bit index in
// a shared buffer. The triangle functions work on a binary tree where node i has children 2i + 2
// and 2i + 3.
constexpr uint32_t MAP_BLOCK_BYTES = TRN_BOX_MAP_BYTES + TRN_TRI_MAP_BYTES;

bool IMapBit(const uint8_t map[], uint32_t bit) {
    return (map[bit / 8] >> (bit % 8)) & 1;
}

TrnChainBlock& IBlock(TrnChainBuffer* buffer, uint16_t index) {
    ASSERTMSG(index < buffer->blocks.Count(), "index < m_chunkBuffer.Count()");
    return buffer->blocks[index];
}

// Moves the chain instead of copying it: the blocks change owner, and rhs ends empty but keeps its
// allocator. Both sides must use one buffer, because a block index means nothing in another.
void IChainTake(CChunkChain* chain, CChunkChain* rhs) {
    ASSERTMSG(rhs->m_allocator == chain->m_allocator, "rhs->m_allocator == m_allocator");
    ChainFree(chain);
    memcpy(chain->m_inline, rhs->m_inline, sizeof(chain->m_inline));
    chain->m_first = rhs->m_first;
    chain->m_cursor = rhs->m_cursor;
    chain->m_count = rhs->m_count;
    chain->m_position = rhs->m_position;
    rhs->m_first = rhs->m_cursor = rhs->m_count = rhs->m_position = 0;
}

} // namespace

// Chains.

void TrnChainBufferInit(TrnChainBuffer* buffer) {
    buffer->blocks = TArray<TrnChainBlock>(65536);
    // Block 0 is never handed out: index 0 means none.
    buffer->blocks.SetCount(1);
    memset(&buffer->blocks[0], 0, sizeof(TrnChainBlock));
    buffer->freeHead = 0;
}

// Returns the first block of a list with room for count values, or 0 for a count of 0. One block
// serves up to 16 values, so 20 values take two. Freed blocks are used before the buffer grows,
// and their old values are not cleared.
uint16_t ChainBufferAlloc(TrnChainBuffer* buffer, uint32_t count) {
    uint16_t previous = 0;
    for (uint32_t left = count; left; left -= left < 16 ? left : 16) {
        uint16_t index = buffer->freeHead;
        if (index) {
            buffer->freeHead = IBlock(buffer, index).next;
        } else {
            // The highest index handed out is 65534, so the cast to 16 bits loses nothing.
            ASSERTMSG(buffer->blocks.Count() < (1 << 16) - 1, "m_chunkBuffer.Count() < (1 << 16) - 1");
            index = (uint16_t)buffer->blocks.Count();
            buffer->blocks.SetCount(index + 1u);
        }
        IBlock(buffer, index).next = previous;
        previous = index;
    }
    return previous;
}

void ChainFree(CChunkChain* chain) {
    TrnChainBuffer* const buffer = chain->m_allocator;
    for (uint16_t index = chain->m_first; index;) {
        TrnChainBlock& block = IBlock(buffer, index);
        // Read first, because the free list reuses the same link field.
        const uint16_t next = block.next;
        block.next = buffer->freeHead;
        buffer->freeHead = index;
        index = next;
    }
    chain->m_first = chain->m_cursor = chain->m_count = chain->m_position = 0;
}

// The caller's array needs room for m_count entries. A chain of 25 gives 4 from the inline array,
// 16 from the first block and 5 from the second.
void ChainGetValues(const CChunkChain& chain, uint16_t values[]) {
    uint32_t handed = 0;
    for (; handed < chain.m_count && handed < 4; ++handed)
        values[handed] = chain.m_inline[handed];
    for (uint16_t index = chain.m_first; index && handed < chain.m_count;) {
        const TrnChainBlock& block = IBlock(chain.m_allocator, index);
        for (uint32_t i = 0; i < 16 && handed < chain.m_count; ++i)
            values[handed++] = block.values[i];
        index = block.next;
    }
    ASSERT(handed == chain.m_count);
}

// Box records.

void ChunkBoxesInit(CChunkBoxes* boxes, TrnChainBuffer* allocator) {
    // Both maps share one allocation, so m_triMap points into it and only m_boxMap is passed to
    // MemFree.
    boxes->m_boxMap = (uint8_t*)MEM_ALLOC_ZERO(MAP_BLOCK_BYTES);
    boxes->m_triMap = boxes->m_boxMap + TRN_BOX_MAP_BYTES;
    boxes->m_chain = {};
    boxes->m_chain.m_allocator = allocator;
    ChunkBoxesReset(boxes);
}

void ChunkBoxesFree(CChunkBoxes* boxes) {
    ChainFree(&boxes->m_chain);
    MemFree(boxes->m_boxMap);
    boxes->m_boxMap = nullptr;
    boxes->m_triMap = nullptr;
}

// Leaves the root as the one leaf. The chain and the triangle map keep their contents.
void ChunkBoxesReset(CChunkBoxes* boxes) {
    boxes->m_leafCount = 1;
    boxes->m_checksum = 0;
    memset(boxes->m_boxMap, 0, TRN_BOX_MAP_BYTES);
    boxes->m_boxMap[0] = 0xFF;
}

bool ChunkBoxesExists(const CChunkBoxes& boxes, uint32_t box) {
    ASSERT(box < TRN_BOXES);
    return IMapBit(boxes.m_boxMap, box + 7);
}

// The box must exist and still be a leaf, since the count rises by 3 whatever the child bits held.
// Box 1 sets bits 12 to 15, the exist bits of boxes 5 to 8.
void ChunkBoxesSplit(CChunkBoxes* boxes, uint32_t box) {
    ASSERT(box < TRN_SPLIT_BOXES);
    const uint32_t offset = (box + 7) / 8;
    const uint8_t mask = (uint8_t)(1 << ((box + 7) % 8));
    ASSERT(boxes->m_boxMap[offset] & mask);
    for (uint32_t bit = 4 * box + 8; bit < 4 * box + 12; ++bit)
        boxes->m_boxMap[bit / 8] |= (uint8_t)(1 << (bit % 8));
    boxes->m_leafCount += 3;
    // Two selections reached by the same splits compare equal by count and
    // checksum; the sum wraps.
    const uint32_t term = (box ^ (uint32_t)boxes->m_leafCount) | (box << 16);
    // The raised leaf count is part of the term, so order matters: splitting 0, 1, 2 sums to
    // 196626, but 0, 2, 1 to 196628.
    boxes->m_checksum = (int32_t)((uint32_t)boxes->m_checksum + term);
}

// A full tree has 1024 leaves. The checksum is a fixed -1, not a sum, and the chain stays as it
// was until ChunkBoxesBuildLeaves runs.
void ChunkBoxesSetFull(CChunkBoxes* boxes) {
    memset(boxes->m_boxMap, 0xFF, TRN_BOX_MAP_BYTES);
    memset(boxes->m_triMap, 0xFF, TRN_TRI_MAP_BYTES);
    boxes->m_leafCount = 1024;
    boxes->m_checksum = -1;
}

bool ChunkBoxesIsSplit(const CChunkBoxes& boxes, uint32_t box) {
    if (box >= TRN_SPLIT_BOXES)
        return false;
    // The bit is a multiple of 4, so the four child bits lie in one half of one byte and a single
    // shift reaches them.
    const uint32_t bit = 4 * box + 8;
    return ((boxes.m_boxMap[bit / 8] >> (bit % 8)) & 0xF) != 0;
}

// Climbs to the nearest box that exists. With only the root set, box 7 goes to 1 and then 0. A box
// that exists comes back at once, even if it is split.
uint32_t ChunkBoxesFindLeaf(const CChunkBoxes& boxes, uint32_t box) {
    while (box && !ChunkBoxesExists(boxes, box))
        box = (box - 1) / 4;
    return box;
}

// The maps are copied but the chain is moved, so rhs keeps its selection and loses its leaf list.
void ChunkBoxesCopy(CChunkBoxes* boxes, CChunkBoxes* rhs) {
    ASSERT(rhs != boxes);
    boxes->m_leafCount = rhs->m_leafCount;
    IChainTake(&boxes->m_chain, &rhs->m_chain);
    memcpy(boxes->m_boxMap, rhs->m_boxMap, MAP_BLOCK_BYTES);
    boxes->m_checksum = rhs->m_checksum;
}

void ChunkBoxesMoveFrom(CChunkBoxes* boxes, CChunkBoxes* rhs) {
    ASSERT(rhs != boxes);
    IChainTake(&boxes->m_chain, &rhs->m_chain);
}

void ChunkBoxesBuildLeaves(CChunkBoxes* boxes) {
    const TrnTables& tables = TrnGetTables();
    uint16_t* const leaves = (uint16_t*)SpaceAlloc(2 * 1024 * sizeof(uint16_t), false);
    uint16_t* const stack = leaves + 1024;
    uint32_t count = 0;
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint16_t box = stack[--depth];
        if (!ChunkBoxesIsSplit(*boxes, box)) {
            ASSERT(count < 1024);
            leaves[count++] = box;
            continue;
        }
        // Pushed last to first, so the curve's entry child comes out first.
        uint16_t order[4];
        order[0] = tables.childStart[box];
        for (uint32_t i = 1; i < 4; ++i)
            order[i] = tables.childNext[order[i - 1]];
        for (uint32_t i = 4; i-- > 0;)
            stack[depth++] = order[i];
        ASSERT(depth <= 1024);
    }
    CChunkChain* const chain = &boxes->m_chain;
    ChainFree(chain);
    // The first four leaves need no block. Seven leaves put 3 in one block, and 1024 put 1020 in
    // 64 blocks.
    if (count >= 5)
        chain->m_first = ChainBufferAlloc(chain->m_allocator, count - 4);
    const uint32_t inlined = count < 4 ? count : 4;
    memcpy(chain->m_inline, leaves, inlined * sizeof(uint16_t));
    uint32_t stored = inlined;
    for (uint16_t index = chain->m_first; index; index = IBlock(chain->m_allocator, index).next) {
        TrnChainBlock& block = IBlock(chain->m_allocator, index);
        for (uint32_t i = 0; i < 16 && stored < count; ++i)
            block.values[i] = leaves[stored++];
    }
    ASSERT(stored == count);
    chain->m_cursor = chain->m_first;
    chain->m_count = (uint16_t)count;
    chain->m_position = (uint16_t)inlined;
    boxes->m_leafCount = (int32_t)count;
    SpaceFree(leaves);
}

// Triangle maps.

bool TriMapIsSplit(const TrnTriMapView& view, uint32_t triangle) {
    // A node can be split only if both children fit: with 14 nodes the limit is 6, and node 5 has
    // children 12 and 13.
    return triangle < view.nodeCount / 2 - 1 && view.IsTriSplit(triangle);
}

// Returns how many of the two new children lie on the boundary, 0 to 2. If the triangle's own bit
// is not set, the nearest set ancestor is split first and ancestorSplit reports it. For triangle
// 14 with node 6 set, that sets 14 and 15, then 30 and 31.
uint32_t TriMapSplit(TrnTriMapView* view, uint32_t triIndex, uint32_t* firstChild, uint32_t* boundaryChild,
                     bool* ancestorSplit) {
    if (triIndex < view->nodeCount / 2 - 1)
        ASSERT(!view->IsTriSplit(triIndex));
    bool splitAbove = false;
    if (!view->Test(triIndex)) {
        // Nodes 0 and 1 are roots; the parent formula would wrap below zero for them.
        ASSERT(triIndex >= 2);
        uint32_t ancestor = triIndex / 2 - 1;
        bool success = true;
        while (!view->Test(ancestor)) {
            if (ancestor < 6) {
                success = false;
                break;
            }
            ancestor = ancestor / 2 - 1;
        }
        ASSERT(success);
        view->Set(2 * ancestor + 2);
        view->Set(2 * ancestor + 3);
        splitAbove = true;
    }
    view->Set(2 * triIndex + 2);
    view->Set(2 * triIndex + 3);
    if (ancestorSplit)
        *ancestorSplit = splitAbove;
    const TrnTables& tables = TrnGetTables();
    const uint32_t children[2] = {2 * triIndex + 2, 2 * triIndex + 3};
    uint32_t onBoundary = 0;
    for (uint32_t child : children)
        onBoundary += child < TRN_TRIANGLES && tables.triOnBoundary[child];
    if (firstChild)
        *firstChild = children[0];
    if (boundaryChild) {
        // The second child wins if both are on the boundary. The first is also the answer when
        // neither is, so the returned count has to tell those cases apart.
        if (children[1] < TRN_TRIANGLES && tables.triOnBoundary[children[1]])
            *boundaryChild = children[1];
        else
            *boundaryChild = children[0];
    }
    return onBoundary;
}
