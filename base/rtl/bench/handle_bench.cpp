// The handle table's hot paths: a lookup (every file read makes several),
// from one thread and from several at once, and a handle's whole life.
//
//   cmake --preset bench && cmake --build build/bench --target ks_rtl_bench
//   build/bench/base/rtl/ks_rtl_bench --benchmark_filter=Handle
#include <benchmark/benchmark.h>

#include "base/rtl/core/handle.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t BENCH_KEY = HandleMakeKey("file");

struct CBenchObject : CRefObject {
    uint32_t m_value = 1;
};

// Each thread looks its own handles up, a few hundred of them in turn, as a
// reader walks the files it has open.
void BM_HandleGet(benchmark::State& state) {
    std::vector<HHandle> handles;
    for (int i = 0; i < 256; ++i)
        handles.push_back(HandleCreate(new CBenchObject, "HFile", BENCH_KEY, nullptr, nullptr));
    size_t next = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += static_cast<CBenchObject*>(HandleGet(handles[next], BENCH_KEY))->m_value;
        next = (next + 1) & 255;
    }
    benchmark::DoNotOptimize(sum);
    for (HHandle handle : handles)
        HandleClose(handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleGet)->UseRealTime()->Threads(1)->Threads(4)->Threads(8);

// One handle that every thread looks up: the lookups share its record.
void BM_HandleGetShared(benchmark::State& state) {
    static HHandle s_handle;
    if (state.thread_index() == 0)
        s_handle = HandleCreate(new CBenchObject, "HFile", BENCH_KEY, nullptr, nullptr);
    uint32_t sum = 0;
    for (auto _ : state)
        sum += static_cast<CBenchObject*>(HandleGet(s_handle, BENCH_KEY))->m_value;
    benchmark::DoNotOptimize(sum);
    if (state.thread_index() == 0)
        HandleClose(s_handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleGetShared)->UseRealTime()->Threads(1)->Threads(4);

// A handle made and closed, with one lookup between: an open file's life.
void BM_HandleCreateClose(benchmark::State& state) {
    CBenchObject* const keep = new CBenchObject;
    const HHandle keeper = HandleCreate(keep, "HFile", BENCH_KEY, nullptr, nullptr);
    uint32_t sum = 0;
    for (auto _ : state) {
        const HHandle handle = HandleCreate(keep, "HFile", BENCH_KEY, nullptr, nullptr);
        sum += static_cast<CBenchObject*>(HandleGet(handle, BENCH_KEY))->m_value;
        HandleClose(handle);
    }
    benchmark::DoNotOptimize(sum);
    HandleClose(keeper);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleCreateClose)->UseRealTime()->Threads(1)->Threads(4);

} // namespace
