// The character client's record and what only the module uses.
#pragma once

#include "game/char/charcli.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"

#include <cstdint>

// A player: owned texts are null or heap blocks. Records move as bytes.
struct CharCliPlayer {
    AgentId agent;
    CharClassData data;
    char16_t* codedName;
    char16_t* name;
    PlayerId link;
};

// A monster class: its name and at most CHAR_MONSTER_COMPOSITES composite
// data ids.
constexpr uint32_t CHAR_MONSTER_COMPOSITES = 8;
struct CharCliMonsterClass {
    CharClassData data;
    char16_t* name;
    uint32_t compositeCount;
    uint32_t composite[CHAR_MONSTER_COMPOSITES];
};

// A character agent's own record, as the server reported it: zero until it
// did. Records move as bytes.
struct CharCliAgentRec {
    uint32_t composite;
    uint32_t equipModel[CHAR_EQUIP_PIECES];
    uint32_t equipColor[CHAR_EQUIP_PIECES];
    uint32_t level;
    uint32_t flagsOverride; // applies when its top byte is set
    char16_t* name;
};
constexpr uint32_t CHAR_FLAGS_OVERRIDE_MASK = 0xFF000000;

// An entry of the agent team list, sorted by agent.
struct CharCliAgentTeam {
    AgentId agent;
    uint32_t teamKey;
    CharClassId classId;
};

class CCharCliChar;

// The members in the order of their reset. Owned texts are null or blocks of
// the heap, terminated.
struct CharCliContext {
    TArray<CharCliAgentTeam> agentTeams = TArray<CharCliAgentTeam>(21);
    TList<CCharCliChar> chars; // kept across maps; the first object sets its link offset
    CBitArray questDoneBits;   // kept across maps
    uint32_t activeQuest;
    uint32_t clientFlags;
    TArray<CharCliHero> heroes = TArray<CharCliHero>(7); // activated, sorted by agent
    PlayerId localPlayerId;
    CCharCliChar* playerControlledChar;
    uint32_t reportedValueA;
    char16_t* controlledName;
    uint32_t reportedValueB;
    uint32_t playerTeamToken;
    TArray<CharCliAgentRec> agentRecs = TArray<CharCliAgentRec>(4);
    TArray<CharCliMonsterClass> monsterClasses = TArray<CharCliMonsterClass>(5);
    TArray<CharCliPlayer> players = TArray<CharCliPlayer>(3);
};

CharCliContext* ICharCliGetContext();

// The record of the id, the array grown to hold it with empty records.
CharCliPlayer* ICharCliPlayerGrow(CharCliContext* context, PlayerId playerId);
CharCliMonsterClass* ICharCliMonsterClassGrow(CharCliContext* context, uint32_t index);
// The agent's own record, the array grown to hold it with zero records.
CharCliAgentRec* ICharCliAgentRecGrow(CharCliContext* context, AgentId agent);
// Frees the records' texts and empties the arrays.
void ICharCliPlayersClear(CharCliContext* context);
void ICharCliMonsterClassesClear(CharCliContext* context);
void ICharCliAgentRecsClear(CharCliContext* context);
// The entry of the agent in the agent team list, or null.
const CharCliAgentTeam* ICharCliAgentTeamFind(const CharCliContext* context, AgentId agent);
