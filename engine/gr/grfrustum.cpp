// Frustum objects and the manager that builds, hands out and recycles them.
//
// The manager holds one reference to the frustum of the current projection
// and view; models hold theirs. An object whose last holder lets go gives its
// id back (the devices that used it are told) and waits on the spare list for
// the next camera, so ids are never reused while a model can still hand one
// to the driver, and a camera change allocates nothing once warm.

#include "engine/gr/grfrustum.h"

#include "engine/gr/grint.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grtransform.h"

#include "base/rtl/core/list.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

constexpr uint32_t FRUSTUM_PLANES = 5;
constexpr uint32_t FRUSTUM_POINTS = 5;
constexpr uint32_t OCCLUDER_VOLUME_PLANES = 5;
constexpr uint32_t OCCLUDER_GROWTH = 16;
// The near clip plane lies at W = 1/1024 of the far plane's.
constexpr float NEAR_W = 1.0f / 1024.0f;

struct OccluderPlane {
    float v[4];
};

} // namespace

// Registered (type DDI_ID_FRUSTUM) while current or held; without an id
// (type DDI_IDS) while it waits on the spare list. There is no near plane:
// the near limit is the far plane moved m_depth inwards.
struct GrFrustum : CIGrIdObject {
    GrFrustum() = default;

    void Register() { CIGrIdObject::Register(DDI_ID_FRUSTUM); }
    void Unregister() { CIGrIdObject::Unregister(); }

    float m_depth = 0.0f;
    GrMatrix m_view = {};
    GrMatrix m_projection = {};
    float m_plane[FRUSTUM_PLANES][4] = {};
    float m_point[FRUSTUM_POINTS][3] = {};
    TArray<OccluderPlane> m_occluderPlane{OCCLUDER_GROWTH};
    TLink m_link;
};

