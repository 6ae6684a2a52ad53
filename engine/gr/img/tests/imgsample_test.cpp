// Sampling of DXT5 alpha and unpacking of one half of the alpha range.

#include <gtest/gtest.h>

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgunpack.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The alpha half of a DXT5 block: endpoints a0 and a1 and a 3-bit index per
// texel, texel 0 in the lowest bits of bytes 2 to 7. The colour half is
// filled with a pattern that sampling must not read.
void PutAlphaBlock(uint8_t* block, uint32_t a0, uint32_t a1, const uint32_t indices[16]) {
    uint64_t bits = 0;
    for (uint32_t t = 0; t < 16; ++t)
        bits |= (uint64_t)indices[t] << (3 * t);
    block[0] = (uint8_t)a0;
    block[1] = (uint8_t)a1;
    for (uint32_t i = 0; i < 6; ++i)
        block[2 + i] = (uint8_t)(bits >> (8 * i));
    for (uint32_t i = 8; i < 16; ++i)
        block[i] = (uint8_t)(0xA5 + i);
}

TEST(ImgSampleTest, AlphaOfTheIndexedTexel) {
    struct Case {
        uint32_t a0, a1, index, expected;
    };
    static const Case kCases[] = {
        {200, 100, 0, 200},
        {200, 100, 1, 100},
        {200, 100, 2, 186},
        {200, 100, 7, 114},
        // The six-step form rounds with + 3, and has 0 and 255 of its own.
        {100, 200, 2, 120},
        {100, 200, 5, 180},
        {100, 200, 6, 0},
        {100, 200, 7, 255},
        {100, 100, 3, 100},
    };
    for (const Case& c : kCases) {
        uint32_t indices[16] = {};
        indices[0] = c.index;
        uint8_t block[16];
        PutAlphaBlock(block, c.a0, c.a1, indices);
        EXPECT_EQ(c.expected, ImgSampleDxt5Alpha(block, GR_FORMAT_DXT5, {4, 4}, {0, 0}))
            << c.a0 << " " << c.a1 << " index " << c.index;
    }
}

// A 5 x 9 level (2 x 3 blocks, the right column and bottom row partly
// outside): every texel is read from its own block and position, with the
// coordinate 0 at the first texel and 1 at the last.
TEST(ImgSampleTest, EveryTexelOfALevel) {
    const Coord2u dims = {5, 9};
    std::vector<uint8_t> level(2 * 3 * 16);
    for (uint32_t b = 0; b < 6; ++b) {
        uint32_t indices[16];
        for (uint32_t t = 0; t < 16; ++t)
            indices[t] = (t + b) % 8;
        PutAlphaBlock(&level[b * 16], 255 - 16 * b, 16 * b, indices);
    }
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            const uint32_t b = (y / 4) * 2 + x / 4, t = (y % 4) * 4 + x % 4;
            const uint32_t a0 = 255 - 16 * b, a1 = 16 * b, i = (t + b) % 8;
            const uint32_t expected = i == 0 ? a0 : i == 1 ? a1 : ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
            // x / 4 and y / 8 are exact in single precision.
            const Coord2f uv = {(float)x / 4, (float)y / 8};
            ASSERT_EQ(expected, ImgSampleDxt5Alpha(level.data(), GR_FORMAT_DXT5, dims, uv)) << x << "," << y;
        }
    }
}

TEST(ImgSampleDeathTest, Preconditions) {
    uint8_t block[16] = {};
    EXPECT_DEATH(ImgSampleDxt5Alpha(nullptr, GR_FORMAT_DXT5, {4, 4}, {0, 0}), "Assertion: bits");
    EXPECT_DEATH(ImgSampleDxt5Alpha(block, GR_FORMAT_DXT3, {4, 4}, {0, 0}),
                 "Assertion: format == GR_FORMAT_DXT5");
    EXPECT_DEATH(ImgSampleDxt5Alpha(block, GR_FORMAT_DXT5, {0, 4}, {0, 0}), "Assertion: dims.x && dims.y");
    for (const Coord2f uv : {Coord2f{-0.01f, 0}, Coord2f{0, 1.01f}}) {
        EXPECT_DEATH(ImgSampleDxt5Alpha(block, GR_FORMAT_DXT5, {4, 4}, uv),
                     "Assertion: uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1");
    }
}

// ---------------------------------------------------------------------------
// Unpacking.

