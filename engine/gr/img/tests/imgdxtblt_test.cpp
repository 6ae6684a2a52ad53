// The DXT blitters: decoding into ARGB 8888 and the small formats, encoding
// with the edge rule, the writes that keep the colour or the alpha of
// existing blocks, and the DXT1 blends. Images are given odd sizes and
// pitches wider than their rows, with guard bytes around, to show that the
// kernels keep to the block grid and to dims.

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "tests/support/testimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint8_t GUARD = 0xA5;

struct Triple {
    uint32_t dest;
    uint32_t source;
    uint32_t mode;
};

const Triple kDxtKernels[] = {
    // Decoding into ARGB 8888.
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT2, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT3, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT4, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTL, 0},
    {GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0},
    // Direct conversions.
    {GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_L8, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_A8, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0},
    {GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0},
    {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0},
    // Encoding from ARGB 8888.
    {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0},
    {GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, 0},
    {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 0},
    {GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, 0},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 0},
    {GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, 0},
    {GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, 0},
    {GR_FORMAT_DXTN, GR_FORMAT_ARGB8888, 0},
    // Partial writes and blends.
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND},
    {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA},
    {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB},
    {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB},
    {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB},
    {GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB},
    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB},
};

uint32_t BlockBytes(uint32_t format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}

uint32_t Blocks(uint32_t pixels) {
    return (pixels + 3) / 4;
}

void Blit(const Triple& triple, void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch,
          Coord2u dims) {
    const CImgBlt* const blt = ImgBltFind(triple.dest, triple.source, triple.mode);
    ASSERT_NE(nullptr, blt);
    blt->Blt(dest, nullptr, nullptr, destPitch, source, nullptr, sourcePitch, dims);
}

// Stored blocks of a format, one per word group, from their word values.
std::vector<uint8_t> StoreBlocks(const std::vector<std::vector<uint32_t>>& blocks) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint32_t>& words : blocks) {
        const size_t at = bytes.size();
        bytes.resize(at + 4 * words.size());
        ImgDxtStoreWords(&bytes[at], words.data(), (uint32_t)words.size());
    }
    return bytes;
}

std::vector<uint32_t> LoadBlock(const uint8_t* bytes, uint32_t format) {
    std::vector<uint32_t> words(BlockBytes(format) / 4);
    ImgDxtLoadWords(words.data(), bytes, (uint32_t)words.size());
    return words;
}

// The codec's reading of a stored block.
std::vector<uint32_t> DecodeBlock(const uint8_t* bytes, uint32_t alphaEnc, uint32_t kind,
                                  uint32_t wordCount) {
    uint32_t words[IMG_DXT_MAX_WORDS];
    ImgDxtLoadWords(words, bytes, wordCount);
    std::vector<uint32_t> pixels(16);
    ImgDxtDecodeBlock(pixels.data(), words, alphaEnc, kind);
    return pixels;
}

uint32_t MaxError(uint32_t a, uint32_t b, uint32_t mask) {
    uint32_t worst = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        if ((mask >> shift) & 0xFF)
            worst =
                std::max(worst, (uint32_t)std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)));
    }
    return worst;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = (uint8_t)random();
    return bytes;
}

} // namespace

TEST(ImgDxtBlt, EveryKernelIsRegistered) {
    for (const Triple& triple : kDxtKernels) {
        const CImgBlt* const blt = ImgBltFind(triple.dest, triple.source, triple.mode);
        ASSERT_NE(nullptr, blt) << triple.dest << " <- " << triple.source << " mode " << triple.mode;
        EXPECT_EQ(triple.dest, blt->m_destFormat);
        EXPECT_EQ(triple.source, blt->m_sourceFormat);
        EXPECT_EQ(triple.mode, blt->m_mode);
    }
    // Left to the two passes through ARGB 8888.
    EXPECT_EQ(nullptr, ImgBltFind(GR_FORMAT_ARGB4444, GR_FORMAT_DXT1, 0));
    EXPECT_EQ(nullptr, ImgBltFind(GR_FORMAT_DXT3, GR_FORMAT_DXTA, 0));
}

