// The party client's requests and the send table they pack for.
//
// The gates decide here what the server would refuse anyway: a request the
// player's role or the party's state rules out is answered with a result
// code, its text on the party's chat channel, and sends nothing; a request
// still pending blocks the others until the server answers it.
#include "game/party/partycliint.h"

#include "game/comm/commcli.h"

#include "engine/frame/frtree.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// The byte count comes from the type of the record, so callers pass the complete message struct
// itself; a pointer would send just the pointer's own bytes.
template <class T>
void ISend(const T& record) {
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
}

void ISendEmpty(uint32_t msgId) {
    ISend(PartyMsgEmpty{msgId});
}

void ISendValue(uint32_t msgId, uint32_t value) {
    ISend(PartyMsgValue{msgId, value});
}

// The chat line and the broadcast share one text pointer. The payload is a local, so a listener
// that needs it later must copy it rather than keep its address.
void IRefuse(uint32_t code) {
    const char16_t* const text = IPartyCliResultText(code);
    CommCliPostCoded(PARTY_CHAT_CHANNEL, text);
    const PartyCliCodeMsg payload = {code, text};
    FrameBroadcast(UI_MSG_PARTY_REQUEST_REFUSED, &payload, nullptr);
}

// A refused start leaves no start pending and says so without a chat line.
void IRefuseStart(PartyClient* state, uint32_t code) {
    state->m_flags &= ~PARTY_FLAG_START_PENDING;
    const PartyCliStartMsg payload = {code, PARTY_START_NO_NOTICE, IPartyCliResultText(code)};
    FrameBroadcast(UI_MSG_PARTY_START_RESULT, &payload, nullptr);
}

// Stops on an assertion when the player has no party, so the gates built on it may read the party
// without a null test of their own.
PartyClient* IOwnPartyState() {
    PartyClient* const state = IPartyCliGetState();
    ASSERTMSG(state->m_partyClient, "m_partyClient");
    return state;
}

bool IIsLeader(const PartyClient* state) {
    return state->m_flags & PARTY_FLAG_LEADER;
}

// One set bit of the mask is enough to count as pending.
bool IIsPending(const PartyClient* state) {
    return state->m_flags & PARTY_FLAGS_PENDING;
}

// The enter and leave gate: entered must be as the request needs it.
void IEnterOrLeave(uint32_t msgId, bool wantEntered) {
    PartyClient* const state = IOwnPartyState();
    // The checks run from the weakest reason to the strongest, each overwriting the code before
    // it. A member who is no leader, in a party with a request pending, is therefore told
    // PARTY_RESULT_PENDING and not PARTY_RESULT_NOT_LEADER.
    uint32_t code = IIsLeader(state) ? PARTY_RESULT_ALLOWED : PARTY_RESULT_NOT_LEADER;
    // The != 0 turns the masked bit into a bool; compared raw, a mask other than 1 would never
    // equal true. Entering with the flag already set gives true != false, so the request is
    // refused.
    if (((state->m_flags & PARTY_FLAG_ENTERED) != 0) != wantEntered)
        code = PARTY_RESULT_NOT_NOW;
    if (IIsPending(state))
        code = PARTY_RESULT_PENDING;
    if (code != PARTY_RESULT_ALLOWED) {
        IRefuse(code);
        return;
    }
    ISendEmpty(msgId);
    // Entering and leaving share this flag, so either one blocks the other until it is cleared.
    state->m_flags |= PARTY_FLAG_ENTER_PENDING;
}

// A leader's request naming a party of one of the invitation lists.
void ILeaderInvite(uint32_t msgId, uint32_t partyId, bool incoming) {
    PartyClient* const state = IOwnPartyState();
    // Unlike the enter gate, this one drops the request silently: no chat line and no broadcast.
    if (!IIsLeader(state))
        return;
    // Joining and responding expect the party among the incoming invitations, cancelling among the
    // outgoing ones. A party on the wrong list fails the assertion just as an absent one does.
    const PartyClient::Party* const party = IPartyCliFindById(partyId);
    const bool found = party && party->inviteList == (incoming ? PARTY_INVITES_IN : PARTY_INVITES_OUT);
    ASSERT(found);
    ISendValue(msgId, partyId);
}

