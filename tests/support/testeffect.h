// Precompiled material effects for tests: builds the bytes of a "DX9S" chunk
// (samplers with state blocks, "SHAD" chunks with token streams and named
// constants, "TECH" chunks with their "PASS" chunks) from plain values, with
// every self-relative offset pointing where it should. The layout it reports
// says where each record landed, so that a test can break one field.
//
// Records follow each other without alignment, as in material files: a name
// of odd length leaves everything after it at an odd position. An empty list
// or array gets the offset 0 (it points at its own field, inside the chunk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t TEST_EFFECT_NONE = 0xFFFFFFFF;
constexpr uint32_t TEST_EFFECT_END_TOKEN = 0x0000FFFF;

// Version tokens: pixel shader 1.1 is TestEffectPsVersion(1, 1).
constexpr uint32_t TestEffectPsVersion(uint32_t major, uint32_t minor) {
    return 0xFFFF0000 | major << 8 | minor;
}
constexpr uint32_t TestEffectVsVersion(uint32_t major, uint32_t minor) {
    return 0xFFFE0000 | major << 8 | minor;
}

struct TestEffectSampler {
    uint32_t stage = 0;
    std::vector<uint32_t> block; // mask, then one value per set bit; empty: no block
};

struct TestEffectConstant {
    uint32_t reg = 0;
    uint32_t count = 1;
    std::string name;
};

struct TestEffectShader {
    std::vector<uint32_t> tokens; // version token first, end token last
    std::vector<TestEffectConstant> constants;
};

struct TestEffectPass {
    std::vector<uint32_t> renderBlock; // two masks, then the values; empty: no block
    std::vector<uint32_t> samplers;    // indices into the effect's samplers
    uint32_t pixelShader = 0;
    uint32_t vertexShader = TEST_EFFECT_NONE;
    std::vector<uint32_t> texCoords;     // one word per texture-transform slot
    std::vector<uint32_t> texTransforms; // as many; missing ones are written as -1
    uint32_t stateBits = 0;              // word 11
    uint32_t flags = 0;                  // word 12
};

struct TestEffectTechnique {
    std::string name;
    uint16_t psVersion = 0x0101;
    uint16_t vsVersion = 0;
    std::vector<TestEffectPass> passes;
};

struct TestEffect {
    std::vector<TestEffectSampler> samplers;
    std::vector<TestEffectShader> shaders;
    std::vector<TestEffectTechnique> techniques;
};

// Where the parts landed, as byte positions from the chunk head.
struct TestEffectLayout {
    std::vector<size_t> samplers;            // each sampler record
    std::vector<size_t> shaders;             // each "SHAD" chunk head
    std::vector<size_t> shaderTokens;        // each shader's token stream
    std::vector<size_t> shaderNames;         // each shader's first name
    std::vector<size_t> techniques;          // each "TECH" chunk head
    std::vector<std::vector<size_t>> passes; // each "PASS" chunk head, by technique
};

// The whole chunk: "DX9S", the payload size, the payload.
std::vector<uint8_t> TestEffectBuildChunk(const TestEffect& effect, TestEffectLayout* layout = nullptr);

// The payload alone (the chunk without its 8-byte head), for writers of
// whole material files that add the head themselves. Layout positions are
// still counted from the chunk head.
std::vector<uint8_t> TestEffectBuildPayload(const TestEffect& effect, TestEffectLayout* layout = nullptr);

// The shortest valid shader of a version: the version token and the end token.
TestEffectShader TestEffectMinimalShader(uint32_t version);

// One pass over pixel shader 0 in one technique of that name per entry, the
// effect holding that pixel shader only: the smallest effect a technique
// choice can be tested on.
TestEffect TestEffectWithTechniques(const std::vector<std::string>& names);

// Little-endian words inside built bytes, for tests that break a field.
uint32_t TestEffectGetWord(const std::vector<uint8_t>& bytes, size_t pos);
void TestEffectSetWord(std::vector<uint8_t>* bytes, size_t pos, uint32_t value);
