// Mipmap generation of the formats that are not block-compressed: the
// worked averages, the level walk, pitches and the assertions.

#include <gtest/gtest.h>

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgmipint.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A chain of levels in separate buffers of the exact size, each row (row of
// blocks) followed by `padding` bytes that the kernels must not touch.
struct TestChain {
    TestChain(uint32_t format, Coord2u dims, uint32_t levels, uint32_t padding = 0) : m_dims(dims) {
        const Coord2u block = ImgFmtGetBlockSize(format);
        for (uint32_t level = 0; level < levels; ++level) {
            const Coord2u size = LevelDims(level);
            m_pitches.push_back((size.x + block.x - 1) / block.x * ImgFmtGetBlockBytes(format) + padding);
            m_levels.emplace_back((size_t)m_pitches.back() * ((size.y + block.y - 1) / block.y), 0xCD);
        }
        for (std::vector<uint8_t>& level : m_levels)
            m_bits.push_back(level.data());
        m_bits.push_back(nullptr);
    }

    Coord2u LevelDims(uint32_t level) const {
        const uint32_t x = m_dims.x >> level, y = m_dims.y >> level;
        return {x ? x : 1, y ? y : 1};
    }

    Coord2u m_dims;
    std::vector<std::vector<uint8_t>> m_levels;
    std::vector<void*> m_bits;
    std::vector<uint32_t> m_pitches;
};

uint32_t Load(const uint8_t* p, uint32_t bytes) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= (uint32_t)p[i] << (8 * i);
    return value;
}

void Store(uint8_t* p, uint32_t bytes, uint32_t value) {
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = (uint8_t)(value >> (8 * i));
}

// One level 0 of two or four pixels filtered to one.
struct AverageCase {
    const char* what;
    uint32_t format;
    uint32_t bytes;
    Coord2u dims;
    uint32_t pixels[4];
    uint32_t expected;
};

const AverageCase kAverageCases[] = {
    {"8888 equal alphas round",
     GR_FORMAT_ARGB8888,
     4,
     {2, 2},
     {0xFF000000, 0xFF000000, 0xFF000000, 0xFF010101},
     0xFF000000},
    {"8888 only the opaque pixel weighs", GR_FORMAT_ARGB8888, 4, {2, 2}, {0xFFFFFFFF, 0, 0, 0}, 0x3FFFFFFF},
    {"8888 pair", GR_FORMAT_ARGB8888, 4, {2, 1}, {0x80FF0000, 0x00000000}, 0x40FF0000},
    {"8888 pair upright", GR_FORMAT_ARGB8888, 4, {1, 2}, {0x80FF0000, 0x00000000}, 0x40FF0000},
    {"8888 equal alphas round halves up",
     GR_FORMAT_ARGB8888,
     4,
     {2, 2},
     {0x10020406, 0x10020406, 0x10030507, 0x10030507},
     0x10030507},
    // 255 x 200 + 1 x 100 over a weight of 256 is 199.6: truncated.
    {"8888 weighted truncates", GR_FORMAT_ARGB8888, 4, {2, 1}, {0xFFC8C8C8, 0x01646464}, 0x80C7C7C7},
    {"xrgb top byte is alpha", GR_FORMAT_XRGB8888, 4, {2, 2}, {0xFFFFFFFF, 0, 0, 0}, 0x3FFFFFFF},
    {"4444 equal alphas", GR_FORMAT_ARGB4444, 2, {2, 2}, {0xF123, 0xF321, 0xF111, 0xF333}, 0xF222},
    {"4444 weighted", GR_FORMAT_ARGB4444, 2, {2, 2}, {0xF00F, 0x0000, 0x0000, 0x0000}, 0x300F},
    {"4444 weighted by 4-bit alphas", GR_FORMAT_ARGB4444, 2, {2, 1}, {0x3F00, 0x100F}, 0x2B03},
    {"1555 two opaque", GR_FORMAT_ARGB1555, 2, {2, 2}, {0x801F, 0x83E0, 0x7C00, 0x0000}, 0x81EF},
    {"1555 one opaque", GR_FORMAT_ARGB1555, 2, {2, 2}, {0x0000, 0x801F, 0x7C00, 0x0000}, 0x001F},
    {"1555 three opaque", GR_FORMAT_ARGB1555, 2, {2, 2}, {0x801F, 0x801E, 0x801C, 0x7FFF}, 0x801D},
    {"1555 pair keeps the opaque pixel", GR_FORMAT_ARGB1555, 2, {2, 1}, {0x7FFF, 0x8421}, 0x8421},
    {"1555 all transparent average", GR_FORMAT_ARGB1555, 2, {2, 2}, {0x0001, 0x0002, 0x0002, 0x0002}, 0x0002},
    {"888 plain", GR_FORMAT_RGB888, 3, {2, 2}, {0x000000, 0x010203, 0xFFFFFF, 0x808080}, 0x606061},
    {"565 plain at stored widths", GR_FORMAT_RGB565, 2, {2, 2}, {0xF800, 0x07E0, 0x001F, 0x0000}, 0x4208},
    {"555 bit 15 written as 0", GR_FORMAT_RGB555, 2, {2, 1}, {0xFC00, 0x801F}, 0x4010},
    {"al88 luminance weighted by alpha", GR_FORMAT_AL88, 2, {2, 2}, {0xFFFF, 0x0000, 0x0000, 0x0000}, 0x3FFF},
    {"al88 equal alphas", GR_FORMAT_AL88, 2, {2, 1}, {0x8010, 0x8011}, 0x8011},
    {"al44 weighted", GR_FORMAT_AL44, 1, {2, 2}, {0xFF, 0x00, 0x00, 0x00}, 0x3F},
    {"al44 equal alphas", GR_FORMAT_AL44, 1, {2, 2}, {0x51, 0x52, 0x52, 0x52}, 0x52},
    {"al8 plain", GR_FORMAT_AL8, 1, {2, 2}, {0xFF, 0x00, 0x00, 0x01}, 0x40},
    {"l8 plain", GR_FORMAT_L8, 1, {2, 1}, {0x01, 0x02}, 0x02},
    {"a8 plain", GR_FORMAT_A8, 1, {2, 2}, {0x10, 0x20, 0x30, 0x40}, 0x28},
};