// Checks the role and nothing else: the value goes out as given, and a caller who is not the
// leader gets no answer.
void ILeaderValue(uint32_t msgId, uint32_t value) {
    if (IIsLeader(IOwnPartyState()))
        ISendValue(msgId, value);
}

} // namespace

void PartyCliEnterGame() {
    IEnterOrLeave(PARTY_MSG_ENTER_GAME, false);
}

void PartyCliLeaveGame() {
    IEnterOrLeave(PARTY_MSG_LEAVE_GAME, true);
}

void PartyCliCancelEnter() {
    PartyCliContext* const context = IPartyCliGetContext();
    // With the list flag set, nothing goes to the server: the screens get the enter list instead.
    // The payload holds the addresses of the context's own lists, not copies.
    if (!(context->m_contextFlags & PARTY_CONTEXT_ENTER_LIST)) {
        ISendEmpty(PARTY_MSG_CANCEL_ENTER);
        return;
    }
    const PartyCliEnterListMsg payload = {&context->m_enterIds, &context->m_enterTriples};
    FrameBroadcast(UI_MSG_PARTY_ENTER_LIST, &payload, nullptr);
}

void PartyCliRequestByte(uint32_t value) {
    PartyClient* const state = IOwnPartyState();
    // The local flag changes at once, without waiting for the server. It keeps only zero or
    // nonzero, while the message carries the value itself: 2 sets the flag and sends 2.
    state->m_flags = value ? state->m_flags | PARTY_FLAG_OPTION : state->m_flags & ~PARTY_FLAG_OPTION;
    ISendValue(PARTY_MSG_REQUEST_BYTE, value);
}

void PartyCliJoin(uint32_t partyId) {
    ILeaderInvite(PARTY_MSG_JOIN, partyId, true);
}

void PartyCliCancelInvite(uint32_t partyId) {
    ILeaderInvite(PARTY_MSG_CANCEL_INVITE, partyId, false);
}

void PartyCliRespondJoin(uint32_t partyId) {
    ILeaderInvite(PARTY_MSG_RESPOND_JOIN, partyId, true);
}

void PartyCliInviteByAgent(AgentId agentId) {
    ILeaderValue(PARTY_MSG_INVITE_AGENT, agentId);
}

void PartyCliInviteByPlayer(PlayerId playerId) {
    ILeaderValue(PARTY_MSG_INVITE_PLAYER, playerId);
}

void PartyCliInviteByName(const char16_t name[]) {
    ASSERT(name);
    if (!IIsLeader(IOwnPartyState()))
        return;
    // The empty braces zero the whole name, so a short one leaves no stray stack bytes in the
    // record. The copy is bounded by the same constant as the text field in kInviteName.
    PartyMsgName record = {PARTY_MSG_INVITE_NAME, {}};
    StrCopy(record.name, name, PARTY_NAME_CHARS);
    ISend(record);
}

void PartyCliLeave() {
    const PartyClient::Party* const party = IOwnPartyState()->m_partyClient;
    // A party of one has nobody to leave: 1 player, 0 henchmen and 0 heroes make 1, and nothing is
    // sent. One hero more makes 2, and the request goes out, whether or not the player leads.
    if (party->players.Count() + party->henchmen.Count() + party->heroes.Count() > 1)
        ISendEmpty(PARTY_MSG_LEAVE);
}

void PartyCliSetReady() {
    PartyClient* const state = IOwnPartyState();
    // Any member may ask, so the role is not tested. A pending enter does not block it either;
    // just these two flags do, and they answer PARTY_RESULT_NOT_NOW rather than the pending code.
    if (state->m_flags & (PARTY_FLAG_READY_PENDING | PARTY_FLAG_START_PENDING)) {
        IRefuse(PARTY_RESULT_NOT_NOW);
        return;
    }
    ISendEmpty(PARTY_MSG_READY);
    state->m_flags |= PARTY_FLAG_READY_PENDING;
}

