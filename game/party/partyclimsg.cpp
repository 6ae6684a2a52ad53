// The party client's handlers of the server's party messages.
//
// Server values. The server describes a party (465, its members, 466)
// before any message that must name it, so a player message (458-461, 464)
// or an invitation message naming an unknown party or player, an invitation
// in the wrong list state, a build out of order, a battle index outside the
// table and a lock release without a holder are contradictions: refused,
// and nothing changes. So are a notice index beyond the eight notice texts
// or one without a text, and party ids and member lists beyond their limits.
// The other member messages about an unknown party are ignored, as they may
// come after the party was forgotten.
#include "game/party/partycliint.h"
#include "game/party/tournament.h"

#include "game/agentview/agentview.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionclimsg.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// Goes out with a null payload, so the message id alone carries the news; listeners read whatever
// else they need from the party state.
void IBroadcast(uint32_t msgId) {
    FrameBroadcast(msgId, nullptr, nullptr);
}

// N is deduced from the braced list at the call, so callers write the words inline. The count
// itself isn't sent: the number and order of words are part of what each message id means, and
// changing a list here means changing its listeners.
template <size_t N>
void IBroadcastWords(uint32_t msgId, const uint32_t (&words)[N]) {
    // The words are a temporary of the caller's expression and are gone once the call returns, so
    // a listener that keeps them must copy the values.
    FrameBroadcast(msgId, words, nullptr);
}

// Tells of one member by its party and a pointer to its entry. The callers pass the address of an
// element inside the party's own array, so the pointer holds only until that array next grows,
// shrinks or is reassigned.
void IBroadcastEntry(uint32_t msgId, const PartyClient* state, const PartyClient::Party* party,
                     const void* entry) {
    // The party goes out as a reference relative to the player: 0 stands for the own party, other
    // parties go by id.
    const PartyCliEntryMsg payload = {IPartyCliRef(state, party), entry};
    FrameBroadcast(msgId, &payload, nullptr);
}

// The result's text on the party's chat channel, then its broadcast.
void IPostResult(uint32_t msgId, uint32_t code) {
    // Looked up once, so the chat line and the broadcast carry the same text.
    const char16_t* const text = IPartyCliResultText(code);
    CommCliPostCoded(PARTY_CHAT_CHANNEL, text);
    const PartyCliCodeMsg payload = {code, text};
    FrameBroadcast(msgId, &payload, nullptr);
}

// The shared end of the three answers to a start request: a result code, a free text and a notice
// index. Each one ends the pending state before listeners are told, so a listener that checks the
// flags during the broadcast finds no start outstanding.
void IStartResult(uint32_t code, uint32_t notice, const char16_t* text) {
    IPartyCliGetState()->m_flags &= ~PARTY_FLAG_START_PENDING;
    const PartyCliStartMsg payload = {code, notice, text};
    FrameBroadcast(UI_MSG_PARTY_START_RESULT, &payload, nullptr);
}

// The party a member message adds to: the record being built when it has
// the id, else the table's. Nothing is told of a record being built.
PartyClient::Party* IAddTarget(PartyClient* state, uint32_t partyId, bool* building) {
    *building = state->m_partyBuilding && state->m_partyBuilding->partyId == partyId;
    // While a build is open, additions for its id go to the new record even if the table already
    // has a party of that id; the old record stays as it was until IOnBuildEnd. Callers use the
    // building result to skip the refresh and the broadcast.
    return *building ? state->m_partyBuilding : IPartyCliFind(partyId);
}

// Linear search by player id that yields the first match. The index is written only on success, so
// callers must test the result before using it. It is a position in the players array and goes
// stale as soon as a player is removed.
bool IFindPlayerIndex(const PartyClient::Party* party, uint32_t playerId, uint32_t* index) {
    for (uint32_t i = 0; i < party->players.Count(); ++i) {
        if (party->players[i].playerId == playerId) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Copies the record into a battle of its own and puts it at its index, replacing what was there.
// Returns false only when the battle was dropped, which lets the caller skip its broadcast.
bool IAddBattle(const PartyMsgBattle& record) {
    PartyClient* const state = IPartyCliGetState();
    TArray<PartyCliBattle*>& battles = state->m_battles;
    // A full table drops even a battle that would replace one.
    if (battles.Count() >= PARTY_BATTLES_MAX)
        return false;
    PartyCliBattle* const battle = static_cast<PartyCliBattle*>(MEM_ALLOC(sizeof(PartyCliBattle)));
    battle->index = record.index;
    battle->kind = record.kind;
    // The name is copied rather than pointed to, as the battle outlives the message it came in.
    StrCopy(battle->name, record.name, PARTY_BATTLE_NAME_CHARS);
    battle->value1 = record.value1;
    battle->value2 = record.value2;
    battle->tournamentKey = record.tournamentKey;
    const uint32_t oldCount = battles.Count();
    if (record.index >= oldCount) {
        // New slots are set to null at once, because a slot without a battle must read as null.
        // With 3 slots and index 5 the count becomes 6, slots 3 to 5 are cleared, and slot 5 then
        // takes the battle.
        battles.SetCount(record.index + 1);
        for (uint32_t i = oldCount; i < battles.Count(); ++i)
            battles[i] = nullptr;
    }
    // The table owns its battles, so one already at this index is freed before its pointer is
    // overwritten.
    MemFree(battles[record.index]);
    battles[record.index] = battle;
    return true;
}

// Makes a party the player's own and sets whether the player leads it. A first word of 0 keeps the
// present own party, and any other value is looked up in the table, so the party must have been
// stored by IOnBuildEnd before.
bool IOnJoined(const void* message, void*) {
    const PartyMsgPair& record = MsgRecord<PartyMsgPair>(message, PARTY_MSG_JOINED);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = record.first ? IPartyCliFindById(record.first) : state->m_partyClient;
    // Tested before the flags are touched, so a refused join leaves the pending requests pending.
    if (!party)
        MSG_HANDLER_REFUSE(message, "m_partyClient");
    state->m_flags &= ~PARTY_FLAGS_PENDING;
    state->m_partyClient = party;
    state->m_flags = record.second ? state->m_flags | PARTY_FLAG_LEADER : state->m_flags & ~PARTY_FLAG_LEADER;
    // Comes after m_partyClient and the leader flag are set, so that the views refresh against the
    // new own party.
    AvPartyRefreshAll();
    // Sends the id as it came in the message, not a reference from IPartyCliRef: 0 here means the
    // own party was kept.
    IBroadcastWords(UI_MSG_PARTY_JOINED, {record.first, record.second});
    // Gaining the lead is announced even if the player had it before; joining without it sends
    // only the joined message.
    if (record.second)
        IBroadcast(UI_MSG_PARTY_LEADER_CHANGED);
    return true;
}

bool IOnBattleAdd(const void* message, void*) {
    const PartyMsgBattle& record = MsgRecord<PartyMsgBattle>(message, PARTY_MSG_BATTLE_ADD);
    // A battle of kind 6 is stored like the others but doesn't announce a change of rows, and
    // neither does a battle that was dropped.
    if (IAddBattle(record) && record.kind != 6)
        IBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED);
    return true;
}

// Stores the battle without a broadcast, so several can be added before the rows are redrawn;
// IOnBattlesChanged gives the announcement on its own.
bool IOnBattleAddQuiet(const void* message, void*) {
    IAddBattle(MsgRecord<PartyMsgBattle>(message, PARTY_MSG_BATTLE_ADD_QUIET));
    return true;
}

bool IOnBattlesClear(const void* message, void*) {
    MsgRecord<PartyMsgEmpty>(message, PARTY_MSG_BATTLES_CLEAR);
    IPartyCliClearBattles(IPartyCliGetState());
    IBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED);
    return true;
}

