// The five transform stacks, and a sixth private one that keeps the exact
// inverse of the projection.
//
// Slots: each stack has a fixed array of matrices. A push saves only the
// index of the current slot; that slot is shared with the level below and is
// never written while the level is current. Products write the slot above
// the current one, loads the slot above the saved one, and translate and
// set-flags edit in place once the level owns its matrix (copy on write).
// So a push costs one integer and nothing allocates; slots come back only
// through loads, pops and reverts.
//
// The inverse projection is kept factor by factor (each product on the
// projection pre-multiplies the store with the factor's inverse, and every
// push, pop and revert is mirrored), so unprojecting never inverts a
// projective matrix.

#include "engine/gr/grtransform.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/math.h"

#include <cmath>

namespace {

using std::fabs;

constexpr uint32_t PUSH_COUNT = 30;
constexpr uint32_t MATRIX_COUNT = 96;

// Where the W row puts the near plane: 1/1024 of the far distance.
constexpr float GR_NEAR_W = 0.0009765625f;
// The widest view a diagonal field of view spans; wider screens extend it
// horizontally.
constexpr float GR_MAX_DIAGONAL_ASPECT = 1.777778f;

using Rows = float[3][4];

struct GrTransformStack {
    // For push level k, the slot that was current when level k was pushed.
    uint32_t m_pushStack[PUSH_COUNT] = {};
    uint32_t m_pushIndex = 0;
    GrMatrix m_matrix[MATRIX_COUNT] = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0}};
    uint32_t m_matrixIndex = 0;

    GrMatrix& Current() { return m_matrix[m_matrixIndex]; }
    uint32_t Base() const { return m_pushStack[m_pushIndex]; }

    // The slot above the current one, made current; the old one stays intact.
    GrMatrix& Advance() { return MakeCurrent(m_matrixIndex + 1); }

    // The slot above the one the level's push saved: what the level had
    // built is dropped.
    GrMatrix& Load() { return MakeCurrent(Base() + 1); }

    // The current matrix, copied into a slot of the level's own first when
    // it is still the one shared with the level below.
    GrMatrix& Edit() {
        if (m_matrixIndex != Base())
            return Current();
        const GrMatrix& shared = Current();
        GrMatrix& copy = Advance();
        copy = shared;
        return copy;
    }

    void Push() {
        ++m_pushIndex;
        ASSERT(m_pushIndex != PUSH_COUNT);
        m_pushStack[m_pushIndex] = m_matrixIndex;
    }

    void Pop(uint32_t popCount) {
        ASSERT(popCount);
        ASSERT(m_pushIndex >= popCount);
        m_pushIndex -= popCount;
        m_matrixIndex = m_pushStack[m_pushIndex + 1];
    }

    void Revert(uint32_t popCount) {
        Push();
        ASSERT(m_pushIndex >= popCount);
        m_pushIndex -= popCount;
        m_matrixIndex = m_pushStack[m_pushIndex];
    }

private:
    GrMatrix& MakeCurrent(uint32_t index) {
        m_matrixIndex = index;
        ASSERT(m_matrixIndex != MATRIX_COUNT);
        return m_matrix[m_matrixIndex];
    }
};

// Constant-initialised: the stacks are identity before any start-up code runs.
constinit GrTransformStack s_stacks[GR_TRANSFORMS];
constinit GrTransformStack s_inverseProjection;

GrTransformStack& IGetStack(uint32_t transform) {
    ASSERT(transform < GR_TRANSFORMS);
    return s_stacks[transform];
}

// The frustum snapshot follows the projection and view: every change of
// either, pushes, pops and reverts included, comes through here so that the
// next frustum request builds a new snapshot.
void NoteChange(uint32_t transform) {
    if (transform != GR_TRANSFORM_PROJECTION && transform != GR_TRANSFORM_VIEW)
        return;
    IGrFrustumDropCurrent();
}

// current = current x n.
void IPostMultiply(uint32_t transform, const Rows& n, uint32_t flags) {
    GrTransformStack& stack = IGetStack(transform);
    const GrMatrix& current = stack.Current();
    GrMatrixMultiplyRows(&stack.Advance(), current, n[0], n[1], n[2], flags);
}

// The projection's inverse follows a product: store = inverse x store.
void IPreMultiplyInverse(const Rows& inverse, uint32_t flags) {
    const GrMatrix& current = s_inverseProjection.Current();
    GrMatrixPreMultiplyRows(&s_inverseProjection.Advance(), inverse[0], inverse[1], inverse[2], flags,
                            current);
}

