// The vertex-shader generator: every draw without a precompiled vertex
// program runs a vs_1_1 program that the driver writes itself from the
// vertex-shader key (light counts, haze mode, lighting style, vertex format,
// texture-coordinate words).
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// One entry of a constant map: the built-in constant number (DX_CONST_*)
// and where it lives, register | register count << 16.
struct DxConstMapEntry {
    uint32_t index;
    uint32_t reg;
};

// The state word of a vertex-shader key.
enum : uint32_t {
    DX_VSKEY_DIR_LIGHTS_MASK = 0x7,
    DX_VSKEY_PT_LIGHTS_SHIFT = 3,
    DX_VSKEY_PT_LIGHTS_MASK = 0x38,
    DX_VSKEY_HAZE_SHIFT = 6,
    DX_VSKEY_HAZE_MASK = 0xC0,
    DX_VSKEY_DIFFUSE = 0x100,      // write oD0
    DX_VSKEY_DUAL = 0x200,         // write oD1 too
    DX_VSKEY_EYE_WEIGHTED = 0x400, // lights weighted by the normal-eye product
    DX_VSKEY_WRAPPED = 0x800,      // wrapped diffuse
    DX_VSKEY_HALVED = 0x1000,      // colours halved
};

// Texture-coordinate words.
enum : uint32_t {
    DX_TEXGEN_NONE = 0xFFFFFFFF, // the next coordinate output gets (0, 0)
    DX_TEXGEN_VECTOR_MASK = 0xF,
    DX_TEXGEN_SPACE_SHIFT = 4,
    DX_TEXGEN_SPACE_MASK = 0xF0,
    DX_TEXGEN_PROJECTED = 0x100,
    DX_TEXGEN_3D = 0x200,
    DX_TEXGEN_SPHERE = 0x400,
    DX_TEXGEN_REFLECT = 0x2000,
    DX_TEXGEN_TRANSFORM_2D = 0x8000,
    DX_TEXGEN_TRANSFORM_3D = 0x10000,
    DX_TEXGEN_COLOR = 0x20000,
    DX_TEXGEN_COLOR_WYZX = 0x40000,
};

// Texture-coordinate vectors (bits 0-3 of a word); 0-7 are vertex sets.
enum : uint32_t {
    DX_TEXGEN_EYE_DIR = 8,
    DX_TEXGEN_HALF_ANGLE = 9,
    DX_TEXGEN_LIGHT_DIR = 10,
    DX_TEXGEN_NORMAL = 11,
    DX_TEXGEN_POSITION = 12,
    DX_TEXGEN_CLIP_DEPTH = 13,
};

// Texture-coordinate spaces (bits 4-7 of a word).
enum : uint32_t {
    DX_TEXGEN_SPACE_OBJECT = 0,
    DX_TEXGEN_SPACE_TANGENT = 1,
    DX_TEXGEN_SPACE_CAMERA = 2,
    DX_TEXGEN_SPACE_WORLD = 3,
};

// Built-in constants go from c0 up; the bone palette always starts here.
constexpr uint32_t DX_VSGEN_MAX_CONST = 53;
// A key has at most this many texture-coordinate words.
constexpr uint32_t DX_VSGEN_MAX_TEXGEN = 8;

// Generates one program: tokens (replaced) from the version token to the end
// token, and its constant map (replaced) in order of first use. Literal
// floats are def'd right after the version token, in the registers after the
// built-in constants (after the bone palette when they would reach it).
// False when the key's built-in constants do not fit below the bone
// palette: the tokens are then no program to create.
bool IDxVsGenerate(TArray<uint32_t>* tokens, TArray<DxConstMapEntry>* constMap, uint32_t state,
                   uint32_t format, uint32_t texGenCount, const uint32_t texGen[], uint32_t maxBones);
// Whether the generator has code for a texture-coordinate word; words that
// come from material data are checked with it before they reach a key.
bool IDxVsGenTexGenIsValid(uint32_t word);
