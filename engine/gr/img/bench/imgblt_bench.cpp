// The blits a texture upload does most: a 1024 x 1024 ARGB 8888 level into
// RGB 565 and into DXT1, and DXT1 and DXT5 levels back into ARGB 8888, each
// through ImgBlt with its direct kernel. The images are natural-looking test
// images (stone: fine grain, no alpha; decal: hard edges with soft alpha).
// The DXT decodes stand beside a bare loop over the blocks that calls the
// block decoder and copies its rows, the most a blit can be asked to reach.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_img_bench
//   build/bench/engine/gr/img/ks_img_bench --benchmark_filter='Blt|Bare'
#include <benchmark/benchmark.h>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testimage.h"

#include <cstdint>
#include <cstring>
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
void BM_BltDxt1ToArgb8888(benchmark::State& state) {
    Blit(state, GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, TEST_IMAGE_STONE, 0);
}

// The bare block loop: decode each block, copy its four rows.
void DecodeBare(benchmark::State& state, uint32_t format, TestImageKind kind) {
    const Coord2u dims = {BENCH_SIZE, BENCH_SIZE};
    std::vector<uint32_t> argb = TestMakeImage(kind, BENCH_SIZE, BENCH_SIZE, 11);
    std::vector<uint8_t> source((size_t)BENCH_SIZE * BENCH_SIZE);
    const void* argbBits[1] = {argb.data()};
    void* encodeBits[1] = {source.data()};
    ImgBlt(encodeBits, nullptr, format, nullptr, argbBits, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
           nullptr);
    const bool dxt1 = format == GR_FORMAT_DXT1;
    const uint32_t words = dxt1 ? 2 : 4;
    const uint32_t alphaEnc = dxt1 ? IMG_DXT_ALPHA_ONE_BIT : IMG_DXT_ALPHA_INTERPOLATED;
    std::vector<uint32_t> dest((size_t)BENCH_SIZE * BENCH_SIZE);
    for (auto _ : state) {
        const uint8_t* block = source.data();
        for (uint32_t y = 0; y < BENCH_SIZE; y += 4) {
            for (uint32_t x = 0; x < BENCH_SIZE; x += 4, block += words * 4) {
                uint32_t loaded[4], texels[16];
                ImgDxtLoadWords(loaded, block, words);
                ImgDxtDecodeBlock(texels, loaded, alphaEnc, IMG_DXT_DECODE_PLAIN);
                for (uint32_t row = 0; row < 4; ++row)
                    memcpy(&dest[(size_t)(y + row) * BENCH_SIZE + x], &texels[row * 4], 16);
            }
        }
        benchmark::DoNotOptimize(dest[0]);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * BENCH_SIZE * BENCH_SIZE);
}
void BM_BareDxt1ToArgb8888(benchmark::State& state) {
    DecodeBare(state, GR_FORMAT_DXT1, TEST_IMAGE_STONE);
}
void BM_BareDxt5ToArgb8888(benchmark::State& state) {
    DecodeBare(state, GR_FORMAT_DXT5, TEST_IMAGE_DECAL);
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
BENCHMARK(BM_BltDxt1ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDxt1ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDxt5ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BltArgb8888BlendRgb565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BltDxt5ToRgb565TwoPasses)->Unit(benchmark::kMillisecond);

} // namespace
