// The party client: the client's copy of every party the game server tells
// it about (the player's own, the parties that invited it and the ones it
// invited) with their players, heroes, henchmen and team agents in display
// slots, the request states, the selectable battles, the membership lock and
// the stack of players holding a value.
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_PARTY, made and freed with the context; the mission client
// clears it whenever the game connection changes, and the server then sends
// the parties again. The party screens read it through the queries, change
// it through the requests, and follow it through the broadcasts below.
//
// A party argument is a party reference: PARTY_OWN (0) names the player's own
// party, anything else a party id. An unknown party answers null, 0 or false.
//
// Requests the rules forbid are answered here: a leader-only request does
// nothing for a member, a gated one is refused with a result code whose text
// goes to chat channel 10 and out with the refusal's broadcast.
#pragma once

#include "game/party/tournament.h"

#include <cstdint>

using AgentId = uint32_t;
using PlayerId = uint32_t;

template <class T>
class TArray;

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

// Buffers, terminator included.
constexpr uint32_t PARTY_NAME_CHARS = 20;
constexpr uint32_t PARTY_BATTLE_NAME_CHARS = 32;
constexpr uint32_t PARTY_BATTLE_TEXT_CHARS = 64;
constexpr uint32_t PARTY_NOTICE_CHARS = 122;
constexpr uint32_t PARTY_TRAVEL_BLOCK_BYTES = 16;

// The battle table holds indexes below this; the server's battles beyond it
// are dropped.
constexpr uint32_t PARTY_BATTLES_MAX = 20;
// The longest lists a party keeps; a party message beyond them is refused.
constexpr uint32_t PARTY_IDS_MAX = 4096;
constexpr uint32_t PARTY_MEMBERS_MAX = 256;
constexpr uint32_t PARTY_ENTER_MAX = 16;
// The map id that names no map in a search request.
constexpr uint32_t PARTY_MAP_NONE = 877;

// The request bits of the party's flags.
enum : uint32_t {
    PARTY_FLAG_ENTER_PENDING = 0x001,
    PARTY_FLAG_READY_PENDING = 0x002,
    PARTY_FLAG_START_PENDING = 0x004,
    PARTY_FLAG_NOTICE = 0x008,
    PARTY_FLAG_OPTION = 0x010,
    PARTY_FLAG_REDIRECT_OFFERED = 0x020,
    PARTY_FLAG_ENTERED = 0x040,
    PARTY_FLAG_LEADER = 0x080,
    PARTY_FLAG_VIEW = 0x100,
    PARTY_FLAGS_PENDING = 0x007,
};

// The result codes the gates give; the server's come through as sent.
enum : uint32_t {
    PARTY_RESULT_PENDING = 2,
    PARTY_RESULT_NOT_NOW = 42,
    PARTY_RESULT_NOT_LEADER = 55,
    PARTY_RESULT_ALLOWED = 80,
    PARTY_RESULT_CODES = 80,
};
// The start result's second word when the answer is not a notice.
constexpr uint32_t PARTY_START_NO_NOTICE = 8;
constexpr uint32_t PARTY_NOTICES = 8;
constexpr uint32_t PARTY_CHAT_CHANNEL = 10;
// The text of every code the table has none for.
constexpr uint32_t PARTY_TEXT_GENERIC = 2599;

