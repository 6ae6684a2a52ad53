// Light maps: the shading of a chunk's cells from its vertex intensities
// and shadow bitmap, the block encoder, the budgeted steps, the lighting
// setters and the light map's way to the chunk.

#include "engine/map/terrain/trnobj.h"

#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "tests/support/grtestdriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float CELL = 96.0f;

class TrnLightTest : public ::testing::Test {
protected:
    void SetUp() override { m_terrain = TrnCreate({0.0f, 0.0f, 64 * CELL, 64 * CELL}, 0); }
    void TearDown() override { TrnDestroy(m_terrain); }

    // Chunk (0, 0) at a texture level, with the shadow buffer cleared as the
    // shadow phase leaves an unshadowed chunk.
    CChunk* Prepare(int32_t level, bool detailed = false) {
        CChunk* const chunk = ChunkMgrGetOrCreate(&m_terrain->chunkMgr, {0, 0});
        chunk->m_coord = {0, 0};
        chunk->m_texLevelBuilt = level;
        chunk->m_flags = detailed ? (uint32_t)CHUNK_FLAG_DETAILED : 0u;
        m_terrain->texState.shadowBuffer.Zero(0, TRN_SHADOW_BYTES);
        m_task = {};
        m_task.phase = 2;
        return chunk;
    }
    void SetIntensity(uint32_t x, uint32_t y, uint8_t value) {
        *TrnTileMapCell(m_terrain->mapMgr.intensity, x, y) = value;
    }
    void SetShadowBit(uint32_t x, uint32_t y) {
        m_terrain->texState.shadowBuffer[y * TRN_SHADOW_STRIDE + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    }
    // Runs the shading steps only, leaving the light buffer to be read.
    void Shade() {
        while (m_task.progress < 0x10000) {
            int32_t budget = 1000;
            ASSERT_TRUE(TrnTexLightStep(m_terrain, &m_task, &budget));
        }
    }
    void ShadeAndEncode() {
        Shade();
        int32_t budget = 1000;
        ASSERT_TRUE(TrnTexLightStep(m_terrain, &m_task, &budget));
    }
    uint8_t Texel(uint32_t level, uint32_t x, uint32_t y) const {
        return m_terrain->texState.lightBuffer[y * (256u >> level) + x];
    }

    CTerrain* m_terrain = nullptr;
    ITerrain::TextureTask m_task = {};
};

// Every block of every level of an equal chunk says the same: both alpha
// endpoints 255 minus the value, every code 0, the shadow colour.
TEST_F(TrnLightTest, EqualCornersWithoutShadowGiveThatIntensityEverywhereAtEveryLevel) {
    for (int32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        Prepare(level);
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                SetIntensity(x, y, 200);
        TrnSetShadowColor(m_terrain, 0x1234);
        ShadeAndEncode();
        void** const image = m_terrain->texState.lightImage;
        ASSERT_NE(nullptr, image);
        const uint32_t side = 256u >> level;
        const uint32_t levels = GrImageGetLevelCount({side, side});
        for (uint32_t mip = 0; mip < levels; ++mip) {
            const uint32_t blocks = (side >> mip) >= 4 ? (side >> mip) / 4 : 1;
            const uint8_t* const bits = (const uint8_t*)image[mip];
            for (uint32_t b = 0; b < blocks * blocks; ++b) {
                const uint8_t expected[16] = {55, 55, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x34, 0x12, 0, 0, 0, 0};
                ASSERT_EQ(0, memcmp(expected, bits + 16 * b, 16)) << "mip " << mip << " block " << b;
            }
        }
        TrnTexLightFree(&m_terrain->texState);
    }
}

// The two corner forms of the interpolation meet on the diagonal; a corner
// texel takes its vertex's value.
TEST_F(TrnLightTest, CellTexelsInterpolateTheirCorners) {
    Prepare(0);
    SetIntensity(5, 7, 0);
    SetIntensity(6, 7, 80);
    SetIntensity(5, 8, 160);
    SetIntensity(6, 8, 240);
    Shade();
    const uint32_t x0 = 8 * 5;
    const uint32_t y0 = 8 * 7;
    // (8 A + 4 + i (B - A) + j (C - A)) / 8 and the D-based form past the
    // diagonal.
    EXPECT_EQ(0, Texel(0, x0, y0));
    EXPECT_EQ((4 + 3 * 80 + 2 * 160) / 8, Texel(0, x0 + 3, y0 + 2));
    EXPECT_EQ((8 * 240 + 4 - 1 * 80 - 2 * 160) / 8, Texel(0, x0 + 7, y0 + 6));
    EXPECT_EQ((4 + 4 * 80 + 4 * 160) / 8, Texel(0, x0 + 4, y0 + 4));
}

// A masked cell is dark whatever its corners; its neighbours are not.
TEST_F(TrnLightTest, AMaskedCellIsZeroThroughout) {
    for (int32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        Prepare(level);
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                SetIntensity(x, y, 255);
        uint8_t* const mask = m_terrain->mapMgr.shadows.records[0].mask;
        mask[9 * 4 + 3 / 8] |= 0x80 >> 3;
        Shade();
        const uint32_t n = 8u >> level;
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t i = 0; i < n; ++i) {
                EXPECT_EQ(0, Texel(level, 3 * n + i, 9 * n + j));
                EXPECT_EQ(255, Texel(level, 4 * n + i, 9 * n + j));
            }
        }
        mask[9 * 4] = 0;
    }
}

