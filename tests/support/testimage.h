// Small deterministic images for image codec tests and benchmarks.
//
// The images look like what textures hold: smooth shading, fine grain,
// hard-edged shapes, and an alpha channel with soft gradients and cut-outs.
// Each is a pure function of its kind, size and seed, the same on every
// machine and compiler.
#pragma once

#include <cstdint>
#include <vector>

enum TestImageKind : uint32_t {
    TEST_IMAGE_SKY,     // wide gradients with faint noise; opaque
    TEST_IMAGE_STONE,   // several octaves of value noise mapped onto a palette of greys and browns
    TEST_IMAGE_FOLIAGE, // leafy noise with alpha cut-outs (the case one-bit alpha serves)
    TEST_IMAGE_DECAL,   // discs, stripes and text-like strokes with hard edges and soft alpha
    TEST_IMAGE_KINDS,
};

const char* TestImageKindName(TestImageKind kind);

// ARGB 8888 pixels (blue in the low byte), row by row.
std::vector<uint32_t> TestMakeImage(TestImageKind kind, uint32_t width, uint32_t height, uint32_t seed);

// Peak signal-to-noise ratio in dB over the selected channels (a mask of
// the bytes of each word: 0x00FFFFFF colour, 0xFF000000 alpha); 99 when
// the images are equal.
double TestPsnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t channelMask);

// The largest difference of one channel over the selected channels.
uint32_t TestMaxChannelError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                             uint32_t channelMask);

// One row of bytes in PackBits coding, the run-length coding of PSD files:
// repeats of three or more bytes as runs, everything else as literals.
std::vector<uint8_t> TestPackBits(const uint8_t* row, uint32_t count);
