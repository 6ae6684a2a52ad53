// Lightning: firing, ageing, reshaping and the ribbons the driver is handed.

#include <gtest/gtest.h>

#include "engine/gr/grlightningint.h"
#include "engine/gr/tests/grtesteffect.h"

#include "base/rtl/core/math.h"
#include "base/rtl/random.h"
#include "tests/support/testlog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Serves as a mask that lets every source or target index with a bit through. One test also passes
// it as an absurdly large segment count.
constexpr uint32_t ALL = 0xFFFFFFFFu;
// A zero range puts a bolt's end exactly on its endpoint's position, which is why the tests can
// compare bolt ends with EXPECT_EQ instead of a tolerance.
constexpr float NO_SPREAD[2] = {0, 0};

// Defaults chosen to keep side effects out of a test: a 10 second lifetime outlasts the updates of
// most tests, and a reseed rate of 0 leaves the shapes alone. Tests override just the fields they
// are about. A bolt of the default 4 segments has 4 * 2 + 2 = 10 vertices.
struct LightningSettings {
    float lifetime[2] = {10, 10};
    uint32_t flags = 0;
    float reseedRate = 0;
    uint32_t numSegments = 4;
    float scrollRate = 0;
    float textureLength = 1;
    float halfWidth = 0.5f;
    float jaggedness = 0.25f;
};

// Reads a vertex position by axis number, so that a table of cases can name the axis to check.
// Values other than 0 and 1 give z.
float At(const CloudVertex& vertex, uint32_t axis) {
    return axis == 0 ? vertex.x : axis == 1 ? vertex.y : vertex.z;
}

using Output = grtest::TestEffectOutput;

// Holds one lightning at a time. A test that creates several in a loop closes the handle and sets
// m_lightning to null itself, so that TearDown does not close the same handle again.
class GrLightningTest : public ::testing::Test {
protected:
    // A fixed seed makes the random picks and bolt shapes repeat from run to run, whatever test
    // ran before.
    void SetUp() override { RandomRandSeed(1); }
    void TearDown() override { HandleCloseSafe((HHandle)m_lightning); }

    // Overwrites m_lightning without closing what it held, so close the earlier handle before a
    // second call. The returned object is for looking at and setting internals; the handle stays
    // with the fixture.
    CIGrLightning* Create(const LightningSettings& s = LightningSettings()) {
        m_lightning = GrLightningCreate(0, s.lifetime, s.flags, s.reseedRate, s.numSegments, s.scrollRate,
                                        s.textureLength, s.halfWidth, s.jaggedness);
        return IGrLightningGet(m_lightning);
    }
    uint32_t AddTarget(float x, float y, float z) {
        const float position[3] = {x, y, z};
        return GrLightningAddTarget(m_lightning, GR_LIGHTNING_SHAPE_RING, NO_SPREAD, position);
    }
    // Bit t of mask lets this source fire at target t. An update narrows that further with the
    // target mask it is given.
    uint32_t AddSource(float x, float y, float z, float period, uint32_t mask = ALL) {
        const float position[3] = {x, y, z};
        return GrLightningAddSource(m_lightning, GR_LIGHTNING_SHAPE_RING, period, NO_SPREAD, position, mask);
    }
    // The ribbons as the driver would take them, seen from eye with the
    // object placed by world (the identity when null).
    Output Draw(const float eye[3], const GrMatrix* world = nullptr, uint32_t drawFlags = 0) {
        GrMatrix view;
        GrMatrixIdentity(&view);
        // The view is a pure translation by -eye, kept in column 3, with no rotation. An eye of
        // {2, 0, 10} therefore gives the last column -2, 0, -10.
        for (uint32_t axis = 0; axis < 3; ++axis)
            view.m[axis][3] = -eye[axis];
        return grtest::TestEffectDraw(IGrLightningGet(m_lightning), view, world, drawFlags);
    }

    HGrLightning m_lightning = nullptr;
};

