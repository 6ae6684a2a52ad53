// Terrain tile textures of the map writer.

#include "tools/mapgen/mapgentile.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testimage.h"

#include <cmath>
#include <cstring>

namespace {

// Builds a tile's picture in memory and packs it as a DDS file. MapGenTilePixels joins a colour
// image per quadrant with the alpha that IMask gives, reading both at the coordinates IMirror
// returns. MapGenTileFile takes those pixels, compresses them in 4 x 4 blocks and hands the single
// level to ImgDdsEncode.
constexpr uint32_t QUADRANT = 128;

// The texel that a border texel of a quadrant mirrors.
uint32_t IMirror(uint32_t x) {
    // The folds lie between texels 7 and 8 and between 119 and 120: 7 reads 8, 0 reads 15, 120
    // reads 119 and 127 reads 112.
    if (x < 8)
        return 15 - x;
    if (x >= QUADRANT - 8)
        return 2 * QUADRANT - 17 - x;
    return x;
}

uint32_t IMask(uint32_t quadrant, uint32_t x, uint32_t y) {
    const float u = ((float)x + 0.5f) / (float)QUADRANT;
    const float v = ((float)y + 0.5f) / (float)QUADRANT;
    float a = 0.0f;
    switch (quadrant) {
    case 0:
        a = v;
        break;
    case 1:
        a = 1.0f - std::sqrt((1.0f - u) * (1.0f - u) + v * v);
        break;
    case 2:
        a = 1.0f - u;
        break;
    default:
        a = 1.0f - std::sqrt((1.0f - u) * (1.0f - u) + (1.0f - v) * (1.0f - v));
        break;
    }
    // Must come before the cubic, which rises again below 0. At the far corner of quadrant 1 a is
    // about -0.32, which unclamped would give alpha 95 instead of 0.
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    // Hard at the far side, soft across the middle, as painted masks are.
    const float shaped = a * a * (3.0f - 2.0f * a);
    return (uint32_t)std::lround(shaped * 255.0f);
}

} // namespace

std::vector<uint32_t> MapGenTilePixels(const MapGenTile& tile) {
    const uint32_t size = tile.size;
    std::vector<uint32_t> out(size_t(size) * size, tile.flat);
    if (tile.flat)
        return out;
    // Only a flat tile may have another size, as the four quadrants fill exactly 256 x 256.
    ASSERT(size == 2 * QUADRANT);
    for (uint32_t q = 0; q < 4; ++q) {
        // Each tile seed takes four image seeds, so neighbours share none: seed 5 uses 20 to 23,
        // seed 6 starts at 24.
        const std::vector<uint32_t> colour = TestMakeImage((TestImageKind)(tile.kind % TEST_IMAGE_KINDS),
                                                           QUADRANT, QUADRANT, tile.seed * 4 + q);
        for (uint32_t y = 0; y < QUADRANT; ++y) {
            for (uint32_t x = 0; x < QUADRANT; ++x) {
                const uint32_t sx = IMirror(x), sy = IMirror(y);
                const uint32_t rgb = colour[sy * QUADRANT + sx] & 0xFFFFFF;
                const uint32_t px = (q & 1) * QUADRANT + x, py = (q >> 1) * QUADRANT + y;
                // The mask is taken at the mirrored texel too, so alpha repeats at the borders
                // just as colour does.
                out[size_t(py) * size + px] = rgb | IMask(q, sx, sy) << 24;
            }
        }
    }
    return out;
}

MapGenBytes MapGenTileFile(const MapGenTile& tile) {
    ASSERT(tile.format == GR_FORMAT_DXT1 || tile.format == GR_FORMAT_DXT3);
    const std::vector<uint32_t> pixels = MapGenTilePixels(tile);
    const uint32_t size = tile.size;
    const bool dxt1 = tile.format == GR_FORMAT_DXT1;
    const uint32_t blockBytes = dxt1 ? 8 : 16;
    const uint32_t blocks = size / 4;
    std::vector<uint8_t> level(size_t(blocks) * blocks * blockBytes);
    for (uint32_t by = 0; by < blocks; ++by) {
        for (uint32_t bx = 0; bx < blocks; ++bx) {
            uint32_t texels[IMG_DXT_BLOCK_TEXELS];
            // Texels go row by row within the block: for bx 1, by 0 and size 256, t = 6 is row 1,
            // column 2, pixel 262.
            for (uint32_t t = 0; t < IMG_DXT_BLOCK_TEXELS; ++t)
                texels[t] = pixels[size_t(by * 4 + t / 4) * size + bx * 4 + t % 4];
            uint32_t words[IMG_DXT_MAX_WORDS];
            uint32_t count = 0;
            ImgDxtEncodeBlock(words, &count, texels, dxt1 ? IMG_DXT_ALPHA_ONE_BIT : IMG_DXT_ALPHA_EXPLICIT,
                              IMG_DXT_COLOR_PLAIN);
            ImgDxtStoreWords(&level[(size_t(by) * blocks + bx) * blockBytes], words, count);
        }
    }
    const void* bits[1] = {level.data()};
    TArray<uint8_t> file;
    const bool encoded = ImgDdsEncode(bits, nullptr, tile.format, {size, size}, 1, &file);
    ASSERT(encoded);
    return MapGenBytes(file.begin(), file.end());
}

MapGenTile MapGenDemoTile(uint32_t index) {
    static const uint32_t s_kinds[] = {TEST_IMAGE_FOLIAGE, TEST_IMAGE_STONE, TEST_IMAGE_SKY};
    MapGenTile tile;
    tile.kind = s_kinds[index % 3];
    tile.seed = 0x7469 + index;
    return tile;
}
