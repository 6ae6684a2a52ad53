// The water surface on the recording driver: its block, the generated
// textures, the technique each device gets, the disc, the waves, the noise
// layers and the reflection pass.

#include "engine/map/water/water.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grgeoset.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenprops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives the water through its public calls and reads the outcome from its fields and from the
// commands the recording driver kept. The block and texture tests need no device; the others share
// a fixture that makes a device with full capabilities, restarts the shared animation and creates
// one water. A device test picks a technique through the parameters, runs an update and checks
// what it left behind. Records are cleared just before a step whose commands are counted, and
// queued drawing is flushed before it is read.
constexpr uint32_t CAPS_ALL =
    WATER_CAPS_PROGRAMS | WATER_CAPS_FRESNEL_A | WATER_CAPS_REFLECTION | WATER_CAPS_FRESNEL_B;
const uint8_t s_sun[3] = {255, 200, 100};
const float s_light[3] = {0.0f, 0.0f, -1.0f};

// Builds the list WaterImport walks: names ended by a zero, then one more zero as the empty name
// that stops the walk. Past Z the letter runs on into punctuation, which keeps 32 names distinct
// and not empty.
std::u16string Names(uint32_t count) {
    std::u16string names;
    for (uint32_t i = 0; i < count; ++i) {
        names += u"noise" + std::u16string(1, (char16_t)(u'A' + i)) + u".dds";
        names += u'\0';
    }
    names += u'\0';
    return names;
}

// The list holds zeros inside, so c_str() passes its start and the double zero marks its end.
// WaterImport duplicates the names, so temporaries may go once it returns.
MapWater* Import(const MapGenBytes& block, const std::u16string& names) {
    return WaterImport((uint32_t)block.size(), block.data(), names.c_str());
}

// Runs without a device: importing only fills fields and copies names, and the technique stays
// unset until an update.
TEST(WaterBlock, TheQualityComesFromAVersionOneBlockAndTheNamesFillTheLayers) {
    CTestLogCapture log;
    const struct {
        MapGenBytes block;
        uint32_t quality;
    } kCases[] = {
        {MapGenWaterBlock(0), 0},
        {MapGenWaterBlock(7), 1},
        {MapGenWaterBlock(0, 2), 1}, // another version: ignored, the water loads
        {{1, 0, 0, 0}, 1},           // too short
        {{}, 1},
    };
    for (const auto& c : kCases) {
        MapWater* const water = Import(c.block, Names(32));
        ASSERT_NE(nullptr, water);
        EXPECT_EQ(c.quality, water->m_reflectQuality) << c.block.size();
        EXPECT_EQ(std::u16string(u"noiseA.dds"), water->noiseNames[0]);
        EXPECT_NE(nullptr, water->noiseNames[31]);
        EXPECT_EQ(WATER_TECHNIQUE_NONE, water->m_technique);
        WaterDestroy(water);
    }
    // With all 32 layers named there is nothing to report.
    EXPECT_EQ(0u, log.CountLines("noise textures"));

    // Fewer names than layers: what is named loads, the rest is flat, and
    // one line says so.
    MapWater* const few = Import(MapGenWaterBlock(1), Names(3));
    EXPECT_NE(nullptr, few->noiseNames[2]);
    EXPECT_EQ(nullptr, few->noiseNames[3]);
    EXPECT_EQ(1u, log.CountLines("3 of 32 noise textures"));
    WaterDestroy(few);
    // A null list is accepted and names no layer at all.
    MapWater* const none = WaterImport(0, nullptr, nullptr);
    EXPECT_EQ(nullptr, none->noiseNames[0]);
    WaterDestroy(none);
}

// Calls the level functions directly, with no texture and no device, so the bytes can be compared
// with values worked out by hand.
TEST(WaterTextures, GeneratedLevelsFollowTheirFormulas) {
    std::vector<uint8_t> fresnel(256 * 4);
    WaterFresnelLevel(256, 4, fresnel.data());
    EXPECT_EQ(255, fresnel[0]);
    EXPECT_EQ(9, fresnel[128]); // 255 / 1.5^8
    EXPECT_EQ(9, fresnel[3 * 256 + 128]);
    EXPECT_EQ(1, fresnel[255]); // 255 / (511/256)^8
    // Halfway along a row of 64 the result is again 9, since the column is divided by the level's
    // own width and not by 256.
    std::vector<uint8_t> smaller(64);
    WaterFresnelLevel(64, 1, smaller.data());
    EXPECT_EQ(9, smaller[32]); // each level from its own width

    std::vector<uint8_t> specular(256 * 256);
    WaterSpecularLevel(256, 256, specular.data());
    EXPECT_EQ(255, specular[128 * 256 + 128]);
    EXPECT_EQ(0, specular[0]); // beyond 0.6 from the centre
    EXPECT_EQ(0, specular[128 * 256 + 0]);
    // A quarter of the width from the centre leaves 1 - 0.25 / 0.6 = 0.583; its eighth power times
    // 255 is 3.4, floored to 3.
    EXPECT_EQ((uint8_t)std::floor(255 * std::pow(1 - 0.25 / 0.6, 8.0)), specular[128 * 256 + 192]);

    // At the centre every angle is 0: 32 x 2 + 24 x 2 on the cosines, none
    // on the sines; each level a quarter weaker.
    std::vector<int8_t> perturbation(2 * 256 * 256);
    WaterPerturbationLevel(256, 256, 0, perturbation.data());
    EXPECT_EQ(112, perturbation[2 * (128 * 256 + 128)]);
    EXPECT_EQ(0, perturbation[2 * (128 * 256 + 128) + 1]);
    // The centre of a 4 by 4 level is row 2, column 2; at level 1 it holds 112 x 0.75 = 84.
    WaterPerturbationLevel(4, 4, 1, perturbation.data());
    EXPECT_EQ(84, perturbation[2 * (2 * 4 + 2)]);
}

