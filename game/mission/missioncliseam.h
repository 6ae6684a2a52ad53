// What the tests of the modules above the mission client set in its place
// while it is not built: the map kind and the local player id its queries
// answer, process-wide. The program never calls these.
#pragma once

#include <cstdint>

void IMissionCliSetMap(uint32_t map);
void IMissionCliSetPlayerId(uint32_t playerId);
// Back to no map and no player.
void IMissionCliResetForTest();