TEST(ImgMipTest, WorkedAverages) {
    for (const AverageCase& c : kAverageCases) {
        TestChain chain(c.format, c.dims, 2);
        for (uint32_t i = 0; i < c.dims.x * c.dims.y; ++i)
            Store(chain.m_levels[0].data() + i * c.bytes, c.bytes, c.pixels[i]);
        ImgMipGenerate(chain.m_bits.data(), c.format, c.dims, nullptr, 1, 2);
        EXPECT_EQ(c.expected, Load(chain.m_levels[1].data(), c.bytes)) << c.what;
    }
    EXPECT_EQ(0x3FFFFFFFu, ImgMipAverage4(0xFFFFFFFF, 0, 0, 0));
    EXPECT_EQ(0x40FF0000u, ImgMipAverage2(0x80FF0000, 0));
}

TEST(ImgMipTest, Unpremultiply) {
    struct Case {
        uint32_t color, expected;
    };
    static const Case kCases[] = {
        {0x00123456, 0x00123456}, // alpha 0 keeps the colour
        {0x80403F00, 0x807F7D00}, // 64 x 255 / 128 = 127.5, truncated
        {0x80C8FF01, 0x80FFFF01}, // above 255 saturates
        {0x01010000, 0x01FF0000}, // alpha 1: any colour at all is full
        {0xFF123456, 0xFF123456},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, ImgMipUnpremultiply(c.color)) << std::hex << c.color;
}

// The table of reciprocals divides exactly: checked where a truncated
// quotient is most fragile, on both sides of every multiple of every weight.
TEST(ImgMipTest, ReciprocalDivisionIsExact) {
    const uint32_t maxSum = IMG_MIP_WEIGHT_MAX * 255;
    for (uint32_t weight = 1; weight <= IMG_MIP_WEIGHT_MAX; ++weight) {
        for (uint32_t multiple = weight; multiple <= maxSum + weight; multiple += weight) {
            const uint32_t below = multiple - 1 < maxSum ? multiple - 1 : maxSum;
            const uint32_t at = multiple < maxSum ? multiple : maxSum;
            ASSERT_EQ(below / weight, IImgMipDivide(below, weight)) << below << " / " << weight;
            ASSERT_EQ(at / weight, IImgMipDivide(at, weight)) << at << " / " << weight;
        }
    }
}

