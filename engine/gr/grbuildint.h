// The builders' geometry, shared by the geoset builders and the one-submodel
// models (disc, cylinder, quad) made from the same vertices.
#pragma once

#include "engine/gr/grfvf.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

class CIGrGeoset;

// The vertex of every builder: GR_BUILD_FVF.
struct IGrBuildVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
constexpr uint32_t GR_BUILD_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
static_assert(sizeof(IGrBuildVertex) == 32, "eight packed floats");

struct IGrBuildMesh {
    TArray<IGrBuildVertex> vertices;
    TArray<uint16_t> indices;
};

// Each fills mesh (emptied first) and answers false, logged, for arguments
// that describe no valid shape: corners given backwards, fewer than 3 rings,
// or more rings than 16-bit indices reach.
bool IGrBuildBoxMesh(IGrBuildMesh* mesh, const Coord3f& minPoint, const Coord3f& maxPoint);
bool IGrBuildDiscMesh(IGrBuildMesh* mesh, const Coord3f& centre, float radius, int32_t rings,
                      uint32_t uvLayout);
bool IGrBuildCylinderMesh(IGrBuildMesh* mesh, const Coord2f& centre, float radius, const float heights[2],
                          int32_t rings);
void IGrBuildQuadMesh(IGrBuildMesh* mesh, const float rect[4], float depth, uint32_t uvLayout);

// A geoset of the mesh (flags 0), holding one reference and no handle.
CIGrGeoset* IGrBuildGeoset(const IGrBuildMesh& mesh);
