// Points and vectors of the plane and of space, shared by the maths of the
// runtime and every module that draws or moves things.
#pragma once

struct Coord2f {
    float x;
    float y;
};

struct Coord3f {
    float x;
    float y;
    float z;
};
