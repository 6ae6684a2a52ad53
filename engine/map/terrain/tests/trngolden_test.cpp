// The demo map's terrain on the real driver: its chunks built around a near
// and a far camera, lit and textured in each display mode and through the
// built-in materials, and with the sun's shadows and shiny ground under a
// cube map, held to golden images.

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/prop.h"
#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/map/mapdata.h"
#include "tests/support/testarchive.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgencube.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/mapgen/mapgentile.h"

#include <gtest/gtest.h>

namespace {

constexpr float FIELD_OF_VIEW = 0.9f; // radians, vertical
constexpr uint32_t BACKGROUND = 0xFF304050u;
constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
// The capability bit of program materials, which the settings set, and
// those the shine passes need.
constexpr uint32_t CAPS_PROGRAM_MATERIALS = 0x200;
constexpr uint32_t CAPS_SHINE = 0x808000;

struct Camera {
    float eye[3];
    float target[3];
};

// Up is -z on the map. The near camera stands over the middle of the map,
// close enough for the chunks under it to take the tile atlas; the far one
// is the map's loading view, from which every chunk shows its low-detail
// texture.
constexpr Camera NEAR_CAMERA = {{-1800.0f, -1800.0f, -1400.0f}, {0.0f, 0.0f, -300.0f}};
constexpr Camera FAR_CAMERA = {{-5000.0f, -5000.0f, -2500.0f}, {0.0f, 0.0f, -300.0f}};

class TrnGoldenTest : public CTestGlDeviceTest {
protected:
    TrnGoldenTest() : CTestGlDeviceTest(WIDTH, HEIGHT) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
        m_archive = TestOpenFreshDefaultArchive("trngolden");
        ASSERT_NE(nullptr, m_archive);
        for (uint32_t i = 0; i < MAPGEN_DEMO_TILES; ++i) {
            const MapGenBytes tile = MapGenTileFile(MapGenDemoTile(i));
            const HFile file = FileOpenId(MAPGEN_DEMO_TILE_FILE_ID + i, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(nullptr, file);
            FileWrite(file, tile.data(), (uint32_t)tile.size());
            FileClose(file);
        }
        ASSERT_NO_FATAL_FAILURE(Load(MapGenDemoMap()));
        // The program materials, which the game's settings turn on.
        UseProgramMaterials(true);
        // The sun as the environment lights the world: the multi-pass
        // material takes its light from the vertex stage.
        m_zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        const uint8_t white[3] = {255, 255, 255};
        const HGrLight light = Keep(GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
        const float direction[3] = {-0.7660444f, 0.0f, 0.6427876f};
        GrLightSetDirection(light, direction, false);
    }
    void TearDown() override {
        PropSet(PROP_SLOT_MAP, nullptr);
        if (m_map)
            MapDataDestroy(m_map);
        PopTransforms();
        CTestGlDeviceTest::TearDown();
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // The map of the description, the current one for its cube maps.
    void Load(const MapGenMap& description) {
        if (m_map)
            MapDataDestroy(m_map);
        const MapGenBytes file = MapGenMapFile(description, MAPGEN_STAGE_BLOAT);
        m_map = MapDataLoad(MAP_TYPE_CLIENT, u"demo", (uint32_t)file.size(), file.data(), nullptr);
        ASSERT_NE(nullptr, m_map);
        ASSERT_NE(nullptr, m_map->terrain);
        PropSet(PROP_SLOT_MAP, m_map);
        m_terrain = m_map->terrain;
        // The light until the environment sets its own.
        const float sun[3] = {0.7660444f, 0.0f, 0.6427876f};
        TrnSetLighting(m_terrain, 0xFFFFFFFF, 0.7f, 0xFFFFFFFF, 0.55f, sun);
    }

    void UseProgramMaterials(bool on) {
        const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        const uint32_t next = on ? caps | CAPS_PROGRAM_MATERIALS : caps & ~CAPS_PROGRAM_MATERIALS;
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), GR_METRIC_CAPS, (int32_t)next);
    }

