// The party client's record, its lifecycle, the queries, the slot table,
// the value stack and the character client's calls.
//
// The slot table and its two sorted indexes are rebuilt lazily: every change
// of a party's members only marks them dirty, so a burst of member messages
// costs one rebuild when a reader next asks.
#include "game/party/partycliint.h"
#include "game/party/partycliseam.h"
#include "game/party/tournament.h"

#include "game/agentview/agentview.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"

#include <algorithm>
#include <new>

namespace {

void* ISlotCreate() {
    return PartyCliContextCreate();
}

void ISlotDestroy(void* value) {
    PartyCliContextDestroy(static_cast<PartyCliContext*>(value));
}

// Runs during static initialisation, so that the slot's create and destroy functions and the
// map-change reset are registered without any call from outside. The bool exists only to give the
// lambda a place to run.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_PARTY, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_PARTY, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_PARTY, PartyCliLeaveOnMapChange);
    return true;
}();

// A marker, not a text to show: IPartyCliResultText replaces it with PARTY_TEXT_GENERIC before
// anything is encoded.
constexpr uint32_t TEXT_NONE = 100298;

// The texts of the result codes; TEXT_NONE where the generic text stands.
constexpr uint32_t kResultTexts[PARTY_RESULT_CODES] = {
    59896, 63117, TEXT_NONE, 2582,  2583,      2584,      62668, 55090, 55091, 2585,      2587,  2588,
    2589,  62670, 2590,      2591,  59836,     59837,     61676, 59897, 64065, 64066,     64067, 61677,
    59898, 59838, 59899,     61678, 59900,     64903,     68607, 80958, 2592,  TEXT_NONE, 2593,  2594,
    2595,  2596,  2597,      2598,  TEXT_NONE, TEXT_NONE, 2599,  2600,  75274, 77637,     2601,  2602,
    2603,  2604,  2605,      2606,  2607,      2608,      2609,  2610,  2611,  2612,      2613,  2614,
    2615,  57807, 57808,     2616,  51802,     2617,      51803, 2618,  57809, 2619,      82876, 83575,
    83576, 85987, 88098,     88099, 89153,     89154,     89155, 89156,
};
constexpr uint32_t kNoticeTexts[PARTY_NOTICES] = {33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804};

// The codes whose texts take parameters. Each is also an index into kResultTexts, so moving an
// entry there means changing its number here.
enum : uint32_t {
    PARTY_RESULT_LEVELS_MIN = 46,
    PARTY_RESULT_LEVELS_MAX = 47,
    PARTY_RESULT_PARTY_SIZE = 68,
    PARTY_RESULT_CODED = 70,
};
constexpr uint32_t PARTY_TEXT_CODED_PARAM = 82779;

// The battle kinds the tournament's type decides.
enum : uint32_t {
    PARTY_BATTLE_TOURNAMENT = 6,
    PARTY_BATTLE_TOURNAMENT_TYPED_FIRST = 7,
    PARTY_BATTLE_TOURNAMENT_TYPED_LAST = 8,
};

void IBroadcastWords(uint32_t msgId, const uint32_t* words) {
    FrameBroadcast(msgId, words, nullptr);
}

// Parties are built with placement new in pool memory, so the destructor has to be called by hand;
// without it the party's arrays would never be released.
void IFreePartyRecord(PartyClient* state, PartyClient::Party* party) {
    party->~Party();
    state->m_partyPool.Free(party);
}

bool IKeyLess(const PartyCliSlotKey& a, const PartyCliSlotKey& b) {
    return a.key < b.key;
}

// Adds the slot and a key that points back at it. The keys are unsorted until IRebuildSlots has
// finished, so no lookup may run in between.
void IAddSlot(PartyClient::Party* party, uint32_t kind, uint32_t id) {
    const uint32_t index = party->slots.Count();
    party->slots.Add({index, kind, id});
    TArray<PartyCliSlotKey>& keys = kind == PARTY_SLOT_PLAYER ? party->playerSlots : party->agentSlots;
    keys.Add({id, index});
}

