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

#include "tools/modelgen/modelbytes.h"
#include "tools/modelgen/modeldesc.h"

#include <array>
#include <cstdint>
#include <vector>

// Appends one cloth's stored record from the fields the stored form keeps
// (the bloated-only ones are the expansion's to derive). The arrays must
// agree with the counts the record gives them (asserted); the mesh itself is
// stored as given, for the expansion to judge.
void ModelGenStoredPutCloth(ModelGenBytes* out, const ModelGenCloth& cloth);

// The narrow records serve when every occurrence fits a byte.
bool ModelGenSoundsFitNarrow(const std::vector<ModelGenSound>& sounds);

// Appends a sound set with 21-byte records (wide) or 20-byte ones, then the
// 12-byte records behind the sounds. False, with nothing appended, when the
// narrow records cannot hold an occurrence or there are more sounds than the
// count's 16 bits hold.
bool ModelGenStoredPutSounds(ModelGenBytes* out, const std::vector<ModelGenSound>& sounds,
                             const std::vector<std::array<uint32_t, 3>>& records, bool wide);
