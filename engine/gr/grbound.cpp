// Bounds: building them, testing them against planes, boxes, cones, rays
// and the view frustum with its occluder volumes, and the vertical cylinder
// around a set of models.
//
// The results feed culling and sorting that must come out the same in every
// build, so each expression keeps its order of operations and the roots are
// the runtime library's table roots, except the cylinder's (see there).

#include "engine/gr/grmath.h"

#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

#include <cmath>
#include <limits>

namespace {

// Nearest-point depth keys start here: a key of 0 is kept for what the caller
// clamps.
constexpr float DEPTH_KEY_BIAS = 0.0009765625f;  // 1/1024
constexpr float DEPTH_KEY_SCALE = 0.9990234375f; // 1023/1024

constexpr uint32_t FRUSTUM_PLANES = 5;
constexpr uint32_t FAR_PLANE = 4;
constexpr uint32_t OCCLUDER_VOLUME_PLANES = 5;

// The table square root is only defined for positive normal numbers: a zero
// length must stay zero (the bound of a single point has radius 0).
float TableSqrt(float value) {
    if (!(value > 0.0f))
        return 0.0f;
    MathSqrt(&value);
    return value;
}

float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float PointPlaneDistance(const float point[3], const float plane[4]) {
    return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
}

void AssertInvariant(const GrBound& bound) {
    ASSERTMSG((bound.m_sphereRadius + GR_BOUND_TOLERANCE >= bound.m_boxExtent[0]) ||
                  (bound.m_sphereRadius + GR_BOUND_TOLERANCE >= bound.m_boxExtent[1]) ||
                  (bound.m_sphereRadius + GR_BOUND_TOLERANCE >= bound.m_boxExtent[2]),
              "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE >= "
              "m_boxExtent.y) || (m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

// Centre and half-extents of the box [min, max].
void SetBox(GrBound* bound, const float min[3], const float max[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        bound->m_center[axis] = (min[axis] + max[axis]) / 2;
        bound->m_boxExtent[axis] = max[axis] - bound->m_center[axis];
    }
}

float ExtentLength(const GrBound& bound) {
    return TableSqrt(Dot3(bound.m_boxExtent, bound.m_boxExtent));
}

// The distance to the plane of the box corner that lies furthest inside it:
// above 0 the whole box is outside.
float NearestCornerDistance(const GrBound& bound, const float plane[4]) {
    float corner[3];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        corner[axis] = plane[axis] > 0.0f ? bound.m_center[axis] - bound.m_boxExtent[axis]
                                          : bound.m_center[axis] + bound.m_boxExtent[axis];
    }
    return PointPlaneDistance(corner, plane);
}

// One pair of opposite side planes: the first is always measured, the
// opposite one only when the sphere lies wholly inside the first (otherwise
// it cannot reach the opposite side of a sensible frustum). Marks the planes
// whose box test must refine a straddling sphere; false when the sphere is
// wholly outside.
bool TestSidePair(const GrBound& bound, const float planes[5][4], uint32_t first, uint32_t opposite,
                  float minExtent, uint32_t* marks) {
    const float radius = bound.m_sphereRadius;
    const float nearDist = GrBoundPlaneDistance(bound, planes[first]);
    if (nearDist > radius)
        return false;
    if (nearDist >= -radius) {
        if (nearDist > minExtent)
            *marks |= 1u << first;
        return true;
    }
    const float farDist = GrBoundPlaneDistance(bound, planes[opposite]);
    if (farDist > radius)
        return false;
    if (farDist > minExtent)
        *marks |= 1u << opposite;
    return true;
}

// Whether the sphere lies wholly inside one of the five-plane volumes.
bool IsOccluded(const GrBound& bound, uint32_t planeCount, const float planes[][4]) {
    const float limit = -bound.m_sphereRadius;
    for (uint32_t first = 0; first < planeCount; first += OCCLUDER_VOLUME_PLANES) {
        uint32_t inside = 0;
        while (inside < OCCLUDER_VOLUME_PLANES &&
               GrBoundPlaneDistance(bound, planes[first + inside]) <= limit)
            ++inside;
        if (inside == OCCLUDER_VOLUME_PLANES)
            return true;
    }
    return false;
}

} // namespace

void GrBoundClear(GrBound* bound) {
    for (float& value : bound->m_center)
        value = 0.0f;
    bound->m_sphereRadius = 0.0f;
    for (float& value : bound->m_boxExtent)
        value = 0.0f;
}

void GrBoundFromBox(GrBound* bound, const float min[3], const float max[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        bound->m_center[axis] = (min[axis] + max[axis]) / 2;
        bound->m_boxExtent[axis] = (max[axis] - min[axis]) / 2;
    }
    bound->m_sphereRadius = ExtentLength(*bound);
    AssertInvariant(*bound);
}

void GrBoundFromPoints(GrBound* bound, uint32_t count, const void* points, uint32_t strideBytes) {
    if (!count) {
        GrBoundClear(bound);
        return;
    }
    const uint8_t* const base = static_cast<const uint8_t*>(points);
    const auto point = [&](uint32_t index) {
        return reinterpret_cast<const float*>(base + index * strideBytes);
    };

    float min[3], max[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
        min[axis] = max[axis] = point(0)[axis];
    for (uint32_t i = 1; i < count; ++i) {
        const float* const p = point(i);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            if (p[axis] < min[axis])
                min[axis] = p[axis];
            else if (p[axis] > max[axis])
                max[axis] = p[axis];
        }
    }
    SetBox(bound, min, max);

    // The sphere is measured from the box centre: it is not the smallest
    // sphere, but it needs one more pass only.
    float maxDistSq = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float* const p = point(i);
        const float offset[3] = {p[0] - bound->m_center[0], p[1] - bound->m_center[1],
                                 p[2] - bound->m_center[2]};
        maxDistSq = Max(maxDistSq, Dot3(offset, offset));
    }
    bound->m_sphereRadius = TableSqrt(maxDistSq);
    AssertInvariant(*bound);
}

