#include <gtest/gtest.h>

#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"

#include "imgtestlevels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

ImgAdjustMatrix IIdentity() {
    ImgAdjustMatrix matrix;
    ImgAdjustIdentity(&matrix);
    return matrix;
}

// new = 255 - old on every channel.
ImgAdjustMatrix IInvert() {
    ImgAdjustMatrix matrix = IIdentity();
    ImgAdjustScaleRgb(-1.0f, -1.0f, -1.0f, &matrix);
    ImgAdjustBrightnessContrast(255.0f / 256.0f, 1.0f, &matrix);
    return matrix;
}

uint32_t IChannel(uint32_t argb, uint32_t shift) {
    return argb >> shift & 0xFF;
}

} // namespace

// The builders compose in the order of the calls; the worked matrices.
TEST(ImgAdjust, BuildersCompose) {
    ImgAdjustMatrix matrix = IIdentity();
    ImgAdjustBrightnessContrast(0.0f, 2.0f, &matrix);
    const ImgAdjustMatrix contrast = {{{2, 0, 0, -128}, {0, 2, 0, -128}, {0, 0, 2, -128}}};
    EXPECT_EQ(0, memcmp(&contrast, &matrix, sizeof(matrix)));

    // Scale after brightness scales the offsets too.
    matrix = IIdentity();
    ImgAdjustBrightnessContrastRgb(0.25f, 0.0f, -0.5f, 1.0f, &matrix);
    ImgAdjustScaleRgb(2.0f, 3.0f, 0.5f, &matrix);
    const ImgAdjustMatrix scaled = {{{2, 0, 0, 128}, {0, 3, 0, 0}, {0, 0, 0.5f, -64}}};
    EXPECT_EQ(0, memcmp(&scaled, &matrix, sizeof(matrix)));

    // Hue 0 at full saturation and value is the identity (to the constants'
    // precision); saturation 0 gives the unweighted grey.
    matrix = IIdentity();
    ImgAdjustHsv(0.0f, 1.0f, 1.0f, &matrix);
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 4; ++col)
            EXPECT_NEAR(row == col ? 1.0f : 0.0f, matrix.m[row][col], 2e-6f) << row << col;
    }
    matrix = IIdentity();
    ImgAdjustHsv(1.0f, 0.0f, 1.0f, &matrix);
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 3; ++col)
            EXPECT_NEAR(1.0f / 3.0f, matrix.m[row][col], 2e-6f) << row << col;
    }
}

