// The character objects over the fake world: what each notification does,
// and the controlled character's walks, facing, turns, timers, equipment and
// agent events, with the turns the server hears of.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/chardata.h"

#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "engine/text/text.h"

#include "base/os/core/mem.h"
#include "base/os/exe/exeapi.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TEAM_PLAYER = 0x626C7565; // 'blue'
constexpr uint32_t TEAM_OTHER = 0x72656420;  // 'red '
constexpr PlayerId kLocalPlayer = 3;
constexpr PlayerId kOtherPlayer = 5;
constexpr AgentId kControlled = 12;
constexpr uint32_t kMonsterClass = 1;
constexpr uint32_t kRotationMsg = 62;

using Calls = std::vector<TestAgentCall>;
using Broadcasts = std::vector<TestBroadcast>;

bool IsUnset(const AgentPoint& point) {
    return point.position == AGENT_INVALID_POSITION && point.plane == 0 && point.word == 0;
}

class CharCliCharTest : public testing::Test {
protected:
    void SetUp() override {
        CharCliContext* const context = ICharCliGetContext();
        context->playerTeamToken = TEAM_PLAYER;
        context->localPlayerId = kLocalPlayer;
        ICharCliMonsterClassGrow(context, kMonsterClass)->data.classFlags = 0x1030;
        // The local player is female, the other male.
        ICharCliPlayerGrow(context, kLocalPlayer)->data.appearance =
            CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, 1);
        ICharCliPlayerGrow(context, kOtherPlayer)->data.appearance = 0;
        ASSERT_TRUE(m_session->IsConnected());
    }
    void TearDown() override {
        m_spy.reset();
        m_session.reset();
        m_scope.reset();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    static CTestWorld& World() { return CTestWorld::Get(); }
    static CCharCliChar* IChar(AgentId agent) { return static_cast<CCharCliChar*>(World().GetObject(agent)); }
    static void IPlayer(AgentId agent, PlayerId player, uint32_t teamToken = TEAM_PLAYER) {
        World().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + player, teamToken);
    }
    static void IMonster(AgentId agent, uint32_t index = kMonsterClass) {
        World().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + index, TEAM_OTHER);
    }
    // The controlled character, standing at the origin facing +x, its
    // creation's calls taken.
    CCharCliChar* IControlled() {
        IPlayer(kControlled, kLocalPlayer);
        World().TakeCalls();
        return IChar(kControlled);
    }
    // The rotations the server received since the last call, as {angle,
    // fraction}.
    std::vector<std::pair<float, float>> IRotations() {
        std::vector<std::pair<float, float>> rotations;
        for (const std::vector<uint8_t>& record : m_session->TakeReceived()) {
            uint32_t words[3] = {};
            EXPECT_EQ(sizeof(words), record.size());
            memcpy(words, record.data(), sizeof(words));
            EXPECT_EQ(kRotationMsg, words[0]);
            float angle;
            float fraction;
            memcpy(&angle, &words[1], sizeof(angle));
            memcpy(&fraction, &words[2], sizeof(fraction));
            rotations.emplace_back(angle, fraction);
        }
        return rotations;
    }

    std::optional<CTestPropScope> m_scope{std::in_place};
    std::optional<CTestGameSession> m_session{std::in_place};
    std::optional<CTestBroadcastSpy> m_spy{std::in_place, std::map<uint32_t, uint32_t>{
                                                              {UI_MSG_CONTROLLED_STOPPED, 0},
                                                              {UI_MSG_PLAYER_CHAR_RESET, 0},
                                                              {UI_MSG_CONTROLLED_CHAR_CHANGED, 4},
                                                          }};
};

