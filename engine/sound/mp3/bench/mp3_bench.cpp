// The layer III decoder against the mpg123 command (its optimised x86-64
// decoder, run as one process over the same file with -q -t: decode, no
// output) on 60 s of 128 kbps joint stereo and of 64 kbps mono. Each case
// reports times real time; the decoder's cases also the ratio to mpg123's
// speed on the same file (1.0: as fast). The streams are made by
// tools/sound/mp3corpus --bench when the benchmarks build.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/mp3/mp3.h"
#include "tests/support/testcommand.h"
#include "tests/support/testsupport.h"

namespace {

constexpr double STREAM_SECONDS = 60.0;

std::string BenchPath(const char name[]) {
    return std::string(KS_MP3_BENCH_CORPUS) + "/" + name + ".mp3";
}

// Processor seconds of one mpg123 run over the file.
double Mpg123Seconds(const std::string& path) {
    const double before = TestChildCpuMs();
    if (TestRunCommand({"mpg123", "-q", "-t", path}) != 0) {
        return 0;
    }
    return (TestChildCpuMs() - before) / 1000.0;
}

double BestMpg123Seconds(const std::string& path) {
    static std::map<std::string, double> s_best;
    auto found = s_best.find(path);
    if (found != s_best.end()) {
        return found->second;
    }
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        best = std::min(best, Mpg123Seconds(path));
    }
    s_best[path] = best;
    return best;
}

void BM_Mp3Decode(benchmark::State& state, const char* name) {
    const std::string path = BenchPath(name);
    const std::string stream = TestReadFile(path);
    if (stream.empty()) {
        state.SkipWithError("no benchmark stream: build the bench preset's ks_mp3_bench_corpus");
        return;
    }
    Mp3Startup();
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<uint8_t> pcm(MP3_FRAME_PCM_MAX_BYTES);
    double best = 1e9;
    for (auto _ : state) {
        // Processor time, as mpg123's is measured: wall time would count the
        // machine's load.
        const std::clock_t start = std::clock();
        Mp3Open(decoder.get(), stream.data(), static_cast<uint32_t>(stream.size()), nullptr);
        for (;;) {
            uint8_t* ptr = pcm.data();
            uint32_t remaining = static_cast<uint32_t>(pcm.size());
            if (Mp3DecodeFrame(decoder.get(), &ptr, &remaining) != 1) {
                break;
            }
            benchmark::DoNotOptimize(pcm.data());
        }
        best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    const double mpg123 = BestMpg123Seconds(path);
    state.counters["x_realtime"] = STREAM_SECONDS / best;
    state.counters["mpg123_x_realtime"] = mpg123 > 0 ? STREAM_SECONDS / mpg123 : 0;
    state.counters["ratio_to_mpg123"] = mpg123 > 0 ? mpg123 / best : 0;
}

void BM_Mpg123Command(benchmark::State& state, const char* name) {
    const std::string path = BenchPath(name);
    double total = 0;
    for (auto _ : state) {
        const double seconds = Mpg123Seconds(path);
        if (seconds <= 0) {
            state.SkipWithError("the mpg123 command did not run");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["x_realtime"] = STREAM_SECONDS * state.iterations() / total;
}

BENCHMARK_CAPTURE(BM_Mp3Decode, stereo128, "bench128")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mpg123Command, stereo128, "bench128")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mp3Decode, mono64, "bench64mono")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mpg123Command, mono64, "bench64mono")->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
