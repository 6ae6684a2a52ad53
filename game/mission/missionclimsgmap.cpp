// The server messages that move the player: the map description and the map
// entry, the reload of the map, a move to another game server, the error
// redirect, and the marks that shape the ready message and the reconnect
// record.
//
// Server values. A map id must name a map (below MISSIONS), a player id must
// be a bare index without class bits, a map file id must be one the archive
// can name, and an error redirect must lead to a game type: a message that
// breaks one of these is refused before it changes anything (one log line,
// and the connection closes).
//
// Map files. A map that does not open may merely be missing from the archive:
// only a file the loader found damaged is deleted, so that the file servers
// fetch it again, and never one of the client's own files below the first
// game-data file id, whatever the server named.
#include "game/mission/missionclimanifestint.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missionclimsgint.h"

#include "game/const/constmission.h"

#include "engine/frame/frtree.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"

#include "base/rtl/core/clock.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"

namespace {

// The bits of a character class id; a player id carries none of them.
constexpr uint32_t PLAYER_ID_CLASS_BITS = 0xF0000000;

// Region types whose maps are outposts for the game type table.
bool IIsOutpostRegion(uint32_t regionType) {
    return regionType == 2 || regionType == 14 || regionType == 18;
}

bool IIsMapFileId(uint32_t fileId) {
    return fileId && fileId <= FILE_ID_PATH_MAX;
}

// Server time minus the local time, both in 100-ns units since 1601.
int64_t IServerTimeOffset(const uint8_t serverTime[MISSION_SERVER_TIME_BYTES]) {
    return (int64_t)(ByteLoadLe64(serverTime) - TimeGetFileTime());
}

// The fields 408 and 419 share, checked before either changes anything.
struct MapDescription {
    uint32_t playerId;
    uint32_t mapId;
    uint32_t map;
    uint32_t district;
    uint32_t region;
    uint32_t observer;
};

const char* ICheckDescription(const MapDescription& description) {
    if (description.playerId & PLAYER_ID_CLASS_BITS)
        return "a player id without class bits";
    if (description.mapId >= MISSIONS)
        return "mapId < MISSIONS";
    return nullptr;
}

void IApplyDescription(const MapDescription& description) {
    MissionCliContext* const context = IMissionCliGetContext();
    context->playerId = description.playerId;
    context->mapId = description.mapId;
    context->map = description.map;
    context->district = (int32_t)description.district;
    context->region = (int32_t)description.region;
    if (description.observer)
        context->playerFlags |= PLAYER_FLAG_OBSERVER;
    else
        context->lastPlayedMapId = description.mapId;
}

// Asks the game frame to load the map and tells the server how it went:
// 142 after a reload (notify 1) that opened the map, 138 when none opened.
void IMapLoad(const MissionMsgMapPlace& place, uint32_t notify) {
    ASSERT(IIsMapFileId(place.mapFileId));
    const MissionCliContext* const context = IMissionCliGetContext();
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, place.mapFileId);
    void* map = nullptr;
    uint32_t damaged = 0;
    MissionUiMapLoad load = {};
    load.path = path;
    load.mapId = context->mapId;
    load.map = context->map;
    load.x = place.x;
    load.y = place.y;
    load.facing = 2.0f * 3.1415927f * (float)place.facing / 255.0f;
    load.value = place.value;
    load.mapSlot = &map;
    load.damaged = &damaged;
    FrameBroadcast(UI_MSG_MAP_LOAD, &load, nullptr);
    if (map) {
        if (notify)
            IMissionCliSendMapLoaded();
        return;
    }
    if (damaged)
        IMissionCliDeleteDamagedMap(place.mapFileId);
    IMissionCliSendEmpty(MISSION_MSG_MAP_MISSING);
}

} // namespace

void IMissionCliDeleteDamagedMap(uint32_t mapFileId) {
    FileId lowest = 0;
    FileId highest = 0;
    if (!FileGetLinkedIdRange(nullptr, mapFileId, &lowest, &highest))
        return;
    if (lowest < MISSION_FIRST_DATA_FILE_ID) {
        LogPrint(2, u"Map file %u shares its data with file %u: kept", mapFileId, lowest);
        return;
    }
    LogPrint(2, u"Map file %u is damaged: files %u to %u deleted", mapFileId, lowest, highest);
    FileDeleteId(nullptr, lowest);
    if (highest != lowest)
        FileDeleteId(nullptr, highest);
}

