// Scaling a 1024 x 1024 ARGB 8888 image to 333 x 333 (and halving it, the
// mip case), beside stb_image_resize as a yardstick: Catmull-Rom, wrapping
// edges, alpha-weighted colour, linear colour space, the settings closest to
// ours. stb widens its filter when it shrinks (every source pixel counts),
// where ours always samples 4 x 4: the figures compare cost, not the same
// work.

#include <benchmark/benchmark.h>

#include "engine/gr/img/imgscale.h"

#include "tests/support/testimage.h"

#include <cstdint>
#include <vector>

#include <stb_image_resize.h>

namespace {

constexpr uint32_t SOURCE_SIDE = 1024;

const std::vector<uint32_t>& ISource() {
    static const std::vector<uint32_t> s_source =
        TestMakeImage(TEST_IMAGE_DECAL, SOURCE_SIDE, SOURCE_SIDE, 1);
    return s_source;
}

void BM_ImgScale(benchmark::State& state) {
    const uint32_t side = (uint32_t)state.range(0);
    const std::vector<uint32_t>& source = ISource();
    std::vector<uint32_t> dest((size_t)side * side);
    for (auto _ : state) {
        const bool scaled = ImgScale(dest.data(), dest.size() * 4, {side, side}, source.data(),
                                     source.size() * 4, {SOURCE_SIDE, SOURCE_SIDE}, 0.5f);
        benchmark::DoNotOptimize(scaled);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_StbResize(benchmark::State& state) {
    const int side = (int)state.range(0);
    const std::vector<uint32_t>& source = ISource();
    std::vector<uint32_t> dest((size_t)side * side);
    for (auto _ : state) {
        const int done = stbir_resize_uint8_generic(
            reinterpret_cast<const unsigned char*>(source.data()), SOURCE_SIDE, SOURCE_SIDE, SOURCE_SIDE * 4,
            reinterpret_cast<unsigned char*>(dest.data()), side, side, side * 4, 4, 3, 0, STBIR_EDGE_WRAP,
            STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

} // namespace

BENCHMARK(BM_ImgScale)->Arg(333)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbResize)->Arg(333)->Arg(512)->Unit(benchmark::kMillisecond);