// The timer counts up and a bolt is fired for each whole period in it. With a period of 0.25 and
// 0.1 on the timer, a step of 1.0 makes 1.1: four bolts and 0.1 kept. A step of 0.2 makes 0.3: one
// bolt and 0.05 kept. A step of 0.1 only reaches 0.2 and fires nothing.
TEST_F(GrLightningTest, SourcesFireWholePeriodsOfTheStepAndKeepTheRest) {
    struct Case {
        float dt;
        uint32_t bolts;
        float timerLeft;
    };
    // A step longer than a second counts as one; one backwards or of no
    // number as none.
    static const Case kCases[] = {
        {1.0f, 4, 0.1f}, {5.0f, 4, 0.1f}, {0.1f, 0, 0.2f}, {0.2f, 1, 0.05f}, {-1.0f, 0, 0.1f}, {NAN, 0, 0.1f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dt);
        CIGrLightning* const ptr = Create();
        AddTarget(0, 0, 10);
        AddSource(0, 0, 0, 0.25f);
        // Setting the timer by hand makes the bolt count exact, independent of the value a new
        // source starts with.
        ptr->m_sources[0].timer = 0.1f;
        // The update reports whether bolts are alive afterwards, so it must be false in the cases
        // that fire nothing.
        EXPECT_EQ(c.bolts != 0, GrLightningUpdate(m_lightning, c.dt, ALL, ALL));
        EXPECT_EQ(c.bolts, ptr->m_bolts.Count());
        EXPECT_NEAR(c.timerLeft, ptr->m_sources[0].timer, 1e-6f);
        HandleClose((HHandle)m_lightning);
        m_lightning = nullptr;
    }
}

// A source reaches a target when its own mask and the update's target mask both have that target's
// bit. In the first update source 0 has 0x6 & 0x3 = 0x2, which leaves target 1. In the second,
// source 1 has 0x1 & 0x6 = 0, which leaves none.
TEST_F(GrLightningTest, MasksChooseWhoFiresAndAtWhom) {
    CIGrLightning* const ptr = Create();
    for (uint32_t t = 0; t < 3; ++t)
        AddTarget((float)t, 0, 10);
    AddSource(0, 0, 0, 0.1f, 0x6); // targets 1 and 2
    AddSource(5, 0, 0, 0.1f, 0x1); // target 0
    ptr->m_sources[0].timer = 0;
    ptr->m_sources[1].timer = 0;
    // Source 1 off; target 2 off: source 0 may only reach target 1.
    GrLightningUpdate(m_lightning, 0.55f, 0x1, 0x3);
    // From a timer of 0, a step of 0.55 holds five periods of 0.1.
    ASSERT_EQ(5u, ptr->m_bolts.Count());
    for (const IGrLightningBolt& bolt : ptr->m_bolts) {
        EXPECT_EQ(0u, bolt.source);
        EXPECT_EQ(1u, bolt.target);
    }
    // Source 1's only target is off: it keeps its time but fires nothing.
    GrLightningUpdate(m_lightning, 0.55f, 0x2, 0x6);
    EXPECT_EQ(5u, ptr->m_bolts.Count());
    // 0.55 less five periods leaves 0.05. This also shows that the first update, with source 1
    // masked off, did not advance its timer: had it kept 0.05 from there, 0.05 + 0.55 = 0.6 would
    // leave a different rest.
    EXPECT_NEAR(0.05f, ptr->m_sources[1].timer, 1e-6f);
}

// Targets are limited to 32 because the masks have 32 bits, so index 31 is the last one that can
// be chosen.
TEST_F(GrLightningTest, EveryTargetOfAFullSetIsChosenTheLastIncluded) {
    CIGrLightning* const ptr = Create();
    for (uint32_t t = 0; t < 32; ++t)
        EXPECT_EQ(t, AddTarget((float)t, 0, 10));
    // The death test's statement does not change the state of the test process, so the set still
    // holds 32 targets afterwards.
    EXPECT_DEATH(AddTarget(0, 0, 0), "Assertion: m_targets.Count\\(\\) < 32");
    AddSource(0, 0, 0, 0.01f);
    std::set<uint32_t> chosen;
    // A period of 0.01 gives about 100 bolts a step, some 2,000 picks over the 20 steps, so a
    // target that stays unchosen points to the picking and not to chance. Bolts that live on are
    // seen again in later steps, which the set absorbs.
    for (uint32_t step = 0; step < 20; ++step) {
        GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
        for (const IGrLightningBolt& bolt : ptr->m_bolts) {
            chosen.insert(bolt.target);
            // The end lies on the chosen target (no spread).
            EXPECT_EQ((float)bolt.target, bolt.end[0]);
        }
    }
    EXPECT_EQ(32u, chosen.size());
    // The last index is named separately because it is the one a pick scaled to one less than the
    // count would miss.
    EXPECT_TRUE(chosen.count(31));
}

TEST_F(GrLightningTest, ASourceFromIndex32OnNeverFires) {
    CIGrLightning* const ptr = Create();
    AddTarget(0, 0, 10);
    // Sources 0 to 31 get an empty target mask and cannot fire, so a bolt could come from source
    // 32 alone. That index has no bit in a 32-bit source mask, and even ALL does not switch it on.
    for (uint32_t s = 0; s < 33; ++s)
        AddSource((float)s, 0, 0, 0.5f, s == 32 ? ALL : 0);
    // The starting timer is read back instead of assumed; an unchanged value after the update
    // shows the source was passed over entirely, not just kept from firing.
    const float timer = ptr->m_sources[32].timer;
    GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
    EXPECT_EQ(0u, ptr->m_bolts.Count());
    EXPECT_EQ(timer, ptr->m_sources[32].timer);
    EXPECT_NE(timer, ptr->m_sources[31].timer + 1.0f);
}

