// The vertex-shader generator: every key gives a stream that disassembles
// and that the GLSL translator accepts as Direct3D would, a few programs
// match what the key asks for instruction by instruction, and the constant
// maps place the built-in constants in order of first use.

#include "engine/gr/dx9/asm/dxasm.h"
#include "engine/gr/dx9/dxconstint.h"
#include "engine/gr/dx9/dxglslint.h"
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/dx9/dxvsgenint.h"
#include "engine/gr/dx9/tests/dxgllayer.h"

#include "tests/support/testshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Generated {
    std::vector<uint32_t> tokens;
    std::vector<DxConstMapEntry> constMap;
};

Generated Generate(uint32_t state, uint32_t format, std::vector<uint32_t> texGen = {},
                   uint32_t maxBones = 8) {
    TArray<uint32_t> tokens;
    TArray<DxConstMapEntry> constMap;
    IDxVsGenerate(&tokens, &constMap, state, format, (uint32_t)texGen.size(), texGen.data(), maxBones);
    Generated out;
    out.tokens.assign(tokens.begin(), tokens.end());
    out.constMap.assign(constMap.begin(), constMap.end());
    return out;
}

std::string Disassemble(const std::vector<uint32_t>& tokens) {
    std::string text;
    EXPECT_TRUE(TestShaderDisassemble(tokens, &text)) << text;
    return text;
}

constexpr uint32_t RIGID = DXFVF_XYZ | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;

constexpr uint32_t SKINNED = DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;

bool Translates(const std::vector<uint32_t>& tokens) {
    TArray<char> source;
    DxGlslInfo info = {};
    return IDxGlslTranslate(tokens.data(), (uint32_t)tokens.size(), 0, &source, &info);
}

constexpr uint32_t TANGENTS =
    DXFVF_XYZ | DXFVF_NORMAL | DXFVF_TANGENT | DXFVF_BITANGENT | 2 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t FRAME = DXFVF_XYZ | DXFVF_TANGENT_FRAME | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t COLORED = DXFVF_XYZ | DXFVF_NORMAL | DXFVF_DIFFUSE | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t BARE = DXFVF_XYZ | 1 << DXFVF_TEXCOUNT_SHIFT;

uint32_t State(uint32_t dirLights, uint32_t pointLights, uint32_t haze, uint32_t style) {
    return dirLights | pointLights << DX_VSKEY_PT_LIGHTS_SHIFT | haze << DX_VSKEY_HAZE_SHIFT | style;
}

std::vector<std::pair<uint32_t, uint32_t>> Pairs(const std::vector<DxConstMapEntry>& map) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const DxConstMapEntry& entry : map)
        pairs.emplace_back(entry.index, entry.reg);
    return pairs;
}

// Every light count, haze mode and lighting style, rigid and skinned, with
// and without normals and tangents: the stream disassembles and translates.
TEST(DxVsGen, EveryLightingKeyIsValid) {
    const uint32_t formats[] = {RIGID, SKINNED, TANGENTS, FRAME, COLORED, BARE};
    const uint32_t styles[] = {
        0,
        DX_VSKEY_DIFFUSE,
        DX_VSKEY_DUAL,
        DX_VSKEY_DIFFUSE | DX_VSKEY_DUAL,
        DX_VSKEY_DIFFUSE | DX_VSKEY_EYE_WEIGHTED | DX_VSKEY_WRAPPED | DX_VSKEY_HALVED,
        DX_VSKEY_DIFFUSE | DX_VSKEY_DUAL | DX_VSKEY_EYE_WEIGHTED | DX_VSKEY_HALVED,
    };
    for (uint32_t format : formats)
        for (uint32_t style : styles)
            for (uint32_t haze = 0; haze < 3; ++haze)
                for (uint32_t d = 0; d <= 4; ++d)
                    for (uint32_t p = 0; p <= 4; ++p) {
                        Generated g = Generate(State(d, p, haze, style), format, {0x0});
                        SCOPED_TRACE(::testing::Message() << "format " << std::hex << format << " state "
                                                          << State(d, p, haze, style));
                        std::string text = Disassemble(g.tokens);
                        EXPECT_TRUE(Translates(g.tokens)) << text;
                    }
}

