// Geosets: the graphics layer's static indexed triangle lists.
//
// A geoset is a vertex array in one vertex format (grfvf.h) and a list of
// 16-bit indices, three per triangle. Vertices may be split into groups:
// consecutive runs that share a transform, named by each vertex's group word.
// The driver knows a geoset by its driver id and reads vertices and indices
// back through two callbacks. Collision code asks a geoset where a ray, a
// widening cone or a cylinder first touches it.
//
// The queries work in the space of the current world transform: the world
// matrix takes the geoset's coordinates to the space of the origin and
// direction. Distances are measured along the direction (lengths when it has
// unit length).
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrGeoset);

// Creation flags: hand a buffer over instead of copying it. The block must
// come from the program heap (MemAlloc) and hold at least the count given.
enum : uint32_t {
    GR_GEOSET_TAKE_INDICES = 0x1,  // creation, cloning and GrGeosetSetIndices
    GR_GEOSET_TAKE_VERTICES = 0x2, // creation only
};

// A geoset of one group. fvf must have GR_FVF_POSITION.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                         const uint16_t indices[], uint32_t flags);
// A geoset with groupCount groups (more than one needs GR_FVF_GROUP; the
// vertices of group 0 come first). Each group uses groupTransformCount[g]
// entries (non-zero; all 1 when null) of the group transform list, which has
// max(groupTransformEntries, groupCount) entries (all 0 when null).
HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                                const uint16_t indices[], uint32_t groupCount,
                                const uint32_t groupTransformCount[], uint32_t groupTransformEntries,
                                const uint32_t groupTransforms[], uint32_t flags);
// A new geoset with a copy of the source's data and the given index list; the
// group count and the used vertex count stay the source's.
HGrGeoset GrGeosetCloneWithIndices(HGrGeoset source, uint32_t indexCount, const uint16_t indices[],
                                   uint32_t flags);
// Replaces the index list; the indices refer to the first usedVertexCount
// vertices (at most the vertex count), and the groups in use are those that
// hold them. The driver rebuilds its copy.
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t indices[],
                        uint32_t usedVertexCount, uint32_t flags);

// The geoset's vertex count and the length of its index list.
void GrGeosetGetCounts(HGrGeoset geoset, uint32_t* vertexCount, uint32_t* indexCount);

// The nearest contact of the ray (slope 0) or of the cone of that slope
// around it. *dist is the limit on entry and the contact on exit; true when
// it was lowered. Triangles facing away from the origin are never hit.
bool GrGeosetIntersectRay(HGrGeoset geoset, const float origin[3], const float dir[3], float slope,
                          float* dist);
// The same with the ray (radius 0) or a cylinder of that radius around it.
bool GrGeosetIntersectCylinder(HGrGeoset geoset, const float origin[3], const float dir[3], float radius,
                               float* dist);
// Appends the three vertex positions, in the geoset's own coordinates, of
// every triangle the ray (radius 0) or cylinder touches at any distance.
void GrGeosetCollectTriangles(HGrGeoset geoset, const float origin[3], const float dir[3], float radius,
                              TArray<Coord3f>* out);
// GrGeosetIntersectRay with the other face-culling rule: only triangles
// facing away from the origin are hit, as for a ray cast up through a floor.
bool GrGeosetIntersectRayBack(HGrGeoset geoset, const float origin[3], const float dir[3], float slope,
                              float* dist);
// Appends, as GrGeosetCollectTriangles does, the triangles the ray touches
// within maxDist along it (at any distance when maxDist is 0).
void GrGeosetNearestPoint(HGrGeoset geoset, const float origin[3], const float dir[3], float maxDist,
                          TArray<Coord3f>* out);

// out = a x b; out may alias a or b.
float* MathCross(float out[3], const float a[3], const float b[3]);

// Driver callbacks, slots 16 and 17. The pointers stay valid until the
// geoset's indices are replaced or the geoset dies; both events release the
// driver's copy first.
void DdiGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* usedVertexCount);
void DdiGeosetGetVertices(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* fvf);
