// Map locations. Each list sub-chunk is read within its own payload, so a
// count that claims more records than the sub-chunk holds is refused rather
// than read out of the sub-chunks that follow.

#include "engine/map/locations/loc.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "engine/map/services/mapchunk.h"

#include <new>

namespace {

// Loaded and stored locations share one header and a run of tagged lists closed by an end tag, but
// differ in chunk stage and record size. LocLoad parses the loaded form into the lists of a new
// MapLocations and destroys it again if any part is refused. LocBloat turns the stored form into
// the loaded one, widening each record, so its output is input for LocLoad. When it returns false,
// out may already hold part of a block.
constexpr uint32_t HEADER_BYTES = 8;
constexpr uint32_t LOCATION_BYTES = 16;
constexpr uint32_t STORED_LOCATION_BYTES = 11;
// One byte spans a full turn in radians: 64 becomes a quarter turn, about 1.5708.
constexpr float ANGLE_STEP = 6.28318530717959f / 256.0f;
constexpr float VALUE_STEP = 65535.0f / 65536.0f;

bool ReadHeader(CByteReader* reader) {
    if (reader->Remaining() < HEADER_BYTES)
        return false;
    return reader->ReadLe32() == LOC_MAGIC && reader->ReadLe32() == LOC_VERSION;
}

// The reader comes by value and covers one sub-chunk, so bytes left after the records are ignored
// and do not shift the next header.
bool ReadList(CByteReader payload, TArray<Location>* list) {
    if (payload.Remaining() < 2)
        return false;
    const uint32_t count = payload.ReadLe16();
    if (payload.Remaining() < (uint64_t)count * LOCATION_BYTES)
        return false;
    const uint8_t* const records = payload.ReadSpan((uint64_t)count * LOCATION_BYTES);
    // Records are appended, so a tag that occurs twice adds to its list instead of replacing it.
    const uint32_t first = list->Count();
    list->SetCount(first + count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* const record = records + (size_t)i * LOCATION_BYTES;
        Location& location = (*list)[first + i];
        location.x = ByteLoadLeF32(record);
        location.y = ByteLoadLeF32(record + 4);
        location.angle = ByteLoadLeF32(record + 8);
        location.value = ByteLoadLeF32(record + 12);
    }
    // The storage is the map's for its whole life: no room is kept spare.
    list->SetAllocCount(list->Count(), list->Count());
    return true;
}

bool ReadBlock(CByteReader* reader, MapLocations* locations) {
    if (!ReadHeader(reader))
        return false;
    for (;;) {
        uint32_t tag;
        uint32_t length;
        if (!MapChunkReadHeader(MAP_STAGE_BLOAT, reader, &tag, &length))
            return false;
        if (tag == MAP_CHUNK_TAG_END)
            return true;
        // The tag is tested first because it indexes the lists.
        if (tag >= LOC_LISTS || !ReadList(reader->ReadSub(length), &locations->lists[tag]))
            return false;
    }
}

// Stored lists carry no length, so this works on the caller's reader and must consume exactly the
// count and its records to leave it at the next tag.
bool BloatList(CByteReader* reader, TArray<uint8_t>* out) {
    if (reader->Remaining() < 2)
        return false;
    const uint32_t count = reader->ReadLe16();
    if (reader->Remaining() < (uint64_t)count * STORED_LOCATION_BYTES)
        return false;
    uint8_t countBytes[2];
    ByteStoreLe16(countBytes, (uint16_t)count);
    out->AddRange(countBytes, sizeof(countBytes));
    const uint32_t first = out->Count();
    out->SetCount(first + count * LOCATION_BYTES);
    // Taken only after SetCount, which may move the storage.
    uint8_t* at = out->Data() + first;
    for (uint32_t i = 0; i < count; ++i, at += LOCATION_BYTES) {
        const uint8_t* const record = reader->ReadSpan(STORED_LOCATION_BYTES);
        // Coordinates are copied as raw bits, so no float conversion can alter them.
        ByteStoreLe32(at, ByteLoadLe32(record));         // x
        ByteStoreLe32(at + 4, ByteLoadLe32(record + 4)); // y
        ByteStoreLeF32(at + 8, (float)record[8] * ANGLE_STEP);
        // A stored 32768 becomes 32767.5.
        ByteStoreLeF32(at + 12, (float)ByteLoadLe16(record + 9) * VALUE_STEP);
    }
    return true;
}

} // namespace

MapLocations* LocCreate() {
    return new (MEM_ALLOC_ZERO(sizeof(MapLocations))) MapLocations();
}

MapLocations* LocLoad(uint32_t bytes, const void* data) {
    CByteReader reader(data, bytes);
    MapLocations* const locations = LocCreate();
    if (ReadBlock(&reader, locations))
        return locations;
    LocDestroy(locations);
    return nullptr;
}

void LocDestroy(MapLocations* locations) {
    ASSERT(locations);
    // The object was built by placement new, so its destructor runs by hand before the memory is
    // freed.
    locations->~MapLocations();
    MemFree(locations);
}

bool LocBloat(uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    ASSERT(out);
    CByteReader reader(data, bytes);
    if (!ReadHeader(&reader))
        return false;
    out->AddRange(reader.Data(), HEADER_BYTES);
    for (;;) {
        uint32_t tag;
        if (!MapChunkReadHeader(MAP_STAGE_STRIP, &reader, &tag, nullptr))
            return false;
        // The end tag passes, as it must be written out too for ReadBlock to stop at.
        if (tag != MAP_CHUNK_TAG_END && tag >= LOC_LISTS)
            return false;
        uint32_t position;
        // The length is zero until BloatList has written the payload and the patch below can fill
        // it in; two records make 2 + 2 * 16 = 34 bytes.
        MapChunkWrite(MAP_STAGE_BLOAT, tag, 0, &position, out);
        if (tag == MAP_CHUNK_TAG_END)
            return true;
        if (!BloatList(&reader, out))
            return false;
        MapChunkPatchLength(MAP_STAGE_BLOAT, position, out);
    }
}
