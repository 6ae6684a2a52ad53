// The item table and the bags at volume: 100,000 items described and freed,
// and 100,000 moves between two bags, against the pool allocations and the
// array moves alone that they are made of: what the records' bookkeeping
// (the broadcasts, the inventory's rules, the checks) costs beyond them.
#include <benchmark/benchmark.h>

#include "game/item/itemcli.h"
#include "game/item/itemclirec.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/pool.h"
#include "tests/support/testprop.h"

namespace {

constexpr uint32_t ITEMS = 100000;
constexpr uint32_t BAG_SIZE = 200;
constexpr uint32_t MOVES = 100000;

void BM_DescribeAndFreeItems(benchmark::State& state) {
    const CTestPropScope scope;
    // Two rounds of half the items each: ids stay below the table's limit.
    for (auto _ : state) {
        for (uint32_t round = 0; round < 2; ++round) {
            for (ItemId itemId = 1; itemId <= ITEMS / 2; ++itemId) {
                uint32_t existed;
                ItemCliItemSetData(itemId, 0x1000, 2, 0, 0, 0, 0, 0, 1, &existed);
            }
            for (ItemId itemId = 1; itemId <= ITEMS / 2; ++itemId)
                ItemCliItemFreeId(itemId);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ITEMS);
}
BENCHMARK(BM_DescribeAndFreeItems);

// The bound: the same number of pool records taken and given back.
void BM_PoolAllocAndFree(benchmark::State& state) {
    CPool pool;
    TArray<void*> records(64);
    records.SetCount(ITEMS);
    for (auto _ : state) {
        for (uint32_t i = 0; i < ITEMS; ++i)
            records[i] = POOL_ALLOC(pool, sizeof(ItemClient::CItem));
        for (uint32_t i = 0; i < ITEMS; ++i)
            pool.Free(records[i]);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ITEMS);
}
BENCHMARK(BM_PoolAllocAndFree);

// Items shuttle between two basic bags of the player's inventory.
void BM_MoveItemsBetweenBags(benchmark::State& state) {
    const CTestPropScope scope;
    if (ItemCliApplyInventoryCreate(1, 0) || ItemCliApplyBagAdd(1, 1, 0, 10, BAG_SIZE, 0) ||
        ItemCliApplyBagAdd(1, 1, 1, 11, BAG_SIZE, 0)) {
        state.SkipWithError("no bags");
        return;
    }
    for (ItemId itemId = 1; itemId <= BAG_SIZE / 2; ++itemId) {
        ItemCliApplyDescribe(itemId, 0x1000, 11, 0, 0, 0, 0, 0, 1, false);
        ItemCliApplyItemPut(1, itemId, 10, itemId - 1);
    }
    uint32_t move = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < MOVES; ++i, ++move) {
            const ItemId itemId = move % (BAG_SIZE / 2) + 1;
            const bool second = (move / (BAG_SIZE / 2)) & 1;
            ItemCliApplyItemMove(1, itemId, second ? 10 : 11, itemId - 1);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MOVES);
}
BENCHMARK(BM_MoveItemsBetweenBags);

// The bound: the same moves as plain pointer moves between two arrays.
void BM_ArrayMoves(benchmark::State& state) {
    TArray<void*> bags[2] = {TArray<void*>(8), TArray<void*>(8)};
    for (TArray<void*>& bag : bags) {
        bag.SetCount(BAG_SIZE);
        bag.Zero(0, BAG_SIZE);
    }
    for (uint32_t i = 0; i < BAG_SIZE / 2; ++i)
        bags[0][i] = &bags[0][i];
    uint32_t move = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < MOVES; ++i, ++move) {
            const uint32_t slot = move % (BAG_SIZE / 2);
            const uint32_t from = (move / (BAG_SIZE / 2)) & 1;
            bags[1 - from][slot] = bags[from][slot];
            bags[from][slot] = nullptr;
        }
        benchmark::DoNotOptimize(bags[0].Data());
        benchmark::DoNotOptimize(bags[1].Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * MOVES);
}
BENCHMARK(BM_ArrayMoves);

} // namespace
