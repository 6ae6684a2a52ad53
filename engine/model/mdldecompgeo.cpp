// The stored geometry chunk expanded into the bloated one: the header's
// sections copied with their counts moved into the bloated header, and every
// geoset unpacked into interleaved vertices with its coarser levels of
// detail.
//
// Stored geometry: a 48-byte header (the first 48 bytes of the bloated one),
// then the sections its flags word (offset 8) selects, in this order, each
// with its counts in front where the bloated form keeps them in the header:
//   0x2 lights, 0x40 light animation, the layered and the binary materials
//   (always), 0x20 cloth, 0x80 lightning, 0x8 geosets, 0x10 collision
//   meshes, 0x400 the meshes kept after them, 0x200 streaks, 0x100 the
//   visibility table, 0x4 the cloud block.
// Bit 0x1 gives every vertex of every geoset its group word.
//
// Stored geoset: {u32 flags, material index, index count, vertex count, UV
// set count, group count, group transform count, seam vertex count}, then the
// u16 indices, the positions (three f32), packed normals, packed tangents
// (flag 0x8), packed bitangents (flag 0x10), the texture coordinates' run
// tables and fractions, group count u16 vertex runs and u8 group transform
// counts, the u8 bone indices, and 12-byte seam records whose first word is a
// vertex index. Flags 0x2 and 0x4 keep the full list for level 1 and level 2;
// 0x20 hides the geoset at the coarsest level.
//
// Every count is checked against the bytes left before anything is read or
// allocated, every index and seam vertex against the vertex count, and the
// runs against what they cover, so a geoset that would make the loader or
// the mesh reduction read outside its arrays never leaves here.

#include "engine/model/mdldecomp.h"

#include "engine/model/mdlcloth.h"
#include "engine/model/mdldecompint.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelfvf.h"

#include "engine/services/meshreduce.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cmath>
#include <cstring>

