// The character objects: one for every character agent, made by the
// definition's factory and deleted when the agent is removed; the controlled
// one walks, faces and turns.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/chardata.h"
#include "game/char/charpool.h"

#include "game/agentview/agentview.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"
#include "engine/map/map.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A move update waits this long, so that a run of inputs turns the
// character once; the velocity check follows a move to a point for a while
// after its direction last changed.
constexpr uint32_t MOVE_UPDATE_DELAY_MS = 250;
constexpr uint32_t VELOCITY_CHECK_DELAY_MS = 100;
constexpr uint32_t VELOCITY_CHECK_SPAN_MS = 2000;
// A walk asks the map for the point it walks to and the path's points.
constexpr uint32_t PATH_QUERY_POINTS = CHAR_PATH_POINTS + 1;
constexpr float PATH_SEARCH_DISTANCE = 10000.0f;
// Points this near need no walk: the map's path distance of "here".
constexpr float PATH_NEAR = 1.0f;
// Squared difference of two directions that counts as a new one.
constexpr float DIRECTION_CHANGE_SQ = 0.0003f;
// The slowest share of its speed a walk keeps where its path bends away
// from the direction it was asked for.
constexpr float BEND_SPEED_MIN = 0.33f;
constexpr float BEND_SPEED_BIAS = 0.01f;
// A standing turn shorter than this (a share of the full rate's second)
// is not worth making.
constexpr float TURN_SHARE_MIN = 0.1f;
constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;

constexpr AgentPoint UNSET_POINT = {AGENT_INVALID_POSITION, 0, 0};

bool IIsZero(const Coord2f& v) {
    return v.x == 0.0f && v.y == 0.0f;
}

// The unit vector along v; none for no length, which a point on the agent's
// own position gives.
Coord2f IUnit(float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    if (length == 0.0f)
        return {0.0f, 0.0f};
    return {x / length, y / length};
}

float IClamp(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

float IAngle(const Coord2f& v) {
    return std::atan2(v.y, v.x);
}

MapPoint IMapPoint(const AgentPlanePoint& point) {
    return {point.x, point.y, point.plane, 0};
}

AgentPoint IAgentPoint(const MapPoint& point) {
    return {{point.x, point.y}, point.plane, 0};
}

// The index of the first point the agent must walk to: those within the
// map's path distance of "here" are already reached.
uint32_t IFirstFarPoint(const MapPoint& start, uint32_t count, const MapPoint points[]) {
    uint32_t first = 0;
    while (first < count && MapGetPathDistance(points[first], start, PATH_NEAR, true) <= PATH_NEAR)
        ++first;
    return first;
}

float IBendFactor(const AgentPoint& to, float fromX, float fromY, const Coord2f& direction, float bias) {
    const Coord2f along = IUnit(to.position.x - fromX, to.position.y - fromY);
    return IClamp(along.x * direction.x + along.y * direction.y + bias, BEND_SPEED_MIN, 1.0f);
}

} // namespace

CCharCliChar::CCharCliChar(AgentId agent, CharClassId classId) : m_agent(agent), m_classId(classId) {
    IClearPath();
    // The agents' value records come with the agent events: an agent the
    // server already reported dead or held starts so.
    CharCliContext* const context = ICharCliGetContext();
    if (agent < context->agentValues.Count())
        m_status = context->agentValues[agent].flags;
    // The list's nodes are all of this class: the first one tells where
    // their links lie.
    if (context->chars.LinkOffset() == LINK_OFFSET_UNINIT)
        context->chars.SetLinkOffset((uintptr_t)&m_link - (uintptr_t)this);
    context->chars.Link(this);
}

CCharCliChar::~CCharCliChar() {
    m_link.Unlink();
}

void CharCliCharCreate(AgentId agent, uint32_t classId, uint32_t, AgentNotifyProc* notify, void** object) {
    ASSERT(notify);
    ASSERT(object);
    *object = new CCharCliChar(agent, classId);
    *notify = CharCliCharNotify;
}

