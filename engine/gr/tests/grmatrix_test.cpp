// The affine matrix: flags, products, inverses and the driver's forms.

#include <gtest/gtest.h>

#include "engine/gr/grmath.h"

#include <cmath>
#include <random>

namespace {

// Pads each row with zeros to four elements, so a list must not hold more than four. The flags
// come from GrMatrixFromRows itself, so a table entry built here already carries the result under
// test.
GrMatrix FromRows(std::initializer_list<float> r0, std::initializer_list<float> r1,
                  std::initializer_list<float> r2) {
    float rows[3][4] = {};
    int i = 0;
    for (const auto& row : {r0, r1, r2}) {
        std::copy(row.begin(), row.end(), rows[i]);
        ++i;
    }
    GrMatrix m;
    GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
    return m;
}

// Compares the twelve elements but not the flags, which the tests check on their own. A tolerance
// of 0 asks for equal values.
void ExpectNear(const GrMatrix& expected, const GrMatrix& actual, float tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tolerance) << "element " << i << "," << j;
}

// p' = M p with the translation.
void Apply(const GrMatrix& m, const float p[3], float out[3]) {
    // Written out apart from the library, so a product can be checked by what it does to a point.
    // The fourth column is added unscaled: the point (0, 0, 0) lands on the translation.
    for (int i = 0; i < 3; ++i)
        out[i] = m.m[i][0] * p[0] + m.m[i][1] * p[1] + m.m[i][2] * p[2] + m.m[i][3];
}

TEST(GrMatrixTest, FlagsAreDerivedFromTheRows) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    struct Case {
        const char* name;
        GrMatrix m;
        uint32_t flags;
    };
    // Bit 0x1 marks turned rows, 0x2 a row length away from 1, and 0x4 lengths that differ among
    // themselves. Doubling row 1 gives lengths 1, 2, 1 and so 0x6, while 2, 2, 2 gives 0x2.
    // Lengths of 1.004 and 0.996 still count as 1, and the translation never sets a bit.
    const Case cases[] = {
        {"translation only", FromRows({1, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, 1, 0}), 0},
        {"row 1 doubled", FromRows({1, 0, 0, 5}, {0, 2, 0, 0}, {0, 0, 1, 0}), 0x6},
        {"uniform scale", FromRows({2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}), 0x2},
        {"within tolerance", FromRows({1.004f, 0, 0, 0}, {0, 0.996f, 0, 0}, {0, 0, 1, 0}), 0},
        {"rotation", FromRows({c, s, 0, 1}, {-s, c, 0, 2}, {0, 0, 1, 3}), 0x1},
        {"scaled rotation", FromRows({3 * c, 3 * s, 0, 0}, {-3 * s, 3 * c, 0, 0}, {0, 0, 3, 0}), 0x3},
        {"row 2 differs", FromRows({2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}), 0x6},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.flags, test.m.flags) << test.name;

    // The third element of x and y is the translation, not a z component.
    struct Case2d {
        float x[3], y[3];
        uint32_t flags;
    };
    // Only the 2 x 2 part is measured: a uniform 2D scale leaves z alone.
    const Case2d cases2d[] = {
        {{1, 0, 7}, {0, 1, 8}, 0},
        {{2, 0, 0}, {0, 2, 0}, 0x2},
        {{1, 0, 0}, {0, 2, 0}, 0x6},
        {{0, 1, 0}, {-1, 0, 0}, 0x1},
    };
    for (const Case2d& test : cases2d) {
        GrMatrix m;
        GrMatrixFrom2d(&m, test.x, test.y);
        EXPECT_EQ(test.flags, m.flags)
            << test.x[0] << " " << test.x[1] << " " << test.y[0] << " " << test.y[1];
        EXPECT_EQ(test.x[2], m.m[0][3]);
        EXPECT_EQ(test.y[2], m.m[1][3]);
        // The z row stays (0, 0, 1) even under a 2D scale of 2. Its row lengths are then 2, 2, 1,
        // which the 3D table above flags as 0x6, yet the 2D form reports 0x2.
        EXPECT_EQ(1.0f, m.m[2][2]);
    }
}

