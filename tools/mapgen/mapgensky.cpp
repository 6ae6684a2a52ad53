// Sky textures of the map writer.

#include "tools/mapgen/mapgensky.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"

#include <cmath>

namespace {

// Computes three small sky images from formulas and wraps each as a DDS file. The pixel functions
// fill texels row by row, packing colours through one helper, and the file functions pass those
// texels with the matching size constants to the encoder. Nothing is random or kept between calls,
// so pixels and files can be requested in any order.
constexpr double TWO_PI = 6.283185307179586;

// Clamping keeps a channel from spilling into its neighbours and lets callers pass values out of
// range. Halves round up: 0.5 becomes 127.5, then 128.
uint32_t Argb(double a, double r, double g, double b) {
    const auto channel = [](double v) {
        const double clamped = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
        return (uint32_t)std::lround(clamped * 255.0);
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The pixel count must equal width times height, as only a bare pointer reaches the encoder.
MapGenBytes DdsOf(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
    const void* bits[1] = {pixels.data()};
    TArray<uint8_t> file;
    const bool encoded = ImgDdsEncode(bits, nullptr, GR_FORMAT_ARGB8888, {width, height}, 1, &file);
    ASSERT(encoded);
    return MapGenBytes(file.begin(), file.end());
}

} // namespace

std::vector<uint32_t> MapGenSkyRampPixels() {
    const uint32_t w = MAPGEN_SKY_RAMP_WIDTH, h = MAPGEN_SKY_RAMP_HEIGHT;
    std::vector<uint32_t> out((size_t)w * h);
    // Dividing by h - 1 makes the last row exactly 1. Row 32 of 64 gives about 0.26, so red is
    // about 0.32.
    for (uint32_t y = 0; y < h; ++y) {
        // Most of the change lies near the horizon, as in a clear sky.
        const double v = std::pow((double)y / (double)(h - 1), 2.0);
        const uint32_t texel = Argb(1.0, 0.2 + 0.45 * v, 0.4 + 0.35 * v, 0.85 + 0.12 * v);
        for (uint32_t x = 0; x < w; ++x)
            out[(size_t)y * w + x] = texel;
    }
    return out;
}

std::vector<uint32_t> MapGenSkyCloudPixels() {
    const uint32_t size = MAPGEN_SKY_CLOUD_SIZE;
    std::vector<uint32_t> out((size_t)size * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const double u = TWO_PI * x / size, v = TWO_PI * y / size;
            // Whole periods across each side, so the texture tiles.
            const double a = std::sin(2.0 * u) * std::sin(3.0 * v) + 0.5 * std::sin(5.0 * u + v);
            // Where the wave is negative, alpha clamps to 0, which leaves the clear gaps between
            // clouds.
            out[(size_t)y * size + x] = Argb(0.8 * a, 1.0, 1.0, 1.0);
        }
    }
    return out;
}

std::vector<uint32_t> MapGenSkySunPixels() {
    const uint32_t size = MAPGEN_SKY_SUN_SIZE;
    std::vector<uint32_t> out((size_t)size * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            // Texel centres are sampled, which keeps the disc symmetric. Distance 1 is the middle
            // of a side; the corners lie beyond it and clamp to alpha 0.
            const double dx = (x + 0.5) / size - 0.5, dy = (y + 0.5) / size - 0.5;
            const double d = std::sqrt(dx * dx + dy * dy) * 2.0;
            out[(size_t)y * size + x] = Argb(1.0 - d * d, 1.0, 0.95, 0.7);
        }
    }
    return out;
}

MapGenBytes MapGenSkyRampFile() {
    return DdsOf(MapGenSkyRampPixels(), MAPGEN_SKY_RAMP_WIDTH, MAPGEN_SKY_RAMP_HEIGHT);
}

MapGenBytes MapGenSkyCloudFile() {
    return DdsOf(MapGenSkyCloudPixels(), MAPGEN_SKY_CLOUD_SIZE, MAPGEN_SKY_CLOUD_SIZE);
}

MapGenBytes MapGenSkySunFile() {
    return DdsOf(MapGenSkySunPixels(), MAPGEN_SKY_SUN_SIZE, MAPGEN_SKY_SUN_SIZE);
}
