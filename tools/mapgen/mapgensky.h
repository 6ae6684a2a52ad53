// The map writer's sky textures: a day ramp, a cloud layer and a sun,
// written as DDS files of one level through the image library's encoder.
//
// The ramp is one column read from the zenith (v = 0) down to the horizon
// (v = 1): deep blue overhead paling to a whitish blue. The clouds are soft
// white puffs on a clear ground that tile both ways, so the dome can scroll
// them; the sun is a warm disc whose alpha falls to nothing at its edge.
#pragma once

#include "tools/mapgen/mapgenbytes.h"

#include <cstdint>
#include <vector>

constexpr uint32_t MAPGEN_SKY_RAMP_WIDTH = 16;
constexpr uint32_t MAPGEN_SKY_RAMP_HEIGHT = 64;
constexpr uint32_t MAPGEN_SKY_CLOUD_SIZE = 64;
constexpr uint32_t MAPGEN_SKY_SUN_SIZE = 32;

// ARGB 8888 texels, row by row.
std::vector<uint32_t> MapGenSkyRampPixels();
std::vector<uint32_t> MapGenSkyCloudPixels();
std::vector<uint32_t> MapGenSkySunPixels();

// Their files.
MapGenBytes MapGenSkyRampFile();
MapGenBytes MapGenSkyCloudFile();
MapGenBytes MapGenSkySunFile();