// Changes no state here: it only tells listeners to read the battle table again, for instance
// after quiet additions.
bool IOnBattlesChanged(const void* message, void*) {
    MsgRecord<PartyMsgEmpty>(message, PARTY_MSG_BATTLES_CHANGED);
    IBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED);
    return true;
}

bool IOnBattleRemove(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_BATTLE_REMOVE);
    TArray<PartyCliBattle*>& battles = IPartyCliGetState()->m_battles;
    // Only the range is checked. A slot within the table that is already null passes, and the
    // broadcast still goes out.
    if (record.value >= battles.Count())
        MSG_HANDLER_REFUSE(message, "index < m_count");
    MemFree(battles[record.value]);
    // The slot is emptied but the table keeps its length, because battles are known by index and
    // closing the gap would renumber those after it.
    battles[record.value] = nullptr;
    IBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED);
    return true;
}

bool IOnEnterRefused(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_ENTER_REFUSED);
    // Cleared before the result is posted, so listeners of the refusal see that no enter request
    // is outstanding.
    IPartyCliGetState()->m_flags &= ~PARTY_FLAG_ENTER_PENDING;
    IPostResult(UI_MSG_PARTY_ENTER_REFUSED, record.value);
    return true;
}

// Takes a membership lock that IOnLeftGame gives back, so the two messages pair up. The lock and
// the flags are in place before listeners hear the 1 that stands for entered.
bool IOnEntered(const void* message, void*) {
    MsgRecord<PartyMsgEmpty>(message, PARTY_MSG_ENTERED);
    PartyClient* const state = IPartyCliGetState();
    IPartyCliTakeLock(state);
    state->m_flags = (state->m_flags & ~PARTY_FLAG_ENTER_PENDING) | PARTY_FLAG_ENTERED;
    IBroadcastWords(UI_MSG_PARTY_ENTERED, {1});
    return true;
}

bool IOnLeftGame(const void* message, void*) {
    MsgRecord<PartyMsgEmpty>(message, PARTY_MSG_LEFT_GAME);
    PartyClient* const state = IPartyCliGetState();
    // Checked first, because the count is unsigned and the handler ends by releasing a lock. A
    // refused message therefore leaves the battles and the flags as they were.
    if (!state->m_membershipLockRefCount)
        MSG_HANDLER_REFUSE(message, "m_membershipLockRefCount > 0");
    IPartyCliClearBattles(state);
    IBroadcast(UI_MSG_TOURNAMENT_ROWS_CHANGED);
    // Both bits go, so leaving also drops an enter request that was still waiting for its answer.
    state->m_flags &= ~(PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_ENTERED);
    IPartyCliReleaseLock(state);
    // Sent last, with 0 for left, when the flags are cleared and the lock is given back; listeners
    // see the finished state.
    IBroadcastWords(UI_MSG_PARTY_ENTERED, {0});
    return true;
}

bool IOnNotice(const void* message, void*) {
    const PartyMsgNotice& record = MsgRecord<PartyMsgNotice>(message, PARTY_MSG_NOTICE);
    PartyClient* const state = IPartyCliGetState();
    // A nonzero flag sets the bit and 0 clears it. The text isn't stored in the state: it goes out
    // with the broadcast only.
    state->m_flags = record.flag ? state->m_flags | PARTY_FLAG_NOTICE : state->m_flags & ~PARTY_FLAG_NOTICE;
    const PartyCliNoticeMsg payload = {record.text, record.flag, record.value};
    FrameBroadcast(UI_MSG_PARTY_NOTICE, &payload, nullptr);
    return true;
}

// Unlike the enter and ready refusals this clears no pending flag; it only posts the text of the
// code and broadcasts it.
bool IOnRequestRefused(const void* message, void*) {
    IPostResult(UI_MSG_PARTY_REQUEST_REFUSED,
                MsgRecord<PartyMsgValue>(message, PARTY_MSG_REQUEST_REFUSED).value);
    return true;
}

bool IOnTournamentFlags(const void* message, void*) {
    // The whole word is replaced, not merged, so a bit missing from the message is a bit turned
    // off. It is stored before the mission client is asked to update its notice.
    IPartyCliGetState()->m_tournamentFlags =
        MsgRecord<PartyMsgValue>(message, PARTY_MSG_TOURNAMENT_FLAGS).value;
    MissionCliUpdateTournamentNotice();
    return true;
}