void PartyCliBattleJoin(uint32_t battleIndex, const char16_t text[]) {
    PartyClient* const state = IOwnPartyState();
    // The default covers every case that no branch below names: a party not entered, a nonzero
    // mode, or a battle that cannot be joined.
    uint32_t code = PARTY_RESULT_NOT_NOW;
    if (IIsPending(state)) {
        code = PARTY_RESULT_PENDING;
    } else if ((state->m_flags & PARTY_FLAG_ENTERED) && !state->m_mode) {
        // Index 0 never passes, which lets it stand for no battle. The bound is tested before the
        // slot is read: with 3 battles, 1 and 2 pass if their slots are filled, and 3 is refused
        // unread.
        if (!IIsLeader(state))
            code = PARTY_RESULT_NOT_LEADER;
        else if (battleIndex && battleIndex < state->m_battles.Count() && state->m_battles[battleIndex])
            code = PARTY_RESULT_ALLOWED;
    }
    if (code != PARTY_RESULT_ALLOWED) {
        IRefuseStart(state, code);
        return;
    }
    PartyMsgBattleJoin record = {PARTY_MSG_BATTLE_JOIN, battleIndex, {}};
    StrCopy(record.text, text ? text : u"", PARTY_BATTLE_TEXT_CHARS);
    ISend(record);
    state->m_flags |= PARTY_FLAG_START_PENDING;
}

void PartyCliBattleJoinFormation(uint32_t tournamentKey) {
    const TArray<PartyCliBattle*>& battles = IOwnPartyState()->m_battles;
    // When no battle matches, the index stays 0 and PartyCliBattleJoin refuses it, so the failure
    // is reported there. With matches at 2 and 5, the break picks 2.
    uint32_t index = 0;
    for (uint32_t i = 0; i < battles.Count(); ++i) {
        if (IPartyCliIsBattleVisible(battles[i]) && battles[i]->tournamentKey == tournamentKey) {
            index = i;
            break;
        }
    }
    PartyCliBattleJoin(index, u"");
}

// PARTY_MAP_NONE selects the short message, which has no map or value, so the 0 passed here never
// leaves the client.
void PartyCliSearchRequest(uint32_t option) {
    PartyCliSearchRequestFormation(PARTY_MAP_NONE, 0, option);
}

void PartyCliSearchRequestFormation(uint32_t mapId, uint32_t value, uint32_t option) {
    PartyClient* const state = IOwnPartyState();
    // Later checks overwrite earlier ones, as in IEnterOrLeave. The entered flag is not looked at,
    // whereas joining a battle requires it.
    uint32_t code = IIsLeader(state) ? PARTY_RESULT_ALLOWED : PARTY_RESULT_NOT_LEADER;
    if (state->m_mode)
        code = PARTY_RESULT_NOT_NOW;
    if (IIsPending(state))
        code = PARTY_RESULT_PENDING;
    if (code != PARTY_RESULT_ALLOWED) {
        IRefuseStart(state, code);
        return;
    }
    if (mapId == PARTY_MAP_NONE)
        ISendValue(PARTY_MSG_SEARCH, option);
    else
        ISend(PartyMsgSearchMap{PARTY_MSG_SEARCH_MAP, mapId, value, option});
    state->m_flags |= PARTY_FLAG_START_PENDING;
}

void PartyCliRedirect() {
    PartyClient* const state = IPartyCliGetState();
    const uint32_t needed = PARTY_FLAG_LEADER | PARTY_FLAG_REDIRECT_OFFERED;
    // Both bits must be set, hence the comparison with the whole mask; a plain nonzero test would
    // pass with one of them. A refusal here is silent, and the party itself is not asserted.
    if ((state->m_flags & needed) != needed || IIsPending(state) || state->m_mode)
        return;
    ISendEmpty(PARTY_MSG_REDIRECT);
    state->m_flags |= PARTY_FLAG_START_PENDING;
}

void PartyCliRemoveHenchman(AgentId agentId) {
    ILeaderValue(PARTY_MSG_REMOVE_HENCHMAN, agentId);
}

void PartyCliKickPlayer(PlayerId playerId) {
    ILeaderValue(PARTY_MSG_KICK, playerId);
}

void PartyCliSetHeroBehavior(uint32_t value) {
    ISendValue(PARTY_MSG_HERO_BEHAVIOR, value);
}

void PartyCliSendPosition(const uint8_t block[PARTY_TRAVEL_BLOCK_BYTES], uint32_t value) {
    ASSERT(block);
    PartyMsgPosition record = {PARTY_MSG_POSITION, {}, value};
    // The array parameter is really a pointer, so the size must be taken from the record's member.
    // The caller must supply that many readable bytes.
    memcpy(record.block, block, sizeof(record.block));
    ISend(record);
}

