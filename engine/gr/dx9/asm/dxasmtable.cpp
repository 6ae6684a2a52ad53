// The instruction and register tables of the shader assembler.

#include "engine/gr/dx9/asm/dxasm.h"
#include "engine/gr/dx9/asm/dxasmint.h"

#include "base/rtl/core/str.h"

namespace {

// Answers the lookups that turn shader text into tokens and tokens back into text, from constant
// tables scanned from the top. A caller first turns the stream's version token into one version
// bit, then hands that bit to the lookups for instructions, opcodes and registers, which skip rows
// lacking it. A lookup that finds nothing returns null, or 0 for the version, and 0 matches no row
// at all. Results point into the tables, so they stay valid for the whole run and nobody frees
// them. The first matching row wins, which makes row order part of the behaviour.
constexpr uint8_t VS = IDXASM_VS11;
constexpr uint8_t PS1 = IDXASM_PS1;
constexpr uint8_t PS12UP = IDXASM_PS12 | IDXASM_PS13; // 1.2 and 1.3 only
constexpr uint8_t PS14 = IDXASM_PS14;
constexpr uint8_t PS20 = IDXASM_PS20;
constexpr uint8_t PSX = IDXASM_PSX;
constexpr uint8_t ALL = IDXASM_ALL;
constexpr uint8_t PLAIN = IDXASM_FORM_PLAIN;

// Where one mnemonic names one opcode in several versions with different
// operands (tex, texld, texcoord, texcrd), each version has its row. The
// disassembler takes the first row that matches, so a name that only aliases
// another (mova in vs_1_1) comes after it.
const IDxAsmInstr s_instrs[] = {
    {"nop", DXASM_OP_NOP, 0, ALL, PLAIN, 0, 0},
    {"mov", DXASM_OP_MOV, 0, ALL, PLAIN, 1, 1},
    {"add", DXASM_OP_ADD, 0, ALL, PLAIN, 1, 2},
    {"sub", DXASM_OP_SUB, 0, ALL, PLAIN, 1, 2},
    {"mad", DXASM_OP_MAD, 0, ALL, PLAIN, 1, 3},
    {"mul", DXASM_OP_MUL, 0, ALL, PLAIN, 1, 2},
    {"rcp", DXASM_OP_RCP, 0, VS | PS20, PLAIN, 1, 1},
    {"rsq", DXASM_OP_RSQ, 0, VS | PS20, PLAIN, 1, 1},
    {"dp3", DXASM_OP_DP3, 0, ALL, PLAIN, 1, 2},
    {"dp4", DXASM_OP_DP4, 0, ALL & ~IDXASM_PS11, PLAIN, 1, 2},
    {"min", DXASM_OP_MIN, 0, VS | PS20, PLAIN, 1, 2},
    {"max", DXASM_OP_MAX, 0, VS | PS20, PLAIN, 1, 2},
    {"slt", DXASM_OP_SLT, 0, VS, PLAIN, 1, 2},
    {"sge", DXASM_OP_SGE, 0, VS, PLAIN, 1, 2},
    {"exp", DXASM_OP_EXP, 0, VS | PS20, PLAIN, 1, 1},
    {"log", DXASM_OP_LOG, 0, VS | PS20, PLAIN, 1, 1},
    {"lit", DXASM_OP_LIT, 0, VS, PLAIN, 1, 1},
    {"dst", DXASM_OP_DST, 0, VS, PLAIN, 1, 2},
    {"lrp", DXASM_OP_LRP, 0, PSX | PS20, PLAIN, 1, 3},
    {"frc", DXASM_OP_FRC, 0, VS | PS20, PLAIN, 1, 1},
    {"m4x4", DXASM_OP_M4X4, 0, VS | PS20, PLAIN, 1, 2},
    {"m4x3", DXASM_OP_M4X3, 0, VS | PS20, PLAIN, 1, 2},
    {"m3x4", DXASM_OP_M3X4, 0, VS | PS20, PLAIN, 1, 2},
    {"m3x3", DXASM_OP_M3X3, 0, VS | PS20, PLAIN, 1, 2},
    {"m3x2", DXASM_OP_M3X2, 0, VS | PS20, PLAIN, 1, 2},
    {"dcl", DXASM_OP_DCL, 0, VS | PS20, IDXASM_FORM_DCL, 1, 0},
    {"pow", DXASM_OP_POW, 0, PS20, PLAIN, 1, 2},
    {"crs", DXASM_OP_CRS, 0, PS20, PLAIN, 1, 2},
    {"abs", DXASM_OP_ABS, 0, PS20, PLAIN, 1, 1},
    {"nrm", DXASM_OP_NRM, 0, PS20, PLAIN, 1, 1},
    {"sincos", DXASM_OP_SINCOS, 0, PS20, PLAIN, 1, 3},
    {"texcoord", DXASM_OP_TEXCOORD, 0, PS1, PLAIN, 1, 0},
    {"texcrd", DXASM_OP_TEXCOORD, 0, PS14, PLAIN, 1, 1},
    // texkill names its register as a destination.
    {"texkill", DXASM_OP_TEXKILL, 0, PSX | PS20, PLAIN, 1, 0},
    {"tex", DXASM_OP_TEX, 0, PS1, PLAIN, 1, 0},
    {"texld", DXASM_OP_TEX, 0, PS14, PLAIN, 1, 1},
    {"texld", DXASM_OP_TEX, 0, PS20, PLAIN, 1, 2},
    {"texldp", DXASM_OP_TEX, DXASM_TEXLD_PROJECT, PS20, PLAIN, 1, 2},
    {"texldb", DXASM_OP_TEX, DXASM_TEXLD_BIAS, PS20, PLAIN, 1, 2},
    {"texbem", DXASM_OP_TEXBEM, 0, PS1, PLAIN, 1, 1},
    {"texbeml", DXASM_OP_TEXBEML, 0, PS1, PLAIN, 1, 1},
    {"texreg2ar", DXASM_OP_TEXREG2AR, 0, PS1, PLAIN, 1, 1},
    {"texreg2gb", DXASM_OP_TEXREG2GB, 0, PS1, PLAIN, 1, 1},
    {"texm3x2pad", DXASM_OP_TEXM3X2PAD, 0, PS1, PLAIN, 1, 1},
    {"texm3x2tex", DXASM_OP_TEXM3X2TEX, 0, PS1, PLAIN, 1, 1},
    {"texm3x3pad", DXASM_OP_TEXM3X3PAD, 0, PS1, PLAIN, 1, 1},
    {"texm3x3tex", DXASM_OP_TEXM3X3TEX, 0, PS1, PLAIN, 1, 1},
    {"texm3x3spec", DXASM_OP_TEXM3X3SPEC, 0, PS1, PLAIN, 1, 2},
    {"texm3x3vspec", DXASM_OP_TEXM3X3VSPEC, 0, PS1, PLAIN, 1, 1},
    {"expp", DXASM_OP_EXPP, 0, VS, PLAIN, 1, 1},
    {"logp", DXASM_OP_LOGP, 0, VS, PLAIN, 1, 1},
    {"cnd", DXASM_OP_CND, 0, PSX, PLAIN, 1, 3},
    {"def", DXASM_OP_DEF, 0, ALL, IDXASM_FORM_DEF, 1, 0},
    {"texreg2rgb", DXASM_OP_TEXREG2RGB, 0, PS12UP, PLAIN, 1, 1},
    {"texdp3tex", DXASM_OP_TEXDP3TEX, 0, PS12UP, PLAIN, 1, 1},
    {"texm3x2depth", DXASM_OP_TEXM3X2DEPTH, 0, IDXASM_PS13, PLAIN, 1, 1},
    {"texdp3", DXASM_OP_TEXDP3, 0, PS12UP, PLAIN, 1, 1},
    {"texm3x3", DXASM_OP_TEXM3X3, 0, PS12UP, PLAIN, 1, 1},
    {"texdepth", DXASM_OP_TEXDEPTH, 0, PS14, PLAIN, 1, 0},
    {"cmp", DXASM_OP_CMP, 0, PS12UP | PS14 | PS20, PLAIN, 1, 3},
    {"bem", DXASM_OP_BEM, 0, PS14, PLAIN, 1, 2},
    {"dp2add", DXASM_OP_DP2ADD, 0, PS20, PLAIN, 1, 3},
    {"phase", DXASM_PHASE, 0, PS14, IDXASM_FORM_PHASE, 0, 0},
    // vs_1_1 loads the address register with mov; mova is read as that.
    {"mova", DXASM_OP_MOV, 0, VS, PLAIN, 1, 1},
};

// Counts are the limits of each version; vs_1_1 constants go to 256, the
// most any of its hardware offered.
const IDxAsmRegister s_registers[] = {
    {"r", DXASM_REG_TEMP, VS, 12, 0},           {"r", DXASM_REG_TEMP, PS1, 2, 0},
    {"r", DXASM_REG_TEMP, PS14, 6, 0},          {"r", DXASM_REG_TEMP, PS20, 12, 0},
    {"v", DXASM_REG_INPUT, VS, 16, 0},          {"v", DXASM_REG_INPUT, PSX | PS20, 2, 0},
    {"c", DXASM_REG_CONST, VS, 256, 0},         {"c", DXASM_REG_CONST, PSX, 8, 0},
    {"c", DXASM_REG_CONST, PS20, 32, 0},        {"a", DXASM_REG_ADDR, VS, 1, 0},
    {"t", DXASM_REG_TEXTURE, PS1, 4, 0},        {"t", DXASM_REG_TEXTURE, PS14, 6, 0},
    {"t", DXASM_REG_TEXTURE, PS20, 8, 0},       {"s", DXASM_REG_SAMPLER, PS20, 16, 0},
    {"oPos", DXASM_REG_RASTOUT, VS, 0, 0},      {"oFog", DXASM_REG_RASTOUT, VS, 0, 1},
    {"oPts", DXASM_REG_RASTOUT, VS, 0, 2},      {"oD", DXASM_REG_ATTROUT, VS, 2, 0},
    {"oT", DXASM_REG_TEXCRDOUT, VS, 8, 0},      {"oC", DXASM_REG_COLOROUT, PS20, 4, 0},
    {"oDepth", DXASM_REG_DEPTHOUT, PS20, 0, 0},
};

char ILower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch;
}