bool IOnOption(const void* message, void*) {
    const uint32_t flag = MsgRecord<PartyMsgValue>(message, PARTY_MSG_OPTION).value;
    PartyClient* const state = IPartyCliGetState();
    // The state keeps one bit for any nonzero value, while the broadcast below passes on the value
    // as received.
    state->m_flags = flag ? state->m_flags | PARTY_FLAG_OPTION : state->m_flags & ~PARTY_FLAG_OPTION;
    IBroadcastWords(UI_MSG_PARTY_OPTION, {flag});
    return true;
}

bool IOnHenchmanAdd(const void* message, void*) {
    const PartyMsgHenchman& record = MsgRecord<PartyMsgHenchman>(message, PARTY_MSG_HENCHMAN_ADD);
    PartyClient* const state = IPartyCliGetState();
    bool building = false;
    PartyClient::Party* const party = IAddTarget(state, record.partyId, &building);
    if (!party)
        return true;
    // A henchman already listed is ignored rather than refused. The test comes before the limit,
    // so a repeated addition to a full party is quietly accepted too.
    for (const PartyCliHenchman& henchman : party->henchmen) {
        if (henchman.agentId == record.agentId)
            return true;
    }
    if (party->henchmen.Count() >= PARTY_MEMBERS_MAX)
        MSG_HANDLER_REFUSE(message, "henchmen < PARTY_MEMBERS_MAX");
    // Zeroed first, so that any part not set below starts at a known value.
    PartyCliHenchman henchman = {};
    henchman.agentId = record.agentId;
    StrCopy(henchman.name, record.name, PARTY_NAME_CHARS);
    henchman.value1 = record.value1;
    henchman.value2 = record.value2;
    const uint32_t at = party->henchmen.Add(henchman);
    // Everything that changes the members sets this mark; without it the next read of the slots
    // would still show the old list.
    party->slotsDirty = 1;
    // A record being built isn't in the table yet, so its members go in silently and IOnBuildEnd
    // refreshes the views once for all of them.
    if (building)
        return true;
    AvPartyRefreshAgent(record.agentId);
    // The address is taken after Add, as adding may move the array's storage.
    IBroadcastEntry(UI_MSG_PARTY_HENCHMAN_ADDED, state, party, &party->henchmen[at]);
    return true;
}

// Looks only in the table, not at a record being built. An agent that isn't in the list is
// accepted without a refresh or a broadcast.
bool IOnHenchmanRemove(const void* message, void*) {
    const PartyMsgPair& record = MsgRecord<PartyMsgPair>(message, PARTY_MSG_HENCHMAN_REMOVE);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(record.first);
    if (!party)
        return true;
    for (uint32_t i = 0; i < party->henchmen.Count(); ++i) {
        if (party->henchmen[i].agentId != record.second)
            continue;
        party->henchmen.RemoveAt(i);
        party->slotsDirty = 1;
        AvPartyRefreshAgent(record.second);
        IBroadcastWords(UI_MSG_PARTY_HENCHMAN_REMOVED, {IPartyCliRef(state, party), record.second});
        // The loop must end here: RemoveAt has closed the gap, so going on with the next index
        // would skip the entry that moved into this one. One match is enough, as IOnHenchmanAdd
        // keeps agent ids unique within the list.
        break;
    }
    return true;
}

bool IOnHenchmenClear(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_HENCHMEN_CLEAR);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(record.value);
    if (!party)
        return true;
    // Refreshes the views as a whole rather than per agent, because the agent ids are gone once
    // the list is emptied.
    party->henchmen.SetCount(0);
    party->slotsDirty = 1;
    AvPartyRefreshAll();
    IBroadcastWords(UI_MSG_PARTY_HENCHMEN_CLEARED, {IPartyCliRef(state, party)});
    return true;
}

bool IOnHeroAdd(const void* message, void*) {
    const PartyMsgHero& record = MsgRecord<PartyMsgHero>(message, PARTY_MSG_HERO_ADD);
    PartyClient* const state = IPartyCliGetState();
    bool building = false;
    PartyClient::Party* const party = IAddTarget(state, record.partyId, &building);
    if (!party)
        return true;
    // The heroes have their own count against the limit; henchmen and players in the same party
    // don't use it up.
    if (party->heroes.Count() >= PARTY_MEMBERS_MAX)
        MSG_HANDLER_REFUSE(message, "heroes < PARTY_MEMBERS_MAX");
    // Filled by position, so the order must match the members of PartyCliHero. The pair in the
    // fourth place starts at zero because the message brings nothing for it.
    const PartyCliHero hero = {record.agentId, record.ownerPlayerId, record.heroId, {0, 0}, record.value};
    const uint32_t at = party->heroes.Add(hero);
    party->slotsDirty = 1;
    if (building)
        return true;
    AvPartyRefreshAgent(record.agentId);
    IBroadcastEntry(UI_MSG_PARTY_HERO_ADDED, state, party, &party->heroes[at]);
    return true;
}

bool IOnHeroRemove(const void* message, void*) {
    const PartyMsgHeroRemove& record = MsgRecord<PartyMsgHeroRemove>(message, PARTY_MSG_HERO_REMOVE);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(record.partyId);
    if (!party)
        return true;
    for (uint32_t i = 0; i < party->heroes.Count(); ++i) {
        // A copy, not a reference: heroId is read again after RemoveAt, when this place may hold
        // the next hero or lie past the end.
        const PartyCliHero hero = party->heroes[i];
        // The agent id alone picks the hero. The owner in the message isn't compared, only passed
        // on in the broadcast.
        if (hero.agentId != record.agentId)
            continue;
        party->heroes.RemoveAt(i);
        party->slotsDirty = 1;
        AvPartyRefreshAgent(record.agentId);
        // A hero whose id is 0 is removed and its agent refreshed, but no removal is announced for
        // it.
        if (hero.heroId)
            IBroadcastWords(UI_MSG_PARTY_HERO_REMOVED,
                            {IPartyCliRef(state, party), record.agentId, record.ownerPlayerId, hero.heroId});
        break;
    }
    return true;
}