void GrBoundFromSpheres(GrBound* bound, uint32_t count, const float spheres[][4]) {
    ASSERT(count);
    float min[3], max[3];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        min[axis] = spheres[0][axis] - spheres[0][3];
        max[axis] = spheres[0][axis] + spheres[0][3];
    }
    for (uint32_t i = 1; i < count; ++i) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            min[axis] = Min(min[axis], spheres[i][axis] - spheres[i][3]);
            max[axis] = Max(max[axis], spheres[i][axis] + spheres[i][3]);
        }
    }
    SetBox(bound, min, max);
    bound->m_sphereRadius = ExtentLength(*bound);
    // Spheres far from the origin (or not numbers) can leave the rounded
    // radius short of every extent: such a bound is useless, not fatal.
    const float reach = bound->m_sphereRadius + GR_BOUND_TOLERANCE;
    if (!(reach >= bound->m_boxExtent[0] || reach >= bound->m_boxExtent[1] || reach >= bound->m_boxExtent[2]))
        GrBoundClear(bound);
}

float GrBoundPlaneDistance(const GrBound& bound, const float plane[4]) {
    return PointPlaneDistance(bound.m_center, plane);
}

bool GrBoundOverlapsBox(const GrBound& bound, const float min[3], const float max[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const float low = Max(min[axis], bound.m_center[axis] - bound.m_boxExtent[axis]);
        const float high = Min(max[axis], bound.m_center[axis] + bound.m_boxExtent[axis]);
        if (!(low < high))
            return false;
    }
    return true;
}