// Compares a terminated table name with a piece of text that need not end at length, since a
// register's digits follow its letters.
bool INameEquals(const char name[], const char text[], unsigned length) {
    for (unsigned i = 0; i < length; ++i) {
        // The test for the terminator comes first, so a table name shorter than the text ends the
        // loop before it is read past its end.
        if (!name[i] || ILower(name[i]) != ILower(text[i]))
            return false;
    }
    // The table name must end here too, or a prefix would match: with length 2, the oD of oD1 must
    // not find oDepth.
    return !name[length];
}

} // namespace

// The position in the list is the usage number in a dcl token, so the order is fixed: 0x8000000A
// has usage 10 and reads as color.
const char* const g_dxAsmUsageNames[] = {
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
    "binormal", "tessfactor",  "positiont",    "color",  "fog",   "depth",    "sample",
};
// The disassembler checks a usage against DXASM_USAGES before it indexes the list, so a count that
// differs would let it read past the end or refuse a usage that has a name.
static_assert(sizeof(g_dxAsmUsageNames) / sizeof(g_dxAsmUsageNames[0]) == DXASM_USAGES);

const char* IDxAsmSamplerTypeName(uint32_t type) {
    switch (type) {
    case DXASM_SAMPLER_2D:
        return "2d";
    case DXASM_SAMPLER_CUBE:
        return "cube";
    case DXASM_SAMPLER_VOLUME:
        return "volume";
    // Null makes the disassembler refuse the dcl, since a type without a name could not be written
    // as a suffix.
    default:
        return nullptr;
    }
}

