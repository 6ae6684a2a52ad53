// The driver's built-in vertex-shader constants: the values the draw code
// uploads itself (transforms, lights, texture transforms, haze, bones),
// known by number to the vertex-shader generator and the constant maps, and
// by name to precompiled shaders. Numbers from DX_BUILTIN_CONSTANTS up name
// the graphics layer's named constants (number - DX_BUILTIN_CONSTANTS).
#pragma once

#include <cstdint>

enum : uint32_t {
    DX_CONST_PROJECTION = 0,
    DX_CONST_VIEW = 1,
    DX_CONST_VIEW_PROJ = 2,
    DX_CONST_WORLD = 3,
    DX_CONST_WORLD_VIEW = 4,
    DX_CONST_WORLD_VIEW_PROJ = 5,
    DX_CONST_LIGHT_AMBIENT = 6,
    DX_CONST_LIGHT_DIR_DIFFUSE0 = 7, // eight each, by light
    DX_CONST_LIGHT_DIR_DIR0 = 15,
    DX_CONST_LIGHT_PT_DIFFUSE0 = 23,
    DX_CONST_LIGHT_PT_POS0 = 31,
    DX_CONST_TEX_TRANS0 = 39, // eight, by texture transform
    DX_CONST_CAMERA_POSITION = 47,
    DX_CONST_MODEL_COLOR = 48,
    DX_CONST_TIME = 49,
    DX_CONST_HAZE_COLOR = 50,
    DX_CONST_HAZE_HEIGHT = 51,
    DX_CONST_HAZE_PARAMS = 52,
    DX_CONST_BONES = 53,
    DX_BUILTIN_CONSTANTS = 54,
};

// The built-in number of a constant name ("grWorldViewProj" is
// DX_CONST_WORLD_VIEW_PROJ); DX_BUILTIN_CONSTANTS for any other name.
uint32_t IDxShaderConstLookup(const char name[]);

// The name of a built-in number, for messages.
const char* IDxShaderConstGetName(uint32_t index);