    // Frames at the camera until the terrain has nothing left to do, then
    // one picture of its chunks.
    TestGoldenImage Draw(const Camera& camera) {
        for (uint32_t frame = 0; frame < 2000; ++frame) {
            TrnUpdate(m_terrain, camera.eye, camera.target, 1);
            if (!m_terrain->tasks.taskCount)
                break;
        }
        EXPECT_EQ(0u, m_terrain->tasks.taskCount);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 40000.0f, (float)WIDTH / (float)HEIGHT,
                               GR_PERSPECTIVE_VERTICAL);
        const float up[3] = {0.0f, 0.0f, -1.0f};
        GrTransformLookAt(GR_TRANSFORM_VIEW, camera.eye, camera.target, up);
        TArray<HGrModel> models;
        TrnRender(m_terrain, 0, &models);
        EXPECT_GT(models.Count(), 0u);
        for (HGrModel model : models)
            GrModelAttachFrustum(model);
        GrModelsSetLightZone(models.Count(), models.Data(), m_zone);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
        GrDeviceRenderModels(m_device, models.Count(), models.Data(), 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        const TestGoldenImage image = CaptureFrame();
        GrDeviceEndFrame(m_device);
        return image;
    }

    HArchive m_archive = nullptr;
    HGrLightZone m_zone = nullptr;
    MapData* m_map = nullptr;
    CTerrain* m_terrain = nullptr;
};

// llvmpipe draws the same on every machine; the limits allow for the
// filtering of another build of it.
constexpr TestGoldenLimits LIMITS = {38, 24};

// This driver draws materials of passes and material files, not program
// materials made at run time: the one the terrain tries first is refused
// once, and the multi-pass material lights the ground from then on.
TEST_F(TrnGoldenTest, NearChunksShowTheLitAtlas) {
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "terrain_near", Draw(NEAR_CAMERA), LIMITS));
    EXPECT_EQ(0, m_terrain->texState.programState[TRN_PROGRAM_PLAIN]);
    EXPECT_EQ(2, m_terrain->texState.multiPassState);
}

TEST_F(TrnGoldenTest, FarChunksShowTheirLowDetailTextures) {
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "terrain_far", Draw(FAR_CAMERA), LIMITS));
}

TEST_F(TrnGoldenTest, DisplayModes) {
    const uint32_t red = 0x80FF2020;
    const HGrTexture overlay = Keep(GrBuildColorTexture(&red));
    TrnSetOverlayTexture(m_terrain, overlay);
    const struct {
        int32_t mode;
        const char* name;
    } kCases[] = {{1, "terrain_mode1_overlay"}, {3, "terrain_mode3_unlit"}, {4, "terrain_mode4_grey"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TrnSetDisplayMode(m_terrain, c.mode);
        EXPECT_TRUE(TestGoldenMatch(__FILE__, c.name, Draw(NEAR_CAMERA), LIMITS));
    }
}

// Without program materials the built-in material files light the ground.
TEST_F(TrnGoldenTest, FallbacksLightTheGroundWithoutProgramMaterials) {
    UseProgramMaterials(false);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "terrain_builtin", Draw(NEAR_CAMERA), LIMITS));
}