// A 6 x 7 rectangle of two by two blocks, written into an 8-pixel-wide
// image: every decoder writes the texels inside dims and nothing else, and
// each texel is the codec's reading of its block (with the DXTA and DXTN
// rules on top).
TEST(ImgDxtBlt, DecodersKeepToDimsAndTheCodecsReading) {
    struct Case {
        uint32_t format;
        uint32_t alphaEnc;
        uint32_t kind;
    };
    const Case kCases[] = {
        {GR_FORMAT_DXT1, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN},
        {GR_FORMAT_DXT2, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_UNPREMULTIPLY},
        {GR_FORMAT_DXT3, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN},
        {GR_FORMAT_DXT4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_UNPREMULTIPLY},
        {GR_FORMAT_DXT5, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN},
        {GR_FORMAT_DXTA, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_ALPHA_ONLY},
        {GR_FORMAT_DXTL, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_LUMINANCE},
        {GR_FORMAT_DXTN, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN},
    };
    const Coord2u dims = {6, 7};
    const uint32_t destWidth = 8, destRows = 9;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        const uint32_t blockBytes = BlockBytes(c.format);
        // Two block rows of two blocks each, the pitch one block wider.
        const uint32_t sourcePitch = 3 * blockBytes;
        const std::vector<uint8_t> source = RandomBytes(2 * sourcePitch, c.format);
        std::vector<uint32_t> dest(destWidth * destRows, 0xA5A5A5A5);
        Blit({GR_FORMAT_ARGB8888, c.format, 0}, dest.data(), destWidth * 4, source.data(), sourcePitch, dims);
        for (uint32_t y = 0; y < destRows; ++y) {
            for (uint32_t x = 0; x < destWidth; ++x) {
                const uint32_t got = dest[y * destWidth + x];
                if (x >= dims.x || y >= dims.y) {
                    ASSERT_EQ(0xA5A5A5A5u, got) << x << ", " << y;
                    continue;
                }
                const uint8_t* const block = &source[(y / 4) * sourcePitch + (x / 4) * blockBytes];
                uint32_t expected =
                    DecodeBlock(block, c.alphaEnc, c.kind, blockBytes / 4)[(y % 4) * 4 + x % 4];
                if (c.format == GR_FORMAT_DXTA)
                    expected |= 0x00FFFFFF;
                if (c.format == GR_FORMAT_DXTN)
                    expected = 0xFF000000 | (expected >> 24) << 16 | (expected & 0xFFFF);
                ASSERT_EQ(expected, got) << std::hex << x << ", " << y;
            }
        }
    }
}

// DXTN by hand: red comes from the interpolated half, green and blue from
// the colour half, alpha is 255.
TEST(ImgDxtBlt, DxtNNormalMapBlock) {
    // Alpha half: a0 = 200, a1 = 100, texel 0 index 0, texel 1 index 1,
    // texel 2 index 2 ((6 x 200 + 100 + 3) / 7 = 186). Colour half: colour0
    // 0xFFFF above colour1 0x0000, texel 0 index 0, texel 1 index 1, texel
    // 2 index 2 (170).
    const std::vector<uint8_t> block = StoreBlocks(
        {{0x0000 | 200 | 100 << 8 | (0u | 1u << 3 | 2u << 6) << 16, 0, 0x0000FFFF, 0u | 1u << 2 | 2u << 4}});
    uint32_t pixels[16];
    Blit({GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0}, pixels, 16, block.data(), 16, {4, 4});
    EXPECT_EQ(0xFFC8FFFFu, pixels[0]) << std::hex << pixels[0];
    EXPECT_EQ(0xFF640000u, pixels[1]) << std::hex << pixels[1];
    EXPECT_EQ(0xFFBAAAAAu, pixels[2]) << std::hex << pixels[2];
}