TEST(GrMatrixTest, ProductsApplyTheRightFactorFirstAndMayAlias) {
    const GrMatrix translate = FromRows({1, 0, 0, 10}, {0, 1, 0, 0}, {0, 0, 1, 0});
    const GrMatrix scale = FromRows({2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0});
    GrMatrix product;
    GrMatrixMultiply(&product, translate, scale);
    const float p[3] = {1, 1, 1};
    float out[3];
    Apply(product, p, out);
    // The point (1, 1, 1) is scaled to x = 2 and then moved by 10. The other order would give (1 +
    // 10) * 2 = 22.
    EXPECT_EQ(12.0f, out[0]); // scaled, then moved
    EXPECT_EQ(0x6u, product.flags);

    GrMatrix aliased = translate;
    // The output is the left factor here and the right factor below. Both must work, so no input
    // element may be overwritten before its last use.
    GrMatrixMultiply(&aliased, aliased, scale);
    ExpectNear(product, aliased, 0.0f);
    aliased = scale;
    GrMatrixMultiply(&aliased, translate, aliased);
    ExpectNear(product, aliased, 0.0f);

    // The row forms are the same products.
    GrMatrix rows = translate;
    // The caller supplies the flags of the rows and they are merged, not measured again: 0 from
    // the translation with 0x6 | 0x20 gives 0x26. The rows alone could not produce the extra bit
    // 0x20.
    GrMatrixMultiplyRows(&rows, rows, scale.m[0], scale.m[1], scale.m[2], scale.flags | 0x20);
    ExpectNear(product, rows, 0.0f);
    EXPECT_EQ(0x26u, rows.flags);
    rows = scale;
    // The rows are the left factor this time. The passed 0x1 joins the 0x6 of the scale to 0x7
    // although the product contains no turn, so the merged flags are only as exact as what the
    // caller passes.
    GrMatrixPreMultiplyRows(&rows, translate.m[0], translate.m[1], translate.m[2], 0x1, rows);
    ExpectNear(product, rows, 0.0f);
    EXPECT_EQ(0x7u, rows.flags);

    // Translations before and after.
    const float offset[3] = {1, 2, 3};
    GrMatrix moved;
    // The offset is applied before the matrix and so passes through its scale: 10 + 2 * 1 = 12, 3
    // * 2 = 6 and 4 * 3 = 12.
    GrMatrixPostTranslate(&moved, product, offset);
    EXPECT_EQ(12.0f, moved.m[0][3]);
    EXPECT_EQ(6.0f, moved.m[1][3]);
    EXPECT_EQ(12.0f, moved.m[2][3]);
    EXPECT_EQ(product.flags, moved.flags);
    // Here the offset is applied after the matrix and is added to the translation as it is: 10 +
    // 1, 0 + 2 and 0 + 3.
    GrMatrixPreTranslate(&moved, product, offset);
    EXPECT_EQ(11.0f, moved.m[0][3]);
    EXPECT_EQ(2.0f, moved.m[1][3]);
    EXPECT_EQ(3.0f, moved.m[2][3]);
}

// The inverse against one computed in double precision from the cofactors.
TEST(GrMatrixTest, InverseMatchesADoublePrecisionReference) {
    // A fixed seed repeats the same matrices from run to run with one standard library; the
    // distribution's algorithm may differ between libraries.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    int tested = 0;
    // Counts accepted matrices only, so skipped draws do not lower the number of checks.
    while (tested < 8) {
        float rows[3][4];
        for (auto& row : rows)
            for (float& element : row)
                element = value(random);
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = rows[i][j];
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        if (std::fabs(det) < 5.0) // keep the well-conditioned ones
            continue;
        ++tested;
        double inv[3][4];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Cofactor of a[j][i].
                const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
                // The cyclic indices already carry the cofactor's sign, so no alternating factor
                // is needed. For i = 0, j = 1 the term is a[2][1] * a[0][2] - a[2][2] * a[0][1],
                // the negated minor of a[1][0].
                inv[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
            }
        // From p = A q + t follows q = inv(A) p - inv(A) t, so the last column is the inverted 3 x
        // 3 applied to the negated translation.
        for (int i = 0; i < 3; ++i)
            inv[i][3] = -(inv[i][0] * rows[0][3] + inv[i][1] * rows[1][3] + inv[i][2] * rows[2][3]);

        GrMatrix m;
        GrMatrixFromRows(&m, rows[0], rows[1], rows[2]);
        const uint32_t flags = m.flags;
        GrMatrixInvert(&m);
        // Inverting leaves the flags as they were; they are not derived again from the new rows.
        EXPECT_EQ(flags, m.flags);
        // The tolerance grows with the element: a value near 0 may be off by 1e-5, a value of 3 by
        // 4e-5.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(inv[i][j], m.m[i][j], 1e-5 * (1.0 + std::fabs(inv[i][j]))) << tested;
    }
}

