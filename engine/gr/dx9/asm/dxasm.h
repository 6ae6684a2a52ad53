// Shader assembler: Direct3D 9 shader assembly text to token streams and back.
//
// Material files carry vertex and pixel shaders as Direct3D 9 token streams.
// We write those shaders as text and assemble them with DxAsmAssemble (the
// built-in materials through the ks_shaderasm tool, the driver's tests
// directly); DxAsmDisassemble turns a stream back into text the assembler
// reads again, and refuses a stream it cannot account for token by token.
//
// Versions: vs_1_1, ps_1_1, ps_1_2, ps_1_3, ps_1_4 and ps_2_0 ("vs.1.1" style
// accepted too). The text is ASCII; one instruction per line, "//" and ";"
// start comments, a leading "+" co-issues a 1.x pixel instruction with the one
// before it.
//
// The constants below name the fields of the token format, which the GLSL
// translator reads too.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// Version tokens: 0xFFFFmmnn for pixel shaders, 0xFFFEmmnn for vertex shaders.
constexpr uint32_t DXASM_VERSION_PIXEL = 0xFFFF0000;
constexpr uint32_t DXASM_VERSION_VERTEX = 0xFFFE0000;
constexpr uint32_t DXASM_VERSION_TYPE_MASK = 0xFFFF0000;
constexpr uint32_t DXASM_END = 0x0000FFFF;
// The 1.4 phase marker is a token of its own.
constexpr uint32_t DXASM_PHASE = 0x0000FFFD;

// Instruction tokens.
constexpr uint32_t DXASM_OPCODE_MASK = 0x0000FFFF;
constexpr uint32_t DXASM_CONTROL_SHIFT = 16; // opcode-specific control (texldp, texldb)
constexpr uint32_t DXASM_CONTROL_MASK = 0x00FF0000;
constexpr uint32_t DXASM_LENGTH_SHIFT = 24; // parameter tokens that follow; 2.0 streams only
constexpr uint32_t DXASM_LENGTH_MASK = 0x0F000000;
constexpr uint32_t DXASM_COISSUE = 0x40000000;
// Comments: opcode 0xFFFE, the count of data tokens that follow in bits 16-30.
constexpr uint32_t DXASM_COMMENT = 0x0000FFFE;
constexpr uint32_t DXASM_COMMENT_SIZE_SHIFT = 16;
constexpr uint32_t DXASM_COMMENT_SIZE_MASK = 0x7FFF0000;

enum {
    DXASM_OP_NOP = 0,
    DXASM_OP_MOV = 1,
    DXASM_OP_ADD = 2,
    DXASM_OP_SUB = 3,
    DXASM_OP_MAD = 4,
    DXASM_OP_MUL = 5,
    DXASM_OP_RCP = 6,
    DXASM_OP_RSQ = 7,
    DXASM_OP_DP3 = 8,
    DXASM_OP_DP4 = 9,
    DXASM_OP_MIN = 10,
    DXASM_OP_MAX = 11,
    DXASM_OP_SLT = 12,
    DXASM_OP_SGE = 13,
    DXASM_OP_EXP = 14,
    DXASM_OP_LOG = 15,
    DXASM_OP_LIT = 16,
    DXASM_OP_DST = 17,
    DXASM_OP_LRP = 18,
    DXASM_OP_FRC = 19,
    DXASM_OP_M4X4 = 20,
    DXASM_OP_M4X3 = 21,
    DXASM_OP_M3X4 = 22,
    DXASM_OP_M3X3 = 23,
    DXASM_OP_M3X2 = 24,
    DXASM_OP_DCL = 31,
    DXASM_OP_POW = 32,
    DXASM_OP_CRS = 33,
    DXASM_OP_ABS = 35,
    DXASM_OP_NRM = 36,
    DXASM_OP_SINCOS = 37,
    DXASM_OP_MOVA = 46,
    DXASM_OP_TEXCOORD = 64, // texcoord; texcrd in 1.4
    DXASM_OP_TEXKILL = 65,
    DXASM_OP_TEX = 66, // tex; texld in 1.4 and 2.0
    DXASM_OP_TEXBEM = 67,
    DXASM_OP_TEXBEML = 68,
    DXASM_OP_TEXREG2AR = 69,
    DXASM_OP_TEXREG2GB = 70,
    DXASM_OP_TEXM3X2PAD = 71,
    DXASM_OP_TEXM3X2TEX = 72,
    DXASM_OP_TEXM3X3PAD = 73,
    DXASM_OP_TEXM3X3TEX = 74,
    DXASM_OP_TEXM3X3SPEC = 76,
    DXASM_OP_TEXM3X3VSPEC = 77,
    DXASM_OP_EXPP = 78,
    DXASM_OP_LOGP = 79,
    DXASM_OP_CND = 80,
    DXASM_OP_DEF = 81,
    DXASM_OP_TEXREG2RGB = 82,
    DXASM_OP_TEXDP3TEX = 83,
    DXASM_OP_TEXM3X2DEPTH = 84,
    DXASM_OP_TEXDP3 = 85,
    DXASM_OP_TEXM3X3 = 86,
    DXASM_OP_TEXDEPTH = 87,
    DXASM_OP_CMP = 88,
    DXASM_OP_BEM = 89,
    DXASM_OP_DP2ADD = 90,
};

// Control values of the 2.0 texld instruction.
constexpr uint32_t DXASM_TEXLD_PROJECT = 1;
constexpr uint32_t DXASM_TEXLD_BIAS = 2;

