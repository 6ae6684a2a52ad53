// Players and monster classes: the records the server numbers, and the
// queries other modules resolve players with.
#include "game/char/charcliint.h"

#include "game/mission/missioncli.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <type_traits>

// Keeps players and monster classes in two arrays indexed by the server's number, so a lookup is
// an index and not a search. The grow functions bring a record into being at first use and zero
// the gap before it, so a record that exists may still hold nothing but zeros. Growth may move an
// array, so a record pointer should not be held across it. The clear functions release the texts
// and link lists that the records own. Among the queries some grow the array, while others answer
// null, 0 or false for an unknown player.
static_assert(std::is_trivially_copyable_v<CharCliPlayer>, "player records move as bytes");
static_assert(std::is_trivially_copyable_v<CharCliMonsterClass>, "monster class records move as bytes");
// CharCliPlayerGetData hands this struct out as bare 32-bit words, so its size has to stay in step
// with the word count.
static_assert(sizeof(CharClassData) == CHAR_CLASS_DATA_WORDS * 4);

namespace {

template <class T>
T* IGrow(TArray<T>* records, uint32_t index) {
    const uint32_t count = records->Count();
    if (index >= count) {
        records->SetCount(index + 1);
        // Only the new tail is zeroed: with 3 records and index 6 the count becomes 7 and records
        // 3 to 6 are cleared.
        records->Zero(count, index + 1 - count);
    }
    return &(*records)[index];
}

// A player id is a bare index; one carrying class base bits is a class id passed by mistake.
void IAssertPlayerId(PlayerId playerId) {
    ASSERT(!(playerId & CHAR_CLASS_BASE_MASK));
}

CharCliPlayer* IPlayerFind(PlayerId playerId) {
    IAssertPlayerId(playerId);
    CharCliContext* const context = ICharCliGetContext();
    return playerId < context->players.Count() ? &context->players[playerId] : nullptr;
}

} // namespace

CharCliPlayer* ICharCliPlayerGrow(CharCliContext* context, PlayerId playerId) {
    IAssertPlayerId(playerId);
    // Our callers' ids: the handlers refuse a server's id beyond the limit.
    ASSERT(playerId < CHAR_PLAYER_ID_LIMIT);
    return IGrow(&context->players, playerId);
}

CharCliMonsterClass* ICharCliMonsterClassGrow(CharCliContext* context, uint32_t index) {
    ASSERT(index < CHAR_MONSTER_CLASS_LIMIT);
    return IGrow(&context->monsterClasses, index);
}

void ICharCliPlayersClear(CharCliContext* context) {
    // The records are plain bytes without destructors, so what they own has to be released before
    // the array is cleared.
    for (CharCliPlayer& player : context->players) {
        MemFree(player.codedName);
        MemFree(player.name);
        delete player.links;
    }
    context->players.Clear();
}

void ICharCliMonsterClassesClear(CharCliContext* context) {
    for (CharCliMonsterClass& monster : context->monsterClasses)
        MemFree(monster.name);
    context->monsterClasses.Clear();
}

// The base bits of the id choose the array and the remaining bits are the index. Nothing grows
// here, so the record must already exist.
const CharClassData* CharCliCharacterGetClassRecord(CharClassId classId) {
    CharCliContext* const context = ICharCliGetContext();
    const uint32_t baseClass = classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
    switch (baseClass) {
    case CHAR_CLASS_MONSTER_BASE:
        return &context->monsterClasses[index].data;
    case CHAR_CLASS_PLAYER_BASE:
        return &context->players[index].data;
    default:
        ASSERT_SWITCH_DEFAULT(baseClass);
    }
}

// Asking for an unknown player creates its record, and the answer is then agent 0.
AgentId CharCliPlayerGetAgent(PlayerId playerId) {
    IAssertPlayerId(playerId);
    return ICharCliPlayerGrow(ICharCliGetContext(), playerId)->agent;
}

const uint32_t* CharCliPlayerGetData(PlayerId playerId) {
    IAssertPlayerId(playerId);
    return &ICharCliPlayerGrow(ICharCliGetContext(), playerId)->data.appearance;
}

const char16_t* CharCliPlayerGetCharName(PlayerId playerId) {
    IAssertPlayerId(playerId);
    const CharCliContext* const context = ICharCliGetContext();
    // The controlled character's own name overrides the record's. Id 0 is ruled out first, so it
    // cannot match a mission client that answers 0 as well.
    if (context->controlledName && playerId && playerId == MissionCliGetPlayerId())
        return context->controlledName;
    return playerId < context->players.Count() ? context->players[playerId].codedName : nullptr;
}

const char16_t* CharCliPlayerGetAccountName(PlayerId playerId) {
    const CharCliPlayer* const player = IPlayerFind(playerId);
    return player ? player->name : nullptr;
}

const char16_t* CharCliPlayerGetAccountName2(PlayerId playerId) {
    return CharCliPlayerGetAccountName(playerId);
}

PlayerId CharCliPlayerFindByAccountName(const char16_t text[]) {
    const CharCliContext* const context = ICharCliGetContext();
    if (!text || context->players.Count() < 2)
        return 0;
    // The search starts at 1 because 0 is the answer for no match; if two players share a name,
    // the lowest id wins.
    for (PlayerId id = 1; id < context->players.Count(); ++id) {
        const char16_t* const name = context->players[id].name;
        if (name && !StrCmp(name, text))
            return id;
    }
    return 0;
}

bool CharCliIsPvpCharacter() {
    const CharCliContext* const context = ICharCliGetContext();
    const PlayerId local = context->localPlayerId;
    if (!local || local >= context->players.Count())
        return false;
    return (context->players[local].data.charFlags & CHAR_PLAYER_FLAG_PVP) != 0;
}
