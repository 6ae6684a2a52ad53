// The model view stack and the placement of models: the facing a view
// direction gives, the stack's bounds, the rows of a placement and the check
// of forward and up.

#include <gtest/gtest.h>

#include "engine/model/model.h"
#include "engine/model/modelviewint.h"

#include "tests/support/testlog.h"

#include <cmath>
#include <string>

namespace {

// Checks the view stack and the placement arithmetic against rows worked out by hand. ModelSetView
// rewrites the top entry, which IModelViewTop exposes, while push and pop add and remove entries
// above the first. The stack is shared by the tests of a process, so a test that pushes must pop
// as often, or the counts expected elsewhere fail. ModelCalcTransform and IModelViewCheckPlacement
// are tested through their output arguments and the captured log.
void ExpectRow(const float actual[4], float x, float y, float z, float w, const char* what) {
    EXPECT_FLOAT_EQ(actual[0], x) << what;
    EXPECT_FLOAT_EQ(actual[1], y) << what;
    EXPECT_FLOAT_EQ(actual[2], z) << what;
    EXPECT_FLOAT_EQ(actual[3], w) << what;
}

TEST(ModelViewTest, ViewDirectionGivesTheFacings) {
    ASSERT_EQ(IModelViewCount(), 1u);
    // Looking along +x and down at 45 degrees: q = -dir = (-1, 0, 1)/sqrt 2,
    // n = (0, 1).
    ModelSetView({10.0f, 20.0f, -30.0f}, {1.0f, 0.0f, -1.0f});
    const ModelViewEntry* top = IModelViewTop();
    EXPECT_EQ(top->eye[0], 10.0f);
    EXPECT_EQ(top->eye[1], 20.0f);
    EXPECT_EQ(top->eye[2], -30.0f);
    const float h = 1.0f / std::sqrt(2.0f);
    // The vectors stand in the columns: column 1 is q = (-h, 0, h), column 0 is the level side
    // vector (0, 1, 0), and column 2 is their cross product (h, 0, h). The upright rows use q
    // without its z, so their column 2 stays (0, 0, 1).
    ExpectRow(top->facing[0], 0.0f, -h, h, 0.0f, "facing 0");
    ExpectRow(top->facing[1], 1.0f, 0.0f, 0.0f, 0.0f, "facing 1");
    ExpectRow(top->facing[2], 0.0f, h, h, 0.0f, "facing 2");
    ExpectRow(top->upright[0], 0.0f, -1.0f, 0.0f, 0.0f, "upright 0");
    ExpectRow(top->upright[1], 1.0f, 0.0f, 0.0f, 0.0f, "upright 1");
    ExpectRow(top->upright[2], 0.0f, 0.0f, 1.0f, 0.0f, "upright 2");

    // Straight down: only the eye moves.
    const ModelViewEntry before = *top;
    // The direction has no x or y part, so it gives no heading to build the rows from and the old
    // ones stay. The earlier entry was copied by value because this call rewrites the one top
    // points to.
    ModelSetView({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 5.0f});
    top = IModelViewTop();
    EXPECT_EQ(top->eye[0], 1.0f);
    EXPECT_EQ(top->eye[2], 3.0f);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(top->facing[row][col], before.facing[row][col]);
            EXPECT_EQ(top->upright[row][col], before.upright[row][col]);
        }
    }
}

TEST(ModelViewTest, PushCopiesTheTopAndPopRestoresIt) {
    ModelSetView({1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f});
    ModelPushView();
    EXPECT_EQ(IModelViewCount(), 2u);
    EXPECT_EQ(IModelViewTop()->eye[0], 1.0f);
    ModelSetView({5.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(IModelViewTop()->eye[0], 5.0f);
    ModelPopView();
    EXPECT_EQ(IModelViewCount(), 1u);
    EXPECT_EQ(IModelViewTop()->eye[0], 1.0f);
    // The view along +y gives q = (0, -1, 0), hence -1 here; the popped view along +x would give
    // 0. So the facings came back too, not just the eye.
    EXPECT_FLOAT_EQ(IModelViewTop()->facing[1][1], -1.0f);
}

// The DeathTest suffix makes googletest run this suite before the others. The statement runs in a
// child process, so its pushes never reach this process's stack. There the count goes 1, 9, 8, 9,
// and the last push dies.
TEST(ModelViewDeathTest, StackBoundsAreFatal) {
    // Eight pushes fill the stack's nine entries; the ninth push is abuse.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 8; ++i)
                ModelPushView();
            ModelPopView();
            ModelPushView();
            ModelPushView();
        },
        "s_modelView.Count\\(\\)<MODEL_VIEW_ABUSE");
    // The first entry may not be popped: at a count of 1 this is fatal.
    EXPECT_DEATH(ModelPopView(), "s_modelView.Count\\(\\)");
}