// The invitation messages: 451 and 452 add, the others remove with a kind.
struct InviteRule {
    // Matched against the first word of the message.
    uint32_t msgId;
    // Picks the list the message is about: the incoming invitations when true, the outgoing ones
    // when false.
    bool incoming;
    bool add;
    // Read only when add is false, so the 0 in the two adding rows means nothing, while the 0 of
    // PARTY_MSG_INVITE_IN_REMOVE is a real kind that reaches the listeners.
    uint32_t kind; // the removal kind
};
// Drives IOnInvite. A new invitation message needs a row here as well as its layout and its entry
// in kRecv, or the assertion in the handler fires.
constexpr InviteRule kInviteRules[] = {
    {PARTY_MSG_INVITE_OUT_ADD, false, true, 0},     {PARTY_MSG_INVITE_IN_ADD, true, true, 0},
    {PARTY_MSG_INVITE_OUT_REMOVE, false, false, 1}, {PARTY_MSG_INVITE_IN_REMOVE, true, false, 0},
    {PARTY_MSG_INVITE_IN_DROP, true, false, 2},     {PARTY_MSG_INVITE_OUT_DROP, false, false, 3},
};

bool IOnInvite(const void* message, void*) {
    // One handler serves six messages, so it tells them apart by the id, which is the first word
    // of the message.
    const uint32_t msgId = *static_cast<const uint32_t*>(message);
    const InviteRule* rule = nullptr;
    for (const InviteRule& candidate : kInviteRules) {
        if (candidate.msgId == msgId)
            rule = &candidate;
    }
    ASSERT(rule);
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, msgId);
    PartyClient* const state = IPartyCliGetState();
    // The party must be known already: an invitation moves a record between lists and doesn't
    // create one.
    PartyClient::Party* const party = IPartyCliFind(record.value);
    if (!party)
        MSG_HANDLER_REFUSE(message, "party");
    const uint32_t list = rule->incoming ? PARTY_INVITES_IN : PARTY_INVITES_OUT;
    const uint32_t ref = IPartyCliRef(state, party);
    if (rule->add) {
        // Linking a party that is already in a list, even the same one, would break the rule that
        // it sits in at most one, so it has to be removed first.
        if (party->inviteList != PARTY_INVITES_NONE)
            MSG_HANDLER_REFUSE(message, "!party->link.IsLinked()");
        IPartyCliInviteLink(state, party, list);
        IBroadcastWords(rule->incoming ? UI_MSG_PARTY_INVITE_IN_ADDED : UI_MSG_PARTY_INVITE_OUT_ADDED, {ref});
        return true;
    }
    // The party must sit in the list the message names.
    if (party->inviteList != list)
        MSG_HANDLER_REFUSE(message, "party->link.IsLinked()");
    // Only takes the party out of the list. The record stays in the table and can be invited
    // again.
    IPartyCliInviteUnlink(state, party);
    // All four removals share this broadcast, and the kind is what tells them apart. For example,
    // PARTY_MSG_INVITE_OUT_DROP for party 12, if it isn't the own party, sends {12, 3}.
    IBroadcastWords(UI_MSG_PARTY_INVITE_REMOVED, {ref, rule->kind});
    return true;
}

bool IOnLeader(const void* message, void*) {
    const uint32_t isLeader = MsgRecord<PartyMsgValue>(message, PARTY_MSG_LEADER).value;
    PartyClient* const state = IPartyCliGetState();
    state->m_flags = isLeader ? state->m_flags | PARTY_FLAG_LEADER : state->m_flags & ~PARTY_FLAG_LEADER;
    // Sent for each message, whether the lead was gained, lost or unchanged; listeners read the
    // flag to see which.
    IBroadcast(UI_MSG_PARTY_LEADER_CHANGED);
    return true;
}

bool IOnPlayerAdd(const void* message, void*) {
    const PartyMsgTriple& record = MsgRecord<PartyMsgTriple>(message, PARTY_MSG_PLAYER_ADD);
    PartyClient* const state = IPartyCliGetState();
    bool building = false;
    PartyClient::Party* const party = IAddTarget(state, record.first, &building);
    if (!party)
        MSG_HANDLER_REFUSE(message, "party");
    if (party->players.Count() >= PARTY_MEMBERS_MAX)
        MSG_HANDLER_REFUSE(message, "players < PARTY_MEMBERS_MAX");
    // Only the two low bits of the third word are kept: 7 is stored as 3. Bit 0x4 therefore starts
    // clear and waits for PARTY_MSG_PLAYER_FLAG2_ON. The member between the id and the flags
    // starts at 0.
    const uint32_t at = party->players.Add({record.second, 0, record.third & 0x3});
    party->slotsDirty = 1;
    // Additions by player id refresh no agent view here, unlike those of henchmen and heroes,
    // which come with an agent id.
    if (!building)
        IBroadcastEntry(UI_MSG_PARTY_PLAYER_ADDED, state, party, &party->players[at]);
    return true;
}

// The player flag messages 459-462 and 464: the bit each changes, and
// whether an unknown party is ignored rather than refused.
struct FlagRule {
    uint32_t msgId;
    // A mask, not a bit number, as it is combined directly with the player's flags.
    uint32_t bit;
    bool set;
    uint32_t broadcast;
    // The reason given when the party is known but the player isn't; an unknown party is reported
    // as "party".
    const char* playerReason;
    bool ignoreUnknownParty;
};
// Bit 0x2 has no row, because its message carries the new state in a third word and is handled by
// IOnPlayerFlag1.
constexpr FlagRule kFlagRules[] = {
    {PARTY_MSG_PLAYER_FLAG2_OFF, 0x4, false, UI_MSG_PARTY_PLAYER_FLAG2_OFF, "player != term", false},
    {PARTY_MSG_PLAYER_FLAG2_ON, 0x4, true, UI_MSG_PARTY_PLAYER_FLAG2_ON, "player != term", false},
    {PARTY_MSG_PLAYER_FLAG0_ON, 0x1, true, UI_MSG_PARTY_PLAYER_FLAG0_ON, "found", false},
    {PARTY_MSG_PLAYER_FLAG0_OFF, 0x1, false, UI_MSG_PARTY_PLAYER_FLAG0_OFF, "found", true},
};

