// The map in the running program: a frame standing in for the game view
// runs the map's update and render from the map's loading-view camera at
// every drawn step of the frame system, and the real driver draws the
// models on the headless binding. The writer's demo map comes from the
// archive by its file-id path; a damaged file gives the default map.

#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/map/terrain/trnobj.h"
#include "engine/map/water/water.h"
#include "engine/model/model.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "tests/support/testarchive.h"
#include "tests/support/testframe.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/mapgen/mapgensky.h"
#include "tools/mapgen/mapgentile.h"
#include "tools/mapgen/mapgenwater.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"
#include "tools/modelgen/storedform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 200;
constexpr uint32_t HEIGHT = 150;
constexpr uint32_t BACKGROUND = 0xFF405060u;
constexpr float FIELD_OF_VIEW = 0.9f; // radians, vertical
constexpr float STEP_SECONDS = 0.016f;
constexpr uint32_t STEP_MS = 16;
// Steps of STEP_SECONDS past the model clock's fade-in of 0.4 seconds.
constexpr uint32_t FADE_IN_STEPS = 30;

// What the game view does at each drawn step: the model clock advances
// first, the map follows the camera of its loading view, and the device
// draws the map's models under the sun's light. Without the clock a model
// whose textures arrive after its first update would wait for ever to fade
// in.
struct MapViewState {
    HGrLightZone zone = nullptr;
    float time = 0.0f;
    uint32_t drawn = 0;
    // The clocks stand while a test waits for the terrain and the textures:
    // the waves, the clouds and the wind move with the time the map is
    // given, and a wait takes as many steps as the machine needs to load.
    bool clockHeld = false;
    // A camera of the test's own instead of the loading view's.
    bool ownCamera = false;
    Coord3f eye = {};
    Coord3f target = {};
};
MapViewState s_view;

int MapViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId != FRAME_MSG_RENDER)
        return FrameDefProc(hdr, msg, reply);
    Coord3f eye = {};
    Coord3f target = {};
    MapGetParamPoints(&eye, &target);
    if (s_view.ownCamera) {
        eye = s_view.eye;
        target = s_view.target;
    }
    const Coord3f up = {0.0f, 0.0f, -1.0f};
    Coord3f direction = {};
    const float elapsed = s_view.clockHeld ? 0.0f : STEP_SECONDS;
    s_view.time += elapsed;
    ModelFrameUpdate(elapsed);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 40000.0f, (float)WIDTH / (float)HEIGHT,
                           GR_PERSPECTIVE_VERTICAL);
    MapUpdate(elapsed, eye, target, up, &direction);
    // The water's target first, then the frame from the camera; the map
    // gives each model the frustum of the pass that adds it.
    MapRenderReflection(s_view.time, 0, nullptr);
    const float eyePoint[3] = {eye.x, eye.y, eye.z};
    const float targetPoint[3] = {target.x, target.y, target.z};
    const float upVector[3] = {up.x, up.y, up.z};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eyePoint, targetPoint, upVector);
    TArray<HGrModel> models;
    // The environment's fog colour is not there yet: the view clears to its
    // own.
    MapRender(s_view.time, &models, nullptr, nullptr, nullptr);
    const uint32_t color = BACKGROUND;
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH | GR_CLEAR_STENCIL, &color);
    GrModelsSetLightZone(models.Count(), models.Data(), s_view.zone);
    GrDeviceRenderModels(nullptr, models.Count(), models.Data(), 0);
    ++s_view.drawn;
    return 0;
}

std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

void Store(FileId fileId, uint8_t stream, const MapGenBytes& bytes) {
    uint32_t error = 0;
    const HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    FileClose(file);
}

// The demo models the map places (the props and the meadow's bushes, trees
// and grass) with every demo texture, as the data archive holds them.
void StoreTheDemoModels() {
    for (const ModelGenDemo& demo : ModelGenDemos()) {
        const ModelGenModel model = demo.make();
        const ModelGenBloatedFiles files = ModelGenBloatModel(model);
        Store(demo.fileId, 0, ModelGenStoreModel(model));
        Store(demo.fileId, 2, files.bloated);
        Store(demo.fileId, 11, files.collision);
    }
    const std::vector<ModelGenTexture>& textures = ModelGenDemoTextures();
    for (uint32_t texture = 0; texture < textures.size(); ++texture)
        Store(textures[texture].fileId, 0, ModelGenDemoTextureDds(texture));
}

