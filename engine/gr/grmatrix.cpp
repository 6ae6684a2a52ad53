// The 3 x 4 affine matrix: construction, products, inverses, and the 4 x 4
// forms the driver consumes.
//
// Every sum is written out in the order it must be evaluated: the build
// keeps floating-point contraction off, so results repeat bit for bit on
// every machine, which the map and path data computed with them rely on.

#include "engine/gr/grmath.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

#include <cfloat>
#include <cmath>

namespace {

// The projection's third row is W: the near plane lies at W = 1/1024, and the
// driver's depth runs from 0 there to 1 at W = 1.
constexpr float GR_NEAR_W = 0.0009765625f;
constexpr float GR_DEPTH_SCALE = 1024.0f / 1023.0f;

// Below this the determinant is taken as zero: the inverse would be
// dominated by rounding.
constexpr float GR_SINGULAR_DETERMINANT = 1e-8f;

// How far a squared row length may stray before the matrix counts as scaling.
constexpr float GR_SCALE_TOLERANCE = 0.01f;

using Rows = float[3][4];

float IDot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float IRowLengthSq(const float row[4]) {
    return row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
}

// The fast root, with an empty row kept at length 0 (the table root of 0 is
// a tiny non-zero number).
float IFastLength(float lengthSq) {
    if (!(lengthSq > 0.0f))
        return 0.0f;
    MathSqrt(&lengthSq);
    return lengthSq;
}

// The fast reciprocal root; an empty row stays empty.
float IFastReciprocalLength(float lengthSq) {
    if (!(lengthSq > 0.0f))
        return 0.0f;
    MathReciprocalSqrt(&lengthSq);
    return lengthSq;
}

// out = a x b; out may alias either factor.
void IMultiply(Rows& out, const Rows& a, const Rows& b) {
    Rows product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        product[i][3] += a[i][3];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = product[i][j];
}

void ICopyRows(Rows& out, const float row0[4], const float row1[4], const float row2[4]) {
    const float* const rows[3] = {row0, row1, row2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = rows[i][j];
}

void IZero(GrMatrix* m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m->m[i][j] = 0.0f;
}

bool IDiffers(float a, float b) {
    return std::fabs(a - b) > GR_SCALE_TOLERANCE;
}

// Flags of a 3 x 3 part from its off-diagonal terms and the squared lengths
// of the rows that were measured (two for a 2D map, three otherwise).
uint32_t IDeriveFlags(const Rows& m, const float lengthSq[], int rowCount) {
    uint32_t flags = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j && m[i][j] != 0.0f)
                flags |= GR_MATRIX_ROTATION;
    bool scales = false;
    for (int i = 0; i < rowCount; ++i)
        scales = scales || IDiffers(lengthSq[i], 1.0f);
    if (!scales)
        return flags;
    flags |= GR_MATRIX_SCALE;
    for (int i = 1; i < rowCount; ++i)
        if (IDiffers(lengthSq[0], lengthSq[i]))
            return flags | GR_MATRIX_NON_UNIFORM_SCALE;
    return flags;
}

// a x b scaled to unit length by an exact root; a zero vector stays zero.
void INormalizedCross(float out[3], const float a[3], const float b[3]) {
    const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] * scale;
}

} // namespace

void GrMatrixIdentity(GrMatrix* m) {
    IZero(m);
    m->m[0][0] = 1.0f;
    m->m[1][1] = 1.0f;
    m->m[2][2] = 1.0f;
    m->flags = 0;
}

void GrMatrixFromRows(GrMatrix* m, const float row0[4], const float row1[4], const float row2[4]) {
    ICopyRows(m->m, row0, row1, row2);
    const float lengthSq[3] = {IRowLengthSq(m->m[0]), IRowLengthSq(m->m[1]), IRowLengthSq(m->m[2])};
    m->flags = IDeriveFlags(m->m, lengthSq, 3);
}

