// The shader disassembler: Direct3D 9 token streams back to assembly text.
//
// The stream comes from outside (material files, generated streams under
// test), so every token is taken through one bounded cursor and every field
// is checked against what the assembler writes: a stream is printed only when
// the text assembles back to the same tokens, and refused otherwise.

#include "engine/gr/dx9/asm/dxasm.h"
#include "engine/gr/dx9/asm/dxasmint.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// Walks a shader token stream once from front to back and appends a line of text for each version,
// comment, phase marker or instruction it decodes. One state record is handed through the steps:
// it borrows the caller's tokens and keeps the read position, the version found in the first token
// and the text being built. The loop takes the instruction token, the table row found for it picks
// the form, and the readers for that form take the parameter tokens in stream order. A step that
// finds trouble records a reason and returns false, which callers pass straight up; the reason
// then replaces the partial text.
struct IDis {
    const uint32_t* tokens;
    uint32_t count;
    uint32_t at;
    uint8_t version;
    TArray<char>* text;
    bool failed;
    char reason[160];
};

// Returns false so that a check can fail and leave in one statement. The first reason is kept, as
// a later one could only describe the aftermath.
bool IFail(IDis* dis, const char format[], ...) {
    if (dis->failed)
        return false;
    dis->failed = true;
    va_list args;
    va_start(args, format);
    StrVPrintfA(dis->reason, sizeof(dis->reason), format, args);
    va_end(args);
    return false;
}

bool ITake(IDis* dis, uint32_t* token) {
    // at never passes count, so the index below stays inside the stream and count - at cannot wrap
    // elsewhere.
    if (dis->at >= dis->count)
        return IFail(dis, "the stream ends inside an instruction (token %u)", dis->at);
    *token = dis->tokens[dis->at++];
    return true;
}

uint32_t IRegType(uint32_t token) {
    // The type is split: bits 28-30 hold its low three bits and bits 11-12 its high two. For
    // 0xA00F0800 that gives 2 | 8 = 10, the sampler type.
    return (token >> 28 & 7) | (token >> 8 & 0x18);
}

// Needs a version already recognised, one bit and not 0, because anything else is fatal;
// IDisassemble sets the version before it calls anything that names it.
const char* IVersionName(uint8_t version) {
    switch (version) {
    case IDXASM_VS11:
        return "vs_1_1";
    case IDXASM_PS11:
        return "ps_1_1";
    case IDXASM_PS12:
        return "ps_1_2";
    case IDXASM_PS13:
        return "ps_1_3";
    case IDXASM_PS14:
        return "ps_1_4";
    case IDXASM_PS20:
        return "ps_2_0";
    default:
        FATAL("No valid case for switch variable 'version'");
    }
}

// A register of the version, written into name (at least 24 units).
bool IRegisterName(IDis* dis, uint32_t token, char name[], unsigned nameChars) {
    const uint32_t type = IRegType(token);
    const uint32_t number = token & DXASM_REGNUM_MASK;
    const IDxAsmRegister* kind = IDxAsmFindRegisterType(type, number, dis->version);
    if (!kind)
        return IFail(dis, "register type %u number %u is not in %s (token %u)", type, number,
                     IVersionName(dis->version), dis->at - 1);
    // The flag sits in the register token itself and the address register is implied as a0.x:
    // 0xA0E42004 reads as c[a0.x + 4] with no further token.
    if (token & DXASM_RELATIVE) {
        if (kind->type != DXASM_REG_CONST || dis->version != IDXASM_VS11)
            return IFail(dis, "relative address on a register that takes none (token %u)", dis->at - 1);
        if (number)
            StrPrintfA(name, nameChars, "%s[a0.x + %u]", kind->name, number);
        else
            StrPrintfA(name, nameChars, "%s[a0.x]", kind->name);
    } else if (kind->count) {
        StrPrintfA(name, nameChars, "%s%u", kind->name, number);
    } else {
        StrPrintfA(name, nameChars, "%s", kind->name);
    }
    return true;
}

// Needs room in out for a dot, four letters and the terminator after what is already there. Mask
// 0x7 appends .xyz; a full mask adds nothing, since a bare register means all four.
void IAppendMask(char out[], uint32_t mask) {
    if (mask == 0xF)
        return;
    unsigned length = StrLenA(out);
    out[length++] = '.';
    for (unsigned i = 0; i < 4; ++i) {
        if (mask & 1u << i)
            out[length++] = "xyzw"[i];
    }
    out[length] = 0;
}

