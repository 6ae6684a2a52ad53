// The sky on the recording driver, on a device with shader programs and on
// one without: the layer list, the cross-fade's constants and dome colour,
// the placeholder, the sun, the haze, the second dome's size, the dome's
// rings and the rebuild after a fade.

#include "engine/map/sky/envclouds.h"
#include "engine/map/sky/envsky.h"

#include "base/rtl/core/str.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grtexture.h"
#include "engine/map/sky/tests/skytestenv.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs the sky on three kinds of device and checks both its own state and what the recording
// driver received. A test describes rows with Sky, joins them into an environment with Skies and
// loads it; the first Update then creates the domes and materials, and Render, DrawDome and
// Constant read the outcome. The signature links the tests of layers and rebuilding: it is folded
// from the layer keys, and a special dirty value forces the materials to be built again. Tests
// that load several environments in turn destroy each one themselves, since the fixture keeps a
// single pointer.
const float kRect[4] = {0.0f, 0.0f, 12288.0f, 12288.0f};
const std::u16string kNames =
    SkyTestNames({u"ramp.dds", u"clouds.dds", u"second.dds", u"sun.dds", u"ramp2.dds", u"clouds2.dds"});
// These are indices into kNames, so the two lists must keep the same order.
enum : uint16_t { RAMP, CLOUDS, SECOND, SUN, RAMP2, CLOUDS2 };
constexpr uint32_t CAPS_ALL = ENV_SKY_CAPS_SHADERS | ENV_SKY_CAPS_PROGRAM_MATERIALS;

// The global sky (row 1) and three local ones (rows 2 to 4), all about the
// middle of the map.
MapGenEnvironment Skies(const SkyTestRow& global, const std::vector<SkyTestRow>& locals) {
    MapGenEnvironment e = MapGenEnvironmentDefault();
    e.tables[MAPGEN_ENV_SKY].push_back(SkyTestSkyRow(global));
    e.globalRows[MAPGEN_ENV_SKY] = 1;
    for (size_t i = 0; i < locals.size(); ++i) {
        e.tables[MAPGEN_ENV_SKY].push_back(SkyTestSkyRow(locals[i]));
        // The locals share one centre and the radii 100 and 2000, so at a given point they all
        // weigh the same. Each one uses sky row 2 + i.
        e.locals.push_back(SkyTestLocal(6000, 6000, 100, 2000, (uint16_t)(2 + i), 0));
    }
    e.sunAngle = 32;
    return e;
}

// Both sizes are bytes in 256ths: the dome size of 128 means 0.5 and the haze extent of 64 means
// 0.25, the figures that the scale and haze tests build on.
SkyTestRow Sky(uint16_t ramp, uint16_t clouds1 = CLOUDS, uint16_t clouds2 = SKYTEST_NONE) {
    SkyTestRow row;
    row.ramp = ramp;
    row.clouds1 = clouds1;
    row.clouds2 = clouds2;
    row.domeSize = 128;
    row.hazeExtent = 64;
    return row;
}

