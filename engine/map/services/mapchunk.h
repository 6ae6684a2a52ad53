// The sub-chunk codec of map component blocks.
//
// A component block is the component's own magic (and version) followed by
// tagged sub-chunks and closed by tag MAP_CHUNK_TAG_END. The same block is
// kept in three stages: the raw and bloated stages give every sub-chunk a
// 5-byte header {u8 tag, u32 payload bytes} (the long form); the stripped
// stage, the compact stored form, gives it the tag byte alone (the short
// form) and leaves the payload's size to the component's own format. Every
// stage value other than raw and bloated is read and written as the short
// form.
//
// Cursor rules, which callers lean on: a header that does not fit before the
// end leaves the cursor where it was; a header that fits is consumed even
// when its tag is not the expected one or its payload runs past the end, so
// a caller that wants to try another tag restores the cursor itself. A
// skipped payload that runs past the end leaves the cursor failed at the end.
// Running out of data is never an error of the codec: the component decides.
//
// Writing appends to a byte array; a length field is remembered by its index
// in the array, which survives the array's growth, and patched once the
// payload is written.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"

#include <cstdint>

enum : uint32_t {
    MAP_STAGE_RAW = 0,
    MAP_STAGE_STRIP = 1, // the stored form
    MAP_STAGE_BLOAT = 2, // the client form
    MAP_STAGES = 3,
};

constexpr uint32_t MAP_CHUNK_TAG_END = 255;
constexpr uint32_t MAP_CHUNK_LONG_HEADER_BYTES = 5;

// The stage's name in messages: "Raw", "Stripped", "Bloated".
const char16_t* MapStageGetText(uint32_t stage);

// Whether the next header carries tag and, in the long form, its payload
// lies inside the bytes left; the cursor is then at the payload. length must
// be null in the short form.
bool MapChunkRead(uint32_t stage, CByteReader* cursor, uint32_t tag, uint32_t* length);

// Whether a header was read, whatever its tag; in the long form also whether
// its payload lies inside the bytes left.
bool MapChunkReadHeader(uint32_t stage, CByteReader* cursor, uint32_t* tag, uint32_t* length);

// Skips a whole long-form sub-chunk; whether its payload lay inside the bytes.
bool MapChunkSkip(uint32_t stage, CByteReader* cursor);

// Appends a header. In the long form length is written and, when asked, the
// index of the length field is returned in lengthPosition for
// MapChunkPatchLength.
void MapChunkWrite(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthPosition,
                   TArray<uint8_t>* bytes);

// Sets the length field at lengthPosition to the bytes appended after it.
void MapChunkPatchLength(uint32_t stage, uint32_t lengthPosition, TArray<uint8_t>* bytes);
