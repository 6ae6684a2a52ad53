// The terrain's update: camera tracking, the active rect, the frame
// allowance, and chunks built, triangulated and installed into the graphics
// layer a whole generation at a time.

#include "engine/map/terrain/trnobj.h"

#include "engine/gr/grgeoset.h"
#include "tests/support/testlog.h"
#include "tests/support/testmem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float CHUNK_UNITS = 3072.0f;

class TrnUpdateTest : public ::testing::Test {
protected:
    // A terrain of chunks x chunks chunks, its rect's top-left at (0, side).
    void Make(uint32_t chunks) {
        const float side = CHUNK_UNITS * (float)chunks;
        m_terrain = TrnCreate({0.0f, 0.0f, side, side}, 0);
        m_side = side;
    }
    void TearDown() override {
        if (m_terrain)
            TrnDestroy(m_terrain);
        TrnSetDetailFactor(1);
    }

    // The eye over chunk column col, row row, at (fx, fy) of the chunk.
    void Eye(float col, float row, float out[3]) const {
        out[0] = col * CHUNK_UNITS;
        out[1] = m_side - row * CHUNK_UNITS;
        out[2] = -500.0f;
    }
    void Frame(float col, float row, int32_t runTasks = 1) {
        float eye[3];
        Eye(col, row, eye);
        TrnUpdate(m_terrain, eye, eye, runTasks);
    }
    // Frames at rest until the queues run empty; the frame count.
    uint32_t Settle(float col, float row) {
        uint32_t frames = 0;
        do {
            Frame(col, row);
            ++frames;
        } while (m_terrain->tasks.taskCount && frames < 1000);
        return frames;
    }
    const CUpdateState& Update() const { return m_terrain->update; }
    CChunk* Chunk(uint32_t x, uint32_t y) const { return ChunkMgrGet(&m_terrain->chunkMgr, {x, y}); }
    uint32_t Queued(uint32_t type) const { return m_terrain->tasks.queues[type].count; }

    uint32_t CountRect(bool withModel) const {
        const uint32_t* const rect = Update().m_activeRect;
        uint32_t count = 0;
        for (uint32_t y = rect[1]; y < rect[3]; ++y)
            for (uint32_t x = rect[0]; x < rect[2]; ++x) {
                const CChunk* const chunk = Chunk(x, y);
                count += chunk && (!withModel || chunk->m_model);
            }
        return count;
    }

    CTerrain* m_terrain = nullptr;
    float m_side = 0.0f;
};

TEST_F(TrnUpdateTest, ACameraAtRestQueuesNothingOnceItsChunksAreDone) {
    Make(24);
    Settle(12.25f, 12.25f);
    const uint32_t* const rect = Update().m_activeRect;
    EXPECT_EQ(4u, rect[0]);
    EXPECT_EQ(4u, rect[1]);
    EXPECT_EQ(21u, rect[2]);
    EXPECT_EQ(21u, rect[3]);
    EXPECT_EQ(0u, Update().m_generation);
    EXPECT_EQ(17u * 17u, CountRect(true));
    // Moving within the half-chunk cell makes no generation and no task.
    for (uint32_t frame = 0; frame < 10; ++frame) {
        Frame(12.25f + 0.01f * (float)frame, 12.25f);
        EXPECT_EQ(0u, m_terrain->tasks.taskCount);
        EXPECT_EQ(0u, Update().m_generation);
    }
}

// The camera is the game's: far off the terrain, or at no number at all,
// it keeps no chunk, and back over the terrain it has its chunks again.
TEST_F(TrnUpdateTest, ACameraAnywhereKeepsNoChunksUntilItComesBack) {
    Make(8);
    Settle(4.25f, 3.25f);
    const uint32_t settled = CountRect(true);
    ASSERT_EQ(8u * 8u, settled);
    const float eyes[][3] = {
        {1.0e10f, 0.0f, 0.0f}, {-1.0e12f, 1.0e12f, 0.0f}, {INFINITY, 0.0f, 0.0f}, {NAN, NAN, NAN}};
    for (const float* eye : eyes) {
        SCOPED_TRACE(testing::Message() << eye[0] << ", " << eye[1]);
        TrnUpdate(m_terrain, eye, eye, 1);
        const uint32_t* const rect = Update().m_activeRect;
        EXPECT_TRUE(rect[0] >= rect[2] || rect[1] >= rect[3]);
        Settle(4.25f, 3.25f);
        EXPECT_EQ(settled, CountRect(true));
    }
}

