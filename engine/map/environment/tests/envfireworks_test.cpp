// The firework show on the recording driver: what it spawns, how its
// particles fade, which particle carries the light, the emitter limit, and
// the night the environment switches to while a show runs.

#include "engine/map/environment/envfireworks.h"

#include "engine/map/environment/envint.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenbytes.h"
#include "tools/mapgen/mapgenenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char16_t* const kTextures[ENV_FW_KINDS] = {u"ring.dds", u"sphere.dds", u"smoke.dds", u"spare.dds"};
constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};
// No timer runs out while a test drives the show by hand.
constexpr float NEVER = 1.0e9f;

struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

struct Drawn {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

class EnvFireworksTest : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        for (const uint32_t t : TRANSFORMS) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 100000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        RandomSeed(0x1234, 0x5678);
    }
    void TearDown() override {
        HandleCloseSafe((HHandle)m_wall);
        HandleCloseSafe((HHandle)m_lit);
        EnvFireworksDestroy(m_show);
        EXPECT_EQ(0u, EnvFireworksGetLiveEmitters());
        for (const uint32_t t : TRANSFORMS)
            GrTransformPop(t, 1);
        HandleClose((HHandle)m_device);
    }

    EnvFireworks* Create(uint32_t kind = 0, const char16_t* sound = nullptr) {
        m_show = EnvFireworksCreate(kTextures, sound, kind);
        return m_show;
    }
    // A show whose emitters the test spawns itself.
    EnvFireworks* CreateStill() {
        Create();
        for (float& timer : m_show->spawnTimers)
            timer = NEVER;
        return m_show;
    }

    // Looking north: right is +x, up is -z.
    void Update(float elapsed) { EnvFireworksUpdate(m_show, elapsed, {0, 0, 0}, {0.0f, 1.0f, 0.0f}); }

    // The show's model drawn once, with a lit wall behind it: the vertices
    // of each kind's set, and the lights handed to the driver for the wall.
    std::map<uint32_t, Drawn> Draw(std::vector<DdiCmdSetLight>* lights = nullptr) {
        TArray<HGrModel> models;
        EnvFireworksRender(m_show, &models);
        EXPECT_EQ(1u, models.Count());
        if (!m_wall) {
            const uint32_t white = 0xFFFFFFFF;
            // A layer taking the vertex colour is lit.
            const HGrTexture texture = GrBuildColorTexture(&white);
            const uint32_t op = GR_TEXOP_LOAD;
            const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
            m_lit = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
            HandleClose((HHandle)texture);
            const float rect[4] = {-5000.0f, -5000.0f, 5000.0f, 5000.0f};
            m_wall = GrBuildQuadModel(rect, 5000.0f, GR_BUILD_UV_UNIT, m_lit);
            GrModelSetTransform(m_wall, 0);
        }
        models.Add(m_wall);
        GrModelsAttachFrustum(models.Count(), models.Data());
        GrModelsAttachCurrentLights(models.Count(), models.Data());
        grtest::GetDriver().Clear();
        GrDeviceRenderModels(m_device, models.Count(), models.Data(), 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::map<uint32_t, Drawn> drawn;
        for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& record : batch.Nested()) {
                if (record.type != DDI_CMD_DRAW_DYNASET)
                    continue;
                const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
                Drawn& set = drawn[entry.index];
                EXPECT_EQ(GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, DdiDynasetGetFvf(entry.setId));
                set.vertices.resize(DdiDynasetGetVertexCount(entry.setId));
                set.indices.resize(DdiDynasetGetIndexCount(entry.setId));
                uint32_t groupFlag = 0;
                DdiDynasetOutputVertices((uint32_t)set.vertices.size(), set.vertices.data(),
                                         DdiDynasetGetFvf(entry.setId), (uint32_t)set.indices.size(),
                                         set.indices.data(), entry.setId, entry.frustumId, nullptr,
                                         &groupFlag, entry.drawFlags);
            }
        }
        if (lights)
            for (const grtest::Record& record : grtest::GetDriver().OfType(DDI_CMD_SET_LIGHT))
                lights->push_back(record.Payload<DdiCmdSetLight>());
        return drawn;
    }

    static uint32_t CountCarriers(const EnvFireworks& show) {
        uint32_t carriers = 0;
        for (const TArray<EnvParticle>& particles : show.particles)
            for (const EnvParticle& p : particles)
                carriers += p.carriesLight;
        return carriers;
    }

    HGrDevice m_device = nullptr;
    EnvFireworks* m_show = nullptr;
    HGrModel m_wall = nullptr;
    HGrMaterial m_lit = nullptr;
};

