// The blits a texture upload does most: a 1024 x 1024 ARGB 8888 level into
// RGB 565 and into DXT1, and a DXT5 level back into ARGB 8888, each through
// ImgBlt with its direct kernel. The images are natural-looking test images
// (stone: fine grain, no alpha; decal: hard edges with soft alpha).
#include <benchmark/benchmark.h>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testimage.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t BENCH_SIZE = 1024;

void Blit(benchmark::State& state, uint32_t destFormat, uint32_t sourceFormat, TestImageKind kind,
          uint32_t bltFlags) {
    const Coord2u dims = {BENCH_SIZE, BENCH_SIZE};
    std::vector<uint32_t> argb = TestMakeImage(kind, BENCH_SIZE, BENCH_SIZE, 11);
    // Sources in a block format are encoded once, outside the timing.
    std::vector<uint8_t> source((size_t)BENCH_SIZE * BENCH_SIZE * 4);
    const void* argbBits[1] = {argb.data()};
    void* encodeBits[1] = {source.data()};
    if (!ImgBlt(encodeBits, nullptr, sourceFormat, nullptr, argbBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
                dims, 1, 0, nullptr)) {
        state.SkipWithError("the source cannot be made");
        return;
    }
    std::vector<uint8_t> dest((size_t)BENCH_SIZE * BENCH_SIZE * 4);
    void* destBits[1] = {dest.data()};
    const void* sourceBits[1] = {source.data()};
    uint32_t passes = 0;
    for (auto _ : state) {
        ImgBlt(destBits, nullptr, destFormat, nullptr, sourceBits, nullptr, sourceFormat, nullptr, dims, 1,
               bltFlags, &passes);
        benchmark::DoNotOptimize(dest[0]);
    }
    state.counters["passes"] = passes;
    state.SetItemsProcessed((int64_t)state.iterations() * BENCH_SIZE * BENCH_SIZE);
}

void BM_BltArgb8888ToRgb565(benchmark::State& state) {
    Blit(state, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, TEST_IMAGE_STONE, 0);
}
void BM_BltArgb8888ToDxt1(benchmark::State& state) {
    Blit(state, GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, TEST_IMAGE_STONE, 0);
}
void BM_BltDxt5ToArgb8888(benchmark::State& state) {
    Blit(state, GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, TEST_IMAGE_DECAL, 0);
}
// For scale: a blend over the destination, and a pair without a kernel of
// its own that goes through ARGB 8888 in two passes.
void BM_BltArgb8888BlendRgb565(benchmark::State& state) {
    Blit(state, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, TEST_IMAGE_DECAL, GR_BLT_BLEND);
}
void BM_BltDxt5ToRgb565TwoPasses(benchmark::State& state) {
    Blit(state, GR_FORMAT_RGB565, GR_FORMAT_DXT5, TEST_IMAGE_DECAL, 0);
}

BENCHMARK(BM_BltArgb8888ToRgb565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BltArgb8888ToDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BltDxt5ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BltArgb8888BlendRgb565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BltDxt5ToRgb565TwoPasses)->Unit(benchmark::kMillisecond);

} // namespace