// The direct conversions give what the two passes through ARGB 8888 would:
// the codec's decoding packed by the pixel format's rules.
TEST(ImgDxtBlt, DirectConversionsMatchTheTwoPasses) {
    const Triple kDirect[] = {
        {GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0},   {GR_FORMAT_A8, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0}, {GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0},
    };
    const Coord2u dims = {8, 8};
    for (const Triple& triple : kDirect) {
        SCOPED_TRACE(testing::Message() << triple.dest << " <- " << triple.source);
        const uint32_t pixelBytes = ImgFmtGetBitsPerPixel(triple.dest) / 8;
        const uint32_t sourcePitch = 2 * BlockBytes(triple.source);
        const std::vector<uint8_t> source = RandomBytes(2 * sourcePitch, triple.dest * 32 + triple.source);
        std::vector<uint32_t> argb(64);
        Blit({GR_FORMAT_ARGB8888, triple.source, 0}, argb.data(), 32, source.data(), sourcePitch, dims);
        std::vector<uint8_t> direct(64 * pixelBytes);
        Blit(triple, direct.data(), 8 * pixelBytes, source.data(), sourcePitch, dims);
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t got = 0;
            memcpy(&got, &direct[i * pixelBytes], pixelBytes);
            ASSERT_EQ(ImgFmtConvertColor(triple.dest, GR_FORMAT_ARGB8888, argb[i]), got)
                << std::hex << "pixel " << i << " from " << argb[i];
        }
    }
}

// A three-colour DXT1 block (blue, green, their midpoint, transparent
// midpoint) in each small format: the endpoints come out as stored and the
// transparent texel keeps the midpoint colour.
TEST(ImgDxtBlt, Dxt1IntoSmallFormats) {
    const std::vector<uint8_t> block = StoreBlocks({{0x07E0001F, 0xE4E4E4E4}});
    struct Case {
        uint32_t dest;
        uint32_t texels[4];
    };
    const Case kCases[] = {
        {GR_FORMAT_RGB565, {0x001F, 0x07E0, 0x0410, 0x0410}},
        {GR_FORMAT_ARGB1555, {0x801F, 0x83E0, 0x8210, 0x0210}},
        {GR_FORMAT_L8, {18, 181, 100, 100}},
        {GR_FORMAT_A8, {255, 255, 255, 0}},
    };
    for (const Case& c : kCases) {
        const uint32_t pixelBytes = ImgFmtGetBitsPerPixel(c.dest) / 8;
        std::vector<uint8_t> dest(16 * pixelBytes);
        Blit({c.dest, GR_FORMAT_DXT1, 0}, dest.data(), 4 * pixelBytes, block.data(), 8, {4, 4});
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t got = 0;
            memcpy(&got, &dest[i * pixelBytes], pixelBytes);
            EXPECT_EQ(c.texels[i % 4], got) << std::hex << c.dest << " texel " << i;
        }
    }
}

TEST(ImgDxtBlt, Dxt5FromDxtAIsWhiteWithTheAlpha) {
    const std::vector<uint8_t> source = StoreBlocks({{0xC68800FF, 0xFAC688FA}});
    uint8_t dest[16];
    Blit({GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0}, dest, 16, source.data(), 8, {4, 4});
    EXPECT_EQ((std::vector<uint32_t>{0xC68800FF, 0xFAC688FA, 0xFFFEFFFF, 0}),
              LoadBlock(dest, GR_FORMAT_DXT5));
    uint32_t fromDxt5[16], fromDxtA[16];
    Blit({GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, 0}, fromDxt5, 16, dest, 16, {4, 4});
    Blit({GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, 0}, fromDxtA, 16, source.data(), 8, {4, 4});
    EXPECT_TRUE(std::equal(fromDxt5, fromDxt5 + 16, fromDxtA));
}

