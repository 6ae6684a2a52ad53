// Section readers that the model chunk parses share. Each reads through the
// caller's cursor, which a section that does not fit marks failed, and copies
// what it reads into one new block that the parse then owns (freed with
// MemFree).
#pragma once

#include "base/rtl/core/bytes.h"

#include <cstdint>

// Copies the next bytes into a new block. Nothing to copy gives a null
// block; bytes that are not there fail the cursor and give null.
bool IMdlReadBlock(CByteReader* reader, uint64_t bytes, void** block);

// Walks over the variable part of one record whose head has already been
// read (head points at it), leaving the cursor after the record. A record
// that cannot be (a count that no room holds, a value out of range) fails.
using MdlRecordSizeProc = bool (*)(void* param, const uint8_t* head, CByteReader* reader);

// Reads count records of a fixed head and a variable part that sizeProc walks
// over, and copies them into one block: count pointers, one to each record,
// then the records' bytes. A count of 0 is no array of records and fails, as
// does a record that does not fit.
bool IMdlReadRecordArray(CByteReader* reader, uint32_t count, uint32_t headBytes, MdlRecordSizeProc sizeProc,
                         void* param, uint8_t*** records);

// The string list of a chunk's bytes (see MdlReadStringChunk).
void IMdlParseStringList(const void* data, uint32_t bytes, uint32_t* count, char16_t*** strings);

// The geometry chunk's 84-byte header, field by field.
struct MdlGeometryHeader {
    uint32_t version;
    uint32_t sectionFlags; // 0x20 cloth present, 0x80 lightning systems present
    uint32_t modelSignature;
    uint32_t visibilitySignature;
    uint8_t layeredMtlCount;
    uint8_t binaryMtlCount;
    uint16_t binaryConstCount;
    uint8_t layeredStageCount;
    uint8_t binaryStageCount;
    uint16_t binaryBindingCount;
    uint32_t mtlFormatLevel; // non-zero: the stages carry blit bytes
    uint32_t classFlags;
    float lodThreshold1;
    float lodThreshold2;
    uint8_t lightCount;
    uint8_t streakSystemCount;
    uint8_t streakRecordCount;
    uint32_t cloudBlockBytes;
    uint32_t cloudCount;
    uint32_t emitterCount;
    uint32_t emitterValueCount;
    uint32_t geosetCount;
    uint32_t visibilityCount;
    uint16_t collisionCount;
    uint16_t extraMeshCount; // the expansion's section after the collision meshes
    uint16_t lightAnimCount;
    uint16_t lightningSystemCount;
};

// The most geosets and layered materials a geometry has, and the most
// layered stages and the highest material format level.
constexpr uint32_t MDL_GEOSET_MAX = 254;
constexpr uint32_t MDL_LAYERED_MTL_MAX = 254;
constexpr uint32_t MDL_LAYERED_STAGE_LIMIT = 128;
constexpr uint32_t MDL_MTL_FORMAT_LEVEL_MAX = 7;

// Reads the header; false (the cursor failed) when the chunk is shorter.
bool IMdlReadGeometryHeader(CByteReader* reader, MdlGeometryHeader* header);

// Whether the header's material counts are within what the materials'
// tables hold; checked when the materials are read.
bool IMdlGeometryMtlCountsValid(const MdlGeometryHeader& header);

// Bytes of a light record and of a light animation record's head.
constexpr uint32_t MDL_LIGHT_BYTES = 28;
constexpr uint32_t MDL_LIGHT_ANIM_HEAD_BYTES = 24;

// The geometry's lights and their animation records, the first sections of
// the chunk: the header's light count of 28-byte records copied into one
// block, then its light animation records, each a head {u32, u32 light id,
// colour, intensity, near-range and far-range key counts} and four tracks of
// key times (stored as f32 seconds, turned into model time here) and values
// (3 colour bytes, then f32 each). Either part may be absent (null). False
// when a part does not fit; the caller frees what was read.
bool IMdlReadLights(CByteReader* reader, const MdlGeometryHeader& header, void** lights,
                    uint8_t*** lightAnims);

// Bytes of a streak system record and of a streak record.
constexpr uint32_t MDL_STREAK_SYSTEM_BYTES = 16;
constexpr uint32_t MDL_STREAK_BYTES = 84;
// An effect's bone index that attaches it to no bone.
constexpr uint32_t MDL_BONE_UNATTACHED = 0xFFFFFFFF;

// The bones a geometry refers to: the highest bone index + 1, and whether an
// effect hangs on no bone (which the model's root then carries, so at least
// one bone is required).
struct MdlBoneRefs {
    uint32_t requiredBones;
    bool unattached;
};

// Counts an effect's bone index, MDL_BONE_UNATTACHED included.
void IMdlRaiseEffectBone(MdlBoneRefs* refs, uint32_t bone);

// The streak section, when the header has streak systems: its 16-byte system
// records (each attached to the bone at its offset 8) and its 84-byte streak
// records, one block each. A header with systems but no streak records, or a
// part that does not fit, fails; the caller frees what was read.
bool IMdlReadStreaks(CByteReader* reader, const MdlGeometryHeader& header, MdlBoneRefs* refs, void** systems,
                     void** streaks);

// The collision meshes: the header's collision count of records {u32 index
// count, u32 vertex count, indices (u16 each, each below the vertex count),
// positions (12 bytes each)}, both counts non-zero. Then the meshes the
// expansion writes after them, kept unused: records {u32, u32 index count,
// u32 position count, indices, positions}, both counts non-zero. Each part
// is one record array or, without records, null; false when a record is
// refused or does not fit.
bool IMdlReadCollisionMeshes(CByteReader* reader, const MdlGeometryHeader& header, uint8_t*** meshes);
bool IMdlReadExtraMeshes(CByteReader* reader, const MdlGeometryHeader& header, uint8_t*** meshes);

// Bytes of a lightning system record, source and target, and the section
// flag that marks lightning systems present.
constexpr uint32_t MDL_LIGHTNING_SYSTEM_BYTES = 48;
constexpr uint32_t MDL_LIGHTNING_SOURCE_BYTES = 24;
constexpr uint32_t MDL_LIGHTNING_TARGET_BYTES = 16;
constexpr uint32_t MDL_SECTION_LIGHTNING = 0x80;

// The lightning section, when the header's section flags mark it: the
// header's lightning system count of 48-byte records (source count at their
// offset 40, target count at 44), then every system's sources (24 bytes
// each), then every system's targets (16 bytes each), one block each. No
// sources or no targets at all, or a part that does not fit, fails; the
// caller frees what was read.
bool IMdlReadLightning(CByteReader* reader, const MdlGeometryHeader& header, void** systems, void** sources,
                       void** targets);
