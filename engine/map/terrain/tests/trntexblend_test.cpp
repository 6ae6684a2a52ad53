// Tile blending: corner codes, the layers of a cell at both details, the
// atlas and its coordinates, the low-detail passes and their block
// compositing and encoding.

#include "engine/map/terrain/trnobj.h"
#include "engine/map/terrain/trntexfile.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/random.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A terrain of one chunk whose tile ids have the given types.
class TrnTexBlendTest : public ::testing::Test {
protected:
    void SetUp() override { m_terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0); }
    void TearDown() override { TrnDestroy(m_terrain); }

    // Sets the type of tile id i to types[i]. Corner codes depend on the types, so the cached
    // chunk is reset as well; otherwise Code could return codes sorted by the previous types.
    void Types(const std::vector<uint8_t>& types) {
        TrnMapSetTileTypes(&m_terrain->mapMgr, (uint32_t)types.size(), types.data());
        m_terrain->texState.cornerChunk[0] = -1;
    }
    // The tile ids of the four corners of cell (x, y).
    void Cell(uint32_t x, uint32_t y, const uint8_t ids[4]) {
        *TrnTileMapCell(m_terrain->mapMgr.tileIds, x, y) = ids[0];
        *TrnTileMapCell(m_terrain->mapMgr.tileIds, x + 1, y) = ids[1];
        *TrnTileMapCell(m_terrain->mapMgr.tileIds, x, y + 1) = ids[2];
        *TrnTileMapCell(m_terrain->mapMgr.tileIds, x + 1, y + 1) = ids[3];
        m_terrain->texState.cornerChunk[0] = -1;
    }
    uint8_t Code(uint32_t x, uint32_t y) {
        TrnTexCornerCodes(m_terrain, {0, 0});
        // Cells are stored row by row, 32 to a row: cell (5, 7) is entry 229.
        return m_terrain->texState.cornerCodes[y * 32 + x];
    }

    CTerrain* m_terrain = nullptr;
};

// A code packs the four corner numbers two bits each, the corner of the lowest type in the lowest
// bits. Types 2, 1, 0 with ids 0, 1, 1, 2 give the corners the types 2, 1, 1, 0, hence the order
// 3, 1, 2, 0 and the code 0x27. Corners 1 and 2 tie and keep their order.
TEST_F(TrnTexBlendTest, CornerCodesSortCornersStablyByType) {
    struct Case {
        std::vector<uint8_t> types;
        uint8_t ids[4];
        uint8_t code;
    };
    const Case kCases[] = {
        {{0}, {0, 0, 0, 0}, 0xE4},    // 0, 1, 2, 3
        {{1, 2}, {0, 0, 1, 1}, 0xE4}, // equal types keep corner order
        {{2, 1, 0}, {0, 1, 1, 2}, 3 | 1 << 2 | 2 << 4 | 0 << 6},
        {{200, 5}, {0, 1, 1, 1}, 1 | 2 << 2 | 3 << 4 | 0 << 6}, // unsigned bytes
        {{3, 3, 1}, {1, 0, 2, 1}, 2 | 0 << 2 | 1 << 4 | 3 << 6},
    };
    for (const Case& c : kCases) {
        Types(c.types);
        Cell(5, 7, c.ids);
        EXPECT_EQ(c.code, Code(5, 7));
    }
    // The codes stay until another chunk asks.
    m_terrain->texState.cornerCodes[0] = 0x55;
    // cornerChunk still names chunk (0, 0), so this call must not rebuild. 0x55 would mean corner
    // 1 four times, which no sort yields, so a rebuild could not put it back by chance.
    TrnTexCornerCodes(m_terrain, {0, 0});
    EXPECT_EQ(0x55, m_terrain->texState.cornerCodes[0]);
}

