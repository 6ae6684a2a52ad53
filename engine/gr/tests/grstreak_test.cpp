// Streaks: the drops a moving edge leaves, their fading, and the strips the
// driver is handed.

#include <gtest/gtest.h>

#include "engine/gr/grlightning.h"
#include "engine/gr/grstreakint.h"
#include "engine/gr/tests/grtesteffect.h"
#include "tests/support/testlog.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t NO_EMITTER = 0xFFFFFFFFu;
constexpr float STILL[3] = {0, 0, 0};

using Output = grtest::TestEffectOutput;

class GrStreakTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_streak = GrStreakCreate(0);
        m_ptr = IGrStreakGet(m_streak);
    }
    void TearDown() override { HandleCloseSafe((HHandle)m_streak); }

    IGrStreakEmitter& Emitter(uint32_t index) { return *m_ptr->m_emitters[index]; }
    // The edge from (x, 0, 0) to (x, 1, 0), standing still otherwise.
    void Feed(uint32_t emitter, float dt, float x) {
        const float a[3] = {x, 0, 0};
        const float b[3] = {x, 1, 0};
        GrStreakSetEmitter(m_streak, emitter, dt, a, STILL, b, STILL);
    }
    Output Draw(uint32_t drawFlags = 0) {
        GrMatrix view;
        GrMatrixIdentity(&view);
        return grtest::TestEffectDraw(m_ptr, view, nullptr, drawFlags);
    }
    std::vector<float> Lives(uint32_t emitter) {
        std::vector<float> lives;
        for (uint32_t age = 0; age < Emitter(emitter).count; ++age)
            lives.push_back(Emitter(emitter).Drop(age).life);
        return lives;
    }

    HGrStreak m_streak = nullptr;
    CIGrStreak* m_ptr = nullptr;
};

TEST_F(GrStreakTest, RingsHoldALifetimeOfDropsAndThreeMore) {
    struct Case {
        float lifetime;
        float period;
        uint32_t capacity;
    };
    static const Case kCases[] = {
        {1.0f, 0.1f, 13},
        {0.25f, 0.1f, 6},
        {0.05f, 0.1f, 4},
        {2.0f, 1.0f, 5},
        // Held below the reach of 16-bit indices.
        {1e9f, 1e-3f, 32767 - 13 - 6 - 4 - 5},
    };
    for (uint32_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i) {
        const Case& c = kCases[i];
        EXPECT_EQ(i, GrStreakAddEmitter(m_streak, c.lifetime, c.period, 1.0f, 0));
        EXPECT_EQ(c.capacity, Emitter(i).Capacity());
    }
    // Nothing is left for another trail.
    CTestLogCapture log;
    EXPECT_EQ(NO_EMITTER, GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0));
    EXPECT_EQ(5u, m_ptr->m_emitters.Count());
    EXPECT_EQ(1u, log.CountLines("Streak emitter left out"));
}

TEST_F(GrStreakTest, EmittersThatCannotBeMadeAreLeftOutWithALogLine) {
    struct Case {
        float lifetime;
        float period;
        const char* check;
    };
    static const Case kCases[] = {
        {1.0f, 0.0f, "period > 0"},   {1.0f, -0.1f, "period > 0"}, {1.0f, NAN, "period > 0"},
        {0.0f, 0.1f, "lifeTime > 0"}, {NAN, 0.1f, "lifeTime > 0"}, {-1.0f, 0.1f, "lifeTime > 0"},
    };
    for (const Case& c : kCases) {
        CTestLogCapture log;
        EXPECT_EQ(NO_EMITTER, GrStreakAddEmitter(m_streak, c.lifetime, c.period, 1.0f, 0));
        const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(2, lines[0].first);
        EXPECT_NE(std::string::npos, lines[0].second.find(c.check)) << lines[0].second;
    }
    EXPECT_EQ(0u, m_ptr->m_emitters.Count());
}

