// Stored model bytes written by hand for the decompression's tests: little-
// endian fields appended in order, the stored geometry's header, stored
// geosets, and chunk containers.
#pragma once

#include "tests/support/testbytes.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// Builds stored model records as raw bytes from plain values. CStoredBytes is the base: an append
// goes to the end of one vector and returns the builder, so a chain of calls reads in layout
// order. The structs below hold a record's fields and arrays, and their Bytes() writes these
// through a fresh builder, so a test can change one field and serialise again. No padding or
// alignment is added, so the order of the calls alone decides each field's offset.
class CStoredBytes {
public:
    CStoredBytes& U8(uint8_t value) {
        m_bytes.push_back(value);
        return *this;
    }
    CStoredBytes& U16(uint16_t value) {
        TestAppendLe16(&m_bytes, value);
        return *this;
    }
    CStoredBytes& U32(uint32_t value) {
        TestAppendLe32(&m_bytes, value);
        return *this;
    }
    CStoredBytes& F32(float value) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        // Passing the float's bits through U32 gives them the byte order of the integer fields:
        // 1.0f is appended as 00 00 80 3F.
        return U32(bits);
    }
    // count bytes counting up from first, so that a copy shows its place.
    CStoredBytes& Pattern(size_t count, uint8_t first = 1) {
        // The cast wraps past 255, so Pattern(3, 254) appends 254, 255, 0.
        for (size_t i = 0; i < count; ++i)
            m_bytes.push_back((uint8_t)(first + i));
        return *this;
    }
    CStoredBytes& Raw(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

// The stored geometry's 48-byte header fields.
struct StoredGeometryHeader {
    uint32_t flags = 0;
    uint8_t layeredMtls = 0;
    uint8_t binaryMtls = 0;
    uint16_t binaryConsts = 0;
    uint8_t layeredStages = 0;
    uint8_t binaryStages = 0;
    uint16_t binaryBindings = 0;
    uint32_t mtlFormat = 0;
    uint32_t classFlags = 0;
    float level1Error = 0.0f;
    float level2Error = 0.0f;

    std::vector<uint8_t> Bytes() const {
        CStoredBytes bytes;
        // Six words make 24 bytes, the small counts add 8 and the last four fields 16, which gives
        // 48. Reordering the calls moves the offsets: flags must stay at 8.
        bytes.U32(38).U32(0x11111111).U32(flags).U32(0xABCD0001).U32(0xABCD0002).U32(0x22222222);
        bytes.U8(layeredMtls).U8(binaryMtls).U16(binaryConsts).U8(layeredStages).U8(binaryStages);
        bytes.U16(binaryBindings).U32(mtlFormat).U32(classFlags).F32(level1Error).F32(level2Error);
        return bytes.Bytes();
    }
};

// A stored geoset: the head's counts follow from the arrays.
struct StoredGeoset {
    uint32_t flags = 0;
    uint32_t material = 0;
    std::vector<uint16_t> indices;
    std::vector<float> positions; // three per vertex
    std::vector<std::pair<uint16_t, uint16_t>> normals, tangents, bitangents;
    uint32_t uvSets = 0;
    std::vector<uint16_t> uLengths, vLengths;
    std::vector<int16_t> uParts, vParts;
    std::vector<std::pair<uint16_t, uint16_t>> fractions; // uvSets x vertices
    std::vector<uint16_t> groupRuns;
    std::vector<uint8_t> groupTransforms; // one per group
    std::vector<uint8_t> bones;
    std::vector<std::vector<uint32_t>> seams; // {vertex, key a, key b}
    // Overrides of the head's counts, for records that lie about them.
    int64_t indexCount = -1, vertexCount = -1, groupCount = -1, boneCount = -1;

    uint32_t VertexCount() const { return (uint32_t)(positions.size() / 3); }

    std::vector<uint8_t> Bytes() const {
        CStoredBytes bytes;
        bytes.U32(flags).U32(material);
        // An override of -1 means the array's own size. The overrides are 64 bits wide so that
        // every 32-bit count, 0xFFFFFFFF included, can still be written. The uvSets field is
        // written as it stands and the seam count has no override.
        bytes.U32(indexCount >= 0 ? (uint32_t)indexCount : (uint32_t)indices.size());
        bytes.U32(vertexCount >= 0 ? (uint32_t)vertexCount : VertexCount()).U32(uvSets);
        bytes.U32(groupCount >= 0 ? (uint32_t)groupCount : (uint32_t)groupRuns.size());
        bytes.U32(boneCount >= 0 ? (uint32_t)boneCount : (uint32_t)bones.size()).U32((uint32_t)seams.size());
        for (uint16_t index : indices)
            bytes.U16(index);
        for (float value : positions)
            bytes.F32(value);
        // All normals come first, then all tangents, then all bitangents; an empty array writes
        // nothing.
        for (const auto* packed : {&normals, &tangents, &bitangents})
            for (const auto& pair : *packed)
                bytes.U16(pair.first).U16(pair.second);
        // Both lengths' counts are written even when zero, so a bare triangle takes 32 + 6 + 36 +
        // 4 = 78 bytes.
        bytes.U16((uint16_t)uLengths.size()).U16((uint16_t)vLengths.size());
        for (uint16_t length : uLengths)
            bytes.U16(length);
        for (uint16_t length : vLengths)
            bytes.U16(length);
        for (int16_t part : uParts)
            bytes.U16((uint16_t)part);
        for (int16_t part : vParts)
            bytes.U16((uint16_t)part);
        for (const auto& pair : fractions)
            bytes.U16(pair.first).U16(pair.second);
        for (uint16_t run : groupRuns)
            bytes.U16(run);
        for (uint8_t count : groupTransforms)
            bytes.U8(count);
        for (uint8_t bone : bones)
            bytes.U8(bone);
        // Seams follow the byte arrays directly, at an odd offset if need be. Every inner vector
        // must hold at least three values.
        for (const auto& seam : seams)
            bytes.U32(seam[0]).U32(seam[1]).U32(seam[2]);
        return bytes.Bytes();
    }
};
