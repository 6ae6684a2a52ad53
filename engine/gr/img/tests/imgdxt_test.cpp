// The DXT block codec: hand-decoded example blocks of every format, the
// canonical solid blocks, the encoder's corner cases, and its error on
// generated natural-looking images.

#include "engine/gr/img/imgdxt.h"
#include "tests/support/testimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Block = std::array<uint32_t, 16>;

// One DXT format as the codec sees it.
struct Format {
    const char* name;
    // Goes to both the encoder and the decoder, while colorMode reaches only the encoder and
    // decodeKind only the decoder. A wrong pairing of the last two therefore shows up only in a
    // round trip.
    uint32_t alphaEnc;
    uint32_t colorMode;
    uint32_t decodeKind;
    // Block size in 32-bit words that Encode checks against the encoder's count: 2 is an 8-byte
    // block, 4 a 16-byte block.
    uint32_t words;
};

// One-bit alpha has no words of its own. It lives in the colour indices, so the colour half's two
// words are the whole block.
const Format kDxt1 = {"DXT1", IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN, 2};
// Premultiplied encoding has to go with the un-premultiplying decoder, or a round trip would hand
// back colour still scaled by alpha.
const Format kDxt2 = {"DXT2", IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED,
                      IMG_DXT_DECODE_UNPREMULTIPLY, 4};
const Format kDxt3 = {"DXT3", IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN, 4};
const Format kDxt4 = {"DXT4", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED,
                      IMG_DXT_DECODE_UNPREMULTIPLY, 4};
const Format kDxt5 = {"DXT5", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN, IMG_DXT_DECODE_PLAIN, 4};
const Format kDxtA = {"DXTA", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE, IMG_DXT_DECODE_ALPHA_ONLY, 2};
const Format kDxtL = {"DXTL", IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_LUMINANCE, IMG_DXT_DECODE_LUMINANCE,
                      4};
const Format kFormats[] = {kDxt1, kDxt2, kDxt3, kDxt4, kDxt5, kDxtA, kDxtL};

// The codec is given no length, so words must hold at least format.words entries. The result
// starts uninitialised and relies on the decoder writing all 16 texels.
Block Decode(const std::vector<uint32_t>& words, const Format& format) {
    Block pixels;
    ImgDxtDecodeBlock(pixels.data(), words.data(), format.alphaEnc, format.decodeKind);
    return pixels;
}

// The pixels come by value, so the caller's block stays intact as the reference for later
// comparisons, whatever happens to the array handed to the encoder.
std::vector<uint32_t> Encode(Block pixels, const Format& format) {
    // The marker makes a word that the encoder counts but does not write stand out, where a zero
    // could pass for real data.
    std::vector<uint32_t> words(IMG_DXT_MAX_WORDS, 0xDEADBEEF);
    uint32_t count = 0;
    ImgDxtEncodeBlock(words.data(), &count, pixels.data(), format.alphaEnc, format.colorMode);
    EXPECT_EQ(format.words, count) << format.name;
    // Trimming to the reported count lets callers compare the result directly with a two-word or
    // four-word vector.
    words.resize(count);
    return words;
}

Block Fill(uint32_t pixel) {
    Block block;
    block.fill(pixel);
    return block;
}

uint32_t Channel(uint32_t argb, uint32_t shift) {
    return (argb >> shift) & 0xFF;
}

// Largest difference over the channels whose byte in mask is non-zero, so 0xFFFFFF leaves alpha
// out. The subtraction is done in int because an unsigned difference would wrap when b's channel
// is the larger.
uint32_t MaxError(uint32_t a, uint32_t b, uint32_t mask) {
    uint32_t worst = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        if ((mask >> shift) & 0xFF)
            worst = std::max(worst, (uint32_t)std::abs((int)Channel(a, shift) - (int)Channel(b, shift)));
    }
    return worst;
}

// ---------------------------------------------------------------------------
// Decoding: blocks worked out by hand from the format's definition.

struct DecodeCase {
    const char* title;
    Format format;
    // Four-word formats put the alpha half first. In an interpolated half such as 0xC6883C0A the
    // low byte 0x0A is the first endpoint, 0x3C the second, and the upper 16 bits begin the 3-bit
    // indices, which run on into the next word. The colour half has colour0 in the low 16 bits,
    // colour1 in the high 16, then 2-bit indices with texel 0 lowest.
    std::vector<uint32_t> words;
    // Texels row by row from texel 0, as 0xAARRGGBB.
    Block expected;
};

