// Vertex formats: the 32-bit word that describes every vertex array of the
// layer (geosets, dynamic vertex sets, cloth, the driver's vertex buffers),
// the stride it implies and the conversion of vertex arrays between formats,
// optionally through per-group transform matrices.
//
// Elements are stored in the order of their bits, lowest first, packed with
// no padding.
#pragma once

#include "engine/gr/grddi.h"
#include "engine/gr/grmath.h"

#include <cstdint>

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
