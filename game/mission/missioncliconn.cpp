// The end of a game-server connection: every game-state module forgets the
// map, in an order that lets each still read what the ones after it hold.
#include "game/mission/missioncliint.h"
#include "game/mission/missionclimanifestint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

namespace {

void IResetMission() {
    MissionCliContextReset(IMissionCliGetContext());
}

// The modules above register their steps; the mission client's own two are
// here from the start.
MissionCliResetFn s_resetSteps[MISSION_RESET_STEPS] = {IMissionCliManifestMapChange, IResetMission};

} // namespace

void MissionCliRegisterResetStep(uint32_t step, MissionCliResetFn fn) {
    ASSERT(step < MISSION_RESET_STEPS);
    ASSERT(fn);
    s_resetSteps[step] = fn;
}

void IMissionCliRunMapChangeReset() {
    LogPrintA(1, "MissionCli: the map changes: every module resets");
    for (const MissionCliResetFn step : s_resetSteps) {
        if (step)
            step();
    }
    // The mission client's own reset clears every player flag; a step that
    // replaced it must not leave the client connected either.
    IMissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

void MissionCliResetConnection() {
    IMissionCliUnregisterEvents();
    if (IMissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED)
        IMissionCliRunMapChangeReset();
    MissionCliClearReconnectRecord();
}