// Notifications ---------------------------------------------------------------

void CharCliCharNotify(const AgentNotify& notify) {
    CCharCliChar* const targetChar = static_cast<CCharCliChar*>(notify.targetObject);
    ASSERT(targetChar);
    ASSERT((notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent));
    switch (notify.code) {
    case AgentNotify::NOTIFY_CREATE:
        targetChar->OnCreate();
        break;
    case AgentNotify::NOTIFY_REMOVE:
        targetChar->OnRemove();
        break;
    case AgentNotify::NOTIFY_CONTROL:
        targetChar->OnControl(notify.value);
        break;
    case AgentNotify::NOTIFY_TEAM_TOKEN:
        AvCharEffect08(targetChar->m_agent, CharCliAgentGetRelation(targetChar->m_agent));
        break;
    case AgentNotify::NOTIFY_MOVE_STOPPED:
        targetChar->OnMoveStopped();
        break;
    case AgentNotify::NOTIFY_MOVE_REACHED:
        targetChar->OnMoveReached(notify.value);
        break;
    default:
        // The ends of a rotation change nothing here.
        break;
    }
}

// The agent's class and team come from the server. A contradiction here is
// met outside any message handler, where nothing can be refused: it is
// logged and the step that needs it skipped.
void CCharCliChar::OnCreate() {
    CharCliContext* const context = ICharCliGetContext();
    AgentGetFacing(&m_facingDirection, m_agent);
    const uint32_t baseClass = m_classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = m_classId & ~CHAR_CLASS_BASE_MASK;
    if (baseClass == CHAR_CLASS_PLAYER_BASE && context->localPlayerId && index == context->localPlayerId) {
        m_flags |= FLAG_CONTROLLED;
        context->playerControlledChar = this;
        if (context->playerTeamToken != AgentGetTeamToken(m_agent))
            LogPrintA(2, "Char: agent %u: context->playerTeamToken == AgentGetTeamToken(m_agent) fails",
                      m_agent);
    }
    if (baseClass == CHAR_CLASS_MONSTER_BASE) {
        if (index >= context->monsterClasses.Count()) {
            LogPrintA(2, "Char: agent %u: monster class %u unknown", m_agent, index);
            return;
        }
        AvCreateCharacter(m_agent, m_classId);
        const uint32_t classFlags = context->monsterClasses[index].data.classFlags;
        m_flags |= (((classFlags >> 6) & 0x40) | (classFlags & 0x30)) >> 1;
        if (MissionCliGetMap() == MISSION_MAP_GAME && ICharCliAgentTeamFind(context, m_agent))
            m_flags |= FLAG_KNOWN_IN_GAME;
    } else if (baseClass == CHAR_CLASS_PLAYER_BASE) {
        AvCreateCharacterEx(m_agent, m_classId, index);
    } else {
        LogPrintA(2, "Char: agent %u: class 0x%08X of no kind", m_agent, m_classId);
    }
}

// Deletes the object.
void CCharCliChar::OnRemove() {
    CharCliContext* const context = ICharCliGetContext();
    if (context->playerControlledChar == this) {
        context->playerControlledChar = nullptr;
        ICharCliResetControlledPosition(context);
    }
    // A monster's own record goes with it, unless the agent team list still
    // holds the agent, or an outpost keeps the monsters of class flag 0x10.
    const bool kept = (m_flags & FLAG_CLASS_4) && MissionCliGetMap() == MISSION_MAP_OUTPOST;
    if (m_agent < context->agentRecs.Count() && !IsPlayer() && !kept &&
        !ICharCliAgentTeamFind(context, m_agent)) {
        CharCliAgentRec& record = context->agentRecs[m_agent];
        MemFree(record.name);
        record = {};
    }
    // The view forgets what it kept for a player of another team.
    if (IsPlayer() && AgentGetTeamToken(m_agent) != context->playerTeamToken)
        AvAgentStateReset(m_agent);
    AvDestroyView(m_agent);
    delete this;
}