// A pure calculation over screen and memory. With 800 by 600, both sides first fall to the power
// of two 512, which high quality keeps and low quality halves.
TEST(WaterTextures, TheReflectionTargetFollowsTheScreenAndTheMemory) {
    const int32_t MB = 1 << 20;
    const struct {
        uint32_t quality;
        int32_t width, height, memory;
        uint32_t w, h;
    } kCases[] = {
        {1, 1920, 1080, 128 * MB, 1024, 512}, {1, 1920, 1080, 32 * MB, 512, 256}, // lower quality
        {0, 1920, 1080, 128 * MB, 512, 256},  {1, 800, 600, 128 * MB, 512, 512},
        {0, 800, 600, 128 * MB, 256, 256},    {1, 4096, 100, 128 * MB, 512, 64}, // 8 : 1 at most
        {1, 100, 4096, 128 * MB, 64, 64},     {1, 0, 0, 128 * MB, 2, 2},
    };
    for (const auto& c : kCases) {
        const Coord2u dims = WaterReflectionDims(c.quality, c.width, c.height, c.memory);
        EXPECT_EQ(c.w, dims.x) << c.width << " x " << c.height << " q" << c.quality;
        EXPECT_EQ(c.h, dims.y) << c.width << " x " << c.height << " q" << c.quality;
    }
}

// Gives each test a fresh water on a device that can run every technique; a test that needs a
// lesser device changes the metrics before its update.
class WaterDevice : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        SetMetric(GR_METRIC_WIDTH, 1024);
        SetMetric(GR_METRIC_HEIGHT, 768);
        SetMetric(GR_METRIC_VIDEO_MEMORY, 256 << 20);
        SetMetric(GR_METRIC_CAPS, (int32_t)CAPS_ALL);
        // The wave and layer clocks are shared by all waters and would otherwise run on from the
        // test before.
        WaterResetAnimation();
        m_water = WaterCreate();
    }
    void TearDown() override {
        // The water goes first, while the device its textures and materials were made on is still
        // open. Forced driver answers are dropped so that they don't outlast the test.
        WaterDestroy(m_water);
        grtest::GetDriver().answers.clear();
        HandleClose((HHandle)m_device);
    }
    void SetMetric(uint32_t metric, int32_t value) {
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), metric, value);
    }
    // The result starts as 7, which WaterUpdate never writes, so an answer that was not filled in
    // can't pass for 0 or 1.
    uint32_t Update(const WaterParams& params, float elapsed = 0.0f) {
        uint32_t reflect = 7;
        WaterUpdate(m_water, elapsed, {0, 0, 0}, s_light, s_sun, params, &reflect);
        return reflect;
    }
    // Sets the three parameters DesiredTechnique looks at. Asking for 0 gives the same parameters
    // as asking for 1, since technique 0 is reached only through lacking capabilities or failed
    // validation.
    static WaterParams Desiring(uint32_t technique) {
        WaterParams params = WaterDefaultParams();
        params.noiseScale2 = technique == 2 ? 1.0f : 0.0f;
        params.fresnel = technique >= 3 ? 0.5f : 0.0f;
        params.specular = technique == 4 ? 2.0f : 0.0f;
        return params;
    }

    HGrDevice m_device = nullptr;
    MapWater* m_water = nullptr;
};