// current = current x n, with the store following on the projection; the
// inverse factor is read only there.
void IProduct(uint32_t transform, const Rows& n, uint32_t flags, const Rows& inverse) {
    IPostMultiply(transform, n, flags);
    if (transform == GR_TRANSFORM_PROJECTION)
        IPreMultiplyInverse(inverse, flags);
    NoteChange(transform);
}

uint32_t IScaleFlags(float sx, float sy, float sz) {
    const float dxy = sx - sy;
    const float dyz = sy - sz;
    return dxy * dxy + dyz * dyz < 0.0001f ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
}

// Texture coordinates may be mirrored, geometry may not; no factor may be
// zero, for every factor has its inverse.
void ICheckScale(const Coord3f& scale, bool textureStack) {
    if (!textureStack) {
        ASSERT(scale.x > 0);
        ASSERT(scale.y > 0);
        ASSERT(scale.z > 0);
    }
    ASSERT(scale.x);
    ASSERT(scale.y);
    ASSERT(scale.z);
}

// An exact-root normalisation; a zero vector stays zero.
void INormalize(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f))
        return;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

void ITransformPoint(const GrMatrix& m, float p[3]) {
    const float v[3] = {p[0], p[1], p[2]};
    for (int i = 0; i < 3; ++i)
        p[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2] + m.m[i][3];
}

void ITransformVector(const GrMatrix& m, float p[3]) {
    const float v[3] = {p[0], p[1], p[2]};
    for (int i = 0; i < 3; ++i)
        p[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2];
}

} // namespace

const GrMatrix& IGrTransformGetInverseProjection() {
    return s_inverseProjection.Current();
}

void GrTransformLoadIdentity(uint32_t transform) {
    GrMatrixIdentity(&IGetStack(transform).Load());
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixIdentity(&s_inverseProjection.Load());
    NoteChange(transform);
}

void GrTransformLoadMatrix(uint32_t transform, const GrMatrix* m) {
    IGetStack(transform).Load() = *m;
    NoteChange(transform);
}

const GrMatrix* GrTransformGetMatrix(uint32_t transform) {
    return &IGetStack(transform).Current();
}

void GrTransformPush(uint32_t transform) {
    IGetStack(transform).Push();
    if (transform == GR_TRANSFORM_PROJECTION)
        s_inverseProjection.Push();
    NoteChange(transform);
}

void GrTransformPop(uint32_t transform, uint32_t popCount) {
    IGetStack(transform).Pop(popCount);
    if (transform == GR_TRANSFORM_PROJECTION)
        s_inverseProjection.Pop(popCount);
    NoteChange(transform);
}

void GrTransformRevert(uint32_t transform, uint32_t popCount) {
    IGetStack(transform).Revert(popCount);
    if (transform == GR_TRANSFORM_PROJECTION)
        s_inverseProjection.Revert(popCount);
    NoteChange(transform);
}

void GrTransformMultiply(uint32_t transform, const float row0[4], const float row1[4], const float row2[4]) {
    const Rows n = {{row0[0], row0[1], row0[2], row0[3]},
                    {row1[0], row1[1], row1[2], row1[3]},
                    {row2[0], row2[1], row2[2], row2[3]}};
    // Taken as rigid: the inverse is the transpose, translated by -R^T t.
    Rows inverse;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            inverse[i][j] = n[j][i];
        inverse[i][3] = -(n[0][i] * n[0][3] + n[1][i] * n[1][3] + n[2][i] * n[2][3]);
    }
    IProduct(transform, n, GR_MATRIX_ROTATION, inverse);
}

void GrTransformTranslate(uint32_t transform, const float offset[3]) {
    GrTransformStack& stack = IGetStack(transform);
    const float p[3] = {offset[0], offset[1], offset[2]};
    GrMatrix& current = stack.Edit();
    GrMatrixPostTranslate(&current, current, p);
    if (transform == GR_TRANSFORM_PROJECTION) {
        const float back[3] = {-p[0], -p[1], -p[2]};
        GrMatrix& inverse = s_inverseProjection.Edit();
        GrMatrixPreTranslate(&inverse, inverse, back);
    }
    NoteChange(transform);
}