void GrMatrixFrom2d(GrMatrix* m, const float x[3], const float y[3]) {
    const float row0[4] = {x[0], x[1], 0.0f, x[2]};
    const float row1[4] = {y[0], y[1], 0.0f, y[2]};
    const float row2[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    ICopyRows(m->m, row0, row1, row2);
    // The third row is the untouched z axis: only the 2 x 2 part is measured.
    const float lengthSq[2] = {x[0] * x[0] + x[1] * x[1], y[0] * y[0] + y[1] * y[1]};
    m->flags = IDeriveFlags(m->m, lengthSq, 2);
}

void GrMatrixLookAt(GrMatrix* m, const float eye[3], const float forward[3], const float up[3]) {
    INormalizedCross(m->m[0], up, forward);
    INormalizedCross(m->m[1], forward, m->m[0]);
    for (int i = 0; i < 3; ++i)
        m->m[2][i] = forward[i];
    for (int i = 0; i < 3; ++i)
        m->m[i][3] = -IDot3(m->m[i], eye);
    m->flags = GR_MATRIX_ROTATION;
}

void GrMatrixMultiply(GrMatrix* out, const GrMatrix& a, const GrMatrix& b) {
    const uint32_t flags = a.flags | b.flags;
    IMultiply(out->m, a.m, b.m);
    out->flags = flags;
}

void GrMatrixMultiplyRows(GrMatrix* out, const GrMatrix& src, const float row0[4], const float row1[4],
                          const float row2[4], uint32_t flags) {
    Rows n;
    ICopyRows(n, row0, row1, row2);
    const uint32_t outFlags = src.flags | flags;
    IMultiply(out->m, src.m, n);
    out->flags = outFlags;
}

void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4],
                             uint32_t flags, const GrMatrix& src) {
    Rows n;
    ICopyRows(n, row0, row1, row2);
    const uint32_t outFlags = src.flags | flags;
    IMultiply(out->m, n, src.m);
    out->flags = outFlags;
}

void GrMatrixPostTranslate(GrMatrix* out, const GrMatrix& m, const float p[3]) {
    const float offset[3] = {p[0], p[1], p[2]};
    *out = m;
    for (int i = 0; i < 3; ++i)
        out->m[i][3] = IDot3(m.m[i], offset) + m.m[i][3];
}

void GrMatrixPreTranslate(GrMatrix* out, const GrMatrix& m, const float p[3]) {
    const float offset[3] = {p[0], p[1], p[2]};
    *out = m;
    for (int i = 0; i < 3; ++i)
        out->m[i][3] = m.m[i][3] + offset[i];
}

float GrMatrixGetScale(const GrMatrix& m) {
    if (!(m.flags & GR_MATRIX_SCALE))
        return 1.0f;
    float lengthSq = IRowLengthSq(m.m[0]);
    // A uniform scale shows in any row.
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        lengthSq = Max(lengthSq, IRowLengthSq(m.m[1]));
        lengthSq = Max(lengthSq, IRowLengthSq(m.m[2]));
    }
    return IFastLength(lengthSq);
}

