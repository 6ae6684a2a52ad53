#include "tools/modelgen/storedrecord.h"

#include "base/os/err.h"

namespace {

constexpr size_t SOUND_TAIL_RECORD_BYTES = 12;
constexpr size_t SOUND_COUNT_MAX = 0xFFFF;
constexpr uint32_t SOUND_WIDE_FLAG = 0x10000;

size_t IStoredClothValueCount(const StoredCloth& cloth, size_t vertexCount) {
    return (cloth.flags & STORED_CLOTH_FLAG_VALUE_PER_VERTEX) ? vertexCount : cloth.lockCount;
}

} // namespace

void StoredPutCloth(StoredBytes& out, const StoredCloth& cloth) {
    const size_t floatsPerVertex = 3 + 2 * (size_t)cloth.uvSets;
    ASSERT(cloth.vertices.size() % floatsPerVertex == 0);
    const size_t vertexCount = cloth.vertices.size() / floatsPerVertex;
    ASSERT(vertexCount <= 0xFFFF);
    ASSERT(cloth.lockCount <= vertexCount);
    ASSERT(cloth.vertexValues.size() == IStoredClothValueCount(cloth, vertexCount));
    ASSERT(cloth.indices.size() <= 0xFFFFFFFF);
    ASSERT(cloth.capsules.size() <= 0xFF);
    ASSERT(cloth.softLocks.size() <= 0xFFFF);

    StoredPutU32(out, (uint32_t)cloth.a.size());
    StoredPutU32(out, (uint32_t)cloth.b.size());
    StoredPutU32(out, cloth.value8);
    StoredPutU8(out, cloth.flags);
    StoredPutU32(out, cloth.value13);
    StoredPutU8(out, cloth.rigidness);
    StoredPutU8(out, cloth.bend);
    StoredPutU8(out, cloth.uvSets);
    StoredPutU16(out, (uint16_t)vertexCount);
    StoredPutU32(out, (uint32_t)cloth.indices.size());
    StoredPutU16(out, cloth.lockCount);
    StoredPutU8(out, (uint8_t)cloth.capsules.size());
    StoredPutU16(out, (uint16_t)cloth.softLocks.size());

    for (uint32_t value : cloth.a)
        StoredPutU32(out, value);
    for (uint32_t value : cloth.b)
        StoredPutU32(out, value);
    for (uint32_t value : cloth.vertexValues)
        StoredPutU32(out, value);
    for (float value : cloth.vertices)
        StoredPutF32(out, value);
    for (uint16_t index : cloth.indices)
        StoredPutU16(out, index);
    for (const StoredCapsule& capsule : cloth.capsules) {
        StoredPutU32(out, capsule.a);
        StoredPutU32(out, capsule.b);
        for (float value : capsule.point1)
            StoredPutF32(out, value);
        for (float value : capsule.point2)
            StoredPutF32(out, value);
        StoredPutF32(out, capsule.radius);
    }
    for (const StoredSoftLock& lock : cloth.softLocks) {
        StoredPutU16(out, lock.vertex);
        StoredPutU8(out, lock.weight);
    }
}

bool StoredSoundsFitNarrow(const std::vector<StoredSound>& sounds) {
    for (const StoredSound& sound : sounds) {
        if (sound.occurrence > 0xFF)
            return false;
    }
    return true;
}

bool StoredPutSounds(StoredBytes& out, const std::vector<StoredSound>& sounds,
                     const std::vector<uint8_t>& tail, uint32_t recordBytes) {
    ASSERT(recordBytes == STORED_SOUND_NARROW_BYTES || recordBytes == STORED_SOUND_WIDE_BYTES);
    ASSERT(tail.size() % SOUND_TAIL_RECORD_BYTES == 0);
    const bool wide = recordBytes == STORED_SOUND_WIDE_BYTES;
    if (sounds.size() > SOUND_COUNT_MAX || (!wide && !StoredSoundsFitNarrow(sounds)))
        return false;
    StoredPutU32(out, (uint32_t)sounds.size() | (wide ? SOUND_WIDE_FLAG : 0));
    StoredPutU32(out, (uint32_t)(tail.size() / SOUND_TAIL_RECORD_BYTES));
    for (const StoredSound& sound : sounds) {
        StoredPutU32(out, sound.time);
        StoredPutU32(out, sound.sequenceId);
        // The narrow record is the wide one without the occurrence's high
        // byte, the one the expansion puts back as zero.
        if (wide)
            StoredPutU16(out, sound.occurrence);
        else
            StoredPutU8(out, (uint8_t)sound.occurrence);
        StoredPutU8(out, sound.fileIndex);
        StoredPutF32(out, sound.radius);
        StoredPutU16(out, (uint16_t)sound.x);
        StoredPutU16(out, (uint16_t)sound.y);
        StoredPutU16(out, (uint16_t)sound.z);
    }
    StoredPutBytes(out, tail.data(), tail.size());
    return true;
}
