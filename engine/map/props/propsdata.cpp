// The props block: the bloat from the stored form and the reading of the
// loaded form. The block comes with the map file from the archive, which
// file servers patch: every count and record is checked against the bytes
// before it is used, and a refused block leaves nothing behind.

#include "engine/map/props/propsint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/services/mapchunk.h"

#include <cmath>

namespace {

// BloatBlock writes the loaded block in ascending tag order and ReadBlock asks for the tags in
// that same order, one after the other. A new chunk therefore needs its place in both functions,
// not just a value here.
enum : uint32_t {
    TAG_PROPS = 0,
    TAG_COLLISION = 1,
    TAG_PLANE_OWNERS = 2,
    TAG_PORTALS = 3,
    TAG_IDS = 4,
    TAG_TEXTURES = 6,
};

// The u32 magic and the u8 version.
constexpr uint32_t HEADER_BYTES = 5;
// Two 16-bit fields: an id or texture pair, or one stored footprint offset {dx, dy}.
constexpr uint32_t PAIR_BYTES = 4;
// Two f32: a loaded footprint point or a portal point.
constexpr uint32_t POINT_BYTES = 8;

// A 256th of a turn, taken in single precision as the stored angles always
// were: the bloated vectors feed the path data's checksum.
constexpr float ANGLE_STEP = 6.28318530717959f / 256.0f;
// Code 0 gives 1/128, not 0, so an unpacked scale is always positive. Code 127 gives about 0.9961,
// code 128 gives 1.00390625 and code 255 about 1.9922; no code gives exactly 1.
constexpr float SCALE_BASE = 1.0f / 128.0f;
constexpr float SCALE_STEP = 1.9921875f / 256.0f;

void Put8(TArray<uint8_t>* out, uint8_t value) {
    out->Add(value);
}

// The multi-byte writers go through a small byte buffer, so the block is little-endian on any host
// and needs no alignment.
void Put16(TArray<uint8_t>* out, uint16_t value) {
    uint8_t bytes[2];
    ByteStoreLe16(bytes, value);
    out->AddRange(bytes, sizeof(bytes));
}

void Put32(TArray<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, value);
    out->AddRange(bytes, sizeof(bytes));
}

void PutF32(TArray<uint8_t>* out, float value) {
    uint8_t bytes[4];
    ByteStoreLeF32(bytes, value);
    out->AddRange(bytes, sizeof(bytes));
}

void PutVec(TArray<uint8_t>* out, const Coord3f& v) {
    PutF32(out, v.x);
    PutF32(out, v.y);
    PutF32(out, v.z);
}

// Does not check for the end of the data: the callers test Failed() after the whole record. The
// separate statements fix the order x, y, z, which is the order PutVec writes.
Coord3f ReadVec(CByteReader* reader) {
    Coord3f v;
    v.x = reader->ReadLeF32();
    v.y = reader->ReadLeF32();
    v.z = reader->ReadLeF32();
    return v;
}

// Returns false so that a caller can log and leave in one statement.
bool Refuse(const char16_t what[]) {
    LogPrint(2, u"Props: %s", what);
    return false;
}

// Serves both forms. The size is tested first, so the two reads below cannot run out of bytes. The
// magic is judged before the version, because a version byte means nothing in a block of another
// kind.
bool ReadHeader(CByteReader* reader) {
    if (reader->Remaining() < HEADER_BYTES)
        return Refuse(u"block too short");
    const uint32_t magic = reader->ReadLe32();
    const uint8_t version = reader->ReadU8();
    if (magic != PROPS_MAGIC)
        return Refuse(u"wrong magic");
    if (version != PROPS_VERSION && version != PROPS_VERSION_NEWER) {
        LogPrint(2, u"Props: version %u not read", version);
        return false;
    }
    return true;
}

