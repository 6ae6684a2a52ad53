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
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TEAM_PLAYER = 0x626C7565; // 'blue'
constexpr uint32_t TEAM_OTHER = 0x72656420;  // 'red '
constexpr PlayerId kLocalPlayer = 3;
constexpr PlayerId kOtherPlayer = 5;
constexpr AgentId kControlled = 12;
constexpr uint32_t kMonsterClass = 1;
// First of the three words in a sent rotation record. IRotations expects it in every record, so a
// test that calls it must have caused no other kind of message since the records were last taken.
constexpr uint32_t kRotationMsg = 62;

using Calls = std::vector<TestAgentCall>;
using Broadcasts = std::vector<TestBroadcast>;

// Compares all three parts exactly. A position of AGENT_INVALID_POSITION with a leftover plane or
// word does not count as unset, so a reset that clears the position alone fails here. It serves
// both the path slots and the context's controlledPosition.
bool IsUnset(const AgentPoint& point) {
    return point.position == AGENT_INVALID_POSITION && point.plane == 0 && point.word == 0;
}

class CharCliCharTest : public CTestGameFixture {
protected:
    // Fills the context after the game is open and connected. The number beside each message
    // agrees with the payload the tests see: nothing for the first two, and one 32-bit player
    // index, 4 bytes, for the change of controlled character.
    void SetUp() override {
        OpenGame({
            {UI_MSG_CONTROLLED_STOPPED, 0},
            {UI_MSG_PLAYER_CHAR_RESET, 0},
            {UI_MSG_CONTROLLED_CHAR_CHANGED, 4},
        });
        // A fatal assertion inside ConnectGame returns from that function alone. The macro makes
        // SetUp return too, so the context is not filled after a failed connection.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        CharCliContext* const context = ICharCliGetContext();
        context->playerTeamToken = TEAM_PLAYER;
        context->localPlayerId = kLocalPlayer;
        // 0x1030 has bits 4, 5 and 12 set, and the monster row of Notifications expects exactly
        // FLAG_CLASS_4, FLAG_CLASS_5 and FLAG_NEVER_TURN from it. Class 1 is the only monster
        // class grown here; the row with class 9 depends on that one staying unknown.
        ICharCliMonsterClassGrow(context, kMonsterClass)->data.classFlags = 0x1030;
        // The local player is female, the other male.
        ICharCliPlayerGrow(context, kLocalPlayer)->data.appearance =
            CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, 1);
        // The two players must differ in sex, because the control rows tell by the text gender, 0
        // or 1, whose appearance was read.
        ICharCliPlayerGrow(context, kOtherPlayer)->data.appearance = 0;
    }
    // The mission state is reset as well because a test may set the map, and a map left behind
    // would change how the next test's monsters are created.
    void TearDown() override {
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    static CTestWorld& World() { return CTestWorld::Get(); }
    // The cast is unchecked, so the agent must be one created through IPlayer or IMonster. A null
    // object stays null, which lets a row compare the result with nullptr.
    static CCharCliChar* IChar(AgentId agent) { return static_cast<CCharCliChar*>(World().GetObject(agent)); }
    // The player index travels inside the class id, as CHAR_CLASS_PLAYER_BASE plus the index. The
    // creation notification runs within CreateAgent, so the calls and log lines can be read as
    // soon as this returns.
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
        // TakeSent hands over the records and empties the list, so calling this and dropping the
        // result also serves to discard earlier rotations before a new check.
        std::vector<std::pair<float, float>> rotations;
        for (const std::vector<uint8_t>& record : TakeSent()) {
            uint32_t words[3] = {};
            EXPECT_EQ(sizeof(words), record.size());
            memcpy(words, record.data(), sizeof(words));
            EXPECT_EQ(kRotationMsg, words[0]);
            float angle;
            float fraction;
            // The bits are copied, not converted: the word holds a float's representation, and a
            // numeric conversion from uint32_t would give another number. An infinite angle, which
            // a turn without an end uses, also comes through unchanged.
            memcpy(&angle, &words[1], sizeof(angle));
            memcpy(&fraction, &words[2], sizeof(fraction));
            rotations.emplace_back(angle, fraction);
        }
        return rotations;
    }
};