// A bolt's age starts at 0 in the update that fires it, and ageing comes before firing. The two
// bolts therefore reach age 0.31 in the second update, beyond their lifetime of 0.3. The source
// mask of 0 there keeps new bolts from hiding the empty list.
TEST_F(GrLightningTest, BoltsDieOnceTheirAgeExceedsTheirLifetimeInOrder) {
    LightningSettings settings;
    settings.lifetime[0] = 0.3f;
    settings.lifetime[1] = 0.3f;
    CIGrLightning* const ptr = Create(settings);
    AddTarget(0, 0, 10);
    AddSource(0, 0, 0, 0.1f);
    ptr->m_sources[0].timer = 0;
    GrLightningUpdate(m_lightning, 0.25f, ALL, ALL); // two bolts, moved 0.05 and 0.15 short of the step
    ASSERT_EQ(2u, ptr->m_bolts.Count());
    // Remembered by address, to show later that the buffer was kept and not replaced.
    IGrLightningPoint* const firstBuffer = ptr->m_bolts[0].points;
    GrLightningUpdate(m_lightning, 0.31f, 0, ALL); // both past 0.3
    EXPECT_EQ(0u, ptr->m_bolts.Count());
    // A dead bolt's point buffer moves to the spare list instead of being freed, one buffer for
    // each of the two bolts.
    EXPECT_EQ(2u, ptr->m_sparePoints.Count());
    // The next bolt takes a spare buffer instead of a new one.
    GrLightningUpdate(m_lightning, 0.1f, ALL, ALL);
    ASSERT_EQ(1u, ptr->m_bolts.Count());
    EXPECT_EQ(1u, ptr->m_sparePoints.Count());
    // Which of the two spares is taken first is left open: the remembered buffer may be in use
    // again or still waiting in the list.
    EXPECT_TRUE(ptr->m_bolts[0].points == firstBuffer || ptr->m_sparePoints[0] == firstBuffer);
}

// Zero segments would leave a ribbon without a middle pair, so it is raised to one. A bolt has 2 *
// segments + 2 vertices and 6 * segments indices, so the two bolts fired here (0.01 + 1.0 over a
// period of 0.5) need 8 and 12.
TEST_F(GrLightningTest, NoSegmentsIsMadeOneAndOneGivesFourVerticesAndSixIndices) {
    for (const uint32_t segments : {0u, 1u}) {
        SCOPED_TRACE(segments);
        LightningSettings settings;
        settings.numSegments = segments;
        CIGrLightning* const ptr = Create(settings);
        AddTarget(4, 0, 0);
        AddSource(0, 0, 0, 0.5f);
        ptr->m_sources[0].timer = 0.01f;
        GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
        ASSERT_EQ(2u, ptr->m_bolts.Count());
        EXPECT_EQ(8u, ptr->GetVertexCount());
        EXPECT_EQ(12u, ptr->GetIndexCount());
        const float eye[3] = {2, 0, 10};
        const Output out = Draw(eye);
        // Each bolt is a diamond of two triangles: start with the pair, then the pair with the
        // end. The second bolt repeats the pattern with 4 added, as its vertices follow the first
        // bolt's four.
        const std::vector<uint16_t> expected = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
        EXPECT_EQ(expected, out.indices);
        // Start, one pair, end.
        EXPECT_EQ(0.0f, out.vertices[0].x);
        EXPECT_EQ(0.5f, out.vertices[0].v);
        EXPECT_EQ(0.0f, out.vertices[1].v);
        EXPECT_EQ(1.0f, out.vertices[2].v);
        EXPECT_EQ(4.0f, out.vertices[3].x);
        EXPECT_EQ(0.5f, out.vertices[3].v);
        HandleClose((HHandle)m_lightning);
        m_lightning = nullptr;
    }
}

