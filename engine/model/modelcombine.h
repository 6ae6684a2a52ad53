// Model combining: the geometries of several model files made for one
// skeleton merged into a composited model's private geometry, and the
// skeleton copy reduced to what that geometry uses.
//
// Components (geosets, cloths, particle clouds) of equal material and
// visibility track share one part; vertices the files mark as seam vertices
// are welded; each part's bone groups are interned; the skeleton copy keeps
// only the bones, action points and texture animations the result needs.
// The result has the layout of a parsed geometry, so the instance build
// treats it as a loaded one.
#pragma once

#include "engine/gr/grtexture.h"

#include <cstdint>

class CModelGeometryResource;
class CModelSkeletonResource;

// Geometries whose source requirements fail are skipped, each with a log
// line; a skipped geometry's result is 0, a combined one's its class flags
// word. geometry is the composited model's empty private geometry (its
// m_geometryFlags may hold MODEL_GEOMETRY_FLAG_COMBINE_FILTER), skeleton the
// instance's skeleton copy as its parent has it (its lineage copies are
// reduced too), blitTextures the instance's six blit textures (only whether
// each is null matters).
void MdlCombine(CModelGeometryResource* geometry, uint32_t geomCount,
                CModelGeometryResource* const geometries[], CModelSkeletonResource* skeleton,
                const HGrTexture blitTextures[], uint32_t results[]);
