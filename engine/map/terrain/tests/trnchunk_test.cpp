// The chunk manager: records recycled oldest first with their blocks kept,
// the handle setters, the grid walk, the edge-split node pool and the
// scratch stacks.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "tests/support/testmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// A payload for handles whose lifetime shows: the constructor adds one to an outside counter and
// the destructor takes it off. The destructor runs through the virtual one of CRefObject, so the
// counter must outlive the last handle to the object.
class CTestObject : public CRefObject {
public:
    explicit CTestObject(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CTestObject() override { --*m_alive; }

private:
    int* m_alive;
};

TEST(TrnChunkMgr, RecordsAreRecycledOldestFirstKeepingTheirBlocks) {
    CChunkMgr mgr;
    // A chunk spans 32 cells a side, so 96 x 64 cells give a grid of 3 x 2 slots, and a slot stays
    // null until something is created in it.
    ChunkMgrInit(&mgr, {96, 64});
    EXPECT_EQ(mgr.m_gridDims.x, 3u);
    EXPECT_EQ(mgr.m_gridDims.y, 2u);
    EXPECT_EQ(ChunkMgrGet(&mgr, {2, 1}), nullptr);
    CChunk* const first = ChunkMgrGetOrCreate(&mgr, {0, 0});
    CChunk* const second = ChunkMgrGetOrCreate(&mgr, {2, 1});
    EXPECT_EQ(ChunkMgrGetOrCreate(&mgr, {0, 0}), first);
    EXPECT_EQ(ChunkMgrGet(&mgr, {2, 1}), second);
    EXPECT_EQ(first->m_flags, 0xA00u);
    EXPECT_EQ(first->m_texLevel, -1);
    EXPECT_EQ(first->m_curBoxes, &first->m_boxes[0]);
    // The two fields share one block, the error field starting 682 bytes in, which is why the peak
    // pointer alone is saved for comparison below.
    EXPECT_EQ(first->m_errorField, first->m_peakField + 682);
    // A record registers four split lists: 8 for two records here, 12 once a third exists.
    // Released records keep theirs, so the number falls when the manager is destroyed and not at
    // release.
    EXPECT_EQ(TrnSplitPoolGetLists(), 8u);
    uint8_t* const peak = first->m_peakField;
    uint8_t* const boxMaps[2] = {first->m_boxes[0].m_boxMap, first->m_boxes[1].m_boxMap};

    // Put box record 0 into a used state before the release; the check for a single leaf after
    // reuse then shows that recycling resets the boxes and keeps just their memory.
    ChunkBoxesSplit(&first->m_boxes[0], 0);
    ChunkBoxesBuildLeaves(&first->m_boxes[0]);
    // The order of these two calls decides which record comes back first.
    ChunkMgrRelease(&mgr, {0, 0});
    ChunkMgrRelease(&mgr, {2, 1});
    EXPECT_EQ(ChunkMgrGet(&mgr, {0, 0}), nullptr);
    // Reading the record after its release is valid because it waits on the recycle list and is
    // not freed.
    EXPECT_TRUE(first->FlagTest(CHUNK_FLAG_DESTROYED));

    // The oldest released record comes back first, with its peak block.
    CChunk* const again = ChunkMgrGetOrCreate(&mgr, {1, 1});
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->m_peakField, peak);
    EXPECT_EQ(again->m_flags, 0xA00u);
    EXPECT_EQ(again->m_boxes[0].m_leafCount, 1);
    EXPECT_EQ(ChunkMgrGetOrCreate(&mgr, {0, 1}), second);
    EXPECT_EQ(again->m_boxes[0].m_boxMap, boxMaps[0]);
    EXPECT_EQ(again->m_boxes[1].m_boxMap, boxMaps[1]);
    // The rect is x0, y0, x1, y1. Columns count up from x0 = 100 and rows count down from y1 =
    // 200, so chunk (1, 1) starts one chunk of 3072 to the right and one below.
    ChunkSetCoord(again, {1, 1}, {100.0f, -10000.0f, 10000.0f, 200.0f});
    EXPECT_EQ(again->m_origin[0], 100.0f + 3072.0f);
    EXPECT_EQ(again->m_origin[1], 200.0f - 3072.0f);

    // With the recycle list empty a third record is new.
    CChunk* const third = ChunkMgrGetOrCreate(&mgr, {1, 0});
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(TrnSplitPoolGetLists(), 12u);
    // At destruction two records sit in the grid and this one on the recycle list; the list count
    // reaches 0 only if both places are emptied.
    ChunkMgrRelease(&mgr, {1, 0});
    ChunkMgrDestroy(&mgr);
    EXPECT_EQ(TrnSplitPoolGetLists(), 0u);
}

