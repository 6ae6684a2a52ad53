// Observable games: the running games the player may watch, as the server
// last listed them. The server sends a list game by game (412) and then
// closes it (413), which replaces the current list whole; asking to watch a
// game (140) names one of the current list by its key, and entering it is an
// ordinary map change.
//
// A list being received is held to MISSION_OBSERVE_GAMES_MAX games: a server
// that sends more is refused.
#include "game/mission/missionclimanifestint.h"
#include "game/mission/missionclimsgint.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"

namespace {

// The server is asked for a list at most this often; in between the
// interface reads the list it has.
constexpr uint32_t OBSERVE_REQUEST_INTERVAL_MS = 15000;

MissionCliObserveTable* ITable() {
    return IMissionCliGetContext()->observe;
}

void IFreeEntries(TArray<MissionCliObserveEntry*>* entries) {
    for (MissionCliObserveEntry* const entry : *entries)
        delete entry;
    entries->Clear();
}

MissionCliObserveEntry* IFind(const MissionCliObserveTable& table, uint32_t gameKey) {
    return table.byKey.Find(HashDword(gameKey), [gameKey](const MissionCliObserveEntry& entry) {
        return entry.game.gameKey == gameKey;
    });
}

void IFillSide(const MissionMsgObserveSide& from, char16_t name[MISSION_OBSERVE_NAME_CHARS],
               MissionCliObserveSide* side) {
    side->sideValue = from.sideValue;
    side->sideFlag0 = from.sideFlags & 1;
    side->sideFlag1 = from.sideFlags >> 1 & 1;
    for (uint32_t i = 0; i < MISSION_OBSERVE_SIDE_VALUES; ++i)
        side->values[i] = from.values[i];
    side->value16 = from.value16;
    side->value8 = from.value8;
    StrCopy(name, from.name, MISSION_OBSERVE_NAME_CHARS);
    side->sideName = name;
}

} // namespace

MissionCliObserveTable* IMissionCliObserveCreate() {
    return new MissionCliObserveTable();
}

void IMissionCliObserveDestroy(MissionCliObserveTable* table) {
    if (!table)
        return;
    IMissionCliObserveReset(table);
    delete table;
}

void IMissionCliObserveReset(MissionCliObserveTable* table) {
    ASSERT(table);
    IFreeEntries(&table->current);
    IFreeEntries(&table->receiving);
    table->requestedAt = 0;
    table->requested = false;
}

bool IMissionCliOnObserveGameAdd(const void* message, void*) {
    const MissionMsgObserveGameAdd& record =
        MsgRecord<MissionMsgObserveGameAdd>(message, MISSION_MSG_OBSERVE_GAME_ADD);
    ASSERT(record.sideCount <= MISSION_OBSERVE_SIDES); // the decoder holds the count to its maximum
    MissionCliObserveTable* const table = ITable();
    if (table->receiving.Count() >= MISSION_OBSERVE_GAMES_MAX)
        MSG_HANDLER_REFUSE(message, "a list of observable games within its limit");
    MissionCliObserveEntry* const entry = new MissionCliObserveEntry();
    MissionCliObservableGame& game = entry->game;
    game.gameKey = record.gameKey;
    game.value1 = record.value1;
    game.value2 = record.value2;
    game.value3 = record.value3;
    game.value4 = record.value4;
    game.value5 = record.value5;
    game.sideCount = record.sideCount;
    for (uint32_t side = 0; side < record.sideCount; ++side)
        IFillSide(record.sides[side], entry->names[side], &game.sides[side]);
    table->receiving.Add(entry);
    return true;
}

bool IMissionCliOnObserveListDone(const void* message, void*) {
    MsgRecord<MissionMsgEmpty>(message, MISSION_MSG_OBSERVE_LIST_DONE);
    MissionCliObserveTable* const table = ITable();
    IFreeEntries(&table->current);
    for (MissionCliObserveEntry* const entry : table->receiving) {
        table->byKey.Insert(entry, HashDword(entry->game.gameKey));
        table->current.Add(entry);
    }
    table->receiving.Clear();
    FrameBroadcast(UI_MSG_OBSERVE_LIST_CHANGED, nullptr, nullptr);
    return true;
}

void MissionCliRequestObserveList() {
    MissionCliObserveTable* const table = ITable();
    const uint32_t now = TimeGetMs();
    if (table->requested && now - table->requestedAt < OBSERVE_REQUEST_INTERVAL_MS) {
        FrameBroadcast(UI_MSG_OBSERVE_LIST_CHANGED, nullptr, nullptr);
        return;
    }
    IMissionCliSendEmpty(MISSION_MSG_REQUEST_OBSERVE_LIST);
    table->requestedAt = now;
    table->requested = true;
}

uint32_t MissionCliGetObserveGameCount() {
    return ITable()->current.Count();
}

const MissionCliObservableGame* MissionCliGetObserveGame(uint32_t index) {
    const MissionCliObserveTable* const table = ITable();
    return index < table->current.Count() ? &table->current[index]->game : nullptr;
}

const MissionCliObservableGame* MissionCliFindObserveGame(uint32_t gameKey) {
    const MissionCliObserveEntry* const entry = IFind(*ITable(), gameKey);
    return entry ? &entry->game : nullptr;
}

void MissionCliObserveGame(uint32_t gameKey) {
    ASSERTMSG(IFind(*ITable(), gameKey), "context->observeTable.Find(gameKey)");
    IMissionCliSendObserveGame(gameKey);
}