// With 3 segments the bolt from x = 0 to x = 4 has pairs at x = 1, 2 and 3. With no jaggedness,
// the sideways offset of a vertex comes from the half width alone, so its axis and sign can be
// checked directly.
TEST_F(GrLightningTest, RibbonsFaceTheCameraInTheObjectsOwnSpace) {
    LightningSettings settings;
    settings.numSegments = 3;
    settings.jaggedness = 0; // a straight bolt
    settings.textureLength = 2;
    settings.halfWidth = 0.5f;
    CIGrLightning* const ptr = Create(settings);
    AddTarget(4, 0, 0);
    AddSource(0, 0, 0, 0.5f);
    ptr->m_sources[0].timer = 0.4f;
    GrLightningUpdate(m_lightning, 0.2f, ALL, ALL);
    ASSERT_EQ(1u, ptr->m_bolts.Count());

    // The object turned a quarter about X: the world's +Z (where the camera
    // is) is the object's +Y, so the ribbon widens along the object's Z.
    GrMatrix turned;
    const float row0[4] = {1, 0, 0, 0};
    const float row1[4] = {0, 0, -1, 0};
    const float row2[4] = {0, 1, 0, 0};
    GrMatrixFromRows(&turned, row0, row1, row2);
    struct Case {
        const GrMatrix* world;
        uint32_t widthAxis;
        float sign;
    };
    // Seen from world +Z, the untransformed ribbon widens along Y. Under the turn the camera lies
    // towards the object's +Y and the width falls on Z with the sign reversed. Ignoring the world
    // matrix would fail the second case.
    const Case kCases[] = {{nullptr, 1, 1.0f}, {&turned, 2, -1.0f}};
    const float eye[3] = {2, 0, 10};
    for (const Case& c : kCases) {
        const Output out = Draw(eye, c.world);
        ASSERT_EQ(8u, out.vertices.size());
        for (uint32_t i = 1; i <= 3; ++i) {
            // Vertex 0 is the start point, pair i sits at 2i - 1 and 2i, and vertex 7 is the end,
            // making 2 * 3 + 2 = 8.
            const CloudVertex& left = out.vertices[2 * i - 1];
            const CloudVertex& right = out.vertices[2 * i];
            EXPECT_FLOAT_EQ((float)i, left.x);
            EXPECT_NEAR(0.5f * c.sign, At(left, c.widthAxis), 0.5f * 0.004f);
            EXPECT_NEAR(-0.5f * c.sign, At(right, c.widthAxis), 0.5f * 0.004f);
            // A length of 4 in four pieces, the texture repeating every 2.
            EXPECT_FLOAT_EQ(0.5f * (float)i, left.u);
            EXPECT_EQ(left.u, right.u);
            EXPECT_EQ(0xFFFFFFFFu, left.color);
        }
        EXPECT_FLOAT_EQ(2.0f, out.vertices[7].u);
    }
}

// Checks the random shape exactly by seeding, updating, seeding again and repeating the same
// draws. The order and number of draws in the update are thus part of what is tested: one draw
// more or less shifts all the values after it.
TEST_F(GrLightningTest, MidpointDisplacementLaysTheProfileAcrossTheBolt) {
    LightningSettings settings;
    settings.numSegments = 1;
    settings.jaggedness = 0.5f;
    CIGrLightning* const ptr = Create(settings);
    AddTarget(4, 0, 0);
    AddSource(0, 0, 0, 0.5f);
    ptr->m_sources[0].timer = 0.4f;
    // Seeded right before the update, so that draws made while creating the lightning or adding
    // its endpoints do not count.
    RandomRandSeed(77);
    GrLightningUpdate(m_lightning, 0.2f, ALL, ALL);
    ASSERT_EQ(1u, ptr->m_bolts.Count());

    // Replay the draws: the target, the two ring angles, then the midpoint's
    // y draw before its x draw, then the phase.
    RandomRandSeed(77);
    for (uint32_t skip = 0; skip < 3; ++skip)
        RandomRand();
    const uint32_t r1 = RandomRand();
    const uint32_t r2 = RandomRand();
    const uint32_t phase = RandomRand();
    // The first midpoint splits two segments of one: twice the jaggedness.
    const float x = ((float)r2 * 6.103702e-05f - 1.0f) * 2.0f * 0.5f;
    // The factor is 2 / 32767, which maps a draw of 0 to -1 and one of 32767 to about 1.
    // Multiplied by 2 and the jaggedness of 0.5, the offset lies between about -1 and 1.
    const float y = ((float)r1 * 6.103702e-05f - 1.0f) * 2.0f * 0.5f;
    const IGrLightningBolt& bolt = ptr->m_bolts[0];
    EXPECT_EQ(x, bolt.points[1][0]);
    EXPECT_EQ(y, bolt.points[1][1]);
    EXPECT_EQ((float)phase / 32767.0f, bolt.phase);

    // Along +X the in-plane axis is -Y and the other -Z, both scaled by the
    // bolt's length.
    const float eye[3] = {2, 0, 10};
    const Output out = Draw(eye);
    // The two vertices of a pair lie half a width to either side of the bolt's line, so their
    // average cancels the width and leaves the displaced midpoint.
    const float centre[3] = {(out.vertices[1].x + out.vertices[2].x) / 2,
                             (out.vertices[1].y + out.vertices[2].y) / 2,
                             (out.vertices[1].z + out.vertices[2].z) / 2};
    EXPECT_FLOAT_EQ(2.0f, centre[0]);
    EXPECT_NEAR(-y * 4.0f, centre[1], 1e-5f);
    EXPECT_NEAR(-x * 4.0f, centre[2], 1e-5f);
}

