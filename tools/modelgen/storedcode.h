// The stored model form's value codes, as the writer produces them.
//
// The archive keeps model files small: key times and index-like series go as
// variable-length corrections, unit vectors as two 16-bit words, texture
// coordinates as run-length integer parts with 16-bit fractions, rotations
// as three quantised Euler angles. Everything here appends little-endian
// bytes to a growing byte array; the expansion in the client reads them back.
//
// Signed delta code (one u16 against the previous value, modulo 65536):
//   byte 0  bit 7 continuation, bit 6 sign (set: subtract), bits 0-5 magnitude 0-5
//   byte 1  bits 0-6 magnitude 6-12, bit 7 continuation
//   byte 2  magnitude 13-15 (0..7), no continuation
// Delta-delta code (a non-decreasing u32 series; each value predicted as
// last + (last - beforeLast), both 0 at the start, modulo 2^32):
//   byte 0  bit 7 continuation, bit 6 sign (set: add), bits 0-5 magnitude 0-5
//   bytes 1-3  seven magnitude bits each (6-12, 13-19, 20-26), bit 7 continuation
//   byte 4  magnitude 27-31 (0..31), no continuation
// Packed vector {u16 a, u16 b}: x = a * 2/65535 - 1, y = (b & 0x7FFF) * 2/32767 - 1,
// z = sqrt(1 - x*x - y*y), negated when bit 15 of b is set.
// Euler angle word w: angle = w * 2pi/65535 - pi; the rotation is the
// row-vector product Rx(A) Ry(B) Rz(C).
#pragma once

#include "tools/modelgen/modelbytes.h"
#include "tools/modelgen/modeldesc.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The shorter way round the 16-bit circle: "from 0 to 65535" is one step down.
void ModelGenStoredPutSignedDelta(ModelGenBytes* out, uint16_t previous, uint16_t value);

// The series must never decrease (key times): the expansion refuses a value
// below its predecessor.
void ModelGenStoredPutDeltaDeltas(ModelGenBytes* out, const uint32_t* values, size_t count);

struct ModelGenPacked {
    uint16_t a;
    uint16_t b;
};

// Normalises the vector, which must have a length, and picks of the four
// nearest codes the one whose expansion comes closest to it.
ModelGenPacked ModelGenPackVector(const ModelGenVec3& vector);
void ModelGenStoredPutVector(ModelGenBytes* out, const ModelGenVec3& vector);

// The integer table and the fractions of count coordinates, in the order the
// expansion walks them (every vertex of set 0, then of set 1, ...). False,
// with nothing appended, when an integer part leaves the s16 range or a table
// would need more than 65535 runs.
bool ModelGenStoredPutUvs(ModelGenBytes* out, const ModelGenVec2* uvs, size_t count);

// The angle words of a rotation (normalised here, so it must have a length),
// the inverse of ModelGenEulerToQuat within half an angle step each. The
// sign is not kept: q and -q give the same words.
std::array<uint16_t, 3> ModelGenQuatToEuler(const ModelGenQuat& rotation);

// The key times (delta-delta code), then per key its three angle words, each
// a signed delta from the same word of the previous key (0 before the first).
void ModelGenStoredPutRotationKeys(ModelGenBytes* out, const std::vector<ModelGenRotationKey>& keys);