// Lists each player followed by that player's heroes, then the henchmen, then the team agents.
// Players 5 and 3, hero 90 of player 3 and henchman 40 give the slots 5, 3, 90, 40; playerSlots
// then holds 3 at slot 1 and 5 at slot 0, and agentSlots holds 40 at slot 3 and 90 at slot 2.
void IRebuildSlots(PartyClient::Party* party) {
    const uint32_t agents = party->heroes.Count() + party->henchmen.Count() + party->teamAgents.Count();
    party->slots.SetCount(0);
    party->agentSlots.SetCount(0);
    party->playerSlots.SetCount(0);
    // An upper bound: agents also counts heroes whose owner is not in the party, and those get no
    // slot.
    party->slots.Reserve(party->players.Count() + agents);
    party->agentSlots.Reserve(agents);
    party->playerSlots.Reserve(party->players.Count());
    for (const PartyCliPlayer& player : party->players) {
        IAddSlot(party, PARTY_SLOT_PLAYER, player.playerId);
        // A hero whose owner is no player of the party shows nowhere.
        for (const PartyCliHero& hero : party->heroes) {
            if (hero.ownerPlayerId == player.playerId)
                IAddSlot(party, PARTY_SLOT_AGENT, hero.agentId);
        }
    }
    for (const PartyCliHenchman& henchman : party->henchmen)
        IAddSlot(party, PARTY_SLOT_AGENT, henchman.agentId);
    for (const AgentId agent : party->teamAgents)
        IAddSlot(party, PARTY_SLOT_AGENT, agent);
    // An agent that is listed twice, say as henchman and as team agent, has two slots with equal
    // keys. The stable sort keeps them in slot order, so a lookup finds the lower slot.
    std::stable_sort(party->agentSlots.begin(), party->agentSlots.end(), IKeyLess);
    std::stable_sort(party->playerSlots.begin(), party->playerSlots.end(), IKeyLess);
    party->slotsDirty = 0;
}

// Rebuilds first if a member changed, then searches the index of the asked kind, so a player and
// an agent with the same number are not confused. The result points into the slot array and lasts
// only until the next rebuild.
const PartyCliSlot* IFindSlot(uint32_t partyRef, uint32_t kind, uint32_t id) {
    PartyClient::Party* const party = IPartyCliFind(partyRef);
    if (!party)
        return nullptr;
    if (party->slotsDirty)
        IRebuildSlots(party);
    const TArray<PartyCliSlotKey>& keys = kind == PARTY_SLOT_PLAYER ? party->playerSlots : party->agentSlots;
    // IKeyLess ignores the probe's slot index. lower_bound gives the first key not below id, which
    // may be a larger one, so equality is checked afterwards.
    const PartyCliSlotKey* const at =
        std::lower_bound(keys.begin(), keys.end(), PartyCliSlotKey{id, 0}, IKeyLess);
    if (at == keys.end() || at->key != id)
        return nullptr;
    return &party->slots[at->slotIndex];
}

const PartyClient::Party* IFindConst(uint32_t party) {
    return IPartyCliFind(party);
}

// Linear search by a pointer to member, so that one template serves players, henchmen and heroes.
// The first match wins, and on a miss index is left unwritten.
template <class T, class Key>
bool IFindEntry(const TArray<T>& entries, Key T::*field, uint32_t id, uint32_t* index) {
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        if (entries[i].*field == id) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

// Null past the end lets callers count up until they get null. The pointer goes into the array, so
// do not hold it across a change of that list.
template <class T>
const T* IEntryAt(const TArray<T>& entries, uint32_t index) {
    return index < entries.Count() ? &entries[index] : nullptr;
}

// Appends to the caller's array; entries already in it stay.
void IEnumInvites(const TArray<uint32_t>& list, TArray<uint32_t>* partyIds) {
    ASSERT(partyIds);
    partyIds->AddRange(list.Data(), list.Count());
}

} // namespace

PartyCliContext* PartyCliContextCreate() {
    return new PartyCliContext();
}

void PartyCliContextDestroy(PartyCliContext* context) {
    if (!context)
        return;
    // The parties must be released before the delete, since their arrays are freed by destructors
    // called by hand. Both calls work on the context passed in, so this one need not be in the
    // property slot.
    IPartyCliClearState(&context->m_client);
    IPartySearchClearEntries(&context->m_search);
    delete context;
}

// Without a party record in the property slot this stops at the assert, and with it nearly every
// query here. IPartyCliResetForTest reads the slot itself to get round that.
PartyCliContext* IPartyCliGetContext() {
    PartyCliContext* const context = static_cast<PartyCliContext*>(PropGet(PROP_SLOT_PARTY));
    ASSERT(context);
    return context;
}