// One scene of notifications: each row acts, then holds the agent system's
// and the views' calls, the broadcasts and the log lines to what came.
TEST_F(CharCliCharTest, Notifications) {
    CharCliContext* const context = ICharCliGetContext();
    IMissionCliSetMap(MISSION_MAP_GAME);
    context->agentTeams.Add(CharCliAgentTeam{21, 1, CHAR_CLASS_MONSTER_BASE + kMonsterClass});
    struct Row {
        const char* title;
        std::function<void()> act;
        Calls calls;
        Broadcasts broadcasts;
        std::vector<std::string> lines;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"code 0: the local player's character is the controlled one",
         [] { IPlayer(kControlled, kLocalPlayer); },
         {{"AvCreateCharacterEx", kControlled, {CHAR_CLASS_PLAYER_BASE + kLocalPlayer, kLocalPlayer}}},
         {},
         {},
         [&] {
             CCharCliChar* const object = IChar(kControlled);
             EXPECT_EQ(object, context->playerControlledChar);
             EXPECT_EQ(CCharCliChar::FLAG_CONTROLLED, object->m_flags);
             EXPECT_EQ(1.0f, object->m_facingDirection.x) << "facing as its agent";
             EXPECT_EQ(CHAR_WEAPON_TYPE_NONE, object->m_weaponType);
             EXPECT_TRUE(IsUnset(object->m_path[0]));
         }},
        {"code 0: another player's character",
         [] { IPlayer(13, kOtherPlayer); },
         {{"AvCreateCharacterEx", 13, {CHAR_CLASS_PLAYER_BASE + kOtherPlayer, kOtherPlayer}}},
         {},
         {},
         [&] {
             EXPECT_EQ(0u, IChar(13)->m_flags);
             EXPECT_EQ(IChar(kControlled), context->playerControlledChar);
         }},
        {"code 0: a monster takes bits 3 to 5 from its class flags",
         [] { IMonster(20); },
         {{"AvCreateCharacter", 20, {CHAR_CLASS_MONSTER_BASE + kMonsterClass}}},
         {},
         {},
         [] {
             EXPECT_EQ(CCharCliChar::FLAG_CLASS_4 | CCharCliChar::FLAG_CLASS_5 |
                           CCharCliChar::FLAG_NEVER_TURN,
                       IChar(20)->m_flags);
         }},
        {"code 0: a monster of the team list on a game map",
         [] { IMonster(21); },
         {{"AvCreateCharacter", 21, {CHAR_CLASS_MONSTER_BASE + kMonsterClass}}},
         {},
         {},
         [] { EXPECT_TRUE(IChar(21)->m_flags & CCharCliChar::FLAG_KNOWN_IN_GAME); }},
        {"code 0: a controlled character of another team is kept and logged",
         [] { IPlayer(14, kLocalPlayer, TEAM_OTHER); },
         {{"AvCreateCharacterEx", 14, {CHAR_CLASS_PLAYER_BASE + kLocalPlayer, kLocalPlayer}}},
         {},
         {"Char: agent 14: context->playerTeamToken == AgentGetTeamToken(m_agent) fails"},
         [&] { EXPECT_EQ(IChar(14), context->playerControlledChar); }},
        {"code 0: a monster of no known class has no view",
         [] { IMonster(22, 9); },
         {},
         {},
         {"Char: agent 22: monster class 9 unknown"},
         [] { EXPECT_NE(nullptr, IChar(22)); }},
        {"code 2 bit 0: the player controls another character",
         [] { World().Notify(13, AgentNotify::NOTIFY_CONTROL, 1); },
         {{"AvCharNotifyScore", 13, {}}},
         {{UI_MSG_CONTROLLED_CHAR_CHANGED, TestBroadcastWords({kOtherPlayer})}},
         {},
         [&] {
             EXPECT_EQ(IChar(13), context->playerControlledChar);
             EXPECT_EQ(kOtherPlayer, context->localPlayerId);
             EXPECT_TRUE(IChar(13)->m_flags & CCharCliChar::FLAG_CONTROLLED);
         }},
        {"code 2 bit 1: the character anew, the texts with its sex",
         [&] {
             TextSetPlayerGender(1);
             context->controlledPosition = {{1, 2}, 3, 0};
             World().Notify(13, AgentNotify::NOTIFY_CONTROL, 2);
         },
         {{"AvCharNotifyScore", 13, {}}},
         {{UI_MSG_PLAYER_CHAR_RESET, {}}},
         {},
         [&] {
             EXPECT_EQ(0u, TextGetPlayerGender());
             EXPECT_TRUE(IsUnset(context->controlledPosition));
         }},
        {"code 2 bits 0 and 1: the reset's broadcast first",
         [] { World().Notify(kControlled, AgentNotify::NOTIFY_CONTROL, 3); },
         {{"AvCharNotifyScore", kControlled, {}}},
         {{UI_MSG_PLAYER_CHAR_RESET, {}},
          {UI_MSG_CONTROLLED_CHAR_CHANGED, TestBroadcastWords({kLocalPlayer})}},
         {},
         [&] {
             EXPECT_EQ(1u, TextGetPlayerGender());
             EXPECT_EQ(IChar(kControlled), context->playerControlledChar);
         }},
        {"code 2 on a monster: no player to control, no sex to give",
         [] { World().Notify(20, AgentNotify::NOTIFY_CONTROL, 3); },
         {{"AvCharNotifyScore", 20, {}}},
         {{UI_MSG_PLAYER_CHAR_RESET, {}}},
         {"Char: agent 20: playerIndex < players.Count() fails", "Char: agent 20: IsPlayer() fails"},
         [&] { EXPECT_EQ(IChar(kControlled), context->playerControlledChar); }},
        {"code 3: the new relation",
         [] { World().SetTeamToken(13, TEAM_OTHER); },
         {{"AvCharEffect08", 13, {3}}},
         {},
         {},
         nullptr},
        {"codes 6 and 7: the ends of a turn change nothing",
         [] {
             World().Notify(kControlled, AgentNotify::NOTIFY_ROTATE_ENDED, 0);
             World().Notify(kControlled, AgentNotify::NOTIFY_ROTATE_REACHED, 0);
         },
         {},
         {},
         {},
         [] { EXPECT_EQ(0u, World().QueuedCount()); }},
        {"code 4: the path goes and the facing is updated",
         [] {
             IChar(kControlled)->m_moveSequence = 4;
             IChar(kControlled)->m_path[0] = {{5, 5}, 0, 0};
             World().Notify(kControlled, AgentNotify::NOTIFY_MOVE_STOPPED, 4);
         },
         {},
         {},
         {},
         [] {
             EXPECT_EQ(0u, IChar(kControlled)->m_moveSequence);
             EXPECT_TRUE(IsUnset(IChar(kControlled)->m_path[0]));
             EXPECT_EQ(1u, World().QueuedCount());
             EXPECT_EQ(250u, IChar(kControlled)->GetTargetMs());
         }},
        {"code 1: the controlled character goes, and its reported position",
         [&] {
             context->controlledPosition = {{1, 2}, 3, 0};
             World().RemoveAgent(kControlled);
         },
         {{"AvDestroyView", kControlled, {}}},
         {},
         {},
         [&] {
             EXPECT_EQ(nullptr, context->playerControlledChar);
             EXPECT_TRUE(IsUnset(context->controlledPosition));
             EXPECT_EQ(0u, World().QueuedCount()) << "its timer with it";
         }},
        {"code 1: a player of another team loses its kept display state",
         [] { World().RemoveAgent(13); },
         {{"AvAgentStateReset", 13, {}}, {"AvDestroyView", 13, {}}},
         {},
         {},
         nullptr},
    };
    CTestLogCapture log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        row.act();
        EXPECT_EQ(row.calls, World().TakeCalls());
        EXPECT_EQ(row.broadcasts, m_spy->Take());
        EXPECT_EQ(row.lines, log.TakeTexts());
        if (row.check)
            row.check();
    }
}