// The payload of a chunk: in the loaded form it must lie inside the block,
// and is then read field by field from a reader bounded by it.
bool ReadChunk(uint32_t stage, CByteReader* reader, uint32_t tag, CByteReader* payload) {
    // The stored form gives no chunk length, so the payload is a copy of the reader that stands
    // behind the chunk's tag and is bounded only by the end of the block. Whoever parses it must
    // consume exactly the chunk's bytes, or the next tag is looked for in the wrong place.
    if (stage != MAP_STAGE_BLOAT) {
        if (!MapChunkRead(stage, reader, tag, nullptr))
            return false;
        *payload = *reader;
        return true;
    }
    // Here the length moves the outer reader past the whole payload, so the next chunk is found
    // even when the parser leaves part of this one unread.
    uint32_t length = 0;
    if (!MapChunkRead(stage, reader, tag, &length))
        return false;
    *payload = reader->ReadSub(length);
    // Catches a length that reaches past the end of the block.
    return !payload->Failed();
}

// Whether the optional texture chunk follows; when it does not, nothing is
// consumed.
bool TextureChunkFollows(uint32_t stage, CByteReader* reader, CByteReader* payload) {
    // The attempt may already have consumed bytes when it fails. Putting the copy back lets the
    // caller try the end chunk at the same position.
    const CByteReader saved = *reader;
    if (ReadChunk(stage, reader, TAG_TEXTURES, payload))
        return true;
    *reader = saved;
    return false;
}

// The stored form's angles and scale code as vectors and a factor.
void Unpack(uint8_t a, uint8_t b, uint8_t c, uint8_t code, PropsRecord* record) {
    // With A, B and C all 0, forward is {0, 1, 0} and up is {0, 0, -1}. With C = 64, a quarter
    // turn, forward becomes about {1, 0, 0} and up is unchanged.
    const float ax = (float)a * ANGLE_STEP;
    const float ay = (float)b * ANGLE_STEP;
    const float az = (float)c * ANGLE_STEP;
    const float sx = sinf(ax), cx = cosf(ax);
    const float sy = sinf(ay), cy = cosf(ay);
    const float sz = sinf(az), cz = cosf(az);
    // Both vectors have unit length and are perpendicular, up to rounding. C does not enter up: it
    // turns the heading before the tilt by A and B. Regrouping these terms can change the last
    // bits of the results, and with them the collision points.
    record->forward = {sz * cy - cz * sx * sy, cz * cx, -sz * sy - cz * sx * cy};
    record->up = {-sy * cx, -sx, -cy * cx};
    record->scale = SCALE_BASE + (float)code * SCALE_STEP;
}

// Consumes the props from the shared reader and leaves it on the tag of the next chunk. The radius
// of the records stays 0 here; the collision build fills it in from the model file.
bool ReadStoredProps(CByteReader* reader, TArray<PropsRecord>* records, TArray<Coord2f>* footprints) {
    const uint16_t count = reader->ReadLe16();
    if (reader->Failed())
        return Refuse(u"props chunk too short");
    records->Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        PropsRecord record = {};
        record.nameIndex = reader->ReadLe16();
        record.position = ReadVec(reader);
        const uint8_t a = reader->ReadU8();
        const uint8_t b = reader->ReadU8();
        const uint8_t c = reader->ReadU8();
        const uint8_t code = reader->ReadU8();
        record.flags = reader->ReadU8();
        record.footprintCount = reader->ReadU8();
        // One check after this covers the fixed fields as well as the span, and it has to come
        // before offsets is used.
        const uint8_t* const offsets = reader->ReadSpan((uint64_t)record.footprintCount * PAIR_BYTES);
        if (reader->Failed()) {
            LogPrint(2, u"Props: prop %u runs past the block", i);
            return false;
        }
        Unpack(a, b, c, code, &record);
        // An index rather than a pointer, because footprints is shared by the props and may move
        // its storage as it grows.
        record.firstFootprint = footprints->Count();
        for (uint32_t k = 0; k < record.footprintCount; ++k) {
            // The cast through int16_t restores the sign: the bytes FE FF load as 65534 and become
            // -2, so a prop at x = 100 gets a point at x = 98.
            const int16_t dx = (int16_t)ByteLoadLe16(offsets + k * PAIR_BYTES);
            const int16_t dy = (int16_t)ByteLoadLe16(offsets + k * PAIR_BYTES + 2);
            footprints->Add({record.position.x + (float)dx, record.position.y + (float)dy});
        }
        records->Add(record);
    }
    return true;
}

