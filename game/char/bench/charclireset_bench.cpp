// The map-change reset with full game-state modules (a thousand agents, each
// with its record and name, a thousand players, monster classes), against
// freeing the same blocks in one plain loop: what the reset's order and its
// module calls cost beyond the frees themselves. The item client's records
// join this when the item client keeps any.
#include <benchmark/benchmark.h>

#include "game/char/charcliint.h"

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "base/os/core/mem.h"
#include "tests/support/testarchive.h"
#include "tests/support/testprop.h"

#include <vector>

namespace {

constexpr uint32_t AGENTS = 1000;
constexpr uint32_t PLAYERS = 1000;
constexpr uint32_t MONSTER_CLASSES = 200;
constexpr uint32_t NAME_BYTES = 24 * sizeof(char16_t);

char16_t* IName() {
    return static_cast<char16_t*>(MemAlloc(NAME_BYTES, MEM_FLAG_ZERO, __FILE__, __LINE__));
}

// What a busy map leaves in the character client.
void IFill() {
    CharCliContext* const context = ICharCliGetContext();
    for (AgentId agent = 1; agent <= AGENTS; ++agent)
        ICharCliAgentRecGrow(context, agent)->name = IName();
    for (PlayerId player = 1; player <= PLAYERS; ++player) {
        CharCliPlayer* const record = ICharCliPlayerGrow(context, player);
        record->name = IName();
        record->codedName = IName();
    }
    for (uint32_t index = 0; index < MONSTER_CLASSES; ++index)
        ICharCliMonsterClassGrow(context, index)->name = IName();
}

void BM_MapChangeReset(benchmark::State& state) {
    TestOpenScratchDefaultArchive("charclireset");
    const CTestPropScope scope;
    for (auto _ : state) {
        state.PauseTiming();
        IFill();
        IMissionCliSetConnected(true);
        state.ResumeTiming();
        MissionCliResetConnection();
    }
    if (MissionCliIsConnected())
        state.SkipWithError("the reset left the client connected");
    state.SetItemsProcessed((int64_t)state.iterations() * (AGENTS + 2 * PLAYERS + MONSTER_CLASSES));
}
BENCHMARK(BM_MapChangeReset);

// The same number of blocks of the same size, freed in one loop.
void BM_FreeInOneLoop(benchmark::State& state) {
    const uint32_t blocks = AGENTS + 2 * PLAYERS + MONSTER_CLASSES;
    std::vector<char16_t*> names(blocks);
    for (auto _ : state) {
        state.PauseTiming();
        for (char16_t*& name : names)
            name = IName();
        state.ResumeTiming();
        for (char16_t* const name : names)
            MemFree(name);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * blocks);
}
BENCHMARK(BM_FreeInOneLoop);

} // namespace
