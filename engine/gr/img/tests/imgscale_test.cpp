#include <gtest/gtest.h>

#include "engine/gr/img/imgscale.h"

#include "tests/support/testimage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

uint32_t IArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

bool IScale(Pixels* dest, const Coord2u& destDims, const Pixels& source, const Coord2u& sourceDims,
            float sharpness) {
    return ImgScale(dest->data(), dest->size() * 4, destDims, source.data(), source.size() * 4, sourceDims,
                    sharpness);
}

// The filter as defined, in double precision: what the float code must
// match to within one step.
double IWeight(uint32_t tap, double t, double s) {
    switch (tap) {
    case 0:
        return -s * t * t * t + 2 * s * t * t - s * t;
    case 1:
        return (2 - s) * t * t * t + (s - 3) * t * t + 1;
    case 2:
        return (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
    default:
        return s * t * t * t - s * t * t;
    }
}

Pixels IReference(const Pixels& source, const Coord2u& sourceDims, const Coord2u& destDims, double s) {
    Pixels dest((size_t)destDims.x * destDims.y);
    for (uint32_t i = 0; i < destDims.y; ++i) {
        for (uint32_t j = 0; j < destDims.x; ++j) {
            const double y = (i + 0.5) * sourceDims.y / destDims.y - 0.5;
            const double x = (j + 0.5) * sourceDims.x / destDims.x - 0.5;
            const double yb = std::floor(y), xb = std::floor(x);
            double alpha = 0, plain[3] = {}, weighted[3] = {};
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    const int64_t row = (((int64_t)yb + r - 1) % sourceDims.y + sourceDims.y) % sourceDims.y;
                    const int64_t col = (((int64_t)xb + c - 1) % sourceDims.x + sourceDims.x) % sourceDims.x;
                    const uint32_t p = source[row * sourceDims.x + col];
                    const double w = IWeight(c, x - xb, s) * IWeight(r, y - yb, s);
                    alpha += w * (p >> 24);
                    for (int k = 0; k < 3; ++k) {
                        plain[k] += w * (p >> (8 * k) & 0xFF);
                        weighted[k] += w * (p >> (8 * k) & 0xFF) * (p >> 24);
                    }
                }
            }
            alpha = std::clamp(alpha, 0.0, 255.0);
            const uint32_t a = (uint32_t)std::lround(alpha);
            uint32_t out = a << 24;
            for (int k = 0; k < 3; ++k) {
                const double v = (a == 0 || a == 255) ? plain[k] : weighted[k] / alpha;
                out |= (uint32_t)std::lround(std::clamp(v, 0.0, 255.0)) << (8 * k);
            }
            dest[(size_t)i * destDims.x + j] = out;
        }
    }
    return dest;
}

} // namespace

// A horizontal ramp 0, 64, 128, 192 halved: destination column 0 mixes
// source columns 3, 0, 1, 2 (tiling), column 1 mixes 1, 2, 3, 0, with the
// weights -s/8 outside and (4 + s)/8 inside (0.5625 and -0.0625 for 0.5).
// Sharpness 0 averages pairs; 1 and 2 overshoot and clamp.
TEST(ImgScale, HalvingWeightsBySharpness) {
    Pixels source(16);
    for (uint32_t index = 0; index < 16; ++index) {
        const uint32_t v = 64 * (index % 4);
        source[index] = IArgb(255, v, v, v);
    }
    struct Case {
        float sharpness;
        uint32_t left;
        uint32_t right;
    };
    static const Case kCases[] = {{0.0f, 32, 160}, {0.5f, 16, 176}, {1.0f, 0, 192}, {2.0f, 0, 224}};
    for (const Case& c : kCases) {
        Pixels dest(4);
        ASSERT_TRUE(IScale(&dest, {2, 2}, source, {4, 4}, c.sharpness));
        for (uint32_t row = 0; row < 2; ++row) {
            EXPECT_EQ(IArgb(255, c.left, c.left, c.left), dest[row * 2]) << c.sharpness;
            EXPECT_EQ(IArgb(255, c.right, c.right, c.right), dest[row * 2 + 1]) << c.sharpness;
        }
    }
}

// Sharpness 0 halves by the plain mean of each 2 x 2 block.
TEST(ImgScale, SharpnessZeroHalvesByTheMean) {
    const Pixels source = TestMakeImage(TEST_IMAGE_STONE, 64, 32, 1);
    Pixels dest(32 * 16);
    ASSERT_TRUE(IScale(&dest, {32, 16}, source, {64, 32}, 0.0f));
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            for (uint32_t shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 0;
                for (uint32_t k = 0; k < 4; ++k)
                    sum += source[(2 * y + k / 2) * 64 + 2 * x + k % 2] >> shift & 0xFF;
                EXPECT_NEAR(sum / 4.0, dest[y * 32 + x] >> shift & 0xFF, 0.5) << x << ", " << y;
            }
        }
    }
}