void PartyCliSendCommand(uint32_t mapId, uint32_t redirect1, uint32_t redirect2, uint32_t redirect3,
                         uint32_t value) {
    ISend(PartyMsgCommand{PARTY_MSG_COMMAND, mapId, redirect1, redirect2, redirect3, value});
}

void PartyCliSendByte(uint32_t value) {
    ISendValue(PARTY_MSG_BYTE, value);
}

namespace {

constexpr MsgField U8 = MSG_FIELD_INT8;
constexpr MsgField U16 = MSG_FIELD_INT16;
constexpr MsgField U32 = MSG_FIELD_U32;

// Each table starts with the message id, followed by one field for each further member of the
// record, in the record's order. A member added to a record needs its field here at the same
// place.
const MsgField kEnterGame[] = {PARTY_MSG_ENTER_GAME};
const MsgField kLeaveGame[] = {PARTY_MSG_LEAVE_GAME};
const MsgField kCancelEnter[] = {PARTY_MSG_CANCEL_ENTER};
const MsgField kRequestByte[] = {PARTY_MSG_REQUEST_BYTE, U8};
const MsgField kJoin[] = {PARTY_MSG_JOIN, U16};
const MsgField kCancelInvite[] = {PARTY_MSG_CANCEL_INVITE, U16};
const MsgField kRespondJoin[] = {PARTY_MSG_RESPOND_JOIN, U16};
const MsgField kInviteAgent[] = {PARTY_MSG_INVITE_AGENT, U16};
const MsgField kInvitePlayer[] = {PARTY_MSG_INVITE_PLAYER, U16};
const MsgField kInviteName[] = {PARTY_MSG_INVITE_NAME, MsgFieldWstr(PARTY_NAME_CHARS)};
const MsgField kLeave[] = {PARTY_MSG_LEAVE};
const MsgField kReady[] = {PARTY_MSG_READY};
const MsgField kBattleJoin[] = {PARTY_MSG_BATTLE_JOIN, U8, MsgFieldWstr(PARTY_BATTLE_TEXT_CHARS)};
const MsgField kSearch[] = {PARTY_MSG_SEARCH, U8};
// Packs mapId, value and option in that order, as PartyCliSearchRequestFormation fills them.
const MsgField kSearchMap[] = {PARTY_MSG_SEARCH_MAP, U16, U32, U8};
const MsgField kRedirect[] = {PARTY_MSG_REDIRECT};
const MsgField kRemoveHenchman[] = {PARTY_MSG_REMOVE_HENCHMAN, U16};
const MsgField kKick[] = {PARTY_MSG_KICK, U16};
const MsgField kHeroBehavior[] = {PARTY_MSG_HERO_BEHAVIOR, U8};
const MsgField kPosition[] = {PARTY_MSG_POSITION, MsgFieldBlock(PARTY_TRAVEL_BLOCK_BYTES), U8};
// The record's members take full 32-bit arguments, but these fields are narrower: mapId and
// redirect2 go as U16, the other three as U8.
const MsgField kCommand[] = {PARTY_MSG_COMMAND, U16, U8, U16, U8, U8};
const MsgField kByte[] = {PARTY_MSG_BYTE, U8};

// The party's requests; the party search's (168-172) are registered with
// its table.
const MsgSendEntry kSend[] = {
    MsgSend(kEnterGame),      MsgSend(kLeaveGame),    MsgSend(kCancelEnter),  MsgSend(kRequestByte),
    MsgSend(kJoin),           MsgSend(kCancelInvite), MsgSend(kRespondJoin),  MsgSend(kInviteAgent),
    MsgSend(kInvitePlayer),   MsgSend(kInviteName),   MsgSend(kLeave),        MsgSend(kReady),
    MsgSend(kBattleJoin),     MsgSend(kSearch),       MsgSend(kSearchMap),    MsgSend(kRedirect),
    MsgSend(kRemoveHenchman), MsgSend(kKick),         MsgSend(kHeroBehavior), MsgSend(kPosition),
    MsgSend(kCommand),        MsgSend(kByte),
};
// A new request needs its table, its entry above and this count raised together. The count catches
// a forgotten entry, not one listed twice.
static_assert(arrsize(kSend) == 22, "one entry for every party request but the search's");

// The lambda runs as the constant is initialised, so no startup code has to call it. It must stay
// below kSend, because initialisation within a source file goes from top to bottom. The null and 0
// say that no receive table comes with these requests.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), nullptr, 0);
    return true;
}();

} // namespace
