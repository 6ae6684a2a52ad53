// A party of 12 players with 7 heroes each: the slot table rebuilt and every
// member looked up by its key, against sorting the same key and slot pairs
// once, which is what the rebuild cannot do without.
#include <benchmark/benchmark.h>

#include "game/party/partycli.h"
#include "game/party/partycliint.h"
#include "game/party/partycliseam.h"

#include "net/msg/msg.h"
#include "tests/support/testprop.h"

#include <algorithm>
#include <vector>

namespace {

// With 7 heroes each the party has 12 + 84 = 96 slots.
constexpr uint32_t PLAYERS = 12;
constexpr uint32_t HEROES_EACH = 7;
constexpr uint32_t PARTY_ID = 3;

void IDispatch(const MsgChannel* channel, const void* record) {
    // Every message record starts with its id, which picks the handler; the record is passed on
    // already decoded.
    const uint32_t id = *static_cast<const uint32_t*>(record);
    MsgChannelGetRecv(channel, id)->dispatch(record, nullptr);
}

// Players 100 down, heroes by agent ids that interleave across owners, so
// the sort has work to do.
void IBuildParty(const MsgChannel* channel) {
    const PartyMsgValue begin = {PARTY_MSG_BUILD_BEGIN, PARTY_ID};
    IDispatch(channel, &begin);
    for (uint32_t p = 0; p < PLAYERS; ++p) {
        const PartyMsgTriple player = {PARTY_MSG_PLAYER_ADD, PARTY_ID, 100 - p, 0};
        IDispatch(channel, &player);
    }
    for (uint32_t h = 0; h < HEROES_EACH; ++h) {
        for (uint32_t p = 0; p < PLAYERS; ++p) {
            // Agent ids run from 2000 down to 1917 without repeats. Player 100 owns 2000, 1988,
            // 1976 and so on, so each owner's heroes lie 12 apart.
            const PartyMsgHero hero = {PARTY_MSG_HERO_ADD, PARTY_ID, 100 - p, 2000 - h * PLAYERS - p, h, 0};
            IDispatch(channel, &hero);
        }
    }
    const PartyMsgValue end = {PARTY_MSG_BUILD_END, PARTY_ID};
    IDispatch(channel, &end);
}

void BM_PartySlotRebuildAndLookups(benchmark::State& state) {
    const CTestPropScope scope;
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    IBuildParty(channel);
    uint32_t found = 0;
    for (auto _ : state) {
        // Called outright because a lookup rebuilds only a dirty table, and nothing here changes
        // the party between rounds.
        IPartyCliRebuildSlots(PARTY_ID);
        for (uint32_t p = 0; p < PLAYERS; ++p) {
            found += PartyCliFindSlotAgentEx(PARTY_ID, 100 - p) != nullptr;
            for (uint32_t h = 0; h < HEROES_EACH; ++h)
                found += PartyCliFindSlotAgent(PARTY_ID, 2000 - h * PLAYERS - p) != nullptr;
        }
    }
    // Each round must find all 96 members. Using the sum also keeps the lookups from being
    // optimised away.
    if (found != state.iterations() * PLAYERS * (HEROES_EACH + 1))
        state.SkipWithError("a member has no slot");
    state.SetItemsProcessed((int64_t)state.iterations() * PLAYERS * (HEROES_EACH + 1));
}
BENCHMARK(BM_PartySlotRebuildAndLookups);

// The pairs get slot numbers in the table's order, each player followed by the player's heroes, so
// the sort sees keys in the same order as the rebuild does.
void BM_PartySortPairsOnce(benchmark::State& state) {
    struct Pair {
        uint32_t key;
        uint32_t slot;
    };
    std::vector<Pair> players;
    std::vector<Pair> agents;
    uint32_t slot = 0;
    for (uint32_t p = 0; p < PLAYERS; ++p) {
        players.push_back({100 - p, slot++});
        for (uint32_t h = 0; h < HEROES_EACH; ++h)
            agents.push_back({2000 - h * PLAYERS - p, slot++});
    }
    const auto less = [](const Pair& a, const Pair& b) { return a.key < b.key; };
    for (auto _ : state) {
        // Sorting in place would hand later rounds sorted input, so each round copies first; the
        // copies are part of the measured time.
        std::vector<Pair> sortedPlayers = players;
        std::vector<Pair> sortedAgents = agents;
        std::stable_sort(sortedPlayers.begin(), sortedPlayers.end(), less);
        std::stable_sort(sortedAgents.begin(), sortedAgents.end(), less);
        benchmark::DoNotOptimize(sortedPlayers.data());
        benchmark::DoNotOptimize(sortedAgents.data());
    }
    // Counts members as the other benchmark does, so that the two rates compare directly.
    state.SetItemsProcessed((int64_t)state.iterations() * PLAYERS * (HEROES_EACH + 1));
}
BENCHMARK(BM_PartySortPairsOnce);

} // namespace