namespace {

// The stored header: the bloated one's first bytes.
constexpr uint32_t MDL_STORED_GEOMETRY_HEADER_BYTES = 48;
// Stored chunks shorter than this hold nothing to expand.
constexpr uint32_t MDL_STORED_MIN_BYTES = 5;

// Bloated header fields the expansion fills in.
constexpr uint32_t MDL_HEADER_SECTION_FLAGS = 8;
constexpr uint32_t MDL_HEADER_MTL_FORMAT = 32;
constexpr uint32_t MDL_HEADER_CLASS_FLAGS = 36;
constexpr uint32_t MDL_HEADER_LEVEL1_ERROR = 40;
constexpr uint32_t MDL_HEADER_LEVEL2_ERROR = 44;
constexpr uint32_t MDL_HEADER_LIGHTS = 48;
constexpr uint32_t MDL_HEADER_STREAK_SYSTEMS = 49;
constexpr uint32_t MDL_HEADER_STREAKS = 50;
constexpr uint32_t MDL_HEADER_CLOUD_BYTES = 52;
constexpr uint32_t MDL_HEADER_GEOSETS = 68;
constexpr uint32_t MDL_HEADER_VISIBILITY = 72;
constexpr uint32_t MDL_HEADER_COLLISION = 76;
constexpr uint32_t MDL_HEADER_EXTRA_MESHES = 78;
constexpr uint32_t MDL_HEADER_LIGHT_ANIMS = 80;
constexpr uint32_t MDL_HEADER_LIGHTNING = 82;

// Section flags of the stored header.
enum : uint32_t {
    MDL_SECTION_FORCE_GROUPS = 0x1,
    MDL_SECTION_LIGHTS = 0x2,
    MDL_SECTION_CLOUDS = 0x4,
    MDL_SECTION_GEOSETS = 0x8,
    MDL_SECTION_COLLISION = 0x10,
    MDL_SECTION_CLOTH = 0x20,
    MDL_SECTION_LIGHT_ANIMS = 0x40,
    MDL_SECTION_VISIBILITY = 0x100,
    MDL_SECTION_STREAKS = 0x200,
    MDL_SECTION_EXTRA_MESHES = 0x400,
};

constexpr uint32_t MDL_LIGHTS_MAX = 4;
constexpr uint32_t MDL_STREAK_SYSTEMS_MAX = 32;
constexpr uint32_t MDL_STREAKS_MAX = 255;
// A u8 count of 255 and u16 counts of 256 or more mark data no table holds.
constexpr uint32_t MDL_U8_COUNT_LIMIT = 255;
constexpr uint32_t MDL_BINARY_COUNT_LIMIT = 256;
constexpr uint32_t MDL_U16_COUNT_LIMIT = 0x10000;

// Bytes of the stored records and their parts.
constexpr uint32_t MDL_LAYERED_MTL_BYTES = 8;
constexpr uint32_t MDL_BINARY_MTL_BYTES = 9;
constexpr uint32_t MDL_COLOUR_KEY_BYTES = 7; // u32 time, three colour bytes
constexpr uint32_t MDL_VALUE_KEY_BYTES = 8;  // u32 time, f32 value
constexpr uint32_t MDL_CONST_BYTES = 8;
constexpr uint32_t MDL_BINDING_BYTES = 8;
constexpr uint32_t MDL_CLOUD_HEAD_BYTES = 16;
constexpr uint32_t MDL_POSITION_BYTES = 12;
constexpr uint32_t MDL_PACKED_VECTOR_BYTES = 4;
constexpr uint32_t MDL_UV_FRACTION_BYTES = 4;
constexpr uint32_t MDL_SEAM_BYTES = 12;
constexpr uint32_t MDL_VISIBILITY_ENTRY_BYTES = 8;

// Geoset heads, stored and bloated.
constexpr uint32_t MDL_STORED_GEOSET_HEAD_BYTES = 32;
constexpr uint32_t MDL_GEOSET_HEAD_BYTES = 36;
constexpr uint32_t MDL_UV_SETS_MAX = 8;

// Stored geoset flags.
enum : uint32_t {
    MDL_GEOSET_NO_LEVEL1 = 0x2,
    MDL_GEOSET_NO_LEVEL2 = 0x4,
    MDL_GEOSET_TANGENTS = 0x8,
    MDL_GEOSET_BITANGENTS = 0x10,
    MDL_GEOSET_HIDE_COARSEST = 0x20,
};
// The bloated geoset's flag for the same.
constexpr uint16_t MDL_BLOATED_GEOSET_HIDE_COARSEST = 0x1;

// A reduced level's list must stay below what the loader's 16-bit counts
// hold; one that does not keeps the full list.
constexpr uint32_t MDLEXP_GEOSET_MAX_TRIS = 65535;
// The reduction's weld distance and the weights that hold borders and
// texture seams in place.
constexpr float MDL_REDUCE_WELD_TOLERANCE = 0.1f;
constexpr float MDL_REDUCE_BORDER_WEIGHT = 100.0f;
constexpr float MDL_REDUCE_SEAM_WEIGHT = 100.0f;

// What one chunk's expansion may grow to: the container and the stream it is
// written to must stay far below the allocator's limit and 32-bit sizes.
constexpr uint64_t MDL_BLOATED_CHUNK_MAX_BYTES = 0x40000000;

// Whether a chunk may grow by bytes.
bool IFits(const TArray<uint8_t>& out, uint64_t bytes) {
    return out.Count() + bytes <= MDL_BLOATED_CHUNK_MAX_BYTES;
}

// Appends bytes, refusing a chunk that would grow past its limit.
bool IAppend(TArray<uint8_t>* out, const void* data, uint64_t bytes) {
    if (!IFits(*out, bytes))
        return false;
    if (bytes)
        out->AddRange((const uint8_t*)data, (uint32_t)bytes);
    return true;
}

bool IAppendLe32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, value);
    return IAppend(out, bytes, sizeof(bytes));
}

// Copies the next bytes of the reader.
bool ICopy(CByteReader* reader, uint64_t bytes, TArray<uint8_t>* out) {
    const uint8_t* data = reader->ReadSpan(bytes);
    return data && IAppend(out, data, bytes);
}

// Copies what the reader passed since start.
bool ICopySince(CByteReader* reader, size_t start, TArray<uint8_t>* out) {
    return !reader->Failed() && IAppend(out, reader->Data() + start, reader->Offset() - start);
}

