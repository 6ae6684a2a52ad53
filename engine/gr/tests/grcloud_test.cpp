// Particle clouds: creation checks, emission, motion, obstacles, ramps,
// flipbooks and the vertices the driver reads, on the recording driver;
// what they look like on the real one, held to golden images.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grcloudint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/tests/grscenetest.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"

#include "base/rtl/core/math.h"
#include "base/rtl/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
constexpr float PI = 3.14159265f;
const float ZERO3[3] = {0, 0, 0};
const float ZERO2[2] = {0, 0};

struct CloudParams {
    float scale = 1;
    float force[3] = {0, 0, 0};
    float acceleration[3] = {0, 0, 0};
    float drag = 0;
    float lifetime[2] = {10, 10};
    uint32_t flags = GR_CLOUD_QUAD_GEOMETRY;
};

struct EmitterParams {
    uint32_t shape = GR_CLOUD_EMITTER_SPHERE;
    float period = 0.1f;
    float radius[2] = {0, 0};
    float velocity[3] = {0, 0, 0};
    float inherit[2] = {0, 0};
    float radial[2] = {0, 0};
    float random[2] = {0, 0};
    float mass[2] = {1, 1};
};

HGrCloud Create(const CloudParams& params) {
    return GrCloudCreate(0, params.scale, params.force, params.acceleration, params.drag, params.lifetime, 0,
                         nullptr, params.flags);
}

uint32_t AddEmitter(HGrCloud cloud, const EmitterParams& e) {
    return GrCloudAddEmitter(cloud, e.shape, e.period, e.radius, e.velocity, e.inherit, e.radial, e.random,
                             e.mass);
}

GrCloudParticle Particle(float z, float vz, float lifetime = 10) {
    GrCloudParticle particle = {};
    particle.position[2] = z;
    particle.velocity[2] = vz;
    particle.inverseMass = 1;
    particle.lifetime = lifetime;
    return particle;
}

class GrCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        RandomRandSeed(1);
    }
    void TearDown() override {
        for (HGrCloud cloud : m_clouds)
            HandleCloseSafe((HHandle)cloud);
        HandleCloseSafe((HHandle)m_device);
    }
    HGrCloud Make(const CloudParams& params = CloudParams()) {
        const HGrCloud cloud = Create(params);
        EXPECT_TRUE(cloud);
        m_clouds.push_back(cloud);
        return cloud;
    }
    bool Update(HGrCloud cloud, float dt, uint32_t emitters = 1) {
        const int enabled[4] = {1, 1, 1, 1};
        return GrCloudUpdate(cloud, dt, ZERO3, emitters, enabled);
    }
    // The vertices (and indices) the driver would read, drawn from the
    // world matrix and a view of identity rotation.
    std::vector<CloudVertex> Output(HGrCloud cloud, uint32_t drawFlags,
                                    std::vector<uint16_t>* indices = nullptr,
                                    const GrMatrix* world = nullptr) {
        CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
        std::vector<CloudVertex> vertices(ptr->GetVertexCount());
        std::vector<uint16_t> local(ptr->GetIndexCount());
        GrMatrix view;
        GrMatrixIdentity(&view);
        uint32_t groupFlag = 0;
        ptr->OutputVertices((uint32_t)vertices.size(), vertices.data(), CloudVertex::Fvf,
                            (uint32_t)local.size(), local.data(), world, view, &groupFlag, drawFlags);
        EXPECT_EQ(1u, groupFlag);
        if (indices)
            *indices = local;
        return vertices;
    }

    HGrDevice m_device = nullptr;
    std::vector<HGrCloud> m_clouds;
};

} // namespace