// One scene of notifications: each row acts, then holds the agent system's
// and the views' calls, the broadcasts and the log lines to what came.
TEST_F(CharCliCharTest, Notifications) {
    CharCliContext* const context = ICharCliGetContext();
    // The map kind and the team entry must both stand before the rows run, because agent 21 gets
    // FLAG_KNOWN_IN_GAME at creation. Agent 20 has the same class but no entry, and its exact flag
    // comparison shows that the class alone is not enough.
    IMissionCliSetMap(MISSION_MAP_GAME);
    context->agentTeams.Add(CharCliAgentTeam{21, 1, CHAR_CLASS_MONSTER_BASE + kMonsterClass});
    // The three lists are compared whole, so an empty one asserts that nothing of that kind came.
    // The check runs after them and may be null where the lists say enough.
    struct Row {
        const char* title;
        std::function<void()> act;
        Calls calls;
        Broadcasts broadcasts;
        std::vector<std::string> lines;
        std::function<void()> check;
    };
    // The rows share one world and must keep their order. Agents 12, 13 and 20 are made early and
    // used later, and the last row needs agent 13 on the other team, where the code 3 row puts it:
    // its removal resets the kept display state, while that of agent 12 does not.
    const Row rows[] = {
        {"code 0: the local player's character is the controlled one",
         [] { IPlayer(kControlled, kLocalPlayer); },
         {{"AvCreateCharacterEx", kControlled, {CHAR_CLASS_PLAYER_BASE + kLocalPlayer, kLocalPlayer}}},
         {},
         {},
         [&] {
             CCharCliChar* const object = IChar(kControlled);
             EXPECT_EQ(object, context->playerControlledChar);
             // Compared for equality, not masked, so a stray class or lock flag on a fresh player
             // character fails as well.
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
             // Taking control moves the local player with it: the index becomes 5, read from the
             // class of agent 13, and the same 5 is the broadcast's payload.
             EXPECT_EQ(kOtherPlayer, context->localPlayerId);
             EXPECT_TRUE(IChar(13)->m_flags & CCharCliChar::FLAG_CONTROLLED);
         }},
        {"code 2 bit 1: the character anew, the texts with its sex",
         [&] {
             // The gender and the position start from values the notification has to change.
             // Player 5's appearance is 0, so a gender still at 1 afterwards would mean that it
             // was not read.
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
             // The row before left the gender at 0, so the 1 can come only from player 3's
             // appearance in this reset.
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
             // Sets up a walk in progress by hand, with a sequence equal to the value the
             // notification carries and one point still waiting.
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
             // The scene does not advance the clock, so the time is still 0 and the facing update
             // falls due 250 ms later. That one timer stays queued for the next row.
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
             // The row before left one timer queued, so 0 here shows that removing the character
             // also takes it off the queue. A timer left there would later run for a character
             // that is gone.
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
        // Taking the calls also empties them, as with the broadcasts and the log lines below, so
        // each row starts from nothing. All three are taken before the row's own check runs.
        EXPECT_EQ(row.calls, World().TakeCalls());
        EXPECT_EQ(row.broadcasts, Take());
        EXPECT_EQ(row.lines, log.TakeTexts());
        // An empty std::function throws when called, and some rows pass nullptr.
        if (row.check)
            row.check();
    }
}

TEST_F(CharCliCharTest, NotificationsOfAnotherAgentAreFatal) {
    IMonster(20);
    IMonster(21);
    AgentNotify notify = {};
    // A deliberate mismatch: the notification names agent 21 but carries the object of agent 20.
    notify.targetAgent = 21;
    notify.targetObject = IChar(20);
    for (const uint32_t code : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        notify.code = code;
        // The death statement runs in a child process, so both characters survive for the next
        // code in the loop. The pattern is a regular expression, which is why the parentheses and
        // bars of the asserted condition are escaped.
        EXPECT_DEATH(CharCliCharNotify(notify),
                     "\\(notify.code == notify.NOTIFY_CREATE\\) \\|\\| \\(notify.targetAgent == "
                     "targetChar->m_agent\\)");
    }
    notify.code = AgentNotify::NOTIFY_CREATE;
    notify.targetObject = nullptr;
    EXPECT_DEATH(CharCliCharNotify(notify), "targetChar");
    // At creation the agent is not compared.
    notify.targetObject = IChar(20);
    // Drops the calls from creating the two monsters, which would otherwise stand ahead of the one
    // expected below.
    World().TakeCalls();
    // The notification still names agent 21, yet the view is made for agent 20: creation goes by
    // the object's own agent and not by the one in the notification.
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
    // Eleven points in all: 0.5, then 5 to 50 in steps of 5. With the limit of nine the walk
    // returns 0.5 to 40. 0.5 is dropped, 5 is walked to, and 10 to 40 fill path slots 0 to 6.
    std::vector<MapPoint> points = {{0.5f, 0, 0, 0}};
    for (uint32_t i = 1; i <= 10; ++i)
        points.push_back({5.0f * i, 0, 0, 0});
    World().SetPathPoints(points);
    context->controlledPosition = {{1, 2}, 0, 0};
    EXPECT_TRUE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
    // MapWalk takes the start with its plane, the goal and the limit of nine. AgentMoveToPoint
    // takes x, y, plane and word, then the share of full speed, the facing mode and the move
    // sequence, which is 1 for this first walk.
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
    // The value is the sequence that the move was sent with. It matches, so slot 0, the point at
    // 10, is sent with sequence 2 and the rest moves down one slot, leaving 15 in front.
    World().Notify(kControlled, AgentNotify::NOTIFY_MOVE_REACHED, 1);
    EXPECT_EQ((Calls{{"AgentMoveToPoint", kControlled, {10, 0, 0, 0, 1, 0, 2}}}), World().TakeCalls());
    EXPECT_EQ(15.0f, object->m_path[0].position.x);
    // Sequence 1 again while 2 is current: the report belongs to an older move. Nothing new is
    // sent, and both the sequence and the kept points are cleared.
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
    // The cases run in order on one character, since a facing call depends on the direction and
    // code of the walk before. With the code still 1, a sideways part of 0.01 sends none and the
    // next case's 0.02 does; the second walk with code 7 repeats the first's direction and sends
    // none. For that one the share is 0.75 for the motion times 0.33 for the square bend, about
    // 0.25.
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
        // Fatal on purpose, since the elements are indexed below. The calls are MapWalk, then
        // AgentSetFacing if the facing is new, then AgentMoveToPoint; the last is therefore read
        // from the back, whatever the count.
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
    // The first point is about 0.71 from the start and the second exactly 1. Both count as already
    // reached, so the limit of one unit is inclusive and no point is left to walk to.
    World().SetPathPoints({{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}});
    EXPECT_FALSE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
    World().TakeCalls();
}

// A path point on the agent's own position (a point of another plane, or
// one the agent was pushed onto) has no direction to bend from: it is
// walked to at the slowest share instead of at no number.
TEST_F(CharCliCharTest, APathPointUnderTheAgentIsWalkedToSlowly) {
    CCharCliChar* const object = IControlled();
    object->m_moveDirection = {1, 0};
    object->m_path[0] = {{0, 0}, 3, 0};
    // Any nonzero sequence will do as long as the notification repeats it. The match at 7 sends
    // the waiting point on with 8, the last value expected below; a different number would drop
    // the path instead.
    object->m_moveSequence = 7;
    World().Notify(kControlled, AgentNotify::NOTIFY_MOVE_REACHED, 7);
    EXPECT_EQ((Calls{{"AgentMoveToPoint", kControlled, {0, 0, 3, 0, 0.33f, 1, 8}}}), World().TakeCalls());
}

// Locked, held and dead characters only forget their track; a move of
// another character than the controlled one is our own fault.
TEST_F(CharCliCharTest, CharactersThatCannotWalk) {
    CCharCliChar* const object = IControlled();
    CharCliContext* const context = ICharCliGetContext();
    // A walkable point is offered in every case, so a character that stays put does so because of
    // its state and not for lack of a path.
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
        // Both fields are assigned whole, so nothing of the case before remains. FLAG_CONTROLLED
        // is written back with the flag under test.
        object->m_flags = CCharCliChar::FLAG_CONTROLLED | c.flags;
        object->m_status = c.status;
        context->controlledPosition = {{1, 2}, 0, 0};
        // The result is true although nothing walks: false is the answer for a path without a
        // point to go to. The calls below hold no MapWalk, so the state is checked before the map
        // is asked.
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

    // The first point lies under the agent and is dropped, (3, 4) is walked to and (30, 40) waits
    // in slot 0. The facing is (3, 4) divided by its length of 5, hence 0.6.
    World().SetPathPoints({{0, 0, 0, 0}, {3, 4, 0, 0}, {30, 40, 0, 0}});
    // Left as if by an earlier direction walk. The move to a point has to clear it, or the next
    // legs would be slowed by their bend from a direction that no longer applies.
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
    // Two points, so that one is still waiting in the path when the stop comes and its clearing
    // can be seen.
    World().SetPathPoints({{5, 0, 0, 0}, {10, 0, 0, 0}});
    ASSERT_TRUE(object->MoveDirection({0, 0, 0}, {1, 0}, {60, 0}, 1));
    World().TakeCalls();
    object->StopMoving();
    EXPECT_EQ((Calls{{"AgentTrackReset", kControlled, {}}}), World().TakeCalls());
    EXPECT_EQ((Broadcasts{{UI_MSG_CONTROLLED_STOPPED, {}}}), Take());
    EXPECT_EQ(0u, object->m_moveSequence);
    EXPECT_TRUE(IsUnset(object->m_path[0]));
    // Another character stops without a word to the frames.
    IMonster(20);
    IChar(20)->StopMoving();
    EXPECT_TRUE(Take().empty());
    object->StopAgent();
    World().TakeCalls();
}

// Makes a unit vector from an angle in radians, with 0 along +x and positive angles towards +y.
Coord2f IDirection(float angle) {
    return {std::cos(angle), std::sin(angle)};
}

// A standing character turns to its facing direction once a move update
// comes: at the full rate for a third of a turn or more, at less for less,
// not at all for less than a thirtieth of one; the server hears of a turn
// that differs from the last it heard of.
TEST_F(CharCliCharTest, StandingCharactersTurnToTheirFacing) {
    CCharCliChar* const object = IControlled();
    object->SetAutoFace(true);
    EXPECT_EQ(250u, object->GetTargetMs()) << "the views are not shown: an update at once";
    // The first update finds the agent already facing its target. It sends nothing and leaves the
    // queue, so the cases below start without a timer.
    World().Advance(250);
    EXPECT_TRUE(World().TakeCalls().empty()) << "facing where it should";
    EXPECT_EQ(0u, World().QueuedCount());

    struct Case {
        const char* title;
        float current;
        float target;
        float share; // of the full rate; 0 no turn
    };
    // The share is twice the angle divided by CHAR_TURN_RATE, held to at most 1. A turn of 0.2
    // therefore runs at a rate of 0.4, and one of 0.1 is below the threshold and is not made. From
    // 3.0 to -3.0 the plain difference is 6, but the shorter way across the back is 2π - 6, about
    // 0.28.
    const Case kCases[] = {
        {"a quarter turn", 0.0f, 1.5707964f, 1.0f},
        {"a third of a turn", 0.0f, -1.1f, 1.0f},
        {"a small turn", 0.0f, 0.2f, 0.2f / CHAR_TURN_RATE * 2.0f},
        {"too small a turn", 0.0f, 0.1f, 0.0f},
        {"a turn across the back wraps", 3.0f, -3.0f, (6.2831853f - 6.0f) / CHAR_TURN_RATE * 2.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        World().SetFacing(kControlled, IDirection(c.current));
        object->SetFacingDirection(IDirection(c.target));
        // Stops one millisecond short of the update and then takes the last one, which pins the
        // delay to exactly 250 ms after the facing was set.
        World().Advance(249);
        EXPECT_TRUE(World().TakeCalls().empty());
        World().Advance(1);
        const Calls calls = World().TakeCalls();
        const auto rotations = IRotations();
        if (c.share == 0.0f) {
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(rotations.empty());
            continue;
        }
        // The angle goes through cosine, sine and arctangent, just as the vector given to the
        // character does. Rounding on that way may move it off c.target, and the comparisons of
        // the angle below are exact.
        const float target = std::atan2(IDirection(c.target).y, IDirection(c.target).x);
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ("AgentRotate", calls[0].call);
        EXPECT_EQ(target, (float)calls[0].values[0]);
        EXPECT_NEAR(CHAR_TURN_RATE * c.share, calls[0].values[1], 1e-5);
        ASSERT_EQ(1u, rotations.size());
        EXPECT_EQ(target, rotations[0].first);
        EXPECT_NEAR(c.share, rotations[0].second, 1e-5);
    }
    // The same turn again: the agent turns, the server knows it already.
    World().SetFacing(kControlled, IDirection(-3.0f));
    object->SetFacingDirection(IDirection(-3.0f));
    World().SetFacing(kControlled, IDirection(3.0f));
    World().Advance(250);
    EXPECT_EQ(1u, World().TakeCalls().size());
    EXPECT_TRUE(IRotations().empty());

    // Walking, it waits until it stands.
    World().SetVelocity(kControlled, {2, 0});
    object->SetFacingDirection(IDirection(1.0f));
    World().Advance(250);
    EXPECT_TRUE(World().TakeCalls().empty());
    EXPECT_EQ(World().GetTime() + 250, object->GetTargetMs());
    World().SetVelocity(kControlled, {0, 0});
    World().Advance(250);
    EXPECT_EQ(1u, World().TakeCalls().size());
    EXPECT_EQ(0u, World().QueuedCount());
    // Without auto-face, or never turning, it does not.
    object->SetAutoFace(false);
    object->SetFacingDirection(IDirection(2.0f));
    World().Advance(250);
    // Auto-face is set together with FLAG_NEVER_TURN to show that the second wins. The check of
    // the calls after both waits covers this part and the one without auto-face.
    object->m_flags |= CCharCliChar::FLAG_AUTO_FACE | CCharCliChar::FLAG_NEVER_TURN;
    object->SetFacingDirection(IDirection(2.5f));
    World().Advance(250);
    EXPECT_TRUE(World().TakeCalls().empty());
    // Other characters keep no timer.
    IMonster(20);
    // Setting the facing of a character that is not controlled queues no update at all.
    IChar(20)->SetFacingDirection(IDirection(2.0f));
    EXPECT_EQ(0u, World().QueuedCount());
}

// A move to a point follows the way the agent goes: its velocity becomes
// the facing every 100 ms until 2 s after the way last changed.
TEST_F(CharCliCharTest, MovesToAPointFaceTheirVelocity) {
    CCharCliChar* const object = IControlled();
    object->SetAutoFace(true);
    World().Advance(250);
    World().SetPathPoints({{30, 40, 0, 0}});
    // The velocity points along +y while the goal lies towards (0.6, 0.8), so the facing shows
    // which of the two was followed.
    World().SetVelocity(kControlled, {0, 3});
    ASSERT_TRUE(object->MoveToPoint({30, 40, 0}));
    World().TakeCalls();
    // The move starts at 250 ms. Its first velocity check is due at 350 and the facing update at
    // 500, and the one timer is set to the earlier.
    EXPECT_EQ(World().GetTime() + 100, object->GetTargetMs()) << "the earlier of check and update";
    World().Advance(100);
    EXPECT_EQ(0.0f, object->m_facingDirection.x);
    // The velocity is stored as it is, with a length of 3: a facing direction need not have length
    // 1, as the turn goes by its angle.
    EXPECT_EQ(3.0f, object->m_facingDirection.y);
    const uint32_t changed = World().GetTime();
    EXPECT_EQ(changed + 100, object->GetTargetMs());
    // The agent now stands, which a turn requires. The zero velocity does not replace the facing,
    // so the turn below still goes to a quarter turn, +y.
    World().SetVelocity(kControlled, {0, 0});
    World().Advance(100);
    // The time is 450 ms. The next velocity check would be at 550, but the update set at the start
    // of the move is due at 500, which is 150 after the change at 350.
    EXPECT_EQ(changed + 150, object->GetTargetMs()) << "the update due before the next check";
    World().Advance(50);
    const Calls turned = World().TakeCalls();
    ASSERT_EQ(1u, turned.size());
    EXPECT_EQ((float)1.5707964f, (float)turned[0].values[0]);
    // Checks go on until 2 s after the change, then the timer leaves.
    World().Advance(changed + 1999 - World().GetTime());
    EXPECT_EQ(1u, World().QueuedCount());
    World().Advance(200);
    EXPECT_EQ(0u, World().QueuedCount());
    EXPECT_TRUE(World().TakeCalls().empty());
}

TEST_F(CharCliCharTest, RotationInput) {
    CCharCliChar* const object = IControlled();
    // The sign of the input picks the side and its size the share of CHAR_TURN_RATE. The target
    // angle is plus or minus infinity, so the turn goes on until another input ends it.
    struct Step {
        const char* title;
        float input;
        Coord2f velocity;
        Calls calls;
        std::vector<std::pair<float, float>> rotations;
    };
    // The steps build on one another: the second repeats the first, so the agent is told again but
    // the server is not. Both stops end the agent's rotation, and the standing one also sends the
    // server the angle it faces, here 0 with a fraction of 1.
    const Step kSteps[] = {
        {"half speed one way",
         0.5f,
         {0, 0},
         {{"AgentRotate", kControlled, {INFINITY, 0.5f * CHAR_TURN_RATE, 0}}},
         {{INFINITY, 0.5f}}},
        {"the same again: nothing new for the server",
         0.5f,
         {0, 0},
         {{"AgentRotate", kControlled, {INFINITY, 0.5f * CHAR_TURN_RATE, 0}}},
         {}},
        {"full speed the other way",
         -1.0f,
         {0, 0},
         {{"AgentRotate", kControlled, {-INFINITY, CHAR_TURN_RATE, 0}}},
         {{-INFINITY, 1.0f}}},
        {"stopped while walking: the server hears nothing",
         0.0f,
         {1, 0},
         {{"AgentEndRotation", kControlled, {0}}},
         {}},
        {"stopped standing: where it faces",
         0.0f,
         {0, 0},
         {{"AgentEndRotation", kControlled, {0}}},
         {{0.0f, 1.0f}}},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.title);
        // The velocity is set before the input because it decides whether the server hears of a
        // stop.
        World().SetVelocity(kControlled, step.velocity);
        object->SetRotation(step.input);
        EXPECT_EQ(step.input, object->m_rotationInput);
        EXPECT_EQ(step.calls, World().TakeCalls());
        EXPECT_EQ(step.rotations, IRotations());
    }
    // Dead, locked or never turning: no turn; the input is forgotten unless
    // the class never turns.
    object->m_flags |= CCharCliChar::FLAG_NEVER_TURN;
    object->SetRotation(1.0f);
    // The flag is taken off again so that the next call is refused for death alone. The zero input
    // below then comes from that path.
    object->m_flags &= ~CCharCliChar::FLAG_NEVER_TURN;
    object->m_status = CHAR_STATUS_DEAD;
    object->SetRotation(1.0f);
    EXPECT_EQ(0.0f, object->m_rotationInput);
    EXPECT_TRUE(World().TakeCalls().empty());
    EXPECT_TRUE(IRotations().empty());
}

// Death stops the character and its turn; life back lets it face again; a
// hold stops it; a lock stops turns until it lifts.
TEST_F(CharCliCharTest, StateFlagsAndLocks) {
    CCharCliChar* const object = IControlled();
    object->SetAutoFace(true);
    // Lets the update queued by auto-face run out, so that the counts of queued timers below speak
    // for the state changes alone.
    World().Advance(250);
    object->SetRotation(1.0f);
    World().TakeCalls();
    IRotations();
    // A turn is in progress, so death has two things to end: the move first, then the rotation.
    // The server is given the angle at which the agent came to rest.
    object->SetStateFlags(CHAR_STATUS_DEAD);
    const Calls died = {{"AgentStop", kControlled, {0}}, {"AgentEndRotation", kControlled, {0}}};
    EXPECT_EQ(died, World().TakeCalls());
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0.0f, 1.0f}}), IRotations());
    EXPECT_EQ(0.0f, object->m_rotationInput);
    // The facing is kept although no update is queued for it. Coming back to life queues one, and
    // the AgentRotate after 250 ms is the turn towards this direction.
    object->SetFacingDirection(IDirection(2.0f));
    EXPECT_EQ(0u, World().QueuedCount()) << "the dead do not turn";
    object->SetStateFlags(0);
    EXPECT_EQ(1u, World().QueuedCount()) << "alive again: the facing is updated";
    World().Advance(250);
    EXPECT_EQ("AgentRotate", World().TakeCalls().at(0).call);
    IRotations();
    object->SetStateFlags(CHAR_STATUS_HELD);
    // The held bit was already set, so this second change sends no stop. The single AgentStop
    // below belongs to the call before, which first set the bit, while the whole new value is
    // still stored.
    object->SetStateFlags(CHAR_STATUS_HELD | 1);
    EXPECT_EQ((Calls{{"AgentStop", kControlled, {0}}}), World().TakeCalls());
    EXPECT_EQ(CHAR_STATUS_HELD | 1, object->m_status);

    object->SetStateFlags(0);
    // Event 8 carries the lock in its last argument, 1 to set it and 0 to lift it. Lifting it
    // queues the update that the facing set under the lock did not get.
    object->OnAgentEvent(8, 0, 1);
    EXPECT_TRUE(object->m_flags & CCharCliChar::FLAG_MOVE_LOCKED);
    object->SetFacingDirection(IDirection(-2.0f));
    EXPECT_EQ(0u, World().QueuedCount()) << "locked: no update";
    object->OnAgentEvent(8, 0, 0);
    EXPECT_FALSE(object->m_flags & CCharCliChar::FLAG_MOVE_LOCKED);
    EXPECT_EQ(1u, World().QueuedCount());
    World().TakeCalls();
}

