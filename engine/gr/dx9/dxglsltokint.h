// The translator's view of a shader token stream: the token layout of
// Direct3D 9 shader bytecode, and the decoded instructions its reader hands
// to the validator and the GLSL emitter.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t DXSI_END = 0x0000ffffu;
constexpr uint32_t DXSI_VERSION_PS = 0xffff0000u;
constexpr uint32_t DXSI_VERSION_VS = 0xfffe0000u;

enum : uint32_t {
    DXSO_NOP = 0,
    DXSO_MOV = 1,
    DXSO_ADD = 2,
    DXSO_SUB = 3,
    DXSO_MAD = 4,
    DXSO_MUL = 5,
    DXSO_RCP = 6,
    DXSO_RSQ = 7,
    DXSO_DP3 = 8,
    DXSO_DP4 = 9,
    DXSO_MIN = 10,
    DXSO_MAX = 11,
    DXSO_SLT = 12,
    DXSO_SGE = 13,
    DXSO_EXP = 14,
    DXSO_LOG = 15,
    DXSO_LIT = 16,
    DXSO_DST = 17,
    DXSO_LRP = 18,
    DXSO_FRC = 19,
    DXSO_M4X4 = 20,
    DXSO_M4X3 = 21,
    DXSO_M3X4 = 22,
    DXSO_M3X3 = 23,
    DXSO_M3X2 = 24,
    DXSO_DCL = 31,
    DXSO_POW = 32,
    DXSO_CRS = 33,
    DXSO_ABS = 35,
    DXSO_NRM = 36,
    DXSO_SINCOS = 37,
    DXSO_TEXCOORD = 64, // texcrd in 1.4
    DXSO_TEXKILL = 65,
    DXSO_TEX = 66, // texld in 1.4 and 2.0
    DXSO_TEXBEM = 67,
    DXSO_TEXBEML = 68,
    DXSO_TEXREG2AR = 69,
    DXSO_TEXREG2GB = 70,
    DXSO_TEXM3X2PAD = 71,
    DXSO_TEXM3X2TEX = 72,
    DXSO_TEXM3X3PAD = 73,
    DXSO_TEXM3X3TEX = 74,
    DXSO_TEXM3X3SPEC = 76,
    DXSO_TEXM3X3VSPEC = 77,
    DXSO_EXPP = 78,
    DXSO_LOGP = 79,
    DXSO_CND = 80,
    DXSO_DEF = 81,
    DXSO_TEXREG2RGB = 82,
    DXSO_TEXDP3TEX = 83,
    DXSO_TEXM3X2DEPTH = 84,
    DXSO_TEXDP3 = 85,
    DXSO_TEXM3X3 = 86,
    DXSO_TEXDEPTH = 87,
    DXSO_CMP = 88,
    DXSO_BEM = 89,
    DXSO_DP2ADD = 90,
    DXSO_PHASE = 0xfffd,
    DXSO_COMMENT = 0xfffe,
    DXSO_END = 0xffff,
};

// Register types (bits 28-30 and 11-12 of a parameter token).
enum : uint32_t {
    DXSPR_TEMP = 0,
    DXSPR_INPUT = 1,
    DXSPR_CONST = 2,
    DXSPR_ADDR = 3, // vertex shaders: a0; pixel shaders: texture registers t#
    DXSPR_RASTOUT = 4,
    DXSPR_ATTROUT = 5,
    DXSPR_TEXCRDOUT = 6,
    DXSPR_COLOROUT = 8,
    DXSPR_DEPTHOUT = 9,
    DXSPR_SAMPLER = 10,
};
constexpr uint32_t DXSPR_TEXTURE = DXSPR_ADDR;

enum : uint32_t {
    DXSRCMOD_NONE = 0,
    DXSRCMOD_NEG = 1,
    DXSRCMOD_BIAS = 2,
    DXSRCMOD_BIASNEG = 3,
    DXSRCMOD_SIGN = 4, // _bx2
    DXSRCMOD_SIGNNEG = 5,
    DXSRCMOD_COMP = 6,
    DXSRCMOD_X2 = 7,
    DXSRCMOD_X2NEG = 8,
    DXSRCMOD_DZ = 9,
    DXSRCMOD_DW = 10,
    DXSRCMOD_ABS = 11,
    DXSRCMOD_ABSNEG = 12,
    DXSRCMOD_NOT = 13,
};

constexpr uint32_t DXSPDM_SATURATE = 1;
constexpr uint32_t DXSPDM_PARTIALPRECISION = 2;
constexpr uint32_t DXSPDM_CENTROID = 4;

constexpr uint32_t DXSWIZZLE_IDENTITY = 0xe4;                      // .xyzw
constexpr uint32_t DXSTT_2D = 2, DXSTT_CUBE = 3, DXSTT_VOLUME = 4; // dcl of a sampler

// Texture instructions: the ones that count against the texture slots.
constexpr bool IDxGlslIsTexOp(uint32_t opcode) {
    return opcode >= DXSO_TEXCOORD && opcode <= DXSO_TEXDEPTH && !(opcode >= DXSO_EXPP && opcode <= DXSO_DEF);
}

// One decoded parameter token.
struct DxGlslParam {
    uint32_t type;
    uint32_t index;
    uint32_t mask;    // destination: write mask, bit per component
    uint32_t swizzle; // source: two bits per component
    uint32_t modifier;
    uint32_t resultMod; // destination: DXSPDM_*
    int32_t shift;      // destination: scale by 2^shift
    bool relative;      // source: indexed by a0.x
};

// One decoded instruction.
struct DxGlslInst {
    uint32_t opcode;
    uint32_t control; // bits 16-23 of the instruction token
    bool coissue;     // ps 1.x: runs beside the previous instruction
    bool hasDst;
    uint32_t srcCount;
    DxGlslParam dst;
    DxGlslParam src[4];
    uint32_t defBits[4]; // def: the constant's raw float bits
    uint32_t dclToken;   // dcl: the usage or sampler type token
};

// A token stream decoded into instructions. False, with the reason logged,
// where the stream cannot be read: then the rest of it is not looked at.
bool IDxGlslDecode(const uint32_t tokens[], uint32_t tokenCount, uint32_t* version,
                   TArray<DxGlslInst>* insts);
// Direct3D's rules for the version; false, with the reason logged, when it
// would refuse the program.
bool IDxGlslValidate(uint32_t version, const TArray<DxGlslInst>& insts);
// The GLSL part of a validated program.
void IDxGlslEmit(uint32_t version, const TArray<DxGlslInst>& insts, uint32_t cubeMask, TArray<char>* source,
                 struct DxGlslInfo* info);
