/*
 * Serialises a cloth and a skeleton's sound set by appending to the caller's buffer, with counts
 * ahead of the arrays they measure. The cloth writer asserts that its counts agree, while the
 * sound writer returns false on sounds it cannot hold, so a caller can choose the record width
 * with the narrow check first.
 */
#include "tools/modelgen/storedrecord.h"

#include "base/os/core/err.h"
#include "tools/modelgen/modelbloat.h"

namespace {

constexpr uint8_t CLOTH_FLAG_ALL_VALUES = 0x40;
constexpr uint32_t SOUND_COUNT_MAX = 0xFFFF;
constexpr uint32_t SOUND_WIDE_FLAG = 0x10000;

} // namespace

void ModelGenStoredPutCloth(ModelGenBytes* out, const ModelGenCloth& cloth) {
    const uint32_t vertexCount = ModelGenCount16(cloth.positions.size());
    const uint32_t uvSets = ModelGenCount8(cloth.uvSets.size());
    for (const std::vector<ModelGenVec2>& set : cloth.uvSets)
        ASSERT(set.size() == vertexCount);
    ASSERT(cloth.lockCount <= vertexCount);
    // This count is not stored: a reader derives it from the flags and the vertex or lock count,
    // so a mismatch would shift every later array. With 3 vertices and 1 locked, bit 6 calls for 3
    // values, otherwise 1.
    const uint32_t valueCount = (cloth.flags & CLOTH_FLAG_ALL_VALUES) ? vertexCount : cloth.lockCount;
    ASSERT(cloth.vertexValues.size() == valueCount);

    ModelGenPut32(out, ModelGenCount32(cloth.arrayA.size()));
    ModelGenPut32(out, ModelGenCount32(cloth.arrayB.size()));
    ModelGenPut32(out, cloth.value8);
    ModelGenPut8(out, cloth.flags);
    ModelGenPut32(out, cloth.value13);
    ModelGenPut8(out, cloth.rigidness);
    ModelGenPut8(out, cloth.bend);
    ModelGenPut8(out, uvSets);
    ModelGenPut16(out, vertexCount);
    ModelGenPut32(out, ModelGenCount32(cloth.indices.size()));
    ModelGenPut16(out, cloth.lockCount);
    ModelGenPut8(out, ModelGenCount8(cloth.capsules.size()));
    ModelGenPut16(out, ModelGenCount16(cloth.softLocks.size()));

    ModelGenPutClothArrays(out, cloth);
    // Sparse: unlisted vertices take no bytes.
    for (const ModelGenSoftLock& lock : cloth.softLocks) {
        ModelGenPut16(out, lock.vertex);
        ModelGenPut8(out, lock.weight);
    }
}

// True for an empty set; an occurrence of 256 is the first to fail.
bool ModelGenSoundsFitNarrow(const std::vector<ModelGenSound>& sounds) {
    for (const ModelGenSound& sound : sounds) {
        if (sound.occurrence > 0xFF)
            return false;
    }
    return true;
}

bool ModelGenStoredPutSounds(ModelGenBytes* out, const std::vector<ModelGenSound>& sounds,
                             const std::vector<std::array<uint32_t, 3>>& records, bool wide) {
    // Tested before the first write, so failure leaves the buffer untouched.
    if (sounds.size() > SOUND_COUNT_MAX || (!wide && !ModelGenSoundsFitNarrow(sounds)))
        return false;
    // The count stays below bit 16, which marks the width: 3 wide sounds give 0x10003, whereas a
    // count of 65536 would read as wide with no sounds.
    ModelGenPut32(out, uint32_t(sounds.size()) | (wide ? SOUND_WIDE_FLAG : 0));
    ModelGenPut32(out, ModelGenCount32(records.size()));
    for (const ModelGenSound& sound : sounds) {
        ModelGenPut32(out, sound.time);
        ModelGenPut32(out, sound.sequenceId);
        // The narrow record is the wide one without the occurrence's high
        // byte, which the expansion puts back as zero.
        if (wide)
            ModelGenPut16(out, sound.occurrence);
        else
            ModelGenPut8(out, sound.occurrence);
        ModelGenPut8(out, sound.file);
        ModelGenPutF32(out, sound.radius);
        // The cast keeps the sign's bits: -2 is written as 0xFFFE.
        for (const int16_t coordinate : sound.position)
            ModelGenPut16(out, uint16_t(coordinate));
    }
    for (const std::array<uint32_t, 3>& record : records)
        ModelGenPutWords(out, record);
    return true;
}