PartyClient* IPartyCliGetState() {
    return &IPartyCliGetContext()->m_client;
}

// Empties the record but keeps the context object, so the context pointer stays valid while every
// pointer to a party or search entry ends here.
void PartyCliLeaveOnMapChange() {
    PartyCliContext* const context = IPartyCliGetContext();
    IPartyCliClearState(&context->m_client);
    IPartySearchClearEntries(&context->m_search);
    context->m_enterIds.SetCountExact(0);
    context->m_enterTriples.SetCountExact(0);
    context->m_contextFlags = 0;
}

// m_parties is indexed by party id and has null holes, so both a hole and an id past the end give
// null.
PartyClient::Party* IPartyCliFindById(uint32_t partyId) {
    const PartyClient* const state = IPartyCliGetState();
    return partyId < state->m_parties.Count() ? state->m_parties[partyId] : nullptr;
}

// PARTY_OWN is a name for the own party, not an index, so it is handled before the table lookup.
PartyClient::Party* IPartyCliFind(uint32_t party) {
    if (party == PARTY_OWN)
        return IPartyCliGetState()->m_partyClient;
    return IPartyCliFindById(party);
}

// The reverse of IPartyCliFind: messages name the own party PARTY_OWN, whatever its id is.
uint32_t IPartyCliRef(const PartyClient* state, const PartyClient::Party* party) {
    return party == state->m_partyClient ? PARTY_OWN : party->partyId;
}

// The new party belongs to no table yet. The caller has to store it, and IPartyCliReleaseParty has
// to end it; a plain delete would not fit pool memory.
PartyClient::Party* IPartyCliNewParty(PartyClient* state, uint32_t partyId) {
    void* const memory = POOL_ALLOC(state->m_partyPool, sizeof(PartyClient::Party));
    PartyClient::Party* const party = new (memory) PartyClient::Party();
    party->partyId = partyId;
    return party;
}

// The unlink comes first because it reads the party's id and list, which are gone after the
// destructor. Pointers in m_parties, m_partyClient or m_partyBuilding are the caller's to clear.
void IPartyCliReleaseParty(PartyClient* state, PartyClient::Party* party) {
    IPartyCliInviteUnlink(state, party);
    IFreePartyRecord(state, party);
}

// A party is in one invitation list at most, which the assert holds to. The id, the count and
// inviteList change together, since the unlink relies on all three agreeing.
void IPartyCliInviteLink(PartyClient* state, PartyClient::Party* party, uint32_t list) {
    ASSERT(party->inviteList == PARTY_INVITES_NONE);
    if (list == PARTY_INVITES_IN) {
        state->m_invitesIn.Add(party->partyId);
        ++state->m_invitesInCount;
    } else {
        ASSERT(list == PARTY_INVITES_OUT);
        state->m_invitesOut.Add(party->partyId);
        ++state->m_invitesOutCount;
    }
    party->inviteList = list;
}

// Does nothing for a party in neither list, so IPartyCliReleaseParty can call it for every party.
void IPartyCliInviteUnlink(PartyClient* state, PartyClient::Party* party) {
    if (party->inviteList == PARTY_INVITES_NONE)
        return;
    const bool incoming = party->inviteList == PARTY_INVITES_IN;
    TArray<uint32_t>& list = incoming ? state->m_invitesIn : state->m_invitesOut;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == party->partyId) {
            list.RemoveAt(i);
            break;
        }
    }
    --(incoming ? state->m_invitesInCount : state->m_invitesOutCount);
    party->inviteList = PARTY_INVITES_NONE;
}

void IPartyCliStoreParty(PartyClient* state, PartyClient::Party* party) {
    TArray<PartyClient::Party*>& parties = state->m_parties;
    const uint32_t oldCount = parties.Count();
    if (party->partyId >= oldCount) {
        parties.SetCount(party->partyId + 1);
        // With 2 entries, storing party 5 grows the table to 6 and sets 2 to 5 to null. The assert
        // below and every later lookup depend on unused entries being null.
        for (uint32_t i = oldCount; i < parties.Count(); ++i)
            parties[i] = nullptr;
    }
    // Overwriting an entry would lose the party in it, so the old one must be released and its
    // place cleared first.
    ASSERT(!parties[party->partyId]);
    parties[party->partyId] = party;
}

