// What the tests of the modules above the models read of a model handle:
// the index, in its skeleton's sequence table, of the sequence it plays.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

// MODEL_SEQ_NONE while the skeleton has no sequences.
constexpr uint32_t MODEL_SEQ_NONE = 0xFFFFFFFF;
uint32_t IModelPlayingSequenceIndex(HModel model);