// ---------------------------------------------------------------------------
// Whole chains against a plain reference: every channel as a number, every
// division done directly.

struct RefLayout {
    uint32_t format, bytes;
    uint32_t shift[4], width[4]; // blue, green, red, alpha
    enum { PLAIN, WEIGHTED, OPAQUE } filter;
};

const RefLayout kRefLayouts[] = {
    {GR_FORMAT_ARGB8888, 4, {0, 8, 16, 24}, {8, 8, 8, 8}, RefLayout::WEIGHTED},
    {GR_FORMAT_XRGB8888, 4, {0, 8, 16, 24}, {8, 8, 8, 8}, RefLayout::WEIGHTED},
    {GR_FORMAT_ARGB4444, 2, {0, 4, 8, 12}, {4, 4, 4, 4}, RefLayout::WEIGHTED},
    {GR_FORMAT_ARGB1555, 2, {0, 5, 10, 15}, {5, 5, 5, 1}, RefLayout::OPAQUE},
    {GR_FORMAT_RGB888, 3, {0, 8, 16, 0}, {8, 8, 8, 0}, RefLayout::PLAIN},
    {GR_FORMAT_RGB565, 2, {0, 5, 11, 0}, {5, 6, 5, 0}, RefLayout::PLAIN},
    {GR_FORMAT_RGB555, 2, {0, 5, 10, 0}, {5, 5, 5, 0}, RefLayout::PLAIN},
    {GR_FORMAT_AL88, 2, {0, 0, 0, 8}, {0, 0, 8, 8}, RefLayout::WEIGHTED},
    {GR_FORMAT_AL44, 1, {0, 0, 0, 4}, {0, 0, 4, 4}, RefLayout::WEIGHTED},
    {GR_FORMAT_AL8, 1, {0, 0, 0, 0}, {0, 0, 8, 0}, RefLayout::PLAIN},
    {GR_FORMAT_L8, 1, {0, 0, 0, 0}, {0, 0, 8, 0}, RefLayout::PLAIN},
    {GR_FORMAT_A8, 1, {0, 0, 0, 0}, {0, 0, 8, 0}, RefLayout::PLAIN},
};

uint32_t RefFilter(const RefLayout& layout, const std::vector<uint32_t>& pixels) {
    const uint32_t k = (uint32_t)pixels.size();
    uint32_t ch[4][4] = {};
    for (uint32_t i = 0; i < k; ++i) {
        for (int c = 0; c < 4; ++c)
            ch[i][c] = layout.width[c] ? (pixels[i] >> layout.shift[c]) & ((1u << layout.width[c]) - 1) : 0;
    }
    uint32_t out[4] = {};
    bool alphasEqual = true;
    uint32_t alphaSum = 0, opaque = 0;
    for (uint32_t i = 0; i < k; ++i) {
        alphasEqual = alphasEqual && ch[i][3] == ch[0][3];
        alphaSum += ch[i][3];
        opaque += ch[i][3] ? 1 : 0;
    }
    if (layout.filter == RefLayout::PLAIN || alphasEqual) {
        for (int c = 0; c < 4; ++c) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < k; ++i)
                sum += ch[i][c];
            out[c] = (sum + k / 2) / k;
        }
    } else if (layout.filter == RefLayout::WEIGHTED) {
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < k; ++i)
                sum += ch[i][c] * ch[i][3];
            out[c] = sum / alphaSum;
        }
        out[3] = alphaSum / k;
    } else if (k == 2) {
        return ch[0][3] ? pixels[0] & 0xFFFF : pixels[1] & 0xFFFF;
    } else {
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < k; ++i)
                sum += ch[i][3] ? ch[i][c] : 0;
            out[c] = sum / opaque;
        }
        out[3] = opaque >= 2;
    }
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c)
        result |= layout.width[c] ? out[c] << layout.shift[c] : 0;
    return result;
}