// An entry holds a tile id in its low 16 bits and the part of the tile to show in the high 16: a
// piece number at low detail, a quadrant at high detail, with TURNED for half a turn. An upper
// layer's piece number is the mask of the corners that have its tile, bit k for corner k.
TEST_F(TrnTexBlendTest, LayersOfACellAtBothDetails) {
    constexpr uint32_t EMPTY = 0xFFFF0000;
    constexpr uint32_t TURNED = 0x8000;
    struct Case {
        const char* title;
        std::vector<uint8_t> types;
        uint8_t ids[4];
        uint32_t variant;
        uint32_t low[3];
        uint32_t high[3];
    };
    // Base variants 1, 2 and 3 are quadrants 1, 2 and 3 at detail and pieces 2, 5 and 8 at low
    // detail. In the last case the corner types are 1, 5, 3, 1: tile 1 is the base, tile 2 (type
    // 3) covers corner 2 with mask 4, and tile 0 (type 5) covers corner 1 with mask 2.
    const Case kCases[] = {
        {"one type: the base in its variant",
         {4},
         {0, 0, 0, 0},
         2,
         {0 | 5 << 16, EMPTY, EMPTY},
         {2 << 16, EMPTY, EMPTY}},
        {"the base is the lowest corner's tile",
         {4, 4},
         {1, 0, 0, 0},
         3,
         {1 | 8 << 16, EMPTY, EMPTY},
         {1 | 3 << 16, EMPTY, EMPTY}},
        {"types 1, 1, 2, 2: mask 12, quadrant 0",
         {1, 2},
         {0, 0, 1, 1},
         1,
         {0 | 2 << 16, 1 | 12 << 16, EMPTY},
         {0 | 1 << 16, 1 | 0 << 16, EMPTY}},
        {"the upper type on corners 1 and 2: the piece of mask 6, two quadrants at detail",
         {0, 9},
         {0, 1, 1, 0},
         1,
         {0 | 2 << 16, 1 | 6 << 16, EMPTY},
         {0 | 1 << 16, 1 | (1 | TURNED) << 16, 1 | 1 << 16}},
        {"two upper types in type order",
         {5, 1, 3},
         {1, 0, 2, 1},
         1,
         {1 | 2 << 16, 2 | 4 << 16, 0 | 2 << 16},
         {1 | 1 << 16, 2 | (1 | TURNED) << 16, 0 | 1 << 16}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        Types(c.types);
        Cell(0, 0, c.ids);
        const uint8_t code = Code(0, 0);
        uint32_t low[3];
        uint32_t high[3];
        TrnTexSelectLayers(m_terrain, c.ids, code, c.variant, false, low);
        TrnTexSelectLayers(m_terrain, c.ids, code, c.variant, true, high);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(c.low[i], low[i]) << i;
            EXPECT_EQ(c.high[i], high[i]) << i;
        }
    }
}

// The generator advances once per call even when the variant is given. Even rounds pass 3 and odd
// rounds 0; if a given variant skipped its draw, the two generators would part at the second
// round.
TEST_F(TrnTexBlendTest, VariantZeroDrawsFromTheGenerator) {
    const uint8_t ids[4] = {0, 0, 0, 0};
    CLcgRandom reference;
    reference.Seed(12345);
    m_terrain->texState.random.Seed(12345);
    for (uint32_t i = 0; i < 40; ++i) {
        uint32_t tileVar[3];
        const uint32_t variant = i % 2 ? 0 : 3;
        TrnTexSelectLayers(m_terrain, ids, 0xE4, variant, true, tileVar);
        const uint32_t drawn = reference.Next();
        EXPECT_EQ(variant ? 3 : (drawn & 3), tileVar[0] >> 16) << i;
    }
}

// Four types would need four layers, but a cell has three entries, so tile 1 on corner 1 is
// dropped: the base is tile 0, tile 2 has mask 4 and tile 3 has mask 8.
TEST_F(TrnTexBlendTest, MoreThanThreeLayersKeepTheBaseAndTheTwoHighestLoggedOnce) {
    Types({0, 1, 2, 3});
    const uint8_t ids[4] = {0, 1, 2, 3};
    Cell(0, 0, ids);
    // Cell (2, 0) shares no corner with cell (0, 0), so writing it leaves the first cell's ids
    // alone.
    Cell(2, 0, ids);
    CTestLogCapture log;
    uint32_t low[3];
    EXPECT_EQ(3u, TrnTexSelectLayers(m_terrain, ids, Code(0, 0), 1, false, low));
    EXPECT_EQ(0u | 2 << 16, low[0]);
    EXPECT_EQ(2u | 4 << 16, low[1]);
    EXPECT_EQ(3u | 8 << 16, low[2]);
    uint32_t high[3];
    EXPECT_EQ(3u, TrnTexSelectLayers(m_terrain, ids, Code(2, 0), 1, true, high));
    EXPECT_EQ(0u | 1 << 16, high[0]);
    EXPECT_EQ(2u | (1 | 0x8000) << 16, high[1]);
    EXPECT_EQ(3u | 3 << 16, high[2]);
    EXPECT_EQ(1u, log.CountLines("needs 4 layers; the base and the two highest are shown")) << log.Text();
}

