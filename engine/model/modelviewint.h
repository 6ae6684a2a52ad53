// The model view inside the model system: where the camera is for the
// detail levels and the billboard bones, and the check of a placement.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// Views past this many on the stack are a caller that pushes without
// popping.
constexpr uint32_t MODEL_VIEW_ABUSE = 10;

struct ModelViewEntry {
    float eye[3];
    float facing[3][4];
    // The facing turned about the vertical only, for bones that stand up.
    float upright[3][4];
};
static_assert(sizeof(ModelViewEntry) == 27 * sizeof(float));

const ModelViewEntry* IModelViewTop();
uint32_t IModelViewCount();

// The forward and up to place a model with. A squared length off 1 by more
// than 0.01 is logged; with checkUp both are checked and a failure gives the
// defaults, without it only forward is checked and kept as given, with the
// default up. Returns whether the vectors were accepted.
bool IModelViewCheckPlacement(const Coord3f* forward, const Coord3f* up, bool checkUp, Coord3f* outForward,
                              Coord3f* outUp);