void RefShrink(const RefLayout& layout, const TestChain& chain, uint32_t level, std::vector<uint32_t>* out) {
    const Coord2u prev = chain.LevelDims(level - 1);
    const Coord2u next = chain.LevelDims(level);
    const uint32_t stepX = prev.x / next.x, stepY = prev.y / next.y;
    const uint8_t* source = chain.m_levels[level - 1].data();
    for (uint32_t y = 0; y < next.y; ++y) {
        for (uint32_t x = 0; x < next.x; ++x) {
            std::vector<uint32_t> pixels;
            for (uint32_t j = 0; j < stepY; ++j) {
                for (uint32_t i = 0; i < stepX; ++i) {
                    const size_t offset = (size_t)(y * stepY + j) * chain.m_pitches[level - 1] +
                                          (size_t)(x * stepX + i) * layout.bytes;
                    pixels.push_back(Load(source + offset, layout.bytes));
                }
            }
            out->push_back(RefFilter(layout, pixels));
        }
    }
}

TEST(ImgMipTest, ChainsMatchThePlainReference) {
    const Coord2u kShapes[] = {{16, 4}, {1, 8}, {8, 1}, {32, 32}, {2, 64}};
    std::mt19937 random(1234);
    for (const RefLayout& layout : kRefLayouts) {
        for (const Coord2u shape : kShapes) {
            for (const uint32_t padding : {0u, 5u}) {
                uint32_t levels = 1;
                for (uint32_t m = shape.x > shape.y ? shape.x : shape.y; m > 1; m >>= 1)
                    ++levels;
                TestChain chain(layout.format, shape, levels, padding);
                // Few distinct alphas, so that equal and differing alphas both occur.
                for (uint8_t& byte : chain.m_levels[0])
                    byte = (uint8_t)(random() % 4 == 0 ? 0xFF : random() % 3 ? random() : 0);
                ImgMipGenerate(chain.m_bits.data(), layout.format, shape,
                               padding ? chain.m_pitches.data() : nullptr, 1, levels);
                for (uint32_t level = 1; level < levels; ++level) {
                    std::vector<uint32_t> expected;
                    RefShrink(layout, chain, level, &expected);
                    const Coord2u dims = chain.LevelDims(level);
                    for (uint32_t y = 0; y < dims.y; ++y) {
                        const uint8_t* row =
                            chain.m_levels[level].data() + (size_t)y * chain.m_pitches[level];
                        for (uint32_t x = 0; x < dims.x; ++x) {
                            ASSERT_EQ(expected[y * dims.x + x], Load(row + x * layout.bytes, layout.bytes))
                                << "format " << layout.format << " shape " << shape.x << "x" << shape.y
                                << " level " << level << " pixel " << x << "," << y;
                        }
                        for (uint32_t pad = dims.x * layout.bytes; pad < chain.m_pitches[level]; ++pad)
                            ASSERT_EQ(0xCD, row[pad]) << "padding written, format " << layout.format;
                    }
                }
            }
        }
    }
}

// The chain is produced from the lowest provided level down: levels above it
// are neither read nor written.
TEST(ImgMipTest, StartsBelowTheProvidedLevels) {
    TestChain chain(GR_FORMAT_ARGB8888, {8, 8}, 4);
    for (size_t i = 0; i < chain.m_levels[1].size(); i += 4)
        Store(chain.m_levels[1].data() + i, 4, 0xFF204060);
    const std::vector<uint8_t> level0 = chain.m_levels[0];
    ImgMipGenerate(chain.m_bits.data(), GR_FORMAT_ARGB8888, {8, 8}, nullptr, 2, 4);
    EXPECT_EQ(level0, chain.m_levels[0]);
    EXPECT_EQ(0xFF204060u, Load(chain.m_levels[2].data(), 4));
    EXPECT_EQ(0xFF204060u, Load(chain.m_levels[3].data(), 4));
    // Nothing missing: nothing happens.
    ImgMipGenerate(chain.m_bits.data(), GR_FORMAT_ARGB8888, {8, 8}, nullptr, 4, 4);
}

TEST(ImgMipTest, RegistersSixteenKernelsForNineteenFormats) {
    // Twelve objects for the formats with pixels, seven for the block formats.
    EXPECT_EQ(19u, ImgKernelGetCount(IMG_KERNEL_MIP));
    for (const uint32_t format : {GR_FORMAT_R32F, GR_FORMAT_P8, GR_FORMAT_VU88, GR_FORMAT_DXTN})
        EXPECT_EQ(nullptr, ImgMipFind(format)) << format;
    EXPECT_EQ(ImgMipFind(GR_FORMAT_ARGB8888)->m_format, (uint32_t)GR_FORMAT_ARGB8888);
}