void GrTransformRotate(uint32_t transform, float angle, const float axis[3]) {
    const float x = axis[0], y = axis[1], z = axis[2];
    const float magSq = x * x + y * y + z * z;
    ASSERT(fabs(magSq - 1.0f) < 0.02f);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const Rows n = {{c + t * x * x, t * x * y + s * z, t * x * z - s * y, 0},
                    {t * x * y - s * z, c + t * y * y, t * y * z + s * x, 0},
                    {t * x * z + s * y, t * y * z - s * x, c + t * z * z, 0}};
    Rows inverse;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            inverse[i][j] = n[j][i];
        inverse[i][3] = 0;
    }
    IProduct(transform, n, GR_MATRIX_ROTATION, inverse);
}

void GrTransformScale(uint32_t transform, const float factors[3]) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    const Coord3f scale = {factors[0], factors[1], factors[2]};
    ICheckScale(scale, transform == GR_TRANSFORM_TEXTURE || transform == GR_TRANSFORM_TEXTURE_PROJECTION);
    const Rows n = {{scale.x, 0, 0, 0}, {0, scale.y, 0, 0}, {0, 0, scale.z, 0}};
    const Rows inverse = {{1 / scale.x, 0, 0, 0}, {0, 1 / scale.y, 0, 0}, {0, 0, 1 / scale.z, 0}};
    IProduct(transform, n, IScaleFlags(scale.x, scale.y, scale.z), inverse);
}

void GrTransformScaleUniform(uint32_t transform, float scale) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    if (transform != GR_TRANSFORM_TEXTURE) {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
    }
    ASSERT(scale);
    const Rows n = {{scale, 0, 0, 0}, {0, scale, 0, 0}, {0, 0, scale, 0}};
    const float r = 1 / scale;
    const Rows inverse = {{r, 0, 0, 0}, {0, r, 0, 0}, {0, 0, r, 0}};
    IProduct(transform, n, GR_MATRIX_SCALE, inverse);
}

void GrTransformScaleAbout(uint32_t transform, const float factors[3], const float point[3]) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    const Coord3f scale = {factors[0], factors[1], factors[2]};
    ICheckScale(scale, transform == GR_TRANSFORM_TEXTURE);
    const float px = point[0], py = point[1], pz = point[2];
    const Rows n = {{scale.x, 0, 0, px}, {0, scale.y, 0, py}, {0, 0, scale.z, pz}};
    const Rows inverse = {{1 / scale.x, 0, 0, -px / scale.x},
                          {0, 1 / scale.y, 0, -py / scale.y},
                          {0, 0, 1 / scale.z, -pz / scale.z}};
    IProduct(transform, n, IScaleFlags(scale.x, scale.y, scale.z), inverse);
}

void GrTransformLookAt(uint32_t transform, const float eye[3], const float target[3], const float up[3]) {
    const float upMag = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    ASSERT(fabs(upMag - 1.0f) < 0.01f);
    float forward[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    INormalize(forward);
    GrMatrix look;
    GrMatrixLookAt(&look, eye, forward, up);
    // The rows are orthonormal: the inverse is the transpose, moved back to
    // the eye.
    Rows inverse;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            inverse[i][j] = look.m[j][i];
        inverse[i][3] = eye[i];
    }
    IProduct(transform, look.m, GR_MATRIX_ROTATION, inverse);
}

void GrTransformFrustum(uint32_t transform, const float rect[4], float far) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const float sx = 2 / (x1 - x0);
    const float sy = 2 / (y1 - y0);
    const float a = -(x0 + x1) / (far * (x1 - x0));
    const float b = -(y0 + y1) / (far * (y1 - y0));
    // W is z / far: 1 on the far plane, where the window lies.
    const Rows n = {{sx, 0, a, 0}, {0, sy, b, 0}, {0, 0, 1 / far, 0}};
    const Rows inverse = {{1 / sx, 0, -a * far / sx, 0}, {0, 1 / sy, -b * far / sy, 0}, {0, 0, far, 0}};
    const uint32_t offCentre = a != 0 || b != 0 ? (uint32_t)GR_MATRIX_SHEAR : 0u;
    IProduct(transform, n, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | offCentre, inverse);
}

