// Decoding a 1024 x 1024 32-bit TGA file, plain and run-length encoded,
// beside stb_image as a yardstick (linked into this benchmark alone; without
// it the file is left out). stb_image also swaps blue and red into RGBA
// order, which our reader, keeping the file's byte order, does not need.
//
// Run (bench preset, with libstb-dev installed):
//   cmake --preset bench && cmake --build --preset bench --target ks_img_bench
//   build/bench/engine/gr/img/ks_img_bench --benchmark_filter='Tga'

#include <benchmark/benchmark.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgtga.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "tests/support/testimage.h"

#include <cstring>
#include <vector>

#include <stb_image.h>

namespace {

constexpr uint32_t SIDE = 1024;

// The file of a natural-looking image, uncompressed or run-length encoded.
const std::vector<uint8_t>& IFile(bool rle) {
    static std::vector<uint8_t> s_files[2];
    std::vector<uint8_t>& file = s_files[rle];
    if (!file.empty())
        return file;
    const std::vector<uint32_t> image = TestMakeImage(TEST_IMAGE_DECAL, SIDE, SIDE, 1);
    const uint64_t pixelBytes = (uint64_t)SIDE * SIDE * 4;
    file.assign(18 + pixelBytes * 2, 0);
    file[2] = rle ? 10 : 2;
    ByteStoreLe16(file.data() + 12, SIDE);
    ByteStoreLe16(file.data() + 14, SIDE);
    file[16] = 32;
    file[17] = 8 | 0x20; // top row first, as both readers leave it
    const auto* pixels = reinterpret_cast<const uint8_t*>(image.data());
    if (rle) {
        // The encoder starts from the bottom row: hand it a flipped copy.
        std::vector<uint8_t> flipped(pixelBytes);
        for (uint32_t y = 0; y < SIDE; ++y)
            memcpy(&flipped[(size_t)(SIDE - 1 - y) * SIDE * 4], pixels + (size_t)y * SIDE * 4, SIDE * 4);
        const uint64_t bytes =
            ImgTgaRleEncode(file.data() + 18, file.data() + file.size(),
                            flipped.data() + (size_t)(SIDE - 1) * SIDE * 4, 4, {SIDE, SIDE});
        file.resize(18 + bytes);
    } else {
        memcpy(file.data() + 18, pixels, pixelBytes);
        file.resize(18 + pixelBytes);
    }
    return file;
}

void BM_ImgTgaDecode(benchmark::State& state) {
    const std::vector<uint8_t>& file = IFile(state.range(0) != 0);
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    void** const bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {SIDE, SIDE}, 1, nullptr);
    for (auto _ : state) {
        const bool ok = ImgTgaDetect(file.data(), file.size(), &format, &dims, &levels) &&
                        ImgTgaDecode(file.data(), file.size(), format, dims, 1, bits, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    MemFree(bits);
    state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
    state.counters["file_bytes"] = (double)file.size();
}

void BM_StbTgaDecode(benchmark::State& state) {
    const std::vector<uint8_t>& file = IFile(state.range(0) != 0);
    for (auto _ : state) {
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &width, &height, &channels, 0);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * SIDE * SIDE * 4);
    state.counters["file_bytes"] = (double)file.size();
}

} // namespace

BENCHMARK(BM_ImgTgaDecode)->ArgName("rle")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbTgaDecode)->ArgName("rle")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