TEST_F(CharCliCharTest, NotificationsOfAnotherAgentAreFatal) {
    IMonster(20);
    IMonster(21);
    AgentNotify notify = {};
    notify.targetAgent = 21;
    notify.targetObject = IChar(20);
    for (const uint32_t code : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        notify.code = code;
        EXPECT_DEATH(CharCliCharNotify(notify),
                     "\\(notify.code == notify.NOTIFY_CREATE\\) \\|\\| \\(notify.targetAgent == "
                     "targetChar->m_agent\\)");
    }
    notify.code = AgentNotify::NOTIFY_CREATE;
    notify.targetObject = nullptr;
    EXPECT_DEATH(CharCliCharNotify(notify), "targetChar");
    // At creation the agent is not compared.
    notify.targetObject = IChar(20);
    World().TakeCalls();
    CharCliCharNotify(notify);
    EXPECT_EQ((Calls{{"AvCreateCharacter", 20, {CHAR_CLASS_MONSTER_BASE + kMonsterClass}}}),
              World().TakeCalls());
}

// A direction walk: the map's walk gives at most nine points, those within
// a unit of the start are there already, the first of the rest is walked to
// at the motion's share of full speed (less where the path bends away), and
// the others wait for the agent to reach it.
TEST_F(CharCliCharTest, DirectionWalks) {
    CCharCliChar* const object = IControlled();
    CharCliContext* const context = ICharCliGetContext();
    std::vector<MapPoint> points = {{0.5f, 0, 0, 0}};
    for (uint32_t i = 1; i <= 10; ++i)
        points.push_back({5.0f * i, 0, 0, 0});
    World().SetPathPoints(points);
    context->controlledPosition = {{1, 2}, 0, 0};
    EXPECT_TRUE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
    const Calls started = {
        {"MapWalk", 0, {0, 0, 0, 60, 0, 9}},
        {"AgentSetFacing", kControlled, {1, 0, 1}},
        {"AgentMoveToPoint", kControlled, {5, 0, 0, 0, 1, 0, 1}},
    };
    EXPECT_EQ(started, World().TakeCalls());
    EXPECT_TRUE(IsUnset(context->controlledPosition)) << "the next report goes";
    // Nine points asked: the one within a unit dropped, one walked to, seven kept.
    EXPECT_EQ(40.0f, object->m_path[6].position.x);
    EXPECT_TRUE(IsUnset(object->m_path[7]));

    // Each point reached walks on to the next, the stale sequence stops it.
    World().SetPosition(kControlled, {{5, 0}, 0, 0});
    World().Notify(kControlled, AgentNotify::NOTIFY_MOVE_REACHED, 1);
    EXPECT_EQ((Calls{{"AgentMoveToPoint", kControlled, {10, 0, 0, 0, 1, 0, 2}}}), World().TakeCalls());
    EXPECT_EQ(15.0f, object->m_path[0].position.x);
    World().Notify(kControlled, AgentNotify::NOTIFY_MOVE_REACHED, 1);
    EXPECT_TRUE(World().TakeCalls().empty());
    EXPECT_EQ(0u, object->m_moveSequence);
    EXPECT_TRUE(IsUnset(object->m_path[0]));

    struct Case {
        const char* title;
        Coord2f direction;
        uint32_t code;
        MapPoint point;
        bool facing; // AgentSetFacing called
        float speed;
    };
    const Case kCases[] = {
        {"the same direction and code", {1, 0.01f}, 1, {5, 0, 0, 0}, false, 1.0f},
        {"a new direction", {1, 0.02f}, 1, {5, 0, 0, 0}, true, 1.0f},
        {"backwards", {-1, 0}, 4, {-5, 0, 0, 0}, true, 0.66f},
        {"sideways", {0, 1}, 7, {0, 5, 0, 0}, true, 0.75f},
        {"a path bent square to the walk", {0, 1}, 7, {5, 0, 0, 0}, false, 0.75f * 0.33f},
        {"a path bent a little", {1, 0}, 2, {4, 3, 0, 0}, true, 0.81f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        World().SetPathPoints({c.point});
        EXPECT_TRUE(object->MoveDirection({0, 0, 0}, c.direction, {c.point.x, c.point.y}, c.code));
        const Calls calls = World().TakeCalls();
        ASSERT_EQ(c.facing ? 3u : 2u, calls.size());
        if (c.facing) {
            EXPECT_EQ((TestAgentCall{
                          "AgentSetFacing", kControlled, {c.direction.x, c.direction.y, (double)c.code}}),
                      calls[1]);
        }
        EXPECT_EQ("AgentMoveToPoint", calls.back().call);
        EXPECT_FLOAT_EQ(c.speed, (float)calls.back().values[4]);
        EXPECT_EQ(0.0, calls.back().values[5]) << "facing mode of a direction walk";
    }

    // Nothing to walk: no point, or every point there already.
    World().SetPathPoints({});
    EXPECT_FALSE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
    World().SetPathPoints({{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}});
    EXPECT_FALSE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
    World().TakeCalls();
}

// Locked, held and dead characters only forget their track; a move of
// another character than the controlled one is our own fault.
TEST_F(CharCliCharTest, CharactersThatCannotWalk) {
    CCharCliChar* const object = IControlled();
    CharCliContext* const context = ICharCliGetContext();
    World().SetPathPoints({{5, 0, 0, 0}});
    struct Case {
        const char* title;
        uint32_t flags;
        uint32_t status;
    };
    const Case kCases[] = {
        {"locked", CCharCliChar::FLAG_MOVE_LOCKED, 0},
        {"held", 0, CHAR_STATUS_HELD},
        {"dead", 0, CHAR_STATUS_DEAD},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        object->m_flags = CCharCliChar::FLAG_CONTROLLED | c.flags;
        object->m_status = c.status;
        context->controlledPosition = {{1, 2}, 0, 0};
        EXPECT_TRUE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
        EXPECT_EQ((Calls{{"AgentTrackReset", kControlled, {}}}), World().TakeCalls());
        EXPECT_TRUE(IsUnset(context->controlledPosition));
    }
    IMonster(20);
    EXPECT_DEATH(IChar(20)->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1),
                 "this == context->playerControlledChar");
    EXPECT_DEATH(IChar(20)->MoveToPoint({9, 9, 0}), "this == context->playerControlledChar");
}