// A camera standing in the demo map's meadow, a little above the ground,
// looking north east across it.
void StandInTheMeadow() {
    float ground = 0.0f;
    float far = 0.0f;
    ASSERT_TRUE(MapQueryAltitude({1800.0f, -2000.0f, 0, 0}, 0.0f, &ground, nullptr));
    ASSERT_TRUE(MapQueryAltitude({3300.0f, -500.0f, 0, 0}, 0.0f, &far, nullptr));
    s_view.ownCamera = true;
    s_view.eye = {1800.0f, -2000.0f, ground - 160.0f};
    s_view.target = {3300.0f, -500.0f, far};
}

class MapViewTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        m_archive = TestOpenFreshDefaultArchive("mapview");
        ASSERT_TRUE(m_archive);
        for (uint32_t i = 0; i < MAPGEN_DEMO_TILES; ++i)
            Store(MAPGEN_DEMO_TILE_FILE_ID + i, 0, MapGenTileFile(MapGenDemoTile(i)));
        for (uint32_t i = 0; i < MAPGEN_WATER_NOISE_LAYERS; ++i)
            Store(MAPGEN_DEMO_WATER_NOISE_FILE_ID + i, 0, MapGenWaterNoiseFile(i));
        Store(MAPGEN_DEMO_WATER_PATTERN_FILE_ID, 0, MapGenWaterPatternFile());
        Store(MAPGEN_DEMO_SKY_FILE_ID, 0, MapGenSkyRampFile());
        Store(MAPGEN_DEMO_SKY_FILE_ID + 1, 0, MapGenSkyCloudFile());
        Store(MAPGEN_DEMO_SKY_FILE_ID + 2, 0, MapGenSkySunFile());
        StoreTheDemoModels();
        // The waves are the process's: a test before this one left them at
        // its own moment.
        WaterResetAnimation();
        s_view = {};
        s_view.zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
        const uint8_t white[3] = {255, 255, 255};
        m_sun = GrLightCreate(s_view.zone, GR_LIGHT_DIRECTIONAL, white, 1.0f);
        const float direction[3] = {-0.7660444f, 0.0f, 0.6427876f};
        GrLightSetDirection(m_sun, direction, false);
        m_view = FrameCreate(0, 0, 0, MapViewProc, 0, nullptr);
        FrameSubscribe(m_view, FRAME_MSG_RENDER);
        frametest::ClientSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        MapUnload();
        FrameTest::TearDown();
        HandleCloseSafe((HHandle)m_sun);
        HandleCloseSafe((HHandle)s_view.zone);
        s_view = {};
        if (m_archive)
            FileCloseArchive(m_archive);
        HandleCloseSafe((HHandle)m_device);
    }

    // Steps until the terrain has built everything around the camera and,
    // with textures, until no texture is loading. The map's and the models'
    // time stand meanwhile, so that a picture shows the same moment of the
    // waves however many steps the loads took.
    static void StepUntilBuilt(bool textures) {
        s_view.clockHeld = true;
        frametest::Step(STEP_MS);
        EXPECT_TRUE(TestWaitUntil(
            [textures] {
                frametest::Step(STEP_MS);
                const MapData* const map = MapGetCurrent();
                return map && map->terrain && !map->terrain->tasks.taskCount &&
                       !(textures && GrTextureGetPendingLoadCount());
            },
            60));
        s_view.clockHeld = false;
    }

    // Steps until the terrain has built everything around the camera and
    // every texture has loaded, then on until the models that waited for
    // their textures have faded in on the model clock; then the frame the
    // device shows.
    TestGoldenImage Show() {
        StepUntilBuilt(true);
        for (uint32_t step = 0; step < FADE_IN_STEPS; ++step)
            frametest::Step(STEP_MS);
        EXPECT_GT(s_view.drawn, 2u);
        return TestGlDeviceCapture(m_device, WIDTH, HEIGHT);
    }

    // The meadow's grass clusters are built as the camera arrives, before the
    // terrain has lit the chunks; a jump away and back builds them again over
    // the light maps.
    TestGoldenImage ShowTheMeadow() {
        ArriveInTheMeadow(true);
        return Show();
    }
    void ArriveInTheMeadow(bool textures) {
        s_view.ownCamera = true;
        s_view.eye = {1800.0f, -2000.0f, -300.0f};
        s_view.target = {3300.0f, -500.0f, 0.0f};
        StepUntilBuilt(textures);
        StandInTheMeadow();
        const Coord3f eye = s_view.eye;
        const Coord3f target = s_view.target;
        s_view.eye = {4000.0f, 4000.0f, -300.0f};
        s_view.target = {5000.0f, 5000.0f, 0.0f};
        frametest::Step(STEP_MS);
        s_view.eye = eye;
        s_view.target = target;
    }

    HGrDevice m_device = nullptr;
    HArchive m_archive = nullptr;
    HGrLight m_sun = nullptr;
    FrameId m_view = 0;
};

