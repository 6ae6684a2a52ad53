// Frustums: immutable snapshots of the current projection and view with what
// culling needs (five world-space points, five planes, the depth of the
// volume, optional occluder volumes).
//
// A model keeps the frustum that was current when it was bound, so one frame
// can be drawn from several cameras; the driver names a frustum by its id and
// reads its matrices back. Frustum objects are reference-counted and recycled,
// so a camera change allocates nothing once warm.
#pragma once

#include <cstdint>

struct GrFrustum;

// The frustum of the current projection and view, built when they changed
// since the last call. The manager keeps its own reference: a caller that
// keeps the pointer takes one with GrFrustumAddRef.
GrFrustum* GrTransformGetFrustum();
void GrFrustumAddRef(GrFrustum* frustum);
// Drops one reference; the last holder's release recycles the object and
// sends the id's release to every device that used it.
void GrFrustumRelease(GrFrustum* frustum);

// Replaces the occluder volumes of the current frustum by one volume per quad
// (corners in order around the quad, either winding): what lies wholly behind
// a quad as seen from the eye is hidden.
void GrFrustumAddItem(uint32_t count, const float quads[][4][3]);

// Planes (a, b, c, d) with unit normals pointing out: 0 the x0 side, 1 the y0
// side, 2 the x1 side, 3 the y1 side, 4 the far plane. Points: 0 the eye (the
// centre of the near rectangle for orthographic projections), 1 to 4 the far
// corners at clip (-1, -1), (1, -1), (1, 1), (-1, 1).
void GrFrustumGetPlanes(const GrFrustum* frustum, const float (**planes)[4], const float (**points)[3]);

// The same five points and planes copied out: what the culling of the
// ground grid reads as the view's outline.
void GrFrustumGetOutline(const GrFrustum* frustum, float points[5][3], float planes[5][4]);

// The plane through three points: normal normalise((p2 - p1) x (p0 - p1)),
// distance -(normal . p0).
float* GrPlaneFromPoints(float out[4], const float p0[3], const float p1[3], const float p2[3]);

// The driver's callback (slot 38 of the table a device hands over): the
// view and projection of the frustum with that id in the driver's 4x4 forms
// (the affine form for orthographic projections), and the eye.
void DdiFrustumGetMatrices(uint32_t frustumId, float view[4][4], float projection[4][4], float eye[3]);
