// What the character model module's tests read: the shared light zone and
// its lights (null while no reference is held) and the scale of its lights' intensities and
// back colours.
#pragma once

#include "engine/gr/grlight.h"

#include <cstdint>

constexpr uint32_t UI_CHAR_LIGHTS = 2;
HGrLightZone IUiCharModelLightZone();
// One of the set's lights, null while no reference is held.
HGrLight IUiCharModelLight(uint32_t index);
float IUiCharModelLightScale();
