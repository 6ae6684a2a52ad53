// Water textures of the map writer.

#include "tools/mapgen/mapgenwater.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"

#include <cmath>

namespace {

// Computes the grey water images from sine waves and wraps them as DDS files. The noise and
// pattern functions each fill a 64 x 64 grid, turning a brightness into an opaque texel through
// Grey, and the two file functions pass the result to DdsOf. Every wave has a whole number of
// periods across the texture, so opposite edges join without a seam.
constexpr double TWO_PI = 6.283185307179586;

// Waves that tile the texture: whole numbers of crests across each side.
struct Wave {
    int32_t kx, ky;
    double weight;
};
// The weights add up to 1, so the sum stays within -1 to 1 and maps onto the full grey range
// without clipping. Keep that total when changing a wave.
const Wave kWaves[] = {{1, 2, 0.35}, {-3, 1, 0.25}, {2, -5, 0.2}, {6, 3, 0.12}, {-7, -6, 0.08}};

uint32_t Grey(double value) {
    const double clamped = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    const uint32_t g = (uint32_t)std::lround(clamped * 255.0);
    return 0xFF000000u | g << 16 | g << 8 | g;
}

// The dimensions are fixed here, so pixels must hold 64 x 64 texels.
MapGenBytes DdsOf(const std::vector<uint32_t>& pixels) {
    const void* bits[1] = {pixels.data()};
    TArray<uint8_t> file;
    const bool encoded = ImgDdsEncode(bits, nullptr, GR_FORMAT_ARGB8888,
                                      {MAPGEN_WATER_TEXTURE_SIZE, MAPGEN_WATER_TEXTURE_SIZE}, 1, &file);
    ASSERT(encoded);
    return MapGenBytes(file.begin(), file.end());
}

} // namespace

std::vector<uint32_t> MapGenWaterNoisePixels(uint32_t layer) {
    ASSERT(layer < MAPGEN_WATER_NOISE_LAYERS);
    const uint32_t size = MAPGEN_WATER_TEXTURE_SIZE;
    const double phase = TWO_PI * (double)layer / MAPGEN_WATER_NOISE_LAYERS;
    std::vector<uint32_t> out((size_t)size * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            double sum = 0.0;
            // Wave w gains w + 1 whole turns over the 32 layers, the last one five. Whole turns
            // are what make a layer 32 equal layer 0 and close the loop.
            for (uint32_t w = 0; w < std::size(kWaves); ++w) {
                const Wave& wave = kWaves[w];
                const double along = TWO_PI * (wave.kx * (double)x + wave.ky * (double)y) / size;
                // Each wave turns once per cycle, the finer ones faster.
                sum += wave.weight * std::sin(along + (double)(w + 1) * phase);
            }
            out[(size_t)y * size + x] = Grey(0.5 + 0.5 * sum);
        }
    }
    return out;
}

std::vector<uint32_t> MapGenWaterPatternPixels() {
    const uint32_t size = MAPGEN_WATER_TEXTURE_SIZE;
    std::vector<uint32_t> out((size_t)size * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const double u = TWO_PI * x / size, v = TWO_PI * y / size;
            // Bright where two crossing wave trains meet their crests.
            const double a = std::sin(2.0 * u + std::sin(v)), b = std::sin(3.0 * v + std::sin(2.0 * u));
            // The sixth power leaves only the peaks: a product of 1 gives grey 153, 0.9 gives 81
            // and 0.5 gives 2. Two troughs count like two crests.
            const double line = std::pow(std::fabs(a * b), 6.0);
            out[(size_t)y * size + x] = Grey(0.6 * line);
        }
    }
    return out;
}

MapGenBytes MapGenWaterNoiseFile(uint32_t layer) {
    return DdsOf(MapGenWaterNoisePixels(layer));
}

MapGenBytes MapGenWaterPatternFile() {
    return DdsOf(MapGenWaterPatternPixels());
}