// The fixed part must add up to PROPS_RECORD_BYTES (2 + 12 + 12 + 12 + 4 + 4 + 1 + 1 = 48), with
// up before forward, as ReadLoadedProps expects. The count fits 16 bits because ReadStoredProps
// took it from a u16.
void WriteProps(const TArray<PropsRecord>& records, const TArray<Coord2f>& footprints, TArray<uint8_t>* out) {
    Put16(out, (uint16_t)records.Count());
    for (const PropsRecord& record : records) {
        Put16(out, record.nameIndex);
        PutVec(out, record.position);
        PutVec(out, record.up);
        PutVec(out, record.forward);
        PutF32(out, record.scale);
        PutF32(out, record.radius);
        Put8(out, record.flags);
        Put8(out, record.footprintCount);
        for (uint32_t k = 0; k < record.footprintCount; ++k) {
            PutF32(out, footprints[record.firstFootprint + k].x);
            PutF32(out, footprints[record.firstFootprint + k].y);
        }
    }
}

// The three chunks are written even when their arrays are empty, since ReadPathData refuses a
// block that lacks one.
void WritePathData(const PropsPathData& path, TArray<uint8_t>* out) {
    uint32_t length;
    // The length is not known yet, so 0 is written and patched once the payload is complete. The
    // variable is reused for the next chunk, so each patch must come before the next
    // MapChunkWrite.
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_COLLISION, 0, &length, out);
    Put32(out, path.points.Count());
    for (const PropsCollisionPoint& point : path.points) {
        // Field by field, 24 bytes a point (12 + 4 + 4 + 2 + 2), in the order the lambda in
        // ReadPathData reads them.
        PutF32(out, point.x);
        PutF32(out, point.y);
        PutF32(out, point.z);
        Put32(out, point.plane);
        Put32(out, point.flags);
        Put16(out, point.portal);
        Put16(out, point.farPlane);
    }
    MapChunkPatchLength(MAP_STAGE_BLOAT, length, out);
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_PLANE_OWNERS, 0, &length, out);
    Put32(out, path.planeOwners.Count());
    for (const uint16_t owner : path.planeOwners)
        Put16(out, owner);
    MapChunkPatchLength(MAP_STAGE_BLOAT, length, out);
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_PORTALS, 0, &length, out);
    Put32(out, path.portalPoints.Count());
    for (const Coord2f& point : path.portalPoints) {
        PutF32(out, point.x);
        PutF32(out, point.y);
    }
    MapChunkPatchLength(MAP_STAGE_BLOAT, length, out);
}

// Copies a pair list {u16 n, n pairs} into a loaded chunk of tag.
bool CopyPairs(CByteReader* reader, uint32_t tag, bool leadingZero, TArray<uint8_t>* out) {
    if (leadingZero && reader->ReadU8() != 0)
        return Refuse(u"texture chunk does not start with 0");
    const uint16_t count = reader->ReadLe16();
    // The reader ends right behind the last pair, which in the stored form is where the next tag
    // stands.
    const uint8_t* const pairs = reader->ReadSpan((uint64_t)count * PAIR_BYTES);
    if (reader->Failed())
        return Refuse(u"pairs run past the block");
    uint32_t length;
    // Output starts only after the whole list has been found inside the block. The pairs have the
    // same layout in both forms, so they are copied as raw bytes and their indexes are not looked
    // at until the import.
    MapChunkWrite(MAP_STAGE_BLOAT, tag, 0, &length, out);
    if (leadingZero)
        Put8(out, 0);
    Put16(out, count);
    out->AddRange(pairs, count * PAIR_BYTES);
    MapChunkPatchLength(MAP_STAGE_BLOAT, length, out);
    return true;
}

