// Mesh reduction: edge collapses priced by quadric error metrics, over an
// indexed triangle list with 16-bit indices. The model decompressor builds
// its lower levels of detail with it (to an error limit), the cloth
// decompressor halves cloth meshes (to a triangle count).
//
// The caller first builds an adjacency record of the mesh, then asks for a
// reduction; the result is a new index list over the unchanged vertex array,
// the surviving triangles in the order of the input triangles. Vertices that
// share a position but differ in attributes (welded copies) move together;
// border and texture-seam edges are held in place by extra constraint planes
// weighted by the caller; collapses that fold triangles over or shrink their
// texture-space area are priced four times higher rather than refused.
//
// The output is stored in the archive, so it must not vary between
// machines, compilers or runs: tables are walked in the order their records
// were made, ties in the queue go to the older edge, and nothing depends on
// addresses.
//
// Preconditions are assertions: the callers check counts and index ranges of
// the model files they read before they call.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// 16-bit indices reach no further.
constexpr uint32_t MESH_REDUCE_MAX_VERTICES = 0x10000;

struct MeshReduceAdjacency {
    // One entry per index. For corner k of triangle t (the edge from its
    // vertex k to vertex k + 1 mod 3): the first triangle that has the
    // reversed edge, or -1. m_exact compares vertex indices, m_welded the
    // vertices after welding by position.
    TArray<int32_t> m_exact;
    TArray<int32_t> m_welded;
    // Every set of two or more vertices that welded together, in the order
    // the sets were founded: its member count n, then n vertex indices, the
    // most recently joined first and the founding vertex last.
    TArray<uint16_t> m_weldGroups;
};

// Welds the vertices (squared distance at most weldTolerance squared) and
// fills result. Each vertex's position is the first three floats of its
// vertexSize bytes. True when some directed edge, after welding, occurs in
// two triangles: the mesh is not a clean two-manifold.
bool MeshReduceBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertex,
                              uint32_t indexCount, const uint16_t* index, float weldTolerance,
                              MeshReduceAdjacency* result);

// Collapses edges while the cheapest costs less than maxError and appends
// the remaining triangles to resultIndices. vertexFormat is the vertices'
// GR_FVF word: its stride is the vertex size, and with texture set 0 the
// texture coordinates take part in the prices. The locked vertices are
// never removed and stay in use. adjacency is the record built for the same
// vertices and indices.
void MeshReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t indices[], uint32_t lockedCount, const uint16_t lockedVertices[],
                       const MeshReduceAdjacency& adjacency, float maxError, float borderWeight,
                       float seamWeight, TArray<uint16_t>* resultIndices);

// The same, performing (triangles - targetTriangles) / 2 collapses, each of
// which removes two triangles from a closed surface; a target at or above
// the triangle count performs none. Stops early when only edges whose
// collapse would remove a locked vertex or leave one unused remain.
void MeshReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t indices[], uint32_t lockedCount, const uint16_t lockedVertices[],
                       const MeshReduceAdjacency& adjacency, uint32_t targetTriangles, float borderWeight,
                       float seamWeight, TArray<uint16_t>* resultIndices);
