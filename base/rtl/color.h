// Colour-space conversions and averaging.
//
// The float functions take and give every component in [0, 1]; hue wraps
// around at 1.
#pragma once

#include <cstdint>

// Averages count colours of three bytes each, per byte position, rounding
// each channel up.
void ColorAverageRgb(unsigned count, const uint8_t data[], uint8_t out[3]);

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);
void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);
