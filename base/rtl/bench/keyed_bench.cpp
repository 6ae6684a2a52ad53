// Throughput of the keyed containers at a small and a large size.
#include <benchmark/benchmark.h>

#include "base/rtl/btree.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/prique.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The link sits inside the node, so the benchmarks size their node vectors before linking anything
// and do not resize them afterwards.
struct HashNode {
    uint32_t key;
    THashLink m_hashLink;
};

using HashTable = HASH_DECLARE(HashNode, m_hashLink);

struct TimerNode {
    uint32_t id;
    CPriority m_due;
};

using TimerQueue = PRIQUE_DECLARE(TimerNode, m_due);

// A free extent as the archive's trees hold it.
struct Extent {
    uint64_t offset;
    uint32_t size;
    uint32_t reserved;
};

int CompareExtents(const void* key, const void* element, void*) {
    const uint64_t a = static_cast<const Extent*>(key)->offset;
    const uint64_t b = static_cast<const Extent*>(element)->offset;
    // Two comparisons instead of a subtraction, because a 64-bit difference does not fit an int:
    // offsets 0x100000000 and 0 would differ by a value whose low 32 bits are zero and compare as
    // equal.
    return (a > b) - (a < b);
}

std::vector<uint32_t> RandomKeys(size_t count) {
    // The fixed seed gives the same keys on every run, so results can be compared. Keys are drawn
    // independently and may repeat.
    std::mt19937 random(42);
    std::vector<uint32_t> keys(count);
    for (uint32_t& key : keys)
        key = random();
    return keys;
}

std::vector<Extent> RandomExtents(size_t count) {
    std::vector<Extent> extents(count);
    std::mt19937_64 random(42);
    // Clearing the low 12 bits aligns each offset to the extent's size of 0x1000: 0x12345678
    // becomes 0x12345000. Offsets come unsorted, so the trees are filled in random order.
    for (Extent& extent : extents)
        extent = {random() & ~(uint64_t)0xFFF, 0x1000, 0};
    return extents;
}

void FillHash(HashTable* table, std::vector<HashNode>* nodes) {
    for (HashNode& node : *nodes)
        table->Insert(&node, HashDword(node.key));
}

std::vector<HashNode> HashNodes(size_t count) {
    const std::vector<uint32_t> keys = RandomKeys(count);
    std::vector<HashNode> nodes(count);
    for (size_t i = 0; i < count; ++i)
        nodes[i].key = keys[i];
    return nodes;
}

} // namespace

// range(0): node count; range(1): slot limit (1024 is the default: past it
// the chains grow).
static void BM_HashInsert(benchmark::State& state) {
    std::vector<HashNode> nodes = HashNodes((size_t)state.range(0));
    for (auto _ : state) {
        // The table dies at the end of each pass while the nodes live on, so its teardown is timed
        // too and the same nodes serve the next pass.
        HashTable table((uint32_t)state.range(1));
        FillHash(&table, &nodes);
        benchmark::DoNotOptimize(table.Head());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// With 1024 slots, 10,000 nodes average about 10 to a slot and a million about 977; with 2^20
// slots a million nodes average just under one.
BENCHMARK(BM_HashInsert)->Args({10000, 1024})->Args({1000000, 1024})->Args({1000000, 1 << 20});

static void BM_HashFind(benchmark::State& state) {
    std::vector<HashNode> nodes = HashNodes((size_t)state.range(0));
    HashTable table((uint32_t)state.range(1));
    FillHash(&table, &nodes);
    for (auto _ : state) {
        for (const HashNode& node : nodes) {
            const uint32_t key = node.key;
            // The hash must be made as in FillHash, or the search would look in the wrong place.
            // The key test is still needed because different keys can share a slot.
            benchmark::DoNotOptimize(
                table.Find(HashDword(key), [key](const HashNode& other) { return other.key == key; }));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A million nodes in 1024 slots would take minutes; 100,000 show the chains.
BENCHMARK(BM_HashFind)->Args({10000, 1024})->Args({100000, 1024})->Args({1000000, 1 << 20});

// Fills the queue, then empties it in order.
static void BM_PriorityQueuePushPop(benchmark::State& state) {
    const size_t count = (size_t)state.range(0);
    const std::vector<uint32_t> keys = RandomKeys(count);
    std::vector<TimerNode> nodes(count);
    TimerQueue queue;
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            // The shift leaves priorities below 2^30: the largest key, 0xFFFFFFFF, becomes
            // 0x3FFFFFFF. Each node is out of the queue when its priority is set, since the
            // previous pass emptied it.
            nodes[i].m_due.SetPriority(keys[i] >> 2); // within 2^31 of each other
            queue.Insert(&nodes[i]);
        }
        // Pop gives null once the queue is empty, which ends the loop.
        while (queue.Pop()) {
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PriorityQueuePushPop)->Arg(10000)->Arg(1000000);

// A timer list at steady state: the due timer is taken and armed again later.
static void BM_PriorityQueueRearm(benchmark::State& state) {
    const size_t count = (size_t)state.range(0);
    const std::vector<uint32_t> keys = RandomKeys(count);
    std::vector<TimerNode> nodes(count);
    // The queue still holds every node when the function ends, so it is declared after them and
    // destroyed first.
    TimerQueue queue;
    for (size_t i = 0; i < count; ++i) {
        nodes[i].m_due.SetPriority(keys[i] & 0xFFFFF);
        queue.Insert(&nodes[i]);
    }
    uint32_t step = 0;
    for (auto _ : state) {
        TimerNode* const due = queue.Pop();
        // The new priority is 1 to 2^20 past the old one, so a timer is never armed again for the
        // same moment: one due at 100 that draws 5 goes back in at 106. The priority is changed
        // only while the node is out of the queue. The remainder keeps the key index in range
        // however many passes run.
        due->m_due.SetPriority(due->m_due.Priority() + 1 + (keys[step++ % count] & 0xFFFFF));
        queue.Insert(due);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PriorityQueueRearm)->Arg(10000)->Arg(1000000);

static void BM_BTreeInsert(benchmark::State& state) {
    const std::vector<Extent> extents = RandomExtents((size_t)state.range(0));
    for (auto _ : state) {
        // Insert copies sizeof(Extent) bytes into the tree's own pool, so the tree keeps no
        // pointer into extents. Freeing the pools at the end of the pass is part of the measured
        // time.
        CBTree tree(CompareExtents, sizeof(Extent));
        for (const Extent& extent : extents)
            tree.Insert(&extent);
        benchmark::DoNotOptimize(tree.Root());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BTreeInsert)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_BTreeFind(benchmark::State& state) {
    const std::vector<Extent> extents = RandomExtents((size_t)state.range(0));
    CBTree tree(CompareExtents, sizeof(Extent));
    for (const Extent& extent : extents)
        tree.Insert(&extent);
    for (auto _ : state) {
        for (const Extent& extent : extents)
            benchmark::DoNotOptimize(tree.Find(&extent));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BTreeFind)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_BTreeRemove(benchmark::State& state) {
    const std::vector<Extent> extents = RandomExtents((size_t)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that the delete can fall inside a paused stretch; a local tree would be
        // destroyed after timing had resumed, at the end of the pass.
        CBTree* const tree = new CBTree(CompareExtents, sizeof(Extent));
        for (const Extent& extent : extents)
            tree->Insert(&extent);
        state.ResumeTiming();
        // Each call takes out one element with an equal offset, so repeated offsets are matched
        // one for one and the tree ends empty.
        for (const Extent& extent : extents)
            benchmark::DoNotOptimize(tree->Remove(&extent));
        state.PauseTiming();
        delete tree;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BTreeRemove)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
