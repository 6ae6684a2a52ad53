// The blend and block-to-block kernels on the blocks where their rules show:
// the short cuts of the block blends, the transcodes' fixed encodings, and
// the partial writes that must keep what the destination holds.

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgpal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Block = std::array<uint8_t, 16>;

// Runs the registered kernel on one block (or up to 4 x 4 pixels) each side.
void RunKernel(uint32_t dest, uint32_t source, uint32_t mode, void* destBits, const void* sourceBits,
               const Coord2u& dims = {4, 4}, uint32_t sourcePitch = 0, const uint32_t* destPalette = nullptr,
               const uint8_t* matcher = nullptr) {
    const CImgBlt* const kernel = ImgBltFind(dest, source, mode);
    ASSERT_NE(nullptr, kernel);
    kernel->Blt(destBits, destPalette, matcher, 0, sourceBits, nullptr, sourcePitch, dims);
}

std::array<uint32_t, 16> Decode(uint32_t format, const uint8_t* block) {
    uint32_t words[4];
    std::array<uint32_t, 16> texels;
    if (format == GR_FORMAT_DXT1) {
        ImgDxtLoadWords(words, block, 2);
        ImgDxtDecodeBlock(texels.data(), words, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
    } else {
        ImgDxtLoadWords(words, block, 4);
        ImgDxtDecodeBlock(texels.data(), words,
                          format == GR_FORMAT_DXT3 ? IMG_DXT_ALPHA_EXPLICIT : IMG_DXT_ALPHA_INTERPOLATED,
                          IMG_DXT_DECODE_PLAIN);
    }
    return texels;
}

Block Words(uint32_t w0, uint32_t w1, uint32_t w2 = 0, uint32_t w3 = 0) {
    Block block;
    const uint32_t words[4] = {w0, w1, w2, w3};
    ImgDxtStoreWords(block.data(), words, 4);
    return block;
}

// An opaque four-colour half: colour0 red above colour1 blue, mixed indices.
constexpr uint32_t FOUR_COLOR = 0x001FF800;
constexpr uint32_t MIXED_INDICES = 0x1B1B1B1B;
// Only the endpoints, which a three-colour block holds as well.
constexpr uint32_t ENDPOINTS_ONLY = 0x44444444;
// The same endpoints in the three-colour order, index 3 on the first row.
constexpr uint32_t THREE_COLOR = 0xF800001F;
constexpr uint32_t INDEX3_ROW0 = 0x000000FF;

int MaxChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs((int)((a >> shift) & 255) - (int)((b >> shift) & 255)));
    return most;
}

} // namespace

// Opaque and transparent source blocks take the short cuts: whole or half
// copies, or nothing at all.
TEST(ImgBltBlend, BlockBlendShortCuts) {
    const Block opaqueDxt5 = Words(0x000000FF, 0, FOUR_COLOR, MIXED_INDICES); // a0 255, every index 0
    const Block someDxt5 = Words(0x20304080, 0x12345678, 0x84108410, 0x55AA55AA);
    struct Row {
        const char* name;
        uint32_t format;
        uint32_t mode;
        Block source;
        Block want;
    };
    Block alphaOnly = someDxt5, colourOnly = someDxt5;
    memcpy(alphaOnly.data(), opaqueDxt5.data(), 8);
    memcpy(colourOnly.data() + 8, opaqueDxt5.data() + 8, 8);
    const Block clearDxt3 = Words(0, 0, FOUR_COLOR, MIXED_INDICES);
    const Row rows[] = {
        {"opaque DXT5 blended", GR_FORMAT_DXT5, GR_BLT_BLEND, opaqueDxt5, opaqueDxt5},
        {"opaque DXT5 blending alpha only", GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB,
         opaqueDxt5, alphaOnly},
        {"opaque DXT5 blending colour only", GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
         opaqueDxt5, colourOnly},
        {"transparent DXT3 blended", GR_FORMAT_DXT3, GR_BLT_BLEND, clearDxt3, someDxt5},
        {"transparent DXT3 keeping alpha", GR_FORMAT_DXT3, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
         clearDxt3, someDxt5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Block dest = someDxt5;
        RunKernel(row.format, row.format, row.mode, dest.data(), row.source.data());
        EXPECT_EQ(row.want, dest);
    }
}

// The transcodes' fixed encodings of uniform alpha.
TEST(ImgBltBlend, TranscodesOfUniformAlpha) {
    Block dest{};
    const Block dxt1 = Words(FOUR_COLOR, MIXED_INDICES);
    RunKernel(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, dest.data(), dxt1.data());
    EXPECT_EQ(Words(0xFFFFFFFF, 0xFFFFFFFF, FOUR_COLOR, MIXED_INDICES), dest);

    const Block clearDxtl = Words(0x00000000, 0, FOUR_COLOR, MIXED_INDICES); // a0 0, every index 0
    RunKernel(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, dest.data(), clearDxtl.data());
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0, 0, 0, 0x55, 0x55, 0x55, 0x55}),
              std::vector<uint8_t>(dest.begin(), dest.begin() + 8));

    // A three-colour DXT1 block: its index 3 becomes the transparent alpha.
    const Block threeColor = Words(THREE_COLOR, INDEX3_ROW0);
    RunKernel(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, dest.data(), threeColor.data());
    const auto texels = Decode(GR_FORMAT_DXT5, dest.data());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(i < 4 ? 0u : 255u, texels[i] >> 24) << i;
}

