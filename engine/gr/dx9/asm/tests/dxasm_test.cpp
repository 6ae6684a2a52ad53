// The shader assembler: hand-worked token streams, round trips through the
// disassembler for every version, line-numbered errors, and refusal of
// truncated and garbage streams.

#include "engine/gr/dx9/asm/dxasm.h"
#include "tests/support/testlog.h"
#include "tests/support/testshader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the assembler and the disassembler against each other and against fixed data. Hand-worked
// streams pin the exact tokens, which a round trip alone could not do, since it would miss a
// mistake that both directions share. The sample programs then go through both directions, and the
// same programs, cut short, serve as streams that must be refused. Tables of bad text and bad
// streams pair an input with a fragment of the expected reason, so a case passes only when it is
// refused for the right cause.
struct HandCase {
    const char* text;
    // The complete stream, from the version token to the end token 0x0000FFFF. In the co-issue
    // case, 0x81070000 is r0 with shift 1 for _x2 and mask 7 for rgb, and 0xB4E40000 is t0 with
    // modifier 4 for _bx2 and the swizzle left as it is.
    std::vector<uint32_t> tokens;
};

// Token values worked out from the format by hand: register type in bits
// 28-30 and 11-12, mask 16-19, result modifier 20-23, shift 24-27; swizzle
// 16-23 and source modifier 24-27; length 24-27 in 2.0 instruction tokens.
const HandCase kHandCases[] = {
    {"ps_1_1\n"
     "tex t0\n"
     "mul r0, t0, v0\n",
     {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005, 0x800F0000, 0xB0E40000, 0x90E40000, 0x0000FFFF}},
    {"vs_1_1\n"
     "dcl_position v0\n"
     "dcl_color v5\n"
     "m4x4 oPos, v0, c0\n"
     "mov oD0, v5\n",
     {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A, 0x900F0005, 0x00000014,
      0xC00F0000, 0x90E40000, 0xA0E40000, 0x00000001, 0xD00F0000, 0x90E40005, 0x0000FFFF}},
    // Shift, saturate, source modifiers, a selector and co-issue.
    {"ps.1.1\n"
     "mul_x2 r0.rgb, t0_bx2, v0\n"
     "+add_sat r0.a, -t0_bias, 1-c0.b\n",
     {0xFFFF0101, 0x00000005, 0x81070000, 0xB4E40000, 0x90E40000, 0x40000002, 0x80180000, 0xB3E40000,
      0xA6AA0000, 0x0000FFFF}},
    // 2.0 streams carry lengths; samplers are type 10, colour outputs type 8.
    {"ps_2_0\n"
     "dcl t0.xy\n"
     "dcl_2d s0\n"
     "texld r0, t0, s0\n"
     "mov oC0, r0\n",
     {0xFFFF0200, 0x0200001F, 0x80000000, 0xB0030000, 0x0200001F, 0x90000000, 0xA00F0800, 0x03000042,
      0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF}},
    // def with its four floats; relative addressing of vs_1_1 takes no extra token.
    {"vs_1_1\n"
     "def c0, 1.0, 0.5, 0, -2\n"
     "mov a0.x, v0.x\n"
     "mov r0, c[a0.x + 4]\n",
     {0xFFFE0101, 0x00000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0x00000000, 0xC0000000, 0x00000001,
      0xB0010000, 0x90000000, 0x00000001, 0x800F0000, 0xA0E42004, 0x0000FFFF}},
    // texldp, partial precision, the phase token, _dz.
    {"ps_2_0 // comment\n"
     "texldp_pp r1, t1, s2 ; another\n",
     {0xFFFF0200, 0x03010042, 0x802F0001, 0xB0E40001, 0xA0E40802, 0x0000FFFF}},
    {"ps_1_4\n"
     "texcrd r0.xyz, t0_dz\n"
     "phase\n"
     "mov r0, -r0.w\n",
     {0xFFFF0104, 0x00000040, 0x80070000, 0xB9E40000, 0x0000FFFD, 0x00000001, 0x800F0000, 0x81FF0000,
      0x0000FFFF}},
};

TEST(DxAsm, AssemblesHandWorkedStreams) {
    for (const HandCase& c : kHandCases) {
        EXPECT_EQ(TestShaderAssemble(c.text), c.tokens) << c.text;
        std::string text;
        // Only acceptance is checked here; the text itself is compared in the round trips. When a
        // stream is refused, text holds the reason, which makes it the message to print.
        EXPECT_TRUE(TestShaderDisassemble(c.tokens, &text)) << text;
    }
}

