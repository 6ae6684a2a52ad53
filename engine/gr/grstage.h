// Texture-stage planning: turns a material's texture layers into passes of
// fixed-function texture stages, one pass per call.
//
// A layer is a texture operation (GR_TEXOP_...) and a flag word
// (GR_TEXFLAG_...). Layers whose operations commute are gathered into
// groups; inside a group a layer whose colour argument must come first may be
// loaded first, and the load layer it displaced is then applied with the
// argument-swapped twin of the moved layer's operation. Each pass ends with a
// closing record whose colour operation is the frame blend.
#pragma once

#include "engine/gr/grddi.h"

#include <cstdint>

// Layer sets are 32-bit masks.
constexpr uint32_t GR_STAGE_MAX_LAYERS = 32;

// Plans pass `pass` of the layers. stageCount[p] holds, for every p < pass,
// the record count an earlier call returned for that pass; on entry
// stageCount[pass] is the most records (stages plus the closing record) the
// pass may use, on return the number written to stages[]. Only words 1-4
// and 7 of each record are written; the caller completes words 0, 5, 6 and 8.
// lastPass tells whether this pass placed the last remaining layer. Callers
// ask for passes 0, 1, 2 ... until lastPass is set; asking past the last
// pass writes nothing. Invalid layer lists are fatal.
void GrStageBuild(uint32_t layerCount, const uint32_t texOps[], const uint32_t texFlags[], uint32_t pass,
                  uint32_t stageCount[], DdiStageDef stages[], bool* lastPass);
