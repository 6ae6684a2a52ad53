// What the tests of the modules above the mission client set in place of a
// game server: the map kind and the local player id of the current
// context's record. The program never calls these.
#pragma once

#include <cstdint>

// The last map-server request, repeated by a retry.
struct MissionCliMapRequest {
    uint32_t kind; // MISSION_REQUEST_*
    uint32_t gameType;
    uint32_t mapId;
    uint32_t travelData[4];
    int32_t region;
    int32_t district;
    int32_t language;
    uint32_t defaultFlag;
};
enum : uint32_t {
    MISSION_REQUEST_NONE = 0,
    MISSION_REQUEST_DEFAULT = 1,
    MISSION_REQUEST_EXPLICIT = 2,
    MISSION_REQUEST_REDIRECT = 3,
};

void IMissionCliSetMap(uint32_t map);
void IMissionCliSetPlayerId(uint32_t playerId);
// The chapter masks as the account's access would make them: access is
// MissionCliGetChapterAccess's, playable MissionCliGetChapterPlayable's.
void IMissionCliSetChapterMasks(uint32_t access, uint32_t playable);
// The current game's map id, district language and district number, as a
// map's description sets them.
void IMissionCliSetDistrict(uint32_t mapId, int32_t language, int32_t district);
// Back to no map and no player; nothing when the test's context is gone.
void IMissionCliResetForTest();
// A digest of the current context's record and the game client's values the
// mission messages set: equal digests before and after a refused message
// show that it changed nothing.
uint64_t IMissionCliGetStateDigest();
// Marks the current context's record connected to a game server, or not, as
// the game client's notices would.
void IMissionCliSetConnected(bool connected);
// Marks the local player an observer of the current game, or not.
void IMissionCliSetObserver(bool observer);
// The last map-server request the travel requests made.
const MissionCliMapRequest* IMissionCliGetLastRequest();
