// Travel: the map-server requests, the connection to the game server they
// name, the ready message and the reconnect record's timer.
#include "game/mission/missioncliint.h"

void MissionCliRequestDefaultMap(uint32_t) {}

void MissionCliRequestMap(uint32_t, const uint32_t[4]) {}

void MissionCliRedirect(uint32_t, uint32_t, int32_t, int32_t, int32_t) {}

void MissionCliRetryTransfer() {}

void MissionCliCancelTransfer() {}

void MissionCliFlush() {}

bool MissionCliReconnect() {
    return false;
}

void MissionCliRegisterEvents() {}

void MissionCliConnectStep(const MissionCliGame&, uint32_t, uint32_t) {}

void MissionCliSetPendingGame(const MissionCliGame&) {}

void MissionCliReadyCheck() {}

void MissionCliStartReconnectTimer() {}