// Index word 0xE4E4E4E4 gives every row the indices 0, 1, 2, 3.
const DecodeCase kDecodeCases[] = {
    {"DXT1 four-colour: thirds between white and black",
     kDxt1,
     {0x0000FFFF, 0xE4E4E4E4},
     {0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFF555555, 0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFF555555,
      0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFF555555, 0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFF555555}},
    {"DXT1 equal endpoints: three-colour, index 3 transparent with the colour kept",
     kDxt1,
     {0xF800F800, 0xE4E4E4E4},
     {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000,
      0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000}},
    {"DXT1 three-colour: midpoint rounds up, transparent midpoint",
     kDxt1,
     {0x07E0001F, 0xE4E4E4E4},
     {0xFF0000FF, 0xFF00FF00, 0xFF008080, 0x00008080, 0xFF0000FF, 0xFF00FF00, 0xFF008080, 0x00008080,
      0xFF0000FF, 0xFF00FF00, 0xFF008080, 0x00008080, 0xFF0000FF, 0xFF00FF00, 0xFF008080, 0x00008080}},
    {"DXT3: explicit alpha times 17; colour0 <= colour1 gives one midpoint for 2 and 3",
     kDxt3,
     {0x76543210, 0xFEDCBA98, 0xF80007E0, 0xE4E4E4E4},
     {0x0000FF00, 0x11FF0000, 0x22808000, 0x33808000, 0x4400FF00, 0x55FF0000, 0x66808000, 0x77808000,
      0x8800FF00, 0x99FF0000, 0xAA808000, 0xBB808000, 0xCC00FF00, 0xDDFF0000, 0xEE808000, 0xFF808000}},
    {"DXT5 eight-value alpha between 255 and 0",
     kDxt5,
     {0xC68800FF, 0xFAC688FA, 0x0000FFFF, 0x00000000},
     {0xFFFFFFFF, 0x00FFFFFF, 0xDBFFFFFF, 0xB6FFFFFF, 0x92FFFFFF, 0x6DFFFFFF, 0x49FFFFFF, 0x24FFFFFF,
      0xFFFFFFFF, 0x00FFFFFF, 0xDBFFFFFF, 0xB6FFFFFF, 0x92FFFFFF, 0x6DFFFFFF, 0x49FFFFFF, 0x24FFFFFF}},
    {"DXT5 six-value alpha between 10 and 60, then 0 and 255; index 3 of a three-colour block is opaque",
     kDxt5,
     {0xC6883C0A, 0xFAC688FA, 0x00000000, 0xFFFFFFFF},
     {0x0A000000, 0x3C000000, 0x14000000, 0x1E000000, 0x28000000, 0x32000000, 0x00000000, 0xFF000000,
      0x0A000000, 0x3C000000, 0x14000000, 0x1E000000, 0x28000000, 0x32000000, 0x00000000, 0xFF000000}},
    {"DXT5 equal alpha endpoints use the six-value form",
     kDxt5,
     {0xC6886464, 0xFAC688FA, 0x0000FFFF, 0x00000000},
     {0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x00FFFFFF, 0xFFFFFFFF,
      0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x64FFFFFF, 0x00FFFFFF, 0xFFFFFFFF}},
    {"DXT2: un-premultiplied; alpha 0 keeps its colour",
     kDxt2,
     {0xF810F810, 0xF810F810, 0x08210821, 0x00000000},
     {0x00080408, 0x11783C78, 0x880F080F, 0xFF080408, 0x00080408, 0x11783C78, 0x880F080F, 0xFF080408,
      0x00080408, 0x11783C78, 0x880F080F, 0xFF080408, 0x00080408, 0x11783C78, 0x880F080F, 0xFF080408}},
    {"DXT4: alpha 1 saturates every non-zero channel",
     kDxt4,
     {0x8F880100, 0xF88F88F8, 0x08210821, 0x00000000},
     {0x00080408, 0x01FFFFFF, 0x00080408, 0xFF080408, 0x00080408, 0x01FFFFFF, 0x00080408, 0xFF080408,
      0x00080408, 0x01FFFFFF, 0x00080408, 0xFF080408, 0x00080408, 0x01FFFFFF, 0x00080408, 0xFF080408}},
    {"DXTL: colour scaled by the alpha half, always opaque",
     kDxtL,
     {0x8F0800FF, 0xF08F08F0, 0x00008410, 0x00000000},
     {0xFF848284, 0xFF000000, 0xFF4C4A4C, 0xFF131213, 0xFF848284, 0xFF000000, 0xFF4C4A4C, 0xFF131213,
      0xFF848284, 0xFF000000, 0xFF4C4A4C, 0xFF131213, 0xFF848284, 0xFF000000, 0xFF4C4A4C, 0xFF131213}},
    {"DXTA: the alpha half alone, colour 0",
     kDxtA,
     {0xC68800FF, 0xFAC688FA},
     {0xFF000000, 0x00000000, 0xDB000000, 0xB6000000, 0x92000000, 0x6D000000, 0x49000000, 0x24000000,
      0xFF000000, 0x00000000, 0xDB000000, 0xB6000000, 0x92000000, 0x6D000000, 0x49000000, 0x24000000}},
};

