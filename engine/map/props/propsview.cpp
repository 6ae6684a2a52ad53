// The props of a frame: each pass animates the props of its view list once
// per frame, at rates staggered so that props of one model do not move in
// step, and in the main pass a prop between the camera and its target fades
// out of the way.

#include "engine/map/props/propsint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grpartition.h"
#include "engine/map/mapvis.h"
#include "engine/model/model.h"
#include "engine/services/postproctarget.h"

#include <cmath>

namespace {

constexpr float RATES[7] = {1.00f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
constexpr uint32_t RATE_COUNT = 7;
constexpr float FADE_OUT_RATE = 2.0f;
constexpr float FADE_IN_RATE = 4.0f;
constexpr float LOWEST_OPACITY = 0.2f;
constexpr float HOLD_OUT = 1.5f;
constexpr float HOLD_IN = 0.5f;
constexpr float FADE_MIN_HEIGHT = 36.0f;
constexpr uint32_t POST_PROC_SCENE_TARGET = 3;
constexpr uint32_t BLIT_TEXTURE_REFLECTION = 5;
constexpr uint32_t MODEL_UPDATE_REFLECTION = 2;
constexpr uint32_t VIS_GROUND = 0;
constexpr uint32_t VIS_WATER = 1;
constexpr uint32_t CELL_GROUND_SEEN = 1;
constexpr uint32_t CELL_WATER_SEEN = 2;
// The partition has fewer cells a side than this.
constexpr float MAX_QUERY_RADIUS = 256.0f;

// The cells a query reaches around the eye: the props' own view distance,
// or the fog's when nearer.
uint32_t QueryRadius(const MapProps* props, float farDistance) {
    float distance = farDistance < props->viewDistance ? farDistance : props->viewDistance;
    if (!(distance > 0.0f))
        distance = 0.0f;
    const float cells = std::ceil(distance * props->partition.m_invCellSize);
    return cells < MAX_QUERY_RADIUS ? (uint32_t)cells : (uint32_t)MAX_QUERY_RADIUS;
}

// Lists a prop of a seen cell once per list by its stamps. Global props
// sit in the partition too once they have their model; they join both
// lists apart, so the walk leaves them out.
void ListCellProps(MapProps* props, const PartitionVisCell& seen) {
    const uint32_t stamp = props->queryStamp;
    const PartitionCell& cell = *seen.cell;
    for (const IPartition::Tag* tag = cell.m_tags.Head(); tag; tag = cell.m_tags.Next(tag)) {
        IProps::Prop* const prop = static_cast<IProps::Prop*>(tag->item);
        if (prop->flags & PROP_FLAG_GLOBAL)
            continue;
        if ((seen.flags & CELL_GROUND_SEEN) && prop->mainStamp != stamp) {
            prop->mainStamp = stamp;
            props->mainList.Add(prop);
        }
        if ((seen.flags & CELL_WATER_SEEN) && prop->reflectionStamp != stamp) {
            prop->reflectionStamp = stamp;
            props->reflectionList.Add(prop);
        }
    }
}

IPropsModelUpdateProc s_modelUpdate = ModelUpdate;
IPropsModelOpacityProc s_modelSetOpacity = ModelSetOpacity;

// Whether the prop hides the camera's target: tall enough to matter, across
// the line of sight, and one of its drawn models on it.
bool HidesTarget(MapProps* props, const IProps::Prop& prop) {
    if (props->updatesDisabled)
        return false;
    const IProps::ModelData* const data = prop.modelData;
    if ((data->flags & IProps::MODEL_DATA_NO_FADE) || !(data->height > FADE_MIN_HEIGHT))
        return false;
    const Coord3f& d = props->viewDirection;
    const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
        // An eye on its target (map data can set both) has no direction:
        // nothing is in the way.
        if (!props->badViewLogged) {
            const Coord3f& e = props->viewEye;
            LogPrint(2, u"Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", d.x, d.y, d.z, e.x, e.y, e.z,
                     props->viewLength);
            props->badViewLogged = 1;
        }
        return false;
    }
    float t1 = 0.0f;
    float t2 = 0.0f;
    const MathCircle circle = {prop.position.x, prop.position.y, data->radius};
    if (!MathSegmentHitsCircle2(circle, {props->viewEye.x, props->viewEye.y},
                                {props->viewVector.x, props->viewVector.y}, &t1, &t2))
        return false;
    for (uint32_t index = prop.grIndex; index < prop.grIndex + prop.grCount; ++index) {
        float dist = props->viewLength;
        if (GrModelIntersectRay(props->grModels[index], &props->viewEye.x, &d.x, 0.0f, &dist, 0))
            return true;
    }
    return false;
}

float StepFor(const IProps::Prop& prop, uint32_t frameId, float step) {
    return prop.lastFrame == frameId ? 0.0f : step;
}

void AnimateReflection(MapProps* props, float elapsed, uint32_t frameId, TArray<HGrModel>* models) {
    for (IProps::Prop* prop : props->reflectionList) {
        if (!prop->model)
            IPropsCreateModel(props, prop);
        s_modelUpdate(prop->model, StepFor(*prop, frameId, elapsed), models, MODEL_UPDATE_REFLECTION);
        prop->lastFrame = frameId;
    }
}

void AnimateMain(MapProps* props, float elapsed, uint32_t frameId, TArray<HGrModel>* models,
                 TArray<HGrModel>* extra) {
    ++props->frameCounter;
    props->grModels.Clear();
    uint32_t rate = frameId % RATE_COUNT;
    for (IProps::Prop* prop : props->mainList) {
        if (!prop->model)
            IPropsCreateModel(props, prop);
        prop->grIndex = props->grModels.Count();
        s_modelUpdate(prop->model, StepFor(*prop, frameId, elapsed * RATES[rate]), &props->grModels, 0);
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrame = frameId;
        prop->frameStamp = props->frameCounter;
        rate = (rate + 1) % RATE_COUNT;
        IPropsUpdateOpacity(props, elapsed, prop);
        if (!prop->grCount)
            continue;
        const HGrModel* const run = props->grModels.Data() + prop->grIndex;
        models->AddRange(run, prop->grCount);
        if (extra && (prop->flags & PROP_FLAG_REFLECTION))
            extra->AddRange(run, prop->grCount);
    }
}

} // namespace