// Every texture-coordinate vector, space and option, alone and four at a
// time, on lit rigid and skinned keys with height haze.
TEST(DxVsGen, EveryTexCoordWordIsValid) {
    const uint32_t words[] = {
        0x0,     0x1,   0x2,    DX_TEXGEN_NONE, 0x18,    0x28,    0x38,    0x19,    0x29,
        0x39,    0x0A,  0x1A,   0x3A,           0x0B,    0x1B,    0x2B,    0x3B,    0x0C,
        0x1C,    0x2C,  0x3C,   0x0D,           0x22C,   0x2228,  0x8000,  0x8100,  0x1023B,
        0x10139, 0x42B, 0x243B, 0x20000,        0x6003B, 0x20002, 0x2210A, 0x1A128, 0x8,
    };
    const uint32_t formats[] = {TANGENTS, SKINNED | DXFVF_TANGENT | DXFVF_BITANGENT, FRAME};
    const uint32_t state = State(1, 1, 1, DX_VSKEY_DIFFUSE | DX_VSKEY_DUAL);
    for (uint32_t format : formats) {
        for (uint32_t word : words) {
            SCOPED_TRACE(::testing::Message() << "format " << std::hex << format << " word " << word);
            Generated g = Generate(state, format, {word});
            std::string text = Disassemble(g.tokens);
            EXPECT_TRUE(Translates(g.tokens)) << text;
        }
        for (size_t first = 0; first + 4 <= std::size(words); first += 4) {
            std::vector<uint32_t> four(words + first, words + first + 4);
            Generated g = Generate(state, format, four);
            std::string text = Disassemble(g.tokens);
            EXPECT_TRUE(Translates(g.tokens)) << text;
        }
    }
}

TEST(DxVsGen, UnlitKeyIsOneTransform) {
    Generated g = Generate(State(0, 0, 2, 0), DXFVF_XYZ);
    EXPECT_EQ(Disassemble(g.tokens), "vs_1_1\n"
                                     "dcl_position v0\n"
                                     "m4x4 oPos, v0, c0\n");
    EXPECT_EQ(g.tokens, TestShaderAssemble("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n"));
    std::vector<std::pair<uint32_t, uint32_t>> map = {{DX_CONST_WORLD_VIEW_PROJ, 0 | 4 << 16}};
    EXPECT_EQ(Pairs(g.constMap), map);
}

// One directional light on a skinned vertex with distance haze, worked out
// by hand: the bone palette at c53 first, the constants after it in order of
// first use, the literals 768, 1 and 0 in the register after the last one.
TEST(DxVsGen, SkinnedLitProgram) {
    Generated g =
        Generate(State(1, 0, 0, DX_VSKEY_DIFFUSE), DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL);
    const char* expected = "vs_1_1\n"
                           "def c11, 768, 1, 0, 0\n"
                           "dcl_position v0\n"
                           "dcl_blendindices v1\n"
                           "dcl_normal v2\n"
                           "mul r0.x, v1.z, c11.x\n"
                           "mov a0.x, r0.x\n"
                           "m4x3 r0.xyz, v0, c[a0.x + 53]\n"
                           "mov r0.w, c11.y\n"
                           "m4x4 oPos, r0, c0\n"
                           "mov r1, c4\n"
                           "m3x3 r3.xyz, v2, c[a0.x + 53]\n"
                           "dp3 r3.w, r3, r3\n"
                           "rsq r3.w, r3.w\n"
                           "mul r3.xyz, r3, r3.w\n"
                           "dp3 r2.x, r3, -c5\n"
                           "max r2.x, r2.x, c11.z\n"
                           "mad r1, r2.x, c6, r1\n"
                           "mov oD0.xyz, r1\n"
                           "mov oD0.w, c11.y\n"
                           "dp4 r1.z, r0, c9\n"
                           "mad oFog.x, -r1.z, c10.z, c10.w\n";
    EXPECT_EQ(Disassemble(g.tokens), expected);
    EXPECT_EQ(g.tokens, TestShaderAssemble(expected));
    std::vector<std::pair<uint32_t, uint32_t>> map = {
        {DX_CONST_BONES, 53 | 24 << 16},
        {DX_CONST_VIEW_PROJ, 0 | 4 << 16},
        {DX_CONST_LIGHT_AMBIENT, 4 | 1 << 16},
        {DX_CONST_LIGHT_DIR_DIR0, 5 | 1 << 16},
        {DX_CONST_LIGHT_DIR_DIFFUSE0, 6 | 1 << 16},
        {DX_CONST_VIEW, 7 | 3 << 16},
        {DX_CONST_HAZE_PARAMS, 10 | 1 << 16},
    };
    EXPECT_EQ(Pairs(g.constMap), map);
    EXPECT_TRUE(Translates(g.tokens));
}