TEST_F(TrnUpdateTest, MovingOneChunkEastSwapsOneColumn) {
    Make(24);
    Settle(12.25f, 12.25f);
    Frame(13.25f, 12.25f, 0);
    const uint32_t* const rect = Update().m_activeRect;
    EXPECT_EQ(5u, rect[0]);
    EXPECT_EQ(22u, rect[2]);
    for (uint32_t y = 4; y < 21; ++y) {
        EXPECT_EQ(nullptr, Chunk(4, y));
        ASSERT_NE(nullptr, Chunk(21, y));
        EXPECT_FALSE(Chunk(21, y)->FlagTest(CHUNK_FLAG_BUILT));
    }
    EXPECT_EQ(17u, Queued(TASK_BUILD));
    EXPECT_EQ(17u, Queued(TASK_PREDECIMATE));
    EXPECT_EQ(17u, Queued(TASK_TEXTURE));
    EXPECT_EQ(1u, Queued(TASK_DECIMATE));
    EXPECT_EQ(0u, Queued(TASK_LIGHT));
    EXPECT_EQ(1u, Update().m_generation);
}

TEST_F(TrnUpdateTest, AJumpGetsEverythingDoneInOneFrame) {
    Make(32);
    Settle(8.25f, 8.25f);
    Frame(22.25f, 22.25f);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
    EXPECT_EQ(17u * 17u, CountRect(true));
    EXPECT_EQ(3u, Update().m_boost);
}

TEST_F(TrnUpdateTest, AnIdleFrameKeepsTheLargerBoostForTheNext) {
    Make(32);
    Settle(8.25f, 8.25f);
    Frame(22.25f, 22.25f, 0);
    EXPECT_EQ(5000u, Update().m_boost);
    EXPECT_NE(0u, m_terrain->tasks.taskCount);
    // The eye rests: 3 of its own, the jump's 5000 kept.
    Frame(22.25f, 22.25f, 1);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
    EXPECT_EQ(3u, Update().m_boost);
}

TEST_F(TrnUpdateTest, APausedSchedulerStillFinishesAChunkForAQuery) {
    Make(24);
    EXPECT_EQ(UPDATE_FLAG_DISABLED, TrnSetUpdating(m_terrain, 0) & UPDATE_FLAG_DISABLED);
    Frame(12.25f, 12.25f);
    const uint32_t queued = m_terrain->tasks.taskCount;
    EXPECT_NE(0u, queued);
    Frame(12.25f, 12.25f);
    EXPECT_EQ(queued, m_terrain->tasks.taskCount);
    CChunk* const chunk = Chunk(12, 12);
    ASSERT_NE(nullptr, chunk);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED));
    TrnUpdateFinishChunk(&m_terrain->update, m_terrain, chunk, 3);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED));
    EXPECT_TRUE(Update().flags & UPDATE_FLAG_DISABLED);
    EXPECT_EQ(0u, TrnSetUpdating(m_terrain, 1) & UPDATE_FLAG_DISABLED);
}

TEST_F(TrnUpdateTest, FinishingAChunkThatNoTaskTriangulatesEnds) {
    Make(24);
    Settle(12.25f, 12.25f);
    CChunk* const chunk = Chunk(12, 12);
    chunk->m_flags |= CHUNK_FLAG_UNTRIANGULATED;
    TrnUpdateFinishChunk(&m_terrain->update, m_terrain, chunk, 3);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
}

