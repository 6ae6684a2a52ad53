// The map writer's water textures: the 32 noise layers that technique 1 of
// the client's water cycles through and the scrolling pattern the
// environment names, written as DDS files of one level through the image
// library's encoder.
//
// A noise layer is a grey ripple field: the sum of a few travelling waves
// whose phases advance by one thirty-second of a turn per layer, so that
// the layers played in order loop. The pattern is a soft network of bright
// lines on black, added over the water.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t MAPGEN_WATER_NOISE_LAYERS = 32;
constexpr uint32_t MAPGEN_WATER_TEXTURE_SIZE = 64;

// ARGB 8888 texels, row by row, of noise layer `layer` (0 to 31).
std::vector<uint32_t> MapGenWaterNoisePixels(uint32_t layer);
std::vector<uint32_t> MapGenWaterPatternPixels();
// Their files.
MapGenBytes MapGenWaterNoiseFile(uint32_t layer);
MapGenBytes MapGenWaterPatternFile();