// Height haze on a rigid vertex computes the world position for the
// height, and the depth from it; an eye direction in object space has no
// code and gives zeros. The literals 0 and 1 share c12 in order of first use.
TEST(DxVsGen, HeightHazeProgram) {
    Generated g = Generate(State(0, 0, 1, 0), DXFVF_XYZ, {0x8});
    const char* expected = "vs_1_1\n"
                           "def c12, 0, 1, 0, 0\n"
                           "dcl_position v0\n"
                           "m4x4 oPos, v0, c0\n"
                           "mov oT0.xy, c12.x\n"
                           "m4x3 r0.xyz, v0, c4\n"
                           "mov r0.w, c12.y\n"
                           "dp4 r1.z, r0, c9\n"
                           "mad r2.x, -r1.z, c10.z, c10.w\n"
                           "mad r2.y, -r0.z, c11.z, c11.w\n"
                           "mov r2.w, c12.y\n"
                           "mad r2.z, -r1.z, c11.y, r2.w\n"
                           "min r2.x, r2.x, r2.y\n"
                           "max oFog.x, r2.x, r2.z\n";
    EXPECT_EQ(Disassemble(g.tokens), expected);
    EXPECT_EQ(g.tokens, TestShaderAssemble(expected));
    std::vector<std::pair<uint32_t, uint32_t>> map = {
        {DX_CONST_WORLD_VIEW_PROJ, 0 | 4 << 16},
        {DX_CONST_WORLD, 4 | 3 << 16},
        {DX_CONST_VIEW, 7 | 3 << 16},
        {DX_CONST_HAZE_PARAMS, 10 | 1 << 16},
        {DX_CONST_HAZE_HEIGHT, 11 | 1 << 16},
    };
    EXPECT_EQ(Pairs(g.constMap), map);
    EXPECT_TRUE(Translates(g.tokens));
}

// Empty words and colour words: an empty word still takes a texture
// output, a colour word does not, and a missing set gives zeros. Colour
// words beyond oD1 (pass data may carry them) write nothing rather than a
// register vs_1_1 does not have.
TEST(DxVsGen, TexCoordOutputsCount) {
    Generated g = Generate(State(0, 0, 2, 0), BARE, {0x20000, DX_TEXGEN_NONE, 0x0, 0x3, 0x20003, 0x20000});
    EXPECT_EQ(Disassemble(g.tokens), "vs_1_1\n"
                                     "def c4, 0.5, 0, 0, 0\n"
                                     "dcl_position v0\n"
                                     "dcl_texcoord v7\n"
                                     "m4x4 oPos, v0, c0\n"
                                     "mad oD0, v7, c4.x, c4.x\n"
                                     "mov oT0.xy, c4.y\n"
                                     "mov oT1.xy, v7\n"
                                     "mov oT2.xy, c4.y\n"
                                     "mov oD1, c4.y\n");
    EXPECT_TRUE(Translates(g.tokens));
}

