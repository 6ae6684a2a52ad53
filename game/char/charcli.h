// The character client: the client's copy of everything the game server
// reports about characters, and the only sender of the requests about them.
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_CHAR, made and freed with the context; every function and
// handler fetches it afresh from the current context. Its messages travel on
// the game channel (protocol 0). A server message that contradicts what the
// client holds is refused (MSG_HANDLER_REFUSE): one log line, and the game
// connection closes before anything changes.
#pragma once

#include "game/const/constchar.h"
#include "game/mission/missionclinotice.h"

#include "engine/agent/agent.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

using PlayerId = uint32_t;
using CharClassId = uint32_t;

struct CharCliContext;

// The registered create and destroy functions of the slot; destroy takes null.
CharCliContext* CharCliContextCreate();
void CharCliContextDestroy(CharCliContext* context);
// Clears the per-map state of the current context's record; the mission
// client calls it when the map changes. Sends nothing and broadcasts nothing.
void CharCliContextReset();

// Client flags (message 90).
constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 2;
uint32_t CharCliGetClientFlags();

// Quests: the done bits of the account's quests (messages 73, 74), which
// outlive the map, and the quest log of this map. Quest ids stay below
// CHAR_QUEST_ID_LIMIT: the done bits grow to the largest id the server
// names, and a larger one is refused, as is a new quest beyond it.
constexpr uint32_t CHAR_QUEST_ID_LIMIT = 65536;
bool CharCliIsQuestDone(uint32_t quest);
uint32_t CharCliGetQuestDoneWordCount();
const CBitArray& CharCliGetQuestDoneBits();

// The quest log, by quest id. Bit 0 of a quest's flags says that its two
// descriptions came; bit 1 that the server placed its marker; the server's
// other bits pass through. A quest without a marker has it at +infinity on
// map CHAR_QUEST_MAP_NONE. The texts are the log's own, valid until the
// quest changes; a text the server left empty reads as "".
constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 1;
constexpr uint32_t CHAR_CHALLENGE_FLAG_MARKER = 2;
constexpr uint32_t CHAR_QUEST_MAP_NONE = 877;
struct CharCliQuestMarker {
    float x;
    float y;
    uint32_t plane;
    uint32_t word4;
};
struct CharCliQuestText {
    const char16_t* name;
    const char16_t* text2;
    uint32_t flags;
};
struct CharCliQuestMissionInfo {
    const char16_t* description;
    const char16_t* description2;
    const char16_t* text3;
    uint32_t value;
};
// The next quest id from *cursor (0 starts), ascending; CHAR_QUEST_NONE at
// the end.
uint32_t CharCliQuestEnum(uint32_t* cursor);
// The quest must be in the log. The mission info is false, out untouched,
// until the descriptions came.
void CharCliQuestGetText(uint32_t quest, CharCliQuestText* out);
bool CharCliQuestGetMissionInfo(uint32_t quest, CharCliQuestMissionInfo* out);
// The quest shown as current with its marker and map (any out may be null);
// false without one in the log: quest 0, no marker, CHAR_QUEST_MAP_NONE.
bool CharCliQuestGetActive(uint32_t* quest, CharCliQuestMarker* marker, uint32_t* map);

// Single values the server reports.
uint32_t CharCliGetReportedValueA(); // message 123
uint32_t CharCliGetReportedValueB(); // message 124
// The controlled character's name (message 174), or null before it came.
const char16_t* CharCliGetControlledName();

// Character classes: the kind in the top four bits, the index below. A
// player id never has a bit of the mask.
constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;

// The same eight words for players and monster classes.
struct CharClassData {
    uint32_t value0; // monster classes: from the server; players: 0
    uint32_t value1;
    uint32_t classFlags;
    uint32_t appearance; // players: the AppearanceWord
    uint32_t charFlags;
    uint32_t primaryProfession;
    uint32_t secondaryProfession;
    uint32_t level; // players: 0, the level comes with each agent
};
constexpr uint32_t CHAR_CLASS_DATA_WORDS = 8;

// Players and monster classes are numbered by the server; the arrays that
// hold them grow to the largest number named, which stays below these.
constexpr uint32_t CHAR_PLAYER_ID_LIMIT = 65536;
constexpr uint32_t CHAR_MONSTER_CLASS_LIMIT = 65536;

// The class data of a player (the player id's record) or a monster class.
const CharClassData* CharCliCharacterGetClassRecord(CharClassId classId);

// Characters are the agents of this definition; their class object is the
// character object (charclichar.h).
constexpr uint32_t KS_AGENTDEF_CHAR = 1;
// Character agents have records of their own, grown to the largest agent id
// named, which stays below this.
constexpr uint32_t CHAR_AGENT_ID_LIMIT = 65536;
// Visible equipment pieces of the per-agent records.
constexpr uint32_t CHAR_EQUIP_PIECES = 5;

// The identity queries of a character agent. Each asks the agent system:
// an agent it does not know is fatal, and so is one of another definition,
// except where said. "Class" is the character object's override class when
// it has one, else its base class.
const CharClassData* CharCliCharacterGetClassData(AgentId agent);
const CharClassData* CharCliCharacterGetBaseClassData(AgentId agent);
// A player's class flags; a monster's, unless the agent's own record
// overrides them with a value whose top byte is set.
uint32_t CharCliCharacterGetClassFlags(AgentId agent);
// The composite data ids of a monster class one by one from *cursor,
// skipping those the character object hides; false at the end, and at once
// for a class of player kind.
bool CharCliCharacterEnumCompositeData(AgentId agent, uint32_t* cursor, uint32_t* id);
// The values of the agent's own record, which must exist (the agent below
// the records' count): its composite appearance value, the model word and
// dye of a visible equipment piece (0 when none), its level (else its
// class's).
uint32_t CharCliAgentGetComposite(AgentId agent);
uint32_t CharCliAgentGetEquipModel(AgentId agent, uint32_t id);
uint32_t CharCliAgentGetEquipColor(AgentId agent, uint32_t id);
uint32_t CharCliAgentGetLevel(AgentId agent);
// The item of the agent view's equipment slot (0 to 8), whose numbering
// differs from the character object's props in slots 3 to 6.
uint32_t CharCliAgentGetProp(AgentId agent, uint32_t prop);
// The carried bundle: the item in prop 0 when its type is
// CHAR_ITEM_TYPE_BUNDLE; 0 for any other agent, known or not.
constexpr uint32_t CHAR_ITEM_TYPE_BUNDLE = 6;
uint32_t CharCliAgentGetBundle(AgentId agent);
// The name to show, first that applies: the controlled character's name,
// the agent's own, an activated hero's, text 3 for an agent the agent
// system does not know, the monster class's or the player's coded name.
// A coded string, valid until the thread's temporary texts are released.
const char16_t* CharCliAgentGetName(AgentId agent);
// The agent of the local player's record; 0 without a local player.
AgentId CharCliAgentGetControlled();
// The agent's relation to the player, 1 to 6, by its team token and base
// class. The player's team: 1 for a player, and for a monster whose class
// flags have a bit of 0x30; else 6 with flag 0x200, 5 with flag 0x100, 4
// without. Another team: 2 the animal team, 6 a neutral team, 3 any other.
// Grows the agents' own records to hold the agent.
constexpr uint32_t CHAR_TEAM_TOKEN_ANIMAL = 0x616E696D; // 'anim'
uint32_t CharCliAgentGetRelation(AgentId agent);
// Whether the agent is in the agent team list.
bool CharCliAgentIsKnown(AgentId agent);

// An activated hero: one of the account's heroes in play as an agent.
struct CharCliHero {
    uint32_t hero;
    AgentId agent;
    uint32_t inventory;
    uint32_t aiMode;
    float moveX; // the commanded move point, +infinity when none
    float moveY;
    uint32_t movePlane;
    uint32_t moveWord;
    AgentId target;
};
// The activated hero record of the agent, or null.
const CharCliHero* CharCliHeroFindByAgent(AgentId agent);