// What model files may hold is refused with a log line, never by ending
// the program.
TEST_F(GrCloudTest, CreationRefusesWhatNoCloudCanBe) {
    CTestLogCapture log;
    struct Case {
        const char* title;
        float lifetime[2];
        float probability;
    };
    static const Case kCases[] = {
        {"lifetime min 0", {0, 1}, 0},
        {"lifetime backwards", {2, 1}, 0},
        {"lifetime not a number", {NAN_VALUE, 1}, 0},
        {"rebirth without a cloud", {1, 2}, 0.5f},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(nullptr, GrCloudCreate(0, 1, ZERO3, ZERO3, 0, c.lifetime, c.probability, nullptr, 0))
            << c.title;
        const auto lines = log.TakeLines();
        ASSERT_EQ(1u, lines.size()) << c.title;
        EXPECT_EQ(2, lines[0].first) << c.title;
    }

    const HGrCloud cloud = Make();
    struct EmitterCase {
        const char* title;
        uint32_t shape;
        float period;
        float mass[2];
        float radius[2];
    };
    static const EmitterCase kEmitters[] = {
        {"period 0", 0, 0, {1, 1}, {0, 0}},
        {"period not a number", 0, NAN_VALUE, {1, 1}, {0, 0}},
        {"mass min 0", 0, 0.1f, {0, 1}, {0, 0}},
        {"unknown shape", 5, 0.1f, {1, 1}, {0, 0}},
        {"radius backwards", 0, 0.1f, {1, 1}, {2, 1}},
        {"radius infinite", 0, 0.1f, {1, 1}, {0, std::numeric_limits<float>::infinity()}},
    };
    for (const EmitterCase& c : kEmitters) {
        EXPECT_EQ(GR_CLOUD_NO_EMITTER,
                  GrCloudAddEmitter(cloud, c.shape, c.period, c.radius, ZERO3, ZERO2, ZERO2, ZERO2, c.mass))
            << c.title;
        EXPECT_EQ(0u, IGrCloudFromHandle(cloud)->m_emitters.Count()) << c.title;
        EXPECT_EQ(1u, log.TakeLines().size()) << c.title;
    }
    EXPECT_EQ(0u, AddEmitter(cloud, EmitterParams()));
    EXPECT_EQ(1u, AddEmitter(cloud, EmitterParams()));
    EXPECT_TRUE(log.TakeLines().empty());

    // A rebirth cloud is held for as long as the cloud lives.
    CloudParams params;
    const HGrCloud reborn = GrCloudCreate(0, 1, ZERO3, ZERO3, 0, params.lifetime, 0.5f, cloud, 0);
    ASSERT_TRUE(reborn);
    EXPECT_EQ(16384u, IGrCloudFromHandle(reborn)->m_rebirthThreshold);
    EXPECT_EQ(2u, IGrCloudFromHandle(cloud)->GetRefCount());
    HandleClose((HHandle)reborn);
    EXPECT_EQ(1u, IGrCloudFromHandle(cloud)->GetRefCount());
}

// Three particles from one run of period 0.1 over 0.25 s, born 0.25, 0.15
// and 0.05 s before the step's end and moved that long, the first from the
// emitter's previous position.
TEST_F(GrCloudTest, AnEmitterSpreadsItsParticlesOverTheStep) {
    const HGrCloud cloud = Make();
    EmitterParams e;
    e.velocity[0] = 1;
    AddEmitter(cloud, e);
    // dt 0 counts and returns, and moves nothing.
    EXPECT_FALSE(Update(cloud, 0));
    EXPECT_TRUE(Update(cloud, 0.25f));
    const CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    ASSERT_EQ(3u, ptr->m_particleArray.Count());
    const float ages[3] = {0.25f, 0.15f, 0.05f};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(ages[i], ptr->m_particleArray[i].age, 1e-6f) << i;
        EXPECT_NEAR(ages[i], ptr->m_particleArray[i].position[0], 1e-6f) << i;
    }
    EXPECT_NEAR(0.05f, ptr->m_emitters[0].accumulator, 1e-6f);

    const GrBound bound = ptr->m_bound;
    const std::vector<GrCloudParticle> before(ptr->m_particleArray.begin(), ptr->m_particleArray.end());
    EXPECT_TRUE(Update(cloud, 0));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(0, memcmp(&before[i], &ptr->m_particleArray[i], sizeof(GrCloudParticle))) << i;
    EXPECT_EQ(0, memcmp(&bound, &ptr->m_bound, sizeof(bound)));
    // The box holds every particle, and where the first one was born,
    // widened by 1.5 x the scale.
    EXPECT_NEAR(0.125f, bound.m_center[0], 1e-6f);
    EXPECT_NEAR(0.125f + 1.5f, bound.m_boxExtent[0], 1e-6f);
    // Every update counts the cloud's particles for the frame.
    const uint32_t counted = GrPerfGetCounter(GR_COUNTER_PARTICLES, GR_PERIOD_CURRENT);
    Update(cloud, 0.01f, 0);
    EXPECT_EQ(counted + 3, GrPerfGetCounter(GR_COUNTER_PARTICLES, GR_PERIOD_CURRENT));
}

