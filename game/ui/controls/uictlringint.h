// The selection highlight's instance, as its tests read it.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

constexpr uint32_t IUI_CTL_RING_VERTICES = 10;
constexpr uint32_t IUI_CTL_RING_INDICES = 24;

struct IUiCtlRing {
    FrameId frameId;
    float offset; // 0 <= offset < 1
    float speed;  // texture lengths a second
    HGrModel model;
};

// Answered with a copy of the instance (the model borrowed).
constexpr uint32_t IUI_CTL_RING_MSG_INSPECT = 99;