// Bit 1 starts the player's character anew, bit 0 gives the player this
// character to control.
void CCharCliChar::OnControl(uint32_t word) {
    CharCliContext* const context = ICharCliGetContext();
    const PlayerId playerId = m_classId & ~CHAR_CLASS_BASE_MASK;
    if (word & 2) {
        ICharCliMissionEntriesClear(context);
        ICharCliResetControlledPosition(context);
        // The texts speak to the player as the character's sex asks.
        if (IsPlayer() && playerId < context->players.Count()) {
            const AppearanceWord appearance = context->players[playerId].data.appearance;
            TextSetPlayerGender(CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, appearance));
        } else {
            LogPrintA(2, "Char: agent %u: playerIndex < players.Count() fails", m_agent);
        }
    }
    const bool controls = (word & 1) && IsPlayer();
    if ((word & 1) && !IsPlayer())
        LogPrintA(2, "Char: agent %u: IsPlayer() fails", m_agent);
    if (controls) {
        m_flags |= FLAG_CONTROLLED;
        context->playerControlledChar = this;
        context->localPlayerId = playerId;
        if (context->playerTeamToken != AgentGetTeamToken(m_agent))
            LogPrintA(2, "Char: agent %u: context->playerTeamToken == AgentGetTeamToken(m_agent) fails",
                      m_agent);
    }
    if (word & 2)
        FrameBroadcast(UI_MSG_PLAYER_CHAR_RESET, nullptr, nullptr);
    if (controls) {
        const uint32_t data = playerId;
        FrameBroadcast(UI_MSG_CONTROLLED_CHAR_CHANGED, &data, nullptr);
    }
    AvCharNotifyScore(m_agent);
}

// The agent reached the point of the move of the sequence: on to the next
// point of the path, at the speed the path's bend allows.
void CCharCliChar::OnMoveReached(uint32_t sequence) {
    if (sequence != m_moveSequence || m_path[0].position == AGENT_INVALID_POSITION) {
        OnMoveStopped();
        return;
    }
    float speed = m_speedFraction;
    if (!IIsZero(m_moveDirection)) {
        AgentPoint position;
        AgentGetPosition(&position, m_agent);
        speed *= IBendFactor(m_path[0], position.position.x, position.position.y, m_moveDirection, 0.0f);
    }
    ++m_moveSequence;
    AgentMoveToPoint(m_agent, m_path[0], speed, m_facingMode, m_moveSequence);
    for (uint32_t index = 1; index < CHAR_PATH_POINTS; ++index)
        m_path[index - 1] = m_path[index];
    m_path[CHAR_PATH_POINTS - 1] = UNSET_POINT;
}

void CCharCliChar::OnMoveStopped() {
    IClearPath();
    IScheduleMoveUpdate();
}

// Moves ------------------------------------------------------------------------

void CCharCliChar::IAssertControlled() const {
    ASSERTMSG(this == ICharCliGetContext()->playerControlledChar, "this == context->playerControlledChar");
}

void CCharCliChar::IClearPath() {
    m_moveSequence = 0;
    for (AgentPoint& point : m_path)
        point = UNSET_POINT;
}

void CCharCliChar::IStartPath(const AgentPlanePoint& start, uint32_t first, uint32_t count,
                              const MapPoint points[], float speed, uint32_t facingMode) {
    const AgentPoint target = IAgentPoint(points[first]);
    if (facingMode == 0)
        speed *= IBendFactor(target, start.x, start.y, m_moveDirection, BEND_SPEED_BIAS);
    m_facingMode = facingMode;
    ++m_moveSequence;
    AgentMoveToPoint(m_agent, target, speed, facingMode, m_moveSequence);
    uint32_t index = 0;
    for (uint32_t next = first + 1; next < count; ++next, ++index) {
        ASSERTMSG(index < arrsize(m_path), "index < arrsize(m_path)");
        m_path[index] = IAgentPoint(points[next]);
    }
    for (; index < CHAR_PATH_POINTS; ++index)
        m_path[index] = UNSET_POINT;
}

