// Shader token streams checked as Direct3D checks them when a shader is
// created: instructions and registers of the version, modifiers, the order
// of texture and arithmetic instructions, declarations, slot limits and
// registers read before they are written. A refusal names its reason in the
// log and the instruction's position (counted from 0, comments skipped).
#include "engine/gr/dx9/dxglslint.h"
#include "engine/gr/dx9/dxglsltokint.h"

#include "base/rtl/core/log.h"

namespace {

constexpr uint32_t VS_CONSTS = 256; // what the binding's dx_VsConst holds

// The order matters: IPs1x tests a range, and several checks use "<= DXGLSL_PS13". That test also
// covers vs 1.1, so it stands beside a texture instruction test or an explicit exclusion of
// DXGLSL_VS11.
enum : uint32_t {
    DXGLSL_VS11,
    DXGLSL_PS11,
    DXGLSL_PS12,
    DXGLSL_PS13,
    DXGLSL_PS14,
    DXGLSL_PS20,
};

// State of one pass over the program. It starts zeroed, gets its limits from IDxGlslValidate, and
// is updated by ICheckInst one instruction at a time, so each check sees what the earlier
// instructions did.
struct DxCheck {
    uint32_t kind;
    // Register counts of the version; valid indices run from 0 to count - 1. A count left at 0
    // means the version has no such registers.
    uint32_t temps, consts, textures, inputs;
    uint32_t index; // the instruction looked at
    bool seenInst;  // a real instruction (not def/dcl) was seen
    bool seenArith; // ps 1.x: arithmetic seen in this phase
    bool phased;    // ps 1.4: the phase marker was seen
    // Set by a scan before the first instruction is checked, because rules of the first phase
    // depend on whether a marker follows.
    bool hasPhase;  // ps 1.4: the program has a phase marker
    uint32_t texSlots, arithSlots;
    uint32_t tempWritten;     // bit per temp register
    uint32_t tempPhaseArith;  // ps 1.4: temps written by phase 1 arithmetic
    uint32_t texWritten;      // ps 1.x: texture registers holding a value
    // ps 1.1-1.3 uses it too, for stages that already have their texture instruction, pads
    // included.
    uint32_t texSampled;      // ps 1.4: temps written by texld/texcrd in this phase
    uint32_t inputDeclared;   // vs/ps 2.0: input registers declared
    uint32_t texDeclared;     // ps 2.0: texture registers declared
    uint32_t samplerDeclared; // ps 2.0
    // Usage of each input register, indexed by register number and meaningful only where
    // inputDeclared has the bit.
    uint32_t usageDeclared[16];
    bool addrWritten;
    bool outputWritten; // r0, oC0 or oPos
};

// Always returns false, so a check can be written as "condition || IRefuse(...)" and logs only
// when the condition fails.
bool IRefuse(const DxCheck& check, const char reason[]) {
    LogPrintA(2, "Shader refused: instruction %u: %s", check.index, reason);
    return false;
}

bool IIsTexOp(uint32_t opcode) {
    return IDxGlslIsTexOp(opcode);
}

bool IIsDecl(uint32_t opcode) {
    return opcode == DXSO_DEF || opcode == DXSO_DCL;
}

// Lists are per version: 1.2 and 1.3 add to the 1.1 list, while 1.4 and 2.0 have lists of their
// own because they also drop instructions.
bool IAvailable(uint32_t kind, uint32_t opcode) {
    static const uint8_t VS11[] = {DXSO_NOP,  DXSO_MOV,  DXSO_ADD,  DXSO_SUB,  DXSO_MAD,  DXSO_MUL,
                                   DXSO_RCP,  DXSO_RSQ,  DXSO_DP3,  DXSO_DP4,  DXSO_MIN,  DXSO_MAX,
                                   DXSO_SLT,  DXSO_SGE,  DXSO_EXP,  DXSO_LOG,  DXSO_LIT,  DXSO_DST,
                                   DXSO_FRC,  DXSO_M4X4, DXSO_M4X3, DXSO_M3X4, DXSO_M3X3, DXSO_M3X2,
                                   DXSO_EXPP, DXSO_LOGP, DXSO_DCL,  DXSO_DEF};
    static const uint8_t PS11[] = {DXSO_NOP,        DXSO_MOV,         DXSO_ADD,         DXSO_SUB,
                                   DXSO_MAD,        DXSO_MUL,         DXSO_DP3,         DXSO_LRP,
                                   DXSO_CND,        DXSO_DEF,         DXSO_TEXCOORD,    DXSO_TEXKILL,
                                   DXSO_TEX,        DXSO_TEXBEM,      DXSO_TEXBEML,     DXSO_TEXREG2AR,
                                   DXSO_TEXREG2GB,  DXSO_TEXM3X2PAD,  DXSO_TEXM3X2TEX,  DXSO_TEXM3X3PAD,
                                   DXSO_TEXM3X3TEX, DXSO_TEXM3X3SPEC, DXSO_TEXM3X3VSPEC};
    static const uint8_t PS12[] = {DXSO_DP4,       DXSO_CMP,     DXSO_TEXDP3,
                                   DXSO_TEXDP3TEX, DXSO_TEXM3X3, DXSO_TEXREG2RGB};
    static const uint8_t PS14[] = {DXSO_NOP, DXSO_MOV, DXSO_ADD,      DXSO_SUB,     DXSO_MAD,     DXSO_MUL,
                                   DXSO_DP3, DXSO_DP4, DXSO_LRP,      DXSO_CND,     DXSO_CMP,     DXSO_BEM,
                                   DXSO_DEF, DXSO_TEX, DXSO_TEXCOORD, DXSO_TEXKILL, DXSO_TEXDEPTH};
    static const uint8_t PS20[] = {
        DXSO_NOP,  DXSO_MOV,  DXSO_ADD,  DXSO_SUB,    DXSO_MAD,  DXSO_MUL,    DXSO_RCP,     DXSO_RSQ,
        DXSO_DP3,  DXSO_DP4,  DXSO_MIN,  DXSO_MAX,    DXSO_EXP,  DXSO_LOG,    DXSO_LRP,     DXSO_FRC,
        DXSO_M4X4, DXSO_M4X3, DXSO_M3X4, DXSO_M3X3,   DXSO_M3X2, DXSO_DCL,    DXSO_DEF,     DXSO_POW,
        DXSO_CRS,  DXSO_ABS,  DXSO_NRM,  DXSO_SINCOS, DXSO_CMP,  DXSO_DP2ADD, DXSO_TEXKILL, DXSO_TEX};
    // The entries are single bytes, so sizeof of a list is its number of opcodes. The opcode
    // itself stays 32 bits wide, so one above 255 matches nothing.
    auto in = [opcode](const uint8_t* list, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (list[i] == opcode)
                return true;
        return false;
    };
    switch (kind) {
    case DXGLSL_VS11:
        return in(VS11, sizeof(VS11));
    case DXGLSL_PS11:
        return in(PS11, sizeof(PS11));
    case DXGLSL_PS12:
        return in(PS11, sizeof(PS11)) || in(PS12, sizeof(PS12));
    case DXGLSL_PS13:
        return in(PS11, sizeof(PS11)) || in(PS12, sizeof(PS12)) || opcode == DXSO_TEXM3X2DEPTH;
    case DXGLSL_PS14:
        // The phase marker's opcode does not fit in a byte, so it cannot stand in the list and is
        // tested apart.
        return in(PS14, sizeof(PS14)) || opcode == DXSO_PHASE;
    case DXGLSL_PS20:
        return in(PS20, sizeof(PS20));
    default:
        ASSERT_SWITCH_DEFAULT(kind);
        return false;
    }
}

// Instruction slots an arithmetic instruction takes.
uint32_t IArithSlots(uint32_t kind, uint32_t opcode) {
    // A macro instruction costs the slots it expands to, such as one per matrix row. For vs 1.1,
    // with its limit of 128, twelve exp take 120 slots and a thirteenth is refused at 130.
    switch (opcode) {
    case DXSO_DEF:
    case DXSO_DCL:
    case DXSO_PHASE:
        return 0;
    case DXSO_M4X4:
    case DXSO_M3X4:
        return 4;
    case DXSO_M4X3:
    case DXSO_M3X3:
        return 3;
    case DXSO_M3X2:
    case DXSO_BEM:
    case DXSO_CRS:
    case DXSO_DP2ADD:
        return 2;
    case DXSO_EXP:
    case DXSO_LOG:
        return kind == DXGLSL_VS11 ? 10 : 1;
    case DXSO_FRC:
    case DXSO_LIT:
        return kind == DXGLSL_VS11 ? 3 : 1;
    case DXSO_LRP:
        return kind == DXGLSL_PS20 ? 2 : 1;
    case DXSO_NRM:
    case DXSO_POW:
        return 3;
    case DXSO_SINCOS:
        return 8;
    default:
        return 1;
    }
}

uint32_t IBit(uint32_t index) {
    // The decoder can give indices up to 2047, and shifting by 32 or more is undefined. An index
    // out of range gives an empty mask, which tests as not set and marks nothing.
    return index < 32 ? 1u << index : 0;
}

bool IPs1x(const DxCheck& check) {
    return check.kind >= DXGLSL_PS11 && check.kind <= DXGLSL_PS14;
}

// --- registers ---------------------------------------------------------

bool ICheckDstRegister(DxCheck* check, const DxGlslInst& inst) {
    const DxGlslParam& dst = inst.dst;
    const bool texOp = IIsTexOp(inst.opcode);
    // This also holds for texkill and for ps 2.0 declarations, which pass through here with their
    // register in the destination slot.
    if (dst.mask == 0)
        return IRefuse(*check, "empty write mask");
    // The version is switched on before the register type because a0 and the texture registers
    // share one type number; which one is meant depends on the shader kind.
    switch (check->kind) {
    case DXGLSL_VS11:
        switch (dst.type) {
        case DXSPR_TEMP:
            return dst.index < check->temps || IRefuse(*check, "no such temporary register");
        case DXSPR_ADDR:
            if (dst.index != 0 || dst.mask != 1 || inst.opcode != DXSO_MOV)
                return IRefuse(*check, "a0.x is written only by mov");
            return true;
        case DXSPR_RASTOUT:
            if (dst.index > 2)
                return IRefuse(*check, "no such output register");
            // Register 0 is oPos and takes any mask; oFog (1) and oPts (2) are scalars, so their
            // mask must be exactly .x.
            return dst.index == 0 || dst.mask == 1 || IRefuse(*check, "oFog and oPts take .x");
        case DXSPR_ATTROUT:
            return dst.index < 2 || IRefuse(*check, "no such colour output");
        case DXSPR_TEXCRDOUT:
            return dst.index < 8 || IRefuse(*check, "no such texture coordinate output");
        default:
            return IRefuse(*check, "register type not writable");
        }
    case DXGLSL_PS11:
    case DXGLSL_PS12:
    case DXGLSL_PS13:
        if (dst.type == DXSPR_TEXTURE)
            return dst.index < check->textures || IRefuse(*check, "no such texture register");
        // Arithmetic may write r# or t#, but a texture instruction here writes only the t# of its
        // own stage.
        if (dst.type == DXSPR_TEMP && !texOp)
            return dst.index < check->temps || IRefuse(*check, "no such temporary register");
        return IRefuse(*check, "register type not writable here");
    case DXGLSL_PS14:
        if (dst.type == DXSPR_TEMP)
            return dst.index < check->temps || IRefuse(*check, "no such temporary register");
        // texkill tests its register rather than writing it, so it may name a t# that no other
        // instruction of this version can have as destination.
        if (dst.type == DXSPR_TEXTURE && inst.opcode == DXSO_TEXKILL)
            return dst.index < check->textures || IRefuse(*check, "no such texture register");
        return IRefuse(*check, "register type not writable here");
    case DXGLSL_PS20:
        // Declarations come first because they name t#, v# and s# registers, most of which the
        // rules below would refuse as not writable.
        if (inst.opcode == DXSO_DCL) {
            if (dst.type == DXSPR_TEXTURE)
                return dst.index < check->textures || IRefuse(*check, "no such texture register");
            if (dst.type == DXSPR_INPUT)
                return dst.index < check->inputs || IRefuse(*check, "no such colour register");
            if (dst.type == DXSPR_SAMPLER)
                return dst.index < 16 || IRefuse(*check, "no such sampler");
            return IRefuse(*check, "register type not declarable");
        }
        if (dst.type == DXSPR_TEMP)
            return dst.index < check->temps || IRefuse(*check, "no such temporary register");
        if (inst.opcode == DXSO_TEXKILL && dst.type == DXSPR_TEXTURE)
            return dst.index < check->textures || IRefuse(*check, "no such texture register");
        // Temporaries and the t# of texkill have returned by now, so any texture instruction that
        // gets here aims at an output or at an unknown type.
        if (texOp)
            return IRefuse(*check, "texture instructions write temporary registers");
        if (dst.type == DXSPR_COLOROUT)
            return dst.index < 4 || IRefuse(*check, "no such colour output");
        if (dst.type == DXSPR_DEPTHOUT)
            return (dst.index == 0 && dst.mask == 1) || IRefuse(*check, "oDepth takes .x");
        return IRefuse(*check, "register type not writable");
    default:
        ASSERT_SWITCH_DEFAULT(check->kind);
        return false;
    }
}

bool ICheckSrcRegister(DxCheck* check, const DxGlslInst& inst, uint32_t which) {
    const DxGlslParam& src = inst.src[which];
    // A relative index is allowed only on vs constants, and only after an earlier mov has loaded
    // a0.
    if (src.relative && !(check->kind == DXGLSL_VS11 && src.type == DXSPR_CONST))
        return IRefuse(*check, "relative addressing of this register");
    if (src.relative && !check->addrWritten)
        return IRefuse(*check, "a0 read before it is written");
    switch (src.type) {
    case DXSPR_TEMP:
        // The range is tested before the written bit, so that a bad index is reported as such.
        // Writes are marked at the end of ICheckInst, so "mov r0, r0" as the first instruction is
        // refused: its own write does not count yet.
        if (src.index >= check->temps)
            return IRefuse(*check, "no such temporary register");
        return (check->tempWritten & IBit(src.index)) ||
               IRefuse(*check, "temporary register read before written");
    case DXSPR_CONST:
        return src.relative || src.index < check->consts || IRefuse(*check, "no such constant register");
    case DXSPR_INPUT:
        if (src.index >= check->inputs)
            return IRefuse(*check, "no such input register");
        if (check->kind == DXGLSL_VS11 || check->kind == DXGLSL_PS20)
            return (check->inputDeclared & IBit(src.index)) || IRefuse(*check, "input register not declared");
        // A ps 1.4 program without a marker counts as being wholly in the second phase, so v# is
        // refused only when a marker exists and has not been reached.
        if (check->kind == DXGLSL_PS14 && check->hasPhase && !check->phased)
            return IRefuse(*check, "colour registers are read only in the second phase");
        return true;
    case DXSPR_TEXTURE:
        // In a vertex shader this type number means a0, which can only act as an index and never
        // as a value.
        if (check->kind == DXGLSL_VS11)
            return IRefuse(*check, "a0 is not a source");
        if (src.index >= check->textures)
            return IRefuse(*check, "no such texture register");
        if (check->kind == DXGLSL_PS20)
            return (check->texDeclared & IBit(src.index)) || IRefuse(*check, "texture register not declared");
        // Arithmetic in ps 1.4 cannot see t# at all; the coordinates must first reach an r#
        // through texld or texcrd.
        if (check->kind == DXGLSL_PS14)
            return IIsTexOp(inst.opcode) ||
                   IRefuse(*check, "texture registers are read by texld and texcrd only");
        // In ps 1.1-1.3 a t# holds a value only after its texture instruction or an arithmetic
        // write. A matrix pad does not set this bit, so its register stays unreadable.
        return (check->texWritten & IBit(src.index)) ||
               IRefuse(*check, "texture register read before written");
    case DXSPR_SAMPLER:
        // The only place for a sampler is the second source of a ps 2.0 texld.
        if (check->kind != DXGLSL_PS20 || inst.opcode != DXSO_TEX || which != 1)
            return IRefuse(*check, "sampler out of place");
        if (src.index >= 16)
            return IRefuse(*check, "no such sampler");
        return (check->samplerDeclared & IBit(src.index)) || IRefuse(*check, "sampler not declared");
    default:
        return IRefuse(*check, "register type not readable");
    }
}

// vs 1.1 reads one constant and one input register per instruction, ps 1.x
// two constants.
bool ICheckReadPorts(const DxCheck& check, const DxGlslInst& inst) {
    // Counts different registers, not operands: "mad r0, c1, c1, c2" reads two constants, which ps
    // 1.x accepts and vs 1.1 refuses, while "add r0, c1, c1" reads one. A relative c[a0.x + 1]
    // counts apart from c1. ps 2.0 has no limit here.
    uint32_t consts = 0, inputs = 0;
    for (uint32_t i = 0; i < inst.srcCount; ++i) {
        bool seen = false;
        for (uint32_t j = 0; j < i; ++j)
            seen |= inst.src[j].type == inst.src[i].type && inst.src[j].index == inst.src[i].index &&
                    inst.src[j].relative == inst.src[i].relative;
        if (seen)
            continue;
        consts += inst.src[i].type == DXSPR_CONST;
        inputs += inst.src[i].type == DXSPR_INPUT;
    }
    if (check.kind == DXGLSL_VS11 && (consts > 1 || inputs > 1))
        return IRefuse(check, "more than one constant or input register read");
    if (IPs1x(check) && consts > 2)
        return IRefuse(check, "more than two constant registers read");
    return true;
}

// --- modifiers ---------------------------------------------------------

bool IReplicate(uint32_t swizzle) {
    // A swizzle holds two bits per component, x lowest. 0x55 is 01 01 01 01, so .yyyy; the others
    // are .xxxx, .zzzz and .wwww.
    return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xaa || swizzle == 0xff;
}

bool ICheckSwizzle(const DxCheck& check, const DxGlslInst& inst, const DxGlslParam& src) {
    const bool texOp = IIsTexOp(inst.opcode);
    const uint32_t swizzle = src.swizzle;
    // The identity swizzle is the starting point. Cases with "|=" add to it, while those with
    // plain "=" replace it and can take it away.
    bool ok = swizzle == DXSWIZZLE_IDENTITY;
    switch (check.kind) {
    case DXGLSL_VS11:
        ok = true;
        break;
    case DXGLSL_PS11:
    case DXGLSL_PS12:
    case DXGLSL_PS13:
        // Besides the identity, arithmetic may replicate alpha (0xff) or blue (0xaa); texture
        // instructions may not swizzle.
        ok |= !texOp && (swizzle == 0xff || swizzle == 0xaa);
        break;
    case DXGLSL_PS14:
        if (texOp) {
            // 0xa4 reads as .xyzz and 0xf4 as .xyww. They choose the third coordinate, so a divide
            // by z needs the first and a divide by w the second; with a divide the identity is no
            // longer accepted.
            ok |= swizzle == 0xa4 || swizzle == 0xf4;
            if (src.modifier == DXSRCMOD_DZ)
                ok = swizzle == 0xa4;
            if (src.modifier == DXSRCMOD_DW)
                ok = swizzle == 0xf4;
        } else {
            ok |= IReplicate(swizzle);
        }
        break;
    case DXGLSL_PS20:
        // These instructions work on one scalar, so each source must replicate one component and
        // even the identity is refused. Texture instructions keep the identity only, and the rest
        // take any swizzle.
        if (inst.opcode == DXSO_RCP || inst.opcode == DXSO_RSQ || inst.opcode == DXSO_EXP ||
            inst.opcode == DXSO_LOG || inst.opcode == DXSO_POW)
            ok = IReplicate(swizzle);
        else if (!texOp)
            ok = true;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(check.kind);
    }
    return ok || IRefuse(check, "source swizzle not available");
}

bool ICheckModifiers(const DxCheck& check, const DxGlslInst& inst) {
    const bool texOp = IIsTexOp(inst.opcode);
    if (inst.hasDst && inst.opcode != DXSO_DEF && inst.opcode != DXSO_DCL) {
        const DxGlslParam& dst = inst.dst;
        // With the defaults left as they are, no result modifier and no shift passes. That is the
        // case for vs 1.1 and for ps 1.x texture instructions.
        uint32_t resultMods = 0;
        int32_t minShift = 0, maxShift = 0;
        if (IPs1x(check) && !texOp) {
            resultMods = DXSPDM_SATURATE;
            // The shift is a power of two: 1.1-1.3 run from _d2 (-1) to _x4 (2), and 1.4 from _d8
            // (-3) to _x8 (3).
            minShift = check.kind == DXGLSL_PS14 ? -3 : -1;
            maxShift = check.kind == DXGLSL_PS14 ? 3 : 2;
        } else if (check.kind == DXGLSL_PS20) {
            resultMods = DXSPDM_SATURATE | DXSPDM_PARTIALPRECISION;
            if (texOp)
                resultMods = DXSPDM_PARTIALPRECISION;
        }
        if ((dst.resultMod & ~resultMods) || dst.shift < minShift || dst.shift > maxShift)
            return IRefuse(check, "destination modifier not available");
        // vs 1.1 is excluded by name because it sorts below the pixel versions. Arithmetic may
        // write .rgba (0xf), .rgb (7) or .a (8), texture instructions only .rgba.
        if (check.kind <= DXGLSL_PS13 && check.kind != DXGLSL_VS11) {
            const uint32_t mask = dst.mask;
            if (texOp ? mask != 0xf : mask != 0xf && mask != 7 && mask != 8)
                return IRefuse(check, "write mask not available");
        }
        if (check.kind == DXGLSL_PS14 && inst.opcode == DXSO_TEX && dst.mask != 0xf)
            return IRefuse(check, "texld writes all components");
    }
    for (uint32_t i = 0; i < inst.srcCount; ++i) {
        const DxGlslParam& src = inst.src[i];
        const uint32_t mod = src.modifier;
        bool ok = mod == DXSRCMOD_NONE;
        switch (check.kind) {
        case DXGLSL_VS11:
        case DXGLSL_PS20:
            // Negation is the one source modifier of these versions, and texture instructions do
            // not take it.
            ok |= mod == DXSRCMOD_NEG && !texOp;
            break;
        case DXGLSL_PS11:
        case DXGLSL_PS12:
        case DXGLSL_PS13:
            // The range test relies on the numeric order of the modifiers: up to COMP it covers
            // negate, bias, sign and complement. ps 1.4 extends it to X2NEG, which adds the two
            // doubling forms.
            ok |= texOp ? mod == DXSRCMOD_SIGN : mod <= DXSRCMOD_COMP;
            break;
        case DXGLSL_PS14:
            if (texOp)
                ok |= mod == DXSRCMOD_DZ || mod == DXSRCMOD_DW;
            else
                ok |= mod <= DXSRCMOD_X2NEG;
            break;
        default:
            ASSERT_SWITCH_DEFAULT(check.kind);
        }
        if (!ok)
            return IRefuse(check, "source modifier not available");
        if (!ICheckSwizzle(check, inst, src))
            return false;
    }
    return true;
}

// --- ps 1.1 - 1.3: texture instructions ----------------------------------

bool IIsM3x2Final(uint32_t opcode) {
    return opcode == DXSO_TEXM3X2TEX || opcode == DXSO_TEXM3X2DEPTH;
}

bool IIsM3x3Final(uint32_t opcode) {
    return opcode == DXSO_TEXM3X3TEX || opcode == DXSO_TEXM3X3SPEC || opcode == DXSO_TEXM3X3VSPEC ||
           opcode == DXSO_TEXM3X3;
}

uint32_t IOpcodeAt(const TArray<DxGlslInst>& insts, uint32_t index) {
    // Past the last instruction this gives the end opcode, which matches no pad or final
    // instruction, so the look-ahead below needs no bounds test.
    return index < insts.Count() ? insts[index].opcode : DXSO_END;
}

// The pads of a texm3x2 / texm3x3 sequence run on consecutive registers
// with one source, and end in the instruction that samples.
bool ICheckMatrixSequence(const DxCheck& check, const TArray<DxGlslInst>& insts, uint32_t i) {
    const DxGlslInst& inst = insts[i];
    const uint32_t opcode = inst.opcode;
    // A pad looks forward for its end and a final instruction looks back for its pads, so neither
    // can stand alone. They must be direct neighbours; even a nop between them breaks the
    // sequence.
    if (opcode == DXSO_TEXM3X2PAD)
        return IIsM3x2Final(IOpcodeAt(insts, i + 1)) || IRefuse(check, "texm3x2pad without its texm3x2 end");
    if (opcode == DXSO_TEXM3X3PAD) {
        // True for the second pad of a pair: the one before is a pad and the one before that is
        // not. In pad, pad, texm3x3tex the first pad looks one and two ahead, the second only one.
        // With three pads in a row the first already fails, as it finds a pad where the final must
        // be.
        const bool second = i > 0 && insts[i - 1].opcode == DXSO_TEXM3X3PAD &&
                            !(i > 1 && insts[i - 2].opcode == DXSO_TEXM3X3PAD);
        const bool ok =
            second ? IIsM3x3Final(IOpcodeAt(insts, i + 1))
                   : IOpcodeAt(insts, i + 1) == DXSO_TEXM3X3PAD && IIsM3x3Final(IOpcodeAt(insts, i + 2));
        return ok || IRefuse(check, "texm3x3pad without its texm3x3 sequence");
    }
    const uint32_t pads = IIsM3x2Final(opcode) ? 1 : IIsM3x3Final(opcode) ? 2 : 0;
    // k counts back from the final instruction, whose pads must use the registers just below its
    // own with the same source. For texm3x3tex t3, t0 the pads must write t2 (k = 1) and t1 (k =
    // 2), both reading t0. Other instructions have 0 pads and pass.
    for (uint32_t k = 1; k <= pads; ++k) {
        const DxGlslInst* pad = i >= k ? &insts[i - k] : nullptr;
        const uint32_t padOp = pads == 1 ? DXSO_TEXM3X2PAD : DXSO_TEXM3X3PAD;
        if (!pad || pad->opcode != padOp || pad->dst.index + k != inst.dst.index ||
            pad->src[0].index != inst.src[0].index)
            return IRefuse(check, "texm3x* sequence broken");
    }
    return true;
}

bool ICheckTex1x(DxCheck* check, const TArray<DxGlslInst>& insts, uint32_t i) {
    const DxGlslInst& inst = insts[i];
    if (check->seenArith)
        return IRefuse(*check, "texture instruction after arithmetic");
    // texkill gives its register no value, so it skips the stage rules and leaves no mark.
    if (inst.opcode == DXSO_TEXKILL)
        return true;
    const uint32_t stage = inst.dst.index;
    if (check->texSampled & IBit(stage))
        return IRefuse(*check, "texture register written twice");
    if (inst.srcCount && inst.src[0].type != DXSPR_TEXTURE)
        return IRefuse(*check, "texture instructions read texture registers");
    // A stage may read only lower stages, not itself: t2 can use t0 or t1. ICheckSrcRegister has
    // already made sure that the source holds a value.
    if (inst.srcCount && inst.src[0].index >= stage)
        return IRefuse(*check, "texture instruction reads a later stage");
    if (inst.opcode == DXSO_TEXM3X3SPEC && inst.src[1].type != DXSPR_CONST)
        return IRefuse(*check, "texm3x3spec takes the eye vector from a constant");
    if (!ICheckMatrixSequence(*check, insts, i))
        return false;
    // A pad takes up its stage but gives no readable result, so only texSampled is set for it. The
    // final instruction of the sequence sets both.
    check->texSampled |= IBit(stage);
    if (inst.opcode != DXSO_TEXM3X2PAD && inst.opcode != DXSO_TEXM3X3PAD)
        check->texWritten |= IBit(stage);
    return true;
}

// --- ps 1.4: phases ------------------------------------------------------

bool ICheckTex14(DxCheck* check, const DxGlslInst& inst) {
    if (check->seenArith)
        return IRefuse(*check, "texture instruction after arithmetic in this phase");
    // texkill and texdepth are dealt with first because they have no sources, and the rules below
    // look at src[0]. A t# needs no written test here, as it holds interpolated coordinates.
    if (inst.opcode == DXSO_TEXKILL)
        return inst.dst.type != DXSPR_TEMP || (check->tempWritten & IBit(inst.dst.index)) ||
               IRefuse(*check, "texkill of a register not written");
    if (inst.opcode == DXSO_TEXDEPTH) {
        if (inst.dst.index != 5 || !check->phased || !(check->tempWritten & IBit(5)))
            return IRefuse(*check, "texdepth takes r5 in the second phase");
        return true;
    }
    const uint32_t reg = inst.dst.index;
    if (inst.src[0].type != DXSPR_TEXTURE && inst.src[0].type != DXSPR_TEMP)
        return IRefuse(*check, "texld and texcrd read coordinates from t# or r#");
    // The mask covers only the current phase: ICheckPhase clears it, so the second phase may
    // sample into the same register again.
    if (check->texSampled & IBit(reg))
        return IRefuse(*check, "register written twice by texture instructions in one phase");
    // Coordinates computed in an r# can only come from an earlier phase, since texture
    // instructions precede arithmetic. Without a marker phased stays false, so such a read is
    // refused there too.
    if (inst.src[0].type == DXSPR_TEMP && (inst.opcode != DXSO_TEX || !check->phased))
        return IRefuse(*check, "dependent read outside the second phase's texld");
    if (inst.opcode == DXSO_TEXCOORD && inst.dst.mask != 0xf && inst.dst.mask != 7 && inst.dst.mask != 3)
        return IRefuse(*check, "texcrd write mask not available");
    check->texSampled |= IBit(reg);
    return true;
}

bool ICheckPhase(DxCheck* check) {
    if (check->phased)
        return IRefuse(*check, "second phase marker");
    // The new phase starts with its own slot counts and may again begin with texture instructions,
    // so a two-phase program can hold up to 12 texture and 16 arithmetic slots. tempWritten is
    // kept, which lets the second phase read first-phase results.
    check->phased = true;
    check->seenArith = false;
    check->texSampled = 0;
    check->texSlots = 0;
    check->arithSlots = 0;
    return true;
}

// --- declarations ------------------------------------------------------

bool ICheckDef(DxCheck* check, const DxGlslInst& inst) {
    // The limit is the version's constant count: 256 for vs 1.1, 8 for ps 1.x and 32 for ps 2.0.
    if (inst.dst.type != DXSPR_CONST || inst.dst.index >= check->consts)
        return IRefuse(*check, "def of a register that is not a constant");
    return true;
}

bool ICheckDcl(DxCheck* check, const DxGlslInst& inst) {
    const DxGlslParam& dst = inst.dst;
    if (check->kind == DXGLSL_VS11) {
        if (dst.type != DXSPR_INPUT || dst.index >= check->inputs)
            return IRefuse(*check, "vertex shaders declare input registers");
        // Keeps bit 31, the usage in bits 0-4 and the usage index in bits 16-19. Any other bit
        // makes the token malformed, and bit 31 must be set.
        const uint32_t usage = inst.dclToken & 0x800f001fu;
        if ((inst.dclToken & ~0x800f001fu) || !(usage & 0x80000000u))
            return IRefuse(*check, "malformed usage token");
        if (check->inputDeclared & IBit(dst.index))
            return IRefuse(*check, "input register declared twice");
        // Usage and usage index are compared together: texture coordinates 0 (0x80000005) and 1
        // (0x80010005) may both be declared, but the same pair on two registers is refused because
        // the input would be ambiguous.
        for (uint32_t v = 0; v < 16; ++v)
            if ((check->inputDeclared & IBit(v)) && check->usageDeclared[v] == usage)
                return IRefuse(*check, "usage declared twice");
        check->inputDeclared |= IBit(dst.index);
        check->usageDeclared[dst.index] = usage;
        return true;
    }
    if (check->kind != DXGLSL_PS20)
        return IRefuse(*check, "dcl not available");
    // Its DCL branch lets through only t#, v# and s#, so the choice of mask below can take v# as
    // the remaining case.
    if (!ICheckDstRegister(check, inst))
        return false;
    if (dst.resultMod & ~(DXSPDM_PARTIALPRECISION | DXSPDM_CENTROID) || dst.shift)
        return IRefuse(*check, "destination modifier not available");
    uint32_t* declared = dst.type == DXSPR_SAMPLER   ? &check->samplerDeclared
                         : dst.type == DXSPR_TEXTURE ? &check->texDeclared
                                                     : &check->inputDeclared;
    if (*declared & IBit(dst.index))
        return IRefuse(*check, "register declared twice");
    if (dst.type == DXSPR_SAMPLER) {
        // The texture type is in bits 27-30: 0x90000000 gives 2, a 2D texture. The lower 27 bits
        // must be clear.
        const uint32_t type = (inst.dclToken >> 27) & 0xf;
        if ((inst.dclToken & 0x07ffffffu) || (type != DXSTT_2D && type != DXSTT_CUBE && type != DXSTT_VOLUME))
            return IRefuse(*check, "sampler declared without a texture type");
    } else if (inst.dclToken != 0x80000000u) {
        // In ps 2.0 the register itself says what t# and v# carry, so their token has only bit 31
        // set and no usage.
        return IRefuse(*check, "malformed declaration token");
    }
    *declared |= IBit(dst.index);
    return true;
}

// --- instructions --------------------------------------------------------

bool ICheckCoissue(const DxCheck& check, const TArray<DxGlslInst>& insts, uint32_t i) {
    const DxGlslInst& inst = insts[i];
    if (!IPs1x(check))
        return IRefuse(check, "co-issue in this version");
    // The flag sits on the second instruction of a pair. Both must be arithmetic with a
    // destination, and the first must not be co-issued itself, so groups of three are refused.
    const DxGlslInst* prev = i > 0 ? &insts[i - 1] : nullptr;
    if (IIsTexOp(inst.opcode) || IIsDecl(inst.opcode) || inst.opcode == DXSO_PHASE || !inst.hasDst || !prev ||
        prev->coissue || IIsTexOp(prev->opcode) || IIsDecl(prev->opcode) || prev->opcode == DXSO_PHASE ||
        !prev->hasDst)
        return IRefuse(check, "co-issue without an arithmetic instruction before it");
    // One of the two writes alpha alone (mask 8) and the other leaves alpha out. Masks 7 and 8
    // pass in either order; 8 with 0xf, or 8 with 8, would use the alpha pipe twice.
    const bool split =
        (inst.dst.mask == 8 && !(prev->dst.mask & 8)) || (prev->dst.mask == 8 && !(inst.dst.mask & 8));
    return split || IRefuse(check, "co-issued instructions share the colour and alpha pipes");
}

bool ICheckArith(DxCheck* check, const DxGlslInst& inst) {
    const DxGlslParam& dst = inst.dst;
    switch (inst.opcode) {
    case DXSO_CND:
        // Before 1.4 the condition is fixed to r0.a: temporary register 0 with the swizzle .wwww
        // (0xff). In 1.4 any readable source will do.
        if (check->kind <= DXGLSL_PS13 &&
            (inst.src[0].type != DXSPR_TEMP || inst.src[0].index != 0 || inst.src[0].swizzle != 0xff))
            return IRefuse(*check, "cnd compares r0.a");
        return true;
    case DXSO_FRC:
        // Mask 2 is .y and mask 3 is .xy; .x alone is refused.
        if (check->kind == DXGLSL_VS11 && dst.mask != 2 && dst.mask != 3)
            return IRefuse(*check, "frc writes .y or .xy");
        return true;
    case DXSO_SINCOS:
        if ((dst.mask & ~3u) || inst.src[1].type != DXSPR_CONST || inst.src[2].type != DXSPR_CONST ||
            !IReplicate(inst.src[0].swizzle))
            return IRefuse(*check, "sincos takes .x/.y, a replicated angle and two constants");
        return true;
    case DXSO_M4X4:
    case DXSO_M4X3:
    case DXSO_M3X4:
    case DXSO_M3X3:
    case DXSO_M3X2:
        // The product is formed one row at a time, so a destination that is also a source would be
        // overwritten while later rows still need it.
        for (uint32_t s = 0; s < 2; ++s)
            if (inst.src[s].type == dst.type && inst.src[s].index == dst.index)
                return IRefuse(*check, "matrix destination is one of its sources");
        return true;
    case DXSO_BEM:
        // Mask 3 is .rg. The test of hasPhase is needed because a program without a marker has
        // phased false throughout and would otherwise pass as being in its first phase.
        if (dst.mask != 3 || check->phased || !check->hasPhase)
            return IRefuse(*check, "bem writes .rg in the first phase");
        return true;
    case DXSO_TEX:
        // Earlier versions have their own rules for this opcode in ICheckTex1x and ICheckTex14. In
        // 2.0 the control values 0, 1 and 2 are the plain, projected and biased forms.
        if (check->kind == DXGLSL_PS20 &&
            (dst.mask != 0xf || inst.control > 2 || inst.src[1].type != DXSPR_SAMPLER ||
             (inst.src[0].type != DXSPR_TEMP && inst.src[0].type != DXSPR_TEXTURE) ||
             inst.src[0].swizzle != DXSWIZZLE_IDENTITY || inst.src[1].swizzle != DXSWIZZLE_IDENTITY))
            return IRefuse(*check, "texld form not available");
        return true;
    default:
        return true;
    }
}

bool ICheckSlots(const DxCheck& check) {
    // Called after each counted instruction, so the refusal names the first one over the limit. A
    // limit of 0 allows no such instruction, as with textures in vs 1.1. For ps 1.4 the counts are
    // those of the current phase.
    uint32_t tex = 0, arith = 0;
    switch (check.kind) {
    case DXGLSL_VS11:
        arith = 128;
        break;
    case DXGLSL_PS11:
    case DXGLSL_PS12:
    case DXGLSL_PS13:
        tex = 4;
        arith = 8;
        break;
    case DXGLSL_PS14:
        tex = 6;
        arith = 8;
        break;
    case DXGLSL_PS20:
        tex = 32;
        arith = 64;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(check.kind);
    }
    if (check.texSlots > tex)
        return IRefuse(check, "too many texture instructions");
    return check.arithSlots <= arith || IRefuse(check, "too many arithmetic instructions");
}

void IMarkWrite(DxCheck* check, const DxGlslInst& inst) {
    if (!inst.hasDst || inst.opcode == DXSO_TEXKILL)
        return;
    const DxGlslParam& dst = inst.dst;
    switch (dst.type) {
    case DXSPR_TEMP:
        if (IIsTexOp(inst.opcode) && check->kind <= DXGLSL_PS13)
            break;
        check->tempWritten |= IBit(dst.index);
        // Pixel shaders 1.x have no output register; what is in r0 at the end is the colour, so a
        // write to r0 counts as output.
        check->outputWritten |= IPs1x(*check) && dst.index == 0;
        break;
    case DXSPR_TEXTURE:
        // The shared type number again: in a vertex shader this was a mov to a0, which opens
        // relative addressing.
        if (check->kind == DXGLSL_VS11)
            check->addrWritten = true;
        else if (!IIsTexOp(inst.opcode))
            check->texWritten |= IBit(dst.index);
        break;
    case DXSPR_RASTOUT:
        check->outputWritten |= dst.index == 0;
        break;
    case DXSPR_COLOROUT:
        // Only oC0 counts: a ps 2.0 program that writes just oC1 to oC3 is refused at the end.
        check->outputWritten |= dst.index == 0;
        break;
    default:
        break;
    }
}

bool ICheckInst(DxCheck* check, const TArray<DxGlslInst>& insts, uint32_t i) {
    const DxGlslInst& inst = insts[i];
    // The checks run from general to special, and the order matters: availability comes first, so
    // later ones may rely on the opcode fitting the version, and IMarkWrite comes last, so an
    // instruction never sees its own write.
    if (!IAvailable(check->kind, inst.opcode))
        return IRefuse(*check, "instruction not available in this version");
    if (inst.control && !(check->kind == DXGLSL_PS20 && inst.opcode == DXSO_TEX))
        return IRefuse(*check, "instruction controls not available");
    if (inst.coissue && !ICheckCoissue(*check, insts, i))
        return false;
    if (IIsDecl(inst.opcode)) {
        // A nop or a phase marker also ends the declaration part, because seenInst is set for
        // everything that is not def or dcl.
        if (check->seenInst)
            return IRefuse(*check, "declaration after instructions");
        return inst.opcode == DXSO_DEF ? ICheckDef(check, inst) : ICheckDcl(check, inst);
    }
    check->seenInst = true;
    if (inst.opcode == DXSO_PHASE)
        return ICheckPhase(check);
    if (inst.hasDst && !ICheckDstRegister(check, inst))
        return false;
    // Sources are checked before the texture rules, which look only at stage order and sequence
    // and take it as given that the register exists and may be read.
    for (uint32_t s = 0; s < inst.srcCount; ++s)
        if (!ICheckSrcRegister(check, inst, s))
            return false;
    if (!ICheckReadPorts(*check, inst) || !ICheckModifiers(*check, inst))
        return false;
    const bool texOp = IIsTexOp(inst.opcode);
    if (texOp && check->kind <= DXGLSL_PS13 && !ICheckTex1x(check, insts, i))
        return false;
    if (texOp && check->kind == DXGLSL_PS14 && !ICheckTex14(check, inst))
        return false;
    // The tested register is in the destination slot, so ICheckSrcRegister has not looked at it
    // and the written test must be made here.
    if (inst.opcode == DXSO_TEXKILL && check->kind == DXGLSL_PS20 && inst.dst.type == DXSPR_TEMP &&
        !(check->tempWritten & IBit(inst.dst.index)))
        return IRefuse(*check, "texkill of a register not written");
    if (!ICheckArith(check, inst))
        return false;
    // A co-issued instruction shares the slot of the one before it, so eight pairs, 16
    // instructions, fit the 8 arithmetic slots of ps 1.1.
    if (texOp)
        ++check->texSlots;
    else if (!inst.coissue)
        check->arithSlots += IArithSlots(check->kind, inst.opcode);
    // A nop does not end the texture part, so texture instructions may still follow it.
    check->seenArith |= !texOp && inst.opcode != DXSO_NOP;
    if (!ICheckSlots(*check))
        return false;
    IMarkWrite(check, inst);
    return true;
}

uint32_t IKind(uint32_t version) {
    // Relies on IDxGlslDecode having refused unsupported versions, as any other number would be
    // checked as ps 2.0. Only 1.1 exists for both shader kinds, so only there is the upper half
    // looked at.
    switch (version & 0xffff) {
    case 0x0101:
        return (version >> 16) == 0xfffe ? DXGLSL_VS11 : DXGLSL_PS11;
    case 0x0102:
        return DXGLSL_PS12;
    case 0x0103:
        return DXGLSL_PS13;
    case 0x0104:
        return DXGLSL_PS14;
    default:
        return DXGLSL_PS20;
    }
}

} // namespace