// The parameter is the device's caps, so every TEST_P below runs once for each of the three
// devices.
class EnvSkyTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        // The caps have to be in place before a sky is loaded and updated, because they decide
        // whether it uses shaders and has a second dome.
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), GR_METRIC_CAPS, (int32_t)GetParam());
    }
    void TearDown() override {
        EnvDestroy(m_env);
        HandleClose((HHandle)m_device);
    }
    // True for two of the three devices: the one with built-in material files runs programs as
    // well.
    bool Shaders() const { return GetParam() & ENV_SKY_CAPS_SHADERS; }

    // Replaces m_env without destroying the old environment, which a test that loads again must do
    // first.
    EnvSky* Load(const MapGenEnvironment& e) {
        m_env = SkyTestLoad(e, kNames, kRect);
        EXPECT_NE(nullptr, m_env);
        return EnvGetSky(m_env);
    }
    // The default point is more than 8000 units from the locals' centre, well beyond their radius
    // of 2000, so only the global sky counts there.
    void Update(float x = 100.0f, float y = 100.0f, float elapsed = 0.0f) {
        EnvUpdate(m_env, nullptr, elapsed, {x, y, 0.0f}, {1.0f, 0.0f, 0.0f});
    }
    std::vector<HGrModel> Render() {
        TArray<HGrModel> list;
        EnvRender(m_env, {0.0f, 0.0f, -100.0f}, &list);
        return std::vector<HGrModel>(list.begin(), list.end());
    }
    // A device-wide constant as the driver reads it.
    std::vector<float> Constant(const char name[]) const {
        // Constants may still be waiting in the device, so they are flushed before the driver is
        // asked for them.
        GrDeviceFlush(m_device);
        const grtest::Driver& driver = grtest::GetDriver();
        uint32_t count = 0;
        const float* values = nullptr;
        driver.callbacks.deviceGetConstants(*driver.contexts.begin(), &count, &values);
        const uint32_t index = GrMaterialConstGetIndex(name);
        // An index past the end is a register that was never set; it reads as zeros, just like one
        // set to zero.
        if (index >= count) // counted in registers of four
            return {0.0f, 0.0f, 0.0f, 0.0f};
        // Each register is four floats, so index 3 is read from values 12 to 15.
        return std::vector<float>(values + 4 * index, values + 4 * index + 4);
    }
    // The first dome as the driver gets it, seen from the origin.
    SkyTestDrawn DrawDome(const EnvSky* sky) const {
        const std::vector<SkyTestDrawn> drawn =
            SkyTestDraw(m_device, {sky->dome[0]}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, -1.0f});
        // An ASSERT would not compile in a function that returns a value, so the empty case is
        // reported here and an empty record returned below.
        EXPECT_FALSE(drawn.empty());
        return drawn.empty() ? SkyTestDrawn{} : drawn[0];
    }
    static uint32_t FirstTexel(uint32_t textureId) {
        // The first texel starts with alpha 0xDE, so a copy that wrote nothing cannot pass for a
        // transparent texture.
        uint32_t texels[16] = {0xDEADBEEFu};
        DdiTextureBlt(textureId, texels, GR_FORMAT_ARGB8888, 16, 0);
        return texels[0];
    }

    HGrDevice m_device = nullptr;
    MapEnvironment* m_env = nullptr;
};

// Program materials, the built-in material files of a device with programs
// but without program materials, and the fixed-function stages.
INSTANTIATE_TEST_SUITE_P(Devices, EnvSkyTest, ::testing::Values(CAPS_ALL, ENV_SKY_CAPS_SHADERS, 0u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::string(info.param == CAPS_ALL ? "Shaders"
                                                : info.param           ? "BuiltInFiles"
                                                                       : "FixedFunction");
                         });

TEST(EnvSkyDome, RingGreysRiseFromTheHorizonToTheTop) {
    const uint8_t kGreys[ENV_SKY_RINGS] = {1, 1, 1, 3, 15, 143, 195, 224, 239, 247, 254};
    for (uint32_t ring = 0; ring < ENV_SKY_RINGS; ++ring)
        EXPECT_EQ(kGreys[ring], EnvSkyRingGrey(ring)) << ring;
}

TEST(EnvSkyLayers, TheTwoHeaviestStayAndShareTheirWeight) {
    struct Case {
        std::vector<EnvSkyLayer> in;
        std::vector<EnvSkyLayer> out;
    };
    // In the second case the layer of 0.2 is dropped and the others are divided by their sum of
    // 0.8: 0.5 / 0.8 = 0.625 and 0.3 / 0.8 = 0.375. The third case only needs sorting, as its two
    // weights already add up to 1.
    const Case kCases[] = {
        {{{-1, 1.0f}}, {{-1, 1.0f}}},
        {{{0, 0.2f}, {1, 0.5f}, {2, 0.3f}}, {{1, 0.625f}, {2, 0.375f}}},
        {{{0, 0.25f}, {-1, 0.75f}}, {{-1, 0.75f}, {0, 0.25f}}},
    };
    for (const Case& c : kCases) {
        TArray<EnvSkyLayer> layers;
        for (const EnvSkyLayer& layer : c.in)
            layers.Add(layer);
        EnvSkyTrimLayers(&layers);
        ASSERT_EQ(c.out.size(), layers.Count());
        for (uint32_t i = 0; i < layers.Count(); ++i) {
            EXPECT_EQ(c.out[i].key, layers[i].key);
            EXPECT_FLOAT_EQ(c.out[i].weight, layers[i].weight);
        }
    }
    // Keys fold low byte last, in 32 bits; no list of real keys folds to
    // the dirty mark.
    TArray<EnvSkyLayer> two;
    two.Add({1, 0.5f});
    two.Add({2, 0.5f});
    // Each step multiplies by 256 and adds the next key: 1 x 256 + 2 = 0x102. The weights take no
    // part.
    EXPECT_EQ(0x102u, EnvSkySignature(two));
    two[1].key = -1;
    // The global's key of -1 is added as a signed number: 1 x 256 - 1 = 0xFF.
    EXPECT_EQ(0xFFu, EnvSkySignature(two));
    two.SetCount(1);
    two[0].key = -1;
    EXPECT_NE(ENV_SKY_SIGNATURE_DIRTY, EnvSkySignature(two));
}