bool CCharCliChar::MoveDirection(const AgentPlanePoint& start, const Coord2f& direction, const Coord2f& move,
                                 uint32_t motionCode) {
    IAssertControlled();
    if ((m_status & (CHAR_STATUS_HELD | CHAR_STATUS_DEAD)) || (m_flags & FLAG_MOVE_LOCKED)) {
        AgentTrackReset(m_agent);
    } else {
        MapPoint points[PATH_QUERY_POINTS];
        uint32_t count = 0;
        MapWalk(IMapPoint(start), move, 0, PATH_QUERY_POINTS, &count, points);
        count = count < PATH_QUERY_POINTS ? count : PATH_QUERY_POINTS;
        const uint32_t first = IFirstFarPoint(IMapPoint(start), count, points);
        if (first == count)
            return false;
        const float dx = direction.x - m_moveDirection.x;
        const float dy = direction.y - m_moveDirection.y;
        if (dx * dx + dy * dy >= DIRECTION_CHANGE_SQ || motionCode != m_moveType) {
            m_moveDirection = direction;
            m_moveType = motionCode;
            AgentSetFacing(m_agent, direction, motionCode);
        }
        m_speedFraction = ICharCliMotionSpeed(motionCode);
        IStartPath(start, first, count, points, m_speedFraction, 0);
    }
    ICharCliResetControlledPosition(ICharCliGetContext());
    return true;
}

bool CCharCliChar::MoveToPoint(const AgentPlanePoint& goal) {
    IAssertControlled();
    AgentPlanePoint position;
    AgentGetPositionPlane(&position, m_agent);
    if (goal.x != position.x || goal.y != position.y) {
        m_facingDirection = IUnit(goal.x - position.x, goal.y - position.y);
        IScheduleMoveUpdate();
    }
    INoteDirectionChange();
    if ((m_status & CHAR_STATUS_HELD) || (m_flags & FLAG_MOVE_LOCKED)) {
        AgentTrackReset(m_agent);
    } else if (MapGetPathDistance(IMapPoint(goal), IMapPoint(position), PATH_NEAR, true) > PATH_NEAR) {
        MapPoint points[PATH_QUERY_POINTS];
        uint32_t count = 0;
        MapFindPath(IMapPoint(position), IMapPoint(goal), PATH_SEARCH_DISTANCE, PATH_QUERY_POINTS, &count,
                    points);
        count = count < PATH_QUERY_POINTS ? count : PATH_QUERY_POINTS;
        const uint32_t first = IFirstFarPoint(IMapPoint(position), count, points);
        if (first == count)
            return false;
        m_moveDirection = {0.0f, 0.0f};
        m_speedFraction = 1.0f;
        m_moveType = 1;
        IStartPath(position, first, count, points, 1.0f, 1);
    }
    ICharCliResetControlledPosition(ICharCliGetContext());
    return true;
}

void CCharCliChar::StopMoving() {
    AgentTrackReset(m_agent);
    IClearPath();
    INoteDirectionChange();
    if (this == ICharCliGetContext()->playerControlledChar)
        FrameBroadcast(UI_MSG_CONTROLLED_STOPPED, nullptr, nullptr);
}

void CCharCliChar::StopAgent() {
    AgentStop(m_agent, 0);
}

// Facing and turning -------------------------------------------------------------

void CCharCliChar::SetFacingDirection(const Coord2f& direction) {
    m_facingDirection = direction;
    IScheduleMoveUpdate();
}

void CCharCliChar::SetAutoFace(bool on) {
    if (!on) {
        m_flags &= ~FLAG_AUTO_FACE;
        return;
    }
    m_flags |= FLAG_AUTO_FACE;
    if (!AvIsVisibleSet())
        IScheduleMoveUpdate();
}

