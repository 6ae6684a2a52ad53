// The current transforms: five push-down stacks of matrices (projection,
// view, world, texture, projective texture) shared by every device. Drawing
// clients set them before they create or place models, lights and geosets;
// models copy the world and texture matrices, and the projection and view
// are snapshotted into the frustum the driver and the culling code read.
//
// Projections keep the far plane at W = 1 and the near plane at W = 1/1024,
// that is at 1/1024 of the far distance. Matrices returned by
// GrTransformGetMatrix stay valid until the next operation on that stack.
#pragma once

#include "engine/gr/grmath.h"

#include <cstdint>

enum : uint32_t {
    GR_TRANSFORM_PROJECTION = 0, // rows X, Y and W of the clip transform
    GR_TRANSFORM_VIEW = 1,       // world to eye
    GR_TRANSFORM_WORLD = 2,      // model placement
    GR_TRANSFORM_TEXTURE = 3,    // texture coordinates
    GR_TRANSFORM_TEXTURE_PROJECTION = 4,
    GR_TRANSFORMS = 5,
};

// What a field of view spans.
enum EGrPerspectiveType : uint32_t {
    GR_PERSPECTIVE_DIAGONAL = 0, // the diagonal of a view no wider than 16:9
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

// Options of GrTransformSetFlags; rotation and scale together leave the
// identity 3 x 3.
enum : uint32_t {
    GR_TRANSFORM_CLEAR_TRANSLATION = 0x1,
    GR_TRANSFORM_CLEAR_ROTATION = 0x2, // keeps the row lengths on the diagonal
    GR_TRANSFORM_CLEAR_SCALE = 0x4,    // normalises the rows
};

// Loads replace what the current push level has built.
void GrTransformLoadIdentity(uint32_t transform);
// Copies m and its flags. A loaded view (a mirror, say) starts a new frustum
// snapshot as any other change does. The projection's inverse is not
// updated: build projections with the operations below, never load them.
void GrTransformLoadMatrix(uint32_t transform, const GrMatrix* m);
const GrMatrix* GrTransformGetMatrix(uint32_t transform);

// Push saves the current matrix (at most 29 levels); pop drops popCount
// levels; revert(1) restarts the current level from the matrix its push
// saved (revert(n) drops n - 1 levels first).
void GrTransformPush(uint32_t transform);
void GrTransformPop(uint32_t transform, uint32_t popCount);
void GrTransformRevert(uint32_t transform, uint32_t popCount);

// Products: current = current x N. A push level takes at most 95 of them
// before it must reload, pop or revert. Translate edits in place once the
// level has its own matrix.
void GrTransformMultiply(uint32_t transform, const float row0[4], const float row1[4], const float row2[4]);
void GrTransformTranslate(uint32_t transform, const float offset[3]);
// The axis must be of unit length.
void GrTransformRotate(uint32_t transform, float angle, const float axis[3]);
void GrTransformScale(uint32_t transform, const float scale[3]);
void GrTransformScaleUniform(uint32_t transform, float scale);
// Scales, then moves to point.
void GrTransformScaleAbout(uint32_t transform, const float scale[3], const float point[3]);
// Looks from eye at target; the view's x is right and y up (left-handed).
void GrTransformLookAt(uint32_t transform, const float eye[3], const float target[3], const float up[3]);

// Projections. rect is {x0, y0, x1, y1}: for a perspective window at
// distance far (the far clip distance), for an orthographic one in eye
// units with depth the far distance.
void GrTransformFrustum(uint32_t transform, const float rect[4], float far);
void GrTransformPerspective(uint32_t transform, float fov, float far, float aspect, EGrPerspectiveType kind);
// The aspect of the default device's mode.
void GrTransformPerspectiveDevice(uint32_t transform, float fov, float far, EGrPerspectiveType kind);
// The same view as a field of view of another kind.
float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from, EGrPerspectiveType to);
void GrTransformOrtho(uint32_t transform, const float rect[4], float depth);
// Maps rectangle from onto rectangle to, scaled and offset; projective moves
// the offset with depth.
void GrTransformProjectRect(uint32_t transform, const float from[4], const float to[4], const float offset[2],
                            const float scale[2], bool projective);

// Edits the current matrix (GR_TRANSFORM_CLEAR_*).
void GrTransformSetFlags(uint32_t transform, uint32_t options);
// Pops one level; the new current matrix is inverse(current) x the matrix
// that level's push saved. Push, load M, invert gives M^-1 x parent.
void GrTransformInvert(uint32_t transform);
// current = current x inverse(view).
void GrTransformLoadViewInverse(uint32_t transform);

// In place, through the current matrix or its inverse (vectors without the
// translation). The inverse of stacks other than the projection must not
// scale non-uniformly.
void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, float points[][3]);
void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, float vectors[][3]);
// Planes (a, b, c, d) as row vectors times the driver's form of the current
// projection.
void GrTransformPlanes(uint32_t count, float planes[][4]);

// The world point under a screen position (-1 to 1 on both axes) on the far
// or the near plane, and the unit direction of the ray through it.
float* GrTransformScreenToWorld(float out[3], float x, float y, bool far);
float* GrTransformScreenToWorldDir(float out[3], float x, float y);
// For a centred perspective window: the tangents of the half angles.
float* GrTransformGetProjectionScale(float out[2]);
