// The fake world stands where the agent system will: what the modules above
// it see through the agent system's calls.
#include <gtest/gtest.h>

#include "engine/agent/agent.h"
#include "engine/map/map.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <optional>
#include <vector>

namespace {

// One entry of a shared log. Notifications and factory calls go into the same vector, so comparing
// the whole vector also checks their order.
struct Seen {
    AgentId agent;
    uint32_t code;
    uint32_t value;
    bool operator==(const Seen& other) const = default;
};
std::vector<Seen> s_seen;
int s_object;

// Every agent here shares the one object that IFactory hands out, so a notification with any other
// target object fails the running test.
void INotify(const AgentNotify& notify) {
    EXPECT_EQ(&s_object, notify.targetObject);
    s_seen.push_back({notify.targetAgent, notify.code, notify.value});
}

// Logs the creation under code 100 with the server data as its value, then gives the world the
// procedure and the object that later notifications go to.
void IFactory(AgentId agent, uint32_t serverData, uint32_t, AgentNotifyProc* notify, void** object) {
    s_seen.push_back({agent, 100, serverData});
    *notify = INotify;
    *object = &s_object;
}

class TestWorld : public testing::Test {
protected:
    // The scope ends before ExeTeardown runs. s_seen is a global, so entries left in it would turn
    // up in the next test of the same process.
    void TearDown() override {
        m_scope.reset();
        s_seen.clear();
        ExeTeardown();
    }
    // Built together with the fixture, so it exists before the test body asks for its world. The
    // optional lets TearDown end it ahead of the fixture's own destruction.
    std::optional<CTestPropScope> m_scope{std::in_place};
};

TEST_F(TestWorld, AgentsComeAndGoWithTheirNotifications) {
    CTestWorld& world = CTestWorld::Get();
    // Registered before CreateAgent, which reaches the factory through this number.
    AgentRegisterDef(3, IFactory);
    world.CreateAgent(7, 3, 0x20000001, 0x61626364);
    uint32_t agentDef = 0;
    void* object = nullptr;
    ASSERT_TRUE(AgentGetInfo(7, &agentDef, &object));
    EXPECT_EQ(3u, agentDef);
    EXPECT_EQ(&s_object, object);
    EXPECT_TRUE(AgentIsValid(7));
    EXPECT_EQ(0x61626364u, AgentGetTeamToken(7));
    world.SetTeamToken(7, 0x616E696D);
    EXPECT_EQ(0x616E696Du, AgentGetTeamToken(7));
    world.Notify(7, AgentNotify::NOTIFY_MOVE_REACHED, 12);
    world.RemoveAgent(7);
    EXPECT_FALSE(AgentGetInfo(7, &agentDef, &object));
    // The factory's entry comes before NOTIFY_CREATE. The token given at creation brings no entry
    // of its own, while the later SetTeamToken does, with 0 as the value and not the token.
    const std::vector<Seen> seen = {{7, 100, 0x20000001},
                                    {7, AgentNotify::NOTIFY_CREATE, 0},
                                    {7, AgentNotify::NOTIFY_TEAM_TOKEN, 0},
                                    {7, AgentNotify::NOTIFY_MOVE_REACHED, 12},
                                    {7, AgentNotify::NOTIFY_REMOVE, 0}};
    EXPECT_EQ(seen, s_seen);
    // Another context has a world of its own.
    CTestPropScope other;
    EXPECT_NE(&world, &CTestWorld::Get());
}

TEST_F(TestWorld, PlacesAndCommandsOfAgents) {
    CTestWorld& world = CTestWorld::Get();
    AgentRegisterDef(1, IFactory);
    world.CreateAgent(4, 1, 0);
    world.SetPosition(4, {{3.5f, -2}, 2, 0});
    world.SetFacing(4, {0, 1});
    world.SetVelocity(4, {0.5f, 0});
    AgentPlanePoint point = {};
    AgentGetPositionPlane(&point, 4);
    EXPECT_EQ(3.5f, point.x);
    EXPECT_EQ(-2.0f, point.y);
    EXPECT_EQ(2u, point.plane);
    Coord2f facing = {};
    AgentGetFacing(&facing, 4);
    EXPECT_EQ(1.0f, facing.y);
    Coord2f velocity = {};
    AgentGetVelocity(&velocity, 4);
    EXPECT_EQ(0.5f, velocity.x);

    AgentMoveToPoint(4, {{10, 20}, 1, 0}, 0.5f, 1, 9);
    AgentRotate(4, 1.0f, 100.0f, 3); // held to the largest turn rate
    AgentRotate(4, -1.0f, 0.0f, 0);  // and the smallest
    AgentStop(4, 0);
    AgentSetFacing(4, {0, 1}, 15);
    AgentTrackReset(4);
    AgentSetPathMismatch();
    // The turn rates 100 and 0 appear here as the limits they were held to. AgentSetPathMismatch
    // names no agent and is logged with agent 0.
    const std::vector<TestAgentCall> calls = {
        {"AgentMoveToPoint", 4, {10, 20, 1, 0, 0.5f, 1, 9}},
        {"AgentRotate", 4, {1.0f, AGENT_MAX_TURN_RATE, 3}},
        {"AgentRotate", 4, {-1.0f, AGENT_MIN_TURN_RATE, 0}},
        {"AgentStop", 4, {0}},
        {"AgentSetFacing", 4, {0, 1, 15}},
        {"AgentTrackReset", 4, {}},
        {"AgentSetPathMismatch", 0, {}},
    };
    EXPECT_EQ(calls, world.TakeCalls());
    EXPECT_TRUE(world.TakeCalls().empty());
}

// Logs time and id as one number, time * 10 + id, so id 2 firing at 50 gives 502. Ids have to stay
// below 10 to be told apart from the time.
class CTimed : public CAgentTimedObject {
public:
    explicit CTimed(std::vector<uint32_t>* fired) : m_fired(fired) {}
    void OnTimer() override {
        m_fired->push_back(AgentGetTime() * 10 + m_id);
        if (m_again)
            AgentTimerReschedule(this, AgentGetTime() + m_again);
        // Cleared after use, so the object re-arms itself once and the queue can run empty.
        m_again = 0;
    }
    std::vector<uint32_t>* m_fired;
    uint32_t m_id = 0;
    uint32_t m_again = 0;
};

TEST_F(TestWorld, TheClockServesTheTimedObjectsInOrder) {
    CTestWorld& world = CTestWorld::Get();
    std::vector<uint32_t> fired;
    CTimed a(&fired);
    CTimed b(&fired);
    CTimed c(&fired);
    a.m_id = 1;
    b.m_id = 2;
    c.m_id = 3;
    AgentTimerReschedule(&b, 50);
    AgentTimerReschedule(&a, 50); // the same time: after b, queued before it
    AgentTimerReschedule(&c, 20);
    c.m_again = 40; // fires again at 60
    // Reaches only c, due at 20: 20 * 10 + 3 = 203.
    world.Advance(49);
    EXPECT_EQ((std::vector<uint32_t>{203}), fired);
    EXPECT_EQ(49u, AgentGetTime());
    // Runs from 49 to 149. Each object sees its own due time and not the end time: b and a at 50,
    // then c at 20 + 40 = 60.
    world.Advance(100);
    EXPECT_EQ((std::vector<uint32_t>{203, 502, 501, 603}), fired);
    EXPECT_EQ(149u, AgentGetTime());
    EXPECT_EQ(0u, world.QueuedCount()) << "fired and not re-armed: out of the queue";
}

// The world's map answers the facade's path queries without a map loaded:
// its points cut to the query's maximum, straight distances on one plane.
TEST_F(TestWorld, TheMapsPathsAreTheWorlds) {
    CTestWorld& world = CTestWorld::Get();
    MapPoint points[4] = {};
    // Starts at a value other than 0, so the check below shows that MapWalk wrote it.
    uint32_t count = 7;
    MapWalk({1, 2, 3, 0}, {4, 5}, 0, 4, &count, points);
    EXPECT_EQ(0u, count) << "no points given";
    world.SetPathPoints({{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 1, 0}});
    // The maximum of 2 cuts off the third point.
    MapFindPath({0, 0, 0, 0}, {9, 9, 1, 0}, 500, 2, &count, points);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(2.0f, points[1].x);
    MapWalk({0, 0, 0, 0}, {4, 5}, 0, 4, &count, points);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(1u, points[2].plane);
    const std::vector<TestAgentCall> calls = {
        {"MapWalk", 0, {1, 2, 3, 4, 5, 4}},
        {"MapFindPath", 0, {0, 0, 0, 9, 9, 1, 500, 2}},
        {"MapWalk", 0, {0, 0, 0, 4, 5, 4}},
    };
    EXPECT_EQ(calls, world.TakeCalls());
    EXPECT_EQ(5.0f, MapGetPathDistance({0, 0, 0, 0}, {3, 4, 0, 0}, 10, false));
    // The distance of 50 is beyond the limit of 10, and the answer is then the limit plus one.
    EXPECT_EQ(11.0f, MapGetPathDistance({0, 0, 0, 0}, {30, 40, 0, 0}, 10, false));
    EXPECT_EQ(11.0f, MapGetPathDistance({0, 0, 0, 0}, {3, 4, 1, 0}, 10, false)) << "no way between planes";
    // With the last argument true, the differing planes no longer block the way.
    EXPECT_EQ(5.0f, MapGetPathDistance({0, 0, 0, 0}, {3, 4, 1, 0}, 10, true));
}

} // namespace
