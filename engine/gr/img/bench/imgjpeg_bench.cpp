// JPEG writer speed and size: our encoder beside libjpeg-turbo's cjpeg at
// quality 95 on the same 1024 x 1024 generated images.
//
// cjpeg runs as a program (a black box, never linked): its Time column is
// the wall time of a run through the shell, and its cpu_ms counter the
// processor time the child processes used per run (what compares with our
// CPU column on a busy machine). Both include starting the process and
// reading and writing its files in the temporary folder, which the
// "cjpeg_8x8_start" row measures on its own, to be subtracted.
// cjpeg subsamples chroma 4:2:0 by default; "-sample 1x1" makes it code
// what we code (4:4:4). Without cjpeg on the machine its rows are skipped.
//
// Counters: bytes is the size of the file; PSNR is over R, G and B, in dB,
// with every file decoded by cjpeg's companion djpeg when it is there.
//
// Run (bench preset, with libjpeg-turbo-progs installed):
//   cmake --preset bench && cmake --build --preset bench --target ks_img_bench
//   build/bench/engine/gr/img/ks_img_bench --benchmark_filter='JpegWrite'

#include <benchmark/benchmark.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgjpeg.h"
#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t IMAGE_SIZE = 1024;

bool IHaveCommand(const char command[]) {
    return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// A binary PPM of the image, cjpeg's input.
std::string IWritePpm(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (const uint32_t pixel : argb) {
        ppm += (char)(pixel >> 16);
        ppm += (char)(pixel >> 8);
        ppm += (char)pixel;
    }
    const std::string path = TestMakeTempFile("ks-bench-jpeg-in");
    TestWriteFile(path, ppm);
    return path;
}

// The PSNR of a JPEG file against the image, decoded by djpeg; 0 without it.
double IPsnrByDjpeg(const std::string& jpegPath, const std::vector<uint32_t>& argb) {
    if (!IHaveCommand("djpeg"))
        return 0;
    const std::string ppmPath = TestMakeTempFile("ks-bench-jpeg-out");
    std::system(("djpeg -ppm -outfile '" + ppmPath + "' '" + jpegPath + "'").c_str());
    const std::string ppm = TestReadFile(ppmPath);
    std::remove(ppmPath.c_str());
    // The header is "P6\n<w> <h>\n255\n"; the pixels are its last bytes.
    if (ppm.size() < argb.size() * 3)
        return 0;
    const size_t start = ppm.size() - argb.size() * 3;
    std::vector<uint32_t> decoded(argb.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        decoded[i] = (uint32_t)(uint8_t)ppm[start + 3 * i] << 16 |
                     (uint32_t)(uint8_t)ppm[start + 3 * i + 1] << 8 | (uint8_t)ppm[start + 3 * i + 2];
    }
    return TestPsnr(argb, decoded, 0x00FFFFFF);
}

void ISetCounters(benchmark::State& state, size_t bytes, double psnr) {
    state.counters["bytes"] = (double)bytes;
    state.counters["PSNR"] = psnr;
}

void BM_JpegOurs(benchmark::State& state, TestImageKind kind) {
    const std::vector<uint32_t> argb = TestMakeImage(kind, IMAGE_SIZE, IMAGE_SIZE, 1);
    void* bits[2] = {const_cast<uint32_t*>(argb.data()), nullptr};
    TArray<uint8_t> output;
    for (auto _ : state) {
        output.Clear();
        if (!ImgJpegEncode(bits, nullptr, GR_FORMAT_XRGB8888, {IMAGE_SIZE, IMAGE_SIZE}, 1, &output)) {
            state.SkipWithError("the writer failed");
            return;
        }
        benchmark::DoNotOptimize(output.Data());
    }
    const std::string path = TestMakeTempFile("ks-bench-jpeg-ours");
    TestWriteFile(path, std::string(output.begin(), output.end()));
    ISetCounters(state, output.Count(), IPsnrByDjpeg(path, argb));
    std::remove(path.c_str());
}

void BM_JpegCjpeg(benchmark::State& state, TestImageKind kind, uint32_t size, const char options[]) {
    if (!IHaveCommand("cjpeg")) {
        state.SkipWithError("cjpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    const std::vector<uint32_t> argb = TestMakeImage(kind, size, size, 1);
    const std::string input = IWritePpm(argb, size, size), output = TestMakeTempFile("ks-bench-jpeg-cjpeg");
    const std::string command =
        std::string("cjpeg -quality 95 ") + options + " -outfile '" + output + "' '" + input + "'";
    const double before = TestChildCpuMs();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cjpeg failed");
            break;
        }
    }
    const double cpuMs = (TestChildCpuMs() - before) / (double)state.iterations();
    ISetCounters(state, (size_t)TestFileSize(output), IPsnrByDjpeg(output, argb));
    state.counters["cpu_ms"] = cpuMs;
    std::remove(input.c_str());
    std::remove(output.c_str());
}

void RegisterAll() {
    for (uint32_t kind = 0; kind < TEST_IMAGE_KINDS; ++kind) {
        const TestImageKind k = (TestImageKind)kind;
        const std::string prefix = std::string("BM_JpegWrite/") + TestImageKindName(k) + "/";
        benchmark::RegisterBenchmark((prefix + "ours_444").c_str(), BM_JpegOurs, k)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "cjpeg_444").c_str(), BM_JpegCjpeg, k, IMAGE_SIZE,
                                     "-sample 1x1")
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "cjpeg_420").c_str(), BM_JpegCjpeg, k, IMAGE_SIZE, "")
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_JpegWrite/cjpeg_8x8_start", BM_JpegCjpeg, TEST_IMAGE_SKY, 8u, "")
        ->Unit(benchmark::kMillisecond);
}

const int s_registered = (RegisterAll(), 0);

} // namespace