// Parameter tokens (bit 31 set): register number in bits 0-10, register type
// split over bits 28-30 (low three bits) and 11-12 (high two bits).
constexpr uint32_t DXASM_PARAM = 0x80000000;
constexpr uint32_t DXASM_REGNUM_MASK = 0x000007FF;
constexpr uint32_t DXASM_RELATIVE = 0x00002000; // vs 1.1: c[a0.x + n], no extra token
constexpr uint32_t DXASM_WRITEMASK_SHIFT = 16;
constexpr uint32_t DXASM_WRITEMASK_MASK = 0x000F0000;
constexpr uint32_t DXASM_RESULT_SHIFT = 20;
constexpr uint32_t DXASM_RESULT_MASK = 0x00F00000;
constexpr uint32_t DXASM_SHIFT_SHIFT = 24;
constexpr uint32_t DXASM_SHIFT_MASK = 0x0F000000;
constexpr uint32_t DXASM_SWIZZLE_SHIFT = 16;
constexpr uint32_t DXASM_SWIZZLE_MASK = 0x00FF0000;
constexpr uint32_t DXASM_SWIZZLE_IDENTITY = 0xE4; // x y z w, two bits a component
constexpr uint32_t DXASM_SRCMOD_SHIFT = 24;
constexpr uint32_t DXASM_SRCMOD_MASK = 0x0F000000;

enum {
    DXASM_REG_TEMP = 0,      // r
    DXASM_REG_INPUT = 1,     // v
    DXASM_REG_CONST = 2,     // c
    DXASM_REG_ADDR = 3,      // a0 in vertex shaders ...
    DXASM_REG_TEXTURE = 3,   // ... t in pixel shaders
    DXASM_REG_RASTOUT = 4,   // oPos 0, oFog 1, oPts 2
    DXASM_REG_ATTROUT = 5,   // oD
    DXASM_REG_TEXCRDOUT = 6, // oT
    DXASM_REG_COLOROUT = 8,  // oC
    DXASM_REG_DEPTHOUT = 9,  // oDepth
    DXASM_REG_SAMPLER = 10,  // s
};

// Result modifier bits (bits 20-23 of a destination).
constexpr uint32_t DXASM_RESULT_SATURATE = 1;
constexpr uint32_t DXASM_RESULT_PARTIAL = 2;
constexpr uint32_t DXASM_RESULT_CENTROID = 4;

enum {
    DXASM_SRCMOD_NONE = 0,
    DXASM_SRCMOD_NEG = 1,
    DXASM_SRCMOD_BIAS = 2,
    DXASM_SRCMOD_BIASNEG = 3,
    DXASM_SRCMOD_SIGN = 4, // _bx2
    DXASM_SRCMOD_SIGNNEG = 5,
    DXASM_SRCMOD_COMP = 6, // 1-x
    DXASM_SRCMOD_X2 = 7,
    DXASM_SRCMOD_X2NEG = 8,
    DXASM_SRCMOD_DZ = 9,
    DXASM_SRCMOD_DW = 10,
    DXASM_SRCMOD_ABS = 11,
    DXASM_SRCMOD_ABSNEG = 12,
};

// The usage token of dcl: usage in bits 0-4 and its index in bits 16-19 for
// inputs, the texture type in bits 27-30 for samplers.
constexpr uint32_t DXASM_USAGE_MASK = 0x0000001F;
constexpr uint32_t DXASM_USAGE_INDEX_SHIFT = 16;
constexpr uint32_t DXASM_USAGE_INDEX_MASK = 0x000F0000;
constexpr uint32_t DXASM_SAMPLER_TYPE_SHIFT = 27;
constexpr uint32_t DXASM_SAMPLER_TYPE_MASK = 0x78000000;

enum {
    DXASM_USAGE_POSITION = 0,
    DXASM_USAGE_BLENDWEIGHT = 1,
    DXASM_USAGE_BLENDINDICES = 2,
    DXASM_USAGE_NORMAL = 3,
    DXASM_USAGE_PSIZE = 4,
    DXASM_USAGE_TEXCOORD = 5,
    DXASM_USAGE_TANGENT = 6,
    DXASM_USAGE_BINORMAL = 7,
    DXASM_USAGE_TESSFACTOR = 8,
    DXASM_USAGE_POSITIONT = 9,
    DXASM_USAGE_COLOR = 10,
    DXASM_USAGE_FOG = 11,
    DXASM_USAGE_DEPTH = 12,
    DXASM_USAGE_SAMPLE = 13,
    DXASM_USAGES
};

enum {
    DXASM_SAMPLER_UNKNOWN = 0,
    DXASM_SAMPLER_2D = 2,
    DXASM_SAMPLER_CUBE = 3,
    DXASM_SAMPLER_VOLUME = 4,
};

// Why assembly failed: the 1-based line of the text (0 when the text as a
// whole is at fault) and a message naming what was wrong.
struct DxAsmError {
    unsigned line;
    char message[160];
};

// Assembles text into tokens (the array is replaced), version token first and
// end token last. On failure the tokens are empty, error says where and why
// (error may be null), the same is logged and false is returned.
bool DxAsmAssemble(const char text[], TArray<uint32_t>* tokens, DxAsmError* error);

// Disassembles a stream of count tokens into text the assembler reads back to
// the same tokens (the text array is replaced and ends with a terminator).
// Comments come out as "//" lines naming their size. Tokens after the end
// token are not looked at. A stream the assembler could not have made (an
// unknown version or instruction, bad parameter tokens, wrong lengths, a
// stream without its end) is refused: the text then holds the reason, the
// reason is logged and false is returned. Never reads tokens[count] or beyond.
bool DxAsmDisassemble(const uint32_t tokens[], uint32_t count, TArray<char>* text);