TEST_F(GrStreakTest, TheFirstUpdateLeavesTheEdgeAlone) {
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0);
    Feed(0, 0.05f, 3.0f);
    ASSERT_EQ(1u, Emitter(0).count);
    EXPECT_EQ(3.0f, Emitter(0).Drop(0).a[0]);
    EXPECT_EQ(1.0f, Emitter(0).Drop(0).life);
    EXPECT_EQ(1u, m_ptr->m_totalSegments);
    EXPECT_EQ(2u, m_ptr->GetVertexCount());
    EXPECT_EQ(0u, m_ptr->GetIndexCount());
}

TEST_F(GrStreakTest, ByDistanceAnEdgeThatDoesNotMoveMakesNoDropsAndDoesNotAge) {
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, GR_STREAK_BY_DISTANCE);
    for (uint32_t step = 0; step < 10; ++step)
        Feed(0, 0.5f, 2.0f);
    // The edge drop of the first update stays behind the current one.
    EXPECT_EQ(2u, Emitter(0).count);
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f}), Lives(0));
    EXPECT_EQ(0.0f, Emitter(0).travelled);
    EXPECT_EQ(0.0f, Emitter(0).accumulator);
    // Moving 0.35 makes three drops by distance, whatever the time.
    Feed(0, 0.0f, 2.35f);
    EXPECT_EQ(5u, Emitter(0).count);
}

TEST_F(GrStreakTest, DropsFollowTheEdgeAndFadeOverTheLifetime) {
    // An edge running along X at one unit a second: a drop made at time T
    // lies at x = T, and at time t its life is 1 - (t - T).
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0);
    const float dt = 1.0f / 60.0f;
    float t = 0;
    for (uint32_t step = 0; step <= 150; ++step, t += dt) {
        Feed(0, step ? dt : 0.0f, t);
        const IGrStreakEmitter& e = Emitter(0);
        ASSERT_LE(e.count, e.Capacity());
        for (uint32_t age = 0; age < e.count; ++age) {
            const IGrStreakDrop& drop = e.Drop(age);
            if (drop.life > 0.0f && age > 0) {
                EXPECT_NEAR(t - (1.0f - drop.life), drop.a[0], 2e-4f) << step << " " << age;
            }
            if (age + 1 < e.count) {
                EXPECT_LE(drop.life, e.Drop(age + 1).life);
            }
        }
        EXPECT_EQ(1.0f, e.Drop(e.count - 1).life);
        EXPECT_EQ(t, e.Drop(e.count - 1).a[0]);
    }
    // A trail in its steady state ends in one drop that has faded out; the
    // one after it has not.
    const IGrStreakEmitter& e = Emitter(0);
    EXPECT_EQ(0.0f, e.Drop(0).life);
    EXPECT_GT(e.Drop(1).life, 0.0f);
    EXPECT_NEAR(t - dt - 1.0f, e.Drop(1).a[0] - e.Drop(1).life, 0.1f);
    EXPECT_EQ(e.count, m_ptr->m_totalSegments);
}

TEST_F(GrStreakTest, DropsDriftWithTheVelocityTheyHad) {
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0);
    const float a[3] = {0, 0, 0};
    const float b[3] = {0, 1, 0};
    const float up[3] = {0, 0, 2};
    GrStreakSetEmitter(m_streak, 0, 0.0f, a, up, b, up);
    GrStreakSetEmitter(m_streak, 0, 0.25f, a, up, b, up);
    // The first edge drop and two of the period: each has drifted for the
    // time since it was made.
    const IGrStreakEmitter& e = Emitter(0);
    ASSERT_EQ(4u, e.count);
    EXPECT_FLOAT_EQ(0.5f, e.Drop(0).a[2]);
    EXPECT_FLOAT_EQ(0.3f, e.Drop(1).a[2]);
    EXPECT_FLOAT_EQ(0.1f, e.Drop(2).b[2]);
    EXPECT_EQ(0.0f, e.Drop(3).a[2]);
}

