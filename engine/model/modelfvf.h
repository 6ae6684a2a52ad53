// Model vertex formats: the 16-bit format word that model files give each
// geoset, its translation into the graphics layer's vertex format, the
// format of geosets the loader rebuilds, the interleaving of separate
// attribute arrays into vertices, and the texture-coordinate test that seam
// welding uses.
//
// File format word: bit 0 position, 1 group, 2 normal, 3 diffuse, 4-11 one
// texture-coordinate set each, 12 tangent, 13 bitangent; 14-15 unused.
#pragma once

#include <cstdint>

// The graphics layer's format of a file format word; unused bits drop.
uint16_t ModelFvfFromFile(uint32_t fileFormat);

// The file format word and stride of a rebuilt geoset: always a position,
// uvSetCount texture-coordinate sets (at most 8), the optional vectors, and a
// group word only when forced or when there is more than one group.
void ModelFvfMake(bool normals, bool tangents, bool bitangents, bool forceGroups, uint32_t uvSetCount,
                  uint32_t groupCount, uint32_t* fileFormat, uint32_t* stride);

// Interleaves vertexCount vertices of grFormat, stride bytes apart, from one
// array per attribute: positions, normals, tangents and bitangents of three
// floats, uvSets[i] of two floats for texture-coordinate set i (the sets
// contiguous from the first). Only the attributes grFormat names are read.
// Group words come as run lengths: the first groupRunLengths[0] vertices
// belong to group 0, the next groupRunLengths[1] to group 1, and so on; a
// run past the last vertex is cut there. Returns the bytes of a vertex that
// the attributes cover.
uint32_t ModelFvfBuildVertices(void* vertices, uint32_t grFormat, uint32_t stride, uint32_t vertexCount,
                               const float* positions, const float* normals, const float* tangents,
                               const float* bitangents, const float* const* uvSets, uint32_t groupCount,
                               const uint32_t* groupRunLengths);

// Whether every texture coordinate of two vertices of grFormat lies within
// 1/256 of the other's. The format must have a texture-coordinate set.
bool ModelFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void* vertexA, const void* vertexB);
