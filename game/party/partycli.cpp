// The party client's slot lookups over the slots the tests placed. The
// parties arrive with the party client's messages; until then the program
// is in no party and every lookup answers null.
#include "game/party/partycli.h"
#include "game/party/partycliseam.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t SLOTS_MAX = 64;

PartyCliSlot s_slots[SLOTS_MAX];
uint32_t s_slotCount;

const PartyCliSlot* IFind(uint32_t party, uint32_t kind, uint32_t id) {
    if (party != PARTY_OWN)
        return nullptr;
    for (uint32_t i = 0; i < s_slotCount; ++i) {
        if (s_slots[i].kind == kind && s_slots[i].id == id)
            return &s_slots[i];
    }
    return nullptr;
}

} // namespace

const PartyCliSlot* PartyCliFindSlotAgent(uint32_t party, AgentId agent) {
    return IFind(party, PARTY_SLOT_AGENT, agent);
}

const PartyCliSlot* PartyCliFindSlotAgentEx(uint32_t party, PlayerId playerId) {
    return IFind(party, PARTY_SLOT_PLAYER, playerId);
}

void IPartyCliAddSlot(uint32_t kind, uint32_t id) {
    ASSERT(s_slotCount < SLOTS_MAX);
    s_slots[s_slotCount] = {s_slotCount, kind, id};
    ++s_slotCount;
}

void IPartyCliResetForTest() {
    s_slotCount = 0;
}

bool PartyCliIsLeader() {
    return false;
}

bool PartyCliIsInTournament() {
    return false;
}

bool PartyCliIsModeActive() {
    return false;
}
