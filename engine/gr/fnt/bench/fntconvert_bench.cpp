// Converting one full text band (256 x 16 intensities) into texture pixels,
// per effect converter: the cost a text model pays per band after the glyphs
// are drawn. Reports pixels per second. The glows are also measured summing
// each pixel's box afresh, the straightforward way the converters' sliding
// sums replace, as a yardstick.
#include <benchmark/benchmark.h>

#include "engine/gr/fnt/fntrender.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

uint32_t BenchColor(uint32_t, uint32_t argb) {
    return argb;
}

// Glyph-like coverage: mostly empty, with runs of full and partial coverage.
std::vector<uint8_t> MakeCoverage(const Coord2u& dims) {
    std::mt19937 random(12345);
    std::vector<uint8_t> coverage(dims.x * dims.y, 0);
    for (uint8_t& value : coverage) {
        const uint32_t roll = random() % 8;
        value = roll < 4 ? 0 : roll < 6 ? 255 : (uint8_t)(random() % 256);
    }
    return coverage;
}

void BM_FontConvertBand(benchmark::State& state) {
    const uint32_t bytesPerPixel = (uint32_t)state.range(0);
    const uint32_t effects = (uint32_t)state.range(1);
    const Coord2u dims{256, 16};
    FontSetColorConverter(BenchColor);
    const uint32_t* const ramp = FontGetRamp(0, 0xFFC08040u, {0, 255}, {128, 255});
    const std::vector<uint8_t> coverage = MakeCoverage(dims);
    std::vector<uint8_t> dest(dims.x * dims.y * bytesPerPixel);
    void* const dstLevels[] = {dest.data()};
    const uint8_t* const srcLevels[] = {coverage.data()};
    for (auto _ : state) {
        FontConvert(dstLevels, Coord2u{0, 0}, dims.x, srcLevels, dims, 1, effects, ramp, bytesPerPixel);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * dims.x * dims.y);
    FontAgeRamps(1);
}

// The glow rules with every box summed afresh (2 bytes per pixel).
void ConvertPerPixelBox(uint16_t* dest, const uint8_t* src, const Coord2u& dims, const uint32_t* ramp,
                        int32_t radius) {
    const int32_t w = (int32_t)dims.x;
    const int32_t h = (int32_t)dims.y;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t sum = 0;
            for (int32_t row = std::max(0, y - radius); row <= std::min(h - 1, y + radius); ++row) {
                for (int32_t column = std::max(0, x - radius); column <= std::min(w - 1, x + radius);
                     ++column)
                    sum += src[row * w + column];
            }
            const uint32_t i = src[y * w + x];
            uint32_t group = 0;
            bool blended;
            if (radius == 1) {
                blended = sum > 1;
                group = sum >= 512 ? 15 : sum / 32;
            } else {
                blended = sum / 12 > 0;
                group = sum / 12 >= 256 ? 15 : sum / 192;
            }
            const uint32_t entry =
                blended ? FONT_RAMP_BLENDED_BLACK + FONT_RAMP_GROUP_ENTRIES * group + i : i;
            dest[y * w + x] = (uint16_t)ramp[entry];
        }
    }
}

void BM_FontConvertBandPerPixelBox(benchmark::State& state) {
    const int32_t radius = (int32_t)state.range(0);
    const Coord2u dims{256, 16};
    FontSetColorConverter(BenchColor);
    const uint32_t* const ramp = FontGetRamp(0, 0xFFC08040u, {0, 255}, {128, 255});
    const std::vector<uint8_t> coverage = MakeCoverage(dims);
    std::vector<uint16_t> dest(dims.x * dims.y);
    for (auto _ : state) {
        ConvertPerPixelBox(dest.data(), coverage.data(), dims, ramp, radius);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * dims.x * dims.y);
    FontAgeRamps(1);
}

BENCHMARK(BM_FontConvertBandPerPixelBox)->ArgName("radius")->Arg(1)->Arg(2);

// Every registered (bytes per pixel, effects) pair.
BENCHMARK(BM_FontConvertBand)
    ->ArgNames({"bpp", "effects"})
    ->Args({1, 0x0})
    ->Args({2, 0x0})
    ->Args({4, 0x0})
    ->Args({2, 0x1})
    ->Args({1, 0x4})
    ->Args({2, 0x4})
    ->Args({4, 0x4})
    ->Args({2, 0x8})
    ->Args({1, 0x10})
    ->Args({2, 0x10})
    ->Args({4, 0x10})
    ->Args({2, 0x20})
    ->Args({2, 0x40});

} // namespace