// Colour halves in the three-colour order mean an opaque midpoint at index 3
// in DXT3 and DXTL, but transparency in DXT1: such a half is encoded again
// rather than copied, wherever a block ends up as DXT1.
TEST(ImgBltBlend, ThreeColourHalvesStayOpaqueInDxt1) {
    const Block opaqueDxt3 = Words(0xFFFFFFFF, 0xFFFFFFFF, THREE_COLOR, INDEX3_ROW0);
    const Block opaqueDxtl = Words(0x000000FF, 0, THREE_COLOR, INDEX3_ROW0);
    struct Row {
        const char* name;
        uint32_t source;
        uint32_t mode;
        const Block* block;
    };
    const Row rows[] = {
        {"DXT3 transcoded", GR_FORMAT_DXT3, 0, &opaqueDxt3},
        {"DXT3 blended", GR_FORMAT_DXT3, GR_BLT_BLEND, &opaqueDxt3},
        {"DXTL transcoded", GR_FORMAT_DXTL, 0, &opaqueDxtl},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Block dest = Words(FOUR_COLOR, MIXED_INDICES);
        RunKernel(GR_FORMAT_DXT1, row.source, row.mode, dest.data(), row.block->data());
        for (const uint32_t texel : Decode(GR_FORMAT_DXT1, dest.data()))
            EXPECT_EQ(255u, texel >> 24);
    }
}