// One program per version using what the version offers; each goes text ->
// tokens -> text -> tokens unchanged, and the disassembly is a fixed point.
const char* const kPrograms[] = {
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_normal v3\n"
    "dcl_blendweight v1\n"
    "dcl_blendindices v2\n"
    "dcl_texcoord0 v7\n"
    "dcl_texcoord3 v8\n"
    "dcl_color1 v6\n"
    "dcl_psize v9\n"
    "dcl_blendindices15_sat_pp_centroid v10\n"
    "def c95, 0.25, -1.5e-07, 3.40282347e+38, 1.17549435e-38\n"
    "mov a0.x, v2.x\n"
    "mova a0.x, v2.y\n"
    "m4x4 r0, v0, c[a0.x + 10]\n"
    "m4x3 r1.xyz, v3, c[a0.x]\n"
    "m3x4 r2, v3, c4\n"
    "m3x3 r3.xyz, v3, c4\n"
    "m3x2 r4.xy, v3, c4\n"
    "dp3 r5.x, r1, r1\n"
    "dp4 r5.y, v0, c2\n"
    "rsq r5.z, r5.x\n"
    "rcp r5.w, r5.y\n"
    "mul r6, r1.xyzz, r5.z\n"
    "mad r7, -r6, c3.wzyx, r0\n"
    "expp r8, r5.x\n"
    "logp r8.y, r5.y\n"
    "exp r8.z, r5.z\n"
    "log r8.w, r5.w\n"
    "lit r9, r8\n"
    "dst r10, r8, r9\n"
    "min r11, r0, r1\n"
    "max r11, r11, -c1\n"
    "slt r0, r1, r2\n"
    "sge r0.yw, r1, r2\n"
    "frc r1.xy, r1\n"
    "add r2, r1, -r0\n"
    "sub r2, r1, r0\n"
    "nop\n"
    "mov oPos, r0\n"
    "mov oFog, r1.x\n"
    "mov oPts, r1.y\n"
    "mov oD0, v6\n"
    "mov oD1.xyz, r2\n"
    "mov oT0, v7\n"
    "mov oT7.xy, v8\n",

    "ps_1_1\n"
    "def c7, 1, 0, 0.5, 1\n"
    "tex t0\n"
    "texbem t1, t0\n"
    "texm3x2pad t2, t0_bx2\n"
    "texm3x2tex t3, t0_bx2\n"
    "cnd r0, r0.a, t1, t3\n"
    "lrp r1, v0, t1, 1-v1\n"
    "mad_x4 r0.rgb, t1_bias, c0, -v0\n"
    "+mul_d2 r0.a, t3.b, c1.a\n"
    "dp3_sat r1, t1_bx2, -v1_bx2\n"
    "+mov r1.a, -r0_bias\n",

    "ps_1_1\n"
    "texcoord t0\n"
    "texkill t0\n"
    "tex t1\n"
    "texbeml t2, t1\n"
    "texreg2ar t3, t2\n"
    "mov r0, t3\n",

    "ps_1_1\n"
    "tex t0\n"
    "texm3x3pad t1, t0\n"
    "texm3x3pad t2, t0\n"
    "texm3x3spec t3, t0, c0\n"
    "add r0, t3, v0\n",

    "ps_1_1\n"
    "tex t0\n"
    "texm3x3pad t1, t0\n"
    "texm3x3pad t2, t0\n"
    "texm3x3vspec t3, t0\n"
    "texreg2gb t3, t0\n"
    "sub r0, t3, v0\n",

    "ps_1_2\n"
    "tex t0\n"
    "texreg2rgb t1, t0\n"
    "texdp3tex t2, t0\n"
    "texdp3 t3, t0\n"
    "cmp r0, t1, t2, t3\n"
    "dp4 r1, t0, c2\n",

    "ps_1_2\n"
    "tex t0\n"
    "texm3x3pad t1, t0\n"
    "texm3x3pad t2, t0\n"
    "texm3x3 t3, t0\n"
    "mov r0, t3\n",

    "ps_1_3\n"
    "tex t0\n"
    "texm3x2pad t1, t0\n"
    "texm3x2depth t2, t0\n"
    "cmp_x2 r0, t1, t0, v0\n",

    "ps_1_4\n"
    "def c0, 0.5, 0.5, 0.5, 0.5\n"
    "texld r0, t0\n"
    "texcrd r1.xyz, t1_dw.xyw\n"
    "texld r2, t2_dz.xyz\n"
    "bem r3.xy, r0, r1\n"
    "phase\n"
    "texld r3, r3\n"
    "texdepth r5\n"
    "mul_x8 r4, r3_x2, -c0_x2\n"
    "cnd_d8 r4, r4.a, r0, r1\n"
    "cmp_sat r4.rgb, r1_bx2, r2, 1-r3\n"
    "+lrp r4.a, c0.b, r0.g, r1.r\n"
    "dp3_d4 r4.ga, r0, r1\n",

    "ps_2_0\n"
    "dcl t0.xy\n"
    "dcl_pp t1\n"
    "dcl_centroid t2.xyz\n"
    "dcl v0\n"
    "dcl v1.xyz\n"
    "dcl_2d s0\n"
    "dcl_cube s1\n"
    "dcl_volume s15\n"
    "def c31, -1, 2.5, 1e+10, 0\n"
    "def c30, -0, 1.5, -3, 0.001\n"
    "texld r0, t0, s0\n"
    "texldp r1, t1, s1\n"
    "texldb_pp r2, t2, s15\n"
    "rcp r3.x, r0.x\n"
    "rsq r3.y, r0.y\n"
    "exp_pp r3.z, r0.z\n"
    "log r3.w, r0.w\n"
    "pow r4, r0.x, c0.y\n"
    "abs r5, -r4\n"
    "nrm r6.xyz, r5\n"
    "sincos r7.xy, r0.x, c1, c2\n"
    "crs r8.xyz, r6, r5\n"
    "min r9, r0, r1_abs\n"
    "max_sat r9, r9, c0\n"
    "dp2add r10.x, r0, r1, c3.x\n"
    "frc r10.y, r0.y\n"
    "m4x4 r11, r0, c4\n"
    "m3x3 r11.xyz, r0, c4\n"
    "m4x3 r11.xyz, r0, c4\n"
    "m3x4 r11, r0, c4\n"
    "m3x2 r11.xy, r0, c4\n"
    "cmp r0, r1, r2, -r3\n"
    "lrp r0, v0, r1, v1\n"
    "texkill t0\n"
    "mov oDepth, r0.x\n"
    "mov_pp oC1, r0\n"
    "mov oC0, r11\n",
};

