// The environment's records and tags, from creation to destruction, and
// the answers it gives the rest of the map.

#include "engine/map/environment/envint.h"

#include "engine/map/environment/envfireworks.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "engine/gr/grdevice.h"
#include "engine/map/water/water.h"
#include "engine/services/postproc.h"

#include <new>

namespace {

constexpr float FOG_SCALE_MIN = 0.1f;
// The sky's domes lie this far out, as the water's disc does.
constexpr float SKY_FAR_DISTANCE = 33941.0f;

// One value shared by all environments. Setting it reaches no device by itself: EnvUpdate sends
// the fog again when it differs from appliedFogScale.
float s_fogScale = 1.0f;

// For records with their own allocation. The strings go first, while the settings can still be
// read; the destructor then drops the polygon.
void FreeRecord(EnvRecord* record) {
    IEnvReleaseStrings(&record->settings);
    record->~EnvRecord();
    MemFree(record);
}

// Packs the stored blue, green, red bytes under an opaque alpha: {0x10, 0x20, 0x30} gives
// 0xFF302010.
uint32_t FogColor(const uint8_t bgr[3]) {
    return 0xFF000000u | (uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | bgr[0];
}

} // namespace

float IEnvGetFogScale() {
    return s_fogScale;
}

// A map can live without a device (a tool, a program before its window):
// the fog is the device's state, and there is none to set.
void IEnvSetDeviceFog(const EnvFogSettings& fog, float scale) {
    if (!GrDeviceExists())
        return;
    const uint32_t color = FogColor(fog.color);
    // The scale moves the far end alone and the start goes out as stored: an end of 8000 at scale
    // 0.5 reaches the device as 4000.
    GrDeviceSetFog(nullptr, &color, fog.start, fog.end * scale);
}

void IEnvSetDeviceFogHeight(const EnvFogSettings& fog) {
    if (!GrDeviceExists())
        return;
    // Both heights change sign on the way to the device: 100 and 500 go out as -100 and -500.
    GrDeviceSetFogHeight(nullptr, -fog.heightLow, -fog.heightHigh);
}

// First of three steps. Local records go in after this and before IEnvInit, which numbers them and
// sorts them into the grid; IEnvStart comes last.
MapEnvironment* IEnvCreate(const float rect[4]) {
    MapEnvironment* const environment = new (MEM_ALLOC_ZERO(sizeof(MapEnvironment))) MapEnvironment();
    for (uint32_t i = 0; i < 4; ++i)
        environment->rect[i] = rect[i];
    EnvRecordDefault(&environment->global);
    EnvSkyConstruct(&environment->sky);
    EnvCloudsConstruct(&environment->clouds, environment, rect);
    return environment;
}

void IEnvInit(MapEnvironment* environment) {
    // A unit heading along x, so that the clouds and the water have a direction before UpdateWind
    // first writes one.
    environment->baseWind[0] = 1.0f;
    environment->baseWind[1] = environment->baseWind[2] = 0.0f;
    // A plain copy: its string pointers are borrowed and take no reference, so IEnvFree releases
    // none for it. EnvUpdate compares each new frame with this baseline.
    environment->applied = environment->global.settings;
    environment->appliedFogScale = s_fogScale;
    environment->waterReflection = 0;
    // The index is the record's place in the array, the same number the grid cells and the tags
    // hold, so the array's order must not change afterwards.
    for (uint32_t i = 0; i < environment->records.Count(); ++i)
        environment->records[i]->index = i;
    IEnvGridBuild(&environment->grid, environment->rect, environment->records);
}

void IEnvStart(MapEnvironment* environment, const CTerrain* terrain, MapWater* water) {
    const EnvSettings& global = environment->global.settings;
    IEnvLightsInit(&environment->lights, environment->rect, global.light);
    environment->sky.m_farDist = SKY_FAR_DISTANCE;
    EnvSkySetEnvironment(&environment->sky, environment);
    if (terrain)
        EnvCloudsBuildMasks(&environment->clouds, terrain);
    if (water && global.water.patternTexture)
        WaterSetPatternTexture(water, global.water.patternTexture);
    if (water && global.water.perturbTexture)
        WaterSetPerturbationTexture(water, global.water.perturbTexture);
    // Sends the same fog and scale that IEnvInit noted as applied. EnvUpdate sends fog on a change
    // alone, so the device has to match that baseline from the start.
    IEnvSetDeviceFog(global.fog, environment->appliedFogScale);
    IEnvSetDeviceFogHeight(global.fog);
    // From here EnvUpdate and EnvRender work the sky and clouds, and EnvDestroy has device state
    // to undo.
    environment->live = true;
}

void IEnvFree(MapEnvironment* environment) {
    // The hash link sits inside the tag, so a tag must leave the table before its memory is freed.
    while (EnvTag* const tag = environment->tags.Head()) {
        environment->tags.Remove(tag);
        tag->~EnvTag();
        MemFree(tag);
    }
    for (EnvRecord* record : environment->records)
        FreeRecord(record);
    // The global record is a member of the environment and not an allocation, so its strings alone
    // are released here; its destructor runs with the environment's.
    IEnvReleaseStrings(&environment->global.settings);
    IEnvGridFree(&environment->grid);
    environment->~MapEnvironment();
    MemFree(environment);
}

MapEnvironment* EnvLoad(const float rect[4], uint32_t bytes, const void* data, const char16_t* names,
                        const CTerrain* terrain, MapWater* water) {
    MapEnvironment* const environment = EnvDataImport(rect, bytes, data, names);
    if (environment)
        IEnvStart(environment, terrain, water);
    return environment;
}

MapEnvironment* EnvCreateDefault(const float rect[4]) {
    MapEnvironment* const environment = IEnvCreate(rect);
    // With no local records the grid's cells stay empty and an update yields the global settings.
    // This must precede IEnvStart, which reads appliedFogScale.
    IEnvInit(environment);
    IEnvStart(environment, nullptr, nullptr);
    return environment;
}

void EnvDestroy(MapEnvironment* environment) {
    if (!environment)
        return;
    // Comes first because the show works on the global record and the sky, which are torn down
    // below.
    EnvStopFireworks(environment);
    // Kept in a local because the flag is read again after IEnvFree has released the environment.
    const bool live = environment->live;
    if (live) {
        IEnvLightsDestroy(&environment->lights);
        EnvSkyDestroy(&environment->sky);
        EnvCloudsDestroy(&environment->clouds);
    }
    IEnvFree(environment);
    if (!live)
        return;
    // Fog is device state and would outlast the environment. One that was imported but not started
    // has set none and leaves the device alone.
    if (GrDeviceExists()) {
        const uint32_t black = 0;
        GrDeviceSetFog(nullptr, &black, 0.0f, 0.0f);
        GrDeviceSetFogHeight(nullptr, 0.0f, 0.0f);
    }
    PostProcClearEffects();
}

const EnvRecord& EnvGetGlobalRecord(const MapEnvironment* environment) {
    return environment->global;
}

uint32_t EnvGetRecordCount(const MapEnvironment* environment) {
    return environment->records.Count();
}

const EnvRecord& EnvGetRecord(const MapEnvironment* environment, uint32_t index) {
    // Local records alone are reached here; ENV_TAG_GLOBAL is out of range and trips the
    // assertion.
    ASSERTMSG(index < environment->records.Count(), "index < envArray.Count()");
    return *environment->records[index];
}

const EnvTag* EnvFindTag(const MapEnvironment* environment, uint32_t id) {
    // The hash narrows the search and the comparison settles it, since different ids may meet in
    // one chain.
    return environment->tags.Find(HashDword(id), [id](const EnvTag& tag) { return tag.id == id; });
}

void EnvFade(MapEnvironment* environment, uint32_t dest, uint32_t source, float) {
    ASSERTMSG(environment, "environment");
    const EnvTag* const to = EnvFindTag(environment, dest);
    const EnvTag* const from = EnvFindTag(environment, source);
    // A missing source ends the fade, while a missing destination is allowed and means the global
    // record.
    if (!from) {
        LogPrint(2, u"EnvFade() could not find tagged environment %u", source);
        return;
    }
    // The sky and the clouds build their models from the records, so any
    // fade has them rebuilt at the next update; a fade onto itself has
    // nothing more to do.
    EnvCloudsInvalidate(&environment->clouds);
    EnvSkyInvalidate(&environment->sky);
    if (to == from)
        return;
    const uint32_t count = environment->records.Count();
    // ENV_TAG_GLOBAL is 0xFFFFFFFF, above the record count, so a source tag on the global
    // environment stops here, after the models were already marked for rebuilding.
    if (from->index >= count) {
        LogPrint(2, u"EnvFade() takes no settings from the global environment (tag %u)", source);
        return;
    }
    EnvRecord* const target =
        to && to->index < count ? environment->records[to->index] : &environment->global;
    EnvSettings copy = environment->records[from->index]->settings;
    // Acquire before release: two tags can name one record, and releasing first might then drop
    // the last reference to a string the copy still uses.
    IEnvAcquireStrings(&copy);
    IEnvReleaseStrings(&target->settings);
    // Area, overrides and tag stay the target's own, so a local record goes on showing the global
    // values for a group it does not override.
    target->settings = copy;
}

void EnvRender(MapEnvironment* environment, const Coord3f& eye, TArray<HGrModel>* models) {
    ASSERTMSG(environment, "environment");
    if (!environment->live)
        return;
    EnvCloudsRender(&environment->clouds, eye, models);
    // Draws with the settings of the last EnvUpdate, not with the records as they stand now.
    EnvSkyRender(&environment->sky, environment->applied.sky, models);
    if (environment->fireworks)
        EnvFireworksRender(environment->fireworks, models);
}

EnvSky* EnvGetSky(MapEnvironment* environment) {
    return &environment->sky;
}

EnvClouds* EnvGetClouds(MapEnvironment* environment) {
    return &environment->clouds;
}

const EnvSettings& EnvGetApplied(const MapEnvironment* environment) {
    return environment->applied;
}

void EnvGetLight(const MapEnvironment* environment, EnvLightColors* out) {
    *out = environment->applied.light;
}

void EnvGetGlobalLight(const MapEnvironment* environment, EnvLightColors* out) {
    *out = environment->global.settings.light;
}

void EnvGetLightDirection(const MapEnvironment* environment, float out[3]) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = environment->lights.sunDir[i];
}