void IPartyCliClearBattles(PartyClient* state) {
    for (PartyCliBattle* battle : state->m_battles)
        MemFree(battle);
    state->m_battles.SetCountExact(0);
}

// Releases every party and empties the lists without sending any interface message. The context
// and its search entries are left to the callers.
void IPartyCliClearState(PartyClient* state) {
    state->m_mode = 0;
    state->m_flags = 0;
    state->m_membershipLockRefCount = 0;
    // Only the pointer is dropped: the own party is released through m_parties below, and
    // releasing it here as well would free it twice.
    state->m_partyClient = nullptr;
    // The party under construction is released on its own, so it must not be in m_parties at the
    // same time.
    if (state->m_partyBuilding) {
        IPartyCliReleaseParty(state, state->m_partyBuilding);
        state->m_partyBuilding = nullptr;
    }
    // Releasing a party edits the invitation lists but not m_parties, so the loop's array does not
    // change under it.
    for (PartyClient::Party* party : state->m_parties) {
        if (party)
            IPartyCliReleaseParty(state, party);
    }
    state->m_parties.SetCountExact(0);
    IPartyCliClearBattles(state);
    state->m_invitesIn.SetCountExact(0);
    state->m_invitesOut.SetCountExact(0);
    state->m_invitesInCount = 0;
    state->m_invitesOutCount = 0;
    // Comes after the releases: the pool takes its memory back as a whole, and the destructors
    // must have run by then.
    state->m_partyPool.FreeAll();
    // The stack holds indexes into the own party's players, which mean nothing once that party is
    // gone.
    state->m_valueStack.SetCountExact(0);
}

// A battle without a tournament key is always shown, and one whose tournament is unknown never is.
// With a known tournament, kind 6 needs type 0, kinds 7 and 8 need any other type, and the
// remaining kinds are shown.
bool IPartyCliIsBattleVisible(const PartyCliBattle* battle) {
    if (!battle)
        return false;
    if (!battle->tournamentKey)
        return true;
    if (!MissionCliGetTournament(battle->tournamentKey))
        return false;
    const uint32_t type = MissionCliGetPartyTournamentType(battle->tournamentKey);
    if (battle->kind == PARTY_BATTLE_TOURNAMENT)
        return type == 0;
    if (battle->kind >= PARTY_BATTLE_TOURNAMENT_TYPED_FIRST &&
        battle->kind <= PARTY_BATTLE_TOURNAMENT_TYPED_LAST)
        return type != 0;
    return true;
}

