// Model file reading: the string lists, the section readers of the chunk
// parses and the conversion of stored times.
//
// Everything here reads outside data. Counts come from the file, so every
// size is worked out in 64 bits and checked against what the chunk holds
// before a block is allocated: a count that claims more than the chunk can
// hold fails before any memory is taken for it.

#include "engine/model/mdlfile.h"

#include "engine/model/mdlfileint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Allocates a block of bytes below the allocator's limit, or answers null.
void* IMdlAllocBlock(uint64_t bytes) {
    if (bytes >= MAX_ALLOC)
        return nullptr;
    return MemAlloc((size_t)bytes, 0, __FILE__, __LINE__);
}

} // namespace

bool IMdlReadBlock(CByteReader* reader, uint64_t bytes, void** block) {
    ASSERT(reader && block);
    *block = nullptr;
    const uint8_t* data = reader->ReadSpan(bytes);
    if (!data)
        return false;
    if (!bytes)
        return true;
    *block = IMdlAllocBlock(bytes);
    if (!*block) {
        reader->Fail();
        return false;
    }
    memcpy(*block, data, (size_t)bytes);
    return true;
}

bool IMdlReadRecordArray(CByteReader* reader, uint32_t count, uint32_t headBytes, MdlRecordSizeProc sizeProc,
                         void* param, uint8_t*** records) {
    ASSERT(reader && records);
    ASSERT(headBytes);
    *records = nullptr;
    // A file can claim an array of no records, which no reader of the array
    // expects.
    if (!count) {
        reader->Fail();
        return false;
    }
    // The records lie back to back: walk them once to find where they end,
    // which the size procedure decides from each head.
    const size_t start = reader->Offset();
    for (uint32_t record = 0; record < count; ++record) {
        const uint8_t* head = reader->ReadSpan(headBytes);
        if (!head || (sizeProc && !sizeProc(param, head, reader)) || reader->Failed()) {
            reader->Fail();
            return false;
        }
    }
    const uint64_t recordBytes = reader->Offset() - start;
    const uint64_t tableBytes = (uint64_t)count * sizeof(uint8_t*);
    uint8_t** table = (uint8_t**)IMdlAllocBlock(tableBytes + recordBytes);
    if (!table) {
        reader->Fail();
        return false;
    }
    uint8_t* copy = (uint8_t*)table + tableBytes;
    memcpy(copy, reader->Data() + start, (size_t)recordBytes);
    // The second walk over the copy finds the same ends: the size procedure
    // reads nothing but the record's own bytes.
    CByteReader walk(copy, (size_t)recordBytes);
    for (uint32_t record = 0; record < count; ++record) {
        table[record] = copy + walk.Offset();
        const uint8_t* head = walk.ReadSpan(headBytes);
        if (sizeProc)
            sizeProc(param, head, &walk);
    }
    ASSERT(walk.AtEnd() && !walk.Failed());
    *records = table;
    return true;
}

void IMdlParseStringList(const void* data, uint32_t bytes, uint32_t* count, char16_t*** strings) {
    ASSERT(count && strings);
    *count = 0;
    *strings = nullptr;
    CByteReader reader(data, bytes);
    const uint32_t claimed = reader.ReadLe32();
    if (reader.Failed() || !claimed)
        return;
    // Every string takes at least its 0 unit: a count no chunk of this size
    // holds fails before the walk.
    if ((uint64_t)claimed * 2 > reader.Remaining())
        return;
    const size_t first = reader.Offset();
    for (uint32_t string = 0; string < claimed; ++string) {
        for (;;) {
            const uint16_t unit = reader.ReadLe16();
            if (reader.Failed())
                return;
            if (!unit)
                break;
        }
    }
    const uint64_t units = (reader.Offset() - first) / 2;
    const uint64_t tableBytes = (uint64_t)claimed * sizeof(char16_t*);
    char16_t** table = (char16_t**)IMdlAllocBlock(tableBytes + units * sizeof(char16_t));
    if (!table)
        return;
    char16_t* text = (char16_t*)((uint8_t*)table + tableBytes);
    reader.Seek(first);
    reader.ReadUtf16(text, units);
    ASSERT(!reader.Failed());
    char16_t* next = text;
    for (uint32_t string = 0; string < claimed; ++string) {
        table[string] = next;
        while (*next)
            ++next;
        ++next;
    }
    *count = claimed;
    *strings = table;
}

void MdlReadStringChunk(HRiff hRiff, uint32_t id, uint32_t* count, char16_t*** strings) {
    uint32_t bytes = 0;
    const void* data = RiffLockChunk(hRiff, id, &bytes);
    IMdlParseStringList(data, bytes, count, strings);
    if (data)
        RiffUnlockChunk(hRiff, id);
}

