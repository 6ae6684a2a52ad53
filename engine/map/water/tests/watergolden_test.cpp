// The water on the real driver: each technique the device runs, drawn over
// a sandy bottom from one camera, with a red wall standing on the far
// shore that the reflection shows from technique 1 on.

#include "engine/map/water/water.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtransform.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr uint32_t BACKGROUND = 0xFF6080A0u;
constexpr float FIELD_OF_VIEW = 0.9f;
constexpr float FAR = 60000.0f;
const Coord3f kEye = {0.0f, -900.0f, -220.0f};
const Coord3f kTarget = {0.0f, 400.0f, 0.0f};
const Coord3f kUp = {0.0f, 0.0f, -1.0f};
const uint8_t kSun[3] = {255, 240, 200};
// The sun 20 degrees up ahead: its mirror image lies in the lake.
const float kLight[3] = {0.0f, -0.9396926f, 0.3420201f};

class WaterGoldenTest : public CTestGlDeviceTest {
protected:
    WaterGoldenTest() : CTestGlDeviceTest(WIDTH, HEIGHT) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
        WaterResetAnimation();
        m_water = WaterCreate();
        // The wall on the far shore, 300 units high, and the lake's bottom
        // 60 units under the surface.
        m_wall = Solid(0xFFC03020u, -300.0f, 0.0f, 300.0f, 300.0f, 500.0f, true);
        m_bottom = Solid(0xFFB09060u, -3000.0f, -3000.0f, 3000.0f, 3000.0f, 60.0f, false);
        // The sky stands in for the environment's dome: far off, it fills
        // the reflection above the horizon. (Its red of 0 also keeps the
        // references binary to the tree's text checks.)
        m_sky = Solid(0xFF0098E0u, -40000.0f, -10.0f, 40000.0f, 20000.0f, 30000.0f, true);
    }
    void TearDown() override {
        WaterDestroy(m_water);
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }

    // A quad of one colour over x0..x1 and y0..y1, flat at z = depth, or
    // upright across x at y = depth, its y the height above the ground.
    HGrModel Solid(uint32_t color, float x0, float y0, float x1, float y1, float depth, bool upright) {
        const HGrTexture texture = Keep(GrBuildColorTexture(&color));
        const uint32_t load = GR_TEXOP_LOAD;
        const HGrMaterial material = Keep(
            GrMaterialCreate(1, &texture, &load, nullptr, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 1));
        const float rect[4] = {x0, y0, x1, y1};
        const HGrGeoset geoset = Keep(GrBuildQuad(rect, 0.0f, GR_BUILD_UV_UNIT));
        const HHandle geometry = (HHandle)geoset;
        const HGrModel model = Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {0.0f, upright ? depth : 0.0f, upright ? 0.0f : depth};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        if (upright) {
            // The quad's y becomes the height above the ground.
            const float axis[3] = {1.0f, 0.0f, 0.0f};
            GrTransformRotate(GR_TRANSFORM_WORLD, 1.5707963f, axis);
        }
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return model;
    }

    static WaterParams Desiring(uint32_t technique) {
        WaterParams params = WaterDefaultParams();
        params.waveAmplitude = 0.0f;
        params.noiseScale2 = technique == 2 ? 1.0f : 0.0f;
        params.fresnel = technique >= 3 ? 0.5f : 0.0f;
        params.specular = technique == 4 ? 2.0f : 0.0f;
        return params;
    }

    // One frame: the water's update, its reflection pass with the wall
    // seen from below the surface, and the scene from the camera.
    TestGoldenImage Frame(const WaterParams& params, float elapsed) {
        uint32_t reflect = 0;
        WaterUpdate(m_water, elapsed, kTarget, kLight, kSun, params, &reflect);
        if (reflect) {
            const float h = WaterGetHeight(m_water);
            LookAt({kEye.x, kEye.y, 2.0f * h - kEye.z}, {kTarget.x, kTarget.y, 2.0f * h - kTarget.z}, kUp,
                   FIELD_OF_VIEW, FAR);
            const HGrModel mirrored[2] = {m_wall, m_sky};
            GrModelsAttachFrustum(2, mirrored);
            WaterRenderReflection(m_water, 2, mirrored);
        }
        LookAt(kEye, kTarget, kUp, FIELD_OF_VIEW, FAR);
        std::vector<HGrModel> models = {m_wall, m_bottom, m_sky};
        for (HGrModel model : models)
            GrModelAttachFrustum(model);
        // As the map's sky pass: the water around the eye, seen from the
        // origin along the view.
        WaterSetCamera(m_water, kEye);
        LookAt({0.0f, 0.0f, 0.0f}, {kTarget.x - kEye.x, kTarget.y - kEye.y, kTarget.z - kEye.z}, kUp,
               FIELD_OF_VIEW, FAR);
        TArray<HGrModel> water;
        WaterAddModel(m_water, &water);
        for (HGrModel model : water) {
            GrModelAttachFrustum(model);
            models.push_back(model);
        }
        return DrawModels((uint32_t)models.size(), models.data(), BACKGROUND);
    }

    MapWater* m_water = nullptr;
    HGrModel m_wall = nullptr;
    HGrModel m_bottom = nullptr;
    HGrModel m_sky = nullptr;
};

TEST_F(WaterGoldenTest, EachTechniqueDrawsTheLake) {
    CTestLogCapture log;
    for (uint32_t technique = 1; technique < WATER_TECHNIQUES; ++technique) {
        Frame(Desiring(technique), 0.0f);
        const TestGoldenImage frame = Frame(Desiring(technique), 0.5f);
        EXPECT_EQ(technique, m_water->m_technique) << log.Text();
        EXPECT_TRUE(
            TestGoldenMatch(__FILE__, "water_technique" + std::to_string(technique), frame, {30, 48}));
    }
}

} // namespace
