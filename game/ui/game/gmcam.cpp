// The game camera's settings.

#include "game/ui/game/gmcam.h"

namespace {

constexpr float DEFAULT_FOV_DEGREES = 75.0f;
constexpr float MIN_ROTATE_FACTOR = 0.001f;

float s_fovDegrees = DEFAULT_FOV_DEGREES;
float s_rotateFactor = 1.0f;

} // namespace

void GmCamSetFov(float degrees) {
    // Kept exactly as passed, with no range limit, unlike the rotation factor below.
    s_fovDegrees = degrees;
}

float GmCamGetFov() {
    return s_fovDegrees;
}

void GmCamSetRotateSpeed(float factor) {
    // The limit applies on the way in: setting 0 or -2 reads back as 0.001, while 0.5 is
    // unchanged.
    s_rotateFactor = factor < MIN_ROTATE_FACTOR ? MIN_ROTATE_FACTOR : factor;
}

float GmCamGetRotateSpeed() {
    return s_rotateFactor;
}
