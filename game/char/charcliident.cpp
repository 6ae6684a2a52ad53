// Who is on the map as the server names them: players, monster classes, the
// agents' own values and names, the agent list, the agents that leave; and
// the single values of the map (its position, the formation value, the
// files the server wants fetched).
//
// Server values. Player, class and agent ids index arrays that grow to hold
// them: an id beyond its limit is refused before anything changes, as is a
// character override for an agent the agent system does not know as a
// character.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/chardata.h"

#include "game/agentview/agentview.h"
#include "game/agentview/agentviewchar.h"
#include "game/download/download.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

// Handlers that apply server messages to the shared CharCliContext, with the tables that describe
// the messages and a few getters for what was stored. A static initializer registers kRecv on the
// game protocol; a message then reaches its handler, which reads the record with MsgRecord, tests
// the ids it must, stores the values and, for some messages, broadcasts to the frames. The agent
// list and the requested files stay ascending and unique because their handlers go through
// ILowerBound and IContains. CharCliOnAgentRemoved serves both the removal message and a leaving
// player, and ICharCliNamesClear takes the single values and lists back to their unreported state.
static_assert(MONSTER_COMPOSITE_MAX_DWORDS == CHAR_MONSTER_COMPOSITES, "a class keeps what the wire carries");

namespace {

// The text that names a player: its name as a literal.
constexpr uint32_t TEXT_PLAYER_NAME = 2729;
// Files the server asks for come ahead of the others, and nothing waits for
// them.
constexpr uint32_t FILE_REQUEST_FLAGS = DOWNLOAD_FLAG_URGENT | DOWNLOAD_FLAG_NO_WAIT;

// The copy belongs to the caller, who releases it with MemFree. StrLen does not count the
// terminator, hence the + 1: a text of three characters takes (3 + 1) * 2 = 8 bytes.
char16_t* IDupText(const char16_t text[]) {
    const size_t bytes = (StrLen(text) + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(text, bytes, 0, __FILE__, __LINE__));
}

// The place of value in an ascending list: found, or to be inserted.
uint32_t ILowerBound(const TArray<uint32_t>& list, uint32_t value) {
    // The answer stays within low..high, high being one past the last candidate. For 7 in {3, 7,
    // 9}: middle 1 holds 7, so high = 1; middle 0 holds 3, so low = 1, the answer. For 10 low ends
    // at 3, the count, which is the place to append. An empty list gives 0.
    uint32_t low = 0;
    uint32_t high = list.Count();
    while (low < high) {
        // Halving the distance instead of the sum keeps large indices from overflowing.
        const uint32_t middle = low + (high - low) / 2;
        if (list[middle] < value)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Takes the place ILowerBound gave for the same value. That place may be the count, so the bound
// is tested before the element is read.
bool IContains(const TArray<uint32_t>& list, uint32_t at, uint32_t value) {
    return at < list.Count() && list[at] == value;
}

// Players and monster classes -------------------------------------------------------------------

bool IOnMonsterClass(const void* message, void*) {
    const CharMsgMonsterClass& r = MsgRecord<CharMsgMonsterClass>(message, CHAR_MSG_MONSTER_CLASS);
    if (r.index >= CHAR_MONSTER_CLASS_LIMIT)
        MSG_HANDLER_REFUSE(message, "index < CHAR_MONSTER_CLASS_LIMIT");
    // The array may move when it grows, so the pointer serves only until the next grow of the
    // monster classes.
    CharCliMonsterClass* const monster = ICharCliMonsterClassGrow(ICharCliGetContext(), r.index);
    // The values are positional. The seventh, where IOnPlayerJoined puts the secondary profession,
    // stays 0 for a monster class. The composites are not touched here; they come by their own
    // message, before or after this one.
    monster->data = {r.values[0], r.values[1], r.values[2], r.values[3], r.values[4], r.a, 0, r.b};
    // The old name goes before the new one is judged, and the pointer is nulled, so a class whose
    // new name is not valid ends without a name and not with a freed one.
    MemFree(monster->name);
    monster->name = nullptr;
    // The name is shown as a coded text: one that is not valid is not kept.
    if (TextValidateCoded(r.name))
        monster->name = IDupText(r.name);
    else
        LogPrintA(2, "Invalid coded string received from server");
    return true;
}

bool IOnMonsterComposite(const void* message, void*) {
    const CharMsgMonsterComposite& r =
        MsgRecord<CharMsgMonsterComposite>(message, CHAR_MSG_MONSTER_COMPOSITE);
    // The copy below is bounded by this test alone: composite holds CHAR_MONSTER_COMPOSITES words,
    // which the assertion at the top ties to the limit used here.
    if (r.count > MONSTER_COMPOSITE_MAX_DWORDS)
        MSG_HANDLER_REFUSE(message, "message.compositeCount <= MONSTER_COMPOSITE_MAX_DWORDS");
    if (r.index >= CHAR_MONSTER_CLASS_LIMIT)
        MSG_HANDLER_REFUSE(message, "index < CHAR_MONSTER_CLASS_LIMIT");
    CharCliMonsterClass* const monster = ICharCliMonsterClassGrow(ICharCliGetContext(), r.index);
    monster->compositeCount = r.count;
    // Only the words sent are copied: a count of 3 writes 12 bytes and leaves words 3 to 7 as they
    // were. Readers must therefore stop at compositeCount.
    memcpy(monster->composite, r.words, r.count * sizeof(uint32_t));
    return true;
}

// The plain name as sent and the coded name the screens show.
void ISetPlayerNames(CharCliPlayer* player, const char16_t name[]) {
    // Both old texts are freed before name is copied, so name must not point into the player's own
    // record; the handlers pass the text of the message.
    MemFree(player->name);
    MemFree(player->codedName);
    player->name = IDupText(name);
    player->codedName = IDupText(TextEncodeParams(TEXT_PLAYER_NAME, TEXT_PARAM_LITERAL1, name, 0));
}

// The player is known by name alone: agent and class data are emptied, so values of an earlier
// holder of the id do not linger. The link, the link list and the extra value are kept.
bool IOnPlayerName(const void* message, void*) {
    const CharMsgPlayerName& r = MsgRecord<CharMsgPlayerName>(message, CHAR_MSG_PLAYER_NAME);
    if (r.player >= CHAR_PLAYER_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "playerId < CHAR_PLAYER_ID_LIMIT");
    CharCliPlayer* const player = ICharCliPlayerGrow(ICharCliGetContext(), r.player);
    player->agent = 0;
    player->data = {};
    ISetPlayerNames(player, r.name);
    return true;
}

bool IOnPlayerJoined(const void* message, void*) {
    const CharMsgPlayerJoined& r = MsgRecord<CharMsgPlayerJoined>(message, CHAR_MSG_PLAYER_JOINED);
    if (r.player >= CHAR_PLAYER_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "playerId < CHAR_PLAYER_ID_LIMIT");
    CharCliPlayer* const player = ICharCliPlayerGrow(ICharCliGetContext(), r.player);
    // The primary profession travels packed inside the appearance word, while the secondary has a
    // field of its own. The decoded value goes both to the record and, when the player has an
    // agent, to the agent view.
    const uint32_t primary = CharDataAppearanceDecode(CHAR_APPEARANCE_PROFESSION, r.appearance);
    player->agent = r.agent;
    // Every player's character flags carry bit 3.
    player->data = {0, 0, 0, r.appearance, r.flags | 8, primary, r.secondary, 0};
    ISetPlayerNames(player, r.name);
    if (r.agent)
        AvCharSetProfessions(r.agent, primary, r.secondary);
    return true;
}

bool IOnPlayerLeft(const void* message, void*) {
    const CharMsgValue& r = MsgRecord<CharMsgValue>(message, CHAR_MSG_PLAYER_LEFT);
    if (r.value >= CHAR_PLAYER_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "playerId < CHAR_PLAYER_ID_LIMIT");
    CharCliContext* const context = ICharCliGetContext();
    // An id the array never grew to has nothing to free, so the message counts as handled and the
    // array is not grown for it.
    if (r.value >= context->players.Count())
        return true;
    // The agent is removed while the player's record still stands; the record is emptied only
    // afterwards.
    if (const AgentId agent = context->players[r.value].agent)
        CharCliOnAgentRemoved(agent);
    // The removal may have grown the players: the record is looked up anew.
    CharCliPlayer& player = context->players[r.value];
    MemFree(player.codedName);
    MemFree(player.name);
    // The record owns the link list as well as the two texts, so all three must go before the
    // record is overwritten, or their blocks would be lost.
    delete player.links;
    // The empty record nulls the pointers just freed, and the slot keeps its place so that the
    // other players' ids stay valid.
    player = {};
    return true;
}

bool IOnPlayerExtra(const void* message, void*) {
    const CharMsgPlayerPair& r = MsgRecord<CharMsgPlayerPair>(message, CHAR_MSG_PLAYER_EXTRA);
    // Stored before the broadcast, so a frame that answers it by calling CharCliPlayerGetExtra
    // reads the new value.
    ICharCliPlayerGrow(ICharCliGetContext(), r.player)->extra = r.value;
    const uint32_t payload[] = {r.player, r.value};
    FrameBroadcast(UI_MSG_PLAYER_EXTRA_CHANGED, payload, nullptr);
    return true;
}

// Agents -------------------------------------------------------------------------------------------

bool IOnAgentRemoved(const void* message, void*) {
    CharCliOnAgentRemoved(MsgRecord<CharMsgValue>(message, CHAR_MSG_AGENT_REMOVED).value);
    return true;
}

bool IOnAgentFlagsOverride(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_FLAGS_OVERRIDE);
    if (r.agent >= CHAR_AGENT_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "agent < CHAR_AGENT_ID_LIMIT");
    // Stored as sent; whether it applies is decided by the top byte. 0x01000008 overrides the
    // flags, while 0x00000008 has an empty top byte and does not.
    ICharCliAgentRecGrow(ICharCliGetContext(), r.agent)->flagsOverride = r.value;
    return true;
}

bool IOnAgentName(const void* message, void*) {
    const CharMsgAgentName& r = MsgRecord<CharMsgAgentName>(message, CHAR_MSG_AGENT_NAME);
    if (r.agent >= CHAR_AGENT_ID_LIMIT)
        MSG_HANDLER_REFUSE(message, "agent < CHAR_AGENT_ID_LIMIT");
    CharCliContext* const context = ICharCliGetContext();
    CharCliAgentRec* const record = ICharCliAgentRecGrow(context, r.agent);
    // The comparison needs the old text and so must come before the MemFree below. A first name
    // counts as a change.
    const bool changed = !record->name || StrCmp(record->name, r.name) != 0;
    MemFree(record->name);
    record->name = IDupText(r.name);
    // Only the agents of the team list show their names on the screens.
    if (changed && ICharCliAgentTeamFind(context, r.agent)) {
        // The payload carries the record's own text, not a copy: it lasts until the agent is
        // renamed or removed.
        const CharCliAgentNameChanged payload = {r.agent, record->name};
        FrameBroadcast(UI_MSG_AGENT_NAME_CHANGED, &payload, nullptr);
    }
    return true;
}

bool IOnAgentClassOverride(const void* message, void*) {
    const CharMsgAgentValue& r = MsgRecord<CharMsgAgentValue>(message, CHAR_MSG_AGENT_CLASS_OVERRIDE);
    uint32_t targetDef = 0;
    void* object = nullptr;
    // The object's type is known only from targetDef, so the cast further down must stay behind
    // both of these tests.
    const bool result = AgentGetInfo(r.agent, &targetDef, &object);
    if (!result)
        MSG_HANDLER_REFUSE(message, "result");
    if (targetDef != KS_AGENTDEF_CHAR)
        MSG_HANDLER_REFUSE(message, "targetDef == KS_AGENTDEF_CHAR");
    if (r.value >= CHAR_MONSTER_CLASS_LIMIT)
        MSG_HANDLER_REFUSE(message, "classIndex < CHAR_MONSTER_CLASS_LIMIT");
    CCharCliChar* const targetChar = static_cast<CCharCliChar*>(object);
    // Class 0 means no override: the agent's composite is set again and no class record is made.
    // It follows that class 0 cannot itself serve as an override.
    if (!r.value) {
        targetChar->m_classOverride = 0;
        AvCharSetComposite(r.agent);
        return true;
    }
    // The class queries of the agent read the override's record, which a
    // server may not have reported yet: it stands empty until it does.
    ICharCliMonsterClassGrow(ICharCliGetContext(), r.value);
    // The override is kept as a class id, the index moved up by CHAR_CLASS_MONSTER_BASE, and the
    // scale call takes that same id, not the bare index.
    targetChar->m_classOverride = CHAR_CLASS_MONSTER_BASE + r.value;
    AvCharSetScale(r.agent, targetChar->m_classOverride);
    return true;
}

bool IOnAgentAppearance(const void* message, void*) {
    const AgentId agent = MsgRecord<CharMsgValue>(message, CHAR_MSG_AGENT_APPEARANCE).value;
    if (!agent)
        return true;
    AvCharApplyAppearance(agent, 0);
    // Only a change of the controlled character is announced, and only after the new appearance
    // has been applied.
    if (agent == CharCliAgentGetControlled())
        FrameBroadcast(UI_MSG_AGENT_CHANGED, (const void*)(uintptr_t)agent, nullptr);
    return true;
}

bool IOnAgentListAdd(const void* message, void*) {
    const AgentId agent = MsgRecord<CharMsgValue>(message, CHAR_MSG_AGENT_LIST_ADD).value;
    TArray<AgentId>& list = ICharCliGetContext()->agentList;
    const uint32_t at = ILowerBound(list, agent);
    // An agent already listed is accepted without a second insertion or broadcast, so the frames
    // hear of each addition once.
    if (IContains(list, at, agent))
        return true;
    // Inserting at the place found keeps the list ascending, which later searches rely on;
    // appending would break them.
    list.Insert(agent, at);
    const uint32_t payload[] = {agent};
    FrameBroadcast(UI_MSG_AGENT_LIST_ADDED, payload, nullptr);
    return true;
}

// The agent is gone from every table that keeps it.
bool IOnAgentForgotten(const void* message, void*) {
    const AgentId agent = MsgRecord<CharMsgValue>(message, CHAR_MSG_AGENT_FORGOTTEN).value;
    // These tables are apart from what CharCliOnAgentRemoved handles: this handler itself does not
    // touch the agent's own record, its team entry or the agent list. The hero and pet removals
    // may broadcast.
    ICharCliAttribRemoveAgent(agent);
    ICharCliBuffRemoveAgent(agent);
    ICharCliHeroRemoveAgent(agent);
    ICharCliPetRemoveAgent(agent);
    ICharCliProfessionRemoveAgent(agent);
    ICharCliSkillRemoveAgent(agent);
    ICharCliValueListRemoveAgent(agent);
    return true;
}

// Single values -----------------------------------------------------------------------------------

bool IOnMapPosition(const void* message, void*) {
    const CharMsgPoint& r = MsgRecord<CharMsgPoint>(message, CHAR_MSG_MAP_POSITION);
    CharCliContext* const context = ICharCliGetContext();
    context->mapPosition = {{r.x, r.y}, r.plane, 0};
    // The frames are given the address of the context's own position, so it must be stored first,
    // and it changes with the next report.
    FrameBroadcast(UI_MSG_MAP_POSITION, &context->mapPosition, nullptr);
    return true;
}

bool IOnFileRequest(const void* message, void*) {
    const uint32_t fileId = MsgRecord<CharMsgValue>(message, CHAR_MSG_FILE_REQUEST).value;
    TArray<uint32_t>& files = ICharCliGetContext()->requestedFiles;
    const uint32_t at = ILowerBound(files, fileId);
    // This test comes before the limit, so a file already asked for is still accepted when the
    // list is full, and it is not queued again.
    if (IContains(files, at, fileId))
        return true;
    if (files.Count() >= CHAR_REQUESTED_FILES_MAX)
        MSG_HANDLER_REFUSE(message, "requestedFiles.Count() < CHAR_REQUESTED_FILES_MAX");
    // The list remembers requests, not downloads under way: no entry leaves it when a file
    // arrives, and only ICharCliNamesClear empties it.
    files.Insert(fileId, at);
    DownloadQueue(1, &fileId, FILE_REQUEST_FLAGS);
    return true;
}

bool IOnFormation(const void* message, void*) {
    const uint32_t value = MsgRecord<CharMsgValue>(message, CHAR_MSG_FORMATION).value;
    ICharCliGetContext()->formationValue = value;
    const uint32_t payload[] = {value};
    FrameBroadcast(UI_MSG_FORMATION_CHANGED, payload, nullptr);
    return true;
}

constexpr MsgField U32 = MSG_FIELD_U32;
constexpr MsgField I8 = MSG_FIELD_INT8;
constexpr MsgField I16 = MSG_FIELD_INT16;
constexpr MsgField I32 = MSG_FIELD_INT32;
// A descriptor starts with the message id, followed by the fields in wire order. The id must be
// the one the handler passes to MsgRecord, and the fields must agree with the record type it
// reads.
const MsgField kAgentRemoved[] = {CHAR_MSG_AGENT_REMOVED, U32};
const MsgField kMonsterClass[] = {
    CHAR_MSG_MONSTER_CLASS, I32, I32, I32, I32, I32, I32, I8, I8, MsgFieldWstr(CHAR_MONSTER_NAME_CHARS)};
const MsgField kMonsterComposite[] = {CHAR_MSG_MONSTER_COMPOSITE, I32,
                                      MsgFieldCount16(MONSTER_COMPOSITE_MAX_DWORDS),
                                      MsgFieldArray(2, MONSTER_COMPOSITE_MAX_DWORDS)};
const MsgField kPlayerName[] = {CHAR_MSG_PLAYER_NAME, I32, MsgFieldWstr(CHAR_NAME_WIRE_CHARS)};
const MsgField kPlayerJoined[] = {
    CHAR_MSG_PLAYER_JOINED, I32, U32, I32, I8, I32, I32, MsgFieldWstr(CHAR_NAME_WIRE_CHARS)};
const MsgField kPlayerLeft[] = {CHAR_MSG_PLAYER_LEFT, I32};
const MsgField kMapPosition[] = {CHAR_MSG_MAP_POSITION, MSG_FIELD_POINT, I16};
const MsgField kFileRequest[] = {CHAR_MSG_FILE_REQUEST, I32};
const MsgField kFormation[] = {CHAR_MSG_FORMATION, I8};
const MsgField kAgentListAdd[] = {CHAR_MSG_AGENT_LIST_ADD, U32};
const MsgField kAgentFlagsOverride[] = {CHAR_MSG_AGENT_FLAGS_OVERRIDE, U32, I32};
const MsgField kAgentName[] = {CHAR_MSG_AGENT_NAME, U32, MsgFieldWstr(CHAR_NAME_WIRE_CHARS)};
const MsgField kAgentClassOverride[] = {CHAR_MSG_AGENT_CLASS_OVERRIDE, U32, I32};
const MsgField kAgentAppearance[] = {CHAR_MSG_AGENT_APPEARANCE, U32};
const MsgField kPlayerExtra[] = {CHAR_MSG_PLAYER_EXTRA, I16, I32};
const MsgField kAgentForgotten[] = {CHAR_MSG_AGENT_FORGOTTEN, U32};

// Pairs a descriptor with its handler. A new message needs its descriptor, its handler and an
// entry here; without the entry the handler is never reached.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kAgentRemoved, IOnAgentRemoved),
    MsgRecv(kMonsterClass, IOnMonsterClass),
    MsgRecv(kMonsterComposite, IOnMonsterComposite),
    MsgRecv(kPlayerName, IOnPlayerName),
    MsgRecv(kPlayerJoined, IOnPlayerJoined),
    MsgRecv(kPlayerLeft, IOnPlayerLeft),
    MsgRecv(kMapPosition, IOnMapPosition),
    MsgRecv(kFileRequest, IOnFileRequest),
    MsgRecv(kFormation, IOnFormation),
    MsgRecv(kAgentListAdd, IOnAgentListAdd),
    MsgRecv(kAgentFlagsOverride, IOnAgentFlagsOverride),
    MsgRecv(kAgentName, IOnAgentName),
    MsgRecv(kAgentClassOverride, IOnAgentClassOverride),
    MsgRecv(kAgentAppearance, IOnAgentAppearance),
    MsgRecv(kPlayerExtra, IOnPlayerExtra),
    MsgRecv(kAgentForgotten, IOnAgentForgotten),
};

// The character client's messages come in several tables on one channel.
[[maybe_unused]] const bool s_tableRegistered = [] {
    // Runs during static initialization, since the lambda is called to initialize the constant.
    // Objects of one source file are initialized in the order they are defined, so the descriptors
    // and kRecv must stay above it.
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

void CharCliOnAgentRemoved(AgentId agent) {
    CharCliContext* const context = ICharCliGetContext();
    // The parties of its teams hear of it before its entry goes.
    if (const CharCliAgentTeam* const team = ICharCliAgentTeamFind(context, agent)) {
        // team points at the entry in the list, so its key has to be read here; after the removal
        // below the pointer no longer stands for this agent.
        ICharCliTellTeamParties(agent, team->teamKey, false);
        ICharCliAgentTeamRemove(context, agent);
    }
    AvAgentStateReset(agent);
    // The record's place stays, empty, so that the ids still index.
    if (agent < context->agentRecs.Count()) {
        CharCliAgentRec& record = context->agentRecs[agent];
        // The record owns the name, so it is freed before the empty record overwrites the pointer.
        MemFree(record.name);
        record = {};
    }
    TArray<AgentId>& list = context->agentList;
    const uint32_t at = ILowerBound(list, agent);
    // An agent that was never listed gets no broadcast, though the steps above were still done for
    // it. Anything that must happen for every removed agent belongs above this return.
    if (!IContains(list, at, agent))
        return;
    list.RemoveAt(at);
    const uint32_t payload[] = {agent};
    FrameBroadcast(UI_MSG_AGENT_LIST_REMOVED, payload, nullptr);
}

// Nothing is broadcast from here, not even for the agents dropped from the list. The account name
// data is nulled after its release, so a second call finds nothing left to free.
void ICharCliNamesClear(CharCliContext* context) {
    if (CharCliAcctNameData* const data = context->acctNameData) {
        MemFree(data->name);
        delete data;
        context->acctNameData = nullptr;
    }
    context->textBuffer.Clear();
    context->textBuffer2.Clear();
    // Marks the position as unreported: x and y are +infinity until the next map position message.
    context->mapPosition = {AGENT_INVALID_POSITION, 0, 0};
    // With the list empty, a file asked for earlier is queued for download again when the server
    // next names it.
    context->requestedFiles.Clear();
    context->agentList.Clear();
    context->formationValue = 0;
}

// Reads through the grow call: an id not yet reported gets an empty record and gives 0. The array
// may move, so pointers to player records held across this call must be looked up anew.
uint32_t CharCliPlayerGetExtra(PlayerId playerId) {
    return ICharCliPlayerGrow(ICharCliGetContext(), playerId)->extra;
}

// Hands out a copy. Until the server has reported a position the caller receives +infinity in x
// and y and must be ready for it.
void CharCliGetMapPosition(AgentPoint* out) {
    ASSERT(out);
    *out = ICharCliGetContext()->mapPosition;
}

uint32_t CharCliGetFormationValue() {
    return ICharCliGetContext()->formationValue;
}

// The caller starts with *cursor at 0 and calls until 0 comes back. With {4, 9} the calls give 4,
// 9 and 0, and the cursor ends at 2. The cursor is a plain index, so a change of the list between
// calls shifts it: after 4 was returned, adding agent 2 makes the next call return 4 again.
AgentId CharCliEnumAgentList(uint32_t* cursor) {
    ASSERT(cursor);
    const TArray<AgentId>& list = ICharCliGetContext()->agentList;
    return *cursor < list.Count() ? list[(*cursor)++] : 0;
}