// Against the definition in double precision, on images with soft alpha and
// cut-outs, across the halving and the general path, shrinking and growing.
TEST(ImgScale, MatchesTheFilter) {
    struct Case {
        Coord2u source;
        Coord2u dest;
    };
    static const Case kCases[] = {
        {{256, 256}, {128, 128}}, {{256, 256}, {128, 64}}, {{100, 100}, {50, 50}}, {{64, 48}, {333, 17}},
        {{2, 2}, {1, 1}},         {{1, 5}, {3, 2}},        {{37, 1}, {300, 4}},
    };
    for (const Case& c : kCases) {
        const Pixels source = TestMakeImage(TEST_IMAGE_DECAL, c.source.x, c.source.y, c.source.x);
        for (const float sharpness : {0.0f, 0.5f, 1.0f, 2.0f}) {
            Pixels dest((size_t)c.dest.x * c.dest.y);
            ASSERT_TRUE(IScale(&dest, c.dest, source, c.source, sharpness));
            const Pixels expected = IReference(source, c.source, c.dest, sharpness);
            // Float sums may round the other way at a half, and an alpha that
            // lands on 0 or 255 one way and not the other picks the other
            // colour rule: allow one step, and a rare larger miss.
            uint32_t misses = 0;
            for (size_t index = 0; index < dest.size(); ++index) {
                for (uint32_t shift = 0; shift < 32; shift += 8) {
                    const int diff =
                        (int)(dest[index] >> shift & 0xFF) - (int)(expected[index] >> shift & 0xFF);
                    misses += std::abs(diff) > 1;
                }
            }
            EXPECT_LE(misses, dest.size() / 1000) << c.source.x << " x " << c.source.y << " to " << c.dest.x
                                                  << " x " << c.dest.y << " sharpness " << sharpness;
        }
    }
}

// Transparent samples do not bleed: one opaque red pixel among three
// transparent green ones halves (2 x 2 to 1 x 1, every index wrapping in
// the source) to red at a quarter alpha; all-transparent areas keep the
// plain weighted colour.
TEST(ImgScale, ColourWeightedByAlpha) {
    const Pixels source = {IArgb(255, 255, 0, 0), IArgb(0, 0, 255, 0), IArgb(0, 0, 255, 0),
                           IArgb(0, 0, 255, 0)};
    Pixels dest(1);
    ASSERT_TRUE(IScale(&dest, {1, 1}, source, {2, 2}, 0.5f));
    EXPECT_EQ(IArgb(64, 255, 0, 0), dest[0]);

    const Pixels clear(9, IArgb(0, 10, 20, 30));
    Pixels out(4);
    ASSERT_TRUE(IScale(&out, {2, 2}, clear, {3, 3}, 1.0f));
    for (const uint32_t pixel : out)
        EXPECT_EQ(IArgb(0, 10, 20, 30), pixel);
}

// Sizes and buffers are checked before anything is written.
TEST(ImgScale, RefusesWhatDoesNotFit) {
    Pixels buffer(64, 0xA5A5A5A5);
    const Pixels before = buffer;
    const Pixels source(16, 0xFFFFFFFF);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        void* dest;
        uint64_t destBytes;
        Coord2u destDims;
        const void* source;
        uint64_t sourceBytes;
        Coord2u sourceDims;
        float sharpness;
    };
    const Case cases[] = {
        {"null destination", nullptr, 256, {4, 4}, source.data(), 64, {4, 4}, 0.5f},
        {"null source", buffer.data(), 256, {4, 4}, nullptr, 64, {4, 4}, 0.5f},
        {"zero width", buffer.data(), 256, {0, 4}, source.data(), 64, {4, 4}, 0.5f},
        {"zero source height", buffer.data(), 256, {4, 4}, source.data(), 64, {4, 0}, 0.5f},
        {"destination too small", buffer.data(), 256, {9, 8}, source.data(), 64, {4, 4}, 0.5f},
        {"source too small", buffer.data(), 256, {4, 4}, source.data(), 63, {4, 4}, 0.5f},
        {"sides that wrap in 32 bits",
         buffer.data(),
         256,
         {0x10000, 0x10000},
         source.data(),
         64,
         {4, 4},
         0.5f},
        {"overlapping", buffer.data() + 8, 224, {4, 4}, buffer.data(), 64, {4, 4}, 0.5f},
        {"not a number", buffer.data(), 256, {4, 4}, source.data(), 64, {4, 4}, nan},
        {"infinite", buffer.data(), 256, {4, 4}, source.data(), 64, {4, 4}, INFINITY},
        {"too sharp", buffer.data(), 256, {4, 4}, source.data(), 64, {4, 4}, 1025.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(
            ImgScale(c.dest, c.destBytes, c.destDims, c.source, c.sourceBytes, c.sourceDims, c.sharpness))
            << c.what;
    }
    EXPECT_EQ(before, buffer);

    // Adjacent buffers are fine, and the largest sharpness still filters.
    ASSERT_TRUE(
        ImgScale(buffer.data() + 16, 192, {4, 4}, buffer.data(), 64, {4, 4}, IMG_SCALE_SHARPNESS_MAX));
}
