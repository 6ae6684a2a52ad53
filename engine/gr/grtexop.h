// Texture operations and texture flags: how a material's layers and stages
// sample and combine, shared by the materials and the driver.
#pragma once

#include <cstdint>

// Texture operations (GR_TEXOP_...). A stage combines its arguments with
// one; a pass's closing record uses one as the frame blend. Operations from
// GR_TEXOP_FIRST_EFFECT up may only open a material's layer list.
enum : uint32_t {
    GR_TEXOP_LOAD = 0,
    GR_TEXOP_FIRST_EFFECT = 16,
    GR_TEXOP_BUMP_ENV_MAP = 23,
    GR_TEXOPS = 24, // also the closing record's alpha operation
};

// Texture flags of a layer or stage (GR_TEXFLAG_...).
enum : uint32_t {
    GR_TEXFLAG_ADD_ARG = 0x1,            // the argument is added (operation 3)
    GR_TEXFLAG_MODULATE_ARG = 0x2,       // multiplied (13)
    GR_TEXFLAG_MODULATE_2X_ARG = 0x4,    // multiplied and doubled (14)
    GR_TEXFLAG_OP_ARG_MASK = 0x7,        // at most one of the three
    GR_TEXFLAG_ARG_CONSTANT_COLOR = 0x8, // colour argument: the constant colour
    GR_TEXFLAG_ARG_CONSTANT_ALPHA = 0x10,
    GR_TEXFLAG_ARG_DIFFUSE_COLOR = 0x20, // colour argument: the vertex diffuse colour
    GR_TEXFLAG_ARG_DIFFUSE_ALPHA = 0x40,
    GR_TEXFLAG_ARG_COLOR_MASK = 0x28,
    GR_TEXFLAG_ARG_ALPHA_MASK = 0x50,
    GR_TEXFLAG_CLAMP_U = 0x80,
    GR_TEXFLAG_CLAMP_V = 0x100,
    GR_TEXFLAG_TRANSFORM = 0x800,  // the texture transform index is used
    GR_TEXFLAG_PROJECTED = 0x1000, // generated coordinates only
    GR_TEXFLAG_ANISOTROPIC = 0x2000,
    GR_TEXFLAG_LOD_BIAS_UP = 0x4000,   // +0.5
    GR_TEXFLAG_LOD_BIAS_DOWN = 0x8000, // -0.5, before the other
    GR_TEXFLAG_MIP_POINT = 0x10000,
    GR_TEXFLAG_MIP_LINEAR = 0x20000,
    GR_TEXFLAG_OPAQUE = 0x40000,
    GR_TEXFLAG_CARRIED = 0x80000, // carried to the pass's later stages
    GR_TEXFLAG_DXTL = 0x100000,
    GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000, // the layer acts without its texture
    GR_TEXFLAG_WIREFRAME = 0x400000,        // starts a pass; carried
    GR_TEXFLAG_BUMP_ENV_MAP = 0x800000,     // the stage's operation is 23
    DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000,  // generated coordinates
};
