// The sub-chunk codec. Lengths from the bytes are compared with what is left
// of the cursor, never added to a position, so no length can wrap a bound.

#include "engine/map/services/mapchunk.h"

#include "base/os/core/err.h"

namespace {

// MapChunkRead, MapChunkReadHeader and MapChunkWrite all pick their layout through this one test,
// so a stage value is written in the same form as it is read.
bool IsLongForm(uint32_t stage) {
    return stage == MAP_STAGE_RAW || stage == MAP_STAGE_BLOAT;
}

// Consumes a long-form header when one fits; the cursor stays where it was
// otherwise.
bool ReadLongHeader(CByteReader* cursor, uint32_t* tag, uint32_t* length) {
    // Tested before either field is read, so a cut-off header is never half consumed: with 4 bytes
    // left neither output is set.
    if (cursor->Remaining() < MAP_CHUNK_LONG_HEADER_BYTES)
        return false;
    *tag = cursor->ReadU8();
    *length = cursor->ReadLe32();
    return true;
}

// The returned pointer goes straight into the array's storage, so use it before anything else is
// appended.
uint8_t* Append(TArray<uint8_t>* bytes, uint32_t count) {
    const uint32_t first = bytes->Count();
    bytes->Resize(first + count, first + count);
    return bytes->Data() + first;
}

} // namespace

const char16_t* MapStageGetText(uint32_t stage) {
    switch (stage) {
    case MAP_STAGE_RAW:
        return u"Raw";
    case MAP_STAGE_STRIP:
        return u"Stripped";
    case MAP_STAGE_BLOAT:
        return u"Bloated";
    default:
        ASSERT_SWITCH_DEFAULT(stage);
    }
}

bool MapChunkRead(uint32_t stage, CByteReader* cursor, uint32_t tag, uint32_t* length) {
    // The comparison below is on one byte: without this bound a tag of 259 would be cut to 3 and
    // match it.
    ASSERT(tag < 256);
    ASSERT(cursor);
    if (!IsLongForm(stage)) {
        ASSERTMSG(!length, "bytes == NULL");
        if (cursor->Remaining() < 1)
            return false;
        return cursor->ReadU8() == (uint8_t)tag;
    }
    uint32_t found;
    uint32_t payload;
    if (!ReadLongHeader(cursor, &found, &payload) || found != tag)
        return false;
    // Stored before the bound check, so a false result can still leave a length here: a header
    // that claims 3 bytes with 2 left stores 3 and fails. A wrong tag returns earlier and stores
    // nothing.
    if (length)
        *length = payload;
    return cursor->Remaining() >= payload;
}

bool MapChunkReadHeader(uint32_t stage, CByteReader* cursor, uint32_t* tag, uint32_t* length) {
    ASSERT(cursor);
    ASSERT(tag);
    if (!IsLongForm(stage)) {
        if (cursor->Remaining() < 1)
            return false;
        *tag = cursor->ReadU8();
        return true;
    }
    uint32_t payload;
    if (!ReadLongHeader(cursor, tag, &payload))
        return false;
    if (length)
        *length = payload;
    return cursor->Remaining() >= payload;
}

bool MapChunkSkip(uint32_t stage, CByteReader* cursor) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(cursor);
    uint32_t tag;
    uint32_t payload;
    if (!ReadLongHeader(cursor, &tag, &payload))
        return false;
    if (cursor->Remaining() >= payload)
        return cursor->Skip(payload);
    // The reader cannot stand past its end: it stops there, failed.
    cursor->Seek(cursor->Size());
    cursor->Fail();
    return false;
}

void MapChunkWrite(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthPosition,
                   TArray<uint8_t>* bytes) {
    ASSERT(tag < 256);
    ASSERT(bytes);
    if (!IsLongForm(stage)) {
        *Append(bytes, 1) = (uint8_t)tag;
        return;
    }
    // Taken before the header is appended, so one more than the count is the index just past the
    // tag byte. With 1 byte in the array the field is at 2.
    if (lengthPosition)
        *lengthPosition = bytes->Count() + 1;
    uint8_t* const header = Append(bytes, MAP_CHUNK_LONG_HEADER_BYTES);
    header[0] = (uint8_t)tag;
    ByteStoreLe32(header + 1, length);
}

void MapChunkPatchLength(uint32_t stage, uint32_t lengthPosition, TArray<uint8_t>* bytes) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(bytes);
    ASSERT((uint64_t)lengthPosition + 4 <= bytes->Count());
    // Everything after the 4-byte field counts as payload, so patch before the next header is
    // appended. A field at 2 in an array of 9 bytes gets 9 - 2 - 4 = 3.
    ByteStoreLe32(bytes->Data() + lengthPosition, bytes->Count() - lengthPosition - 4);
}
