// The terrain's task queues. Records come from one fixed-size pool per type,
// so queueing and removing allocate only when a pool needs a new block.

#include "engine/map/terrain/trntask.h"

#include "base/os/core/err.h"

#include <new>

namespace {

// One row per task type: the pool its records come from and the record size that pool is asked
// for.
struct ITaskType {
    uint32_t pool;
    size_t bytes;
    const char* name; // tags the pool's blocks
};

// Indexed directly by task type, so the rows must stand in the order of the TASK_ values.
const ITaskType s_taskTypes[TASKS] = {
    {TASK_POOL_BUILD, sizeof(ITerrain::BuildTask), "ITerrain::BuildTask"},
    {TASK_POOL_PREDECIMATE, sizeof(ITerrain::PredecimateTask), "ITerrain::PredecimateTask"},
    {TASK_POOL_DECIMATE, sizeof(ITerrain::DecimateTask), "ITerrain::DecimateTask"},
    {TASK_POOL_LIGHT, sizeof(ITerrain::LightTask), "ITerrain::LightTask"},
    {TASK_POOL_TEXTURE, sizeof(ITerrain::TextureTask), "ITerrain::TextureTask"},
};

// Callers depend on this never returning: TrnTaskAlloc has no return after its switch, and
// TrnTaskAdd would go on with an unset task.
[[noreturn]] void IBadTaskType() {
    ASSERT_SWITCH_DEFAULT(taskType);
}

// The chunk a chunk task works on.
void TrnTaskGetCoord(const ITerrain::Task* task, uint32_t taskType, uint32_t* x, uint32_t* y) {
    // The cast trusts taskType to be the type the record was allocated with. Decimate tasks are
    // queued without a chunk, so they end in the default.
    switch (taskType) {
    case TASK_BUILD:
        *x = static_cast<const ITerrain::BuildTask*>(task)->x;
        *y = static_cast<const ITerrain::BuildTask*>(task)->y;
        return;
    case TASK_PREDECIMATE:
        *x = static_cast<const ITerrain::PredecimateTask*>(task)->x;
        *y = static_cast<const ITerrain::PredecimateTask*>(task)->y;
        return;
    case TASK_LIGHT:
        *x = static_cast<const ITerrain::LightTask*>(task)->x;
        *y = static_cast<const ITerrain::LightTask*>(task)->y;
        return;
    case TASK_TEXTURE:
        *x = static_cast<const ITerrain::TextureTask*>(task)->x;
        *y = static_cast<const ITerrain::TextureTask*>(task)->y;
        return;
    default:
        IBadTaskType();
    }
}

ITerrain::Task* TrnTaskAlloc(CTaskMgr* mgr, uint32_t taskType) {
    const ITaskType& type = s_taskTypes[taskType];
    // The pool hands out raw memory; placement new below builds the record in it. The caller still
    // has to set the generation and link it.
    void* const memory = mgr->pools[type.pool].Alloc(type.bytes, type.name, 0);
    switch (taskType) {
    case TASK_BUILD:
        return new (memory) ITerrain::BuildTask();
    case TASK_PREDECIMATE:
        return new (memory) ITerrain::PredecimateTask();
    case TASK_DECIMATE:
        return new (memory) ITerrain::DecimateTask();
    case TASK_LIGHT:
        return new (memory) ITerrain::LightTask();
    case TASK_TEXTURE:
        return new (memory) ITerrain::TextureTask();
    default:
        IBadTaskType();
    }
}

// Gives an unlinked record back to its pool.
void TrnTaskFree(CTaskMgr* mgr, uint32_t taskType, ITerrain::Task* task) {
    if (taskType >= TASKS)
        IBadTaskType();
    // Placement new built the record, so its destructor is called by hand, before the pool takes
    // the memory back.
    task->~Task();
    mgr->pools[s_taskTypes[taskType].pool].Free(task);
}

// The task's generation must be set before this call. headGeneration mirrors the head's, so only a
// task entering an empty queue changes it: appending generation 3 behind a head of 5 leaves it at
// 5.
void TrnTaskListAppend(TrnTaskQueue* queue, ITerrain::Task* task) {
    if (!queue->m_queue.Head())
        queue->headGeneration = task->generation;
    queue->m_queue.Link(task);
    ++queue->count;
}

// Leaves taskCount and the active queue to the caller. The early return keeps count from wrapping
// below zero.
void TrnTaskUnlink(TrnTaskQueue* queue, ITerrain::Task* task) {
    if (!queue->m_queue.Head())
        return;
    queue->m_queue.Unlink(task);
    --queue->count;
    const ITerrain::Task* const head = queue->m_queue.Head();
    // An empty queue's 0 looks like a real generation 0, so readers test Head() before they trust
    // headGeneration.
    queue->headGeneration = head ? head->generation : 0;
}

// The oldest generation wins, compared as unsigned numbers; on equal ones
// the lower queue.
void TrnTaskSelectBest(CTaskMgr* mgr) {
    uint32_t bestTask = TASK_NONE;
    for (uint32_t type = 0; type < TASKS; ++type) {
        const TrnTaskQueue& queue = mgr->queues[type];
        if (!queue.m_queue.Head())
            continue;
        // The strict comparison is what keeps the lower queue on a tie: with heads at 7, 5 and 5
        // in queues 0 to 2, queue 1 wins and the generation becomes 5.
        if (bestTask == TASK_NONE || queue.headGeneration < mgr->queues[bestTask].headGeneration)
            bestTask = type;
    }
    ASSERT(bestTask != TASK_NONE);
    mgr->m_activeTask = bestTask;
    mgr->generation = mgr->queues[bestTask].headGeneration;
}

// The next queue after the active one with work of the current generation;
// when none has any, the oldest generation left, or idle.
void TrnTaskAdvance(CTaskMgr* mgr) {
    ASSERT(mgr->m_activeTask < TASKS);
    // Lower queues are not looked at here. One that has gained work of this generation meanwhile
    // gets its turn through TrnTaskSelectBest, after the higher queues.
    for (uint32_t type = mgr->m_activeTask + 1; type < TASKS; ++type) {
        const TrnTaskQueue& queue = mgr->queues[type];
        if (queue.m_queue.Head() && queue.headGeneration == mgr->generation) {
            mgr->m_activeTask = type;
            return;
        }
    }
    mgr->m_activeTask = TASK_NONE;
    ASSERT(mgr->m_activeTask <= TASK_NONE);
    // The caller must have lowered taskCount already; otherwise removing the last task would send
    // TrnTaskSelectBest over empty queues and into its assert.
    if (!mgr->taskCount)
        mgr->generation = 0;
    else
        TrnTaskSelectBest(mgr);
}

// After a removal from the active queue: the work of this queue for the
// current generation may be done.
void ITaskCheckAdvance(CTaskMgr* mgr, uint32_t taskType) {
    // A removal from another queue doesn't disturb the current choice.
    if (mgr->m_activeTask != taskType)
        return;
    const TrnTaskQueue& queue = mgr->queues[taskType];
    // With generation 5 active and heads 5, 5, 6 in this queue, the first removal stays here and
    // the second moves on.
    if (!queue.m_queue.Head() || queue.headGeneration != mgr->generation)
        TrnTaskAdvance(mgr);
}

} // namespace