// The destination register with its mask; the modifiers are named on the
// instruction and returned in *suffix.
bool IDst(IDis* dis, char out[], unsigned outChars, char suffix[], unsigned suffixChars) {
    uint32_t token = 0;
    if (!ITake(dis, &token))
        return false;
    // Bits 13-15 must be clear, and bit 13 is the relative address flag, so a destination cannot
    // be addressed relatively.
    if (!(token & DXASM_PARAM) || (token & 0x0000E000))
        return IFail(dis, "bad destination token 0x%08x (token %u)", token, dis->at - 1);
    const uint32_t mask = (token & DXASM_WRITEMASK_MASK) >> DXASM_WRITEMASK_SHIFT;
    const uint32_t result = (token & DXASM_RESULT_MASK) >> DXASM_RESULT_SHIFT;
    const uint32_t shift = (token & DXASM_SHIFT_MASK) >> DXASM_SHIFT_SHIFT;
    // The field is a signed four-bit power of two: 1 is _x2 and 15, which is -1, is _d2. Null
    // marks values without a spelling, such as 4.
    static const char* const kShifts[16] = {"",      "_x2",   "_x4",   "_x8",   nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, "_d8",   "_d4",   "_d2"};
    // result is a four-bit field whose top bit has no name, and an empty mask could not be
    // written, so both are refused rather than dropped from the text.
    if (!mask || result > 7 || !kShifts[shift])
        return IFail(dis, "bad destination token 0x%08x (token %u)", token, dis->at - 1);
    if (!IRegisterName(dis, token, out, outChars))
        return false;
    IAppendMask(out, mask);
    StrPrintfA(suffix, suffixChars, "%s%s%s%s", kShifts[shift], result & DXASM_RESULT_SATURATE ? "_sat" : "",
               result & DXASM_RESULT_PARTIAL ? "_pp" : "", result & DXASM_RESULT_CENTROID ? "_centroid" : "");
    return true;
}

bool ISrc(IDis* dis, char out[], unsigned outChars) {
    uint32_t token = 0;
    if (!ITake(dis, &token))
        return false;
    const uint32_t modifier = (token & DXASM_SRCMOD_MASK) >> DXASM_SRCMOD_SHIFT;
    // The bound on modifier keeps the two tables below in range: they run from 0 to 12. Bit 13 is
    // let through here, unlike in a destination, for the relative address.
    if (!(token & DXASM_PARAM) || (token & 0x0000C000) || modifier > DXASM_SRCMOD_ABSNEG)
        return IFail(dis, "bad source token 0x%08x (token %u)", token, dis->at - 1);
    char reg[32];
    if (!IRegisterName(dis, token, reg, sizeof(reg)))
        return false;
    // Each modifier is a prefix and a suffix around the register: value 3 gives -t0_bias and value
    // 6 gives 1-c0.
    static const char* const kPrefix[] = {"", "-", "", "-", "", "-", "1-", "", "-", "", "", "", "-"};
    static const char* const kSuffix[] = {"",    "",    "_bias", "_bias", "_bx2", "_bx2", "",
                                          "_x2", "_x2", "_dz",   "_dw",   "_abs", "_abs"};
    char swizzle[6] = "";
    const uint32_t bits = (token & DXASM_SWIZZLE_MASK) >> DXASM_SWIZZLE_SHIFT;
    if (bits != DXASM_SWIZZLE_IDENTITY) {
        // Two bits per component, x lowest. Multiplying one selector by 0x55 copies it into all
        // four places, so 0xAA equals 2 * 0x55 and prints as .z, while 0x54 prints in full as
        // .xyyy.
        const bool replicate = bits == (bits & 3) * 0x55;
        swizzle[0] = '.';
        for (unsigned i = 0; i < (replicate ? 1u : 4u); ++i)
            swizzle[1 + i] = "xyzw"[bits >> (2 * i) & 3];
    }
    StrPrintfA(out, outChars, "%s%s%s%s", kPrefix[modifier], reg, kSuffix[modifier], swizzle);
    return true;
}