TEST_F(GrStreakTest, RingsNeverWritePastTheirCapacity) {
    struct Case {
        float lifetime;
        float period;
        float dt;
    };
    // Long pauses and tiny periods make backlogs far beyond any ring.
    static const Case kCases[] = {
        {1.0f, 0.1f, 1000.0f}, {1.0f, 0.1f, 0.99f}, {1.0f, 0.1f, 1.049f},   {1e6f, 1e-6f, 1000.0f},
        {1.0f, 1e-30f, 1.0f},  {1.0f, 0.1f, 1e30f}, {1.0f, 0.1f, INFINITY}, {1.0f, 0.1f, NAN},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dt);
        SCOPED_TRACE(c.period);
        HandleClose((HHandle)m_streak);
        m_streak = GrStreakCreate(0);
        m_ptr = IGrStreakGet(m_streak);
        ASSERT_EQ(0u, GrStreakAddEmitter(m_streak, c.lifetime, c.period, 1.0f, 0));
        for (uint32_t step = 0; step < 4; ++step) {
            Feed(0, c.dt, (float)step);
            const IGrStreakEmitter& e = Emitter(0);
            ASSERT_LE(e.count, e.Capacity());
            ASSERT_LT(e.accumulator, c.period);
            ASSERT_LE(0.0f, e.accumulator);
            EXPECT_EQ((float)step, e.Drop(e.count - 1).a[0]);
        }
        EXPECT_EQ(m_ptr->GetVertexCount(), Draw().vertices.size());
    }
}

TEST_F(GrStreakTest, AFullRingLetsItsOldestDropGo) {
    // The first trail takes all but five of the streak's drops.
    ASSERT_EQ(0u, GrStreakAddEmitter(m_streak, 32762.0f - 3.0f, 1.0f, 1.0f, 0));
    ASSERT_EQ(1u, GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0));
    ASSERT_EQ(5u, Emitter(1).Capacity());
    for (uint32_t step = 0; step <= 30; ++step)
        Feed(1, step ? 0.05f : 0.0f, 0.05f * (float)step);
    const IGrStreakEmitter& e = Emitter(1);
    ASSERT_EQ(5u, e.count);
    // The newest drops are kept, the edge and the last periods' behind it,
    // where a whole lifetime would reach back to x = 0.5.
    EXPECT_FLOAT_EQ(1.5f, e.Drop(4).a[0]);
    EXPECT_LT(1.05f, e.Drop(0).a[0]);
    for (uint32_t age = 0; age < 4; ++age)
        EXPECT_LE(e.Drop(age).a[0], e.Drop(age + 1).a[0]);
}

TEST_F(GrStreakTest, StripsFadeAndCarryTheirTextureAlongTheTrail) {
    GrStreakAddEmitter(m_streak, 1.0f, 0.25f, 2.0f, 0);
    GrStreakAddEmitter(m_streak, 1.0f, 0.25f, 2.0f, GR_STREAK_NO_FADE | GR_STREAK_FIXED_TEXTURE);
    const uint32_t color = 0x80402010u;
    GrStreakSetEmitterColor(m_streak, 0, &color);
    GrStreakSetEmitterColor(m_streak, 1, &color);
    for (const uint32_t emitter : {0u, 1u}) {
        Feed(emitter, 0.0f, 0.0f);
        Feed(emitter, 0.3f, 0.3f); // one drop at 0.25, 0.05 ago
    }
    ASSERT_EQ(3u, Emitter(0).count);
    ASSERT_EQ(3u, Emitter(1).count);
    const Output out = Draw();
    ASSERT_EQ(12u, out.vertices.size());
    const std::vector<uint16_t> expected = {0, 2, 3, 0, 3, 1, 2, 4,  5,  2, 5,  3,
                                            6, 8, 9, 6, 9, 7, 8, 10, 11, 8, 11, 9};
    EXPECT_EQ(expected, out.indices);

    struct Want {
        uint32_t vertex;
        uint32_t color;
        float u;
        float v;
    };
    const Want kWants[] = {
        // Fading: alpha floor(life x 0x80); u = 1 at the edge, falling by
        // 2 a lifetime along the trail.
        {0, 0x59402010u, 1.0f - 0.3f * 2.0f, 0.0f}, // life 0.7 (the first edge, 0.3 old)
        {1, 0x59402010u, 1.0f - 0.3f * 2.0f, 1.0f},
        {2, 0x79402010u, 1.0f - 0.05f * 2.0f, 0.0f}, // life 0.95
        {4, 0x80402010u, 1.0f, 0.0f},
        // Unfaded, the texture fixed to the distance travelled.
        {6, 0xFF402010u, 0.0f, 0.0f},
        {8, 0xFF402010u, 0.25f * 2.0f, 0.0f},
        {11, 0xFF402010u, 0.3f * 2.0f, 1.0f},
    };
    for (const Want& w : kWants) {
        SCOPED_TRACE(w.vertex);
        EXPECT_EQ(w.color, out.vertices[w.vertex].color);
        EXPECT_NEAR(w.u, out.vertices[w.vertex].u, 1e-6f);
        EXPECT_EQ(w.v, out.vertices[w.vertex].v);
    }
    EXPECT_EQ(0x2C201008u, Draw(0x2000).vertices[0].color);
}