// Texels beyond dims repeat the texel read last: a column its row's last
// texel inside, a row the last texel of the last row inside. Alphas of
// 17 k keep their 4-bit value exactly in DXT3, so each texel's alpha tells
// which source pixel it came from.
TEST(ImgDxtBlt, EncodersRepeatTheLastTexelBeyondDims) {
    const Coord2u dims = {5, 6};
    const uint32_t sourceWidth = 7; // pitch wider than the rectangle
    std::vector<uint32_t> source(sourceWidth * 8, 0xFFFFFFFF);
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x)
            source[y * sourceWidth + x] = ((y * 5 + x) % 16 * 17) << 24 | 0x204060;
    }
    // Block rows of three blocks: the third is a guard.
    std::vector<uint8_t> dest(2 * 3 * 16, GUARD);
    Blit({GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 0}, dest.data(), 3 * 16, source.data(), sourceWidth * 4, dims);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t sx = std::min(x, dims.x - 1), sy = y;
            if (y >= dims.y) {
                // The block's last texel read: its last row inside, last column inside.
                sy = dims.y - 1;
                sx = x < 4 ? 3 : dims.x - 1;
            }
            const std::vector<uint32_t> words = LoadBlock(&dest[(y / 4) * 48 + (x / 4) * 16], GR_FORMAT_DXT3);
            const uint32_t texel = (y % 4) * 4 + x % 4;
            const uint32_t nibble = (words[texel / 8] >> (4 * (texel % 8))) & 0xF;
            EXPECT_EQ((sy * 5 + sx) % 16, nibble) << x << ", " << y;
        }
    }
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t i = 32; i < 48; ++i)
            EXPECT_EQ(GUARD, dest[row * 48 + i]) << "guard block of row " << row;
    }
}

// Every encoder over a generated image of odd size and back through its
// decoder: close to the image, and nothing written outside the blocks.
TEST(ImgDxtBlt, EncodersRoundTripThroughTheirDecoders) {
    struct Case {
        uint32_t format;
        uint32_t mask;  // channels compared
        uint32_t bound; // largest error of one channel
    };
    // Loose bounds: the codec's own tests measure quality; these catch
    // texels from the wrong place or the wrong format.
    const Case kCases[] = {
        {GR_FORMAT_DXT1, 0x00FFFFFF, 96}, {GR_FORMAT_DXT3, 0xFFFFFFFF, 96}, {GR_FORMAT_DXT5, 0xFFFFFFFF, 96},
        {GR_FORMAT_DXTA, 0xFF000000, 20}, {GR_FORMAT_DXTN, 0x00FFFFFF, 96},
    };
    const Coord2u dims = {14, 10};
    std::vector<uint32_t> image = TestMakeImage(TEST_IMAGE_STONE, dims.x, dims.y, 3);
    for (uint32_t& pixel : image)
        pixel |= 0xFF000000;
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (image[i] & 0x00FFFFFF) | (uint32_t)(i * 37 % 256) << 24;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        const uint32_t blockBytes = BlockBytes(c.format);
        const uint32_t destPitch = (Blocks(dims.x) + 1) * blockBytes;
        std::vector<uint8_t> blocks(destPitch * Blocks(dims.y), GUARD);
        std::vector<uint32_t> source = image;
        if (c.format == GR_FORMAT_DXT1) {
            for (uint32_t& pixel : source)
                pixel |= 0xFF000000;
        }
        Blit({c.format, GR_FORMAT_ARGB8888, 0}, blocks.data(), destPitch, source.data(), dims.x * 4, dims);
        for (uint32_t row = 0; row < Blocks(dims.y); ++row) {
            for (uint32_t i = Blocks(dims.x) * blockBytes; i < destPitch; ++i)
                ASSERT_EQ(GUARD, blocks[row * destPitch + i]);
        }
        std::vector<uint32_t> decoded(source.size());
        Blit({GR_FORMAT_ARGB8888, c.format, 0}, decoded.data(), dims.x * 4, blocks.data(), destPitch, dims);
        uint32_t worst = 0;
        for (size_t i = 0; i < source.size(); ++i)
            worst = std::max(worst, MaxError(source[i], decoded[i], c.mask));
        EXPECT_LE(worst, c.bound);
    }
}