struct PartyCliPlayer {
    PlayerId playerId;
    uint32_t value;
    uint32_t flags; // bits 0-2, the server's
};
struct PartyCliHenchman {
    AgentId agentId;
    char16_t name[PARTY_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
};
struct PartyCliHero {
    AgentId agentId;
    PlayerId ownerPlayerId;
    uint32_t heroId;
    uint32_t reserved[2];
    uint32_t value;
};
struct PartyCliBattle {
    uint32_t index;
    uint32_t kind; // 6, 7 and 8 are tournament battles
    char16_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournamentKey; // 0: none
};

// The broadcasts of the module; a pointer in them lives only during the
// broadcast.
enum : uint32_t {
    UI_MSG_PARTY_JOINED = 0x10000112,               // {partyId, isLeader}
    UI_MSG_PARTY_PLAYER_VALUE = 0x10000113,         // {playerId or 0, value or 0, released playerId or 0}
    UI_MSG_PARTY_ENTER_REFUSED = 0x10000115,        // PartyCliCodeMsg
    UI_MSG_PARTY_ENTERED = 0x10000116,              // {entered}
    UI_MSG_PARTY_REQUEST_REFUSED = 0x10000117,      // PartyCliCodeMsg
    UI_MSG_PARTY_OPTION = 0x10000118,               // {flag}
    UI_MSG_PARTY_HENCHMAN_ADDED = 0x10000119,       // PartyCliEntryMsg
    UI_MSG_PARTY_HENCHMAN_REMOVED = 0x1000011a,     // {party ref, agentId}
    UI_MSG_PARTY_HENCHMEN_CLEARED = 0x1000011b,     // {party ref}
    UI_MSG_PARTY_HERO_ADDED = 0x1000011c,           // PartyCliEntryMsg
    UI_MSG_PARTY_HERO_REMOVED = 0x1000011d,         // {party ref, agentId, ownerPlayerId, heroId}
    UI_MSG_PARTY_INVITE_IN_ADDED = 0x1000011e,      // {party ref}
    UI_MSG_PARTY_INVITE_OUT_ADDED = 0x1000011f,     // {party ref}
    UI_MSG_PARTY_LEADER_CHANGED = 0x10000120,       // none
    UI_MSG_PARTY_PLAYER_ADDED = 0x10000121,         // PartyCliEntryMsg
    UI_MSG_PARTY_PLAYER_FLAG0_ON = 0x10000122,      // PartyCliEntryMsg
    UI_MSG_PARTY_PLAYER_FLAG2_OFF = 0x10000123,     // PartyCliEntryMsg
    UI_MSG_PARTY_PLAYER_FLAG0_OFF = 0x10000124,     // PartyCliEntryMsg
    UI_MSG_PARTY_PLAYER_FLAG2_ON = 0x10000125,      // PartyCliEntryMsg
    UI_MSG_PARTY_PLAYER_REMOVED = 0x10000126,       // {party ref, playerId}
    UI_MSG_PARTY_PLAYER_FLAG1_CHANGED = 0x10000127, // PartyCliEntryMsg
    UI_MSG_PARTY_MEMBERSHIP_LOCK = 0x10000128,      // {locked}
    UI_MSG_PARTY_VIEW_FLAG = 0x10000129,            // none
    UI_MSG_PARTY_READY_REFUSED = 0x1000012a,        // PartyCliCodeMsg
    UI_MSG_PARTY_NOTICE = 0x1000012b,               // PartyCliNoticeMsg
    UI_MSG_PARTY_ENTER_LIST = 0x1000012c,           // PartyCliEnterListMsg
    UI_MSG_PARTY_REDIRECT_OFFERED = 0x1000012d,     // none
    UI_MSG_PARTY_MODE = 0x1000012e,                 // PartyCliModeMsg
    UI_MSG_PARTY_INVITE_REMOVED = 0x1000012f,       // {party ref, removal kind 0-3}
    UI_MSG_PARTY_VALUE = 0x10000130,                // {party ref, value}
    UI_MSG_PARTY_START_RESULT = 0x10000138,         // PartyCliStartMsg
    UI_MSG_PARTY_TEAM_AGENT_ADDED = 0x10000139,     // PartyCliEntryMsg, the entry an AgentId
    UI_MSG_PARTY_TEAM_AGENT_REMOVED = 0x1000013a,   // {party ref, agentId}
    UI_MSG_PARTY_NOTICE_TEXT = 0x1000013c,          // PartyCliNoticeTextMsg
};

struct PartyCliCodeMsg {
    uint32_t code;
    const char16_t* text; // coded
};
struct PartyCliEntryMsg {
    uint32_t partyRef;
    const void* entry;
};
struct PartyCliNoticeMsg {
    const char16_t* text;
    uint32_t flag;
    uint32_t value;
};
struct PartyCliModeMsg {
    uint32_t active;
    uint32_t flag;
    const char16_t* text; // null when the server sent none
};
struct PartyCliStartMsg {
    uint32_t code;
    uint32_t notice; // PARTY_START_NO_NOTICE or the notice's index
    const char16_t* text;
};
struct PartyCliNoticeTextMsg {
    uint32_t index;
    const char16_t* text;
};
struct PartyCliEnterTriple {
    uint32_t values[3];
};
struct PartyCliEnterListMsg {
    const TArray<uint32_t>* ids;
    const TArray<PartyCliEnterTriple>* triples;
};

struct PartyCliContext;
PartyCliContext* PartyCliContextCreate();
void PartyCliContextDestroy(PartyCliContext* context);
// The mission client's reset when the game connection changes: no party
// survives it, and nothing is announced.
void PartyCliLeaveOnMapChange();

// Queries.
uint32_t PartyCliGetPartyId();
bool PartyCliIsLeader();
bool PartyCliIsInGame();
bool PartyCliGetFlagQuest();
bool PartyCliGetFlagView();
bool PartyCliIsInTournament();
bool PartyCliIsMembershipLocked();
bool PartyCliIsModeActive();
uint32_t PartyCliGetPlayerCount(uint32_t party);
uint32_t PartyCliGetHenchmanCount(uint32_t party);
uint32_t PartyCliGetHeroCount(uint32_t party);
uint32_t PartyCliGetTeamAgentCount(uint32_t party);
const PartyCliPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index);
const PartyCliHenchman* PartyCliGetHenchman(uint32_t party, uint32_t index);
const PartyCliHero* PartyCliGetHero(uint32_t party, uint32_t index);
const AgentId* PartyCliGetTeamAgent(uint32_t party, uint32_t index);
uint32_t PartyCliGetPartyValue(uint32_t party);
bool PartyCliFindPlayer(uint32_t party, PlayerId playerId, uint32_t* index);
bool PartyCliFindHenchman(uint32_t party, AgentId agentId, uint32_t* index);
bool PartyCliFindHero(uint32_t party, AgentId agentId, PlayerId* owner);
// Bit 1 of the player's flags; the player must be in the party.
uint32_t PartyCliGetPlayerEntry(uint32_t party, PlayerId playerId);
bool PartyCliIsPlayerInvited(PlayerId playerId);
// The n-th most recent player of the own party holding a value (0: the
// newest), or null.
const PartyCliPlayer* PartyCliGetValueHolder(uint32_t n);
const PartyCliSlot* PartyCliGetSlot(uint32_t party, uint32_t index);
// The slot of the agent or of the player in the party, or null.
const PartyCliSlot* PartyCliFindSlotAgent(uint32_t party, AgentId agent);
const PartyCliSlot* PartyCliFindSlotAgentEx(uint32_t party, PlayerId playerId);
void PartyCliEnumInvitesIn(TArray<uint32_t>* partyIds);
void PartyCliEnumInvitesOut(TArray<uint32_t>* partyIds);
const PartyCliBattle* PartyCliGetBattle(uint32_t index);
// The next visible battle at or after the cursor, which moves past it.
const PartyCliBattle* PartyCliFindBattle(uint32_t* cursor);

