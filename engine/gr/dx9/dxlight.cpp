// The light slots and fog values of a context, as the layer sets them for
// the draw batches that follow.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"

namespace {

// A range beyond this would overflow what vertex shaders compute with it.
constexpr float DX_LIGHT_MAX_RANGE = 1e19f;

} // namespace

void IDxLightSet(DxContext* context, const DdiCmdSetLight& cmd) {
    ASSERT(cmd.slot < DX_LIGHT_SLOTS);
    DxLight& light = context->lights[cmd.slot];
    light.type = cmd.type;
    light.position[0] = cmd.position[0];
    light.position[1] = cmd.position[1];
    light.position[2] = cmd.position[2];
    // The layer writes its colours red first, as the shaders read them:
    // kept in that order, or a warm light shows cool.
    light.diffuse[0] = cmd.color[0];
    light.diffuse[1] = cmd.color[1];
    light.diffuse[2] = cmd.color[2];
    light.diffuse[3] = 0.0f;
    light.ambient[0] = cmd.ambient[0];
    light.ambient[1] = cmd.ambient[1];
    light.ambient[2] = cmd.ambient[2];
    light.ambient[3] = 0.0f;
    light.rangeScale = 32.0f / cmd.farDistance;
    light.range = cmd.farDistance < DX_LIGHT_MAX_RANGE ? cmd.farDistance : DX_LIGHT_MAX_RANGE;
}

void IDxFogSet(DxContext* context, const DdiCmdSetFog& cmd) {
    context->fog.enabled = cmd.end != 0.0f && cmd.end >= cmd.start;
    // Fog switched off keeps its last values for when it comes back.
    if (!context->fog.enabled)
        return;
    const float span = cmd.end - cmd.start;
    context->fog.range[0] = cmd.start;
    context->fog.range[1] = cmd.end;
    context->fog.range[2] = 1.0f / span;
    context->fog.range[3] = cmd.end / span;
    context->fog.color[0] = (float)((cmd.color >> 16) & 0xFF) / 255.0f;
    context->fog.color[1] = (float)((cmd.color >> 8) & 0xFF) / 255.0f;
    context->fog.color[2] = (float)(cmd.color & 0xFF) / 255.0f;
    context->fog.color[3] = 1.0f;
    context->fog.colorArgb = cmd.color;
}

void IDxFogSetHeight(DxContext* context, const DdiCmdSetFogHeight& cmd) {
    if (context->desc.compatFlags & COMPAT_NO_FOG_HEIGHT)
        return;
    context->fog.heightEnabled = cmd.high > cmd.low;
    if (!context->fog.heightEnabled)
        return;
    const float span = cmd.high - cmd.low;
    context->fog.height[0] = cmd.low;
    context->fog.height[1] = 1.0f / (2.0f * span);
    context->fog.height[2] = 1.0f / span;
    context->fog.height[3] = cmd.high / span;
}