// The first disassembly need not equal the program, because it picks one spelling: mova comes back
// as mov, dcl_texcoord0 as dcl_texcoord and r0.rgb as r0.xyz. So tokens are compared with tokens,
// and text only with text that the disassembler made.
TEST(DxAsm, RoundTripsEveryVersion) {
    for (const char* program : kPrograms) {
        const std::vector<uint32_t> tokens = TestShaderAssemble(program);
        std::string text;
        // Asserted, not just expected, because the steps below need this text; a refusal here ends
        // the test before the remaining programs run.
        ASSERT_TRUE(TestShaderDisassemble(tokens, &text)) << text << "\n" << program;
        // The comparison is on raw bits, so it also guards the printed floats: 3.40282347e+38 and
        // 1.17549435e-38 in c95 must survive nine digits, and the -0 in c30 must keep its sign,
        // which a comparison of floats would not notice.
        EXPECT_EQ(TestShaderAssemble(text.c_str()), tokens) << text;
        std::string again;
        ASSERT_TRUE(TestShaderDisassemble(TestShaderAssemble(text.c_str()), &again));
        // A second pass must print the same text, or the output would drift each time a shader is
        // taken apart and put together.
        EXPECT_EQ(again, text);
    }
}

// Each pair is one program in two spellings, and both must give the same tokens. The pairs vary
// letter case, the version separator, rgba letters against xyzw, the order of modifiers, spacing,
// comments and line ends; the last has carriage returns on one side and no final newline on the
// other.
TEST(DxAsm, ReadsAlternativeSpellings) {
    struct Pair {
        const char* a;
        const char* b;
    };
    // A swizzle shorter than four letters repeats its last one, so r1.xy is r1.xyyy with selector
    // byte 0x54, and a single a is wwww with 0xFF. A plain number in brackets, c[7], is the same
    // as c7, without the relative flag.
    const Pair kPairs[] = {
        {"ps.1.4\ntexld r0, t0_db\n", "ps_1_4\ntexld r0, t0_dz\n"},
        {"ps_1_4\ntexcrd r0.rgb, t0_da\n", "PS_1_4\nTEXCRD R0.xyz, T0_dw\n"},
        {"vs_1_1\nmov r0, r1.xy\n", "vs_1_1\nmov r0, r1.xyyy\n"},
        {"vs_1_1\nmov r0, c[4 + a0.x]\n", "vs_1_1\nmov r0, c[ a0.x+4 ]\n"},
        {"vs_1_1\nmov r0, c[7]\n", "vs_1_1\nmov r0, c7\n"},
        {"ps_2_0\n\n  ; only comments\n// here\nmov_sat_pp r0, -c0_abs.a\n",
         "ps_2_0\nmov_pp_sat r0, -c0_abs.wwww\n"},
        {"ps_1_1\r\nmov r0 , v0\r\n", "ps_1_1\nmov r0, v0"},
    };
    for (const Pair& pair : kPairs)
        EXPECT_EQ(TestShaderAssemble(pair.a), TestShaderAssemble(pair.b)) << pair.a;
}