// Whether the local player's character is a PvP character (bit
// CHAR_PLAYER_FLAG_PVP of its character flags); false without a local player.
constexpr uint32_t CHAR_PLAYER_FLAG_PVP = 0x800;
bool CharCliIsPvpCharacter();

// The player queries. Each grows the players to the id + 1 with empty
// records, except the name ones, which answer null beyond them.
AgentId CharCliPlayerGetAgent(PlayerId playerId);
// The record's data words from the appearance word on.
const uint32_t* CharCliPlayerGetData(PlayerId playerId);
// For the local player the controlled name when it is set; else the
// player's coded name; null beyond the players. Resolves the player
// parameters of coded texts.
const char16_t* CharCliPlayerGetCharName(PlayerId playerId);
// The player's plain name as the server sent it.
const char16_t* CharCliPlayerGetAccountName(PlayerId playerId);
const char16_t* CharCliPlayerGetAccountName2(PlayerId playerId);
// The first player from 1 up whose plain name is text exactly; 0 for null
// text or fewer than two players.
PlayerId CharCliPlayerFindByAccountName(const char16_t text[]);

// Names, players, agents and single values -------------------------------------------------------
//
// The account's name data: made once a map by the server (message 48) and
// changed by it after; null before.
constexpr uint32_t CHAR_ACCT_NAME_VALUES = 6;
struct CharCliAcctNameData {
    char16_t* name; // the record's own
    uint32_t values[CHAR_ACCT_NAME_VALUES];
    uint32_t value;
};
const CharCliAcctNameData* CharCliGetAccountNameData();
// A player's extra value (message 243); grows the players to the id + 1.
uint32_t CharCliPlayerGetExtra(PlayerId playerId);
// The map position the server reported (message 102); +infinity in x and
// y before it did.
void CharCliGetMapPosition(AgentPoint* out);
uint32_t CharCliGetFormationValue();
// The agent list, ascending from *cursor (0 starts); 0 at the end.
AgentId CharCliEnumAgentList(uint32_t* cursor);
// The agent left the map: the view forgets what it kept for it, its own
// record empties and it leaves the agent list (saying so).
void CharCliOnAgentRemoved(AgentId agent);

// The server sends a long coded line in pieces before the message that
// shows it; the pieces of one line stay below CHAR_TEXT_BUFFER_CHARS
// characters. The files it asks the client to fetch stay below
// CHAR_REQUESTED_FILES_MAX a map.
constexpr uint32_t CHAR_TEXT_BUFFER_CHARS = 4096;
constexpr uint32_t CHAR_REQUESTED_FILES_MAX = 4096;
// The text ids a player's line ends with, by the speaker's sex (appearance
// slot 6), so that its words agree with the speaker.
constexpr uint32_t CHAR_TEXT_SPEAKER_SEX0 = 11;
constexpr uint32_t CHAR_TEXT_SPEAKER_SEX1 = 10;

constexpr uint32_t UI_MSG_AGENT_CHANGED = 0x10000007;            // the agent as the data word
constexpr uint32_t UI_MSG_AGENT_NAME_CHANGED = 0x1000001e;       // CharCliAgentNameChanged
constexpr uint32_t UI_MSG_RELAYED_TEXT = 0x10000028;             // the text itself
constexpr uint32_t UI_MSG_ACCT_NAME_DATA_ADDED = 0x1000002a;     // const CharCliAcctNameData*
constexpr uint32_t UI_MSG_ACCT_NAME_CHANGED = 0x1000002b;        // const CharCliAcctNameData*
constexpr uint32_t UI_MSG_ACCT_NAME_VALUES_CHANGED = 0x1000002c; // const CharCliAcctNameData*
constexpr uint32_t UI_MSG_FORMATION_CHANGED = 0x10000035;        // {value}
constexpr uint32_t UI_MSG_AGENT_LIST_ADDED = 0x10000036;         // {agent}
constexpr uint32_t UI_MSG_AGENT_LIST_REMOVED = 0x10000037;       // {agent}
constexpr uint32_t UI_MSG_PLAYER_EXTRA_CHANGED = 0x10000064;     // {player id, value}
constexpr uint32_t UI_MSG_RELAYED_PAIR = 0x10000070;             // {float a, float b}
constexpr uint32_t UI_MSG_RELAYED_TRIPLE = 0x10000072;           // {float a, float b, c}
constexpr uint32_t UI_MSG_RELAYED_POINT = 0x10000073;            // {float a, b, x, y, plane, 0}
constexpr uint32_t UI_MSG_AGENT_CHAT_MESSAGE = 0x1000007f;       // CharCliAgentLine
constexpr uint32_t UI_MSG_NAMED_CHAT_MESSAGE = 0x10000080;       // CharCliNamedLine
constexpr uint32_t UI_MSG_PLAYER_CHAT_MESSAGE = 0x10000081;      // CharCliPlayerLine
constexpr uint32_t UI_MSG_MAP_POSITION = 0x1000009f;             // {float x, float y, plane, 0}
constexpr uint32_t UI_MSG_FACING_TEXT = 0x100000a4;              // CharCliFacingText
// The texts of these payloads live only for the broadcast; a coded line's
// players are named in it already.
struct CharCliAgentNameChanged {
    AgentId agent;
    const char16_t* name;
};
// The server's screen notices (UI_MSG_SCREEN_NOTICE) travel as the mission
// client's do.
using CharCliScreenNotice = MissionUiScreenNotice;
struct CharCliAgentLine {
    uint32_t channel;
    const char16_t* codedText;
    const char16_t* tag;
    AgentId agent;
    uint32_t zero;
};
struct CharCliNamedLine {
    uint32_t channel;
    const char16_t* codedText;
    const char16_t* name;
    const char16_t* tag;
};
struct CharCliPlayerLine {
    uint32_t channel;
    const char16_t* codedText;
    PlayerId player;
};
struct CharCliFacingText {
    uint32_t one;
    AgentId agent;
    const char16_t* codedText; // null without a text
};

// Requests -------------------------------------------------------------------
//
// Every request goes on the game connection, which must exist. A request
// checks its arguments (a wrong one is our caller's fault and fatal), then
// the state its request needs: the kind of map, the controlled character
// alive, or merely there. A request the state refuses sends nothing and
// changes nothing. None waits for an answer: the server's come as messages.
//
// What a request with a result answers: CHAR_REQUEST_SENT when it sent; the
// map kind when the map refused it, except an outpost, whose kind 0 would
// read as sent; CHAR_REQUEST_REFUSED for every other refusal.
constexpr uint32_t CHAR_REQUEST_SENT = 0;
constexpr uint32_t CHAR_REQUEST_REFUSED = 0x100;

// Attributes: the agent's attribute ranks, for every agent the server made
// an attribute state for (all of these assert "attribState"). A rank given or
// taken applies at once as a pending change under a sequence number and goes
// to the server (12, 13); the server answers the changes in order and then
// reports its own values, on which the changes still pending are laid again.
// A change that cannot apply (no rank to take, the rank cannot be bought or
// the points do not reach) sends nothing. A full set (14) changes nothing
// here and sends at most CHAR_ATTRIB_PAIRS pairs.
constexpr uint32_t CHAR_ATTRIBUTES = 51;
constexpr uint32_t CHAR_ATTRIB_PAIRS = 16;
void CharCliAttribDecrease(AgentId agent, uint32_t attribute);
void CharCliAttribIncrease(AgentId agent, uint32_t attribute);
void CharCliAttribSetAll(AgentId agent, uint32_t count, const uint32_t attributes[], const uint32_t ranks[]);

// One attribute of an agent. The refund is what lowering one rank returns;
// the raise cost what the next rank takes, CHAR_ATTRIB_NO_RANK (chardata.h)
// when the rank cannot be raised: past the last rank, or an attribute of a
// profession the agent lacks, or another profession's primary attribute.
struct CharCliAttrib {
    uint32_t attribute;
    uint32_t baseValue; // bought with points, 0 to CHAR_ATTRIB_RANK_MAX
    uint32_t value;     // the rank in effect: the base and the server's bonuses
    uint32_t refund;
    uint32_t raiseCost;
};
// The visible attributes one by one from *cursor (0 starts); null at the end.
const CharCliAttrib* CharCliAttribEnum(AgentId agent, uint32_t* cursor);
const CharCliAttrib* CharCliAttribGet(AgentId agent, uint32_t attribute);
// The unspent points with the pending changes spent, and the server's total.
uint32_t CharCliAttribGetPointsFree(AgentId agent);
uint32_t CharCliAttribGetPointsTotal(AgentId agent);
// Whether the server made an attribute state for the agent.
bool CharCliAttribHasState(AgentId agent);

