// ATEX and ATTX texture files: round trips through our own encoder in every
// DXT format, hand-built level records of the coders, the terrain borders
// checked texel by texel, and what detection accepts and rejects.

#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "imgtestlevels.h"
#include "tests/support/testbytes.h"

#include <gtest/gtest.h>

#include "base/rtl/core/bytes.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDxtFormats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                                    GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN};

std::vector<uint8_t> Encode(const CTestLevels& image, uint32_t levels, uint32_t magic = IMG_ATEX_MAGIC) {
    TArray<uint8_t> output;
    EXPECT_TRUE(ImgAtexEncode(image.m_bits, image.m_format, image.m_dims, levels, magic, &output));
    return std::vector<uint8_t>(output.begin(), output.end());
}

struct Detected {
    bool recognised = false;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
};

Detected Detect(const std::vector<uint8_t>& file) {
    Detected d;
    d.recognised = ImgAtexDetect(file.data(), file.size(), &d.format, &d.dims, &d.levels);
    return d;
}

// The flags of each level record.
std::vector<uint32_t> LevelFlags(const std::vector<uint8_t>& file) {
    std::vector<uint32_t> flags;
    for (size_t offset = IMG_ATEX_HEADER_BYTES; offset + 8 <= file.size();
         offset += ByteLoadLe32(&file[offset])) {
        flags.push_back(ByteLoadLe32(&file[offset + 4]));
    }
    return flags;
}

std::vector<uint8_t> Header(const char magic[4], const char fourcc[4], uint16_t width, uint16_t height) {
    std::vector<uint8_t> file;
    TestAppendLe32(&file, ByteLoadLe32((const uint8_t*)magic));
    TestAppendLe32(&file, ByteLoadLe32((const uint8_t*)fourcc));
    TestAppendLe16(&file, width);
    TestAppendLe16(&file, height);
    return file;
}

void AppendRecord(std::vector<uint8_t>* file, uint32_t flags, const std::vector<uint32_t>& words) {
    TestAppendLe32(file, 8 + 4 * (uint32_t)words.size());
    TestAppendLe32(file, flags);
    for (const uint32_t word : words)
        TestAppendLe32(file, word);
}

void StoreBlock(const CTestLevels& image, uint32_t level, uint32_t block,
                const std::vector<uint32_t>& words) {
    const uint32_t blockBytes = ImgFmtGetBlockBytes(image.m_format);
    ASSERT_EQ(blockBytes / 4, words.size());
    ImgDxtStoreWords(image.Level(level) + (size_t)block * blockBytes, words.data(), (uint32_t)words.size());
}

// Decodes a file into fresh memory of its detected format and size.
std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& file, uint32_t* levelsOut = nullptr) {
    const Detected d = Detect(file);
    EXPECT_TRUE(d.recognised);
    if (!d.recognised)
        return {};
    CTestLevels decoded(d.format, d.dims, d.levels);
    EXPECT_TRUE(ImgAtexDecode(file.data(), file.size(), d.format, d.dims, d.levels, decoded.m_bits, nullptr));
    if (levelsOut)
        *levelsOut = d.levels;
    return decoded.CopyAll();
}

// Fills every level of an image with random blocks, then, block by block, a
// share of blocks in the canonical forms the coders express (which come back
// bit for bit): transparent DXT1 blocks, zero and common alpha, one solid
// colour that the solid block reproduces exactly.
void FillMixed(CTestLevels& image, uint32_t seed) {
    image.FillRandom(seed);
    std::mt19937 random(seed);
    const uint32_t format = image.m_format;
    const bool alpha = format != GR_FORMAT_DXT1;
    const bool color = format != GR_FORMAT_DXTA;
    const bool interpolated = format >= GR_FORMAT_DXT4 && format <= GR_FORMAT_DXTL;
    uint32_t solid[2];
    ImgDxtSolidColorBlock(solid, 0xFF0000, format == GR_FORMAT_DXT1);
    for (uint32_t level = 0; level < image.m_levels; ++level) {
        const Coord2u dims = image.LevelDims(level);
        const uint32_t blocks = ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (uint32_t block = 0; block < blocks; ++block) {
            std::vector<uint32_t> words(ImgFmtGetBlockBytes(format) / 4);
            ImgDxtLoadWords(words.data(), image.Level(level) + (size_t)block * words.size() * 4,
                            (uint32_t)words.size());
            const uint32_t pick = random() % 4;
            if (alpha && format != GR_FORMAT_DXTN && pick == 1) {
                words[0] = interpolated ? 0x00000000 : 0;
                words[1] = 0;
            } else if (alpha && format != GR_FORMAT_DXTN && pick == 2) {
                words[0] = interpolated ? 0x9B9B : 0x99999999;
                words[1] = interpolated ? 0 : 0x99999999;
            }
            if (color && (pick == 2 || pick == 3)) {
                const size_t c = alpha ? 2 : 0;
                if (format == GR_FORMAT_DXT1 && pick == 3) {
                    words[c] = 0xFFFFFFFE;
                    words[c + 1] = 0xFFFFFFFF;
                } else {
                    words[c] = solid[0];
                    words[c + 1] = solid[1];
                }
            }
            StoreBlock(image, level, block, words);
        }
    }
}

