// The terrain's task queues: generations oldest first, queues in order
// inside a generation, first in first out inside a queue.

#include "engine/map/terrain/trntask.h"

#include "tests/support/testmem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kQueueNames[TASKS] = {"build", "predecimate", "decimate", "light", "texture"};

// A task as the scheduler would see it run: "queue x generation".
std::string Describe(const CTaskMgr& mgr) {
    const ITerrain::Task* const task = TrnTaskGetActive(&mgr);
    std::string text = kQueueNames[mgr.m_activeTask];
    switch (mgr.m_activeTask) {
    case TASK_BUILD:
        text += " " + std::to_string(static_cast<const ITerrain::BuildTask*>(task)->x);
        break;
    case TASK_PREDECIMATE:
        text += " " + std::to_string(static_cast<const ITerrain::PredecimateTask*>(task)->x);
        break;
    case TASK_LIGHT:
        text += " " + std::to_string(static_cast<const ITerrain::LightTask*>(task)->x);
        break;
    case TASK_TEXTURE:
        text += " " + std::to_string(static_cast<const ITerrain::TextureTask*>(task)->x);
        break;
    default:
        break;
    }
    return text + " g" + std::to_string(task->generation);
}

// Runs every task to its end, as the scheduler does, in the order it would.
std::vector<std::string> RunAll(CTaskMgr* mgr) {
    std::vector<std::string> order;
    while (mgr->taskCount) {
        const uint32_t generation = TrnTaskGetGeneration(mgr);
        EXPECT_NE(mgr->m_activeTask, (uint32_t)TASK_NONE);
        EXPECT_EQ(TrnTaskGetActive(mgr)->generation, generation);
        order.push_back(Describe(*mgr));
        TrnTaskRemoveHead(mgr, mgr->m_activeTask);
    }
    return order;
}

class TrnTaskTest : public testing::Test {
protected:
    TrnTaskTest() { TrnTaskInit(&m_mgr); }
    ~TrnTaskTest() override { TrnTaskDestroy(&m_mgr); }

    void Add(uint32_t type, uint32_t generation, uint32_t x) { TrnTaskAdd(&m_mgr, type, generation, {x, 0}); }

    CTaskMgr m_mgr;
};

struct OrderCase {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> tasks; // queue and generation, x their index
    std::vector<std::string> order;
};

TEST_F(TrnTaskTest, OldestGenerationFirstThenQueueOrderThenArrival) {
    const OrderCase kCases[] = {
        {"one generation: every predecimate task before any light task",
         {{TASK_LIGHT, 3}, {TASK_PREDECIMATE, 3}, {TASK_LIGHT, 3}, {TASK_PREDECIMATE, 3}},
         {"predecimate 1 g3", "predecimate 3 g3", "light 0 g3", "light 2 g3"}},
        {"an older texture task before a newer build task",
         {{TASK_BUILD, 7}, {TASK_TEXTURE, 5}},
         {"texture 1 g5", "build 0 g7"}},
        {"generations across the queues",
         {{TASK_TEXTURE, 2}, {TASK_DECIMATE, 2}, {TASK_BUILD, 2}, {TASK_BUILD, 4}, {TASK_TEXTURE, 4}},
         {"build 2 g2", "decimate g2", "texture 0 g2", "build 3 g4", "texture 4 g4"}},
        {"a queue's later generation waits behind the other queues' older work",
         {{TASK_LIGHT, 1}, {TASK_LIGHT, 2}, {TASK_TEXTURE, 1}, {TASK_TEXTURE, 2}},
         {"light 0 g1", "texture 2 g1", "light 1 g2", "texture 3 g2"}},
    };
    for (const OrderCase& c : kCases) {
        for (uint32_t i = 0; i < c.tasks.size(); ++i) {
            if (c.tasks[i].first == TASK_DECIMATE)
                TrnTaskAddDecimate(&m_mgr, TASK_DECIMATE, c.tasks[i].second);
            else
                Add(c.tasks[i].first, c.tasks[i].second, i);
        }
        EXPECT_EQ(m_mgr.taskCount, c.tasks.size()) << c.name;
        EXPECT_EQ(RunAll(&m_mgr), c.order) << c.name;
        // The last removal leaves the manager idle.
        EXPECT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_NONE) << c.name;
        EXPECT_EQ(m_mgr.generation, 0u) << c.name;
        EXPECT_EQ(TrnTaskGetGeneration(&m_mgr), 0u) << c.name;
    }
}

