// The transform stacks: slots and levels, the factors and the inverse of the
// projection kept beside them, projections and unprojection.

#include <gtest/gtest.h>

#include "engine/gr/grint.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr float PI = 3.14159265f;
// Look-at asserts that the up vector's length is within 0.01 of one, so this constant has to stay
// a unit vector.
const float UP_Z[3] = {0, 0, 1};

// Every test starts from identity at the base level of every stack.
class GrTransformTest : public ::testing::Test {
protected:
    // The stack functions take no context object, so their state outlives a test. Loading identity
    // replaces the current matrix but drops no level, as the push, load and pop in the factor test
    // show. A test therefore has to pop what it pushes, or the next one starts above the base
    // level.
    void SetUp() override {
        for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
            GrTransformLoadIdentity(t);
    }
};

// Compares the three rows of four elements only, with the translation in column 3. The flags are
// left out, so a test that cares about them has to check them separately.
void ExpectNear(const GrMatrix& expected, const GrMatrix& actual, float tolerance, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tolerance) << what << " element " << i << "," << j;
}

// A bytewise comparison covers the flags as well as the elements and leaves no tolerance: even 0
// and -0 count as different. It suits matrices that were copied or loaded, not ones that went
// through arithmetic.
void ExpectSame(const GrMatrix& expected, const GrMatrix& actual) {
    EXPECT_EQ(0, memcmp(&expected, &actual, sizeof(GrMatrix)));
}

// Gives the scale for the rounding tolerance in ExpectInverseKept. Signs are dropped so that a
// large negative element counts as much as a positive one.
float MaxAbs(const GrMatrix& m) {
    float largest = 0;
    for (const auto& row : m.m)
        for (const float element : row)
            largest = std::max(largest, std::fabs(element));
    return largest;
}

// The projection times its kept inverse is the identity, up to the rounding
// that the size of their elements allows.
void ExpectInverseKept(const char* what) {
    const GrMatrix& projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const GrMatrix& inverse = IGrTransformGetInverseProjection();
    GrMatrix product;
    GrMatrixMultiply(&product, projection, inverse);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    // The error of each product element grows with the terms that are summed and cancelled, so the
    // tolerance follows the largest elements. With maxima of 200 and 5 it is 1e-6 * 1000 = 1e-3.
    // The floor of 1 keeps it from dropping below 1e-6 when the elements are small.
    ExpectNear(identity, product, 1e-6f * std::max(1.0f, MaxAbs(projection) * MaxAbs(inverse)), what);
}

// GrTransformPoints works in place on an array of points, so the point is wrapped in an array of
// one and copied out afterwards. The false argument selects the forward direction; true would
// apply the inverse.
void Apply(uint32_t transform, float x, float y, float z, float out[3]) {
    float p[1][3] = {{x, y, z}};
    GrTransformPoints(transform, false, 1, p);
    for (int i = 0; i < 3; ++i)
        out[i] = p[0][i];
}

TEST_F(GrTransformTest, PushTranslatePopRestoresTheSavedSlotOnEveryStack) {
    const float offset[3] = {1, 2, 3};
    const float row0[4] = {0, 1, 0, 4}, row1[4] = {-1, 0, 0, 5}, row2[4] = {0, 0, 1, 6};
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t) {
        // The matrix needs a rotation and a translation: with a plain identity the test could not
        // tell whether later offsets are rotated by the current matrix or just added.
        GrTransformMultiply(t, row0, row1, row2);
        const GrMatrix* const before = GrTransformGetMatrix(t);
        // Kept by value, because the pointer alone could not reveal a write through the shared
        // slot by the pushed level.
        const GrMatrix saved = *before;

        // The pushed level shares the slot until it writes: the first
        // translate copies into a new slot, the second edits that one.
        GrTransformPush(t);
        EXPECT_EQ(before, GrTransformGetMatrix(t)) << t;
        GrTransformTranslate(t, offset);
        const GrMatrix* const own = GrTransformGetMatrix(t);
        EXPECT_EQ(before + 1, own) << t;
        GrTransformTranslate(t, offset);
        EXPECT_EQ(own, GrTransformGetMatrix(t)) << t;
        // A translate multiplies on the right, so the offset goes through the rotation before it
        // is added. For (1, 2, 3), row 0 gives 2, row 1 gives -1 and row 2 gives 3; two translates
        // make that +4, -2 and +6. Small whole numbers keep the float results exact, which allows
        // EXPECT_EQ.
        EXPECT_EQ(saved.m[0][3] + 4, own->m[0][3]) << t;
        EXPECT_EQ(saved.m[1][3] - 2, own->m[1][3]) << t;
        EXPECT_EQ(saved.m[2][3] + 6, own->m[2][3]) << t;

        // Products advance; revert(1) goes back to the pushed matrix and
        // keeps the level, so the slots above are reused.
        GrTransformMultiply(t, row0, row1, row2);
        // Unlike a translate, a product takes a new slot even when the level already owns one, so
        // two of them end two slots above own.
        GrTransformMultiply(t, row0, row1, row2);
        EXPECT_EQ(own + 2, GrTransformGetMatrix(t)) << t;
        GrTransformRevert(t, 1);
        EXPECT_EQ(before, GrTransformGetMatrix(t)) << t;
        GrTransformTranslate(t, offset);
        EXPECT_EQ(own, GrTransformGetMatrix(t)) << t;

        GrTransformPop(t, 1);
        EXPECT_EQ(before, GrTransformGetMatrix(t)) << t;
        ExpectSame(saved, *GrTransformGetMatrix(t));
        if (t == GR_TRANSFORM_PROJECTION)
            ExpectInverseKept("projection after pop");
        // EXPECT_DEATH runs its statement in a child process, so the failed pop leaves this
        // process's stack as it was and the loop can go on with the next one.
        EXPECT_DEATH(GrTransformPop(t, 1), "Assertion: m_pushIndex >= popCount");
    }
}