TEST(ImgAtex, EveryFormatRoundTripsBitForBitAndTheCodersPay) {
    for (const uint32_t format : kDxtFormats) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        // 20 x 12: level 0 of 5 x 3 blocks, then 10 x 6, 5 x 3 (2 x 1 blocks), 2 x 1, 1 x 1.
        CTestLevels random(format, {20, 12}, 0);
        random.FillRandom(7 + format);
        const std::vector<uint8_t> plain = Encode(random, random.m_levels);
        const Detected d = Detect(plain);
        EXPECT_TRUE(d.recognised);
        EXPECT_EQ(format, d.format);
        EXPECT_EQ(20u, d.dims.x);
        EXPECT_EQ(12u, d.dims.y);
        EXPECT_EQ(5u, d.levels);
        EXPECT_EQ(random.CopyAll(), DecodeAll(plain));
        // Random blocks give no coder anything to do: every block verbatim.
        EXPECT_EQ(std::vector<uint32_t>(5, 0), LevelFlags(plain));
        size_t expectedBytes = IMG_ATEX_HEADER_BYTES;
        for (uint32_t level = 0; level < 5; ++level)
            expectedBytes += 8 + random.LevelBytes(level);
        EXPECT_EQ(expectedBytes, plain.size());

        CTestLevels mixed(format, {64, 32}, 0);
        FillMixed(mixed, 3 + format);
        const std::vector<uint8_t> packed = Encode(mixed, mixed.m_levels);
        EXPECT_EQ(mixed.CopyAll(), DecodeAll(packed));
        const uint32_t expectedFlags[] = {
            IMG_ATEX_FLAG_TRANSPARENT | IMG_ATEX_FLAG_SOLID_COLOR,        // DXT1
            IMG_ATEX_FLAG_EXPLICIT_ALPHA | IMG_ATEX_FLAG_SOLID_COLOR,     // DXT2
            IMG_ATEX_FLAG_EXPLICIT_ALPHA | IMG_ATEX_FLAG_SOLID_COLOR,     // DXT3
            IMG_ATEX_FLAG_INTERPOLATED_ALPHA | IMG_ATEX_FLAG_SOLID_COLOR, // DXT4
            IMG_ATEX_FLAG_INTERPOLATED_ALPHA | IMG_ATEX_FLAG_SOLID_COLOR, // DXT5
            IMG_ATEX_FLAG_INTERPOLATED_ALPHA,                             // DXTA
            IMG_ATEX_FLAG_INTERPOLATED_ALPHA | IMG_ATEX_FLAG_SOLID_COLOR, // DXTL
            IMG_ATEX_FLAG_SOLID_COLOR,                                    // DXTN: alpha verbatim only
        };
        EXPECT_EQ(expectedFlags[format - GR_FORMAT_DXT1], LevelFlags(packed)[0]);
        size_t mixedRaw = IMG_ATEX_HEADER_BYTES;
        for (uint32_t level = 0; level < mixed.m_levels; ++level)
            mixedRaw += 8 + mixed.LevelBytes(level);
        EXPECT_LT(packed.size(), mixedRaw * 7 / 8);
    }
}

