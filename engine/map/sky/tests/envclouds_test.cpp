// The cloud layers on the recording driver: the disc, the fade about a
// layer's height, the masks a terrain gives (shared, limited to five) and
// the models of the two heaviest layers.

#include "engine/map/sky/envclouds.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grtexobj.h"
#include "engine/map/sky/tests/skytestenv.h"
#include "engine/map/terrain/trn.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Tests the cloud layers in two ways: the rim, fade and mask arithmetic as plain functions against
// tables of expected values, and loaded layers through the recording driver. A fixture test
// describes rows with Layer, joins them into an environment with Clouds, loads that over a new
// terrain with Load, then runs Frame, which updates before it renders. Frame's models can go on to
// Draw, which reports the textures and colour that reached the driver. Device, terrain and
// environment are held by the fixture, so a test works on one environment at a time.
const std::u16string kNames = SkyTestNames({u"cloudsA.dds", u"cloudsB.dds"});

// A cell is 96 units wide, so the default 64 cells span 6144 units and the middle, where the tests
// put their locals, is at 3072.
TrnRect TerrainRect(uint32_t cells) {
    return {0.0f, 0.0f, 96.0f * (float)cells, 96.0f * (float)cells};
}

// Cloud rows 1 (global) and 2.. (locals, each about the map's middle).
MapGenEnvironment Clouds(const CloudTestRow& global, const std::vector<CloudTestRow>& locals, float middle) {
    MapGenEnvironment e = MapGenEnvironmentDefault();
    e.tables[MAPGEN_ENV_CLOUDS].push_back(SkyTestCloudRow(global));
    // Row 0 belongs to the default table, so the row just added is row 1.
    e.globalRows[MAPGEN_ENV_CLOUDS] = 1;
    for (size_t i = 0; i < locals.size(); ++i) {
        e.tables[MAPGEN_ENV_CLOUDS].push_back(SkyTestCloudRow(locals[i]));
        // The 100 and 1000 are the inner and outer radius: the local has full weight within 100
        // units of the middle and none beyond 1000.
        e.locals.push_back(SkyTestLocal((int32_t)middle, (int32_t)middle, 100, 1000, 0, (uint16_t)(2 + i)));
    }
    return e;
}

// The band byte counts in 256ths, so 64 means 0.25; the scroll byte of 128 likewise gives a speed
// of 0.5.
CloudTestRow Layer(uint32_t height, uint8_t band, uint16_t texture = 0) {
    CloudTestRow row;
    row.height = height;
    row.maskBand = band;
    row.texture = texture;
    row.scroll = 128;
    return row;
}

class EnvCloudsTest : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        // With no caps the sky takes its fixed-function path and makes no second dome, so these
        // tests need no shader programs.
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), GR_METRIC_CAPS, 0);
    }
    void TearDown() override {
        // The environment was loaded with the terrain, so it goes first; the device that both were
        // made on goes last.
        EnvDestroy(m_env);
        if (m_terrain)
            TrnDestroy(m_terrain);
        HandleClose((HHandle)m_device);
    }
    // Overwrites m_terrain and m_env without releasing them, so a test that loads twice must
    // destroy both in between.
    EnvClouds* Load(const MapGenEnvironment& e, uint32_t cells = 64) {
        m_rect = TerrainRect(cells);
        m_terrain = TrnCreate(m_rect, 0);
        const float rect[4] = {m_rect.x0, m_rect.y0, m_rect.x1, m_rect.y1};
        m_env = SkyTestLoad(e, kNames, rect, m_terrain);
        EXPECT_NE(nullptr, m_env);
        return EnvGetClouds(m_env);
    }
    // The eye is also the point looked at: its x and y decide the locals' weights, its z the fade
    // by height. z falls as height rises, so 1000 units up is z -1000.
    std::vector<HGrModel> Frame(const Coord3f& eye, float elapsed = 0.0f) {
        EnvUpdate(m_env, nullptr, elapsed, eye, {1.0f, 0.0f, 0.0f});
        TArray<HGrModel> list;
        EnvRender(m_env, eye, &list);
        std::vector<HGrModel> models;
        for (HGrModel model : list) {
            if (model != EnvGetSky(m_env)->dome[0] && model != EnvGetSky(m_env)->dome[1])
                models.push_back(model);
        }
        return models;
    }
    // What the driver gets of the layer models, seen from below.
    std::vector<SkyTestDrawn> Draw(const std::vector<HGrModel>& models) const {
        return SkyTestDraw(m_device, models, {200.0f, 200.0f, 0.0f}, {300.0f, 200.0f, -1000.0f});
    }

    HGrDevice m_device = nullptr;
    TrnRect m_rect = {};
    CTerrain* m_terrain = nullptr;
    MapEnvironment* m_env = nullptr;
};

