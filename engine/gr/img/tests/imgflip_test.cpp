#include <gtest/gtest.h>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include "imgtestlevels.h"
#include "tests/support/testimage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Direction {
    bool horizontal;
    bool vertical;
};

const Direction kDirections[] = {{true, false}, {false, true}, {true, true}};

// Shapes with odd, single-pixel and non-square levels; level counts below
// and at the full chain.
struct Shape {
    Coord2u dims;
    uint32_t levels;
};

// A block level encoded from one ramp along the diagonal: colours on one
// line, which blocks of any texels represent well, so re-encoding loses
// little; a missed or wrong flip is off by far more. DXT1 stays opaque: its
// transparent texels keep no colour through re-encoding.
void ITestEncodeRamp(uint32_t format, uint8_t* level, const Coord2u& dims) {
    const uint32_t cols = (dims.x + 3) / 4, rows = (dims.y + 3) / 4;
    std::vector<uint32_t> pixels((size_t)cols * 4 * rows * 4);
    for (uint32_t index = 0; index < pixels.size(); ++index) {
        const uint32_t step = 12 * (index % (cols * 4)) + 9 * (index / (cols * 4));
        const uint32_t alpha = format == GR_FORMAT_DXT1 ? 255 : 40 + step;
        pixels[index] = alpha << 24 | (20 + step) << 16 | (60 + step / 2) << 8 | (220 - step / 2);
    }
    const uint32_t alphaEnc = format == GR_FORMAT_DXT1 ? IMG_DXT_ALPHA_ONE_BIT
                              : (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3)
                                  ? IMG_DXT_ALPHA_EXPLICIT
                                  : IMG_DXT_ALPHA_INTERPOLATED;
    const uint32_t colorMode = format == GR_FORMAT_DXTA ? IMG_DXT_COLOR_NONE : IMG_DXT_COLOR_PLAIN;
    for (uint32_t by = 0; by < rows; ++by) {
        for (uint32_t bx = 0; bx < cols; ++bx) {
            uint32_t texels[IMG_DXT_BLOCK_TEXELS], words[IMG_DXT_MAX_WORDS], count = 0;
            for (uint32_t t = 0; t < IMG_DXT_BLOCK_TEXELS; ++t)
                texels[t] = pixels[(by * 4 + t / 4) * cols * 4 + bx * 4 + t % 4];
            ImgDxtEncodeBlock(words, &count, texels, alphaEnc, colorMode);
            ImgDxtStoreWords(level + (by * cols + bx) * ImgFmtGetBlockBytes(format), words, count);
        }
    }
}

} // namespace

// Every uncompressed format (P 8 with its palette) mirrors every level
// pixel by pixel.
TEST(ImgFlip, UncompressedLevelsMirror) {
    static const uint32_t kFormats[] = {
        GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,
        GR_FORMAT_RGB565,   GR_FORMAT_RGB555,   GR_FORMAT_R32F,     GR_FORMAT_AL88,     GR_FORMAT_AL44,
        GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_A8,       GR_FORMAT_P8,       GR_FORMAT_VU88,
    };
    static const Shape kShapes[] = {
        {{4, 1}, 3}, {{1, 4}, 3}, {{5, 3}, 3}, {{8, 8}, 4}, {{7, 6}, 2}, {{1, 1}, 1},
    };
    uint32_t seed = 1;
    for (const uint32_t format : kFormats) {
        const uint32_t bytes = ImgFmtGetBitsPerPixel(format) / 8;
        for (const Shape& shape : kShapes) {
            for (const Direction& direction : kDirections) {
                CTestLevels image(format, shape.dims, shape.levels, format == GR_FORMAT_P8);
                image.FillRandom(++seed);
                std::vector<std::vector<uint8_t>> expected;
                for (uint32_t level = 0; level < shape.levels; ++level) {
                    expected.push_back(TestMirror(image.Level(level), image.LevelDims(level), bytes,
                                                  direction.horizontal, direction.vertical));
                }
                ASSERT_TRUE(ImgFlip(image.m_bits, format, shape.dims, shape.levels, direction.horizontal,
                                    direction.vertical));
                for (uint32_t level = 0; level < shape.levels; ++level) {
                    EXPECT_EQ(expected[level], image.Copy(level))
                        << "format " << format << ", " << shape.dims.x << " x " << shape.dims.y << " level "
                        << level << " h " << direction.horizontal << " v " << direction.vertical;
                }
            }
        }
    }
}

