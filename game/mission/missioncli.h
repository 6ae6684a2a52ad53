// The mission client: the game server's connection, the current map and
// game, and the local player's number in it.
//
// Until it is built the program links a stand-in with no map and no local
// player; the tests of the modules that ask set both (missioncliseam.h).
#pragma once

#include <cstdint>

// The kind of the current map.
enum : uint32_t {
    MISSION_MAP_OUTPOST = 0,
    MISSION_MAP_GAME = 1,
    MISSION_MAPS = 2, // no map
};

uint32_t MissionCliGetMap();
// The local player's id in the current game (the index of its player
// record in the character client), 0 when there is none.
uint32_t MissionCliGetPlayerId();
