// Reading a 1024 x 1024 DXT5 DDS file with its full mip chain: detection
// and the copy of every level into image memory, the whole cost of loading
// a compressed texture before the driver sees it.

#include <benchmark/benchmark.h>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/mem.h"

#include <cstdint>

namespace {

constexpr uint32_t SIDE = 1024;

void BM_ImgDdsDecodeDxt5(benchmark::State& state) {
    const Coord2u dims = {SIDE, SIDE};
    const uint32_t levels = ImgCalcLevelCount(dims);
    void** const source = ImgMemAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, level);
        auto* data = static_cast<uint8_t*>(source[level]);
        for (uint64_t i = 0; i < size; ++i)
            data[i] = (uint8_t)(i * 2654435761u >> 13);
        bytes += size;
    }
    TArray<uint8_t> file;
    ImgDdsEncode(source, nullptr, GR_FORMAT_DXT5, dims, levels, &file);
    MemFree(source);

    for (auto _ : state) {
        uint32_t format = GR_FORMATS;
        Coord2u found = {};
        uint32_t foundLevels = 0;
        uint32_t kind = 0;
        ImgDdsDetect(file.Data(), file.Count(), &format, &found, &foundLevels, &kind);
        void** const bits = ImgMemAlloc(format, found, foundLevels, nullptr);
        const bool ok = ImgDdsDecode(file.Data(), file.Count(), format, found, foundLevels, bits, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
        MemFree(bits);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
}

} // namespace

BENCHMARK(BM_ImgDdsDecodeDxt5)->Unit(benchmark::kMicrosecond);