namespace {

// The current map's record; none outside a map.
const ConstMissionClientData* ICurrentMap() {
    const uint32_t mapId = MissionCliGetMapId();
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

} // namespace

const char16_t* IPartyCliResultText(uint32_t code) {
    // A code past the table takes the same path as TEXT_NONE, so any number gives a text and none
    // reads beyond the array.
    const uint32_t textId = code < PARTY_RESULT_CODES ? kResultTexts[code] : TEXT_NONE;
    if (textId == TEXT_NONE)
        return TextEncode(PARTY_TEXT_GENERIC);
    switch (code) {
    case PARTY_RESULT_LEVELS_MIN:
    case PARTY_RESULT_LEVELS_MAX: {
        const ConstMissionClientData* const map = ICurrentMap();
        // Outside a map the level numbers are 0; the message is still made.
        return TextEncodeParams(textId, TEXT_PARAM_NUMBER1, map ? map->levelMin : 0, TEXT_PARAM_NUMBER2,
                                map ? map->levelMax : 0, TEXT_PARAM_NONE);
    }
    case PARTY_RESULT_PARTY_SIZE: {
        const ConstMissionClientData* const map = ICurrentMap();
        return TextEncodeParams(textId, TEXT_PARAM_NUMBER1, map ? map->partySize - map->partySizeMin : 0,
                                TEXT_PARAM_NONE);
    }
    case PARTY_RESULT_CODED:
        // The parameter is itself an encoded text, set into the outer one, not a number.
        return TextEncodeParams(textId, TEXT_PARAM_CODED1, TextEncode(PARTY_TEXT_CODED_PARAM),
                                TEXT_PARAM_NONE);
    default:
        return TextEncode(textId);
    }
}

const char16_t* IPartyCliNoticeText(uint32_t index) {
    // Unlike a result code, a bad index has no fallback, so the caller must check a number that
    // comes from a message.
    ASSERT(index < PARTY_NOTICES);
    return TextEncode(kNoticeTexts[index]);
}

// The lock is counted, and only the step from 0 to 1 is announced. Two takes followed by two
// releases send one message with 1 and one with 0.
void IPartyCliTakeLock(PartyClient* state) {
    if (++state->m_membershipLockRefCount == 1) {
        const uint32_t payload[] = {1};
        IBroadcastWords(UI_MSG_PARTY_MEMBERSHIP_LOCK, payload);
    }
}

void IPartyCliReleaseLock(PartyClient* state) {
    // The count is unsigned: a release without its take would wrap it to a huge number and leave
    // the membership locked.
    ASSERT(state->m_membershipLockRefCount > 0);
    if (--state->m_membershipLockRefCount == 0) {
        const uint32_t payload[] = {0};
        IBroadcastWords(UI_MSG_PARTY_MEMBERSHIP_LOCK, payload);
    }
}

uint32_t PartyCliGetPartyId() {
    const PartyClient::Party* const party = IPartyCliGetState()->m_partyClient;
    return party ? party->partyId : 0;
}

bool PartyCliIsLeader() {
    return IPartyCliGetState()->m_flags & PARTY_FLAG_LEADER;
}

bool PartyCliIsInGame() {
    return IPartyCliGetState()->m_flags & PARTY_FLAG_ENTERED;
}

bool PartyCliGetFlagQuest() {
    return IPartyCliGetState()->m_flags & PARTY_FLAG_OPTION;
}

bool PartyCliGetFlagView() {
    return IPartyCliGetState()->m_flags & PARTY_FLAG_VIEW;
}

bool PartyCliIsInTournament() {
    const PartyClient* const state = IPartyCliGetState();
    return state->m_mode == 3 || (state->m_tournamentFlags & 1);
}

bool PartyCliIsMembershipLocked() {
    return IPartyCliGetState()->m_membershipLockRefCount != 0;
}

bool PartyCliIsModeActive() {
    return IPartyCliGetState()->m_mode != 0;
}

// An unknown party counts as empty here and in the next three queries, so a loop over its members
// simply runs no round.
uint32_t PartyCliGetPlayerCount(uint32_t party) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? record->players.Count() : 0;
}

uint32_t PartyCliGetHenchmanCount(uint32_t party) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? record->henchmen.Count() : 0;
}

uint32_t PartyCliGetHeroCount(uint32_t party) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? record->heroes.Count() : 0;
}

uint32_t PartyCliGetTeamAgentCount(uint32_t party) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? record->teamAgents.Count() : 0;
}

const PartyCliPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? IEntryAt(record->players, index) : nullptr;
}

const PartyCliHenchman* PartyCliGetHenchman(uint32_t party, uint32_t index) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? IEntryAt(record->henchmen, index) : nullptr;
}

const PartyCliHero* PartyCliGetHero(uint32_t party, uint32_t index) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? IEntryAt(record->heroes, index) : nullptr;
}

const AgentId* PartyCliGetTeamAgent(uint32_t party, uint32_t index) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? IEntryAt(record->teamAgents, index) : nullptr;
}

uint32_t PartyCliGetPartyValue(uint32_t party) {
    const PartyClient::Party* const record = IFindConst(party);
    return record ? record->value : 0;
}

bool PartyCliFindPlayer(uint32_t party, PlayerId playerId, uint32_t* index) {
    const PartyClient::Party* const record = IFindConst(party);
    return record && IFindEntry(record->players, &PartyCliPlayer::playerId, playerId, index);
}

bool PartyCliFindHenchman(uint32_t party, AgentId agentId, uint32_t* index) {
    const PartyClient::Party* const record = IFindConst(party);
    return record && IFindEntry(record->henchmen, &PartyCliHenchman::agentId, agentId, index);
}

// Gives the hero's owner where the player and henchman searches give an index. owner may be null
// and is written only when the hero is found.
bool PartyCliFindHero(uint32_t party, AgentId agentId, PlayerId* owner) {
    const PartyClient::Party* const record = IFindConst(party);
    uint32_t index = 0;
    if (!record || !IFindEntry(record->heroes, &PartyCliHero::agentId, agentId, &index))
        return false;
    if (owner)
        *owner = record->heroes[index].ownerPlayerId;
    return true;
}

