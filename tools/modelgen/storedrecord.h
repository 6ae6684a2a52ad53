// Records of the stored model form that the expansion widens rather than
// copies: a cloth as its bare mesh (the expansion derives its constraints,
// coarse mesh and weights) and a skeleton's sound set.
//
// Stored cloth record, a 31-byte head then its arrays:
//   0  u32 A count          4  u32 B count        8  u32 value (copied)
//   12 u8 flags (bit 6: a value per vertex, else one per locked vertex)
//   13 u32 value (copied)   17 u8 rigidness       18 u8 bend constraints wanted
//   19 u8 n coordinate sets 20 u16 vertex count   22 u32 index count
//   26 u16 lock count       28 u8 capsule count   29 u16 soft-lock count
//   then A x u32, B x u32, the per-vertex values x u32, vertices x (12 + 8n),
//   indices x u16, capsules x 36 bytes, soft locks x {u16 vertex, u8 weight}.
// Stored sound set: {u32 count | 0x10000 when the records are 21 bytes,
// u32 m}, the records, m x 12 bytes. A 21-byte record is {u32 time, u32
// sequence id, u16 occurrence, u8 sound file index, f32 radius, s16 x, y, z};
// the 20-byte record keeps the occurrence in one byte.
#pragma once

#include "tools/modelgen/storedcode.h"

#include <cstdint>
#include <vector>

struct StoredCapsule {
    uint32_t a;
    uint32_t b;
    float point1[3];
    float point2[3];
    float radius;
};

struct StoredSoftLock {
    uint16_t vertex;
    uint8_t weight; // 255 is a full lock
};

enum : uint8_t {
    STORED_CLOTH_FLAG_VALUE_PER_VERTEX = 0x40,
};

struct StoredCloth {
    std::vector<uint32_t> a;
    std::vector<uint32_t> b;
    uint32_t value8 = 0;
    uint8_t flags = 0;
    uint32_t value13 = 0;
    uint8_t rigidness = 1;
    uint8_t bend = 0;
    uint8_t uvSets = 0;
    // Per vertex: x, y, z, then u, v of each coordinate set. The first
    // lockCount vertices are the locked ones.
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    uint16_t lockCount = 0;
    // One per vertex with STORED_CLOTH_FLAG_VALUE_PER_VERTEX, else one per
    // locked vertex.
    std::vector<uint32_t> vertexValues;
    std::vector<StoredCapsule> capsules;
    std::vector<StoredSoftLock> softLocks;
};

// Appends one record. The arrays must agree with the counts the record
// gives them (asserted); the mesh itself is stored as given, for the
// expansion to judge.
void StoredPutCloth(StoredBytes& out, const StoredCloth& cloth);

struct StoredSound {
    uint32_t time; // model time from the sequence start
    uint32_t sequenceId;
    uint16_t occurrence;
    uint8_t fileIndex;
    float radius;
    int16_t x;
    int16_t y;
    int16_t z;
};

constexpr uint32_t STORED_SOUND_NARROW_BYTES = 20;
constexpr uint32_t STORED_SOUND_WIDE_BYTES = 21;

// The narrow form serves when every occurrence fits a byte.
bool StoredSoundsFitNarrow(const std::vector<StoredSound>& sounds);

// Appends the sound set with records of recordBytes (20 or 21) and the
// trailing 12-byte records (tail holds their bytes, a multiple of 12). False,
// with nothing appended, when the narrow form cannot hold an occurrence or
// there are more sounds than the count's 16 bits hold.
bool StoredPutSounds(StoredBytes& out, const std::vector<StoredSound>& sounds,
                     const std::vector<uint8_t>& tail, uint32_t recordBytes);
