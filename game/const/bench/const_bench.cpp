// What the constant tables cost the program: the sorts that build the
// attribute and store indexes before the program starts, and the bytes the
// tables occupy against what their records alone need.

#include "game/const/constcolor.h"
#include "game/const/constint.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void BM_AttribIndexBuild(benchmark::State& state) {
    const ConstAttribData* index[CHAR_ATTRIBS];
    for (auto _ : state) {
        IConstAttribIndexBuild(index);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_AttribIndexBuild);

void BM_StoreIndexBuild(benchmark::State& state) {
    const ConstStoreData* index[CONST_STORE_ENTRIES];
    for (auto _ : state) {
        IConstStoreIndexBuild(index);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_StoreIndexBuild);

// Dyeing in the item screens mixes a word of up to four dyes per item shown;
// the words walk every pair, triple and four of the thirteen dyes.
void BM_DyeMix(benchmark::State& state) {
    uint32_t word = 0x1111;
    uint32_t material = 0;
    ColorAdjust result;
    for (auto _ : state) {
        ConstItemColorMixDyes(word, material, &result);
        benchmark::DoNotOptimize(result);
        word = word % 0xDDDD + 0x1111;
        material = (material + 1) % ITEM_MATERIALS;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DyeMix);

// One pass over the list; the figures are the counters.
void BM_TableBytes(benchmark::State& state) {
    ConstTableByteList list = {};
    IConstSkillListBytes(&list);
    IConstAttribListBytes(&list);
    IConstCharListBytes(&list);
    IConstMissionListBytes(&list);
    IConstVocabListBytes(&list);
    IConstStoreListBytes(&list);
    IConstEffectListBytes(&list);
    IConstColorListBytes(&list);
    IConstItemListBytes(&list);
    size_t bytes = 0;
    size_t recordBytes = 0;
    for (auto _ : state) {
        bytes = 0;
        recordBytes = 0;
        for (unsigned table = 0; table < list.count; ++table) {
            bytes += list.tables[table].bytes;
            recordBytes += list.tables[table].recordBytes;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = (double)bytes;
    state.counters["recordBytes"] = (double)recordBytes;
    state.counters["ratio"] = (double)bytes / (double)recordBytes;
    static bool printed = false;
    if (!printed) {
        printed = true;
        for (unsigned table = 0; table < list.count; ++table) {
            std::printf("%-24s %8zu bytes, records %8zu\n", list.tables[table].name, list.tables[table].bytes,
                        list.tables[table].recordBytes);
        }
    }
}
BENCHMARK(BM_TableBytes)->Iterations(1);

} // namespace