void GrTransformPerspective(uint32_t transform, float fov, float far, float aspect, EGrPerspectiveType kind) {
    const float t = std::tan(fov * 0.5f);
    float g = 0; // half height
    float h = 0; // half width
    switch (kind) {
    case GR_PERSPECTIVE_DIAGONAL: {
        const float a = Min(aspect, GR_MAX_DIAGONAL_ASPECT);
        g = t * far / std::sqrt(a * a + 1);
        h = g * aspect;
        break;
    }
    case GR_PERSPECTIVE_HORIZONTAL:
        h = t * far;
        g = h / aspect;
        break;
    case GR_PERSPECTIVE_VERTICAL:
        g = t * far;
        h = g * aspect;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(EGrPerspectiveType);
    }
    const float rect[4] = {-h, -g, h, g};
    GrTransformFrustum(transform, rect, far);
}

void GrTransformPerspectiveDevice(uint32_t transform, float fov, float far, EGrPerspectiveType kind) {
    const uint32_t width = (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = (uint32_t)GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // Before a mode is set the device reports no size: take a square view.
    const float aspect = width && height ? (float)width / (float)height : 1.0f;
    GrTransformPerspective(transform, fov, far, aspect, kind);
}

float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from, EGrPerspectiveType to) {
    const float d = std::sqrt(aspect * aspect + 1);
    // tan(result / 2) = tan(fov / 2) z / y: the extents the two angles span.
    float y = 0;
    float z = 0;
    switch (to + 3 * from) {
    case 0:
    case 4:
    case 8:
        return fov;
    case 1: // diagonal to horizontal
        y = d;
        z = aspect;
        break;
    case 2: // diagonal to vertical
        y = d;
        z = 1;
        break;
    case 3: // horizontal to diagonal
        y = aspect;
        z = d;
        break;
    case 5: // horizontal to vertical
        y = aspect;
        z = 1;
        break;
    case 6: // vertical to diagonal
        y = 1;
        z = d;
        break;
    case 7: // vertical to horizontal
        y = 1;
        z = aspect;
        break;
    default:
        ASSERT_SWITCH_DEFAULT(EGrPerspectiveType);
    }
    return 2 * std::atan2(z, y / std::tan(fov * 0.5f));
}

void GrTransformOrtho(uint32_t transform, const float rect[4], float depth) {
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const Rows n = {{2 / (x1 - x0), 0, 0, -(x0 + x1) / (x1 - x0)},
                    {0, 2 / (y1 - y0), 0, -(y0 + y1) / (y1 - y0)},
                    {0, 0, 1 / depth, 0}};
    const Rows inverse = {
        {(x1 - x0) / 2, 0, 0, (x0 + x1) / 2}, {0, (y1 - y0) / 2, 0, (y0 + y1) / 2}, {0, 0, depth, 0}};
    IProduct(transform, n, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC, inverse);
}

void GrTransformProjectRect(uint32_t transform, const float from[4], const float to[4], const float offset[2],
                            const float scale[2], bool projective) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
    const float sx = (to[2] - to[0]) / (from[2] - from[0]) * scale[0];
    const float sy = (to[3] - to[1]) / (from[3] - from[1]) * scale[1];
    const float tx = ((to[0] + to[2]) - (from[0] + from[2])) * 0.5f + offset[0];
    const float ty = ((to[1] + to[3]) - (from[1] + from[3])) * 0.5f + offset[1];
    uint32_t flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (projective && (tx != 0 || ty != 0))
        flags |= GR_MATRIX_SHEAR;
    // Projective: the offset is taken in the z column, so it moves with depth.
    const int column = projective ? 2 : 3;
    Rows n = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}};
    Rows inverse = {{1 / sx, 0, 0, 0}, {0, 1 / sy, 0, 0}, {0, 0, 1, 0}};
    n[0][column] = tx;
    n[1][column] = ty;
    inverse[0][column] = -tx / sx;
    inverse[1][column] = -ty / sy;
    IProduct(transform, n, flags, inverse);
}

void GrTransformSetFlags(uint32_t transform, uint32_t options) {
    // The options are the matrix's own removal parts.
    static_assert((uint32_t)GR_TRANSFORM_CLEAR_TRANSLATION == (uint32_t)GR_MATRIX_REMOVE_TRANSLATION);
    static_assert((uint32_t)GR_TRANSFORM_CLEAR_ROTATION == (uint32_t)GR_MATRIX_REMOVE_ROTATION);
    static_assert((uint32_t)GR_TRANSFORM_CLEAR_SCALE == (uint32_t)GR_MATRIX_REMOVE_SCALE);
    GrMatrixRemove(&IGetStack(transform).Edit(), options);
    if (transform == GR_TRANSFORM_PROJECTION)
        GrMatrixRemove(&s_inverseProjection.Edit(), options);
    NoteChange(transform);
}