bool IDef(IDis* dis) {
    uint32_t token = 0;
    if (!ITake(dis, &token))
        return false;
    // Everything but the register number must be exactly this, with no modifier and a full mask,
    // because the printed line has no place for either.
    const uint32_t expected = DXASM_PARAM | (DXASM_REG_CONST & 7) << 28 | 0xFu << DXASM_WRITEMASK_SHIFT;
    if ((token & ~DXASM_REGNUM_MASK) != expected)
        return IFail(dis, "def names no constant register (token %u)", dis->at - 1);
    char reg[32];
    if (!IRegisterName(dis, token, reg, sizeof(reg)))
        return false;
    StrArrayPrintfA(dis->text, "def %s", reg);
    for (unsigned i = 0; i < 4; ++i) {
        uint32_t bits = 0;
        if (!ITake(dis, &bits))
            return false;
        float value;
        memcpy(&value, &bits, sizeof(value));
        // Text holds finite numbers only; nine digits bring every float back.
        if (!std::isfinite(value))
            return IFail(dis, "def %s holds a value that is not a finite number", reg);
        StrArrayPrintfA(dis->text, ", %.9g", (double)value);
    }
    StrArrayPrintfA(dis->text, "\n");
    return true;
}

bool IDcl(IDis* dis) {
    uint32_t usage = 0;
    if (!ITake(dis, &usage))
        return false;
    if (!(usage & DXASM_PARAM))
        return IFail(dis, "bad dcl usage token 0x%08x (token %u)", usage, dis->at - 1);
    char dst[32];
    char suffix[32];
    if (!IDst(dis, dst, sizeof(dst), suffix, sizeof(suffix)))
        return false;
    // IDst took the destination last, so it is one back and the usage token two back, which is
    // also why the messages below count from at.
    const uint32_t token = dis->tokens[dis->at - 1];
    if (token & DXASM_SHIFT_MASK)
        return IFail(dis, "dcl with a shift (token %u)", dis->at - 1);
    const uint32_t type = IRegType(token);
    char kind[24] = "";
    if (type == DXASM_REG_SAMPLER) {
        const uint32_t samplerType = (usage & DXASM_SAMPLER_TYPE_MASK) >> DXASM_SAMPLER_TYPE_SHIFT;
        const char* name = IDxAsmSamplerTypeName(samplerType);
        if (!name || (usage & ~(DXASM_PARAM | DXASM_SAMPLER_TYPE_MASK)))
            return IFail(dis, "bad sampler dcl 0x%08x (token %u)", usage, dis->at - 2);
        StrPrintfA(kind, sizeof(kind), "_%s", name);
    } else if (type == DXASM_REG_INPUT || (dis->version == IDXASM_PS20 && type == DXASM_REG_TEXTURE)) {
        const uint32_t use = usage & DXASM_USAGE_MASK;
        const uint32_t index = (usage & DXASM_USAGE_INDEX_MASK) >> DXASM_USAGE_INDEX_SHIFT;
        if (use >= DXASM_USAGES || (usage & ~(DXASM_PARAM | DXASM_USAGE_MASK | DXASM_USAGE_INDEX_MASK)))
            return IFail(dis, "bad dcl usage token 0x%08x (token %u)", usage, dis->at - 2);
        // Pixel inputs name no usage; a vertex input always has one.
        if (usage != DXASM_PARAM || !IDxAsmIsPixel(dis->version)) {
            // Index 0 is left unsaid, so dcl_texcoord0 comes back as dcl_texcoord.
            if (index)
                StrPrintfA(kind, sizeof(kind), "_%s%u", g_dxAsmUsageNames[use], index);
            else
                StrPrintfA(kind, sizeof(kind), "_%s", g_dxAsmUsageNames[use]);
        }
    } else {
        return IFail(dis, "dcl of a register that is neither input nor sampler (token %u)", dis->at - 1);
    }
    StrArrayPrintfA(dis->text, "dcl%s%s %s\n", kind, suffix, dst);
    return true;
}

bool IPlain(IDis* dis, const IDxAsmInstr* instr, bool coissue) {
    char dst[32] = "";
    char suffix[32] = "";
    if (instr->dsts && !IDst(dis, dst, sizeof(dst), suffix, sizeof(suffix)))
        return false;
    char srcs[3][40];
    for (unsigned i = 0; i < instr->srcs; ++i) {
        if (!ISrc(dis, srcs[i], sizeof(srcs[i])))
            return false;
    }
    StrArrayPrintfA(dis->text, "%s%s%s", coissue ? "+" : "", instr->name, suffix);
    if (instr->dsts)
        StrArrayPrintfA(dis->text, " %s", dst);
    for (unsigned i = 0; i < instr->srcs; ++i)
        StrArrayPrintfA(dis->text, "%s%s", instr->dsts || i ? ", " : " ", srcs[i]);
    StrArrayPrintfA(dis->text, "\n");
    return true;
}