TEST_F(WaterDevice, EachDeviceGetsTheBestTechniqueItCanRun) {
    const struct {
        uint32_t caps;
        uint32_t desired;
        uint32_t technique;
    } kCases[] = {
        {CAPS_ALL, 4, 4},
        {CAPS_ALL, 3, 3},
        {CAPS_ALL, 2, 2},
        {CAPS_ALL, 1, 1},
        {CAPS_ALL & ~WATER_CAPS_FRESNEL_A, 4, 2},
        {CAPS_ALL & ~WATER_CAPS_FRESNEL_B, 3, 2},
        {CAPS_ALL & ~WATER_CAPS_REFLECTION, 4, 0},
        {CAPS_ALL & ~WATER_CAPS_REFLECTION, 1, 0},
    };
    for (const auto& c : kCases) {
        // A new water for each case: a technique once marked unavailable stays so for the life of
        // the water and would spoil the next case.
        WaterDestroy(m_water);
        m_water = WaterCreate();
        SetMetric(GR_METRIC_CAPS, (int32_t)c.caps);
        const uint32_t reflect = Update(Desiring(c.desired));
        EXPECT_EQ(c.technique, m_water->m_technique) << std::hex << c.caps << " desired " << c.desired;
        // Only a technique with a reflection asks for the pass.
        EXPECT_EQ(c.technique ? 1u : 0u, reflect);
        EXPECT_EQ(c.technique != 0, m_water->reflection != nullptr);
        // Layer 5 stands for the noise textures, which only technique 1 keeps after the choice.
        EXPECT_EQ(c.technique == 1, m_water->m_textureNoise[5] != nullptr);
        EXPECT_EQ(c.technique >= 3, m_water->m_textureFresnel != nullptr);
        EXPECT_EQ(c.technique == 4, m_water->m_textureSpecular != nullptr);
    }
}

// Forces every validation to fail, then lets them pass again: the second update must keep
// technique 0 without asking the driver, as the marks outlive the cause.
TEST_F(WaterDevice, ValidationFailuresFallBackInOrderAndAreRemembered) {
    grtest::GetDriver().answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    grtest::GetDriver().Clear();
    Update(Desiring(4));
    EXPECT_EQ(0u, m_water->m_technique);
    // 4, 3, 2 and 1 were each asked once, technique 0 needs no question.
    EXPECT_EQ(4u, grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).size());
    for (uint32_t technique = 1; technique < WATER_TECHNIQUES; ++technique)
        EXPECT_EQ(0, m_water->available[technique]);
    grtest::GetDriver().answers.clear();
    grtest::GetDriver().Clear();
    Update(Desiring(4));
    EXPECT_EQ(0u, m_water->m_technique);
    EXPECT_EQ(0u, grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).size());
}

TEST_F(WaterDevice, ABetterTechniqueAskedForLaterRebuildsTheWater) {
    Update(Desiring(1));
    ASSERT_EQ(1u, m_water->m_technique);
    // The same model handle after an equal request shows that nothing was rebuilt.
    const HGrModel first = m_water->m_model;
    Update(Desiring(1));
    EXPECT_EQ(first, m_water->m_model);
    Update(Desiring(3));
    EXPECT_EQ(3u, m_water->m_technique);
    EXPECT_EQ(nullptr, m_water->m_textureNoise[0]); // technique 3 keeps no noise
    // A changed quality drops everything at once; the smaller target appears only with the next
    // update.
    WaterSetReflectQuality(m_water, 0);
    EXPECT_EQ(WATER_TECHNIQUE_NONE, m_water->m_technique);
    Update(Desiring(3));
    EXPECT_EQ(512u, m_water->reflectionDims.x);
    EXPECT_EQ(256u, m_water->reflectionDims.y);
}

TEST_F(WaterDevice, LittleVideoMemoryRendersAtTheLowerSize) {
    SetMetric(GR_METRIC_VIDEO_MEMORY, 32 << 20);
    Update(Desiring(1));
    // The stored quality stays 1, because WaterReflectionDims lowers it for its own calculation
    // only.
    EXPECT_EQ(1u, m_water->m_reflectQuality);
    EXPECT_EQ(512u, m_water->reflectionDims.x);
    EXPECT_EQ(256u, m_water->reflectionDims.y);
    // A screen of another size on the next frame makes a new target, once.
    const HGrTexture target = m_water->reflection;
    SetMetric(GR_METRIC_WIDTH, 640);
    SetMetric(GR_METRIC_HEIGHT, 480);
    Update(Desiring(1));
    EXPECT_NE(target, m_water->reflection);
    // 640 falls to 512 and, at the lower quality, is halved to 256.
    EXPECT_EQ(256u, m_water->reflectionDims.x);
    const HGrTexture resized = m_water->reflection;
    Update(Desiring(1));
    EXPECT_EQ(resized, m_water->reflection);
}

TEST_F(WaterDevice, TheDiscHas385VerticesAnd2142Indices) {
    Update(Desiring(0));
    ASSERT_NE(nullptr, m_water->m_model);
    const HHandle geometry = GrModelGetSubmodelGeometry(m_water->m_model, 0);
    uint32_t vertices = 0, indices = 0;
    GrGeosetGetCounts((HGrGeoset)geometry, &vertices, &indices);
    // The handle the model gave out is closed by the test, apart from the model's own.
    HandleClose(geometry);
    EXPECT_EQ(385u, vertices);
    EXPECT_EQ(2142u, indices);
}