// Answers bit 1 of the player's flags: 6 (binary 110) gives 1 and 5 (binary 101) gives 0. An
// unknown party gives 1, but a player missing from a known party is fatal, so check with
// PartyCliFindPlayer first when unsure.
uint32_t PartyCliGetPlayerEntry(uint32_t party, PlayerId playerId) {
    const PartyClient::Party* const record = IFindConst(party);
    if (!record)
        return 1;
    uint32_t index = 0;
    const bool found = IFindEntry(record->players, &PartyCliPlayer::playerId, playerId, &index);
    ASSERTMSG(found, "player != term");
    return record->players[index].flags >> 1 & 1;
}

// The list of outgoing invitations holds party ids, so each is looked up and its players searched.
// An id without a party is passed over.
bool PartyCliIsPlayerInvited(PlayerId playerId) {
    const PartyClient* const state = IPartyCliGetState();
    for (const uint32_t partyId : state->m_invitesOut) {
        const PartyClient::Party* const party = IPartyCliFindById(partyId);
        if (party && IFindEntry(party->players, &PartyCliPlayer::playerId, playerId, nullptr))
            return true;
    }
    return false;
}

const PartyCliPlayer* PartyCliGetValueHolder(uint32_t n) {
    const PartyClient* const state = IPartyCliGetState();
    const TArray<uint32_t>& stack = state->m_valueStack;
    if (n >= stack.Count() || !state->m_partyClient)
        return nullptr;
    // Counts back from the newest: with the stack 4, 0, 2, n = 0 gives player index 2 and n = 2
    // gives index 4. The check above keeps the subtraction from wrapping.
    return IEntryAt(state->m_partyClient->players, stack[stack.Count() - 1 - n]);
}

// Reading may rebuild the table, which invalidates slot pointers handed out earlier. Past the last
// slot the result is null, which ends a counting loop.
const PartyCliSlot* PartyCliGetSlot(uint32_t party, uint32_t index) {
    PartyClient::Party* const record = IPartyCliFind(party);
    if (!record)
        return nullptr;
    if (record->slotsDirty)
        IRebuildSlots(record);
    return IEntryAt(record->slots, index);
}

// Heroes, henchmen and team agents share this index; the slot does not tell which of them the
// agent is.
const PartyCliSlot* PartyCliFindSlotAgent(uint32_t party, AgentId agent) {
    return IFindSlot(party, PARTY_SLOT_AGENT, agent);
}

const PartyCliSlot* PartyCliFindSlotAgentEx(uint32_t party, PlayerId playerId) {
    return IFindSlot(party, PARTY_SLOT_PLAYER, playerId);
}

void PartyCliEnumInvitesIn(TArray<uint32_t>* partyIds) {
    IEnumInvites(IPartyCliGetState()->m_invitesIn, partyIds);
}

void PartyCliEnumInvitesOut(TArray<uint32_t>* partyIds) {
    IEnumInvites(IPartyCliGetState()->m_invitesOut, partyIds);
}

const PartyCliBattle* PartyCliGetBattle(uint32_t index) {
    const TArray<PartyCliBattle*>& battles = IPartyCliGetState()->m_battles;
    return index < battles.Count() ? battles[index] : nullptr;
}

// Start with the cursor at 0 and call until null. The cursor is left just after the battle
// returned, or at the end of the list, so hidden battles are not tested twice.
const PartyCliBattle* PartyCliFindBattle(uint32_t* cursor) {
    ASSERT(cursor);
    const TArray<PartyCliBattle*>& battles = IPartyCliGetState()->m_battles;
    for (uint32_t i = *cursor; i < battles.Count(); ++i) {
        if (IPartyCliIsBattleVisible(battles[i])) {
            *cursor = i + 1;
            return battles[i];
        }
    }
    *cursor = battles.Count();
    return nullptr;
}

