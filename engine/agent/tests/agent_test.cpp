// The stand-in that the program links while the agent system is not built.
#include <gtest/gtest.h>

#include "engine/agent/agent.h"

#include "tests/support/testprop.h"

namespace {

class CTimed : public CAgentTimedObject {
public:
    // OnTimer is pure virtual, so a concrete type must define it; a call here fails the running
    // test.
    void OnTimer() override { ADD_FAILURE() << "no clock runs"; }
};

void IFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc*, void**) {
    ADD_FAILURE() << "no agent is ever made";
}

TEST(AgentStandIn, HasNoAgents) {
    CTestPropScope scope;
    AgentRegisterDef(1, IFactory);
    // AGENT_MAX_DEF_COUNT - 1 is 8, so the two calls cover both ends of the accepted range.
    AgentRegisterDef(AGENT_MAX_DEF_COUNT - 1, IFactory);
    uint32_t agentDef = 7;
    void* object = &agentDef;
    EXPECT_FALSE(AgentGetInfo(1, &agentDef, &object));
    EXPECT_EQ(0u, AgentGetTeamToken(1));
    EXPECT_EQ(0u, AgentGetTime());
    CTimed timed;
    AgentTimerReschedule(&timed, 100);
    // IsLinked reads m_queue, so this shows the reschedule left it null.
    EXPECT_FALSE(timed.IsLinked());
}

TEST(AgentStandIn, AnswersForNoAgent) {
    CTestPropScope scope;
    // Starts with values unlike the expected ones, so plane 3 reading back as 0 proves the call
    // wrote it.
    AgentPoint point = {{1, 2}, 3, 4};
    AgentGetPosition(&point, 5);
    EXPECT_EQ(AGENT_INVALID_POSITION, point.position);
    EXPECT_EQ(0u, point.plane);
    Coord2f facing = {};
    AgentGetFacing(&facing, 5);
    EXPECT_EQ(1.0f, facing.x);
    Coord2f velocity = {1, 1};
    AgentGetVelocity(&velocity, 5);
    EXPECT_EQ(0.0f, velocity.x);
    EXPECT_EQ(0.0f, velocity.y);
    EXPECT_FALSE(AgentIsValid(5));
    // Nothing is checked after these two: they pass by returning without an assertion.
    AgentStop(5, 1);
    AgentResetPredicted();
}

TEST(AgentStandIn, CommandsCheckTheirArguments) {
    const AgentPoint point = {{10, 20}, 0, 0};
    // 16 is the first value outside the mask: 16 & ~15 leaves 16. The pattern is a regular
    // expression, hence the escaped parentheses.
    EXPECT_DEATH(AgentSetFacing(1, {1, 0}, 16), "!\\(facing & ~AGENT_FACING_MASK\\)");
    EXPECT_DEATH(AgentMoveToPoint(1, {AGENT_INVALID_POSITION, 0, 0}, 1.0f, 1, 1),
                 "targetPoint.position != AGENT_INVALID_POSITION");
    EXPECT_DEATH(AgentMoveToPoint(1, point, 0.005f, 1, 1), "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    EXPECT_DEATH(AgentMoveToPoint(1, point, 1.5f, 1, 1), "moveSpeed <= AGENT_MAX_MOVE_SPEED");
}

TEST(AgentStandIn, DefinitionKindsAreOneToEight) {
    EXPECT_DEATH(AgentRegisterDef(0, IFactory), "agentDef");
    // 9 is the first kind past the range.
    EXPECT_DEATH(AgentRegisterDef(AGENT_MAX_DEF_COUNT, IFactory), "agentDef < AGENT_MAX_DEF_COUNT");
}

} // namespace