void GrMatrixRemove(GrMatrix* m, uint32_t parts) {
    if (parts & GR_MATRIX_REMOVE_ROTATION) {
        const bool keepScale = !(parts & GR_MATRIX_REMOVE_SCALE);
        for (int i = 0; i < 3; ++i) {
            const float diagonal = keepScale ? IFastLength(IRowLengthSq(m->m[i])) : 1.0f;
            for (int j = 0; j < 3; ++j)
                m->m[i][j] = i == j ? diagonal : 0.0f;
        }
        m->flags &= ~GR_MATRIX_ROTATION;
    } else if (parts & GR_MATRIX_REMOVE_SCALE) {
        for (int i = 0; i < 3; ++i) {
            const float scale = IFastReciprocalLength(IRowLengthSq(m->m[i]));
            for (int j = 0; j < 3; ++j)
                m->m[i][j] *= scale;
        }
    }
    if (parts & GR_MATRIX_REMOVE_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (parts & GR_MATRIX_REMOVE_TRANSLATION)
        for (int i = 0; i < 3; ++i)
            m->m[i][3] = 0.0f;
}

void GrMatrixInvert(GrMatrix* m) {
    const Rows& a = m->m;
    // The inverse of the 3 x 3 part is its adjugate over the determinant;
    // inv[i][j] is the cofactor of a[j][i].
    Rows inv;
    inv[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    inv[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    inv[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
    // A mirror has a negative determinant and a perfectly good inverse: only
    // the magnitude decides. A non-finite determinant (overflow, NaN input)
    // counts as singular as well, so no NaN comes out of a finite matrix.
    if (!(std::fabs(det) > GR_SINGULAR_DETERMINANT) || !(std::fabs(det) <= FLT_MAX)) {
        IZero(m);
        return;
    }
    inv[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    inv[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    inv[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    inv[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    inv[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    inv[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const float invDet = 1.0f / det;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inv[i][j] *= invDet;
    const float t[3] = {a[0][3], a[1][3], a[2][3]};
    for (int i = 0; i < 3; ++i)
        inv[i][3] = -IDot3(inv[i], t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m->m[i][j] = inv[i][j];
}

void GrMatrixInvertFast(GrMatrix* m) {
    const uint32_t flags = m->flags;
    ASSERT(!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    const Rows& a = m->m;
    // A rotation with uniform scale s: the transpose is s^2 times the inverse.
    const float scale = 1.0f / IRowLengthSq(a[0]);
    if (!(scale <= FLT_MAX)) {
        IZero(m);
        return;
    }
    Rows inv;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inv[i][j] = a[j][i];
    const float t[3] = {a[0][3], a[1][3], a[2][3]};
    for (int i = 0; i < 3; ++i)
        inv[i][3] = -IDot3(inv[i], t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m->m[i][j] = inv[i][j] * scale;
}

float* GrMatrixUntransformPoint(const GrMatrix& m, float out[3], float x, float y, float z) {
    return GrMatrixUntransformVector(m, out, x - m.m[0][3], y - m.m[1][3], z - m.m[2][3]);
}

float* GrMatrixUntransformVector(const GrMatrix& m, float out[3], float x, float y, float z) {
    const uint32_t flags = m.flags;
    ASSERT(!(flags & GR_MATRIX_NON_UNIFORM_SCALE));
    const float v[3] = {x, y, z};
    for (int j = 0; j < 3; ++j)
        out[j] = m.m[0][j] * v[0] + m.m[1][j] * v[1] + m.m[2][j] * v[2];
    if (!(flags & GR_MATRIX_SCALE))
        return out;
    // The transpose of a uniformly scaled rotation carries the scale once
    // more: divide by its square. A collapsed matrix gives the origin.
    const float scaleSq = m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0];
    for (int j = 0; j < 3; ++j)
        out[j] = scaleSq > 0.0f ? out[j] / scaleSq : 0.0f;
    return out;
}

void GrMatrixGetDriverMatrix(const GrMatrix& matrix, float out[4][4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = matrix.m[j][i];
        out[i][3] = i == 3 ? 1.0f : 0.0f;
    }
}

// The output is named m: the assertion texts speak of the driver's matrix.
void GrMatrixGetDriverProjection(const GrMatrix& matrix, float m[4][4]) {
    for (int i = 0; i < 4; ++i) {
        m[i][0] = matrix.m[0][i];
        m[i][1] = matrix.m[1][i];
        m[i][3] = matrix.m[2][i];
    }
    for (int i = 0; i < 3; ++i)
        m[i][2] = matrix.m[2][i] * GR_DEPTH_SCALE;
    m[3][2] = (matrix.m[2][3] - GR_NEAR_W) * GR_DEPTH_SCALE;
    // The driver expects W = z: rescale so that the W column's z term is 1.
    if (m[2][3] != 1.0f) {
        ASSERT(m[2][3]);
        const float scale = 1.0f / m[2][3];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] *= scale;
        m[2][3] = 1.0f;
    }
    ASSERT(m[0][3] == 0);
    ASSERT(m[1][3] == 0);
    ASSERT(m[2][3] == 1);
    ASSERT(m[3][3] == 0);
}