// Nineteen transparent DXT1 blocks: a run of 18 (bits 01) and a run of 1
// (bit 1), each with the class bit 1; nothing verbatim.
TEST(ImgAtex, ARunOfEighteenThenOneAsWorkedOut) {
    std::vector<uint8_t> expected = Header("ATEX", "DXT1", 76, 4);
    AppendRecord(&expected, IMG_ATEX_FLAG_TRANSPARENT, {0x78000000}); // 01 1 | 1 1
    CTestLevels image(GR_FORMAT_DXT1, {76, 4}, 1);
    for (uint32_t block = 0; block < 19; ++block)
        StoreBlock(image, 0, block, {block % 2 ? 0xFFFF1234 : 0x43211234, 0xFFFFFFFF});
    EXPECT_EQ(expected, Encode(image, 1));
    // Every block comes back as the canonical transparent block.
    CTestLevels decoded(GR_FORMAT_DXT1, {76, 4}, 1);
    ASSERT_TRUE(
        ImgAtexDecode(expected.data(), expected.size(), GR_FORMAT_DXT1, {76, 4}, 1, decoded.m_bits, nullptr));
    for (uint32_t block = 0; block < 19; ++block) {
        EXPECT_EQ(0xFFFFFFFEu, ByteLoadLe32(decoded.Level(0) + block * 8));
        EXPECT_EQ(0xFFFFFFFFu, ByteLoadLe32(decoded.Level(0) + block * 8 + 4));
    }
}

// DXT3, four blocks: all alpha 5, all alpha 0, all alpha 5, mixed. The common
// alpha is 5: classes 2, 1, 2, 0. Stream: 0101 (best), then runs of one:
// 1 11, 1 10, 1 11, 1 0, padded; then the mixed block's alpha half, the
// four endpoint words and the four index words.
TEST(ImgAtex, ExplicitAlphaAsWorkedOut) {
    const uint32_t alphas[4][2] = {
        {0x55555555, 0x55555555}, {0, 0}, {0x55555555, 0x55555555}, {0x12345678, 0x9ABCDEF0}};
    CTestLevels image(GR_FORMAT_DXT3, {16, 4}, 1);
    for (uint32_t block = 0; block < 4; ++block)
        StoreBlock(image, 0, block,
                   {alphas[block][0], alphas[block][1], 0xA000B000 + block, 0x1B1B1B00 + block});
    std::vector<uint8_t> expected = Header("ATEX", "DXT3", 16, 4);
    // 0101 111 110 111 10 -> 0101 1111 1011 1100 (padded)
    AppendRecord(&expected, IMG_ATEX_FLAG_EXPLICIT_ALPHA,
                 {0x5FBC0000, 0x12345678, 0x9ABCDEF0, 0xA000B000, 0xA000B001, 0xA000B002, 0xA000B003,
                  0x1B1B1B00, 0x1B1B1B01, 0x1B1B1B02, 0x1B1B1B03});
    EXPECT_EQ(expected, Encode(image, 1));
    EXPECT_EQ(image.CopyAll(), DecodeAll(expected));
}

// A hand-built DXT5 record of every coder it can use, read back: interpolated
// alpha with common alpha 0x80 and the solid colour white, over three blocks.
TEST(ImgAtex, HandBuiltInterpolatedAlphaAndSolidColourDecode) {
    std::vector<uint8_t> file = Header("ATEX", "DXT5", 12, 4);
    // Alpha: best 0x80 (8 bits), runs: 1 11 (block 0 common), 1 10 (block 1
    // zero), 1 0 (block 2 verbatim). Colour: white (24 bits), runs: 00 1111 1
    // (2 blocks solid), 1 0 (block 2 verbatim).
    // 10000000 111 110 10 | 111111111111111111111111 | 001111 1 10 -> padded
    const std::string bitString =
        std::string("10000000") + "111" + "110" + "10" + std::string(24, '1') + "001111" + "1" + "10";
    std::vector<uint32_t> words((bitString.size() + 31) / 32, 0);
    for (size_t i = 0; i < bitString.size(); ++i)
        words[i / 32] |= (uint32_t)(bitString[i] - '0') << (31 - i % 32);
    words.insert(words.end(), {0x11223344, 0x55667788, 0xCAFE1234, 0x01234567});
    AppendRecord(&file, IMG_ATEX_FLAG_INTERPOLATED_ALPHA | IMG_ATEX_FLAG_SOLID_COLOR, words);
    CTestLevels decoded(GR_FORMAT_DXT5, {12, 4}, 1);
    ASSERT_TRUE(ImgAtexDecode(file.data(), file.size(), GR_FORMAT_DXT5, {12, 4}, 1, decoded.m_bits, nullptr));
    uint32_t white[2];
    ImgDxtSolidColorBlock(white, 0xFFFFFF, false);
    const uint32_t expected[3][4] = {{0x8080, 0, white[0], white[1]},
                                     {0, 0, white[0], white[1]},
                                     {0x11223344, 0x55667788, 0xCAFE1234, 0x01234567}};
    for (uint32_t block = 0; block < 3; ++block) {
        for (uint32_t word = 0; word < 4; ++word)
            EXPECT_EQ(expected[block][word], ByteLoadLe32(decoded.Level(0) + block * 16 + word * 4))
                << block << " " << word;
    }
}

