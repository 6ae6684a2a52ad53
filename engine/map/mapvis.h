// The map's visibility: per frame, which ground blocks around the camera
// can be seen, as bit masks at five levels of detail over the 25 x 25
// chunks centred on the camera chunk.
#pragma once

#include <cstdint>

// The first word of the mask of vis type (0 ground, 1 water) at level 0 to
// 4, and one past its last word in end when end is not null. Row 0 is the
// top of the window; bit x of a row is block column x.
const uint32_t* MapGetVisTiles(uint32_t visType, uint32_t level, const uint32_t** end);