TEST_F(CharCliCharTest, EquipmentAndAgentEvents) {
    CCharCliChar* const object = IControlled();
    uint32_t existed = 0;
    // Only the 22 matters here: it comes back as the weapon type once item 7 is in prop 0. Item 0
    // there means an empty hand and restores CHAR_WEAPON_TYPE_NONE.
    ItemCliItemSetData(7, 0x100, 22, 0, 0, 0, 0, 0, 0, &existed);
    object->SetEquipment(0, 7);
    EXPECT_EQ(22u, object->m_weaponType);
    object->SetEquipment(4, 0);
    EXPECT_EQ(22u, object->m_weaponType) << "only prop 0 is the weapon";
    object->SetEquipment(0, 0);
    EXPECT_EQ(CHAR_WEAPON_TYPE_NONE, object->m_weaponType);
    EXPECT_EQ(0u, object->m_equipment[0]);
    // CHAR_PROPS itself is the first index past the end, so this tests the boundary of the check.
    EXPECT_DEATH(object->SetEquipment(CHAR_PROPS, 7), "prop < CHAR_PROPS");

    struct Value {
        uint32_t type;
        bool kept;
    };
    // Value types 5, 51 and 61 are kept and their neighbours 6 and 60 are not. The field is zeroed
    // before each, so a value left by the type before cannot pass for a kept one.
    for (const Value value :
         {Value{5, true}, Value{51, true}, Value{61, true}, Value{6, false}, Value{60, false}}) {
        SCOPED_TRACE(value.type);
        object->m_eventValue = 0.0f;
        object->OnAgentValue(value.type, 2.5f);
        EXPECT_EQ(value.kept ? 2.5f : 0.0f, object->m_eventValue);
    }
    // An attack from a live agent: where it stood, and when (never 0).
    IMonster(20);
    World().SetPosition(20, {{7, 8}, 2, 0});
    for (const uint32_t type : {4u, 50u}) {
        SCOPED_TRACE(type);
        // The three fields start from values that the event has to change. The clock has not
        // moved, so the attack comes at time 0 and is stamped 1, keeping 0 free to mean that there
        // was no attack.
        object->m_eventValue = 2.5f;
        object->m_attackTime = 0;
        object->OnAgentEvent(type, 20, 0);
        EXPECT_EQ(7.0f, object->m_attackPoint.position.x);
        EXPECT_EQ(2u, object->m_attackPoint.plane);
        EXPECT_EQ(1u, object->m_attackTime);
        EXPECT_EQ(0.0f, object->m_eventValue);
    }
    World().Advance(40);
    object->m_eventValue = 2.5f;
    // No agent 99 exists, so there is no position to take. The earlier point and time stay
    // although the clock has moved on to 40, but the event value is cleared all the same.
    object->OnAgentEvent(4, 99, 0);
    EXPECT_EQ(1u, object->m_attackTime) << "a source gone leaves the last attack";
    EXPECT_EQ(0.0f, object->m_eventValue);
    object->OnAgentEvent(50, 20, 0);
    EXPECT_EQ(40u, object->m_attackTime);
    object->m_eventValue = 2.5f;
    object->OnAgentEvent(60, 0, 0);
    EXPECT_EQ(0.0f, object->m_eventValue);
    // For event 13 the last argument is stored whole as the part mask.
    object->OnAgentEvent(13, 0, 0b110);
    EXPECT_EQ(0b110u, object->m_partMask);
}

