// Appending the fixed-width little-endian fields of model files, for the
// model writers.
#pragma once

#include "tools/modelgen/modeldesc.h"

#include "base/os/core/err.h"

#include <array>
#include <cstdint>
#include <vector>

using ModelGenBytes = std::vector<uint8_t>;

// A count as the field of its width holds it: a description whose count does
// not fit is a programming error.
inline uint32_t ModelGenCount8(size_t count) {
    ASSERT(count <= 0xFF);
    return uint32_t(count);
}

inline uint32_t ModelGenCount16(size_t count) {
    ASSERT(count <= 0xFFFF);
    return uint32_t(count);
}

inline uint32_t ModelGenCount32(size_t count) {
    ASSERT(count <= 0xFFFFFFFFu);
    return uint32_t(count);
}

inline void ModelGenPut8(ModelGenBytes* out, uint32_t value) {
    out->push_back(uint8_t(value));
}

inline void ModelGenPut16(ModelGenBytes* out, uint32_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

inline void ModelGenPut32(ModelGenBytes* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(uint8_t(value >> shift));
}

inline void ModelGenPutF32(ModelGenBytes* out, float value) {
    ModelGenPut32(out, ModelGenFloatWord(value));
}

inline void ModelGenPutVec3(ModelGenBytes* out, const ModelGenVec3& value) {
    ModelGenPutF32(out, value.x);
    ModelGenPutF32(out, value.y);
    ModelGenPutF32(out, value.z);
}

inline void ModelGenPutWords(ModelGenBytes* out, const uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i)
        ModelGenPut32(out, words[i]);
}

template <size_t N>
void ModelGenPutWords(ModelGenBytes* out, const std::array<uint32_t, N>& words) {
    ModelGenPutWords(out, words.data(), N);
}

inline void ModelGenPutBytes(ModelGenBytes* out, const void* data, size_t bytes) {
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    out->insert(out->end(), first, first + bytes);
}

// Overwrites a word already appended, at offset.
inline void ModelGenPatch32(ModelGenBytes* out, size_t offset, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        (*out)[offset++] = uint8_t(value >> shift);
}
