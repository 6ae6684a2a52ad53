// Model files: where the pieces of a model live and how the loader reads
// them.
//
// A model is one chunk container of type 2, or of type 5 when it also carries
// the interface's impostor images, under a numeric file id of the archive.
// The id holds several streams: 0 the stored form (chunks 3000-3010), 2 the
// bloated form the loader reads (chunks 4000-4014), 11 the collision data
// (a type-2 container of chunks 4004, 4007, 4011 and 4012), 1 and 12 the
// impostor images of a type-5 model. A loose file on disk is read as it is
// and must already be in the bloated form.
//
// String-list chunk: u32 count, then count UTF-16 strings, each ending with a
// 0 unit. All numbers of the files are little-endian.
#pragma once

#include "base/services/riff.h"

#include <cstdint>

// Streams of a model file id.
enum : uint32_t {
    MDL_STREAM_STORED = 0,
    MDL_STREAM_UI_IMPOSTOR = 1,
    MDL_STREAM_BLOATED = 2,
    MDL_STREAM_COLLISION = 11,
    MDL_STREAM_UI_IMPOSTOR_2 = 12,
};

// Container types.
enum : uint32_t {
    MDL_RIFF_TYPE_MODEL = 2,
    MDL_RIFF_TYPE_MODEL_UI = 5,
};

// Chunks of the bloated form and of the collision stream.
enum : uint32_t {
    MDL_CHUNK_GEOMETRY = 4000,
    MDL_CHUNK_SKELETON = 4001,
    MDL_CHUNK_UI_IMPOSTOR = 4003,
    MDL_CHUNK_COLLISION_MESHES = 4004,  // collision stream
    MDL_CHUNK_TEXTURE_NAMES = 4005,     // the geometry's texture file names
    MDL_CHUNK_SOUND_NAMES = 4006,       // the skeleton's sound file names
    MDL_CHUNK_COLLISION_EXTENTS = 4007, // collision stream
    MDL_CHUNK_LINEAGE = 4008,           // files whose skeletons this one combines
    MDL_CHUNK_OPAQUE = 4009,            // copied through, never read
    MDL_CHUNK_UI_IMPOSTOR_2 = 4010,
    MDL_CHUNK_COLLISION_PLANES = 4011, // collision stream
    MDL_CHUNK_COLLISION_INFO = 4012,   // collision stream
    MDL_CHUNK_GEOMETRY_NAMES = 4013,   // the geometry's second name list
    MDL_CHUNK_SKELETON_NAMES = 4014,   // the skeleton's third name list
};

// Chunks of the stored form.
enum : uint32_t {
    MDL_STORED_CHUNK_FIRST = 3000,
    MDL_STORED_CHUNK_LAST = 3010,
};

// The geometry chunk's header and the only version read.
constexpr uint32_t MDL_GEOMETRY_HEADER_BYTES = 84;
constexpr uint32_t MDL_GEOMETRY_VERSION = 38;

// Codes of the geometry parse; 0 is success.
enum : uint32_t {
    MDL_GEOMETRY_OK = 0,
    MDL_GEOMETRY_ERROR_HEADER = 3,    // shorter than the header
    MDL_GEOMETRY_ERROR_LEFT_OVER = 4, // bytes past the last section
    MDL_GEOMETRY_ERROR_VERSION = 6,
    MDL_GEOMETRY_ERROR_MATERIALS = 11, // materials, or header counts out of range
    MDL_GEOMETRY_ERROR_GEOSETS = 14,   // geosets and collision meshes
    MDL_GEOMETRY_ERROR_CLOUDS = 15,
    MDL_GEOMETRY_ERROR_CLOTH = 16,
    MDL_GEOMETRY_ERROR_LIGHTS = 20, // lights and their animation
    MDL_GEOMETRY_ERROR_LIGHTNING = 27,
    MDL_GEOMETRY_ERROR_VISIBILITY = 28,
    MDL_GEOMETRY_ERROR_STREAKS = 29,
};

// Reads the string list of chunk id: *count strings and one block (freed
// with MemFree) of *count pointers followed by the strings they point to,
// each with its 0 unit. An absent chunk, one shorter than its count, or one
// whose strings run past its end gives 0 and no block. Bytes after the last
// string are left unread.
void MdlReadStringChunk(HRiff hRiff, uint32_t id, uint32_t* count, char16_t*** strings);

// Converts count times of four bytes each, stored as f32 seconds, in place to
// model time (1/100,000 s as a signed 32-bit word, truncated toward zero).
// Times beyond the word's range take its nearest end; a NaN becomes 0.
void MdlSecondsToTime(uint8_t* values, uint32_t count);