TEST_F(GrTransformTest, PopDropsSeveralLevelsAndRevertCanDropThemToo) {
    const float offset[3] = {1, 0, 0};
    // The pointers to the base and level 1 slots are kept so that the later checks can tell a
    // return to the same slot from a copy with equal values.
    const GrMatrix* const base = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    const GrMatrix* const level1 = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    // Each level starts from the one below, so the three unit offsets add up to 3.
    EXPECT_EQ(3.0f, GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][3]);
    // Revert(2) drops the top level and restarts level 2 from level 1's matrix.
    GrTransformRevert(GR_TRANSFORM_WORLD, 2);
    EXPECT_EQ(level1, GrTransformGetMatrix(GR_TRANSFORM_WORLD));
    // After the revert the stack is two levels deep again, not one, so it takes a pop of 2 to
    // reach the base.
    GrTransformPop(GR_TRANSFORM_WORLD, 2);
    EXPECT_EQ(base, GrTransformGetMatrix(GR_TRANSFORM_WORLD));
    // The base still has no offset, which shows that the first pushed level wrote to a slot of its
    // own.
    EXPECT_EQ(0.0f, base->m[0][3]);
    // Revert(0) is a plain push.
    GrTransformRevert(GR_TRANSFORM_WORLD, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_WORLD, 0), "Assertion: popCount");
    // At the base level a revert of 1 is allowed, as the limits test uses it, but a revert of 2
    // would need a level to drop and asserts.
    EXPECT_DEATH(GrTransformRevert(GR_TRANSFORM_WORLD, 2), "Assertion: m_pushIndex >= popCount");
}

TEST_F(GrTransformTest, LimitsOfSlotsAndLevels) {
    const uint32_t t = GR_TRANSFORM_TEXTURE;
    // Revert(1) at the base level restarts from slot 0: 95 products fit.
    GrTransformRevert(t, 1);
    // Scaling by 1 leaves the values alone but still uses up a slot each time. Slot 0 and 95
    // products fill 96 slots, and the next product has nowhere to go.
    for (int i = 0; i < 95; ++i)
        GrTransformScaleUniform(t, 1.0f);
    EXPECT_DEATH(GrTransformScaleUniform(t, 1.0f), "Assertion: m_matrixIndex != MATRIX_COUNT");
    GrTransformRevert(t, 1);

    // Pushes alone write no matrix and so use no slots, which lets this loop reach the level limit
    // by itself. With the base level, 29 pushes make 30 levels.
    for (int i = 0; i < 29; ++i)
        GrTransformPush(t);
    EXPECT_DEATH(GrTransformPush(t), "Assertion: m_pushIndex != PUSH_COUNT");
    // All 29 levels go in one pop, so the stack is back at its base for whichever test follows.
    GrTransformPop(t, 29);

    // GR_TRANSFORMS is the number of stacks, so it is the first index out of range.
    EXPECT_DEATH(GrTransformLoadIdentity(GR_TRANSFORMS), "Assertion: transform < GR_TRANSFORMS");
}