// A 4 x 1 ARGB 8888 level: horizontal and half turn reverse it, vertical
// leaves it.
TEST(ImgFlip, FourByOneArgb) {
    const uint32_t pixels[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const uint32_t reversed[4] = {0x44444444, 0x33333333, 0x22222222, 0x11111111};
    for (const Direction& direction : kDirections) {
        CTestLevels image(GR_FORMAT_ARGB8888, {4, 1}, 1);
        memcpy(image.Level(0), pixels, sizeof(pixels));
        ASSERT_TRUE(
            ImgFlip(image.m_bits, GR_FORMAT_ARGB8888, {4, 1}, 1, direction.horizontal, direction.vertical));
        EXPECT_EQ(0, memcmp(image.Level(0), direction.horizontal ? reversed : pixels, sizeof(pixels)));
    }
}

// Block levels are flipped without decoding: every level of every block
// format decodes afterwards to exactly the mirrored texels, whether whole
// blocks move (multiples of 4), blocks mirror inside a used extent (sides
// below 4), or both at once (8 x 2, 2 x 8, 32 x 4 under a half turn).
// Random blocks include three-colour DXT1 blocks with transparent texels.
TEST(ImgFlip, BlockLevelsDecodeMirrored) {
    static const Shape kShapes[] = {
        {{16, 16}, 5}, {{8, 2}, 4}, {{2, 8}, 4}, {{32, 4}, 6}, {{4, 32}, 6},
        {{4, 1}, 3},   {{1, 4}, 3}, {{3, 3}, 2}, {{12, 8}, 1}, {{8, 12}, 1},
    };
    uint32_t seed = 100;
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTL; ++format) {
        for (const Shape& shape : kShapes) {
            for (const Direction& direction : kDirections) {
                CTestLevels image(format, shape.dims, shape.levels);
                image.FillRandom(++seed);
                std::vector<std::vector<uint32_t>> expected;
                for (uint32_t level = 0; level < shape.levels; ++level) {
                    const Coord2u size = image.LevelDims(level);
                    expected.push_back(TestMirror(TestDecodeLevel(format, image.Level(level), size), size,
                                                  direction.horizontal, direction.vertical));
                }
                ASSERT_TRUE(ImgFlip(image.m_bits, format, shape.dims, shape.levels, direction.horizontal,
                                    direction.vertical));
                for (uint32_t level = 0; level < shape.levels; ++level) {
                    EXPECT_EQ(expected[level],
                              TestDecodeLevel(format, image.Level(level), image.LevelDims(level)))
                        << "format " << format << ", " << shape.dims.x << " x " << shape.dims.y << " level "
                        << level << " h " << direction.horizontal << " v " << direction.vertical;
                }
            }
        }
    }
}

