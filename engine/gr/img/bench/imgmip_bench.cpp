// The cost of a whole mip chain under a 1024 x 1024 ARGB 8888 level: the work
// a texture does when its file brings one level only. Opaque texels take the
// plain average of every 2 x 2 group; texels with differing alphas the
// weighted one.
#include <benchmark/benchmark.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmip.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t BENCH_SIZE = 1024;
constexpr uint32_t BENCH_LEVELS = 11;

void MipChain(benchmark::State& state, bool mixedAlpha) {
    std::vector<std::vector<uint32_t>> levels;
    std::vector<void*> bits;
    for (uint32_t level = 0, size = BENCH_SIZE; level < BENCH_LEVELS; ++level, size /= 2) {
        levels.emplace_back((size_t)size * size);
        bits.push_back(levels.back().data());
    }
    std::mt19937 random(7);
    for (uint32_t& texel : levels[0]) {
        const uint32_t alpha = mixedAlpha ? random() % 4 * 0x55 : 0xFF;
        texel = alpha << 24 | (random() & 0xFFFFFF);
    }
    for (auto _ : state) {
        ImgMipGenerate(bits.data(), GR_FORMAT_ARGB8888, {BENCH_SIZE, BENCH_SIZE}, nullptr, 1, BENCH_LEVELS);
        benchmark::DoNotOptimize(levels[BENCH_LEVELS - 1][0]);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * BENCH_SIZE * BENCH_SIZE * 4);
}

void BM_MipChainOpaque(benchmark::State& state) {
    MipChain(state, false);
}
void BM_MipChainMixedAlpha(benchmark::State& state) {
    MipChain(state, true);
}

BENCHMARK(BM_MipChainOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChainMixedAlpha)->Unit(benchmark::kMillisecond);

} // namespace