bool IMissionCliOnContext(const void* message, void*) {
    MsgRecord<MissionMsgEmpty>(message, MISSION_MSG_CONTEXT);
    IMissionCliGetContext()->transferFlags |= MISSION_TRANSFER_CONTEXT | MISSION_TRANSFER_MAP_DESCRIBED;
    MissionCliReadyCheck();
    return true;
}

bool IMissionCliOnReconnectPoint(const void* message, void*) {
    MsgRecord<MissionMsgEmpty>(message, MISSION_MSG_RECONNECT_POINT);
    MissionCliStartReconnectTimer();
    // In an outpost the player's own map files come next; an observer's
    // client fetches nothing for itself.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST && !MissionCliIsObserver())
        IMissionCliManifestNextStep();
    return true;
}

bool IMissionCliOnErrorRedirect(const void* message, void*) {
    const uint32_t mapId = MsgRecord<MissionMsgValue>(message, MISSION_MSG_ERROR_REDIRECT).value;
    if (mapId >= MISSIONS)
        MSG_HANDLER_REFUSE(message, "mapId < MISSIONS");
    const bool outpost = IIsOutpostRegion(ConstMissionGetClientData(mapId)->regionType);
    const uint32_t gameType = MissionCliGetGameType(mapId, outpost);
    if (gameType == GAME_TYPES)
        MSG_HANDLER_REFUSE(message, "gameType != GAME_TYPES");
    MissionCliRedirect(gameType, mapId, GC_REGION_CURRENT, 0, -1);
    return true;
}

bool IMissionCliOnMapReload(const void* message, void*) {
    const MissionMsgMapReload& record = MsgRecord<MissionMsgMapReload>(message, MISSION_MSG_MAP_RELOAD);
    if (!IIsMapFileId(record.place.mapFileId))
        MSG_HANDLER_REFUSE(message, "a map file id the archive can name");
    IMissionCliGetContext()->serverTimeOffset = IServerTimeOffset(record.serverTime);
    IMapLoad(record.place, 1);
    return true;
}

bool IMissionCliOnMapDescription(const void* message, void*) {
    const MissionMsgMapDescription& record =
        MsgRecord<MissionMsgMapDescription>(message, MISSION_MSG_MAP_DESCRIPTION);
    const MapDescription description = {record.playerId, record.mapId,  record.map,
                                        record.district, record.region, record.observer};
    if (const char* const reason = ICheckDescription(description))
        MSG_HANDLER_REFUSE(message, reason);
    IApplyDescription(description);
    IMissionCliGetContext()->transferFlags |= MISSION_TRANSFER_MAP_DESCRIBED;
    MissionCliReadyCheck();
    return true;
}

bool IMissionCliOnMapEnter(const void* message, void*) {
    const MissionMsgMapEnter& record = MsgRecord<MissionMsgMapEnter>(message, MISSION_MSG_MAP_ENTER);
    const MapDescription description = {record.playerId, record.mapId,  record.map,
                                        record.district, record.region, record.observer};
    if (const char* const reason = ICheckDescription(description))
        MSG_HANDLER_REFUSE(message, reason);
    if (!IIsMapFileId(record.place.mapFileId))
        MSG_HANDLER_REFUSE(message, "a map file id the archive can name");
    IApplyDescription(description);
    IMissionCliGetContext()->serverTimeOffset = IServerTimeOffset(record.serverTime);
    MissionCliSetCharacterName(record.characterName);
    IMapLoad(record.place, 0);
    return true;
}

bool IMissionCliOnMove(const void* message, void*) {
    const MissionMsgMove& record = MsgRecord<MissionMsgMove>(message, MISSION_MSG_MOVE);
    if (record.mapId >= MISSIONS)
        MSG_HANDLER_REFUSE(message, "mapId < MISSIONS");
    GcSetRegion((int8_t)record.region);
    MissionCliGame game = {};
    game.gameId = record.gameId;
    game.mapId = record.mapId;
    game.reconnectable = record.reconnectable;
    game.serverAddress = record.serverAddress;
    game.gameToken = record.gameToken;
    // A move while an attempt runs waits for its end, so that one connection
    // never overtakes another.
    if (IMissionCliGetContext()->transferFlags & MISSION_TRANSFER_CONNECTING)
        MissionCliSetPendingGame(game);
    else
        MissionCliConnectStep(game, 0, 1);
    return true;
}
