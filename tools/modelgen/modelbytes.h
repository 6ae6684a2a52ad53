// Appending the fixed-width little-endian fields of model files, for the
// model writers.
#pragma once

#include "tools/modelgen/modeldesc.h"

#include <cstdint>
#include <vector>

using ModelGenBytes = std::vector<uint8_t>;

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

inline void ModelGenPutBytes(ModelGenBytes* out, const void* data, size_t bytes) {
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    out->insert(out->end(), first, first + bytes);
}

// Overwrites a word already appended, at offset.
inline void ModelGenPatch32(ModelGenBytes* out, size_t offset, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        (*out)[offset++] = uint8_t(value >> shift);
}
