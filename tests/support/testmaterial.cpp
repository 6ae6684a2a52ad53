// Material files for tests: byte by byte, little-endian.

#include "tests/support/testmaterial.h"

void TestMaterialPut32(std::string* out, uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8)
        out->push_back((char)(uint8_t)(value >> shift));
}

// Overwrites four bytes in place, least significant first, and never grows the string, so offset +
// 4 must not exceed its size. Storing 0x01020304 at offset 8 puts 04 03 02 01 into bytes 8 to 11.
void TestMaterialStore32(std::string* out, size_t offset, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i)
        (*out)[offset + i] = (char)(uint8_t)(value >> (8 * i));
}

CTestMaterialFile::CTestMaterialFile(uint32_t version, const char signature[5]) {
    // Four characters are taken by length, which leaves the literal's closing zero out of the
    // file.
    m_bytes.append(signature, 4);
    TestMaterialPut32(&m_bytes, version);
}

CTestMaterialFile& CTestMaterialFile::Chunk(const char id[5], const std::string& payload) {
    return ChunkWithSize(id, payload, (uint32_t)payload.size());
}

// sizeField is written as given while the payload is appended whole, so the next chunk starts
// right after the real bytes whatever the size claims.
CTestMaterialFile& CTestMaterialFile::ChunkWithSize(const char id[5], const std::string& payload,
                                                    uint32_t sizeField) {
    m_bytes.append(id, 4);
    TestMaterialPut32(&m_bytes, sizeField);
    m_bytes += payload;
    return *this;
}

CTestMaterialFile& CTestMaterialFile::Raw(const std::string& bytes) {
    m_bytes += bytes;
    return *this;
}

CTestMaterialFile& CTestMaterialFile::Header(const TestMaterialHeader& header) {
    return Chunk("GRMT", TestMaterialHeaderPayload(header));
}

CTestMaterialFile& CTestMaterialFile::Layers(const std::vector<TestMaterialLayer>& layers) {
    return Chunk("GRSN", TestMaterialLayersPayload(layers));
}

std::string TestMaterialHeaderPayload(const TestMaterialHeader& header) {
    std::string out;
    out.push_back((char)header.texArrayRange);
    out.push_back((char)header.textureCount);
    out.push_back((char)header.texTransformRange);
    out.push_back((char)header.sortCode);
    out.push_back((char)(header.flags & 0xFF));
    out.push_back((char)(header.flags >> 8));
    out.push_back((char)(header.textureTypes & 0xFF));
    out.push_back((char)(header.textureTypes >> 8));
    for (const uint32_t mask : header.textureMasks)
        TestMaterialPut32(&out, mask);
    return out;
}

std::string TestMaterialLayersPayload(const std::vector<TestMaterialLayer>& layers) {
    const uint32_t count = (uint32_t)layers.size();
    std::string out;
    TestMaterialPut32(&out, count);
    for (uint32_t field = 0; field < 5; ++field) {
        // Each offset counts from its own word, the first of which follows the count at byte 4;
        // the arrays begin at byte 24, behind all six words. With 2 layers, field 1 sits at byte 8
        // and its array at 32, so 24 is written.
        const uint32_t fieldOffset = 4 + 4 * field;
        const uint32_t arrayOffset = 24 + 4 * count * field;
        TestMaterialPut32(&out, arrayOffset - fieldOffset);
    }
    // One pass per member, because each array holds one member of all layers; the passes must keep
    // this order for the offsets above to hold.
    for (const TestMaterialLayer& layer : layers)
        TestMaterialPut32(&out, layer.op);
    for (const TestMaterialLayer& layer : layers)
        TestMaterialPut32(&out, (uint32_t)layer.texArray);
    for (const TestMaterialLayer& layer : layers)
        TestMaterialPut32(&out, (uint32_t)layer.texTransform);
    for (const TestMaterialLayer& layer : layers)
        TestMaterialPut32(&out, layer.flags);
    for (const TestMaterialLayer& layer : layers)
        TestMaterialPut32(&out, (uint32_t)layer.texLayer);
    return out;
}