namespace {

// ---------------------------------------------------------------------------
// Geometry

void Sub3(float out[3], const float a[3], const float b[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Negate4(float plane[4]) {
    for (uint32_t i = 0; i < 4; ++i)
        plane[i] = -plane[i];
}

// A clip-space point (X, Y, W) through the inverse projection (an affine map)
// into eye space, then back through the view into world space.
void ClipToWorld(float out[3], const GrMatrix& inverseProjection, const GrMatrix& view, float x, float y,
                 float w) {
    const float(*const m)[4] = inverseProjection.m;
    const float eye[3] = {
        m[0][0] * x + m[0][1] * y + m[0][2] * w + m[0][3],
        m[1][0] * x + m[1][1] * y + m[1][2] * w + m[1][3],
        m[2][0] * x + m[2][1] * y + m[2][2] * w + m[2][3],
    };
    GrMatrixUntransformPoint(view, out, eye[0], eye[1], eye[2]);
}

// Far corners in the order of the frustum's points 1 to 4.
constexpr float CORNER_CLIP[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};

void BuildPerspectivePlanes(GrFrustum* frustum) {
    // Each side plane runs through the eye and one far edge; the far plane
    // through three far corners.
    static constexpr uint32_t s_corners[FRUSTUM_PLANES][3] = {
        {1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
    const float(*const p)[3] = frustum->m_point;
    for (uint32_t k = 0; k < FRUSTUM_PLANES; ++k) {
        const uint32_t* const c = s_corners[k];
        GrPlaneFromPoints(frustum->m_plane[k], p[c[0]], p[c[1]], p[c[2]]);
    }
}

void BuildOrthographicPlanes(GrFrustum* frustum, const GrMatrix& inverseProjection) {
    // The sides are parallel: each runs through a far edge and a near corner.
    float nearCorner[4][3];
    for (uint32_t i = 0; i < 4; ++i)
        ClipToWorld(nearCorner[i], inverseProjection, frustum->m_view, CORNER_CLIP[i][0], CORNER_CLIP[i][1],
                    0);
    static constexpr uint32_t s_corners[4][3] = {{1, 4, 3}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};
    const float(*const p)[3] = frustum->m_point;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t* const c = s_corners[k];
        GrPlaneFromPoints(frustum->m_plane[k], p[c[0]], p[c[1]], nearCorner[c[2]]);
    }
    GrPlaneFromPoints(frustum->m_plane[4], p[3], p[4], p[1]);
}

// The planes come from the corners in a fixed winding, which a mirrored view
// or projection turns round: its planes would face into the volume and cull
// everything. Each plane is turned so that a point inside lies on its inner
// side; an unmirrored camera's planes already face out and stay as built.
void OrientPlanes(GrFrustum* frustum) {
    const float(*const p)[3] = frustum->m_point;
    // Halfway from point 0 to the centre of the far rectangle.
    float inside[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
        inside[axis] = (p[0][axis] + (p[1][axis] + p[2][axis] + p[3][axis] + p[4][axis]) * 0.25f) * 0.5f;
    for (float* const plane : frustum->m_plane) {
        if (Dot3(plane, inside) + plane[3] > 0.0f)
            Negate4(plane);
    }
}

// From the centre of the near rectangle to the centre of the far one.
float MeasureDepth(const GrFrustum& frustum, const GrMatrix& inverseProjection) {
    float nearCenter[3];
    ClipToWorld(nearCenter, inverseProjection, frustum.m_view, 0, 0, NEAR_W);
    const float(*const p)[3] = frustum.m_point;
    float offset[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
        offset[axis] = (p[1][axis] + p[2][axis] + p[3][axis] + p[4][axis]) * 0.25f - nearCenter[axis];
    float depth = Dot3(offset, offset);
    if (!(depth > 0.0f))
        return 0.0f;
    MathSqrt(&depth);
    return depth;
}

void BuildSnapshot(GrFrustum* frustum) {
    frustum->m_view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    frustum->m_projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const GrMatrix& inverseProjection = IGrTransformGetInverseProjection();

    ClipToWorld(frustum->m_point[0], inverseProjection, frustum->m_view, 0, 0, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        ClipToWorld(frustum->m_point[i + 1], inverseProjection, frustum->m_view, CORNER_CLIP[i][0],
                    CORNER_CLIP[i][1], 1);
    }
    if (frustum->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)
        BuildOrthographicPlanes(frustum, inverseProjection);
    else
        BuildPerspectivePlanes(frustum);
    OrientPlanes(frustum);
    frustum->m_depth = MeasureDepth(*frustum, inverseProjection);
}

// ---------------------------------------------------------------------------
// The manager

class CIGrFrustumManager {
public:
    GrFrustum* GetCurrent() {
        if (!m_current)
            BuildCurrent();
        return m_current;
    }

    void DropCurrent() {
        if (!m_current)
            return;
        Release(m_current);
        m_current = nullptr;
    }

    void Release(GrFrustum* frustum) {
        if (frustum->GetRefCount() != 1) {
            IGrIdObjectRelease(frustum);
            return;
        }
        // The last holder: give the id back, keep the object and its storage
        // for the next one, unless the last device has gone (a model that
        // outlived it), which nothing would free.
        frustum->Unregister();
        if (!IGrDeviceGetCount()) {
            IGrIdObjectRelease(frustum);
            return;
        }
        frustum->m_occluderPlane.SetCount(0);
        SpareList(frustum).Link(frustum, LIST_LINK_BEFORE);
    }

    void ReleaseAll() {
        DropCurrent();
        while (GrFrustum* const curr = m_spareList.Head()) {
            ASSERT(curr->GetId() == DDI_INVALID_ID);
            ASSERT(curr->GetType() == DDI_IDS);
            ASSERT(curr->GetRefCount() == 1);
            IGrIdObjectRelease(curr);
            ASSERT(curr != m_spareList.Head());
        }
    }

private:
    void BuildCurrent() {
        ASSERT(IGrDeviceGetCount());
        m_current = m_spareList.Head();
        if (m_current) {
            m_spareList.Unlink(m_current);
        } else {
            m_current = new GrFrustum;
            m_current->IncRef();
        }
        ASSERT(m_current->GetRefCount() == 1);
        m_current->Register();
        BuildSnapshot(m_current);
    }

    // The link sits behind the id-object base (no offsetof for such a class):
    // its offset is read from the first object listed.
    TList<GrFrustum>& SpareList(GrFrustum* frustum) {
        if (m_spareList.LinkOffset() == LINK_OFFSET_UNINIT)
            m_spareList.SetLinkOffset((uintptr_t)&frustum->m_link - (uintptr_t)frustum);
        return m_spareList;
    }

    GrFrustum* m_current = nullptr;
    TList<GrFrustum> m_spareList;
};

CIGrFrustumManager s_manager;

} // namespace

// ---------------------------------------------------------------------------
// Frustums

GrFrustum* GrTransformGetFrustum() {
    return s_manager.GetCurrent();
}

void GrFrustumAddRef(GrFrustum* frustum) {
    frustum->IncRef();
}

void GrFrustumRelease(GrFrustum* frustum) {
    s_manager.Release(frustum);
}

void GrFrustumAddItem(uint32_t count, const float quads[][4][3]) {
    GrFrustum* const frustum = s_manager.GetCurrent();
    frustum->m_occluderPlane.SetCount(OCCLUDER_VOLUME_PLANES * count);
    float eye[3];
    GrMatrixUntransformPoint(frustum->m_view, eye, 0, 0, 0);

    for (uint32_t i = 0; i < count; ++i) {
        const float(*const q)[3] = quads[i];
        OccluderPlane* const volume = &frustum->m_occluderPlane[OCCLUDER_VOLUME_PLANES * i];
        // The quad's plane faces the eye whatever the winding; the edge planes
        // run through the eye and face out of the shadow volume.
        float* const quadPlane = GrPlaneFromPoints(volume[0].v, q[0], q[1], q[2]);
        float toEye[3];
        Sub3(toEye, eye, q[0]);
        const bool flipped = Dot3(quadPlane, toEye) < 0.0f;
        if (flipped)
            Negate4(quadPlane);
        for (uint32_t k = 0; k < 4; ++k) {
            float* const edgePlane = GrPlaneFromPoints(volume[1 + k].v, eye, q[k], q[(k + 1) % 4]);
            if (flipped)
                Negate4(edgePlane);
        }
    }
}

void GrFrustumGetPlanes(const GrFrustum* frustum, const float (**planes)[4], const float (**points)[3]) {
    *planes = frustum->m_plane;
    *points = frustum->m_point;
}

void GrFrustumGetOutline(const GrFrustum* frustum, float points[5][3], float planes[5][4]) {
    memcpy(points, frustum->m_point, sizeof(frustum->m_point));
    memcpy(planes, frustum->m_plane, sizeof(frustum->m_plane));
}

float* GrPlaneFromPoints(float out[4], const float p0[3], const float p1[3], const float p2[3]) {
    float u[3], v[3];
    Sub3(u, p2, p1);
    Sub3(v, p0, p1);
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    float scale = Dot3(n, n);
    MathReciprocalSqrt(&scale);
    out[0] = n[0] * scale;
    out[1] = n[1] * scale;
    out[2] = n[2] * scale;
    out[3] = -Dot3(out, p0);
    return out;
}

// ---------------------------------------------------------------------------
// Layer internals

void IGrFrustumGetCullData(const GrFrustum* frustum, uint32_t* id, const float (**planes)[4], float* depth,
                           uint32_t* occluderPlaneCount, const float (**occluderPlanes)[4]) {
    *id = frustum->GetId();
    *planes = frustum->m_plane;
    *depth = frustum->m_depth;
    *occluderPlaneCount = frustum->m_occluderPlane.Count();
    *occluderPlanes = reinterpret_cast<const float(*)[4]>(frustum->m_occluderPlane.Data());
}

void IGrFrustumDropCurrent() {
    s_manager.DropCurrent();
}

void IGrTransformReleaseFrustums() {
    s_manager.ReleaseAll();
}

const GrMatrix& IGrFrustumGetView(uint32_t frustumId) {
    return static_cast<const GrFrustum*>(IGrIdGetObject(DDI_ID_FRUSTUM, frustumId))->m_view;
}

void IGrFrustumGetWorldW(uint32_t frustumId, float plane[4]) {
    const GrFrustum* const frustum = static_cast<GrFrustum*>(IGrIdGetObject(DDI_ID_FRUSTUM, frustumId));
    // Row 2 of the projection is W of an eye-space point; the view takes
    // world points to eye space.
    const float* const w = frustum->m_projection.m[2];
    const float(*const view)[4] = frustum->m_view.m;
    for (uint32_t j = 0; j < 4; ++j)
        plane[j] = w[0] * view[0][j] + w[1] * view[1][j] + w[2] * view[2][j];
    plane[3] += w[3];
}

void DdiFrustumGetMatrices(uint32_t frustumId, float view[4][4], float projection[4][4], float eye[3]) {
    const GrFrustum* const frustum = static_cast<GrFrustum*>(IGrIdGetObject(DDI_ID_FRUSTUM, frustumId));
    GrMatrixGetDriverMatrix(frustum->m_view, view);
    if (frustum->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)
        GrMatrixGetDriverMatrix(frustum->m_projection, projection);
    else
        GrMatrixGetDriverProjection(frustum->m_projection, projection);
    GrMatrixUntransformPoint(frustum->m_view, eye, 0, 0, 0);
}