EnvParticle Particle(float age, float lifetime, float fadeIn, float hold, uint8_t alpha) {
    EnvParticle p = {};
    p.position = {0.0f, 0.0f, 1000.0f};
    p.age = age;
    p.lifetime = lifetime;
    p.startSize = 100.0f;
    p.endSize = 300.0f;
    p.color[0] = 0x10;
    p.color[1] = 0x20;
    p.color[2] = 0x30;
    p.color[3] = alpha;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

TEST_F(EnvFireworksTest, TheFirstUpdateSpawnsOneEmitterOfEachType) {
    Create();
    Update(0.01f);
    // The flash is done at once and leaves its particle, holding the light;
    // both rockets are climbing, too early for a smoke puff.
    EXPECT_EQ(2u, m_show->emitters.Count());
    EXPECT_EQ(2u, EnvFireworksGetLiveEmitters());
    ASSERT_EQ(1u, m_show->particles[ENV_FW_KIND_RING].Count());
    const EnvParticle& flash = m_show->particles[ENV_FW_KIND_RING][0];
    EXPECT_EQ(1u, flash.carriesLight);
    EXPECT_TRUE(m_show->lightInUse);
    EXPECT_FLOAT_EQ(5000.0f, flash.endSize);
    // Over the far half of the horizon, 14036 units out, up to 72 degrees
    // high.
    EXPECT_NEAR(14036.0f, std::hypot(flash.position.x, flash.position.y), 0.1f);
    EXPECT_LE(flash.position.y, 0.0f);
    EXPECT_LT(flash.position.z, -14036.0f * std::sin(3.14159265f / 16.0f) + 0.1f);
    for (uint32_t kind = ENV_FW_KIND_SPHERE; kind < ENV_FW_KINDS; ++kind)
        EXPECT_EQ(0u, m_show->particles[kind].Count());
    // Each timer was set anew, within its row's interval.
    const float longest[ENV_FW_EMITTERS] = {5.0f, 3.0f, 3.0f};
    for (uint32_t type = 0; type < ENV_FW_EMITTERS; ++type) {
        EXPECT_GE(m_show->spawnTimers[type], 0.0f);
        EXPECT_LT(m_show->spawnTimers[type], longest[type]);
    }
}

TEST_F(EnvFireworksTest, RocketsTrailSmokeAndBurstOnce) {
    CreateStill();
    ASSERT_TRUE(EnvFireworksSpawn(m_show, ENV_FW_EMITTER_SPHERE));
    // A quarter second at a time the age reaches the flight time exactly:
    // that update bursts the rocket.
    for (uint32_t step = 0; step < 3; ++step)
        Update(0.25f);
    EXPECT_EQ(1u, m_show->emitters.Count());
    EXPECT_EQ(3u, m_show->particles[ENV_FW_KIND_SMOKE].Count());
    EXPECT_EQ(0u, m_show->particles[ENV_FW_KIND_SPHERE].Count());
    const EnvParticle& puff = m_show->particles[ENV_FW_KIND_SMOKE][0];
    EXPECT_EQ(0x30, puff.color[3]);
    // Puffs from the first quarter of the climb, which starts at the
    // eye's height.
    EXPECT_LT(puff.position.z, 0.0f);
    EXPECT_GT(puff.position.z, -14036.0f * std::sin(0.4f * 3.14159265f) * 0.25f - 1.0f);
    Update(0.25f);
    EXPECT_EQ(0u, m_show->emitters.Count());
    EXPECT_EQ(0u, EnvFireworksGetLiveEmitters());
    const TArray<EnvParticle>& sparks = m_show->particles[ENV_FW_KIND_SPHERE];
    ASSERT_EQ(100u, sparks.Count());
    // One colour of the first table for the whole burst, 2000 units a second
    // outwards; the last spark is the burst's unseen light.
    static const uint32_t kColors[] = {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF,
                                       0xFFEE4500, 0xFFC82900, 0xFFF79E00};
    uint32_t argb;
    memcpy(&argb, sparks[0].color, 4);
    EXPECT_NE(std::end(kColors), std::find(std::begin(kColors), std::end(kColors), argb));
    for (uint32_t i = 0; i + 1 < sparks.Count(); ++i) {
        const Coord3f& v = sparks[i].velocity;
        EXPECT_NEAR(2000.0f, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.5f);
        EXPECT_EQ(0, memcmp(sparks[0].color, sparks[i].color, 4));
        EXPECT_EQ(0u, sparks[i].carriesLight);
    }
    const EnvParticle& last = sparks.Last();
    EXPECT_EQ(1u, last.carriesLight);
    EXPECT_EQ(0.0f, last.startSize);
    EXPECT_EQ(0.0f, last.endSize);
    EXPECT_EQ(0.0f, last.velocity.x * last.velocity.x + last.velocity.y * last.velocity.y);
    Update(0.25f);
    EXPECT_EQ(100u, sparks.Count());
}

TEST_F(EnvFireworksTest, RingSparksFlyInThePlaneAcrossTheirAxis) {
    CreateStill();
    m_show->kind = 1;
    ASSERT_TRUE(EnvFireworksSpawn(m_show, ENV_FW_EMITTER_RING));
    Update(0.5f);
    Update(0.5f);
    const TArray<EnvParticle>& ring = m_show->particles[ENV_FW_KIND_RING];
    // The burst's flash, then 60 sparks.
    ASSERT_EQ(61u, ring.Count());
    const EnvParticle& flash = ring[0];
    EXPECT_EQ(0xFFu, flash.color[3]);
    EXPECT_GE(flash.fadeIn, 0.05f);
    EXPECT_LT(flash.fadeIn, 0.15f);
    EXPECT_GE(flash.endSize, 4000.0f);
    EXPECT_LT(flash.endSize, 7500.0f);
    // The flash's size and the sparks' speed come from one draw.
    const float speed = 1200.0f + 1300.0f * (flash.endSize - 4000.0f) / 3500.0f;
    const Coord3f& a = ring[1].velocity;
    const Coord3f& b = ring[2].velocity;
    const Coord3f axis = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    static const uint32_t kColors[] = {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F,
                                       0xFF298906, 0xFF2CB983, 0xFFA36990};
    uint32_t argb;
    memcpy(&argb, ring[1].color, 4);
    EXPECT_NE(std::end(kColors), std::find(std::begin(kColors), std::end(kColors), argb));
    for (uint32_t i = 1; i + 1 < ring.Count(); ++i) {
        const Coord3f& v = ring[i].velocity;
        EXPECT_NEAR(speed, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f);
        const float across = (v.x * axis.x + v.y * axis.y + v.z * axis.z) /
                             std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z) / speed;
        EXPECT_NEAR(0.0f, across, 1e-3f) << i;
    }
    EXPECT_EQ(1u, ring.Last().carriesLight);
}

