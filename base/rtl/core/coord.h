// Points and vectors of the plane and of space, shared by the maths of the
// runtime and every module that draws or moves things.
#pragma once

#include <cstdint>

// A size or position in whole pixels: images, levels, blocks, rectangles.
struct Coord2u {
    uint32_t x;
    uint32_t y;
};

struct Coord2f {
    float x;
    float y;
};

struct Coord3f {
    float x;
    float y;
    float z;
};
