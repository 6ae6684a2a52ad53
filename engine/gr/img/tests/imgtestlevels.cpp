/*
 * Allocates a chain of image levels for a test and hands out copies of its bytes, and gives
 * reference versions of block decoding and mirroring. The level functions all work from the
 * format, dimensions and level count fixed at construction. The free functions keep no state and
 * go texel by texel, so they favour plainness over speed.
 */
#include "imgtestlevels.h"

#include <gtest/gtest.h>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/mem.h"

#include <cstring>
#include <random>

CTestLevels::CTestLevels(uint32_t format, const Coord2u& dims, uint32_t levels, bool palette)
    : m_format(format), m_dims(dims),
      m_levels(!levels || levels > ImgCalcLevelCount(dims) ? ImgCalcLevelCount(dims) : levels) {
    m_bits = ImgMemAlloc(format, dims, levels, palette ? &m_palette : nullptr);
    // A failed EXPECT does not stop the constructor, so the object can exist with null m_bits; the
    // destructor checks for that.
    EXPECT_NE(nullptr, m_bits);
}

CTestLevels::~CTestLevels() {
    if (m_bits)
        MemFree(m_bits);
}

Coord2u CTestLevels::LevelDims(uint32_t level) const {
    return ImgCalcLevelDims(m_dims, level);
}

size_t CTestLevels::LevelBytes(uint32_t level) const {
    return (size_t)ImgCalcFormatLevelSize(m_format, m_dims, level);
}

std::vector<uint8_t> CTestLevels::Copy(uint32_t level) const {
    return std::vector<uint8_t>(Level(level), Level(level) + LevelBytes(level));
}

std::vector<uint8_t> CTestLevels::CopyAll() const {
    std::vector<uint8_t> all;
    for (uint32_t level = 0; level < m_levels; ++level) {
        // Kept in a named vector because both iterators passed to insert must come from the same
        // copy.
        const std::vector<uint8_t> bytes = Copy(level);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

void CTestLevels::FillRandom(uint32_t seed) {
    // One generator runs through all levels, so a seed fixes every byte of the chain. The palette
    // is not filled.
    std::mt19937 random(seed);
    for (uint32_t level = 0; level < m_levels; ++level) {
        uint8_t* const bytes = Level(level);
        for (size_t index = 0; index < LevelBytes(level); ++index)
            bytes[index] = (uint8_t)random();
    }
}

std::vector<uint32_t> TestDecodeLevel(uint32_t format, const uint8_t* level, const Coord2u& dims) {
    uint32_t alphaEnc = IMG_DXT_ALPHA_INTERPOLATED;
    uint32_t kind = IMG_DXT_DECODE_PLAIN;
    if (format == GR_FORMAT_DXT1)
        alphaEnc = IMG_DXT_ALPHA_ONE_BIT;
    else if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3)
        alphaEnc = IMG_DXT_ALPHA_EXPLICIT;
    else if (format == GR_FORMAT_DXTA)
        kind = IMG_DXT_DECODE_ALPHA_ONLY;
    const uint32_t blockBytes = ImgFmtGetBlockBytes(format);
    // Rounded up, as a partly used block is stored whole: a width of 10 takes 3 columns.
    const uint32_t cols = (dims.x + 3) / 4;
    std::vector<uint32_t> pixels((size_t)dims.x * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            uint32_t words[IMG_DXT_MAX_WORDS];
            uint32_t texels[IMG_DXT_BLOCK_TEXELS];
            // With width 10, texel (5, 6) lies in block 1 * 3 + 1 = 4 and is entry 2 * 4 + 1 = 9
            // of it.
            ImgDxtLoadWords(words, level + ((size_t)(y / 4) * cols + x / 4) * blockBytes, blockBytes / 4);
            ImgDxtDecodeBlock(texels, words, alphaEnc, kind);
            pixels[(size_t)y * dims.x + x] = texels[(y % 4) * 4 + x % 4];
        }
    }
    return pixels;
}

std::vector<uint8_t> TestMirror(const uint8_t* pixels, const Coord2u& dims, uint32_t elementBytes,
                                bool horizontal, bool vertical) {
    std::vector<uint8_t> mirrored((size_t)dims.x * dims.y * elementBytes);
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            const uint32_t toX = horizontal ? dims.x - 1 - x : x;
            const uint32_t toY = vertical ? dims.y - 1 - y : y;
            // Whole elements move, so the bytes inside a pixel keep their order.
            memcpy(&mirrored[((size_t)toY * dims.x + toX) * elementBytes],
                   pixels + ((size_t)y * dims.x + x) * elementBytes, elementBytes);
        }
    }
    return mirrored;
}

std::vector<uint32_t> TestMirror(const std::vector<uint32_t>& pixels, const Coord2u& dims, bool horizontal,
                                 bool vertical) {
    // pixels must hold exactly dims.x * dims.y entries, since dims alone sets how many bytes are
    // read and copied back.
    const std::vector<uint8_t> bytes =
        TestMirror(reinterpret_cast<const uint8_t*>(pixels.data()), dims, 4, horizontal, vertical);
    std::vector<uint32_t> mirrored(pixels.size());
    memcpy(mirrored.data(), bytes.data(), bytes.size());
    return mirrored;
}