// Patches a field of the bloated header, which starts at header.
void IPatchU8(TArray<uint8_t>* out, uint32_t header, uint32_t offset, uint32_t value) {
    ASSERT(value <= 0xFF);
    (*out)[header + offset] = (uint8_t)value;
}
void IPatchLe16(TArray<uint8_t>* out, uint32_t header, uint32_t offset, uint32_t value) {
    ASSERT(value <= 0xFFFF);
    ASSERT(header + offset + 2 <= out->Count());
    ByteStoreLe16(out->Data() + header + offset, (uint16_t)value);
}
void IPatchLe32(TArray<uint8_t>* out, uint32_t header, uint32_t offset, uint32_t value) {
    ASSERT(header + offset + 4 <= out->Count());
    ByteStoreLe32(out->Data() + header + offset, value);
}

// Light animation records: a 24-byte head whose words at 8..20 count the
// colour, intensity, near-range and far-range keys, then the keys.
bool ISkipLightAnim(CByteReader* reader) {
    const uint8_t* head = reader->ReadSpan(MDL_LIGHT_ANIM_HEAD_BYTES);
    if (!head)
        return false;
    const uint64_t values =
        (uint64_t)ByteLoadLe32(head + 12) + ByteLoadLe32(head + 16) + ByteLoadLe32(head + 20);
    return reader->Skip((uint64_t)ByteLoadLe32(head + 8) * MDL_COLOUR_KEY_BYTES +
                        values * MDL_VALUE_KEY_BYTES);
}

// The binary materials' block: records, stage arrays, constants and their
// zero-terminated names, bindings.
bool ISkipBinaryMtls(CByteReader* reader, const uint8_t* header) {
    const uint32_t mtls = header[25];
    const uint32_t consts = ByteLoadLe16(header + 26);
    const uint32_t stages = header[29];
    const uint32_t bindings = ByteLoadLe16(header + 30);
    if (mtls == MDL_U8_COUNT_LIMIT || consts >= MDL_BINARY_COUNT_LIMIT || bindings >= MDL_BINARY_COUNT_LIMIT)
        return false;
    const uint32_t stageBytes = ByteLoadLe32(header + MDL_HEADER_MTL_FORMAT) ? 4 : 3;
    if (!reader->Skip((uint64_t)mtls * MDL_BINARY_MTL_BYTES + (uint64_t)stages * stageBytes +
                      (uint64_t)consts * MDL_CONST_BYTES))
        return false;
    for (uint32_t name = 0; name < consts; ++name) {
        while (reader->ReadU8())
            ;
        if (reader->Failed())
            return false;
    }
    return reader->Skip((uint64_t)bindings * MDL_BINDING_BYTES);
}

// A mesh record {[u32,] u32 index count, u32 position count, indices,
// positions}, both counts non-zero.
bool ISkipMesh(CByteReader* reader, bool leadingWord) {
    if (leadingWord)
        reader->Skip(4);
    const uint32_t indices = reader->ReadLe32();
    const uint32_t positions = reader->ReadLe32();
    if (reader->Failed() || !indices || !positions)
        return false;
    return reader->Skip((uint64_t)indices * 2 + (uint64_t)positions * MDL_POSITION_BYTES);
}

// The cloth section: the stored block's head {stored bytes, cloth count}
// and its records, expanded by the cloth's own decompression into the
// bloated head {bloated bytes, cloth count} and records. Cloths that hang
// from nothing are left out there; when none is left the section goes, and
// its flag with it, so that the model keeps its other parts.
bool IBloatCloth(CByteReader* reader, uint32_t at, TArray<uint8_t>* out) {
    MdlClothBlockHead head;
    head.bytes = reader->ReadLe32();
    head.count = reader->ReadLe32();
    if (reader->Failed() || !head.count)
        return false;
    const uint8_t* records = reader->ReadSpan(head.bytes);
    if (!records)
        return false;
    const uint32_t section = out->Count();
    const uint8_t zeros[sizeof(uint32_t) * 2] = {};
    if (!IAppend(out, zeros, sizeof(zeros)) || !MdlBloatCloth(&head, records, out))
        return false;
    if (!head.count) {
        out->SetCount(section);
        IPatchLe32(out, at, MDL_HEADER_SECTION_FLAGS,
                   ByteLoadLe32(out->Data() + at + MDL_HEADER_SECTION_FLAGS) & ~MDL_SECTION_CLOTH);
        return true;
    }
    IPatchLe32(out, section, 0, head.bytes);
    IPatchLe32(out, section, 4, head.count);
    return IFits(*out, 0);
}