TEST_P(EnvSkyTest, OneLayerSetsNoBlendConstantsOrDomeColour) {
    EnvSky* const sky = Load(Skies(Sky(RAMP), {}));
    Update();
    ASSERT_TRUE(sky->created);
    EXPECT_EQ(Shaders(), sky->m_useShaders);
    // The second dome exists only where programs run; the fixed-function device has one.
    EXPECT_EQ(Shaders(), sky->dome[1] != nullptr);
    ASSERT_EQ(1u, sky->m_selectArray.Count());
    EXPECT_EQ(-1, sky->m_selectArray[0].key);
    const SkyTestDrawn dome = DrawDome(sky);
    EXPECT_EQ(0xFFFFFFFFu, dome.color);
    // This holds on every device, since Constant also returns zeros for a register that nobody
    // set.
    EXPECT_EQ(std::vector<float>(4, 0.0f), Constant("skyBlendWeights0"));
    EXPECT_EQ(std::vector<float>(4, 0.0f), Constant("skyBlendWeights1"));
    // One layer's material: the ramp and its clouds.
    EXPECT_EQ(2u, dome.textures.size());
}

TEST_P(EnvSkyTest, ThreeLayersKeepTheTwoHeaviestCrossFaded) {
    EnvSky* const sky = Load(Skies(Sky(RAMP), {Sky(RAMP2), Sky(RAMP2, CLOUDS2), Sky(RAMP)}));
    Update();
    const float kWeights[3] = {0.2f, 0.5f, 0.3f};
    // The update above has created the sky; now its list is replaced by hand. The next step has to
    // be EnvSkyUpdate and not EnvUpdate, which would fill the list again from the look-at point.
    sky->m_selectArray.Clear();
    for (int32_t key = 0; key < 3; ++key)
        EnvSkyAddLayer(sky, key, kWeights[key]);
    EnvSkyUpdate(sky, 0.0f, m_env, EnvGetApplied(m_env));
    ASSERT_EQ(2u, sky->m_selectArray.Count());
    EXPECT_EQ(1, sky->m_selectArray[0].key);
    EXPECT_FLOAT_EQ(0.625f, sky->m_selectArray[0].weight);
    EXPECT_FLOAT_EQ(0.375f, sky->m_selectArray[1].weight);
    // Keys 1 and 2 in order of weight: 1 x 256 + 2.
    EXPECT_EQ(0x0102u, sky->signature);
    const SkyTestDrawn dome = DrawDome(sky);
    // A ramp and a cloud texture for each of the two layers.
    EXPECT_EQ(4u, dome.textures.size());
    if (Shaders()) {
        EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 0.625f}), Constant("skyBlendWeights0"));
        EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 0.375f}), Constant("skyBlendWeights1"));
        EXPECT_EQ(0xFFFFFFFFu, dome.color);
    } else {
        // 255 - floor(0.625 x 255) in every channel.
        EXPECT_EQ(0x60606060u, dome.color);
    }
}

TEST_P(EnvSkyTest, TheLayerListFollowsTheEnvironmentsAtTheLookAtPoint) {
    EnvSky* const sky = Load(Skies(Sky(RAMP), {Sky(RAMP2)}));
    Update(6000.0f, 6000.0f);
    ASSERT_EQ(1u, sky->m_selectArray.Count());
    EXPECT_EQ(0, sky->m_selectArray[0].key);
    // Halfway out in the squared distance: half the local sky, half the
    // global one, the global first on a tie.
    const float half = std::sqrt((2000.0f * 2000.0f + 100.0f * 100.0f) / 2.0f);
    // Here half is about 1416 units: its square of 2005000 lies midway between 100^2 and 2000^2.
    Update(6000.0f + half, 6000.0f);
    ASSERT_EQ(2u, sky->m_selectArray.Count());
    EXPECT_NEAR(0.5f, sky->m_selectArray[0].weight, 1e-3);
    EXPECT_NEAR(1.0f, sky->m_selectArray[0].weight + sky->m_selectArray[1].weight, 1e-6);
}

