// The skeleton chunks of the demo models parsed, beside a plain copy of the
// same bytes: the parse checks and decodes every key once, so a copy is the
// floor it stands on.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='MdlSkeleton'
#include <benchmark/benchmark.h>

#include "engine/model/mdlskeleton.h"

#include "base/os/core/err.h"
#include "tests/support/testmodel.h"

#include <cstring>
#include <vector>

namespace {

std::vector<const TestModel*> DemoSkeletons(size_t* total) {
    std::vector<const TestModel*> demos;
    *total = 0;
    for (const TestModel& demo : TestModelDemos()) {
        if (demo.skeleton.empty())
            continue;
        demos.push_back(&demo);
        *total += demo.skeleton.size();
    }
    return demos;
}

void MdlSkeletonParseDemos(benchmark::State& state) {
    size_t total = 0;
    const std::vector<const TestModel*> demos = DemoSkeletons(&total);
    for (auto _ : state) {
        for (const TestModel* demo : demos) {
            CModelSkeleton skeleton;
            // The parse checks sound indices against the count alone.
            skeleton.m_soundNameCount = (uint32_t)demo->model.soundNames.size();
            skeleton.m_lineageCount = (uint32_t)demo->model.animationSources.size();
            const uint32_t code =
                skeleton.Parse(demo->skeleton.data(), demo->skeleton.data() + demo->skeleton.size());
            ASSERT(code == MDL_SKELETON_OK);
            benchmark::DoNotOptimize(skeleton.m_bones);
            skeleton.m_soundNameCount = 0;
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
}
BENCHMARK(MdlSkeletonParseDemos);

void MdlSkeletonCopyDemos(benchmark::State& state) {
    size_t total = 0;
    const std::vector<const TestModel*> demos = DemoSkeletons(&total);
    std::vector<uint8_t> copy(total);
    for (auto _ : state) {
        uint8_t* to = copy.data();
        for (const TestModel* demo : demos) {
            memcpy(to, demo->skeleton.data(), demo->skeleton.size());
            to += demo->skeleton.size();
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
}
BENCHMARK(MdlSkeletonCopyDemos);

} // namespace