// Camera position, the reflected camera eye direction and a transformed set.
TEST(DxVsGen, TexCoordVectors) {
    Generated g = Generate(State(0, 0, 2, 0), RIGID, {0x22C, 0x2228, 0x8000});
    const char* expected = "vs_1_1\n"
                           "def c10, 1, 0, 0, 0\n"
                           "dcl_position v0\n"
                           "dcl_normal v2\n"
                           "dcl_texcoord v7\n"
                           "m4x4 oPos, v0, c0\n"
                           "m4x3 r0.xyz, v0, c4\n"
                           "mov r0.w, c10.x\n"
                           "mov oT0.xyz, r0\n"
                           "dp3 r1.w, r0, r0\n"
                           "rsq r1.w, r1.w\n"
                           "mul r1.xyz, -r0, r1.w\n"
                           "m3x3 r3.xyz, v2, c4\n"
                           "dp3 r3.w, r3, r3\n"
                           "rsq r3.w, r3.w\n"
                           "mul r3.xyz, r3, r3.w\n"
                           "dp3 r2, -r1, r3\n"
                           "add r2, r2, r2\n"
                           "mad r2.xyz, -r2, r3, -r1\n"
                           "mov oT1.xyz, r2\n"
                           "mov r2.xy, v7\n"
                           "mov r2.zw, c10.x\n"
                           "dp4 r4.x, r2, c7\n"
                           "dp4 r4.y, r2, c8\n"
                           "mov oT2.xy, r4\n";
    EXPECT_EQ(Disassemble(g.tokens), expected);
    std::vector<std::pair<uint32_t, uint32_t>> map = {
        {DX_CONST_WORLD_VIEW_PROJ, 0 | 4 << 16},
        {DX_CONST_WORLD_VIEW, 4 | 3 << 16},
        {DX_CONST_TEX_TRANS0 + 2, 7 | 3 << 16},
    };
    EXPECT_EQ(Pairs(g.constMap), map);
}