// Keeps the stack of players that hold a value, newest last. A new value removes the player's old
// entry and adds one at the end, so a changed value also makes its player the newest. Players
// outside the own party are ignored.
void PartyCliSetPlayerValue(PlayerId playerId, uint32_t value) {
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = state->m_partyClient;
    uint32_t index = 0;
    if (!party || !IFindEntry(party->players, &PartyCliPlayer::playerId, playerId, &index))
        return;
    PartyCliPlayer& player = party->players[index];
    const uint32_t oldValue = player.value;
    player.value = value;
    TArray<uint32_t>& stack = state->m_valueStack;
    bool removedNewest = false;
    // A player has an entry on the stack exactly when the value is not 0, so without an old value
    // there is nothing to remove.
    if (oldValue) {
        for (uint32_t i = 0; i < stack.Count(); ++i) {
            if (stack[i] == index) {
                // Worked out before the removal, which changes the count it is compared with.
                removedNewest = i + 1 == stack.Count();
                stack.RemoveAt(i);
                break;
            }
        }
    }
    uint32_t payload[] = {playerId, value, 0};
    if (value) {
        stack.Add(index);
    } else {
        payload[0] = 0;
        payload[1] = 0;
        payload[2] = playerId;
        // Clearing the newest value brings the one before it back. If A and then B got values,
        // clearing B sends A, A's value and B; clearing A instead sends 0, 0 and A, because B is
        // still the newest.
        if (removedNewest && stack.Count()) {
            // The stack stores player indexes, not ids, so code that removes a player from the own
            // party has to correct the stack as well.
            const PartyCliPlayer& newest = party->players[stack.Last()];
            payload[0] = newest.playerId;
            payload[1] = newest.value;
        }
    }
    IBroadcastWords(UI_MSG_PARTY_PLAYER_VALUE, payload);
}

// An agent may arrive before its party, so an unknown id creates an empty party to hold it.
// PARTY_OWN cannot be created this way, and the limit on ids also bounds how far m_parties grows.
void PartyCliAddTeamAgent(uint32_t partyId, AgentId agentId) {
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* party = IPartyCliFind(partyId);
    if (!party) {
        if (partyId == PARTY_OWN || partyId >= PARTY_IDS_MAX)
            return;
        party = IPartyCliNewParty(state, partyId);
        IPartyCliStoreParty(state, party);
    }
    // An agent already listed ends the call with no message and no refresh.
    for (const AgentId agent : party->teamAgents) {
        if (agent == agentId)
            return;
    }
    const uint32_t at = party->teamAgents.Add(agentId);
    party->slotsDirty = 1;
    // The entry's address is taken after the Add, which may have moved the array.
    const PartyCliEntryMsg payload = {IPartyCliRef(state, party), &party->teamAgents[at]};
    FrameBroadcast(UI_MSG_PARTY_TEAM_AGENT_ADDED, &payload, nullptr);
    AvPartyRefreshAgent(agentId);
}

void PartyCliRemoveTeamAgent(uint32_t partyId, AgentId agentId) {
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(partyId);
    if (!party)
        return;
    TArray<AgentId>& agents = party->teamAgents;
    for (uint32_t i = 0; i < agents.Count(); ++i) {
        if (agents[i] != agentId)
            continue;
        agents.RemoveAt(i);
        party->slotsDirty = 1;
        const uint32_t payload[] = {IPartyCliRef(state, party), agentId};
        IBroadcastWords(UI_MSG_PARTY_TEAM_AGENT_REMOVED, payload);
        break;
    }
    // Reached even when the agent was not in the list; only an unknown party skips the refresh.
    AvPartyRefreshAgent(agentId);
}

// Puts a member straight into the own party, creating it with id 1 if there is none. It sends no
// message and does not look for duplicates. A player starts with value 0, so the value stack needs
// no entry.
void IPartyCliAddSlot(uint32_t kind, uint32_t id) {
    PartyClient* const state = IPartyCliGetState();
    if (!state->m_partyClient) {
        state->m_partyClient = IPartyCliNewParty(state, 1);
        IPartyCliStoreParty(state, state->m_partyClient);
    }
    PartyClient::Party* const party = state->m_partyClient;
    if (kind == PARTY_SLOT_PLAYER)
        party->players.Add({id, 0, 0});
    else
        party->teamAgents.Add(id);
    party->slotsDirty = 1;
}

void IPartyCliResetForTest() {
    // A test may reset after its property context is gone, and the parties
    // with it.
    PartyCliContext* const context = static_cast<PartyCliContext*>(PropGet(PROP_SLOT_PARTY));
    if (context)
        IPartyCliClearState(&context->m_client);
}

