// Occluders: invisible polygons laid in a map for occlusion culling. Each
// frame the map asks for the occluders near the camera and hands their
// corners to the view frustum, which hides what lies wholly behind one.
// They sit in a small ball tree, so a query does not test every occluder.
//
// Block (little-endian; sub-chunk headers are the tag byte alone at every
// stage): u32 magic 0x46554342, u32 version 1; tag 0: u16 occluder count,
// then per occluder u8 point count k, u32 value, k points of f32 x, y, z;
// tag 255. An occluder's centre is the mean of its points: a record without
// points has none and is skipped (logged).
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

constexpr uint32_t OCC_MAGIC = 0x46554342;
constexpr uint32_t OCC_VERSION = 1;
// How far from the query point an occluder's centre may lie to be reported.
constexpr float OCC_QUERY_RANGE = 20000.0f;

struct MapOccluders;

// An empty component, for a map without the block.
MapOccluders* OccludersCreate();
// The component of a block, or null (logged) when the block is malformed.
MapOccluders* OccludersLoad(uint32_t bytes, const void* data);
void OccludersDestroy(MapOccluders* occluders);

// Appends the points of every occluder whose centre lies within
// OCC_QUERY_RANGE of point to points, occluder after occluder, and sets
// *count to the number of occluders reported.
void OccludersQuery(MapOccluders* occluders, const Coord3f& point, TArray<Coord3f>* points, uint32_t* count);

// Appends the occluders' debug models while debug rendering is on; this
// program never turns it on.
void OccludersAddDebugModels(const MapOccluders* occluders, TArray<HGrModel>* models);

// The map's occluder debug command: only says it is not available.
void OccludersDump();
