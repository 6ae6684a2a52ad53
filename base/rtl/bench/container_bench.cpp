// Throughput of the containers' hot paths.
#include <benchmark/benchmark.h>

#include "base/rtl/core/array.h"
#include "base/rtl/fifo.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/pool.h"

#include <vector>

namespace {

// Eight 8-byte words make 64 bytes, and the struct is trivially copyable, so growth can move the
// elements as raw bytes.
struct Element64 {
    uint64_t words[8];
};

struct Node {
    uint64_t payload;
    TLink m_link;
};

} // namespace

static void BM_ArrayAddInts(benchmark::State& state) {
    const uint32_t count = (uint32_t)state.range(0);
    for (auto _ : state) {
        // A new array each pass: growing from empty and the final free are timed together with the
        // adds.
        TArray<int> array;
        for (uint32_t i = 0; i < count; ++i)
            array.Add((int)i);
        benchmark::DoNotOptimize(array.Data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ArrayAddInts)->Arg(1000)->Arg(100000);

static void BM_ArrayAdd64ByteElements(benchmark::State& state) {
    const uint32_t count = (uint32_t)state.range(0);
    Element64 element = {};
    for (auto _ : state) {
        TArray<Element64> array;
        for (uint32_t i = 0; i < count; ++i) {
            element.words[0] = i;
            array.Add(element);
        }
        benchmark::DoNotOptimize(array.Data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ArrayAdd64ByteElements)->Arg(1000)->Arg(100000);

static void BM_ListLinkUnlink(benchmark::State& state) {
    std::vector<Node> nodes(1024);
    // Declared after the nodes and so destroyed before them; the list never outlives what it
    // links.
    LIST_DECLARE(Node, m_link) list;
    for (auto _ : state) {
        for (Node& node : nodes)
            list.Link(&node);
        // Every node must be out of the list again before the next pass links it. One item in the
        // rate below is a link and an unlink.
        for (Node& node : nodes)
            list.Unlink(&node);
    }
    state.SetItemsProcessed(state.iterations() * nodes.size());
}
BENCHMARK(BM_ListLinkUnlink);

static void BM_PoolAllocFree(benchmark::State& state) {
    CPool pool;
    std::vector<void*> elements(1024);
    for (auto _ : state) {
        // All 1024 blocks are live at once before the first is freed, so a pass does not just hand
        // one block back and forth.
        for (void*& element : elements)
            element = POOL_ALLOC(pool, 48);
        for (void* element : elements)
            pool.Free(element);
    }
    state.SetItemsProcessed(state.iterations() * elements.size());
}
BENCHMARK(BM_PoolAllocFree);

static void BM_FifoPushPop(benchmark::State& state) {
    TFifo<uint64_t> fifo;
    uint64_t sum = 0;
    for (auto _ : state) {
        // Keeps about 100 elements queued so the ring wraps continually.
        for (uint64_t i = 0; i < 100; ++i)
            fifo.Push(i);
        // Takes out as many as went in: each pass adds 0 + 1 + ... + 99 = 4950 to sum, whose use
        // after the loop keeps the pops from being optimised away.
        for (int i = 0; i < 100; ++i)
            sum += fifo.Pop();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FifoPushPop);