TEST_F(TrnTaskTest, NewRecordsStartAtPhaseZeroAtTheQueuesTail) {
    Add(TASK_TEXTURE, 1, 4);
    TrnTaskAdd(&m_mgr, TASK_BUILD, 1, {2, 9});
    EXPECT_EQ(TrnTaskGetGeneration(&m_mgr), 1u);
    ITerrain::BuildTask* const build = static_cast<ITerrain::BuildTask*>(TrnTaskGetActive(&m_mgr));
    EXPECT_EQ(build->x, 2u);
    EXPECT_EQ(build->y, 9u);
    EXPECT_EQ(build->phase, 0u);
    // A task with phases keeps its queue active until it is removed.
    build->phase = 1;
    Add(TASK_BUILD, 1, 5);
    EXPECT_EQ(TrnTaskGetGeneration(&m_mgr), 1u);
    EXPECT_EQ(TrnTaskGetActive(&m_mgr), build);
    EXPECT_EQ(m_mgr.queues[TASK_BUILD].count, 2u);
    EXPECT_EQ(m_mgr.queues[TASK_BUILD].headGeneration, 1u);
    TrnTaskRemoveHead(&m_mgr, TASK_BUILD);
    EXPECT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_BUILD);
    TrnTaskRemoveHead(&m_mgr, TASK_BUILD);
    ASSERT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_TEXTURE);
    const ITerrain::TextureTask* const texture =
        static_cast<ITerrain::TextureTask*>(TrnTaskGetActive(&m_mgr));
    EXPECT_EQ(texture->phase, 0u);
    EXPECT_EQ(texture->progress, 0u);
    EXPECT_EQ(m_mgr.queues[TASK_BUILD].headGeneration, 0u);
}

// Work added to an earlier queue of the current generation waits until the
// later queues hold none of that generation.
TEST_F(TrnTaskTest, AnEarlierQueueIsTakenUpAgainOnlyAfterTheLaterOnes) {
    Add(TASK_LIGHT, 1, 0);
    Add(TASK_LIGHT, 1, 1);
    Add(TASK_TEXTURE, 1, 2);
    EXPECT_EQ(TrnTaskGetGeneration(&m_mgr), 1u);
    EXPECT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_LIGHT);
    Add(TASK_BUILD, 1, 3);
    Add(TASK_PREDECIMATE, 1, 4);
    EXPECT_EQ(RunAll(&m_mgr), (std::vector<std::string>{"light 0 g1", "light 1 g1", "texture 2 g1",
                                                        "build 3 g1", "predecimate 4 g1"}));
}

