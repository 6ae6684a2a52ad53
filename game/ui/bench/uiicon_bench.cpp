// The item icon cache against the least a lookup could cost: a hit (one
// hash lookup, one move to the front of the recency list, and the handle
// handed out and closed again) against one bare hash lookup among 54
// entries; and the churn of 1,000 distinct items through the 54 entries,
// every request a miss that drops the oldest.
#include <benchmark/benchmark.h>

#include "game/ui/uiicon.h"

#include "engine/gr/grtexture.h"
#include "game/composite/compositeseam.h"
#include "tests/support/grtestdriver.h"

#include "base/rtl/core/hash.h"

#include <vector>

namespace {

struct Icons {
    Icons() {
        device = grtest::CreateDevice();
        uint32_t bits[4 * 4] = {};
        void* data = bits;
        texture = GrTextureCreate(&data, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, 0);
        ICompositeSetIconTexture(texture);
    }
    ~Icons() {
        UiIconShutdown();
        ICompositeSetIconTexture(nullptr);
        HandleClose((HHandle)texture);
        HandleClose((HHandle)device);
    }
    HGrDevice device = nullptr;
    HGrTexture texture = nullptr;
};

void BM_CacheHit(benchmark::State& state) {
    Icons icons;
    for (uint32_t item = 1; item <= UI_ICON_ITEM_CACHE; ++item)
        HandleClose((HHandle)UiIconGetItemTexture(item));
    uint32_t item = 0;
    for (auto _ : state) {
        item = item % UI_ICON_ITEM_CACHE + 1;
        HGrTexture const shown = UiIconGetItemTexture(item);
        benchmark::DoNotOptimize(shown);
        HandleClose((HHandle)shown);
    }
}
BENCHMARK(BM_CacheHit);

struct Entry {
    uint32_t key;
    THashLink link;
};

void BM_HashLookup(benchmark::State& state) {
    std::vector<Entry> entries(UI_ICON_ITEM_CACHE);
    HASH_DECLARE(Entry, link) table;
    for (uint32_t i = 0; i < UI_ICON_ITEM_CACHE; ++i) {
        entries[i].key = i + 1;
        table.Insert(&entries[i], HashDword(i + 1));
    }
    uint32_t key = 0;
    for (auto _ : state) {
        key = key % UI_ICON_ITEM_CACHE + 1;
        Entry* const found = table.Find(HashDword(key), [key](const Entry& e) { return e.key == key; });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HashLookup);

void BM_Churn1000(benchmark::State& state) {
    Icons icons;
    for (auto _ : state) {
        for (uint32_t item = 1; item <= 1000; ++item)
            HandleClose((HHandle)UiIconGetItemTexture(item));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Churn1000);

} // namespace
