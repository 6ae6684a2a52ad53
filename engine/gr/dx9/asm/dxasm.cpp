// The shader assembler: text to Direct3D 9 token streams.
//
// Each line is one statement: the version first, then instructions, def and
// dcl. Operands are split at commas and read one by one; every error stops
// the assembly with the line it was found on. The shapes of instructions and
// the registers of each version come from the tables the disassembler reads
// too.
//
// Instruction tokens of 2.0 streams carry the count of parameter tokens that
// follow them in bits 24-27; 1.x streams (vs_1_1, ps_1_1 to ps_1_4) leave the
// field 0, their reader knows each instruction's parameters from its opcode
// and version.

#include "engine/gr/dx9/asm/dxasm.h"
#include "engine/gr/dx9/asm/dxasmint.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// The name is spelled in lower case with underscores, the form IParseVersion brings a line to
// before it compares. The token goes into the stream as it stands.
struct IVersionName {
    const char* name;
    uint32_t token;
};

// This table decides which versions are accepted at all. A further one needs a row here and must
// also be known to IDxAsmVersionBit, whose result drives the register and instruction lookups.
const IVersionName s_versions[] = {
    {"vs_1_1", DXASM_VERSION_VERTEX | 0x0101}, {"ps_1_1", DXASM_VERSION_PIXEL | 0x0101},
    {"ps_1_2", DXASM_VERSION_PIXEL | 0x0102},  {"ps_1_3", DXASM_VERSION_PIXEL | 0x0103},
    {"ps_1_4", DXASM_VERSION_PIXEL | 0x0104},  {"ps_2_0", DXASM_VERSION_PIXEL | 0x0200},
};

// Mnemonics with their modifiers ("dcl_blendindices15_sat_pp_centroid" is
// the longest the disassembler writes) and modifier names fit; longer words
// are refused as unknown without being stored.
constexpr unsigned WORD_CHARS = 64;

// A stretch of the source text, [begin, end).
struct IText {
    // There is no terminator at end, so the text must be printed with "%.*s" and ILength, and each
    // read needs a check against end first. The pointers lead into the caller's string and own
    // nothing.
    const char* begin;
    const char* end;
};

// The state of one DxAsmAssemble call, handed to the parsers that can fail or add tokens. Parsers
// append to tokens as they go and do not take back what they added when they fail; DxAsmAssemble
// empties the array instead.
struct IAsm {
    // A version bit from IDxAsmVersionBit, not the version token, so it can be tested against
    // masks such as IDXASM_PSX. It is 0 until the version line has been read, and IParseLine
    // relies on that to tell the first statement from the rest.
    uint8_t version;
    const char* versionName;
    unsigned line;
    TArray<uint32_t>* tokens;
    // Not null even when the caller passes no error, because IFail writes through it without a
    // check.
    DxAsmError* error;
    bool failed;
};

// Records the error with the current line and returns false whatever happens, so that a parser can
// write "return IFail(...)". The small readers (ITakeWord, ITakeNumber, ITakeComponents) do not
// call it; their callers word the message.
bool IFail(IAsm* as, const char format[], ...) {
    if (as->failed)
        return false; // the first error is the one reported
    as->failed = true;
    as->error->line = as->line;
    va_list args;
    va_start(args, format);
    StrVPrintfA(as->error->message, sizeof(as->error->message), format, args);
    va_end(args);
    return false;
}

char ILower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch;
}

// '\n' is missing because DxAsmAssemble has already cut the text at it. '\r' counts as space, so
// the end of a CRLF line is trimmed away like any other blank.
bool IIsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
}

bool IIsLetter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool IIsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

IText ITrim(IText text) {
    while (text.begin < text.end && IIsSpace(*text.begin))
        ++text.begin;
    while (text.end > text.begin && IIsSpace(text.end[-1]))
        --text.end;
    return text;
}

// The result is an int because the "%.*s" precision argument has to be one.
int ILength(IText text) {
    return (int)(text.end - text.begin);
}

void ISkipSpace(IText* text) {
    while (text->begin < text->end && IIsSpace(*text->begin))
        ++text->begin;
}

