// A stand-in for the game's world view in tests that draw frames on a real
// device: the frame system draws over what the world view drew at
// FRAME_MSG_RENDER and never clears the colour itself.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

namespace frametest {

// At FRAME_MSG_RENDER of every drawn step, clears the back buffer (colour,
// depth and stencil) to color, as drawing the world does before the frames
// are drawn over it. The frame has no area, so it takes no mouse.
FrameId CreateWorldView(uint32_t color = 0xFF000000u);

} // namespace frametest
