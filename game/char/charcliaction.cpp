// The controlled character's actions that do more than pass their gate: the
// use of a skill from its bar, its walks, the position it reports and its
// turns. Each asks the character object to act and the server to follow.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"

#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

#include "engine/map/map.h"

#include "base/os/core/err.h"

#include <cmath>

namespace {

// Skill types the bar holds but no request may name.
constexpr uint32_t SKILL_TYPE_NONE = 0;
constexpr uint32_t SKILL_TYPE_UNUSABLE = 17;
// A position closer than this to the one last reported is not worth a
// report.
constexpr float SYNC_DISTANCE = 1.0f;

// The map's rect holds its minimum and not its maximum; a point that is no
// number lies nowhere.
bool IIsInsideMap(const AgentPlanePoint& point) {
    if (!MapGetCurrent())
        return false;
    float rect[4];
    MapGetRect(rect);
    return point.x >= rect[0] && point.x < rect[2] && point.y >= rect[1] && point.y < rect[3];
}

// The chapters whose skills the player may use: a PvP character plays
// every chapter it was made with, the others those the account reaches.
uint32_t IChapterMask() {
    return CharCliIsPvpCharacter() ? MissionCliGetChapterPlayable() : MissionCliGetChapterAccess();
}

// The chapter bit the account lacks for the skill, or 0 when it may be used
// here. Some maps lend every skill to everyone.
uint32_t IMissingChapter(const SkillData& skill) {
    const uint32_t mapId = MissionCliGetMapId();
    if (ConstMapSkipsProfessionCheckA(mapId) || ConstMapSkipsProfessionCheckB(mapId))
        return 0;
    const uint32_t bit = 1u << (skill.chapter & 31);
    return (IChapterMask() & bit) ? 0 : bit;
}

// A walk the map would not start leaves the character standing; one that
// already took it off the path map leaves the predicted agents where the
// server cannot follow, so they all go back to its word.
void IWalkFailed(CCharCliChar* controlled) {
    controlled->StopMoving();
    AgentPlanePoint position;
    AgentGetPositionPlane(&position, controlled->m_agent);
    if (!MapHasPathAt({position.x, position.y, position.plane, 0}))
        AgentResetPredicted();
}

} // namespace

// Skills -----------------------------------------------------------------------------

uint32_t CharCliUseSkill(AgentId agent, uint32_t hotKey, AgentId target, uint32_t flag) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    uint32_t refusal = CHAR_REQUEST_SENT;
    if (!ICharCliGate(CHAR_GATE_GAME | CHAR_GATE_ABLE, &refusal))
        return refusal;
    uint32_t skill = 0;
    uint32_t copy = 0;
    if (!ICharCliSkillBarGetHotKey(agent, hotKey, &skill, &copy) || !skill)
        return CHAR_REQUEST_REFUSED;
    // The server would refuse a skill still recharging or disabled: the
    // bar already knows.
    if (CharCliSkillIsDisabled(agent, hotKey) || CharCliSkillGetRecharge(agent, hotKey))
        return CHAR_REQUEST_REFUSED;
    const SkillData* const data = ConstSkillGet(skill);
    if (const uint32_t missing = IMissingChapter(*data))
        return missing;
    if (data->type == SKILL_TYPE_NONE || data->type == SKILL_TYPE_UNUSABLE)
        return CHAR_REQUEST_REFUSED;
    if (!ConstSkillTypeAllowsMovement(data->type) && !(data->skillFlags & SKILLFLAG_KEEPS_MOVING))
        ICharCliStopControlled();
    // The server ends each use it was told of: the pending mark goes first,
    // so that no end can come before it.
    CharCliSkillPendingAdd(agent, skill, copy);
    ICharCliPackUseSkill(data->type, skill, copy, target, flag);
    return CHAR_REQUEST_SENT;
}

// Movement -----------------------------------------------------------------------------

void CharCliMoveDirection(const Coord2f& direction, float speed, float a, float b, bool send) {
    if (!ICharCliIsControlledAble())
        return;
    CCharCliChar* const controlled = ICharCliGetControlledChar();
    AgentPlanePoint position;
    AgentGetPositionPlane(&position, controlled->m_agent);
    const Coord2f step = {direction.x * speed, direction.y * speed};
    const uint32_t motionCode = ICharCliMotionCode(a, b);
    if (!controlled->MoveDirection(position, direction, step, motionCode))
        IWalkFailed(controlled);
    if (send)
        ICharCliPackMoveDirection(position, step, motionCode);
}

// The server hears of the point whether or not the walk started: it walks
// the character on its own paths.
void CharCliMoveToPoint(const AgentPlanePoint& point) {
    if (!IIsInsideMap(point) || !ICharCliIsControlledAble())
        return;
    CCharCliChar* const controlled = ICharCliGetControlledChar();
    if (!controlled->MoveToPoint(point))
        IWalkFailed(controlled);
    ICharCliPackMoveToPoint(point);
}

void CharCliSendMapPoint(const AgentPlanePoint& point) {
    if (IIsInsideMap(point) && ICharCliGate(CHAR_GATE_ABLE, nullptr))
        ICharCliPackMapPoint(point);
}

uint32_t CharCliSyncPosition() {
    if (!ICharCliIsControlledAble())
        return CHAR_REQUEST_REFUSED;
    CharCliContext* const context = ICharCliGetContext();
    CCharCliChar* const controlled = context->playerControlledChar;
    AgentPoint position;
    AgentGetPosition(&position, controlled->m_agent);
    const AgentPoint& reported = context->controlledPosition;
    // An unreported position lies at infinity: any position is far from it.
    if (std::fabs(position.position.x - reported.position.x) < SYNC_DISTANCE &&
        std::fabs(position.position.y - reported.position.y) < SYNC_DISTANCE &&
        position.plane == reported.plane)
        return CHAR_REQUEST_REFUSED;
    context->controlledPosition = position;
    controlled->StopAgent();
    ICharCliPackSyncPosition({position.position.x, position.position.y, position.plane});
    return CHAR_REQUEST_SENT;
}

// Turning and facing -------------------------------------------------------------------

void CharCliSetRotation(float rotation) {
    ASSERT((rotation >= -1.0f) && (rotation <= 1.0f));
    if (ICharCliIsControlledAble())
        ICharCliGetControlledChar()->SetRotation(rotation);
}

uint32_t CharCliControlledMove(const Coord2f& direction) {
    if (!ICharCliIsControlledAble())
        return CHAR_REQUEST_REFUSED;
    ICharCliGetControlledChar()->SetFacingDirection(direction);
    return CHAR_REQUEST_SENT;
}

void CharCliControlledSetRunMode(bool autoFace) {
    if (CCharCliChar* const controlled = ICharCliGetControlledChar())
        controlled->SetAutoFace(autoFace);
}