// Takes a run of letters, digits and underscores, lower-cased into word
// (which holds WORD_CHARS units); false when it is empty or too long.
bool ITakeWord(IText* text, char word[]) {
    unsigned length = 0;
    const char* p = text->begin;
    if (p == text->end || !IIsLetter(*p))
        return false;
    while (p < text->end && (IIsLetter(*p) || IIsDigit(*p) || *p == '_')) {
        // One unit is kept back for the terminator, so a word has at most 63 characters. On
        // failure text has not moved, and IParseInstruction uses that to quote the whole word in
        // its message.
        if (length + 1 >= WORD_CHARS)
            return false;
        word[length++] = ILower(*p++);
    }
    word[length] = 0;
    text->begin = p;
    return length != 0;
}

// Takes a decimal number below 100000.
bool ITakeNumber(IText* text, uint32_t* number) {
    const char* p = text->begin;
    uint32_t value = 0;
    unsigned digits = 0;
    while (p < text->end && IIsDigit(*p)) {
        // Five digits keep value far from overflowing. Leading zeros count too, so "000001" is
        // refused although its value is small. On failure neither text nor number is changed.
        if (++digits > 5)
            return false;
        value = value * 10 + (uint32_t)(*p++ - '0');
    }
    if (!digits)
        return false;
    *number = value;
    text->begin = p;
    return true;
}

// Component letters: x y z w or r g b a, never mixed. Returns the count
// taken (0 when the text starts with none or mixes the sets).
unsigned ITakeComponents(IText* text, uint32_t components[4]) {
    static const char xyzw[] = "xyzw";
    static const char rgba[] = "rgba";
    const char* set = nullptr;
    unsigned count = 0;
    const char* p = text->begin;
    while (p < text->end && IIsLetter(*p)) {
        const char ch = ILower(*p);
        const char* found = nullptr;
        // The first letter may come from either set, and set then binds the letters after it:
        // "xyb" gives 0 because b is looked up in xyzw only. The two sets share no letter, so the
        // first match is unambiguous.
        for (unsigned i = 0; i < 4 && !found; ++i) {
            if ((!set || set == xyzw) && ch == xyzw[i])
                found = xyzw;
            else if ((!set || set == rgba) && ch == rgba[i])
                found = rgba;
            if (found) {
                if (count == 4)
                    return 0;
                components[count++] = i;
            }
        }
        if (!found)
            return 0;
        set = found;
        ++p;
    }
    text->begin = p;
    return count;
}

// A register as read from the text. With relative set, number is the constant offset that is added
// to a0.x.
struct IRegister {
    uint32_t type;
    uint32_t number;
    bool relative;
};

// The five-bit type is split: the low three bits go to bits 28-30 and the high two to bits 11-12.
// For s3 the type is 10, which gives 2 << 28 and 8 << 8, and with DXASM_PARAM the token is
// 0xA0000803. Mask, swizzle and modifiers are or-ed in by the callers.
uint32_t IRegisterToken(const IRegister& reg) {
    return DXASM_PARAM | (reg.number & DXASM_REGNUM_MASK) | (reg.type & 7) << 28 | (reg.type & 0x18) << 8 |
           (reg.relative ? DXASM_RELATIVE : 0);
}

// The inside of c[...] in vs_1_1: a0.x, a number, or both joined by "+".
bool IParseRelative(IAsm* as, IText inside, IRegister* reg) {
    bool haveAddress = false;
    bool haveOffset = false;
    uint32_t offset = 0;
    inside = ITrim(inside);
    while (inside.begin < inside.end) {
        // From the second term on a "+" must come first. "a0.x + 5" and "5 + a0.x" both pass,
        // while "a0.x 5" stops here. A "+" with nothing after it, or a second term of the same
        // kind, falls through to the last branch below and is refused there.
        if (haveAddress || haveOffset) {
            if (*inside.begin != '+')
                return IFail(as, "bad relative address '[%.*s]'", ILength(inside), inside.begin);
            ++inside.begin;
            ISkipSpace(&inside);
        }
        if (IIsDigit(*inside.begin) && !haveOffset) {
            if (!ITakeNumber(&inside, &offset))
                return IFail(as, "bad relative address offset");
            haveOffset = true;
        } else if (!haveAddress && inside.end - inside.begin >= 4 && ILower(inside.begin[0]) == 'a' &&
                   inside.begin[1] == '0' && inside.begin[2] == '.' && ILower(inside.begin[3]) == 'x') {
            inside.begin += 4;
            haveAddress = true;
        } else {
            return IFail(as, "bad relative address: only a0.x and a number may be added");
        }
        ISkipSpace(&inside);
    }
    if (!haveAddress && !haveOffset)
        return IFail(as, "empty register index '[]'");
    // offset is still 0 when only a0.x was given, so c[a0.x] becomes c0 with the relative flag,
    // and c[5] is the same as c5. The range check is left to IParseRegister.
    reg->number = offset;
    reg->relative = haveAddress;
    return true;
}