// Each factor on the world stack, by where it takes a point; on the
// projection, the kept inverse follows it.
TEST_F(GrTransformTest, FactorsAndTheirInverses) {
    const float diag[3] = {2, 3, 4};
    const float point[3] = {10, 20, 30};
    const float offset[3] = {1, -2, 3};
    const float axisZ[3] = {0, 0, 1};
    // A unit vector, since 0.36 + 0.64 = 1. Its case rotates a point that lies on the axis, which
    // has to stay put whatever the angle.
    const float axisTilted[3] = {0.6f, 0, 0.8f};
    const float eye[3] = {1, 2, 3}, target[3] = {1, 12, 3};
    const float row0[4] = {0, 0, 1, 7}, row1[4] = {1, 0, 0, 8}, row2[4] = {0, 1, 0, 9};
    // The order is left, bottom, right, top. The window is off centre on purpose, so that the
    // frustum also shifts x and y with depth and gets the 0x8 flag that a centred perspective
    // lacks.
    const float window[4] = {-2, -1, 6, 3};
    // Width 2 maps to 4 and height 2 to 2, and the stretch of (1, 3) makes the scale (2, 3). The
    // offsets come to 0.5 and -1. The plain form adds them: (2, 2, 5) gives 4 + 0.5 and 6 - 1. The
    // projective form multiplies them by z first: (2, 2, 2) gives 4 + 1 and 6 - 2.
    const float from[4] = {0, 0, 2, 2}, to[4] = {-1, -1, 3, 1}, shift[2] = {0.5f, 0}, stretch[2] = {1, 3};
    struct Case {
        const char* name;
        std::function<void(uint32_t)> apply;
        float in[3];
        float out[3];
        uint32_t flags;
    };
    // Points are columns, so row (0, 0, 1, 7) turns (1, 2, 3) into 3 + 7 = 10. A quarter turn
    // about z takes +x to -y. Scale about puts the scaled point relative to the given one, 2 * 1 +
    // 10 = 12, and does not hold that one fixed, which would give -8. The frustum's z result is
    // the divisor W, 1 at the far plane, while ortho gives a linear depth, 25 / 50. In the flags,
    // a scale sets 0x2 and unequal factors add 0x4.
    const Case cases[] = {
        {"translate", [&](uint32_t t) { GrTransformTranslate(t, offset); }, {1, 1, 1}, {2, -1, 4}, 0},
        {"rotate", [&](uint32_t t) { GrTransformRotate(t, PI / 2, axisZ); }, {1, 0, 0}, {0, -1, 0}, 0x1},
        {"rotate tilted",
         [&](uint32_t t) { GrTransformRotate(t, PI, axisTilted); },
         {0.6f, 0, 0.8f},
         {0.6f, 0, 0.8f},
         0x1},
        {"scale", [&](uint32_t t) { GrTransformScale(t, diag); }, {1, 1, 1}, {2, 3, 4}, 0x6},
        {"scale uniform", [&](uint32_t t) { GrTransformScaleUniform(t, 0.5f); }, {2, 4, 6}, {1, 2, 3}, 0x2},
        {"scale about",
         [&](uint32_t t) { GrTransformScaleAbout(t, diag, point); },
         {1, 1, 1},
         {12, 23, 34},
         0x6},
        {"multiply",
         [&](uint32_t t) { GrTransformMultiply(t, row0, row1, row2); },
         {1, 2, 3},
         {10, 9, 11},
         0x1},
        {"look at",
         [&](uint32_t t) { GrTransformLookAt(t, eye, target, UP_Z); },
         {1, 12, 3},
         {0, 0, 10},
         0x1},
        {"frustum", [&](uint32_t t) { GrTransformFrustum(t, window, 100); }, {6, 3, 100}, {1, 1, 1}, 0xE},
        {"ortho", [&](uint32_t t) { GrTransformOrtho(t, window, 50); }, {-2, 3, 25}, {-1, 1, 0.5f}, 0x16},
        {"project rect",
         [&](uint32_t t) { GrTransformProjectRect(t, from, to, shift, stretch, false); },
         {2, 2, 5},
         {4.5f, 5, 5},
         0x6},
        {"project rect projective",
         [&](uint32_t t) { GrTransformProjectRect(t, from, to, shift, stretch, true); },
         {2, 2, 2},
         {5, 4, 2},
         0xE},
    };
    for (const Case& test : cases) {
        test.apply(GR_TRANSFORM_WORLD);
        float out[3];
        Apply(GR_TRANSFORM_WORLD, test.in[0], test.in[1], test.in[2], out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(test.out[i], out[i], 2e-6f) << test.name << " " << i;
        EXPECT_EQ(test.flags, GrTransformGetMatrix(GR_TRANSFORM_WORLD)->flags) << test.name;
        // Without this reset the next case would multiply onto this one and its expected point
        // would no longer hold.
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);

        // On the projection, after a perspective and on top of each other.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        // The factor goes on top of a perspective, so the kept inverse has to be updated from an
        // earlier one that is not the identity.
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 1.5f, GR_PERSPECTIVE_VERTICAL);
        test.apply(GR_TRANSFORM_PROJECTION);
        ExpectInverseKept(test.name);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        // The pop brought back the base level, which is not reset between cases. The factors pile
        // up there, so each pass checks the kept inverse after a longer chain of products.
        test.apply(GR_TRANSFORM_PROJECTION);
        ExpectInverseKept(test.name);
    }
    ExpectInverseKept("all factors");
    // Loads restart both.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    // The identity is its own inverse, so after a load the matrix and its kept inverse have to
    // match byte for byte, flags included.
    ExpectSame(*GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), IGrTransformGetInverseProjection());
}