// Chunks leave the rect only once the decimate task is done. Passes too
// small for any list entry end the loop with a log line and leave the task
// and its lists for the scheduler, which finishes them in later frames;
// passes that fit an entry each finish the task at once.
TEST_F(TrnUpdateTest, DecimationThatCannotProgressEndsLoggedWithItsListsKept) {
    Make(24);
    Settle(12.25f, 12.25f);
    Frame(13.25f, 12.25f, 0);
    CUpdateState* const update = &m_terrain->update;
    uint32_t passes = 0;
    while (m_terrain->tasks.m_activeTask != TASK_DECIMATE && ++passes < 1000)
        TrnUpdateRunTasks(update, m_terrain, 1);
    ASSERT_EQ(TASK_DECIMATE, m_terrain->tasks.m_activeTask);
    // Midway through the triangulation, every entry still to come costing
    // at least 200 units.
    const uint32_t triangulated = update->m_decimateIndex[2];
    const uint32_t listed = update->m_triangulateList.Count();
    ASSERT_LT(triangulated, listed);
    const uint32_t modeling = update->m_modelingList.Count();
    const uint32_t installs = update->m_installList.Count();
    const uint32_t edges = update->m_edgeRecords.Count();

    CTestLogCapture log;
    TrnUpdateCompleteDecimate(update, m_terrain, 199);
    const std::vector<std::pair<int, std::string>> stuck = {{1, "Terrain: decimation made no progress"}};
    EXPECT_EQ(stuck, log.TakeLines());
    EXPECT_EQ(TASK_DECIMATE, m_terrain->tasks.m_activeTask);
    EXPECT_EQ(triangulated, update->m_decimateIndex[2]);
    EXPECT_EQ(listed, update->m_triangulateList.Count());
    EXPECT_EQ(modeling, update->m_modelingList.Count());
    EXPECT_EQ(installs, update->m_installList.Count());
    EXPECT_EQ(edges, update->m_edgeRecords.Count());

    TrnUpdateCompleteDecimate(update, m_terrain, 1000);
    EXPECT_TRUE(log.TakeLines().empty());
    EXPECT_NE(TASK_DECIMATE, m_terrain->tasks.m_activeTask);
    EXPECT_EQ(0u, update->m_triangulateList.Count());
    EXPECT_EQ(0u, update->m_modelingList.Count());
    EXPECT_EQ(0u, update->m_edgeRecords.Count());
    Settle(13.25f, 12.25f);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
    EXPECT_EQ(0u, Update().m_generation);
    EXPECT_EQ(17u * 17u, CountRect(true));
}

TEST_F(TrnUpdateTest, RebuildingARectRequeuesItAndRetexturesTheTwoColumnsEast) {
    Make(24);
    Settle(12.25f, 12.25f);
    const uint32_t rect[4] = {10, 10, 12, 11};
    TrnUpdateRebuildRect(&m_terrain->update, m_terrain, rect, 1);
    EXPECT_EQ(1u, Update().m_generation);
    // The rect's two chunks are built again; the two beyond it (not
    // detailed) only textured again.
    EXPECT_EQ(2u, Queued(TASK_BUILD));
    EXPECT_EQ(1u, Queued(TASK_DECIMATE));
    EXPECT_EQ(4u, Queued(TASK_TEXTURE));
    EXPECT_TRUE(Chunk(12, 10)->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));
    EXPECT_TRUE(Chunk(13, 10)->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));
    EXPECT_FALSE(Chunk(14, 10)->FlagTest(CHUNK_FLAG_TEXTURE_QUEUED));

    const uint32_t refresh[4] = {4, 4, 6, 5};
    TrnUpdateRefreshRect(&m_terrain->update, m_terrain, refresh, 2);
    EXPECT_EQ(2u, Update().m_generation);
    EXPECT_EQ(2u, Queued(TASK_LIGHT));
    EXPECT_EQ(6u, Queued(TASK_TEXTURE));
    Settle(12.25f, 12.25f);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
    EXPECT_EQ(0u, Update().m_generation);
}

TEST_F(TrnUpdateTest, DetailFactorTwoReachesTwelveChunksNotSixteen) {
    Make(32);
    TrnSetDetailFactor(2);
    Frame(16.25f, 16.25f, 0);
    const uint32_t* const rect = Update().m_activeRect;
    EXPECT_EQ(25u, rect[2] - rect[0]);
    EXPECT_EQ(25u, rect[3] - rect[1]);
}