// Reads the letters of the name, then a number, a bracketed index or nothing, as the table entry
// asks. On success text stands just behind the register, where the callers look for a mask,
// swizzle or modifier.
bool IParseRegister(IAsm* as, IText* text, IRegister* reg) {
    ISkipSpace(text);
    const char* name = text->begin;
    while (text->begin < text->end && IIsLetter(*text->begin))
        ++text->begin;
    const unsigned nameLength = (unsigned)(text->begin - name);
    if (!nameLength)
        return IFail(as, "expected a register at '%.*s'", ILength(*text), text->begin);
    const IDxAsmRegister* kind = IDxAsmFindRegister(name, nameLength, as->version);
    if (!kind) {
        // Register names are followed by their number, or stand alone.
        const char* wordEnd = text->begin;
        while (wordEnd < text->end && (IIsLetter(*wordEnd) || IIsDigit(*wordEnd)))
            ++wordEnd;
        // A second lookup over all versions only chooses the message: a name known elsewhere is
        // reported as not available in this version, any other as unknown.
        if (IDxAsmFindRegister(name, nameLength, IDXASM_ALL))
            return IFail(as, "register '%.*s' is not available in %s", (int)(wordEnd - name), name,
                         as->versionName);
        return IFail(as, "unknown register '%.*s'", (int)(wordEnd - name), name);
    }
    reg->type = kind->type;
    reg->relative = false;
    // A count of 0 marks a name that stands alone; its number comes from the table. A digit behind
    // it is an error of its own here, so that it is not reported as stray text later.
    if (!kind->count) {
        if (text->begin < text->end && IIsDigit(*text->begin))
            return IFail(as, "register '%s' takes no number", kind->name);
        reg->number = kind->fixedNumber;
        return true;
    }
    if (text->begin < text->end && *text->begin == '[') {
        const char* close = text->begin;
        while (close < text->end && *close != ']')
            ++close;
        if (close == text->end)
            return IFail(as, "missing ']'");
        if (kind->type != DXASM_REG_CONST || as->version != IDXASM_VS11)
            return IFail(as, "only vs_1_1 constants take a relative address");
        if (!IParseRelative(as, IText{text->begin + 1, close}, reg))
            return false;
        text->begin = close + 1;
    } else if (!ITakeNumber(text, &reg->number)) {
        return IFail(as, "register '%s' needs a number", kind->name);
    }
    // Plain and bracketed numbers both end up here. For a relative address only the constant
    // offset can be checked, since a0.x is not known until the shader runs.
    if (reg->number >= kind->count)
        return IFail(as, "register %s%u out of range (%s has %u)", kind->name, reg->number, as->versionName,
                     kind->count);
    return true;
}

// The write mask after a '.', components in order and each once.
bool IParseMask(IAsm* as, IText* text, uint32_t* mask) {
    const char* start = text->begin;
    uint32_t components[4];
    const unsigned count = ITakeComponents(text, components);
    *mask = 0;
    for (unsigned i = 0; i < count; ++i) {
        // Requiring each component to be greater than the one before rules out wrong order and
        // repeats in one test. ".xw" gives 1 | 8 = 9 and ".rgb" gives 7, while ".yx" and ".xx"
        // reset the mask to 0 and are refused below.
        if (i && components[i] <= components[i - 1]) {
            *mask = 0;
            break;
        }
        *mask |= 1u << components[i];
    }
    if (!*mask || (text->begin < text->end && IIsLetter(*text->begin))) {
        const char* end = start;
        while (end < text->end && (IIsLetter(*end) || IIsDigit(*end)))
            ++end;
        return IFail(as, "bad write mask '.%.*s'", (int)(end - start), start);
    }
    return true;
}

// Result modifiers of the instruction name: shift and result bits of the
// destination token.
struct IDstModifiers {
    uint32_t shift;
    uint32_t result;
};

