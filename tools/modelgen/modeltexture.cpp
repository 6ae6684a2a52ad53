// The demo textures. Each level of the mip chain is averaged from the level
// above, 2 x 2 pixels to one, then coded 4 x 4 texels to a block; levels
// smaller than a block repeat their pixels across it.

#include "tools/modelgen/modeltexture.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"

#include <algorithm>
#include <cmath>

namespace {

// Paints a two-colour pattern and packs it as a DXT1 DDS file. ModelGenTextureDds takes the top
// level from ModelGenTexturePixels, which asks PatternPixel for one pixel at a time; it then
// alternates EncodeLevel and HalveLevel down to a single pixel and hands the coded levels, largest
// first, to the DDS encoder. Pixels are 32-bit words whose four bytes are blended and averaged
// alike, so alpha is treated like a colour.
uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// t must lie in 0..1, or a channel could pass 255 and spill into the next byte. Halfway between 0
// and 255 is 127.5, which lround takes to 128.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float value = float(Channel(a, shift)) * (1 - t) + float(Channel(b, shift)) * t;
        out |= uint32_t(std::lround(value)) << shift;
    }
    return out;
}

std::vector<uint32_t> HalveLevel(const std::vector<uint32_t>& pixels, uint32_t size) {
    const uint32_t half = size / 2;
    std::vector<uint32_t> out(half * half);
    for (uint32_t y = 0; y < half; ++y) {
        for (uint32_t x = 0; x < half; ++x) {
            const uint32_t* const row0 = &pixels[2 * y * size + 2 * x];
            const uint32_t* const row1 = row0 + size;
            uint32_t mixed = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t sum = Channel(row0[0], shift) + Channel(row0[1], shift) +
                                     Channel(row1[0], shift) + Channel(row1[1], shift);
                // Adding 2 rounds to nearest: a sum of 255 gives 257 / 4 = 64. The largest sum,
                // 1020, gives 255, so the result stays inside its byte.
                mixed |= ((sum + 2) / 4) << shift;
            }
            out[y * half + x] = mixed;
        }
    }
    return out;
}

std::vector<uint8_t> EncodeLevel(const std::vector<uint32_t>& pixels, uint32_t size) {
    const uint32_t blocks = size < 4 ? 1 : size / 4;
    std::vector<uint8_t> out(size_t(blocks) * blocks * 8);
    for (uint32_t by = 0; by < blocks; ++by) {
        for (uint32_t bx = 0; bx < blocks; ++bx) {
            uint32_t texels[IMG_DXT_BLOCK_TEXELS];
            for (uint32_t t = 0; t < IMG_DXT_BLOCK_TEXELS; ++t) {
                // The remainder matters for levels of 2 and 1 pixels: at size 2, texel 3 reads
                // column 3 % 2 = 1. From size 4 up it changes nothing.
                const uint32_t x = (bx * 4 + t % 4) % size, y = (by * 4 + t / 4) % size;
                texels[t] = pixels[y * size + x];
            }
            uint32_t words[IMG_DXT_MAX_WORDS], wordCount = 0;
            ImgDxtEncodeBlock(words, &wordCount, texels, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
            ASSERT(wordCount == 2);
            ImgDxtStoreWords(&out[(size_t(by) * blocks + bx) * 8], words, wordCount);
        }
    }
    return out;
}

uint32_t PatternPixel(const ModelGenTexture& texture, uint32_t size, uint32_t x, uint32_t y) {
    switch (texture.pattern) {
    case ModelGenPattern::CHECKER: {
        // The products divide down to a cell number: with size 8 and 2 cells, x = 5 gives 10 / 8 =
        // 1. The parity of column plus row picks the colour.
        const bool odd = ((x * texture.cells / size) + (y * texture.cells / size)) % 2;
        return odd ? texture.colourB : texture.colourA;
    }
    case ModelGenPattern::ROUND: {
        const float dx = (float(x) + 0.5f) / float(size) - 0.5f, dy = (float(y) + 0.5f) / float(size) - 0.5f;
        const float distance = std::sqrt(dx * dx + dy * dy) * 2;
        // The distance is 1 at the middle of an edge and about 1.4 towards the corners, so it is
        // clamped to keep Mix in range.
        return Mix(texture.colourA, texture.colourB, std::fmin(distance, 1.0f));
    }
    case ModelGenPattern::RAMP:
        // Dividing by size - 1 lets the last column reach exactly 1; size must therefore be above
        // 1.
        return Mix(texture.colourB, texture.colourA, float(x) / float(size - 1));
    case ModelGenPattern::BLADES: {
        // Each blade narrows from its foot to a point; the heights step
        // unevenly so that neighbours never line up.
        const float width = float(size) / float(texture.cells);
        const uint32_t blade = std::min(uint32_t(float(x) / width), texture.cells - 1);
        // With 4 cells the remainders run 2, 3, 0, 1, giving heights 0.775, 0.8875, 0.55 and
        // 0.6625 of the image.
        const float height = 0.55f + 0.45f * float((blade * 5 + 2) % texture.cells) / float(texture.cells);
        const float rise = 1.0f - (float(y) + 0.5f) / float(size);
        if (rise > height)
            return texture.colourB;
        // At the foot a blade covers nearly 80% of its cell; at its full height the half width
        // reaches 0.
        const float half = 0.4f * width * (1.0f - rise / height);
        const float centre = (float(blade) + 0.5f) * width;
        return std::fabs(float(x) + 0.5f - centre) <= half ? texture.colourA : texture.colourB;
    }
    }
    ASSERT_SWITCH_DEFAULT(texture.pattern);
}

} // namespace

std::vector<uint32_t> ModelGenTexturePixels(const ModelGenTexture& texture, uint32_t size) {
    ASSERT(texture.cells);
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            pixels[size_t(y) * size + x] = PatternPixel(texture, size, x, y);
        }
    }
    return pixels;
}

ModelGenBytes ModelGenTextureDds(const ModelGenTexture& texture, uint32_t size) {
    ASSERT(size >= 4 && !(size & (size - 1)));
    std::vector<std::vector<uint8_t>> levels;
    std::vector<uint32_t> pixels = ModelGenTexturePixels(texture, size);
    // Size 8 gives levels 8, 4, 2 and 1. The exit comes before the halving, since one pixel has no
    // 2 x 2 group to average.
    for (uint32_t levelSize = size;; levelSize /= 2) {
        levels.push_back(EncodeLevel(pixels, levelSize));
        const Coord2u dims = {size, size};
        ASSERT(levels.back().size() ==
               ImgCalcFormatLevelSize(GR_FORMAT_DXT1, dims, uint32_t(levels.size() - 1)));
        if (levelSize == 1)
            break;
        pixels = HalveLevel(pixels, levelSize);
    }
    // These pointers lead into the vectors held by levels, which must stay unchanged until the
    // encoder has run.
    std::vector<const void*> bits;
    for (const std::vector<uint8_t>& level : levels)
        bits.push_back(level.data());
    TArray<uint8_t> file;
    const bool encoded =
        ImgDdsEncode(bits.data(), nullptr, GR_FORMAT_DXT1, {size, size}, uint32_t(levels.size()), &file);
    ASSERT(encoded);
    return ModelGenBytes(file.begin(), file.end());
}