struct FadeCase {
    const char* name;
    float age, lifetime, fadeIn, hold;
    uint8_t alpha;
    uint32_t shownAlpha;
    float halfSide; // half the square's side
};

TEST_F(EnvFireworksTest, ParticlesGrowFadeInHoldAndFadeOut) {
    const FadeCase cases[] = {
        {"fade-in 0 starts opaque", 0.0f, 1.0f, 0.0f, 0.5f, 255, 255, 50.0f},
        {"and holds until its hold share", 0.49f, 1.0f, 0.0f, 0.5f, 255, 255, 99.0f},
        // 1 - 0.25 / 0.5 = 0.5 of 255, truncated to 127.
        {"then falls to nothing", 0.75f, 1.0f, 0.0f, 0.5f, 255, 127, 125.0f},
        {"at its end", 1.0f, 1.0f, 0.0f, 0.5f, 255, 0, 150.0f},
        {"fading in", 0.05f, 1.0f, 0.1f, 0.4f, 255, 127, 55.0f},
        // 48 x 127 / 255 in integers.
        {"smoke at half its fade-in", 0.1f, 2.0f, 0.1f, 0.4f, 48, 23, 55.0f},
        {"smoke held", 0.5f, 2.0f, 0.1f, 0.4f, 48, 48, 75.0f},
    };
    CreateStill();
    for (const FadeCase& c : cases)
        EnvFireworksAddParticle(m_show, ENV_FW_KIND_SPARE,
                                Particle(c.age, c.lifetime, c.fadeIn, c.hold, c.alpha), false);
    Update(0.0f);
    const std::map<uint32_t, Drawn> drawn = Draw();
    ASSERT_EQ(1u, drawn.count(ENV_FW_KIND_SPARE));
    const Drawn& set = drawn.at(ENV_FW_KIND_SPARE);
    ASSERT_EQ(4 * std::size(cases), set.vertices.size());
    ASSERT_EQ(6 * std::size(cases), set.indices.size());
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const FadeCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const Vertex* quad = &set.vertices[4 * i];
        EXPECT_EQ(c.shownAlpha << 24 | 0x302010u, quad[0].color);
        // The upper left corner first, the lower right third.
        EXPECT_FLOAT_EQ(-c.halfSide, quad[0].x);
        EXPECT_FLOAT_EQ(1000.0f - c.halfSide, quad[0].z);
        EXPECT_FLOAT_EQ(c.halfSide, quad[2].x);
        EXPECT_FLOAT_EQ(1000.0f + c.halfSide, quad[2].z);
        EXPECT_EQ(0.0f, quad[0].y + quad[2].y);
        EXPECT_EQ(0.0f, quad[0].u + quad[0].v);
        EXPECT_EQ(2.0f, quad[2].u + quad[2].v);
        const uint16_t base = (uint16_t)(4 * i);
        const std::vector<uint16_t> triangles(set.indices.begin() + 6 * i, set.indices.begin() + 6 * i + 6);
        EXPECT_EQ((std::vector<uint16_t>{base, (uint16_t)(base + 1), (uint16_t)(base + 3),
                                         (uint16_t)(base + 3), (uint16_t)(base + 1), (uint16_t)(base + 2)}),
                  triangles);
    }
    // The other kinds have nothing to draw.
    for (uint32_t kind = 0; kind < ENV_FW_KIND_SPARE; ++kind)
        EXPECT_TRUE(!drawn.count(kind) || drawn.at(kind).vertices.empty()) << kind;
}

