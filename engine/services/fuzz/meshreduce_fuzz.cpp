// Meshes as the model and cloth decompressors hand them over once they have
// checked their counts and index ranges: any positions (lattice points that
// weld, or raw bit patterns: huge, tiny, infinite, not a number), indices in
// range but otherwise arbitrary (degenerate, repeated, non-manifold
// triangles), any locks, weights and targets, through the adjacency and both
// reductions. The output must hold indices in range, never more triangles
// than went in, and every locked vertex that was used.

#include "base/rtl/core/array.h"
#include "engine/gr/grddi.h"
#include "engine/services/meshreduce.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class CBytes {
public:
    CBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    float Float() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= (uint32_t)Byte() << (8 * i);
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

void Check(const TArray<uint16_t>& result, uint32_t vertexCount, const std::vector<uint16_t>& indices,
           const std::vector<uint16_t>& locked) {
    if (result.Count() % 3 || result.Count() > indices.size())
        __builtin_trap();
    std::vector<bool> usedBefore(vertexCount), usedAfter(vertexCount);
    for (const uint16_t index : indices)
        usedBefore[index] = true;
    for (const uint16_t index : result) {
        if (index >= vertexCount)
            __builtin_trap();
        usedAfter[index] = true;
    }
    for (const uint16_t vertex : locked)
        if (usedBefore[vertex] && !usedAfter[vertex])
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBytes bytes(data, size);
    const uint32_t vertexCount = 1 + bytes.Byte() % 96;
    const uint8_t mode = bytes.Byte();
    const bool rawPositions = mode & 1;
    const bool hasUv = mode & 2;
    const float tolerance = 0.01f + 0.05f * (bytes.Byte() % 16);
    const uint32_t floats = hasUv ? 5 : 3;
    std::vector<float> vertices(vertexCount * floats);
    for (float& value : vertices)
        value = rawPositions ? bytes.Float() : 0.25f * (int8_t)(bytes.Byte() % 16 - 8);
    const uint32_t triangleCount = 1 + bytes.Byte() % 128;
    std::vector<uint16_t> indices(3 * triangleCount);
    for (uint16_t& index : indices)
        index = (uint16_t)(bytes.Byte() % vertexCount);
    std::vector<uint16_t> locked(bytes.Byte() % 8);
    for (uint16_t& vertex : locked)
        vertex = (uint16_t)(bytes.Byte() % vertexCount);
    const float weights[] = {0.0f, 1.0f, 100.0f, 1e30f};
    const float borderWeight = weights[bytes.Byte() % 4];
    const float seamWeight = weights[bytes.Byte() % 4];
    const uint32_t target = bytes.Byte() % (triangleCount + 4);
    const float maxError = 0.01f * bytes.Byte();

    MeshReduceAdjacency adjacency;
    MeshReduceBuildAdjacency(floats * sizeof(float), vertexCount, vertices.data(), (uint32_t)indices.size(),
                             indices.data(), tolerance, &adjacency);
    const uint32_t fvf = GR_FVF_POSITION | (hasUv ? GR_FVF_TEXCOORD0 : 0);
    TArray<uint16_t> result;
    MeshReduceToCount(fvf, vertexCount, vertices.data(), (uint32_t)indices.size(), indices.data(),
                      (uint32_t)locked.size(), locked.data(), adjacency, target, borderWeight, seamWeight,
                      &result);
    Check(result, vertexCount, indices, locked);
    if (target >= triangleCount && result.Count() != indices.size())
        __builtin_trap();
    result.Clear();
    MeshReduceToError(fvf, vertexCount, vertices.data(), (uint32_t)indices.size(), indices.data(),
                      (uint32_t)locked.size(), locked.data(), adjacency, maxError, borderWeight, seamWeight,
                      &result);
    Check(result, vertexCount, indices, locked);
    return 0;
}