// Adds one suffix to mods, which collects over all suffixes of an instruction. The d2, d4 and d8
// shifts are -1, -2 and -3 held in four bits, hence 15, 14 and 13.
bool IParseDstModifier(IAsm* as, const char word[], IDstModifiers* mods) {
    static const struct {
        const char* name;
        uint32_t shift;
        uint32_t result;
    } kModifiers[] = {
        {"x2", 1, 0},
        {"x4", 2, 0},
        {"x8", 3, 0},
        {"d2", 15, 0},
        {"d4", 14, 0},
        {"d8", 13, 0},
        {"sat", 0, DXASM_RESULT_SATURATE},
        {"pp", 0, DXASM_RESULT_PARTIAL},
        {"centroid", 0, DXASM_RESULT_CENTROID},
    };
    for (const auto& mod : kModifiers) {
        if (StrCmpA(mod.name, word))
            continue;
        // There is room for a single shift, so "_x2_x4" is refused as well as "_x2_x2"; or-ing two
        // shifts would give a third value. Result bits are independent and may be combined as long
        // as none is given twice.
        if ((mod.shift && mods->shift) || (mods->result & mod.result))
            return IFail(as, "repeated instruction modifier '_%s'", word);
        mods->shift |= mod.shift;
        mods->result |= mod.result;
        return true;
    }
    return IFail(as, "unknown instruction modifier '_%s'", word);
}

// Adds one destination token. Without a mask all four components are written. For "mul_x2_sat r0,
// ..." the shift is 1 and the result bit 1, so the token is 0x811F0000.
bool IParseDst(IAsm* as, IText text, const IDstModifiers& mods) {
    IRegister reg;
    if (!IParseRegister(as, &text, &reg))
        return false;
    if (reg.relative)
        return IFail(as, "a destination takes no relative address");
    uint32_t mask = 0xF;
    if (text.begin < text.end && *text.begin == '.') {
        ++text.begin;
        if (!IParseMask(as, &text, &mask))
            return false;
    }
    ISkipSpace(&text);
    if (text.begin != text.end)
        return IFail(as, "unexpected '%.*s' after the destination", ILength(text), text.begin);
    as->tokens->Add(IRegisterToken(reg) | mask << DXASM_WRITEMASK_SHIFT | mods.result << DXASM_RESULT_SHIFT |
                    mods.shift << DXASM_SHIFT_SHIFT);
    return true;
}

// Source modifiers as written, before the sign is known. The token format has separate codes for
// the negated forms, so ISourceModifier picks the final DXASM_SRCMOD value once the whole operand
// has been read.
enum : uint8_t { ISRC_NONE, ISRC_BIAS, ISRC_BX2, ISRC_X2, ISRC_DZ, ISRC_DW, ISRC_ABS };

bool IParseSrcModifier(IAsm* as, const char word[], uint8_t* modifier) {
    static const struct {
        const char* name;
        uint8_t modifier;
    } kModifiers[] = {
        {"bias", ISRC_BIAS}, {"bx2", ISRC_BX2}, {"x2", ISRC_X2}, {"dz", ISRC_DZ},
        {"db", ISRC_DZ},     {"dw", ISRC_DW},   {"da", ISRC_DW}, {"abs", ISRC_ABS},
    };
    for (const auto& mod : kModifiers) {
        if (StrCmpA(mod.name, word))
            continue;
        if (*modifier != ISRC_NONE)
            return IFail(as, "a source takes one modifier ('_%s' is a second)", word);
        *modifier = mod.modifier;
        return true;
    }
    return IFail(as, "unknown source modifier '_%s'", word);
}

// Joins the leading "-" or "1-" with the suffix into the one modifier code a source token can
// hold. "-r0_bx2" becomes DXASM_SRCMOD_SIGNNEG. Combinations without a code, such as a negated _dz
// or "1-" with a suffix, are errors.
bool ISourceModifier(IAsm* as, bool negate, bool complement, uint8_t modifier, uint32_t* result) {
    if (complement) {
        if (negate || modifier != ISRC_NONE)
            return IFail(as, "the complement '1-' takes no other source modifier");
        *result = DXASM_SRCMOD_COMP;
        return true;
    }
    switch (modifier) {
    case ISRC_NONE:
        *result = negate ? DXASM_SRCMOD_NEG : DXASM_SRCMOD_NONE;
        return true;
    case ISRC_BIAS:
        *result = negate ? DXASM_SRCMOD_BIASNEG : DXASM_SRCMOD_BIAS;
        return true;
    case ISRC_BX2:
        *result = negate ? DXASM_SRCMOD_SIGNNEG : DXASM_SRCMOD_SIGN;
        return true;
    case ISRC_X2:
        *result = negate ? DXASM_SRCMOD_X2NEG : DXASM_SRCMOD_X2;
        return true;
    case ISRC_ABS:
        *result = negate ? DXASM_SRCMOD_ABSNEG : DXASM_SRCMOD_ABS;
        return true;
    case ISRC_DZ:
    case ISRC_DW:
        if (negate)
            return IFail(as, "'_dz' and '_dw' cannot be negated");
        *result = modifier == ISRC_DZ ? DXASM_SRCMOD_DZ : DXASM_SRCMOD_DW;
        return true;
    default:
        FATAL("No valid case for switch variable 'modifier'");
    }
}