// Two directional lights with both colours: light 0 into oD0's
// accumulator, light 1 into oD1's, and the sum of both into oD0. With only
// the second colour, light 0 is not evaluated.
TEST(DxVsGen, DualColourLights) {
    Generated both = Generate(State(2, 0, 2, DX_VSKEY_DIFFUSE | DX_VSKEY_DUAL), RIGID);
    std::string text = Disassemble(both.tokens);
    EXPECT_NE(text.find("mov r0, c12.x\nmov r1, c4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mad r0, r2.x, c9, r0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("mad r1, r2.x, c11, r1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("max r2, r1, c12.x\nadd oD0, r0, r2\nmov oD1.xyz, r1\nmov oD1.w, c12.y\n"),
              std::string::npos)
        << text;

    Generated second = Generate(State(2, 0, 2, DX_VSKEY_DUAL), RIGID);
    std::vector<std::pair<uint32_t, uint32_t>> map = {
        {DX_CONST_WORLD_VIEW_PROJ, 0 | 4 << 16},
        {DX_CONST_LIGHT_AMBIENT, 4 | 1 << 16},
        {DX_CONST_WORLD, 5 | 3 << 16},
        {DX_CONST_LIGHT_DIR_DIR0 + 1, 8 | 1 << 16},
        {DX_CONST_LIGHT_DIR_DIFFUSE0 + 1, 9 | 1 << 16},
    };
    EXPECT_EQ(Pairs(second.constMap), map);
    EXPECT_TRUE(Translates(second.tokens));
}

// Literals go in the register after the last built-in constant, unless the
// bone palette at c53 starts there: then after the palette.
TEST(DxVsGen, LiteralsStayClearOfTheBones) {
    Generated g = Generate(State(1, 0, 2, DX_VSKEY_DIFFUSE), SKINNED, {0x8000}, 4);
    std::string text = Disassemble(g.tokens);
    EXPECT_EQ(text.rfind("vs_1_1\ndef c10, 768, 1, 0, 0\n", 0), 0u) << text;

    // 7 + 7 lights, five transformed sets and height haze take c0-c52.
    const std::vector<uint32_t> words = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    Generated full = Generate(State(7, 7, 1, DX_VSKEY_DIFFUSE), SKINNED, words, 4);
    uint32_t lastBuiltIn = 0;
    for (const DxConstMapEntry& entry : full.constMap)
        if (entry.index != DX_CONST_BONES)
            lastBuiltIn = std::max(lastBuiltIn, (entry.reg & 0xFFFF) + (entry.reg >> 16));
    EXPECT_EQ(lastBuiltIn, 53u);
    ASSERT_GT(full.tokens.size(), 3u);
    EXPECT_EQ(full.tokens[1], (uint32_t)DXASM_OP_DEF);
    EXPECT_EQ(full.tokens[2] & DXASM_REGNUM_MASK, 53u + 4 * 3);
}

// What a program's disassembly says of its literals and constant reads.
struct LiteralUse {
    uint32_t firstDef = ~0u;        // the first def'd register
    std::vector<float> defined;     // the def'd values, register by register
    std::vector<float> firstUses;   // the distinct literals in order of first use
    std::vector<std::string> wrong; // reads that break a rule
};

LiteralUse ReadLiterals(const std::string& text) {
    LiteralUse use;
    std::map<uint32_t, std::vector<float>> defs;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        unsigned reg = 0;
        float v[4];
        if (sscanf(line.c_str(), "def c%u, %f, %f, %f, %f", &reg, &v[0], &v[1], &v[2], &v[3]) == 5) {
            if (defs.empty())
                use.firstDef = reg;
            else if (reg != defs.rbegin()->first + 1)
                use.wrong.push_back("registers apart: " + line);
            defs[reg] = {v[0], v[1], v[2], v[3]};
            use.defined.insert(use.defined.end(), v, v + 4);
            continue;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.rfind("dcl", 0) == 0)
            continue;
        // The sources: every operand after the destination.
        std::vector<std::string> operands;
        for (size_t from = space + 1; from < line.size();) {
            const size_t comma = line.find(", ", from);
            operands.push_back(
                line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            from = comma == std::string::npos ? line.size() : comma + 2;
        }
        std::set<std::string> registers;
        for (size_t k = 1; k < operands.size(); ++k) {
            const std::string& op = operands[k];
            const bool negated = !op.empty() && op[0] == '-';
            const std::string bare = op.substr(negated ? 1 : 0);
            if (bare.rfind("c[", 0) == 0) {
                registers.insert("bones");
                continue;
            }
            if (bare.empty() || bare[0] != 'c')
                continue;
            const size_t dot = bare.find('.');
            const std::string name = bare.substr(0, dot);
            registers.insert(name);
            const uint32_t num = (uint32_t)std::stoul(name.substr(1));
            if (!defs.count(num))
                continue;
            const std::string swizzle = dot == std::string::npos ? "" : bare.substr(dot + 1);
            if (negated || swizzle.size() != 1) {
                use.wrong.push_back("literal not one component alone: " + line);
                continue;
            }
            const float value = defs[num][std::string("xyzw").find(swizzle[0])];
            if (std::find(use.firstUses.begin(), use.firstUses.end(), value) == use.firstUses.end())
                use.firstUses.push_back(value);
        }
        if (registers.size() > 1)
            use.wrong.push_back("two constant registers read: " + line);
    }
    return use;
}

// Literals are kept once each, in order of first use, four to a register
// from the register after the last built-in constant (after the bone palette
// where they would reach it), and no instruction reads two constant
// registers, as vs_1_1 requires: the tangent frame's scale and bias, the one
// pair of different literals an instruction reads, share a register because
// only the bone index scale comes before them.
TEST(DxVsGen, LiteralsAreKeptOnceInOrderOfFirstUse) {
    const uint32_t skinnedFrame =
        DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_TANGENT_FRAME | 1 << DXFVF_TEXCOUNT_SHIFT;
    const uint32_t formats[] = {RIGID, SKINNED, TANGENTS, FRAME, skinnedFrame, COLORED, BARE};
    const uint32_t styles[] = {
        0,
        DX_VSKEY_DIFFUSE | DX_VSKEY_WRAPPED,
        DX_VSKEY_DIFFUSE | DX_VSKEY_DUAL | DX_VSKEY_HALVED,
        DX_VSKEY_DUAL | DX_VSKEY_EYE_WEIGHTED,
    };
    const std::vector<std::vector<uint32_t>> wordLists = {
        {}, {0x20000, 0x1023B}, {0x2210A, 0x42B, 0x8100}, {0x6003B, 0x20002, 0x0D}};
    size_t programs = 0, frames = 0;
    for (uint32_t format : formats)
        for (uint32_t style : styles)
            for (uint32_t haze = 0; haze < 3; ++haze)
                for (uint32_t lights = 0; lights < 9; ++lights)
                    for (const std::vector<uint32_t>& words : wordLists) {
                        const uint32_t state = State(lights % 3, lights / 3, haze, style);
                        SCOPED_TRACE(::testing::Message() << "format " << std::hex << format << " state "
                                                          << state << " words " << words.size());
                        const Generated g = Generate(state, format, words, 4);
                        const std::string text = Disassemble(g.tokens);
                        const LiteralUse use = ReadLiterals(text);
                        EXPECT_EQ(use.wrong, std::vector<std::string>{}) << text;
                        std::vector<float> expected = use.firstUses;
                        expected.resize((expected.size() + 3) / 4 * 4, 0.0f);
                        EXPECT_EQ(use.defined, expected) << text;
                        uint32_t base = 0;
                        for (const DxConstMapEntry& entry : g.constMap)
                            if (entry.index != DX_CONST_BONES)
                                base = std::max(base, (entry.reg & 0xFFFF) + (entry.reg >> 16));
                        if ((format & 0x400E) == DXFVF_XYZB1 &&
                            base + expected.size() / 4 > DX_VSGEN_MAX_CONST)
                            base = DX_VSGEN_MAX_CONST + 4 * 3;
                        if (!expected.empty()) {
                            EXPECT_EQ(use.firstDef, base) << text;
                        }
                        ++programs;
                        if (format & DXFVF_TANGENT_FRAME) {
                            ++frames;
                            const float scaleBias[2] = {2.0f, -1.0f};
                            const size_t skip = (format & 0x400E) == DXFVF_XYZB1 ? 1 : 0;
                            ASSERT_GE(use.firstUses.size(), skip + 2) << text;
                            EXPECT_TRUE(std::equal(scaleBias, scaleBias + 2, use.firstUses.begin() + skip))
                                << text;
                        }
                    }
    EXPECT_EQ(programs, 7u * 4 * 3 * 9 * 4);
    EXPECT_GT(frames, 0u);
}

// Built-in constants that do not fit below the bone palette make no
// program: the cache lowers such a key. Every other word of a coordinate
// list is checked before it reaches the generator.
TEST(DxVsGen, KeysOverTheConstantsAndUnknownWordsAreRefused) {
    TArray<uint32_t> tokens;
    TArray<DxConstMapEntry> constMap;
    const uint32_t words[7] = {0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000};
    const uint32_t format = DXFVF_XYZ | DXFVF_NORMAL | 7u << DXFVF_TEXCOUNT_SHIFT;
    EXPECT_FALSE(IDxVsGenerate(&tokens, &constMap, State(7, 7, 1, DX_VSKEY_DIFFUSE), format, 7, words, 8));
    EXPECT_TRUE(IDxVsGenerate(&tokens, &constMap, State(0, 0, 2, DX_VSKEY_DIFFUSE), format, 7, words, 8));
    for (uint32_t word : {(uint32_t)DX_TEXGEN_NONE, 0u, 7u, (uint32_t)DX_TEXGEN_CLIP_DEPTH, 0x2039u})
        EXPECT_TRUE(IDxVsGenTexGenIsValid(word)) << word;
    for (uint32_t word : {14u, 15u, 0x1002Fu})
        EXPECT_FALSE(IDxVsGenTexGenIsValid(word)) << word;
}

// The largest key there is: seven lights of each kind, every lighting bit,
// height haze, seven tangent-space words. It needs more than vs_1_1's twelve
// temporaries and Direct3D refuses it; the cache lowers such keys, but the
// coordinate words alone still need more than twelve.
TEST(DxVsGen, LargestKeyIsRefused) {
    const std::vector<uint32_t> words = {0x1023B, 0x2219, 0x18, 0x1A, 0x42B, 0x6003B, 0x0D};
    Generated g = Generate(State(7, 7, 1, 0x1F00), FRAME, words);
    ASSERT_GT(g.tokens.size(), 2u);
    EXPECT_EQ(g.tokens.back(), DXASM_END);
    EXPECT_FALSE(Translates(g.tokens));
    Generated lowest = Generate(State(0, 0, 2, 0x1F00), FRAME, words);
    EXPECT_FALSE(Translates(lowest.tokens));
    Generated fewer = Generate(State(2, 2, 1, 0x1F00), FRAME, {0x1023B, 0x2219});
    EXPECT_TRUE(Translates(fewer.tokens)) << Disassemble(fewer.tokens);
}

// A generated program drawn through the GL binding: a quad facing one
// directional and one point light, the point light equally far from all
// four corners, so every pixel has the colour the corners get.
class DxVsGenDraw : public CDxGlTargetTest {
protected:
    void SetUp() override { StartTarget("Generated shaders"); }

    // Draws the quad with the program of the key, the built-in constants
    // given by number (four floats a register); the centre pixel, ARGB.
    uint32_t DrawLit(uint32_t state, const std::map<uint32_t, std::vector<float>>& values) {
        Generated g = Generate(state, DXFVF_XYZ | DXFVF_NORMAL);
        std::vector<float> consts(4 * 96, 0.0f);
        for (const DxConstMapEntry& entry : g.constMap) {
            const std::vector<float>& value = values.at(entry.index);
            EXPECT_EQ(value.size(), 4 * (entry.reg >> 16)) << entry.index;
            std::copy(value.begin(), value.end(), consts.begin() + 4 * (entry.reg & 0xFFFF));
        }
        const std::vector<uint32_t> ps = TestShaderAssemble("ps_1_1\nmov r0, v0\n");
        IDxVertexShader* vertexShader = nullptr;
        IDxPixelShader* pixelShader = nullptr;
        EXPECT_EQ(DX_OK,
                  m_device->CreateVertexShader(g.tokens.data(), (uint32_t)g.tokens.size(), &vertexShader));
        EXPECT_EQ(DX_OK, m_device->CreatePixelShader(ps.data(), (uint32_t)ps.size(), &pixelShader));
        if (!vertexShader || !pixelShader)
            return 0;
        EXPECT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0x00000000u, 1.0f, 0));
        EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZENABLE, 0));
        EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_CULLMODE, DXCULL_NONE));
        EXPECT_EQ(DX_OK, m_device->SetVertexShader(vertexShader));
        EXPECT_EQ(DX_OK, m_device->SetPixelShader(pixelShader));
        EXPECT_EQ(DX_OK, m_device->SetVertexShaderConstantF(0, consts.data(), 96));
        EXPECT_EQ(DX_OK, m_device->SetFVF(DXFVF_XYZ | DXFVF_NORMAL));
        const float quad[4][6] = {{-1, -1, 0.5f, 0, 0, -1},
                                  {1, -1, 0.5f, 0, 0, -1},
                                  {-1, 1, 0.5f, 0, 0, -1},
                                  {1, 1, 0.5f, 0, 0, -1}};
        EXPECT_EQ(DX_OK, m_device->BeginScene());
        EXPECT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])));
        EXPECT_EQ(DX_OK, m_device->EndScene());
        uint32_t argb = Centre();
        m_device->SetVertexShader(nullptr);
        m_device->SetPixelShader(nullptr);
        vertexShader->Release();
        pixelShader->Release();
        return argb;
    }
};

