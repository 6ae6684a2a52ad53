// The demo models' textures: small patterned images written as DXT1 DDS
// files with their full mip chain, through the image library's encoders.
#pragma once

#include "tools/modelgen/modelbytes.h"

#include "base/rtl/file.h"

#include <cstdint>
#include <vector>

// How the two colours of a texture lie across the image.
enum class ModelGenPattern {
    CHECKER, // cells x cells of the two colours
    ROUND,   // a disc of the first colour fading to the second at its rim
    RAMP,    // the second colour at the left edge fading to the first at the right
    BLADES,  // cells blades of the first colour, of unequal heights, rising from
             // the bottom edge over the second
};

// A pattern across the image in two colours (ARGB); alpha below 128 turns
// into the transparent texels of DXT1.
struct ModelGenTexture {
    FileId fileId;
    const char* name;
    uint32_t colourA;
    uint32_t colourB;
    uint32_t cells;
    ModelGenPattern pattern;
};

// The image's pixels, row by row (size x size, ARGB 8888).
std::vector<uint32_t> ModelGenTexturePixels(const ModelGenTexture& texture, uint32_t size);

// The DDS file of the image, size a power of two from 4.
ModelGenBytes ModelGenTextureDds(const ModelGenTexture& texture, uint32_t size);