// Once the grid has been full, chunks leaving and entering take nothing
// from the heap: every record, with its peak block and box maps, comes back
// from the recycle list.
TEST(TrnChunkMgr, RefillingTheGridAllocatesNothing) {
    CChunkMgr mgr;
    ChunkMgrInit(&mgr, {96, 64});
    const TrnDims coords[6] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    std::vector<CChunk*> records;
    {
        // The vector may grow inside this scope, so the requests are counted per source file and
        // not in total.
        CTestMemCount count;
        for (const TrnDims& coord : coords)
            records.push_back(ChunkMgrGetOrCreate(&mgr, coord));
        // The record and its peak block, and its two box records' maps.
        EXPECT_EQ(count.RequestsFrom("trnchunk.cpp"), 2u * 6);
        EXPECT_EQ(count.RequestsFrom("trnboxes.cpp"), 2u * 6);
    }
    for (int round = 0; round < 3; ++round) {
        // Releasing in the order of coords makes records[i] the i-th oldest on the recycle list.
        for (const TrnDims& coord : coords)
            ChunkMgrRelease(&mgr, coord);
        CTestMemCount count;
        // Entering in another order: the records come back oldest first.
        for (uint32_t i = 0; i < 6; ++i) {
            // The slots fill backwards while the records come in release order: for i = 0, slot
            // (2, 1) gets the record that held (0, 0).
            CChunk* const chunk = ChunkMgrGetOrCreate(&mgr, coords[5 - i]);
            EXPECT_EQ(chunk, records[(size_t)i]) << round;
        }
        EXPECT_EQ(count.Requests(), 0u) << round;
        // The reversed entry has moved the records between slots, so the array is read back in
        // coords order to match the next round of releases. After one round records[0] is the
        // former records[5].
        for (uint32_t i = 0; i < 6; ++i)
            records[(size_t)i] = ChunkMgrGet(&mgr, coords[i]);
    }
    ChunkMgrDestroy(&mgr);
}

// The node pool and the scratch stacks belong to the thread: a map bloated
// on another thread builds and destroys a terrain of its own while this
// thread holds its stacks and records.
TEST(TrnChunkMgr, ThreadsKeepTheirOwnStatics) {
    CChunkMgr mgr;
    ChunkMgrInit(&mgr, {64, 32});
    ChunkMgrGetOrCreate(&mgr, {0, 0});
    TrnScratchAlloc(0);
    void* const stack = TrnScratchGet(0);
    const uint32_t lists = TrnSplitPoolGetLists();
    uint32_t otherLists = 0;
    // Starts at 1 so that the expected 0 has to come from the other thread.
    uint32_t otherAfter = 1;
    void* otherStack = nullptr;
    std::thread other([&] {
        // Index 0 is held by the main thread at this moment. Taking a held stack asserts, so this
        // call would die if the stacks were shared.
        TrnScratchAlloc(0);
        otherStack = TrnScratchGet(0);
        CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 6144.0f, 6144.0f}, 0);
        ChunkMgrGetOrCreate(&terrain->chunkMgr, {1, 1});
        otherLists = TrnSplitPoolGetLists();
        TrnDestroy(terrain);
        otherAfter = TrnSplitPoolGetLists();
        TrnScratchFree(0);
    });
    // The join comes before the results are read, since they are plain variables written by the
    // other thread.
    other.join();
    // One record on that thread means 4 lists; a pool shared with this thread's record would have
    // shown 8.
    EXPECT_EQ(otherLists, 4u);
    EXPECT_EQ(otherAfter, 0u);
    EXPECT_NE(otherStack, stack);
    EXPECT_EQ(TrnScratchGet(0), stack);
    EXPECT_EQ(TrnSplitPoolGetLists(), lists);
    TrnScratchFree(0);
    ChunkMgrDestroy(&mgr);
}

TEST(TrnChunkMgr, HandleSettersKeepDuplicatesAndMarkDetail) {
    int alive = 0;
    CChunkMgr mgr;
    ChunkMgrInit(&mgr, {32, 32});
    CChunk* const chunk = ChunkMgrGetOrCreate(&mgr, {0, 0});
    const HHandle geoset = HandleCreate(new CTestObject(&alive), "HGrGeoset", 0, nullptr, nullptr);
    const HHandle material = HandleCreate(new CTestObject(&alive), "HGrMaterial", 0, nullptr, nullptr);
    const HHandle light = HandleCreate(new CTestObject(&alive), "HGrTexture", 0, nullptr, nullptr);
    // The setters look at this flag at the time of the call and record it per handle, so it has to
    // be set first.
    chunk->m_flags |= CHUNK_FLAG_DETAILED;
    ChunkSetGeoset(chunk, geoset);
    ChunkSetMaterial(chunk, material);
    ChunkSetLightMap(chunk, light);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_GEOSET_DETAILED));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED));
    // A different handle to the same object: the chunk took a duplicate.
    EXPECT_NE(chunk->m_newGeoset, geoset);
    EXPECT_EQ(HandleGet(chunk->m_newGeoset, 0), HandleGet(geoset, 0));
    // The caller's handles are its own: closing them keeps the chunk's.
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(light);
    EXPECT_EQ(alive, 3);
    chunk->m_flags &= ~CHUNK_FLAG_DETAILED;
    // The count goes to 4 with this object and back to 3 when the setter closes the chunk's
    // earlier geoset handle, the last one to that object.
    const HHandle plain = HandleCreate(new CTestObject(&alive), "HGrGeoset", 0, nullptr, nullptr);
    ChunkSetGeoset(chunk, plain);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_GEOSET_DETAILED));
    EXPECT_EQ(alive, 3); // the first geoset went with its duplicate
    HandleClose(plain);
    ChunkMgrRelease(&mgr, {0, 0});
    EXPECT_EQ(alive, 0);
    ChunkMgrDestroy(&mgr);
}