TEST_F(GrLightningTest, ReseedingReshapesEveryBoltAtItsRate) {
    struct Case {
        float rate;
        float dt;
        uint32_t steps; // one second
        uint32_t reshapes;
    };
    // All cases run for one second. At rate 10 a reshape is due every 0.1, which is every second
    // step of 0.05, so 10 in 20 steps. At rate 4 it is due every 0.25, or four steps of 0.0625, so
    // 4 in 16.
    static const Case kCases[] = {{0.0f, 0.05f, 20, 0}, {10.0f, 0.05f, 20, 10}, {4.0f, 0.0625f, 16, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rate);
        LightningSettings settings;
        settings.reseedRate = c.rate;
        CIGrLightning* const ptr = Create(settings);
        AddTarget(4, 0, 0);
        AddSource(0, 0, 0, 0.5f);
        ptr->m_sources[0].timer = 0.46f;
        GrLightningUpdate(m_lightning, c.dt, ALL, ALL);
        ASSERT_EQ(1u, ptr->m_bolts.Count());
        // Starts the count from a full interval after the setup update. For rate 0 the
        // floating-point division gives infinity, a timer that does not run out.
        ptr->m_reseedTimer = 1.0f / c.rate;
        uint32_t reshapes = 0;
        uint32_t jitterChanges = 0;
        for (uint32_t step = 0; step < c.steps; ++step) {
            const IGrLightningPoint* points = ptr->m_bolts[0].points;
            // A bolt of 4 segments has 6 points of two floats: both ends and four between. The
            // copy is needed because a reshape writes into the same buffer, which is read again
            // after the update.
            const std::vector<float> before(&points[0][0], &points[6][0]);
            const float jitter = ptr->m_textureJitter;
            GrLightningUpdate(m_lightning, c.dt, 0, ALL);
            const std::vector<float> after(&points[0][0], &points[6][0]);
            reshapes += before != after;
            jitterChanges += jitter != ptr->m_textureJitter;
        }
        EXPECT_EQ(c.reshapes, reshapes);
        // The texture jitter is drawn anew together with the shapes, and stays put in steps
        // without a reshape.
        EXPECT_EQ(c.reshapes, jitterChanges);
        HandleClose((HHandle)m_lightning);
        m_lightning = nullptr;
    }
}