// A swizzle after '.': one component replicates, fewer than four repeat the
// last one.
bool IParseSwizzle(IAsm* as, IText* text, uint32_t* swizzle) {
    const char* start = text->begin;
    uint32_t components[4];
    const unsigned count = ITakeComponents(text, components);
    if (!count || (text->begin < text->end && IIsLetter(*text->begin))) {
        const char* end = start;
        while (end < text->end && (IIsLetter(*end) || IIsDigit(*end)))
            ++end;
        return IFail(as, "bad swizzle '.%.*s'", (int)(end - start), start);
    }
    *swizzle = 0;
    for (unsigned i = 0; i < 4; ++i)
        *swizzle |= components[i < count ? i : count - 1] << (2 * i);
    return true;
}

// Reads the sign or complement, the register, then suffixes, and adds one source token. The token
// can only be built at the end, because the sign in front and the modifier behind share one field.
bool IParseSrc(IAsm* as, IText text) {
    bool negate = false;
    bool complement = false;
    ISkipSpace(&text);
    if (text.begin < text.end && *text.begin == '-') {
        negate = true;
        ++text.begin;
        ISkipSpace(&text);
    }
    // No register name begins with a digit, so a leading 1 can only open the complement "1-", with
    // or without blanks around the minus. "-1-r0" also gets through here and is refused by
    // ISourceModifier.
    if (text.begin < text.end && *text.begin == '1') {
        IText rest{text.begin + 1, text.end};
        ISkipSpace(&rest);
        if (rest.begin == rest.end || *rest.begin != '-')
            return IFail(as, "expected a register at '%.*s'", ILength(text), text.begin);
        complement = true;
        text.begin = rest.begin + 1;
    }
    IRegister reg;
    if (!IParseRegister(as, &text, &reg))
        return false;
    uint8_t modifier = ISRC_NONE;
    uint32_t swizzle = DXASM_SWIZZLE_IDENTITY;
    bool haveSwizzle = false;
    // Swizzle and modifier may come in either order: "r0.a_bx2" and "r0_bx2.a" give the same
    // token. Each is accepted once; IParseSrcModifier catches a second modifier.
    while (text.begin < text.end && (*text.begin == '_' || *text.begin == '.')) {
        if (*text.begin == '.') {
            ++text.begin;
            if (haveSwizzle)
                return IFail(as, "a source takes one swizzle");
            if (!IParseSwizzle(as, &text, &swizzle))
                return false;
            haveSwizzle = true;
            continue;
        }
        ++text.begin;
        char word[WORD_CHARS];
        unsigned length = 0;
        while (text.begin < text.end && (IIsLetter(*text.begin) || IIsDigit(*text.begin))) {
            if (length + 1 == WORD_CHARS)
                return IFail(as, "bad source modifier after '_'");
            word[length++] = ILower(*text.begin++);
        }
        word[length] = 0;
        if (!IParseSrcModifier(as, word, &modifier))
            return false;
    }
    ISkipSpace(&text);
    if (text.begin != text.end)
        return IFail(as, "unexpected '%.*s' in a source", ILength(text), text.begin);
    uint32_t srcmod = 0;
    if (!ISourceModifier(as, negate, complement, modifier, &srcmod))
        return false;
    as->tokens->Add(IRegisterToken(reg) | swizzle << DXASM_SWIZZLE_SHIFT | srcmod << DXASM_SRCMOD_SHIFT);
    return true;
}