TEST_F(EnvFireworksTest, OneParticleAtATimeCarriesTheLight) {
    CreateStill();
    EnvParticle carrier = Particle(0.0f, 1.0f, 0.0f, 0.0f, 255);
    carrier.position = {0.0f, 300.0f, 400.0f};
    carrier.color[0] = 0;
    carrier.color[1] = 128;
    carrier.color[2] = 255;
    EnvFireworksAddParticle(m_show, ENV_FW_KIND_RING, carrier, true);
    ASSERT_TRUE(EnvFireworksSpawn(m_show, ENV_FW_EMITTER_RING));
    Update(0.5f);
    // Half its life gone, fading since birth: half the light, from the
    // carrier towards the eye.
    std::vector<DdiCmdSetLight> lights;
    Draw(&lights);
    ASSERT_FALSE(lights.empty());
    const DdiCmdSetLight lit = lights.back();
    EXPECT_FLOAT_EQ(2.0f * 0.5f, lit.color[0]);
    EXPECT_FLOAT_EQ(2.0f * 0.5f * 128.0f / 255.0f, lit.color[1]);
    EXPECT_EQ(0.0f, lit.color[2]);
    EXPECT_FLOAT_EQ(-0.6f, lit.position[1]);
    EXPECT_FLOAT_EQ(-0.8f, lit.position[2]);

    // The ring bursts while the carrier still lives: its last spark is
    // unseen and carries nothing.
    Update(0.5f);
    const TArray<EnvParticle>& ring = m_show->particles[ENV_FW_KIND_RING];
    ASSERT_EQ(1u + 61u, ring.Count());
    EXPECT_EQ(0.0f, ring.Last().endSize);
    EXPECT_EQ(0u, ring.Last().carriesLight);
    EXPECT_EQ(1u, CountCarriers(*m_show));

    // The carrier expires: the light goes black at once, before anything
    // else could take it.
    Update(0.25f);
    EXPECT_FALSE(m_show->lightInUse);
    EXPECT_EQ(0u, CountCarriers(*m_show));
    lights.clear();
    Draw(&lights);
    ASSERT_FALSE(lights.empty());
    for (const float channel : lights.back().color)
        EXPECT_EQ(0.0f, channel);
    // The next burst takes it.
    ASSERT_TRUE(EnvFireworksSpawn(m_show, ENV_FW_EMITTER_FLASH));
    Update(0.0f);
    EXPECT_EQ(1u, CountCarriers(*m_show));
}

