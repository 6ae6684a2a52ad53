// The map's per-frame update and render, and the cinematic mode.
//
// The order of the steps is the contract with the components: the sounds
// follow the listener of the frame before the environment moves, the
// environment's light reaches the terrain and the shore before they update,
// and the camera is stored last, so that the overlays see a changed camera
// once. Components not yet part of the container keep their place in the
// order as steps that do nothing.

#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapapiint.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/environment/env.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sound/mapsnd.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/water/water.h"
#include "engine/map/zones/zones.h"

#include "base/os/core/err.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/model/model.h"
#include "engine/services/postproc.h"
#include "engine/sound/snd.h"

#include <cmath>
#include <limits>

namespace {

Coord3f Sub(const Coord3f& a, const Coord3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Length(const Coord3f& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

bool Same(const Coord3f& a, const Coord3f& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The terrain's light until the environment sets its own: white, with the
// terrain's default factors and a sun 40 degrees up in the east.
constexpr uint32_t DEFAULT_DIFFUSE_COLOR = 0xFFFFFFFF;
constexpr float DEFAULT_DIFFUSE_SCALE = 0.7f;
constexpr uint32_t DEFAULT_AMBIENT_COLOR = 0xFFFFFFFF;
constexpr float DEFAULT_AMBIENT_SCALE = 0.55f;
constexpr float s_defaultSun[3] = {0.7660444f, 0.0f, 0.6427876f};

// The water's settings and the reflection pass's choice of models until the
// environment blends its own: agents, props and zones, and terrain.
constexpr uint32_t DEFAULT_WATER_FLAGS = 0x7;
constexpr uint8_t s_defaultSunColor[3] = {255, 255, 255};

enum : uint32_t {
    WATER_FLAG_AGENTS = 0x1,
    WATER_FLAG_PROPS = 0x2,
    WATER_FLAG_TERRAIN = 0x4,
};

bool Step(const char step[], const Coord3f& a) {
    return IMapStep(step, &a.x, 3);
}

// Eye on target leaves no direction: the previous one stands.
Coord3f ViewDirection(const MapData& map, const Coord3f& eye, const Coord3f& target) {
    const Coord3f delta = Sub(target, eye);
    const float distance = Length(delta);
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return map.viewDir;
    return {delta.x / distance, delta.y / distance, delta.z / distance};
}

// Outside cinematics the listener stays near the target, so a camera pulled
// far back still hears what the player's character hears.
Coord3f ListenerPosition(const MapData& map, const Coord3f& eye, const Coord3f& target) {
    if (map.cinematic)
        return eye;
    const Coord3f delta = Sub(eye, target);
    const float distance = Length(delta);
    if (!(distance > MAP_LISTENER_RANGE))
        return eye;
    const float scale = MAP_LISTENER_RANGE / distance;
    return {target.x + delta.x * scale, target.y + delta.y * scale, target.z + delta.z * scale};
}

void AttachFrustum(TArray<HGrModel>* models, uint32_t first) {
    if (!models || models->Count() <= first)
        return;
    if (IMapStep("GrModelsAttachFrustum"))
        GrModelsAttachFrustum(models->Count() - first, models->Data() + first);
}

// The ground cover's sway speed until the environment gives its wind.
constexpr float kCalmWind = 1.0f;

constexpr uint32_t OCCLUDER_POINT_GROWTH = 21;
constexpr uint32_t QUAD_CORNERS = 4;

// The occluders near the camera hide what lies behind them from the frame's
// frustum. The frustum takes quads: when the occluders in range are not all
// of four corners it is given none, since points of other shapes cannot be
// told apart in the list.
void AddOccluders(MapData* map) {
    TArray<Coord3f> points(OCCLUDER_POINT_GROWTH);
    uint32_t count = 0;
    if (Step("OccludersQuery", map->cameraEye) && map->occluders)
        OccludersQuery(map->occluders, map->cameraEye, &points, &count);
    const uint32_t quads = points.Count() == count * QUAD_CORNERS ? count : 0;
    TArray<float> corners(OCCLUDER_POINT_GROWTH * 3);
    for (uint32_t index = 0; index < quads * QUAD_CORNERS; ++index) {
        corners.Add(points[index].x);
        corners.Add(points[index].y);
        corners.Add(points[index].z);
    }
    if (IMapStep("GrFrustumAddItem", corners.Data(), corners.Count()))
        GrFrustumAddItem(quads, reinterpret_cast<const float(*)[QUAD_CORNERS][3]>(corners.Data()));
}

// The environment places its domes, clouds and shows around the eye: they
// are seen from the origin, turned as the camera is. A look-at multiplies
// the current view, so the sky's camera starts from none.
void PushSkyView(const Coord3f& eye, const Coord3f& target, const float up[3]) {
    const Coord3f forward = Sub(target, eye);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float along[3] = {forward.x, forward.y, forward.z};
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, origin, along, up);
}

void RenderSky(MapData* map, TArray<HGrModel>* models) {
    const float up[3] = {map->cameraUp.x, map->cameraUp.y, map->cameraUp.z};
    const uint32_t first = models->Count();
    // The water lies around the eye in the sky's camera; its stages are
    // aimed from the frame's own view.
    const bool water = (map->renderFlags & MAP_RENDER_OUTDOORS) && IMapStep("WaterRender") && map->water;
    if (water)
        WaterSetCamera(map->water, map->cameraEye);
    if (IMapStep("GrTransformPush"))
        PushSkyView(map->cameraEye, map->cameraTarget, up);
    if (IMapStep("EnvRender") && map->environment)
        EnvRender(map->environment, map->cameraEye, models);
    if (water)
        WaterAddModel(map->water, models);
    AttachFrustum(models, first);
    const float skyZone = 2.0f;
    const float mainZone = 0.0f;
    if (IMapStep("EnvSetLightZone", &skyZone, 1) && map->environment)
        EnvSetLightZone(map->environment, 2);
    if (models->Count() > first && IMapStep("GrModelsAttachCurrentLights"))
        GrModelsAttachCurrentLights(models->Count() - first, models->Data() + first);
    if (IMapStep("EnvSetLightZone", &mainZone, 1) && map->environment)
        EnvSetLightZone(map->environment, 0);
    if (IMapStep("GrTransformPop"))
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

float WindFactor(const MapData& map) {
    return map.environment ? EnvGetWindFactor(map.environment) : kCalmWind;
}

// The world seen from the camera mirrored in the surface, drawn into the
// water's target.
void RenderReflection(MapData* map, float timeSeconds, uint32_t extraCount, const HGrModel extra[]) {
    const uint32_t flags = DEFAULT_WATER_FLAGS;
    const float h = WaterGetHeight(map->water);
    const Coord3f eye = {map->cameraEye.x, map->cameraEye.y, 2.0f * h - map->cameraEye.z};
    const Coord3f target = {map->cameraTarget.x, map->cameraTarget.y, 2.0f * h - map->cameraTarget.z};
    const float eyePoint[3] = {eye.x, eye.y, eye.z};
    const float targetPoint[3] = {target.x, target.y, target.z};
    const float up[3] = {0.0f, 0.0f, -1.0f};
    const bool pushed = IMapStep("GrTransformPush");
    if (pushed) {
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eyePoint, targetPoint, up);
    }
    const Coord3f dir = ViewDirection(*map, eye, target);
    const float view[6] = {eye.x, eye.y, eye.z, dir.x, dir.y, dir.z};
    if (IMapStep("ModelSetView", view, 6))
        ModelSetView(eye, dir);

    ASSERTMSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    TArray<HGrModel>* const models = &map->renderModels;
    const int32_t level = MapGetPref(MAP_PREF_REFLECTIONS);
    if (level >= 2 && extraCount && ((flags & WATER_FLAG_AGENTS) || level == 3))
        for (uint32_t index = 0; index < extraCount; ++index)
            models->Add(extra[index]);
    if (level >= 2 && ((flags & WATER_FLAG_PROPS) || level == 3)) {
        if (IMapStep("PropsRender", &timeSeconds, 1) && map->props)
            PropsRender(map->props, true, timeSeconds, map->updateCount, models, nullptr);
        if (IMapStep("ZnRender", &timeSeconds, 1) && map->zones)
            ZnRender(map->zones, 1, timeSeconds, WindFactor(*map), map->updateCount, models);
    }
    if (((level >= 1 && (flags & WATER_FLAG_TERRAIN)) || level == 3) && IMapStep("TrnRender") && map->terrain)
        TrnRender(map->terrain, 1, models);
    AddOccluders(map);
    AttachFrustum(models, 0);
    // The mirrored sky, seen from the origin as the main pass sees its own.
    const uint32_t first = models->Count();
    const bool skyPushed = IMapStep("GrTransformPush");
    if (skyPushed)
        PushSkyView(eye, target, up);
    if (IMapStep("EnvRender") && map->environment)
        EnvRender(map->environment, eye, models);
    AttachFrustum(models, first);
    if (skyPushed)
        GrTransformPop(GR_TRANSFORM_VIEW, 1);

    const float count = (float)models->Count();
    if (IMapStep("WaterRenderReflection", &count, 1))
        WaterRenderReflection(map->water, models->Count(), models->Data());
    models->Clear();
    if (pushed)
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// The terrain and the shores are lit by the environment's light; a map
// without one keeps the built-in light.
void SetLighting(MapData* map) {
    float sunDir[3] = {s_defaultSun[0], s_defaultSun[1], s_defaultSun[2]};
    uint8_t sun[3] = {(uint8_t)(DEFAULT_DIFFUSE_COLOR >> 16), (uint8_t)(DEFAULT_DIFFUSE_COLOR >> 8),
                      (uint8_t)DEFAULT_DIFFUSE_COLOR};
    uint8_t ambient[3] = {(uint8_t)(DEFAULT_AMBIENT_COLOR >> 16), (uint8_t)(DEFAULT_AMBIENT_COLOR >> 8),
                          (uint8_t)DEFAULT_AMBIENT_COLOR};
    float sunScale = DEFAULT_DIFFUSE_SCALE, ambientScale = DEFAULT_AMBIENT_SCALE;
    uint32_t diffuse = DEFAULT_DIFFUSE_COLOR, back = DEFAULT_AMBIENT_COLOR;
    if (map->environment) {
        EnvLightColors light;
        EnvGetLight(map->environment, &light);
        EnvGetLightDirection(map->environment, sunDir);
        // The environment keeps blue, green, red: the terrain's word order.
        diffuse = 0xFF000000u | (uint32_t)light.lightColor[2] << 16 | (uint32_t)light.lightColor[1] << 8 |
                  light.lightColor[0];
        back = 0xFF000000u | (uint32_t)light.backColor[2] << 16 | (uint32_t)light.backColor[1] << 8 |
               light.backColor[0];
        sunScale = light.lightIntensity;
        ambientScale = light.backIntensity;
        for (uint32_t c = 0; c < 3; ++c) {
            sun[c] = light.lightColor[c];
            ambient[c] = light.backColor[c];
        }
    }
    if (IMapStep("TrnSetLighting") && map->terrain)
        TrnSetLighting(map->terrain, diffuse, sunScale, back, ambientScale, sunDir);
    if (IMapStep("ShoreSetLight") && map->shore)
        ShoreSetLight(map->shore, sunDir, sun, sunScale, ambient, ambientScale);
}

} // namespace

void MapUpdate(float elapsedSeconds, const Coord3f& eye, const Coord3f& target, const Coord3f& up,
               Coord3f* outDir) {
    ASSERT(outDir);
    MapData* const map = IMapGetRequired();

    ++map->updateCount;
    if (Step("MapSndUpdate", target) && map->sound)
        MapSndUpdate(map->sound, {target.x, target.y});

    const Coord3f viewDir = ViewDirection(*map, eye, target);
    map->viewDir = viewDir;
    *outDir = viewDir;

    // The environment drives the water; the flag it keeps tells the
    // reflection pass whether the water wants one.
    if (IMapStep("EnvUpdate", &elapsedSeconds, 1)) {
        if (map->environment) {
            EnvUpdate(map->environment, map->water, elapsedSeconds, target, viewDir);
            map->waterReflection = EnvGetWaterReflection(map->environment);
        } else if (map->water) {
            const WaterParams params = WaterDefaultParams();
            WaterUpdate(map->water, elapsedSeconds, target, s_defaultSun, s_defaultSunColor, params,
                        &map->waterReflection);
        }
    }
    if (IMapStep("ShoreUpdate", &elapsedSeconds, 1) && map->shore)
        ShoreUpdate(map->shore, elapsedSeconds, map->water ? WaterGetHeight(map->water) : 0.0f, eye);

    const float waterLevel = map->environment ? -EnvGetWaterLevel(map->environment) : 0.0f;
    bool recomputed = false;
    bool waterVisible = false;
    if (IMapStep("MapVisUpdate", &waterLevel, 1))
        MapVisUpdate(map, eye, waterLevel, &recomputed, &waterVisible);
    if (waterVisible)
        map->renderFlags |= MAP_RENDER_OUTDOORS;
    else
        map->renderFlags &= ~MAP_RENDER_OUTDOORS;

    if (!(map->updateState & MAP_UPDATE_CAMERA_IN_EFFECT) && IMapStep("MapVisResetMasks"))
        MapVisReset();
    if (!(map->updateState & MAP_UPDATE_DEVICE_RESET)) {
        if (IMapStep("GrDeviceReset"))
            GrDeviceReset(nullptr);
        map->updateState |= MAP_UPDATE_DEVICE_RESET;
    }

    SetLighting(map);
    const float full = (map->updateState & MAP_UPDATE_CAMERA_IN_EFFECT) && recomputed ? 0.0f : 1.0f;
    if (IMapStep("TrnUpdate", &full, 1) && map->terrain) {
        const float eyePoint[3] = {eye.x, eye.y, eye.z};
        const float targetPoint[3] = {target.x, target.y, target.z};
        TrnUpdate(map->terrain, eyePoint, targetPoint, full != 0.0f);
    }
    // Without an environment the props' own view distance bounds what they
    // list.
    const float fogDistance =
        map->environment ? EnvGetFogDistance(map->environment) : std::numeric_limits<float>::infinity();
    if (IMapStep("PropsUpdateView", &fogDistance, 1) && map->props)
        PropsUpdateView(map->props, eye, target, fogDistance);
    if (IMapStep("ZnUpdate") && map->zones)
        ZnUpdate(map->zones, eye, target);

    const Coord3f listener = ListenerPosition(*map, eye, target);
    if (Step("SndSetListener", listener))
        SndSetListener(listener, viewDir);
    if (IMapStep("SndUpdate"))
        SndUpdate();

    if (!Same(eye, map->cameraEye) || !Same(target, map->cameraTarget) || !Same(up, map->cameraUp)) {
        if (IMapStep("OverlaysSetDirty"))
            MapOverlaysSetDirty();
        map->cameraEye = eye;
        map->cameraTarget = target;
        map->cameraUp = up;
    }
    map->updateState |= MAP_UPDATE_CAMERA_IN_EFFECT;

    if (MapGetPref(MAP_PREF_VIS_DEBUG) == 1 && IMapStep("MapVisDebugUpdate"))
        MapVisDebugUpdate(map);
}

bool MapRender(float timeSeconds, TArray<HGrModel>* models, TArray<HGrModel>* extra, int* clear,
               uint32_t* clearColor) {
    ASSERTMSG(models, "models");
    ASSERTMSG(!clear || clearColor, "!clear || clearColor");
    MapData* const map = IMapGetRequired();

    if (IMapStep("PropsRender", &timeSeconds, 1) && map->props)
        PropsRender(map->props, false, timeSeconds, map->updateCount, models, extra);
    if (IMapStep("ZnRender", &timeSeconds, 1) && map->zones)
        ZnRender(map->zones, 0, timeSeconds, WindFactor(*map), map->updateCount, models);
    if ((map->renderFlags & MAP_RENDER_OVERLAYS) && IMapStep("OverlaysRender"))
        MapOverlaysRender(map, timeSeconds, models);
    if (IMapStep("TrnRender") && map->terrain)
        TrnRender(map->terrain, 0, models);
    if ((map->renderFlags & MAP_RENDER_OUTDOORS) && IMapStep("ShoreRender") && map->shore)
        ShoreRender(map->shore, models);
    const bool visDebug = MapGetPref(MAP_PREF_VIS_DEBUG) == 1;
    if (visDebug && IMapStep("MapVisDebugTexture"))
        MapVisDebugAddImage(models);
    if (IMapStep("PathAddDebugModel") && map->path)
        PathAddDebugModel(map->path, models);
    if (IMapStep("OccludersAddDebugModels") && map->occluders)
        OccludersAddDebugModels(map->occluders, models);

    AddOccluders(map);
    AttachFrustum(models, 0);
    AttachFrustum(extra, 0);

    RenderSky(map, models);

    if (visDebug && IMapStep("MapVisDebugGrid"))
        MapVisDebugAddGrid(models);

    const bool outdoors = (map->renderFlags & MAP_RENDER_OUTDOORS) != 0;
    if (clear) {
        *clear = outdoors ? 1 : 0;
        // The sky is cleared to the fog colour, so that the far ground fades
        // into it.
        if (outdoors) {
            uint8_t fog[3] = {0, 0, 0};
            if (map->environment)
                EnvGetFogColor(map->environment, fog);
            *clearColor = 0xFF000000u | (uint32_t)fog[2] << 16 | (uint32_t)fog[1] << 8 | fog[0];
        }
    }
    return outdoors;
}

void MapBeginCinematic() {
    MapData* const map = IMapGetRequired();
    map->cinematic = 1;
    const float budget = 1.0f;
    const float off = 0.0f;
    if (IMapStep("TrnSetBudget", &budget, 1) && map->terrain)
        TrnSetBudget(map->terrain, 1);
    IMapStep("PropsSetUpdate", &off, 1);
    if (IMapStep("ZnSetUpdateEnabled", &off, 1) && map->zones)
        ZnSetUpdateEnabled(map->zones, false);
    const float layers[2] = {0.0f, 1.0f};
    if (IMapStep("MapSndSetLayersEnabled", layers, 2) && map->sound)
        MapSndSetLayersEnabled(map->sound, false, true);
}

void MapEndCinematic() {
    MapData* const map = MapGetCurrent();
    if (!map)
        return;
    map->cinematic = 0;
    const float budget = 0.0f;
    const float on = 1.0f;
    if (IMapStep("TrnSetBudget", &budget, 1) && map->terrain)
        TrnSetBudget(map->terrain, 0);
    if (IMapStep("TrnSetUpdating", &on, 1) && map->terrain)
        TrnSetUpdating(map->terrain, 1);
    IMapStep("PropsSetUpdate", &on, 1);
    if (IMapStep("ZnSetUpdateEnabled", &on, 1) && map->zones)
        ZnSetUpdateEnabled(map->zones, true);
    const float layers[2] = {1.0f, 1.0f};
    if (IMapStep("MapSndSetLayersEnabled", layers, 2) && map->sound)
        MapSndSetLayersEnabled(map->sound, true, true);
}

void MapRenderReflection(float timeSeconds, uint32_t extraCount, const HGrModel extra[]) {
    MapData* const map = IMapGetRequired();
    ASSERT(!extraCount || extra);
    if (!(map->renderFlags & MAP_RENDER_OUTDOORS))
        return;
    if (!IMapStep("EnvGetWaterReflection", &timeSeconds, 1) || !map->water || !map->waterReflection)
        return;
    RenderReflection(map, timeSeconds, extraCount, extra);
}

void MapRenderToTarget(const Coord3f& eye, const Coord3f& target, const Coord3f& up,
                       HGrTexture renderTarget) {
    MapData* const map = IMapGetRequired();
    const Coord3f savedEye = map->cameraEye;
    const Coord3f savedTarget = map->cameraTarget;
    const Coord3f savedUp = map->cameraUp;
    // The other camera sees other chunks: every visibility mask starts over,
    // both now and when the main camera is back.
    map->updateState &= ~MAP_UPDATE_CAMERA_IN_EFFECT;
    ASSERTMSG(!map->renderModels.Count(), "!map->renderModels.Count()");

    Coord3f dir;
    MapUpdate(0.0f, eye, target, up, &dir);
    const float on = 1.0f;
    const float off = 0.0f;
    if (IMapStep("ModelSetForceAnimate", &on, 1))
        ModelSetForceAnimate(1);
    IMapStep("ModelSetImmediateTextures", &on, 1);
    MapRenderReflection(0.0f, 0, nullptr);
    const float view[6] = {eye.x, eye.y, eye.z, dir.x, dir.y, dir.z};
    if (IMapStep("ModelSetView", view, 6))
        ModelSetView(eye, dir);

    // No overlays in another camera's picture.
    const uint32_t overlays = map->renderFlags & MAP_RENDER_OVERLAYS;
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    int clear = 0;
    uint32_t colour = 0;
    MapRender(0.0f, &map->renderModels, nullptr, &clear, &colour);
    map->renderFlags |= overlays;
    if (IMapStep("ModelSetForceAnimate", &off, 1))
        ModelSetForceAnimate(0);
    IMapStep("ModelSetImmediateTextures", &off, 1);

    if (renderTarget) {
        const float count = (float)map->renderModels.Count();
        if (IMapStep("GrDeviceRenderModels", &count, 1)) {
            GrDeviceSetRenderTarget(nullptr, renderTarget, true);
            GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &colour);
            GrDeviceRenderModels(nullptr, map->renderModels.Count(), map->renderModels.Data(), 0);
            GrDeviceFlush(nullptr);
            GrDeviceSetRenderTarget(nullptr, nullptr, true);
        }
    } else {
        // Onto the screen through the post-processing chain, cleared as the
        // map's own frame would be.
        const float values[2] = {(float)map->renderModels.Count(), (float)clear};
        if (IMapStep("PostProcRender", values, 2))
            PostProcRender(&map->renderModels, nullptr, (uint32_t)clear, &colour);
    }

    map->cameraEye = savedEye;
    map->cameraTarget = savedTarget;
    map->cameraUp = savedUp;
    map->updateState &= ~MAP_UPDATE_CAMERA_IN_EFFECT;
    map->renderModels.Clear();
    MapUpdate(0.0f, savedEye, savedTarget, savedUp, &dir);
}

void MapSetTerrainBudget(uint32_t budget) {
    MapData* const map = IMapGetRequired();
    const float value = (float)budget;
    if (IMapStep("TrnSetBudget", &value, 1) && map->terrain)
        TrnSetBudget(map->terrain, budget);
}

void MapSetTerrainUpdating(bool on) {
    MapData* const map = IMapGetRequired();
    const float value = on ? 1.0f : 0.0f;
    if (IMapStep("TrnSetUpdating", &value, 1) && map->terrain)
        TrnSetUpdating(map->terrain, on ? 1 : 0);
}