TEST_F(TrnTaskTest, RemovingAChunksTasks) {
    TrnTaskAdd(&m_mgr, TASK_LIGHT, 1, {1, 1});
    TrnTaskAdd(&m_mgr, TASK_TEXTURE, 1, {1, 1});
    TrnTaskAdd(&m_mgr, TASK_TEXTURE, 2, {2, 1});
    TrnTaskAdd(&m_mgr, TASK_TEXTURE, 2, {1, 1});
    TrnTaskAdd(&m_mgr, TASK_TEXTURE, 3, {1, 2});
    EXPECT_EQ(TrnTaskGetGeneration(&m_mgr), 1u);
    EXPECT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_LIGHT);
    // From a queue that is not active: the active one stays.
    TrnTaskRemoveChunk(&m_mgr, TASK_TEXTURE, {1, 1});
    EXPECT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_LIGHT);
    EXPECT_EQ(m_mgr.generation, 1u);
    EXPECT_EQ(m_mgr.taskCount, 3u);
    EXPECT_EQ(m_mgr.queues[TASK_TEXTURE].count, 2u);
    EXPECT_EQ(m_mgr.queues[TASK_TEXTURE].headGeneration, 2u);
    // From the active one: emptied, the oldest generation left takes over.
    TrnTaskRemoveChunk(&m_mgr, TASK_LIGHT, {1, 1});
    EXPECT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_TEXTURE);
    EXPECT_EQ(m_mgr.generation, 2u);
    TrnTaskRemoveChunk(&m_mgr, TASK_TEXTURE, {2, 1});
    EXPECT_EQ(m_mgr.generation, 3u);
    TrnTaskRemoveChunk(&m_mgr, TASK_TEXTURE, {1, 2});
    EXPECT_EQ(m_mgr.m_activeTask, (uint32_t)TASK_NONE);
    EXPECT_EQ(m_mgr.generation, 0u);
    EXPECT_EQ(m_mgr.taskCount, 0u);
    // Removing from an empty queue does nothing.
    TrnTaskRemoveHead(&m_mgr, TASK_BUILD);
    TrnTaskRemoveChunk(&m_mgr, TASK_BUILD, {0, 0});
    EXPECT_EQ(m_mgr.taskCount, 0u);
}

// Records come back to their pools: a manager that has held as many tasks
// before asks the heap for nothing; destroying it drops what is queued. The
// pools' blocks carry their record type's name.
TEST_F(TrnTaskTest, RecordsAreReusedFromTheirPools) {
    {
        CTestMemCount count;
        for (uint32_t i = 0; i < 50; ++i) {
            Add(i % 2 ? TASK_BUILD : TASK_TEXTURE, i / 10, i);
            TrnTaskAddDecimate(&m_mgr, TASK_DECIMATE, i / 10);
        }
        EXPECT_GT(count.RequestsFrom("ITerrain::BuildTask"), 0u);
        EXPECT_GT(count.RequestsFrom("ITerrain::DecimateTask"), 0u);
    }
    RunAll(&m_mgr);
    {
        CTestMemCount count;
        for (uint32_t i = 0; i < 50; ++i) {
            Add(i % 2 ? TASK_BUILD : TASK_TEXTURE, 10 + i / 10, i);
            TrnTaskAddDecimate(&m_mgr, TASK_DECIMATE, 10 + i / 10);
        }
        EXPECT_EQ(RunAll(&m_mgr).size(), 100u);
        EXPECT_EQ(count.RequestsFrom("Task"), 0u);
    }
    Add(TASK_LIGHT, 1, 0);
    Add(TASK_PREDECIMATE, 1, 0);
    TrnTaskDestroy(&m_mgr);
    EXPECT_EQ(m_mgr.taskCount, 0u);
    EXPECT_EQ(m_mgr.queues[TASK_LIGHT].m_queue.Head(), nullptr);
    TrnTaskInit(&m_mgr);
}

TEST(TrnTaskDeathTest, TaskTypesAreChecked) {
    CTaskMgr mgr;
    TrnTaskInit(&mgr);
    EXPECT_DEATH(TrnTaskAdd(&mgr, TASK_DECIMATE, 1, {0, 0}), "No valid case for switch variable 'taskType'");
    EXPECT_DEATH(TrnTaskAdd(&mgr, TASKS, 1, {0, 0}), "No valid case for switch variable 'taskType'");
    EXPECT_DEATH(TrnTaskAddDecimate(&mgr, TASK_LIGHT, 1), "taskType == TASK_DECIMATE");
    EXPECT_DEATH(TrnTaskRemoveHead(&mgr, TASKS), "No valid case for switch variable 'taskType'");
    TrnTaskDestroy(&mgr);
}

} // namespace