TEST_F(EnvFireworksTest, NineteenEmittersAtMost) {
    CreateStill();
    for (uint32_t i = 0; i < ENV_FW_EMITTER_LIMIT; ++i)
        ASSERT_TRUE(EnvFireworksSpawn(m_show, i % 2 ? ENV_FW_EMITTER_RING : ENV_FW_EMITTER_SPHERE));
    EXPECT_EQ(19u, EnvFireworksGetLiveEmitters());
    EXPECT_FALSE(EnvFireworksSpawn(m_show, ENV_FW_EMITTER_FLASH));
    EXPECT_EQ(19u, m_show->emitters.Count());
    EXPECT_EQ(19u, EnvFireworksGetLiveEmitters());
    // The spawn timers meet the same limit.
    for (float& timer : m_show->spawnTimers)
        timer = 0.0f;
    Update(0.01f);
    EXPECT_EQ(19u, m_show->emitters.Count());
    EXPECT_EQ(0u, m_show->particles[ENV_FW_KIND_RING].Count());
    // The count is the process's: a second show finds no room either.
    EnvFireworks* const second = EnvFireworksCreate(kTextures, nullptr, 1);
    EXPECT_FALSE(EnvFireworksSpawn(second, ENV_FW_EMITTER_RING));
    EnvFireworksDestroy(second);
}

TEST_F(EnvFireworksTest, TheSoundPlaysForTheShow) {
    Create(0, u"fireworks.mp3");
    EXPECT_NE(nullptr, m_show->sound);
    EnvFireworksDestroy(m_show);
    m_show = Create(1);
    EXPECT_EQ(nullptr, m_show->sound);
}

// The environment's side: night while the show runs, the global record
// back afterwards.
class EnvShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
    }
    void TearDown() override {
        EnvDestroy(m_env);
        HandleClose((HHandle)m_device);
        EXPECT_EQ(0u, EnvStringCount());
        EXPECT_EQ(0u, EnvFireworksGetLiveEmitters());
    }

    // A global record with both cloud textures and a sun.
    void Load() {
        MapGenEnvironment e = MapGenEnvironmentDefault();
        MapGenBytes sky(MapGenEnvRowBytes(MAPGEN_ENV_SKY, e.minorVersion), 0);
        // No ramp, the cloud textures names 0 and 1, the sun name 2, sun
        // size and haze a half.
        sky[1] = sky[2] = 0xFF;
        sky[3] = 0;
        sky[5] = 1;
        sky[7] = 2;
        sky[9] = sky[14] = 128;
        e.tables[MAPGEN_ENV_SKY][0] = sky;
        const MapGenBytes block = MapGenEnvironmentBlock(e);
        m_env = EnvLoad(kRect, (uint32_t)block.size(), block.data(), u"cloud1.dds\0cloud2.dds\0sun.dds\0",
                        nullptr, nullptr);
        ASSERT_NE(nullptr, m_env);
    }

    void Start(uint32_t kind) { EnvStartFireworks(m_env, kTextures, u"nightramp.dds", nullptr, kind); }

    static constexpr float kRect[4] = {0.0f, 0.0f, 12288.0f, 12288.0f};
    HGrDevice m_device = nullptr;
    MapEnvironment* m_env = nullptr;
};

// What the night changes, compared field by field (a struct's padding is
// no part of it).
void ExpectSameNightGroups(const EnvSettings& a, const EnvSettings& b) {
    EXPECT_EQ(a.postProcess.bloom, b.postProcess.bloom);
    EXPECT_EQ(0, memcmp(a.fog.color, b.fog.color, 3));
    EXPECT_EQ(0, memcmp(a.light.backColor, b.light.backColor, 3));
    EXPECT_EQ(a.light.backIntensity, b.light.backIntensity);
    EXPECT_EQ(0, memcmp(a.light.lightColor, b.light.lightColor, 3));
    EXPECT_EQ(a.light.lightIntensity, b.light.lightIntensity);
    EXPECT_EQ(a.sky.sunSize, b.sky.sunSize);
    EXPECT_EQ(a.sky.hazeExtent, b.sky.hazeExtent);
    EXPECT_EQ(a.sky.cloudTexture1, b.sky.cloudTexture1);
    EXPECT_EQ(a.sky.cloudTexture2, b.sky.cloudTexture2);
    EXPECT_EQ(a.sky.sunTexture, b.sky.sunTexture);
    EXPECT_EQ(a.sky.rampTexture, b.sky.rampTexture);
}

