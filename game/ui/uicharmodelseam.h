// What the character model module's tests read: the shared light zone (null
// while no reference is held) and the scale of its lights' intensities and
// back colours.
#pragma once

#include "engine/gr/grlight.h"

#include <cstdint>

constexpr uint32_t UI_CHAR_LIGHTS = 2;
HGrLightZone IUiCharModelLightZone();
float IUiCharModelLightScale();