bool IInstruction(IDis* dis, uint32_t token) {
    const uint32_t where = dis->at - 1;
    if (token & (DXASM_PARAM | 0x30000000))
        return IFail(dis, "bad instruction token 0x%08x (token %u)", token, where);
    const uint32_t opcode = token & DXASM_OPCODE_MASK;
    const uint32_t control = (token & DXASM_CONTROL_MASK) >> DXASM_CONTROL_SHIFT;
    const IDxAsmInstr* instr = IDxAsmFindOpcode(opcode, control, dis->version);
    // The bare phase token is handled in the loop; what reaches this point has extra bits set,
    // such as co-issue, and is refused.
    if (!instr || instr->form == IDXASM_FORM_PHASE)
        return IFail(dis, "instruction token 0x%08x is not one of %s (token %u)", token,
                     IVersionName(dis->version), where);
    const bool coissue = (token & DXASM_COISSUE) != 0;
    if (coissue && (!(dis->version & IDXASM_PSX) || instr->form != IDXASM_FORM_PLAIN))
        return IFail(dis, "co-issue of an instruction that takes none (token %u)", where);
    const uint32_t params = instr->form == IDXASM_FORM_DEF   ? 5
                            : instr->form == IDXASM_FORM_DCL ? 2
                                                             : (uint32_t)instr->dsts + instr->srcs;
    const uint32_t length = (token & DXASM_LENGTH_MASK) >> DXASM_LENGTH_SHIFT;
    // The length counts parameter tokens without the instruction token: 2.0 writes 0x03000042 for
    // texld with one destination and two sources, and 1.x must hold 0.
    if (length != (IDxAsmHasLengths(dis->version) ? params : 0))
        return IFail(dis, "instruction length %u where %s expects %u (token %u)", length,
                     IVersionName(dis->version), IDxAsmHasLengths(dis->version) ? params : 0, where);
    switch (instr->form) {
    case IDXASM_FORM_DEF:
        return IDef(dis);
    case IDXASM_FORM_DCL:
        return IDcl(dis);
    case IDXASM_FORM_PLAIN:
        return IPlain(dis, instr, coissue);
    default:
        FATAL("No valid case for switch variable 'instr->form'");
    }
}

bool IDisassemble(IDis* dis) {
    uint32_t token = 0;
    if (!ITake(dis, &token))
        return false;
    dis->version = IDxAsmVersionBit(token);
    if (!dis->version)
        return IFail(dis, "unknown version token 0x%08x", token);
    StrArrayPrintfA(dis->text, "%s\n", IVersionName(dis->version));
    for (;;) {
        if (dis->at >= dis->count)
            return IFail(dis, "the stream ends without the end token");
        token = dis->tokens[dis->at++];
        // Only the exact end token stops the loop, and what follows it is not looked at.
        if (token == DXASM_END)
            return true;
        // Comments are recognised by the opcode alone, as the size sits in the upper bits:
        // 0x0002FFFE covers the two tokens after it.
        if ((token & DXASM_OPCODE_MASK) == DXASM_COMMENT && !(token & DXASM_PARAM)) {
            const uint32_t size = (token & DXASM_COMMENT_SIZE_MASK) >> DXASM_COMMENT_SIZE_SHIFT;
            // Compared with what is left instead of adding size to at, so that no sum can
            // overflow.
            if (size > dis->count - dis->at)
                return IFail(dis, "a comment of %u tokens runs past the stream (token %u)", size,
                             dis->at - 1);
            dis->at += size;
            StrArrayPrintfA(dis->text, "// comment of %u tokens\n", size);
        } else if (token == DXASM_PHASE) {
            if (dis->version != IDXASM_PS14)
                return IFail(dis, "phase outside ps_1_4 (token %u)", dis->at - 1);
            StrArrayPrintfA(dis->text, "phase\n");
        } else if (!IInstruction(dis, token)) {
            return false;
        }
    }
}

} // namespace

bool DxAsmDisassemble(const uint32_t tokens[], uint32_t count, TArray<char>* text) {
    ASSERT(text && (tokens || !count));
    text->Clear();
    IDis dis{};
    dis.tokens = tokens;
    dis.count = count;
    dis.text = text;
    if (IDisassemble(&dis)) {
        if (!text->Count())
            text->Add(0);
        return true;
    }
    if (!dis.failed)
        IFail(&dis, "bad stream");
    // The caller gets either the whole text or the reason alone, so lines already appended for a
    // stream that fails later are thrown away.
    text->Clear();
    StrArrayPrintfA(text, "%s", dis.reason);
    LogPrintA(2, "Shader stream refused: %s", dis.reason);
    return false;
}
