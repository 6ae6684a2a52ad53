// The props' answers to the map's ray and altitude questions: picking and
// camera rays against the props' cylinders and drawn models, the pointer
// ray against their collision layers, and the height of a walkable layer.

#include "engine/map/props/propsint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grmodel.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// Shorter segments hit nothing: a pick that starts on a surface.
constexpr float MIN_SEGMENT = 0.1f;
// The model's altitude ray starts 12,000 units above the point; it looks
// as far again below it.
constexpr float ALTITUDE_REACH = 24000.0f;

const IProps::Prop* GetProp(const MapProps* props, uint32_t propIndex) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    return props->propArray[propIndex];
}

} // namespace

bool PropsIntersectCylinder(const MapProps* props, uint32_t propIndex, const Coord3f& start,
                            const Coord3f& direction, float* dist) {
    const IProps::Prop* const prop = GetProp(props, propIndex);
    ASSERTMSG(dist, "dist");
    if (*dist < MIN_SEGMENT || !prop)
        return false;
    const IProps::ModelData* const data = prop->modelData;
    const MathCircle circle = {prop->position.x, prop->position.y, prop->scale * data->radius};
    // World up is -z: the top has the smaller z.
    const float zTop = prop->position.z - prop->scale * data->height;
    const float zBottom = prop->position.z - prop->scale * data->bottom;
    const Coord3f delta = {direction.x * *dist, direction.y * *dist, direction.z * *dist};
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (delta.x == 0.0f && delta.y == 0.0f) {
        // A plumb segment, a camera looking straight down, has no 2D
        // projection to cross the circle: it is inside along its whole
        // length or not at all.
        const float dx = start.x - circle.x;
        const float dy = start.y - circle.y;
        if (dx * dx + dy * dy > circle.radius * circle.radius)
            return false;
        t2 = 1.0f;
    } else if (!MathSegmentHitsCircle2(circle, {start.x, start.y}, {delta.x, delta.y}, &t1, &t2)) {
        return false;
    }
    const float z1 = start.z + delta.z * t1;
    const float z2 = start.z + delta.z * t2;
    if ((z1 <= zTop && z2 <= zTop) || (z1 >= zBottom && z2 >= zBottom))
        return false;
    const float dx = delta.x * t1;
    const float dy = delta.y * t1;
    *dist = std::sqrt(dx * dx + dy * dy);
    return true;
}

bool PropsIntersectModels(const MapProps* props, uint32_t propIndex, const Coord3f& start,
                          const Coord3f& direction, float* dist) {
    const IProps::Prop* const prop = GetProp(props, propIndex);
    ASSERTMSG(dist, "dist");
    // The graphics models are those of the latest main pass only: an older
    // run of the shared array belongs to other props now.
    if (!prop || !prop->model || !prop->grCount || prop->frameStamp != props->frameCounter)
        return false;
    ASSERTMSG(prop->grIndex + prop->grCount <= props->grModels.Count(),
              "prop->grIndex + prop->grCount <= props->grModels.Count()");
    bool hit = false;
    for (uint32_t index = prop->grIndex; index < prop->grIndex + prop->grCount; ++index) {
        if (GrModelIntersectRay(props->grModels[index], &start.x, &direction.x, 0.0f, dist, 0))
            hit = true;
    }
    return hit;
}

bool PropsIntersectCollision(const MapProps* props, const Coord3f& start, const Coord3f& direction,
                             float* dist, uint32_t* propIndex, uint32_t* propLayer) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex, "propIndex");
    ASSERTMSG(propLayer, "propLayer");
    ASSERTMSG(dist, "dist");
    *propIndex = 0;
    *propLayer = 0;
    bool hit = false;
    for (const IProps::Prop* prop : props->mainList) {
        if (!prop->model)
            continue;
        // The model's limit is the distance still open, so each hit is
        // nearer than the last.
        uint32_t layer = 0;
        if (ModelCollisionIntersect(prop->model, &start.x, &direction.x, *dist, dist, &layer)) {
            *propIndex = prop->index;
            *propLayer = layer;
            hit = true;
        }
    }
    return hit;
}

bool PropsQueryAltitude(const MapProps* props, uint32_t propIndex, uint32_t layer, const Coord3f& point,
                        float radius, float* altitude) {
    ASSERTMSG(props, "props");
    ASSERTMSG(altitude, "altitude");
    // The model's layer query takes the length of its plumb ray where the
    // radius would go: a radius of a few units would end that ray long
    // before it reaches a layer 12,000 units below its start, so it looks
    // the whole reach and the radius widens nothing.
    (void)radius;
    *altitude = 0.0f;
    if (propIndex >= props->propArray.Count())
        return false;
    const IProps::Prop* const prop = props->propArray[propIndex];
    if (!prop || !prop->model)
        return false;
    return ModelCollisionQueryAltitude(prop->model, &point.x, layer + 1, ALTITUDE_REACH, altitude) != 0;
}