TEST(ModelViewTest, NinePushedEntriesAreAllowed) {
    for (int i = 0; i < 8; ++i)
        ModelPushView();
    EXPECT_EQ(IModelViewCount(), 9u);
    // Takes the stack back to its single entry for whichever test runs next.
    for (int i = 0; i < 8; ++i)
        ModelPopView();
    EXPECT_EQ(IModelViewCount(), 1u);
}

TEST(ModelViewTest, CalcTransformRows) {
    // Forward +x, up -z: c = f x u = (0, 1, 0).
    const Coord3f position = {7.0f, 8.0f, 9.0f};
    const Coord3f forward = {1.0f, 0.0f, 0.0f};
    const Coord3f up = {0.0f, 0.0f, -1.0f};
    float row0[4], row1[4], row2[4];
    // The columns are -c, forward and -up, each times the scale, then the position unscaled. With
    // c = (0, 1, 0) and scale 2, column 0 is (0, -2, 0), which puts the -2 in row 1.
    ModelCalcTransform(&position, &forward, &up, 2.0f, row0, row1, row2);
    ExpectRow(row0, -0.0f, 2.0f, -0.0f, 7.0f, "row 0");
    ExpectRow(row1, -2.0f, 0.0f, -0.0f, 8.0f, "row 1");
    ExpectRow(row2, -0.0f, 0.0f, 2.0f, 9.0f, "row 2");
    // The default orientation: c = (0,1,0) x (0,0,-1) = (-1, 0, 0).
    const Coord3f defForward = {0.0f, 1.0f, 0.0f};
    ModelCalcTransform(&position, &defForward, &up, 1.0f, row0, row1, row2);
    ExpectRow(row0, 1.0f, 0.0f, 0.0f, 7.0f, "default row 0");
    ExpectRow(row1, 0.0f, 1.0f, 0.0f, 8.0f, "default row 1");
    ExpectRow(row2, 0.0f, 0.0f, 1.0f, 9.0f, "default row 2");
}

TEST(ModelViewTest, PlacementCheck) {
    CTestLogCapture log;
    Coord3f forward, up;
    const Coord3f unitForward = {0.6f, 0.8f, 0.0f};
    const Coord3f unitUp = {0.0f, 0.0f, -1.0f};
    // Within the tolerance of 0.01 on the squared length.
    const Coord3f nearUnit = {0.0f, 1.004f, 0.0f};
    EXPECT_TRUE(IModelViewCheckPlacement(&unitForward, &unitUp, true, &forward, &up));
    EXPECT_EQ(forward.x, 0.6f);
    // 1.004 squared is 1.008016, 0.008 over 1, so it passes without a log line.
    EXPECT_TRUE(IModelViewCheckPlacement(&nearUnit, &unitUp, true, &forward, &up));
    EXPECT_EQ(log.TakeText(), "");

    const Coord3f doubled = {0.0f, 2.0f, 0.0f};
    // The mag in the message is the squared length, 4 for a forward of length 2. One bad vector
    // fails the pair, and the outputs then hold unit vectors the caller can use.
    EXPECT_FALSE(IModelViewCheckPlacement(&doubled, &unitUp, true, &forward, &up));
    EXPECT_EQ(forward.x, 0.0f);
    EXPECT_EQ(forward.y, 1.0f);
    EXPECT_EQ(forward.z, 0.0f);
    EXPECT_EQ(up.z, -1.0f);
    const auto lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 2);
    EXPECT_EQ(lines[0].second,
              "ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000) mag 4.000000 or "
              "up(0.000000,0.000000,-1.000000) mag 1.000000");

    // Forward only: logged, yet kept as given, with the default up.
    const Coord3f tiltedUp = {0.0f, 1.0f, 0.0f};
    // With false the up passed in is neither checked, logged nor copied: tiltedUp does not show in
    // the output. Unlike the call above, the bad forward comes through with its length of 2.
    EXPECT_FALSE(IModelViewCheckPlacement(&doubled, &tiltedUp, false, &forward, &up));
    EXPECT_EQ(forward.y, 2.0f);
    EXPECT_EQ(up.y, 0.0f);
    EXPECT_EQ(up.z, -1.0f);
    EXPECT_EQ(log.TakeText(), "ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000)\n");
}

} // namespace
