// What the model decompression's own files share: the packed vectors and
// texture coordinates of stored geosets, and the impostor unpacking.
//
// Packed vector (4 bytes: u16 a, u16 b): x = a x 2/65535 - 1, y = (b & 0x7FFF)
// x 2/32767 - 1, z = sqrt(1 - x^2 - y^2) (0 when x^2 + y^2 passes 1), negated
// when bit 15 of b is set.
//
// Texture coordinates: one u16 fraction each for u and v of every entry
// (every vertex of the first set, then of the next...), plus an integer part
// that two run-length tables give, one for u and one for v, each running over
// the entries independently of the other.
#pragma once

#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"

#include <cstdint>

// The vector of a packed pair.
void IMdlUnpackVector(uint16_t a, uint16_t b, float out[3]);

// count packed vectors (4 bytes each at packed) into three floats each.
void IMdlUnpackVectors(const uint8_t* packed, uint32_t count, float* out);

// One of the two run-length tables of texture coordinates: runCount u16
// lengths and as many s16 integer parts, in place in the stored bytes.
struct MdlUvRuns {
    uint32_t runCount;
    const uint8_t* lengths;
    const uint8_t* parts;
};

// The integer table {u16 nU, u16 nV, nU U lengths, nV V lengths, nU U parts,
// nV V parts} read from reader; false (the reader failed) when it does not
// fit or a table's lengths do not add up to exactly entries.
bool IMdlReadUvRuns(CByteReader* reader, uint32_t entries, MdlUvRuns* u, MdlUvRuns* v);

// The u, v pairs of entries (out: 2 x entries floats) from the fractions
// (4 bytes per entry: u16 u, u16 v) and the run tables, which cover exactly
// entries.
void IMdlDecodeUvs(const MdlUvRuns& u, const MdlUvRuns& v, const uint8_t* fractions, uint32_t entries,
                   float* out);

// Stream 0 of fileId opened and its chunks 4003 and 4010 written into streams
// 1 and 12; false when stream 0 cannot be read or is empty (logged), or
// chunk 4003 is absent.
bool IMdlDecompUnpackUiImpostor(FileId fileId);