// Adds props to the component while it reads, so a refusal can leave it partly filled; PropsImport
// then destroys it.
bool ReadLoadedProps(CByteReader* reader, const PropsNames& names, MapProps* props) {
    const uint16_t count = reader->ReadLe16();
    if (reader->Failed())
        return Refuse(u"props chunk too short");
    if (count && !names.Count())
        return Refuse(u"props without model names");
    // Reused from prop to prop and holding one prop's points at a time, which is why
    // firstFootprint stays 0 in this form.
    TArray<Coord2f> footprint;
    for (uint32_t i = 0; i < count; ++i) {
        PropsRecord record = {};
        record.nameIndex = reader->ReadLe16();
        record.position = ReadVec(reader);
        record.up = ReadVec(reader);
        record.forward = ReadVec(reader);
        record.scale = reader->ReadLeF32();
        record.radius = reader->ReadLeF32();
        record.flags = reader->ReadU8();
        record.footprintCount = reader->ReadU8();
        if (reader->Failed()) {
            LogPrint(2, u"Props: prop %u runs past the block", i);
            return false;
        }
        // Must precede names.Get below, which is given this index.
        if (record.nameIndex >= names.Count()) {
            LogPrint(2, u"Props: prop %u names model %u of %u", i, record.nameIndex, names.Count());
            return false;
        }
        const uint8_t* const points = reader->ReadSpan((uint64_t)record.footprintCount * POINT_BYTES);
        if (reader->Failed()) {
            LogPrint(2, u"Props: footprint of prop %u runs past the block", i);
            return false;
        }
        footprint.Clear();
        for (uint32_t k = 0; k < record.footprintCount; ++k)
            footprint.Add(
                {ByteLoadLeF32(points + k * POINT_BYTES), ByteLoadLeF32(points + k * POINT_BYTES + 4)});
        IPropsAdd(props, record, names.Get(record.nameIndex), footprint.Data());
    }
    return true;
}

// Reads {u32 n, n records} of a path data chunk; kept only when asked for.
template <class T, class ReadOne>
bool ReadPathArray(CByteReader* reader, uint32_t recordBytes, bool keep, TArray<T>* out, ReadOne readOne) {
    // The size is computed in 64 bits: a count of 0x20000000 with 8-byte records would wrap to 0
    // in 32 bits and pass the check. Because the check precedes Reserve, a false count cannot ask
    // for more records than the block has bytes for. readOne must consume exactly recordBytes per
    // call.
    const uint32_t count = reader->ReadLe32();
    CByteReader records = reader->ReadSub((uint64_t)count * recordBytes);
    if (reader->Failed())
        return Refuse(u"path data runs past the block");
    // Unwanted data has still been checked against the chunk's size, so a block is refused for it
    // either way.
    if (!keep)
        return true;
    out->Reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        readOne(&records, out);
    return true;
}