TEST_F(WaterDevice, WithBothAlphasZeroNothingIsDrawnOrReflected) {
    WaterParams params = Desiring(4);
    // Clears only the alpha bytes; the colours themselves play no part in whether the water shows.
    params.color1 &= 0xFFFFFF;
    params.color2 &= 0xFFFFFF;
    EXPECT_EQ(0u, Update(params));
    EXPECT_FALSE(m_water->visible);
    TArray<HGrModel> models;
    WaterAddModel(m_water, &models);
    EXPECT_EQ(0u, models.Count());
    // An opaque second colour hides the reflection but draws the water.
    params.color2 |= 0xFF000000u;
    EXPECT_EQ(0u, Update(params));
    WaterAddModel(m_water, &models);
    EXPECT_EQ(1u, models.Count());
}

// Repeats the sum in double precision with its own phases. A level of 10 lowers z by 10, since up
// is -z.
TEST_F(WaterDevice, TheWavesFollowTheirFourSines) {
    WaterParams params = Desiring(0);
    params.waveAmplitude = 3.0f;
    params.level = 10.0f;
    const double speeds[4] = {4.586267, 2.3271058, 0.9336085, 0.28611958};
    double phases[4] = {};
    for (float elapsed : {0.0f, 0.25f, 1.0f, 2.5f}) {
        Update(params, elapsed);
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            // The phases add up over the four updates, so the expected height depends on all the
            // time so far and not just on the last step.
            phases[k] += elapsed * speeds[k];
            if (phases[k] >= 2 * M_PI)
                phases[k] -= 2 * M_PI;
            sum += std::sin(phases[k]) * k * 0.25;
        }
        EXPECT_NEAR(2.0 * 3.0 * sum - 10.0, WaterGetHeight(m_water), 1e-4) << elapsed;
    }
}

TEST_F(WaterDevice, TheNoiseLayersCycleEveryThreeSeconds) {
    Update(Desiring(1));
    ASSERT_EQ(1u, m_water->m_technique);
    EXPECT_EQ(0u, m_water->layer);
    // At 32 layers in three seconds, 1.5 s moves on by 16 layers, a second 1.5 s wraps to 0, and
    // 0.1 s gives 1.07, layer 1.
    Update(Desiring(1), 1.5f);
    EXPECT_EQ(16u, m_water->layer);
    Update(Desiring(1), 1.5f);
    EXPECT_EQ(0u, m_water->layer);
    Update(Desiring(1), 0.1f);
    EXPECT_EQ(1u, m_water->layer);
    // A noise scale of 0 holds the layer.
    WaterParams still = Desiring(1);
    still.noiseScale = 0.0f;
    Update(still, 1.0f);
    EXPECT_EQ(1u, m_water->layer);
}

TEST_F(WaterDevice, TheReflectionPassDrawsIntoTheTargetClippedAtTheSurface) {
    Update(Desiring(1));
    grtest::GetDriver().Clear();
    // The water's own model serves as something to draw; only the commands around it matter here.
    const HGrModel models[1] = {m_water->m_model};
    GrModelsAttachFrustum(1, models);
    WaterRenderReflection(m_water, 1, models);
    GrDeviceFlush(nullptr);
    const std::vector<grtest::Record> targets = grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET);
    // The first sets the water's target, the second returns to the screen's; the clip planes pair
    // up in the same way.
    ASSERT_EQ(2u, targets.size());
    const std::vector<grtest::Record> planes = grtest::GetDriver().OfType(DDI_CMD_SET_CLIP_PLANES);
    ASSERT_EQ(2u, planes.size());
    EXPECT_EQ(1u, planes[0].Payload<DdiCmdSetClipPlanes>().count);
    const std::vector<float> plane = planes[0].Tail<DdiCmdSetClipPlanes, float>();
    ASSERT_EQ(4u, plane.size());
    EXPECT_EQ(-1.0f, plane[2]);
    EXPECT_EQ(WaterGetHeight(m_water) + 1.0f, plane[3]);
    EXPECT_EQ(0u, planes[1].Payload<DdiCmdSetClipPlanes>().count);
    const std::vector<grtest::Record> clears = grtest::GetDriver().OfType(DDI_CMD_CLEAR);
    ASSERT_EQ(1u, clears.size());
    // Only depth is cleared, so the reflected models have to supply the picture's colour.
    EXPECT_EQ((uint32_t)DDI_CLEAR_DEPTH, clears[0].Payload<DdiCmdClear>().flags);
}

} // namespace
