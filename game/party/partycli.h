// The party client: the client's copy of the parties the game server tells
// it about, the player's own first.
//
// For now only the slot lookups stand here, answering from the slots a test
// placed: the parties themselves come with the party client's messages.
#pragma once

#include <cstdint>

using AgentId = uint32_t;
using PlayerId = uint32_t;

// Party 0 is the player's own party.
constexpr uint32_t PARTY_OWN = 0;

// A party's slot: players hold slots of kind 0 named by player id, heroes,
// henchmen and the other team agents slots of kind 1 named by agent.
enum : uint32_t {
    PARTY_SLOT_PLAYER = 0,
    PARTY_SLOT_AGENT = 1,
};
struct PartyCliSlot {
    uint32_t index;
    uint32_t kind;
    uint32_t id;
};

// The slot of the agent or of the player in the party, or null.
const PartyCliSlot* PartyCliFindSlotAgent(uint32_t party, AgentId agent);
const PartyCliSlot* PartyCliFindSlotAgentEx(uint32_t party, PlayerId playerId);

// What the tournaments' notice reads of the player's party. Until the
// parties arrive the player is in no party: no leader, no tournament party
// and no party mode.
bool PartyCliIsLeader();
bool PartyCliIsInTournament();
bool PartyCliIsModeActive();