// The stored solid colour decodes through the solid block to itself: a
// colour the block reproduces stays as it is, another becomes that fixed point.
TEST(ImgAtex, TheSolidColourIsTheFixedPointOfTheSolidBlock) {
    struct Case {
        uint32_t endpoints;
        uint32_t indices;
        uint32_t expectedColor; // 0: the fixed point, whatever it is
    };
    // Pure red is exact in 565; the blend of red and blue at index 2 is not.
    const Case cases[] = {{0x0000F800, 0x00000000, 0xFF0000}, {0x001FF800, 0xAAAAAAAA, 0}};
    for (const Case& c : cases) {
        CTestLevels image(GR_FORMAT_DXT1, {32, 4}, 1);
        for (uint32_t block = 0; block < 8; ++block)
            StoreBlock(image, 0, block, {c.endpoints, c.indices});
        const std::vector<uint8_t> file = Encode(image, 1);
        ASSERT_EQ(std::vector<uint32_t>{IMG_ATEX_FLAG_SOLID_COLOR}, LevelFlags(file));
        const uint32_t stored = ByteLoadLe32(&file[20]) >> 8;
        if (c.expectedColor) {
            EXPECT_EQ(c.expectedColor, stored);
        }
        uint32_t block[2];
        ImgDxtSolidColorBlock(block, stored, true);
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
        EXPECT_EQ(0xFF000000 | stored, pixels[0]);
        uint32_t original[16];
        const uint32_t words[2] = {c.endpoints, c.indices};
        ImgDxtDecodeBlock(original, words, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN);
        // Every block now decodes to the stored colour, within a step of the original.
        std::vector<uint8_t> decoded = DecodeAll(file);
        for (uint32_t b = 0; b < 8; ++b) {
            EXPECT_EQ(block[0], ByteLoadLe32(&decoded[b * 8]));
            EXPECT_EQ(block[1], ByteLoadLe32(&decoded[b * 8 + 4]));
        }
        for (uint32_t channel = 0; channel < 24; channel += 8)
            EXPECT_NEAR((original[0] >> channel) & 0xFF, (stored >> channel) & 0xFF, 8);
    }
}

// Solid blocks whose one colour is the transparent index (endpoints in
// three-colour order) are not opaque: without any opaque solid block there is
// no common colour, and they stay as they are rather than coming back as a
// solid opaque block.
TEST(ImgAtex, TransparentSolidBlocksAreNotTheCommonColour) {
    CTestLevels image(GR_FORMAT_DXT5, {32, 4}, 1);
    for (uint32_t block = 0; block < 8; ++block)
        StoreBlock(image, 0, block, {0x01234567, 0x89ABCDEF, 0x00000000, 0xFFFFFFFF});
    const std::vector<uint8_t> file = Encode(image, 1);
    EXPECT_EQ(std::vector<uint32_t>{0}, LevelFlags(file));
    EXPECT_EQ(image.CopyAll(), DecodeAll(file));
}

// Terrain: an ATTX level 0 of 256 x 256 in DXT3 leaves out its 960 border
// blocks and rebuilds each texel as the mirror inside its 128-texel tile.
TEST(ImgAtex, TerrainBordersAreLeftOutAndMirroredBack) {
    CTestLevels image(GR_FORMAT_DXT3, {256, 256}, 2);
    image.FillRandom(11);
    const std::vector<uint8_t> atex = Encode(image, 2, IMG_ATEX_MAGIC);
    const std::vector<uint8_t> attx = Encode(image, 2, IMG_ATTX_MAGIC);
    EXPECT_EQ(atex.size() - 960 * 16, attx.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), LevelFlags(atex));
    EXPECT_EQ((std::vector<uint32_t>{IMG_ATEX_FLAG_TERRAIN_BORDERS, 0}), LevelFlags(attx));
    EXPECT_EQ(image.CopyAll(), DecodeAll(atex));

    const Detected d = Detect(attx);
    ASSERT_TRUE(d.recognised);
    CTestLevels decoded(GR_FORMAT_DXT3, {256, 256}, 2);
    ASSERT_TRUE(ImgAtexDecode(attx.data(), attx.size(), d.format, d.dims, 2, decoded.m_bits, nullptr));
    EXPECT_EQ(image.Copy(1), decoded.Copy(1));
    const std::vector<uint32_t> source = TestDecodeLevel(GR_FORMAT_DXT3, image.Level(0), {256, 256});
    const std::vector<uint32_t> texels = TestDecodeLevel(GR_FORMAT_DXT3, decoded.Level(0), {256, 256});
    // The texel whose value a texel takes: 8 texels at each tile edge mirror the 8 next to them.
    const auto mirror = [](uint32_t u) {
        const uint32_t local = u % 128, tile = u - local;
        if (local < 8)
            return tile + 15 - local;
        return local >= 120 ? tile + 239 - local : u;
    };
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x)
            wrong += texels[y * 256 + x] != source[mirror(y) * 256 + mirror(x)];
    }
    EXPECT_EQ(0u, wrong);
}

