// The stand-in of the agent system: no agents, unless a test put a world in
// the agent context's slot.
#include "engine/agent/agentseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"

namespace {

IAgentWorld* IWorld() {
    return static_cast<IAgentWorld*>(PropGet(PROP_SLOT_AGENT));
}

} // namespace

CAgentTimedObject::~CAgentTimedObject() {
    if (m_queue)
        AgentListRemoveAt(m_queue, m_queueIndex);
}

void AgentRegisterDef(uint32_t agentDef, AgentFactory factory) {
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    if (IAgentWorld* const world = IWorld())
        world->RegisterDef(agentDef, factory);
}

bool AgentGetInfo(AgentId agent, uint32_t* agentDef, void** object) {
    IAgentWorld* const world = IWorld();
    return world && world->GetInfo(agent, agentDef, object);
}

uint32_t AgentGetTeamToken(AgentId agent) {
    IAgentWorld* const world = IWorld();
    return world ? world->GetTeamToken(agent) : 0;
}

uint32_t AgentGetTime() {
    IAgentWorld* const world = IWorld();
    return world ? world->GetTime() : 0;
}

void AgentTimerReschedule(CAgentTimedObject* object, uint32_t targetMs) {
    ASSERT(object);
    if (IAgentWorld* const world = IWorld())
        world->TimerReschedule(object, targetMs);
}

void AgentListRemoveAt(AgentTimerQueue* queue, uint32_t index) {
    ASSERT(queue);
    if (IAgentWorld* const world = IWorld())
        world->TimerRemoveAt(queue, index);
}