// With GR_BLT_PRESERVE_DEST_RGB the DXT3 and DXT5 kernels write the alpha
// half only.
TEST(ImgDxtBlt, AlphaWritesKeepTheColourHalf) {
    const std::vector<uint32_t> kColourHalf = {0x1234ABCD, 0x89ABCDEF};
    std::vector<uint32_t> pixels(16);
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i * 16) << 24 | 0x00FF00;
    const std::vector<uint8_t> dxta = StoreBlocks({{0xC68800FF, 0xFAC688FA}});
    struct Case {
        uint32_t dest;
        uint32_t source;
        std::vector<uint32_t> alphaHalf;
    };
    uint32_t explicitHalf[2], interpolatedHalf[2];
    ImgDxtEncodeExplicitAlpha(explicitHalf, pixels.data());
    ImgDxtEncodeInterpolatedAlpha(interpolatedHalf, pixels.data());
    const Case kCases[] = {
        {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, {explicitHalf[0], explicitHalf[1]}},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, {interpolatedHalf[0], interpolatedHalf[1]}},
        {GR_FORMAT_DXT5, GR_FORMAT_DXTA, {0xC68800FF, 0xFAC688FA}},
        // 255, 0, 219, 182, 146, 109, 73, 36 into fifteenths.
        {GR_FORMAT_DXT3, GR_FORMAT_DXTA, {0x2469BD0F, 0x2469BD0F}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dest << " <- " << c.source);
        std::vector<uint8_t> dest = StoreBlocks({{0xFFFFFFFF, 0xFFFFFFFF, kColourHalf[0], kColourHalf[1]}});
        const void* source =
            c.source == GR_FORMAT_DXTA ? (const void*)dxta.data() : (const void*)pixels.data();
        Blit({c.dest, c.source, GR_BLT_PRESERVE_DEST_RGB}, dest.data(), 16, source,
             c.source == GR_FORMAT_DXTA ? 8 : 16, {4, 4});
        const std::vector<uint32_t> words = LoadBlock(dest.data(), c.dest);
        EXPECT_EQ(c.alphaHalf, std::vector<uint32_t>(words.begin(), words.begin() + 2))
            << std::hex << words[0];
        EXPECT_EQ(kColourHalf, std::vector<uint32_t>(words.begin() + 2, words.end()));
    }
}

// DXTA into DXT3 alpha rounds as the explicit alpha encoder does, which
// differs from the precision table's narrowing at 8 + 17 k.
TEST(ImgDxtBlt, Dxt3AlphaFromDxtARounding) {
    struct Case {
        uint32_t alpha;
        uint32_t nibble;
    };
    const Case kCases[] = {{8, 0}, {9, 1}, {42, 2}, {43, 3}, {136, 8}, {246, 14}, {247, 15}, {255, 15}};
    for (const Case& c : kCases) {
        uint32_t solid[2];
        ImgDxtSolidAlphaBlock(solid, c.alpha);
        const std::vector<uint8_t> source = StoreBlocks({{solid[0], solid[1]}});
        std::vector<uint8_t> dest(16, 0);
        Blit({GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB}, dest.data(), 16, source.data(), 8,
             {4, 4});
        EXPECT_EQ(c.nibble * 0x11111111u, LoadBlock(dest.data(), GR_FORMAT_DXT3)[0]) << c.alpha;
    }
}