void EnvSetLightZone(MapEnvironment* environment, uint32_t zone) {
    switch (zone) {
    case 0:
        GrLightZoneSetDefault();
        break;
    case 1:
        GrLightZoneSetCurrent(environment->lights.zoneA);
        break;
    case 2:
        GrLightZoneSetCurrent(environment->lights.zoneB);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'zone'");
    }
}

void EnvGetFogColor(const MapEnvironment* environment, uint8_t out[3]) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = environment->applied.fog.color[i];
}

float EnvGetFogDistance(const MapEnvironment* environment) {
    const float scale = environment->appliedFogScale;
    const float end = environment->applied.fog.end;
    // Above 1 half an end is added, so the result steps up there: with an end of 10000, scale 1
    // gives 10000 and scale 1.5 gives 20000, while the device's fog ends at 15000.
    return scale > 1.0f ? end * (scale + 0.5f) : end * scale;
}

void EnvSetFogScale(float scale) {
    // The comparison is false for a NaN too, which therefore becomes the minimum.
    s_fogScale = scale > FOG_SCALE_MIN ? scale : FOG_SCALE_MIN;
}

float EnvGetWaterLevel(const MapEnvironment* environment) {
    // The level is not blended: it comes whole from the strongest water record, or from the global
    // one.
    return environment->applied.water.params[0];
}

uint32_t EnvGetWaterMode(const MapEnvironment* environment) {
    return environment->applied.water.mode;
}

uint32_t EnvGetWaterFlags(const MapEnvironment* environment) {
    return environment->applied.water.flags;
}

uint32_t EnvGetWaterReflection(const MapEnvironment* environment) {
    // Zero until an update with a water hands this field to WaterUpdate; updates without one leave
    // it as it was.
    return environment->waterReflection;
}

float EnvGetWindFactor(const MapEnvironment* environment) {
    // A speed of 400 gives 0.5; the result is not clamped, so speeds above 800 exceed 1.
    return environment->applied.wind.speed / 800.0f;
}
