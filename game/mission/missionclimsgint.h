// What the mission client's message files share: the handlers of the table
// that live beside the map load, and the packers of the requests the
// module's own steps send.
#pragma once

#include "game/mission/missioncliint.h"

#include "net/msg/msg.h"

#include <cstdint>

// Handlers of the messages that move the player between maps and servers.
bool IMissionCliOnContext(const void* message, void* param);
bool IMissionCliOnReconnectPoint(const void* message, void* param);
bool IMissionCliOnErrorRedirect(const void* message, void* param);
bool IMissionCliOnMapReload(const void* message, void* param);
bool IMissionCliOnMapDescription(const void* message, void* param);
bool IMissionCliOnMapEnter(const void* message, void* param);
bool IMissionCliOnMove(const void* message, void* param);

// Requests: each is dropped while there is no game connection.
// A request without fields: 134, 135, 136, 138 or 141.
void IMissionCliSendEmpty(uint32_t id);
// 143: the user's languages, as the ready check clamped them.
void IMissionCliSendReady(uint32_t textLanguage, uint32_t audioLanguage);
// 142: the map of message 404 opened; the machine's id goes with it.
void IMissionCliSendMapLoaded();
// 144: at most MISSION_MANIFEST_MASK_BYTES bytes.
void IMissionCliSendManifestMask(uint32_t bytes, const uint8_t mask[]);
// 145
void IMissionCliSendRequestManifest(uint32_t mapId);
// 140
void IMissionCliSendObserveGame(uint32_t gameKey);
// 146 or 147
void IMissionCliSendLanguage(uint32_t id, uint32_t language);
// 139
void IMissionCliSendRequestFeats(uint32_t group, uint32_t item);

// The client's own files (preferences, caches, the reconnect record) sit
// below this id; no server message deletes them.
constexpr uint32_t MISSION_FIRST_DATA_FILE_ID = 16;
// Deletes the stored data of a map file the loader found damaged (the
// lowest and highest ids that share it), unless it reaches below the first
// game-data file id.
void IMissionCliDeleteDamagedMap(uint32_t mapFileId);
