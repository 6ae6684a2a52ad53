// The PCX and PSD readers beside outside decoders of the same files, as
// yardsticks: stb_image for PSD (linked into this benchmark alone; without
// it the file is left out) and Pillow for PCX, which runs as a program (a
// black box, never linked) and times its own decoding of the file in a loop
// (its per-decode time is the pillow_us counter of the "pillow" rows; the
// rows' own Time is the whole program's and means nothing). Each file is a
// 1024 x 1024 natural-looking image written by our writers (PSD run-length
// rows by a PackBits coder of the test kit); each iteration detects and
// decodes into memory allocated once.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_img_bench
//   build/bench/engine/gr/img/ks_img_bench --benchmark_filter='Read|Tga'
// and compare each reader's median with its yardstick's (PCX: pillow_us).

#include <benchmark/benchmark.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"

#include "base/os/core/mem.h"
#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stb_image.h>

namespace {

constexpr uint32_t SIDE = 1024;

enum FileKind : uint32_t {
    FILE_PCX_RGB,
    FILE_PCX_P8,
    FILE_PSD_RGB_RLE,
    FILE_PSD_ARGB_RLE,
    FILE_PSD_RGB_RAW,
    FILE_KINDS,
};

const char* const FILE_NAMES[FILE_KINDS] = {"pcx_rgb", "pcx_p8", "psd_rgb_rle", "psd_argb_rle",
                                            "psd_rgb_raw"};

uint32_t IFormatOf(FileKind kind) {
    switch (kind) {
    case FILE_PCX_RGB:
    case FILE_PSD_RGB_RLE:
    case FILE_PSD_RGB_RAW:
        return GR_FORMAT_RGB888;
    case FILE_PCX_P8:
        return GR_FORMAT_P8;
    default:
        return GR_FORMAT_ARGB8888;
    }
}

// The image in the file's format: P 8 takes the top 3-3-2 bits of each
// pixel as its index into a palette of those colours.
std::vector<uint8_t> IPixels(uint32_t format, std::vector<uint32_t>* palette) {
    const std::vector<uint32_t> argb = TestMakeImage(TEST_IMAGE_STONE, SIDE, SIDE, 5);
    const uint32_t bytes = ImgFmtGetBitsPerPixel(format) / 8;
    std::vector<uint8_t> pixels(argb.size() * bytes);
    palette->assign(256, 0);
    for (uint32_t i = 0; i < 256; ++i)
        (*palette)[i] = 0xFF000000u | (i & 0xE0) << 16 | (i & 0x1C) << 11 | (i & 3) << 6;
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint32_t p = argb[i];
        if (bytes == 1)
            pixels[i] = (uint8_t)(((p >> 16) & 0xE0) | ((p >> 11) & 0x1C) | ((p >> 6) & 3));
        else
            memcpy(&pixels[i * bytes], &p, bytes);
    }
    return pixels;
}

// The raw PSD file turned run-length: everything up to the compression
// field, then compression 1, the row count table and the PackBits rows.
std::vector<uint8_t> IPsdRle(const std::vector<uint8_t>& raw, uint32_t channels) {
    const size_t plane = (size_t)SIDE * SIDE;
    const size_t data = raw.size() - plane * channels;
    std::vector<uint8_t> file(raw.begin(), raw.begin() + (ptrdiff_t)data);
    file[data - 1] = 1;
    std::vector<uint8_t> rows;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        for (uint32_t y = 0; y < SIDE; ++y) {
            const std::vector<uint8_t> coded =
                TestPackBits(&raw[data + channel * plane + (size_t)y * SIDE], SIDE);
            file.push_back((uint8_t)(coded.size() >> 8));
            file.push_back((uint8_t)coded.size());
            rows.insert(rows.end(), coded.begin(), coded.end());
        }
    }
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

const std::vector<uint8_t>& IFile(FileKind kind) {
    static std::vector<uint8_t> s_files[FILE_KINDS];
    std::vector<uint8_t>& file = s_files[kind];
    if (!file.empty())
        return file;
    const uint32_t format = IFormatOf(kind);
    std::vector<uint32_t> palette;
    std::vector<uint8_t> pixels = IPixels(format, &palette);
    const void* bits[1] = {pixels.data()};
    TArray<uint8_t> out;
    const bool pcx = kind == FILE_PCX_RGB || kind == FILE_PCX_P8;
    const bool written = pcx ? ImgPcxEncode(bits, palette.data(), format, {SIDE, SIDE}, 1, &out)
                             : ImgPsdEncode(bits, palette.data(), format, {SIDE, SIDE}, 1, &out);
    if (!written)
        return file;
    file.assign(out.begin(), out.end());
    if (kind == FILE_PSD_RGB_RLE || kind == FILE_PSD_ARGB_RLE)
        file = IPsdRle(file, ImgFmtGetBitsPerPixel(format) / 8);
    return file;
}