// The sections of the stored geometry after its header, appended to out.
bool IBloatSections(CByteReader* reader, const uint8_t* header, uint32_t at, TArray<uint8_t>* out) {
    const uint32_t flags = ByteLoadLe32(header + MDL_HEADER_SECTION_FLAGS);
    if (flags & MDL_SECTION_LIGHTS) {
        const uint32_t lights = reader->ReadLe32();
        if (reader->Failed() || lights > MDL_LIGHTS_MAX ||
            !ICopy(reader, (uint64_t)lights * MDL_LIGHT_BYTES, out))
            return false;
        IPatchU8(out, at, MDL_HEADER_LIGHTS, lights);
    }
    if (flags & MDL_SECTION_LIGHT_ANIMS) {
        const uint32_t anims = reader->ReadLe32();
        if (reader->Failed() || anims >= MDL_U16_COUNT_LIMIT)
            return false;
        const size_t start = reader->Offset();
        for (uint32_t anim = 0; anim < anims; ++anim) {
            if (!ISkipLightAnim(reader))
                return false;
        }
        if (!ICopySince(reader, start, out))
            return false;
        IPatchLe16(out, at, MDL_HEADER_LIGHT_ANIMS, anims);
    }
    // The materials have no flag: their counts are in the header itself.
    const uint32_t mtlFormat = ByteLoadLe32(header + MDL_HEADER_MTL_FORMAT);
    if (header[24] == MDL_U8_COUNT_LIMIT || header[28] >= MDL_LAYERED_STAGE_LIMIT ||
        mtlFormat > MDL_MTL_FORMAT_LEVEL_MAX)
        return false;
    if (!ICopy(reader,
               (uint64_t)header[24] * MDL_LAYERED_MTL_BYTES + (uint64_t)header[28] * (mtlFormat ? 10 : 9),
               out))
        return false;
    const size_t binaryStart = reader->Offset();
    if (!ISkipBinaryMtls(reader, header) || !ICopySince(reader, binaryStart, out))
        return false;
    if ((flags & MDL_SECTION_CLOTH) && !IBloatCloth(reader, at, out))
        return false;
    if (flags & MDL_SECTION_LIGHTNING) {
        const uint32_t systems = reader->ReadLe32();
        const uint32_t sources = reader->ReadLe32();
        const uint32_t targets = reader->ReadLe32();
        if (reader->Failed() || !systems || !sources || !targets || systems >= MDL_U16_COUNT_LIMIT)
            return false;
        if (!ICopy(reader,
                   (uint64_t)targets * MDL_LIGHTNING_TARGET_BYTES +
                       (uint64_t)sources * MDL_LIGHTNING_SOURCE_BYTES +
                       (uint64_t)systems * MDL_LIGHTNING_SYSTEM_BYTES,
                   out))
            return false;
        IPatchLe16(out, at, MDL_HEADER_LIGHTNING, systems);
    }
    if (flags & MDL_SECTION_GEOSETS) {
        const uint32_t geosets = reader->ReadLe32();
        if (reader->Failed() || geosets > MDL_GEOSET_MAX)
            return false;
        const bool forceGroups = (flags & MDL_SECTION_FORCE_GROUPS) != 0;
        const float level1Error = ByteLoadLeF32(header + MDL_HEADER_LEVEL1_ERROR);
        const float level2Error = ByteLoadLeF32(header + MDL_HEADER_LEVEL2_ERROR);
        for (uint32_t geoset = 0; geoset < geosets; ++geoset) {
            if (!MdlBloatGeoset(reader, out, forceGroups, level1Error, level2Error))
                return false;
        }
        IPatchLe32(out, at, MDL_HEADER_GEOSETS, geosets);
    }
    const uint32_t meshFlags[2] = {MDL_SECTION_COLLISION, MDL_SECTION_EXTRA_MESHES};
    const uint32_t meshFields[2] = {MDL_HEADER_COLLISION, MDL_HEADER_EXTRA_MESHES};
    for (uint32_t kind = 0; kind < 2; ++kind) {
        if (!(flags & meshFlags[kind]))
            continue;
        const uint32_t meshes = reader->ReadLe32();
        if (reader->Failed() || meshes >= MDL_U16_COUNT_LIMIT)
            return false;
        const size_t start = reader->Offset();
        for (uint32_t mesh = 0; mesh < meshes; ++mesh) {
            if (!ISkipMesh(reader, kind == 1))
                return false;
        }
        if (!ICopySince(reader, start, out))
            return false;
        IPatchLe16(out, at, meshFields[kind], meshes);
    }
    if (flags & MDL_SECTION_STREAKS) {
        const uint32_t systems = reader->ReadLe32();
        const uint32_t streaks = reader->ReadLe32();
        if (reader->Failed() || !systems || systems > MDL_STREAK_SYSTEMS_MAX || !streaks ||
            streaks > MDL_STREAKS_MAX)
            return false;
        if (!ICopy(reader, (uint64_t)systems * MDL_STREAK_SYSTEM_BYTES + (uint64_t)streaks * MDL_STREAK_BYTES,
                   out))
            return false;
        IPatchU8(out, at, MDL_HEADER_STREAK_SYSTEMS, systems);
        IPatchU8(out, at, MDL_HEADER_STREAKS, streaks);
    }
    if (flags & MDL_SECTION_VISIBILITY) {
        const uint32_t records = reader->ReadLe32();
        if (reader->Failed())
            return false;
        const size_t start = reader->Offset();
        for (uint32_t record = 0; record < records; ++record) {
            const uint32_t entries = reader->ReadLe32();
            if (reader->Failed() || !reader->Skip((uint64_t)entries * MDL_VISIBILITY_ENTRY_BYTES))
                return false;
        }
        if (!ICopySince(reader, start, out))
            return false;
        IPatchLe32(out, at, MDL_HEADER_VISIBILITY, records);
    }
    if (flags & MDL_SECTION_CLOUDS) {
        const uint8_t* head = reader->ReadSpan(MDL_CLOUD_HEAD_BYTES);
        if (!head || !ByteLoadLe32(head + 4) || !ByteLoadLe32(head + 8))
            return false;
        if (!ICopy(reader, ByteLoadLe32(head), out))
            return false;
        for (uint32_t word = 0; word < 4; ++word)
            IPatchLe32(out, at, MDL_HEADER_CLOUD_BYTES + word * 4, ByteLoadLe32(head + word * 4));
    }
    return true;
}

} // namespace

