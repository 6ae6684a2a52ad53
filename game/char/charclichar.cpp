// The character objects: one for every character agent, made by the
// definition's factory and deleted when the agent is removed.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"

#include "game/agentview/agentview.h"
#include "game/mission/missioncli.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"

CCharCliChar::CCharCliChar(AgentId agent, CharClassId classId) : m_agent(agent), m_classId(classId) {
    CharCliContext* const context = ICharCliGetContext();
    // The list's nodes are all of this class: the first one tells where
    // their links lie.
    if (context->chars.LinkOffset() == LINK_OFFSET_UNINIT)
        context->chars.SetLinkOffset((uintptr_t)&m_link - (uintptr_t)this);
    context->chars.Link(this);
}

CCharCliChar::~CCharCliChar() {
    m_link.Unlink();
}

void CCharCliChar::OnTimer() {
    // The controlled character's facing and velocity checks are what arm
    // the timer; until they do, nothing is due.
    ASSERT(IsLinked());
}

void CharCliCharCreate(AgentId agent, uint32_t classId, uint32_t, AgentNotifyProc* notify, void** object) {
    ASSERT(notify);
    ASSERT(object);
    *object = new CCharCliChar(agent, classId);
    *notify = CharCliCharNotify;
}

namespace {

// The agent's class and team come from the server. A contradiction here is
// met outside any message handler, where nothing can be refused: it is
// logged and the step that needs it skipped.
void IOnCreate(CCharCliChar* targetChar) {
    CharCliContext* const context = ICharCliGetContext();
    const AgentId agent = targetChar->m_agent;
    const uint32_t baseClass = targetChar->m_classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = targetChar->m_classId & ~CHAR_CLASS_BASE_MASK;
    if (baseClass == CHAR_CLASS_PLAYER_BASE && context->localPlayerId && index == context->localPlayerId) {
        targetChar->m_flags |= CCharCliChar::FLAG_CONTROLLED;
        context->playerControlledChar = targetChar;
        if (context->playerTeamToken != AgentGetTeamToken(agent))
            LogPrintA(2, "Char: agent %u: context->playerTeamToken == AgentGetTeamToken(m_agent) fails",
                      agent);
    }
    if (baseClass == CHAR_CLASS_MONSTER_BASE) {
        if (index >= context->monsterClasses.Count()) {
            LogPrintA(2, "Char: agent %u: monster class %u unknown", agent, index);
            return;
        }
        AvCreateCharacter(agent, targetChar->m_classId);
        const uint32_t classFlags = context->monsterClasses[index].data.classFlags;
        targetChar->m_flags |= (((classFlags >> 6) & 0x40) | (classFlags & 0x30)) >> 1;
        if (MissionCliGetMap() == MISSION_MAP_GAME && ICharCliAgentTeamFind(context, agent))
            targetChar->m_flags |= CCharCliChar::FLAG_KNOWN_IN_GAME;
    } else if (baseClass == CHAR_CLASS_PLAYER_BASE) {
        AvCreateCharacterEx(agent, targetChar->m_classId, index);
    } else {
        LogPrintA(2, "Char: agent %u: class 0x%08X of no kind", agent, targetChar->m_classId);
    }
}

void IOnRemove(CCharCliChar* targetChar) {
    CharCliContext* const context = ICharCliGetContext();
    if (context->playerControlledChar == targetChar)
        context->playerControlledChar = nullptr;
    // A monster's own record goes with it, unless the agent team list still
    // holds the agent, or an outpost keeps the monsters of class flag 0x10.
    const AgentId agent = targetChar->m_agent;
    const bool kept =
        (targetChar->m_flags & CCharCliChar::FLAG_CLASS_4) && MissionCliGetMap() == MISSION_MAP_OUTPOST;
    if (agent < context->agentRecs.Count() && !targetChar->IsPlayer() && !kept &&
        !ICharCliAgentTeamFind(context, agent)) {
        CharCliAgentRec& record = context->agentRecs[agent];
        MemFree(record.name);
        record = {};
    }
    // The view forgets what it kept for a player of another team.
    if (targetChar->IsPlayer() && AgentGetTeamToken(agent) != context->playerTeamToken)
        AvAgentStateReset(agent);
    AvDestroyView(agent);
    delete targetChar;
}

} // namespace

void CharCliCharNotify(const AgentNotify& notify) {
    CCharCliChar* const targetChar = static_cast<CCharCliChar*>(notify.targetObject);
    ASSERT(targetChar);
    ASSERT((notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent));
    switch (notify.code) {
    case AgentNotify::NOTIFY_CREATE:
        IOnCreate(targetChar);
        break;
    case AgentNotify::NOTIFY_REMOVE:
        IOnRemove(targetChar);
        break;
    case AgentNotify::NOTIFY_TEAM_TOKEN:
        AvCharEffect08(targetChar->m_agent, CharCliAgentGetRelation(targetChar->m_agent));
        break;
    default:
        // Movement and control words belong to the moving character, which
        // is not kept here yet.
        break;
    }
}