TEST(ImgDxtDecode, ExampleBlocksOfEveryFormat) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.title);
        const Block pixels = Decode(c.words, c.format);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(c.expected[i], pixels[i]) << std::hex << "texel " << i;
    }
}

// Colour halves over a sweep of endpoint pairs against the interpolation
// rules written out per channel: thirds rounded to nearest in the
// four-colour form, the midpoint rounded up in the three-colour form.
TEST(ImgDxtDecode, PalettesFollowTheInterpolationRules) {
    auto widen = [](uint32_t color) {
        const uint32_t r = color >> 11, g = (color >> 5) & 0x3F, b = color & 0x1F;
        // Blue comes first so that entry c belongs at bit 8 * c. Repeating the top bits at the
        // bottom stretches the field over the full range: 5-bit 31 becomes 248 + 7 = 255, and 16
        // becomes 128 + 4 = 132.
        return std::array<uint32_t, 3>{b << 3 | b >> 2, g << 2 | g >> 4, r << 3 | r >> 2};
    };
    // The strides give 67 by 88 pairs and are odd, so the low bits of the fields vary too. Both
    // endpoint orders occur, and the first pair, 0 and 0, covers equal endpoints.
    for (uint32_t color0 = 0; color0 < 0x10000; color0 += 0x3D7) {
        for (uint32_t color1 = 0; color1 < 0x10000; color1 += 0x2E9) {
            const std::array<uint32_t, 3> c0 = widen(color0), c1 = widen(color1);
            // The thirds start opaque, but mid starts with alpha 0 because it serves twice: as it
            // is for the transparent index 3, and with alpha added for index 2.
            uint32_t third2 = 0xFF000000, third3 = 0xFF000000, mid = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                // Division binds tighter than the shift, so each channel is rounded before it
                // moves into place. With channel values 8 and 0 the thirds are 17 / 3 = 5 and 9 /
                // 3 = 3.
                third2 |= (2 * c0[c] + c1[c] + 1) / 3 << (8 * c);
                third3 |= (c0[c] + 2 * c1[c] + 1) / 3 << (8 * c);
                mid |= (c0[c] + c1[c] + 1) / 2 << (8 * c);
            }
            // The comparison is strict: equal endpoints select the three-colour form.
            const bool four = color0 > color1;
            const Block pixels = Decode({color0 | color1 << 16, 0xE4E4E4E4}, kDxt1);
            // Texels 2 and 3 of the first row carry indices 2 and 3, the only interpolated ones.
            // DXT1 is used because index 3 of a three-colour block is transparent there, while
            // DXT5 decodes it as opaque.
            ASSERT_EQ(four ? third2 : 0xFF000000 | mid, pixels[2]) << std::hex << color0 << " " << color1;
            ASSERT_EQ(four ? third3 : mid, pixels[3]) << std::hex << color0 << " " << color1;
        }
    }
}