// An emitter that moved over the step lays its particles along a cubic
// from where it was to where it is, starting with the speed it had and
// ending with the speed of the move, and gives them the path's velocity.
// Placing it after the first update leaves its previous position alone.
TEST_F(GrCloudTest, AMovingEmitterLaysParticlesAlongItsPath) {
    const HGrCloud cloud = Make();
    EmitterParams e;
    e.period = 0.25f;
    e.inherit[0] = e.inherit[1] = 1;
    AddEmitter(cloud, e);
    GrCloudSetEmitterTransform(cloud, 0);
    Update(cloud, 0.25f);
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    ASSERT_EQ(2u, ptr->m_particleArray.Count());

    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float to[3] = {1, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, to);
    GrCloudSetEmitterTransform(cloud, 0);
    GrCloudSetEmitterTransform(cloud, 5); // no such emitter: nothing happens
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(0.0f, ptr->m_emitters[0].previousPosition[0]);
    Update(cloud, 1);
    ASSERT_EQ(6u, ptr->m_particleArray.Count());
    // From 0 at rest to 1 at speed 1: x(s) = 2 s^2 - s^3, x'(s) = 4 s - 3 s^2,
    // and each particle flies on for the rest of the step.
    for (uint32_t i = 0; i < 4; ++i) {
        const float s = 0.25f * (float)(i + 1);
        const float speed = 4 * s - 3 * s * s;
        const GrCloudParticle& particle = ptr->m_particleArray[2 + i];
        EXPECT_NEAR(speed, particle.velocity[0], 1e-5f) << s;
        EXPECT_NEAR(2 * s * s - s * s * s + speed * (1 - s), particle.position[0], 1e-5f) << s;
    }
    EXPECT_EQ(1.0f, ptr->m_emitters[0].previousPosition[0]);
    EXPECT_EQ(1.0f, ptr->m_emitters[0].previousVelocity[0]);
}

// A particle crossing the plane z = 0 halfway through its step: a bounce
// sends it back up with its speed less the damping for the rest of the
// step, a stop leaves it at the contact, a kill takes it away.
TEST_F(GrCloudTest, ObstaclesBounceStopAndKill) {
    struct Case {
        uint32_t type;
        uint32_t survivors;
        float z;
        float vz;
    };
    static const Case kCases[] = {
        {GR_CLOUD_OBSTACLE_BOUNCE, 1, 0.75f, 3},
        {GR_CLOUD_OBSTACLE_DAMP, 1, -0.75f, -3},
        {GR_CLOUD_OBSTACLE_STOP, 1, 0, 0},
        {GR_CLOUD_OBSTACLE_KILL, 0, 0, 0},
    };
    const float plane[1][4] = {{0, 0, 1, 0}};
    const float damping[1] = {0.25f};
    for (const Case& c : kCases) {
        const HGrCloud cloud = Make();
        GrCloudSetObstacles(cloud, 1, plane, &c.type, damping);
        CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
        ptr->m_particleArray.Add(Particle(1, -4));
        Update(cloud, 0.5f, 0);
        ASSERT_EQ(c.survivors, ptr->m_particleArray.Count()) << c.type;
        if (!c.survivors)
            continue;
        EXPECT_NEAR(c.z, ptr->m_particleArray[0].position[2], 1e-6f) << c.type;
        EXPECT_NEAR(c.vz, ptr->m_particleArray[0].velocity[2], 1e-6f) << c.type;
    }

    // A type the file made up is left out with a log line; the particle
    // then flies through.
    CTestLogCapture log;
    const HGrCloud cloud = Make();
    const uint32_t unknown = 7;
    GrCloudSetObstacles(cloud, 1, plane, &unknown, damping);
    EXPECT_EQ(1u, log.CountLines("unknown type 7"));
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    EXPECT_EQ(0u, ptr->m_obstacles.Count());
    ptr->m_particleArray.Add(Particle(1, -4));
    Update(cloud, 0.5f, 0);
    EXPECT_NEAR(-1, ptr->m_particleArray[0].position[2], 1e-6f);
}

