// Texture-stage planning, the pieces below GrStageBuild (grstage.h).
#pragma once

#include <cstdint>

// The layers of one group still to place; bit i stands for layer i of the
// material.
struct GrStageBits {
    uint32_t texture;             // layers whose texture is still to place
    uint32_t identity;            // layers without texture of their own
    uint32_t colorArg;            // layers whose colour argument is still to apply
    uint32_t nonCommutativeColor; // at most one: its argument must be loaded first
};

struct GrStageGroup {
    GrStageBits bits;
    uint32_t length;     // layers taken, at least 1
    bool endedAtNewPass; // the next layer asks for a pass of its own
};

// The operation a layer's flags add between its texture and its argument
// (GR_TEXFLAG_OP_ARG_MASK, GR_TEXFLAG_DXTL); GR_TEXOPS for none.
uint32_t IGrStageColorArgOp(uint32_t layerFlags);

// True when an operation cannot follow a load in place of its twin: it has
// no argument-swapped form below the effects, or blends by the texture's
// alpha.
bool IGrStageCheckLoadOp(uint32_t op);

// The group of layers starting at layer `offset`; texOps and texFlags point
// at that layer and layerCount counts the layers from it on.
void IGrStageFindGroup(uint32_t layerCount, const uint32_t texOps[], const uint32_t texFlags[],
                       uint32_t offset, GrStageGroup* group);