TEST(TrnTexAtlas, CellsRoundUpToPowersOfTwoHalfInRows) {
    struct Case {
        uint32_t count;
        uint32_t columns;
        uint32_t rows;
    };
    // The atlas has one cell more than there are textures, for the blank cell. Seven textures fill
    // 8 cells as 4 x 2, an eighth makes 9 and rounds up to 16 as 4 x 4, and 64 make 65 and round
    // up to 128 as 16 x 8.
    const Case kCases[] = {{1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {7, 4, 2}, {8, 4, 4}, {63, 8, 8}, {64, 16, 8}};
    for (const Case& c : kCases) {
        TrnTileAtlas atlas = TrnTileAtlas();
        TrnTexAtlasInit(&atlas, c.count);
        EXPECT_EQ(c.columns, atlas.columns) << c.count;
        EXPECT_EQ(c.rows, atlas.rows) << c.count;
        EXPECT_EQ(1.0f / (256.0f * (float)c.columns), atlas.texel[0]);
        TrnTexAtlasFree(&atlas);
    }
}

TEST(TrnTexAtlasDeathTest, SixtyFiveTexturesAreTooMany) {
    TrnTileAtlas atlas = TrnTileAtlas();
    // The statement runs in a child process, so atlas stays empty here and there is nothing to
    // free.
    EXPECT_DEATH(TrnTexAtlasInit(&atlas, 65), "count <= MAP_TILE_MAX_COUNT");
}

// Tile id i lies in atlas cell i + 1, because cell 0 is the blank one: tile 0 starts at (0.5, 0),
// tile 1 at (0, 0.5) and tile 2 at (0.5, 0.5).
TEST_F(TrnTexBlendTest, DetailedCellsGetTheirPiecesAtlasCoordinates) {
    // Three tile textures (white ones) in a 2 x 2 atlas: cell 1 is the
    // top-right one, cell 3 the bottom-right.
    Types({0, 1, 2});
    TrnSetTileTextures(m_terrain, 3, u"a.dds\0b.dds\0c.dds\0");
    const TrnTileAtlas& atlas = m_terrain->texState.atlas;
    ASSERT_EQ(2u, atlas.columns);
    ASSERT_EQ(2u, atlas.rows);
    const TArray<CTrnTileTexture*>& records = m_terrain->texState.tileRecords;
    EXPECT_EQ(0.5f, records[0]->atlasOrigin[0]);
    EXPECT_EQ(0.0f, records[0]->atlasOrigin[1]);
    EXPECT_EQ(0.5f, records[2]->atlasOrigin[0]);
    EXPECT_EQ(0.5f, records[2]->atlasOrigin[1]);
    EXPECT_NE(nullptr, TrnTexAtlasGetTexture(&m_terrain->texState.atlas));

    // Base tile 0 in quadrant 3, tile 1 on corners 1 and 2 (quadrant 1
    // turned, then quadrant 1), no third entry.
    const uint8_t ids[4] = {0, 1, 1, 0};
    Cell(0, 0, ids);
    TrnDetailVertex cell[4] = {};
    TrnDetailVertex* corners[4] = {&cell[0], &cell[1], &cell[2], &cell[3]};
    TrnTexBlendHiCell(m_terrain, ids, Code(0, 0), 3, corners);
    const float t = 1.0f / 512.0f;
    auto expect = [&](uint32_t layer, const float want[4][2]) {
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(want[k][0], cell[k].uv[layer][0], 1e-6f) << layer << " " << k;
            EXPECT_NEAR(want[k][1], cell[k].uv[layer][1], 1e-6f) << layer << " " << k;
        }
    };
    // A quadrant is 128 texels wide and the coordinates run from texel centre 8.5 to 119.5, which
    // leaves eight texels unused at each side, so bilinear filtering stays inside the quadrant. u0
    // and v0 both add 128 for quadrant 3.
    const float u0 = 0.5f + (8.5f + 128.0f) * t, v0 = (8.5f + 128.0f) * t, e = 111.0f * t;
    const float base[4][2] = {{u0, v0}, {u0 + e, v0}, {u0, v0 + e}, {u0 + e, v0 + e}};
    expect(0, base);
    const float u1 = (8.5f + 128.0f) * t, v1 = 0.5f + 8.5f * t;
    // Half a turn reverses both axes: corner 0 gets the coordinates that corner 3 has in the plain
    // piece.
    const float turned[4][2] = {{u1 + e, v1 + e}, {u1, v1 + e}, {u1 + e, v1}, {u1, v1}};
    expect(1, turned);
    const float plain[4][2] = {{u1, v1}, {u1 + e, v1}, {u1, v1 + e}, {u1 + e, v1 + e}};
    expect(2, plain);

    // An empty entry points into the middle of the blank cell.
    const uint8_t one[4] = {2, 2, 2, 2};
    // Cell 0 covers 0 to 0.5 on both axes, which puts its middle at 0.25; the four corners span
    // one texel there instead of coinciding.
    TrnTexBlendHiCell(m_terrain, one, 0xE4, 1, corners);
    const float blank[4][2] = {
        {0.25f, 0.25f}, {0.25f + t, 0.25f}, {0.25f, 0.25f + t}, {0.25f + t, 0.25f + t}};
    expect(1, blank);
    expect(2, blank);
}

