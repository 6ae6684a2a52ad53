// Model decompression: the stored form of a model file (stream 0, chunks
// 3000-3010) expanded into the bloated form the loader reads (stream 2), the
// collision stream (11) and, for a type-5 file, the interface's impostor
// images (streams 1 and 12).
//
// The stored form comes from file servers: every count, length and index is
// checked against what the chunk holds, in 64-bit arithmetic, before anything
// is read or allocated. A chunk that does not expand is logged with its
// checksum (MdlLogDecompFailure) and left out of the bloated form; the other
// chunks are still written, and the expansion reports the failure.
//
// Variable-length codes, used by the stored skeleton:
//   signed delta of a 16-bit word: byte 0 bit 7 continues, bit 6 is the
//   sign (set: subtract), bits 0-5 the magnitude's bits 0-5; byte 1 bits 0-6
//   the magnitude's bits 6-12, bit 7 continues; byte 2 its bits 13-15 (a
//   value above 7 is refused). The word is the previous one plus or minus
//   the magnitude, modulo 65536.
//   unsigned delta-delta of never-decreasing 32-bit values: each value is
//   predicted from the last two (both 0 at the start) as last + (last -
//   beforeLast), and a correction follows: byte 0 bit 7 continues, bit 6 the
//   sign (set: add), bits 0-5 magnitude bits 0-5; bytes 1-3 seven bits each
//   (6-12, 13-19, 20-26), bit 7 continuing; byte 4 bits 27-31 (32 or more is
//   refused). A value below the last is refused.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/services/riff.h"

#include <cstdint>

// Stored chunks and what they become.
enum : uint32_t {
    MDL_STORED_GEOMETRY = 3000,         // -> 4000
    MDL_STORED_SKELETON = 3001,         // -> 4001, and the collision stream's 4007 and 4012
    MDL_STORED_COLLISION_MESHES = 3002, // -> collision 4004
    MDL_STORED_TEXTURE_NAMES = 3003,    // -> 4005
    MDL_STORED_SOUND_NAMES = 3004,      // -> 4006
    MDL_STORED_ANIM_SOURCES = 3005,     // -> 4008, through the skeleton's expansion
    MDL_STORED_OPAQUE = 3006,           // -> 4009
    MDL_STORED_COLLISION_PLANES = 3007, // -> collision 4011
    MDL_STORED_GEOMETRY_NAMES = 3008,   // -> 4013
    MDL_STORED_SKELETON_NAMES = 3009,   // -> 4014
};

// The largest stored form expanded: what it expands to must stay well within
// the allocator's and the streams' 32-bit sizes.
constexpr uint32_t MDL_STORED_MAX_BYTES = 0x10000000;

// The progress of a two-call expansion (see ModelRebloat).
struct ModelRebloatState;

// Expands the stored form (storedBytes at storedData, a chunk container of
// type 2 or 5) of the file fileId into its bloated, collision and impostor
// streams of archive (null: the default archive), which must be open for
// writing. Without a state the whole job is done in this call. With one
// (*state null on the first call) a type-5 file takes two calls: the first
// writes streams 2 and 11 and keeps *state, the second writes streams 1 and
// 12 and clears *state; a type-2 file finishes in the first. While *state is
// set after a call, whatever it answered, the caller calls again with the
// same archive and data, which must stay valid and unchanged until the state
// ends. False when the container is no model (or larger than
// MDL_STORED_MAX_BYTES), a stream cannot be opened, or a chunk failed (the
// others are still written).
bool ModelRebloat(HArchive archive, FileId fileId, const void* storedData, uint32_t storedBytes,
                  ModelRebloatState** state);

// The pieces of the expansion --------------------------------------------------

// The chunk map from the stored container into the bloated and collision
// containers. modelName (a file-id path, or a loose file's path) names the
// model in the failure lines and anchors its animation sources. False when
// any chunk failed.
bool MdlRebloatRiff(const char16_t modelName[], HRiff stored, HRiff bloated, HRiff collision);

// The stored geometry chunk (data, bytes) appended to bloated as chunk 4000;
// *classFlags gets its class flags word. A chunk of fewer than 5 bytes
// writes nothing, gives flags 0 and succeeds.
bool MdlBloatGeometry(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* bloated, uint32_t* classFlags);

// One stored geoset read from reader and appended to bloated. forceGroups
// gives every vertex its group word; level1Error and level2Error are the
// geometry's reduction errors for the two coarser levels of detail (0: that
// level keeps the full list).
bool MdlBloatGeoset(CByteReader* reader, TArray<uint8_t>* bloated, bool forceGroups, float level1Error,
                    float level2Error);

// Chunk 4003 into stream 1 and chunk 4010 into stream 12 of fileId in
// archive (null: the default archive). False,
// nothing written, without chunk 4003; a missing 4010 only leaves stream 12
// as it was.
bool MdlWriteImpostorStreams(HArchive archive, FileId fileId, HRiff stored);

// One signed delta code read from reader: *out gets previous plus or minus
// its magnitude. False, logged with the byte the code broke at and the
// reader failed, when the code is cut short or its third byte is above 7.
bool ExpandSignedDeltaVLEToWord(CByteReader* reader, uint16_t* out, uint16_t previous);

// count unsigned delta-delta codes read from reader into the values at
// *outCursor, which then moves past them. False (logged, the reader failed,
// the cursor where it was) when a code is cut short, its fifth byte is 32 or
// more, or a value falls below the one before.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** outCursor, CByteReader* reader, uint32_t count);

// Logs that the stored chunk chunkId (storedBytes at storedData) of the model
// did not expand, with flags (the geometry's class flags, the skeleton's
// flags word, else 0) and a checksum of its bytes, and empties bloated so
// that the chunk is left out.
void MdlLogDecompFailure(const char16_t modelName[], uint32_t chunkId, TArray<uint8_t>* bloated,
                         uint32_t storedBytes, const void* storedData, uint32_t flags);

// The checksum the failure line gives of a stored chunk's bytes.
uint32_t MdlDecompChecksum(const void* data, uint32_t bytes);