// payload is replaced for each of the three chunks, while reader moves on from one to the next.
// The chunks are required even when keep is false.
bool ReadPathData(CByteReader* reader, bool keep, PropsPathData* path) {
    CByteReader payload;
    if (!ReadChunk(MAP_STAGE_BLOAT, reader, TAG_COLLISION, &payload))
        return Refuse(u"collision chunk missing");
    const bool points = ReadPathArray(&payload, PROPS_COLLISION_POINT_BYTES, keep, &path->points,
                                      [](CByteReader* r, TArray<PropsCollisionPoint>* out) {
                                          PropsCollisionPoint point;
                                          point.x = r->ReadLeF32();
                                          point.y = r->ReadLeF32();
                                          point.z = r->ReadLeF32();
                                          point.plane = r->ReadLe32();
                                          point.flags = r->ReadLe32();
                                          point.portal = r->ReadLe16();
                                          point.farPlane = r->ReadLe16();
                                          out->Add(point);
                                      });
    if (!points)
        return false;
    if (!ReadChunk(MAP_STAGE_BLOAT, reader, TAG_PLANE_OWNERS, &payload))
        return Refuse(u"plane owner chunk missing");
    if (!ReadPathArray(&payload, 2, keep, &path->planeOwners,
                       [](CByteReader* r, TArray<uint16_t>* out) { out->Add(r->ReadLe16()); }))
        return false;
    if (!ReadChunk(MAP_STAGE_BLOAT, reader, TAG_PORTALS, &payload))
        return Refuse(u"portal chunk missing");
    return ReadPathArray(&payload, POINT_BYTES, keep, &path->portalPoints,
                         [](CByteReader* r, TArray<Coord2f>* out) {
                             // x is read in its own statement so that it is certain to come before
                             // y.
                             const float x = r->ReadLeF32();
                             out->Add({x, r->ReadLeF32()});
                         });
}

// Needs the props loaded first, because the second half of each pair is a prop index. A pair that
// IPropsAddId refuses fails the import.
bool ReadIds(CByteReader* reader, MapProps* props) {
    const uint16_t count = reader->ReadLe16();
    const uint8_t* const pairs = reader->ReadSpan((uint64_t)count * PAIR_BYTES);
    if (reader->Failed())
        return Refuse(u"ids run past the block");
    for (uint32_t i = 0; i < count; ++i) {
        if (!IPropsAddId(props, ByteLoadLe16(pairs + i * PAIR_BYTES),
                         ByteLoadLe16(pairs + i * PAIR_BYTES + 2)))
            return false;
    }
    return true;
}

bool ReadTextures(CByteReader* reader, const PropsNames& names, MapProps* props) {
    // The Failed() test refuses an empty payload, whatever value the failed read returned.
    if (reader->ReadU8() != 0 || reader->Failed())
        return Refuse(u"texture chunk does not start with 0");
    const uint16_t count = reader->ReadLe16();
    const uint8_t* const pairs = reader->ReadSpan((uint64_t)count * PAIR_BYTES);
    if (reader->Failed())
        return Refuse(u"texture names run past the block");
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t propIndex = ByteLoadLe16(pairs + i * PAIR_BYTES);
        const uint16_t nameIndex = ByteLoadLe16(pairs + i * PAIR_BYTES + 2);
        // Unlike a model name index, a texture name index out of range is not refused here: with
        // 10 names, index 10 is passed on as null.
        const char16_t* const name = nameIndex < names.Count() ? names.Get(nameIndex) : nullptr;
        if (!IPropsSetTextureName(props, propIndex, name))
            return false;
    }
    return true;
}

// Reads the loaded form only, hence MAP_STAGE_BLOAT throughout. The props come first because ids
// and textures refer to them by index. Reading stops at the end chunk, and bytes behind it are not
// looked at.
bool ReadBlock(uint32_t bytes, const void* data, const PropsNames& names, bool wantPathData,
               MapProps* props) {
    CByteReader reader(data, bytes);
    if (!ReadHeader(&reader))
        return false;
    CByteReader payload;
    if (!ReadChunk(MAP_STAGE_BLOAT, &reader, TAG_PROPS, &payload))
        return Refuse(u"props chunk missing");
    if (!ReadLoadedProps(&payload, names, props))
        return false;
    if (!ReadPathData(&reader, wantPathData, &props->path))
        return false;
    if (!ReadChunk(MAP_STAGE_BLOAT, &reader, TAG_IDS, &payload))
        return Refuse(u"id chunk missing");
    if (!ReadIds(&payload, props))
        return false;
    // A missing texture chunk is accepted, but one that is present and malformed refuses the
    // block.
    if (TextureChunkFollows(MAP_STAGE_BLOAT, &reader, &payload) && !ReadTextures(&payload, names, props))
        return false;
    if (!ReadChunk(MAP_STAGE_BLOAT, &reader, MAP_CHUNK_TAG_END, &payload))
        return Refuse(u"end chunk missing");
    return true;
}

