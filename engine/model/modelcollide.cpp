// Collision queries on a model's collision layers: a ray, the ground height
// under a point, and the triangles under a point as a geoset of their own.
//
// The layers are geosets of the shared geometry in model space; each query
// puts the instance's world transform on the world stack for the graphics
// layer's ray tests and takes it off again, leaving the graphics models
// alone. Layers are numbered from 1 for the callers.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtransform.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int COLLIDE_LOG_SEVERITY = 2;

// Ground queries start this far above the point and look straight down
// (the world's up is minus z).
constexpr float ALTITUDE_RAY_HEIGHT = 12000.0f;
constexpr float DOWN[3] = {0.0f, 0.0f, 1.0f};

// A geoset's indices are 16 bits wide.
constexpr uint32_t COLLISION_GEOSET_MAX_VERTICES = 65535;

// Holds the instance's world transform on the world stack for one query.
class CWorldScope {
public:
    explicit CWorldScope(const CModel* model) {
        GrMatrix m;
        IModelGetWorldMatrix(model, &m);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &m);
    }
    ~CWorldScope() { GrTransformPop(GR_TRANSFORM_WORLD, 1); }
    CWorldScope(const CWorldScope&) = delete;
    CWorldScope& operator=(const CWorldScope&) = delete;
};

// The vertex and index lists of the collision geoset, kept for the
// program's life.
TArray<Coord3f>& ICollisionVertices() {
    static TArray<Coord3f> s_vertices;
    return s_vertices;
}
TArray<uint16_t>& ICollisionIndices() {
    static TArray<uint16_t> s_indices;
    return s_indices;
}

// The square of a point's distance from the vertical line through (x, y).
float IDistanceSquared(const Coord3f& a, const float b[2]) {
    const float dx = a.x - b[0], dy = a.y - b[1];
    return dx * dx + dy * dy;
}

} // namespace

void IModelKeepNearestTriangles(TArray<Coord3f>* vertices, const float ray[2], uint32_t maxVertices) {
    const uint32_t triangles = vertices->Count() / 3;
    const uint32_t keep = maxVertices / 3;
    if (triangles <= keep) {
        vertices->Shrink(3 * triangles);
        return;
    }
    TArray<float> nearest;
    nearest.SetCount(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        float best = IDistanceSquared((*vertices)[3 * t], ray);
        for (uint32_t k = 1; k < 3; ++k)
            best = std::min(best, IDistanceSquared((*vertices)[3 * t + k], ray));
        nearest[t] = best;
    }
    uint32_t out = 0;
    if (keep) {
        TArray<float> sorted;
        sorted.Assign(nearest.Data(), nearest.Count());
        std::nth_element(sorted.begin(), sorted.begin() + (keep - 1), sorted.end());
        const float limit = sorted[keep - 1];
        // Triangles as near as the limit are taken first come until the list
        // is full.
        uint32_t ties = keep;
        for (const float d : nearest)
            ties -= d < limit ? 1 : 0;
        for (uint32_t t = 0; t < triangles; ++t) {
            bool take = nearest[t] < limit;
            if (!take && nearest[t] == limit && ties) {
                take = true;
                --ties;
            }
            if (!take)
                continue;
            for (uint32_t k = 0; k < 3; ++k)
                (*vertices)[3 * out + k] = (*vertices)[3 * t + k];
            ++out;
        }
    }
    vertices->Shrink(3 * out);
}

int ModelCollisionIntersect(HModel model, const float origin[3], const float direction[3], float maxDist,
                            float* dist, uint32_t* layer) {
    const CModel* instance = IModelGet(model);
    ASSERTMSG(dist, "dist");
    ASSERTMSG(layer, "layer");
    const CModelGeometry& geom = instance->m_geom->m_geom;
    const CWorldScope world(instance);
    for (uint32_t i = 0; i < geom.m_collisionCount; ++i) {
        float hit = maxDist;
        if (GrGeosetIntersectRay(geom.m_collisionLayers[i], origin, direction, 0.0f, &hit)) {
            *dist = hit;
            *layer = i + 1;
            return 1;
        }
    }
    *layer = 0;
    return 0;
}

int ModelCollisionQueryAltitude(HModel model, const float point[3], uint32_t layer, float maxDist,
                                float* height) {
    const CModel* instance = IModelGet(model);
    ASSERTMSG(layer, "layer");
    ASSERTMSG(height, "height");
    const CModelGeometry& geom = instance->m_geom->m_geom;
    if (layer > geom.m_collisionCount)
        return 0;
    const CWorldScope world(instance);
    const float origin[3] = {point[0], point[1], point[2] - ALTITUDE_RAY_HEIGHT};
    float hit = maxDist;
    if (!GrGeosetIntersectRayBack(geom.m_collisionLayers[layer - 1], origin, DOWN, 0.0f, &hit))
        return 0;
    *height = origin[2] + hit;
    return 1;
}

void ModelBuildCollisionGeoset(HModel model, const float point[3], uint32_t layer, float maxDist,
                               HGrGeoset* geoset, uint32_t* checksum, uint32_t* changed) {
    const CModel* instance = IModelGet(model);
    ASSERTMSG(layer, "layer");
    ASSERTMSG(geoset, "geoset");
    ASSERTMSG(checksum, "checksum");
    ASSERTMSG(changed, "geosetChanged");
    const CModelGeometry& geom = instance->m_geom->m_geom;
    const CWorldScope world(instance);
    ASSERTMSG(layer - 1 < geom.m_collisionCount, "layer < m_collisionCount");

    TArray<Coord3f>& vertices = ICollisionVertices();
    TArray<uint16_t>& indices = ICollisionIndices();
    vertices.Clear();
    indices.Clear();
    const float origin[3] = {point[0], point[1], point[2] - ALTITUDE_RAY_HEIGHT};
    GrGeosetNearestPoint(geom.m_collisionLayers[layer - 1], origin, DOWN, maxDist, &vertices);
    if (!vertices.Count()) {
        *checksum = 0;
        HandleCloseSafe((HHandle)*geoset);
        *geoset = nullptr;
        *changed = 1;
        return;
    }
    GrTransformPoints(GR_TRANSFORM_WORLD, false, vertices.Count(), (float(*)[3])vertices.Data());
    if (vertices.Count() > COLLISION_GEOSET_MAX_VERTICES) {
        const float ray[2] = {point[0], point[1]};
        LogPrintA(COLLIDE_LOG_SEVERITY,
                  "Model: collision layer %u has %u vertices under the point, nearest %u kept", layer,
                  vertices.Count(), COLLISION_GEOSET_MAX_VERTICES / 3 * 3);
        IModelKeepNearestTriangles(&vertices, ray, COLLISION_GEOSET_MAX_VERTICES);
    }
    uint32_t sum = vertices.Count();
    for (const Coord3f& v : vertices)
        sum = (sum << 4) ^ std::bit_cast<uint32_t>(v.z) ^ std::bit_cast<uint32_t>(v.x) ^
              std::bit_cast<uint32_t>(v.y);
    if (sum == *checksum) {
        *changed = 0;
        return;
    }
    for (uint32_t i = 0; i < vertices.Count(); ++i)
        indices.Add((uint16_t)i);
    HandleCloseSafe((HHandle)*geoset);
    *geoset = GrGeosetCreate(vertices.Count(), GR_FVF_POSITION, vertices.Data(), indices.Count(),
                             indices.Data(), 0);
    *checksum = sum;
    *changed = 1;
}