TEST(ImgDxtDecode, StoredBlocksAreLittleEndianWords) {
    // The bytes of the first hand-decoded DXT1 block. Checking words against bytes in both
    // directions pins the stored order whatever the byte order of the host.
    const uint8_t bytes[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    uint32_t words[2];
    ImgDxtLoadWords(words, bytes, 2);
    EXPECT_EQ(0x0000FFFFu, words[0]);
    EXPECT_EQ(0xE4E4E4E4u, words[1]);
    uint8_t stored[8] = {};
    ImgDxtStoreWords(stored, words, 2);
    EXPECT_TRUE(std::equal(bytes, bytes + 8, stored));
}

// The DeathTest suffix makes GoogleTest run these before the other tests. Each pattern is matched
// against the dying process's error output, so rewording a condition in the codec breaks the test
// even if the check still fires. The values 0 and 4 lie on either side of the accepted encodings.
TEST(ImgDxtDecodeDeathTest, UnknownAlphaEncodingOrKind) {
    const uint32_t block[4] = {};
    uint32_t pixels[16];
    EXPECT_DEATH(ImgDxtDecodeBlock(pixels, block, 0, IMG_DXT_DECODE_PLAIN),
                 "alphaEnc >= IMG_DXT_ALPHA_ONE_BIT");
    EXPECT_DEATH(ImgDxtDecodeBlock(pixels, block, 4, IMG_DXT_DECODE_PLAIN),
                 "alphaEnc <= IMG_DXT_ALPHA_INTERPOLATED");
    EXPECT_DEATH(ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_EXPLICIT, 4),
                 "kind <= IMG_DXT_DECODE_ALPHA_ONLY");
}

// ---------------------------------------------------------------------------
// Solid blocks

struct SolidCase {
    uint32_t rgb;
    bool allowThreeColor;
    // Colour0 in the low half, colour1 in the high half; their order decides which form the
    // indices are read in.
    uint32_t endpoints;
    uint32_t indices;
    uint32_t decoded;
};

TEST(ImgDxtSolid, ColorBlocks) {
    // Grey 0x80 lies between the widened 565 levels, so it has to be interpolated. Endpoints
    // 0x7BEF and 0x8410 widen to 123, 125, 123 and 132, 130, 132. In three-colour order index 2
    // gives (123 + 132 + 1) / 2 = 128 in red, an exact hit. In four-colour order index 3 gives
    // (132 + 2 * 123 + 1) / 3 = 126 in red and 127 in green.
    const SolidCase kCases[] = {
        {0xFFFFFF, false, 0xFFFEFFFF, 0x00000000, 0xFFFFFFFF},
        {0x000000, false, 0x00000001, 0x55555555, 0xFF000000},
        {0x808080, true, 0x84107BEF, 0xAAAAAAAA, 0xFF808080},
        {0x808080, false, 0x7BEF8410, 0xFFFFFFFF, 0xFF7E7F7E},
        {0xFFFFFF, true, 0xFFFFFFFF, 0xAAAAAAAA, 0xFFFFFFFF},
    };
    for (const SolidCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb << " three-colour " << c.allowThreeColor);
        std::vector<uint32_t> block(2);
        ImgDxtSolidColorBlock(block.data(), c.rgb, c.allowThreeColor);
        EXPECT_EQ(c.endpoints, block[0]) << std::hex;
        EXPECT_EQ(c.indices, block[1]) << std::hex;
        // Decoding as well shows that the expected words really stand for the expected colour, so
        // a mistake in the table cannot go unnoticed.
        EXPECT_EQ(Fill(c.decoded), Decode(block, kDxt1));
    }
}

// Over a spread of all colours: within 2 of the colour in four-colour form
// (3 where the midpoint serves), and never a transparent texel in DXT1.
TEST(ImgDxtSolid, ColorBlocksStayCloseAndOpaque) {
    // Indexed by the three-colour flag, since the two forms have different bounds.
    uint32_t worst[2] = {};
    uint32_t exact = 0;
    // Each step adds 3 to every channel and a further 0x20 to blue, so the 85 samples leave the
    // grey diagonal.
    for (uint32_t rgb = 0; rgb < 0x1000000; rgb += 0x10101 * 3 + 0x20) {
        for (int three = 0; three < 2; ++three) {
            std::vector<uint32_t> block(2);
            ImgDxtSolidColorBlock(block.data(), rgb, three);
            if (!three) {
                // Without this order DXT1 would read the block as three-colour, and a block built
                // on index 3, like the grey one above, would turn transparent.
                ASSERT_GT(block[0] & 0xFFFF, block[0] >> 16) << std::hex << rgb;
            }
            const Block pixels = Decode(block, kDxt1);
            // Once all texels are known to be equal, the checks below need only look at the first.
            ASSERT_EQ(Fill(pixels[0]), pixels);
            ASSERT_EQ(0xFFu, pixels[0] >> 24) << std::hex << rgb;
            const uint32_t error = MaxError(pixels[0], rgb, 0xFFFFFF);
            worst[three] = std::max(worst[three], error);
            exact += three && !error;
        }
    }
    EXPECT_LE(worst[0], 2u);
    EXPECT_LE(worst[1], 3u);
    EXPECT_GT(exact, 0u);
}

