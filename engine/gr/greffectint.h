// What the layer's effect objects (particle clouds, lightning, streaks)
// share: their vertex layout and colour ramps sampled into tables.
#pragma once

#include <cstdint>

// Position, diffuse colour, one texture-coordinate set: 24 bytes.
struct GrEffectVertex {
    float position[3];
    uint32_t color;
    float u;
    float v;
};
constexpr uint32_t GR_EFFECT_VERTEX_FVF = 0x109;

// The ramp's colour at age t: the first key's before it, the last key's
// after it, each byte interpolated and rounded between two keys.
uint32_t IGrEffectSampleColor(uint32_t keyCount, const float times[], const uint32_t colors[], float t);
// Every byte halved, as a draw with flag 0x2000 asks.
constexpr uint32_t IGrEffectHalveColor(uint32_t color) {
    return (color >> 1) & 0x7F7F7F7Fu;
}
constexpr uint32_t GR_EFFECT_DRAW_HALVE_COLOR = 0x2000;
// Entry round(age x rate) of a table of count entries, held to the table:
// ages of any size (NaN reads entry 0) never index past it.
uint32_t IGrEffectTableIndex(float age, float rate, uint32_t count);