// The shadow filters: each texel is darkened by the weighted share of the
// set bits around it.
TEST_F(TrnLightTest, ShadowBitsDarkenByTheLevelsFilter) {
    struct Case {
        const char* title;
        int32_t level;
        std::vector<std::pair<uint32_t, uint32_t>> bits; // cell-relative bits of cell (2, 3)
        uint32_t texelX, texelY;                         // cell-relative texel
        uint32_t expected;
    };
    const uint32_t a = 240;
    const Case kCases[] = {
        {"level 0: the texel's own bit weighs 4 of 16", 0, {{3, 4}}, 3, 4, a * 12 / 16},
        {"level 0: a side neighbour weighs 2", 0, {{4, 4}}, 3, 4, a * 14 / 16},
        {"level 0: a diagonal neighbour weighs 1", 0, {{4, 5}}, 3, 4, a * 15 / 16},
        {"level 0: a bit in the next cell counts", 0, {{8, 4}}, 7, 4, a * 14 / 16},
        {"level 1: an own bit weighs 4 of 64", 1, {{2, 2}}, 1, 1, a * 60 / 64},
        {"level 1: a bit two away weighs 2", 1, {{0, 2}}, 1, 1, a * 62 / 64},
        {"level 1: a corner bit of the window weighs 1", 1, {{5, 5}}, 1, 1, a * 63 / 64},
        {"level 2: own bits weigh 1 of 16", 2, {{4, 0}, {7, 3}, {5, 1}}, 1, 0, a * 13 / 16},
        {"level 2: a bit outside the texel does not count", 2, {{3, 0}}, 1, 0, a},
        {"level 3: 16 of 64 bits give 48/64", 3, {}, 0, 0, a * 48 / 64},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        Prepare(c.level);
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                SetIntensity(x, y, (uint8_t)a);
        const uint32_t bitX = 8 + 8 * 2;
        const uint32_t bitY = 8 + 8 * 3;
        for (const auto& bit : c.bits)
            SetShadowBit(bitX + bit.first, bitY + bit.second);
        if (c.level == 3)
            for (uint32_t i = 0; i < 16; ++i)
                SetShadowBit(bitX + i % 8, bitY + 2 * (i / 8) + (i % 2));
        Shade();
        const uint32_t n = 8u >> c.level;
        EXPECT_EQ(c.expected, Texel(c.level, 2 * n + c.texelX, 3 * n + c.texelY));
    }
}