TEST(ImgDxtSolid, AlphaBlocksAreExact) {
    for (uint32_t alpha = 0; alpha <= 0xFF; ++alpha) {
        std::vector<uint32_t> words(4);
        ImgDxtSolidAlphaBlock(words.data(), alpha);
        // The product puts the value in both endpoint bytes, 0x64 giving 0x6464. Equal endpoints
        // select the six-value form, where indices 6 and 7 mean 0 and 255, so the indices must be
        // 0 for the texels to read the endpoint.
        ASSERT_EQ(alpha * 0x101, words[0]);
        ASSERT_EQ(0u, words[1]);
        ImgDxtSolidColorBlock(&words[2], 0xFFFFFF, false);
        ASSERT_EQ(Fill(alpha << 24 | 0xFFFFFF), Decode(words, kDxt5)) << alpha;
    }
}

TEST(ImgDxtSolidDeathTest, AlphaAbove255) {
    uint32_t half[2];
    // The smallest value out of range: 256 * 0x101 is 0x10100, which no longer fits in the two
    // endpoint bytes.
    EXPECT_DEATH(ImgDxtSolidAlphaBlock(half, 256), "alpha <= 0xFF");
}

// ---------------------------------------------------------------------------
// Encoding corner cases

TEST(ImgDxtEncode, BlackAndWhiteCheckerboard) {
    Block pixels;
    uint32_t indices = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        // Adding the row number shifts alternate rows by one texel; without it the pattern would
        // be vertical stripes.
        const bool white = (i + i / 4) % 2;
        pixels[i] = white ? 0xFFFFFFFF : 0xFF000000;
        // White has to be colour0, because 0xFFFF above 0x0000 is what selects the four-colour
        // form. White texels thus get index 0 and black ones index 1.
        indices |= (white ? 0u : 1u) << (2 * i);
    }
    const std::vector<uint32_t> words = Encode(pixels, kDxt1);
    EXPECT_EQ(0x0000FFFFu, words[0]) << std::hex << words[0];
    EXPECT_EQ(indices, words[1]) << std::hex << words[1];
    EXPECT_EQ(pixels, Decode(words, kDxt1));
}

// For 0x123456 the fields are red 2, green 13 and blue 10, which pack to 0x11AA. Colour1 is one
// higher, 0x11AB, so the block is in three-colour order and index 3 throughout makes it
// transparent.
TEST(ImgDxtEncode, Dxt1AllTransparent) {
    // First pixel's colour to RGB 565 with the rounding that undoes widening.
    EXPECT_EQ((std::vector<uint32_t>{0x11AB11AA, 0xFFFFFFFF}), Encode(Fill(0x7F123456), kDxt1));
    EXPECT_EQ((std::vector<uint32_t>{0x00010000, 0xFFFFFFFF}), Encode(Fill(0x00000000), kDxt1));
    // The first texel is black and the rest white or red, so endpoints 0 and 1 show that the first
    // pixel alone supplies the colour. The alphas 0, 0x40 and 0x7F are all below the threshold.
    Block mixed = Fill(0x00FFFFFF);
    mixed[0] = 0x7F000000;
    mixed[15] = 0x40FF0000;
    const std::vector<uint32_t> words = Encode(mixed, kDxt1);
    EXPECT_EQ(0x00010000u, words[0]) << std::hex << words[0];
    for (uint32_t pixel : Decode(words, kDxt1))
        EXPECT_EQ(0u, pixel >> 24);
}

