// The stand-in that the program links while the agent system is not built.
#include <gtest/gtest.h>

#include "engine/agent/agent.h"

#include "tests/support/testprop.h"

namespace {

class CTimed : public CAgentTimedObject {
public:
    void OnTimer() override { ADD_FAILURE() << "no clock runs"; }
};

void IFactory(AgentId, uint32_t, AgentNotifyProc*, void**) {
    ADD_FAILURE() << "no agent is ever made";
}

TEST(AgentStandIn, HasNoAgents) {
    CTestPropScope scope;
    AgentRegisterDef(1, IFactory);
    AgentRegisterDef(AGENT_MAX_DEF_COUNT - 1, IFactory);
    uint32_t agentDef = 7;
    void* object = &agentDef;
    EXPECT_FALSE(AgentGetInfo(1, &agentDef, &object));
    EXPECT_EQ(0u, AgentGetTeamToken(1));
    EXPECT_EQ(0u, AgentGetTime());
    CTimed timed;
    AgentTimerReschedule(&timed, 100);
    EXPECT_FALSE(timed.IsLinked());
}

TEST(AgentStandIn, DefinitionKindsAreOneToEight) {
    EXPECT_DEATH(AgentRegisterDef(0, IFactory), "agentDef");
    EXPECT_DEATH(AgentRegisterDef(AGENT_MAX_DEF_COUNT, IFactory), "agentDef < AGENT_MAX_DEF_COUNT");
}

} // namespace