void GrTransformInvert(uint32_t transform) {
    GrTransformStack& stack = IGetStack(transform);
    const GrMatrix current = stack.Current();
    GrMatrix inverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        inverse = s_inverseProjection.Current();
    } else {
        inverse = current;
        if (current.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
            GrMatrixInvert(&inverse);
        else
            GrMatrixInvertFast(&inverse);
    }
    stack.Pop(1);
    const GrMatrix& saved = stack.Current();
    GrMatrixMultiply(&stack.Advance(), inverse, saved);
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The new projection is P^-1 S: its inverse is S^-1 P.
        s_inverseProjection.Pop(1);
        const GrMatrix& savedInverse = s_inverseProjection.Current();
        GrMatrixMultiply(&s_inverseProjection.Advance(), savedInverse, current);
    }
    NoteChange(transform);
}

void GrTransformLoadViewInverse(uint32_t transform) {
    const GrMatrix& view = IGetStack(GR_TRANSFORM_VIEW).Current();
    GrMatrix inverse = view;
    GrMatrixInvertFast(&inverse);
    IProduct(transform, inverse.m, view.flags, view.m);
}

void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, float points[][3]) {
    const GrMatrix& m = IGetStack(transform).Current();
    if (inverse && transform == GR_TRANSFORM_PROJECTION) {
        const GrMatrix& store = s_inverseProjection.Current();
        for (uint32_t i = 0; i < count; ++i)
            ITransformPoint(store, points[i]);
    } else if (inverse) {
        for (uint32_t i = 0; i < count; ++i)
            GrMatrixUntransformPoint(m, points[i], points[i][0], points[i][1], points[i][2]);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            ITransformPoint(m, points[i]);
    }
}

void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, float vectors[][3]) {
    const GrMatrix& m = IGetStack(transform).Current();
    if (inverse && transform == GR_TRANSFORM_PROJECTION) {
        const GrMatrix& store = s_inverseProjection.Current();
        for (uint32_t i = 0; i < count; ++i)
            ITransformVector(store, vectors[i]);
    } else if (inverse) {
        for (uint32_t i = 0; i < count; ++i)
            GrMatrixUntransformVector(m, vectors[i], vectors[i][0], vectors[i][1], vectors[i][2]);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            ITransformVector(m, vectors[i]);
    }
}

void GrTransformPlanes(uint32_t count, float planes[][4]) {
    float projection[4][4];
    GrMatrixGetDriverProjection(s_stacks[GR_TRANSFORM_PROJECTION].Current(), projection);
    for (uint32_t k = 0; k < count; ++k) {
        const float p[4] = {planes[k][0], planes[k][1], planes[k][2], planes[k][3]};
        for (int j = 0; j < 4; ++j)
            planes[k][j] = p[0] * projection[0][j] + p[1] * projection[1][j] + p[2] * projection[2][j] +
                           p[3] * projection[3][j];
    }
}

float* GrTransformScreenToWorld(float out[3], float x, float y, bool far) {
    const float u = far ? 1.0f : GR_NEAR_W;
    float q[3] = {u * x, u * y, u};
    ITransformPoint(s_inverseProjection.Current(), q);
    return GrMatrixUntransformPoint(s_stacks[GR_TRANSFORM_VIEW].Current(), out, q[0], q[1], q[2]);
}

float* GrTransformScreenToWorldDir(float out[3], float x, float y) {
    float q[3] = {x, y, 1};
    ITransformVector(s_inverseProjection.Current(), q);
    GrMatrixUntransformVector(s_stacks[GR_TRANSFORM_VIEW].Current(), out, q[0], q[1], q[2]);
    float scale = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    if (!(scale > 0.0f))
        return out;
    MathReciprocalSqrt(&scale);
    for (int i = 0; i < 3; ++i)
        out[i] *= scale;
    return out;
}

float* GrTransformGetProjectionScale(float out[2]) {
    const GrMatrix& m = s_stacks[GR_TRANSFORM_PROJECTION].Current();
    out[0] = m.m[2][2] / m.m[0][0];
    out[1] = m.m[2][2] / m.m[1][1];
    return out;
}
