// The party client's record and what only the module uses.
#pragma once

#include "game/party/partycli.h"
#include "game/party/partysearch.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/pool.h"

#include <cstdint>

struct PartyCliSlotKey {
    uint32_t key; // agent or player id
    uint32_t slotIndex;
};

enum : uint32_t {
    PARTY_INVITES_NONE = 0,
    PARTY_INVITES_IN = 1,
    PARTY_INVITES_OUT = 2,
};

// The party state; its parties come from the pool and sit in the table by
// id.
struct PartyClient {
    struct Party {
        uint32_t partyId = 0;
        TArray<PartyCliPlayer> players{21};
        TArray<PartyCliHenchman> henchmen{4};
        TArray<PartyCliHero> heroes{10};
        TArray<AgentId> teamAgents{64};
        TArray<PartyCliSlot> slots{21};
        TArray<PartyCliSlotKey> agentSlots{32};  // by agent id
        TArray<PartyCliSlotKey> playerSlots{32}; // by player id
        uint32_t value = 0;
        uint32_t slotsDirty = 0; // the slots are rebuilt when next read
        uint32_t inviteList = 0; // PARTY_INVITES_NONE, _IN or _OUT
    };

    TArray<PartyCliBattle*> m_battles{64}; // by battle index, null where none
    uint32_t m_flags = 0;
    uint32_t m_tournamentFlags = 0;
    // The invitation lists, by party id in the order the parties came; a
    // party sits in at most one of them.
    TArray<uint32_t> m_invitesIn{64};
    uint32_t m_invitesInCount = 0;
    TArray<uint32_t> m_invitesOut{64};
    uint32_t m_invitesOutCount = 0;
    uint32_t m_membershipLockRefCount = 0;
    TArray<Party*> m_parties{64}; // by party id, null where none
    Party* m_partyBuilding = nullptr;
    Party* m_partyClient = nullptr;
    uint32_t m_mode = 0;
    CPool m_partyPool;
    // Indexes into the own party's players of those holding a value, the
    // newest last.
    TArray<uint32_t> m_valueStack{64};
};

enum : uint32_t {
    PARTY_CONTEXT_ENTER_LIST = 0x1,
};

// The party search's table: the entries by search id, null where none, and
// the requests of the own entry by the other entry's id.
struct PartySearch {
    uint32_t ownSearchId = 0;
    CBitArray requestsOut;
    CBitArray requestsIn;
    TArray<PartyCliSearchEntry*> entries{64};
};

struct PartyCliContext {
    uint32_t m_contextFlags = 0;
    PartyClient m_client;
    PartySearch m_search;
    TArray<uint32_t> m_enterIds{64};
    TArray<PartyCliEnterTriple> m_enterTriples{21};
};

PartyCliContext* IPartyCliGetContext();
PartyClient* IPartyCliGetState();
// The party a query names: PARTY_OWN is the player's, else the table's entry.
PartyClient::Party* IPartyCliFind(uint32_t party);
// The party of the id alone, null outside the table.
PartyClient::Party* IPartyCliFindById(uint32_t partyId);
// 0 for the player's own party, else its id.
uint32_t IPartyCliRef(const PartyClient* state, const PartyClient::Party* party);
PartyClient::Party* IPartyCliNewParty(PartyClient* state, uint32_t partyId);
// Takes the party out of its invitation list, if any, and frees it.
void IPartyCliReleaseParty(PartyClient* state, PartyClient::Party* party);
// Links the party into the list, or unlinks it from its list.
void IPartyCliInviteLink(PartyClient* state, PartyClient::Party* party, uint32_t list);
void IPartyCliInviteUnlink(PartyClient* state, PartyClient::Party* party);
// Stores the record at its id, growing the table with empty entries.
void IPartyCliStoreParty(PartyClient* state, PartyClient::Party* party);
void IPartyCliClearState(PartyClient* state);
void IPartyCliClearBattles(PartyClient* state);
bool IPartyCliIsBattleVisible(const PartyCliBattle* battle);
// The coded text of a result code and of a notice index.
const char16_t* IPartyCliResultText(uint32_t code);
const char16_t* IPartyCliNoticeText(uint32_t index);
// Frees the entries and their table; the own id and the request sets stay
// until the server names the own entry again.
void IPartySearchClearEntries(PartySearch* search);
void IPartyCliTakeLock(PartyClient* state);
void IPartyCliReleaseLock(PartyClient* state);