// Transparent texels take the three-colour form's index 3; opaque texels
// never do, and the threshold is alpha 128.
TEST(ImgDxtEncode, Dxt1OneBitAlphaUsesThreeColorBlocks) {
    struct Case {
        const char* title;
        Block pixels;
    };
    Block ramp, edges, grey;
    for (uint32_t i = 0; i < 16; ++i) {
        // Every third texel is a hole, while red rises and green falls along the block, so the
        // opaque texels cannot share one colour.
        ramp[i] = (i % 3 ? 0xFF000000 : 0x00000000) | (i * 16) << 16 | (255 - i * 16) << 8 | 0x40;
        // Even texels vary in colour but keep alpha 0x7F: the largest addition, 14 * 0x10101,
        // gives 0x7F2E4E6E and carries nothing into the alpha byte.
        edges[i] = i % 2 ? 0x80204060 : 0x7F204060 + i * 0x10101;
        grey[i] = (i < 8 ? 0x00000000 : 0xFF000000) | 0x808080;
    }
    const Case kCases[] = {{"ramp with holes", ramp}, {"alpha 127 against 128", edges}, {"grey half", grey}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        const std::vector<uint32_t> words = Encode(c.pixels, kDxt1);
        // The index checks below depend on this order, since in four-colour order index 3 would be
        // an opaque third.
        EXPECT_LE(words[0] & 0xFFFF, words[0] >> 16) << "three-colour order";
        const Block decoded = Decode(words, kDxt1);
        for (uint32_t i = 0; i < 16; ++i) {
            const bool opaque = (c.pixels[i] >> 24) >= 128;
            const bool indexThree = ((words[1] >> (2 * i)) & 3) == 3;
            // Comparing two bools for inequality demands exactly one of them: an opaque texel
            // without index 3, or a transparent one with it.
            EXPECT_NE(opaque, indexThree) << "texel " << i;
            EXPECT_EQ(opaque ? 0xFFu : 0u, decoded[i] >> 24) << "texel " << i;
        }
    }
    // A midpoint grey survives the three-colour form exactly.
    const Block decoded = Decode(Encode(grey, kDxt1), kDxt1);
    // The first eight texels are the transparent half, whose colour is not at issue here.
    for (uint32_t i = 8; i < 16; ++i)
        EXPECT_EQ(0xFF808080u, decoded[i]) << std::hex << decoded[i];
}

TEST(ImgDxtEncode, InterpolatedAlphaOfOnlyZeroAnd255) {
    Block pixels;
    uint64_t indices = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        pixels[i] = (i % 3 ? 0xFF000000 : 0x00000000) | 0x123456;
        // Sixteen 3-bit indices take 48 bits and the last shift is 45, hence the 64-bit type.
        // Index 6 is the fixed 0 and index 7 the fixed 255 of the six-value form, which the order
        // 254 below 255 selects.
        indices |= (uint64_t)(i % 3 ? 7 : 6) << (3 * i);
    }
    const std::vector<uint32_t> words = Encode(pixels, kDxt5);
    EXPECT_EQ(0xFFFEu, words[0] & 0xFFFF) << "a0 = 254, a1 = 255";
    // The index bits start in the upper half of the first word and go on in the second. Texel 5,
    // at bits 15 to 17, straddles the two, so they are joined before comparing.
    EXPECT_EQ(indices, (uint64_t)(words[0] >> 16) | (uint64_t)words[1] << 16);
}

// Colour0 > colour1 even when the block's one colour quantises to a single
// 565 value: the blue field of one endpoint moves by one.
TEST(ImgDxtEncode, SingleColorEndpointsNeverCoincide) {
    // White and black are the ends of the blue field, where it can move only down or only up.
    const uint32_t kColors[] = {0xFF808080, 0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0xFF00001F, 0xFF7B7D7B};
    for (uint32_t color : kColors) {
        const std::vector<uint32_t> words = Encode(Fill(color), kDxt3);
        // DXT3's first two words are alpha, so the endpoints are in the third.
        EXPECT_GT(words[2] & 0xFFFF, words[2] >> 16) << std::hex << color;
    }
}

TEST(ImgDxtEncode, ExplicitAlphaRoundsToNearest) {
    // Even levels are pushed up and odd ones down, which puts neighbours on both sides of a
    // rounding boundary: 8 must give 0 and 9 must give 1, while 246 gives 14 and 247 gives 15.
    // Level 15 is odd, so no value exceeds 255.
    Block pixels;
    // The extremes that still round to each level: 17 i - 8 and 17 i + 8.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (uint32_t)((int)i * 17 + (i % 2 ? -8 : 8)) << 24;
    const std::vector<uint32_t> words = Encode(pixels, kDxt3);
    EXPECT_EQ(0x76543210u, words[0]) << std::hex << words[0];
    EXPECT_EQ(0xFEDCBA98u, words[1]) << std::hex << words[1];
}