// DXT1 holds colour and alpha together: a write of one of them decodes the
// block, keeps the other and encodes again. A transparent texel's colour is
// its block's midpoint, and that is the colour it keeps when it turns opaque.
TEST(ImgDxtBlt, Dxt1WritesOfColourOrAlphaAlone) {
    // Destination: red, with the left half transparent. Source: blue, with
    // the top half transparent.
    std::vector<uint32_t> destPixels(16), sourcePixels(16);
    for (uint32_t i = 0; i < 16; ++i) {
        destPixels[i] = (i % 4 < 2 ? 0x00000000 : 0xFF000000) | 0xFF0000;
        sourcePixels[i] = (i < 8 ? 0x40000000 : 0xC0000000) | 0x0000FF;
    }
    uint8_t original[8];
    Blit({GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0}, original, 8, destPixels.data(), 16, {4, 4});
    uint32_t originalTexels[16];
    Blit({GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0}, originalTexels, 16, original, 8, {4, 4});
    // The red block's midpoint: blue moved by one step to keep the endpoints apart.
    EXPECT_EQ(0x00FF0004u, originalTexels[0]) << std::hex << originalTexels[0];

    for (const uint32_t mode : {GR_BLT_PRESERVE_DEST_RGB, GR_BLT_PRESERVE_DEST_ALPHA}) {
        SCOPED_TRACE(mode);
        uint8_t dest[8];
        memcpy(dest, original, 8);
        Blit({GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, mode}, dest, 8, sourcePixels.data(), 16, {4, 4});
        uint32_t decoded[16];
        Blit({GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0}, decoded, 16, dest, 8, {4, 4});
        const bool keepColor = mode == GR_BLT_PRESERVE_DEST_RGB;
        for (uint32_t i = 0; i < 16; ++i) {
            const bool opaque = keepColor ? i >= 8 : i % 4 >= 2;
            EXPECT_EQ(opaque ? 0xFFu : 0u, decoded[i] >> 24) << "texel " << i;
            if (opaque) {
                const uint32_t color = keepColor ? originalTexels[i] & 0x00FFFFFF : 0x0000FF;
                EXPECT_EQ(0xFF000000 | color, decoded[i]) << std::hex << "texel " << i;
            }
        }
    }
}

// DXT1 over DXT1, with and without keeping the destination's alpha.
TEST(ImgDxtBlt, Dxt1Blends) {
    // Destination: red with the left half transparent.
    std::vector<uint32_t> destPixels(16);
    for (uint32_t i = 0; i < 16; ++i)
        destPixels[i] = (i % 4 < 2 ? 0x00000000 : 0xFF000000) | 0xFF0000;
    uint8_t original[8];
    Blit({GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0}, original, 8, destPixels.data(), 16, {4, 4});

    // Sources: opaque green and blue (four-colour, column 0 green); green
    // over the bottom half, the top transparent (three-colour); nothing.
    const std::vector<uint32_t> kOpaque = {0x001F07E0, 0x54545454};
    const std::vector<uint32_t> kBottom = {0x07E007E0, 0x0000FFFF};
    const std::vector<uint32_t> kNothing = {0x07E0001F, 0xFFFFFFFF};
    const uint32_t keepAlpha = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> source;
        const char* expected; // texels row by row: . transparent, R red, G green, B blue
    };
    const Case kCases[] = {
        {GR_BLT_BLEND, kOpaque, "GBBB GBBB GBBB GBBB"},  {GR_BLT_BLEND, kBottom, "..RR ..RR GGGG GGGG"},
        {GR_BLT_BLEND, kNothing, "..RR ..RR ..RR ..RR"}, {keepAlpha, kOpaque, "..BB ..BB ..BB ..BB"},
        {keepAlpha, kBottom, "..RR ..RR ..GG ..GG"},     {keepAlpha, kNothing, "..RR ..RR ..RR ..RR"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " expecting " << c.expected);
        uint8_t dest[8];
        memcpy(dest, original, 8);
        const std::vector<uint8_t> source = StoreBlocks({c.source});
        Blit({GR_FORMAT_DXT1, GR_FORMAT_DXT1, c.mode}, dest, 8, source.data(), 8, {4, 4});
        if (c.source == kNothing) {
            EXPECT_TRUE(std::equal(dest, dest + 8, original));
        }
        if (c.source == kOpaque && c.mode == GR_BLT_BLEND) {
            EXPECT_TRUE(std::equal(dest, dest + 8, source.begin()));
        }
        uint32_t decoded[16];
        Blit({GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0}, decoded, 16, dest, 8, {4, 4});
        for (uint32_t i = 0; i < 16; ++i) {
            const char texel = c.expected[i + i / 4];
            if (texel == '.') {
                EXPECT_EQ(0u, decoded[i] >> 24) << "texel " << i;
                continue;
            }
            const uint32_t color = texel == 'R' ? 0xFFFF0000 : texel == 'G' ? 0xFF00FF00 : 0xFF0000FF;
            EXPECT_EQ(color, decoded[i]) << std::hex << "texel " << i;
        }
    }
}
