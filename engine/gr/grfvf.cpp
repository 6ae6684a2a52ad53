// Vertex formats: strides, direction packing, the conversion entry and its
// generic road, texture-coordinate transforms and the driver's two
// vertex callbacks.

#include "engine/gr/grfvf.h"

#include "engine/gr/grddi.h"
#include "engine/gr/grfvfint.h"

#include "base/os/core/err.h"

#include <cstring>

namespace {

// Moves past one element of bytes that is copied when both sides have it
// and zeroed when only the destination has it.
void ICopyElement(uint8_t*& dest, const uint8_t*& source, uint32_t bit, uint32_t destFvf, uint32_t sourceFvf,
                  uint32_t bytes) {
    if (destFvf & bit) {
        if (sourceFvf & bit)
            memcpy(dest, source, bytes);
        else
            memset(dest, 0, bytes);
        dest += bytes;
    }
    if (sourceFvf & bit)
        source += bytes;
}

// The same for a direction, which a transform rotates. Answers where the
// source's direction was (null when it has none), for the tangent frame.
const uint8_t* IConvertDirection(uint8_t*& dest, const uint8_t*& source, uint32_t bit, uint32_t destFvf,
                                 uint32_t sourceFvf, const GrMatrix* matrix) {
    if (matrix && (destFvf & bit) && (sourceFvf & bit)) {
        IGrFvfRotateDirection(dest, source, *matrix);
        dest += 12;
        const uint8_t* const direction = source;
        source += 12;
        return direction;
    }
    const uint8_t* const direction = (sourceFvf & bit) ? source : nullptr;
    ICopyElement(dest, source, bit, destFvf, sourceFvf, 12);
    return direction;
}

} // namespace

uint32_t GrFvfGetStride(uint32_t fvf) {
    return IGrFvfStride(fvf);
}

// Each component becomes floor((c * k + 0.5) * 256) with k = (2^20 - 1) / 2^21,
// read off the mantissa of c * k + 1.5: for c in [-1, 1] the sum lies in
// [1, 2), where the top eight mantissa bits are that byte.
uint32_t GrFvfPackVector(const float v[3]) {
    uint32_t word = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float sum = v[axis] * 0.4999995231628418f + 1.5f;
        uint32_t bits;
        memcpy(&bits, &sum, sizeof(bits));
        word = word << 8 | ((bits >> 15) & 0xFF);
    }
    return word;
}

void IGrFvfConvertGeneric(void* destBegin, uint32_t destFvf, const void* sourceBegin, uint32_t sourceFvf,
                          uint32_t count, const GrMatrix* matrices, bool transform) {
    uint8_t* dest = (uint8_t*)destBegin;
    const uint8_t* source = (const uint8_t*)sourceBegin;
    const bool sourceHasGroup = (sourceFvf & GR_FVF_GROUP) != 0;
    const bool packFrame = (destFvf & GR_FVF_TANGENT_FRAME) && !(sourceFvf & GR_FVF_TANGENT_FRAME) &&
                           (sourceFvf & GR_FVF_FRAME_VECTORS) == GR_FVF_FRAME_VECTORS;
    for (uint32_t vertex = 0; vertex < count; ++vertex) {
        const GrMatrix* matrix = nullptr;
        if (transform) {
            ASSERT(!(destFvf & GR_FVF_GROUP));
            matrix = &IGrFvfVertexMatrix(matrices, source, sourceHasGroup);
        }

        if (matrix && (destFvf & GR_FVF_POSITION) && (sourceFvf & GR_FVF_POSITION)) {
            IGrFvfTransformPoint(dest, source, *matrix);
            dest += 12;
            source += 12;
        } else {
            ICopyElement(dest, source, GR_FVF_POSITION, destFvf, sourceFvf, 12);
        }
        ICopyElement(dest, source, GR_FVF_GROUP, destFvf, sourceFvf, 4);
        const uint8_t* const normal =
            IConvertDirection(dest, source, GR_FVF_NORMAL, destFvf, sourceFvf, matrix);
        ICopyElement(dest, source, GR_FVF_DIFFUSE, destFvf, sourceFvf, 4);
        const uint8_t* const tangent =
            IConvertDirection(dest, source, GR_FVF_TANGENT, destFvf, sourceFvf, matrix);
        const uint8_t* const bitangent =
            IConvertDirection(dest, source, GR_FVF_BITANGENT, destFvf, sourceFvf, matrix);
        if (packFrame) {
            IGrFvfStoreWord(dest, IGrFvfPackDirection(normal, matrix));
            IGrFvfStoreWord(dest + 4, IGrFvfPackDirection(tangent, matrix));
            IGrFvfStoreWord(dest + 8, IGrFvfPackDirection(bitangent, matrix));
            dest += 12;
        } else {
            ICopyElement(dest, source, GR_FVF_TANGENT_FRAME, destFvf, sourceFvf, 12);
        }
        // Sets are matched bit by bit and never transformed.
        for (uint32_t bit = GR_FVF_TEXCOORD0; bit & GR_FVF_TEXCOORD_MASK; bit <<= 1)
            ICopyElement(dest, source, bit, destFvf, sourceFvf, 8);
    }
}