TEST(TrnChunkMgr, IteratorWalksTheRectRowByRow) {
    CChunkMgr mgr;
    ChunkMgrInit(&mgr, {128, 96});
    // Given as x0, y0, x1, y1 with the ends exclusive: columns 1 and 2 of rows 1 and 2, in a grid
    // of 4 x 3.
    const uint32_t rect[4] = {1, 1, 3, 3};
    std::vector<std::pair<uint32_t, uint32_t>> visited;
    TrnChunkIter iter;
    for (ChunkMgrIterInit(&mgr, rect, &iter); !iter.Done(); iter.Next()) {
        // The slots lie row by row, and 4 is the grid's width in chunks.
        EXPECT_EQ(iter.slot, mgr.m_grid + iter.y * 4 + iter.x);
        visited.emplace_back(iter.x, iter.y);
    }
    EXPECT_EQ(visited, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    ChunkMgrDestroy(&mgr);
}

TEST(TrnChunkMgrDeathTest, PreconditionsHold) {
    CChunkMgr mgr;
    ChunkMgrInit(&mgr, {64, 32});
    // The grid is 2 x 1, so these are the first column and the first row outside it. A death test
    // runs its statement in a child process, which leaves mgr usable here.
    EXPECT_DEATH(ChunkMgrGet(&mgr, {2, 0}), "coord.x < m_gridDims.x");
    EXPECT_DEATH(ChunkMgrGet(&mgr, {0, 1}), "coord.y < m_gridDims.y");
    EXPECT_DEATH(ChunkMgrRelease(&mgr, {1, 0}), "chunk");
    TrnChunkIter iter;
    const uint32_t wide[4] = {0, 0, 3, 1};
    EXPECT_DEATH(ChunkMgrIterInit(&mgr, wide, &iter), "rect.x1 <= m_mgr->m_gridDims.x");
    // Gives a pointer to a released record, which the manager still owns until it is destroyed.
    CChunk* const chunk = ChunkMgrGetOrCreate(&mgr, {1, 0});
    ChunkMgrRelease(&mgr, {1, 0});
    EXPECT_DEATH(ChunkSetCoord(chunk, {0, 0}, {}), "!chunk->FlagTest\\(CHUNK_FLAG_DESTROYED\\)");
    EXPECT_DEATH(ChunkSetGeoset(chunk, nullptr), "!chunk->FlagTest\\(CHUNK_FLAG_DESTROYED\\)");
    ChunkMgrDestroy(&mgr);
}

TEST(TrnSplitPool, NodesComeFromSharedBlocksFreedWithTheLastList) {
    TrnSplitList lists[2] = {};
    TrnSplitPoolAddLists(2);
    // Even numbers go to the first list and odd ones to the second, 20 nodes each. The 40 nodes
    // need two blocks, so both lists draw on the same ones.
    for (uint32_t i = 0; i < 40; ++i)
        TrnSplitListPush(&lists[i % 2], i);
    EXPECT_EQ(lists[0].count, 20u);
    EXPECT_EQ(TrnSplitPoolGetBlocks(), 2u);
    TrnSplitListClear(&lists[0]);
    for (uint32_t i = 0; i < 20; ++i)
        TrnSplitListPush(&lists[1], i);
    EXPECT_EQ(TrnSplitPoolGetBlocks(), 2u); // the cleared nodes served again
    TrnSplitListRelease(&lists[0]);
    EXPECT_EQ(TrnSplitPoolGetBlocks(), 2u);
    // This list still holds 40 nodes; releasing the last registered list frees the blocks
    // regardless.
    TrnSplitListRelease(&lists[1]);
    EXPECT_EQ(TrnSplitPoolGetBlocks(), 0u);
}

TEST(TrnScratch, StacksAreTakenAndGivenBack) {
    TrnScratchAlloc(3);
    memset(TrnScratchGet(3), 1, TRN_SCRATCH_BYTES);
    TrnScratchFree(3);
    // A second take succeeds only if the free has emptied the slot, as taking a held stack
    // asserts. The memset before it touches the whole promised size.
    TrnScratchAlloc(3);
    TrnScratchFree(3);
}

TEST(TrnScratchDeathTest, AStackIsTakenOnce) {
    EXPECT_DEATH(
        {
            TrnScratchAlloc(1);
            TrnScratchAlloc(1);
        },
        "!s_stack\\[index\\]");
    // Four stacks exist, so index 3, used above, is the last.
    EXPECT_DEATH(TrnScratchAlloc(4), "index < arrsize\\(s_stack\\)");
    EXPECT_DEATH(TrnScratchGet(0), "s_stack\\[index\\]");
}

} // namespace