TEST(ImgDxtEncode, UniformAlphaIsExact) {
    for (uint32_t alpha = 0; alpha <= 0xFF; ++alpha) {
        const Block pixels = Fill(alpha << 24 | 0x336699);
        EXPECT_EQ(alpha, Decode(Encode(pixels, kDxtA), kDxtA)[5] >> 24);
        EXPECT_EQ(alpha, Decode(Encode(pixels, kDxt5), kDxt5)[5] >> 24);
        const uint32_t explicitAlpha = Decode(Encode(pixels, kDxt3), kDxt3)[5] >> 24;
        // Four bits hold only multiples of 17 exactly. Anything else is at most 8 from its nearest
        // level, as 8 is from 0 and 9 from 17.
        EXPECT_LE((uint32_t)std::abs((int)explicitAlpha - (int)alpha), alpha % 17 ? 8u : 0u) << alpha;
    }
}

// Solid colours whose encoding is exact, and the bound for all others: the
// fit works in YUV and converts back with floors, and the refinement stops
// once the mean weighted distance is below 8, which tolerates up to 8 in
// blue (the channel with the least weight); 8 is the largest error over
// every colour of the cube.
TEST(ImgDxtEncode, SolidColors) {
    const uint32_t kExact[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x848284};
    for (const Format& format : kFormats) {
        // DXTA decodes with colour 0, so only black could match.
        if (format.colorMode == IMG_DXT_COLOR_NONE)
            continue;
        for (uint32_t rgb : kExact)
            EXPECT_EQ(Fill(0xFF000000 | rgb), Decode(Encode(Fill(0xFF000000 | rgb), format), format))
                << format.name << std::hex << " " << rgb;
    }
    uint32_t worst = 0;
    // A sample of 37 colours, with blue moving by 67 and the other channels by about 7 a step.
    for (uint32_t rgb = 0; rgb < 0x1000000; rgb += 0x10101 * 7 + 0x3C) {
        const Block pixels = Fill(0xFF000000 | rgb);
        const Block decoded = Decode(Encode(pixels, kDxt1), kDxt1);
        // The full mask includes alpha, so a texel that came back transparent would count as an
        // error of 255 and break the bound.
        for (uint32_t pixel : decoded)
            worst = std::max(worst, MaxError(pixel, pixels[0], 0xFFFFFFFF));
    }
    EXPECT_LE(worst, 8u);
}

TEST(ImgDxtEncodeDeathTest, OneBitAlphaTakesPlainColorOnly) {
    // Left uninitialised because the calls must stop before anything is read back.
    uint32_t words[4], count;
    Block pixels = Fill(0xFF000000);
    EXPECT_DEATH(ImgDxtEncodeBlock(words, &count, pixels.data(), IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_NONE),
                 "alphaEnc != IMG_DXT_ALPHA_ONE_BIT");
    EXPECT_DEATH(ImgDxtEncodeBlock(words, &count, pixels.data(), 0, IMG_DXT_COLOR_PLAIN), "alphaEnc >= ");
}

// ---------------------------------------------------------------------------
// Natural images

constexpr uint32_t IMAGE_SIZE = 64;

// What the format should give back: DXT1 keeps colour only where alpha is
// at least 128, the premultiplied formats colour times alpha, DXTL colour.
uint32_t Expected(uint32_t pixel, const Format& format) {
    const uint32_t a = pixel >> 24;
    // Transparent pixels become 0 here and in Comparable, so the colour that a transparent texel
    // happens to carry does not count as an error.
    if (format.alphaEnc == IMG_DXT_ALPHA_ONE_BIT)
        return a >= 128 ? pixel | 0xFF000000 : 0;
    if (format.colorMode == IMG_DXT_COLOR_PREMULTIPLIED) {
        uint32_t out = a << 24;
        // Adding 127 before dividing rounds to nearest: 201 at alpha 100 is 20227 / 255 = 79, and
        // 255 at any alpha gives that alpha back.
        for (uint32_t shift = 0; shift < 24; shift += 8)
            out |= (Channel(pixel, shift) * a + 127) / 255 << shift;
        return out;
    }
    if (format.colorMode == IMG_DXT_COLOR_LUMINANCE)
        return pixel | 0xFF000000;
    return pixel;
}