bool IOnPlayerFlag(const void* message, void*) {
    const uint32_t msgId = *static_cast<const uint32_t*>(message);
    const FlagRule* rule = nullptr;
    for (const FlagRule& candidate : kFlagRules) {
        if (candidate.msgId == msgId)
            rule = &candidate;
    }
    ASSERT(rule);
    const PartyMsgPair& record = MsgRecord<PartyMsgPair>(message, msgId);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(record.first);
    // Only the row for PARTY_MSG_PLAYER_FLAG0_OFF lets this pass. An unknown player in a known
    // party is refused for every row.
    if (!party) {
        if (rule->ignoreUnknownParty)
            return true;
        MSG_HANDLER_REFUSE(message, "party");
    }
    uint32_t index = 0;
    if (!IFindPlayerIndex(party, record.second, &index))
        MSG_HANDLER_REFUSE(message, rule->playerReason);
    PartyCliPlayer& player = party->players[index];
    // Only the rule's bit changes. With flags 5, the rule for PARTY_MSG_PLAYER_FLAG2_OFF gives 5 &
    // ~4 = 1, and bit 0x1 survives.
    player.flags = rule->set ? player.flags | rule->bit : player.flags & ~rule->bit;
    IBroadcastEntry(rule->broadcast, state, party, &player);
    return true;
}

bool IOnPlayerRemove(const void* message, void*) {
    const PartyMsgPair& record = MsgRecord<PartyMsgPair>(message, PARTY_MSG_PLAYER_REMOVE);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(record.first);
    if (!party)
        return true;
    uint32_t index = 0;
    // An unknown party is ignored above, but a known party without this player is refused before
    // the stack or the players are changed.
    if (!IFindPlayerIndex(party, record.second, &index))
        MSG_HANDLER_REFUSE(message, "found");
    // The value stack holds indexes into the own party's players: the
    // player's own leaves it, the ones after it move down with the players.
    if (party == state->m_partyClient) {
        TArray<uint32_t>& stack = state->m_valueStack;
        // Runs from the end so that removing an entry doesn't shift those still to be visited.
        // Removing player 2 with the stack {2, 0, 3} turns 3 into 2, leaves 0 and drops the old 2,
        // giving {0, 2}; the order from oldest to newest is kept.
        for (uint32_t i = stack.Count(); i-- > 0;) {
            if (stack[i] == index)
                stack.RemoveAt(i);
            else if (stack[i] > index)
                --stack[i];
        }
    }
    // Follows the stack's correction, which used the position the player had until now.
    party->players.RemoveAt(index);
    party->slotsDirty = 1;
    // The player's agent is the character client's to know: every view of
    // the parties follows.
    AvPartyRefreshAll();
    IBroadcastWords(UI_MSG_PARTY_PLAYER_REMOVED, {IPartyCliRef(state, party), record.second});
    return true;
}

bool IOnPlayerFlag1(const void* message, void*) {
    const PartyMsgTriple& record = MsgRecord<PartyMsgTriple>(message, PARTY_MSG_PLAYER_FLAG1);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(record.first);
    if (!party)
        MSG_HANDLER_REFUSE(message, "party");
    uint32_t index = 0;
    if (!IFindPlayerIndex(party, record.second, &index))
        MSG_HANDLER_REFUSE(message, "player != term");
    PartyCliPlayer& player = party->players[index];
    // Any nonzero third word sets the bit. The other flags stay, so this and IOnPlayerFlag don't
    // disturb each other.
    player.flags = record.third ? player.flags | 0x2 : player.flags & ~0x2u;
    IBroadcastEntry(UI_MSG_PARTY_PLAYER_FLAG1_CHANGED, state, party, &player);
    return true;
}

// Opens a new record that the following member additions fill through IAddTarget. Only one can be
// open at a time, and it stays apart from the table until IOnBuildEnd takes it over.
bool IOnBuildBegin(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_BUILD_BEGIN);
    PartyClient* const state = IPartyCliGetState();
    // A second begin is refused and the open build goes on unchanged; replacing the pointer would
    // lose the record it holds.
    if (state->m_partyBuilding)
        MSG_HANDLER_REFUSE(message, "!m_partyBuilding");
    // The id becomes an index into the table, so the limit bounds its growth. 0 is refused as
    // well, since IPartyCliRef uses it for the player's own party.
    if (!record.value || record.value >= PARTY_IDS_MAX)
        MSG_HANDLER_REFUSE(message, "partyId < PARTY_IDS_MAX");
    state->m_partyBuilding = IPartyCliNewParty(state, record.value);
    return true;
}