// llvmpipe draws the same on every machine; the limits allow for the
// filtering of another build of it.
constexpr TestGoldenLimits LIMITS = {36, 32};

// The loading view looks down onto the map from above: the top row shows
// the environment's sky, blue above all else from edge to edge, the middle
// of the picture the ground.
void ExpectGroundUnderTheSky(const TestGoldenImage& frame) {
    ASSERT_EQ(WIDTH * HEIGHT, frame.pixels.size());
    const auto red = [](uint32_t p) { return p >> 16 & 0xFF; };
    const auto green = [](uint32_t p) { return p >> 8 & 0xFF; };
    const auto blue = [](uint32_t p) { return p & 0xFF; };
    uint32_t sky = 0;
    for (uint32_t x = 0; x < WIDTH; ++x) {
        const uint32_t p = frame.pixels[x];
        sky += blue(p) > red(p) && blue(p) > green(p);
    }
    EXPECT_EQ(WIDTH, sky);
    const uint32_t middle = frame.pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2];
    EXPECT_FALSE(blue(middle) > red(middle) && blue(middle) > green(middle));
}

// The default map lies flat at the water's level: seen from above, the
// water runs beyond its edges to every side of the picture, the ground in
// the middle is not water.
void ExpectGroundInTheWater(const TestGoldenImage& frame) {
    ASSERT_EQ(WIDTH * HEIGHT, frame.pixels.size());
    constexpr uint32_t COLOR = 0xFFFFFF;
    const uint32_t water = frame.pixels[0] & COLOR;
    EXPECT_NE(BACKGROUND & COLOR, water);
    EXPECT_EQ(water, frame.pixels[(HEIGHT - 1) * WIDTH] & COLOR);
    EXPECT_NE(water, frame.pixels[(HEIGHT / 2) * WIDTH + WIDTH / 2] & COLOR);
}

// The stored map is bloated on its first load and written back; the frames
// show its ground from its loading view, with water in the lake. The second
// load reads what the first wrote and shows the same ground, the meadow's
// models, read by the first, standing in it from the first frame.
TEST_F(MapViewTest, TheDemoMapFromTheArchiveIsShownFromItsLoadingView) {
    Store(MAPGEN_DEMO_FILE_ID, 0, MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP));
    for (uint32_t load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        CTestLogCapture log;
        ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
        EXPECT_EQ(load ? 0u : 1u, log.CountLines("failed to load.  Attempting to re-bloat.")) << log.Text();
        EXPECT_EQ(0u, log.CountLines("Creating default map")) << log.Text();
        EXPECT_FALSE(MapIsPathMapEmpty());
        const TestGoldenImage frame = Show();
        ExpectGroundUnderTheSky(frame);
        EXPECT_TRUE(
            TestGoldenMatch(__FILE__, load ? "mapview_demo_reloaded" : "mapview_demo", frame, LIMITS));
        MapUnload();
    }
}

// Grass clusters near the camera fading out further on, bushes and trees
// among them, with the wind calm; then the same with the clusters' fixed
// material, on a device without programs.
TEST_F(MapViewTest, TheDemoMeadowShowsItsGroundCover) {
    Store(MAPGEN_DEMO_FILE_ID, 0, MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP));
    CTestLogCapture log;
    ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
    const TestGoldenImage frame = ShowTheMeadow();
    // The tufts are cluster models: the loader takes them as they are.
    EXPECT_EQ(0u, log.CountLines("GetClusterInfo failed")) << log.Text();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mapview_meadow", frame, LIMITS));
}