TEST_F(GrTransformTest, FactorPreconditions) {
    const float diag[3] = {1, 1, 1}, point[3] = {};
    // The last check is on the squared length: 1.1 squared is 1.21, far outside the 0.02 that is
    // allowed around 1. The up vector in the next line is checked by its plain length, and 0.98
    // misses 1 by more than 0.01.
    const float mirror[3] = {-1, 1, 1}, flat[3] = {1, 0, 1}, longAxis[3] = {0, 0, 1.1f};
    const float eye[3] = {}, target[3] = {0, 1, 0}, shortUp[3] = {0, 0, 0.98f};
    const float rect[4] = {0, 0, 1, 1}, one[2] = {1, 1};
    // The view stack refuses each scaling or projecting factor tried here, whatever its values:
    // even a scale of 1 asserts.
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_VIEW, diag), "Assertion: transform != GR_TRANSFORM_VIEW");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_VIEW, 1), "Assertion: transform != GR_TRANSFORM_VIEW");
    EXPECT_DEATH(GrTransformScaleAbout(GR_TRANSFORM_VIEW, diag, point),
                 "Assertion: transform != GR_TRANSFORM_VIEW");
    EXPECT_DEATH(GrTransformFrustum(GR_TRANSFORM_VIEW, rect, 1), "Assertion: transform != GR_TRANSFORM_VIEW");
    EXPECT_DEATH(GrTransformProjectRect(GR_TRANSFORM_VIEW, rect, rect, one, one, false),
                 "Assertion: transform != GR_TRANSFORM_VIEW");
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_WORLD, mirror), "Assertion: scale.x > 0");
    // The leave to mirror belongs to the texture stack alone: the texture projection stack asks
    // for positive factors, as the world does.
    EXPECT_DEATH(GrTransformScaleAbout(GR_TRANSFORM_TEXTURE_PROJECTION, mirror, point),
                 "Assertion: scale.x > 0");
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_TEXTURE, flat), "Assertion: scale.y");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_WORLD, 0), "Assertion: scale > 0");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_PROJECTION, 10000), "Assertion: scale < 10000.0f");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0), "Assertion: scale");
    EXPECT_DEATH(GrTransformRotate(GR_TRANSFORM_WORLD, 1, longAxis),
                 "Assertion: fabs\\(magSq - 1.0f\\) < 0.02f");
    EXPECT_DEATH(GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, shortUp),
                 "Assertion: fabs\\(upMag - 1.0f\\) < 0.01f");
    // Texture coordinates may be mirrored.
    GrTransformScale(GR_TRANSFORM_TEXTURE, mirror);
    GrTransformScaleAbout(GR_TRANSFORM_TEXTURE, mirror, point);
    // The two mirrors before it cancel, -1 * -1 = 1, so element 0,0 ends at exactly -20000.
    // Neither the sign rule nor the limit of 10000 applies on this stack.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, -20000);
    EXPECT_EQ(-20000.0f, GrTransformGetMatrix(GR_TRANSFORM_TEXTURE)->m[0][0]);
}