// Closes the open build. If the id is new the record itself goes into the table; if not, its
// member lists are copied over the old record's and the built one is freed. Either way just one
// record remains for the id.
bool IOnBuildEnd(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_BUILD_END);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const built = state->m_partyBuilding;
    if (!built)
        MSG_HANDLER_REFUSE(message, "m_partyBuilding");
    // A mismatch leaves the build open, so an end message with the right id can still finish it.
    if (built->partyId != record.value)
        MSG_HANDLER_REFUSE(message, "m_partyBuilding->partyId == partyId");
    // The build is closed before the record is stored or freed, so later additions for this id go
    // to the table's party and not to a record that is no longer being built.
    state->m_partyBuilding = nullptr;
    PartyClient::Party* const existing = IPartyCliFindById(record.value);
    if (existing) {
        // The members are the new ones; the team agents, the value and the
        // invitation stay with the record the screens know.
        existing->players.Assign(built->players.Data(), built->players.Count());
        // The old record is refilled in place rather than exchanged, so m_partyClient and any
        // other pointer to it stay valid.
        existing->henchmen.Assign(built->henchmen.Data(), built->henchmen.Count());
        existing->heroes.Assign(built->heroes.Data(), built->heroes.Count());
        existing->slotsDirty = 1;
        // Only after the three lists are copied, since this frees the record they came from.
        IPartyCliReleaseParty(state, built);
        // The stack's entries are positions in the previous players of the own party and say
        // nothing about the new list. Other parties have no entries in it, so their rebuild leaves
        // it alone.
        if (existing == state->m_partyClient)
            state->m_valueStack.SetCount(0);
    } else {
        built->slotsDirty = 1;
        IPartyCliStoreParty(state, built);
    }
    // One refresh for the whole party, making up for the additions that were kept silent while it
    // was being built.
    AvPartyRefreshAll();
    return true;
}

bool IOnDialogText(const void* message, void*) {
    const PartyMsgText& record = MsgRecord<PartyMsgText>(message, PARTY_MSG_DIALOG_TEXT);
    // The text is passed by pointer from the received record and not stored here, so a listener
    // that wants it later must copy it.
    const MissionUiDialog dialog = {record.text};
    FrameBroadcast(UI_MSG_MISSION_DIALOG, &dialog, nullptr);
    return true;
}

bool IOnViewFlag(const void* message, void*) {
    MsgRecord<PartyMsgEmpty>(message, PARTY_MSG_VIEW_FLAG);
    IPartyCliGetState()->m_flags |= PARTY_FLAG_VIEW;
    IBroadcast(UI_MSG_PARTY_VIEW_FLAG);
    return true;
}

bool IOnReadyRefused(const void* message, void*) {
    const PartyMsgValue& record = MsgRecord<PartyMsgValue>(message, PARTY_MSG_READY_REFUSED);
    // Clears only the ready request; a start request that is still waiting keeps its own flag.
    IPartyCliGetState()->m_flags &= ~PARTY_FLAG_READY_PENDING;
    IPostResult(UI_MSG_PARTY_READY_REFUSED, record.value);
    return true;
}

bool IOnEnterList(const void* message, void*) {
    const PartyMsgEnterList& record = MsgRecord<PartyMsgEnterList>(message, PARTY_MSG_ENTER_LIST);
    // The decoder holds both counts to their maximum.
    ASSERT(record.idCount <= PARTY_ENTER_MAX && record.tripleCount <= PARTY_ENTER_MAX);
    PartyCliContext* const context = IPartyCliGetContext();
    // Set even when both lists are empty, so the flag records that a list arrived and not that it
    // has entries.
    context->m_contextFlags |= PARTY_CONTEXT_ENTER_LIST;
    context->m_enterIds.SetCount(record.idCount);
    for (uint32_t i = 0; i < record.idCount; ++i)
        context->m_enterIds[i] = record.ids[i];
    // Like the ids above, the triples replace the earlier ones and aren't added to them. Both
    // lists are copied into the context, as the record lasts no longer than the message.
    context->m_enterTriples.Assign(record.triples, record.tripleCount);
    // Listeners get pointers to the context's own arrays, so a later list changes what those
    // pointers show.
    const PartyCliEnterListMsg payload = {&context->m_enterIds, &context->m_enterTriples};
    FrameBroadcast(UI_MSG_PARTY_ENTER_LIST, &payload, nullptr);
    return true;
}

bool IOnRedirectOffered(const void* message, void*) {
    MsgRecord<PartyMsgEmpty>(message, PARTY_MSG_REDIRECT_OFFERED);
    IPartyCliGetState()->m_flags |= PARTY_FLAG_REDIRECT_OFFERED;
    IBroadcast(UI_MSG_PARTY_REDIRECT_OFFERED);
    return true;
}

// Follows the mode between 0 and nonzero. Entering takes a membership lock and leaving gives it
// back; a change from one nonzero mode to another, say 1 to 2, does neither and broadcasts
// nothing, but still stores the mode and clears the tournament data.
bool IOnMode(const void* message, void*) {
    const PartyMsgMode& record = MsgRecord<PartyMsgMode>(message, PARTY_MSG_MODE);
    PartyClient* const state = IPartyCliGetState();
    // Done before the test for an unchanged mode, so a repeated message still ends pending ready
    // and start requests and updates the notice flag.
    state->m_flags &= ~(PARTY_FLAG_READY_PENDING | PARTY_FLAG_START_PENDING);
    state->m_flags =
        record.mode && record.flag ? state->m_flags | PARTY_FLAG_NOTICE : state->m_flags & ~PARTY_FLAG_NOTICE;
    if (record.mode == state->m_mode)
        return true;
    // An empty text goes out as null, so listeners have one test for no text.
    const char16_t* const text = record.text[0] ? record.text : nullptr;
    if (!state->m_mode) {
        // Taken only on the way from 0 to nonzero, which keeps it to one lock for the whole time
        // the mode is on.
        IPartyCliTakeLock(state);
        const PartyCliModeMsg mode = {1, record.flag, text};
        FrameBroadcast(UI_MSG_PARTY_MODE, &mode, nullptr);
        // The notice follows the mode broadcast, so listeners know the mode is on before they get
        // its text.
        if (text) {
            const PartyCliNoticeMsg notice = {text, record.flag, 0};
            FrameBroadcast(UI_MSG_PARTY_NOTICE, &notice, nullptr);
        }
    } else if (!record.mode) {
        const PartyCliModeMsg mode = {0, record.flag, text};
        FrameBroadcast(UI_MSG_PARTY_MODE, &mode, nullptr);
        // The lock is held until listeners have heard that the mode ended.
        IPartyCliReleaseLock(state);
    }
    // Stored after the broadcasts: a listener that reads m_mode while handling them still finds
    // the previous mode.
    state->m_mode = record.mode;
    MissionCliClearTournamentData();
    return true;
}