// ---------------------------------------------------------------------------
// Blocks.

struct Rgb {
    double r, g, b;
};

// The colours of a DXT block's colour part with the four-colour palette, as
// 565 components.
void Colors(const uint8_t* part, Rgb out[16]) {
    const uint32_t words[2] = {ByteLoadLe16(part), ByteLoadLe16(part + 2)};
    Rgb palette[4];
    for (uint32_t i = 0; i < 2; ++i)
        palette[i] = {(double)(words[i] >> 11), (double)((words[i] >> 5) & 0x3F), (double)(words[i] & 0x1F)};
    auto third = [](double a, double b) { return std::floor((2 * a + b + 1) / 3); };
    // Entries 2 and 3 are interpolated even when the first word is not the larger, where a DXT1
    // reader would switch to three colours and transparent black. The division rounds down after
    // adding 1: ends of 31 and 0 give 21 and 10.
    palette[2] = {third(palette[0].r, palette[1].r), third(palette[0].g, palette[1].g),
                  third(palette[0].b, palette[1].b)};
    palette[3] = {third(palette[1].r, palette[0].r), third(palette[1].g, palette[0].g),
                  third(palette[1].b, palette[0].b)};
    const uint32_t indices = ByteLoadLe32(part + 4);
    for (uint32_t t = 0; t < 16; ++t)
        out[t] = palette[(indices >> (2 * t)) & 3];
}

// A DXT3 block: bytes 0 to 7 hold sixteen 4-bit alphas, bytes 8 to 15 two 565 words and the 2-bit
// indices.
struct Block {
    uint8_t bytes[16];
};

// A negative alpha keeps the random alphas; otherwise the value fills all eight alpha bytes, so
// 0xFF makes every texel's nibble 15, fully opaque.
Block RandomBlock(CLcgRandom* random, int alpha) {
    Block block;
    for (uint8_t& byte : block.bytes)
        byte = (uint8_t)random->Next();
    if (alpha >= 0)
        memset(block.bytes, alpha, 8);
    return block;
}

// Random ends come in either order, and DXT3 reads four colours from both. DXT1 does so only with
// the first word larger, so the result may need its words exchanged and its indices remapped;
// comparing decoded colours rather than bytes allows for that.
TEST(TrnTexBlock, AnOpaqueTopLayerKeepsExactlyItsColours) {
    CLcgRandom random;
    random.Seed(7);
    for (uint32_t i = 0; i < 200; ++i) {
        const Block below = RandomBlock(&random, -1);
        const Block middle = RandomBlock(&random, -1);
        Block top = RandomBlock(&random, 0xFF);
        if (i % 3 == 0)
            memcpy(top.bytes + 10, top.bytes + 8, 2); // equal ends
        // The top layer's colours, four whatever the order of its words.
        Rgb want[16];
        Colors(top.bytes + 8, want);
        for (const bool withMiddle : {false, true}) {
            // A null entry stands for a layer that is absent. Under an opaque top neither of the
            // lower layers may show.
            const uint8_t* const layers[3] = {below.bytes, withMiddle ? middle.bytes : nullptr, top.bytes};
            uint8_t out[8];
            TrnTexCompositeBlock(out, layers);
            // A DXT1 reader takes four colours, or one.
            const uint32_t c0 = ByteLoadLe16(out), c1 = ByteLoadLe16(out + 2);
            // With equal words DXT1 is in its three-colour mode, where index 3 means transparent
            // black, so the indices all have to be 0.
            ASSERT_TRUE(c0 > c1 || (c0 == c1 && !ByteLoadLe32(out + 4))) << i;
            Rgb got[16];
            Colors(out, got);
            for (uint32_t t = 0; t < 16; ++t) {
                ASSERT_EQ(want[t].r, got[t].r) << i << " " << t;
                ASSERT_EQ(want[t].g, got[t].g) << i << " " << t;
                ASSERT_EQ(want[t].b, got[t].b) << i << " " << t;
            }
        }
    }
}

