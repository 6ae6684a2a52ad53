// The character object: the class object the agent system keeps for every
// character agent (definition KS_AGENTDEF_CHAR), made by the definition's
// factory, which the character client registers with each context, and
// deleted when its agent is removed. The identity queries read its classes,
// hidden composite parts and visible equipment.
//
// The one character the player controls also walks here: its moves go to
// the agent system as short paths over the map, one point at a time, it
// turns to face where it goes once it stands, and it tells the server how it
// turns. Its timer (the agent system's timed object) serves two due times,
// the facing update and the velocity check, always queued at the earlier.
#pragma once

#include "game/char/charcli.h"

#include "base/rtl/core/list.h"

#include <cstdint>

struct MapPoint;

constexpr uint32_t CHAR_PROPS = 9;
// Bits of the character object's status word.
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t CHAR_STATUS_HELD = 0x100;
// The weapon type of an empty prop 0.
constexpr uint32_t CHAR_WEAPON_TYPE_NONE = 46;
// The points a move keeps beyond the one the agent walks to.
constexpr uint32_t CHAR_PATH_POINTS = 8;
// The full turn rate, radians per second: a third of a circle.
constexpr float CHAR_TURN_RATE = 2.0943952f;

class CCharCliChar : public CAgentTimedObject {
public:
    enum : uint32_t {
        FLAG_MOVE_LOCKED = 1 << 0,
        FLAG_CONTROLLED = 1 << 1,
        FLAG_AUTO_FACE = 1 << 2,
        FLAG_CLASS_4 = 1 << 3, // class flag 0x10
        FLAG_CLASS_5 = 1 << 4, // class flag 0x20
        FLAG_NEVER_TURN = 1 << 5,
        FLAG_KNOWN_IN_GAME = 1 << 6,
    };
    enum : uint32_t {
        TIMER_MOVE_UPDATE,
        TIMER_VELOCITY_CHECK,
        TIMERS,
    };

    CCharCliChar(AgentId agent, CharClassId classId);
    ~CCharCliChar() override;

    void OnTimer() override;
    bool IsPlayer() const { return (m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    // The override class when set, else the base class.
    CharClassId GetClass() const { return m_classOverride ? m_classOverride : m_classId; }

    // The controlled character's moves: false when the map offers no step.
    bool MoveDirection(const AgentPlanePoint& start, const Coord2f& direction, const Coord2f& move,
                       uint32_t motionCode);
    bool MoveToPoint(const AgentPlanePoint& goal);
    void StopMoving();
    void StopAgent();
    void SetFacingDirection(const Coord2f& direction);
    void SetAutoFace(bool on);
    // The player's turn input, -1 (one way at full rate) to 1 (the other).
    void SetRotation(float input);
    void SetStateFlags(uint32_t flags);
    void SetEquipment(uint32_t prop, uint32_t itemId);
    void OnAgentEvent(uint32_t type, AgentId source, uint32_t value);
    void OnAgentValue(uint32_t type, float value);

    // The agent's notifications, by code.
    void OnCreate();
    void OnRemove();
    void OnControl(uint32_t word);
    void OnMoveReached(uint32_t sequence);
    void OnMoveStopped();

    AgentId m_agent;
    CharClassId m_classId;
    CharClassId m_classOverride = 0;
    uint32_t m_partMask = 0; // bit i hides composite part i
    uint32_t m_equipment[CHAR_PROPS] = {};
    uint32_t m_weaponType = CHAR_WEAPON_TYPE_NONE;
    Coord2f m_facingDirection = {};
    Coord2f m_moveDirection = {};
    uint32_t m_moveType = 1;
    uint32_t m_facingMode = 1;
    uint32_t m_flags = 0;
    uint32_t m_moveSequence = 0;
    float m_speedFraction = 1.0f;
    AgentPoint m_path[CHAR_PATH_POINTS];
    // Where the source of the last attack stood and when (the agent time, 1
    // for 0): the client's queries of the controlled character read them.
    AgentPoint m_attackPoint = {};
    float m_rotationInput = 0.0f;
    float m_lastRotationAngle = 0.0f;
    float m_lastRotationFraction = 0.0f;
    uint32_t m_status = 0;
    uint32_t m_timerFlags = 0; // bit i: due time i pending
    uint32_t m_due[TIMERS] = {};
    uint32_t m_attackTime = 0;
    uint32_t m_directionChangeTime = 0;
    float m_eventValue = 0.0f;
    TLink m_link;

private:
    void IClearPath();
    // Starts the walk to the first point the agent must walk to and keeps
    // the points after it.
    void IStartPath(const AgentPlanePoint& start, uint32_t first, uint32_t count, const MapPoint points[],
                    float speed, uint32_t facingMode);
    void IScheduleMoveUpdate();
    void IScheduleVelocityCheck();
    void INoteDirectionChange();
    void ISchedule(uint32_t timer, uint32_t delay);
    void IRearm();
    void IUpdateFacing();
    void ICheckVelocity();
    void ISendRotation(float angle, float fraction);
    void IAssertControlled() const;
};

// Turns the object's agent toward the target agent, unless the target is
// gone, the object never turns, or both stand on one spot.
void CharCliTurnToFace(CCharCliChar* object, AgentId target);

// The factory of the definition and the notifications of its agents.
void CharCliCharCreate(AgentId agent, uint32_t classId, uint32_t serverData, AgentNotifyProc* notify,
                       void** object);
void CharCliCharNotify(const AgentNotify& notify);