// Requests.
void PartyCliEnterGame();
void PartyCliLeaveGame();
void PartyCliCancelEnter();
void PartyCliRequestByte(uint32_t value);
void PartyCliJoin(uint32_t partyId);
void PartyCliCancelInvite(uint32_t partyId);
void PartyCliRespondJoin(uint32_t partyId);
void PartyCliInviteByAgent(AgentId agentId);
void PartyCliInviteByPlayer(PlayerId playerId);
void PartyCliInviteByName(const char16_t name[]);
void PartyCliLeave();
void PartyCliSetReady();
void PartyCliBattleJoin(uint32_t battleIndex, const char16_t text[]);
void PartyCliBattleJoinFormation(uint32_t tournamentKey);
void PartyCliSearchRequest(uint32_t option);
void PartyCliSearchRequestFormation(uint32_t mapId, uint32_t value, uint32_t option);
void PartyCliRedirect();
void PartyCliRemoveHenchman(AgentId agentId);
void PartyCliKickPlayer(PlayerId playerId);
void PartyCliSetHeroBehavior(uint32_t value);
// The travel step's senders.
void PartyCliSendPosition(const uint8_t block[PARTY_TRAVEL_BLOCK_BYTES], uint32_t value);
void PartyCliSendCommand(uint32_t mapId, uint32_t redirect1, uint32_t redirect2, uint32_t redirect3,
                         uint32_t value);
void PartyCliSendByte(uint32_t value);

// The character client's calls: the player value of its message 52 and the
// team agents of its messages 61 and 169.
void PartyCliSetPlayerValue(PlayerId playerId, uint32_t value);
void PartyCliAddTeamAgent(uint32_t partyId, AgentId agentId);
void PartyCliRemoveTeamAgent(uint32_t partyId, AgentId agentId);

