// A writer map's lake shore on the real driver: the band laid inside a
// round shore line over flat ground, drawn by the map's frames at two
// points of its wave, held to golden images.

#include "engine/map/shore/shore.h"

#include "base/rtl/file.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/model/model.h"
#include "tests/support/testarchive.h"
#include "tests/support/testmapgolden.h"
#include "tests/support/testmap.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical
// Beyond the far plane, at the picture's top.
constexpr uint32_t BACKGROUND = 0xFF003048u;
constexpr float FAR_DISTANCE = 1400.0f;
constexpr float FRAME_SECONDS = 0.125f;
// A cycle every four seconds.
constexpr float WAVE_FREQUENCY = 0.25f;
// 128 texels across the band: 109.7 units.
constexpr uint32_t TEXTURE_WIDTH = 64;
constexpr uint32_t TEXTURE_HEIGHT = 128;
constexpr float LAKE_RADIUS = 300.0f;
constexpr uint32_t LAKE_POINTS = 24;

// Foam lines across the band, pale blue, their alpha falling off between
// the lines; written as the stored DDS form the archive would hold.
std::string FoamTexture() {
    std::vector<uint32_t> texels(TEXTURE_WIDTH * TEXTURE_HEIGHT);
    for (uint32_t y = 0; y < TEXTURE_HEIGHT; ++y) {
        const float line = std::fmod((float)y / 32.0f, 1.0f);
        const uint32_t alpha = line < 0.25f ? 255u : (uint32_t)(120.0f * (1.0f - line));
        for (uint32_t x = 0; x < TEXTURE_WIDTH; ++x) {
            const uint32_t speck = ((x * 7 + y * 3) % 11) < 2 ? 0x202020u : 0u;
            texels[y * TEXTURE_WIDTH + x] = alpha << 24 | (0xC0E0F0u - speck);
        }
    }
    const void* bits[1] = {texels.data()};
    TArray<uint8_t> file;
    EXPECT_TRUE(ImgDdsEncode(bits, nullptr, GR_FORMAT_ARGB8888, {TEXTURE_WIDTH, TEXTURE_HEIGHT}, 1, &file));
    return std::string(file.begin(), file.end());
}

// A round lake counter-clockwise, so that the band lies inside it.
MapGenShoreChain LakeShore() {
    MapGenShoreChain chain;
    chain.loop = true;
    chain.opacity = 0.9f;
    chain.frequency = WAVE_FREQUENCY;
    for (uint32_t i = 0; i < LAKE_POINTS; ++i) {
        const double angle = 2.0 * M_PI * i / LAKE_POINTS;
        chain.points.push_back((float)(LAKE_RADIUS * std::cos(angle)));
        chain.points.push_back((float)(60.0 + LAKE_RADIUS * std::sin(angle)));
    }
    return chain;
}

class ShoreGolden : public CTestMapGoldenTest {
protected:
    ShoreGolden() : CTestMapGoldenTest(WIDTH, HEIGHT, "shoregolden") {
        m_eye = {0, -480, -260};
        m_target = {0, 60, 0};
    }

    void LoadShoreMap() {
        MapGenMap map = TestMapDescription();
        map.terrain = MapGenTerrainFlat(128, 128);
        // Grass, the demo map's first tile texture in the data archive.
        map.tileNames = {MapGenIdPath(MAPGEN_DEMO_TILE_FILE_ID)};
        map.withShore = true;
        map.shore = {LakeShore()};
        map.shoreNames = {TestMakeFile(TestUniqueName("foam", "dds"), FoamTexture())};
        LoadMap(map);
    }

    void Frame(float seconds) { CTestMapGoldenTest::Frame(seconds, FIELD_OF_VIEW, FAR_DISTANCE); }
    TestGoldenImage Draw() { return CTestMapGoldenTest::Draw(BACKGROUND); }
};

// At one second the first layer rises a quarter into its cycle and the
// second fades out; at two and a half seconds the first fades and the
// second rises.
TEST_F(ShoreGolden, TheLakeShoreAtTwoPointsOfItsWave) {
    ASSERT_NO_FATAL_FAILURE(LoadShoreMap());
    MapShore* const shore = MapGetCurrent()->shore;
    ASSERT_NE(nullptr, shore);
    // The textures decode over a few frames: the picture holds still once
    // they are in.
    std::vector<uint32_t> last;
    EXPECT_TRUE(TestWaitUntil([&] {
        Frame(0.0f);
        const TestGoldenImage image = Draw();
        const bool still = image.pixels == last;
        last = image.pixels;
        return still;
    }));
    // Both layers of each of the four cells the lake crosses are drawn.
    uint32_t built = 0;
    for (const ShoreSlot& slot : shore->slots) {
        if (!slot.models[0])
            continue;
        ++built;
        for (const HGrModel layer : slot.models) {
            uint32_t listed = 0;
            for (const HGrModel model : m_models)
                listed += model == layer;
            EXPECT_EQ(1u, listed);
        }
    }
    EXPECT_EQ(4u, built);

    for (uint32_t frame = 0; frame < 8; ++frame)
        Frame(FRAME_SECONDS);
    EXPECT_EQ(1.0, shore->time);
    const TestGoldenImage rising = Draw();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "shore_rising", rising, {40, 8}));
    for (uint32_t frame = 0; frame < 12; ++frame)
        Frame(FRAME_SECONDS);
    EXPECT_EQ(2.5, shore->time);
    const TestGoldenImage falling = Draw();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "shore_falling", falling, {40, 8}));
    // The foam has moved and faded over much of the band.
    ASSERT_EQ(rising.pixels.size(), falling.pixels.size());
    uint32_t moved = 0;
    for (size_t i = 0; i < rising.pixels.size(); ++i) {
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int32_t a = (int32_t)(rising.pixels[i] >> shift & 0xFF);
            const int32_t b = (int32_t)(falling.pixels[i] >> shift & 0xFF);
            if (std::abs(a - b) > 16) {
                ++moved;
                break;
            }
        }
    }
    EXPECT_GT(moved, 1000u);
}

} // namespace