// A 16 x 16 DXT1 image flipped vertically: the 4 x 4 level reverses its
// texel rows (a lone block row), the 2 x 2 level exchanges rows 0 and 1 and
// keeps every other index field, the 1 x 1 level stays; endpoints never move.
TEST(ImgFlip, SmallDxt1LevelsKeepUnusedTexels) {
    CTestLevels image(GR_FORMAT_DXT1, {16, 16}, 5);
    image.FillRandom(7);
    const std::vector<uint8_t> block4 = image.Copy(2), block2 = image.Copy(3), block1 = image.Copy(4);
    ASSERT_TRUE(ImgFlip(image.m_bits, GR_FORMAT_DXT1, {16, 16}, 5, false, true));

    auto indices = [](const std::vector<uint8_t>& block) {
        return (uint32_t)block[4] | block[5] << 8 | block[6] << 16 | (uint32_t)block[7] << 24;
    };
    const std::vector<uint8_t> after4 = image.Copy(2), after2 = image.Copy(3);
    EXPECT_EQ(0, memcmp(block4.data(), after4.data(), 4));
    EXPECT_EQ(__builtin_bswap32(indices(block4)), indices(after4));

    EXPECT_EQ(0, memcmp(block2.data(), after2.data(), 4));
    const uint32_t before = indices(block2);
    // Texel rows are bytes; row 0 and row 1 exchange their low four bits.
    const uint32_t expected = (before & 0xFFFFF0F0u) | (before >> 8 & 0x0F) | (before & 0x0F) << 8;
    EXPECT_EQ(expected, indices(after2));
    EXPECT_EQ(block1, image.Copy(4));
}

// In-block flips of the alpha layouts: a 2 x 2 DXT5 block flipped
// vertically keeps its alpha endpoints and exchanges the 3-bit alpha fields
// of texels (0, 0)-(0, 1) and (1, 0)-(1, 1); an explicit-alpha block mirrors
// its 4-bit fields inside a 3 x 2 extent; flips along an axis of extent 1
// change nothing.
TEST(ImgFlip, InBlockFlipsOfTheAlphaLayouts) {
    uint8_t block[16];
    for (uint32_t index = 0; index < 16; ++index)
        block[index] = (uint8_t)(0x35 * index + 0x17);
    const uint64_t alpha = ByteLoadLe64(block);

    uint8_t dxt5[16];
    memcpy(dxt5, block, 16);
    ImgFlipDxt5Small(dxt5, {2, 2}, false, true);
    auto field3 = [](uint64_t half, uint32_t texel) { return (uint32_t)(half >> (16 + 3 * texel)) & 7; };
    const uint64_t flipped5 = ByteLoadLe64(dxt5);
    EXPECT_EQ(alpha & 0xFFFF, flipped5 & 0xFFFF);
    for (uint32_t texel = 0; texel < 16; ++texel) {
        const uint32_t x = texel % 4, y = texel / 4;
        const uint32_t from = (x < 2 && y < 2) ? 4 * (1 - y) + x : texel;
        EXPECT_EQ(field3(alpha, from), field3(flipped5, texel)) << texel;
    }
    // The colour indices moved the same way.
    EXPECT_EQ(ByteLoadLe32(block + 8), ByteLoadLe32(dxt5 + 8));

    uint8_t dxt3[16];
    memcpy(dxt3, block, 16);
    ImgFlipDxt3Small(dxt3, {3, 2}, true, false);
    const uint64_t flipped3 = ByteLoadLe64(dxt3);
    for (uint32_t texel = 0; texel < 16; ++texel) {
        const uint32_t x = texel % 4, y = texel / 4;
        const uint32_t from = (x < 3 && y < 2) ? 4 * y + (2 - x) : texel;
        EXPECT_EQ(alpha >> (4 * from) & 0xF, flipped3 >> (4 * texel) & 0xF) << texel;
    }

    uint8_t same[16];
    memcpy(same, block, 16);
    ImgFlipDxt3Small(same, {1, 3}, true, false);
    ImgFlipDxt5Small(same, {3, 1}, false, true);
    ImgFlipDxtaSmall(same, {1, 1}, true, true);
    EXPECT_EQ(0, memcmp(block, same, 16));
}