TEST_P(EnvSkyTest, ALayerWithoutARampDrawsThePlaceholder) {
    EnvSky* const sky = Load(Skies(Sky(SKYTEST_NONE, SKYTEST_NONE), {}));
    // Checked before the first update, because the placeholder is made by the load.
    ASSERT_NE(nullptr, sky->m_placeHolderTexture);
    Update();
    // The transparent placeholder in the ramp's and the clouds' places.
    const SkyTestDrawn dome = DrawDome(sky);
    ASSERT_EQ(2u, dome.textures.size());
    EXPECT_EQ(0u, FirstTexel(dome.textures[0]) >> 24);
    EXPECT_EQ(0u, FirstTexel(dome.textures[1]) >> 24);
    EXPECT_FALSE(sky->hasSecondClouds);
}

TEST_P(EnvSkyTest, TheRampCacheHoldsTheGlobalAndTheOverridingRamps) {
    EnvSky* const sky = Load(Skies(Sky(RAMP), {Sky(RAMP2), Sky(RAMP)}));
    Update();
    uint32_t count = 0;
    for (const EnvSkyRamp* ramp = sky->ramps.Head(); ramp; ramp = sky->ramps.Next(ramp))
        ++count;
    // Three sky records name only two different ramps, and a shared name is cached once.
    EXPECT_EQ(2u, count);
    // A name already cached is not loaded again.
    EnvSkyCacheTexture(sky, u"ramp2.dds");
    EnvSkyCacheTexture(sky, u"night.dds");
    count = 0;
    for (const EnvSkyRamp* ramp = sky->ramps.Head(); ramp; ramp = sky->ramps.Next(ramp))
        ++count;
    EXPECT_EQ(3u, count);
}

TEST_P(EnvSkyTest, TheSunNeedsATextureAndASize) {
    struct Case {
        uint16_t texture;
        uint8_t size;
        bool sun;
    };
    const Case kCases[] = {{SUN, 64, true}, {SUN, 0, false}, {SKYTEST_NONE, 64, false}};
    for (const Case& c : kCases) {
        SkyTestRow row = Sky(RAMP);
        row.sun = c.texture;
        row.sunSize = c.size;
        EnvSky* const sky = Load(Skies(row, {}));
        Update();
        Update();
        EXPECT_EQ(c.sun, sky->sun != nullptr) << c.texture << " " << (int)c.size;
        const std::vector<HGrModel> models = Render();
        // The sun is the last model in the list, after the domes. The check for an empty list
        // keeps back() from being called on one.
        EXPECT_EQ(c.sun, !models.empty() && models.back() == sky->sun);
        EnvDestroy(m_env);
        // Cleared so that TearDown does not destroy the last pass's environment a second time.
        m_env = nullptr;
    }
}

TEST_P(EnvSkyTest, HazeAndScrollReachTheConstants) {
    SkyTestRow row = Sky(RAMP, CLOUDS, SECOND);
    row.speed1 = 0x8000 + 0x4000; // half a unit a second
    EnvSky* const sky = Load(Skies(row, {}));
    Update();
    Update(100.0f, 100.0f, 2.0f);
    // Half a unit a second for two seconds, over 32, is 0.03125.
    EXPECT_FLOAT_EQ(0.5f * 2.0f / 32.0f, sky->scroll[0]);
    Render();
    // The haze and scroll constants feed the shader programs, so the fixed-function device has
    // nothing more to check.
    if (!Shaders())
        return;
    // Extent 0.25: 1 / 0.25^2.
    EXPECT_EQ((std::vector<float>{16.0f, 0.0f, 0.0f, 0.0f}), Constant("skyHazeScale"));
    // The sky keeps its scroll in radians, while the constant holds turns, hence the division by 2
    // pi.
    EXPECT_FLOAT_EQ(sky->scroll[0] / 6.2831853f, Constant("skyCloudScroll1")[0]);
    EXPECT_FLOAT_EQ(0.25f, Constant("skyCloudScroll2")[0]); // pi / 2 of 2 pi, no speed

    // No extent: a factor far above 1 everywhere above the horizon.
    EnvDestroy(m_env);
    row.hazeExtent = 0;
    Load(Skies(row, {}));
    Update();
    Render();
    EXPECT_EQ(100000000.0f, Constant("skyHazeScale")[0]);
}

