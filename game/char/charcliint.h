// The character client's record and what only the module uses.
#pragma once

#include "game/char/charcli.h"

#include "base/rtl/core/array.h"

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

// The members in the order of their reset. Owned texts are null or blocks of
// the heap, terminated.
struct CharCliContext {
    CBitArray questDoneBits; // kept across maps
    uint32_t activeQuest;
    uint32_t clientFlags;
    uint32_t reportedValueA;
    char16_t* controlledName;
    uint32_t reportedValueB;
    TArray<CharCliMonsterClass> monsterClasses = TArray<CharCliMonsterClass>(5);
    TArray<CharCliPlayer> players = TArray<CharCliPlayer>(3);
};

CharCliContext* ICharCliGetContext();

// The record of the id, the array grown to hold it with empty records.
CharCliPlayer* ICharCliPlayerGrow(CharCliContext* context, PlayerId playerId);
CharCliMonsterClass* ICharCliMonsterClassGrow(CharCliContext* context, uint32_t index);
// Frees the records' texts and empties the arrays.
void ICharCliPlayersClear(CharCliContext* context);
void ICharCliMonsterClassesClear(CharCliContext* context);
