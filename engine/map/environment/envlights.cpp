// The environment's lights: the sun in the default zone, its copy in zone
// B, and a white light in zone A that follows the camera.

#include "engine/map/environment/envint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/math.h"

#include <cmath>
#include <cstring>

namespace {

// The camera light burns at this share of the sun's intensity: a sun at 0.8 gives it 0.28.
constexpr float CAMERA_LIGHT_SHARE = 0.35f;
constexpr float CAMERA_LIGHT_TURN = 1.04719755119659774615f; // 60 degrees
constexpr uint32_t LIGHT_TILES_PER_CHUNK = 32;
const uint8_t kWhite[3] = {255, 255, 255};

// The graphics layer takes red, green, blue; the environment keeps blue,
// green, red.
void Rgb(const uint8_t bgr[3], uint8_t rgb[3]) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
}

// The angle is in radians and the sun stays in the x-z plane: pi / 4 gives (0.707, 0, 0.707), a
// vector of length one.
void SunDirection(float angle, float out[3]) {
    out[0] = std::cos(angle);
    out[1] = 0.0f;
    out[2] = std::sin(angle);
}

// Creation takes only the front colour and intensity, so the back colour and the direction follow
// here, alike for the sun and its copy.
void SetSun(HGrLight light, const EnvLightColors& group, const float direction[3]) {
    uint8_t rgb[3];
    Rgb(group.backColor, rgb);
    GrLightSetBackColor(light, rgb, group.backIntensity);
    GrLightSetDirection(light, direction, false);
}

} // namespace

// Each zone is created before the light that goes into it, and sunDir is filled first because both
// SetSun calls read it.
void IEnvLightsInit(EnvLights* lights, const float rect[4], const EnvLightColors& group) {
    SunDirection(group.sunAngle, lights->sunDir);
    uint8_t rgb[3];
    Rgb(group.lightColor, rgb);
    lights->sun = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, rgb, group.lightIntensity);
    SetSun(lights->sun, group, lights->sunDir);
    lights->zoneA = GrLightZoneCreate(0);
    // This light gets no direction here; IEnvLightsUpdate sets it from the view.
    lights->camera =
        GrLightCreate(lights->zoneA, GR_LIGHT_DIRECTIONAL, kWhite, group.lightIntensity * CAMERA_LIGHT_SHARE);
    lights->zoneB = GrLightZoneCreate(1);
    lights->sunB = GrLightCreate(lights->zoneB, GR_LIGHT_DIRECTIONAL, rgb, group.lightIntensity);
    SetSun(lights->sunB, group, lights->sunDir);
    GrLightZoneSetPartition(nullptr, rect, LIGHT_TILES_PER_CHUNK);
}

// applied must still hold what the lights were last given. Were it overwritten with current
// beforehand, the comparisons would find no change and the lights would keep their old look.
void IEnvLightsUpdate(EnvLights* lights, const Coord3f& viewDir, const EnvLightColors& applied,
                      const EnvLightColors& current) {
    SunDirection(current.sunAngle, lights->sunDir);
    if (memcmp(current.lightColor, applied.lightColor, 3) ||
        current.lightIntensity != applied.lightIntensity) {
        uint8_t rgb[3];
        Rgb(current.lightColor, rgb);
        GrLightSetColor(lights->sun, rgb, current.lightIntensity);
        GrLightSetColor(lights->sunB, rgb, current.lightIntensity);
        // The camera light stays white but follows the sun's intensity, so it belongs to this
        // branch.
        GrLightSetColor(lights->camera, kWhite, current.lightIntensity * CAMERA_LIGHT_SHARE);
    }
    if (memcmp(current.backColor, applied.backColor, 3) || current.backIntensity != applied.backIntensity) {
        uint8_t rgb[3];
        Rgb(current.backColor, rgb);
        GrLightSetBackColor(lights->sun, rgb, current.backIntensity);
        GrLightSetBackColor(lights->sunB, rgb, current.backIntensity);
    }
    if (current.sunAngle != applied.sunAngle) {
        GrLightSetDirection(lights->sun, lights->sunDir, false);
        GrLightSetDirection(lights->sunB, lights->sunDir, false);
    }
    // A view straight up or down has no horizontal part to turn about.
    Coord3f axis = {viewDir.y, -viewDir.x, 0.0f};
    // The axis is horizontal and at right angles to the view: a view of (1, 0, 0) gives (0, -1,
    // 0).
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    axis = length > 0.0f ? Coord3f{axis.x / length, axis.y / length, 0.0f} : Coord3f{1.0f, 0.0f, 0.0f};
    Coord3f turned;
    // The start is the reversed view, which is square to the axis, so the result stands exactly 60
    // degrees from it.
    MathVec3RotateAxis(&turned, {-viewDir.x, -viewDir.y, -viewDir.z}, axis, CAMERA_LIGHT_TURN);
    const float direction[3] = {turned.x, turned.y, turned.z};
    // Sent on every update, since no earlier view is kept to compare with.
    GrLightSetDirection(lights->camera, direction, false);
}

void IEnvLightsDestroy(EnvLights* lights) {
    HandleCloseSafe((HHandle)lights->sun);
    HandleCloseSafe((HHandle)lights->zoneA);
    HandleCloseSafe((HHandle)lights->camera);
    HandleCloseSafe((HHandle)lights->zoneB);
    HandleCloseSafe((HHandle)lights->sunB);
    *lights = {};
}
