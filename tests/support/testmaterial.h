// Material files for tests: the "AMAT" header, then chunks one after
// another without alignment, of any identifier and size (a "DX9S" payload of
// testeffect.h goes in as a raw chunk), or the material header "GRMT" and
// the layer description "GRSN" written from plain fields, its self-relative
// offsets pointing at the arrays that follow them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The "GRMT" fields as the file holds them.
struct TestMaterialHeader {
    uint8_t texArrayRange = 1;
    uint8_t textureCount = 1;
    uint8_t texTransformRange = 0;
    uint8_t sortCode = 1; // sort order 2
    uint16_t flags = 0;
    uint16_t textureTypes = 0;
    uint32_t textureMasks[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

// One "GRSN" layer as the file holds it.
struct TestMaterialLayer {
    uint32_t op = 0; // file operation code
    int32_t texArray = 0;
    int32_t texTransform = -1;
    uint32_t flags = 0; // file layer flags
    int32_t texLayer = 0;
};

class CTestMaterialFile {
public:
    explicit CTestMaterialFile(uint32_t version = 4, const char signature[5] = "AMAT");

    // A chunk of that four-letter identifier and payload. sizeField
    // overrides the size written (a chunk claiming more than it holds).
    CTestMaterialFile& Chunk(const char id[5], const std::string& payload);
    CTestMaterialFile& ChunkWithSize(const char id[5], const std::string& payload, uint32_t sizeField);
    // Bytes as they stand: a whole chunk another kit built ("DX9S" of
    // testeffect.h), or anything a test wants to follow the chunks.
    CTestMaterialFile& Raw(const std::string& bytes);
    CTestMaterialFile& Header(const TestMaterialHeader& header);
    CTestMaterialFile& Layers(const std::vector<TestMaterialLayer>& layers);

    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// The payloads alone, for tests that damage them.
std::string TestMaterialHeaderPayload(const TestMaterialHeader& header);
// The count, five self-relative offsets, then the five arrays in order.
std::string TestMaterialLayersPayload(const std::vector<TestMaterialLayer>& layers);
// Little-endian words into a byte string.
void TestMaterialPut32(std::string* out, uint32_t value);
void TestMaterialStore32(std::string* out, size_t offset, uint32_t value);
