// Vertex formats: the 32-bit word that describes every vertex array of the
// layer (geosets, dynamic vertex sets, cloth, the driver's vertex buffers),
// the stride it implies and the conversion of vertex arrays between formats,
// optionally through per-group transform matrices.
//
// Elements are stored in the order of their bits, lowest first, packed with
// no padding.
#pragma once

#include "engine/gr/grmath.h"

#include <cstdint>

enum : uint32_t {
    GR_FVF_POSITION = 0x0001,      // x, y, z floats
    GR_FVF_GROUP = 0x0002,         // word whose low byte is the vertex's group
    GR_FVF_NORMAL = 0x0004,        // x, y, z floats
    GR_FVF_DIFFUSE = 0x0008,       // ARGB 8888 colour word
    GR_FVF_TANGENT = 0x0010,       // x, y, z floats
    GR_FVF_BITANGENT = 0x0020,     // x, y, z floats
    GR_FVF_TANGENT_FRAME = 0x0040, // normal, tangent and bitangent packed in three words
    GR_FVF_TEXCOORD0 = 0x0100,     // u, v floats per set; sets 0 to 7 in bits 8 to 15
    GR_FVF_TEXCOORD_MASK = 0xFF00,
};

// The mask of the first count texture-coordinate sets.
constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t count) {
    return ((1u << count) - 1u) << 8;
}

// The number of texture-coordinate sets up to the highest one present.
constexpr uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    uint32_t count = 0;
    for (uint32_t sets = (fvf & GR_FVF_TEXCOORD_MASK) >> 8; sets; sets >>= 1)
        ++count;
    return count;
}

// Bytes per vertex.
uint32_t GrFvfGetStride(uint32_t fvf);

// A direction with components in [-1, 1] packed as x in bits 16-23, y in
// 8-15 and z in 0-7 (-1 gives 0, 0 gives 128, +1 gives 255).
uint32_t GrFvfPackVector(const float v[3]);

// Writes count vertices of destFvf at vertex destFirst of dest from count
// vertices of sourceFvf. With transform (or a grouped source converted to an
// ungrouped destination) positions and directions go through matrices[group]
// (matrices[0] for a source without group words).
void ConvertFvf(void* dest, uint32_t destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix* matrices, bool transform);
// The same, for the model combiner and the dynamic vertex sets.
void GrFvfConvert(void* dest, uint32_t destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                  uint32_t count, const GrMatrix* matrices, bool transform);

// Applies matrix to texture-coordinate set texCoord of vertices first to
// first + count - 1.
void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t fvf, uint32_t texCoord, uint32_t count,
                             const GrMatrix& matrix);

// Position, texCoordCount texture sets, a normal when normals is non-zero and
// group words when groupCount > 1.
void GrFvfCompose(uint32_t normals, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf,
                  uint32_t* stride);

// ---------------------------------------------------------------------------
// Driver callbacks (slots 14 and 15 of DdiCallbacks)

// One signed distance a x + b y + c z + d per vertex, to planes[group] for a
// grouped format and to planes[0] otherwise. The position must be present.
void DdiFvfPlaneDistances(float* distances, const void* vertices, uint32_t fvf, uint32_t count,
                          const float (*planes)[4]);
// ConvertFvf into vertex 0 without a transform asked for.
void DdiConvertFvf(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                   const GrMatrix* matrices);
