// The map writer's terrain tile textures: 256 x 256 images whose four
// 128 x 128 quadrants are the tile's four variants, each with an alpha
// channel shaped as the transition mask that quadrant serves, written in
// the stored form (a DDS file of one level) through the image library's
// encoders. The client bloats them on their first load.
//
// The alpha masks, opaque where the upper tile covers the cell: quadrant 0
// towards its bottom edge, quadrant 1 towards its top-right corner,
// quadrant 2 towards its left edge and quadrant 3 towards its bottom-right
// corner; turned by 180 degrees they give the opposite edges and corners.
// The 8 texels at every edge of a quadrant mirror the 8 inside them, as the
// ATTX form of the bloated file rebuilds them.
#pragma once

#include "tools/mapgen/mapgen.h"

#include <cstdint>
#include <vector>

struct MapGenTile {
    uint32_t kind = 1; // a TestImageKind (testimage.h)
    uint32_t seed = 1;
    // Not 0: every texel this ARGB colour, the masks ignored.
    uint32_t flat = 0;
    uint32_t size = 256;
    uint32_t format = 17; // GR_FORMAT_DXT3
};

// ARGB 8888 texels, row by row.
std::vector<uint32_t> MapGenTilePixels(const MapGenTile& tile);
// The stored form: a DDS file of the image's one level.
MapGenBytes MapGenTileFile(const MapGenTile& tile);

// Tile texture i of the demo map (mapgenmap.h): grass from leafy noise,
// rock from stone, sand from fine gradients.
MapGenTile MapGenDemoTile(uint32_t index);