void TrnTaskInit(CTaskMgr* mgr) {
    for (TrnTaskQueue& queue : mgr->queues) {
        // Only the counters are reset, so a queue that still held records would disagree with its
        // count of 0.
        ASSERT(!queue.m_queue.Head());
        queue.count = 0;
        queue.headGeneration = 0;
    }
    mgr->generation = 0;
    mgr->m_activeTask = TASK_NONE;
    mgr->taskCount = 0;
}

void TrnTaskDestroy(CTaskMgr* mgr) {
    for (uint32_t type = 0; type < TASKS; ++type) {
        TrnTaskQueue* const queue = &mgr->queues[type];
        // Every record is unlinked and destroyed before FreeAll releases the pools' memory, so no
        // list is left pointing into it. The active queue isn't advanced on the way; the manager's
        // fields are reset once at the end.
        while (ITerrain::Task* const task = queue->m_queue.Head()) {
            TrnTaskUnlink(queue, task);
            TrnTaskFree(mgr, type, task);
        }
        ASSERTMSG(!queue->m_queue.Head(), "!m_queue.Head()");
    }
    for (CPool& pool : mgr->pools)
        pool.FreeAll();
    mgr->generation = 0;
    mgr->m_activeTask = TASK_NONE;
    mgr->taskCount = 0;
}