// Drag and acceleration follow the midpoint rule; a particle past its
// lifetime is gone and the last one takes its slot.
TEST_F(GrCloudTest, ParticlesMoveAgeAndDie) {
    CloudParams params;
    params.acceleration[2] = -10;
    params.drag = 0.5f;
    const HGrCloud cloud = Make(params);
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    GrCloudParticle first = Particle(0, 2, 0.3f);
    first.acceleration[2] = -10;
    ptr->m_particleArray.Add(first);
    GrCloudParticle second = Particle(5, 0, 1);
    ptr->m_particleArray.Add(second);
    Update(cloud, 0.2f, 0);
    ASSERT_EQ(2u, ptr->m_particleArray.Count());
    const float dv = (-10 - 2 * 0.5f) * 0.2f;
    EXPECT_FLOAT_EQ((2 + dv / 2) * 0.2f, ptr->m_particleArray[0].position[2]);
    EXPECT_FLOAT_EQ(2 + dv, ptr->m_particleArray[0].velocity[2]);
    Update(cloud, 0.2f, 0);
    ASSERT_EQ(1u, ptr->m_particleArray.Count());
    EXPECT_FLOAT_EQ(5, ptr->m_particleArray[0].position[2]);
    EXPECT_FLOAT_EQ(0.4f, ptr->m_particleArray[0].age);

    // A particle that is no longer a number leaves the cloud without bounds.
    ptr->m_particleArray.Add(Particle(NAN_VALUE, 0));
    Update(cloud, 0.1f, 0);
    EXPECT_EQ(0.0f, ptr->m_bound.m_sphereRadius);
    EXPECT_EQ(0.0f, ptr->m_bound.m_boxExtent[0]);
}

// GrCloudStop takes the emitters and tells how long the particles have left.
TEST_F(GrCloudTest, StopLeavesTheParticlesToDie) {
    const HGrCloud cloud = Make();
    AddEmitter(cloud, EmitterParams());
    EXPECT_EQ(0.0f, GrCloudStop(cloud));
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    EXPECT_EQ(0u, ptr->m_emitters.Count());
    GrCloudParticle a = Particle(0, 0, 3);
    a.age = 1;
    GrCloudParticle b = Particle(0, 0, 1);
    b.age = 0.5f;
    ptr->m_particleArray.Add(a);
    ptr->m_particleArray.Add(b);
    EXPECT_EQ(2.0f, GrCloudStop(cloud));
    EXPECT_TRUE(Update(cloud, 1));
    EXPECT_EQ(1u, ptr->m_particleArray.Count());
}

// Ramps are sampled 60 times a second of the longest life, colours byte by
// byte rounded to even; a single colour key holds at every age, and a later
// scale ramp widens the colour table with copies of it.
TEST_F(GrCloudTest, RampsSampleTheirKeys) {
    CloudParams params;
    params.lifetime[0] = 0.5f;
    params.lifetime[1] = 1;
    const HGrCloud cloud = Make(params);
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    const float oneTime[1] = {0.2f};
    const uint32_t oneColor[1] = {0x80FF4000u};
    GrCloudSetColorRamp(cloud, 1, oneTime, oneColor);
    EXPECT_EQ(1u, ptr->m_colorTable.Count());
    EXPECT_EQ(0.0f, ptr->m_rampRate);
    ptr->m_particleArray.Add(Particle(0, 0));
    ptr->m_particleArray[0].age = 0.9f;
    EXPECT_EQ(0x80FF4000u, Output(cloud, 0)[0].color);

    const float scaleTimes[2] = {0.25f, 0.75f};
    const float scales[2] = {2, 4};
    GrCloudSetScaleRamp(cloud, 2, scaleTimes, scales);
    ASSERT_EQ(61u, ptr->m_scaleTable.Count());
    ASSERT_EQ(61u, ptr->m_colorTable.Count());
    EXPECT_EQ(60.0f, ptr->m_rampRate);
    for (const uint32_t color : ptr->m_colorTable)
        EXPECT_EQ(0x80FF4000u, color);
    EXPECT_EQ(2.0f, ptr->m_scaleTable[0]);  // before the first key
    EXPECT_EQ(2.0f, ptr->m_scaleTable[15]); // on it
    EXPECT_FLOAT_EQ(3.0f, ptr->m_scaleTable[30]);
    EXPECT_EQ(4.0f, ptr->m_scaleTable[60]); // after the last
    EXPECT_EQ(4.0f, ptr->m_scale);

    const float colorTimes[2] = {0, 1};
    const uint32_t colors[2] = {0x00000000u, 0xFF0000FFu};
    GrCloudSetColorRamp(cloud, 2, colorTimes, colors);
    EXPECT_EQ(0x80000080u, ptr->m_colorTable[30]); // 127.5 rounds to 128
    EXPECT_EQ(0xFF0000FFu, ptr->m_colorTable[60]);
    // Indices round and stay in the table however old a particle gets.
    EXPECT_EQ(30u, IGrCloudRampIndex(ptr, 0.5f));
    EXPECT_EQ(60u, IGrCloudRampIndex(ptr, 3.0e9f));
    EXPECT_EQ(60u, IGrCloudRampIndex(ptr, std::numeric_limits<float>::infinity()));

    // Keys at the infinities leave no fraction between them: the first
    // key holds, a number at every age.
    const float endless[2] = {-std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity()};
    GrCloudSetColorRamp(cloud, 2, endless, colors);
    for (const uint32_t color : ptr->m_colorTable)
        EXPECT_EQ(0u, color);

    // One scale key: the size again, for every age.
    GrCloudSetScaleRamp(cloud, 1, scaleTimes, scales);
    EXPECT_EQ(0u, ptr->m_scaleTable.Count());
    EXPECT_EQ(2.0f, ptr->m_scale);
}