struct ErrorCase {
    const char* text;
    // Counted from 1, blank lines included: texld after an empty line is reported at 3. It is 0
    // when the text runs out without a version, as there is no line to blame.
    unsigned line;
    const char* message; // a part of the message
};

// The fragments separate refusals that lie close together. A mask must name components in order
// and once, so .zx and .xx fail, though a swizzle may name them in any order; .xg fails because it
// mixes the two letter sets. 1e39 is a well-formed number but lies beyond the largest float, about
// 3.4e38.
const ErrorCase kErrorCases[] = {
    {"", 0, "no shader version"},
    {"// nothing\n", 0, "no shader version"},
    {"mov r0, v0\n", 1, "expected the shader version"},
    {"ps_3_0\n", 1, "expected the shader version"},
    {"ps_1_1\nfoo r0, v0\n", 2, "unknown instruction 'foo'"},
    {"ps_1_1\n\ntexld r0, t0\n", 3, "'texld' is not available in ps_1_1"},
    {"ps_1_1\nmov r2, v0\n", 2, "r2 out of range"},
    {"ps_2_0\nmov r0, q0\n", 2, "unknown register 'q0'"},
    {"ps_1_1\nmov oPos, v0\n", 2, "'oPos' is not available"},
    {"vs_1_1\nmov r, v0\n", 2, "needs a number"},
    {"vs_1_1\nmov r0, oPos0\n", 2, "takes no number"},
    {"ps_1_1\nmov r0.zx, v0\n", 2, "bad write mask '.zx'"},
    {"ps_1_1\nmov r0.xx, v0\n", 2, "bad write mask"},
    {"ps_1_1\nmov r0.q, v0\n", 2, "bad write mask '.q'"},
    {"vs_1_1\nmov r0.xyzwx, v0\n", 2, "bad write mask"},
    {"vs_1_1\nmov r0, v0.xyzwx\n", 2, "bad swizzle"},
    {"vs_1_1\nmov r0, v0.xg\n", 2, "bad swizzle"},
    {"ps_1_1\nmul r0, v0, v1, v1\n", 2, "too many operands for 'mul'"},
    {"ps_1_1\nmul r0, v0\n", 2, "'mul' takes 3 operands, found 2"},
    {"ps_1_1\nnop r0\n", 2, "too many operands"},
    {"ps_1_1\nmul_x3 r0, v0, v1\n", 2, "unknown instruction modifier '_x3'"},
    {"ps_1_1\nmul_x2_d2 r0, v0, v1\n", 2, "repeated instruction modifier"},
    {"ps_1_1\nmov r0, v0_foo\n", 2, "unknown source modifier '_foo'"},
    {"ps_1_1\nmov r0, -v0_bx2_bias\n", 2, "one modifier"},
    {"ps_1_4\ntexld r0, -t0_dz\n", 2, "cannot be negated"},
    {"ps_1_1\nmov r0, -1-v0\n", 2, "complement"},
    {"vs_1_1\n+mov r0, v0\n", 2, "co-issue"},
    {"vs_1_1\ndcl v0\n", 2, "need a usage"},
    {"vs_1_1\ndcl_position r0\n", 2, "inputs and samplers only"},
    {"ps_2_0\ndcl s0\n", 2, "needs its type"},
    {"ps_2_0\ndcl_2d t0\n", 2, "only samplers"},
    {"vs_1_1\ndcl_foo v0\n", 2, "unknown dcl usage"},
    {"ps_1_1\ndef c0, 1, 2, 3, x\n", 2, "bad number 'x'"},
    {"ps_1_1\ndef c0, 1, 2, 3, nan\n", 2, "bad number 'nan'"},
    {"ps_1_1\ndef c0, 1, 2, 3, 1e39\n", 2, "bad number"},
    {"ps_1_1\ndef c0, 1, 2, 3\n", 2, "'def' takes 5 operands"},
    {"ps_1_1\ndef r0, 1, 2, 3, 4\n", 2, "constant register"},
    {"ps_1_1\nmov r0, v0\nmov r0, v0 v1\n", 3, "unexpected 'v1'"},
    {"vs_1_1\nmov r0, c[a1.x]\n", 2, "bad relative address"},
    {"vs_1_1\nmov r0, c[a0.x + 300]\n", 2, "out of range"},
    {"ps_2_0\nmov r0, c[a0.x]\n", 2, "relative address"},
    {"ps_1_1\nphase\n", 2, "not available in ps_1_1"},
    {"ps_1_4\nphase r0\n", 2, "too many operands"},
    {"ps_1_1\nmov r0, v0\n+\n", 3, "unknown instruction"},
    {"ps_1_1\nmov r0, v0\nps_1_1\n", 3, "unknown instruction 'ps_1_1'"},
};