void BM_ReadOurs(benchmark::State& state, FileKind kind) {
    const std::vector<uint8_t>& file = IFile(kind);
    const bool pcx = kind == FILE_PCX_RGB || kind == FILE_PCX_P8;
    uint32_t* palette = nullptr;
    void** const bits = ImgMemAlloc(IFormatOf(kind), {SIDE, SIDE}, 1, &palette);
    for (auto _ : state) {
        uint32_t format = GR_FORMATS, levels = 0;
        Coord2u dims = {};
        if (pcx) {
            if (!ImgPcxDetect(file.data(), file.size(), &format, &dims, &levels)) {
                state.SkipWithError("not recognised");
                break;
            }
            ImgPcxDecode(file.data(), file.size(), format, dims, 1, bits, palette);
        } else {
            if (!ImgPsdDetect(file.data(), file.size(), &format, &dims, &levels)) {
                state.SkipWithError("not recognised");
                break;
            }
            ImgPsdDecode(file.data(), file.size(), format, dims, 1, bits, palette);
        }
        benchmark::ClobberMemory();
    }
    MemFree(bits);
    state.counters["file_bytes"] = (double)file.size();
}

void BM_ReadStb(benchmark::State& state, FileKind kind) {
    const std::vector<uint8_t>& file = IFile(kind);
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &width, &height, &channels, 0);
        if (!pixels) {
            state.SkipWithError("stb_image refused the file");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

// The first Python that has Pillow: the one on the path, or the system's,
// where Debian's python3-pil installs it; empty when neither has.
std::string IPythonWithPillow() {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import PIL' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

// Pillow times its own loop of opening and loading the file; one run.
void BM_ReadPillow(benchmark::State& state, FileKind kind) {
    const std::string python = IPythonWithPillow();
    if (python.empty()) {
        state.SkipWithError("Pillow is not installed (python3-pil)");
        return;
    }
    const std::vector<uint8_t>& file = IFile(kind);
    const std::string input = TestMakeTempFile("ks-bench-read-in"),
                      result = TestMakeTempFile("ks-bench-read");
    TestWriteFile(input, std::string(file.begin(), file.end()));
    const std::string script = "import io, time, PIL.Image as I\n"
                               "data = open('" +
                               input +
                               "', 'rb').read()\n"
                               "best = []\n"
                               "for r in range(5):\n"
                               "    t = time.perf_counter()\n"
                               "    for i in range(20):\n"
                               "        I.open(io.BytesIO(data)).load()\n"
                               "    best.append((time.perf_counter() - t) / 20)\n"
                               "best.sort()\n"
                               "open('" +
                               result + "', 'w').write(str(best[2] * 1e6))\n";
    const std::string scriptPath = TestMakeTempFile("ks-bench-read-py");
    TestWriteFile(scriptPath, script);
    for (auto _ : state) {
        if (std::system((python + " '" + scriptPath + "'").c_str()) != 0) {
            state.SkipWithError("Pillow failed");
            break;
        }
    }
    state.counters["pillow_us"] = std::atof(TestReadFile(result).c_str());
    std::remove(input.c_str());
    std::remove(result.c_str());
    std::remove(scriptPath.c_str());
}

void RegisterAll() {
    for (uint32_t kind = 0; kind < FILE_KINDS; ++kind) {
        const FileKind k = (FileKind)kind;
        const std::string prefix = std::string("BM_Read/") + FILE_NAMES[kind] + "/";
        benchmark::RegisterBenchmark((prefix + "ours").c_str(), BM_ReadOurs, k)
            ->Unit(benchmark::kMicrosecond);
        if (k == FILE_PCX_RGB || k == FILE_PCX_P8) {
            benchmark::RegisterBenchmark((prefix + "pillow").c_str(), BM_ReadPillow, k)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        } else {
            benchmark::RegisterBenchmark((prefix + "stb").c_str(), BM_ReadStb, k)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

const int s_registered = (RegisterAll(), 0);

} // namespace