bool IDxGlslValidate(uint32_t version, const TArray<DxGlslInst>& insts) {
    DxCheck check = {};
    check.kind = IKind(version);
    switch (check.kind) {
    case DXGLSL_VS11:
        check.temps = 12, check.consts = VS_CONSTS, check.inputs = 16;
        break;
    case DXGLSL_PS14:
        check.temps = 6, check.consts = 8, check.textures = 6, check.inputs = 2;
        break;
    case DXGLSL_PS20:
        check.temps = 12, check.consts = 32, check.textures = 8, check.inputs = 2;
        break;
    // ps 1.1, 1.2 and 1.3 share these limits and differ only in the instructions that IAvailable
    // allows.
    default:
        check.temps = 2, check.consts = 8, check.textures = 4, check.inputs = 2;
        break;
    }
    // Looks through the whole program beforehand, as the colour register and bem rules of the
    // first phase must know whether a marker is still to come.
    for (const DxGlslInst& inst : insts)
        check.hasPhase |= inst.opcode == DXSO_PHASE;
    for (uint32_t i = 0; i < insts.Count(); ++i) {
        check.index = i;
        if (!ICheckInst(&check, insts, i))
            return false;
    }
    // Can be judged only after the last instruction. An empty program passes the loop and is
    // refused here.
    if (!check.outputWritten) {
        const char* what = check.kind == DXGLSL_VS11 ? "oPos" : check.kind == DXGLSL_PS20 ? "oC0" : "r0";
        LogPrintA(2, "Shader refused: %s is never written", what);
        return false;
    }
    return true;
}