TEST(DxAsm, ReportsErrorsWithTheirLine) {
    CTestLogCapture log;
    for (const ErrorCase& c : kErrorCases) {
        TArray<uint32_t> tokens;
        // Put in beforehand, so that the count of 0 below shows that a refusal clears the output
        // rather than leaving it alone.
        tokens.Add(1);
        DxAsmError error{};
        EXPECT_FALSE(DxAsmAssemble(c.text, &tokens, &error)) << c.text;
        EXPECT_EQ(tokens.Count(), 0u) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << ": " << error.message;
        EXPECT_NE(strstr(error.message, c.message), nullptr) << c.text << ": " << error.message;
        // A refusal logs exactly one line, and that line repeats the full message with its line
        // number.
        EXPECT_EQ(log.TakeTexts(), std::vector<std::string>{"Shader text refused at line " +
                                                            std::to_string(c.line) + ": " + error.message});
    }
}

// Instructions and registers exist from the version that brought them; the
// last register of each kind is accepted and the one after it refused.
TEST(DxAsm, AvailabilityFollowsTheVersion) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Rows sit on both sides of a limit: in ps_1_4 r5 is the last temporary and r6 is refused, and
    // texm3x2depth appears with ps_1_3. Availability also ends: cnd works in ps_1_4 and is gone in
    // ps_2_0. texld takes two operands in ps_1_4 and three in ps_2_0, so each form is refused in
    // the other version. The texts have no final newline, which shows that the last line needs
    // none.
    const Case kCases[] = {
        {"ps_1_1\ndp4 r0, v0, v1", false},
        {"ps_1_2\ndp4 r0, v0, v1", true},
        {"ps_1_1\ncmp r0, v0, v1, c0", false},
        {"ps_1_2\ncmp r0, v0, v1, c0", true},
        {"ps_2_0\ncnd r0, v0, v1, c0", false},
        {"ps_1_4\ncnd r0, v0, v1, c0", true},
        {"ps_1_2\ntexm3x2depth t1, t0", false},
        {"ps_1_3\ntexm3x2depth t1, t0", true},
        {"ps_1_1\ntexreg2rgb t1, t0", false},
        {"ps_1_4\ntexreg2rgb r1, r0", false},
        {"ps_1_4\ntex t0", false},
        {"ps_1_3\ntexld r0, t0", false},
        {"ps_1_4\ntexld r0, t0, s0", false},
        {"ps_2_0\ntexld r0, t0", false},
        {"ps_1_3\nbem r0, r1, t0", false},
        {"ps_2_0\nlit r0, r1", false},
        {"vs_1_1\npow r0, r1.x, r2.x", false},
        {"vs_1_1\ntexkill r0", false},
        {"vs_1_1\nphase", false},
        {"ps_2_0\nexpp r0, r1.x", false},
        {"ps_1_1\ndcl_2d s0", false},
        {"ps_1_4\ndcl t0", false},
        {"ps_1_4\nmov r5, t5", true},
        {"ps_1_4\nmov r6, t0", false},
        {"ps_1_3\nmov r1, t3", true},
        {"ps_1_3\nmov r0, t4", false},
        {"ps_1_4\nmov r0, c7", true},
        {"ps_1_4\nmov r0, c8", false},
        {"ps_2_0\nmov r11, c31", true},
        {"ps_2_0\nmov r0, c32", false},
        {"ps_2_0\nmov oC3, t7", true},
        {"ps_2_0\nmov oC4, r0", false},
        {"ps_2_0\ndcl_2d s15", true},
        {"ps_2_0\ndcl_2d s16", false},
        {"ps_1_4\nmov oC0, r0", false},
        {"ps_2_0\nmov r0, a0", false},
        {"vs_1_1\nmov r11, v15", true},
        {"vs_1_1\nmov r0, v16", false},
        {"vs_1_1\nmov r12, v0", false},
        {"vs_1_1\nmov r0, c255", true},
        {"vs_1_1\nmov oT7, v0", true},
        {"vs_1_1\nmov oT8, v0", false},
        {"vs_1_1\nmov oD1, v0", true},
        {"vs_1_1\nmov oD2, v0", false},
        {"vs_1_1\nmov a1.x, v0", false},
        {"vs_1_1\nmov oC0, v0", false},
        {"vs_1_1\nmov oDepth, v0", false},
        {"ps_2_0\nmov oFog, r0", false},
    };
    for (const Case& c : kCases) {
        TArray<uint32_t> tokens;
        DxAsmError error{};
        EXPECT_EQ(DxAsmAssemble(c.text, &tokens, &error), c.ok) << c.text << ": " << error.message;
        EXPECT_EQ(error.line, c.ok ? 0u : 2u) << c.text;
    }
}

