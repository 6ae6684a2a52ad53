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

#include "engine/agent/agent.h"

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

// Quests: the done bits (messages 73, 74) and the quest shown as current.
// Quest ids stay below CHAR_QUEST_ID_LIMIT: the done bits grow to the
// largest id the server names, and a larger one is refused.
constexpr uint32_t CHAR_QUEST_ID_LIMIT = 65536;
bool CharCliIsQuestDone(uint32_t quest);
uint32_t CharCliGetQuestDoneWordCount();
uint32_t CharCliQuestGetActive();

// Single values the server reports.
uint32_t CharCliGetReportedValueA(); // message 123
uint32_t CharCliGetReportedValueB(); // message 124
// The controlled character's name (message 174), or null before it came.
const char16_t* CharCliGetControlledName();

// Requests about heroes that need no hero state: each needs a game connection.
void CharCliHeroSetTarget(AgentId hero, AgentId target);
void CharCliHeroClearTarget(AgentId hero);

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

// UI broadcasts whose payloads this module owns.
constexpr uint32_t UI_MSG_QUEST_REMOVED = 0x1000014d; // {u32 quest}
