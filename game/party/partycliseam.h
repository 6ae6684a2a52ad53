// What the tests of the party client and of the modules above it, and the
// shared fuzz harness, see of the party client's state. The program never
// calls these.
#pragma once

#include <cstdint>

// Appends a slot of the kind (PARTY_SLOT_PLAYER or PARTY_SLOT_AGENT) to the
// player's own party, which is made when there is none: a player, or a team
// agent.
void IPartyCliAddSlot(uint32_t kind, uint32_t id);
// Back to no party (nothing without a property context).
void IPartyCliResetForTest();
// Rebuilds the party's slots whether or not they changed.
void IPartyCliRebuildSlots(uint32_t party);
// A digest of every member of the current context's record: equal digests
// before and after a refused message show that it changed nothing.
uint64_t IPartyCliGetStateDigest();