bool IOnValue(const void* message, void*) {
    const PartyMsgPair& record = MsgRecord<PartyMsgPair>(message, PARTY_MSG_VALUE);
    PartyClient* const state = IPartyCliGetState();
    PartyClient::Party* const party = IPartyCliFind(record.first);
    if (!party)
        return true;
    // The value of the party as a whole. It is separate from the players' values that m_valueStack
    // tracks, so the stack isn't touched.
    party->value = record.second;
    IBroadcastWords(UI_MSG_PARTY_VALUE, {IPartyCliRef(state, party), record.second});
    return true;
}

// The only one of the three start answers whose code comes from the server; the other two report
// PARTY_RESULT_ALLOWED and put their content in the text or the notice.
bool IOnStartResult(const void* message, void*) {
    const uint32_t code = MsgRecord<PartyMsgValue>(message, PARTY_MSG_START_RESULT).value;
    IStartResult(code, PARTY_START_NO_NOTICE, IPartyCliResultText(code));
    return true;
}

bool IOnStartText(const void* message, void*) {
    const PartyMsgText& record = MsgRecord<PartyMsgText>(message, PARTY_MSG_START_TEXT);
    IStartResult(PARTY_RESULT_ALLOWED, PARTY_START_NO_NOTICE, record.text);
    return true;
}

bool IOnStartNotice(const void* message, void*) {
    const uint32_t index = MsgRecord<PartyMsgValue>(message, PARTY_MSG_START_NOTICE).value;
    // Checked before the text is looked up and before IStartResult runs, so a refused index leaves
    // the start request pending.
    if (index >= PARTY_NOTICES)
        MSG_HANDLER_REFUSE(message, "index < PARTY_NOTICES");
    IStartResult(PARTY_RESULT_ALLOWED, index, IPartyCliNoticeText(index));
    return true;
}

// Like IOnStartNotice in its index and text, but it isn't an answer to a start request and leaves
// PARTY_FLAG_START_PENDING alone.
bool IOnNoticeText(const void* message, void*) {
    const uint32_t index = MsgRecord<PartyMsgValue>(message, PARTY_MSG_NOTICE_TEXT).value;
    if (index >= PARTY_NOTICES)
        MSG_HANDLER_REFUSE(message, "index < PARTY_NOTICES");
    const PartyCliNoticeTextMsg payload = {index, IPartyCliNoticeText(index)};
    FrameBroadcast(UI_MSG_PARTY_NOTICE_TEXT, &payload, nullptr);
    return true;
}

// Short names for the layouts below. Each layout begins with its message id and then lists the
// fields in the order the record has them; a field added, dropped or moved must be matched in the
// record its handler reads.
constexpr MsgField U8 = MSG_FIELD_INT8;
constexpr MsgField U16 = MSG_FIELD_INT16;
constexpr MsgField U32 = MSG_FIELD_U32;
// One limit for all the notice, dialog, mode and start texts.
constexpr MsgField NOTICE = MsgFieldWstr(PARTY_NOTICE_CHARS);

const MsgField kJoined[] = {PARTY_MSG_JOINED, U16, U8};
// Has the same fields as kBattleAddQuiet, because IAddBattle reads both messages through
// PartyMsgBattle; change the two together.
const MsgField kBattleAdd[] = {
    PARTY_MSG_BATTLE_ADD, U8, U8, MsgFieldWstr(PARTY_BATTLE_NAME_CHARS), U32, U8, U32};
const MsgField kBattlesClear[] = {PARTY_MSG_BATTLES_CLEAR};
const MsgField kBattleAddQuiet[] = {
    PARTY_MSG_BATTLE_ADD_QUIET, U8, U8, MsgFieldWstr(PARTY_BATTLE_NAME_CHARS), U32, U8, U32};
const MsgField kBattlesChanged[] = {PARTY_MSG_BATTLES_CHANGED};
const MsgField kBattleRemove[] = {PARTY_MSG_BATTLE_REMOVE, U8};
const MsgField kEnterRefused[] = {PARTY_MSG_ENTER_REFUSED, U8};
const MsgField kEntered[] = {PARTY_MSG_ENTERED};
const MsgField kLeftGame[] = {PARTY_MSG_LEFT_GAME};
const MsgField kNotice[] = {PARTY_MSG_NOTICE, U16, U8, NOTICE};
const MsgField kRequestRefused[] = {PARTY_MSG_REQUEST_REFUSED, U8};
const MsgField kTournamentFlags[] = {PARTY_MSG_TOURNAMENT_FLAGS, U32};
const MsgField kOption[] = {PARTY_MSG_OPTION, U8};
const MsgField kHenchmanAdd[] = {PARTY_MSG_HENCHMAN_ADD, U16, U16, MsgFieldWstr(PARTY_NAME_CHARS), U8, U8};
const MsgField kHenchmanRemove[] = {PARTY_MSG_HENCHMAN_REMOVE, U16, U16};
const MsgField kHenchmenClear[] = {PARTY_MSG_HENCHMEN_CLEAR, U16};
const MsgField kHeroAdd[] = {PARTY_MSG_HERO_ADD, U16, U16, U16, U8, U8};
const MsgField kHeroRemove[] = {PARTY_MSG_HERO_REMOVE, U16, U16, U16};
// The six invitation layouts differ only in their id, but each message needs its own, as the id is
// part of the layout.
const MsgField kInviteOutAdd[] = {PARTY_MSG_INVITE_OUT_ADD, U16};
const MsgField kInviteInAdd[] = {PARTY_MSG_INVITE_IN_ADD, U16};
const MsgField kInviteOutRemove[] = {PARTY_MSG_INVITE_OUT_REMOVE, U16};
const MsgField kInviteInRemove[] = {PARTY_MSG_INVITE_IN_REMOVE, U16};
const MsgField kInviteInDrop[] = {PARTY_MSG_INVITE_IN_DROP, U16};
const MsgField kInviteOutDrop[] = {PARTY_MSG_INVITE_OUT_DROP, U16};
const MsgField kLeader[] = {PARTY_MSG_LEADER, U8};
const MsgField kPlayerAdd[] = {PARTY_MSG_PLAYER_ADD, U16, U16, U8};
// These four share IOnPlayerFlag and so must keep the same two fields, the party and the player.
// The new state isn't sent: the message id implies it.
const MsgField kFlag2Off[] = {PARTY_MSG_PLAYER_FLAG2_OFF, U16, U16};
const MsgField kFlag2On[] = {PARTY_MSG_PLAYER_FLAG2_ON, U16, U16};
const MsgField kFlag0On[] = {PARTY_MSG_PLAYER_FLAG0_ON, U16, U16};
const MsgField kFlag0Off[] = {PARTY_MSG_PLAYER_FLAG0_OFF, U16, U16};
const MsgField kPlayerRemove[] = {PARTY_MSG_PLAYER_REMOVE, U16, U16};
// Has one field more than the other flag messages, the new state of the bit.
const MsgField kPlayerFlag1[] = {PARTY_MSG_PLAYER_FLAG1, U16, U16, U8};
const MsgField kBuildBegin[] = {PARTY_MSG_BUILD_BEGIN, U16};
const MsgField kBuildEnd[] = {PARTY_MSG_BUILD_END, U16};
const MsgField kDialogText[] = {PARTY_MSG_DIALOG_TEXT, NOTICE};
const MsgField kViewFlag[] = {PARTY_MSG_VIEW_FLAG};
const MsgField kReadyRefused[] = {PARTY_MSG_READY_REFUSED, U8};
// The three U32 fields after MsgFieldRepeat describe one repeated triple, so they belong together
// at the end of the layout.
const MsgField kEnterList[] = {PARTY_MSG_ENTER_LIST,
                               MsgFieldCount16(PARTY_ENTER_MAX),
                               MsgFieldArray(1, PARTY_ENTER_MAX),
                               MsgFieldRepeat(PARTY_ENTER_MAX),
                               U32,
                               U32,
                               U32};