TEST_F(GrTransformTest, ProjectRectFlags) {
    const float unit[4] = {0, 0, 1, 1}, wide[4] = {0, 0, 2, 1}, big[4] = {0, 0, 2, 2};
    const float none[2] = {0, 0}, moved[2] = {1, 0}, one[2] = {1, 1};
    struct Case {
        const float* to;
        const float* offset;
        bool projective;
        uint32_t flags;
    };
    // The flags follow from the resulting numbers, not from the arguments. A projective call
    // without an offset stays at 0, and so does an offset that is only added. The bit 0x8 needs
    // both. A scale of (2, 2) gives 0x2, while (2, 1) adds 0x4.
    const Case cases[] = {
        {unit, none, true, 0},   {unit, moved, false, 0},  {unit, moved, true, 0x8},
        {big, none, false, 0x2}, {wide, none, false, 0x6}, {big, moved, true, 0xA},
    };
    for (const Case& test : cases) {
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformProjectRect(GR_TRANSFORM_TEXTURE, unit, test.to, test.offset, one, test.projective);
        EXPECT_EQ(test.flags, GrTransformGetMatrix(GR_TRANSFORM_TEXTURE)->flags)
            << test.to[2] << " " << test.offset[0] << " " << test.projective;
    }
}

// Half extents of the window at the far plane, from the projection's rows.
void HalfExtents(float far, float* halfWidth, float* halfHeight) {
    // The projection gives x * m[0][0] and the divisor z * m[2][2]. The window's edge is where
    // their quotient is 1, so at z = far x equals far * m[2][2] / m[0][0]. This holds for a
    // centred projection only, as an offset in column 2 is not taken into account.
    const GrMatrix& m = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    *halfWidth = far * m.m[2][2] / m.m[0][0];
    *halfHeight = far * m.m[2][2] / m.m[1][1];
}

TEST_F(GrTransformTest, PerspectiveKinds) {
    const float fov = 1.2f, far = 500;
    const float t = std::tan(fov * 0.5f);
    struct Case {
        EGrPerspectiveType kind;
        float aspect;
        float halfWidth, halfHeight;
    };
    // For the diagonal kind, t * far is half the diagonal, and dividing by sqrt(aspect^2 + 1)
    // gives half the height. With a field of view of 1.2 and far at 500 that is about 342 / 2.04 =
    // 168, so an aspect of 2 expects a half width of about 335.
    const float g16x9 = t * far / std::sqrt(1.777778f * 1.777778f + 1);
    const Case cases[] = {
        // A diagonal beyond 16:9 keeps the height of 16:9 and widens.
        {GR_PERSPECTIVE_DIAGONAL, 2.0f, 2 * g16x9, g16x9},
        {GR_PERSPECTIVE_DIAGONAL, 1.0f, t * far / std::sqrt(2.0f), t * far / std::sqrt(2.0f)},
        {GR_PERSPECTIVE_HORIZONTAL, 2.0f, t * far, t * far / 2},
        {GR_PERSPECTIVE_VERTICAL, 2.0f, 2 * t * far, t * far},
    };
    for (const Case& test : cases) {
        // A perspective multiplies onto the current matrix, so each case has to start again from
        // identity.
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, far, test.aspect, test.kind);
        float halfWidth, halfHeight;
        HalfExtents(far, &halfWidth, &halfHeight);
        EXPECT_NEAR(test.halfWidth, halfWidth, 1e-3f) << test.kind << " " << test.aspect;
        EXPECT_NEAR(test.halfHeight, halfHeight, 1e-3f) << test.kind << " " << test.aspect;
        EXPECT_EQ(0x6u, GrTransformGetMatrix(GR_TRANSFORM_PROJECTION)->flags);
        float scale[2];
        // The scale is the half extent per unit of depth, that is the tangent of the half angle,
        // and not the diagonal of the matrix. For the vertical kind at aspect 2 it is about 1.37
        // and 0.68.
        GrTransformGetProjectionScale(scale);
        EXPECT_NEAR(halfWidth / far, scale[0], 1e-6f);
        EXPECT_NEAR(halfHeight / far, scale[1], 1e-6f);
    }
    EXPECT_DEATH(GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, far, 1, (EGrPerspectiveType)3),
                 "Assertion: No valid case for switch variable 'EGrPerspectiveType'");
}

TEST_F(GrTransformTest, PerspectiveDeviceTakesTheDefaultDevicesAspect) {
    const HGrDevice device = grtest::CreateDevice();
    float expected[2], actual[2];
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 1.0f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformGetProjectionScale(expected);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveDevice(GR_TRANSFORM_PROJECTION, 1.0f, 100,
                                 GR_PERSPECTIVE_HORIZONTAL); // no size yet
    GrTransformGetProjectionScale(actual);
    // The horizontal kind fixes the width whatever the aspect, so only the vertical scale can show
    // which aspect was used. A device without a size has to act like an aspect of 1.
    EXPECT_EQ(expected[1], actual[1]);

    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_WIDTH, 1600);
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_HEIGHT, 900);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 1600.0f / 900.0f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformGetProjectionScale(expected);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveDevice(GR_TRANSFORM_PROJECTION, 1.0f, 100, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformGetProjectionScale(actual);
    // Exact equality is right here: 1600 by 900 has to yield the same float aspect as the explicit
    // call and then take the same arithmetic.
    EXPECT_EQ(expected[0], actual[0]);
    EXPECT_EQ(expected[1], actual[1]);
    // The test owns the device it created and closes it at the end.
    HandleClose((HHandle)device);
}