void ConvertFvf(void* dest, uint32_t destFirst, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix* matrices, bool transform) {
    const uint32_t stride = IGrFvfStride(destFvf);
    uint8_t* const destBegin = (uint8_t*)dest + (size_t)destFirst * stride;
    const uint8_t* const destTerm = destBegin + (size_t)count * stride;
    if (!transform) {
        // Equal formats are one block copy, group words and all.
        if (destFvf == sourceFvf) {
            if (count)
                memcpy(destBegin, source, (size_t)count * stride);
            return;
        }
        // Group words do not survive into an ungrouped format untransformed.
        if ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP))
            transform = true;
    }
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
    const CFvfConverter* const converter = IGrFvfFindConverter(destFvf, sourceFvf, transform);
    if (converter) {
        converter->Convert(destBegin, destTerm, source, count, matrices);
        return;
    }
    IGrFvfConvertGeneric(destBegin, destFvf, source, sourceFvf, count, matrices, transform);
}

void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t fvf, uint32_t texCoord, uint32_t count,
                             const GrMatrix& matrix) {
    ASSERTMSG(texCoord < GR_FVF_TEXCOORD_COUNT(fvf), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const float* const m0 = matrix.m[0];
    const float* const m1 = matrix.m[1];
    if (!matrix.flags && m0[3] == 0.0f && m1[3] == 0.0f)
        return;
    const uint32_t stride = IGrFvfStride(fvf);
    uint8_t* uv = (uint8_t*)vertices + (size_t)first * stride + IGrFvfStride(fvf & ~GR_FVF_TEXCOORD_MASK) +
                  8 * texCoord;
    for (uint32_t vertex = 0; vertex < count; ++vertex, uv += stride) {
        const float u = IGrFvfLoadFloat(uv);
        const float v = IGrFvfLoadFloat(uv + 4);
        if (!matrix.flags) {
            IGrFvfStoreFloat(uv, u + m0[3]);
            IGrFvfStoreFloat(uv + 4, v + m1[3]);
        } else if (matrix.flags == GR_MATRIX_SCALE) {
            IGrFvfStoreFloat(uv, m0[0] * u + m0[3]);
            IGrFvfStoreFloat(uv + 4, m1[1] * v + m1[3]);
        } else {
            IGrFvfStoreFloat(uv, m0[0] * u + m0[1] * v + m0[3]);
            IGrFvfStoreFloat(uv + 4, m1[0] * u + m1[1] * v + m1[3]);
        }
    }
}

void GrFvfCompose(uint32_t normals, uint32_t texCoordCount, uint32_t groupCount, uint32_t* fvf,
                  uint32_t* stride) {
    uint32_t format = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordCount);
    if (normals)
        format |= GR_FVF_NORMAL;
    if (groupCount > 1)
        format |= GR_FVF_GROUP;
    *fvf = format;
    *stride = IGrFvfStride(format);
}

// ---------------------------------------------------------------------------
// Driver callbacks

void DdiFvfPlaneDistances(float* distances, const void* vertices, uint32_t fvf, uint32_t count,
                          const float (*planes)[4]) {
    ASSERT(fvf & GR_FVF_POSITION);
    const bool grouped = (fvf & GR_FVF_GROUP) != 0;
    const uint32_t stride = IGrFvfStride(fvf);
    const uint8_t* vertex = (const uint8_t*)vertices;
    for (uint32_t index = 0; index < count; ++index, vertex += stride) {
        const float* const plane = planes[grouped ? IGrFvfLoadWord(vertex + 12) & 0xFF : 0];
        const float x = IGrFvfLoadFloat(vertex);
        const float y = IGrFvfLoadFloat(vertex + 4);
        const float z = IGrFvfLoadFloat(vertex + 8);
        distances[index] = plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
    }
}

// The driver never asks for a transform, but a grouped source into an
// ungrouped format still goes through the matrices.
void DdiConvertFvf(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                   const GrMatrix* matrices) {
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, false);
}