// Every prefix of a good stream lacks its end and is refused without a read
// past it.
TEST(DxAsm, DisassemblerRefusesTruncatedStreams) {
    for (const char* program : kPrograms) {
        const std::vector<uint32_t> tokens = TestShaderAssemble(program);
        // Starts at 0, the empty stream, and stops one short of the whole, where only the end
        // token is gone. A cut between instructions is refused as a stream without its end, a cut
        // within one as a stream that ends inside an instruction: in {0xFFFF0101, 0x00000042}, tex
        // still wants its destination.
        for (size_t count = 0; count < tokens.size(); ++count) {
            std::string text;
            // A vector of just this length is built for each cut, so a read past the count would
            // leave the vector's elements rather than find the tokens that follow in the full
            // stream.
            EXPECT_FALSE(
                TestShaderDisassemble(std::vector<uint32_t>(tokens.begin(), tokens.begin() + count), &text))
                << program << count;
            EXPECT_FALSE(text.empty());
        }
    }
}

struct BadStream {
    std::vector<uint32_t> tokens;
    const char* reason; // a part of the text
};

// The faults often sit in a single field. 0x840F0000 has shift 4, which has no spelling, and
// 0x9DE40000 has source modifier 13, one past the last. 0x800F0002 is r2, where ps_1_1 ends at r1,
// and 0x03000001 claims three parameters for mov, which takes two. 0x0002FFFE announces two
// comment tokens with one left, while 0x0001FFFE fits and then finds no end token. 0x7FC00000 is a
// NaN, which def cannot write as a number.
const BadStream kBadStreams[] = {
    {{0xFFFF0300, 0x0000FFFF}, "unknown version"},
    {{0xFFFE0200, 0x0000FFFF}, "unknown version"},
    {{0xFFFF0101, 0x00000063, 0x0000FFFF}, "not one of ps_1_1"},
    // pow belongs to 2.0.
    {{0xFFFF0101, 0x00000020, 0x800F0000, 0x0000FFFF}, "not one of ps_1_1"},
    {{0xFFFF0101, 0x80000001, 0x0000FFFF}, "bad instruction token"},
    {{0xFFFF0101, 0x00000001, 0x000F0000, 0x90E40000, 0x0000FFFF}, "bad destination token"},
    {{0xFFFF0101, 0x00000001, 0x800F0000, 0x10E40000, 0x0000FFFF}, "bad source token"},
    {{0xFFFF0101, 0x00000001, 0x80000000, 0x90E40000, 0x0000FFFF}, "bad destination token"},
    {{0xFFFF0101, 0x00000001, 0x840F0000, 0x90E40000, 0x0000FFFF}, "bad destination token"},
    {{0xFFFF0101, 0x00000001, 0x800F0000, 0x9DE40000, 0x0000FFFF}, "bad source token"},
    {{0xFFFF0101, 0x00000001, 0x800F0002, 0x90E40000, 0x0000FFFF}, "not in ps_1_1"},
    {{0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E42000, 0x0000FFFF}, "relative address"},
    {{0xFFFF0101, 0x02000001, 0x800F0000, 0x90E40000, 0x0000FFFF}, "instruction length 2"},
    {{0xFFFF0200, 0x03000001, 0x800F0000, 0x90E40000, 0x0000FFFF}, "instruction length 3"},
    {{0xFFFF0200, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF}, "instruction length 0"},
    {{0xFFFE0101, 0x40000001, 0x800F0000, 0x90E40000, 0x0000FFFF}, "co-issue"},
    {{0xFFFE0101, 0x10000001, 0x800F0000, 0x90E40000, 0x0000FFFF}, "bad instruction token"},
    {{0xFFFF0101, 0x0000FFFD, 0x0000FFFF}, "phase outside"},
    {{0xFFFF0101, 0x0002FFFE, 0x12345678}, "past the stream"},
    {{0xFFFF0101, 0x0001FFFE, 0x12345678}, "without the end token"},
    {{0xFFFF0101, 0x00000051, 0xA00F0000, 0, 0, 0x7FC00000, 0, 0x0000FFFF}, "not a finite number"},
    {{0xFFFF0101, 0x00000051, 0x800F0000, 0, 0, 0, 0, 0x0000FFFF}, "constant register"},
    {{0xFFFE0101, 0x0000001F, 0x0000000A, 0x900F0005, 0x0000FFFF}, "bad dcl usage"},
    {{0xFFFE0101, 0x0000001F, 0x8000000E, 0x900F0005, 0x0000FFFF}, "bad dcl usage"},
    {{0xFFFF0200, 0x0200001F, 0xA8000000, 0xA00F0800, 0x0000FFFF}, "bad sampler dcl"},
    {{0xFFFE0101, 0x0000001F, 0x80000000, 0x800F0000, 0x0000FFFF}, "neither input nor sampler"},
    {{}, "ends inside"},
};