TEST_F(GrTransformTest, ConvertFovRoundTripsAndMatchesThePerspective) {
    const EGrPerspectiveType kinds[3] = {GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_HORIZONTAL,
                                         GR_PERSPECTIVE_VERTICAL};
    const float far = 100;
    // All three aspects lie below 16:9. Beyond that the perspective keeps the diagonal kind's
    // height from 16:9, and the windows compared below would no longer agree.
    for (const float aspect : {0.75f, 1.0f, 1.6f}) {
        for (const EGrPerspectiveType from : kinds) {
            for (const EGrPerspectiveType to : kinds) {
                const float fov = 1.1f;
                // From vertical to horizontal, for instance, the tangent of the half angle is
                // multiplied by the aspect: 1.1 at 1.6 gives 0.613 * 1.6 = 0.981, an angle of
                // about 1.55.
                const float converted = GrTransformConvertFov(fov, aspect, from, to);
                if (from == to) {
                    EXPECT_EQ(fov, converted);
                }
                EXPECT_NEAR(fov, GrTransformConvertFov(converted, aspect, to, from), 1e-5f);
                // Both angles give the same window (the diagonal is not
                // clamped below 16:9).
                float w0, h0, w1, h1;
                GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
                GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, far, aspect, from);
                HalfExtents(far, &w0, &h0);
                GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
                GrTransformPerspective(GR_TRANSFORM_PROJECTION, converted, far, aspect, to);
                HalfExtents(far, &w1, &h1);
                EXPECT_NEAR(w0, w1, 1e-3f) << aspect << " " << from << " " << to;
                EXPECT_NEAR(h0, h1, 1e-3f) << aspect << " " << from << " " << to;
            }
        }
    }
    EXPECT_DEATH(GrTransformConvertFov(1, 1, GR_PERSPECTIVE_VERTICAL, (EGrPerspectiveType)3),
                 "Assertion: No valid case for switch variable 'EGrPerspectiveType'");
}

// A camera at eye looking along +y with z up, and a centred perspective.
class GrTransformCameraTest : public GrTransformTest {
protected:
    void SetUp() override {
        // The base SetUp has to come first, because look-at and perspective multiply onto whatever
        // matrix is current.
        GrTransformTest::SetUp();
        GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, UP_Z);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, m_far, 1.5f, GR_PERSPECTIVE_VERTICAL);
    }
    const float m_eye[3] = {10, 20, 5};
    const float m_target[3] = {10, 30, 5};
    const float m_far = 1000;
};

TEST_F(GrTransformCameraTest, ScreenToWorldNearPointIsAt1Over1024OfTheFarPoint) {
    for (const auto& xy : {std::pair(0.0f, 0.0f), std::pair(0.5f, -0.25f), std::pair(-1.0f, 1.0f)}) {
        float nearPoint[3], farPoint[3], dir[3];
        GrTransformScreenToWorld(nearPoint, xy.first, xy.second, false);
        GrTransformScreenToWorld(farPoint, xy.first, xy.second, true);
        GrTransformScreenToWorldDir(dir, xy.first, xy.second);
        // The far point lies on a plane, not on a sphere around the eye, so its distance depends
        // on the screen position. For (-1, 1) it is about 1404, against 1000 at the centre, and
        // the direction has to be divided by the actual length.
        float length = 0;
        for (int i = 0; i < 3; ++i)
            length += (farPoint[i] - m_eye[i]) * (farPoint[i] - m_eye[i]);
        length = std::sqrt(length);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((farPoint[i] - m_eye[i]) / 1024, nearPoint[i] - m_eye[i], 1e-4f) << xy.first;
            EXPECT_NEAR((farPoint[i] - m_eye[i]) / length, dir[i], 0.003f) << xy.first; // fast root
        }
        // Back through view and projection: the screen position with W = 1.
        float clip[1][3] = {{farPoint[0], farPoint[1], farPoint[2]}};
        // The points are changed in place, so the order of the two calls is the order of the
        // transforms. No division follows, because W is 1 on the far plane; a nearer point would
        // need one.
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, clip);
        GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, clip);
        EXPECT_NEAR(xy.first, clip[0][0], 1e-5f);
        EXPECT_NEAR(xy.second, clip[0][1], 1e-5f);
        EXPECT_NEAR(1.0f, clip[0][2], 1e-6f);
    }
    float centre[3];
    GrTransformScreenToWorld(centre, 0, 0, true);
    EXPECT_NEAR(10.0f, centre[0], 1e-4f);
    EXPECT_NEAR(20.0f + m_far, centre[1], 1e-3f);
    EXPECT_NEAR(5.0f, centre[2], 1e-4f);
}

