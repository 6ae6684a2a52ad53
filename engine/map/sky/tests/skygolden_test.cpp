// The sky and the cloud layers on the real driver: one layer with its sun,
// a cross-fade of two layers, the fixed-function dome of a device without
// programs, and a cloud layer over a hill seen from below and from above,
// its mask hiding it where the hill rises into it.

#include "engine/map/sky/envclouds.h"
#include "engine/map/sky/envsky.h"

#include "base/rtl/core/str.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapdata.h"
#include "engine/map/sky/tests/skytestenv.h"
#include "engine/map/terrain/trn.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr uint32_t BACKGROUND = 0xFF202020u;
constexpr float FIELD_OF_VIEW = 1.2f;
constexpr float FAR = 60000.0f;
// Enough frames for every texture file to load.
constexpr uint32_t FRAMES = 8;
const Coord3f kUp = {0.0f, 0.0f, -1.0f};

using Texel = uint32_t (*)(uint32_t x, uint32_t y, uint32_t w, uint32_t h);

uint32_t Argb(float a, float r, float g, float b) {
    const auto channel = [](float v) {
        return (uint32_t)(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f + 0.5f);
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Blue overhead to a pale orange at the horizon (v = 1).
uint32_t DayRamp(uint32_t, uint32_t y, uint32_t, uint32_t h) {
    const float v = (float)y / (float)(h - 1);
    return Argb(1.0f, 0.2f + 0.8f * v, 0.4f + 0.4f * v, 0.9f - 0.4f * v);
}

// Violet overhead to a red horizon.
uint32_t DuskRamp(uint32_t, uint32_t y, uint32_t, uint32_t h) {
    const float v = (float)y / (float)(h - 1);
    return Argb(1.0f, 0.3f + 0.7f * v, 0.1f + 0.2f * v, 0.5f - 0.3f * v);
}

// Soft white puffs, repeating across the texture.
uint32_t Puffs(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const float u = 6.2831853f * (float)x / (float)w, v = 6.2831853f * (float)y / (float)h;
    const float a = std::sin(2.0f * u) * std::sin(3.0f * v) + 0.5f * std::sin(5.0f * u + v);
    return Argb(a, 1.0f, 1.0f, 1.0f);
}

// Streaks of grey for the second dome.
uint32_t Streaks(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const float u = 6.2831853f * (float)x / (float)w, v = 6.2831853f * (float)y / (float)h;
    return Argb(0.8f * std::sin(4.0f * v + std::sin(u)), 0.8f, 0.8f, 0.85f);
}

// A checker of white and grey, nearly opaque: the layer's coverage shows.
uint32_t Checker(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const bool white = ((x * 4 / w) + (y * 4 / h)) % 2 == 0;
    return white ? Argb(1.0f, 1.0f, 1.0f, 1.0f) : Argb(0.8f, 0.6f, 0.6f, 0.7f);
}

// A yellow disc fading at its edge.
uint32_t SunDisc(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const float dx = ((float)x + 0.5f) / (float)w - 0.5f, dy = ((float)y + 0.5f) / (float)h - 0.5f;
    const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
    return Argb(1.0f - d * d, 1.0f, 0.95f, 0.6f);
}

// A texture file of the test's folder.
std::u16string WriteTexture(const char name[], Texel texel, uint32_t w, uint32_t h) {
    const Coord2u dims = {w, h};
    void** const bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    uint32_t* const pixels = (uint32_t*)bits[0];
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[y * w + x] = texel(x, y, w, h);
    const std::string path = TestTempPath(name);
    const std::u16string wide(path.begin(), path.end());
    EXPECT_TRUE(GrImageSaveFile(wide.c_str(), bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
    GrImageFree(bits);
    return wide;
}

enum : uint16_t { RAMP, CLOUDS, SECOND, SUN, DUSK, CHECKER };

class SkyGoldenTest : public CTestGlDeviceTest {
protected:
    SkyGoldenTest() : CTestGlDeviceTest(WIDTH, HEIGHT) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
        m_names = SkyTestNames(
            {WriteTexture("ramp.tga", DayRamp, 16, 64), WriteTexture("clouds.tga", Puffs, 64, 64),
             WriteTexture("second.tga", Streaks, 64, 64), WriteTexture("sun.tga", SunDisc, 32, 32),
             WriteTexture("dusk.tga", DuskRamp, 16, 64), WriteTexture("checker.tga", Checker, 64, 64)});
    }
    void TearDown() override {
        EnvDestroy(m_env);
        if (m_terrain)
            TrnDestroy(m_terrain);
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }

    static MapGenEnvironment Look() {
        MapGenEnvironment e = MapGenEnvironmentDefault();
        // A haze of pale grey from 2000 units on, well short of the dome.
        MapGenBytes& fog = e.tables[MAPGEN_ENV_FOG][0];
        fog[0] = 0xD0;
        fog[1] = 0xC8;
        fog[2] = 0xC0;
        MapGenBytes start, end;
        MapGenPut32(&start, 2000);
        MapGenPut32(&end, 200000);
        std::copy(start.begin(), start.end(), fog.begin() + 3);
        std::copy(end.begin(), end.end(), fog.begin() + 7);
        e.sunAngle = 114; // 20 degrees up ahead: d = (cos, 0, sin) of 160 degrees
        e.tables[MAPGEN_ENV_SKY].push_back(SkyTestSkyRow(SkyRow(RAMP, 40)));
        e.globalRows[MAPGEN_ENV_SKY] = 1;
        return e;
    }
    static SkyTestRow SkyRow(uint16_t ramp, uint8_t sunSize) {
        SkyTestRow row;
        row.ramp = ramp;
        row.clouds1 = CLOUDS;
        row.clouds2 = SECOND;
        row.sun = SUN;
        row.sunSize = sunSize;
        row.domeSize = 200;
        row.hazeExtent = 40;
        row.hazeBias = 10;
        return row;
    }

    void Load(const MapGenEnvironment& e, const float rect[4] = kRect) {
        m_env = SkyTestLoad(e, m_names, rect, m_terrain);
        ASSERT_NE(nullptr, m_env);
    }

    // The sky pass as the map draws it: from the origin, the eye's height
    // and place feeding the layers.
    TestGoldenImage Frames(const Coord3f& lookAt, const Coord3f& eye, const Coord3f& target) {
        TestGoldenImage frame;
        for (uint32_t i = 0; i < FRAMES; ++i) {
            EnvUpdate(m_env, nullptr, 0.0f, lookAt, {1.0f, 0.0f, 0.0f});
            LookAt(eye, target, kUp, FIELD_OF_VIEW, FAR);
            TArray<HGrModel> models;
            EnvRender(m_env, {lookAt.x, lookAt.y, eye.z}, &models);
            GrModelsAttachFrustum(models.Count(), models.Data());
            frame = DrawModels(models.Count(), models.Data(), BACKGROUND);
        }
        return frame;
    }
    TestGoldenImage SkyFrame(const Coord3f& lookAt) {
        return Frames(lookAt, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -0.3f});
    }

    static constexpr float kRect[4] = {0.0f, 0.0f, 12288.0f, 12288.0f};
    std::u16string m_names;
    MapEnvironment* m_env = nullptr;
    CTerrain* m_terrain = nullptr;
};

TEST_F(SkyGoldenTest, OneLayerWithItsSun) {
    Load(Look());
    ASSERT_TRUE(EnvGetSky(m_env)->m_placeHolderTexture);
    const TestGoldenImage frame = SkyFrame({100.0f, 100.0f, 0.0f});
    ASSERT_TRUE(EnvGetSky(m_env)->m_useShaders);
    ASSERT_NE(nullptr, EnvGetSky(m_env)->sun);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "sky_one_layer", frame, {30, 48}));
}