bool GrBoundInCone(const float sphere[4], const float apex[3], const float axis[3], float slope) {
    float offset[3] = {sphere[0] - apex[0], sphere[1] - apex[1], sphere[2] - apex[2]};
    float along = Dot3(offset, axis);
    if (along > 0.0f) {
        for (uint32_t i = 0; i < 3; ++i)
            offset[i] -= along * axis[i];
    } else {
        along = 0.0f;
    }
    return along * slope + sphere[3] >= TableSqrt(Dot3(offset, offset));
}

float GrSphereRayDistance(const float sphere[4], const float origin[3], const float direction[3]) {
    float offset[3] = {sphere[0] - origin[0], sphere[1] - origin[1], sphere[2] - origin[2]};
    float along = Dot3(offset, direction);
    if (along > 0.0f) {
        for (uint32_t i = 0; i < 3; ++i)
            offset[i] -= along * direction[i];
    } else {
        along = 0.0f;
    }
    const float perpSq = Dot3(offset, offset);
    const float radiusSq = sphere[3] * sphere[3];
    if (radiusSq < perpSq)
        return std::numeric_limits<float>::infinity();
    return Max(0.0f, along - TableSqrt(radiusSq - perpSq));
}

bool GrBoundTestFrustum(const GrBound& bound, const float planes[5][4], float farDistance,
                        uint32_t occluderPlaneCount, const float occluderPlanes[][4], float* depthKey) {
    *depthKey = 0.0f;
    const float radius = bound.m_sphereRadius;
    const float minBoxDist = Min(Min(bound.m_boxExtent[0], bound.m_boxExtent[1]), bound.m_boxExtent[2]);
    ASSERTMSG(minBoxDist <= radius, "minBoxDist <= m_sphereRadius");
    ASSERT(occluderPlaneCount % OCCLUDER_VOLUME_PLANES == 0);

    // The far plane first: it also bounds the near limit, farDistance inside it.
    uint32_t marks = 0;
    const float farDist = GrBoundPlaneDistance(bound, planes[FAR_PLANE]);
    if (farDist > radius || farDist < -farDistance - radius)
        return false;
    if (farDist > minBoxDist)
        marks |= 1u << FAR_PLANE;

    if (!TestSidePair(bound, planes, 0, 2, minBoxDist, &marks))
        return false;
    if (!TestSidePair(bound, planes, 1, 3, minBoxDist, &marks))
        return false;

    // A sphere that straddles a plane may still have its whole box outside.
    for (uint32_t plane = 0; plane < FRUSTUM_PLANES; ++plane) {
        if ((marks & (1u << plane)) && NearestCornerDistance(bound, planes[plane]) > 0.0f)
            return false;
    }

    if (IsOccluded(bound, occluderPlaneCount, occluderPlanes))
        return false;

    const float key = (farDistance + farDist - radius) * DEPTH_KEY_SCALE / farDistance + DEPTH_KEY_BIAS;
    *depthKey = std::isnan(key) ? DEPTH_KEY_BIAS : key;
    return true;
}

void GrBoundCalcBox(uint32_t modelCount, const HGrModel models[], const float point[2], float* radius,
                    float zRange[2]) {
    ASSERT(!modelCount || models);
    float outer = 0.0f;
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < modelCount; ++i) {
        CIGrModel* const model = IGrModelFromHandle(models[i]);
        // The submodels' world bounds follow the model's transforms.
        model->UpdateCombiner();
        for (const GrSubmodel& submodel : model->m_submodel) {
            const GrBound& bound = submodel.bound;
            const float r = bound.m_sphereRadius;
            if (r == 0.0f)
                continue;
            const float dx = bound.m_center[0] - point[0];
            const float dy = bound.m_center[1] - point[1];
            // The exact root: the table root may come out short, and the
            // cylinder must hold every sphere.
            outer = Max(outer, std::sqrt(dx * dx + dy * dy) + r);
            low = Min(low, bound.m_center[2] - r);
            high = Max(high, bound.m_center[2] + r);
        }
    }
    *radius = outer;
    zRange[0] = low;
    zRange[1] = high;
}