// The whole token has to match, stage in the high half, then major and minor version in a byte
// each: 0xFFFF0104 gives the bit of ps_1_4, while 0xFFFE0200 fits no case and gives 0.
uint8_t IDxAsmVersionBit(uint32_t versionToken) {
    switch (versionToken) {
    case DXASM_VERSION_VERTEX | 0x0101:
        return IDXASM_VS11;
    case DXASM_VERSION_PIXEL | 0x0101:
        return IDXASM_PS11;
    case DXASM_VERSION_PIXEL | 0x0102:
        return IDXASM_PS12;
    case DXASM_VERSION_PIXEL | 0x0103:
        return IDXASM_PS13;
    case DXASM_VERSION_PIXEL | 0x0104:
        return IDXASM_PS14;
    case DXASM_VERSION_PIXEL | 0x0200:
        return IDXASM_PS20;
    default:
        return 0;
    }
}

bool IDxAsmIsPixel(uint8_t version) {
    return (version & IDXASM_PS) != 0;
}

bool IDxAsmHasLengths(uint8_t version) {
    return version == IDXASM_PS20;
}

// A name may have a row per version: texld finds the row with one source in ps_1_4 and the row
// with two in ps_2_0.
const IDxAsmInstr* IDxAsmFindInstr(const char name[], uint8_t version) {
    for (const IDxAsmInstr& instr : s_instrs) {
        if ((instr.versions & version) && !StrCmpA(instr.name, name))
            return &instr;
    }
    return nullptr;
}

const IDxAsmInstr* IDxAsmFindOpcode(uint32_t opcode, uint32_t control, uint8_t version) {
    for (const IDxAsmInstr& instr : s_instrs) {
        // The control field has to match as well, because texld, texldp and texldb share an opcode
        // in ps_2_0 and differ only there. Opcode DXASM_OP_MOV in vs_1_1 gives mov, as the mova
        // row stands further down.
        if ((instr.versions & version) && instr.opcode == opcode && instr.control == control)
            return &instr;
    }
    return nullptr;
}

const IDxAsmRegister* IDxAsmFindRegister(const char name[], unsigned length, uint8_t version) {
    for (const IDxAsmRegister& reg : s_registers) {
        if ((reg.versions & version) && INameEquals(reg.name, name, length))
            return &reg;
    }
    return nullptr;
}

const IDxAsmRegister* IDxAsmFindRegisterType(uint32_t type, uint32_t number, uint8_t version) {
    for (const IDxAsmRegister& reg : s_registers) {
        // Type alone is ambiguous: a0 in vs_1_1 and t0 in the pixel versions both carry type 3,
        // and the version decides which is meant.
        if (!(reg.versions & version) || reg.type != type)
            continue;
        // Numbered kinds take 0 to count - 1, so r2 fails in ps_1_1 with its count of 2. Named
        // ones need their exact number: oPos, oFog and oPts share a type and are told apart by 0,
        // 1 and 2.
        if (reg.count ? number < reg.count : number == reg.fixedNumber)
            return &reg;
    }
    return nullptr;
}
