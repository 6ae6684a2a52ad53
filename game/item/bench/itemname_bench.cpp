// Item tooltips at volume: 10,000 names and descriptions composed from a
// weapon's code (a prefix, a damage type, a damage line, a bonus with its
// requirement, a colour suffix) with colour mark-up, against the text
// encoding calls such a tooltip makes, made alone: what the builder's own
// work (decoding the words, the lines and groups, the checks) costs beyond
// the coded strings it must make anyway.
#include <benchmark/benchmark.h>

#include "game/item/itemname.h"

#include "engine/text/text.h"
#include "tests/support/testprop.h"

#include <cstdint>

namespace {

constexpr uint32_t TOOLTIPS = 10000;
constexpr uint32_t GROUP_END = 1u << 19;

constexpr uint32_t IWord(uint32_t modifier, uint32_t a, uint32_t v) {
    return modifier << 20 | a << 8 | v;
}

const uint32_t kCode[] = {
    7u << 20 | 3u << 1,             // a prefix attribute word
    IWord(587, 2, 0) | GROUP_END,   // the damage type, named by the prefix
    IWord(584, 20, 10) | GROUP_END, // damage 10-20
    IWord(528, 0, 15),              // +15 ...
    IWord(1, 20, 9) | GROUP_END,    // ... with attribute 20 at 9
    IWord(589, 3, 0),               // a colour suffix
};

void BM_Tooltips(benchmark::State& state) {
    const CTestPropScope scope;
    CItemNameBuilder builder;
    const char16_t* const base = TextEncode(1000);
    for (auto _ : state) {
        for (uint32_t i = 0; i < TOOLTIPS; ++i) {
            const char16_t* name;
            const char16_t* description;
            builder.Build(base, 1, 2, 0, ITEM_NAME_COLOR | ITEM_NAME_REQUIREMENT_COLOR, 0, 0, 0,
                          sizeof(kCode) / sizeof(kCode[0]), kCode, &name, nullptr, &description);
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(description);
            if ((i & 63) == 63)
                TextReleaseTempBuffers();
        }
        TextReleaseTempBuffers();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * TOOLTIPS);
}
BENCHMARK(BM_Tooltips)->Unit(benchmark::kMillisecond);

// The bound: the twenty encoding calls of one such tooltip, with the same
// nesting, and no builder around them.
void BM_EncodeCallsAlone(benchmark::State& state) {
    const CTestPropScope scope;
    TArray<char16_t> group(256);
    for (auto _ : state) {
        for (uint32_t i = 0; i < TOOLTIPS; ++i) {
            const char16_t* const prefix = TextEncode(2600);
            const char16_t* const damageName = TextEncode(2601);
            const char16_t* const damage =
                TextEncodeParams(2441, TEXT_PARAM_CODED1, TextEncode(2382), TEXT_PARAM_CODED2,
                                 TextEncode(2602), TEXT_PARAM_NUMBER1, 10, TEXT_PARAM_NUMBER2, 20, 0);
            group.Clear();
            TextBufferAppendParams(&group, 2364, TEXT_PARAM_CODED1, damage, 0);
            const char16_t* const bonus =
                TextEncodeParams(2436, TEXT_PARAM_CODED1, TextEncode(2372), TEXT_PARAM_NUMBER1, 15, 0);
            const char16_t* const requirement =
                TextEncodeParams(2473, TEXT_PARAM_CODED1, TextEncode(2603), TEXT_PARAM_NUMBER1, 9, 0);
            TextBufferAppendParams(&group, 2364, TEXT_PARAM_CODED1, bonus, 0);
            TextBufferAppendParams(&group, 2369, TEXT_PARAM_CODED1,
                                   TextEncodeParams(2472, TEXT_PARAM_CODED1, requirement, 0), 0);
            const char16_t* const suffix = TextEncodeParams(8, TEXT_PARAM_CODED1, TextEncode(2604), 0);
            const char16_t* const name =
                TextEncodeParams(2367, TEXT_PARAM_CODED1,
                                 TextEncodeParams(2353, TEXT_PARAM_CODED1, TextEncode(1000),
                                                  TEXT_PARAM_CODED2, prefix, TEXT_PARAM_CODED3, suffix, 0),
                                 0);
            benchmark::DoNotOptimize(damageName);
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(group.Data());
            if ((i & 63) == 63)
                TextReleaseTempBuffers();
        }
        TextReleaseTempBuffers();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * TOOLTIPS);
}
BENCHMARK(BM_EncodeCallsAlone)->Unit(benchmark::kMillisecond);

} // namespace