TEST(ImgMipDeathTest, Preconditions) {
    TestChain chain(GR_FORMAT_ARGB8888, {6, 6}, 3);
    EXPECT_DEATH(ImgMipGenerate(chain.m_bits.data(), GR_FORMAT_ARGB8888, {6, 6}, nullptr, 1, 3),
                 "Assertion: \\(prevDims.x == 1\\) \\|\\| !\\(prevDims.x & 1\\)");
    TestChain wide(GR_FORMAT_ARGB8888, {4, 6}, 3);
    EXPECT_DEATH(ImgMipGenerate(wide.m_bits.data(), GR_FORMAT_ARGB8888, {4, 6}, nullptr, 1, 3),
                 "Assertion: \\(prevDims.y == 1\\) \\|\\| !\\(prevDims.y & 1\\)");
    TestChain small(GR_FORMAT_ARGB8888, {2, 2}, 3);
    EXPECT_DEATH(ImgMipGenerate(small.m_bits.data(), GR_FORMAT_ARGB8888, {2, 2}, nullptr, 1, 3),
                 "Assertion: prevDims.y > nextDims.y");
    EXPECT_DEATH(ImgMipGenerate(small.m_bits.data(), GR_FORMAT_ARGB8888, {2, 2}, nullptr, 0, 2),
                 "Assertion: levelsProvided");
    EXPECT_DEATH(ImgMipGenerate(small.m_bits.data(), GR_FORMAT_ARGB8888, {2, 2}, nullptr, 2, 1),
                 "Assertion: levelsProvided <= levelsRequested");
    for (const uint32_t format : {GR_FORMAT_DXTN, GR_FORMAT_R32F, GR_FORMAT_VU88})
        EXPECT_DEATH(ImgMipGenerate(small.m_bits.data(), format, {2, 2}, nullptr, 1, 1), "Assertion: shrink");
    EXPECT_DEATH(ImgMipGenerate(small.m_bits.data(), GR_FORMAT_P8, {2, 2}, nullptr, 1, 2),
                 "Assertion: !\\(ImgFmtClassify\\(format\\) & IMG_FMT_PALETTED\\)");
}

// ---------------------------------------------------------------------------
// Block-compressed chains.

// How the tests write and read each block format: the codec's parameters,
// with premultiplied colour read back as the straight colour it stands for.
struct DxtFormat {
    uint32_t format;
    const char* name;
    uint32_t alphaEnc, colorMode, decodeKind;
};

const DxtFormat kDxtFormats[] = {
    {GR_FORMAT_DXT1, "DXT1", IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN},
    {GR_FORMAT_DXT2, "DXT2", IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED,
     IMG_DXT_DECODE_UNPREMULTIPLY},
    {GR_FORMAT_DXT3, "DXT3", IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN},
    {GR_FORMAT_DXT4, "DXT4", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED,
     IMG_DXT_DECODE_UNPREMULTIPLY},
    {GR_FORMAT_DXT5, "DXT5", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN},
    {GR_FORMAT_DXTA, "DXTA", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, IMG_DXT_DECODE_ALPHA_ONLY},
    // The colour as stored, the scale as alpha.
    {GR_FORMAT_DXTL, "DXTL", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN},
};

uint32_t DxtWords(const DxtFormat& f) {
    return ImgFmtGetBlockBytes(f.format) / 4;
}

// Fills a level of the chain from pixel(x, y), block by block.
template <class Pixel>
void DxtFillLevel(const DxtFormat& f, TestChain* chain, uint32_t level, Pixel pixel) {
    const Coord2u dims = chain->LevelDims(level);
    const uint32_t blockBytes = ImgFmtGetBlockBytes(f.format);
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx) {
            uint32_t texels[16];
            for (uint32_t t = 0; t < 16; ++t)
                texels[t] = pixel(bx * 4 + t % 4, by * 4 + t / 4);
            uint32_t words[IMG_DXT_MAX_WORDS], count = 0;
            ImgDxtEncodeBlock(words, &count, texels, f.alphaEnc, f.colorMode);
            ImgDxtStoreWords(chain->m_levels[level].data() + by * chain->m_pitches[level] + bx * blockBytes,
                             words, count);
        }
    }
}