// Game messages, client -> server.
enum : uint32_t {
    PARTY_MSG_ENTER_GAME = 150,      // PartyMsgEmpty
    PARTY_MSG_LEAVE_GAME = 151,      // PartyMsgEmpty
    PARTY_MSG_CANCEL_ENTER = 152,    // PartyMsgEmpty
    PARTY_MSG_REQUEST_BYTE = 153,    // PartyMsgValue
    PARTY_MSG_JOIN = 154,            // PartyMsgValue
    PARTY_MSG_CANCEL_INVITE = 155,   // PartyMsgValue
    PARTY_MSG_RESPOND_JOIN = 156,    // PartyMsgValue
    PARTY_MSG_INVITE_AGENT = 157,    // PartyMsgValue
    PARTY_MSG_INVITE_PLAYER = 158,   // PartyMsgValue
    PARTY_MSG_INVITE_NAME = 159,     // PartyMsgName
    PARTY_MSG_LEAVE = 160,           // PartyMsgEmpty
    PARTY_MSG_READY = 161,           // PartyMsgEmpty
    PARTY_MSG_BATTLE_JOIN = 162,     // PartyMsgBattleJoin
    PARTY_MSG_SEARCH = 163,          // PartyMsgValue
    PARTY_MSG_SEARCH_MAP = 164,      // PartyMsgSearchMap
    PARTY_MSG_REDIRECT = 165,        // PartyMsgEmpty
    PARTY_MSG_REMOVE_HENCHMAN = 166, // PartyMsgValue
    PARTY_MSG_KICK = 167,            // PartyMsgValue
    PARTY_MSG_HERO_BEHAVIOR = 173,   // PartyMsgValue
    PARTY_MSG_POSITION = 174,        // PartyMsgPosition
    PARTY_MSG_COMMAND = 175,         // PartyMsgCommand
    PARTY_MSG_BYTE = 176,            // PartyMsgValue
};

// Game messages, server -> client.
enum : uint32_t {
    PARTY_MSG_JOINED = 433,            // PartyMsgPair {partyId, isLeader}
    PARTY_MSG_BATTLE_ADD = 434,        // PartyMsgBattle
    PARTY_MSG_BATTLES_CLEAR = 435,     // PartyMsgEmpty
    PARTY_MSG_BATTLE_ADD_QUIET = 436,  // PartyMsgBattle
    PARTY_MSG_BATTLES_CHANGED = 437,   // PartyMsgEmpty
    PARTY_MSG_BATTLE_REMOVE = 438,     // PartyMsgValue
    PARTY_MSG_ENTER_REFUSED = 439,     // PartyMsgValue
    PARTY_MSG_ENTERED = 440,           // PartyMsgEmpty
    PARTY_MSG_LEFT_GAME = 441,         // PartyMsgEmpty
    PARTY_MSG_NOTICE = 442,            // PartyMsgNotice
    PARTY_MSG_REQUEST_REFUSED = 443,   // PartyMsgValue
    PARTY_MSG_TOURNAMENT_FLAGS = 444,  // PartyMsgValue
    PARTY_MSG_OPTION = 445,            // PartyMsgValue
    PARTY_MSG_HENCHMAN_ADD = 446,      // PartyMsgHenchman
    PARTY_MSG_HENCHMAN_REMOVE = 447,   // PartyMsgPair {partyId, agentId}
    PARTY_MSG_HENCHMEN_CLEAR = 448,    // PartyMsgValue
    PARTY_MSG_HERO_ADD = 449,          // PartyMsgHero
    PARTY_MSG_HERO_REMOVE = 450,       // PartyMsgHeroRemove
    PARTY_MSG_INVITE_OUT_ADD = 451,    // PartyMsgValue
    PARTY_MSG_INVITE_IN_ADD = 452,     // PartyMsgValue
    PARTY_MSG_INVITE_OUT_REMOVE = 453, // PartyMsgValue
    PARTY_MSG_INVITE_IN_REMOVE = 454,  // PartyMsgValue
    PARTY_MSG_INVITE_IN_DROP = 455,    // PartyMsgValue
    PARTY_MSG_INVITE_OUT_DROP = 456,   // PartyMsgValue
    PARTY_MSG_LEADER = 457,            // PartyMsgValue
    PARTY_MSG_PLAYER_ADD = 458,        // PartyMsgTriple {partyId, playerId, flags}
    PARTY_MSG_PLAYER_FLAG2_OFF = 459,  // PartyMsgPair {partyId, playerId}
    PARTY_MSG_PLAYER_FLAG2_ON = 460,   // PartyMsgPair
    PARTY_MSG_PLAYER_FLAG0_ON = 461,   // PartyMsgPair
    PARTY_MSG_PLAYER_FLAG0_OFF = 462,  // PartyMsgPair
    PARTY_MSG_PLAYER_REMOVE = 463,     // PartyMsgPair
    PARTY_MSG_PLAYER_FLAG1 = 464,      // PartyMsgTriple {partyId, playerId, flag}
    PARTY_MSG_BUILD_BEGIN = 465,       // PartyMsgValue
    PARTY_MSG_BUILD_END = 466,         // PartyMsgValue
    PARTY_MSG_DIALOG_TEXT = 467,       // PartyMsgText, told as the mission dialog
    PARTY_MSG_VIEW_FLAG = 468,         // PartyMsgEmpty
    PARTY_MSG_READY_REFUSED = 469,     // PartyMsgValue
    PARTY_MSG_ENTER_LIST = 470,        // PartyMsgEnterList
    PARTY_MSG_REDIRECT_OFFERED = 471,  // PartyMsgEmpty
    PARTY_MSG_MODE = 472,              // PartyMsgMode
    PARTY_MSG_VALUE = 473,             // PartyMsgPair {partyId, value}
    PARTY_MSG_START_RESULT = 481,      // PartyMsgValue
    PARTY_MSG_START_TEXT = 482,        // PartyMsgText
    PARTY_MSG_START_NOTICE = 483,      // PartyMsgValue
    PARTY_MSG_NOTICE_TEXT = 484,       // PartyMsgValue
};

