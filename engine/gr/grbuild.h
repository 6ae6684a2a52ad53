// Small standard objects for debugging views, markers, sky and effect code:
// a box, a capped cylinder and a quad as geosets, and the compressed 4 x 4
// block of one solid colour that colour textures are made of.
//
// Every builder's geometry has position, normal and one texture set (eight
// floats per vertex) and 16-bit triangle indices.
#pragma once

#include "engine/gr/grgeoset.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexobj.h"

#include "base/rtl/core/coord.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

// Texture-coordinate layouts of the disc and the quad.
enum : uint32_t {
    // Coordinates around the centre: the unit circle, the quad's corners at -1 and 1.
    GR_BUILD_UV_CENTERED = 0,
    // Coordinates over the unit square.
    GR_BUILD_UV_UNIT = 1,
};

// The box between two corners. Corners given backwards on any axis are
// refused (logged) with a null handle.
HGrGeoset GrBuildBox(const Coord3f& minPoint, const Coord3f& maxPoint);

// A cylinder around the vertical axis through centre, closed at both
// heights (bottom z, top z), its rims made of rings segments. Fewer than 3
// rings, or more than 16-bit indices can reach, are refused (logged) with a
// null handle.
HGrGeoset GrBuildCylinder(const Coord2f& centre, float radius, const float heights[2], int32_t rings);

// A quad at z = depth over rect (left, top, right, bottom), facing -z.
HGrGeoset GrBuildQuad(const float rect[4], float depth, uint32_t uvLayout);

// One-submodel models of the same shapes drawn with material; the model
// holds the geometry alone. A disc about centre faces -z. Refused shapes,
// and a disc without a material, are logged and null.
HGrModel GrBuildDiscModel(const Coord3f& centre, float radius, int32_t rings, uint32_t uvLayout,
                          HGrMaterial material);
HGrModel GrBuildCylinderModel(const Coord2f& centre, float radius, const float heights[2], int32_t rings,
                              HGrMaterial material);
HGrModel GrBuildQuadModel(const float rect[4], float depth, uint32_t uvLayout, HGrMaterial material);

// A one-layer material of a colour texture (GrBuildColorTextureEx with
// textureFlags): loaded as it is when opaque, else blended by its alpha;
// sort order 0. The material holds the texture alone.
HGrMaterial GrBuildColorMaterial(const uint32_t* color);
HGrMaterial GrBuildColorMaterialEx(const uint32_t* color, uint32_t materialFlags, uint32_t textureFlags);

// The compressed block of one ARGB 8888 colour: DXT1 for an opaque or a
// fully transparent colour (8 bytes), DXT5 for any alpha in between (16
// bytes). block must hold 16 bytes.
void GrBuildColorBlock(const uint32_t* color, uint32_t* format, uint8_t block[16]);

// A 4 x 4 cube texture of one colour: every face is three levels (4 x 4 down
// to 1 x 1) of the colour's block; flags are texture flags.
HGrTextureCube GrBuildColorCubeTexture(const uint32_t* color, uint32_t flags);

// A 4 x 4 texture of one ARGB 8888 colour with its three levels, each the
// colour's block. GrBuildColorTexture gives texture flags 0.
HGrTexture GrBuildColorTexture(const uint32_t* color);
HGrTexture GrBuildColorTextureEx(const uint32_t* color, uint32_t flags);