uint32_t DxtTexel(const DxtFormat& f, const TestChain& chain, uint32_t level, uint32_t x, uint32_t y) {
    const uint8_t* block = chain.m_levels[level].data() + (y / 4) * chain.m_pitches[level] +
                           (x / 4) * ImgFmtGetBlockBytes(f.format);
    uint32_t words[IMG_DXT_MAX_WORDS], texels[16];
    ImgDxtLoadWords(words, block, DxtWords(f));
    ImgDxtDecodeBlock(texels, words, f.alphaEnc, f.decodeKind);
    return texels[(y % 4) * 4 + x % 4];
}

// Whether every channel of a and b lies within tolerance of the other.
bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int diff = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        if ((uint32_t)(diff < 0 ? -diff : diff) > tolerance)
            return false;
    }
    return true;
}

uint32_t ChainLevels(Coord2u dims) {
    uint32_t levels = 1;
    for (uint32_t m = dims.x > dims.y ? dims.x : dims.y; m > 1; m >>= 1)
        ++levels;
    return levels;
}

// A colour on 565 steps with an alpha of the 4-bit and the interpolated
// halves, opaque where colour is premultiplied. The encoder keeps the alpha
// exactly; a colour only to within a few steps (its two endpoints never
// coincide, and it stops once the error is small).
constexpr uint32_t DXT_COLOR_TOLERANCE = 8;

uint32_t DxtSolidColor(const DxtFormat& f) {
    switch (f.format) {
    case GR_FORMAT_DXT1:
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT4:
        return 0xFF84AA10;
    case GR_FORMAT_DXTA:
        return 0x66000000;
    default:
        return 0x6684AA10;
    }
}

// A chain of one colour keeps it on every level down to 1 x 1, also where a
// level is narrower or lower than a block; levels narrower than 4 texels
// still hold one block per block row, and no kernel reads or writes outside
// the blocks of a level (the buffers have the exact size).
TEST(ImgMipTest, DxtChainsOfOneColourInEveryBlockFormat) {
    const Coord2u kShapes[] = {{4, 64}, {64, 4}, {16, 16}, {8, 2}, {1, 8}};
    for (const DxtFormat& f : kDxtFormats) {
        for (const Coord2u shape : kShapes) {
            for (const uint32_t padding : {0u, 3u}) {
                const uint32_t levels = ChainLevels(shape);
                TestChain chain(f.format, shape, levels, padding);
                const uint32_t color = DxtSolidColor(f);
                DxtFillLevel(f, &chain, 0, [color](uint32_t, uint32_t) { return color; });
                ImgMipGenerate(chain.m_bits.data(), f.format, shape,
                               padding ? chain.m_pitches.data() : nullptr, 1, levels);
                for (uint32_t level = 1; level < levels; ++level) {
                    const Coord2u dims = chain.LevelDims(level);
                    for (uint32_t y = 0; y < dims.y; ++y) {
                        for (uint32_t x = 0; x < dims.x; ++x) {
                            const uint32_t texel = DxtTexel(f, chain, level, x, y);
                            ASSERT_EQ(color >> 24, texel >> 24);
                            ASSERT_TRUE(Near(color, texel, DXT_COLOR_TOLERANCE))
                                << std::hex << texel << " " << f.name << " " << shape.x << "x" << shape.y
                                << " level " << level << " texel " << x << "," << y;
                        }
                    }
                    const uint32_t blockBytes = ImgFmtGetBlockBytes(f.format);
                    for (uint32_t row = 0; row < (dims.y + 3) / 4; ++row) {
                        for (uint32_t pad = (dims.x + 3) / 4 * blockBytes; pad < chain.m_pitches[level];
                             ++pad)
                            ASSERT_EQ(0xCD, chain.m_levels[level][row * chain.m_pitches[level] + pad])
                                << f.name;
                    }
                }
            }
        }
    }
}