void MdlSecondsToTime(uint8_t* values, uint32_t count) {
    ASSERT(values || !count);
    for (uint32_t index = 0; index < count; ++index) {
        uint8_t* value = values + (size_t)index * 4;
        const double time = std::trunc((double)ByteLoadLeF32(value) * 100000.0);
        // Outside data: a conversion of a value the word cannot hold would be
        // undefined, so the ends of the range stand in for it.
        int32_t ticks = 0;
        if (time >= 2147483647.0)
            ticks = INT32_MAX;
        else if (time <= -2147483648.0)
            ticks = INT32_MIN;
        else if (time == time)
            ticks = (int32_t)time;
        ByteStoreLe32(value, (uint32_t)ticks);
    }
}

bool IMdlReadGeometryHeader(CByteReader* reader, MdlGeometryHeader* header) {
    ASSERT(reader && header);
    *header = {};
    CByteReader fields = reader->ReadSub(MDL_GEOMETRY_HEADER_BYTES);
    if (fields.Failed()) {
        reader->Fail();
        return false;
    }
    header->version = fields.ReadLe32();
    fields.Skip(4);
    header->sectionFlags = fields.ReadLe32();
    header->modelSignature = fields.ReadLe32();
    header->visibilitySignature = fields.ReadLe32();
    fields.Skip(4);
    header->layeredMtlCount = fields.ReadU8();
    header->binaryMtlCount = fields.ReadU8();
    header->binaryConstCount = fields.ReadLe16();
    header->layeredStageCount = fields.ReadU8();
    header->binaryStageCount = fields.ReadU8();
    header->binaryBindingCount = fields.ReadLe16();
    header->mtlFormatLevel = fields.ReadLe32();
    header->classFlags = fields.ReadLe32();
    header->lodThreshold1 = fields.ReadLeF32();
    header->lodThreshold2 = fields.ReadLeF32();
    header->lightCount = fields.ReadU8();
    header->streakSystemCount = fields.ReadU8();
    header->streakRecordCount = fields.ReadU8();
    fields.Skip(1);
    header->cloudBlockBytes = fields.ReadLe32();
    header->cloudCount = fields.ReadLe32();
    header->emitterCount = fields.ReadLe32();
    header->emitterValueCount = fields.ReadLe32();
    header->geosetCount = fields.ReadLe32();
    header->visibilityCount = fields.ReadLe32();
    header->collisionCount = fields.ReadLe16();
    header->extraMeshCount = fields.ReadLe16();
    header->lightAnimCount = fields.ReadLe16();
    header->lightningSystemCount = fields.ReadLe16();
    ASSERT(fields.AtEnd() && !fields.Failed());
    return true;
}

bool IMdlGeometryMtlCountsValid(const MdlGeometryHeader& header) {
    return header.layeredMtlCount <= MDL_LAYERED_MTL_MAX &&
           header.layeredStageCount < MDL_LAYERED_STAGE_LIMIT &&
           header.mtlFormatLevel <= MDL_MTL_FORMAT_LEVEL_MAX;
}

namespace {

// Bytes of a light animation record's four tracks after its head.
uint64_t IMdlLightAnimTrackBytes(const uint8_t* head) {
    const uint64_t colours = ByteLoadLe32(head + 8);
    const uint64_t floats = (uint64_t)ByteLoadLe32(head + 12) + (uint64_t)ByteLoadLe32(head + 16) +
                            (uint64_t)ByteLoadLe32(head + 20);
    return colours * (4 + 3) + floats * (4 + 4);
}

bool IMdlSkipLightAnim(void*, const uint8_t* head, CByteReader* reader) {
    return reader->Skip(IMdlLightAnimTrackBytes(head));
}

// Turns the key times of each of the record's four tracks into model time.
void IMdlLightAnimToTime(uint8_t* record) {
    uint8_t* track = record + MDL_LIGHT_ANIM_HEAD_BYTES;
    static const uint32_t s_valueBytes[] = {3, 4, 4, 4};
    for (uint32_t index = 0; index < 4; ++index) {
        const uint32_t keys = ByteLoadLe32(record + 8 + 4 * index);
        MdlSecondsToTime(track, keys);
        track += (size_t)keys * (4 + s_valueBytes[index]);
    }
}

} // namespace

bool IMdlReadLights(CByteReader* reader, const MdlGeometryHeader& header, void** lights,
                    uint8_t*** lightAnims) {
    ASSERT(reader && lights && lightAnims);
    *lights = nullptr;
    *lightAnims = nullptr;
    if (!IMdlReadBlock(reader, (uint64_t)header.lightCount * MDL_LIGHT_BYTES, lights))
        return false;
    if (!header.lightAnimCount)
        return true;
    if (!IMdlReadRecordArray(reader, header.lightAnimCount, MDL_LIGHT_ANIM_HEAD_BYTES, IMdlSkipLightAnim,
                             nullptr, lightAnims))
        return false;
    for (uint32_t record = 0; record < header.lightAnimCount; ++record)
        IMdlLightAnimToTime((*lightAnims)[record]);
    return true;
}