// Luminance here is 3 * red + 5 * green + blue in 565 components. The first block has 140 almost
// everywhere, 139 at texel 6 and 145 at texel 9: a range of 6, still flat, so the whole block
// takes the colour (10, 20, 9).
TEST(TrnTexBlock, FlatBlocksAndTiesOfTheEncoder) {
    // A luminance range of 6 or less: every texel the darkest one's colour.
    uint16_t texels[16];
    for (uint32_t t = 0; t < 16; ++t)
        texels[t] = (uint16_t)(10 << 11 | 20 << 5 | 10); // Y = 10 + 100 + 30
    texels[9] = (uint16_t)(10 << 11 | 20 << 5 | 15);     // the darkest's Y + 6
    texels[6] = (uint16_t)(10 << 11 | 20 << 5 | 9);      // the darkest
    uint8_t out[8];
    auto expectFlat = [&](double r, double g, double b) {
        TrnTexEncodeBlock(out, texels);
        Rgb colors[16];
        Colors(out, colors);
        for (uint32_t t = 0; t < 16; ++t) {
            EXPECT_EQ(r, colors[t].r) << t;
            EXPECT_EQ(g, colors[t].g) << t;
            EXPECT_EQ(b, colors[t].b) << t;
        }
    };
    expectFlat(10, 20, 9);
    // Two darkest texels of equal luminance: the first in column order,
    // texel 4 (column 0, row 1) before texel 1 (column 1, row 0).
    for (uint32_t t = 0; t < 16; ++t)
        texels[t] = (uint16_t)(3 << 11 | 0 << 5 | 0); // Y = 9
    texels[0] = (uint16_t)(0 << 11 | 0 << 5 | 12);    // Y = 12
    texels[1] = (uint16_t)(0 << 11 | 0 << 5 | 8);     // Y = 8
    texels[4] = (uint16_t)(1 << 11 | 1 << 5 | 0);     // Y = 8
    // The range is 12 - 8 = 4, so the block is flat again and its colour shows which of the two
    // darkest texels was chosen.
    expectFlat(1, 1, 0);
    // Equal ends: the colour twice, every index 0.
    for (uint32_t t = 0; t < 16; ++t)
        texels[t] = 0x1234;
    TrnTexEncodeBlock(out, texels);
    EXPECT_EQ(0x1234u, ByteLoadLe16(out));
    EXPECT_EQ(0x1234u, ByteLoadLe16(out + 2));
    EXPECT_EQ(0u, ByteLoadLe32(out + 4));
    // The brightest end is the last in column order on a tie: with texel 0
    // and texel 15 darkest and brightest, the first word the larger colour.
    for (uint32_t t = 0; t < 16; ++t)
        texels[t] = (uint16_t)(8 << 11 | 8 << 5 | 8);
    texels[0] = 0;
    texels[15] = 0xFFFF;
    texels[14] = (uint16_t)(31 << 11 | 63 << 5 | 31);
    TrnTexEncodeBlock(out, texels);
    EXPECT_EQ(0xFFFFu, ByteLoadLe16(out));
    EXPECT_EQ(0u, ByteLoadLe16(out + 2));
    const uint32_t indices = ByteLoadLe32(out + 4);
    EXPECT_EQ(1u, indices & 3);         // darkest: the second word
    EXPECT_EQ(0u, (indices >> 30) & 3); // brightest: the first
}

