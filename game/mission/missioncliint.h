// The mission client's record and what only the module uses.
#pragma once

#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include <cstdint>

struct EventHdr;
struct MissionCliClocks;
struct MissionCliFeats;
struct MissionCliManifest;
struct MissionCliObserveTable;
struct MissionCliTournaments;
struct MissionCliTeams;

// transferFlags
enum : uint32_t {
    MISSION_TRANSFER_CONTEXT = 0x1, // message 392: ready is 135, no reconnect record
    MISSION_TRANSFER_CONNECT_CANCELLED = 0x2,
    MISSION_TRANSFER_REQUEST_CANCELLED = 0x4,
    MISSION_TRANSFER_RECONNECT_TIMER = 0x8,
    MISSION_TRANSFER_PENDING_GAME = 0x10,
    MISSION_TRANSFER_CONNECTING = 0x20,
    MISSION_TRANSFER_ATTEMPT_ENDED = 0x40,
    MISSION_TRANSFER_MAP_DESCRIBED = 0x80,
    MISSION_TRANSFER_REQUESTING = 0x200,
};

// playerFlags
enum : uint32_t {
    PLAYER_FLAG_SERVER0 = 0x1,
    PLAYER_FLAG_CONNECTED = 0x2,
    PLAYER_FLAG_CINEMATIC = 0x4,
    PLAYER_FLAG_GAME_MASTER = 0x8,
    PLAYER_FLAG_OBSERVER = 0x10,
};

constexpr uint32_t MISSION_CHAPTER_MASK_UNKNOWN = 0xFFFFFFFF;

struct MissionCliContext {
    uint32_t chapterMask3;
    uint32_t chapterMask4;
    uint32_t chapterMask1;
    uint32_t chapterMask2;
    uint8_t characterGuid[MISSION_GUID_BYTES];
    char16_t characterName[MISSION_CHARACTER_NAME_CHARS];
    uint32_t missionValue;
    uint32_t transferFlags;
    MissionCliGame current;
    MissionCliGame pending; // its guildInviteId stays unused
    MissionCliMapRequest lastRequest;
    int32_t district;
    int32_t region;
    uint32_t mapId;
    uint32_t lastPlayedMapId;
    uint32_t map;
    uint32_t playerFlags;
    PlayerId playerId;
    int64_t serverTimeOffset;
    uint32_t gameValue;
    char16_t accountName[MISSION_ACCOUNT_NAME_CHARS];
    // The net-event handler is registered with this context's event context.
    bool eventsRegistered;
    // The map manifests and the observable games, made with the record.
    MissionCliManifest* manifest;
    MissionCliObserveTable* observe;
    MissionCliTournaments* tournaments;
    MissionCliTeams* teams;
    MissionCliClocks* clocks; // the mission clock, progress bars and score entries
    // Feat lists, named values and the collected text.
    MissionCliFeats* feats;
};

MissionCliContext* IMissionCliGetContext();

// The four chapter masks (1 to 4) of an account's access and feature masks.
void IMissionCliComputeChapterMasks(uint64_t access, uint64_t features, uint32_t masks[4]);

// Writes the reconnect record of the current game, or deletes it when the
// game may not be returned to.
void IMissionCliWriteReconnectRecord();
// The record's bytes at a time (minutes since 2001).
void IMissionCliPackReconnectRecord(const MissionCliContext* context, uint32_t minutes,
                                    uint8_t record[MISSION_RECONNECT_RECORD_BYTES]);
// Reads the stored record; false, and the games zero, when there is none or
// it is damaged, of another build or out of date.
bool IMissionCliReadReconnectRecord(MissionCliGame* game, uint8_t guid[MISSION_GUID_BYTES]);
// The same checks over given bytes at a given minute.
bool IMissionCliParseReconnectRecord(const void* data, uint32_t bytes, uint32_t nowMinutes,
                                     MissionCliGame* game, uint8_t guid[MISSION_GUID_BYTES]);
// The map-change reset's steps in order, then the connected flag cleared.
void IMissionCliRunMapChangeReset();

// The handler of the game client's notices (EVENT_POSTED) and its removal.
void IMissionCliOnNetNotice(const EventHdr& hdr, const void* payload);
void IMissionCliUnregisterEvents();
// The reconnect record's timer: writes the record again and re-arms itself.
void IMissionCliOnReconnectTimer(const EventHdr& hdr, const void* data);