// The records of the party's messages.
struct PartyMsgEmpty {
    uint32_t id;
};
struct PartyMsgValue {
    uint32_t id;
    uint32_t value;
};
struct PartyMsgPair {
    uint32_t id;
    uint32_t first;
    uint32_t second;
};
struct PartyMsgTriple {
    uint32_t id;
    uint32_t first;
    uint32_t second;
    uint32_t third;
};
struct PartyMsgName {
    uint32_t id;
    char16_t name[PARTY_NAME_CHARS];
};
struct PartyMsgBattleJoin {
    uint32_t id;
    uint32_t battleIndex;
    char16_t text[PARTY_BATTLE_TEXT_CHARS];
};
struct PartyMsgSearchMap {
    uint32_t id;
    uint32_t mapId;
    uint32_t value;
    uint32_t option;
};
struct PartyMsgPosition {
    uint32_t id;
    uint8_t block[PARTY_TRAVEL_BLOCK_BYTES];
    uint32_t value;
};
struct PartyMsgCommand {
    uint32_t id;
    uint32_t mapId;
    uint32_t redirect1;
    uint32_t redirect2;
    uint32_t redirect3;
    uint32_t value;
};
struct PartyMsgBattle {
    uint32_t id;
    uint32_t index;
    uint32_t kind;
    char16_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t tournamentKey;
};
struct PartyMsgNotice {
    uint32_t id;
    uint32_t value;
    uint32_t flag;
    char16_t text[PARTY_NOTICE_CHARS];
};
struct PartyMsgHenchman {
    uint32_t id;
    uint32_t partyId;
    uint32_t agentId;
    char16_t name[PARTY_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
};
struct PartyMsgHero {
    uint32_t id;
    uint32_t partyId;
    uint32_t ownerPlayerId;
    uint32_t agentId;
    uint32_t heroId;
    uint32_t value;
};
struct PartyMsgHeroRemove {
    uint32_t id;
    uint32_t partyId;
    uint32_t ownerPlayerId;
    uint32_t agentId;
};
struct PartyMsgText {
    uint32_t id;
    char16_t text[PARTY_NOTICE_CHARS];
};
struct PartyMsgEnterList {
    uint32_t id;
    uint32_t idCount;
    uint16_t ids[PARTY_ENTER_MAX];
    uint32_t tripleCount;
    PartyCliEnterTriple triples[PARTY_ENTER_MAX];
};
struct PartyMsgMode {
    uint32_t id;
    uint32_t mode;
    uint32_t flag;
    char16_t text[PARTY_NOTICE_CHARS];
};
