// Cube-map blocks of the map writer, and the DDS cube images their samples
// carry.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <array>
#include <cstdint>
#include <vector>

struct MapGenCubeSample {
    float x;
    float y;
    float z;
    uint32_t flags;
    MapGenBytes image; // a cube image file
};

// magic, version, tag 0 {u16 count, samples}, tag 255; every sub-chunk in
// the short form, as the block is the same in every stage.
MapGenBytes MapGenCubeMapBlock(const std::vector<MapGenCubeSample>& samples, uint32_t version = 2);

// A DDS cube map of six 4 x 4 DXT1 faces with their three levels, each face
// one RGB 565 colour, in the order +x, -x, +y, -y, +z, -z.
MapGenBytes MapGenCubeDds(const std::array<uint16_t, 6>& faceColors);