// Rebuilds even a clean table, where the readers rebuild only a dirty one; the benchmark times it
// through this.
void IPartyCliRebuildSlots(uint32_t party) {
    PartyClient::Party* const record = IPartyCliFind(party);
    if (record)
        IRebuildSlots(record);
}

namespace {

// The count goes in before the entries, so that the lists 1 | 2, 3 and 1, 2 | 3 give different
// digests. Entries are hashed as raw bytes, so a pointer inside one would count by its address.
template <class T>
void IDigestArray(uint64_t* digest, const TArray<T>& entries) {
    HashDigestWord(digest, entries.Count());
    HashDigest(digest, entries.Data(), entries.Bytes());
}

// The slot table and its dirty mark are left out: they derive from the members, and a mere reader
// may rebuild them without changing the party.
void IDigestParty(uint64_t* digest, const PartyClient::Party& party) {
    HashDigestWord(digest, party.partyId);
    IDigestArray(digest, party.players);
    IDigestArray(digest, party.henchmen);
    IDigestArray(digest, party.heroes);
    IDigestArray(digest, party.teamAgents);
    HashDigestWord(digest, party.value);
    HashDigestWord(digest, party.inviteList);
}

void IDigestList(uint64_t* digest, const TArray<uint32_t>& list, uint32_t count) {
    HashDigestWord(digest, count);
    IDigestArray(digest, list);
}

} // namespace

// Sums up the whole record, so that comparing digests from before and after a refused message
// shows whether it changed anything. A new field of the record has to be added here, or changes to
// it go unseen.
uint64_t IPartyCliGetStateDigest() {
    const PartyCliContext* const context = IPartyCliGetContext();
    const PartyClient& state = context->m_client;
    uint64_t digest = HASH_DIGEST_START;
    HashDigestWord(&digest, context->m_contextFlags);
    IDigestArray(&digest, context->m_enterIds);
    IDigestArray(&digest, context->m_enterTriples);
    HashDigestWord(&digest, state.m_battles.Count());
    for (const PartyCliBattle* battle : state.m_battles) {
        HashDigestWord(&digest, battle ? 1 : 0);
        if (battle)
            HashDigest(&digest, battle, sizeof(*battle));
    }
    HashDigestWord(&digest, state.m_flags);
    HashDigestWord(&digest, state.m_tournamentFlags);
    IDigestList(&digest, state.m_invitesIn, state.m_invitesInCount);
    IDigestList(&digest, state.m_invitesOut, state.m_invitesOutCount);
    HashDigestWord(&digest, state.m_membershipLockRefCount);
    HashDigestWord(&digest, state.m_parties.Count());
    for (const PartyClient::Party* party : state.m_parties) {
        // The 1 or 0 marks holes, so a party's place in the table counts as well as its contents.
        HashDigestWord(&digest, party ? 1 : 0);
        if (party)
            IDigestParty(&digest, *party);
    }
    HashDigestWord(&digest, state.m_partyBuilding ? 1 : 0);
    if (state.m_partyBuilding)
        IDigestParty(&digest, *state.m_partyBuilding);
    // The own party goes in by id and not by address, so the digest does not depend on where the
    // pool put it; 0xFFFFFFFF stands for none.
    HashDigestWord(&digest, state.m_partyClient ? state.m_partyClient->partyId : 0xFFFFFFFF);
    HashDigestWord(&digest, state.m_mode);
    IDigestArray(&digest, state.m_valueStack);
    const PartySearch& search = context->m_search;
    HashDigestWord(&digest, search.ownSearchId);
    HashDigestWord(&digest, search.requestsOut.WordCount());
    HashDigest(&digest, search.requestsOut.Words(), search.requestsOut.Bytes());
    HashDigestWord(&digest, search.requestsIn.WordCount());
    HashDigest(&digest, search.requestsIn.Words(), search.requestsIn.Bytes());
    HashDigestWord(&digest, search.entries.Count());
    for (const PartyCliSearchEntry* entry : search.entries) {
        HashDigestWord(&digest, entry ? 1 : 0);
        if (entry)
            HashDigest(&digest, entry, sizeof(*entry));
    }
    return digest;
}