// Adding never changes the active queue or generation, so an older task waits until the next
// selection. Duplicates aren't checked: adding a chunk twice queues two records.
void TrnTaskAdd(CTaskMgr* mgr, uint32_t taskType, uint32_t generation, const TrnDims& coord) {
    ITerrain::Task* task;
    switch (taskType) {
    case TASK_BUILD: {
        ITerrain::BuildTask* const build = static_cast<ITerrain::BuildTask*>(TrnTaskAlloc(mgr, taskType));
        build->x = coord.x;
        build->y = coord.y;
        build->phase = 0;
        task = build;
        break;
    }
    case TASK_PREDECIMATE: {
        ITerrain::PredecimateTask* const predecimate =
            static_cast<ITerrain::PredecimateTask*>(TrnTaskAlloc(mgr, taskType));
        predecimate->x = coord.x;
        predecimate->y = coord.y;
        task = predecimate;
        break;
    }
    case TASK_LIGHT: {
        ITerrain::LightTask* const light = static_cast<ITerrain::LightTask*>(TrnTaskAlloc(mgr, taskType));
        light->x = coord.x;
        light->y = coord.y;
        task = light;
        break;
    }
    case TASK_TEXTURE: {
        ITerrain::TextureTask* const texture =
            static_cast<ITerrain::TextureTask*>(TrnTaskAlloc(mgr, taskType));
        texture->x = coord.x;
        texture->y = coord.y;
        texture->phase = 0;
        texture->progress = 0;
        task = texture;
        break;
    }
    default:
        IBadTaskType();
    }
    // Set before linking, because TrnTaskListAppend may copy it into headGeneration.
    task->generation = generation;
    TrnTaskListAppend(&mgr->queues[taskType], task);
    ++mgr->taskCount;
}

void TrnTaskAddDecimate(CTaskMgr* mgr, uint32_t taskType, uint32_t generation) {
    ASSERT(taskType == TASK_DECIMATE);
    ITerrain::DecimateTask* const task = static_cast<ITerrain::DecimateTask*>(TrnTaskAlloc(mgr, taskType));
    task->generation = generation;
    task->phase = 0;
    TrnTaskListAppend(&mgr->queues[taskType], task);
    ++mgr->taskCount;
}

// Selection is put off until here: tasks added to an idle manager become active only with this
// call. With nothing queued it returns 0.
uint32_t TrnTaskGetGeneration(CTaskMgr* mgr) {
    if (mgr->taskCount && mgr->m_activeTask == TASK_NONE)
        TrnTaskSelectBest(mgr);
    return mgr->generation;
}

void TrnTaskRemoveHead(CTaskMgr* mgr, uint32_t taskType) {
    if (taskType >= TASKS)
        IBadTaskType();
    TrnTaskQueue* const queue = &mgr->queues[taskType];
    ITerrain::Task* const task = queue->m_queue.Head();
    if (!task)
        return;
    TrnTaskUnlink(queue, task);
    TrnTaskFree(mgr, taskType, task);
    // Must come before the check, which may reach TrnTaskAdvance and its test for an empty
    // manager.
    --mgr->taskCount;
    ITaskCheckAdvance(mgr, taskType);
}

void TrnTaskRemoveChunk(CTaskMgr* mgr, uint32_t taskType, const TrnDims& coord) {
    if (taskType >= TASKS || taskType == TASK_DECIMATE)
        IBadTaskType();
    TrnTaskQueue* const queue = &mgr->queues[taskType];
    ITerrain::Task* task = queue->m_queue.Head();
    while (task) {
        // Fetched first, since the record may be freed below.
        ITerrain::Task* const next = queue->m_queue.Next(task);
        uint32_t x;
        uint32_t y;
        TrnTaskGetCoord(task, taskType, &x, &y);
        if (x == coord.x && y == coord.y) {
            TrnTaskUnlink(queue, task);
            TrnTaskFree(mgr, taskType, task);
            --mgr->taskCount;
            // Checked after each removal, so the active queue may change in mid-loop; the walk
            // stays on its own queue regardless.
            ITaskCheckAdvance(mgr, taskType);
        }
        task = next;
    }
}

// Doesn't select anything itself: after adding to an idle manager it returns null until
// TrnTaskGetGeneration has run. The task stays queued until it is removed.
ITerrain::Task* TrnTaskGetActive(const CTaskMgr* mgr) {
    if (mgr->m_activeTask == TASK_NONE)
        return nullptr;
    return mgr->queues[mgr->m_activeTask].m_queue.Head();
}