TEST(TrnLightBlock, EncodesAlphaAsDarknessInCodeOrder) {
    uint8_t out[16];
    const uint8_t equal[16] = {90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90};
    TrnLightEncodeBlock(equal, 4, 0xABCD1234, out);
    const uint8_t expectedEqual[16] = {165, 165, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0xCD, 0xAB, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(expectedEqual, out, 16));

    // A ramp from 10 to 80 in steps of 10, twice: the eight steps of the
    // span take the codes 0, 2 .. 7, 1 in turn.
    const uint8_t ramp[16] = {10, 20, 30, 40, 50, 60, 70, 80, 10, 20, 30, 40, 50, 60, 70, 80};
    TrnLightEncodeBlock(ramp, 4, 0, out);
    EXPECT_EQ(245, out[0]);
    EXPECT_EQ(175, out[1]);
    uint64_t codes = 0;
    for (uint32_t i = 0; i < 6; ++i)
        codes |= (uint64_t)out[2 + i] << (8 * i);
    const uint32_t expectedCodes[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(expectedCodes[k % 8], (codes >> (3 * k)) & 7) << k;

    // The rounding of the reciprocal: a span of 3 puts 1 at 7/3 = 2.33,
    // rounded to step 2 (code 3), and 2 at 4.67, step 5 (code 6).
    const uint8_t thirds[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TrnLightEncodeBlock(thirds, 4, 0, out);
    codes = 0;
    for (uint32_t i = 0; i < 6; ++i)
        codes |= (uint64_t)out[2 + i] << (8 * i);
    EXPECT_EQ(0u, codes & 7);
    EXPECT_EQ(3u, (codes >> 3) & 7);
    EXPECT_EQ(6u, (codes >> 6) & 7);
    EXPECT_EQ(1u, (codes >> 9) & 7);
}

// The next level is written in place while encoding: a chunk dark on its
// left half and lit on its right averages to half at the last level.
TEST_F(TrnLightTest, MipLevelsAverageTheLevelAbove) {
    Prepare(3);
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            SetIntensity(x, y, x <= 16 ? 0 : 200);
    ShadeAndEncode();
    // At level 3 a texel is its cell's top-left vertex: columns 0 to 16
    // are 0, the rest 200; the 16 x 16 level averages the seam to 100, the
    // 8 x 8 one to 150, and the 4 x 4 one keeps both extremes.
    void** const image = m_terrain->texState.lightImage;
    const uint8_t* const four = (const uint8_t*)image[3];
    EXPECT_EQ(255, four[0]);
    EXPECT_EQ(55, four[1]);
    uint64_t codes = 0;
    for (uint32_t i = 0; i < 6; ++i)
        codes |= (uint64_t)four[2 + i] << (8 * i);
    // Row 0: 0, 0, (150 + 200 + 150 + 200) / 4 = 175, 200: steps 0, 0, 6
    // (175 x 7 / 200 = 6.1), 7.
    EXPECT_EQ(0u, codes & 7);
    EXPECT_EQ(0u, (codes >> 3) & 7);
    EXPECT_EQ(7u, (codes >> 6) & 7);
    EXPECT_EQ(1u, (codes >> 9) & 7);
}

// Each step charges its cost or does nothing; level 0 is shaded in two
// halves and then encoded, after which the task moves to its blend or,
// detailed, to its material.
TEST_F(TrnLightTest, StepsChargeTheirCostOrDoNothing) {
    struct Case {
        int32_t level;
        bool detailed;
        std::vector<int32_t> costs; // of the steps in order
        uint32_t nextPhase;
    };
    const Case kCases[] = {
        {0, true, {1000, 1000, 1000}, 5}, {0, false, {1000, 1000, 1000}, 3}, {1, false, {1000, 601}, 3},
        {2, false, {210, 151}, 3},        {3, false, {125, 38}, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.level);
        Prepare(c.level, c.detailed);
        for (size_t i = 0; i < c.costs.size(); ++i) {
            const uint32_t progress = m_task.progress;
            int32_t budget = c.costs[i] - 1;
            EXPECT_FALSE(TrnTexLightStep(m_terrain, &m_task, &budget));
            EXPECT_EQ(c.costs[i] - 1, budget);
            EXPECT_EQ(progress, m_task.progress);
            budget = c.costs[i];
            EXPECT_TRUE(TrnTexLightStep(m_terrain, &m_task, &budget));
            EXPECT_EQ(0, budget);
        }
        EXPECT_EQ(c.nextPhase, m_task.phase);
        EXPECT_EQ(0u, m_task.progress);
        EXPECT_NE(nullptr, m_terrain->texState.lightImage);
        TrnTexLightFree(&m_terrain->texState);
    }
}

TEST_F(TrnLightTest, AStepPastTheEncodingIsFatal) {
    Prepare(0);
    m_task.progress = 0x20000;
    int32_t budget = 1000;
    EXPECT_DEATH(TrnTexLightStep(m_terrain, &m_task, &budget),
                 "No valid case for switch variable 'task->step'");
}

TEST_F(TrnLightTest, AShadowColourIsDimmedAndStoredAs565Twice) {
    struct Case {
        uint8_t bgr[3];
        uint32_t color565;
    };
    const Case kCases[] = {
        // Red 255 dims to 38: (38 x 31 + 128) / 255 = 5.
        {{0, 0, 255}, 5u << 11},
        // Dark enough already: kept as it is.
        {{20, 30, 10},
         ((10u * 31 + 128) / 255) << 11 | ((30u * 63 + 128) / 255) << 5 | (20u * 31 + 128) / 255},
        {{0, 0, 0}, 0},
    };
    for (const Case& c : kCases) {
        TrnSetShadowColorRgb(m_terrain, c.bgr);
        EXPECT_EQ(c.color565 << 16 | c.color565, m_terrain->texState.shadowColor);
    }
}

// Relighting recomputes the vertices from the heights and the sun: a flat
// terrain at 90 degrees is fully lit, the last column and row included.
TEST_F(TrnLightTest, RelightingFollowsTheSun) {
    const uint8_t before = *TrnTileMapCell(m_terrain->mapMgr.intensity, 40, 10);
    TrnSetSunElevation(m_terrain, 1.5707964f);
    const uint32_t rect[4] = {0, 0, 33, 40};
    TrnRelightRect(m_terrain, rect);
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 33; ++x)
            ASSERT_EQ(255, *TrnTileMapCell(m_terrain->mapMgr.intensity, x, y)) << x << ", " << y;
    EXPECT_EQ(before, *TrnTileMapCell(m_terrain->mapMgr.intensity, 40, 10));

    // A sun at 30 degrees over flat ground: 1 - (1 - sin 30)^4.
    TrnSetSunElevation(m_terrain, 0.5235988f);
    const uint32_t all[4] = {0, 0, 100, 100};
    TrnRelightRect(m_terrain, all);
    const uint8_t expected = (uint8_t)std::lround((1.0 - std::pow(0.5, 4)) * 255.0);
    EXPECT_EQ(expected, *TrnTileMapCell(m_terrain->mapMgr.intensity, 32, 32));
    EXPECT_EQ(expected, *TrnTileMapCell(m_terrain->mapMgr.intensity, 0, 0));
    EXPECT_EQ(expected, *TrnTileMapCell(m_terrain->mapMgr.intensity, 64, 64));
}

// The lighting constants go to every material: ambient by its scale,
// diffuse plus ambient capped at 1.
TEST_F(TrnLightTest, LightingSetsTheSharedConstants) {
    const float sun[3] = {0.0f, 0.6f, 0.8f};
    // Blue 0x00, green 0x80, red 0xFF in memory order, alpha unused.
    const HGrDevice device = grtest::CreateDevice();
    TrnSetLighting(m_terrain, 0x00FF8000, 0.5f, 0x00FFFFFF, 0.5f, sun);
    uint32_t count = 0;
    const float* constants = nullptr;
    const uint32_t deviceId = grtest::GetDriver().OfType(DDI_CMD_CREATE_DEVICE).back().deviceId;
    grtest::GetDriver().callbacks.deviceGetConstants(deviceId, &count, &constants);
    const uint32_t ambientIndex = GrMaterialConstGetIndex("lightAmbient");
    const uint32_t diffuseIndex = GrMaterialConstGetIndex("lightDiffusePlusAmbient");
    ASSERT_LT(ambientIndex, count);
    ASSERT_LT(diffuseIndex, count);
    const float* const ambient = constants + 4 * ambientIndex;
    const float* const diffuse = constants + 4 * diffuseIndex;
    EXPECT_FLOAT_EQ(0.5f, ambient[0]);
    EXPECT_FLOAT_EQ(0.5f, ambient[2]);
    EXPECT_FLOAT_EQ(1.0f, ambient[3]);
    EXPECT_FLOAT_EQ(0.9f, diffuse[0]);
    EXPECT_FLOAT_EQ(0.5f + 0.4f * 128.0f / 255.0f, diffuse[1]);
    EXPECT_FLOAT_EQ(0.5f, diffuse[2]);
    EXPECT_FLOAT_EQ(1.0f, diffuse[3]);
    HandleClose((HHandle)device);
}

// Through the update: a chunk whose cells are all masked shows a dark light
// map, one without shadow a lit one, and a new sun relights the built
// chunks.
TEST_F(TrnLightTest, BuiltChunksCarryTheirLightMaps) {
    TrnDestroy(m_terrain);
    m_terrain = TrnCreate({0.0f, 0.0f, 24 * 3072.0f, 24 * 3072.0f}, 0);
    TrnShadowRecord& record = m_terrain->mapMgr.shadows.records[12 * 24 + 12];
    memset(record.mask, 0xFF, TRN_SHADOW_MASK_BYTES);
    const float side = 24 * 3072.0f;
    const float eye[3] = {12.25f * 3072.0f, side - 12.25f * 3072.0f, -500.0f};
    for (uint32_t frame = 0; frame < 1000; ++frame) {
        TrnUpdate(m_terrain, eye, eye, 1);
        if (!m_terrain->tasks.taskCount)
            break;
    }
    ASSERT_EQ(0u, m_terrain->tasks.taskCount);
    EXPECT_TRUE(TrnSampleLightMap(m_terrain, {12.5f * 3072.0f, side - 12.5f * 3072.0f}));
    EXPECT_FALSE(TrnSampleLightMap(m_terrain, {11.5f * 3072.0f, side - 12.5f * 3072.0f}));
    int32_t level = -1;
    const HGrTexture lightMap = TrnGetLightMap(m_terrain, {12 * 32, 12 * 32}, &level);
    ASSERT_NE(nullptr, lightMap);
    EXPECT_EQ(0, level);
    HandleClose((HHandle)lightMap);

    TrnSetSunElevation(m_terrain, 0.3f);
    EXPECT_EQ(17u * 17u, m_terrain->tasks.queues[TASK_LIGHT].count);
}

} // namespace