TEST(DxAsm, DisassemblerRefusesBadStreams) {
    CTestLogCapture log;
    for (const BadStream& bad : kBadStreams) {
        std::string text;
        EXPECT_FALSE(TestShaderDisassemble(bad.tokens, &text)) << bad.reason;
        // On a refusal text carries the reason, so the fragment is searched there; this keeps a
        // stream from passing because some other check happened to stop it.
        EXPECT_NE(text.find(bad.reason), std::string::npos) << text;
        EXPECT_EQ(log.TakeTexts(), std::vector<std::string>{"Shader stream refused: " + text});
    }
}

TEST(DxAsm, DisassemblerSkipsCommentsAndStopsAtTheEnd) {
    // The second payload token of the comment equals the end token, so a reader that scanned the
    // comment instead of skipping by its size would stop there and lose the mov. 0xDEADBEEF lies
    // after the real end and must not affect the text.
    const std::vector<uint32_t> tokens = {0xFFFF0101, 0x0002FFFE, 0x41424344, 0x0000FFFF, 0x00000001,
                                          0x800F0000, 0x90E40000, 0x0000FFFF, 0xDEADBEEF};
    std::string text;
    ASSERT_TRUE(TestShaderDisassemble(tokens, &text)) << text;
    EXPECT_EQ(text, "ps_1_1\n// comment of 2 tokens\nmov r0, v0\n");
    // The assembler ignores the comment line, so nine tokens come back as five: comment and
    // trailing token are gone, the instruction is unchanged.
    EXPECT_EQ(TestShaderAssemble(text.c_str()),
              std::vector<uint32_t>({0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF}));
}

} // namespace
