// What the tests of the modules above the party client set in place of a
// game server: the slots of the player's own party. The program never calls
// these.
#pragma once

#include <cstdint>

// Appends a slot of the kind (PARTY_SLOT_PLAYER or PARTY_SLOT_AGENT) to the
// player's own party; at most 64.
void IPartyCliAddSlot(uint32_t kind, uint32_t id);
// Back to no party.
void IPartyCliResetForTest();