// Keeping the destination's alpha keeps its transparent texels, even under an
// opaque source; keeping its colour keeps the colours, whichever source
// alpha comes in.
TEST(ImgBltBlend, PartialWritesKeepTheirPart) {
    const Block opaqueDxt5 = Words(0x000000FF, 0, FOUR_COLOR, MIXED_INDICES);
    Block dest = Words(THREE_COLOR, INDEX3_ROW0);
    const auto before = Decode(GR_FORMAT_DXT1, dest.data());
    RunKernel(GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, dest.data(),
              opaqueDxt5.data());
    auto after = Decode(GR_FORMAT_DXT1, dest.data());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(before[i] >> 24, after[i] >> 24) << i;

    struct Row {
        const char* name;
        Block dest;
        Block source;
    };
    const Row rows[] = {
        {"opaque onto transparent texels", Words(THREE_COLOR, INDEX3_ROW0), Words(FOUR_COLOR, 0)},
        {"transparent texels onto an opaque block", Words(FOUR_COLOR, ENDPOINTS_ONLY),
         Words(THREE_COLOR, INDEX3_ROW0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Block block = row.dest;
        const auto colours = Decode(GR_FORMAT_DXT1, block.data());
        const auto alphas = Decode(GR_FORMAT_DXT1, row.source.data());
        RunKernel(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, block.data(), row.source.data());
        after = Decode(GR_FORMAT_DXT1, block.data());
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(alphas[i] >> 24, after[i] >> 24) << i;
            if (after[i] >> 24) {
                EXPECT_LE(MaxChannelDifference(colours[i] | 0xFF000000, after[i]), 8) << i;
            }
        }
    }
}

// An opaque source blended into a premultiplied destination while keeping
// its alpha: the destination stores its colour weighted by its own alpha, so
// copying the source's plain colour half would read back brighter by the
// inverse of that alpha. The source colour must come back as it was.
TEST(ImgBltBlend, OpaqueColourIntoAPremultipliedDestination) {
    uint32_t solid[2], dim[2];
    ImgDxtSolidColorBlock(solid, 0x606060, false);
    ImgDxtSolidColorBlock(dim, 0x202020, false);
    struct Row {
        uint32_t format;
        Block opaque;
        Block half;
    };
    const Row rows[] = {
        {GR_FORMAT_DXT2, Words(0xFFFFFFFF, 0xFFFFFFFF, solid[0], solid[1]),
         Words(0x88888888, 0x88888888, dim[0], dim[1])},
        {GR_FORMAT_DXT4, Words(0x000000FF, 0, solid[0], solid[1]), Words(0x8888, 0, dim[0], dim[1])},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        Block dest = row.half;
        RunKernel(row.format, row.format, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, dest.data(),
                  row.opaque.data());
        uint32_t words[4], texels[16];
        ImgDxtLoadWords(words, dest.data(), 4);
        ImgDxtDecodeBlock(texels, words,
                          row.format == GR_FORMAT_DXT2 ? IMG_DXT_ALPHA_EXPLICIT : IMG_DXT_ALPHA_INTERPOLATED,
                          IMG_DXT_DECODE_UNPREMULTIPLY);
        for (const uint32_t texel : texels) {
            EXPECT_EQ(0x88u, texel >> 24);
            EXPECT_LE(MaxChannelDifference(texel, 0x88606060), 8);
        }
    }
}

// Blends into single blocks and pixels: a 2 x 2 source changes only its own
// texels; alpha 0 over RGB 565 changes nothing and alpha 255 writes the
// source; into P 8 a result below alpha 128 takes the transparent entry.
TEST(ImgBltBlend, BlendsIntoPixelsAndBlocks) {
    uint32_t solid[2], alphaHalf[2];
    ImgDxtSolidColorBlock(solid, 0x208040, false);
    ImgDxtSolidAlphaBlock(alphaHalf, 0xC0);
    Block block;
    ImgDxtStoreWords(block.data(), alphaHalf, 2);
    ImgDxtStoreWords(block.data() + 8, solid, 2);
    const auto before = Decode(GR_FORMAT_DXT5, block.data());
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    RunKernel(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_BLEND, block.data(), white, {2, 2}, 8);
    const auto after = Decode(GR_FORMAT_DXT5, block.data());
    for (uint32_t i = 0; i < 16; ++i) {
        const bool covered = i % 4 < 2 && i / 4 < 2;
        EXPECT_LE(MaxChannelDifference(covered ? 0xFFFFFFFF : before[i], after[i]), 8) << i;
    }

    uint16_t pixels[2] = {0x1234, 0xFEDC};
    const uint32_t clear[2] = {0x00FF0000, 0x0000FF00};
    RunKernel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, GR_BLT_BLEND, pixels, clear, {2, 1});
    EXPECT_EQ(0x1234, pixels[0]);
    EXPECT_EQ(0xFEDC, pixels[1]);
    const uint32_t opaque[2] = {0xFFFF0000, 0xFF0000FF};
    RunKernel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, GR_BLT_BLEND, pixels, opaque, {2, 1});
    EXPECT_EQ(0xF800, pixels[0]);
    EXPECT_EQ(0x001F, pixels[1]);

    uint32_t palette[256];
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = (i == 7 ? 0 : 0xFF000000) | i * 0x010101;
    uint8_t* const matcher = ImgPalBuildInverse(palette);
    palette[0] = 0x10FFFFFF; // the destination pixel's colour: nearly transparent
    uint8_t index = 0;
    const uint32_t faint = 0x20FF0000;
    RunKernel(GR_FORMAT_P8, GR_FORMAT_ARGB8888, GR_BLT_BLEND, &index, &faint, {1, 1}, 0, palette, matcher);
    EXPECT_EQ(matcher[IMG_PAL_INVERSE_TRANSPARENT], index);
    EXPECT_EQ(7, index);
    ImgPalFreeInverse(matcher);
}
