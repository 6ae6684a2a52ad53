// What the tests of the modules above the agent system put in its place
// while it is not built: a world held in property-context slot 2, where the
// agent system will keep its context. The stand-in hands every call to the
// world of the current context; with none there (the program registers
// nothing in slot 2) it has no agents. The program never calls these.
#pragma once

#include "engine/agent/agent.h"

class IAgentWorld {
public:
    virtual ~IAgentWorld() = default;
    virtual void RegisterDef(uint32_t agentDef, AgentFactory factory) = 0;
    virtual bool GetInfo(AgentId agent, uint32_t* agentDef, void** object) = 0;
    virtual uint32_t GetTeamToken(AgentId agent) = 0;
    virtual uint32_t GetTime() = 0;
    virtual void TimerReschedule(CAgentTimedObject* object, uint32_t targetMs) = 0;
    virtual void TimerRemoveAt(AgentTimerQueue* queue, uint32_t index) = 0;
    virtual void GetPosition(AgentPoint* out, AgentId agent) = 0;
    virtual void GetFacing(Coord2f* out, AgentId agent) = 0;
    virtual void GetVelocity(Coord2f* out, AgentId agent) = 0;
    virtual bool IsValid(AgentId agent) = 0;
    // Every command to the agents (a move, a stop, a turn...) by its call's
    // name, with the agent (0 for none) and its arguments in order, as
    // doubles (words and floats alike, exactly), once the stand-in checked
    // them.
    virtual void Command(const char call[], AgentId agent, const double values[], uint32_t count) = 0;
};
