// The stand-in of the mission client: no map and no local player, unless a
// test says otherwise.
#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

namespace {

uint32_t s_map = MISSION_MAPS;
uint32_t s_playerId;

} // namespace

uint32_t MissionCliGetMap() {
    return s_map;
}

uint32_t MissionCliGetPlayerId() {
    return s_playerId;
}

void IMissionCliSetMap(uint32_t map) {
    s_map = map;
}

void IMissionCliSetPlayerId(uint32_t playerId) {
    s_playerId = playerId;
}

void IMissionCliResetForTest() {
    s_map = MISSION_MAPS;
    s_playerId = 0;
}