// A 4 x 4 flipbook at 8 frames a second shows frame 8 at 1 s; particles
// living for ages wrap around the frames instead of reaching a rounding
// limit; the first cell counts twice, in the table and in the lookup.
TEST_F(GrCloudTest, FlipbookFramesFollowTheAge) {
    const HGrCloud cloud = Make(CloudParams{.flags = 0});
    GrCloudSetFlipbook(cloud, 4, 4, 0, 16, 8);
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    EXPECT_EQ(GR_CLOUD_QUAD_GEOMETRY, ptr->m_flags);
    const GrCloudFlipbook& book = *ptr->m_flipbook;
    EXPECT_EQ(8u, IGrCloudFlipbookFrame(book, 1));
    EXPECT_EQ(0u, IGrCloudFlipbookFrame(book, 2));
    EXPECT_EQ((uint32_t)std::fmod(std::nearbyint(8.0 * 1.0e7f), 16.0), IGrCloudFlipbookFrame(book, 1.0e7f));
    EXPECT_LT(IGrCloudFlipbookFrame(book, 3.0e38f), 16u);

    ptr->m_particleArray.Add(Particle(0, 0));
    ptr->m_particleArray[0].age = 1;
    const std::vector<CloudVertex> vertices = Output(cloud, 0);
    const float expected[4][2] = {{0, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.75f}, {0, 0.75f}};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(expected[k][0], vertices[k].u) << k;
        EXPECT_EQ(expected[k][1], vertices[k].v) << k;
    }

    GrCloudSetFlipbook(cloud, 4, 4, 2, 4, 8);
    ptr->m_particleArray[0].age = 0;
    // Frame 2 of the table, which starts at cell 2: cell 4.
    EXPECT_EQ(0.0f, Output(cloud, 0)[0].u);
    EXPECT_EQ(0.25f, Output(cloud, 0)[0].v);

    // Sheets without cells or frames are refused.
    CTestLogCapture log;
    GrCloudSetFlipbook(cloud, 0, 4, 0, 4, 8);
    GrCloudSetFlipbook(cloud, 4, 4, 0, 0, 8);
    EXPECT_EQ(2u, log.TakeLines().size());
    EXPECT_EQ(4u, ptr->m_flipbook->count);
}