float Channel(uint32_t argb, int shift) {
    return (float)((argb >> shift) & 0xff) / 255.0f;
}

// The colour the key computes on the CPU: ambient + directional diffuse *
// max(N.-D, 0) + point diffuse * max(N.L, 0) * P.w / distance while the
// distance is below the point light's range.
TEST_F(DxVsGenDraw, LitQuadMatchesTheCpu) {
    const float ambient[3] = {0.1f, 0.1f, 0.1f}, dirDiffuse[3] = {0.3f, 0.2f, 0.1f};
    const float ptPos[4] = {0, 0, -1.5f, 1.5f}, ptDiffuse[3] = {0.4f, 0.6f, 0.2f};
    const float normal[3] = {0, 0, -1}, corner[3] = {1, 1, 0.5f};
    for (float range : {10.0f, 2.0f}) {
        SCOPED_TRACE(range);
        const std::map<uint32_t, std::vector<float>> values = {
            {DX_CONST_WORLD_VIEW_PROJ, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
            {DX_CONST_WORLD, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}},
            {DX_CONST_LIGHT_AMBIENT, {ambient[0], ambient[1], ambient[2], 1}},
            {DX_CONST_LIGHT_DIR_DIR0, {0, 0, 1, 0}},
            {DX_CONST_LIGHT_DIR_DIFFUSE0, {dirDiffuse[0], dirDiffuse[1], dirDiffuse[2], 0}},
            {DX_CONST_LIGHT_PT_POS0, {ptPos[0], ptPos[1], ptPos[2], ptPos[3]}},
            {DX_CONST_LIGHT_PT_DIFFUSE0, {ptDiffuse[0], ptDiffuse[1], ptDiffuse[2], range}},
        };
        const uint32_t argb = DrawLit(State(1, 1, 2, DX_VSKEY_DIFFUSE), values);

        float toLight[3], distance = 0;
        for (int i = 0; i < 3; ++i) {
            toLight[i] = ptPos[i] - corner[i];
            distance += toLight[i] * toLight[i];
        }
        distance = std::sqrt(distance);
        float nDotL = 0, nDotD = normal[2] * -1.0f;
        for (int i = 0; i < 3; ++i)
            nDotL += normal[i] * toLight[i] / distance;
        const float point = distance < range ? std::max(nDotL, 0.0f) * ptPos[3] / distance : 0.0f;
        const float got[3] = {Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)};
        for (int i = 0; i < 3; ++i) {
            const float expect = std::min(ambient[i] + dirDiffuse[i] * nDotD + ptDiffuse[i] * point, 1.0f);
            EXPECT_NEAR(expect, got[i], 1.5f / 255) << "component " << i << " of " << std::hex << argb;
        }
        EXPECT_EQ(0xFFu, argb >> 24);
    }
}

} // namespace

namespace {

// Two cases of the key list worked out by hand: distance-and-height haze on
// a rigid vertex computes the world position though nothing else needs it,
// and literals first used as 0.5, 1 and 0 share one register as its x, y
// and z, its w 0.
TEST(DxVsGen, HazeAloneNeedsTheWorldPositionAndLiteralsPackInOrder) {
    const Generated haze = Generate(State(0, 0, 1, 0), DXFVF_XYZ);
    const std::string hazeText = Disassemble(haze.tokens);
    EXPECT_NE(hazeText.find("m4x3 r0.xyz, v0, c4\nmov r0.w, c"), std::string::npos) << hazeText;
    EXPECT_EQ(DX_CONST_WORLD, haze.constMap[1].index);
    EXPECT_TRUE(Translates(haze.tokens));

    const Generated packed = Generate(State(0, 0, 2, 0), BARE, {0x20000, 0x22C, DX_TEXGEN_NONE});
    const std::string text = Disassemble(packed.tokens);
    EXPECT_EQ(0u, text.rfind("vs_1_1\ndef c7, 0.5, 1, 0, 0\n", 0)) << text;
    EXPECT_TRUE(Translates(packed.tokens));
}

} // namespace