void IPropsSetView(MapProps* props, const Coord3f& eye, const Coord3f& target) {
    props->viewEye = eye;
    props->viewVector = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const Coord3f& v = props->viewVector;
    props->viewLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float length = props->viewLength;
    props->viewDirection = {v.x / length, v.y / length, v.z / length};
}

void IPropsSetModelProcs(IPropsModelUpdateProc update, IPropsModelOpacityProc setOpacity) {
    s_modelUpdate = update ? update : ModelUpdate;
    s_modelSetOpacity = setOpacity ? setOpacity : ModelSetOpacity;
}

void IPropsUpdateView(MapProps* props, const Coord3f& eye, const Coord3f& target, float farDistance,
                      const uint32_t* groundMask, const uint32_t* waterMask) {
    ASSERTMSG(props, "props");
    IPropsSetView(props, eye, target);
    props->queryRadius = QueryRadius(props, farDistance);
    props->mainList.Clear();
    props->reflectionList.Clear();
    TArray<PartitionVisCell>& cells = props->seenCells;
    PartitionQuery(&props->partition, {eye.x, eye.y}, props->queryRadius, groundMask, waterMask, &cells);
    // A prop's stamps start as the value the counter never takes.
    if (++props->queryStamp == PARTITION_ENTRY_NONE)
        props->queryStamp = 0;
    for (const PartitionVisCell& seen : cells)
        ListCellProps(props, seen);
    for (IProps::Prop* prop : props->globalProps) {
        props->mainList.Add(prop);
        props->reflectionList.Add(prop);
    }
}

void PropsUpdateView(MapProps* props, const Coord3f& eye, const Coord3f& target, float farDistance) {
    ASSERTMSG(props, "props");
    IPropsUpdateView(props, eye, target, farDistance, MapGetVisTiles(VIS_GROUND, props->visLevel, nullptr),
                     MapGetVisTiles(VIS_WATER, props->visLevel, nullptr));
}

void IPropsUpdateOpacity(MapProps* props, float elapsedSeconds, IProps::Prop* prop) {
    const bool hit = HidesTarget(props, *prop);
    const float before = prop->opacity;
    float& o = prop->opacity;
    float& h = prop->hold;
    if (hit && h == 0.0f) {
        o -= FADE_OUT_RATE * elapsedSeconds;
        if (o <= LOWEST_OPACITY)
            o = LOWEST_OPACITY;
    } else if (hit) {
        h = h - elapsedSeconds > 0.0f ? h - elapsedSeconds : 0.0f;
    } else if (h < HOLD_IN) {
        h = h + elapsedSeconds < HOLD_IN ? h + elapsedSeconds : HOLD_IN;
    } else {
        o += FADE_IN_RATE * elapsedSeconds;
        if (o >= 1.0f) {
            o = 1.0f;
            h = HOLD_OUT;
        }
    }
    if (o != before)
        s_modelSetOpacity(prop->model, (uint32_t)std::lround(o * 255.0f));
}

void PropsRender(MapProps* props, bool reflectionPass, float elapsedSeconds, uint32_t frameId,
                 TArray<HGrModel>* models, TArray<HGrModel>* extra) {
    ASSERTMSG(props, "props");
    ASSERTMSG(models, "models");
    // The scene copy the reflecting props show; the post-processing may
    // make it anew, and then every reflecting model takes the new one.
    const HGrTexture target = PostProcGetTarget(POST_PROC_SCENE_TARGET);
    if (HandleGet((HHandle)target, 0) != HandleGet((HHandle)props->reflectionTexture, 0)) {
        HandleCloseSafe((HHandle)props->reflectionTexture);
        props->reflectionTexture = target ? (HGrTexture)HandleDuplicate((HHandle)target) : nullptr;
        for (const IProps::Prop* prop : props->propArray) {
            if (prop && prop->model && (prop->flags & PROP_FLAG_REFLECTION))
                ModelSetTexture(prop->model, BLIT_TEXTURE_REFLECTION, target);
        }
    }
    if (reflectionPass)
        AnimateReflection(props, elapsedSeconds, frameId, models);
    else
        AnimateMain(props, elapsedSeconds, frameId, models, extra);
}
