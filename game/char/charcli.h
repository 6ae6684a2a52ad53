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

// UI broadcasts whose payloads this module owns.
constexpr uint32_t UI_MSG_QUEST_REMOVED = 0x1000014d; // {u32 quest}