TEST(EnvCloudsDisc, RingAlphasFallToZeroAtTheRim) {
    // The values follow 255 x (1 - (ring / 6)^2), rounded down: ring 3 gives 255 x 0.75 = 191.25,
    // so 191.
    const uint8_t kAlphas[ENV_CLOUD_RINGS] = {255, 247, 226, 191, 141, 77, 0};
    for (uint32_t ring = 0; ring < ENV_CLOUD_RINGS; ++ring)
        EXPECT_EQ(kAlphas[ring], EnvCloudsRingAlpha(ring)) << ring;
}

TEST(EnvCloudsDisc, ALayerFadesInOverFiveHundredUnitsAboveAndBelow) {
    struct Case {
        float eye, height, opacity, weight;
        uint32_t alpha;
    };
    // The fade is the square of distance / 500, held at 1, times opacity, weight and 255, rounded
    // down. At 250 units that is 0.25 x 255 = 63; at 9000 units with weight 0.375 it is 95.
    const Case kCases[] = {
        {1600.0f, 1600.0f, 1.0f, 1.0f, 0},   {2100.0f, 1600.0f, 1.0f, 1.0f, 255},
        {1100.0f, 1600.0f, 1.0f, 1.0f, 255}, {1850.0f, 1600.0f, 1.0f, 1.0f, 63},
        {0.0f, 1600.0f, 0.5f, 0.5f, 63},     {9000.0f, 1600.0f, 1.0f, 0.375f, 95},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.alpha, EnvCloudsLayerAlpha(c.eye, c.height, c.opacity, c.weight))
            << c.eye << " " << c.weight;
}

TEST(EnvCloudsMask, TheGroundHidesTheLayerWithinItsBand) {
    struct Case {
        float ground;
        uint32_t alpha;
    };
    // A layer at 1000 with band 0.25: hidden from 500 below it up.
    const Case kCases[] = {{0.0f, 255}, {500.0f, 255}, {750.0f, 127}, {1000.0f, 0}, {1500.0f, 0}};
    // The alpha falls linearly over the 500 units under the layer: ground at 750 leaves 250 / 500
    // of 255, so 127. Ground lower than the band or above the layer is clamped to 255 or 0.
    for (const Case& c : kCases)
        EXPECT_EQ(c.alpha, EnvCloudsMaskAlpha(c.ground, 1000.0f, 0.25f)) << c.ground;
    // The argument counts vertices, the result texels, a power of two: 257 vertices have 256 cells
    // between them, and 512 vertices still give 256.
    EXPECT_EQ(256u, EnvCloudsMaskSide(257));
    EXPECT_EQ(256u, EnvCloudsMaskSide(512));
    EXPECT_EQ(32u, EnvCloudsMaskSide(33));
}

TEST_F(EnvCloudsTest, ATerrain257VerticesWideGivesA256TexelMask) {
    EnvClouds* const clouds = Load(Clouds(Layer(1000, 64), {}, 0.0f), 256);
    ASSERT_EQ(1u, clouds->maskCount);
    ASSERT_NE(nullptr, clouds->masks[0]);
    // The layer draws its texture and the mask.
    const std::vector<SkyTestDrawn> drawn = Draw(Frame({200.0f, 200.0f, 0.0f}));
    ASSERT_EQ(1u, drawn.size());
    ASSERT_EQ(2u, drawn[0].textures.size());
    DdiDims dims = {};
    uint32_t levels = 0, flags = 0;
    DdiTextureGetDims(drawn[0].textures[1], &dims, &levels, &flags);
    EXPECT_EQ(256u, dims.width);
    EXPECT_EQ(256u, dims.height);
    // Halving 256 down to 1 makes nine levels, so the mask has its full mip chain.
    EXPECT_EQ(9u, levels);
}

TEST_F(EnvCloudsTest, SixHeightsLogTheLimitAndTheSixthIsUnmasked) {
    CTestLogCapture log;
    std::vector<CloudTestRow> locals;
    for (uint32_t i = 0; i < 5; ++i)
        locals.push_back(Layer(1100 + 100 * i, 64, 1));
    // Two records at one height share a mask.
    locals.push_back(Layer(1100, 64, 1));
    // The global's 1000 and the locals' 1100 to 1500 make six heights for five masks. Masks are
    // handed out in that order during the load, so 1500 misses out, and the log capture has to
    // exist before this call.
    EnvClouds* const clouds = Load(Clouds(Layer(1000, 64), locals, 3072.0f));
    EXPECT_EQ(1u, log.CountLines("Maps can have a maximum of 5 cloud alpha textures."));
    EXPECT_EQ(ENV_CLOUD_MASKS, clouds->maskCount);
    const float kKeys[ENV_CLOUD_MASKS] = {1000.0f, 1100.0f, 1200.0f, 1300.0f, 1400.0f};
    for (uint32_t i = 0; i < ENV_CLOUD_MASKS; ++i) {
        EXPECT_EQ(kKeys[i], clouds->keys[i]);
        EXPECT_NE(nullptr, clouds->masks[i]);
    }
}

