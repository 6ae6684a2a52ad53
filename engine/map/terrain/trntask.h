// The terrain's task queues: every piece of background work on a terrain is
// a task waiting in one of five queues, one per kind of work. Each task
// carries the generation that the update state had when it was queued; the
// manager works through every task of the oldest generation before any of a
// later one, and inside one generation through the queues in index order.
// The scheduler of the update code runs the tasks; it reads the head record
// of the active queue directly and moves its phase on in place.
#pragma once

#include "base/rtl/core/list.h"
#include "base/rtl/core/pool.h"
#include "engine/map/terrain/trn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    TASK_BUILD = 0,
    TASK_PREDECIMATE = 1,
    TASK_DECIMATE = 2,
    TASK_LIGHT = 3,
    TASK_TEXTURE = 4,
    TASKS = 5,
    TASK_NONE = 5, // no queue
};

namespace ITerrain {

// What every record begins with: its generation and its queue link.
struct Task {
    uint32_t generation;
    TLink m_link;
};

struct BuildTask : Task {
    uint32_t x;
    uint32_t y;
    uint32_t phase; // 0, 1
};

struct PredecimateTask : Task {
    uint32_t x;
    uint32_t y;
};

// Works on the update state's lists, not on one chunk.
struct DecimateTask : Task {
    uint32_t phase; // 0 to 2
};

struct LightTask : Task {
    uint32_t x;
    uint32_t y;
};

struct TextureTask : Task {
    uint32_t x;
    uint32_t y;
    uint32_t phase;    // 0 to 5
    uint32_t progress; // the texture phases' own word
};

} // namespace ITerrain

struct TrnTaskQueue {
    TList<ITerrain::Task> m_queue = TList<ITerrain::Task>(offsetof(ITerrain::Task, m_link));
    uint32_t count;
    uint32_t headGeneration; // of the first task; 0 when empty
};

// Pools of the records, one per type.
enum : uint32_t {
    TASK_POOL_BUILD = 0,
    TASK_POOL_DECIMATE = 1,
    TASK_POOL_LIGHT = 2,
    TASK_POOL_PREDECIMATE = 3,
    TASK_POOL_TEXTURE = 4,
};

struct CTaskMgr {
    TrnTaskQueue queues[TASKS];
    CPool pools[TASKS];
    uint32_t generation;   // of the task being worked on; 0 when idle
    uint32_t m_activeTask; // the queue being worked on, TASK_NONE when none
    uint32_t taskCount;    // in all queues together
};

void TrnTaskInit(CTaskMgr* mgr);
// Drops every queued task and frees the pools.
void TrnTaskDestroy(CTaskMgr* mgr);
// A chunk task: build, predecimate, light or texture, phase 0.
void TrnTaskAdd(CTaskMgr* mgr, uint32_t taskType, uint32_t generation, const TrnDims& coord);
void TrnTaskAddDecimate(CTaskMgr* mgr, uint32_t taskType, uint32_t generation);
// The generation being worked on, a queue being chosen first when tasks wait
// and none is active.
uint32_t TrnTaskGetGeneration(CTaskMgr* mgr);
// Removes the head task of the queue: the scheduler's when a task is done,
// and chunk release's for a task that stands between its phases.
void TrnTaskRemoveHead(CTaskMgr* mgr, uint32_t taskType);
// Removes every task of the queue for the chunk.
void TrnTaskRemoveChunk(CTaskMgr* mgr, uint32_t taskType, const TrnDims& coord);
// The head record of the active queue, null when none is active.
ITerrain::Task* TrnTaskGetActive(const CTaskMgr* mgr);