// The masks tie source 0 to target 0 and source 1 to target 1, so a bolt's indices tell which of
// its ends should have moved. Target 0 moves by {2, 1, -3} and source 1 by -1 along Z; other ends
// must stay where they were.
TEST_F(GrLightningTest, MovingAnEndpointMovesTheEndsOfItsLiveBolts) {
    CIGrLightning* const ptr = Create();
    AddTarget(10, 0, 0);
    AddTarget(0, 10, 0);
    AddSource(0, 0, 0, 0.1f, 0x1);
    AddSource(0, 0, 5, 0.1f, 0x2);
    GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
    ASSERT_LT(10u, ptr->m_bolts.Count());
    // Copied before the moves, since the setters change the live bolts in place.
    const std::vector<IGrLightningBolt> before(ptr->m_bolts.begin(), ptr->m_bolts.end());

    const float target[3] = {12, 1, -3};
    GrLightningSetTarget(m_lightning, 0, GR_LIGHTNING_SHAPE_SPHERE, NO_SPREAD, target);
    const float source[3] = {0, 0, 4};
    GrLightningSetSource(m_lightning, 1, GR_LIGHTNING_SHAPE_RING, 0.1f, NO_SPREAD, source, 0x2);
    for (uint32_t i = 0; i < before.size(); ++i) {
        const IGrLightningBolt& was = before[i];
        const IGrLightningBolt& now = ptr->m_bolts[i];
        const float endMove[3] = {was.target == 0 ? 2.0f : 0.0f, was.target == 0 ? 1.0f : 0.0f,
                                  was.target == 0 ? -3.0f : 0.0f};
        const float startMove = was.source == 1 ? -1.0f : 0.0f;
        for (uint32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(was.end[axis] + endMove[axis], now.end[axis]);
        EXPECT_EQ(was.start[2] + startMove, now.start[2]);
    }
    EXPECT_DEATH(GrLightningSetTarget(m_lightning, 2, 0, NO_SPREAD, target),
                 "Assertion: index < m_targets.Count\\(\\)");
    EXPECT_DEATH(GrLightningSetSource(m_lightning, 2, 0, 0.1f, NO_SPREAD, source, 0),
                 "Assertion: index < m_sources.Count\\(\\)");
}

// A period of 0 would mean endless bolts in one step, so 0.01 is the floor and one second yields
// about 100. The count is checked as 99 to 101 because the source's starting timer is not set
// here.
TEST_F(GrLightningTest, PeriodsAreHeldAboveAHundredthAndAShortenedOneFiresNoBacklog) {
    CIGrLightning* const ptr = Create();
    AddTarget(4, 0, 0);
    AddSource(0, 0, 0, 0.0f);
    EXPECT_EQ(0.01f, ptr->m_sources[0].period);
    GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
    EXPECT_GE(101u, ptr->m_bolts.Count());
    EXPECT_LE(99u, ptr->m_bolts.Count());

    const float origin[3] = {0, 0, 0};
    // The huge period makes a timer of 1e29 a legal state, still short of one period, before the
    // period is cut.
    GrLightningSetSource(m_lightning, 0, 0, 1e30f, NO_SPREAD, origin, ALL);
    GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
    ptr->m_sources[0].timer = 1e29f;
    // Back to a short period: the timer is held to it instead of owing
    // some 1e31 bolts.
    GrLightningSetSource(m_lightning, 0, 0, 0.01f, NO_SPREAD, origin, ALL);
    EXPECT_EQ(0.01f, ptr->m_sources[0].timer);
    // NaN compares false with everything, so the lower limit has to be applied in a way that also
    // catches it.
    GrLightningSetSource(m_lightning, 0, 0, NAN, NO_SPREAD, origin, ALL);
    EXPECT_EQ(0.01f, ptr->m_sources[0].period);
}

// 16-bit indices reach 65,535, and 65,535 / 2,002 gives 32 whole bolts with 64,064 vertices. The
// period of 0.0625 is exact in binary and the starting 0.001 keeps the timer off a boundary, so
// the steps fire exactly 16, 16 and 8.
TEST_F(GrLightningTest, BoltsStayBelowTheReachOfSixteenBitIndicesOldestGoingFirst) {
    LightningSettings settings;
    settings.numSegments = 1000; // 2,002 vertices a bolt: 32 fit
    settings.jaggedness = 0;
    CIGrLightning* const ptr = Create(settings);
    EXPECT_EQ(32u, ptr->m_maxBolts);
    AddTarget(4, 0, 0);
    AddSource(0, 0, 0, 0.0625f);
    ptr->m_sources[0].timer = 0.001f;
    GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
    ASSERT_EQ(16u, ptr->m_bolts.Count());
    GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
    ASSERT_EQ(32u, ptr->m_bolts.Count());
    GrLightningUpdate(m_lightning, 0.5f, ALL, ALL); // 8 more: 8 of the first go
    ASSERT_EQ(32u, ptr->m_bolts.Count());
    EXPECT_EQ(32u * 2002u, ptr->GetVertexCount());
    // Survivors keep their order, oldest first: 8 bolts left of the first batch at 1.0 + 0.5, the
    // 16 of the second at 0.5, and the 8 new ones at 0. A wrong victim would show up as a wrong
    // age at some i.
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(i < 8 ? 1.5f : i < 24 ? 0.5f : 0.0f, ptr->m_bolts[i].age) << i;
    const float eye[3] = {2, 0, 10};
    const Output out = Draw(eye);
    EXPECT_EQ(out.vertices.size() - 1, *std::max_element(out.indices.begin(), out.indices.end()));

    // A segment count no 16-bit index reaches is held to one bolt's worth.
    HandleClose((HHandle)m_lightning);
    settings.numSegments = ALL;
    // With 0xFFFFFFFF segments, 2 * segments + 2 wraps to 0 in 32 bits, so the count must be
    // reduced before the vertices are worked out.
    CIGrLightning* const huge = Create(settings);
    EXPECT_GE(65535u, huge->VerticesPerBolt());
    EXPECT_EQ(1u, huge->m_maxBolts);
}

// The table spans the longest lifetime: 0.5 seconds at 30 entries a second is 15 intervals, hence
// 16 entries. For entry 8, alpha goes from 255 towards 128 by 0.5333, giving 187 (0xBB), and the
// colours from 0 towards 255, giving 136 (0x88).
TEST_F(GrLightningTest, ColourRampsSampleTheKeysOverTheLongestLife) {
    LightningSettings settings;
    settings.lifetime[0] = 0.5f;
    settings.lifetime[1] = 0.5f;
    CIGrLightning* const ptr = Create(settings);
    const float times[2] = {0.0f, 0.5f};
    const uint32_t colors[2] = {0xFF000000u, 0x80FFFFFFu};
    GrLightningSetColorRamp(m_lightning, 2, times, colors);
    // Thirty entries a second, at most 16.
    ASSERT_EQ(16u, ptr->m_colorTable.Count());
    EXPECT_FLOAT_EQ(30.0f, ptr->m_rampRate);
    EXPECT_EQ(0xFF000000u, ptr->m_colorTable[0]);
    EXPECT_EQ(0x80FFFFFFu, ptr->m_colorTable[15]);
    // Entry 8 is age 8 / 30: 0.5333 of the way.
    EXPECT_EQ(0xBB888888u, ptr->m_colorTable[8]);

    AddTarget(4, 0, 0);
    AddSource(0, 0, 0, 0.4f);
    ptr->m_sources[0].timer = 0.35f;
    GrLightningUpdate(m_lightning, 0.1f, ALL, ALL);
    ASSERT_EQ(1u, ptr->m_bolts.Count());
    ptr->m_bolts[0].age = 0.25f; // round(7.5): entry 8
    const float eye[3] = {2, 0, 10};
    EXPECT_EQ(0xBB888888u, Draw(eye).vertices[0].color);
    // Draw flag 0x2000 halves all four channels and drops the fraction: 0xBB becomes 0x5D and 0x88
    // becomes 0x44.
    EXPECT_EQ(0x5D444444u, Draw(eye, nullptr, 0x2000).vertices[0].color);
    // Ages past the table read its last entry; none reads past it.
    ptr->m_bolts[0].age = 1e30f;
    EXPECT_EQ(0x80FFFFFFu, Draw(eye).vertices[0].color);

    // One key colours every age alike.
    GrLightningSetColorRamp(m_lightning, 1, times, colors + 1);
    EXPECT_EQ(1u, ptr->m_colorTable.Count());
    // With a rate of 0, age times rate is 0 for any age, so the single entry is the one looked up.
    EXPECT_EQ(0.0f, ptr->m_rampRate);
    EXPECT_EQ(0x80FFFFFFu, Draw(eye).vertices[4].color);
}

TEST_F(GrLightningTest, ARampOverNoLifetimeHasRateZero) {
    // Neither lifetime leaves a span to sample; -1 would even ask for a negative number of
    // entries. The table falls back to one entry holding the first key's colour.
    for (const float max : {0.0f, -1.0f}) {
        LightningSettings settings;
        settings.lifetime[0] = max;
        settings.lifetime[1] = max;
        CIGrLightning* const ptr = Create(settings);
        const float times[2] = {0.0f, 1.0f};
        const uint32_t colors[2] = {0xFF112233u, 0xFF445566u};
        GrLightningSetColorRamp(m_lightning, 2, times, colors);
        EXPECT_EQ(0.0f, ptr->m_rampRate);
        ASSERT_EQ(1u, ptr->m_colorTable.Count());
        EXPECT_EQ(0xFF112233u, ptr->m_colorTable[0]);
        HandleClose((HHandle)m_lightning);
        m_lightning = nullptr;
    }
}

// The bolt runs from {-2, 0, 1} to {4, 2, 0}, so its box is centred at x = 1 and z = 0.5 and
// reaches 3 to either side along X. The second update, with its sources off, is what brings the
// bolt into the bounds.
TEST_F(GrLightningTest, BoundsBoxTheSurvivingBoltsAndNonFiniteEndsLeaveNone) {
    CIGrLightning* const ptr = Create();
    AddTarget(4, 2, 0);
    AddSource(-2, 0, 1, 0.5f);
    ptr->m_sources[0].timer = 0.4f;
    GrLightningUpdate(m_lightning, 0.2f, ALL, ALL);
    // Bounds come from the bolts that survived the ageing, before firing.
    EXPECT_EQ(0.0f, ptr->m_bound.m_sphereRadius);
    GrLightningUpdate(m_lightning, 0.01f, 0, ALL);
    EXPECT_FLOAT_EQ(1.0f, ptr->m_bound.m_center[0]);
    EXPECT_FLOAT_EQ(3.0f, ptr->m_bound.m_boxExtent[0]);
    EXPECT_FLOAT_EQ(0.5f, ptr->m_bound.m_center[2]);

    const float lost[3] = {NAN, 0, 0};
    // Moving the source also moves the start of the live bolt, which turns NaN. The bounds must
    // then become empty rather than carry the NaN on.
    GrLightningSetSource(m_lightning, 0, 0, 0.5f, NO_SPREAD, lost, ALL);
    GrLightningUpdate(m_lightning, 0.01f, 0, ALL);
    EXPECT_EQ(0.0f, ptr->m_bound.m_sphereRadius);
    EXPECT_EQ(0.0f, ptr->m_bound.m_boxExtent[0]);
    // A camera anywhere still gets vertices of the counts promised.
    const float eye[3] = {0, 0, 0};
    EXPECT_EQ(ptr->GetVertexCount(), Draw(eye).vertices.size());
}

TEST_F(GrLightningTest, SettingsNoBoltCanUseAreLoggedAndReduced) {
    struct Case {
        uint32_t shape;
        float spread[2];
    };
    // In order: a shape number that is refused, a minimum above the maximum, an infinite maximum,
    // a NaN minimum, and two finite limits whose difference of 6e38 exceeds the largest float.
    // Checking the limits one by one would miss the last.
    static const Case kCases[] = {
        {7, {0, 1}},
        {GR_LIGHTNING_SHAPE_SPHERE, {2, 1}},
        {GR_LIGHTNING_SHAPE_SPHERE, {0, INFINITY}},
        {GR_LIGHTNING_SHAPE_HEMISPHERE, {NAN, 1}},
        {GR_LIGHTNING_SHAPE_RING, {-3e38f, 3e38f}},
    };
    const float lifetime[2] = {1, NAN};
    // The capture must exist before the lightning does, because the bad lifetime is logged during
    // creation.
    CTestLogCapture log;
    m_lightning = GrLightningCreate(0, lifetime, 0, 0, 4, 0, 1, 1, 1);
    CIGrLightning* const ptr = IGrLightningGet(m_lightning);
    EXPECT_EQ(1u, log.CountLines("Lightning lifetime {1, nan} is no range"));
    EXPECT_EQ(0.0f, ptr->m_params.lifetime[1]);
    const float here[3] = {1, 2, 3};
    for (const Case& c : kCases) {
        const uint32_t targetIndex = GrLightningAddTarget(m_lightning, c.shape, c.spread, here);
        const uint32_t sourceIndex = GrLightningAddSource(m_lightning, c.shape, 0.5f, c.spread, here, ALL);
        GrLightningSetTarget(m_lightning, targetIndex, c.shape, c.spread, here);
        GrLightningSetSource(m_lightning, sourceIndex, c.shape, 0.5f, c.spread, here, ALL);
        const IGrLightningEndpoint* const target = &ptr->m_targets[targetIndex];
        const IGrLightningEndpoint* const source = &ptr->m_sources[sourceIndex];
        for (const IGrLightningEndpoint* ep : {target, source}) {
            EXPECT_EQ(GR_LIGHTNING_SHAPE_RING, ep->shape);
            EXPECT_EQ(0.0f, ep->spread.min);
            EXPECT_EQ(0.0f, ep->spread.extent);
        }
    }
    // Four calls (add and set, for target and source) on five cases log one line each, 20 in all.
    EXPECT_EQ(4u * 5u, log.CountLines("reduced to its point"));
    // They fire from and to their points alone, bolts that last one update.
    GrLightningUpdate(m_lightning, 1.0f, ALL, ALL);
    // A bolt dies when its age exceeds its lifetime, not when it equals it. With both at 0 it is
    // still there after the update that fired it, and the next update removes it.
    ASSERT_LT(0u, ptr->m_bolts.Count());
    for (const IGrLightningBolt& bolt : ptr->m_bolts) {
        EXPECT_EQ(0.0f, bolt.lifetime);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(here[axis], bolt.start[axis]);
            EXPECT_EQ(here[axis], bolt.end[axis]);
        }
    }
    EXPECT_EQ(0, GrLightningUpdate(m_lightning, 1.0f, 0, ALL));
}

// The buffers passed are null because the checks must stop the call before anything is written. No
// bolt was fired, so 0 is the one matching count and 6 breaks the vertex and index checks in turn.
TEST_F(GrLightningTest, BrokenPreconditionsAreFatal) {
    CIGrLightning* const ptr = Create();
    GrMatrix view;
    GrMatrixIdentity(&view);
    uint32_t flag;
    EXPECT_DEATH(ptr->OutputVertices(0, nullptr, 0x9, 0, nullptr, nullptr, view, &flag, 0),
                 "Assertion: vertexFvf == Vertex::Fvf");
    EXPECT_DEATH(ptr->OutputVertices(6, nullptr, CloudVertex::Fvf, 0, nullptr, nullptr, view, &flag, 0),
                 "Assertion: vertexCount == m_bolts.Count\\(\\) \\* \\(m_params.numSegments \\* 2 \\+ 2\\)");
    EXPECT_DEATH(ptr->OutputVertices(0, nullptr, CloudVertex::Fvf, 6, nullptr, nullptr, view, &flag, 0),
                 "Assertion: indexCount == m_bolts.Count\\(\\)");
}

} // namespace
