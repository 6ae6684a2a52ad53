// The placement calls of model handles: what each setter stores, the
// vectors it refuses with their log lines, the flags it leaves, the world
// transform of a placed and scaled model, and the scale's contract.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"

#include "engine/gr/grmath.h"
#include "tests/support/testlog.h"
#include "engine/model/tests/modelinstkit.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modeldemo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The tests drive one box model, made anew for each test under its own file name, through the
// public placement calls and then read the result from the instance behind the handle. The setter
// test compares stored fields, flags and log text against a table, the transform test compares
// matrix rows worked out by hand, and the scale test probes both ends of the range. Teardown has
// to close the handle before it destroys unused models, since the two counts checked after that
// must reach zero.
class ModelPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        IModelSetRetainUnused(false);
        m_model =
            TestModelInstanceCreate(ModelGenDemoBox(), TestWiden(TestUniqueName("placed", "mdl")).c_str());
    }
    void TearDown() override {
        HandleClose((HHandle)m_model);
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        EXPECT_EQ(IModelResourceCount(), 0u);
    }

    HModel m_model = nullptr;
};

// The comparison is exact, with no tolerance, because the setters are expected to store their
// input or the fallback bit for bit; 0.6f must come back as 0.6f.
void ExpectVector(const float actual[3], const Coord3f& expected, const char* what) {
    EXPECT_EQ(actual[0], expected.x) << what;
    EXPECT_EQ(actual[1], expected.y) << what;
    EXPECT_EQ(actual[2], expected.z) << what;
}

TEST_F(ModelPlaceTest, SettersStoreCheckedVectors) {
    enum Call { POSITION, POSITION_FORWARD, ORIGIN };
    struct Case {
        const char* title;
        Call call;
        Coord3f forward;
        Coord3f up;
        Coord3f storedForward;
        Coord3f storedUp;
        bool oriented;
        const char* log;
    };
    // F and U are the fallback orientation: one bad vector in ModelSetPosition replaces both, so
    // the short up also discards a valid forward of (1, 0, 0). ModelSetPositionForward logs a bad
    // forward but stores it, and sets up to U.
    constexpr Coord3f F = {0, 1, 0};
    constexpr Coord3f U = {0, 0, -1};
    const Case cases[] = {
        {"unit vectors", POSITION, {0.6f, 0.8f, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {0, 0, 1}, true, ""},
        {"a forward of squared length 4",
         POSITION,
         {0, 2, 0},
         {0, 0, -1},
         F,
         U,
         true,
         "ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000) mag 4.000000 or "
         "up(0.000000,0.000000,-1.000000) mag 1.000000\n"},
        {"a short up",
         POSITION,
         {1, 0, 0},
         {0, 0, -0.5f},
         F,
         U,
         true,
         "ModelSetPosition: Invalid forward(1.000000,0.000000,0.000000) mag 1.000000 or "
         "up(0.000000,0.000000,-0.500000) mag 0.250000\n"},
        {"forward alone", POSITION_FORWARD, {1, 0, 0}, {}, {1, 0, 0}, U, true, ""},
        {"forward alone, too long, kept",
         POSITION_FORWARD,
         {0, 2, 0},
         {},
         {0, 2, 0},
         U,
         true,
         "ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000)\n"},
        {"origin", ORIGIN, {}, {}, F, U, false, ""},
    };
    const Coord3f position = {7, 8, 9};
    const Coord3f turned = {1, 0, 0};
    const Coord3f upright = {0, 0, 1};
    CModel* instance = IModelGet(m_model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Capture starts before the preparatory placement, so that placement must log nothing
        // itself; its forward and up are unit length for this reason.
        CTestLogCapture log;
        // From a placement unlike any case's.
        ModelSetPosition(m_model, &turned, &turned, &upright);
        // The placement above may set these flags itself, so they are cleared to make sure that
        // what is checked below comes from the call under test.
        instance->m_flags &= ~(MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED);
        // The result is 0 for refused vectors too; the replacement shows only in the log and the
        // stored fields.
        if (c.call == POSITION)
            EXPECT_EQ(ModelSetPosition(m_model, &position, &c.forward, &c.up), 0);
        else if (c.call == POSITION_FORWARD)
            ModelSetPositionForward(m_model, &position, &c.forward);
        else
            ModelSetOrigin(m_model, &position);
        ExpectVector(instance->m_position, position, "position");
        ExpectVector(instance->m_forward, c.storedForward, "forward");
        ExpectVector(instance->m_up, c.storedUp, "up");
        EXPECT_EQ((instance->m_flags & MODEL_FLAG_ORIENTED) != 0, c.oriented);
        EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
        const auto lines = log.TakeLines();
        EXPECT_EQ(log.Text(), c.log);
        for (const auto& line : lines)
            EXPECT_EQ(line.first, 2);
    }
}

TEST_F(ModelPlaceTest, WorldTransformOfAPlacedModel) {
    // Forward +x, up -z: c = f x u = (0, 1, 0), mirrored in x and z.
    const Coord3f position = {7, 8, 9};
    const Coord3f forward = {1, 0, 0};
    const Coord3f up = {0, 0, -1};
    ModelSetPosition(m_model, &position, &forward, &up);
    ModelSetScale(m_model, 2.0f);
    EXPECT_EQ(ModelGetScale(m_model), 2.0f);
    GrMatrix m;
    IModelGetWorldMatrix(IModelGet(m_model), &m);
    // The columns are -2c, 2f, -2u and the unscaled position, so the local point (0, 1, 0) lands
    // at (9, 8, 9). Zero signs don't matter, as -0.0f equals 0.0f.
    const float rows[3][4] = {{-0.0f, 2, -0.0f, 7}, {-2, 0, -0.0f, 8}, {-0.0f, 0, 2, 9}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(m.m[row][col], rows[row][col]) << row << "," << col;
    }
    float row0[4], row1[4], row2[4];
    // The same transform from plain arguments, without a model, must give the same rows.
    ModelCalcTransform(&position, &forward, &up, 2.0f, row0, row1, row2);
    const float* calc[3] = {row0, row1, row2};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(calc[row][col], rows[row][col]) << row << "," << col;
    }
}

TEST_F(ModelPlaceTest, ScaleSetsDirtyAndKeepsItsRange) {
    CModel* instance = IModelGet(m_model);
    EXPECT_EQ(ModelGetScale(m_model), 1.0f);
    instance->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelSetScale(m_model, 9999.0f);
    EXPECT_EQ(ModelGetScale(m_model), 9999.0f);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
    // Every ordered comparison with NaN is false, so it fails the scale>0 check just as zero does.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each death check runs its statement in a child process, so the model here survives for the
    // next check and for teardown. Both bounds are exclusive: 9999 is stored, 10000 is refused.
    EXPECT_DEATH(ModelSetScale(m_model, 0.0f), "scale>0");
    EXPECT_DEATH(ModelSetScale(m_model, -1.0f), "scale>0");
    EXPECT_DEATH(ModelSetScale(m_model, nan), "scale>0");
    EXPECT_DEATH(ModelSetScale(m_model, 10000.0f), "scale<10000.0f");
    EXPECT_DEATH(ModelSetScale(nullptr, 1.0f), "iModel");
    const Coord3f origin = {0, 0, 0};
    EXPECT_DEATH(ModelSetOrigin(nullptr, &origin), "iModel");
}

} // namespace