// Splits the operands at commas. Returns the count found (up to max; one
// more when there are too many).
unsigned ISplitOperands(IText text, IText operands[], unsigned max) {
    text = ITrim(text);
    if (text.begin == text.end)
        return 0;
    unsigned count = 0;
    const char* start = text.begin;
    for (const char* p = text.begin;; ++p) {
        if (p == text.end || *p == ',') {
            // Tested before the store, so operands is never written past max. With max 2, "a,b,c"
            // returns 3 when the third piece is complete. An empty piece, as in "r0,,r1", does
            // count as an operand and is left for the operand parsers to refuse.
            if (count == max)
                return max + 1;
            operands[count++] = ITrim(IText{start, p});
            if (p == text.end)
                return count;
            start = p + 1;
        }
    }
}

// Expects exactly five operands, the register and four numbers, which IParseInstruction has
// already counted. It adds five tokens: "def c0, 1, 0, 0, 0" gives 0xA00F0000, 0x3F800000 and
// three zeros.
bool IParseDef(IAsm* as, const IText operands[]) {
    IRegister reg;
    IText dst = operands[0];
    if (!IParseRegister(as, &dst, &reg))
        return false;
    ISkipSpace(&dst);
    if (reg.type != DXASM_REG_CONST || reg.relative || dst.begin != dst.end)
        return IFail(as, "def needs a constant register without mask");
    as->tokens->Add(IRegisterToken(reg) | 0xFu << DXASM_WRITEMASK_SHIFT);
    for (unsigned i = 1; i < 5; ++i) {
        char number[64];
        const IText value = operands[i];
        // The value has no terminator of its own and StrToFloatA needs one, so it is copied first.
        // The length test leaves room for the terminator in number.
        if (value.begin == value.end || ILength(value) >= (int)sizeof(number))
            return IFail(as, "bad number '%.*s'", ILength(value), value.begin);
        StrCopyA(number, value.begin, (unsigned)ILength(value) + 1);
        const char* end = nullptr;
        const float f = StrToFloatA(number, &end);
        // Streams hold finite constants only: the disassembler's text could
        // not bring back the bits of a NaN.
        if (end != number + ILength(value) || !std::isfinite(f))
            return IFail(as, "bad number '%s'", number);
        uint32_t bits;
        static_assert(sizeof(bits) == sizeof(f));
        // Copies the bits of the float; a cast would convert the value, turning 1.0 into 1 and not
        // 0x3F800000.
        memcpy(&bits, &f, sizeof(bits));
        as->tokens->Add(bits);
    }
    return true;
}

// The dcl suffixes: a usage with its index, a sampler type, result modifiers.
struct IDcl {
    bool haveUsage;
    uint32_t usage;
    uint32_t usageIndex;
    uint32_t samplerType;
    IDstModifiers mods;
};

// Reads one suffix of dcl, trying usages first, then sampler types, then result modifiers. A usage
// is matched as a prefix, so "texcoord3" leaves "3" as its index, and a bare "texcoord" gets index
// 0.
bool IParseDclSuffix(IAsm* as, const char word[], IDcl* dcl) {
    for (uint32_t usage = 0; usage < DXASM_USAGES; ++usage) {
        const unsigned length = StrLenA(g_dxAsmUsageNames[usage]);
        if (StrCmpA(g_dxAsmUsageNames[usage], word, length))
            continue;
        IText rest{word + length, word + StrLenA(word)};
        uint32_t index = 0;
        if (rest.begin != rest.end && (!ITakeNumber(&rest, &index) || rest.begin != rest.end))
            continue; // "positiont" is not "position" with an index
        // The index field of the usage token is four bits wide; a larger value would run into the
        // bits above it.
        if (index > 15)
            return IFail(as, "usage index %u out of range (0 to 15)", index);
        if (dcl->haveUsage || dcl->samplerType)
            return IFail(as, "dcl takes one usage or sampler type");
        dcl->haveUsage = true;
        dcl->usage = usage;
        dcl->usageIndex = index;
        return true;
    }
    for (uint32_t type = 1; type < 16; ++type) {
        const char* name = IDxAsmSamplerTypeName(type);
        if (!name || StrCmpA(name, word))
            continue;
        if (dcl->haveUsage || dcl->samplerType)
            return IFail(as, "dcl takes one usage or sampler type");
        dcl->samplerType = type;
        return true;
    }
    if (!StrCmpA(word, "pp") || !StrCmpA(word, "centroid") || !StrCmpA(word, "sat"))
        return IParseDstModifier(as, word, &dcl->mods);
    return IFail(as, "unknown dcl usage or modifier '_%s'", word);
}

