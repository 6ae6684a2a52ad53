// Model vertex formats. The interleaving places each attribute where the
// graphics layer's stride rule puts it: after every attribute whose format
// bit is lower, texture coordinates after all the others.

#include "engine/model/modelfvf.h"

#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"

#include "base/os/core/err.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Texture coordinates closer than this weld: a texel of a 256 texture.
constexpr float MODEL_FVF_TEXCOORD_TOLERANCE = 1.0f / 256.0f;

// Bits below the texture-coordinate sets.
constexpr uint32_t MODEL_FVF_NON_TEXCOORD_MASK = 0xFF;

// The offset of the attribute with format bit element: the size of every
// attribute below it.
uint32_t IModelFvfOffset(uint32_t grFormat, uint32_t element) {
    return GrFvfGetStride(grFormat & (element - 1));
}

// Copies sourceSize bytes per vertex from the packed array source to the
// same offset of every vertex.
void IModelFvfScatter(uint8_t* vertices, uint32_t stride, uint32_t vertexCount, uint32_t destOffset,
                      const void* source, uint32_t sourceSize) {
    const uint32_t destStride = stride;
    ASSERT(destOffset + sourceSize <= destStride);
    ASSERT(source);
    const uint8_t* from = (const uint8_t*)source;
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
        memcpy(vertices + (size_t)vertex * stride + destOffset, from + (size_t)vertex * sourceSize,
               sourceSize);
}

} // namespace

uint16_t ModelFvfFromFile(uint32_t fileFormat) {
    // Tangent and bitangent (file bits 12-13) move down to layer bits 4-5;
    // the texture sets move up by four, which pushes file bits 12-15 out of
    // the word.
    return (uint16_t)((fileFormat & 0xF) | (((fileFormat >> 12) << 4) & 0x30) | ((fileFormat >> 4) << 8));
}

void ModelFvfMake(bool normals, bool tangents, bool bitangents, bool forceGroups, uint32_t uvSetCount,
                  uint32_t groupCount, uint32_t* fileFormat, uint32_t* stride) {
    ASSERT(uvSetCount <= 8);
    ASSERT(fileFormat && stride);
    uint32_t format = 0x1 | (((1u << uvSetCount) - 1) << 4);
    if (normals)
        format |= 0x4;
    if (tangents)
        format |= 0x1000;
    if (bitangents)
        format |= 0x2000;
    // A geoset of one group draws with one transform: its vertices need no
    // group word unless the caller combines it with grouped ones.
    if (forceGroups || groupCount > 1)
        format |= 0x2;
    *fileFormat = format;
    *stride = GrFvfGetStride(ModelFvfFromFile(format));
}

uint32_t ModelFvfBuildVertices(void* vertices, uint32_t grFormat, uint32_t stride, uint32_t vertexCount,
                               const float* positions, const float* normals, const float* tangents,
                               const float* bitangents, const float* const* uvSets, uint32_t groupCount,
                               const uint32_t* groupRunLengths) {
    ASSERT(vertices || !vertexCount);
    uint8_t* dest = (uint8_t*)vertices;
    uint32_t end = 0;
    if (grFormat & GR_FVF_POSITION) {
        IModelFvfScatter(dest, stride, vertexCount, 0, positions, 12);
        end = 12;
    }
    if (grFormat & GR_FVF_NORMAL) {
        const uint32_t offset = IModelFvfOffset(grFormat, GR_FVF_NORMAL);
        IModelFvfScatter(dest, stride, vertexCount, offset, normals, 12);
        end = std::max(end, offset + 12);
    }
    // Sets past a gap would have no place in the stride rule's packing.
    const uint32_t setBits = (grFormat & GR_FVF_TEXCOORD_MASK) >> 8;
    ASSERT((setBits & (setBits + 1)) == 0);
    const uint32_t texOffset = GrFvfGetStride(grFormat & MODEL_FVF_NON_TEXCOORD_MASK);
    for (uint32_t set = 0; set < 8 && (grFormat & (GR_FVF_TEXCOORD0 << set)); ++set) {
        ASSERT(uvSets);
        const uint32_t offset = texOffset + 8 * set;
        IModelFvfScatter(dest, stride, vertexCount, offset, uvSets[set], 8);
        end = std::max(end, offset + 8);
    }
    if (grFormat & GR_FVF_TANGENT) {
        const uint32_t offset = IModelFvfOffset(grFormat, GR_FVF_TANGENT);
        IModelFvfScatter(dest, stride, vertexCount, offset, tangents, 12);
        end = std::max(end, offset + 12);
    }
    if (grFormat & GR_FVF_BITANGENT) {
        const uint32_t offset = IModelFvfOffset(grFormat, GR_FVF_BITANGENT);
        IModelFvfScatter(dest, stride, vertexCount, offset, bitangents, 12);
        end = std::max(end, offset + 12);
    }
    if (grFormat & GR_FVF_GROUP) {
        const uint32_t destOffset = 12;
        const uint32_t sourceSize = 4;
        const uint32_t destStride = stride;
        ASSERT(destOffset + sourceSize <= destStride);
        ASSERT(groupRunLengths || !groupCount);
        uint32_t vertex = 0;
        for (uint32_t group = 0; group < groupCount && vertex < vertexCount; ++group) {
            const uint32_t run = groupRunLengths[group];
            const uint32_t last = run < vertexCount - vertex ? vertex + run : vertexCount;
            for (; vertex < last; ++vertex)
                memcpy(dest + (size_t)vertex * stride + destOffset, &group, sourceSize);
        }
        end = std::max(end, destOffset + sourceSize);
    }
    return end;
}

bool ModelFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* vertexA, const void* vertexB) {
    ASSERT(GR_FVF_TEXCOORDS(8) & grFvf);
    ASSERT(vertexA && vertexB);
    const uint8_t* a = (const uint8_t*)vertexA;
    const uint8_t* b = (const uint8_t*)vertexB;
    // The sets run from the first one's offset to the end of the vertex.
    for (uint32_t offset = GrFvfGetStride(grFvf & MODEL_FVF_NON_TEXCOORD_MASK); offset + 8 <= stride;
         offset += 8) {
        float first[2];
        float second[2];
        memcpy(first, a + offset, sizeof(first));
        memcpy(second, b + offset, sizeof(second));
        for (int axis = 0; axis < 2; ++axis) {
            // Written so that a NaN, which lies within no distance, never welds.
            if (!(std::fabs(first[axis] - second[axis]) <= MODEL_FVF_TEXCOORD_TOLERANCE))
                return false;
        }
    }
    return true;
}