void CCharCliChar::SetRotation(float input) {
    if ((m_status & CHAR_STATUS_DEAD) || (m_flags & FLAG_MOVE_LOCKED) || !(m_flags & FLAG_CONTROLLED)) {
        m_rotationInput = 0.0f;
        return;
    }
    if (m_flags & FLAG_NEVER_TURN)
        return;
    m_rotationInput = input;
    float angle;
    float fraction;
    if (input == 0.0f) {
        AgentEndRotation(m_agent, 0);
        Coord2f facing;
        AgentGetFacing(&facing, m_agent);
        angle = IAngle(facing);
        fraction = 1.0f;
    } else {
        // An endless turn, one way or the other.
        angle = input > 0.0f ? INFINITY : -INFINITY;
        fraction = std::fabs(input);
        AgentRotate(m_agent, angle, fraction * CHAR_TURN_RATE, 0);
    }
    // The server learns the turns of a standing character: a walking one
    // faces where it walks.
    Coord2f velocity;
    AgentGetVelocity(&velocity, m_agent);
    if (IIsZero(velocity))
        ISendRotation(angle, fraction);
}

void CCharCliChar::ISendRotation(float angle, float fraction) {
    if (angle == m_lastRotationAngle && fraction == m_lastRotationFraction)
        return;
    ICharCliPackRotation(std::bit_cast<uint32_t>(angle), std::bit_cast<uint32_t>(fraction));
    m_lastRotationAngle = angle;
    m_lastRotationFraction = fraction;
}

// A standing character turns to its facing direction: the whole rate for a
// third of a turn or more, less for less.
void CCharCliChar::IUpdateFacing() {
    ASSERT(m_flags & FLAG_CONTROLLED);
    if ((m_flags & FLAG_NEVER_TURN) || IIsZero(m_facingDirection) || !(m_flags & FLAG_AUTO_FACE))
        return;
    Coord2f velocity;
    AgentGetVelocity(&velocity, m_agent);
    if ((m_status & CHAR_STATUS_DEAD) || (m_flags & FLAG_MOVE_LOCKED) || m_rotationInput != 0.0f ||
        !IIsZero(velocity)) {
        IScheduleMoveUpdate();
        return;
    }
    const float target = IAngle(m_facingDirection);
    Coord2f facing;
    AgentGetFacing(&facing, m_agent);
    float difference = target - IAngle(facing);
    if (difference > PI)
        difference -= TWO_PI;
    else if (difference < -PI)
        difference += TWO_PI;
    float share = std::fabs(difference) / CHAR_TURN_RATE;
    share = share >= 0.5f ? 1.0f : share * 2.0f;
    if (share < TURN_SHARE_MIN)
        return;
    AgentRotate(m_agent, target, CHAR_TURN_RATE * share, 0);
    ISendRotation(target, share);
}

// A move to a point faces the way the agent goes, which the map's path
// bends: its velocity is watched for a while after each change.
void CCharCliChar::ICheckVelocity() {
    ASSERT(m_flags & FLAG_CONTROLLED);
    const uint32_t now = AgentGetTime();
    if (!(m_status & CHAR_STATUS_DEAD) && m_facingMode == 1) {
        Coord2f velocity;
        AgentGetVelocity(&velocity, m_agent);
        if (!IIsZero(velocity)) {
            m_facingDirection = velocity;
            IScheduleMoveUpdate();
            m_directionChangeTime = now;
        }
    }
    if (now - m_directionChangeTime < VELOCITY_CHECK_SPAN_MS)
        IScheduleVelocityCheck();
}

// Timers -----------------------------------------------------------------------------

void CCharCliChar::ISchedule(uint32_t timer, uint32_t delay) {
    m_timerFlags |= 1u << timer;
    m_due[timer] = AgentGetTime() + delay;
    IRearm();
}

void CCharCliChar::IRearm() {
    CharTimerScheduleEarliest(this, m_timerFlags, TIMERS, m_due);
}

void CCharCliChar::IScheduleMoveUpdate() {
    if ((m_status & CHAR_STATUS_DEAD) || (m_flags & FLAG_MOVE_LOCKED) || !(m_flags & FLAG_CONTROLLED) ||
        (m_timerFlags & (1u << TIMER_MOVE_UPDATE)))
        return;
    ISchedule(TIMER_MOVE_UPDATE, MOVE_UPDATE_DELAY_MS);
}

