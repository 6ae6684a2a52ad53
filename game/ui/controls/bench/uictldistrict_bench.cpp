// The district selector's list with 4,095 counted districts: rebuilt as a
// new current district arrives (the list built for it, then again for the
// district it shows: every entry's text coded and added, the selection
// found again each time), and, for the bound, the same entries coded and
// added once to a drop list alone.
#include <benchmark/benchmark.h>

#include "game/ui/controls/bench/uictlbenchscene.h"
#include "game/ui/controls/uictldistrict.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uidistrict.h"
#include "game/ui/uiseam.h"

#include "engine/controls/ctldroplist.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "net/gamelib/gcgame.h"

namespace {

constexpr uint32_t MISSION = 28;
constexpr int32_t AMERICA = 0;

void CountEveryDistrict() {
    uint32_t counts[GC_GAME_DISTRICT_LANGUAGES] = {};
    counts[0] = UI_DISTRICT_NUMBER_MAX;
    DistrictCountsReset();
    IDistrictCountsAnswer(MISSION, AMERICA, counts);
}

void BM_RebuildDistrictList(benchmark::State& state) {
    UiCtlBenchOpenScene();
    CountEveryDistrict();
    const FrameId root = IFrameCreateRoot();
    const FrameId selector = FrameCreate(root, 0, 1, UiCtlDistrictProc, 0, nullptr);
    uint32_t number = 1;
    for (auto _ : state) {
        const UiDistrict current = {MISSION, AMERICA, 0, number};
        FrameSendMessage(selector, UI_DISTRICT_MSG_SET, &current, nullptr);
        number = number % UI_DISTRICT_NUMBER_MAX + 1;
        TextReleaseTempBuffers();
    }
    state.SetItemsProcessed(state.iterations() *
                            CtlDropListGetCount(FrameGetChild(selector, UI_DISTRICT_CHILD_LIST)));
    FrameDestroy(root);
}
BENCHMARK(BM_RebuildDistrictList)->Unit(benchmark::kMillisecond);

void BM_AddDistrictItemsAlone(benchmark::State& state) {
    UiCtlBenchOpenScene();
    const FrameId root = IFrameCreateRoot();
    const FrameId list = FrameCreate(root, 0x300, 1, UiCtlDropListProc, 0, nullptr);
    for (auto _ : state) {
        CtlDropListClear(list);
        CtlDropListAppendItem(list, UiDistrictEntryText({UI_DISTRICT_ENTRY_PLAIN, AMERICA, 0, 0}), 0);
        for (uint32_t number = 1; number <= UI_DISTRICT_NUMBER_MAX; ++number) {
            const UiDistrictEntry entry = {UI_DISTRICT_ENTRY_NUMBERED, AMERICA, 0, number};
            CtlDropListAppendItem(list, UiDistrictEntryText(entry), UiDistrictEntryPack(entry));
        }
        TextReleaseTempBuffers();
    }
    state.SetItemsProcessed(state.iterations() * CtlDropListGetCount(list));
    FrameDestroy(root);
}
BENCHMARK(BM_AddDistrictItemsAlone)->Unit(benchmark::kMillisecond);

} // namespace
