// Cloth expansion: the stored form keeps each cloth small (its vertices,
// triangles and a few values per vertex); the expansion derives what the
// cloth runtime reads: the distance constraints between neighbouring
// vertices, a coarser transition mesh of about half the triangles for
// distant models, a map of every vertex the coarse mesh drops onto one of
// its triangles, and the check that the coarse mesh still hangs from the
// locked vertices.
//
// Stored cloth record: a 31-byte head {u32 A, u32 B, u32 value, u8 flags
// (0x40: a value per vertex, else per locked vertex), u32 value, u8
// rigidness, u8 bend constraints wanted, u8 n texture-coordinate sets, u16
// vertex count, u32 index count, u16 lock count, u8 capsule count, u16
// soft-lock record count}, then A x u32, B x u32, the values (u32 each),
// the vertices (12-byte position and n x 8-byte texture coordinates), the
// indices (u16), the 36-byte capsules and the 3-byte soft-lock records
// {u16 vertex, u8 weight}. The first lock-count vertices are the locked ones.
//
// Bloated cloth record: a 46-byte head {u32 A, u32 B, u32 value, u8 flags
// (0x2: no transition mesh), u32 value, u8 rigidness, u8 bend flag, u8 n,
// u16 vertex count, u32 index count, u32 lock count, u32 capsule count, u16
// soft-lock count, u16 constraint count, u16 transition constraint count,
// u16 transition vertex count, u32 transition index count}, then A x u32,
// B x u32, the values and the vertices in the new vertex order, the indices
// renumbered, the capsules, the soft-lock weights (f32 per free vertex), the
// constraints (all vertex pairs as u16, then all rest lengths as f32), the
// transition's constraints likewise, its indices, and for every vertex past
// the transition's a triangle of it: all weights (3 x f32 each), then all
// vertex triples (3 x u16 each). The vertices are ordered locked first, then
// those the transition uses, then the rest, so that the transition's
// vertices are the first ones. All numbers are little-endian.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// The cloth block's head in both forms: the bytes of its records after the
// head, and their count.
struct MdlClothBlockHead {
    uint32_t bytes;
    uint32_t count;
};

constexpr uint32_t MDL_CLOTH_STORED_HEAD_BYTES = 31;
constexpr uint32_t MDL_CLOTH_BLOATED_HEAD_BYTES = 46;
// Cloth flags: the per-vertex values cover every vertex; the record has no
// transition mesh.
constexpr uint8_t MDL_CLOTH_FLAG_ALL_VALUES = 0x40;
constexpr uint8_t MDL_CLOTH_FLAG_NO_TRANSITION = 0x2;

// Expands the block's head->count stored cloth records (head->bytes of them
// at records), appending the bloated records to bloated, and sets head to
// the bytes and count appended. A cloth without locked vertices could hang
// from nothing: it is left out with a log line, and the rest of the model
// keeps its cloth; a block left without any (head->count 0) is no cloth
// section, which the geometry must then not claim. A transition that does
// not hang from the locked vertices is dropped with its line: the record
// then has no transition arrays and a transition vertex count of 0. False,
// with a log line and bloated as before, when a record runs past the block,
// the records do not fill it, or a record holds what no cloth can (indices
// past its vertices, a weight for a vertex it lacks, more than 8
// texture-coordinate sets, no whole triangle, more constraints than a u16
// counts).
bool MdlBloatCloth(MdlClothBlockHead* head, const uint8_t* records, TArray<uint8_t>* bloated);

// Whether every edge of the triangles (indexCount indices, each below
// vertexCount) can be reached from a locked vertex (the first lockCount)
// through edges: a piece of mesh that touches no locked vertex would fall.
// The first edge that cannot is logged. The index count must be a non-zero
// multiple of 3 and the lock count non-zero.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount);

// A distance constraint between two vertices.
struct MdlClothConstraint {
    uint16_t v0;
    uint16_t v1;
    float restLength;
};

// The constraints of a cloth mesh (positions: vertexCount x floatsPerVertex
// floats, x, y, z first), in the order the edges are first met: each
// triangle's edges (v0, v1), (v1, v2), (v2, v0), then, when bend is set,
// per triangle and edge the edge joining the two vertices opposite it in
// the triangle and its neighbour across it. Edges between locked vertices
// (below lockCount) are left out, and so, with a log line naming the cloth,
// are edges not longer than 0.001 or of no finite length. False when the
// constraints are more than a u16 counts.
bool MdlBuildClothConstraints(const float* positions, uint32_t floatsPerVertex, uint32_t vertexCount,
                              uint32_t indexCount, const uint16_t* indices, bool bend, uint32_t lockCount,
                              uint32_t clothIndex, TArray<MdlClothConstraint>* constraints);