TEST_F(EnvCloudsTest, TheSixthHeightDrawsWithoutAMask) {
    CTestLogCapture log;
    std::vector<CloudTestRow> locals;
    for (uint32_t i = 0; i < 5; ++i)
        locals.push_back(Layer(1100 + 100 * i, 64, 1));
    MapGenEnvironment e = Clouds(Layer(1000, 64), locals, 3072.0f);
    // Only the sixth height's local stands at the point looked at.
    for (uint32_t i = 0; i < 4; ++i)
        e.locals[i].x = 60;
    // The four locals moved to x = 60 are about 3000 units from the middle, far beyond their outer
    // radius of 1000, so they get no weight there.
    EnvClouds* const clouds = Load(e);
    const std::vector<HGrModel> models = Frame({3072.0f, 3072.0f, 0.0f});
    ASSERT_EQ(1u, clouds->layers.Count());
    // The key is the local's index in the environment's list; masks and models are looked up by
    // the layer's slot instead.
    EXPECT_EQ(4, clouds->layers[0].key);
    EXPECT_FALSE(clouds->usesMask[0]);
    ASSERT_EQ(1u, models.size());
    EXPECT_EQ(clouds->models[0], models[0]);
}

TEST_F(EnvCloudsTest, TheHeaviestLayersAreDrawnFadedByHeightAndWeight) {
    EnvClouds* const clouds = Load(Clouds(Layer(1000, 0, 0), {Layer(4000, 0, 1)}, 3072.0f));
    // Far from the local: the global layer alone, full 1000 units under it.
    std::vector<HGrModel> models = Frame({200.0f, 200.0f, 0.0f});
    ASSERT_EQ(1u, models.size());
    // Opacity byte 255 is 255/256: alpha 254.
    const std::vector<SkyTestDrawn> drawn = Draw(models);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(0xFEFFFFFFu, drawn[0].color);
    GrMatrix world, local;
    GrModelGetSubmodelTransform(models[0], 0, &world, &local);
    EXPECT_EQ(-1000.0f, world.m[2][3]);
    // At the layer's height: nothing drawn.
    EXPECT_TRUE(Frame({200.0f, 200.0f, -1000.0f}).empty());
    // Inside the local's inner circle: its layer alone.
    models = Frame({3072.0f, 3072.0f, 0.0f});
    ASSERT_EQ(1u, models.size());
    EXPECT_EQ(0, clouds->layers[0].key);
    GrModelGetSubmodelTransform(models[0], 0, &world, &local);
    EXPECT_EQ(-4000.0f, world.m[2][3]);
    // Between: both, the heavier first; a zero alpha stops the ones after.
    const float half = std::sqrt((1000.0f * 1000.0f + 100.0f * 100.0f) / 2.0f) + 20.0f;
    // The 20 extra units put the eye about 731 from the middle. Weight falls with the squared
    // distance, which leaves the local about 0.47 and the global about 0.53, so the global layer
    // comes first.
    models = Frame({3072.0f + half, 3072.0f, 0.0f});
    ASSERT_EQ(2u, clouds->layers.Count());
    EXPECT_EQ(2u, models.size());
    // The eye is now at the global layer's own height, where its alpha is zero, so both layers can
    // no longer be drawn.
    EXPECT_TRUE(Frame({3072.0f + half, 3072.0f, -1000.0f}).size() <= 1u);
}

TEST_F(EnvCloudsTest, TheLayersScrollWithTheWind) {
    EnvClouds* const clouds = Load(Clouds(Layer(1000, 0, 0), {}, 0.0f));
    Frame({200.0f, 200.0f, 0.0f}, 0.0f);
    Frame({200.0f, 200.0f, 0.0f}, 10.0f);
    // Speed 0.5 along the base wind (1, 0, 0): 0.5 x 10 x 0.01.
    EXPECT_FLOAT_EQ(0.05f, clouds->scroll[0]);
    EXPECT_FLOAT_EQ(0.0f, clouds->scroll[1]);
    // A layer without a texture has no model.
    EnvDestroy(m_env);
    TrnDestroy(m_terrain);
    m_terrain = nullptr;
    EnvClouds* const bare = Load(Clouds(Layer(1000, 0, SKYTEST_NONE), {}, 0.0f));
    EXPECT_TRUE(Frame({200.0f, 200.0f, 0.0f}).empty());
    EXPECT_EQ(nullptr, bare->models[0]);
}

} // namespace