TEST_F(GrTransformCameraTest, DriverProjectionDepthRunsFromTheNearToTheFarPlane) {
    float out[4][4];
    GrMatrixGetDriverProjection(*GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), out);
    // The near plane is not a parameter but is fixed at far / 1024, here about 0.977.
    for (const float z : {m_far / 1024, m_far}) {
        const float v[4] = {0, 0, z, 1};
        float depth = 0, w = 0;
        // The driver form is a full 4x4 matrix for row vectors, so the sums run down its columns,
        // while GrMatrix multiplies columns from the left. Column 2 gives the depth and column 3
        // the divisor.
        for (int i = 0; i < 4; ++i) {
            depth += v[i] * out[i][2];
            w += v[i] * out[i][3];
        }
        EXPECT_NEAR(z == m_far ? 1.0f : 0.0f, depth / w, 1e-6f) << z;
    }
    // Planes go through the same form: the eye-space plane z = 0 comes out
    // as the row of the z coefficients.
    float planes[1][4] = {{0, 0, 1, 0}};
    GrTransformPlanes(1, planes);
    EXPECT_EQ(0.0f, planes[0][0]);
    EXPECT_EQ(0.0f, planes[0][1]);
    // The z coefficient is far / (far - near), and with near at far / 1024 the far distance
    // cancels out, leaving 1024 / 1023.
    EXPECT_NEAR(1024.0f / 1023, planes[0][2], 1e-6f);
    EXPECT_EQ(1.0f, planes[0][3]);
}

TEST_F(GrTransformCameraTest, PointsAndVectorsBothWays) {
    const float scale = 2;
    const float offset[3] = {1, 2, 3};
    const float axis[3] = {0, 0.6f, 0.8f};
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.7f, axis);
    // The scale has to be uniform for the world's inverse direction to work.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
        float points[2][3] = {{1, 2, 3}, {-4, 5, 600}};
        float vectors[2][3] = {{1, 0, 0}, {0, -3, 1}};
        GrTransformPoints(t, false, 2, points);
        GrTransformVectors(t, false, 2, vectors);
        // The arrays already hold the forward results, so this brings back the original numbers.
        // The point with z = 600 gets a wider tolerance, as its rounding error is larger.
        GrTransformPoints(t, true, 2, points);
        GrTransformVectors(t, true, 2, vectors);
        EXPECT_NEAR(1.0f, points[0][0], 1e-4f) << t;
        EXPECT_NEAR(600.0f, points[1][2], 1e-3f) << t;
        EXPECT_NEAR(1.0f, vectors[0][0], 1e-5f) << t;
        EXPECT_NEAR(-3.0f, vectors[1][1], 1e-5f) << t;
    }
    float vectors[1][3] = {{1, 0, 0}};
    GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, vectors);
    // A rotation keeps lengths and a vector ignores the translation, so only the scale of 2 can
    // change the unit vector's length.
    EXPECT_NEAR(scale,
                std::sqrt(vectors[0][0] * vectors[0][0] + vectors[0][1] * vectors[0][1] +
                          vectors[0][2] * vectors[0][2]),
                1e-5f);

    const float stretch[3] = {1, 2, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, stretch);
    // Unequal factors rule out the inverse direction on the world stack. The projection also has
    // unequal factors, yet it made the round trip in the loop above.
    EXPECT_DEATH(GrTransformPoints(GR_TRANSFORM_WORLD, true, 1, vectors),
                 "Assertion: !\\(flags & GR_MATRIX_NON_UNIFORM_SCALE\\)");
}

