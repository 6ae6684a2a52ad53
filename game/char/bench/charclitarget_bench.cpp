// The target rules at the game view's worst: a frame that asks every target
// type (17 has no rule) of each of a thousand characters, held against one
// pass per frame that reads the same records of each agent (the agent
// system's entry, the status, the class flags and the team token).
#include <benchmark/benchmark.h>

#include "game/char/charclichar.h"
#include "game/char/charcliint.h"

#include "game/mission/missioncliseam.h"
#include "game/party/partycli.h"
#include "game/party/partycliseam.h"

#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

namespace {

constexpr uint32_t CHARACTERS = 1000;
constexpr uint32_t TARGET_TYPES = 20;
constexpr AgentId CONTROLLED = 1;
constexpr PlayerId LOCAL_PLAYER = 1;
constexpr uint32_t TEAM_PLAYER = 0x626C7565;
constexpr uint32_t TEAM_OTHER = 0x72656420;
constexpr uint32_t MONSTER_CLASSES = 8;

// Monsters of eight classes over the player's team, another, the animals
// and the neutrals, every fifth dead, every tenth the player's pet and
// every twentieth in the party.
void IMakeCrowd() {
    CharCliContext* const context = ICharCliGetContext();
    context->playerTeamToken = TEAM_PLAYER;
    IMissionCliSetPlayerId(LOCAL_PLAYER);
    ICharCliPlayerGrow(context, LOCAL_PLAYER)->agent = CONTROLLED;
    ICharCliPlayerGrow(context, LOCAL_PLAYER)->data.charFlags = 0x8;
    static const uint32_t kFlags[MONSTER_CLASSES] = {0, 0x8, 0x10, 0x100, 0x200, 0x4000, 0x4108, 0x20};
    for (uint32_t index = 0; index < MONSTER_CLASSES; ++index)
        ICharCliMonsterClassGrow(context, index)->data.charFlags = kFlags[index];
    static const uint32_t kTeams[] = {TEAM_PLAYER, TEAM_OTHER, CHAR_TEAM_TOKEN_ANIMAL, 0x6E6F6E6E};
    CTestWorld& world = CTestWorld::Get();
    world.CreateAgent(CONTROLLED, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + LOCAL_PLAYER, TEAM_PLAYER);
    for (AgentId agent = CONTROLLED + 1; agent <= CHARACTERS; ++agent) {
        world.CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + agent % MONSTER_CLASSES,
                          kTeams[agent % 4]);
        if (agent % 5 == 0)
            static_cast<CCharCliChar*>(world.GetObject(agent))->m_status |= CHAR_STATUS_DEAD;
        if (agent % 10 == 0)
            ICharCliPetApplyAdd(agent, CONTROLLED, u"Pet", 0, 0, 0);
        if (agent % 20 == 0)
            IPartyCliAddSlot(PARTY_SLOT_AGENT, agent);
    }
}

void IRemoveCrowd() {
    for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent)
        CTestWorld::Get().RemoveAgent(agent);
    IPartyCliResetForTest();
    IMissionCliResetForTest();
}

void BM_CharCliTargetTestFrame(benchmark::State& state) {
    const CTestPropScope scope;
    IMakeCrowd();
    uint32_t accepted = 0;
    for (auto _ : state) {
        for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent) {
            for (uint32_t type = 0; type < TARGET_TYPES; ++type) {
                if (type != 17)
                    accepted += CharCliTargetTest(type, agent);
            }
        }
        benchmark::DoNotOptimize(accepted);
    }
    state.SetItemsProcessed(state.iterations() * CHARACTERS * (TARGET_TYPES - 1));
    IRemoveCrowd();
}
BENCHMARK(BM_CharCliTargetTestFrame)->Unit(benchmark::kMicrosecond);

void BM_AgentRecordsPassFrame(benchmark::State& state) {
    const CTestPropScope scope;
    IMakeCrowd();
    uint32_t sum = 0;
    for (auto _ : state) {
        for (AgentId agent = CONTROLLED; agent <= CHARACTERS; ++agent) {
            uint32_t agentDef = 0;
            void* object = nullptr;
            if (!AgentGetInfo(agent, &agentDef, &object) || agentDef != KS_AGENTDEF_CHAR)
                continue;
            const CCharCliChar* const character = static_cast<const CCharCliChar*>(object);
            sum += character->m_status + AgentGetTeamToken(agent) +
                   CharCliCharacterGetClassRecord(character->m_classId)->charFlags;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * CHARACTERS);
    IRemoveCrowd();
}
BENCHMARK(BM_AgentRecordsPassFrame)->Unit(benchmark::kMicrosecond);

} // namespace