// The stream holds the usage token before the register token, but what belongs in the usage token
// depends on the register. So the operand is read once through the copy peek to learn its type,
// and again by IParseDst, which adds the register token.
bool IParseDcl(IAsm* as, const IDcl& dcl, IText operand) {
    IRegister reg;
    IText peek = operand;
    if (!IParseRegister(as, &peek, &reg))
        return false;
    uint32_t usageToken = DXASM_PARAM;
    if (reg.type == DXASM_REG_SAMPLER) {
        if (!dcl.samplerType)
            return IFail(as, "a sampler needs its type (dcl_2d, dcl_cube, dcl_volume)");
        usageToken |= dcl.samplerType << DXASM_SAMPLER_TYPE_SHIFT;
    } else if (reg.type == DXASM_REG_INPUT || (as->version == IDXASM_PS20 && reg.type == DXASM_REG_TEXTURE)) {
        if (dcl.samplerType)
            return IFail(as, "only samplers take a texture type");
        if (!dcl.haveUsage && !IDxAsmIsPixel(as->version))
            return IFail(as, "vertex inputs need a usage (dcl_position, dcl_texcoord0 ...)");
        if (dcl.haveUsage)
            usageToken |= dcl.usage | dcl.usageIndex << DXASM_USAGE_INDEX_SHIFT;
    } else {
        return IFail(as, "dcl declares inputs and samplers only");
    }
    as->tokens->Add(usageToken);
    return IParseDst(as, operand, dcl.mods);
}

bool IParseVersion(IAsm* as, IText line) {
    char word[WORD_CHARS];
    unsigned length = 0;
    for (const char* p = line.begin; p < line.end && length + 1 < WORD_CHARS; ++p)
        word[length++] = *p == '.' ? '_' : ILower(*p);
    word[length] = 0;
    // The loop above stops when word is full. Without this test a long line could be judged by its
    // first 63 characters alone.
    if (ILength(line) < (int)WORD_CHARS) {
        for (const IVersionName& version : s_versions) {
            if (StrCmpA(version.name, word))
                continue;
            as->version = IDxAsmVersionBit(version.token);
            as->versionName = version.name;
            as->tokens->Add(version.token);
            return true;
        }
    }
    return IFail(as, "expected the shader version (vs_1_1, ps_1_1 ... ps_1_4, ps_2_0) at '%.*s'",
                 ILength(line), line.begin);
}