TEST_F(MapViewTest, TheDemoMeadowWithTheFixedClusterMaterial) {
    ASSERT_TRUE(GrDeviceDisableCaps(m_device, 0xC08000));
    Store(MAPGEN_DEMO_FILE_ID, 0, MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP));
    ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
    const TestGoldenImage frame = ShowTheMeadow();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mapview_meadow_fixed", frame, LIMITS));
}

// The bushes' and trees' textures (the leaves and the wood) reach the
// archive only after the meadow's models have been made and updated without
// them, as a download would bring them: once they have loaded the models fade
// in on the model clock, and the meadow looks as it does with every file
// there from the start.
TEST_F(MapViewTest, BushesAndTreesWhoseTexturesArriveLateFadeIn) {
    const std::vector<ModelGenTexture>& textures = ModelGenDemoTextures();
    std::vector<uint32_t> late;
    for (uint32_t texture = 0; texture < textures.size(); ++texture) {
        if (!strcmp(textures[texture].name, "wood") || !strcmp(textures[texture].name, "leaves"))
            late.push_back(texture);
    }
    ASSERT_EQ(2u, late.size());
    for (const uint32_t texture : late)
        ASSERT_TRUE(FileDeleteId(m_archive, textures[texture].fileId));
    Store(MAPGEN_DEMO_FILE_ID, 0, MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP));
    ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
    ArriveInTheMeadow(false);
    StepUntilBuilt(false);
    EXPECT_NE(0u, GrTextureGetPendingLoadCount());
    for (const uint32_t texture : late)
        Store(textures[texture].fileId, 0, ModelGenDemoTextureDds(texture));
    const TestGoldenImage frame = Show();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mapview_meadow", frame, LIMITS));
}

// A file that is no map: the default map is shown, and the log says why.
TEST_F(MapViewTest, ADamagedMapFileShowsTheDefaultMap) {
    MapGenBytes damaged = MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP);
    damaged.resize(damaged.size() / 3);
    damaged[0] ^= 0xFF;
    Store(MAPGEN_DEMO_FILE_ID, 0, damaged);
    CTestLogCapture log;
    ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
    EXPECT_EQ(1u, log.CountLines("Creating default map")) << log.Text();
    EXPECT_EQ(1u, log.CountLines("is not a valid riff type")) << log.Text();
    EXPECT_EQ(1u, log.CountLines("Map '0x7a0000' failed to load")) << log.Text();
    const TestGoldenImage frame = Show();
    ExpectGroundInTheWater(frame);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mapview_default", frame, LIMITS));
}

// The visibility debug view over the demo map: the picture of the window's
// blocks in the upper left quarter, and the wire boxes of the blocks around
// the camera in the scene.
TEST_F(MapViewTest, TheVisibilityDebugViewShowsThePictureAndTheBoxes) {
    struct Pref {
        Pref() { MapSetPref(MAP_PREF_VIS_DEBUG, 1); }
        ~Pref() { MapSetPref(MAP_PREF_VIS_DEBUG, 0); }
    } pref;
    Store(MAPGEN_DEMO_FILE_ID, 0, MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP));
    ASSERT_TRUE(MapLoad(IdPath(MAPGEN_DEMO_FILE_ID).c_str(), nullptr, 0));
    const TestGoldenImage frame = Show();
    ASSERT_EQ(WIDTH * HEIGHT, frame.pixels.size());
    // The picture covers the upper left quarter: the view's clearing colour
    // shows there no more.
    uint32_t cleared = 0;
    for (uint32_t y = 0; y < HEIGHT / 2; ++y)
        for (uint32_t x = 0; x < WIDTH / 2; ++x)
            cleared += (frame.pixels[y * WIDTH + x] & 0xFFFFFF) == (BACKGROUND & 0xFFFFFF);
    EXPECT_EQ(0u, cleared);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mapview_visdebug", frame, LIMITS));
}

} // namespace
