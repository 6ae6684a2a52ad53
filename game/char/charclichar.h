// The character object: the class object the agent system keeps for every
// character agent (definition KS_AGENTDEF_CHAR), made by the definition's
// factory, which the character client registers with each context, and
// deleted when its agent is removed. The identity queries read its classes,
// hidden composite parts and visible equipment.
#pragma once

#include "game/char/charcli.h"

#include "base/rtl/core/list.h"

#include <cstdint>

constexpr uint32_t CHAR_PROPS = 9;
// A bit of the character object's status word.
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
// The weapon type of an empty prop 0.
constexpr uint32_t CHAR_WEAPON_TYPE_NONE = 46;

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

    CCharCliChar(AgentId agent, CharClassId classId);
    ~CCharCliChar() override;

    void OnTimer() override;
    bool IsPlayer() const { return (m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    // The override class when set, else the base class.
    CharClassId GetClass() const { return m_classOverride ? m_classOverride : m_classId; }

    AgentId m_agent;
    CharClassId m_classId;
    CharClassId m_classOverride = 0;
    uint32_t m_partMask = 0; // bit i hides composite part i
    uint32_t m_equipment[CHAR_PROPS] = {};
    uint32_t m_weaponType = CHAR_WEAPON_TYPE_NONE;
    uint32_t m_flags = 0;
    uint32_t m_status = 0;
    TLink m_link;
};

// The factory of the definition and the notifications of its agents.
void CharCliCharCreate(AgentId agent, uint32_t classId, uint32_t serverData, AgentNotifyProc* notify,
                       void** object);
void CharCliCharNotify(const AgentNotify& notify);