// Professions of the agents the server described: 11 (CHAR_PROFESSIONS)
// for an agent without a record, whose bits and flag are 0.
uint32_t CharCliAgentGetProfessionPrimary(AgentId agent);
uint32_t CharCliAgentGetProfessionSecondary(AgentId agent);
uint32_t CharCliAgentGetProfessionSecondaryBits(AgentId agent);
uint32_t CharCliAgentGetProfessionFlag(AgentId agent);
bool CharCliAgentHasProfession(AgentId agent, uint32_t profession);

// Morale: 0 for an agent the server never reported.
int32_t CharCliMoraleGet(AgentId agent);

// The observer's focus, an agent or a map marker: recomputes now which teams
// are most interesting around it (and the next time 5 s on). The number of
// teams, 0 without a focus.
uint32_t CharCliObserverGetState();

// Player links: the player a player links to (0 none), and the players that
// link to it with the value the server gave the list (null and 0 when it has
// none). Both grow the players to the id + 1.
PlayerId CharCliPlayerGetLink(PlayerId playerId);
const PlayerId* CharCliPlayerGetLinkedBy(PlayerId playerId, uint32_t* count, uint32_t* value);
// The list the player's link joins, the linked player's (player 0's for a
// link to nobody): that player and the value the server gave the list (0
// before it did). The player must have a record.
struct CharCliPlayerLinked {
    PlayerId player;
    uint32_t value;
};
CharCliPlayerLinked CharCliPlayerGetLinkedData(PlayerId playerId);

// Quests: each names a quest of the log. Clearing the active quest makes it
// -1 (none) and says so with UI_MSG_QUEST_ACTIVE_CLEARED before the request
// goes; making one active says so with UI_MSG_QUEST_ACTIVE_SET when it has a
// marker, and asks the server for none when it has not.
constexpr uint32_t CHAR_QUEST_NONE = 0xFFFFFFFF;
void CharCliQuestAbandon(uint32_t quest);
void CharCliQuestRequestInfo(uint32_t quest);
void CharCliQuestClearActive();
void CharCliQuestSetActive(uint32_t quest);

// Heroes: numbered 1 to HEROES - 1 (constmission.h) for adding, 1 to
// HEROES for the rest; 0 is no hero. Adding and kicking are for outposts and answer the map kind
// there; disabling and enabling send the mode change everywhere, and on an
// outpost the kick too.
constexpr uint32_t HERO_UNUSED = 0;
constexpr uint32_t CHAR_AI_MODES = 3;
constexpr uint32_t CHAR_SKILL_HOTKEYS = 8;
void CharCliHeroSetAiMode(AgentId hero, uint32_t mode);
void CharCliHeroSetTarget(AgentId hero, AgentId target);
void CharCliHeroClearTarget(AgentId hero);
void CharCliHeroUseSkill(AgentId hero, uint32_t hotKey);
uint32_t CharCliHeroAdd(uint32_t hero);
uint32_t CharCliHeroKick(uint32_t hero);
void CharCliHeroDisable(uint32_t hero);
void CharCliHeroEnable(uint32_t hero, uint32_t mode);

// The compass (game maps only): a point for one hero or for all, and a
// drawing of at most CHAR_PATH_KNOTS knots.
struct CharCliKnot {
    uint16_t x;
    uint16_t y;
};
constexpr uint32_t CHAR_PATH_KNOTS = 16;
void CharCliSendCompassMarker(AgentId hero, const AgentPlanePoint& point);
void CharCliSendCompassPoint(const AgentPlanePoint& point);
void CharCliSendPath(uint32_t value, uint32_t knotCount, const CharCliKnot knots[]);

// The controlled character's movement, while it lives. A walk goes
// direction x speed from where the agent stands, its motion code from the
// signs of a and b (ICharCliMotionCode), and is told to the server when send
// is set; a move to a point (taken only inside the loaded map's rect, as is
// a map point) is told whether or not the walk started. A walk the map does
// not start stops the character, and when it stands off the path map every
// predicted agent goes back to the server's state. The position sync tells
// the server where the agent stands, unless it stands within 1 of the
// position last told on the same plane: it answers CHAR_REQUEST_SENT only
// when it sent.
uint32_t CharCliSendMoveToAgent(AgentId agent);
void CharCliSendMoveToAgent2(AgentId agent, uint32_t value);
void CharCliMoveDirection(const Coord2f& direction, float speed, float a, float b, bool send);
void CharCliMoveToPoint(const AgentPlanePoint& point);
uint32_t CharCliSyncPosition();
void CharCliSendMapTravel(uint32_t value);
void CharCliSendMapPoint(const AgentPlanePoint& point);
// The living controlled character's turn input, -1 to 1 (0 ends the turn),
// and the direction it turns to once it stands (CHAR_REQUEST_REFUSED without
// a living one). The run mode says whether the controlled character, living
// or not, turns to that direction by itself.
void CharCliSetRotation(float rotation);
uint32_t CharCliControlledMove(const Coord2f& direction);
void CharCliControlledSetRunMode(bool autoFace);

