// The chunk container: a small tagged-chunk format for maps, models,
// terrain texture tiles, sound data and saved mission-map states.
//
// Layout (little-endian, no padding): the signature "ffbq", a type byte 1-8,
// then chunks back to back to the end, each {u32 id, u32 bytes, data}. Ids
// are the users' choice; a chunk of zero bytes is never written.
//
// A container opens from a memory image for reading (and, with
// RIFF_CREATE_WRITE, for replacing chunks), or is created empty for writing,
// and is saved by appending it to a byte array. Reading takes chunks in place
// from the image: nothing is copied per chunk. An image is outside data: a
// header that does not name a container fails the open, a chunk that does
// not fit ends the chunks, and a later chunk of an id already read replaces
// the earlier one's data.
//
// A chunk is idle, read-locked by any number of readers, or write-locked by
// one writer between RiffBeginChunk and RiffEndChunk; reading a chunk being
// written and writing a chunk being read are fatal. One thread at a time.
//
//     HRiff riff = RiffCreate(type);
//     TArray<uint8_t>* data = RiffBeginChunk(riff, id);
//     data->AddRange(bytes, count);
//     RiffEndChunk(riff, id);
//     RiffSave(riff, &file);
//     RiffClose(riff);
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

#include <cstddef>
#include <cstdint>

HANDLE_DECLARE(HRiff);

// "ffbq" read as a little-endian u32.
constexpr uint32_t RIFF_SIGNATURE = 0x71626666;
// Signature and type byte.
constexpr uint32_t RIFF_HEADER_BYTES = 5;

// Types name the container's kind for its users: 1 and 3 map data, 2 and 5
// model data, 4 a saved mission-map state, 7 a terrain texture tile, 8 sound.
enum : uint32_t {
    RIFF_TYPE_INVALID = 0,
    RIFF_TYPES = 9,
};

enum : uint32_t {
    RIFF_OPEN_IN_PLACE = 1, // RiffOpen uses the caller's image, which must outlive the container
    RIFF_CREATE_WRITE = 2,  // chunks may be written and replaced
    RIFF_CREATE_APPEND = 4, // chunks may be written; an existing chunk may not be replaced
};

// The type of an image: RIFF_TYPE_INVALID unless it holds at least the
// header, the signature and a type 1-8.
uint32_t RiffGetType(size_t bytes, const void* data);

// Opens an image (copied unless RIFF_OPEN_IN_PLACE); null, logged, when it
// is empty or its header names no container.
HRiff RiffOpen(uint32_t flags, size_t dataBytes, const void* data);

// An empty container of type 1-8 for writing.
HRiff RiffCreate(uint32_t type);

void RiffClose(HRiff hRiff);

// The chunk's data and size, taking a read lock; null with *bytes 0 when the
// chunk is absent or empty (no lock then).
const void* RiffLockChunk(HRiff hRiff, uint32_t id, uint32_t* bytes);
void RiffUnlockChunk(HRiff hRiff, uint32_t id);

// Starts writing the chunk id and returns the array to append its data to;
// an existing chunk's data is replaced and it keeps its place. The array
// stays the container's.
TArray<uint8_t>* RiffBeginChunk(HRiff hRiff, uint32_t id);
// Ends the write: the chunk's data is what the array holds.
void RiffEndChunk(HRiff hRiff, uint32_t id);

// Appends the whole container to array: header, then every chunk with data
// in order of first appearance. The container is not changed.
void RiffSave(HRiff hRiff, TArray<uint8_t>* array);