TEST_F(GrStreakTest, BoundsJoinTheEmittersAndNonFinitePointsLeaveNone) {
    const GrBound before = m_ptr->m_bound;
    GrStreakUpdateBounds(m_streak); // no emitters: unchanged
    EXPECT_EQ(0, memcmp(&before, &m_ptr->m_bound, sizeof(before)));

    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0);
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0);
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0); // never fed: no box
    Feed(0, 0.0f, -2.0f);
    Feed(0, 0.3f, 0.0f);
    Feed(1, 0.0f, 4.0f);
    GrStreakUpdateBounds(m_streak);
    EXPECT_FLOAT_EQ(1.0f, m_ptr->m_bound.m_center[0]);
    EXPECT_FLOAT_EQ(3.0f, m_ptr->m_bound.m_boxExtent[0]);
    EXPECT_FLOAT_EQ(0.5f, m_ptr->m_bound.m_boxExtent[1]);

    Feed(1, 0.1f, NAN);
    GrStreakUpdateBounds(m_streak);
    EXPECT_EQ(0.0f, m_ptr->m_bound.m_sphereRadius);
    EXPECT_EQ(0.0f, m_ptr->m_bound.m_boxExtent[0]);
    Feed(1, 0.1f, INFINITY);
    GrStreakUpdateBounds(m_streak);
    EXPECT_EQ(0.0f, m_ptr->m_bound.m_sphereRadius);
    // Fed finite places again, the box comes back once the lost drops fade.
    for (uint32_t step = 0; step < 80; ++step)
        Feed(1, 0.1f, 4.0f);
    GrStreakUpdateBounds(m_streak);
    EXPECT_FLOAT_EQ(3.0f, m_ptr->m_bound.m_boxExtent[0]);
}

TEST_F(GrStreakTest, BrokenPreconditionsAreFatal) {
    GrStreakAddEmitter(m_streak, 1.0f, 0.1f, 1.0f, 0);
    const uint32_t color = 0;
    EXPECT_DEATH(Feed(1, 0.1f, 0.0f), "Assertion: emitter < m_emitters.Count\\(\\)");
    EXPECT_DEATH(GrStreakSetEmitterColor(m_streak, 1, &color), "Assertion: emitter < m_emitters.Count\\(\\)");
    Feed(0, 0.0f, 0.0f);
    GrMatrix view;
    GrMatrixIdentity(&view);
    uint32_t flag;
    CloudVertex vertices[4];
    EXPECT_DEATH(m_ptr->OutputVertices(4, vertices, CloudVertex::Fvf, 0, nullptr, nullptr, view, &flag, 0),
                 "Assertion: vertexCount == m_totalSegments \\* 2");
    EXPECT_DEATH(m_ptr->OutputVertices(2, vertices, 0x9, 0, nullptr, nullptr, view, &flag, 0),
                 "Assertion: vertexFvf == Vertex::Fvf");
    // Effects share the handle tag and the id type; each knows its own.
    const float lifetime[2] = {1, 1};
    const HGrLightning lightning = GrLightningCreate(0, lifetime, 0, 0, 1, 0, 1, 1, 1);
    EXPECT_DEATH(GrStreakUpdateBounds((HGrStreak)lightning), "Assertion: the handle names a streak");
    EXPECT_DEATH(GrLightningUpdate((HGrLightning)m_streak, 0.1f, 1, 1),
                 "Assertion: the handle names a lightning object");
    HandleClose((HHandle)lightning);
}

} // namespace