bool MdlBloatGeometry(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* bloated, uint32_t* classFlags) {
    ASSERT(bloated && classFlags);
    ASSERT(data || !bytes);
    *classFlags = 0;
    if (bytes < MDL_STORED_MIN_BYTES)
        return true;
    CByteReader reader(data, bytes);
    const uint8_t* header = reader.ReadSpan(MDL_STORED_GEOMETRY_HEADER_BYTES);
    if (!header)
        return false;
    *classFlags = ByteLoadLe32(header + MDL_HEADER_CLASS_FLAGS);
    const uint32_t at = bloated->Count();
    if (!IAppend(bloated, header, MDL_STORED_GEOMETRY_HEADER_BYTES))
        return false;
    const uint8_t zeros[MDL_GEOMETRY_HEADER_BYTES - MDL_STORED_GEOMETRY_HEADER_BYTES] = {};
    if (!IAppend(bloated, zeros, sizeof(zeros)))
        return false;
    return IBloatSections(&reader, header, at, bloated) && reader.AtEnd();
}

namespace {

// A stored geoset's arrays, in place in the stored bytes, after they were
// checked.
struct MdlStoredGeoset {
    uint32_t flags;
    uint32_t material;
    uint32_t indexCount;
    uint32_t vertexCount;
    uint32_t uvSetCount;
    uint32_t groupCount;
    uint32_t groupTransformCount;
    uint32_t seamCount;
    const uint8_t* indices;
    const uint8_t* positions;
    const uint8_t* normals;
    const uint8_t* tangents;   // null without
    const uint8_t* bitangents; // null without
    MdlUvRuns uRuns;
    MdlUvRuns vRuns;
    const uint8_t* uvFractions;
    const uint8_t* groupRuns;
    const uint8_t* groupTransformCounts;
    const uint8_t* bones;
    const uint8_t* seams;
};

// Reads the head and every array, each checked to fit before the next.
bool IReadStoredGeoset(CByteReader* reader, MdlStoredGeoset* geoset) {
    *geoset = {};
    const uint8_t* head = reader->ReadSpan(MDL_STORED_GEOSET_HEAD_BYTES);
    if (!head)
        return false;
    geoset->flags = ByteLoadLe32(head);
    geoset->material = ByteLoadLe32(head + 4);
    geoset->indexCount = ByteLoadLe32(head + 8);
    geoset->vertexCount = ByteLoadLe32(head + 12);
    geoset->uvSetCount = ByteLoadLe32(head + 16);
    geoset->groupCount = ByteLoadLe32(head + 20);
    geoset->groupTransformCount = ByteLoadLe32(head + 24);
    geoset->seamCount = ByteLoadLe32(head + 28);
    // The bloated head keeps the material index in 16 bits: a larger one
    // would name another material there.
    if (!geoset->indexCount || !geoset->vertexCount || geoset->uvSetCount > MDL_UV_SETS_MAX ||
        geoset->material >= MDL_U16_COUNT_LIMIT)
        return false;
    const uint64_t vertices = geoset->vertexCount;
    geoset->indices = reader->ReadSpan((uint64_t)geoset->indexCount * 2);
    geoset->positions = reader->ReadSpan(vertices * MDL_POSITION_BYTES);
    geoset->normals = reader->ReadSpan(vertices * MDL_PACKED_VECTOR_BYTES);
    if (geoset->flags & MDL_GEOSET_TANGENTS)
        geoset->tangents = reader->ReadSpan(vertices * MDL_PACKED_VECTOR_BYTES);
    if (geoset->flags & MDL_GEOSET_BITANGENTS)
        geoset->bitangents = reader->ReadSpan(vertices * MDL_PACKED_VECTOR_BYTES);
    // At most eight sets of a 32-bit vertex count: the entries may pass 32
    // bits, which no stored chunk holds the fractions of.
    const uint64_t uvEntries = geoset->uvSetCount * vertices;
    if (reader->Failed() || uvEntries > UINT32_MAX)
        return false;
    if (!IMdlReadUvRuns(reader, (uint32_t)uvEntries, &geoset->uRuns, &geoset->vRuns))
        return false;
    geoset->uvFractions = reader->ReadSpan(uvEntries * MDL_UV_FRACTION_BYTES);
    geoset->groupRuns = reader->ReadSpan((uint64_t)geoset->groupCount * 2);
    geoset->groupTransformCounts = reader->ReadSpan(geoset->groupCount);
    geoset->bones = reader->ReadSpan(geoset->groupTransformCount);
    geoset->seams = reader->ReadSpan((uint64_t)geoset->seamCount * MDL_SEAM_BYTES);
    return !reader->Failed();
}

// What the arrays say must agree with the counts: every index and seam
// vertex inside the vertices, the group runs covering exactly the vertices
// and the groups' transforms exactly the bone indices.
bool IStoredGeosetConsistent(const MdlStoredGeoset& geoset) {
    for (uint32_t index = 0; index < geoset.indexCount; ++index) {
        if (ByteLoadLe16(geoset.indices + (size_t)index * 2) >= geoset.vertexCount)
            return false;
    }
    for (uint32_t seam = 0; seam < geoset.seamCount; ++seam) {
        if (ByteLoadLe32(geoset.seams + (size_t)seam * MDL_SEAM_BYTES) >= geoset.vertexCount)
            return false;
    }
    uint64_t runs = 0;
    uint64_t transforms = 0;
    for (uint32_t group = 0; group < geoset.groupCount; ++group) {
        runs += ByteLoadLe16(geoset.groupRuns + (size_t)group * 2);
        transforms += geoset.groupTransformCounts[group];
    }
    return runs == geoset.vertexCount && transforms == geoset.groupTransformCount;
}

// The packed vectors of an array, or nothing when it is absent.
void IUnpackArray(const uint8_t* packed, uint32_t count, TArray<float>* out) {
    if (!packed)
        return;
    out->SetCount(count * 3);
    IMdlUnpackVectors(packed, count, out->Data());
}

// Interleaved vertices of the geoset's file format.
bool IBuildVertices(const MdlStoredGeoset& geoset, bool forceGroups, uint32_t* fileFormat, uint32_t* stride,
                    TArray<uint8_t>* vertices) {
    ModelFvfMake(true, geoset.tangents != nullptr, geoset.bitangents != nullptr, forceGroups,
                 geoset.uvSetCount, geoset.groupCount, fileFormat, stride);
    const uint64_t vertexBytes = (uint64_t)geoset.vertexCount * *stride;
    if (vertexBytes > MDL_BLOATED_CHUNK_MAX_BYTES)
        return false;
    const uint32_t count = geoset.vertexCount;
    TArray<float> positions;
    positions.SetCount(count * 3);
    for (uint32_t value = 0; value < count * 3; ++value)
        positions[value] = ByteLoadLeF32(geoset.positions + (size_t)value * 4);
    TArray<float> normals, tangents, bitangents;
    IUnpackArray(geoset.normals, count, &normals);
    IUnpackArray(geoset.tangents, count, &tangents);
    IUnpackArray(geoset.bitangents, count, &bitangents);
    TArray<float> uvs;
    uvs.SetCount(geoset.uvSetCount * count * 2);
    IMdlDecodeUvs(geoset.uRuns, geoset.vRuns, geoset.uvFractions, geoset.uvSetCount * count, uvs.Data());
    const float* uvSets[MDL_UV_SETS_MAX] = {};
    for (uint32_t set = 0; set < geoset.uvSetCount; ++set)
        uvSets[set] = uvs.Data() + (size_t)set * count * 2;
    TArray<uint32_t> groupRuns;
    groupRuns.SetCount(geoset.groupCount);
    for (uint32_t group = 0; group < geoset.groupCount; ++group)
        groupRuns[group] = ByteLoadLe16(geoset.groupRuns + (size_t)group * 2);
    vertices->SetCount((uint32_t)vertexBytes);
    ModelFvfBuildVertices(vertices->Data(), ModelFvfFromFile(*fileFormat), *stride, count, positions.Data(),
                          normals.Data(), tangents.Data(), bitangents.Data(), uvSets, geoset.groupCount,
                          groupRuns.Data());
    return true;
}

// A coarser level's list: the reduction of level 0 to the error, kept only
// when it is clearly smaller than level 0 (below 0.9 of it) and its count
// fits the loader's 16-bit limit.
bool IReduceLevel(const MdlStoredGeoset& geoset, uint32_t grFormat, const TArray<uint8_t>& vertices,
                  const TArray<uint16_t>& indices, const TArray<uint16_t>& locked,
                  const MeshReduceAdjacency& adjacency, float error, TArray<uint16_t>* level) {
    level->Clear();
    MeshReduceToError(grFormat, geoset.vertexCount, vertices.Data(), indices.Count(), indices.Data(),
                      locked.Count(), locked.Data(), adjacency, error, MDL_REDUCE_BORDER_WEIGHT,
                      MDL_REDUCE_SEAM_WEIGHT, level);
    const uint64_t count = level->Count();
    if (count < MDLEXP_GEOSET_MAX_TRIS && count * 10 < (uint64_t)indices.Count() * 9)
        return true;
    level->Clear();
    return false;
}

// The level-1 and level-2 lists; a level that keeps its count stores none.
void IReduceLevels(const MdlStoredGeoset& geoset, uint32_t grFormat, const TArray<uint8_t>& vertices,
                   float level1Error, float level2Error, TArray<uint16_t>* level1, TArray<uint16_t>* level2) {
    // A NaN or a negative error asks for no reduction, as 0 does.
    const bool reduce1 = level1Error > 0.0f && !(geoset.flags & MDL_GEOSET_NO_LEVEL1);
    const bool reduce2 = level2Error > 0.0f && !(geoset.flags & MDL_GEOSET_NO_LEVEL2);
    // The reduction takes whole triangles over vertices that 16-bit indices
    // reach; other lists stay as they are.
    if ((!reduce1 && !reduce2) || geoset.indexCount % 3 || geoset.vertexCount > MESH_REDUCE_MAX_VERTICES)
        return;
    // Positions that are no numbers give the reduction's prices no meaning.
    for (uint32_t value = 0; value < geoset.vertexCount * 3; ++value) {
        if (!std::isfinite(ByteLoadLeF32(geoset.positions + (size_t)value * 4)))
            return;
    }
    TArray<uint16_t> indices;
    indices.SetCount(geoset.indexCount);
    for (uint32_t index = 0; index < geoset.indexCount; ++index)
        indices[index] = ByteLoadLe16(geoset.indices + (size_t)index * 2);
    TArray<uint16_t> locked;
    locked.SetCount(geoset.seamCount);
    for (uint32_t seam = 0; seam < geoset.seamCount; ++seam)
        locked[seam] = (uint16_t)ByteLoadLe32(geoset.seams + (size_t)seam * MDL_SEAM_BYTES);
    const uint32_t stride = vertices.Count() / geoset.vertexCount;
    MeshReduceAdjacency adjacency;
    MeshReduceBuildAdjacency(stride, geoset.vertexCount, vertices.Data(), indices.Count(), indices.Data(),
                             MDL_REDUCE_WELD_TOLERANCE, &adjacency);
    if (reduce1)
        IReduceLevel(geoset, grFormat, vertices, indices, locked, adjacency, level1Error, level1);
    if (reduce2)
        IReduceLevel(geoset, grFormat, vertices, indices, locked, adjacency, level2Error, level2);
}

bool IAppendIndices(TArray<uint8_t>* out, const TArray<uint16_t>& indices) {
    const uint32_t at = out->Count();
    if (!IFits(*out, (uint64_t)indices.Count() * 2))
        return false;
    out->SetCount(at + indices.Count() * 2);
    for (uint32_t index = 0; index < indices.Count(); ++index)
        ByteStoreLe16(out->Data() + at + index * 2, indices[index]);
    return true;
}

// Widens count bytes to u32 words.
bool IAppendWidened(TArray<uint8_t>* out, const uint8_t* values, uint32_t count) {
    for (uint32_t value = 0; value < count; ++value) {
        if (!IAppendLe32(out, values[value]))
            return false;
    }
    return true;
}

} // namespace

