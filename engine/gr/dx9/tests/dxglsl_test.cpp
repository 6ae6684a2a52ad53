// Shader token streams turned into GLSL: what Direct3D would refuse is
// refused, what it accepts compiles, and each instruction computes what
// Direct3D computes (drawn off screen into a float target and read back).

#include "engine/gr/dx9/dxglslint.h"
#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/dx9/dxint.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

// --- a tiny token builder -------------------------------------------------

using Tokens = std::vector<uint32_t>;

// Register types as the parameter tokens encode them. TEXTURE and ADDR share the value 3, so the
// shader kind in the version token decides which is meant: register type 3 is a0 in a vertex
// shader and a t register in a pixel shader.
enum : uint32_t {
    TEMP = 0,
    INPUT = 1,
    CONST = 2,
    TEXTURE = 3,
    ADDR = 3,
    RASTOUT = 4,
    ATTROUT = 5,
    TEXCRDOUT = 6,
    COLOROUT = 8,
    DEPTHOUT = 9,
    SAMPLER = 10,
};

// Opcode numbers for the low 16 bits of an instruction token. Comment tokens (0xfffe) and the end
// token (0xffff) have no name here and are written out as numbers where a stream needs them.
enum : uint32_t {
    NOP = 0,
    MOV = 1,
    ADD = 2,
    SUB = 3,
    MAD = 4,
    MUL = 5,
    RCP = 6,
    RSQ = 7,
    DP3 = 8,
    DP4 = 9,
    MIN = 10,
    MAX = 11,
    SLT = 12,
    SGE = 13,
    EXP = 14,
    LOG = 15,
    LIT = 16,
    DST = 17,
    LRP = 18,
    FRC = 19,
    M4X4 = 20,
    M4X3 = 21,
    M3X4 = 22,
    M3X3 = 23,
    M3X2 = 24,
    DCL = 31,
    POW = 32,
    CRS = 33,
    ABS = 35,
    NRM = 36,
    SINCOS = 37,
    TEXCOORD = 64,
    TEXKILL = 65,
    TEX = 66,
    TEXBEM = 67,
    TEXBEML = 68,
    TEXREG2AR = 69,
    TEXREG2GB = 70,
    TEXM3X2PAD = 71,
    TEXM3X2TEX = 72,
    TEXM3X3PAD = 73,
    TEXM3X3TEX = 74,
    TEXM3X3SPEC = 76,
    TEXM3X3VSPEC = 77,
    EXPP = 78,
    LOGP = 79,
    CND = 80,
    DEF = 81,
    TEXREG2RGB = 82,
    TEXDP3TEX = 83,
    TEXM3X2DEPTH = 84,
    TEXDP3 = 85,
    TEXM3X3 = 86,
    TEXDEPTH = 87,
    CMP = 88,
    BEM = 89,
    DP2ADD = 90,
    PHASE = 0xfffd,
};

// Destination modifiers, already shifted into place so that D can OR them in. The shift field at
// bit 24 is a signed four-bit exponent: 1 doubles, 2 multiplies by four, and 15 is -1, which
// halves. The validation cases write 3u << 24 for _x8.
constexpr uint32_t SAT = 1u << 20, X2 = 1u << 24, X4 = 2u << 24, D2 = 15u << 24;
// Source modifiers as plain numbers, unlike the destination ones above: S moves them to bit 24
// itself. Passing one of these to D, or SAT to S, would set unrelated bits without any complaint
// from the compiler.
constexpr uint32_t NEG = 1, BIAS = 2, BX2 = 4, COMP = 6, SX2 = 7, DZ = 9, DW = 10;
// Swizzles hold two bits per component, with the selector for x lowest. XYZW is 11 10 01 00 in
// binary, so x reads 0, y reads 1 and so on; WZYX is 00 01 10 11, the same selectors reversed. A
// replicate swizzle repeats one selector, as YYYY = 01 01 01 01 does.
constexpr uint32_t XYZW = 0xe4, XXXX = 0x00, YYYY = 0x55, ZZZZ = 0xaa, WWWW = 0xff, WZYX = 0x1b;
// Bit 30 of the instruction token, not of a parameter, so it goes into Inst::flags. It marks the
// second instruction of a pair, which runs together with the one before it.
constexpr uint32_t COISSUE = 1u << 30;

// Bit 31 marks a parameter token. The register type is split: its low three bits go to bits 28 to
// 30 and its upper two to bits 11 and 12. COLOROUT (8) has no low bits and gives 0x80000800;
// SAMPLER (10) gives 0xa0000800. The index is not range checked, which lets the cases ask for
// registers such as c256 or r12.
uint32_t RegBits(uint32_t type, uint32_t index) {
    return 0x80000000u | ((type & 7) << 28) | ((type & 0x18) << 8) | index;
}
// Destination parameter. The write mask sits at bit 16 with x = 1, y = 2, z = 4 and w = 8, so 7
// writes .xyz, 8 writes .w alone and the default writes all four. The mods argument must be
// shifted into place by the caller.
uint32_t D(uint32_t type, uint32_t index, uint32_t mask = 0xf, uint32_t mods = 0) {
    return RegBits(type, index) | (mask << 16) | mods;
}
// Source parameter. It has no argument for relative addressing: cases that want c[a0.x + n] OR bit
// 13 into the result, as in S(CONST, 4) | (1u << 13).
uint32_t S(uint32_t type, uint32_t index, uint32_t swizzle = XYZW, uint32_t modifier = 0) {
    return RegBits(type, index) | (swizzle << 16) | (modifier << 24);
}
// The float's bit pattern, copied with memcpy because reading it through a cast pointer would
// break the aliasing rules. A def carries its four values this way.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// One instruction before it is packed into tokens. The parameters are whole tokens in stream
// order, destination first, and Program or the vs helper of VertexCases adds the instruction token
// in front of them.
struct Inst {
    uint32_t opcode;
    std::vector<uint32_t> params;
    // ORed into the instruction token as it stands. Besides COISSUE, the ps 2.0 texture cases put
    // the texld control at bit 16 here: 1 for texldp, 2 for texldb, and 3 to check that an
    // undefined control is refused.
    uint32_t flags = 0; // co-issue, controls
};

Inst Def(uint32_t index, float x, float y, float z, float w) {
    return {DEF, {D(CONST, index), Bits(x), Bits(y), Bits(z), Bits(w)}};
}
// Declares a vertex input: the usage goes in the low bits and the usage index at bit 16.
// DclUsage(5, 7, 15) binds v15 to the eighth set of texture coordinates, and DclUsage(0, 0, 0)
// binds v0 to the position.
Inst DclUsage(uint32_t usage, uint32_t usageIndex, uint32_t reg) {
    return {DCL, {0x80000000u | usage | (usageIndex << 16), D(INPUT, reg)}};
}
// Declares a ps 2.0 input such as t0 or v1. These have no usage, so the first token holds nothing
// but the marker bit.
Inst DclReg(uint32_t type, uint32_t index, uint32_t mask = 0xf) {
    return {DCL, {0x80000000u, D(type, index, mask)}};
}
// Declares a sampler with the texture type at bit 27. The default of 2 is a 2D texture and 3 is a
// cube. A type of 0 is refused, which one of the cases checks by writing the dcl out by hand.
Inst DclSampler(uint32_t index, uint32_t textureType = 2) {
    return {DCL, {0x80000000u | (textureType << 27), D(SAMPLER, index)}};
}

// Version tokens: the high half tells the kind, 0xfffe for vertex and 0xffff for pixel, and the
// low two bytes hold the major and minor number. AcceptedProgramsCompileAndLink reads the kind
// back from the high half.
constexpr uint32_t VS11 = 0xfffe0101, PS11 = 0xffff0101, PS12 = 0xffff0102, PS13 = 0xffff0103,
                   PS14 = 0xffff0104, PS20 = 0xffff0200;

// Packs instructions into a complete stream: version token, instructions, end token. Nothing is
// checked, so the invalid streams of the validation cases can be built with it too.
Tokens Program(uint32_t version, std::initializer_list<Inst> insts) {
    Tokens tokens = {version};
    // From version 2.0 on, the instruction token also carries its number of parameter tokens at
    // bit 24. A ps 2.0 mov with two parameters is 0x02000001, while the same mov in ps 1.1 is
    // plain 0x00000001. Cases that append ps 2.0 instructions by hand must add this field
    // themselves.
    const bool lengths = ((version >> 8) & 0xff) >= 2;
    for (const Inst& inst : insts) {
        tokens.push_back(inst.opcode | inst.flags | (lengths ? (uint32_t)inst.params.size() << 24 : 0));
        tokens.insert(tokens.end(), inst.params.begin(), inst.params.end());
    }
    // End token. The bare ps and vs loops further down push the same value themselves.
    tokens.push_back(0x0000ffff);
    return tokens;
}

// Runs the translator on the stream and hands its text over as a string. Both outputs are
// optional, so a caller that needs only the verdict passes just the tokens.
bool Translate(const Tokens& tokens, std::string* source = nullptr, DxGlslInfo* info = nullptr,
               uint32_t cubeMask = 0) {
    TArray<char> text;
    DxGlslInfo local;
    const bool ok =
        IDxGlslTranslate(tokens.data(), (uint32_t)tokens.size(), cubeMask, &text, info ? info : &local);
    // An empty array gives an empty string instead of whatever Data() returns for it, and the
    // validation test relies on that to see that a refused program leaves no text. Otherwise the
    // text is read as a C string, so it has to end in a zero character.
    if (source)
        *source = text.Count() ? text.Data() : "";
    return ok;
}

// Programs every version accepts, the bases of the cases below.
Tokens MinimalVs() {
    // Copies v0 to oPos. Both halves are needed: an input must be declared before it is read, and
    // a vertex shader that does not write oPos is refused.
    return Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(INPUT, 0)}}});
}
// The result register differs by version: 1.x returns whatever r0 holds at the end, while 2.0 has
// to write oC0. The 2.0 program reads c0 instead of v0 because a colour input would need a dcl
// there.
Tokens MinimalPs(uint32_t version) {
    if (version == PS20)
        return Program(PS20, {{MOV, {D(COLOROUT, 0), S(CONST, 0)}}});
    return Program(version, {{MOV, {D(TEMP, 0), S(INPUT, 0)}}});
}

// --- validation ---------------------------------------------------------

struct ValidationCase {
    // Printed when an expectation fails. All cases run inside one test, so this name is the only
    // thing that tells them apart.
    const char* name;
    Tokens tokens;
    // When false, the translator must return false and also produce no text.
    bool accepted;
};