// Handles one statement in order: co-issue sign, mnemonic, suffixes, operand count, tokens. The
// instruction token is added before its parameters, and its length is filled in last. line must
// not be empty, since its first character is read at once; IParseLine sees to that.
bool IParseInstruction(IAsm* as, IText line) {
    bool coissue = false;
    if (*line.begin == '+') {
        if (!(as->version & IDXASM_PSX))
            return IFail(as, "co-issue '+' outside a 1.x pixel shader");
        coissue = true;
        ++line.begin;
        ISkipSpace(&line);
    }
    char word[WORD_CHARS];
    const char* wordStart = line.begin;
    if (!ITakeWord(&line, word)) {
        while (line.begin < line.end && !IIsSpace(*line.begin))
            ++line.begin;
        return IFail(as, "unknown instruction '%.*s'", (int)(line.begin - wordStart), wordStart);
    }
    // Cuts word in place at the first underscore: word keeps the bare mnemonic for the table
    // lookup and suffix points to the rest. "mul_x2_sat" becomes "mul" and "x2_sat", which the
    // loop below takes apart in the same way.
    char* suffix = StrChrA(word, '_');
    if (suffix)
        *suffix++ = 0;
    const IDxAsmInstr* instr = IDxAsmFindInstr(word, as->version);
    if (!instr) {
        if (IDxAsmFindInstr(word, IDXASM_ALL))
            return IFail(as, "instruction '%s' is not available in %s", word, as->versionName);
        return IFail(as, "unknown instruction '%.*s'", (int)(line.begin - wordStart), wordStart);
    }
    if (line.begin < line.end && !IIsSpace(*line.begin))
        return IFail(as, "unexpected '%c' after '%s'", *line.begin, word);

    IDstModifiers mods{};
    IDcl dcl{};
    while (suffix) {
        char* next = StrChrA(suffix, '_');
        if (next)
            *next++ = 0;
        if (instr->form == IDXASM_FORM_DCL) {
            if (!IParseDclSuffix(as, suffix, &dcl))
                return false;
        } else if (instr->form != IDXASM_FORM_PLAIN || !instr->dsts) {
            return IFail(as, "'%s' takes no modifier", instr->name);
        } else if (!IParseDstModifier(as, suffix, &mods)) {
            return false;
        }
        suffix = next;
    }
    if (coissue && instr->form != IDXASM_FORM_PLAIN)
        return IFail(as, "'%s' cannot be co-issued", instr->name);

    const unsigned expected =
        instr->form == IDXASM_FORM_DEF ? 5 : (unsigned)instr->dsts + (unsigned)instr->srcs;
    // Must hold the largest expected count. A table entry whose dsts and srcs add up to more than
    // five would need a larger array.
    IText operands[5];
    const unsigned count = ISplitOperands(line, operands, expected);
    if (count > expected)
        return IFail(as, "too many operands for '%s' (it takes %u)", instr->name, expected);
    if (count < expected)
        return IFail(as, "'%s' takes %u operand%s, found %u", instr->name, expected, expected == 1 ? "" : "s",
                     count);

    if (instr->form == IDXASM_FORM_PHASE) {
        as->tokens->Add(DXASM_PHASE);
        return true;
    }
    // at is an index and not a pointer, because the array may move its storage while the
    // parameters are added.
    const uint32_t at = as->tokens->Add(instr->opcode | (uint32_t)instr->control << DXASM_CONTROL_SHIFT |
                                        (coissue ? DXASM_COISSUE : 0));
    bool ok = true;
    if (instr->form == IDXASM_FORM_DEF) {
        ok = IParseDef(as, operands);
    } else if (instr->form == IDXASM_FORM_DCL) {
        ok = IParseDcl(as, dcl, operands[0]);
    } else {
        // Destinations come first, then sources, both in the text and in the stream. The modifiers
        // of the mnemonic go into each destination token.
        for (unsigned i = 0; ok && i < count; ++i)
            ok = i < instr->dsts ? IParseDst(as, operands[i], mods) : IParseSrc(as, operands[i]);
    }
    if (!ok)
        return false;
    // Everything added since at is a parameter of this instruction. "add r0, r1, r2" in ps_2_0 has
    // three, so its token becomes 0x03000002; in ps_1_1 it stays 0x00000002.
    if (IDxAsmHasLengths(as->version))
        (*as->tokens)[at] |= (as->tokens->Count() - at - 1) << DXASM_LENGTH_SHIFT;
    return true;
}

// One line without its comment; empty lines pass.
bool IParseLine(IAsm* as, IText line) {
    // Cuts at the first comment mark wherever it stands. The syntax has no quoted strings, so a
    // mark cannot be part of an operand.
    for (const char* p = line.begin; p < line.end; ++p) {
        if (*p == ';' || (*p == '/' && p + 1 < line.end && p[1] == '/')) {
            line.end = p;
            break;
        }
    }
    line = ITrim(line);
    if (line.begin == line.end)
        return true;
    if (!as->version)
        return IParseVersion(as, line);
    return IParseInstruction(as, line);
}

} // namespace

// Walks the text line by line and stops at the first failure. The text must end with a terminator;
// a last line without '\n' is read like the others.
bool DxAsmAssemble(const char text[], TArray<uint32_t>* tokens, DxAsmError* error) {
    ASSERT(text && tokens);
    tokens->Clear();
    DxAsmError unreported;
    IAsm as{};
    as.tokens = tokens;
    as.error = error ? error : &unreported;
    as.line = 1;
    const char* p = text;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\n')
            ++end;
        if (!IParseLine(&as, IText{p, end}))
            break;
        // Steps over the '\n' but not over the terminator, so the loop condition still sees the
        // end of the text.
        p = *end ? end + 1 : end;
        ++as.line;
    }
    if (!as.failed && !as.version) {
        as.line = 0;
        IFail(&as, "no shader version");
    }
    if (as.failed) {
        // Drops the tokens added before the error, so a caller cannot take half a shader for a
        // complete one.
        tokens->Clear();
        LogPrintA(2, "Shader text refused at line %u: %s", as.error->line, as.error->message);
        return false;
    }
    tokens->Add(DXASM_END);
    return true;
}