bool MdlBloatGeoset(CByteReader* reader, TArray<uint8_t>* bloated, bool forceGroups, float level1Error,
                    float level2Error) {
    ASSERT(reader && bloated);
    MdlStoredGeoset geoset;
    if (!IReadStoredGeoset(reader, &geoset) || !IStoredGeosetConsistent(geoset)) {
        reader->Fail();
        return false;
    }
    uint32_t fileFormat = 0;
    uint32_t stride = 0;
    TArray<uint8_t> vertices;
    if (!IBuildVertices(geoset, forceGroups, &fileFormat, &stride, &vertices))
        return false;
    TArray<uint16_t> level1, level2;
    IReduceLevels(geoset, ModelFvfFromFile(fileFormat), vertices, level1Error, level2Error, &level1, &level2);
    const uint32_t count0 = geoset.indexCount;
    const uint32_t count1 = level1.Count() ? level1.Count() : count0;
    const uint32_t count2 = level2.Count() ? level2.Count() : count1;

    uint8_t head[MDL_GEOSET_HEAD_BYTES];
    ByteStoreLe16(head, (uint16_t)geoset.material);
    ByteStoreLe16(head + 2, (geoset.flags & MDL_GEOSET_HIDE_COARSEST) ? MDL_BLOATED_GEOSET_HIDE_COARSEST : 0);
    ByteStoreLe32(head + 4, count0);
    ByteStoreLe32(head + 8, count1);
    ByteStoreLe32(head + 12, count2);
    ByteStoreLe32(head + 16, geoset.vertexCount);
    ByteStoreLe32(head + 20, fileFormat);
    ByteStoreLe32(head + 24, geoset.groupCount);
    ByteStoreLe32(head + 28, geoset.groupTransformCount);
    ByteStoreLe32(head + 32, geoset.seamCount);
    // Each level's list is written only where its count differs from the
    // level before, which is how the loader tells a shared list.
    return IAppend(bloated, head, sizeof(head)) && IAppend(bloated, geoset.indices, (uint64_t)count0 * 2) &&
           (count1 == count0 || IAppendIndices(bloated, level1)) &&
           (count2 == count1 || IAppendIndices(bloated, level2)) &&
           IAppend(bloated, vertices.Data(), vertices.Count()) &&
           IAppendWidened(bloated, geoset.groupTransformCounts, geoset.groupCount) &&
           IAppendWidened(bloated, geoset.bones, geoset.groupTransformCount) &&
           IAppend(bloated, geoset.seams, (uint64_t)geoset.seamCount * MDL_SEAM_BYTES);
}