const MsgField kRedirectOffered[] = {PARTY_MSG_REDIRECT_OFFERED};
const MsgField kMode[] = {PARTY_MSG_MODE, U8, U8, NOTICE};
const MsgField kValue[] = {PARTY_MSG_VALUE, U16, U8};
const MsgField kStartResult[] = {PARTY_MSG_START_RESULT, U8};
const MsgField kStartText[] = {PARTY_MSG_START_TEXT, NOTICE};
const MsgField kStartNotice[] = {PARTY_MSG_START_NOTICE, U8};
const MsgField kNoticeText[] = {PARTY_MSG_NOTICE_TEXT, U8};

// The party's messages; the party search's (474-480) are registered with
// its table.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kJoined, IOnJoined),
    MsgRecv(kBattleAdd, IOnBattleAdd),
    MsgRecv(kBattlesClear, IOnBattlesClear),
    MsgRecv(kBattleAddQuiet, IOnBattleAddQuiet),
    MsgRecv(kBattlesChanged, IOnBattlesChanged),
    MsgRecv(kBattleRemove, IOnBattleRemove),
    MsgRecv(kEnterRefused, IOnEnterRefused),
    MsgRecv(kEntered, IOnEntered),
    MsgRecv(kLeftGame, IOnLeftGame),
    MsgRecv(kNotice, IOnNotice),
    MsgRecv(kRequestRefused, IOnRequestRefused),
    MsgRecv(kTournamentFlags, IOnTournamentFlags),
    MsgRecv(kOption, IOnOption),
    MsgRecv(kHenchmanAdd, IOnHenchmanAdd),
    MsgRecv(kHenchmanRemove, IOnHenchmanRemove),
    MsgRecv(kHenchmenClear, IOnHenchmenClear),
    MsgRecv(kHeroAdd, IOnHeroAdd),
    MsgRecv(kHeroRemove, IOnHeroRemove),
    MsgRecv(kInviteOutAdd, IOnInvite),
    MsgRecv(kInviteInAdd, IOnInvite),
    MsgRecv(kInviteOutRemove, IOnInvite),
    MsgRecv(kInviteInRemove, IOnInvite),
    MsgRecv(kInviteInDrop, IOnInvite),
    MsgRecv(kInviteOutDrop, IOnInvite),
    MsgRecv(kLeader, IOnLeader),
    MsgRecv(kPlayerAdd, IOnPlayerAdd),
    MsgRecv(kFlag2Off, IOnPlayerFlag),
    MsgRecv(kFlag2On, IOnPlayerFlag),
    MsgRecv(kFlag0On, IOnPlayerFlag),
    MsgRecv(kFlag0Off, IOnPlayerFlag),
    MsgRecv(kPlayerRemove, IOnPlayerRemove),
    MsgRecv(kPlayerFlag1, IOnPlayerFlag1),
    MsgRecv(kBuildBegin, IOnBuildBegin),
    MsgRecv(kBuildEnd, IOnBuildEnd),
    MsgRecv(kDialogText, IOnDialogText),
    MsgRecv(kViewFlag, IOnViewFlag),
    MsgRecv(kReadyRefused, IOnReadyRefused),
    MsgRecv(kEnterList, IOnEnterList),
    MsgRecv(kRedirectOffered, IOnRedirectOffered),
    MsgRecv(kMode, IOnMode),
    MsgRecv(kValue, IOnValue),
    MsgRecv(kStartResult, IOnStartResult),
    MsgRecv(kStartText, IOnStartText),
    MsgRecv(kStartNotice, IOnStartNotice),
    MsgRecv(kNoticeText, IOnNoticeText),
};
// Catches a row that was added or lost without the number being changed. It can't tell whether a
// layout is paired with the right handler.
static_assert(arrsize(kRecv) == 45, "one handler for every party message but the search's");

// The initializer registers the table during static initialization, so no other code has to call
// it. It stands after kRecv because objects in one source file are initialized in the order they
// are defined. The value itself is never read.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
