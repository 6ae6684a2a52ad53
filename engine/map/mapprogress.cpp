// The progress stack shared by the container and the component loaders.

#include "engine/map/mapdata.h"

#include "base/os/core/err.h"

#include <cmath>

void MapProgressInit(MapProgress* progress, MapProgressCallback callback, uintptr_t user) {
    ASSERT(progress);
    progress->callback = callback;
    progress->user = user;
    progress->lastValue = 0;
    progress->current = 0;
    progress->reported = 0;
    progress->tasks.Clear();
    progress->tasks.Add({0.0f, 1.0f});
}

void MapProgressPush(MapProgress* progress, float cost) {
    ASSERT(progress);
    ASSERT(cost <= 1.0f);
    ASSERTMSG(progress->tasks.Count(), "m_tasks.Count()");
    const MapProgressTask parent = progress->tasks.Last();
    MapProgressTask task = {progress->current, progress->current + (parent.end - parent.start) * cost};
    // Shares that make up the whole (n tasks of 1 / n) end exactly at the
    // parent's end, so the last report of a load is 1 and not a rounding
    // of it either side.
    if (std::fabs(task.end - parent.end) <= (parent.end - parent.start) * 1e-5f)
        task.end = parent.end;
    progress->tasks.Add(task);
}

void MapProgressPop(MapProgress* progress) {
    ASSERT(progress);
    ASSERTMSG(progress->tasks.Count() > 1, "m_tasks.Count() > 1");
    const MapProgressTask task = progress->tasks.Pop();
    progress->current = task.end;
    progress->lastValue = task.end;
    if (progress->callback) {
        progress->reported = task.end;
        progress->callback(0, progress->user, task.end);
    }
}