TEST(ImgAtex, DetectionChecksEveryRecordHead) {
    std::vector<uint8_t> good = Header("ATEX", "DXT5", 8, 4);
    AppendRecord(&good, 0, std::vector<uint32_t>(8, 0)); // 8 x 4
    AppendRecord(&good, 0, std::vector<uint32_t>(4, 0)); // 4 x 2
    AppendRecord(&good, 0, std::vector<uint32_t>(4, 0)); // 2 x 1
    AppendRecord(&good, 0, std::vector<uint32_t>(4, 0)); // 1 x 1
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool recognised;
        uint32_t levels;
    };
    const auto with = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> file = good;
        ByteStoreLe32(&file[offset], value);
        return file;
    };
    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3}); // after a full chain: ignored
    std::vector<uint8_t> zero = Header("ATTX", "DXTN", 0, 0);
    zero.resize(20);
    std::vector<uint8_t> ninthByte = Header("ATEX", "DXT1", 4, 4);
    AppendRecord(&ninthByte, 0, {});
    ninthByte.push_back(0);
    ByteStoreLe32(&ninthByte[12], 9);
    const Case cases[] = {
        {"full chain", good, true, 4},
        {"data after the chain", trailing, true, 4},
        {"two levels", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 40 + 24), true, 2},
        {"a 9-byte record", ninthByte, true, 1},
        {"width and height 0", zero, true, 0},
        {"19 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19), false, 0},
        {"magic", with(0, 0x58455442), false, 0},
        {"fourcc", with(4, 0x36545844), false, 0},
        {"record of 8 bytes", with(12, 8), false, 0},
        {"record past the end", with(12, 41 + 24 * 3 + 1), false, 0},
        {"flags 32", with(16, 32), false, 0},
        {"flags 31", with(16, 31), true, 4},
        {"cut head", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 40 + 5), false, 0},
    };
    for (const Case& c : cases) {
        const Detected d = Detect(c.file);
        EXPECT_EQ(c.recognised, d.recognised) << c.name;
        EXPECT_EQ(c.levels, d.levels) << c.name;
    }
    EXPECT_FALSE(ImgAtexDetect(nullptr, 0, nullptr, nullptr, nullptr));
}

// A detected file whose payload is short decodes what is missing as zeros;
// records that are not there zero their levels and fail.
TEST(ImgAtex, ShortPayloadsDecodeToZeroBlocks) {
    std::vector<uint8_t> file = Header("ATEX", "DXT3", 8, 4);
    AppendRecord(&file, 0, {0x11111111, 0x22222222, 0x33333333}); // 2 blocks need 8 words
    CTestLevels decoded(GR_FORMAT_DXT3, {8, 4}, 2);
    memset(decoded.Level(0), 0xEE, decoded.LevelBytes(0));
    memset(decoded.Level(1), 0xEE, decoded.LevelBytes(1));
    EXPECT_FALSE(ImgAtexDecode(file.data(), file.size(), GR_FORMAT_DXT3, {8, 4}, 2, decoded.m_bits, nullptr));
    // The alpha halves of both blocks take the three words; the rest reads as zero.
    const uint32_t expected[8] = {0x11111111, 0x22222222, 0, 0, 0x33333333, 0, 0, 0};
    for (uint32_t word = 0; word < 8; ++word)
        EXPECT_EQ(expected[word], ByteLoadLe32(decoded.Level(0) + word * 4)) << word;
    EXPECT_EQ(std::vector<uint8_t>(decoded.LevelBytes(1), 0), decoded.Copy(1));
}

