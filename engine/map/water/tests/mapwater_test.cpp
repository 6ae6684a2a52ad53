// The water in the map's frame: the facade's height query follows the
// waves the update drives, and the reflection pass draws into the water's
// target only when water is seen and the water asks for it.

#include "engine/map/map.h"
#include "engine/map/shore/shore.h"
#include "engine/map/water/water.h"

#include "base/rtl/core/handle.h"
#include "tests/support/grtestdriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const Coord3f kEye = {0, -800, -400};
const Coord3f kTarget = {0, 0, 0};
const Coord3f kUp = {0, 0, -1};

class MapWaterFacade : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        const uint32_t mode = GrDeviceGetMode(m_device);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, 800);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, 600);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_VIDEO_MEMORY, 256 << 20);
        GrDeviceSetModeMetric(m_device, mode, GR_METRIC_CAPS,
                              (int32_t)(WATER_CAPS_REFLECTION | WATER_CAPS_FRESNEL_A | WATER_CAPS_FRESNEL_B));
    }
    void TearDown() override {
        MapUnload();
        HandleClose((HHandle)m_device);
    }

    HGrDevice m_device = nullptr;
};

TEST_F(MapWaterFacade, TheHeightFollowsTheWavesOfTheDefaultWater) {
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    ASSERT_NE(nullptr, MapGetCurrent()->water);
    WaterResetAnimation();
    Coord3f dir;
    MapUpdate(0.75f, kEye, kTarget, kUp, &dir);
    const double speeds[4] = {4.586267, 2.3271058, 0.9336085, 0.28611958};
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        sum += std::sin(0.75 * speeds[k]) * k * 0.25;
    const WaterParams params = WaterDefaultParams();
    EXPECT_NEAR(2.0 * params.waveAmplitude * sum - params.level, MapGetWaterHeight(), 1e-4);
    EXPECT_NE(0.0f, MapGetWaterHeight());
    // The shore is lit as the terrain is, by the built-in environment: a
    // sun 0.7071 up of blue 128 at 0.8 over a sky light of blue 255 at 0.7
    // gives floor(250.9) in blue; green and red run over full.
    ASSERT_NE(nullptr, MapGetCurrent()->shore);
    EXPECT_EQ(250, MapGetCurrent()->shore->lit[0]);
    EXPECT_EQ(255, MapGetCurrent()->shore->lit[2]);
}

TEST_F(MapWaterFacade, TheReflectionPassDrawsIntoTheWatersTarget) {
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, 0));
    MapData* const map = MapGetCurrent();
    Coord3f dir;
    MapUpdate(0.1f, kEye, kTarget, kUp, &dir);
    // The environment's defaults ask for the Fresnel term.
    EXPECT_EQ(3u, map->water->m_technique);
    EXPECT_EQ(1u, map->waterReflection);
    ASSERT_NE(nullptr, map->water->reflection);

    const uint32_t flags = map->renderFlags;
    for (const bool outdoors : {false, true}) {
        map->renderFlags = outdoors ? (flags | MAP_RENDER_OUTDOORS) : (flags & ~MAP_RENDER_OUTDOORS);
        grtest::GetDriver().Clear();
        MapRenderReflection(0.0f, 0, nullptr);
        GrDeviceFlush(nullptr);
        const auto targets = grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET);
        EXPECT_EQ(outdoors ? 2u : 0u, targets.size()) << outdoors;
        EXPECT_EQ(0u, map->renderModels.Count());
    }
    map->renderFlags = flags;
}

} // namespace