TEST_P(EnvSkyTest, TheSecondDomeShrinksWithTheCloudDomeSizeCappedAt095) {
    if (!Shaders())
        GTEST_SKIP() << "one dome without programs";
    struct Case {
        uint8_t size;
        float scale;
    };
    // The size in 256ths is capped at 0.95, and the scale is 0.5 plus half of that: 128 gives 0.5
    // + 0.25 = 0.75, and 255 is cut to 0.95 and gives 0.975.
    for (const Case& c : {Case{255, 0.975f}, Case{128, 0.75f}, Case{0, 0.5f}}) {
        SkyTestRow row = Sky(RAMP, CLOUDS, SECOND);
        row.domeSize = c.size;
        EnvSky* const sky = Load(Skies(row, {}));
        Update();
        Update();
        const std::vector<HGrModel> models = Render();
        ASSERT_EQ(2u, models.size());
        EXPECT_EQ(sky->dome[1], models[1]);
        GrMatrix world, local;
        GrModelGetSubmodelTransform(sky->dome[1], 0, &world, &local);
        // The first matrix element is the scale itself, as the dome is scaled but not turned.
        EXPECT_NEAR(c.scale, world.m[0][0], 1e-6) << (int)c.size;
        EnvDestroy(m_env);
        m_env = nullptr;
    }
}

TEST_P(EnvSkyTest, AFadeAndTheShowsRebuildTheMaterials) {
    MapGenEnvironment e = Skies(Sky(RAMP), {Sky(RAMP2, CLOUDS2)});
    e.tags = {{7, 0, 0}, {9, 0xFFFF, 0}};
    EnvSky* const sky = Load(e);
    Update();
    const uint32_t built = sky->signature;
    // The global layer alone: its key of -1 in 32 unsigned bits.
    EXPECT_EQ(0xFFFFFFFFu, built);
    EnvFade(m_env, 9, 7, 1.0f);
    // The fade changes the settings behind a key but not the key, so the signature would come out
    // the same and the old materials would stay. The dirty mark is what forces the rebuild; the
    // next update puts the real signature back.
    EXPECT_EQ(ENV_SKY_SIGNATURE_DIRTY, sky->signature);
    EXPECT_EQ(ENV_SKY_SIGNATURE_DIRTY, EnvGetClouds(m_env)->signature);
    Update();
    EXPECT_EQ(built, sky->signature);
    // The global record now names the second ramp.
    EXPECT_EQ(std::u16string(u"ramp2.dds"), EnvGetGlobalRecord(m_env).settings.sky.rampTexture);
    // A firework show rebuilds the sky as it starts, with its ramp cached,
    // and as it stops.
    const char16_t* const particles[4] = {u"a.dds", u"b.dds", u"c.dds", u"d.dds"};
    EnvStartFireworks(m_env, particles, u"night.dds", nullptr, 0);
    EXPECT_EQ(ENV_SKY_SIGNATURE_DIRTY, sky->signature);
    // The ramps are stored under the hash of their file name, so a lookup has to hash the same
    // spelling.
    EXPECT_NE(nullptr, sky->ramps.Find(StrHash(u"night.dds")));
    Update();
    EXPECT_EQ(built, sky->signature);
    EnvStopFireworks(m_env);
    EXPECT_EQ(ENV_SKY_SIGNATURE_DIRTY, sky->signature);
    Update();
    // The update before this has cleared the mark left by the stopped show; without it the check
    // below would pass whatever this call did.
    EnvSkyInvalidate(sky);
    EXPECT_EQ(ENV_SKY_SIGNATURE_DIRTY, sky->signature);
}

// Stands outside the fixture because it must see the sky between the load and the first update:
// not yet created, but with its placeholder ready, so that a ramp can be cached already.
TEST(EnvSkyPlaceholder, ItExistsBeforeTheFirstUpdate) {
    grtest::InstallDriver();
    const HGrDevice device = grtest::CreateDevice();
    MapEnvironment* const env = SkyTestLoad(Skies(Sky(RAMP), {}), kNames, kRect);
    EnvSky* const sky = EnvGetSky(env);
    EXPECT_FALSE(sky->created);
    ASSERT_NE(nullptr, sky->m_placeHolderTexture);
    // What a firework show does before any update.
    EnvSkyCacheTexture(sky, u"night.dds");
    EXPECT_NE(nullptr, sky->ramps.Head());
    EnvDestroy(env);
    HandleClose((HHandle)device);
}

} // namespace