// Reads with MAP_STAGE_STRIP and writes with MAP_STAGE_BLOAT. Output is written before the rest of
// the input has been checked, so out must be a buffer the caller can throw away.
bool BloatBlock(uint32_t bytes, const void* data, const PropsNames& names, MapProgress* progress,
                TArray<uint8_t>* out) {
    CByteReader reader(data, bytes);
    if (!ReadHeader(&reader))
        return false;
    Put32(out, PROPS_MAGIC);
    // Always the older version, even for a stored block of version 18.
    Put8(out, PROPS_VERSION);
    if (!MapChunkRead(MAP_STAGE_STRIP, &reader, TAG_PROPS, nullptr))
        return Refuse(u"props chunk missing");
    TArray<PropsRecord> records(64);
    TArray<Coord2f> footprints(64);
    if (!ReadStoredProps(&reader, &records, &footprints))
        return false;
    PropsPathData path;
    // Must run before WriteProps: besides the path data, it sets the radius of the records written
    // there.
    if (!IPropsBuildCollision(&records, footprints, names, progress, &path))
        return false;
    uint32_t length;
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_PROPS, 0, &length, out);
    WriteProps(records, footprints, out);
    MapChunkPatchLength(MAP_STAGE_BLOAT, length, out);
    WritePathData(path, out);
    if (!MapChunkRead(MAP_STAGE_STRIP, &reader, TAG_IDS, nullptr))
        return Refuse(u"id chunk missing");
    if (!CopyPairs(&reader, TAG_IDS, false, out))
        return false;
    CByteReader textures;
    if (TextureChunkFollows(MAP_STAGE_STRIP, &reader, &textures)) {
        // The payload reader stands behind the texture tag. CopyPairs has to advance the main
        // reader itself, so that the end tag is looked for behind the pairs.
        reader = textures;
        if (!CopyPairs(&reader, TAG_TEXTURES, true, out))
            return false;
    }
    if (!MapChunkRead(MAP_STAGE_STRIP, &reader, MAP_CHUNK_TAG_END, nullptr))
        return Refuse(u"end chunk missing");
    // The end chunk has no payload, so there is no length to patch and null is passed for its
    // position.
    MapChunkWrite(MAP_STAGE_BLOAT, MAP_CHUNK_TAG_END, 0, nullptr, out);
    return true;
}

} // namespace

// The block is built in a local array and appended only once it is complete, so out keeps its
// former contents on failure.
bool PropsBloat(uint32_t bytes, const void* data, const char16_t* names, MapProgress* progress,
                TArray<uint8_t>* out) {
    ASSERT(out);
    // The index holds offsets into names and the pointer itself, not a copy, so names must stay
    // valid during the call.
    PropsNames index;
    IPropsIndexNames(names, &index);
    TArray<uint8_t> block(1024);
    if (!BloatBlock(bytes, data, index, progress, &block)) {
        LogPrint(2, u"Props: failed to bloat the block");
        return false;
    }
    out->AddRange(block.Data(), block.Count());
    return true;
}

// The component is created first and filled in place. On a refusal PropsDestroy takes it down with
// whatever props, ids and path data had been added by then.
MapProps* PropsImport(const PropsRect& mapRect, uint32_t bytes, const void* data, const char16_t* names,
                      bool wantPathData) {
    PropsNames index;
    IPropsIndexNames(names, &index);
    MapProps* const props = PropsCreate(mapRect);
    if (!ReadBlock(bytes, data, index, wantPathData, props)) {
        LogPrint(2, u"Props: failed to import the block");
        PropsDestroy(props);
        return nullptr;
    }
    return props;
}
