// What the constant tables cost the program: the sorts that build the
// attribute and store indexes before the program starts, and the bytes the
// tables occupy against what their records alone need.

#include "game/const/constcolor.h"
#include "game/const/constint.h"
#include "game/const/constsealed.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"

#include "base/rtl/random.h"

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

// The deck builder greys every skill not in the deck: one membership test
// per skill and profession, each re-deriving its part from the seed.
void BM_SealedGreying(benchmark::State& state) {
    uint32_t seed = 1;
    for (auto _ : state) {
        uint32_t usable = 0;
        for (uint32_t profession = 1; profession <= 10; ++profession) {
            for (uint32_t skill = 0; skill < SKILLS; ++skill)
                usable += ConstSealedDeckContainsSkill(skill, seed, profession, (skill & 1) != 0);
        }
        benchmark::DoNotOptimize(usable);
        ++seed;
    }
    state.SetItemsProcessed(state.iterations() * 10 * SKILLS);
}
BENCHMARK(BM_SealedGreying)->Unit(benchmark::kMillisecond);

// The bound: the generator draws the same tests need at most, 20 part seeds
// and a full picking (two extra draws and 20 picks) per skill, alone.
void BM_SealedDrawBound(benchmark::State& state) {
    CLcgRandom random;
    uint32_t seed = 1;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t call = 0; call < 10 * SKILLS; ++call) {
            random.Seed(seed + call);
            for (uint32_t draw = 0; draw < 20 + 2 + 20; ++draw)
                sum += random.Next();
        }
        benchmark::DoNotOptimize(sum);
        ++seed;
    }
    state.SetItemsProcessed(state.iterations() * 10 * SKILLS);
}
BENCHMARK(BM_SealedDrawBound)->Unit(benchmark::kMillisecond);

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