TEST_F(GrTransformCameraTest, InvertGivesTheInverseTimesTheParent) {
    const float offset[3] = {5, 0, 0};
    const float axis[3] = {1, 0, 0};
    const float stretch[3] = {1, 2, 3};
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    const GrMatrix parent = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    // Rigid (fast inverse) and non-uniformly scaled (general inverse).
    for (const bool scaled : {false, true}) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        // The pushed level starts as the parent's matrix. Without this load the parent would be
        // part of what gets inverted and would cancel out of the result.
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformRotate(GR_TRANSFORM_WORLD, 0.3f, axis);
        GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
        if (scaled)
            GrTransformScale(GR_TRANSFORM_WORLD, stretch);
        GrMatrix expected = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        GrMatrixInvert(&expected);
        // The parent is the right operand, so a point goes through the parent first and then
        // through the inverse.
        GrMatrixMultiply(&expected, expected, parent);
        GrTransformInvert(GR_TRANSFORM_WORLD);
        ExpectNear(expected, *GrTransformGetMatrix(GR_TRANSFORM_WORLD), 1e-5f, scaled ? "scaled" : "rigid");
        // The level is gone.
        EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_WORLD, 1), "Assertion: m_pushIndex >= popCount");
        // The invert left its result in the base level, so the parent is put back for the next
        // pass.
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &parent);
    }
    EXPECT_DEATH(GrTransformInvert(GR_TRANSFORM_WORLD), "Assertion: m_pushIndex >= popCount");

    // The projection inverts through its kept inverse, which stays exact.
    const GrMatrix projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    const float window[4] = {-1, -2, 3, 2};
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, window, 10);
    GrMatrix expected = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    GrMatrixInvert(&expected);
    GrMatrixMultiply(&expected, expected, projection);
    GrTransformInvert(GR_TRANSFORM_PROJECTION);
    ExpectNear(expected, *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), 1e-5f, "inverted projection");
    // The projection is now A^-1 * P, so its kept inverse has to be P^-1 * A. Popping back to the
    // parent's old inverse would fail here.
    ExpectInverseKept("inverted projection");
}

TEST_F(GrTransformCameraTest, LoadViewInverseUndoesTheView) {
    // The result takes eye space to world space: ten units along the eye's z end ten units along
    // world +y from the eye, at (10, 30, 5), which is the fixture's target.
    GrTransformLoadViewInverse(GR_TRANSFORM_WORLD);
    float p[3];
    Apply(GR_TRANSFORM_WORLD, 0, 0, 10, p); // ten units ahead of the eye
    EXPECT_NEAR(10.0f, p[0], 1e-5f);
    EXPECT_NEAR(30.0f, p[1], 1e-5f);
    EXPECT_NEAR(5.0f, p[2], 1e-5f);
    EXPECT_EQ(GR_MATRIX_ROTATION, GrTransformGetMatrix(GR_TRANSFORM_WORLD)->flags);
    // On the projection stack the kept inverse has to become the view itself, so a load must set
    // both matrices.
    GrTransformLoadViewInverse(GR_TRANSFORM_PROJECTION);
    ExpectInverseKept("view inverse");
}

TEST_F(GrTransformTest, SetFlagsEditsACopyOfTheSharedMatrix) {
    const float row0[4] = {0, 1, 0, 1}, row1[4] = {-1, 0, 0, 2}, row2[4] = {0, 0, 1, 3};
    struct Case {
        uint32_t options;
        GrMatrix expected;
    };
    // The input has rows (0, 2, 0, 1), (-2, 0, 0, 2) and (0, 0, 2, 3) with flags 0x3. Clearing the
    // rotation keeps the scale on the diagonal, clearing the scale keeps unit rows, and each
    // removes its own flag. The translation has no flag, so clearing it leaves 0x3.
    const Case cases[] = {
        {GR_TRANSFORM_CLEAR_TRANSLATION, {{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}}, 0x3}},
        {GR_TRANSFORM_CLEAR_ROTATION, {{{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 3}}, 0x2}},
        {GR_TRANSFORM_CLEAR_SCALE, {{{0, 1, 0, 1}, {-1, 0, 0, 2}, {0, 0, 1, 3}}, 0x1}},
        {GR_TRANSFORM_CLEAR_ROTATION | GR_TRANSFORM_CLEAR_SCALE,
         {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}, 0}},
    };
    for (const Case& test : cases) {
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
        // The scale multiplies on the right and so leaves the translation column at (1, 2, 3).
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2);
        const GrMatrix* const shared = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetFlags(GR_TRANSFORM_WORLD, test.options);
        // The pushed level still shares the slot when the flags are set, so the edit has to move
        // to a copy one slot up.
        EXPECT_EQ(shared + 1, GrTransformGetMatrix(GR_TRANSFORM_WORLD));
        ExpectNear(test.expected, *GrTransformGetMatrix(GR_TRANSFORM_WORLD), 0.02f, "set flags");
        EXPECT_EQ(test.expected.flags, GrTransformGetMatrix(GR_TRANSFORM_WORLD)->flags) << test.options;
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // The parent's flags have to survive the edit made one level up.
        EXPECT_EQ(0x3u, shared->flags);
    }
}

} // namespace