// Each shape puts its particle where its formula says, drawing the same
// numbers from the seeded generator.
TEST_F(GrCloudTest, ShapesPlaceParticlesByTheirFormulas) {
    // The emitter placed at (1, 2, 3), its U and V axes turned a quarter
    // around z: U = (0, 1, 0), V = (-1, 0, 0).
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {1, 2, 3}, axis[3] = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrTransformRotate(GR_TRANSFORM_WORLD, PI / 2, axis);
    const GrMatrix placement = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    const float u[3] = {placement.m[0][0], placement.m[0][1], placement.m[0][2]};
    const float v[3] = {placement.m[1][0], placement.m[1][1], placement.m[1][2]};
    using Formula = void (*)(float offset[3], const float u[3], const float v[3]);
    struct Case {
        uint32_t shape;
        Formula formula;
    };
    static const Case kCases[] = {
        {GR_CLOUD_EMITTER_DISC,
         [](float o[3], const float u[3], const float v[3]) {
             const float r = 1 + (float)RandomRand() * 1 / 32767.0f;
             const float a = (float)RandomRand() / 32767.0f * 2 * PI;
             for (int k = 0; k < 3; ++k)
                 o[k] = r * std::cos(a) * u[k] + r * std::sin(a) * v[k];
         }},
        {GR_CLOUD_EMITTER_LINE,
         [](float o[3], const float u[3], const float*) {
             const float r = 1 + (float)RandomRand() * 1 / 32767.0f;
             for (int k = 0; k < 3; ++k)
                 o[k] = r * u[k];
         }},
        {GR_CLOUD_EMITTER_RECT,
         [](float o[3], const float u[3], const float v[3]) {
             const float x = 2 * ((float)RandomRand() / 32767.0f - 0.5f);
             const float y = 2 * ((float)RandomRand() / 32767.0f - 0.5f);
             for (int k = 0; k < 3; ++k)
                 o[k] = 2 * x * u[k] + 1 * y * v[k];
         }},
        {GR_CLOUD_EMITTER_SPHERE,
         [](float o[3], const float*, const float*) {
             GrRandomVectorInRange(o, GrFloatRange{1, 1});
         }},
    };
    for (const Case& c : kCases) {
        const HGrCloud cloud = Make();
        EmitterParams e;
        e.shape = c.shape;
        e.period = 1;
        e.radius[0] = 1;
        e.radius[1] = 2;
        AddEmitter(cloud, e);
        GrCloudSetEmitterTransform(cloud, 0);
        RandomRandSeed(1234);
        Update(cloud, 0.5f);
        const CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
        ASSERT_EQ(1u, ptr->m_particleArray.Count()) << c.shape;
        RandomRandSeed(1234);
        float offset[3];
        c.formula(offset, u, v);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(at[k] + offset[k], ptr->m_particleArray[0].position[k])
                << c.shape << " axis " << k;
        // The rotation comes last.
        EXPECT_EQ(RandomRand() & 15, ptr->m_particleArray[0].rotation) << c.shape;
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// A model emitter starts its particles on a vertex of the attached model.
TEST_F(GrCloudTest, ModelEmittersStartOnTheModelsVertices) {
    const float rect[4] = {-1, -1, 1, 1};
    const HGrGeoset quad = GrBuildQuad(rect, 5, GR_BUILD_UV_UNIT);
    ASSERT_TRUE(quad);
    const uint32_t white = 0xFFFFFFFFu;
    const HGrTexture texture = GrBuildColorTexture(&white);
    const uint32_t op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 1);
    const HHandle geometry = (HHandle)quad;
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrModelSetTransform(model, 0);

    const HGrCloud cloud = Make();
    EmitterParams e;
    e.shape = GR_CLOUD_EMITTER_MODEL;
    e.period = 0.01f;
    AddEmitter(cloud, e);
    const uint32_t submodel = 0;
    GrCloudAttachModel(cloud, 0, model, 1, &submodel);
    EXPECT_EQ(2u, IGrModelFromHandle(model)->GetRefCount());
    Update(cloud, 0.1f);
    const CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    ASSERT_GE(ptr->m_particleArray.Count(), 10u);
    for (const GrCloudParticle& particle : ptr->m_particleArray) {
        EXPECT_EQ(1.0f, std::fabs(particle.position[0]));
        EXPECT_EQ(1.0f, std::fabs(particle.position[1]));
        EXPECT_EQ(5.0f, particle.position[2]);
    }
    // Stopping gives the model back.
    GrCloudStop(cloud);
    EXPECT_EQ(1u, IGrModelFromHandle(model)->GetRefCount());
    HandleClose((HHandle)model);
    HandleClose((HHandle)material);
    HandleClose((HHandle)texture);
    HandleClose((HHandle)quad);
}

// The driver reads quads with their indices, farthest particle first when
// it asks for sorting, in halved colours when it asks for them.
TEST_F(GrCloudTest, VerticesSortAndHalve) {
    const HGrCloud cloud = Make();
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    for (const float z : {1.0f, 5.0f, 3.0f})
        ptr->m_particleArray.Add(Particle(z, 0));
    const float times[1] = {0};
    const uint32_t colors[1] = {0xFF80FF03u};
    GrCloudSetColorRamp(cloud, 1, times, colors);
    std::vector<uint16_t> indices;
    const std::vector<CloudVertex> vertices = Output(cloud, 0x20000 | GR_CLOUD_DRAW_HALF_COLOR, &indices);
    ASSERT_EQ(12u, vertices.size());
    ASSERT_EQ(18u, indices.size());
    const float depths[3] = {5, 3, 1};
    // The world matrix's scale, by the runtime's fast root as the cloud
    // takes it.
    float h = 1;
    MathSqrt(&h);
    h /= 2;
    for (uint32_t i = 0; i < 3; ++i) {
        // Camera-facing corners of half the size about the centre.
        EXPECT_EQ(depths[i], ptr->m_particleArray[i].position[2]);
        EXPECT_EQ(-h, vertices[4 * i].x);
        EXPECT_EQ(h, vertices[4 * i].y);
        EXPECT_EQ(depths[i], vertices[4 * i].z);
        EXPECT_EQ(h, vertices[4 * i + 2].x);
        EXPECT_EQ(-h, vertices[4 * i + 2].y);
        EXPECT_EQ(0x7F407F01u, vertices[4 * i].color);
        const uint16_t b = (uint16_t)(4 * i);
        const uint16_t quad[6] = {
            b, (uint16_t)(b + 1), (uint16_t)(b + 3), (uint16_t)(b + 3), (uint16_t)(b + 1), (uint16_t)(b + 2)};
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(quad[k], indices[6 * i + k]);
    }
    // A particle that is not a number sorts without breaking the order.
    ptr->m_particleArray.Add(Particle(NAN_VALUE, 0));
    Output(cloud, 0x40000);
    EXPECT_TRUE(std::isnan(ptr->m_particleArray[0].position[2]));

    // The driver must ask for exactly what the cloud holds.
    std::vector<CloudVertex> space(64);
    std::vector<uint16_t> indexSpace(64);
    GrMatrix view;
    GrMatrixIdentity(&view);
    uint32_t flag;
    EXPECT_DEATH(ptr->OutputVertices(16, space.data(), GR_FVF_POSITION, 24, indexSpace.data(), nullptr, view,
                                     &flag, 0),
                 "Assertion: vertexFvf == CloudVertex::Fvf");
    EXPECT_DEATH(ptr->OutputVertices(12, space.data(), CloudVertex::Fvf, 24, indexSpace.data(), nullptr, view,
                                     &flag, 0),
                 "Assertion: vertexCount == ");
}

// A tiny period and a long pause make no more than the cloud keeps, and
// no more than would still be alive; the quads' indices reach every vertex.
TEST_F(GrCloudTest, EmissionStaysWithinTheCap) {
    const HGrCloud cloud = Make();
    EmitterParams e;
    e.period = 1e-6f;
    AddEmitter(cloud, e);
    Update(cloud, 1);
    const CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    EXPECT_EQ(GR_CLOUD_MAX_PARTICLES, ptr->m_particleArray.Count());
    std::vector<uint16_t> indices;
    const std::vector<CloudVertex> vertices = Output(cloud, 0, &indices);
    uint32_t largest = 0;
    for (const uint16_t index : indices)
        largest = std::max<uint32_t>(largest, index);
    EXPECT_EQ(vertices.size() - 1, largest);

    // After a pause of a day, with a second between particles that live
    // 10 s: ten particles, the backlog kept to one lifetime.
    const HGrCloud slow = Make();
    e.period = 1;
    AddEmitter(slow, e);
    Update(slow, 86400);
    EXPECT_EQ(10u, IGrCloudFromHandle(slow)->m_particleArray.Count());

    // Particles that die at birth, with a period too small to spend the
    // backlog, end the run all the same.
    CloudParams brief;
    brief.lifetime[0] = brief.lifetime[1] = 1e-3f;
    const HGrCloud fleeting = Make(brief);
    e.period = 1e-12f;
    AddEmitter(fleeting, e);
    Update(fleeting, 1000);
    EXPECT_LE(IGrCloudFromHandle(fleeting)->m_particleArray.Count(), GR_CLOUD_MAX_PARTICLES);
}

// ---------------------------------------------------------------------------
// On the real driver
// ---------------------------------------------------------------------------
namespace {

// A 128 x 128 frame looking along +z from the origin with a 60-degree
// field of view; clouds 6 deep.
class GrCloudDrawTest : public CGrSceneTest {
protected:
    GrCloudDrawTest() : CGrSceneTest(128) {}
    // A sheet of 4 x 4 cells, each its own shade with a dark border, so
    // that a frame shows which cell it is.
    HGrTexture Sheet() {
        constexpr uint32_t EDGE = 32;
        std::vector<uint32_t> texels(EDGE * EDGE);
        for (uint32_t y = 0; y < EDGE; ++y) {
            for (uint32_t x = 0; x < EDGE; ++x) {
                const uint32_t cell = (y / 8) * 4 + x / 8;
                const bool border = x % 8 == 0 || y % 8 == 0;
                const uint32_t shade = border ? 0x20 : 0x40 + cell * 12;
                texels[y * EDGE + x] = 0xFF000000u | shade << 16 | (0xFF - shade) << 8 | 0x80;
            }
        }
        void* bits[1] = {texels.data()};
        return Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{EDGE, EDGE}, 1, GR_TEXTURE_NO_MIPMAPS));
    }
    // Four quadrants of white, red, green and blue, so that a quad shows
    // which way it is turned.
    HGrTexture Quadrants() {
        constexpr uint32_t EDGE = 16;
        static constexpr uint32_t COLORS[4] = {0xFFFFFFFFu, 0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu};
        std::vector<uint32_t> texels(EDGE * EDGE);
        for (uint32_t y = 0; y < EDGE; ++y) {
            for (uint32_t x = 0; x < EDGE; ++x)
                texels[y * EDGE + x] = COLORS[(y / 8) * 2 + x / 8];
        }
        void* bits[1] = {texels.data()};
        return Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{EDGE, EDGE}, 1, GR_TEXTURE_NO_MIPMAPS));
    }
    HGrTexture White() {
        const uint32_t white = 0xFFFFFFFFu;
        return Keep(GrBuildColorTexture(&white));
    }
    // The texture times the particles' colours.
    HGrMaterial Modulated(HGrTexture texture) {
        const uint32_t op = GR_TEXOP_LOAD;
        const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
        return Keep(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 1));
    }
    // Steps the cloud steps times by 0.1 s, then draws it.
    TestGoldenImage Draw(HGrCloud cloud, HGrMaterial material, uint32_t steps) {
        for (uint32_t i = 0; i < steps; ++i) {
            const int enabled[1] = {1};
            GrCloudUpdate(cloud, 0.1f, ZERO3, 1, enabled);
        }
        return DrawGeometry((HHandle)cloud, material, 0xFF102030u);
    }
    // A cloud with an emitter at (0, 0, 10) throwing particles upward and
    // outward, pulled down.
    HGrCloud Fountain(uint32_t flags, float scale) {
        CloudParams params;
        params.scale = scale;
        params.acceleration[1] = -2;
        params.lifetime[0] = 1;
        params.lifetime[1] = 2;
        params.flags = flags;
        const HGrCloud cloud = Keep(Create(params));
        EmitterParams e;
        e.shape = GR_CLOUD_EMITTER_DISC;
        e.period = 0.04f;
        e.radius[1] = 0.5f;
        e.velocity[1] = 2;
        e.random[1] = 2;
        AddEmitter(cloud, e);
        GrTransformPush(GR_TRANSFORM_WORLD);
        const float at[3] = {0, -1, 6};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrCloudSetEmitterTransform(cloud, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return cloud;
    }
};

} // namespace

