// Cinematic scripts: still without a body; every call is inert.
#include "game/cinematic/cinescript.h"

const CineStatementDef* CineGetStatementDef(uint32_t) {
    return nullptr;
}

float CineDegreesToRadians(int32_t) {
    return 0.0f;
}

uint32_t CineKeyEaseFlags(uint32_t) {
    return 0;
}

CCineScript* CineScriptCreate(uint32_t, const uint8_t[]) {
    return nullptr;
}

void CineScriptDestroy(CCineScript*) {}
void CineScriptStart(CCineScript*) {}
void CineScriptPlayTrack(CCineScript*, uint32_t) {}
void CineScriptAdvance(CCineScript*, float) {}

void CineScriptGetCamera(const CCineScript*, Coord3f* position, Coord3f* lookAt, float* fov,
                         uint32_t* flags) {
    *position = {};
    *lookAt = {};
    *fov = CINE_START_FOV;
    *flags = 0;
}

void CineScriptAddCharacter(CCineScript*, uint32_t, AgentId, const char16_t[]) {}
void CineScriptFinish(CCineScript*) {}
void CineScriptRestoreVolumes(CCineScript*) {}

uint32_t CineScriptGetFlags(const CCineScript*) {
    return 0;
}

void CineScriptRequestEnd(CCineScript*) {}

bool CineScriptHasCommands(const CCineScript*) {
    return false;
}

void CineScriptOnSoundEvent(int32_t) {}

bool CineCameraFromGameView(CineCameraAngle*, Coord3f*) {
    return false;
}