// Every level of the chain (sizes halving to 1), in buffers of the exact size.
TEST(ImgUnpackTest, Argb8888AlphaHalvesOnEveryLevel) {
    static const uint32_t kAlphas[] = {0, 64, 127, 128, 255};
    static const uint32_t kLow[] = {0, 128, 254, 255, 255};
    static const uint32_t kHigh[] = {0, 0, 0, 0, 254};
    for (const uint32_t selector : {IMG_UNPACK_LOW_HALF, IMG_UNPACK_HIGH_HALF}) {
        const uint32_t* expected = selector == IMG_UNPACK_LOW_HALF ? kLow : kHigh;
        // 5 x 1, 2 x 1 and 1 x 1: every alpha on level 0, the first ones below.
        std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(20), std::vector<uint8_t>(8),
                                                    std::vector<uint8_t>(4)};
        for (std::vector<uint8_t>& level : levels) {
            for (size_t i = 0; i < level.size() / 4; ++i) {
                const uint8_t pixel[4] = {0x12, 0x34, 0x56, (uint8_t)kAlphas[i]};
                memcpy(&level[i * 4], pixel, 4);
            }
        }
        void* bits[] = {levels[0].data(), levels[1].data(), levels[2].data()};
        ImgUnpack(bits, GR_FORMAT_ARGB8888, {5, 1}, 3, selector);
        for (const std::vector<uint8_t>& level : levels) {
            for (size_t i = 0; i < level.size() / 4; ++i) {
                EXPECT_EQ(expected[i], level[i * 4 + 3])
                    << "selector " << selector << " alpha " << kAlphas[i];
                EXPECT_EQ(0x12, level[i * 4]);
                EXPECT_EQ(0x56, level[i * 4 + 2]);
            }
        }
    }
}

// DXT5: the alpha half is mapped and stored again; the colour half stays;
// a block whose first word is 0 is not touched at all.
TEST(ImgUnpackTest, Dxt5AlphaHalves) {
    struct Case {
        uint32_t selector;
        uint32_t alphas[2];   // left and right half of the block
        uint32_t expected[2]; // after unpacking
    };
    static const Case kCases[] = {
        {IMG_UNPACK_LOW_HALF, {64, 64}, {128, 128}},
        {IMG_UNPACK_LOW_HALF, {0, 200}, {0, 255}},
        {IMG_UNPACK_HIGH_HALF, {100, 200}, {0, 144}},
        {IMG_UNPACK_HIGH_HALF, {255, 255}, {254, 254}},
    };
    for (const Case& c : kCases) {
        // 8 x 4: two blocks, the second left as all zero in its first word.
        uint8_t level[32] = {};
        uint32_t texels[16];
        for (uint32_t t = 0; t < 16; ++t)
            texels[t] = c.alphas[t % 4 / 2] << 24 | 0x00FF8000;
        uint32_t words[IMG_DXT_MAX_WORDS], count = 0;
        ImgDxtEncodeBlock(words, &count, texels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
        ImgDxtStoreWords(level, words, count);
        const uint8_t zeroFirstWord[16] = {0,    0,    0,    0,    0x55, 0x66, 0x11, 0x22,
                                           0x33, 0x44, 0x77, 0x88, 1,    2,    3,    4};
        memcpy(level + 16, zeroFirstWord, 16);
        uint8_t before[32];
        memcpy(before, level, 32);

        void* bits[] = {level};
        ImgUnpack(bits, GR_FORMAT_DXT5, {8, 4}, 1, c.selector);

        EXPECT_EQ(0, memcmp(before + 8, level + 8, 8)) << "colour half";
        EXPECT_EQ(0, memcmp(before + 16, level + 16, 16)) << "block with a zero first word";
        uint32_t stored[IMG_DXT_MAX_WORDS], decoded[16];
        ImgDxtLoadWords(stored, level, 4);
        ImgDxtDecodeBlock(decoded, stored, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN);
        for (uint32_t t = 0; t < 16; ++t)
            EXPECT_EQ(c.expected[t % 4 / 2], decoded[t] >> 24) << "texel " << t << " of " << c.alphas[0];
    }
}

TEST(ImgUnpackDeathTest, FormatsWithoutKernel) {
    uint8_t pixels[4] = {};
    void* bits[] = {pixels};
    EXPECT_DEATH(ImgUnpack(bits, GR_FORMAT_ARGB4444, {1, 1}, 1, IMG_UNPACK_LOW_HALF), "Assertion: unpack");
    EXPECT_DEATH(ImgUnpack(bits, GR_FORMAT_DXT3, {1, 1}, 1, IMG_UNPACK_HIGH_HALF), "Assertion: unpack");
}

} // namespace