// Skills. A skill used from a hot key needs the agent's skill bar; so do
// the bar's own changes, which an outpost takes (or any map with
// CHAR_CLIENT_FLAG_SYNTH). The hero names of the two skill uses are the same
// requests. The controlled character uses a skill of its bar on a game map
// while it lives: not a skill still recharging or disabled, nor one of a
// chapter the account cannot play (the answer is that chapter's bit), nor
// one of type 0 or 17. A skill whose type keeps the character moving
// (ConstSkillTypeAllowsMovement) or that has SKILLFLAG_KEEPS_MOVING lets it
// walk on; any other stops it. The use is pending from the request on.
uint32_t CharCliAgentUseSkillOnTarget(AgentId agent, uint32_t hotKey, AgentId target);
uint32_t CharCliHeroSkillUse(AgentId agent, uint32_t hotKey, AgentId target);
uint32_t CharCliAgentUseSkill(AgentId agent, uint32_t hotKey);
uint32_t CharCliHeroSkillCancel(AgentId agent, uint32_t hotKey);
uint32_t CharCliUseSkill(AgentId agent, uint32_t hotKey, AgentId target, uint32_t flag);
void CharCliSendSkillMonitor(AgentId agent, uint32_t value);
void CharCliSendSkillPlace(uint32_t value);
void CharCliSendSkillCaptureCancel();
void CharCliSendSkillCapture(uint32_t skill);
constexpr uint32_t CHAR_SKILL_BAR_SKILLS = 8;
uint32_t CharCliSkillBarSet(AgentId agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
uint32_t CharCliSkillBarLoad(AgentId agent, uint32_t count, const uint32_t skills[]);
void CharCliSkillBarSwap(AgentId agent, uint32_t hotKey1, uint32_t hotKey2);

// Actions on agents, targets and items. The requests that make the
// controlled character act stop its movement first.
void CharCliSendEffectAction(uint32_t a, uint32_t b);
void CharCliSendAgentAction(AgentId agent, uint32_t value);
void CharCliSendTargetAction(uint32_t action, AgentId agent);
void CharCliSendWeaponSetSwap(AgentId agent, uint32_t a, uint32_t b);
void CharCliRequestAttack(AgentId target, uint32_t flag);
void CharCliRequestCancelAction();
void CharCliSendEffectRemove(uint32_t value);
uint32_t CharCliRequestDropBundle();
void CharCliSendGoldRequest(uint32_t value);
void CharCliSendUseItem(uint32_t item);
void CharCliSendUseItemOnAgent(AgentId agent, uint32_t item);
void CharCliSendWeaponSetSelect(uint32_t index);
void CharCliRequestInteract(AgentId agent);
void CharCliRequestFollow(AgentId agent, uint32_t value);
void CharCliRequestPickUp(AgentId agent, uint32_t value);
void CharCliSendTargetSelect(AgentId agent);
void CharCliSendCallTarget(uint32_t value);
void CharCliRequestDialog(AgentId agent);
void CharCliSendItemAction(uint32_t a, uint32_t bagId, uint32_t b);
void CharCliSendItemActionOnAgent(AgentId agent, uint32_t a, uint32_t bagId, uint32_t b);
void CharCliRequestUseAgent(AgentId agent, uint32_t value);
void CharCliRequestAgentCommand(AgentId agent, uint32_t value);
void CharCliSendAgentSelect(AgentId a, AgentId b);

// Vendors, guild services and transactions. The transaction types pass
// through from the vendor screens; each list holds at most
// CHAR_MAX_TRANSACT_ITEM_COUNT items. A guild service takes at most
// CHAR_GUILD_SERVICE_ITEMS (more are not sent); names and tags are cut to
// what the wire takes (31 and 5 characters, an account name 121).
enum : uint32_t {
    CHAR_TRANSACTION_BUY,
    CHAR_TRANSACTION_SELL,
    CHAR_TRANSACTION_CRAFT,
    CHAR_TRANSACTION_CUSTOMIZE,
    CHAR_TRANSACTION_COLLECT,
    CHAR_TRANSACTION_LEARN_SKILL,
    CHAR_TRANSACTION_TRADE_BUY,
    CHAR_TRANSACTION_TRADE_SELL,
    CHAR_TRANSACTION_UNLOCK_ITEM,
    CHAR_TRANSACTION_UNLOCK_SKILL,
    CHAR_TRANSACTION_GUILD_ADD_SERVICE,
    CHAR_TRANSACTION_GUILD_ADJUST_FACTION,
    CHAR_TRANSACTION_GUILD_REGISTER,
    CHAR_TRANSACTION_GUILD_TABARD,
};
constexpr uint32_t CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
constexpr uint32_t CHAR_GUILD_SERVICE_ITEMS = 4;
// The tabard's seven fields in wire order; the server gives them meaning.
struct CharCliTabard {
    uint8_t a;
    uint8_t b;
    uint8_t c;
    uint8_t d;
    uint8_t e;
    uint16_t f;
    uint8_t g;
};
void CharCliSendGuildServiceBuy(uint32_t choice, uint32_t value, uint32_t itemCount, const uint32_t items[]);
void CharCliSendGuildFactionChange(uint32_t a, uint32_t b, uint32_t c);
void CharCliSendGuildRegister(uint32_t value, const char16_t name[], const char16_t tag[]);
void CharCliSendGuildTabard(uint32_t value, const CharCliTabard& tabard);
void CharCliSendNpcCommandA(uint32_t value);
void CharCliSendNpcCommandB(uint32_t value);
void CharCliSendNpcRequest(uint32_t value);
void CharCliSendQuoteRequest(uint32_t value);
void CharCliSendTraderTransaction(uint32_t type, uint32_t flag, uint32_t value, uint32_t giveCount,
                                  const uint32_t giveItems[], uint32_t value2, uint32_t recvCount,
                                  const uint32_t recvItems[]);
// Quantities may be null. The give quantities go only when one differs from
// its item's current quantity (an item the item client does not know
// differs); message 75 goes when quantities go, 72 without.
uint32_t CharCliSendTransaction(uint32_t type, uint32_t value, uint32_t giveCount, const uint32_t giveItems[],
                                const uint32_t giveQuantities[], uint32_t value2, uint32_t recvCount,
                                const uint32_t recvItems[], const uint32_t recvQuantities[]);
void CharCliSendAccountNameSet(uint32_t value, const char16_t name[]);

// Other requests. Preference data is at most CHAR_PREF_BYTES bytes; a vote
// below CHAR_VOTES, its text cut to 31 characters.
constexpr uint32_t CHAR_PREF_BYTES = 256;
constexpr uint32_t CHAR_VOTES = 6;
void CharCliSendObserveRequest(uint32_t value);
void CharCliSetProfessionSecondary(AgentId agent, uint32_t profession);
void CharCliSendPrefData(uint32_t bytes, const void* data);
void CharCliSendKeyCommand(uint32_t a, uint32_t b);
void CharCliSendTitleSelect(uint32_t title);
void CharCliSendTitleClear();
void CharCliSendCharCreateChoice(uint32_t a, uint32_t b);
void CharCliSendVote(const char16_t text[], uint32_t vote);

// UI broadcasts whose payloads this module owns.
constexpr uint32_t UI_MSG_QUEST_REMOVED = 0x1000014d;           // {u32 quest}
constexpr uint32_t UI_MSG_CONTROLLED_STOPPED = 0x1000004f;      // no data
constexpr uint32_t UI_MSG_QUEST_ACTIVE_CLEARED = 0x1000014b;    // no data
constexpr uint32_t UI_MSG_PLAYER_CHAR_RESET = 0x10000013;       // no data
constexpr uint32_t UI_MSG_CONTROLLED_CHAR_CHANGED = 0x10000021; // {u32 player id}

// Attributes and professions.
constexpr uint32_t UI_MSG_ATTRIB_HIDDEN = 0x1000002d;               // {u32 agent, u32 attribute}
constexpr uint32_t UI_MSG_ATTRIB_POINTS_CHANGED = 0x1000002e;       // {u32 agent, u32 points}
constexpr uint32_t UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED = 0x1000002f; // {u32 agent, u32 points total}
constexpr uint32_t UI_MSG_ATTRIB_CHANGED = 0x10000030;              // CharCliAttribChanged
constexpr uint32_t UI_MSG_AGENT_PROFESSIONS_CHANGED = 0x1000004e;   // {u32 agent, primary, secondary}
constexpr uint32_t UI_MSG_PROFESSION_BITS_CHANGED = 0x1000004d;     // {u32 agent, u32 bits}
constexpr uint32_t UI_MSG_MORALE_CHANGED = 0x10000047;              // {u32 agent, i32 value}
constexpr uint32_t UI_MSG_OBSERVED_TEAMS = 0x1000010c;              // CharCliObservedTeams
constexpr uint32_t UI_MSG_PLAYER_LINK_CHANGED = 0x10000048;         // {u32 player id}
struct CharCliAttribChanged {
    AgentId agent;
    const CharCliAttrib* attrib; // valid for the broadcast
};
struct CharCliObservedTeams {
    uint32_t count;
    const uint32_t* teamTokens; // the most interesting first; valid for the broadcast
};

// The quest log. A quest's notice carries its flags as stored; an added
// quest's carries them as the server sent them. The active quest's marker
// moving and a quest made active are one message to the frames: the compass
// follows the active quest's marker either way.
struct CharCliQuestNotice {
    uint32_t quest;
    CharCliQuestMarker marker;
    uint32_t map;
    uint32_t flags;
};
// Three values the server relays to the quest windows: one entry of kind
// CHAR_QUEST_ENTRY_KIND, none when all three are 0.
constexpr uint32_t CHAR_QUEST_ENTRY_KIND = 4;
struct CharCliQuestEntry {
    uint32_t kind;
    uint32_t a;
    uint32_t c;
    uint32_t b;
};
struct CharCliQuestEntries {
    uint32_t reserved; // 0
    uint32_t count;
    const CharCliQuestEntry* entries; // valid for the broadcast; null without
};
constexpr uint32_t UI_MSG_QUEST_ADDED = 0x10000149;        // CharCliQuestNotice
constexpr uint32_t UI_MSG_QUEST_DESC_FILLED = 0x1000014a;  // CharCliQuestNotice
constexpr uint32_t UI_MSG_QUEST_MARKER_MOVED = 0x1000014c; // CharCliQuestNotice
constexpr uint32_t UI_MSG_QUEST_ACTIVE_SET = UI_MSG_QUEST_MARKER_MOVED;
constexpr uint32_t UI_MSG_QUEST_MARKER_CHANGED = 0x1000014e; // CharCliQuestNotice
constexpr uint32_t UI_MSG_QUEST_MARKER_SET = 0x1000014f;     // CharCliQuestNotice
constexpr uint32_t UI_MSG_QUEST_ENTRIES = 0x10000150;        // CharCliQuestEntries

// Skill bars -------------------------------------------------------------------------------------
//
// Every agent the server gave a skill bar (the controlled character, its
// heroes) has eight hot keys, each holding a skill and its copy: a player
// may own several copies of one skill, numbered from 0, and each copy stands
// on the bar once. An agent without a bar answers 0 to every query. Skill
// ids stay below SKILLS (constskill.h).
//
// Recharge ends are client milliseconds of TimeGetMs: 0 is ready, and
// CHAR_SKILL_RECHARGE_DISABLED lasts until the server says otherwise.
constexpr uint32_t CHAR_SKILL_RECHARGE_DISABLED = 0xFFFFFFFF;
constexpr uint32_t CHAR_SKILL_RECHARGE_FOREVER = 0x7FFFFFFF; // what the query answers for it
// The uses of one agent's skills still pending stay below this; so do the
// agents with a bar below CHAR_AGENT_ID_LIMIT.
constexpr uint32_t CHAR_SKILL_PENDING_MAX = 64;
// Every query of a bar takes agent 0 only from the synthetic client
// (CHAR_CLIENT_FLAG_SYNTH), whose bars the server keeps under no agent.
//
// A hot key: the charged adrenaline (at most the skill's cost), the
// adrenaline shown once the agent view caught up, the recharge end, and the
// skill with its copy (skill 0: the key is empty).
struct CharCliHotKey {
    uint32_t adrenaline;
    uint32_t shownAdrenaline;
    uint32_t rechargeEnd;
    uint32_t skill;
    uint32_t copy;
};
constexpr uint32_t CHAR_HOTKEY_NONE = CHAR_SKILL_HOTKEYS;
void CharCliSkillGetHotKey(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
// The same, and whether the agent has a bar at all.
bool CharCliSkillGetBarEntry(AgentId agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
// The hot key's record; null for an agent without a bar.
const CharCliHotKey* CharCliSkillGetHotKeyRecord(AgentId agent, uint32_t hotKey);
// The hot key holding the copy of the skill, CHAR_HOTKEY_NONE when none
// does; whether any copy of the skill is on the bar. Skill 0 is on no bar:
// it is what an empty key holds.
uint32_t CharCliSkillFindOnBar(AgentId agent, uint32_t skill, uint32_t copy);
bool CharCliSkillIsOnBar(AgentId agent, uint32_t skill);
uint32_t CharCliSkillGetShownAdrenaline(AgentId agent, uint32_t hotKey);
// 0 when ready, CHAR_SKILL_RECHARGE_FOREVER when disabled until further
// notice, else the milliseconds left: at least 1, also once the end passed,
// until the server ends the recharge.
uint32_t CharCliSkillGetRecharge(AgentId agent, uint32_t hotKey);
bool CharCliSkillIsDisabled(AgentId agent, uint32_t hotKey);
bool CharCliSkillIsPending(AgentId agent, uint32_t hotKey);
bool CharCliSkillIsActivating(AgentId agent, uint32_t hotKey);
// A use of the skill starts: the first of its (skill, copy) says
// UI_MSG_SKILL_PENDING_CHANGED; every use needs its own end from the server.
void CharCliSkillPendingAdd(AgentId agent, uint32_t skill, uint32_t copy);

// The player's skills: the next owned skill from *cursor (0 starts) with its
// copies; false and skill 0 at the end. Copies of a skill, 0 when not owned.
bool CharCliSkillEnumOwned(uint32_t* cursor, uint32_t* skill, uint32_t* copies);
uint32_t CharCliSkillGetCopies(uint32_t skill);

constexpr uint32_t UI_MSG_SKILL_LEARNED = 0x10000051;            // {skill, copy, -1}
constexpr uint32_t UI_MSG_SKILL_REPLACED = 0x10000054;           // {target skill}
constexpr uint32_t UI_MSG_SKILL_ADRENALINE_GAINED = 0x10000058;  // {agent, float 25}
constexpr uint32_t UI_MSG_SKILL_ADRENALINE_CHANGED = 0x10000059; // {agent}
constexpr uint32_t UI_MSG_SKILL_DISABLED_CHANGED = 0x1000005a;   // {agent, hot key, disabled}
constexpr uint32_t UI_MSG_SKILL_PENDING_CHANGED = 0x1000005b;    // {agent, skill, copy, pending}
constexpr uint32_t UI_MSG_SKILL_ACTIVATION = 0x1000005c;         // {agent, skill, copy, started}
constexpr uint32_t UI_MSG_SKILL_RECHARGE = 0x1000005d;    // {agent, skill, copy, float total s, float left s}
constexpr uint32_t UI_MSG_SKILL_BAR_CHANGED = 0x1000005e; // {agent}
constexpr uint32_t UI_MSG_SKILLS_OWNED_CHANGED = 0x1000005f; // no data
constexpr uint32_t UI_MSG_SKILL_COPY_REMOVED = 0x10000060;   // {skill, copy}

// Buffs ------------------------------------------------------------------------------------------
//
// The lasting effects of skills: those an agent maintains (sources) and
// those on it (targets), each named by the server's buff id, unique per
// agent and list. A target buff comes from a source agent, or is timed.
// An agent keeps at most CHAR_BUFFS_MAX of each.
constexpr uint32_t CHAR_BUFFS_MAX = 256;
struct CharCliBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    AgentId subject;
};
struct CharCliBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buffId;
    AgentId sourceAgent; // 0 for a timed buff
    float duration;      // seconds; 0 without a timer
    uint32_t startTime;  // TimeGetMs when the timer started
};
// The agent's buffs one by one from *cursor (0 starts); null at the end.
const CharCliBuffSource* CharCliBuffEnumSources(AgentId agent, uint32_t* cursor);
const CharCliBuffTarget* CharCliBuffEnumTargets(AgentId agent, uint32_t* cursor);

// The data of an added buff: the agent and its record, valid for the
// broadcast (a CharCliBuffSource or a CharCliBuffTarget).
struct CharCliBuffAdded {
    AgentId agent;
    const void* record;
};
constexpr uint32_t UI_MSG_BUFF_TARGET_ADDED = 0x10000055;    // CharCliBuffAdded
constexpr uint32_t UI_MSG_BUFF_TARGET_EXTENDED = 0x10000056; // {buff id, value, float duration}
constexpr uint32_t UI_MSG_BUFF_TARGET_REMOVED = 0x10000057;  // the buff id as the data word
constexpr uint32_t UI_MSG_BUFF_SOURCE_ADDED = 0x10000062;    // CharCliBuffAdded
constexpr uint32_t UI_MSG_BUFF_SOURCE_REMOVED = 0x10000063;  // {agent, buff id}

// Heroes and pets --------------------------------------------------------------------------------
//
// The account's hero pool, heroes 1 to HEROES; a hero in play is activated
// with its agent (CharCliHero above). Pets belong to owner agents; at most
// CHAR_PETS_MAX are kept.
constexpr uint32_t CHAR_PETS_MAX = 1024;
constexpr uint32_t CHAR_HERO_NAME_CHARS = 20;
constexpr uint32_t CHAR_HERO_LOOK_WORDS = 5;
struct CharCliHeroData {
    uint32_t hero;
    AgentId agent; // of the activated hero, else 0
    uint32_t level;
    uint32_t b;
    uint32_t c;
    uint32_t d;
    uint32_t e;
    uint32_t f;
    uint32_t flags;                            // CHAR_HERO_FLAG_DISABLED
    uint32_t lookFlag;                         // the hero takes the player's look and name
    uint32_t appearance[CHAR_HERO_LOOK_WORDS]; // item file id | material << 16
    uint32_t colors[CHAR_HERO_LOOK_WORDS];
    char16_t name[CHAR_HERO_NAME_CHARS];
};
constexpr uint32_t CHAR_HERO_FLAG_DISABLED = 1;
struct CharCliPet {
    AgentId pet;
    AgentId owner;
    const char16_t* name; // the table's own; valid until the pet changes
    uint32_t valueA;
    uint32_t valueB;
    uint32_t aiMode;
    AgentId target;
};
const CharCliHero* CharCliHeroEnumActive(uint32_t* cursor);
const CharCliHeroData* CharCliHeroEnumPool(uint32_t* cursor);
const CharCliHeroData* CharCliHeroPoolFind(uint32_t hero);
bool CharCliHeroIsDisabled(uint32_t hero);
// The next pet's agent from *cursor, 0 at the end; a copy of its record.
AgentId CharCliPetEnum(uint32_t* cursor);
bool CharCliPetFind(AgentId pet, CharCliPet* out);

constexpr uint32_t UI_MSG_HERO_ACTIVATED = 0x10000038;       // const CharCliHero*
constexpr uint32_t UI_MSG_HERO_ADDED = 0x10000039;           // const CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_AI_MODE_CHANGED = 0x1000003a; // const CharCliHero*
constexpr uint32_t UI_MSG_HERO_DEACTIVATED = 0x1000003b;     // const CharCliHero* (a copy)
constexpr uint32_t UI_MSG_HERO_DISABLED = 0x1000003c;        // const CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_ENABLED = 0x1000003d;         // const CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_VALUE_CHANGED = 0x1000003e;   // const CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_TARGET_CHANGED = 0x1000003f;  // const CharCliHero*
constexpr uint32_t UI_MSG_HERO_MOVE_POINT = 0x1000009e;      // {agent, float x, float y, plane, word}
constexpr uint32_t UI_MSG_PET_ADDED = 0x10000049;            // {pet, AI mode}
constexpr uint32_t UI_MSG_PET_REMOVED = 0x1000004a;          // the pet as the data word
constexpr uint32_t UI_MSG_PET_AI_MODE_CHANGED = 0x1000004b;  // {pet, mode}
constexpr uint32_t UI_MSG_PET_TARGET_CHANGED = 0x1000004c;   // {pet, target}
constexpr uint32_t UI_MSG_PET_RENAMED = 0x100000ab;          // the pet as the data word

// The visible stats mask: which equipment pieces the player chose to show.
uint32_t CharCliStatGetVisibleMask();

// Scores -----------------------------------------------------------------------------------------
//
// The history of a game's scores for the chart: up to 32 scores over time
// slices, three values an entry. The server collects the values first; at
// most CHAR_SCORE_VALUES_MAX are held, which also bounds the slices.
constexpr uint32_t CHAR_SCORE_VALUES_MAX = 3 * 4096;
constexpr uint32_t CHAR_SCORE_SLICES_MAX = CHAR_SCORE_VALUES_MAX / 3;
constexpr uint32_t CHAR_SCORE_COLUMNS = 3;
// The entry count of the next score from *cursor that has entries, 0 when
// none is left; the cursor moves past it, so the score is *cursor - 1.
uint32_t CharCliScoreGetCount(uint32_t* cursor);
// Appends the column's value of every slice of the score.
void CharCliScoreGetHistory(uint32_t score, uint32_t column, TArray<uint32_t>* out);

// Agent events and values ------------------------------------------------------------------------
//
// Every agent the events and values name has three pools (charpool.h) and a
// state flags word (CHAR_STATUS_DEAD, CHAR_STATUS_HELD). Pool 0 and 1 share
// their maximum (event 41), pool 2 has its own (event 42). An agent never
// named answers false and 0.
struct CharPool;
bool CharCliAgentGetPool(AgentId agent, uint32_t index, CharPool* out);
uint32_t CharCliAgentGetStateFlags(AgentId agent);
// The agent of the last event 64 (the character creation's), 0 before.
AgentId CharCliGetCharCreateValue();
constexpr uint32_t UI_MSG_AGENT_EVENT = 0x10000025; // {agent, value}: event 48
// A bundle comes into or leaves an agent's hands (prop 0).
constexpr uint32_t UI_MSG_VISIBLE_ITEM_ADDED = 0x10000031;   // {agent, item}
constexpr uint32_t UI_MSG_VISIBLE_ITEM_REMOVED = 0x10000032; // {agent}

// Collected lists, text and value lists, mission entries, map state and
// markers ---------------------------------------------------------------------------------------
//
// The server fills two lists of values over several messages and delivers
// them in one broadcast; likewise an event list. Each list, the text list,
// the mission entries and the value list hold at most their maximum: more is
// refused. Markers are numbered below CHAR_MARKER_ID_LIMIT.
constexpr uint32_t CHAR_COLLECTED_VALUES_MAX = 4096;
constexpr uint32_t CHAR_EVENT_LIST_MAX = 1024;
constexpr uint32_t CHAR_TEXT_LIST_MAX = 1024;
constexpr uint32_t CHAR_MISSION_ENTRIES_MAX = 1024;
constexpr uint32_t CHAR_VALUE_LIST_MAX = 4096;
constexpr uint32_t CHAR_MARKER_ID_LIMIT = 4096;
constexpr uint32_t CHAR_LIST_TEXT_CHARS = 128;
constexpr uint32_t CHAR_MARKER_TEXT_CHARS = 8;

struct CharCliMissionEntry {
    uint32_t id;
    const char16_t* text; // the table's own; valid until the entry changes
    uint32_t value;
};
// The next mission entry's id from *cursor (0 starts), ascending; -1 at the end.
uint32_t CharCliMissionEntryEnum(uint32_t* cursor);
// The entry of the id, which must exist.
void CharCliMissionEntryGet(uint32_t id, CharCliMissionEntry* out);
struct CharCliTextPair {
    const char16_t* text;
    uint32_t value;
};
// The next text pair from *cursor; at the end out is zeroed and false.
bool CharCliEnumTextList(uint32_t* cursor, CharCliTextPair* out);
// The value of the first pair with the key; 0 when none.
uint32_t CharCliEffectFindValue(uint32_t key);

struct CharCliMarker {
    uint32_t marker;
    float x;
    float y;
    uint32_t plane;
    uint32_t word4;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    const char16_t* text; // the table's own
};
// Markers skip the free slots; false when done, or for an id not present
// (out zeroed).
bool CharCliMarkerEnum(uint32_t* cursor, CharCliMarker* out);
bool CharCliMarkerGet(uint32_t marker, CharCliMarker* out);

// The map state bits by map id: the state is bit 1 from A1 (B1), bit 0 from
// A2 (B2).
uint32_t CharCliMapGetStateA(uint32_t map);
uint32_t CharCliMapGetStateB(uint32_t map);
const CBitArray& CharCliGetMapBitsA1();
const CBitArray& CharCliGetMapBitsA2();
const CBitArray& CharCliGetMapBitsB1();
const CBitArray& CharCliGetMapBitsB2();
const CBitArray& CharCliGetMapBitsC();

// The deliveries of the collected lists: counts and values valid for the
// broadcast.
struct CharCliListDelivery {
    uint32_t a;
    uint32_t count;
    const uint32_t* values;
};
struct CharCliListsDelivery {
    uint32_t a;
    uint32_t count;
    const uint32_t* values0;
    const uint32_t* values1;
};
struct CharCliListsSwapped {
    uint32_t count1;
    const uint32_t* values1;
    uint32_t count0;
    const uint32_t* values0;
};
struct CharCliListsBoth {
    uint32_t a;
    uint32_t count0;
    const uint32_t* values0;
    uint32_t count1;
    const uint32_t* values1;
};
struct CharCliEventEntry {
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t d;
    uint32_t unused[4];
};
struct CharCliEventDelivery {
    const char16_t* text;
    uint32_t count;
    const CharCliEventEntry* entries;
    uint32_t a;
};
struct CharCliTextAdded {
    const char16_t* text;
    uint32_t value;
};
struct CharCliMissionEntryAdded {
    uint32_t id;
    const char16_t* text;
    uint32_t value;
};
struct CharCliKnotPoint {
    int32_t x;
    int32_t y;
};
struct CharCliMinimapDrawing {
    uint32_t a;
    uint32_t b;
    uint32_t count;
    const CharCliKnotPoint* knots;
};
constexpr uint32_t CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;
constexpr uint32_t UI_MSG_COLLECTED_LIST = 0x100000b6;      // CharCliListDelivery
constexpr uint32_t UI_MSG_COLLECTED_LISTS = 0x100000b7;     // CharCliListsDelivery
constexpr uint32_t UI_MSG_COLLECTED_SWAPPED = 0x10000052;   // CharCliListsSwapped
constexpr uint32_t UI_MSG_COLLECTED_BOTH = 0x100000b8;      // CharCliListsBoth
constexpr uint32_t UI_MSG_EVENT_LIST = 0x10000152;          // CharCliEventDelivery
constexpr uint32_t UI_MSG_TEXT_LIST_ADDED = 0x10000147;     // CharCliTextAdded
constexpr uint32_t UI_MSG_TEXT_LIST_CLEARED = 0x10000148;   // no data
constexpr uint32_t UI_MSG_MISSION_ENTRY_ADDED = 0x10000155; // CharCliMissionEntryAdded
constexpr uint32_t UI_MSG_MISSION_ENTRY_DONE = 0x10000156;  // {id}
constexpr uint32_t UI_MSG_MISSION_ENTRY_TEXT = 0x10000157;  // {id}
constexpr uint32_t UI_MSG_VALUE_LIST_SET = 0x10000046;      // {key, value}
constexpr uint32_t UI_MSG_PROMOTION_WARNING = 0x10000146;   // {0, 0, 1}
constexpr uint32_t UI_MSG_MAP_STATE_CHANGED = 0x100000c5;   // no data
constexpr uint32_t UI_MSG_MAP_STATE_C_SET = 0x100000c0;     // {id, value}
constexpr uint32_t UI_MSG_MAP_MARKER_CHANGED = 0x1000008f;  // the marker as the data word
constexpr uint32_t UI_MSG_MINIMAP_DRAWING = 0x1000009c;     // CharCliMinimapDrawing
constexpr uint32_t UI_MSG_MINIMAP_POINT = 0x1000009d;       // {x, y, b}

// NPC dialogs and transactions. Every dialog broadcast starts with
// CharCliDialogHead; the new-dialog flag is set by the server's dialog start
// (195) and goes with the first broadcast after it.
struct CharCliDialogHead {
    uint32_t kind;
    AgentId agent;
    uint32_t value;
    uint32_t newDialog;
};
struct CharCliDialogValue {
    CharCliDialogHead head;
};
struct CharCliDialogText {
    CharCliDialogHead head;
    float scale;
    uint32_t count;
    const uint32_t* values;
    const char16_t* text;
    uint32_t first;
};
struct CharCliDialogValues {
    CharCliDialogHead head;
    uint32_t count;
    const uint32_t* values;
};
struct CharCliDialogPair {
    CharCliDialogHead head;
    uint32_t a;
    uint32_t b;
};
struct CharCliDialogOne {
    CharCliDialogHead head;
    uint32_t a;
};
struct CharCliDialogScale {
    CharCliDialogHead head;
    float f;
    uint32_t count;
    const uint32_t* values;
};
struct CharCliDialogFlagPair {
    uint32_t value;
    uint32_t flag;
};
struct CharCliDialogPairs {
    CharCliDialogHead head;
    uint32_t count;
    const CharCliDialogFlagPair* pairs;
};
struct CharCliDialogTriple {
    CharCliDialogHead head;
    uint32_t a;
    uint32_t b;
    uint32_t c;
};
// The dialog's agent (0 before any) and whether the next broadcast opens it.
AgentId CharCliDialogGetAgent();
constexpr uint32_t UI_MSG_NPC_DIALOG = 0x100000b3;         // CharCliDialog...
constexpr uint32_t UI_MSG_TRANSACTION_DONE = 0x100000b4;   // {type, value}
constexpr uint32_t UI_MSG_TRANSACTION_FAILED = 0x100000b9; // {type}
constexpr uint32_t UI_MSG_TRANSACTION_VALUES = 0x100000ba; // {15, a, b}

// Notices the server relays: nothing is kept.
struct CharCliNoticeEntry {
    uint32_t four; // 4
    uint32_t a;
    uint32_t b;
    uint32_t c;
};
struct CharCliNotice {
    uint32_t zero;
    uint32_t count; // 0 or 1
    const CharCliNoticeEntry* entry;
};
struct CharCliNoticeFlags {
    uint32_t zero;
    uint32_t count;
    const CharCliNoticeEntry* entry;
    uint32_t flags2;
    uint32_t flags1;
};
struct CharCliHeroOffer {
    uint32_t a;
    uint32_t count;
    const CharCliHeroData* records;
};
// The hint popup's record, as the interface's hint queue takes it.
constexpr uint32_t CHAR_HINT_ID_BIT_CLIENT = 0x10000000;
struct CharCliHint {
    uint32_t id;
    const char16_t* text;
    uint32_t value;
    uint32_t durationMs;
    uint32_t value2;
};
struct CharCliTextNotice {
    uint32_t a;
    const char16_t* text;
    uint32_t b;
    uint32_t c;
};
struct CharCliTwoTexts {
    uint32_t a;
    const char16_t* text1;
    const char16_t* text2;
    uint32_t zero;
    uint32_t b;
};
struct CharCliAgentText {
    uint32_t a;
    const char16_t* text;
    uint32_t zero1;
    uint32_t zero2;
};
struct CharCliTextsNotice {
    uint32_t a;
    const char16_t* text1;
    uint32_t b;
    const char16_t* text2;
    uint32_t c;
};
constexpr uint32_t UI_MSG_NOTICE_SCALED = 0x10000034;     // {b, float a / 5}
constexpr uint32_t UI_MSG_NOTICE_ENTRY = 0x10000151;      // CharCliNotice
constexpr uint32_t UI_MSG_HERO_OFFER = 0x100000b5;        // CharCliHeroOffer
constexpr uint32_t UI_MSG_SERVER_HINT = 0x100000df;       // CharCliHint
constexpr uint32_t UI_MSG_NOTICE_VALUE = 0x100000e0;      // {v}
constexpr uint32_t UI_MSG_NOTICE_TEXT = 0x100000a1;       // CharCliTextNotice
constexpr uint32_t UI_MSG_NOTICE_SKILL = 0x100000a3;      // {skill, a, tested}
constexpr uint32_t UI_MSG_NOTICE_KIND_0 = 0x10000040;     // {a, c & 1, c & 2}
constexpr uint32_t UI_MSG_NOTICE_KIND_1 = 0x10000041;     // {a}
constexpr uint32_t UI_MSG_NOTICE_KIND_2 = 0x10000042;     // {a, c}
constexpr uint32_t UI_MSG_NOTICE_KIND_3 = 0x10000043;     // no data; 4 and 5 follow
constexpr uint32_t UI_MSG_NOTICE_FLAGS = 0x10000153;      // CharCliNoticeFlags
constexpr uint32_t UI_MSG_NOTICE_TWO_TEXTS = 0x1000000c;  // CharCliTwoTexts
constexpr uint32_t UI_MSG_NOTICE_AGENT_TEXT = 0x10000017; // CharCliAgentText
constexpr uint32_t UI_MSG_NOTICE_TEXTS = 0x10000158;      // CharCliTextsNotice
constexpr uint32_t UI_MSG_NOTICE_PLAIN = 0x10000053;      // no data
constexpr uint32_t UI_MSG_NOTICE_PAIR = 0x100000bb;       // {a, b}

constexpr uint32_t UI_MSG_SCORES_REPLACED = 0x10000159;   // no data
constexpr uint32_t UI_MSG_SCORE_SLICE_ADDED = 0x1000015a; // {slice count}

// The explored map ---------------------------------------------------------------------------------
//
// Which cells of the current map the player explored: a field of width x
// height cells, cell (x, y) bit x + y * width of the words (bit i in word
// i / 32 from the lowest bit), a set bit explored. The width is a multiple
// of 32, so every row starts a word. The server sends the field run-length
// coded over several messages, then the positions around which the client
// marks cells itself. The field stays through a map change until the next
// one is complete. A field holds at most CHAR_EXPLORED_CELLS_MAX cells, and
// its coded form at most CHAR_EXPLORED_CODED_MAX bytes: a cell per byte and
// each band's length word, the most a coder writes.
constexpr uint32_t CHAR_EXPLORED_CELLS_MAX = 4096 * 4096;
constexpr uint32_t CHAR_EXPLORED_CODED_MAX = CHAR_EXPLORED_CELLS_MAX + CHAR_EXPLORED_CELLS_MAX / 256;
// The field's words ((width * height) / 32, none before the first field)
// and its dimensions in cells.
const TArray<uint32_t>& CharCliGetExploredBits();
Coord2u CharCliGetExploredDims();

constexpr uint32_t UI_MSG_MAP_EXPLORED = 0x1000008e; // no data

// Statistics and factions ----------------------------------------------------------------------------
//
// The character's CHAR_STATS statistics as the interface was told them
// (experience, faction points and the like): the server's gains show on the
// character first, and the interface hears of them once the agent view has
// played what it had queued. The maxima of the CHAR_FACTIONS factions
// (constchar.h), the first three per map.
constexpr uint32_t CHAR_STATS = 15;
constexpr uint32_t CHAR_STATS_VIS = 8;
uint32_t CharCliStatGet(uint32_t stat);
// The commit of the gains: the interface hears of every statistic whose
// reported value it was not told, one broadcast each in ascending order, and
// the chat of statistic 9's new value. The callback is what a gain hands the
// agent view; it commits only while the commit it was handed still waits.
void CharCliStatCommit();
void CharCliStatCommitCallback();
// The low CHAR_STATS_VIS bits of the visible stats mask, one by one.
bool CharCliStatIsVisible(uint32_t bit);
uint32_t CharCliFactionGetValueA();
uint32_t CharCliFactionGetValueB();
uint32_t CharCliFactionGetValueC();
uint32_t CharCliFactionGetValueD();

constexpr uint32_t UI_MSG_CHAR_STAT_CHANGED = 0x10000066;       // {u32 stat}
constexpr uint32_t UI_MSG_FACTION0_MAX_CHANGED = 0x10000067;    // no data
constexpr uint32_t UI_MSG_FACTION1_MAX_CHANGED = 0x10000068;    // no data
constexpr uint32_t UI_MSG_FACTION2_MAX_CHANGED = 0x10000069;    // no data
constexpr uint32_t UI_MSG_FACTION3_MAX_CHANGED = 0x1000006a;    // no data
constexpr uint32_t UI_MSG_STAT_VISIBILITY_CHANGED = 0x1000006b; // {u32 mask changed, u32 new mask}

// Titles and tiers -----------------------------------------------------------------------------------
//
// Titles and title tiers are numbered by the server below their limits; a
// title the server has not described has zero words and no names. Word 1 of
// a title is its value. The tiers outlive the map, the titles do not.
constexpr uint32_t CHAR_TITLE_WORDS = 8;
constexpr uint32_t CHAR_TITLE_VALUE_WORD = 1;
constexpr uint32_t CHAR_TITLE_LIMIT = 256;
constexpr uint32_t CHAR_TITLE_TIER_LIMIT = 4096;
struct CharCliTitle {
    uint32_t words[CHAR_TITLE_WORDS];
    char16_t* name; // owned; null before the server named the title
    char16_t* name2;
};
struct CharCliTitleTier {
    uint32_t flags; // bit 0: the rank counts tenths
    uint32_t rank;
    char16_t* name; // owned; null before the server named the tier
};
// From *cursor, the next title whose value is not 0, the cursor past it; -1
// when none is left.
int32_t CharCliTitleEnum(uint32_t* cursor);
// The title's value; 0 beyond the titles.
uint32_t CharCliTitleGetValue(uint32_t title);
// The title and the tier, which must exist.
const CharCliTitle* CharCliTitleGet(uint32_t title);
const CharCliTitleTier* CharCliTitleTierGet(uint32_t tier);

constexpr uint32_t UI_MSG_TITLE_CHANGED = 0x10000065; // {u32 title}

// Map values -------------------------------------------------------------------------------------------
//
// Map bits D (kept across maps), and the map effect's value and state.
const CBitArray& CharCliGetMapBitsD();
uint32_t CharCliGetMapEffectValue();
uint32_t CharCliGetMapEffectState();

// A bit of map bits D was set: the note, and its rewards.
struct CharCliMapFlagReward {
    uint32_t kind;
    uint32_t a;
    uint32_t reserved;
    uint32_t b;
};
struct CharCliMapFlagSet {
    uint32_t note;
    uint32_t count;
    const CharCliMapFlagReward* rewards; // valid for the broadcast
};
constexpr uint32_t UI_MSG_CHAR_MAP_FLAG_SET = 0x10000154;  // CharCliMapFlagSet
constexpr uint32_t UI_MSG_MAP_EFFECT_CHANGED = 0x1000006c; // {u32 value, u32 state}
constexpr uint32_t UI_MSG_SEALED_DECK_DEALT = 0x10000061;  // {u32 seed}

// The server asks the player to report a player: the vote dialog opens.
struct CharCliReportPlayer {
    uint32_t leechAllowed;
    const char16_t* name; // valid for the broadcast
};
constexpr uint32_t UI_MSG_REPORT_PLAYER = 0x1000006d; // CharCliReportPlayer

// Target rules ---------------------------------------------------------------------------------------
//
// Whether the agent suits a skill's target type (0 to 19 but 17, the types
// of the skill table), seen from the controlled character, which must
// exist. An agent the agent system does not know, or that is no character,
// suits none. Types 8 and 10 suit no agent; 11 only a dead one.
bool CharCliTargetTest(uint32_t targetType, AgentId targetAgent);
// Relations 1, 2, 4, 5 and 6 are friendly, 3 hostile.
bool CharCliRelationIsFriendly(uint32_t relation);

// Character queries ----------------------------------------------------------------------------------
//
// Which of the two faction statistics (1 and 3) leads: 1 when statistic 3
// does, 0 when statistic 1 does, CHAR_FACTIONS_UNDECIDED when they are equal.
constexpr uint32_t CHAR_FACTIONS_UNDECIDED = 4;
uint32_t CharCliStatCompareFactions();
// A rank as a coded text: in tenths when the flags' bit 0 is set (37 reads
// 3.7), else whole.
const char16_t* CharCliFormatTitleRank(uint32_t flags, uint32_t rank);
// The names of a title, which must exist; null before the server named it,
// and for a name that is no valid coded text.
const char16_t* CharCliTitleGetName(uint32_t title);
const char16_t* CharCliTitleGetName2(uint32_t title);
// The tier's name, with its rank after it when asked, worded for the sex
// (appearance slot 6); null before the server named the tier.
const char16_t* CharCliTitleTierGetName(uint32_t tier, uint32_t sex, bool withRank);
// The controlled character: where the last agent event 4 or 50 from a live
// agent placed its source ({0, 0} before one, and without the character);
// whether that event is less than CHAR_MOVED_RECENTLY_MS old; and whether
// its movement is locked (agent event 8).
constexpr uint32_t CHAR_MOVED_RECENTLY_MS = 2500;
AgentPosition* CharCliControlledGetPosition(AgentPosition* out);
bool CharCliControlledMovedRecently();
bool CharCliControlledGetMoveFlag();
// The class data of a monster in the agent team list, which it must be in.
const CharClassData* CharCliAgentGetMonsterClass(AgentId agent);
// The next skill after *index of the players' lists of the chapter and
// profession: true with its id in *index and *skill; false past the last.
bool CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t* index, uint32_t* skill);

// The shared character data (chardata.h) for the screens: the experience
// requirements around an experience, a skill's price by index, and the
// appearance word's slots.
void CharCliExperienceGetBounds(uint32_t experience, uint64_t* low, uint64_t* high);
uint32_t CharCliGetSkillPrice(uint32_t index);
uint32_t CharCliAppearanceEncode(uint32_t slot, uint32_t value);
uint32_t CharCliAppearanceDecode(uint32_t slot, uint32_t word);
