/*
 * Averages packed byte colours and converts float colours between RGB and HSL, using no state
 * beyond the arguments. Going to RGB, lightness and saturation become a low and a high level, and
 * one helper is run three times with the hue shifted by a third to place each channel between
 * them. Going back, the largest channel picks the third of the hue circle and the other two give
 * the offset within it.
 */
#include "base/rtl/color.h"

#include "base/os/core/err.h"

#include <cstddef>

namespace {

// Deliberately the single-precision decimals, not 1/3 and 2/3: stored colours
// were made with these.
constexpr float COLOR_THIRD = 0.333333f;
constexpr float COLOR_TWO_THIRD = 0.666666f;

float IColorClampUnit(float value) {
    if (value < 0)
        return 0;
    if (value > 1)
        return 1;
    return value;
}

// One wrap is enough because t is a hue in [0, 1] moved by at most a third. The hue circle then
// splits into a rise from p to q, a plateau at q, a fall back to p and a floor at p. With p = 0, q
// = 1 and t = 0.5 the third branch gives (0.666666 - 0.5) * 6 = 0.999996.
float IColorHueToChannel(float p, float q, float t) {
    if (t < 0)
        t += 1;
    else if (t > 1)
        t -= 1;
    float value;
    if (6 * t < 1)
        value = p + (q - p) * 6 * t;
    else if (2 * t < 1)
        value = q;
    else if (3 * t < 2)
        value = p + (q - p) * (COLOR_TWO_THIRD - t) * 6;
    else
        value = p;
    return IColorClampUnit(value);
}

} // namespace

void ColorAverageRgb(unsigned count, const uint8_t data[], uint8_t out[3]) {
    ASSERT(count);
    ASSERT(data);
    for (unsigned channel = 0; channel < 3; ++channel) {
        // Summing the distances from 255 rounds the average up.
        uint64_t missing = 0;
        for (unsigned i = 0; i < count; ++i)
            missing += 255u - data[3 * (size_t)i + channel];
        // For bytes 10 and 11 the distances sum to 489, 489 / 2 truncates to 244, and the result
        // is 11.
        out[channel] = (uint8_t)(255u - missing / count);
    }
}

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b) {
    if (s == 0) {
        *r = *g = *b = l;
        return;
    }
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    *r = IColorHueToChannel(p, q, h + COLOR_THIRD);
    *g = IColorHueToChannel(p, q, h);
    *b = IColorHueToChannel(p, q, h - COLOR_THIRD);
}

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l) {
    const float maxValue = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const float minValue = r < g ? (r < b ? r : b) : (g < b ? g : b);
    *l = (maxValue + minValue) / 2;
    if (maxValue == minValue) {
        *h = 0;
        *s = 0;
        return;
    }
    // The equal case has returned, so range is above zero and the divisions by it are defined.
    const float range = maxValue - minValue;
    *s = *l < 0.5f ? range / (maxValue + minValue) : range / (2 - maxValue - minValue);
    const float deltaR = (range / 2 + (maxValue - r) / 6) / range;
    const float deltaG = (range / 2 + (maxValue - g) / 6) / range;
    const float deltaB = (range / 2 + (maxValue - b) / 6) / range;
    float hue;
    if (r == maxValue)
        hue = deltaB - deltaG;
    else if (g == maxValue)
        hue = COLOR_THIRD + deltaR - deltaB;
    else
        hue = COLOR_TWO_THIRD + deltaG - deltaR;
    // The red branch goes negative when blue exceeds green: (1, 0, 0.5) gives 0.5833 - 0.6667 =
    // -0.0833, which wraps to 0.9167.
    if (hue < 0)
        hue += 1;
    else if (hue > 1)
        hue -= 1;
    *h = hue;
}
