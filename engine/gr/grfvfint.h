// Vertex-format internals: the converter registry, the generic converter and
// the element arithmetic that the generic converter and the fast paths share,
// so that both produce the same bits for the same triple.
#pragma once

#include "engine/gr/grfvf.h"

#include "base/rtl/core/hash.h"

#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Strides: the low nibble (position, group, normal, diffuse), the directions
// (tangent, bitangent, tangent frame) and each texture nibble are one table
// lookup apiece.

inline constexpr uint8_t GR_FVF_STRIDE_LOW[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
inline constexpr uint8_t GR_FVF_STRIDE_FRAME[8] = {0, 12, 12, 24, 12, 24, 24, 36};
inline constexpr uint8_t GR_FVF_STRIDE_TEXCOORDS[16] = {0, 8,  8,  16, 8,  16, 16, 24,
                                                        8, 16, 16, 24, 16, 24, 24, 32};

constexpr uint32_t IGrFvfStride(uint32_t fvf) {
    return GR_FVF_STRIDE_LOW[fvf & 0xF] + GR_FVF_STRIDE_FRAME[(fvf >> 4) & 0x7] +
           GR_FVF_STRIDE_TEXCOORDS[(fvf >> 8) & 0xF] + GR_FVF_STRIDE_TEXCOORDS[(fvf >> 12) & 0xF];
}

// The three vectors a tangent frame packs.
constexpr uint32_t GR_FVF_FRAME_VECTORS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;

// ---------------------------------------------------------------------------
// Element arithmetic. Vertex arrays are caller memory of any alignment the
// caller chose, so words move through memcpy (one load or store once
// compiled). Expressions are evaluated left to right, one rounding per
// operation: both roads must round identically.

inline float IGrFvfLoadFloat(const uint8_t* p) {
    float value;
    memcpy(&value, p, sizeof(value));
    return value;
}

inline void IGrFvfStoreFloat(uint8_t* p, float value) {
    memcpy(p, &value, sizeof(value));
}

inline uint32_t IGrFvfLoadWord(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, sizeof(value));
    return value;
}

inline void IGrFvfStoreWord(uint8_t* p, uint32_t value) {
    memcpy(p, &value, sizeof(value));
}

// The matrix of a vertex under transform: the low byte of the group word,
// which follows the position, or matrix 0 for a source without groups.
inline const GrMatrix& IGrFvfVertexMatrix(const GrMatrix* matrices, const uint8_t* sourceVertex,
                                          bool sourceHasGroup) {
    return sourceHasGroup ? matrices[IGrFvfLoadWord(sourceVertex + 12) & 0xFF] : matrices[0];
}

inline void IGrFvfTransformPoint(uint8_t* dest, const uint8_t* source, const GrMatrix& matrix) {
    const float x = IGrFvfLoadFloat(source);
    const float y = IGrFvfLoadFloat(source + 4);
    const float z = IGrFvfLoadFloat(source + 8);
    for (int row = 0; row < 3; ++row) {
        const float* const m = matrix.m[row];
        IGrFvfStoreFloat(dest + 4 * row, m[0] * x + m[1] * y + m[2] * z + m[3]);
    }
}

// Directions take the 3 x 3 part only and keep the length it gives them.
inline void IGrFvfRotate(float out[3], const uint8_t* source, const GrMatrix& matrix) {
    const float x = IGrFvfLoadFloat(source);
    const float y = IGrFvfLoadFloat(source + 4);
    const float z = IGrFvfLoadFloat(source + 8);
    for (int row = 0; row < 3; ++row) {
        const float* const m = matrix.m[row];
        out[row] = m[0] * x + m[1] * y + m[2] * z;
    }
}

inline void IGrFvfRotateDirection(uint8_t* dest, const uint8_t* source, const GrMatrix& matrix) {
    float out[3];
    IGrFvfRotate(out, source, matrix);
    memcpy(dest, out, sizeof(out));
}

// Packs the direction at source, rotated first when matrix is given.
inline uint32_t IGrFvfPackDirection(const uint8_t* source, const GrMatrix* matrix) {
    float v[3];
    if (matrix)
        IGrFvfRotate(v, source, *matrix);
    else
        memcpy(v, source, sizeof(v));
    return GrFvfPackVector(v);
}

// ---------------------------------------------------------------------------
// Converters: static objects registered before main under their triple
// (destination format, source format, transform), one per fast path. The
// registry is built at the first registration; nothing registers after
// start-up, so lookups take no lock. At exit each converter takes itself out
// of the registry, which outlives them all.

class CFvfConverter {
public:
    CFvfConverter(const CFvfConverter&) = delete;
    CFvfConverter& operator=(const CFvfConverter&) = delete;

    // Converts count vertices from source into destBegin; destTerm is where
    // the count vertices of the destination end.
    virtual void Convert(void* destBegin, const void* destTerm, const void* source, uint32_t count,
                         const GrMatrix* matrices) const = 0;

    const uint32_t m_destFvf;
    const uint32_t m_sourceFvf;
    const uint32_t m_transform; // 0 or 1

protected:
    // Registers the object; a triple registers once.
    CFvfConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);
    // The link's destructor takes the object out of the registry.
    ~CFvfConverter() = default;

private:
    THashLink m_hashLink;
};

const CFvfConverter* IGrFvfFindConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);
// The registered converters in the order they registered.
const CFvfConverter* IGrFvfFirstConverter();
const CFvfConverter* IGrFvfNextConverter(const CFvfConverter* converter);

// The element-by-element road, for any pair of formats. dest is the first
// vertex written; a transform into a grouped destination is fatal.
void IGrFvfConvertGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                          uint32_t count, const GrMatrix* matrices, bool transform);
