// What the tests of the modules that light models read back of a light:
// its colour and back colour as the driver gets them (each channel scaled
// by its intensity, 1 = full) and the unit direction of a directional light.
#pragma once

#include "engine/gr/grlight.h"

#include <cstdint>

struct IGrLightInfo {
    uint32_t type;
    float color[3];
    float backColor[3];
    float direction[3];
};
void IGrLightGetInfo(HGrLight light, IGrLightInfo* info);