TEST_F(EnvShowTest, StartingTwiceKeepsTheFirstShowAndStoppingRestores) {
    ASSERT_NO_FATAL_FAILURE(Load());
    const EnvSettings before = EnvGetGlobalRecord(m_env).settings;
    ASSERT_NE(nullptr, before.sky.cloudTexture1);
    const char16_t* const cloud1 = before.sky.cloudTexture1;
    EXPECT_EQ(1u, EnvStringRefs(cloud1));

    Start(0);
    ASSERT_TRUE(EnvHasFireworks(m_env));
    const EnvSettings& night = EnvGetGlobalRecord(m_env).settings;
    EXPECT_EQ(0.6f, night.postProcess.bloom);
    EXPECT_EQ(0, night.fog.color[0] | night.fog.color[1] | night.fog.color[2]);
    EXPECT_EQ((std::vector<uint8_t>{118, 116, 105}),
              std::vector<uint8_t>(night.light.backColor, night.light.backColor + 3));
    EXPECT_EQ(0.2f, night.light.backIntensity);
    EXPECT_EQ((std::vector<uint8_t>{255, 127, 118}),
              std::vector<uint8_t>(night.light.lightColor, night.light.lightColor + 3));
    uint32_t bits;
    memcpy(&bits, &night.light.lightIntensity, 4);
    EXPECT_EQ(0x3F65666Bu, bits);
    EXPECT_EQ(0.0f, night.sky.sunSize);
    EXPECT_EQ(1.0f, night.sky.hazeExtent);
    EXPECT_EQ(nullptr, night.sky.cloudTexture1);
    EXPECT_EQ(nullptr, night.sky.cloudTexture2);
    // The saved copy holds the clouds now.
    EXPECT_EQ(1u, EnvStringRefs(cloud1));
    EXPECT_EQ(before.sky.sunTexture, night.sky.sunTexture);
    // The night reaches the device with the next update.
    EnvUpdate(m_env, nullptr, 0.02f, {100.0f, 100.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(0.6f, EnvGetApplied(m_env).postProcess.bloom);

    // A second start keeps the first show and its saved settings.
    EnvFireworks* const first = m_env->fireworks;
    Start(1);
    EXPECT_EQ(first, m_env->fireworks);
    EXPECT_EQ(0u, m_env->fireworks->kind);

    // The show's model comes last, after the sky's.
    TArray<HGrModel> models;
    EnvRender(m_env, {0, 0, 0}, &models);
    const uint32_t withShow = models.Count();
    ASSERT_LE(1u, withShow);

    EnvStopFireworks(m_env);
    EXPECT_FALSE(EnvHasFireworks(m_env));
    const EnvSettings& after = EnvGetGlobalRecord(m_env).settings;
    ExpectSameNightGroups(before, after);
    EXPECT_EQ(1u, EnvStringRefs(cloud1));
    models.Clear();
    EnvRender(m_env, {0, 0, 0}, &models);
    EXPECT_EQ(withShow - 1, models.Count());
    // Stopping without a show changes nothing.
    EnvStopFireworks(m_env);
    ExpectSameNightGroups(before, EnvGetGlobalRecord(m_env).settings);
}

TEST_F(EnvShowTest, DestroyingTheEnvironmentEndsTheShow) {
    ASSERT_NO_FATAL_FAILURE(Load());
    Start(1);
    ASSERT_TRUE(EnvFireworksSpawn(m_env->fireworks, ENV_FW_EMITTER_RING));
    EnvUpdate(m_env, nullptr, 0.02f, {100.0f, 100.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_LT(0u, EnvFireworksGetLiveEmitters());
    // TearDown finds no emitter and no string left.
}

} // namespace