// Each destination block is made from the source blocks under it, halved in
// both directions or in one. Every 2 x 2 (or 2 x 1) group of source texels
// lies inside one source block of one colour, and the blocks under one
// destination block hold at most two colours, far apart from the colours of
// every other destination block: each texel of the new level has the colour
// of the block it came from.
TEST(ImgMipTest, DxtBlocksComeFromTheBlocksAboveThem) {
    auto up5 = [](uint32_t v) { return v << 3 | v >> 2; };
    auto up6 = [](uint32_t v) { return v << 2 | v >> 4; };
    const Coord2u kShapes[] = {{32, 16}, {8, 2}, {32, 1}, {32, 4}, {1, 32}, {4, 64}};
    for (const DxtFormat& f : kDxtFormats) {
        if (f.format == GR_FORMAT_DXTA)
            continue;
        for (const Coord2u shape : kShapes) {
            const Coord2u next = {shape.x > 1 ? shape.x / 2 : 1, shape.y > 1 ? shape.y / 2 : 1};
            const uint32_t stepX = shape.x / next.x, stepY = shape.y / next.y;
            // The colour of source block (bx, by): one per destination block,
            // with full blue on all but the first block under it.
            auto blockColor = [&](uint32_t bx, uint32_t by) {
                const uint32_t shade = bx % stepX || by % stepY ? 0xFF : 0;
                return 0xFF000000 | up5(bx / stepX * 5 % 32) << 16 | up6(by / stepY * 7 % 64) << 8 | shade;
            };
            TestChain chain(f.format, shape, 2);
            DxtFillLevel(f, &chain, 0, [&](uint32_t x, uint32_t y) { return blockColor(x / 4, y / 4); });
            ImgMipGenerate(chain.m_bits.data(), f.format, shape, nullptr, 1, 2);
            for (uint32_t y = 0; y < next.y; ++y) {
                for (uint32_t x = 0; x < next.x; ++x) {
                    const uint32_t texel = DxtTexel(f, chain, 1, x, y);
                    ASSERT_TRUE(Near(blockColor(x * stepX / 4, y * stepY / 4), texel, DXT_COLOR_TOLERANCE))
                        << std::hex << texel << " " << f.name << " " << shape.x << "x" << shape.y << " texel "
                        << x << "," << y;
                }
            }
        }
    }
}

// The filter of each block format, on a level whose 2 x 2 groups of texels
// repeat one pattern (texels in reading order), halved to a single block.
TEST(ImgMipTest, DxtFiltersWeighByAlphaOrCount) {
    struct Case {
        const char* what;
        uint32_t dxt;
        uint32_t quad[4];
        uint32_t expected, tolerance;
        uint32_t mask = 0xFFFFFFFF;
    };
    static const Case kCases[] = {
        {"DXT1 two of four opaque: opaque, their colour", 0, {0, 0xFFFF0000, 0, 0xFFFF0000}, 0xFFFF0000, 0},
        // A transparent DXT1 texel has no colour to speak of.
        {"DXT1 one of four opaque: transparent", 0, {0, 0, 0, 0xFFFF0000}, 0x00000000, 0, 0xFF000000},
        // Transparent black does not darken: the colour stays, alpha halves
        // (127, stored in four bits as 7).
        {"DXT3 by alpha", 2, {0, 0xFFFF0000, 0, 0xFFFF0000}, 0x77FF0000, 0},
        {"DXT5 by alpha", 4, {0, 0xFFFF0000, 0, 0xFFFF0000}, 0x7FFF0000, 0},
        {"DXT2 straight colour by alpha", 1, {0, 0xFFFF0000, 0, 0xFFFF0000}, 0x77FF0000, 4},
        {"DXT4 straight colour by alpha", 3, {0, 0xFFFF0000, 0, 0xFFFF0000}, 0x7FFF0000, 4},
        {"DXTA alpha averaged", 5, {0, 0xFF000000, 0, 0xFF000000}, 0x80000000, 0},
        // The scale is no coverage: colour and scale are plain averages.
        {"DXTL plain", 6, {0x00000000, 0x20100000, 0x00000000, 0x20100000}, 0x10080000, 0},
    };
    for (const Case& c : kCases) {
        const DxtFormat& f = kDxtFormats[c.dxt];
        TestChain chain(f.format, {8, 8}, 2);
        DxtFillLevel(f, &chain, 0, [&](uint32_t x, uint32_t y) { return c.quad[(y & 1) * 2 + (x & 1)]; });
        ImgMipGenerate(chain.m_bits.data(), f.format, {8, 8}, nullptr, 1, 2);
        for (uint32_t t = 0; t < 16; ++t) {
            const uint32_t texel = DxtTexel(f, chain, 1, t % 4, t / 4);
            ASSERT_TRUE(Near(c.expected, texel & c.mask, c.tolerance)) << c.what << ": " << std::hex << texel;
        }
    }
}

} // namespace