// A matrix that cannot be inverted becomes all zeros, translation included, instead of spreading
// infinities or NaN to its users.
TEST(GrMatrixTest, InverseOfSpecialMatrices) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        GrMatrix m;
        GrMatrix inverse;
    };
    const GrMatrix zero = FromRows({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    // Expected values by hand: scale 2 with translation 4 inverts to 0.5 and -(0.5 * 4) = -2. The
    // diagonal of 0.001 has determinant 1e-9, which is treated as singular, and 1e20 cubed is
    // 1e60, beyond the range of a float.
    const Case cases[] = {
        // A mirror has determinant -1 and is its own inverse.
        {"mirror", FromRows({-1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, 0}),
         FromRows({-1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, 0})},
        {"uniform scale", FromRows({2, 0, 0, 4}, {0, 2, 0, 0}, {0, 0, 2, 0}),
         FromRows({0.5f, 0, 0, -2}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0})},
        {"flat", FromRows({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}), zero},
        {"determinant 1e-9", FromRows({0.001f, 0, 0, 1}, {0, 0.001f, 0, 1}, {0, 0, 0.001f, 1}), zero},
        {"overflowing determinant", FromRows({1e20f, 0, 0, 0}, {0, 1e20f, 0, 0}, {0, 0, 1e20f, 0}), zero},
        {"not a number", FromRows({nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}), zero},
    };
    for (const Case& test : cases) {
        GrMatrix m = test.m;
        GrMatrixInvert(&m);
        // Exact comparison is possible because these inverses are representable; a negative zero
        // also compares equal to 0.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(test.inverse.m[i][j], m.m[i][j]) << test.name << " " << i << "," << j;
        // The flags of the input survive even when the elements were zeroed, so they cannot tell a
        // caller that the inversion failed.
        EXPECT_EQ(test.m.flags, m.flags) << test.name;
    }
}

TEST(GrMatrixTest, FastInverseOfAScaledRotation) {
    const float c = std::cos(1.2f) * 3.0f, s = std::sin(1.2f) * 3.0f;
    const GrMatrix m = FromRows({c, 0, s, 1}, {0, 3, 0, -2}, {-s, 0, c, 5});
    // All three rows have length 3 and are perpendicular, the kind of matrix the fast inverse
    // accepts. A wrong flag here would make the rest of the test meaningless.
    ASSERT_EQ(GR_MATRIX_ROTATION | GR_MATRIX_SCALE, m.flags);
    GrMatrix fast = m, general = m;
    GrMatrixInvertFast(&fast);
    GrMatrixInvert(&general);
    ExpectNear(general, fast, 1e-6f);
    EXPECT_EQ(m.flags, fast.flags);

    // Bringing a point back through the matrix is the same inverse.
    const float p[3] = {0.25f, -7, 3};
    float moved[3], back[3];
    Apply(m, p, moved);
    GrMatrixUntransformPoint(m, back, moved[0], moved[1], moved[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], back[i], 1e-5f);
    // Column 1 of the matrix is the image of the y axis, so taking it back must give (0, 1, 0).
    // The translation (1, -2, 5) must play no part for a vector.
    GrMatrixUntransformVector(m, back, m.m[0][1], m.m[1][1], m.m[2][1]);
    EXPECT_NEAR(0.0f, back[0], 1e-6f);
    EXPECT_NEAR(1.0f, back[1], 1e-6f);

    // A collapsed matrix gives zeros, never a NaN.
    GrMatrix collapsed = FromRows({0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3});
    // Three empty rows have equal lengths, so only the uniform scale bit is set and the assertions
    // of the fast routines let the matrix through.
    ASSERT_EQ(GR_MATRIX_SCALE, collapsed.flags);
    // The point has to be taken back first, because the next call overwrites the collapsed matrix
    // in place.
    GrMatrixUntransformPoint(collapsed, back, 4, 5, 6);
    GrMatrixInvertFast(&collapsed);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0.0f, back[i]);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(0.0f, collapsed.m[i][j]);
    }

    GrMatrix stretched = FromRows({1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0});
    // Death statements run in a child process, so the matrix here stays unchanged for the next
    // check. The fast inverse refuses shear as well as unequal scale; taking a point back names
    // only unequal scale in its assertion.
    EXPECT_DEATH(GrMatrixInvertFast(&stretched),
                 "Assertion: !\\(flags & \\(GR_MATRIX_NON_UNIFORM_SCALE \\| GR_MATRIX_SHEAR\\)\\)");
    EXPECT_DEATH(GrMatrixUntransformPoint(stretched, back, 0, 0, 0),
                 "Assertion: !\\(flags & GR_MATRIX_NON_UNIFORM_SCALE\\)");
}

