// The graphics layer's geometry records and their arithmetic: the 3 x 4
// affine matrix with its property flags, and the bound (a centre with both a
// bounding sphere and a box half-extent around it).
//
// Everything is single-precision float and must reproduce bit for bit
// between builds: map and path data are computed with the same routines.
// Square roots and reciprocal square roots use the runtime library's
// table-based roots unless a function says otherwise.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------
// Flags describing the 3 x 3 part; inverses choose their path by them. A
// product's flags are the OR of its factors' flags.
enum : uint32_t {
    GR_MATRIX_ROTATION = 0x01,          // an off-diagonal term is non-zero
    GR_MATRIX_SCALE = 0x02,             // a row is not of unit length
    GR_MATRIX_NON_UNIFORM_SCALE = 0x04, // rows of different lengths (with 0x02)
    GR_MATRIX_SHEAR = 0x08,             // off-centre windows, offset projective mapping
    GR_MATRIX_ORTHOGRAPHIC = 0x10,      // an orthographic projection
};

// Three rows of (x, y, z, translation). A point p maps to
// (row0 . p + m[0][3], row1 . p + m[1][3], row2 . p + m[2][3]); a product
// A x B applies B first.
struct GrMatrix {
    float m[3][4];
    uint32_t flags;
};

// Parts that GrMatrixRemove takes out.
enum : uint32_t {
    GR_MATRIX_REMOVE_TRANSLATION = 0x1,
    GR_MATRIX_REMOVE_ROTATION = 0x2,
    GR_MATRIX_REMOVE_SCALE = 0x4,
};

void GrMatrixIdentity(GrMatrix* m);
// Copies the rows and derives the flags from them.
void GrMatrixFromRows(GrMatrix* m, const float row0[4], const float row1[4], const float row2[4]);
// The 2D affine map rows (a, b, 0, tx), (c, d, 0, ty), (0, 0, 1, 0) from
// {a, b, tx} and {c, d, ty}; flags from the 2 x 2 part.
void GrMatrixFrom2d(GrMatrix* m, const float x[3], const float y[3]);
// Rows: normalise(up x forward), normalise(forward x row0), forward itself;
// translations -(row . eye). Exact square roots.
void GrMatrixLookAt(GrMatrix* m, const float eye[3], const float forward[3], const float up[3]);

// out = a x b. out may alias a or b.
void GrMatrixMultiply(GrMatrix* out, const GrMatrix& a, const GrMatrix& b);
// out = src x N and out = N x src, N having the given rows; out.flags =
// src.flags | flags. out may alias src.
void GrMatrixMultiplyRows(GrMatrix* out, const GrMatrix& src, const float row0[4], const float row1[4],
                          const float row2[4], uint32_t flags);
void GrMatrixPreMultiplyRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4],
                             uint32_t flags, const GrMatrix& src);
// out = m x T(p) and out = T(p) x m; flags copied.
void GrMatrixPostTranslate(GrMatrix* out, const GrMatrix& m, const float p[3]);
void GrMatrixPreTranslate(GrMatrix* out, const GrMatrix& m, const float p[3]);

// 1 without GR_MATRIX_SCALE, else the largest row length.
float GrMatrixGetScale(const GrMatrix& m);
// Takes translation, rotation and/or scale out in place (GR_MATRIX_REMOVE_*).
void GrMatrixRemove(GrMatrix* m, uint32_t parts);
// General inverse in place. A singular matrix (|determinant| not above 1e-8)
// becomes all zeros. Flags unchanged.
void GrMatrixInvert(GrMatrix* m);
// Inverse in place of a rotation with uniform scale and translation.
void GrMatrixInvertFast(GrMatrix* m);

// A point or direction brought back through a matrix without non-uniform
// scale: M^T (p - t), divided by the squared scale when the matrix scales.
float* GrMatrixUntransformPoint(const GrMatrix& m, float out[3], float x, float y, float z);
float* GrMatrixUntransformVector(const GrMatrix& m, float out[3], float x, float y, float z);

// The driver's 4 x 4 forms for row vectors (v_clip = v x M): affine
// matrices (views, world, orthographic projections) and perspective
// projections (W in the fourth column, depth 0 at W = 1/1024, 1 at W = 1).
void GrMatrixGetDriverMatrix(const GrMatrix& m, float out[4][4]);
void GrMatrixGetDriverProjection(const GrMatrix& m, float out[4][4]);

// ---------------------------------------------------------------------------
// Bounds
// ---------------------------------------------------------------------------
// Seven floats; all zero is the empty bound. The radius plus GR_BOUND_TOLERANCE
// is at least one of the extents.
struct GrBound {
    float m_center[3];
    float m_sphereRadius;
    float m_boxExtent[3];
};
constexpr float GR_BOUND_TOLERANCE = 1.0f;

void GrBoundClear(GrBound* bound);
void GrBoundFromBox(GrBound* bound, const float min[3], const float max[3]);
// count points, strideBytes apart, each starting with x, y, z floats.
void GrBoundFromPoints(GrBound* bound, uint32_t count, const void* points, uint32_t strideBytes);
// spheres are {x, y, z, r}; count must be non-zero.
void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float spheres[][4]);
// Signed distance of the centre to plane (a, b, c, d), positive outside.
float GrBoundPlaneDistance(const GrBound& bound, const float plane[4]);
// Strict overlap: boxes that only touch do not overlap.
bool GrBoundOverlapsBox(const GrBound& bound, const float min[3], const float max[3]);
// Whether the cone of that slope around the ray (apex, unit axis) touches
// the sphere {x, y, z, r}.
bool GrBoundInCone(const float sphere[4], const float apex[3], const float axis[3], float slope);
// Distance along the unit direction at which the ray enters the sphere: 0
// from inside, +infinity on a miss.
float GrSphereRayDistance(const float sphere[4], const float origin[3], const float direction[3]);
// The view frustum test: planes 0-3 are the sides and 4 the far plane (unit
// normals pointing out), farDistance the depth of the volume, occluderPlanes
// five planes per occluder volume. A visible bound gets its depth key.
bool GrBoundTestFrustum(const GrBound& bound, const float planes[5][4], float farDistance,
                        uint32_t occluderPlaneCount, const float occluderPlanes[][4], float* depthKey);