// A record expresses at most six blocks per bit of its payload (a run of 18
// coded blocks costs three bits), so detection refuses levels larger than
// their records can code: a few bytes never expand into megabytes. The
// writer's most compact files, a full chain of one colour and one alpha and
// a terrain texture without its borders, still read back.
TEST(ImgAtex, LevelsLargerThanTheirRecordsCanCodeAreRefused) {
    std::vector<uint8_t> tiny = Header("ATEX", "DXT5", 4096, 4096);
    AppendRecord(&tiny, IMG_ATEX_FLAG_INTERPOLATED_ALPHA | IMG_ATEX_FLAG_SOLID_COLOR, {0});
    ASSERT_EQ(24u, tiny.size());
    EXPECT_FALSE(Detect(tiny).recognised);
    // 48 blocks per payload byte: 8 x 24 blocks fit one byte, one more row does not.
    std::vector<uint8_t> edge = Header("ATEX", "DXT1", 32, 24);
    AppendRecord(&edge, IMG_ATEX_FLAG_SOLID_COLOR, {});
    edge.push_back(0);
    ByteStoreLe32(&edge[12], 9);
    EXPECT_TRUE(Detect(edge).recognised);
    ByteStoreLe16(&edge[10], 28);
    EXPECT_FALSE(Detect(edge).recognised);

    struct Case {
        const char* name;
        uint32_t format;
        Coord2u dims;
        uint32_t magic;
    };
    const Case cases[] = {
        {"uniform DXT5 chain", GR_FORMAT_DXT5, {1024, 1024}, IMG_ATEX_MAGIC},
        {"uniform DXT1 chain", GR_FORMAT_DXT1, {512, 2048}, IMG_ATEX_MAGIC},
        {"uniform terrain", GR_FORMAT_DXT3, {256, 256}, IMG_ATTX_MAGIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestLevels image(c.format, c.dims, 0);
        uint32_t solid[2];
        ImgDxtSolidColorBlock(solid, 0x00FF00, c.format == GR_FORMAT_DXT1);
        const std::vector<uint32_t> alpha = {c.format == GR_FORMAT_DXT3 ? 0x77777777u : 0x9B9Bu,
                                             c.format == GR_FORMAT_DXT3 ? 0x77777777u : 0u};
        for (uint32_t level = 0; level < image.m_levels; ++level) {
            const Coord2u dims = image.LevelDims(level);
            const uint32_t blocks = ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
            for (uint32_t block = 0; block < blocks; ++block) {
                std::vector<uint32_t> words = c.format == GR_FORMAT_DXT1 ? std::vector<uint32_t>{} : alpha;
                words.insert(words.end(), solid, solid + 2);
                StoreBlock(image, level, block, words);
            }
        }
        const std::vector<uint8_t> file = Encode(image, image.m_levels, c.magic);
        EXPECT_EQ(image.CopyAll(), DecodeAll(file));
    }
}

TEST(ImgAtex, TheWriterRefusesWhatTheFileCannotHold) {
    CTestLevels plain(GR_FORMAT_ARGB8888, {4, 4}, 1);
    CTestLevels dxt(GR_FORMAT_DXT1, {4, 4}, 1);
    TArray<uint8_t> output;
    EXPECT_FALSE(ImgAtexEncode(plain.m_bits, GR_FORMAT_ARGB8888, {4, 4}, 1, IMG_ATEX_MAGIC, &output));
    EXPECT_FALSE(ImgAtexEncode(dxt.m_bits, GR_FORMAT_DXT1, {4, 4}, 0, IMG_ATEX_MAGIC, &output));
    EXPECT_FALSE(ImgAtexEncode(dxt.m_bits, GR_FORMAT_DXT1, {65536, 4}, 1, IMG_ATEX_MAGIC, &output));
    EXPECT_FALSE(ImgAtexEncode(dxt.m_bits, GR_FORMAT_DXT1, {4, 65536}, 1, IMG_ATEX_MAGIC, &output));
    dxt.FillRandom(1);
    EXPECT_TRUE(ImgAtexEncode(dxt.m_bits, GR_FORMAT_DXT1, {4, 4}, 1, IMG_ATEX_MAGIC, &output));
    EXPECT_EQ(12u + 8 + 8, output.Count());
}

} // namespace