// Worked colours through ImgAdjust, one level each.
TEST(ImgAdjust, WorkedColours) {
    ImgAdjustMatrix contrast2 = IIdentity();
    ImgAdjustBrightnessContrast(0.0f, 2.0f, &contrast2);
    ImgAdjustMatrix brighter = IIdentity();
    ImgAdjustBrightnessContrast(0.25f, 1.0f, &brighter);
    ImgAdjustMatrix turn = IIdentity();
    ImgAdjustHsv(2.0943951f, 1.0f, 1.0f, &turn); // a third of a turn
    ImgAdjustMatrix grey = IIdentity();
    ImgAdjustHsv(0.0f, 0.0f, 1.0f, &grey);

    struct Case {
        const char* what;
        uint32_t format;
        const ImgAdjustMatrix* matrix;
        uint32_t before;
        uint32_t after;
    };
    const Case cases[] = {
        {"contrast 2", GR_FORMAT_ARGB8888, &contrast2, 0xFF804020, 0xFF800000},
        {"brightness 0.25 clamps", GR_FORMAT_ARGB8888, &brighter, 0x12F0C080, 0x12FFFFC0},
        {"XRGB keeps its top byte", GR_FORMAT_XRGB8888, &brighter, 0x00102030, 0x00506070},
        {"RGB 888", GR_FORMAT_RGB888, &contrast2, 0x804020, 0x800000},
        // 4-bit 0x8 is 136: 2 x 136 - 128 = 144 narrows to 8; 0x4 is 68 and
        // gives 8, which narrows to 1 (narrowing undoes widening exactly).
        {"ARGB 4444", GR_FORMAT_ARGB4444, &contrast2, 0x7844, 0x7811},
        {"ARGB 1555 keeps bit 15", GR_FORMAT_ARGB1555, &brighter, 0x8000, 0x8000 | 8 << 10 | 8 << 5 | 8},
        {"RGB 555 clears bit 15", GR_FORMAT_RGB555, &brighter, 0x8000, 8 << 10 | 8 << 5 | 8},
        {"RGB 565", GR_FORMAT_RGB565, &brighter, 0x0000, 8 << 11 | 16 << 5 | 8},
        {"AL 88 keeps alpha", GR_FORMAT_AL88, &brighter, 0x3310, 0x3350},
        {"AL 44 keeps alpha", GR_FORMAT_AL44, &brighter, 0xA1, 0xA5},
        {"AL 8 changes its alpha with it", GR_FORMAT_AL8, &contrast2, 0x90, 0xA0},
        {"L 8", GR_FORMAT_L8, &brighter, 0xD0, 0xFF},
        // A third of a turn around grey: blue to red, red to green, green to blue.
        {"blue turns red", GR_FORMAT_ARGB8888, &turn, 0xFF0000FF, 0xFFFF0000},
        {"red turns green", GR_FORMAT_ARGB8888, &turn, 0xFFFF0000, 0xFF00FF00},
        {"green turns blue", GR_FORMAT_ARGB8888, &turn, 0xFF00FF00, 0xFF0000FF},
        {"grey is the mean", GR_FORMAT_ARGB8888, &grey, 0x80300061, 0x80303030},
    };
    for (const Case& c : cases) {
        CTestLevels image(c.format, {1, 1}, 1);
        const uint32_t bytes = ImgFmtGetBitsPerPixel(c.format) / 8;
        uint8_t stored[4] = {};
        ByteStoreLe32(stored, c.before);
        memcpy(image.Level(0), stored, bytes);
        ASSERT_TRUE(ImgAdjust(image.m_bits, c.format, {1, 1}, 1, c.matrix)) << c.what;
        uint8_t result[4] = {};
        memcpy(result, image.Level(0), bytes);
        const uint32_t after = ByteLoadLe32(result);
        if (c.matrix == &turn) {
            // The turn's constants have six digits: a channel may miss by one.
            for (uint32_t shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(IChannel(c.after, shift), IChannel(after, shift), 1) << c.what;
            continue;
        }
        EXPECT_EQ(c.after, after) << c.what << std::hex << " got " << after;
    }
}

// The identity leaves every uncompressed colour and luminance format bit
// for bit (RGB 555 writes its unused bit as 0), on every level, and DXT1
// blocks as they are.
TEST(ImgAdjust, IdentityKeepsEveryFormat) {
    static const uint32_t kFormats[] = {
        GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
        GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_RGB555,   GR_FORMAT_AL88,
        GR_FORMAT_AL44,     GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_DXT1,
    };
    const ImgAdjustMatrix identity = IIdentity();
    uint32_t seed = 0;
    for (const uint32_t format : kFormats) {
        CTestLevels image(format, {16, 8}, 0);
        image.FillRandom(++seed);
        std::vector<uint8_t> expected = image.CopyAll();
        if (format == GR_FORMAT_RGB555) {
            for (size_t index = 1; index < expected.size(); index += 2)
                expected[index] &= 0x7F;
        }
        ASSERT_TRUE(ImgAdjust(image.m_bits, format, {16, 8}, image.m_levels, &identity));
        EXPECT_EQ(expected, image.CopyAll()) << ImgFmtGetBitsPerPixel(format) << " format " << format;
    }
}

// Blocks change their endpoints only. Inverting reverses the endpoint
// order: DXT1 keeps each block's form (three-colour blocks keep their
// transparent texels), the 16-byte formats end in four-colour order and
// never touch their alpha half; every texel decodes to the inverted colour
// up to the rounding of the interpolated ones.
TEST(ImgAdjust, BlocksInvertThroughTheirEndpoints) {
    const ImgAdjustMatrix invert = IInvert();
    for (const uint32_t format : {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        CTestLevels image(format, {16, 16}, 3);
        image.FillRandom(format);
        const uint32_t blockBytes = ImgFmtGetBlockBytes(format);
        const uint32_t colorHalf = blockBytes - 8;
        // Four-colour order for the 16-byte formats, whose three-colour order
        // would not survive; DXT1 keeps both forms.
        for (uint32_t level = 0; format != GR_FORMAT_DXT1 && level < image.m_levels; ++level) {
            for (size_t at = colorHalf; at < image.LevelBytes(level); at += blockBytes) {
                uint8_t* const half = image.Level(level) + at;
                uint32_t color0 = ByteLoadLe16(half), color1 = ByteLoadLe16(half + 2);
                if (color0 == color1)
                    color1 ^= 1;
                ByteStoreLe32(half, Max(color0, color1) | Min(color0, color1) << 16);
            }
        }
        std::vector<std::vector<uint32_t>> before;
        std::vector<std::vector<uint8_t>> bytesBefore;
        for (uint32_t level = 0; level < image.m_levels; ++level) {
            before.push_back(TestDecodeLevel(format, image.Level(level), image.LevelDims(level)));
            bytesBefore.push_back(image.Copy(level));
        }
        ASSERT_TRUE(ImgAdjust(image.m_bits, format, {16, 16}, image.m_levels, &invert));
        for (uint32_t level = 0; level < image.m_levels; ++level) {
            const std::vector<uint32_t> after =
                TestDecodeLevel(format, image.Level(level), image.LevelDims(level));
            for (size_t texel = 0; texel < after.size(); ++texel) {
                EXPECT_EQ(before[level][texel] >> 24, after[texel] >> 24) << format << " texel " << texel;
                if (!(after[texel] >> 24))
                    continue;
                for (uint32_t shift = 0; shift < 24; shift += 8) {
                    EXPECT_NEAR(255 - IChannel(before[level][texel], shift), IChannel(after[texel], shift), 1)
                        << format << " level " << level << " texel " << texel;
                }
            }
            for (size_t at = 0; colorHalf && at < image.LevelBytes(level); at += blockBytes)
                EXPECT_EQ(0, memcmp(&bytesBefore[level][at], image.Level(level) + at, 8)) << format;
        }
    }
}

// A four-colour block whose endpoints become equal takes color0 everywhere
// and stays opaque, in DXT1 and the 16-byte formats alike.
TEST(ImgAdjust, EqualEndpointsLeaveNoTransparentTexel) {
    ImgAdjustMatrix black = IIdentity();
    ImgAdjustScaleRgb(0.0f, 0.0f, 0.0f, &black);
    for (const uint32_t format : {GR_FORMAT_DXT1, GR_FORMAT_DXT5}) {
        CTestLevels image(format, {4, 4}, 1);
        const uint32_t half = ImgFmtGetBlockBytes(format) - 8;
        memset(image.Level(0), 0x5A, half);
        ByteStoreLe32(image.Level(0) + half, 0x1234 << 16 | 0xF800); // color0 > color1
        ByteStoreLe32(image.Level(0) + half + 4, 0xFFFFFFFF);        // every texel index 3
        ASSERT_TRUE(ImgAdjust(image.m_bits, format, {4, 4}, 1, &black));
        EXPECT_EQ(0u, ByteLoadLe32(image.Level(0) + half));
        EXPECT_EQ(0u, ByteLoadLe32(image.Level(0) + half + 4));
        if (format == GR_FORMAT_DXT1) {
            for (const uint32_t texel : TestDecodeLevel(format, image.Level(0), {4, 4}))
                EXPECT_EQ(0xFF000000u, texel);
        }
    }
}

// DXTL blocks are decoded, transformed and encoded: a block of one colour
// comes back as that colour transformed, within the codec's steps.
TEST(ImgAdjust, DxtlThroughItsTexels) {
    ImgAdjustMatrix brighter = IIdentity();
    ImgAdjustBrightnessContrast(0.25f, 1.0f, &brighter);
    CTestLevels image(GR_FORMAT_DXTL, {8, 4}, 1);
    for (uint32_t block = 0; block < 2; ++block) {
        uint8_t* const at = image.Level(0) + 16 * block;
        memset(at, 0, 16);
        at[0] = at[1] = 0x80;                         // scale 128 everywhere
        ByteStoreLe32(at + 8, 0x7BEF | 0x7BEF << 16); // grey 123 (or so)
    }
    const std::vector<uint32_t> before = TestDecodeLevel(GR_FORMAT_DXTL, image.Level(0), {8, 4});
    ASSERT_TRUE(ImgAdjust(image.m_bits, GR_FORMAT_DXTL, {8, 4}, 1, &brighter));
    // Decoded as stored: colour times scale / 255 is what a viewer sees.
    auto seen = [](uint32_t texel, uint32_t shift) {
        return (IChannel(texel, shift) * (texel >> 24) + 128) / 255;
    };
    const std::vector<uint32_t> after = TestDecodeLevel(GR_FORMAT_DXTL, image.Level(0), {8, 4});
    for (size_t texel = 0; texel < after.size(); ++texel) {
        for (uint32_t shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(seen(before[texel], shift) + 64, seen(after[texel], shift), 3) << texel;
    }
}

// Memory that is not this image, or a matrix the kernels cannot hold, is
// refused before any level changes.
TEST(ImgAdjust, RefusedImagesAndMatricesChangeNothing) {
    CTestLevels image(GR_FORMAT_ARGB8888, {8, 8}, 0);
    image.FillRandom(5);
    const std::vector<uint8_t> before = image.CopyAll();
    const ImgAdjustMatrix identity = IIdentity();
    EXPECT_FALSE(ImgAdjust(nullptr, GR_FORMAT_ARGB8888, {8, 8}, 4, &identity));
    EXPECT_FALSE(ImgAdjust(image.m_bits, GR_FORMAT_ARGB8888, {16, 8}, 4, &identity));
    EXPECT_FALSE(ImgAdjust(image.m_bits, GR_FORMAT_ARGB8888, {8, 8}, 5, &identity));
    EXPECT_FALSE(ImgAdjust(image.m_bits, GR_FORMAT_ARGB8888, {8, 8}, 3, &identity));
    EXPECT_FALSE(ImgAdjust(image.m_bits, GR_FORMAT_ARGB8888, {0, 8}, 4, &identity));
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            32768.0f, -40000.0f}) {
        ImgAdjustMatrix matrix = identity;
        matrix.m[1][3] = bad;
        EXPECT_FALSE(ImgAdjust(image.m_bits, GR_FORMAT_ARGB8888, {8, 8}, 4, &matrix)) << bad;
    }
    EXPECT_EQ(before, image.CopyAll());

    // Large coefficients within fixed point clamp instead of overflowing.
    ImgAdjustMatrix large = identity;
    ImgAdjustScaleRgb(30000.0f, -30000.0f, 30000.0f, &large);
    ASSERT_TRUE(ImgAdjust(image.m_bits, GR_FORMAT_ARGB8888, {8, 8}, 4, &large));
    for (uint32_t index = 0; index < 64; ++index) {
        const uint32_t pixel = ByteLoadLe32(image.Level(0) + 4 * index);
        const uint32_t old = ByteLoadLe32(&before[4 * index]);
        EXPECT_EQ((old & 0xFF000000) | (IChannel(old, 16) ? 0xFF0000 : 0) | (IChannel(old, 0) ? 0xFF : 0),
                  pixel);
    }
}

TEST(ImgAdjustDeathTest, FormatsWithoutAdjustment) {
    const ImgAdjustMatrix identity = IIdentity();
    CTestLevels a8(GR_FORMAT_A8, {4, 4}, 1);
    EXPECT_DEATH(ImgAdjust(a8.m_bits, GR_FORMAT_A8, {4, 4}, 1, &identity),
                 "ImgFmtClassify\\(format\\) & \\(IMG_FMT_COLOR \\| IMG_FMT_LUMINANCE\\)");
    EXPECT_DEATH(ImgAdjust(a8.m_bits, GR_FORMAT_DXTA, {4, 4}, 1, &identity), "IMG_FMT_LUMINANCE");
    EXPECT_DEATH(ImgAdjust(a8.m_bits, GR_FORMAT_P8, {4, 4}, 1, &identity),
                 "!\\(ImgFmtClassify\\(format\\) & IMG_FMT_PALETTED\\)");
    EXPECT_DEATH(ImgAdjust(a8.m_bits, GR_FORMAT_R32F, {4, 4}, 1, &identity), "Assertion: adj");
    EXPECT_DEATH(ImgAdjust(a8.m_bits, GR_FORMAT_L8, {4, 4}, 0, &identity), "Assertion: levels");
    EXPECT_DEATH(ImgAdjust(a8.m_bits, GR_FORMAT_L8, {4, 4}, 1, nullptr), "Assertion: matrix");
}
