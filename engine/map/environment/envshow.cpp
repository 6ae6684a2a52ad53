// The environment's side of a firework show: the night the global record
// switches to while it runs, and the way back.

#include "engine/map/environment/envfireworks.h"
#include "engine/map/environment/envint.h"

#include "base/os/core/err.h"

#include <cstring>

namespace {

constexpr float NIGHT_BLOOM = 0.6f;
// Blue, green, red.
const uint8_t kNightBack[3] = {118, 116, 105};
constexpr float NIGHT_BACK_INTENSITY = 0.2f;
const uint8_t kNightLight[3] = {255, 127, 118};
constexpr float NIGHT_LIGHT_INTENSITY = 0.896094f;
constexpr float NIGHT_HAZE_EXTENT = 1.0f;

// The cloud textures leave the record with their references.
void RemoveSkyClouds(EnvSkySettings* sky) {
    EnvSettings clouds = {};
    clouds.sky.cloudTexture1 = sky->cloudTexture1;
    clouds.sky.cloudTexture2 = sky->cloudTexture2;
    IEnvReleaseStrings(&clouds);
    sky->cloudTexture1 = sky->cloudTexture2 = nullptr;
}

void SwitchToNight(EnvSettings* s) {
    s->postProcess.bloom = NIGHT_BLOOM;
    memset(s->fog.color, 0, sizeof(s->fog.color));
    memcpy(s->light.backColor, kNightBack, sizeof(kNightBack));
    s->light.backIntensity = NIGHT_BACK_INTENSITY;
    memcpy(s->light.lightColor, kNightLight, sizeof(kNightLight));
    s->light.lightIntensity = NIGHT_LIGHT_INTENSITY;
    s->sky.sunSize = 0.0f;
    s->sky.hazeExtent = NIGHT_HAZE_EXTENT;
    RemoveSkyClouds(&s->sky);
}

} // namespace

void EnvStartFireworks(MapEnvironment* environment, const char16_t* const particleTextures[ENV_FW_KINDS],
                       const char16_t* skyTexture, const char16_t* sound, uint32_t kind) {
    ASSERTMSG(environment, "environment");
    ASSERT(skyTexture);
    if (environment->fireworks)
        return;
    environment->fireworks = EnvFireworksCreate(particleTextures, sound, kind);
    EnvSettings& global = environment->global.settings;
    environment->savedSettings = global;
    IEnvAcquireStrings(&environment->savedSettings);
    SwitchToNight(&global);
    // The night sky shows at the next update; its ramp is loaded now.
    EnvSkyInvalidate(&environment->sky);
    if (environment->live)
        EnvSkyCacheTexture(&environment->sky, skyTexture);
}

void EnvStopFireworks(MapEnvironment* environment) {
    ASSERTMSG(environment, "environment");
    EnvSkyInvalidate(&environment->sky);
    if (!environment->fireworks)
        return;
    EnvFireworksDestroy(environment->fireworks);
    environment->fireworks = nullptr;
    EnvSettings& global = environment->global.settings;
    IEnvReleaseStrings(&global);
    // The saved copy's references pass to the record.
    global = environment->savedSettings;
    environment->savedSettings = {};
}

bool EnvHasFireworks(const MapEnvironment* environment) {
    return environment->fireworks != nullptr;
}