// The composite of three random layers against a float reference: the
// layers' colours laid over each other by their alphas, then four colours
// along the luminance axis.
TEST(TrnTexBlock, CompositesFollowAFloatReference) {
    CLcgRandom random;
    random.Seed(99);
    double total = 0;
    double worst = 0;
    uint32_t texels = 0;
    for (uint32_t i = 0; i < 300; ++i) {
        // Tiles are smooth: near ends, and alphas that ramp across a block.
        Block layers[3];
        for (Block& layer : layers) {
            layer = RandomBlock(&random, -1);
            // Both ends start equal, then the XOR may flip the lowest bit of blue and of green, so
            // the ends differ by at most one step in those components.
            memcpy(layer.bytes + 10, layer.bytes + 8, 2);
            layer.bytes[10] ^= (uint8_t)(random.Next() & 0x21);
            // start is at most 12, so start + 3 still fits a nibble.
            const uint32_t start = random.Next() % 13;
            for (uint32_t t = 0; t < 16; ++t) {
                const uint32_t nibble = start + t % 4;
                layer.bytes[t / 2] =
                    (uint8_t)((layer.bytes[t / 2] & (t % 2 ? 0x0F : 0xF0)) | nibble << (4 * (t % 2)));
            }
        }
        const uint8_t* const pointers[3] = {layers[0].bytes, layers[1].bytes, layers[2].bytes};
        uint8_t out[8];
        TrnTexCompositeBlock(out, pointers);
        Rgb result[16];
        Colors(out, result);
        Rgb want[16];
        // The reference treats the bottom layer as opaque and does not read its alphas; the two
        // upper layers are laid over it in order.
        Colors(layers[0].bytes + 8, want);
        for (uint32_t upper = 1; upper < 3; ++upper) {
            Rgb colors[16];
            Colors(layers[upper].bytes + 8, colors);
            for (uint32_t t = 0; t < 16; ++t) {
                const double a = ((layers[upper].bytes[t / 2] >> (4 * (t % 2))) & 0xF) / 15.0;
                want[t] = {a * colors[t].r + (1 - a) * want[t].r, a * colors[t].g + (1 - a) * want[t].g,
                           a * colors[t].b + (1 - a) * want[t].b};
            }
        }
        for (uint32_t t = 0; t < 16; ++t) {
            // The worst component counts, measured as a share of its own range, since green goes
            // up to 63 and red and blue up to 31.
            const double error =
                std::max({std::abs(want[t].r - result[t].r) / 31.0, std::abs(want[t].g - result[t].g) / 63.0,
                          std::abs(want[t].b - result[t].b) / 31.0});
            total += error;
            worst = std::max(worst, error);
            ++texels;
        }
    }
    // Four colours for sixteen blended texels: within a fifth of the range
    // everywhere, a twentieth on average.
    EXPECT_LT(total / texels, 0.05);
    EXPECT_LT(worst, 0.2);
}

// ---------------------------------------------------------------------------
// Low-detail passes.

class TrnTexLowDetailTest : public TrnTexBlendTest {
protected:
    // One pass of phases 3 and 4 over chunk (0, 0) at texture level level;
    // the texture's levels.
    std::vector<std::vector<uint8_t>> Pass(int32_t level, uint32_t* steps) {
        CChunk* const chunk = ChunkMgrGetOrCreate(&m_terrain->chunkMgr, {0, 0});
        chunk->m_texLevelBuilt = level;
        ITerrain::TextureTask task = {};
        task.phase = 3;
        *steps = 0;
        // A step costs 1000 of the budget, and the finishing step moves the task on to phase 4,
        // which ends the loop.
        while (task.phase == 3) {
            int32_t budget = 1500;
            EXPECT_TRUE(TrnTexBlendLoStep(m_terrain, &task, &budget));
            EXPECT_EQ(500, budget);
            ++*steps;
            // A detailed chunk's build between the steps draws from the
            // same generator.
            m_terrain->texState.random.Next();
        }
        // The remaining levels are built in one call that costs 265, so a budget of 264 must be
        // refused.
        int32_t budget = 264;
        EXPECT_FALSE(TrnTexBlendLoMips(m_terrain, &task, &budget));
        budget = 265;
        EXPECT_TRUE(TrnTexBlendLoMips(m_terrain, &task, &budget));
        EXPECT_EQ(0, budget);
        EXPECT_EQ(5u, task.phase);
        void** const bits = m_terrain->texState.m_loResBuffer;
        const Coord2u dims = {1024u >> level, 1024u >> level};
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t l = 0; l < ImgCalcLevelCount(dims); ++l) {
            const uint8_t* const data = (const uint8_t*)bits[l];
            // The result holds copies, so two passes stay comparable although both go through
            // m_loResBuffer.
            out.emplace_back(data, data + ImgCalcFormatLevelSize(GR_FORMAT_DXT1, dims, l));
        }
        TrnTexAbandon(m_terrain);
        return out;
    }
};