// Camera-facing quads through a 4 x 4 flipbook at 8 frames a second, aging
// from yellow to red and shrinking.
TEST_F(GrCloudDrawTest, GoldenFlipbookQuadsWithAColourRamp) {
    const HGrCloud cloud = Fountain(GR_CLOUD_QUAD_GEOMETRY, 0.6f);
    GrCloudSetFlipbook(cloud, 4, 4, 0, 16, 8);
    const float times[2] = {0, 2};
    const uint32_t colors[2] = {0xFFFFFF40u, 0xFFFF2000u};
    GrCloudSetColorRamp(cloud, 2, times, colors);
    const float scales[2] = {0.6f, 0.2f};
    GrCloudSetScaleRamp(cloud, 2, times, scales);
    const TestGoldenImage frame = Draw(cloud, Modulated(Sheet()), 12);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloud_flipbook_ramp", frame, {40, 8}));
}

// Flat quads, each turned its own way in the X-Y plane.
TEST_F(GrCloudDrawTest, GoldenRotatedQuads) {
    const HGrCloud cloud = Fountain(GR_CLOUD_ROTATED_QUADS, 0.7f);
    const TestGoldenImage frame = Draw(cloud, Modulated(Quadrants()), 10);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloud_rotated_quads", frame, {40, 8}));
}

// Triangles, the texture square inscribed, with a three-key colour ramp.
TEST_F(GrCloudDrawTest, GoldenTriangles) {
    const HGrCloud cloud = Fountain(0, 0.4f);
    const float times[3] = {0, 0.5f, 1.5f};
    const uint32_t colors[3] = {0xFF40FF40u, 0xFF4080FFu, 0xFFFF40FFu};
    GrCloudSetColorRamp(cloud, 3, times, colors);
    const TestGoldenImage frame = Draw(cloud, Modulated(White()), 10);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "cloud_triangles", frame, {40, 8}));
}
