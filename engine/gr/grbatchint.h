// Model draw batching inside the graphics layer.
//
// A render call gathers the drawable submodels of its models into the sort
// groups, orders each group by its sort type and writes the whole sequence
// as draw batches into the device's drawing queue, binding the lights of
// each item to the driver's light slots on the way. The driver draws them at
// the device's next submission.
#pragma once

#include "engine/gr/grmodelint.h"

#include <cstdint>

// How the items of one sort order are ordered.
enum : uint32_t {
    GR_SORT_TYPE_NONE = 0,          // sort order 0: never drawn
    GR_SORT_TYPE_STATE_NEAREST = 1, // by material and texture set, nearest material first
    GR_SORT_TYPE_BACK_TO_FRONT = 2, // farthest item first
    GR_SORT_TYPE_STATE = 3,         // by material, texture set and frustum id
};

// The sort type of a sort order (< GR_SORTS).
uint32_t IGrBatchGetSortType(uint32_t sortOrder);

// A render call over draw items the caller made itself: begins a sub-frame
// of the device, counts the call (with modelCount models), places each item
// in the sort group of its sort order, in the given order, and then orders
// and queues them as GrDeviceRenderModels does after its gather. The items
// must live until the device's next submission.
void IGrBatchRenderItems(uint32_t deviceId, uint32_t modelCount, uint32_t itemCount,
                         GrSubmodel* const items[], uint32_t flags);