TEST_F(SkyGoldenTest, TwoLayersCrossFade) {
    MapGenEnvironment e = Look();
    e.tables[MAPGEN_ENV_SKY].push_back(SkyTestSkyRow(SkyRow(DUSK, 0)));
    e.locals.push_back(SkyTestLocal(6000, 6000, 0, 2000, 2, 0));
    Load(e);
    // 1000 units from the centre of the dusk: a quarter of the way out in
    // the squared distance, so three quarters dusk.
    const TestGoldenImage frame = SkyFrame({7000.0f, 6000.0f, 0.0f});
    ASSERT_EQ(2u, EnvGetSky(m_env)->m_selectArray.Count());
    EXPECT_FLOAT_EQ(0.75f, EnvGetSky(m_env)->m_selectArray[0].weight);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "sky_cross_fade", frame, {30, 48}));
}

TEST_F(SkyGoldenTest, TheFixedFunctionDome) {
    ASSERT_TRUE(GrDeviceDisableCaps(m_device, ENV_SKY_CAPS_SHADERS));
    Load(Look());
    const TestGoldenImage frame = SkyFrame({100.0f, 100.0f, 0.0f});
    ASSERT_FALSE(EnvGetSky(m_env)->m_useShaders);
    EXPECT_EQ(nullptr, EnvGetSky(m_env)->dome[1]);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "sky_fixed_function", frame, {30, 48}));
}

// A terrain of 256 cells with a hill in its middle rising to 2400, under a
// layer at 2000 whose band hides it from 1000 up: seen from the west of the
// hill, the layer has a hole over it.
TEST_F(SkyGoldenTest, ACloudLayerFromBelowAndAboveWithItsMask) {
    MapGenTerrain model = MapGenTerrainFlat(256, 256);
    MapGenTerrainBasin(&model, 128, 128, 60, -2400);
    const MapGenBytes block = MapGenTerrainBlock(model);
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    const TrnRect rect = {0.0f, 0.0f, 256.0f * 96.0f, 256.0f * 96.0f};
    m_terrain = TrnImport(rect, 0, (uint32_t)block.size(), block.data(), u"", &progress);
    ASSERT_NE(nullptr, m_terrain);
    // No sky: the layer alone over the background.
    MapGenEnvironment e = Look();
    e.globalRows[MAPGEN_ENV_SKY] = 0;
    CloudTestRow layer;
    layer.height = 2000;
    layer.maskBand = 64; // 0.25: b = 1000
    layer.texture = CHECKER;
    layer.scale = 64; // 4.75 repeats across the disc
    e.tables[MAPGEN_ENV_CLOUDS].push_back(SkyTestCloudRow(layer));
    e.globalRows[MAPGEN_ENV_CLOUDS] = 1;
    const float mapRect[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
    Load(e, mapRect);
    ASSERT_EQ(1u, EnvGetClouds(m_env)->maskCount);
    const Coord3f west = {6000.0f, 12288.0f, 0.0f};
    const TestGoldenImage below = Frames(west, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -0.4f});
    EXPECT_TRUE(EnvGetClouds(m_env)->usesMask[0]);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "clouds_below", below, {30, 48}));
    const TestGoldenImage above = Frames(west, {0.0f, 0.0f, -4500.0f}, {1.0f, 0.0f, -4500.0f + 0.5f});
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "clouds_above", above, {30, 48}));
}

} // namespace