void IMdlRaiseEffectBone(MdlBoneRefs* refs, uint32_t bone) {
    ASSERT(refs);
    if (bone == MDL_BONE_UNATTACHED) {
        refs->unattached = true;
        refs->requiredBones = std::max(refs->requiredBones, 1u);
        return;
    }
    refs->requiredBones = std::max(refs->requiredBones, bone + 1);
}

bool IMdlReadStreaks(CByteReader* reader, const MdlGeometryHeader& header, MdlBoneRefs* refs, void** systems,
                     void** streaks) {
    ASSERT(reader && refs && systems && streaks);
    *systems = nullptr;
    *streaks = nullptr;
    if (!header.streakSystemCount)
        return true;
    // Systems draw the streak records: systems without any cannot draw.
    if (!header.streakRecordCount) {
        reader->Fail();
        return false;
    }
    if (!IMdlReadBlock(reader, (uint64_t)header.streakSystemCount * MDL_STREAK_SYSTEM_BYTES, systems) ||
        !IMdlReadBlock(reader, (uint64_t)header.streakRecordCount * MDL_STREAK_BYTES, streaks))
        return false;
    const uint8_t* system = (const uint8_t*)*systems;
    for (uint32_t index = 0; index < header.streakSystemCount; ++index)
        IMdlRaiseEffectBone(refs, ByteLoadLe32(system + (size_t)index * MDL_STREAK_SYSTEM_BYTES + 8));
    return true;
}

namespace {

// Walks over indexCount u16 indices, each below vertexCount (any with
// checkIndices off), and vertexCount positions.
bool IMdlSkipMesh(CByteReader* reader, uint32_t indexCount, uint32_t vertexCount, bool checkIndices) {
    if (!indexCount || !vertexCount)
        return false;
    const uint8_t* indices = reader->ReadSpan((uint64_t)indexCount * 2);
    if (!indices)
        return false;
    for (uint32_t index = 0; checkIndices && index < indexCount; ++index) {
        if (ByteLoadLe16(indices + (size_t)index * 2) >= vertexCount)
            return false;
    }
    return reader->Skip((uint64_t)vertexCount * 12);
}

bool IMdlSkipCollisionMesh(void*, const uint8_t* head, CByteReader* reader) {
    return IMdlSkipMesh(reader, ByteLoadLe32(head), ByteLoadLe32(head + 4), true);
}

bool IMdlSkipExtraMesh(void*, const uint8_t* head, CByteReader* reader) {
    return IMdlSkipMesh(reader, ByteLoadLe32(head + 4), ByteLoadLe32(head + 8), false);
}

} // namespace

bool IMdlReadCollisionMeshes(CByteReader* reader, const MdlGeometryHeader& header, uint8_t*** meshes) {
    ASSERT(reader && meshes);
    *meshes = nullptr;
    return !header.collisionCount ||
           IMdlReadRecordArray(reader, header.collisionCount, 8, IMdlSkipCollisionMesh, nullptr, meshes);
}

bool IMdlReadExtraMeshes(CByteReader* reader, const MdlGeometryHeader& header, uint8_t*** meshes) {
    ASSERT(reader && meshes);
    *meshes = nullptr;
    return !header.extraMeshCount ||
           IMdlReadRecordArray(reader, header.extraMeshCount, 12, IMdlSkipExtraMesh, nullptr, meshes);
}

bool IMdlReadLightning(CByteReader* reader, const MdlGeometryHeader& header, void** systems, void** sources,
                       void** targets) {
    ASSERT(reader && systems && sources && targets);
    *systems = nullptr;
    *sources = nullptr;
    *targets = nullptr;
    if (!(header.sectionFlags & MDL_SECTION_LIGHTNING))
        return true;
    if (!IMdlReadBlock(reader, (uint64_t)header.lightningSystemCount * MDL_LIGHTNING_SYSTEM_BYTES, systems))
        return false;
    // Sums of up to 65535 words each: 64 bits hold them without wrapping.
    uint64_t sourceCount = 0;
    uint64_t targetCount = 0;
    const uint8_t* system = (const uint8_t*)*systems;
    for (uint32_t index = 0; index < header.lightningSystemCount; ++index) {
        sourceCount += ByteLoadLe32(system + (size_t)index * MDL_LIGHTNING_SYSTEM_BYTES + 40);
        targetCount += ByteLoadLe32(system + (size_t)index * MDL_LIGHTNING_SYSTEM_BYTES + 44);
    }
    // Bolts run from a source to a target: a section without either has none.
    if (!sourceCount || !targetCount) {
        reader->Fail();
        return false;
    }
    return IMdlReadBlock(reader, sourceCount * MDL_LIGHTNING_SOURCE_BYTES, sources) &&
           IMdlReadBlock(reader, targetCount * MDL_LIGHTNING_TARGET_BYTES, targets);
}
