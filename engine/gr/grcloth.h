// Cloth: a model part whose vertices a small particle simulation moves.
//
// The simulation runs in world space at a fixed 30 steps a second: position
// integration, distance constraints relaxed a given number of times a step,
// cylinder, plane and sphere colliders riding the model's world transforms,
// and locked vertices (always the first ones) that follow the transforms of
// their vertex groups exactly. A second, coarser level of detail may share
// the first vertices of the first. The driver draws the cloth as dynamic
// geometry, blending the last two steps by the time since the last one.
//
// Cloth data come from model files: what would break a step (no vertex
// group, constraints of no length, unknown colliders, indices past the
// vertices) is refused with a log line, and a refused cloth is left out of
// its model.
#pragma once

#include "engine/gr/grmodel.h"

#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrCloth);

// Creation flags.
enum : uint32_t {
    GR_CLOTH_DOUBLE_SIDED = 0x1, // a back side with reversed triangles and normals
    GR_CLOTH_NORMALIZE = 0x2,    // unit normals instead of area-weighted sums
    GR_CLOTH_SOFT_LOCK = 0x4,    // every vertex has a group; free ones are pulled toward it
};

// Collider types.
enum : int32_t {
    GR_CLOTH_CYLINDER = 0, // from point along direction, endless beyond it
    GR_CLOTH_PLANE = 1,    // through point, direction its normal: keeps points on its front
    GR_CLOTH_SPHERE = 2,
};

// vertices holds vertexCount records of a position and texCoordCount (1 to
// 4) (u, v) pairs; indices a triangle list. The first lockedCount vertices
// are locked. vertexGroups (null: all 0) holds the group of each locked
// vertex, or of every vertex with GR_CLOTH_SOFT_LOCK; the first entry's
// transform carries the cloth's root. The four group arguments
// describe the groups' transforms as for any dynamic geometry. Null
// (logged) for a cloth without any vertex group, one whose indices or
// groups point past what it has, and a double-sided cloth above 32,768
// vertices (its back side's indices would not fit in 16 bits).
HGrCloth GrClothCreate(uint32_t texCoordCount, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const int32_t* vertexGroups, uint32_t groupCount, const uint32_t* groupTransformCounts,
                       uint32_t transformCount, const uint32_t* groupTransforms, uint32_t flags);
// A collider on world transform transform of the model the cloth steps with.
// Unknown types, negative transforms and non-finite values are refused
// (logged).
void GrClothAddCollider(HGrCloth cloth, int32_t type, int32_t transform, const Coord3f* point,
                        const Coord3f* direction, float radius);
// Replaces level lod's constraints: count pairs of vertex indices with
// their rest lengths. Refused whole (logged) when an index is past the
// level's vertices or a length is not positive and finite.
void GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t* pairs,
                           const float* restLengths);
// Level 1: the first vertexCount vertices of level 0, its own triangles,
// and for each level 0 vertex beyond them three weights and three level 1
// vertices that place it when the cloth goes back to level 0. Once.
void GrClothAddLodLevel(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                        const float* weights, const uint16_t* weightIndices);
// The level simulated and drawn (lowered to the levels there are). A switch
// makes the next update step at once.
void GrClothSetLod(HGrCloth cloth, uint32_t lod);
// One weight per free vertex: 1 draws it on its group's animated place, 0
// where the simulation put it.
void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights);
// For all cloths: disabled, they neither step nor draw.
void GrClothEnable(int32_t enable);
// Steps the cloth when a step is due: at most one step a call, 30 a
// second. model carries the cloth as submodel submodel; force is an
// acceleration in units per second squared (gravity, wind), mass divides
// the air flow the root's motion makes. iterations is the number of
// relaxation passes.
void GrClothUpdate(HGrCloth cloth, float elapsedSeconds, uint32_t iterations, HGrModel model,
                   uint32_t submodel, const Coord3f* force, float mass);