// The character client's queries of the controlled character: the source
// of its last attack and how long ago it came, and its movement lock; all
// empty without the character.
TEST_F(CharCliCharTest, TheControlledCharactersQueries) {
    const auto expectNone = [](const char* when) {
        SCOPED_TRACE(when);
        // Starts away from zero, so that the zeros expected below prove the query wrote to it. The
        // query also returns the pointer it was given.
        AgentPosition position = {5.0f, 5.0f};
        EXPECT_EQ(&position, CharCliControlledGetPosition(&position));
        EXPECT_EQ((AgentPosition{0.0f, 0.0f}), position);
        EXPECT_FALSE(CharCliControlledMovedRecently());
        EXPECT_FALSE(CharCliControlledGetMoveFlag());
    };
    expectNone("before the character");
    CCharCliChar* const object = IControlled();
    expectNone("before any attack");

    // An attack at agent time 0 is stamped 1, ahead of the clock.
    IMonster(20);
    World().SetPosition(20, {{7, 8}, 2, 0});
    object->OnAgentEvent(4, 20, 0);
    AgentPosition position = {};
    EXPECT_EQ((AgentPosition{7.0f, 8.0f}), *CharCliControlledGetPosition(&position));
    // The stamp of 1 is ahead of the clock at 0. Their unsigned difference would wrap to a huge
    // age, so this holds the query to treating such an attack as recent.
    EXPECT_TRUE(CharCliControlledMovedRecently()) << "at time 0";
    struct Step {
        uint32_t advance;
        bool recent;
    };
    // The stamp is 1, so after 2500 ms the age is 2499 and still recent, and one millisecond later
    // it is 2500 and no longer so. The last step shows that it stays that way.
    const Step kSteps[] = {{2500, true}, {1, false}, {1000, false}};
    for (const Step& step : kSteps) {
        World().Advance(step.advance);
        EXPECT_EQ(step.recent, CharCliControlledMovedRecently()) << World().GetTime();
    }
    // Away from time 0 the stamp is the clock itself, so the same limit now falls 2500 ms after
    // the attack, without the offset of one.
    const uint32_t attack = World().GetTime();
    object->OnAgentEvent(50, 20, 0);
    for (const Step& step : {Step{2499, true}, Step{1, false}}) {
        World().Advance(step.advance);
        EXPECT_EQ(step.recent, CharCliControlledMovedRecently()) << World().GetTime() - attack;
    }
    // Another character's attack is not the controlled one's.
    World().SetPosition(20, {{1, 2}, 2, 0});
    IChar(20)->OnAgentEvent(4, 20, 0);
    EXPECT_EQ((AgentPosition{7.0f, 8.0f}), *CharCliControlledGetPosition(&position));
    EXPECT_FALSE(CharCliControlledMovedRecently());

    object->OnAgentEvent(8, 0, 1);
    EXPECT_TRUE(CharCliControlledGetMoveFlag());
    object->OnAgentEvent(8, 0, 0);
    EXPECT_FALSE(CharCliControlledGetMoveFlag());

    // Sets the lock and a fresh attack just before the removal. Without them the queries would
    // already answer empty, and the last check would show nothing about the character's leaving.
    object->OnAgentEvent(8, 0, 1);
    object->OnAgentEvent(4, 20, 0);
    World().RemoveAgent(kControlled);
    World().TakeCalls();
    expectNone("after the character left");
}

} // namespace
