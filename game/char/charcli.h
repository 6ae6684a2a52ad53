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

#include <cstdint>

using AgentId = uint32_t;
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

// The player queries. Each grows the players to the id + 1 with empty
// records, except the account-name ones, which answer null beyond them.
AgentId CharCliPlayerGetAgent(PlayerId playerId);
// The record's data words from the appearance word on.
const uint32_t* CharCliPlayerGetData(PlayerId playerId);
// The player's plain name as the server sent it.
const char16_t* CharCliPlayerGetAccountName(PlayerId playerId);
const char16_t* CharCliPlayerGetAccountName2(PlayerId playerId);
// The first player from 1 up whose plain name is text exactly; 0 for null
// text or fewer than two players.
PlayerId CharCliPlayerFindByAccountName(const char16_t text[]);

// UI broadcasts whose payloads this module owns.
constexpr uint32_t UI_MSG_QUEST_REMOVED = 0x1000014d; // {u32 quest}