TEST(GrMatrixTest, ScaleAndRemove) {
    // A quarter turn about z with row lengths 2, 2 and 3, so rotation, scale and unequal scale are
    // all flagged.
    const GrMatrix m = FromRows({0, 2, 0, 1}, {-2, 0, 0, 2}, {0, 0, 3, 3});
    EXPECT_EQ(0x7u, m.flags);
    // The largest row length is returned, from an approximate root: hence the tolerance of 0.012.
    // Without a scale flag, as on the next line, the answer is exactly 1.
    EXPECT_NEAR(3.0f, GrMatrixGetScale(m), 0.012f);
    EXPECT_EQ(1.0f, GrMatrixGetScale(FromRows({0, 1, 0, 9}, {-1, 0, 0, 0}, {0, 0, 1, 0})));

    struct Case {
        uint32_t parts;
        float diagonal[3]; // expected 3 x 3 when it ends diagonal, else the row lengths
        bool diagonalResult;
        bool keepsTranslation;
        uint32_t flags;
    };
    // The last parts value of 0x7 is a mask of things to remove, not a set of matrix flags; it
    // leaves neither turn, scale nor translation. Taking out the rotation alone moves the row
    // lengths 2, 2, 3 onto the diagonal.
    const Case cases[] = {
        {GR_MATRIX_REMOVE_TRANSLATION, {2, 2, 3}, false, false, 0x7},
        {GR_MATRIX_REMOVE_ROTATION, {2, 2, 3}, true, true, 0x6},
        {GR_MATRIX_REMOVE_SCALE, {1, 1, 1}, false, true, 0x1},
        {GR_MATRIX_REMOVE_ROTATION | GR_MATRIX_REMOVE_SCALE, {1, 1, 1}, true, true, 0x0},
        {0x7, {1, 1, 1}, true, false, 0x0},
    };
    for (const Case& test : cases) {
        GrMatrix r = m;
        GrMatrixRemove(&r, test.parts);
        EXPECT_EQ(test.flags, r.flags) << test.parts;
        for (int i = 0; i < 3; ++i) {
            const float length =
                std::sqrt(r.m[i][0] * r.m[i][0] + r.m[i][1] * r.m[i][1] + r.m[i][2] * r.m[i][2]);
            EXPECT_NEAR(test.diagonal[i], length, 0.012f) << test.parts;
            // Exact equality holds only if the other two elements of the row are exactly 0 and the
            // diagonal is not negative, so this also catches a leftover turn or mirror.
            if (test.diagonalResult) {
                EXPECT_EQ(length, r.m[i][i]) << test.parts;
            }
            EXPECT_EQ(test.keepsTranslation ? m.m[i][3] : 0.0f, r.m[i][3]) << test.parts;
        }
    }
    // An empty row stays empty instead of growing from the table root.
    GrMatrix flat = FromRows({1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0});
    GrMatrixRemove(&flat, GR_MATRIX_REMOVE_SCALE);
    EXPECT_EQ(0.0f, flat.m[1][1]);
    GrMatrixRemove(&flat, GR_MATRIX_REMOVE_ROTATION);
    EXPECT_EQ(0.0f, flat.m[1][1]);
}

TEST(GrMatrixTest, LookAtIsAnOrthonormalEyeSpace) {
    const float eye[3] = {1, 2, 3};
    const float forward[3] = {0, 1, 0};
    const float up[3] = {0, 0, 1};
    GrMatrix m;
    // Each row is an axis and its fourth element is minus the axis dotted with the eye. For the
    // right axis (-1, 0, 0) and eye (1, 2, 3) that gives 1, for up -3 and for forward -2.
    GrMatrixLookAt(&m, eye, forward, up);
    EXPECT_EQ(GR_MATRIX_ROTATION, m.flags);
    // Left-handed: looking along +y with z up, right is -x; the eye is the
    // origin and forward is +z.
    const GrMatrix expected = FromRows({-1, 0, 0, 1}, {0, 0, 1, -3}, {0, 1, 0, -2});
    ExpectNear(expected, m, 0.0f);
}