// The decoded pixel in the same terms as Expected.
uint32_t Comparable(uint32_t pixel, const Format& format) {
    if (format.alphaEnc == IMG_DXT_ALPHA_ONE_BIT)
        return pixel >> 24 ? pixel : 0;
    // The decoder has divided by alpha, which at low alpha magnifies small errors: at alpha 1 any
    // non-zero channel becomes 255. Multiplying again compares colour at its stored scale. For the
    // other formats kDxt3 stands in as one that Expected passes through unchanged.
    return Expected(pixel, format.colorMode == IMG_DXT_COLOR_PREMULTIPLIED ? format : kDxt3);
}

// The image must be IMAGE_SIZE square, stored row by row. That size is a multiple of 4, so there
// are no partial blocks to handle.
std::vector<uint32_t> RoundTrip(const std::vector<uint32_t>& image, const Format& format) {
    std::vector<uint32_t> out(image.size());
    for (uint32_t by = 0; by < IMAGE_SIZE; by += 4) {
        for (uint32_t bx = 0; bx < IMAGE_SIZE; bx += 4) {
            Block block;
            for (uint32_t i = 0; i < 16; ++i)
                block[i] = image[(by + i / 4) * IMAGE_SIZE + bx + i % 4];
            const Block decoded = Decode(Encode(block, format), format);
            for (uint32_t i = 0; i < 16; ++i)
                out[(by + i / 4) * IMAGE_SIZE + bx + i % 4] = Comparable(decoded[i], format);
        }
    }
    return out;
}

// The error bounds each format keeps on generated images. Colour: PSNR in
// dB over R, G and B per image kind (sky, stone, foliage, decal); alpha:
// the largest error of any pixel, 8 for 4-bit alpha (half a step of 17)
// and 19 for the interpolated ramps (half a step of 255 / 7 plus rounding).
struct ImageBound {
    Format format;
    // Lower bounds indexed by TestImageKind, so the order must follow that enumeration. The zeros
    // for DXTA are never compared.
    double colorPsnr[TEST_IMAGE_KINDS];
    // An upper bound. It is 0 for DXT1 and DXTL because alpha is reduced to 0 or 255, or forced to
    // 255, on both sides; for DXT1 a single texel on the wrong side of the threshold fails.
    uint32_t alphaError;
};

const ImageBound kImageBounds[] = {
    {kDxt1, {40, 31.5, 39, 34}, 0},  {kDxt2, {40, 31.5, 35, 30}, 8},    {kDxt3, {40, 31.5, 37, 27.5}, 8},
    {kDxt4, {40, 31.5, 35, 31}, 19}, {kDxt5, {40, 31.5, 37, 27.5}, 19}, {kDxtA, {0, 0, 0, 0}, 19},
    {kDxtL, {44, 40, 42.5, 27}, 0},
};

TEST(ImgDxtEncode, NaturalImagesStayWithinBounds) {
    for (uint32_t kind = 0; kind < TEST_IMAGE_KINDS; ++kind) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            const std::vector<uint32_t> image =
                TestMakeImage((TestImageKind)kind, IMAGE_SIZE, IMAGE_SIZE, seed);
            for (const ImageBound& bound : kImageBounds) {
                SCOPED_TRACE(testing::Message() << TestImageKindName((TestImageKind)kind) << " seed " << seed
                                                << " " << bound.format.name);
                std::vector<uint32_t> expected(image.size());
                for (size_t i = 0; i < image.size(); ++i)
                    expected[i] = Expected(image[i], bound.format);
                const std::vector<uint32_t> decoded = RoundTrip(image, bound.format);
                if (bound.format.colorMode != IMG_DXT_COLOR_NONE) {
                    // The mask leaves alpha out, so a poor alpha ramp cannot lower the colour
                    // figure; alpha is bounded separately below.
                    EXPECT_GE(TestPsnr(expected, decoded, 0x00FFFFFF), bound.colorPsnr[kind]);
                }
                EXPECT_LE(TestMaxChannelError(expected, decoded, 0xFF000000), bound.alphaError);
            }
        }
    }
}

} // namespace