TEST_F(CharCliCharTest, MovesToAPoint) {
    CCharCliChar* const object = IControlled();
    // Within a unit: no walk, but the facing turns to the goal.
    EXPECT_TRUE(object->MoveToPoint({0, 0.8f, 0}));
    EXPECT_TRUE(World().TakeCalls().empty());
    EXPECT_EQ(0.0f, object->m_facingDirection.x);
    EXPECT_EQ(1.0f, object->m_facingDirection.y);
    EXPECT_EQ(1u, World().QueuedCount());

    World().SetPathPoints({{0, 0, 0, 0}, {3, 4, 0, 0}, {30, 40, 0, 0}});
    object->m_moveDirection = {1, 0};
    EXPECT_TRUE(object->MoveToPoint({30, 40, 0}));
    const Calls calls = {
        {"MapFindPath", 0, {0, 0, 0, 30, 40, 0, 10000, 9}},
        {"AgentMoveToPoint", kControlled, {3, 4, 0, 0, 1, 1, 1}},
    };
    EXPECT_EQ(calls, World().TakeCalls());
    EXPECT_FLOAT_EQ(0.6f, object->m_facingDirection.x);
    EXPECT_EQ(0.0f, object->m_moveDirection.x) << "no direction to bend from";
    EXPECT_EQ(30.0f, object->m_path[0].position.x);
    // Reached: on at full speed, however the path bends.
    World().SetPosition(kControlled, {{3, 4}, 0, 0});
    World().Notify(kControlled, AgentNotify::NOTIFY_MOVE_REACHED, 1);
    EXPECT_EQ((Calls{{"AgentMoveToPoint", kControlled, {30, 40, 0, 0, 1, 1, 2}}}), World().TakeCalls());
    // The last point reached: the path is done.
    World().Notify(kControlled, AgentNotify::NOTIFY_MOVE_REACHED, 2);
    EXPECT_EQ(0u, object->m_moveSequence);

    World().SetPathPoints({});
    EXPECT_FALSE(object->MoveToPoint({30, 40, 0}));
    // Held: the track is forgotten, nothing walks.
    object->m_status = CHAR_STATUS_HELD;
    World().TakeCalls();
    EXPECT_TRUE(object->MoveToPoint({30, 40, 0}));
    EXPECT_EQ((Calls{{"AgentTrackReset", kControlled, {}}}), World().TakeCalls());
}

TEST_F(CharCliCharTest, StoppingForgetsThePathAndTellsTheFrames) {
    CCharCliChar* const object = IControlled();
    World().SetPathPoints({{5, 0, 0, 0}, {10, 0, 0, 0}});
    ASSERT_TRUE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
    World().TakeCalls();
    object->StopMoving();
    EXPECT_EQ((Calls{{"AgentTrackReset", kControlled, {}}}), World().TakeCalls());
    EXPECT_EQ((Broadcasts{{UI_MSG_CONTROLLED_STOPPED, {}}}), m_spy->Take());
    EXPECT_EQ(0u, object->m_moveSequence);
    EXPECT_TRUE(IsUnset(object->m_path[0]));
    // Another character stops without a word to the frames.
    IMonster(20);
    IChar(20)->StopMoving();
    EXPECT_TRUE(m_spy->Take().empty());
    object->StopAgent();
    World().TakeCalls();
}

} // namespace