// Sides that are neither block multiples nor below a block move texels
// between blocks: those levels are decoded, mirrored and encoded again, and
// come out close to the mirrored image. In a 12 x 6 image the vertical flip
// of level 0 and the horizontal flip of level 1 (6 x 3) take that path; the
// other flips of the same levels stay exact.
TEST(ImgFlip, LevelsOfOtherSidesGoThroughPixels) {
    const Coord2u dims{12, 6};
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTL; ++format) {
        for (const Direction& direction : kDirections) {
            CTestLevels image(format, dims, 2);
            for (uint32_t level = 0; level < 2; ++level)
                ITestEncodeRamp(format, image.Level(level), image.LevelDims(level));
            std::vector<std::vector<uint32_t>> expected;
            for (uint32_t level = 0; level < 2; ++level) {
                const Coord2u size = image.LevelDims(level);
                expected.push_back(TestMirror(TestDecodeLevel(format, image.Level(level), size), size,
                                              direction.horizontal, direction.vertical));
            }
            ASSERT_TRUE(ImgFlip(image.m_bits, format, dims, 2, direction.horizontal, direction.vertical));
            const uint32_t mask = format == GR_FORMAT_DXTA ? 0xFF000000u : 0xFFFFFFFFu;
            for (uint32_t level = 0; level < 2; ++level) {
                const std::vector<uint32_t> after =
                    TestDecodeLevel(format, image.Level(level), image.LevelDims(level));
                const bool exact = level == 0 ? !direction.vertical : !direction.horizontal;
                if (exact) {
                    EXPECT_EQ(expected[level], after) << format << " level " << level;
                    continue;
                }
                EXPECT_LE(TestMaxChannelError(expected[level], after, mask), 32u)
                    << format << " level " << level;
                EXPECT_GT(TestPsnr(expected[level], after, mask), 30.0) << format << " level " << level;
            }
        }
    }
}

// Everything about the image is checked before any level changes.
TEST(ImgFlip, ImagesThatAreNotWhatTheySayAreRefused) {
    CTestLevels image(GR_FORMAT_DXT5, {16, 8}, 3);
    image.FillRandom(9);
    const std::vector<uint8_t> before = image.CopyAll();
    struct Case {
        const char* what;
        void** bits;
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
    };
    const Case cases[] = {
        {"null bits", nullptr, GR_FORMAT_DXT5, {16, 8}, 3},
        {"zero width", image.m_bits, GR_FORMAT_DXT5, {0, 8}, 3},
        {"zero height", image.m_bits, GR_FORMAT_DXT5, {16, 0}, 3},
        {"zero levels", image.m_bits, GR_FORMAT_DXT5, {16, 8}, 0},
        {"levels beyond the chain", image.m_bits, GR_FORMAT_DXT5, {16, 8}, 7},
        {"fewer levels than the memory", image.m_bits, GR_FORMAT_DXT5, {16, 8}, 2},
        {"larger", image.m_bits, GR_FORMAT_DXT5, {32, 8}, 3},
        {"wider pixels", image.m_bits, GR_FORMAT_ARGB8888, {16, 8}, 3},
        {"huge", image.m_bits, GR_FORMAT_ARGB8888, {0x40000000, 0x40000000}, 3},
    };
    for (const Case& c : cases) {
        for (const Direction& direction : kDirections)
            EXPECT_FALSE(
                ImgFlip(c.bits, c.format, c.dims, c.levels, direction.horizontal, direction.vertical))
                << c.what;
    }
    EXPECT_EQ(before, image.CopyAll());

    // With nothing to do nothing is looked at.
    EXPECT_TRUE(ImgFlip(nullptr, GR_FORMAT_DXTN, {0, 0}, 0, false, false));
}

TEST(ImgFlipDeathTest, FormatsWithoutFlipAndBadExtents) {
    CTestLevels image(GR_FORMAT_DXTN, {8, 8}, 1);
    EXPECT_DEATH(ImgFlip(image.m_bits, GR_FORMAT_DXTN, {8, 8}, 1, true, false),
                 "No valid case for switch variable 'format'");
    uint8_t block[16] = {};
    EXPECT_DEATH(ImgFlipDxt5Small(block, {0, 2}, true, false), "Assertion: dims.x");
    EXPECT_DEATH(ImgFlipDxtaSmall(block, {2, 0}, true, false), "Assertion: dims.y");
    EXPECT_DEATH(ImgFlipDxt3Small(block, {5, 2}, true, false), "dims.x <= DXT_BLOCK_CX");
}
