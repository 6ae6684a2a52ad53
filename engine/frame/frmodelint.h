// Frame models (frmodel): the flat models every frame draws with, built in
// client coordinates of frame space (x right, y up) for the content layers.
//
// Every model is one submodel (one geoset of position and one texture
// coordinate pair, one material), tagged 'frme', on model layer 6, with an
// identity world transform. Art files are loaded once and shared through a
// cache keyed by the file name in any letter case.
#pragma once

#include "engine/frame/frapi.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t FRAME_MODEL_TAG = 0x66726D65; // 'frme'
constexpr int FRAME_MODEL_LAYER = 6;

// The texture flags every content operation adds to an art material's.
constexpr uint32_t FRAME_MODEL_ART_TEXFLAGS = 0x180;

// One vertex of a frame model (vertex format position + texture set 0).
struct FrameModelVertex {
    float x;
    float y;
    float z;
    float u;
    float v;
};

// The geometry of the models, apart from the graphics objects, so that the
// texel arithmetic can be checked on its own.
constexpr uint32_t FRAME_QUAD_VERTICES = 4;
constexpr uint32_t FRAME_QUAD_INDICES = 6;
constexpr uint32_t FRAME_NINE_SLICE_VERTICES = 16;
constexpr uint32_t FRAME_NINE_SLICE_INDICES = 54;
constexpr uint32_t FRAME_OUTLINE_VERTICES = 8;
constexpr uint32_t FRAME_OUTLINE_INDICES = 12;
// The outline's pattern repeats every this many frame units, one bit a unit.
constexpr uint32_t FRAME_OUTLINE_PATTERN_BITS = 32;

extern const uint16_t FRAME_QUAD_INDEX_LIST[FRAME_QUAD_INDICES];
extern const uint16_t FRAME_ART_QUAD_INDEX_LIST[FRAME_QUAD_INDICES];
extern const uint16_t FRAME_OUTLINE_INDEX_LIST[FRAME_OUTLINE_INDICES];

// texMin is {uL, vT}, texMax {uR, vB}: the vT edge lies on the rectangle's top.
void IFrameModelQuadVertices(const FrameRect& rect, const Coord2f& texMin, const Coord2f& texMax,
                             FrameModelVertex out[FRAME_QUAD_VERTICES]);
// texPos and texSize in art pixels from the image's top-left; each texture
// coordinate sits on a texel centre.
void IFrameModelArtQuadVertices(const FrameRect& rect, const Coord2u& artDims, const Coord2f& texPos,
                                const Coord2f& texSize, FrameModelVertex out[FRAME_QUAD_VERTICES]);
// The 4 x 4 grid, row by row from the bottom, and its 54 indices. borders
// are frame units and art pixels alike; a rectangle with x1 < x0 or y1 < y0
// shows the art mirrored.
void IFrameModelNineSliceVertices(const FrameRect& rect, const FrameMargins& borders, const Coord2u& artDims,
                                  FrameModelVertex out[FRAME_NINE_SLICE_VERTICES],
                                  uint16_t indices[FRAME_NINE_SLICE_INDICES]);
void IFrameModelOutlineVertices(const FrameRect& rect, FrameModelVertex out[FRAME_OUTLINE_VERTICES]);
// The 32 x 32 pattern image's row: pixel i is color where bit i of pattern
// is set, else transparent.
uint32_t IFrameModelOutlinePixel(uint32_t color, uint32_t pattern, uint32_t column);

// The models. Whatever the graphics layer cannot make is fatal ("model",
// "texture"). The caller owns the model; Quad leaves the material to its
// caller.
HGrModel IFrameModelQuad(const FrameRect& rect, const Coord2f& texMin, const Coord2f& texMax,
                         HGrMaterial material);
HGrModel IFrameModelArtQuad(const FrameRect& rect, const char16_t artFilename[], const Coord2u& artDims,
                            const Coord2f& texPos, const Coord2f& texSize, uint32_t texOp, uint32_t texFlags);
HGrModel IFrameModelNineSlice(const FrameRect& rect, const FrameMargins& borders,
                              const char16_t artFilename[], const Coord2u& artDims, uint32_t texOp,
                              uint32_t texFlags);
HGrModel IFrameModelOutline(const FrameRect& rect, uint32_t color, uint32_t pattern);

// The material of an art file (one texture layer of texOp); the caller closes it.
HGrMaterial IFrameModelArtMaterial(const char16_t artFilename[], uint32_t texOp, uint32_t texFlags);
// The material of a rectangle of one colour (ARGB), its colour texture made
// with textureFlags; the model's alpha scales the colour's. The caller
// closes it.
HGrMaterial IFrameModelColorMaterial(uint32_t color, uint32_t textureFlags);
// The cached texture of an art file, loaded on first use; the cache keeps it.
HGrTexture IFrameModelGetArtTexture(const char16_t artFilename[]);
uint32_t IFrameModelArtCacheCount();
// Closes every cached art texture (FrameFlushArtCache, and the frame system's stop).
void IFrameModelFlushArtCache();