TEST(GrMatrixTest, DriverForms) {
    const GrMatrix m = FromRows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12});
    float out[4][4];
    GrMatrixGetDriverMatrix(m, out);
    // The driver multiplies row vectors, so the matrix is transposed: the row 1, 2, 3, 4 becomes
    // the first column and the translation 4, 8, 12 the last row.
    const float expected[4][4] = {{1, 5, 9, 0}, {2, 6, 10, 0}, {3, 7, 11, 0}, {4, 8, 12, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(expected[i][j], out[i][j]) << i << "," << j;

    // A perspective window of far 1000: depth 0 at the near plane (far/1024)
    // and 1 at the far plane; the W column is rescaled to W = z.
    const float far = 1000.0f;
    // The third row makes W = z / far. Multiplying by far gives W = z, and x and y must grow by
    // the same factor to leave the picture unchanged after the divide.
    const GrMatrix projection = FromRows({2, 0, 0, 0}, {0, 1.5f, 0.1f, 0}, {0, 0, 1 / far, 0});
    GrMatrixGetDriverProjection(projection, out);
    EXPECT_EQ(1.0f, out[2][3]);
    EXPECT_EQ(0.0f, out[3][3]);
    struct Depth {
        float z, depth;
    };
    // With near = far / 1024 the depth is 1024 / 1023 * (1 - near / z). Half way out that is 1022
    // / 1023, already close to 1.
    for (const Depth& test :
         {Depth{far / 1024, 0}, Depth{far, 1}, Depth{far / 2, 1024.0f / 1023 * (1 - 2.0f / 1024)}}) {
        const float v[4] = {3, 4, test.z, 1};
        float clip[4] = {};
        // Row vector times matrix: j runs over the columns of the driver form, i over the
        // components of the point.
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                clip[j] += v[i] * out[i][j];
        EXPECT_NEAR(test.z, clip[3], test.z * 1e-6f);
        EXPECT_NEAR(test.depth, clip[2] / clip[3], 1e-6f) << test.z;
        EXPECT_NEAR(3 * 2 * far / test.z, clip[0] / clip[3], 1e-6f * far / test.z);
    }

    const GrMatrix flat = FromRows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0});
    // The indices in these messages are those of the transposed form. The 0.5 in row 2, column 0
    // of the tilted matrix is m[0][3] there, and the translation of row 2 is m[3][3].
    EXPECT_DEATH(GrMatrixGetDriverProjection(flat, out), "Assertion: m\\[2\\]\\[3\\]");
    const GrMatrix tilted = FromRows({1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0, 1, 0});
    EXPECT_DEATH(GrMatrixGetDriverProjection(tilted, out), "Assertion: m\\[0\\]\\[3\\] == 0");
    const GrMatrix affine = FromRows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1});
    EXPECT_DEATH(GrMatrixGetDriverProjection(affine, out), "Assertion: m\\[3\\]\\[3\\] == 0");
}

} // namespace

// Map and path data are computed with these routines on every build: the
// exact bits of a chain of products, an inverse and a look-at are fixed.
TEST(GrMatrixTest, ResultsAreReproducibleBitForBit) {
    const GrMatrix a =
        FromRows({0.8f, -0.36f, 0.48f, 12.5f}, {0.6f, 0.48f, -0.64f, -3.25f}, {0, 0.8f, 0.6f, 7});
    const GrMatrix b = FromRows({1.5f, 0.25f, -0.125f, 1}, {-0.5f, 2, 0.75f, 2}, {0.3f, -0.2f, 0.9f, 3});
    // The up vector is neither of unit length nor perpendicular to forward (their dot product is
    // 0.08), so the look-at has to straighten it and those steps are pinned too.
    const float eye[3] = {3, -4, 5}, forward[3] = {0.6f, 0.8f, 0}, up[3] = {0, 0.1f, 1};
    GrMatrix look;
    GrMatrixLookAt(&look, eye, forward, up);
    GrMatrix m;
    GrMatrixMultiply(&m, a, b);
    GrMatrixInvert(&m);
    // The output is also the left factor, so the aliased path is part of the fixed result.
    GrMatrixMultiply(&m, m, look);
    const float expected[3][4] = {
        {-0x1.d59eb8p-2f, 0x1.89c888p-2f, 0x1.bab1c4p-3f, -0x1.71d258p+2f},
        {0x1.74cb8cp-3f, 0x1.9e92a8p-5f, 0x1.201852p-1f, -0x1.40638p-1f},
        {0x1.9ca888p-3f, 0x1.6ba8p-1f, -0x1.60a8f6p-1f, -0x1.0651d6p+3f},
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            char text[32];
            // Hexadecimal floats show the value without rounding, in the same notation as the
            // table, so a mismatch can be compared digit by digit.
            snprintf(text, sizeof(text), "%a", m.m[i][j]);
            EXPECT_EQ(expected[i][j], m.m[i][j]) << i << "," << j << " is " << text;
        }
    }
}
