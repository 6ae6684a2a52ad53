// Block palettes shared by the DXT codec and the DXT kernels: what a block's
// endpoints and alpha endpoints mean, built once per block so that every
// texel is a lookup by its index.
#pragma once

#include <cstdint>

// The four ARGB 8888 colours of a colour half's endpoint word. Colour0 >
// colour1 gives the four-colour form; otherwise colours 2 and 3 are both the
// midpoint. With oneBitAlpha (DXT1) colour 3 of the three-colour form is
// transparent (alpha 0, midpoint colour kept); every other colour is opaque.
void IImgDxtBuildPalette(uint32_t palette[4], uint32_t endpoints, bool oneBitAlpha);

// The eight alphas of an interpolated alpha half with endpoints a0 and a1:
// a0 > a1 gives the eight-value ramp, otherwise six values and 0 and 255.
void IImgDxtBuildAlphaValues(uint32_t values[8], uint32_t a0, uint32_t a1);

// The alpha of texel i of an explicit or interpolated alpha half.
uint32_t IImgDxtExplicitAlpha(const uint32_t alphaHalf[2], uint32_t texel);
uint32_t IImgDxtInterpolatedIndex(const uint32_t alphaHalf[2], uint32_t texel);

// Colour channels of an ARGB 8888 word.
constexpr uint32_t IImgDxtBlue(uint32_t argb) {
    return argb & 0xFF;
}
constexpr uint32_t IImgDxtGreen(uint32_t argb) {
    return (argb >> 8) & 0xFF;
}
constexpr uint32_t IImgDxtRed(uint32_t argb) {
    return (argb >> 16) & 0xFF;
}
constexpr uint32_t IImgDxtAlpha(uint32_t argb) {
    return argb >> 24;
}
constexpr uint32_t IImgDxtArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}