// The sun's shadows darken the lee of the hills; the low ground shines with
// the cube map's sky. This driver refuses the shine programs as it does the
// plain one, so with program materials the shiny chunks show plain ground;
// the built-in files draw the shine, the richer pass at high texture
// quality.
TEST_F(TrnGoldenTest, ShadowsAndShinyGround) {
    ASSERT_EQ(CAPS_SHINE, GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & CAPS_SHINE);
    ASSERT_NO_FATAL_FAILURE(Load(TestMapShinyDemo(300.0f)));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "terrain_shadows", Draw(NEAR_CAMERA), LIMITS));
    EXPECT_EQ(0, m_terrain->texState.programState[TRN_PROGRAM_SHINY_SIMPLE]);

    UseProgramMaterials(false);
    // The preference in force, to leave as it was.
    const int32_t quality = m_terrain->texState.texQuality;
    ASSERT_GE(quality, 0);
    const struct {
        int32_t quality;
        const char* name;
    } kCases[] = {{1, "terrain_shiny_simple"}, {3, "terrain_shiny_rich"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TrnSetPref(TRN_PREF_TEX_QUALITY, c.quality);
        TrnApplyPrefs(m_terrain);
        EXPECT_TRUE(TestGoldenMatch(__FILE__, c.name, Draw(NEAR_CAMERA), LIMITS));
    }
    TrnSetPref(TRN_PREF_TEX_QUALITY, quality);
}

// The shine weight over height, read off the screen: flat white ground at
// height z under a cube map of pure blue, dimly lit so that nothing
// saturates, gains blue over red by the shine alone. At the datum a
// positive shiny height gives the full strength; at minus the shiny height
// the weight is half the strength (t = 0.5 in the smooth step). The cube
// is one colour all round, so the richer pass (texture quality 3), whose
// normals bend the lookup, shows the same weights as the simpler one.
TEST_F(TrnGoldenTest, TheShineWeightFollowsTheHeight) {
    constexpr float SHINY_HEIGHT = 1000.0f;
    constexpr float STRENGTH = 0.5f;
    UseProgramMaterials(false);
    const int32_t quality = m_terrain->texState.texQuality;
    ASSERT_GE(quality, 0);
    const struct {
        int32_t quality;
        int32_t z;
        float weight;
    } kCases[] = {{1, 0, STRENGTH},
                  {1, -(int32_t)SHINY_HEIGHT, STRENGTH / 2.0f},
                  {1, -2000, 0.0f},
                  {3, 0, STRENGTH},
                  {3, -(int32_t)SHINY_HEIGHT, STRENGTH / 2.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " z " << c.z);
        TrnSetPref(TRN_PREF_TEX_QUALITY, c.quality);
        MapGenMap map = {};
        map.params.rect[0] = map.params.rect[1] = -3072.0f;
        map.params.rect[2] = map.params.rect[3] = 3072.0f;
        map.terrain = MapGenTerrainFlat(64, 64);
        for (int32_t& height : map.terrain.heights)
            height = c.z;
        map.terrain.tileTypes = {0};
        map.terrain.tileFlags = {0};
        map.terrain.shiny = true;
        const float shiny[4] = {1.0f, SHINY_HEIGHT, 768.0f, STRENGTH};
        for (int i = 0; i < 4; ++i)
            map.terrain.shinyParams[i] = shiny[i];
        map.withCubeMaps = true;
        map.cubeMaps = {{0.0f, 0.0f, 0.0f, 0, MapGenCubeDds({0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F})}};
        ASSERT_NO_FATAL_FAILURE(Load(map));
        TrnApplyPrefs(m_terrain);
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        TrnSetLighting(m_terrain, 0xFFFFFFFF, 0.2f, 0xFFFFFFFF, 0.1f, sun);
        const float zf = (float)c.z;
        const Camera camera = {{-2000.0f, 0.0f, zf - 2000.0f}, {0.0f, 0.0f, zf}};
        const TestGoldenImage image = Draw(camera);
        const uint32_t pixel = image.pixels[(size_t)image.height / 2 * image.width + image.width / 2];
        const int32_t blue = (int32_t)(pixel & 0xFF);
        const int32_t red = (int32_t)(pixel >> 16 & 0xFF);
        EXPECT_LT(blue, 250) << std::hex << pixel;
        EXPECT_NEAR(c.weight * 255.0f, (float)(blue - red), 10.0f) << std::hex << pixel;
    }
    TrnSetPref(TRN_PREF_TEX_QUALITY, quality);
}

} // namespace