// Shared by two tests: ValidationFollowsEachVersionsRules checks the verdict, and
// AcceptedProgramsCompileAndLink compiles and links the GLSL of the cases marked true. A new
// accepted case therefore has to get through the GL compiler as well as the validator.
std::vector<ValidationCase> ValidationCases() {
    // Limits are probed from both sides where that matters: r11 and c255 pass while r12 and c256
    // fail, and two different constants in one instruction fail while the same constant read twice
    // passes. A refused case shows something only if the rest of its program is valid, so a new
    // one is best made from an accepted program with a single change.
    std::vector<ValidationCase> cases = {
        {"vs minimal", MinimalVs(), true},
        {"ps 1.1 minimal", MinimalPs(PS11), true},
        {"ps 1.2 minimal", MinimalPs(PS12), true},
        {"ps 1.3 minimal", MinimalPs(PS13), true},
        {"ps 1.4 minimal", MinimalPs(PS14), true},
        {"ps 2.0 minimal", MinimalPs(PS20), true},
        // Versions and framing of the stream.
        {"vs 2.0 not offered", Program(0xfffe0200, {}), false},
        {"ps 3.0 not offered", Program(0xffff0300, {}), false},
        {"ps 1.0 not offered", Program(0xffff0100, {{MOV, {D(TEMP, 0), S(INPUT, 0)}}}), false},
        {"unknown opcode", Program(PS11, {{MOV, {D(TEMP, 0), S(INPUT, 0)}}, {200, {}}}), false},
        {"parameter token without its marker", Program(PS11, {{MOV, {D(TEMP, 0), 0x00000001}}}), false},
        {"2.0 length field wrong",
         [] {
             // The minimal 2.0 program has its mov at index 1, with a length of 2 for the two
             // parameters.
             Tokens t = MinimalPs(PS20);
             // The length now claims three parameters where mov takes two. The translator has to
             // compare the field with what the opcode needs and not simply skip by it.
             t[1] += 1u << 24;
             return t;
         }(),
         false},
        {"comment skipped", Program(PS11, {{0xfffe | (2u << 16), {0x12345678, 0x9abcdef0}},
                                           {MOV, {D(TEMP, 0), S(INPUT, 0)}}}),
         true},
        {"comment token with the parameter bit", Program(PS11, {{0x8000fffe | (1u << 16), {0}},
                                                                {MOV, {D(TEMP, 0), S(INPUT, 0)}}}),
         false},
        // vs 1.1 registers and instructions.
        {"vs r11 and c255", Program(VS11, {DclUsage(0, 0, 0), {ADD, {D(TEMP, 11), S(INPUT, 0), S(CONST, 255)}},
                                           {MOV, {D(RASTOUT, 0), S(TEMP, 11)}}}),
         true},
        {"vs r12", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(TEMP, 12), S(INPUT, 0)}},
                                  {MOV, {D(RASTOUT, 0), S(INPUT, 0)}}}),
         false},
        {"vs c256", Program(VS11, {DclUsage(0, 0, 0), {MUL, {D(RASTOUT, 0), S(INPUT, 0), S(CONST, 256)}}}), false},
        {"vs v15 declared", Program(VS11, {DclUsage(5, 7, 15), {MOV, {D(RASTOUT, 0), S(INPUT, 15)}}}), true},
        {"vs input not declared", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(INPUT, 1)}}}), false},
        {"vs usage declared twice", Program(VS11, {DclUsage(0, 0, 0), DclUsage(0, 0, 1),
                                                   {MOV, {D(RASTOUT, 0), S(INPUT, 0)}}}),
         false},
        {"vs oPos never written", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(ATTROUT, 0), S(INPUT, 0)}}}), false},
        {"vs outputs", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(INPUT, 0)}},
                                      {MOV, {D(ATTROUT, 1), S(INPUT, 0)}}, {MOV, {D(TEXCRDOUT, 7), S(INPUT, 0)}},
                                      {MOV, {D(RASTOUT, 1, 1), S(INPUT, 0)}}, {MOV, {D(RASTOUT, 2, 1), S(INPUT, 0)}}}),
         true},
        {"vs oT8", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(INPUT, 0)}},
                                  {MOV, {D(TEXCRDOUT, 8), S(INPUT, 0)}}}),
         false},
        {"vs oFog takes .x", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(INPUT, 0)}},
                                            {MOV, {D(RASTOUT, 1), S(INPUT, 0)}}}),
         false},
        {"vs two constants in one instruction",
         Program(VS11, {DclUsage(0, 0, 0), {MAD, {D(RASTOUT, 0), S(INPUT, 0), S(CONST, 0), S(CONST, 1)}}}), false},
        {"vs one constant read twice",
         Program(VS11, {DclUsage(0, 0, 0), {MAD, {D(RASTOUT, 0), S(INPUT, 0), S(CONST, 1), S(CONST, 1)}}}), true},
        {"vs two inputs in one instruction",
         Program(VS11, {DclUsage(0, 0, 0), DclUsage(3, 0, 1), {ADD, {D(RASTOUT, 0), S(INPUT, 0), S(INPUT, 1)}}}),
         false},
        {"vs temp read before written",
         Program(VS11, {DclUsage(0, 0, 0), {ADD, {D(RASTOUT, 0), S(INPUT, 0), S(TEMP, 3)}}}), false},
        {"vs a0 relative", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(ADDR, 0, 1), S(INPUT, 0)}},
                                          {MOV, {D(RASTOUT, 0), S(CONST, 4) | (1u << 13)}}}),
         true},
        {"vs relative before a0 written",
         Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(CONST, 4) | (1u << 13)}}}), false},
        {"vs a0 written by add", Program(VS11, {DclUsage(0, 0, 0), {ADD, {D(ADDR, 0, 1), S(INPUT, 0), S(INPUT, 0)}},
                                                {MOV, {D(RASTOUT, 0), S(INPUT, 0)}}}),
         false},
        {"vs a0.y", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(ADDR, 0, 2), S(INPUT, 0)}},
                                   {MOV, {D(RASTOUT, 0), S(INPUT, 0)}}}),
         false},
        {"vs lrp is ps only", Program(VS11, {DclUsage(0, 0, 0), {LRP, {D(RASTOUT, 0), S(INPUT, 0), S(INPUT, 0), S(INPUT, 0)}}}),
         false},
        {"vs saturate", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0, 0xf, SAT), S(INPUT, 0)}}}), false},
        {"vs frc writes .y", Program(VS11, {DclUsage(0, 0, 0), {FRC, {D(TEMP, 0, 2), S(INPUT, 0)}},
                                            {MOV, {D(RASTOUT, 0), S(INPUT, 0)}}}),
         true},
        {"vs frc .z", Program(VS11, {DclUsage(0, 0, 0), {FRC, {D(TEMP, 0, 4), S(INPUT, 0)}},
                                     {MOV, {D(RASTOUT, 0), S(INPUT, 0)}}}),
         false},
        {"vs m4x4 onto its source", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(TEMP, 0), S(INPUT, 0)}},
                                                   {M4X4, {D(TEMP, 0), S(TEMP, 0), S(CONST, 0)}},
                                                   {MOV, {D(RASTOUT, 0), S(TEMP, 0)}}}),
         false},
        {"vs def after instructions", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(INPUT, 0)}},
                                                     Def(0, 1, 2, 3, 4)}),
         false},
        {"vs co-issue", Program(VS11, {DclUsage(0, 0, 0), {MOV, {D(RASTOUT, 0), S(INPUT, 0)}, COISSUE}}), false},
        {"vs 128 slots",
         [] {
             // The version token and the dcl of v0 as the position. The dcl takes no instruction
             // slot, so the 128 movs that follow fill the vs 1.1 limit exactly and the program is
             // still accepted.
             Tokens t = {VS11, DCL, 0x80000000u, D(INPUT, 0)};
             for (int i = 0; i < 128; ++i)
                 t.insert(t.end(), {MOV, D(RASTOUT, 0), S(INPUT, 0)});
             t.push_back(0xffff);
             return t;
         }(),
         true},
        {"vs 129 slots",
         [] {
             Tokens t = {VS11, DCL, 0x80000000u, D(INPUT, 0)};
             for (int i = 0; i < 126; ++i)
                 t.insert(t.end(), {MOV, D(RASTOUT, 0), S(INPUT, 0)});
             t.insert(t.end(), {M3X3, D(TEMP, 0), S(INPUT, 0), S(CONST, 0)});
             t.push_back(0xffff);
             return t;
         }(),
         false},
        {"vs exp takes 10 slots",
         [] {
             Tokens t = {VS11, DCL, 0x80000000u, D(INPUT, 0)};
             for (int i = 0; i < 119; ++i)
                 t.insert(t.end(), {MOV, D(RASTOUT, 0), S(INPUT, 0)});
             t.insert(t.end(), {EXP, D(TEMP, 0), S(INPUT, 0)});
             t.push_back(0xffff);
             return t;
         }(),
         false},
        // ps 1.1 - 1.3.
        {"ps 1.1 r1 t3 c7 v1",
         Program(PS11, {{TEX, {D(TEXTURE, 3)}}, {MAD, {D(TEMP, 1), S(TEXTURE, 3), S(CONST, 7), S(INPUT, 1)}},
                        {MOV, {D(TEMP, 0), S(TEMP, 1)}}}),
         true},
        {"ps 1.1 r2", Program(PS11, {{MOV, {D(TEMP, 2), S(INPUT, 0)}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}), false},
        {"ps 1.3 t4", Program(PS13, {{TEX, {D(TEXTURE, 4)}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}), false},
        {"ps 1.1 c8", Program(PS11, {{MOV, {D(TEMP, 0), S(CONST, 8)}}}), false},
        {"ps 1.1 v2", Program(PS11, {{MOV, {D(TEMP, 0), S(INPUT, 2)}}}), false},
        {"ps 1.1 r0 never written", Program(PS11, {{MOV, {D(TEMP, 1), S(INPUT, 0)}}}), false},
        {"ps 1.1 texture after arithmetic",
         Program(PS11, {{MOV, {D(TEMP, 0), S(INPUT, 0)}}, {TEX, {D(TEXTURE, 0)}}}), false},
        {"ps 1.1 t sampled twice", Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEXCOORD, {D(TEXTURE, 0)}},
                                                  {MOV, {D(TEMP, 0), S(TEXTURE, 0)}}}),
         false},
        {"ps 1.1 t read before sampled", Program(PS11, {{MOV, {D(TEMP, 0), S(TEXTURE, 1)}}}), false},
        {"ps 1.1 five texture instructions",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEX, {D(TEXTURE, 1)}}, {TEX, {D(TEXTURE, 2)}}, {TEX, {D(TEXTURE, 3)}},
                        {TEXKILL, {D(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}),
         false},
        {"ps 1.1 nine arithmetic",
         [] {
             // Nine arithmetic instructions, one more than ps 1.1 has slots for. Writing r0 over
             // and over is allowed, so only the count is at issue.
             Tokens t = {PS11};
             for (int i = 0; i < 9; ++i)
                 t.insert(t.end(), {MOV, D(TEMP, 0), S(INPUT, 0)});
             t.push_back(0xffff);
             return t;
         }(),
         false},
        {"ps 1.1 eight arithmetic and a co-issued pair",
         [] {
             // The counterpart of the case above: this stream also holds nine arithmetic
             // instructions but is accepted, because a co-issued pair takes one slot. Seven movs
             // and one pair make eight.
             Tokens t = {PS11};
             for (int i = 0; i < 7; ++i)
                 t.insert(t.end(), {MOV, D(TEMP, 0), S(INPUT, 0)});
             // The pair writes .xyz first and .w second, and the mark is on the second
             // instruction. One half has to be colour and the other alpha; the next case gives
             // both halves the .xyz mask and is refused.
             t.insert(t.end(), {MOV, D(TEMP, 0, 7), S(INPUT, 0), MOV | COISSUE, D(TEMP, 0, 8), S(INPUT, 1)});
             t.push_back(0xffff);
             return t;
         }(),
         true},
        {"ps 1.1 co-issue both colour", Program(PS11, {{MOV, {D(TEMP, 0, 7), S(INPUT, 0)}},
                                                       {MOV, {D(TEMP, 1, 7), S(INPUT, 1)}, COISSUE}}),
         false},
        {"ps 1.1 write mask .xy", Program(PS11, {{MOV, {D(TEMP, 0, 3), S(INPUT, 0)}}}), false},
        {"ps 1.1 swizzle .wzyx", Program(PS11, {{MOV, {D(TEMP, 0), S(INPUT, 0, WZYX)}}}), false},
        {"ps 1.1 modifiers", Program(PS11, {{ADD, {D(TEMP, 0, 0xf, SAT | X4), S(INPUT, 0, XYZW, BX2), S(INPUT, 1, WWWW, COMP)}},
                                            {SUB, {D(TEMP, 0, 0xf, D2), S(TEMP, 0, XYZW, BIAS), S(INPUT, 1, ZZZZ, NEG)}}}),
         true},
        {"ps 1.1 _x8", Program(PS11, {{MOV, {D(TEMP, 0, 0xf, 3u << 24), S(INPUT, 0)}}}), false},
        {"ps 1.1 source _x2", Program(PS11, {{MOV, {D(TEMP, 0), S(INPUT, 0, XYZW, SX2)}}}), false},
        {"ps 1.1 cmp is 1.2", Program(PS11, {{CMP, {D(TEMP, 0), S(INPUT, 0), S(INPUT, 0), S(INPUT, 1)}}}), false},
        {"ps 1.2 cmp", Program(PS12, {{CMP, {D(TEMP, 0), S(INPUT, 0), S(INPUT, 0), S(INPUT, 1)}}}), true},
        {"ps 1.1 dp4 is 1.2", Program(PS11, {{DP4, {D(TEMP, 0), S(INPUT, 0), S(INPUT, 1)}}}), false},
        {"ps 1.1 cnd on r0.a", Program(PS11, {{MOV, {D(TEMP, 0), S(INPUT, 0)}},
                                              {CND, {D(TEMP, 0), S(TEMP, 0, WWWW), S(INPUT, 0), S(INPUT, 1)}}}),
         true},
        {"ps 1.1 cnd on r1.a", Program(PS11, {{MOV, {D(TEMP, 1), S(INPUT, 0)}},
                                              {CND, {D(TEMP, 0), S(TEMP, 1, WWWW), S(INPUT, 0), S(INPUT, 1)}}}),
         false},
        {"ps 1.1 three constants", Program(PS11, {{MAD, {D(TEMP, 0), S(CONST, 0), S(CONST, 1), S(CONST, 2)}}}), false},
        {"ps 1.1 rcp is not a pixel 1.x instruction", Program(PS11, {{RCP, {D(TEMP, 0), S(INPUT, 0)}}}), false},
        {"ps 1.1 texm3x2 sequence",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X2PAD, {D(TEXTURE, 1), S(TEXTURE, 0, XYZW, BX2)}},
                        {TEXM3X2TEX, {D(TEXTURE, 2), S(TEXTURE, 0, XYZW, BX2)}}, {MOV, {D(TEMP, 0), S(TEXTURE, 2)}}}),
         true},
        {"ps 1.1 texm3x2pad alone",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X2PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 0)}}}),
         false},
        {"ps 1.1 texm3x2tex on the wrong register",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X2PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X2TEX, {D(TEXTURE, 3), S(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(TEXTURE, 3)}}}),
         false},
        {"ps 1.1 pad register read",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X2PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X2TEX, {D(TEXTURE, 2), S(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(TEXTURE, 1)}}}),
         false},
        {"ps 1.1 texm3x3spec",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X3PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X3PAD, {D(TEXTURE, 2), S(TEXTURE, 0)}},
                        {TEXM3X3SPEC, {D(TEXTURE, 3), S(TEXTURE, 0), S(CONST, 0)}}, {MOV, {D(TEMP, 0), S(TEXTURE, 3)}}}),
         true},
        {"ps 1.1 texm3x3 is 1.2",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X3PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X3PAD, {D(TEXTURE, 2), S(TEXTURE, 0)}}, {TEXM3X3, {D(TEXTURE, 3), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 3)}}}),
         false},
        {"ps 1.1 texbem from a later stage",
         Program(PS11, {{TEX, {D(TEXTURE, 1)}}, {TEXBEM, {D(TEXTURE, 0), S(TEXTURE, 1)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 0)}}}),
         false},
        {"ps 1.2 texm3x2depth is 1.3",
         Program(PS12, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X2PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X2DEPTH, {D(TEXTURE, 2), S(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}),
         false},
        {"ps 1.3 texm3x2depth",
         Program(PS13, {{TEX, {D(TEXTURE, 0)}}, {TEXM3X2PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X2DEPTH, {D(TEXTURE, 2), S(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}),
         true},
        {"ps 1.1 def before instructions", Program(PS11, {Def(7, 1, 0, 0, 1), {MOV, {D(TEMP, 0), S(CONST, 7)}}}), true},
        {"ps 1.1 def after instructions", Program(PS11, {{MOV, {D(TEMP, 0), S(CONST, 7)}}, Def(7, 1, 0, 0, 1)}), false},
        {"ps 1.1 texkill", Program(PS11, {{TEXKILL, {D(TEXTURE, 2)}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}), true},
        // ps 1.4.
        {"ps 1.4 phases",
         Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 0)}}, {TEXCOORD, {D(TEMP, 1, 7), S(TEXTURE, 5)}},
                        {ADD, {D(TEMP, 2), S(TEMP, 0), S(TEMP, 1)}}, {PHASE, {}},
                        {TEX, {D(TEMP, 3), S(TEMP, 2)}}, {MUL, {D(TEMP, 0), S(TEMP, 3), S(INPUT, 0)}}}),
         true},
        {"ps 1.4 r6", Program(PS14, {{MOV, {D(TEMP, 6), S(INPUT, 0)}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}), false},
        {"ps 1.4 t6", Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 6)}}}), false},
        {"ps 1.4 dependent read in the first phase",
         Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 0)}}, {TEX, {D(TEMP, 1), S(TEMP, 0)}},
                        {MOV, {D(TEMP, 0), S(TEMP, 1)}}}),
         false},
        {"ps 1.4 colour in the first phase",
         Program(PS14, {{MOV, {D(TEMP, 0), S(INPUT, 0)}}, {PHASE, {}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}), false},
        {"ps 1.4 two phase markers",
         Program(PS14, {{PHASE, {}}, {PHASE, {}}, {MOV, {D(TEMP, 0), S(INPUT, 0)}}}), false},
        {"ps 1.4 texture after arithmetic",
         Program(PS14, {{MOV, {D(TEMP, 1), S(INPUT, 0)}}, {TEX, {D(TEMP, 0), S(TEXTURE, 0)}}}), false},
        {"ps 1.4 register sampled twice in a phase",
         Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 0)}}, {TEXCOORD, {D(TEMP, 0), S(TEXTURE, 1)}}}), false},
        {"ps 1.4 t read by arithmetic", Program(PS14, {{MOV, {D(TEMP, 0), S(TEXTURE, 0)}}}), false},
        {"ps 1.4 texld of a constant", Program(PS14, {{TEX, {D(TEMP, 0), S(CONST, 0)}}}), false},
        {"ps 1.4 texld _dz .xyz", Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 0, 0xa4, DZ)}}}), true},
        {"ps 1.4 texld _dw .xyz", Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 0, 0xa4, DW)}}}), false},
        {"ps 1.4 source _x2 and _x8", Program(PS14, {{MOV, {D(TEMP, 0, 0xf, 3u << 24), S(INPUT, 0, XYZW, SX2)}}}),
         true},
        {"ps 1.4 seven texture instructions",
         Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 0)}}, {TEX, {D(TEMP, 1), S(TEXTURE, 0)}},
                        {TEX, {D(TEMP, 2), S(TEXTURE, 0)}}, {TEX, {D(TEMP, 3), S(TEXTURE, 0)}},
                        {TEX, {D(TEMP, 4), S(TEXTURE, 0)}}, {TEX, {D(TEMP, 5), S(TEXTURE, 0)}},
                        {TEXKILL, {D(TEXTURE, 1)}}}),
         false},
        // Only arithmetic co-issues: a marked phase or def is refused, not run as a pair.
        {"ps 1.4 co-issued phase marker",
         Program(PS14, {{MOV, {D(TEMP, 0, 7), S(CONST, 0)}}, {PHASE, {}, COISSUE}, {MOV, {D(TEMP, 0), S(CONST, 0)}}}),
         false},
        {"ps 1.1 co-issued def", Program(PS11, {Def(0, 0, 0, 0, 0), {DEF, {D(CONST, 1), 0, 0, 0, 0}, COISSUE},
                                                {MOV, {D(TEMP, 0), S(CONST, 0)}}}),
         false},
        {"ps 1.4 bem in the first phase",
         Program(PS14, {{TEX, {D(TEMP, 0), S(TEXTURE, 0)}}, {BEM, {D(TEMP, 1, 3), S(TEMP, 0), S(TEMP, 0)}},
                        {PHASE, {}}, {TEX, {D(TEMP, 1), S(TEMP, 1)}}, {MOV, {D(TEMP, 0), S(TEMP, 1)}}}),
         true},
        // ps 2.0.
        {"ps 2.0 declared reads",
         Program(PS20, {DclReg(TEXTURE, 7), DclReg(INPUT, 1), DclSampler(15, 3),
                        {TEX, {D(TEMP, 11), S(TEXTURE, 7), S(SAMPLER, 15)}},
                        {MAD, {D(COLOROUT, 0), S(TEMP, 11), S(INPUT, 1), S(CONST, 31)}}}),
         true},
        {"ps 2.0 t not declared", Program(PS20, {{MOV, {D(COLOROUT, 0), S(TEXTURE, 0)}}}), false},
        {"ps 2.0 sampler not declared",
         Program(PS20, {DclReg(TEXTURE, 0), {TEX, {D(TEMP, 0), S(TEXTURE, 0), S(SAMPLER, 0)}},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         false},
        {"ps 2.0 texld with a constant for its sampler",
         Program(PS20, {DclReg(TEXTURE, 0), {TEX, {D(TEMP, 0), S(TEXTURE, 0), S(CONST, 30)}},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         false},
        {"ps 2.0 sampler without a type",
         Program(PS20, {{DCL, {0x80000000u, D(SAMPLER, 0)}}, {MOV, {D(COLOROUT, 0), S(CONST, 0)}}}), false},
        {"ps 2.0 declared twice", Program(PS20, {DclReg(TEXTURE, 0), DclReg(TEXTURE, 0),
                                                 {MOV, {D(COLOROUT, 0), S(TEXTURE, 0)}}}),
         false},
        {"ps 2.0 dcl after instructions",
         Program(PS20, {{MOV, {D(COLOROUT, 0), S(CONST, 0)}}, DclReg(TEXTURE, 0)}), false},
        {"ps 2.0 r12", Program(PS20, {{MOV, {D(TEMP, 12), S(CONST, 0)}}, {MOV, {D(COLOROUT, 0), S(CONST, 0)}}}), false},
        {"ps 2.0 c32", Program(PS20, {{MOV, {D(COLOROUT, 0), S(CONST, 32)}}}), false},
        {"ps 2.0 t8", Program(PS20, {DclReg(TEXTURE, 8), {MOV, {D(COLOROUT, 0), S(CONST, 0)}}}), false},
        {"ps 2.0 oC0 never written", Program(PS20, {{MOV, {D(TEMP, 0), S(CONST, 0)}}}), false},
        {"ps 2.0 arbitrary swizzle", Program(PS20, {{MOV, {D(COLOROUT, 0), S(CONST, 0, WZYX, NEG)}}}), true},
        {"ps 2.0 source _bx2", Program(PS20, {{MOV, {D(COLOROUT, 0), S(CONST, 0, XYZW, BX2)}}}), false},
        {"ps 2.0 shift", Program(PS20, {{MOV, {D(COLOROUT, 0, 0xf, X2), S(CONST, 0)}}}), false},
        {"ps 2.0 rcp without a replicate swizzle",
         Program(PS20, {{RCP, {D(TEMP, 0), S(CONST, 0)}}, {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}), false},
        {"ps 2.0 slt is vertex only",
         Program(PS20, {{SLT, {D(COLOROUT, 0), S(CONST, 0), S(CONST, 1)}}}), false},
        {"ps 2.0 texldp and texldb",
         Program(PS20, {DclReg(TEXTURE, 0), DclSampler(0), {TEX, {D(TEMP, 0), S(TEXTURE, 0), S(SAMPLER, 0)}, 1u << 16},
                        {TEX, {D(TEMP, 1), S(TEXTURE, 0), S(SAMPLER, 0)}, 2u << 16},
                        {ADD, {D(COLOROUT, 0), S(TEMP, 0), S(TEMP, 1)}}}),
         true},
        {"ps 2.0 texld control 3",
         Program(PS20, {DclReg(TEXTURE, 0), DclSampler(0), {TEX, {D(TEMP, 0), S(TEXTURE, 0), S(SAMPLER, 0)}, 3u << 16},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         false},
        {"ps 2.0 33 texture instructions",
         [] {
             // Program closes the stream with an end token, which has to come off again before
             // more instructions can be appended behind the declarations.
             Tokens t = Program(PS20, {DclReg(TEXTURE, 0), DclSampler(0)});
             t.pop_back();
             // ps 2.0 allows 32 texture instructions and this makes 33. The tokens are written
             // without Program, so each carries its own length of 3 for destination, coordinates
             // and sampler.
             for (int i = 0; i < 33; ++i)
                 t.insert(t.end(), {TEX | (3u << 24), D(TEMP, 0), S(TEXTURE, 0), S(SAMPLER, 0)});
             // The final mov writes oC0 and the end token follows it directly, so the stream is
             // complete and the count is the only reason to refuse it.
             t.insert(t.end(), {MOV | (2u << 24), D(COLOROUT, 0), S(TEMP, 0), 0xffff});
             return t;
         }(),
         false},
        {"ps 2.0 64 arithmetic slots",
         [] {
             Tokens t = {PS20};
             // Each m4x4 takes four slots, as it stands for four dp4 instructions. Sixteen of them
             // use up all 64 arithmetic slots of ps 2.0, and the mov added below is the 65th.
             for (int i = 0; i < 16; ++i)
                 t.insert(t.end(), {M4X4 | (3u << 24), D(TEMP, 0), S(CONST, 0), S(CONST, 4)});
             t.insert(t.end(), {0xffff});
             // The end token is already in place, so the mov goes in just before it. Appended at
             // the end it would lie behind the end token and not be part of the program.
             t.insert(t.end() - 1, {MOV | (2u << 24), D(COLOROUT, 0), S(TEMP, 0)});
             return t;
         }(),
         false},
        {"ps 2.0 sincos", Program(PS20, {{SINCOS, {D(TEMP, 0, 3), S(CONST, 0, XXXX), S(CONST, 1), S(CONST, 2)}},
                                         {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         true},
        {"ps 2.0 texkill of t", Program(PS20, {DclReg(TEXTURE, 0), {TEXKILL, {D(TEXTURE, 0)}},
                                               {MOV, {D(COLOROUT, 0), S(CONST, 0)}}}),
         true},
        {"ps 2.0 co-issue", Program(PS20, {{MOV, {D(TEMP, 0, 7), S(CONST, 0)}},
                                           {MOV, {D(TEMP, 0, 8), S(CONST, 0)}, COISSUE},
                                           {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         false},
        {"ps 1.x texld on ps 2.0 form", Program(PS11, {{TEX, {D(TEXTURE, 0), S(TEXTURE, 0)}}}), false},
    };
    return cases;
}

// Expectations rather than assertions, so one wrong verdict does not hide the cases behind it.
TEST(DxGlsl, ValidationFollowsEachVersionsRules) {
    for (const ValidationCase& c : ValidationCases()) {
        // A fresh string for each case, so that text from the previous one cannot be taken for
        // output of this one.
        std::string source;
        EXPECT_EQ(c.accepted, Translate(c.tokens, &source)) << c.name;
        // The text has to agree with the verdict: an accepted program gives some and a refused one
        // gives none, not even the part translated before the error was met.
        EXPECT_EQ(c.accepted, !source.empty()) << c.name;
    }
}

// Every token count short of the end token is refused without reading past
// the count; so is a stream whose comment claims more tokens than it has.
TEST(DxGlsl, TruncatedStreamsAreRefused) {
    // A short program with several kinds of token to cut through: a def with raw floats, a texture
    // read and an instruction with three parameters. It comes to 1 + 6 + 3 + 4 + 1 = 15 tokens, so
    // the loop below tries the lengths 0 to 14.
    const Tokens whole = Program(PS14, {Def(0, 1, 0, 0, 1),
                                        {TEX, {D(TEMP, 0), S(TEXTURE, 0)}},
                                        {MUL, {D(TEMP, 0), S(TEMP, 0), S(CONST, 0)}}});
    // The whole stream must pass first. If it were refused for some other reason, the refusals
    // below would say nothing about truncation.
    ASSERT_TRUE(Translate(whole));
    // Starts at 0, where even the version token is absent, and stops one short of the full length,
    // where only the end token is.
    for (size_t count = 0; count < whole.size(); ++count) {
        // A copy of exactly count tokens: AddressSanitizer catches any read past it.
        std::vector<uint32_t>* exact = new std::vector<uint32_t>(whole.begin(), whole.begin() + count);
        TArray<char> text;
        DxGlslInfo info;
        // Calls the translator directly and not through Translate, so that the pointer and the
        // count are exactly those of the short copy.
        EXPECT_FALSE(IDxGlslTranslate(exact->data(), (uint32_t)count, 0, &text, &info)) << count;
        delete exact;
    }
    // The comment length at bit 16 says 100 tokens, but only two follow. Skipping by it without a
    // check would put the read position far behind the end of the stream.
    const Tokens comment = {PS11, 0xfffe | (100u << 16), 0, 0xffff};
    EXPECT_FALSE(Translate(comment));
}

// --- GLSL: compiled, linked and drawn -------------------------------------

struct GlApi {
    // OpenGL entry points, fetched by name at run time and called through these pointers. The GL
    // typedefs are spelled as fixed-width types: uint32_t for object names and enums, int32_t for
    // sizes and locations. A signature that differs from the real function still compiles, because
    // Load casts to whatever type the field has.
    uint32_t (*CreateShader)(uint32_t);
    void (*ShaderSource)(uint32_t, int32_t, const char* const*, const int32_t*);
    void (*CompileShader)(uint32_t);
    void (*GetShaderiv)(uint32_t, uint32_t, int32_t*);
    void (*GetShaderInfoLog)(uint32_t, int32_t, int32_t*, char*);
    void (*DeleteShader)(uint32_t);
    uint32_t (*CreateProgram)();
    void (*AttachShader)(uint32_t, uint32_t);
    void (*LinkProgram)(uint32_t);
    void (*GetProgramiv)(uint32_t, uint32_t, int32_t*);
    void (*GetProgramInfoLog)(uint32_t, int32_t, int32_t*, char*);
    void (*UseProgram)(uint32_t);
    void (*DeleteProgram)(uint32_t);
    int32_t (*GetUniformLocation)(uint32_t, const char*);
    void (*Uniform4fv)(int32_t, int32_t, const float*);
    void (*Uniform2fv)(int32_t, int32_t, const float*);
    void (*Uniform1i)(int32_t, int32_t);
    void (*VertexAttrib4fv)(uint32_t, const float*);
    void (*GenFramebuffers)(int32_t, uint32_t*);
    void (*BindFramebuffer)(uint32_t, uint32_t);
    void (*FramebufferTexture2D)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
    void (*DeleteFramebuffers)(int32_t, const uint32_t*);
    void (*GenTextures)(int32_t, uint32_t*);
    void (*BindTexture)(uint32_t, uint32_t);
    void (*ActiveTexture)(uint32_t);
    void (*TexImage2D)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                       const void*);
    void (*TexParameteri)(uint32_t, uint32_t, int32_t);
    void (*DeleteTextures)(int32_t, const uint32_t*);
    void (*GenVertexArrays)(int32_t, uint32_t*);
    void (*BindVertexArray)(uint32_t);
    void (*DeleteVertexArrays)(int32_t, const uint32_t*);
    void (*Viewport)(int32_t, int32_t, int32_t, int32_t);
    void (*Disable)(uint32_t);
    void (*DrawArrays)(uint32_t, int32_t, int32_t);
    void (*ReadPixels)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
    void (*ClearColor)(float, float, float, float);
    void (*Clear)(uint32_t);
};

// The OpenGL enum values used below, defined as constants of these tests. A GL header that defines
// the same names as macros would break this declaration if it were included above it.
constexpr uint32_t GL_FRAGMENT_SHADER = 0x8B30, GL_VERTEX_SHADER = 0x8B31, GL_COMPILE_STATUS = 0x8B81,
                   GL_LINK_STATUS = 0x8B82, GL_FRAMEBUFFER = 0x8D40, GL_COLOR_ATTACHMENT0 = 0x8CE0,
                   GL_TEXTURE_2D = 0x0DE1, GL_RGBA32F = 0x8814, GL_RGBA = 0x1908, GL_FLOAT = 0x1406,
                   GL_UNSIGNED_BYTE = 0x1401, GL_TEXTURE0 = 0x84C0, GL_TEXTURE_MIN_FILTER = 0x2801,
                   GL_TEXTURE_MAG_FILTER = 0x2800, GL_NEAREST = 0x2600, GL_TRIANGLE_STRIP = 0x0005,
                   GL_DEPTH_TEST = 0x0B71, GL_BLEND = 0x0BE2, GL_SCISSOR_TEST = 0x0C11, GL_CULL_FACE = 0x0B44,
                   GL_STENCIL_TEST = 0x0B90, GL_TEXTURE_WRAP_S = 0x2802, GL_TEXTURE_WRAP_T = 0x2803,
                   GL_CLAMP_TO_EDGE = 0x812F;

// Fetches one entry point. T is deduced from the field passed in, so the cast follows the field's
// own signature. A GL context should be current before the call. The result only says that an
// address was found, which on some platforms is no proof that the driver implements the function.
template <typename T>
bool Load(T* entry, const char name[]) {
    *entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *entry != nullptr;
}

// A device of the real binding makes a GL context current; the lab then
// draws with GL directly, so the translator's output is checked alone.
class DxGlslLab : public CDxGlBindingTest {
protected:
    // Order matters here: the device comes first because its context has to be current before
    // entry points are looked up and used. The tests call through gl freely afterwards, relying on
    // the assertion at the end of this method.
    void SetUp() override {
        // An ASSERT that fails inside StartDevice returns only from StartDevice. This wrapper
        // turns such a failure into a return from SetUp, so no entry point is looked up without a
        // device.
        ASSERT_NO_FATAL_FAILURE(StartDevice("Glsl", 16, false));
        // Collects the outcome of all the lookups for one assertion at the end. A failed lookup
        // skips only the second of its pair; the later lines still run.
        bool ok = true;
        ok &= Load(&gl.CreateShader, "glCreateShader") && Load(&gl.ShaderSource, "glShaderSource");
        ok &= Load(&gl.CompileShader, "glCompileShader") && Load(&gl.GetShaderiv, "glGetShaderiv");
        ok &= Load(&gl.GetShaderInfoLog, "glGetShaderInfoLog") && Load(&gl.DeleteShader, "glDeleteShader");
        ok &= Load(&gl.CreateProgram, "glCreateProgram") && Load(&gl.AttachShader, "glAttachShader");
        ok &= Load(&gl.LinkProgram, "glLinkProgram") && Load(&gl.GetProgramiv, "glGetProgramiv");
        ok &= Load(&gl.GetProgramInfoLog, "glGetProgramInfoLog") && Load(&gl.UseProgram, "glUseProgram");
        ok &= Load(&gl.DeleteProgram, "glDeleteProgram") &&
              Load(&gl.GetUniformLocation, "glGetUniformLocation");
        ok &= Load(&gl.Uniform4fv, "glUniform4fv") && Load(&gl.Uniform2fv, "glUniform2fv");
        ok &= Load(&gl.Uniform1i, "glUniform1i") && Load(&gl.VertexAttrib4fv, "glVertexAttrib4fv");
        ok &=
            Load(&gl.GenFramebuffers, "glGenFramebuffers") && Load(&gl.BindFramebuffer, "glBindFramebuffer");
        ok &= Load(&gl.FramebufferTexture2D, "glFramebufferTexture2D");
        ok &= Load(&gl.DeleteFramebuffers, "glDeleteFramebuffers") && Load(&gl.GenTextures, "glGenTextures");
        ok &= Load(&gl.BindTexture, "glBindTexture") && Load(&gl.ActiveTexture, "glActiveTexture");
        ok &= Load(&gl.TexImage2D, "glTexImage2D") && Load(&gl.TexParameteri, "glTexParameteri");
        ok &= Load(&gl.DeleteTextures, "glDeleteTextures") && Load(&gl.GenVertexArrays, "glGenVertexArrays");
        ok &= Load(&gl.BindVertexArray, "glBindVertexArray") &&
              Load(&gl.DeleteVertexArrays, "glDeleteVertexArrays");
        ok &= Load(&gl.Viewport, "glViewport") && Load(&gl.Disable, "glDisable");
        ok &= Load(&gl.DrawArrays, "glDrawArrays") && Load(&gl.ReadPixels, "glReadPixels");
        ok &= Load(&gl.ClearColor, "glClearColor") && Load(&gl.Clear, "glClear");
        ASSERT_TRUE(ok);
    }
    // The textures are released before the base class ends the device, since these GL calls need
    // its context.
    void TearDown() override {
        // Units left as the binding expects them: nothing bound.
        // (A texture left bound when the device goes also upsets the leak
        // checker's look at the driver's threads.)
        for (const auto& [unit, texture] : m_textures) {
            // A texture binding belongs to a unit, so the unit has to be made active before its
            // binding can be cleared.
            gl.ActiveTexture(GL_TEXTURE0 + unit);
            gl.BindTexture(GL_TEXTURE_2D, 0);
            gl.DeleteTextures(1, &texture);
        }
        // Unit 0 is made active again, as Texture and Draw also do when they finish. Code that
        // binds without choosing a unit first then works on the expected one.
        gl.ActiveTexture(GL_TEXTURE0);
        CDxGlBindingTest::TearDown();
    }

    // Returns the shader object, which the caller must delete, or 0 on failure. The compiler's
    // message is appended to log and not assigned, so the messages of several failing shaders pile
    // up in one string.
    uint32_t Compile(uint32_t kind, const std::string& text, std::string* log) {
        // GLSL wants #version ahead of everything but comments and white space, so it is passed as
        // a separate first string. The translated text and the frames in Link must therefore not
        // contain a #version line of their own.
        const char* strings[] = {"#version 330 core\n", text.c_str()};
        const uint32_t shader = gl.CreateShader(kind);
        // Null for the lengths means that both strings end at their zero character.
        gl.ShaderSource(shader, 2, strings, nullptr);
        gl.CompileShader(shader);
        int32_t status = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (!status) {
            // A longer log is cut to fit. The buffer starts zeroed, so it is a valid empty string
            // even if the driver writes nothing.
            char buffer[2048] = {};
            gl.GetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
            *log += buffer;
            // The failed object is deleted here because the caller receives 0 and has nothing left
            // to delete.
            gl.DeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // The translated part linked with framing of the test's own; 0 with the
    // compiler's words in log when it does not compile or link.
    uint32_t Link(const std::string& part, bool pixel, std::string* log) {
        // main calls DxVertexMain, which the translated part defines in a second vertex shader
        // object; the linker joins the two. The returned position goes to lab_Pos while
        // gl_Position gets a fixed corner, so a computed position with w = 0 or an infinity is not
        // clipped away. Vertex ids 0 to 3 give the corners (-1, -1), (1, -1), (-1, 1) and (1, 1),
        // a strip over the whole target. lab_Pos is flat so that its values are not interpolated.
        static const char VS_FRAME[] =
            "out vec4 vs_Diffuse;\nout vec4 vs_Specular;\nout vec4 vs_Tex[8];\nout float vs_Fog;\n"
            "flat out vec4 lab_Pos;\nvec4 DxVertexMain();\n"
            "void main() {\n"
            "    lab_Pos = DxVertexMain();\n"
            "    gl_Position = vec4(float(gl_VertexID & 1) * 2.0 - 1.0, float(gl_VertexID >> 1) * 2.0 - 1.0, "
            "0.0, 1.0);\n"
            "}\n";
        // The pixel counterpart: DxPixelMain comes from the translated part, and its return value
        // is written to the target unchanged.
        static const char PS_FRAME[] = "out vec4 lab_Colour;\nvec4 DxPixelMain();\n"
                                       "void main() { lab_Colour = DxPixelMain(); }\n";
        // Attribute-free drawing for the pixel part: the lab's own vertex stage
        // feeds the colours and coordinates from uniforms.
        static const char VS_FEED[] =
            "uniform vec4 lab_Diffuse;\nuniform vec4 lab_Specular;\nuniform vec4 lab_Tex[8];\n"
            "out vec4 vs_Diffuse;\nout vec4 vs_Specular;\nout vec4 vs_Tex[8];\n"
            "void main() {\n"
            "    vs_Diffuse = lab_Diffuse;\n    vs_Specular = lab_Specular;\n"
            "    for (int i = 0; i < 8; ++i)\n        vs_Tex[i] = lab_Tex[i];\n"
            "    gl_Position = vec4(float(gl_VertexID & 1) * 2.0 - 1.0, float(gl_VertexID >> 1) * 2.0 - 1.0, "
            "0.0, 1.0);\n"
            "}\n";
        // The vertex part's outputs one per column: oPos, oD0, oD1, oT0, oT1, oFog.
        static const char PS_READ[] = "in vec4 vs_Diffuse;\nin vec4 vs_Specular;\nin vec4 vs_Tex[8];\nin "
                                      "float vs_Fog;\nflat in vec4 lab_Pos;\n"
                                      "out vec4 lab_Colour;\n"
                                      "void main() {\n"
                                      "    int column = int(gl_FragCoord.x);\n"
                                      "    vec4 outputs[6] = vec4[6](lab_Pos, vs_Diffuse, vs_Specular, "
                                      "vs_Tex[0], vs_Tex[1], vec4(vs_Fog));\n"
                                      "    lab_Colour = outputs[column];\n"
                                      "}\n";
        // Zero stands for not compiled, both in the check before linking and in the clean-up. All
        // three are compiled even if the first fails, so the log covers each of them.
        uint32_t shaders[3] = {};
        // In both branches the stage under test consists of two objects, frame and translated
        // part, and the other stage is one shader of the lab. Passing the wrong value of pixel
        // would compile the translated text as the wrong kind of shader.
        if (pixel) {
            shaders[0] = Compile(GL_VERTEX_SHADER, VS_FEED, log);
            shaders[1] = Compile(GL_FRAGMENT_SHADER, PS_FRAME, log);
            shaders[2] = Compile(GL_FRAGMENT_SHADER, part, log);
        } else {
            shaders[0] = Compile(GL_VERTEX_SHADER, VS_FRAME, log);
            shaders[1] = Compile(GL_VERTEX_SHADER, part, log);
            shaders[2] = Compile(GL_FRAGMENT_SHADER, PS_READ, log);
        }
        uint32_t program = 0;
        // Linking is tried only with a full set. Otherwise program stays 0 and log already says
        // why.
        if (shaders[0] && shaders[1] && shaders[2]) {
            program = gl.CreateProgram();
            for (uint32_t shader : shaders)
                gl.AttachShader(program, shader);
            gl.LinkProgram(program);
            int32_t status = 0;
            // Link errors show mismatches that compiling alone cannot, such as a missing
            // DxPixelMain or varyings whose types differ between the two stages.
            gl.GetProgramiv(program, GL_LINK_STATUS, &status);
            if (!status) {
                char buffer[2048] = {};
                gl.GetProgramInfoLog(program, sizeof(buffer), nullptr, buffer);
                *log += buffer;
                // A program that failed to link is deleted at once, so a nonzero result is one
                // that can be drawn with.
                gl.DeleteProgram(program);
                program = 0;
            }
        }
        // Deleting an attached shader only marks it; it is freed once the program that holds it is
        // deleted. The program therefore stays usable, and callers have just that one object to
        // delete.
        for (uint32_t shader : shaders)
            if (shader)
                gl.DeleteShader(shader);
        return program;
    }

    // A 2 x 2 texture of RGBA8 texels on unit unit.
    void Texture(uint32_t unit, const uint8_t texels[16]) {
        // The texture stays bound to its unit for all later draws of the test.
        uint32_t texture = 0;
        gl.GenTextures(1, &texture);
        // Recorded so that TearDown can unbind and delete it, even when the test stops early at a
        // failed assertion.
        m_textures.push_back({unit, texture});
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        // OpenGL takes the rows from the bottom up, so the first texel covers coordinates 0 to 0.5
        // in both directions and is sampled at (0.25, 0.25). The second lies to its right, at
        // (0.75, 0.25).
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // The default minifying filter reads mipmaps. With only level 0 given, the texture would
        // be incomplete and would sample as black. Nearest filtering also makes each read return
        // one texel exactly, so the cases can name a pure colour.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Coordinates outside 0 to 1 take the edge texel. Without this the default repeat mode
        // would apply, and a coordinate of exactly 1 would wrap round to the opposite side.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.ActiveTexture(GL_TEXTURE0);
    }

    // All that a draw can feed to a program. Everything starts at zero, so a test sets just the
    // fields its case needs.
    struct Inputs {
        // A list, so one case can fill several separate ranges. The values come four to a
        // register: {3, {1, 1, 1, 1}} sets c3, and twelve values starting at 10 set c10 to c12.
        std::vector<std::pair<uint32_t, std::vector<float>>> consts; // first register, values
        float diffuse[4] = {0, 0, 0, 0};
        float specular[4] = {0, 0, 0, 0};
        float tex[8][4] = {};
        // One value for each of the 16 vertex inputs. All the vertices of the draw receive the
        // same one.
        float attribs[16][4] = {};
        // Row by row as the four floats of one vec4. Draw puts it into the entry for stage 1 and
        // leaves the other stages zero.
        float bumpMat[4] = {0, 0, 0, 0}; // stage 1
        // Luminance scale and offset, also for stage 1.
        float bumpL[2] = {0, 0};
    };

    // Draws the program into a 6 x 1 float target and reads it back.
    std::vector<float> Draw(uint32_t program, bool pixel, const Inputs& in) {
        // The glUniform calls act on the program in use, so this has to come before any of them.
        gl.UseProgram(program);
        for (const auto& [first, values] : in.consts) {
            // The location is -1 when the linked program has no such active uniform, for example
            // when the shader reads no constants. That is normal here and the values are then
            // skipped.
            const int32_t at = gl.GetUniformLocation(program, pixel ? "dx_PsConst" : "dx_VsConst");
            // The first register is added to the location of the array's start, which relies on
            // array elements having consecutive locations. The count is in registers, hence the
            // division by four.
            if (at >= 0)
                gl.Uniform4fv(at + (int32_t)first, (int32_t)values.size() / 4, values.data());
        }
        // Sets a vec4 uniform or array if the program has it. The lab_ uniforms exist only in the
        // feeding vertex shader of pixel programs, so this check lets a single Draw serve both
        // kinds.
        auto set = [&](const char name[], const float* value, int32_t count) {
            const int32_t at = gl.GetUniformLocation(program, name);
            if (at >= 0)
                gl.Uniform4fv(at, count, value);
        };
        set("lab_Diffuse", in.diffuse, 1);
        set("lab_Specular", in.specular, 1);
        set("lab_Tex", &in.tex[0][0], 8);
        // The array has one vec4 per stage. The first initialiser is stage 0, the second stage 1,
        // and the remaining six are zero.
        const float bumpMats[8][4] = {{0}, {in.bumpMat[0], in.bumpMat[1], in.bumpMat[2], in.bumpMat[3]}};
        set("dx_BumpEnvMat", &bumpMats[0][0], 8);
        // Laid out like the matrices, but with two floats per stage, so it needs glUniform2fv and
        // cannot go through set.
        const float bumpL[8][2] = {{0}, {in.bumpL[0], in.bumpL[1]}};
        const int32_t lAt = gl.GetUniformLocation(program, "dx_BumpEnvL");
        if (lAt >= 0)
            gl.Uniform2fv(lAt, 8, &bumpL[0][0]);
        // Ties each sampler to the unit of the same number, where Texture placed that stage's
        // image. Samplers start out at unit 0, so without this all the stages would read the first
        // texture.
        for (uint32_t s = 0; s < 8; ++s) {
            char name[32];
            snprintf(name, sizeof(name), "dx_Tex2D%u", s);
            const int32_t at = gl.GetUniformLocation(program, name);
            if (at >= 0)
                gl.Uniform1i(at, (int32_t)s);
        }
        // No vertex array is enabled, so each vertex takes the current attribute value set here.
        // All four corners then compute the same outputs, and interpolating between them changes
        // nothing.
        for (uint32_t a = 0; a < 16; ++a)
            gl.VertexAttrib4fv(a, in.attribs[a]);

        // Objects for this one draw. They are made anew each time, so no result is carried over
        // from an earlier case.
        uint32_t target = 0, framebuffer = 0, vertexArray = 0;
        gl.GenTextures(1, &target);
        gl.ActiveTexture(GL_TEXTURE0 + 15); // the units below hold the cases' textures
        gl.BindTexture(GL_TEXTURE_2D, target);
        // A float format keeps negative values, values above 1 and infinities, which an 8-bit
        // target would clamp. It is six pixels wide because the vertex part's reader shows one
        // output register per column.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 6, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        // A core profile context draws nothing without a vertex array object bound, even when no
        // attribute comes from a buffer.
        gl.GenVertexArrays(1, &vertexArray);
        gl.BindVertexArray(vertexArray);
        // The device shares this context and may have left any of these enabled. Each could change
        // or drop pixels of the strip.
        for (uint32_t cap : {GL_DEPTH_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST})
            gl.Disable(cap);
        // Matches the target's size, so gl_FragCoord.x runs over the columns 0 to 5 that the
        // reader uses as its index.
        gl.Viewport(0, 0, 6, 1);
        // A discarded pixel keeps this zero, and the texkill case detects the discard by it.
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(0x4000); // colour
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<float> pixels(24);
        // Four floats per pixel from left to right, so column n starts at index 4 * n of the
        // result.
        gl.ReadPixels(0, 0, 6, 1, GL_RGBA, GL_FLOAT, pixels.data());
        // Restores the state from before the draw as far as the lab changed it. Deleting the
        // target also clears its binding on unit 15.
        gl.BindVertexArray(0);
        gl.DeleteVertexArrays(1, &vertexArray);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &framebuffer);
        gl.DeleteTextures(1, &target);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.UseProgram(0);
        return pixels;
    }

    // All null until SetUp has loaded them.
    GlApi gl = {};
    std::vector<std::pair<uint32_t, uint32_t>> m_textures; // unit, texture
};

// Goes beyond the verdict of the validation test: the text of an accepted program must be GLSL
// that a real driver compiles and links. Nothing is drawn here.
TEST_F(DxGlslLab, AcceptedProgramsCompileAndLink) {
    for (const ValidationCase& c : ValidationCases()) {
        if (!c.accepted)
            continue;
        std::string source, log;
        ASSERT_TRUE(Translate(c.tokens, &source)) << c.name;
        // The high half of the version token tells a pixel shader from a vertex shader, so the
        // cases need no field for it.
        const bool pixel = (c.tokens[0] >> 16) == 0xffff;
        const uint32_t program = Link(source, pixel, &log);
        // The failure message carries the compiler's log and the generated source, because a line
        // number in the log is of little use without the text it refers to.
        EXPECT_NE(0u, program) << c.name << "\n" << log << "\n" << source;
        if (program)
            gl.DeleteProgram(program);
    }
}

constexpr float INF = std::numeric_limits<float>::infinity();

// A program with its inputs and the register value it has to produce. The fields from column on
// have defaults, so a case can leave out its tail, but it must spell out each field before the
// last one it sets.
struct SemanticsCase {
    const char* name;
    Tokens tokens;
    std::vector<std::pair<uint32_t, std::vector<float>>> consts;
    // In a pixel case, a first component of -9 means that the pixel must be discarded, and the
    // other three are then not looked at.
    float expect[4];
    uint32_t column = 0;           // vertex part: 0 oPos, 1 oD0, 2 oD1, 3 oT0, 4 oT1, 5 oFog
    float input[4] = {0, 0, 0, 0}; // v0 of a vertex part, the diffuse colour of a pixel part
    float tex0[4] = {0, 0, 0, 0};  // pixel part: texture coordinates of stage 0
    float tex1[4] = {0, 0, 0, 0};  // ... of stage 1
    float tex2[4] = {0, 0, 0, 0};  // ... of stage 2
    float tex3[4] = {0, 0, 0, 0};  // ... of stage 3
};

// Compares with an absolute and a relative tolerance: for an expected 8 the limit is 0.0001 +
// 0.00008 = 0.00018. Infinities must match exactly, sign included, because inf - inf is NaN and
// would fail the comparison below. A NaN result fails in either branch.
bool Close(float expect, float got) {
    if (std::isinf(expect))
        return expect == got;
    return std::fabs(expect - got) <= 1e-4f + 1e-5f * std::fabs(expect);
}

// One program per vertex instruction or rule. Where a case tests several instructions, each writes
// its own components of r0 through a write mask and a final mov copies r0 to oPos, so one draw
// checks them all.
std::vector<SemanticsCase> VertexCases() {
    const uint32_t P = RASTOUT;
    // Builds a vs 1.1 stream with v0 already declared. It packs the tokens itself because Program
    // takes an initialiser list, which cannot be put together from two parts at run time. Version
    // 1.1 has no length field, so opcode and flags are the whole instruction token.
    auto vs = [](std::initializer_list<Inst> body) {
        std::vector<Inst> all = {DclUsage(0, 0, 0)};
        all.insert(all.end(), body.begin(), body.end());
        Tokens t = {VS11};
        for (const Inst& inst : all) {
            t.push_back(inst.opcode | inst.flags);
            t.insert(t.end(), inst.params.begin(), inst.params.end());
        }
        t.push_back(0xffff);
        return t;
    };
    // Some expectations worked out. expp of 2.5 is 2^2 = 4, the fraction 0.5, 2^2.5 = 5.656854,
    // then 1. logp works on the magnitude: 6 is 1.5 * 2^2, giving 2, 1.5 and 2.585. lit of (0.5,
    // 0.25, 0, 2) gives 0.25^2 = 0.0625 in z. An a0 source of 1.6 rounds to 2 and reads c12
    // through c[a0.x + 10], while -1.7 rounds to -2 and reads c8. c[250 + 10] lies past c255 and
    // reads as zero.
    std::vector<SemanticsCase> cases = {
        {"mov", vs({{MOV, {D(P, 0), S(INPUT, 0)}}}), {}, {1, 2, 3, 4}, 0, {1, 2, 3, 4}},
        {"add swizzle negate",
         vs({{ADD, {D(P, 0), S(INPUT, 0, WZYX), S(CONST, 3, XYZW, NEG)}}}),
         {{3, {1, 1, 1, 1}}},
         {3, 2, 1, 0},
         0,
         {1, 2, 3, 4}},
        {"mad",
         vs({{MAD, {D(P, 0), S(INPUT, 0), S(CONST, 0), S(INPUT, 0)}}}),
         {{0, {2, 3, 4, 5}}},
         {3, 8, 15, 24},
         0,
         {1, 2, 3, 4}},
        {"dp3 dp4",
         vs({{DP3, {D(TEMP, 0, 3), S(INPUT, 0), S(CONST, 0)}},
             {DP4, {D(TEMP, 0, 12), S(INPUT, 0), S(CONST, 0)}},
             {MOV, {D(P, 0), S(TEMP, 0)}}}),
         {{0, {1, 1, 1, 1}}},
         {6, 6, 10, 10},
         0,
         {1, 2, 3, 4}},
        {"rcp of 0 is infinite",
         vs({{RCP, {D(TEMP, 0), S(INPUT, 0, XXXX)}},
             {RCP, {D(TEMP, 0, 2), S(INPUT, 0, YYYY)}},
             {MOV, {D(P, 0), S(TEMP, 0)}}}),
         {},
         {INF, 0.25f, INF, INF},
         0,
         {0, 4, 0, 0}},
        {"rsq of 0 and of a negative",
         vs({{RSQ, {D(TEMP, 0), S(INPUT, 0, XXXX)}},
             {RSQ, {D(TEMP, 0, 2), S(INPUT, 0, YYYY)}},
             {MOV, {D(P, 0), S(TEMP, 0)}}}),
         {},
         {INF, 0.5f, INF, INF},
         0,
         {0, -4, 0, 0}},
        {"slt sge",
         vs({{SLT, {D(TEMP, 0, 3), S(INPUT, 0), S(CONST, 0)}},
             {SGE, {D(TEMP, 0, 12), S(INPUT, 0), S(CONST, 0)}},
             {MOV, {D(P, 0), S(TEMP, 0)}}}),
         {{0, {2, 2, 3, 3}}},
         {1, 0, 1, 1},
         0,
         {1, 2, 3, 4}},
        {"min max",
         vs({{MIN, {D(TEMP, 0, 3), S(INPUT, 0), S(CONST, 0)}},
             {MAX, {D(TEMP, 0, 12), S(INPUT, 0), S(CONST, 0)}},
             {MOV, {D(P, 0), S(TEMP, 0)}}}),
         {{0, {2, 2, 2, 2}}},
         {1, 2, 3, 4},
         0,
         {1, 2, 3, 4}},
        {"exp log",
         vs({{EXP, {D(TEMP, 0, 3), S(INPUT, 0, XXXX)}},
             {LOG, {D(TEMP, 0, 4), S(INPUT, 0, YYYY)}},
             {LOG, {D(TEMP, 0, 8), S(INPUT, 0, ZZZZ)}},
             {MOV, {D(P, 0), S(TEMP, 0)}}}),
         {},
         {8, 8, 3, -INF},
         0,
         {3, -8, 0, 0}},
        {"expp", vs({{EXPP, {D(P, 0), S(INPUT, 0, XXXX)}}}), {}, {4, 0.5f, 5.656854f, 1}, 0, {2.5f, 0, 0, 0}},
        {"logp", vs({{LOGP, {D(P, 0), S(INPUT, 0, XXXX)}}}), {}, {2, 1.5f, 2.5849625f, 1}, 0, {-6, 0, 0, 0}},
        {"logp of 0", vs({{LOGP, {D(P, 0), S(INPUT, 0, XXXX)}}}), {}, {-INF, 1, -INF, 1}, 0, {0, 0, 0, 0}},
        {"lit", vs({{LIT, {D(P, 0), S(INPUT, 0)}}}), {}, {1, 0.5f, 0.0625f, 1}, 0, {0.5f, 0.25f, 0, 2}},
        {"lit facing away", vs({{LIT, {D(P, 0), S(INPUT, 0)}}}), {}, {1, 0, 0, 1}, 0, {-0.5f, 0.25f, 0, 2}},
        {"dst",
         vs({{DST, {D(P, 0), S(INPUT, 0), S(CONST, 0)}}}),
         {{0, {9, 10, 11, 12}}},
         {1, 20, 3, 12},
         0,
         {1, 2, 3, 4}},
        {"frc",
         vs({{MOV, {D(TEMP, 0), S(INPUT, 0)}},
             {FRC, {D(TEMP, 0, 3), S(INPUT, 0)}},
             {MOV, {D(P, 0), S(TEMP, 0)}}}),
         {},
         {0.25f, 0.75f, 3, 4},
         0,
         {1.25f, -1.25f, 3, 4}},
        {"m4x4",
         vs({{M4X4, {D(P, 0), S(INPUT, 0), S(CONST, 4)}}}),
         {{4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1}}},
         {1, 4, 9, 10},
         0,
         {1, 2, 3, 4}},
        {"m3x3 m3x2",
         vs({{MOV, {D(TEMP, 0), S(INPUT, 0)}},
             {M3X3, {D(TEMP, 0, 7), S(INPUT, 0), S(CONST, 4)}},
             {M3X2, {D(TEMP, 1, 3), S(INPUT, 0), S(CONST, 4)}},
             {MOV, {D(TEMP, 1, 12), S(TEMP, 0)}},
             {MOV, {D(P, 0), S(TEMP, 1)}}}),
         {{4, {1, 0, 0, 9, 0, 2, 0, 9, 0, 0, 3, 9}}},
         {1, 4, 9, 4},
         0,
         {1, 2, 3, 4}},
        {"a0 rounds to nearest",
         vs({{MOV, {D(ADDR, 0, 1), S(INPUT, 0, XXXX)}}, {MOV, {D(P, 0), S(CONST, 10) | (1u << 13)}}}),
         {{10, {0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7}}},
         {7, 7, 7, 7},
         0,
         {1.6f, 0, 0, 0}},
        {"a0 negative",
         vs({{MOV, {D(ADDR, 0, 1), S(INPUT, 0, XXXX)}}, {MOV, {D(P, 0), S(CONST, 10) | (1u << 13)}}}),
         {{8, {5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0}}},
         {5, 5, 5, 5},
         0,
         {-1.7f, 0, 0, 0}},
        {"relative read outside the constants",
         vs({{MOV, {D(ADDR, 0, 1), S(INPUT, 0, XXXX)}}, {MOV, {D(P, 0), S(CONST, 250) | (1u << 13)}}}),
         {},
         {0, 0, 0, 0},
         0,
         {10, 0, 0, 0}},
        // Colours leave the vertex shader in [0, 1].
        {"oD0 clamps",
         vs({{MOV, {D(P, 0), S(INPUT, 0)}}, {MOV, {D(ATTROUT, 0), S(INPUT, 0, WZYX)}}}),
         {},
         {0.25f, 1, 0, 0.5f},
         1,
         {0.5f, -1, 2, 0.25f}},
        {"oT1",
         vs({{MOV, {D(P, 0), S(INPUT, 0)}}, {MUL, {D(TEXCRDOUT, 1), S(INPUT, 0), S(INPUT, 0)}}}),
         {},
         {1, 4, 9, 16},
         4,
         {1, 2, 3, 4}},
        {"oFog",
         vs({{MOV, {D(P, 0), S(INPUT, 0)}}, {MOV, {D(RASTOUT, 1, 1), S(INPUT, 0, WWWW)}}}),
         {},
         {4, 4, 4, 4},
         5,
         {1, 2, 3, 4}},
    };
    // A def overrides the uniform, read directly or through a0.
    SemanticsCase def = {"def overrides the uniform, also relative",
                         Program(VS11, {Def(4, 1, 2, 3, 4),
                                        DclUsage(0, 0, 0),
                                        {MOV, {D(TEMP, 0), S(CONST, 4)}},
                                        {MOV, {D(ADDR, 0, 1), S(INPUT, 0, XXXX)}},
                                        {ADD, {D(RASTOUT, 0), S(CONST, 3) | (1u << 13), S(TEMP, 0)}}}),
                         {{4, {100, 100, 100, 100}}},
                         {2, 4, 6, 8}};
    // With v0.x = 1 the relative read c[a0.x + 3] lands on c4. Both reads of c4 must then give the
    // def's (1, 2, 3, 4), which add up to (2, 4, 6, 8). If either took the uniform instead, its
    // 100s would show in the sum.
    def.input[0] = 1;
    cases.push_back(def);
    return cases;
}

TEST_F(DxGlslLab, VertexInstructionsComputeAsDirect3D) {
    for (const SemanticsCase& c : VertexCases()) {
        std::string source, log;
        ASSERT_TRUE(Translate(c.tokens, &source)) << c.name;
        const uint32_t program = Link(source, false, &log);
        // Asserted, since there is nothing to draw without a program. This ends the whole test, so
        // the cases after a failed link are not run.
        ASSERT_NE(0u, program) << c.name << "\n" << log << "\n" << source;
        // New for each case, so constants and attributes start from zero in Inputs and not from
        // the previous case.
        Inputs in;
        in.consts = c.consts;
        // v0 is fed through attribute 0, so the translated part has to place v0 at that location.
        std::memcpy(in.attribs[0], c.input, sizeof(c.input));
        const std::vector<float> pixels = Draw(program, false, in);
        gl.DeleteProgram(program);
        // Picks the four floats of the case's column: oT1 is column 4, so its values are at
        // indices 16 to 19. All four components are checked even if the first is wrong, which
        // shows the pattern of an error.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Close(c.expect[i], pixels[c.column * 4 + i]))
                << c.name << " [" << i << "] expected " << c.expect[i] << " got " << pixels[c.column * 4 + i];
    }
}

// The expected values depend on fixed settings of the test below: the same four-texel image on
// stages 0 to 3, a bump matrix of 0.75 on the diagonal, and a luminance scale of 0.5. Changing any
// of these changes what the texture cases must return.
std::vector<SemanticsCase> PixelCases() {
    // Two cases traced. In the first, c0.x = 3 is clamped to 1, adding 0.5 gives 1.5, and the
    // result is clamped to 1 again. For texm3x2tex, t0 samples red, (1, 0, 0); its dot products
    // with the rows (0.75, 0, 0) and (0.25, 0, 0) give the coordinates (0.75, 0.25), where the
    // green texel lies.
    std::vector<SemanticsCase> cases = {
        // 1.x registers hold [-1, 1]: constants and results are clamped.
        {"ps 1.1 clamps constants and results",
         Program(PS11, {{ADD, {D(TEMP, 0), S(CONST, 0), S(CONST, 1)}}}),
         {{0, {3, -3, 0.5f, 0.25f}}, {1, {0.5f, 0, 0, 0.25f}}},
         {1, -1, 0.5f, 0.5f}},
        {"ps 1.1 _x4 after the clamp of the sources",
         Program(PS11, {{MUL, {D(TEMP, 0, 0xf, X4), S(CONST, 0), S(CONST, 1)}}}),
         {{0, {0.5f, 0.5f, 0.1f, -0.5f}}, {1, {0.5f, 1, 1, 1}}},
         {1, 1, 0.4f, -1}},
        {"ps 1.1 _bx2 _bias complement negate",
         Program(PS11, {{ADD, {D(TEMP, 0), S(CONST, 0, XYZW, BX2), S(CONST, 1, XYZW, BIAS)}},
                        {ADD, {D(TEMP, 1), S(CONST, 0, XYZW, COMP), S(CONST, 1, XYZW, NEG)}},
                        {ADD, {D(TEMP, 0, 0xf, D2), S(TEMP, 0), S(TEMP, 1)}}}),
         {{0, {0.75f, 0.25f, 0.5f, 1}}, {1, {0.5f, 0.25f, 1, 0}}},
         // (0.5 + 0) , (-0.5 - 0.25), (0 + 0.5), (1 - 0.5) | (0.25 - 0.5), (0.75 - 0.25), (0.5 - 1), (0 - 0)
         {0.125f, -0.125f, 0, 0.25f}},
        {"ps 1.1 _sat",
         Program(PS11, {{SUB, {D(TEMP, 0, 0xf, SAT), S(CONST, 0), S(CONST, 1)}}}),
         {{0, {0.5f, 0.25f, 1, 0}}, {1, {0.25f, 0.5f, 0, 0}}},
         {0.25f, 0, 1, 0}},
        {"ps 1.1 cnd on r0.a",
         Program(PS11, {{MOV, {D(TEMP, 0), S(CONST, 0)}},
                        {CND, {D(TEMP, 0), S(TEMP, 0, WWWW), S(CONST, 1), S(CONST, 2)}}}),
         {{0, {0, 0, 0, 0.75f}}, {1, {0.1f, 0.2f, 0.3f, 0.4f}}, {2, {0.5f, 0.6f, 0.7f, 0.8f}}},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"ps 1.1 cnd at 0.5 takes the second",
         Program(PS11, {{MOV, {D(TEMP, 0), S(CONST, 0)}},
                        {CND, {D(TEMP, 0), S(TEMP, 0, WWWW), S(CONST, 1), S(CONST, 2)}}}),
         {{0, {0, 0, 0, 0.5f}}, {1, {0.1f, 0.2f, 0.3f, 0.4f}}, {2, {0.5f, 0.6f, 0.7f, 0.8f}}},
         {0.5f, 0.6f, 0.7f, 0.8f}},
        {"ps 1.4 cnd compares each component",
         Program(PS14, {{MOV, {D(TEMP, 0), S(CONST, 0)}},
                        {CND, {D(TEMP, 0), S(TEMP, 0), S(CONST, 1), S(CONST, 2)}}}),
         {{0, {0.6f, 0.5f, 0.7f, 0.2f}}, {1, {0.1f, 0.2f, 0.3f, 0.4f}}, {2, {0.5f, 0.6f, 0.7f, 0.8f}}},
         {0.1f, 0.6f, 0.3f, 0.8f}},
        {"ps 1.2 cmp",
         Program(PS12, {{MOV, {D(TEMP, 0), S(CONST, 0)}},
                        {CMP, {D(TEMP, 0), S(TEMP, 0), S(CONST, 1), S(CONST, 2)}}}),
         {{0, {0, -0.1f, 0.5f, -1}}, {1, {0.1f, 0.2f, 0.3f, 0.4f}}, {2, {0.5f, 0.6f, 0.7f, 0.8f}}},
         {0.1f, 0.6f, 0.3f, 0.8f}},
        {"ps 1.1 lrp",
         Program(PS11, {{MOV, {D(TEMP, 0), S(CONST, 0)}},
                        {LRP, {D(TEMP, 0), S(TEMP, 0), S(CONST, 1), S(CONST, 2)}}}),
         {{0, {0, 1, 0.5f, 0.25f}}, {1, {1, 1, 1, 1}}, {2, {0, 0, 0, 0}}},
         {0, 1, 0.5f, 0.25f}},
        {"ps 1.1 dp3 replicates and clamps",
         Program(PS11, {{DP3, {D(TEMP, 0), S(CONST, 0), S(CONST, 1)}}}),
         {{0, {0.5f, 0.5f, 0.5f, 1}}, {1, {0.5f, 0.5f, 0.5f, 1}}},
         {0.75f, 0.75f, 0.75f, 0.75f}},
        {"ps 1.2 dp4",
         Program(PS12, {{DP4, {D(TEMP, 0), S(CONST, 0), S(CONST, 1)}}}),
         {{0, {0.5f, 0.5f, 0.5f, 1}}, {1, {0.5f, 0.5f, 0.5f, -1}}},
         {-0.25f, -0.25f, -0.25f, -0.25f}},
        {"ps 1.1 co-issue reads before writes",
         Program(PS11, {{MOV, {D(TEMP, 0), S(CONST, 0)}},
                        {MOV, {D(TEMP, 0, 7), S(TEMP, 0, WWWW)}},
                        {MOV, {D(TEMP, 0, 8), S(TEMP, 0, ZZZZ)}, COISSUE}}),
         {{0, {0.1f, 0.2f, 0.3f, 0.4f}}},
         {0.4f, 0.4f, 0.4f, 0.3f}},
        {"ps 1.1 def overrides",
         Program(PS11, {Def(2, 0.25f, 2, -2, 0), {MOV, {D(TEMP, 0), S(CONST, 2)}}}),
         {{2, {0.5f, 0.5f, 0.5f, 0.5f}}},
         {0.25f, 1, -1, 0}},
        {"ps 1.1 colour input",
         Program(PS11, {{MUL, {D(TEMP, 0), S(INPUT, 0), S(CONST, 0)}}}),
         {{0, {0.5f, 1, 1, 1}}},
         {0.5f, 0.25f, 1, 1},
         0,
         {1, 0.25f, 2, 1}},
        {"ps 1.1 texcoord clamps to [0, 1]",
         Program(PS11, {{TEXCOORD, {D(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(TEXTURE, 0)}}}),
         {},
         {0.25f, 1, 0, 1},
         0,
         {0, 0, 0, 0},
         {0.25f, 3, -2, 7}},
        {"ps 1.1 tex samples its stage",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(TEXTURE, 0)}}}),
         {},
         {1, 0, 0, 1},
         0,
         {},
         {0.25f, 0.25f, 0, 1}},
        {"ps 1.1 texkill keeps",
         Program(PS11, {{TEXKILL, {D(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(CONST, 0)}}}),
         {{0, {0.5f, 0.5f, 0.5f, 0.5f}}},
         {0.5f, 0.5f, 0.5f, 0.5f},
         0,
         {},
         {0, 0, 0, -1}},
        {"ps 1.1 texkill discards",
         Program(PS11, {{TEXKILL, {D(TEXTURE, 0)}}, {MOV, {D(TEMP, 0), S(CONST, 0)}}}),
         {{0, {0.5f, 0.5f, 0.5f, 0.5f}}},
         {-9, -9, -9, -9},
         0,
         {},
         {0, -0.5f, 0, 1}},
        {"ps 1.4 texcrd and _dw",
         Program(PS14, {{TEXCOORD, {D(TEMP, 0, 7), S(TEXTURE, 0, 0xf4)}},
                        {TEX, {D(TEMP, 1), S(TEXTURE, 0, 0xf4, DW)}},
                        {MOV, {D(TEMP, 0, 8), S(TEMP, 1, WWWW)}}}),
         {},
         {1.5f, 1.5f, 2, 1},
         0,
         {},
         {1.5f, 1.5f, 9, 2}},
        {"ps 1.4 bem",
         Program(PS14, {{TEXCOORD, {D(TEMP, 0, 7), S(TEXTURE, 0)}},
                        {BEM, {D(TEMP, 1, 3), S(CONST, 0), S(TEMP, 0)}},
                        {PHASE, {}},
                        {MOV, {D(TEMP, 0), S(TEMP, 1)}}}),
         {{0, {0.125f, 0.25f, 0, 0}}},
         {0.5f, 0.4375f, 0, 0},
         0,
         {},
         {0.5f, 0.25f, 0, 0}},
        // Stage 0 samples red at (0.25, 0.25); stages 1 and 2 read from it.
        {"ps 1.1 texbem moves stage 1 by the bump matrix",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}},
                        {TEXBEM, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 1)}}}),
         {},
         {0, 1, 0, 1},
         0,
         {},
         {0.25f, 0.25f, 0, 1}},
        {"ps 1.1 texbeml scales by the luminance",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}},
                        {TEXBEML, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 1)}}}),
         {},
         {0.5f, 0.5f, 0.5f, 1},
         0,
         {},
         {0.75f, 0.75f, 0, 1}},
        {"ps 1.1 texreg2ar",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}},
                        {TEXREG2AR, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 1)}}}),
         {},
         {1, 1, 1, 1},
         0,
         {},
         {0.25f, 0.25f, 0, 1}},
        {"ps 1.1 texm3x2tex",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}},
                        {TEXM3X2PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X2TEX, {D(TEXTURE, 2), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 2)}}}),
         {},
         {0, 1, 0, 1},
         0,
         {},
         {0.25f, 0.25f, 0, 1},
         {0.75f, 0, 0, 0},
         {0.25f, 0, 0, 0}},
        // The normal (0, 0, 1) from the three rows reflects the eye (-0.75, -0.25, 1)
        // to (0.75, 0.25, 1): green; a wrong sign or order lands on red.
        {"ps 1.1 texm3x3spec reflects the constant eye",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}},
                        {TEXM3X3PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X3PAD, {D(TEXTURE, 2), S(TEXTURE, 0)}},
                        {TEXM3X3SPEC, {D(TEXTURE, 3), S(TEXTURE, 0), S(CONST, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 3)}}}),
         {{0, {-0.75f, -0.25f, 1, 0}}},
         {0, 1, 0, 1},
         0,
         {},
         {0.25f, 0.25f, 0, 1},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {1, 0, 0, 0}},
        {"ps 1.1 texm3x3vspec takes the eye from the rows' w",
         Program(PS11, {{TEX, {D(TEXTURE, 0)}},
                        {TEXM3X3PAD, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {TEXM3X3PAD, {D(TEXTURE, 2), S(TEXTURE, 0)}},
                        {TEXM3X3VSPEC, {D(TEXTURE, 3), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 3)}}}),
         {},
         {0, 1, 0, 1},
         0,
         {},
         {0.25f, 0.25f, 0, 1},
         {0, 0, 0, -0.75f},
         {0, 0, 0, -0.25f},
         {1, 0, 0, 1}},
        {"ps 1.2 texdp3",
         Program(PS12, {{TEX, {D(TEXTURE, 0)}},
                        {TEXDP3, {D(TEXTURE, 1), S(TEXTURE, 0)}},
                        {MOV, {D(TEMP, 0), S(TEXTURE, 1)}}}),
         {},
         {0.75f, 0.75f, 0.75f, 0.75f},
         0,
         {},
         {0.25f, 0.25f, 0, 1},
         {0.75f, 0.5f, 0, 0}},
        {"ps 2.0 rcp pow exp log",
         Program(PS20, {{RCP, {D(TEMP, 0, 1), S(CONST, 0, XXXX)}},
                        {POW, {D(TEMP, 0, 2), S(CONST, 0, YYYY), S(CONST, 0, ZZZZ)}},
                        {EXP, {D(TEMP, 0, 4), S(CONST, 0, WWWW)}},
                        {LOG, {D(TEMP, 0, 8), S(CONST, 0, YYYY)}},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         {{0, {4, -8, 2, 3}}},
         {0.25f, 64, 8, 3}},
        {"ps 2.0 nrm crs dp2add",
         Program(PS20, {{NRM, {D(TEMP, 0, 3), S(CONST, 0)}},
                        {CRS, {D(TEMP, 1, 7), S(CONST, 1), S(CONST, 2)}},
                        {DP2ADD, {D(TEMP, 0, 12), S(CONST, 1), S(CONST, 2), S(CONST, 0, ZZZZ)}},
                        {ADD, {D(TEMP, 0, 3), S(TEMP, 0), S(TEMP, 1, ZZZZ)}},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         {{0, {3, 0, 4, 0}}, {1, {1, 0, 0, 0}}, {2, {0, 1, 0, 0}}},
         {1.6f, 1, 4, 4}},
        {"ps 2.0 sincos",
         Program(PS20, {{SINCOS, {D(TEMP, 0, 3), S(CONST, 0, XXXX), S(CONST, 1), S(CONST, 2)}},
                        {MOV, {D(TEMP, 0, 12), S(CONST, 0)}},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         {{0, {0.5f, 0, 7, 9}}},
         {0.87758255f, 0.47942555f, 7, 9}},
        {"ps 2.0 keeps values beyond 1 and saturates",
         Program(PS20, {{MUL, {D(TEMP, 0), S(CONST, 0), S(CONST, 0)}},
                        {MOV, {D(TEMP, 0, 8, SAT), S(TEMP, 0)}},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         {{0, {3, -2, 0.5f, 3}}},
         {9, 4, 0.25f, 1}},
        {"ps 2.0 texld and texldp",
         Program(PS20, {DclReg(TEXTURE, 0),
                        DclSampler(0),
                        {TEX, {D(TEMP, 0), S(TEXTURE, 0), S(SAMPLER, 0)}, 1u << 16},
                        {MOV, {D(COLOROUT, 0), S(TEMP, 0)}}}),
         {},
         {0, 1, 0, 1},
         0,
         {},
         {1.5f, 0.5f, 0, 2}},
    };
    return cases;
}

TEST_F(DxGlslLab, PixelInstructionsComputeAsDirect3D) {
    // Texels: red, green / blue, white (rows bottom up).
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // The same image on each of the four stages, so a result depends on the computed coordinates
    // and not on which image was read. The coordinates (0.25, 0.25) give red, (0.75, 0.25) green,
    // (0.25, 0.75) blue and (0.75, 0.75) white.
    for (uint32_t unit = 0; unit < 4; ++unit)
        Texture(unit, texels);
    for (const SemanticsCase& c : PixelCases()) {
        std::string source, log;
        ASSERT_TRUE(Translate(c.tokens, &source)) << c.name;
        const uint32_t program = Link(source, true, &log);
        // Stops the test at the first program that does not link, as there would be nothing to
        // draw.
        ASSERT_NE(0u, program) << c.name << "\n" << log << "\n" << source;
        Inputs in;
        in.consts = c.consts;
        // The feeding vertex shader passes this on as the diffuse colour, which the pixel program
        // reads as v0.
        std::memcpy(in.diffuse, c.input, sizeof(c.input));
        // Texture coordinates for the stages 0 to 3. Stages 4 to 7 stay at zero.
        std::memcpy(in.tex[0], c.tex0, sizeof(c.tex0));
        std::memcpy(in.tex[1], c.tex1, sizeof(c.tex1));
        std::memcpy(in.tex[2], c.tex2, sizeof(c.tex2));
        std::memcpy(in.tex[3], c.tex3, sizeof(c.tex3));
        // A plain scale by 0.75. In the texbem case stage 0 gives red, so the offset is (1, 0) *
        // 0.75 = (0.75, 0); added to stage 1's coordinates (0, 0) it moves the read from the red
        // texel to the green one. The ps 1.4 bem case uses the same matrix: 0.125 + 0.5 * 0.75 =
        // 0.5.
        in.bumpMat[0] = 0.75f, in.bumpMat[1] = 0, in.bumpMat[2] = 0, in.bumpMat[3] = 0.75f;
        in.bumpL[0] = 0.5f, in.bumpL[1] = 0; // luminance: t0.b * 0.5
        std::vector<float> pixels = Draw(program, true, in);
        gl.DeleteProgram(program);
        // The -9 is a marker and is not compared with a pixel. The other case with the same
        // program, texkill keeps, expects 0.5, so a shader that does not discard would fail here.
        if (c.expect[0] == -9) { // discarded: the cleared target stays
            EXPECT_EQ(0.0f, pixels[0]) << c.name;
            continue;
        }
        // Reads only the first of the six pixels: the inputs are the same across the strip, so all
        // of them hold the same colour.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Close(c.expect[i], pixels[i]))
                << c.name << " [" << i << "] expected " << c.expect[i] << " got " << pixels[i] << "\n"
                << source;
    }
}

} // namespace