TEST_F(TrnTexLowDetailTest, PassesStepByLevelAndDrawTheSameVariants) {
    // Tile 0 everywhere, variant 0 (random) everywhere; white tiles would
    // hide the variants, so the record gets four quadrants of their own.
    CTrnTileTexture* const record = m_terrain->texState.tileRecords[0];
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        const uint32_t side = 8u >> level;
        uint8_t* const blocks = (uint8_t*)record->lowRes[level];
        // The pieces of a level lie one after another, each side * side blocks of 16 bytes. Equal
        // words with index 0 give a piece one flat opaque colour, piece * 2000 + 1, which tells
        // from the output which piece was used.
        for (uint32_t piece = 0; piece < LTILE_PIECES; ++piece) {
            for (uint32_t b = 0; b < side * side; ++b) {
                uint8_t* const block = blocks + (piece * side * side + b) * 16;
                memset(block, 0xFF, 8);
                ByteStoreLe16(block + 8, (uint16_t)(piece * 2000 + 1));
                ByteStoreLe16(block + 10, (uint16_t)(piece * 2000 + 1));
                ByteStoreLe32(block + 12, 0);
            }
        }
    }
    struct Case {
        int32_t level;
        uint32_t steps;
    };
    // The texture levels have 65536, 16384, 4096 and 1024 blocks, which at 2048 blocks a step
    // makes 32, 8, 2 and, rounded up, 1. A pass covers the built level and the coarser ones down
    // to level 3.
    const Case kCases[] = {{0, 32 + 8 + 2 + 1}, {1, 8 + 2 + 1}, {2, 2 + 1}, {3, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.level);
        uint32_t steps = 0;
        const std::vector<std::vector<uint8_t>> first = Pass(c.level, &steps);
        EXPECT_EQ(c.steps, steps);
        const std::vector<std::vector<uint8_t>> second = Pass(c.level, &steps);
        // Pass draws from texState.random between the steps and does not seed it again, so equal
        // results show that the variants do not depend on that generator.
        EXPECT_EQ(first, second);
        // Each cell's colour is its base variant's piece: 12, 2, 5 or 8 in
        // the order the chunk's generator draws them.
        CLcgRandom random;
        random.Seed(0);
        const uint32_t side = 8u >> c.level;
        for (uint32_t cell = 0; cell < 1024; ++cell) {
            // Variants 0 to 3 are pieces 12, 2, 5 and 8, which are made of quadrants 0 to 3.
            const uint32_t piece = (uint32_t[]){12, 2, 5, 8}[random.Next() & 3];
            const uint32_t x = (cell % 32) * side, y = (cell / 32) * side;
            // The cell's top-left block; a DXT1 block has 8 bytes. Cell 33 at level 0 starts at
            // block (8, 8), byte (8 * 256 + 8) * 8 = 16448.
            const uint8_t* const block = first[0].data() + (y * 32 * side + x) * 8;
            ASSERT_EQ(piece * 2000 + 1, ByteLoadLe16(block)) << cell;
        }
        // The levels below the tiles' average the ones above.
        EXPECT_EQ(11u - (uint32_t)c.level, first.size());
    }
}

// A step that cannot be paid for must change nothing, down to the buffer not being allocated.
// Level 3 takes a single step, so the first paid one already ends phase 3.
TEST_F(TrnTexLowDetailTest, TheStepsWaitForTheirBudget) {
    ChunkMgrGetOrCreate(&m_terrain->chunkMgr, {0, 0})->m_texLevelBuilt = 3;
    ITerrain::TextureTask task = {};
    task.phase = 3;
    int32_t budget = 999;
    EXPECT_FALSE(TrnTexBlendLoStep(m_terrain, &task, &budget));
    EXPECT_EQ(999, budget);
    EXPECT_EQ(nullptr, m_terrain->texState.m_loResBuffer);
    budget = 1000;
    EXPECT_TRUE(TrnTexBlendLoStep(m_terrain, &task, &budget));
    EXPECT_EQ(4u, task.phase);
    EXPECT_NE(nullptr, m_terrain->texState.m_loResBuffer);
}

} // namespace