TEST_F(TrnUpdateTest, AGenerationShowsUpInOneFrame) {
    Make(24);
    Settle(12.25f, 12.25f);
    // Walking east at 1000 units a frame brings in column 21; at the normal
    // allowance its chunks take many frames, yet no frame shows some of
    // them and not the others.
    float col = 12.25f;
    uint32_t frames = 0;
    do {
        col = col + 1000.0f / CHUNK_UNITS < 13.25f ? col + 1000.0f / CHUNK_UNITS : 13.25f;
        Frame(col, 12.25f);
        uint32_t shown = 0;
        for (uint32_t y = 4; y < 21; ++y)
            shown += Chunk(21, y) && Chunk(21, y)->m_model;
        EXPECT_TRUE(shown == 0 || shown == 17) << shown << " in frame " << frames;
    } while (m_terrain->tasks.taskCount && ++frames < 1000);
    EXPECT_GT(frames, 5u);
    EXPECT_EQ(17u * 17u, CountRect(true));
}

TEST_F(TrnUpdateTest, InstalledGeosetsCarryTheirIndexLists) {
    Make(24);
    Frame(12.25f, 12.25f, 0);
    Chunk(12, 12)->m_flags |= CHUNK_FLAG_DETAILED;
    Settle(12.25f, 12.25f);
    // The camera's chunk is detailed; one eight chunks west is at texture
    // level 3 and carries the index list of its level of detail.
    const struct {
        uint32_t x, y, vertices;
    } cases[] = {{12, 12, TRN_DETAIL_VERTICES}, {4, 12, TRN_CHUNK_VERTICES}};
    for (const auto& c : cases) {
        const CChunk* const chunk = Chunk(c.x, c.y);
        ASSERT_NE(nullptr, chunk->m_geoset);
        uint32_t vertices = 0;
        uint32_t indices = 0;
        GrGeosetGetCounts((HGrGeoset)chunk->m_geoset, &vertices, &indices);
        EXPECT_EQ(c.vertices, vertices);
        EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_DETAILED) ? TRN_DETAIL_INDICES : 3 * chunk->m_triCount, indices);
        EXPECT_EQ(nullptr, chunk->m_indexBuffer.indices);
    }
    EXPECT_TRUE(Chunk(12, 12)->FlagTest(CHUNK_FLAG_MODEL_DETAILED));
    EXPECT_FALSE(Chunk(4, 12)->FlagTest(CHUNK_FLAG_DETAILED));
    EXPECT_GE(Chunk(4, 12)->m_triCount, 2u);
    EXPECT_LT(Chunk(4, 12)->m_triCount, 2048u);
}

TEST_F(TrnUpdateTest, RenderListsTheInstalledModelsOnly) {
    Make(24);
    TArray<HGrModel> models;
    Frame(12.25f, 12.25f, 0);
    TrnRender(m_terrain, 0, &models);
    EXPECT_EQ(0u, models.Count());
    Settle(12.25f, 12.25f);
    TrnRender(m_terrain, 0, &models);
    EXPECT_EQ(17u * 17u, models.Count());
    EXPECT_EQ((HGrModel)Chunk(4, 4)->m_model, models[0]);
}

TEST_F(TrnUpdateTest, FramesAtRestAllocateNothing) {
    Make(24);
    Settle(12.25f, 12.25f);
    TArray<HGrModel> models;
    TrnRender(m_terrain, 0, &models);
    CTestMemCount count;
    for (uint32_t frame = 0; frame < 20; ++frame) {
        Frame(12.25f + 0.01f * (float)frame, 12.25f);
        models.Clear();
        TrnRender(m_terrain, 0, &models);
    }
    EXPECT_EQ(0u, count.Requests());
}

TEST_F(TrnUpdateTest, BudgetsSetTheFrameAllowance) {
    Make(24);
    const uint32_t allowance[] = {3000, 5000, 5000000};
    for (uint32_t budget = 0; budget < MAP_TERRAIN_BUDGETS; ++budget) {
        TrnSetBudget(m_terrain, budget);
        EXPECT_EQ(allowance[budget], Update().m_budget);
    }
    // The largest budget finishes the first generation in one frame.
    Frame(12.25f, 12.25f);
    EXPECT_EQ(0u, m_terrain->tasks.taskCount);
}

} // namespace