void CCharCliChar::IScheduleVelocityCheck() {
    if ((m_status & CHAR_STATUS_DEAD) || !(m_flags & FLAG_CONTROLLED) ||
        (m_timerFlags & (1u << TIMER_VELOCITY_CHECK)))
        return;
    ISchedule(TIMER_VELOCITY_CHECK, VELOCITY_CHECK_DELAY_MS);
}

void CCharCliChar::INoteDirectionChange() {
    m_directionChangeTime = AgentGetTime();
    IScheduleVelocityCheck();
}

void CCharCliChar::OnTimer() {
    ASSERT(IsLinked());
    const uint32_t currTime = AgentGetTime();
    const uint32_t moveBit = 1u << TIMER_MOVE_UPDATE;
    if ((m_timerFlags & moveBit) && (int32_t)(m_due[TIMER_MOVE_UPDATE] - currTime) <= 0) {
        m_timerFlags &= ~moveBit;
        IUpdateFacing();
    }
    const uint32_t checkBit = 1u << TIMER_VELOCITY_CHECK;
    if ((m_timerFlags & checkBit) && (int32_t)(m_due[TIMER_VELOCITY_CHECK] - currTime) <= 0) {
        m_timerFlags &= ~checkBit;
        ICheckVelocity();
    }
    IRearm();
    ASSERT(!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0));
}

// State, equipment and events ------------------------------------------------------

void CCharCliChar::SetStateFlags(uint32_t flags) {
    const uint32_t previous = m_status;
    if ((flags & CHAR_STATUS_DEAD) && !(previous & CHAR_STATUS_DEAD)) {
        AgentStop(m_agent, 0);
        SetRotation(0.0f);
    }
    if ((flags & CHAR_STATUS_HELD) && !(previous & CHAR_STATUS_HELD))
        AgentStop(m_agent, 0);
    // Stored before the update is scheduled: a dead character schedules
    // none, and one come back to life must turn again.
    m_status = flags;
    if (!(flags & CHAR_STATUS_DEAD) && (previous & CHAR_STATUS_DEAD))
        IScheduleMoveUpdate();
}

void CCharCliChar::SetEquipment(uint32_t prop, uint32_t itemId) {
    ASSERT(prop < CHAR_PROPS);
    m_equipment[prop] = itemId;
    if (prop == 0)
        m_weaponType = itemId ? ItemCliGetData(itemId)->type : CHAR_WEAPON_TYPE_NONE;
}

void CCharCliChar::OnAgentEvent(uint32_t type, AgentId source, uint32_t value) {
    constexpr uint32_t EVENT_ATTACK = 4;
    constexpr uint32_t EVENT_MOVE_LOCK = 8;
    constexpr uint32_t EVENT_PART_MASK = 13;
    constexpr uint32_t EVENT_ATTACK_B = 50;
    constexpr uint32_t EVENT_VALUE_CLEAR = 60;
    switch (type) {
    case EVENT_ATTACK:
    case EVENT_ATTACK_B:
        if (AgentIsValid(source)) {
            AgentGetPosition(&m_attackPoint, source);
            // 0 would read as "never attacked".
            const uint32_t now = AgentGetTime();
            m_attackTime = now ? now : 1;
        }
        m_eventValue = 0.0f;
        break;
    case EVENT_VALUE_CLEAR:
        m_eventValue = 0.0f;
        break;
    case EVENT_MOVE_LOCK:
        if (value) {
            m_flags |= FLAG_MOVE_LOCKED;
            SetRotation(0.0f);
        } else {
            m_flags &= ~FLAG_MOVE_LOCKED;
            IScheduleMoveUpdate();
        }
        break;
    case EVENT_PART_MASK:
        m_partMask = value;
        break;
    default:
        break;
    }
}

void CCharCliChar::OnAgentValue(uint32_t type, float value) {
    if (type == 5 || type == 51 || type == 61)
        m_eventValue = value;
}
