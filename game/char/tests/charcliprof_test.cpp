// Professions, morale, the observer's focus and the players' links, scripted
// against the fake game server; and the refusals of every message of these
// tables and of the attributes.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/tests/charclirefused.h"

#include "game/agentview/agentviewseam.h"
#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testworld.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the character client with messages from a fake game server and checks its queries, its
// log and the broadcasts it sends. The fixture opens a session with a spy on five UI messages, and
// each test pushes messages, then takes what the spy recorded and compares it with word lists.
// ICopyTeams is needed because the teams message holds only a pointer and a count: five tokens
// become 20 bytes, copied while the message is live. The refusal test stands apart from the
// fixture and builds a new session for each case, because a refusal closes the connection.
std::vector<uint8_t> ICopyTeams(const void* msg) {
    const CharCliObservedTeams& teams = *static_cast<const CharCliObservedTeams*>(msg);
    std::vector<uint8_t> bytes(teams.count * sizeof(uint32_t));
    if (teams.count)
        memcpy(bytes.data(), teams.teamTokens, bytes.size());
    return bytes;
}

// The expected form of a teams broadcast: the tokens alone, in ranked order, as ICopyTeams records
// them.
TestBroadcast ITeams(std::initializer_list<uint32_t> tokens) {
    return {UI_MSG_OBSERVED_TEAMS, TestBroadcastWords(tokens)};
}

TestBroadcast ILink(PlayerId playerId) {
    return {UI_MSG_PLAYER_LINK_CHANGED, TestBroadcastWords({playerId})};
}

// A null list comes back as an empty vector, so callers cannot tell a list never made from one
// that has emptied.
std::vector<PlayerId> ILinkedBy(PlayerId playerId, uint32_t* value = nullptr) {
    uint32_t count = 0;
    uint32_t listValue = 0;
    const PlayerId* const members = CharCliPlayerGetLinkedBy(playerId, &count, &listValue);
    if (value)
        *value = listValue;
    return members ? std::vector<PlayerId>(members, members + count) : std::vector<PlayerId>();
}

class CharCliProfTest : public CTestGameFixture {
protected:
    void SetUp() override {
        // The numbers are the bytes to record of each message: 12 for agent, primary and
        // secondary, 8 for an agent and its value, 4 for a player id.
        OpenGame(std::map<uint32_t, uint32_t>{{UI_MSG_AGENT_PROFESSIONS_CHANGED, 12},
                                              {UI_MSG_PROFESSION_BITS_CHANGED, 8},
                                              {UI_MSG_MORALE_CHANGED, 8},
                                              {UI_MSG_OBSERVED_TEAMS, sizeof(CharCliObservedTeams)},
                                              {UI_MSG_PLAYER_LINK_CHANGED, 4}});
        // Without this the spy would keep the pointer to the tokens rather than the tokens
        // themselves.
        m_spy->CopyWith(UI_MSG_OBSERVED_TEAMS, ICopyTeams);
        ConnectGame();
    }
    void TearDown() override {
        CloseGame();
        // The manual target and the mission client's state are put back here so that one test's
        // choice, such as target 402, does not reach the next.
        IAvSetManualTarget(0);
        IMissionCliResetForTest();
        ExeTeardown();
    }

    static CTestWorld& World() { return CTestWorld::Get(); }
    // A player's character at a point, its player record naming it.
    static void IPlayer(AgentId agent, PlayerId player, uint32_t teamToken, float x, float y) {
        // The record names its agent before the world creates it, so the player and the agent
        // already agree when the character appears.
        ICharCliPlayerGrow(ICharCliGetContext(), player)->agent = agent;
        World().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + player, teamToken);
        World().SetPosition(agent, {{x, y}, 0, 0});
    }
    static CCharCliChar* IMonster(AgentId agent, uint32_t teamToken, float x, float y) {
        // Class 1 must have a record before an agent refers to it, as a class lookup past the
        // count is fatal.
        ICharCliMonsterClassGrow(ICharCliGetContext(), 1);
        World().CreateAgent(agent, KS_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1, teamToken);
        World().SetPosition(agent, {{x, y}, 0, 0});
        // The cast holds because the agent was created as a character. The world keeps the object;
        // the caller only borrows it.
        return static_cast<CCharCliChar*>(World().GetObject(agent));
    }
};

TEST_F(CharCliProfTest, ProfessionsAndMoraleFollowTheServer) {
    EXPECT_EQ(11u, CharCliAgentGetProfessionPrimary(50)) << "an agent never described";
    EXPECT_EQ(11u, CharCliAgentGetProfessionSecondary(50));
    EXPECT_EQ(0u, CharCliAgentGetProfessionSecondaryBits(50));
    EXPECT_EQ(0u, CharCliAgentGetProfessionFlag(50));
    EXPECT_FALSE(CharCliAgentHasProfession(50, 11));
    EXPECT_EQ(0, CharCliMoraleGet(60)) << "an agent never reported";

    // The last message replaces agent 50's whole record: primary 3 becomes 5 and the flag falls
    // from 9 to 0. Agent 40 comes after 50, so lookups must not depend on ids arriving in order.
    Push(CharMsgProfessions{CHAR_MSG_PROFESSIONS, 50, 3, 4, 9});
    Push(CharMsgProfessions{CHAR_MSG_PROFESSIONS, 40, 1, 0, 0});
    Push(CharMsgProfessions{CHAR_MSG_PROFESSIONS, 50, 5, 4, 0});
    EXPECT_EQ(5u, CharCliAgentGetProfessionPrimary(50));
    EXPECT_EQ(4u, CharCliAgentGetProfessionSecondary(50));
    EXPECT_EQ(0u, CharCliAgentGetProfessionFlag(50));
    EXPECT_TRUE(CharCliAgentHasProfession(50, 4));
    EXPECT_FALSE(CharCliAgentHasProfession(50, 3));
    EXPECT_EQ(1u, CharCliAgentGetProfessionPrimary(40));
    EXPECT_EQ(2u, ICharCliGetContext()->professions.Count()) << "updated in place";

    CTestLogCapture log;
    Push(CharMsgAgentValue{CHAR_MSG_PROFESSION_BITS, 50, 0x12});
    // Agent 51 has no professions record, so its bits are logged and dropped; the expected list
    // below has no broadcast for it.
    Push(CharMsgAgentValue{CHAR_MSG_PROFESSION_BITS, 51, 7});
    EXPECT_EQ(0x12u, CharCliAgentGetProfessionSecondaryBits(50));
    EXPECT_EQ(1u, log.CountLines(
                      "OnProfessionSecondaryBits (agent 51, secondaryBits 7): Agent not found in sort array"))
        << log.Text();

    // Morale travels as an unsigned word, so -5 is sent as 0xFFFFFFFB and must read back as a
    // signed number.
    Push(CharMsgAgentValue{CHAR_MSG_MORALE, 60, (uint32_t)-5});
    EXPECT_EQ(-5, CharCliMoraleGet(60));
    Push(CharMsgAgentValue{CHAR_MSG_MORALE, 60, 3});
    EXPECT_EQ(3, CharCliMoraleGet(60));
    EXPECT_EQ(0, CharCliMoraleGet(61));

    const std::vector<TestBroadcast> expected = {
        {UI_MSG_AGENT_PROFESSIONS_CHANGED, TestBroadcastWords({50, 3, 4})},
        {UI_MSG_AGENT_PROFESSIONS_CHANGED, TestBroadcastWords({40, 1, 0})},
        {UI_MSG_AGENT_PROFESSIONS_CHANGED, TestBroadcastWords({50, 5, 4})},
        {UI_MSG_PROFESSION_BITS_CHANGED, TestBroadcastWords({50, 0x12})},
        {UI_MSG_MORALE_CHANGED, TestBroadcastWords({60, (uint32_t)-5})},
        {UI_MSG_MORALE_CHANGED, TestBroadcastWords({60, 3})},
    };
    EXPECT_EQ(expected, m_spy->Take());

    // Removing one agent brings back the answer 11 for it; agent 40's record lasts until the reset
    // below.
    ICharCliProfessionRemoveAgent(50);
    EXPECT_EQ(11u, CharCliAgentGetProfessionPrimary(50));
    CharCliContextReset();
    EXPECT_EQ(11u, CharCliAgentGetProfessionPrimary(40));
    EXPECT_EQ(0, CharCliMoraleGet(60));
    // A reset must leave the morale table empty but still usable.
    Push(CharMsgAgentValue{CHAR_MSG_MORALE, 60, 8});
    EXPECT_EQ(8, CharCliMoraleGet(60)) << "the table serves the next map";
}

// Teams by interest around the focus: 100 for the focus itself (or the
// player's chosen target), then 1, 0.5 and 0.25 by distance bands.
TEST_F(CharCliProfTest, TheObserverRanksTeamsAroundItsFocus) {
    // The tokens fall from A to E so that the order of the numbers cannot be mistaken for the
    // order of interest.
    constexpr uint32_t A = 0x60, B = 0x50, C = 0x40, D = 0x30, E = 0x20;
    IPlayer(100, 1, A, 0.0f, 0.0f);
    // 99 members of B within 1250 units.
    for (uint32_t i = 0; i < 99; ++i)
        IPlayer(200 + i, 2 + i, B, 1000.0f, (float)i);
    IPlayer(400, 101, C, 1250.0f, 0.0f);  // on the near band's edge: 1
    IPlayer(401, 102, D, 0.0f, -2000.0f); // on the middle band's edge: 0.5
    IPlayer(402, 103, E, 2000.5f, 0.0f);  // beyond: 0.25
    IMonster(500, E, 10.0f, 0.0f)->m_flags |= CCharCliChar::FLAG_KNOWN_IN_GAME; // 1 more
    // Without the flag this monster adds nothing, so D stays at its player's 0.5.
    IMonster(501, D, 10.0f, 0.0f); // a monster of no counted kind
    // Drops the calls logged while the scene was built.
    World().TakeCalls();

    Push(CharMsgObserve{CHAR_MSG_OBSERVE_AGENT, 100, 1});
    // The sums are A 100, B 99, E 0.25 + 1 = 1.25, C 1 and D 0.5. B's 99 nearby members stay just
    // under the focus.
    EXPECT_EQ(std::vector<TestBroadcast>{ITeams({A, B, E, C, D})}, m_spy->Take());
    const std::vector<TestAgentCall> calls = {{"AvCharNotifyScore", 100, {}}, {"AvSetTarget", 100, {}}};
    EXPECT_EQ(calls, World().TakeCalls());
    EXPECT_EQ(5u, CharCliObserverGetState());
    // Empties the spy so that the next comparison sees only what the change of target brings.
    m_spy->Take();

    // The player's chosen target counts as the focus does.
    IAvSetManualTarget(402);
    EXPECT_EQ(5u, CharCliObserverGetState());
    // Agent 402 now counts 100 instead of 0.25, and with the monster's 1 team E reaches 101, ahead
    // of A's 100 and B's 99.
    EXPECT_EQ(std::vector<TestBroadcast>{ITeams({E, A, B, C, D})}, m_spy->Take());
    IAvSetManualTarget(0);

    // Every 5 s of agent time from the last recomputation.
    World().Advance(4999);
    // Clearing the target sent nothing by itself; the first ranking returns only when the full
    // 5000 has passed.
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    World().Advance(1);
    EXPECT_EQ(std::vector<TestBroadcast>{ITeams({A, B, E, C, D})}, m_spy->Take());

    // The focus dies: with no marker to fall back on, the observer stops.
    World().RemoveAgent(100);
    // This is when the next recomputation falls due, and with agent 100 gone it has nothing to
    // rank around.
    World().Advance(5000);
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    // Four more periods stay silent too, so the observer has really stopped and is not just
    // skipping a turn.
    World().Advance(20000);
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_EQ(0u, CharCliObserverGetState());

    // A map marker as the focus clears the target.
    ICharCliGetContext()->mapMarkers.SetCount(3);
    // Markers 0 and 1 are not filled in below, so they are zeroed here.
    ICharCliGetContext()->mapMarkers.Zero(0, 3);
    ICharCliGetContext()->mapMarkers[2] = {2, 2000.0f, 0.0f, 0, 0, 0, 0, 0, 0, nullptr};
    World().TakeCalls();
    // An observe message starts the stopped observer again. Team A is not in the new ranking,
    // since its only member was removed.
    Push(CharMsgObserve{CHAR_MSG_OBSERVE_MARKER, 2, 0});
    const std::vector<TestAgentCall> markerCalls = {{"AvCharUpdateMarker", 0, {2}}, {"AvSetTarget", 0, {}}};
    EXPECT_EQ(markerCalls, World().TakeCalls());
    // B's 99 within 1250 units; E's player at the marker (1) and its monster
    // at 1990 (0.5); C at 750 (1); D at 2828 (0.25).
    EXPECT_EQ(std::vector<TestBroadcast>{ITeams({B, E, C, D})}, m_spy->Take());

    // The map's reset ends the focus with its markers.
    CharCliContextReset();
    // The markers are gone after the reset, so a recomputation still holding marker 2 would index
    // past the end; a full period passes to show that none happens.
    World().Advance(5000);
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_TRUE(m_session->IsConnected());
}

TEST_F(CharCliProfTest, LinksMovePlayersBetweenLists) {
    // Growing to player 5 makes records 0 to 5, which covers the players linked in the first
    // steps.
    ICharCliPlayerGrow(ICharCliGetContext(), 5);
    // No list made yet, not even player 0's.
    EXPECT_EQ(0u, CharCliPlayerGetLinkedData(5).player);
    EXPECT_EQ(0u, CharCliPlayerGetLinkedData(5).value);
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 1, 2});
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 1, 2}); // the same link again: nothing
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 4, 2});
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 5, 2});
    EXPECT_EQ(std::vector<PlayerId>({1, 4, 5}), ILinkedBy(2));
    EXPECT_EQ(2u, CharCliPlayerGetLink(1));
    // Four messages give three broadcasts, as the repeated link is silent.
    EXPECT_EQ((std::vector<TestBroadcast>{ILink(1), ILink(4), ILink(5)}), m_spy->Take());

    // Player 1 leaves: the last member fills its place.
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 1, 3});
    EXPECT_EQ(std::vector<PlayerId>({5, 4}), ILinkedBy(2));
    EXPECT_EQ(std::vector<PlayerId>({1}), ILinkedBy(3));
    EXPECT_EQ(std::vector<TestBroadcast>{ILink(1)}, m_spy->Take());

    // A value for the list: one broadcast per member.
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK_VALUE, 2, 9});
    uint32_t value = 0;
    EXPECT_EQ(std::vector<PlayerId>({5, 4}), ILinkedBy(2, &value));
    EXPECT_EQ(9u, value);
    EXPECT_EQ((std::vector<TestBroadcast>{ILink(5), ILink(4)}), m_spy->Take());

    // Linking to nobody joins player 0's list; a player may link to one not
    // yet reported below itself, as its own record grows.
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 4, 0});
    // Player 4 was last in the list, so nothing has to move into its place.
    EXPECT_EQ(std::vector<PlayerId>({5}), ILinkedBy(2));
    EXPECT_EQ(std::vector<PlayerId>({4}), ILinkedBy(0));
    // Growing the record of player 9 makes ten records, 0 to 9, so player 8 exists by the time the
    // link is checked.
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 9, 8});
    EXPECT_EQ(std::vector<PlayerId>({9}), ILinkedBy(8));
    Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK_VALUE, 3, 6});
    EXPECT_TRUE(m_session->IsConnected());

    // The list each player's link joins.
    struct Linked {
        PlayerId player;
        PlayerId list;
        uint32_t value;
    };
    // Player 4 had 9 while in player 2's list and now reads 0 from player 0's. Player 2 was never
    // linked and reads as a member of player 0's list.
    static const Linked kLinked[] = {
        {1, 3, 6}, {4, 0, 0}, {5, 2, 9}, {9, 8, 0}, {2, 0, 0},
    };
    for (const Linked& c : kLinked) {
        const CharCliPlayerLinked linked = CharCliPlayerGetLinkedData(c.player);
        EXPECT_EQ(c.list, linked.player) << "player " << c.player;
        EXPECT_EQ(c.value, linked.value) << "player " << c.player;
    }
    // Player 10 is one past the ten records, and this query does not grow them.
    EXPECT_DEATH(CharCliPlayerGetLinkedData(10), "index < m_count");
}

// A contradiction closes the connection with one line and changes nothing.
TEST(CharCliProfRefusal, EachContradictionIsRefusedAndChangesNothing) {
    // The set-up messages must be accepted, the pushed one must be refused, and the reason is the
    // text of the condition that stops it.
    struct Case {
        const char* title;
        std::function<void(CTestGameSession&)> setUp;
        std::function<void(CTestGameSession&)> push;
        const char* reason;
    };
    // Gives agent 7 both an attribute state and a professions record, so that the cases using it
    // get as far as the check they name.
    const auto create = [](CTestGameSession& s) {
        s.Push(CharMsgAttribCreate{CHAR_MSG_ATTRIB_CREATE, 7, 10, 0});
        s.Push(CharMsgProfessions{CHAR_MSG_PROFESSIONS, 7, 1, 0, 0});
    };
    const auto none = [](CTestGameSession&) {};
    // The six words are two entries laid out by column: attributes 18 and id, then ranks 1 and
    // base, then 1 and 1. The first entry is valid and the second is not, which shows that the
    // message is refused as a whole. The inner lambda captures by value because it outlives this
    // call.
    const auto all = [](uint32_t id, uint32_t base) {
        return [id, base](CTestGameSession& s) {
            s.Push(CharMsgAttribAll{CHAR_MSG_ATTRIB_ALL, 7, 6, {18, id, 1, base, 1, 1}});
        };
    };
    const Case kCases[] = {
        {"an answer with nothing pending", create,
         [](CTestGameSession& s) {
             s.Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_ANSWER, 7, 0});
         },
         "attribState->mods.Count()"},
        {"an answer to another change",
         [&](CTestGameSession& s) {
             create(s);
             // Attribute 18 gets rank 1, and the increase then leaves one change waiting for its
             // answer. The answer below carries sequence 1, which is not that change's.
             s.Push(CharMsgAttribOne{CHAR_MSG_ATTRIB_ONE, 7, 18, 1, 1});
             CharCliAttribIncrease(7, 18);
         },
         [](CTestGameSession& s) {
             s.Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_ANSWER, 7, 1});
         },
         "mod->sequence == sequence"},
        {"a second create", create,
         [](CTestGameSession& s) {
             // Different numbers from the first create, yet the agent already having a state is
             // enough for the refusal.
             s.Push(CharMsgAttribCreate{CHAR_MSG_ATTRIB_CREATE, 7, 1, 1});
         },
         "!attribState"},
        {"58 beyond the attributes", create, all(CHAR_ATTRIBUTES, 1),
         "attrib < arrsize(attribState->attrib)"},
        {"58 beyond the ranks", create, all(19, 13), "level < arrsize(s_attribPoints)"},
        {"59 beyond the attributes", create,
         [](CTestGameSession& s) {
             s.Push(CharMsgAttribOne{CHAR_MSG_ATTRIB_ONE, 7, CHAR_ATTRIBUTES, 1, 1});
         },
         "attrib < arrsize(attribState->attrib)"},
        {"59 beyond the ranks", none,
         [](CTestGameSession& s) {
             // Agent 7 has no attribute state here, so the rank must be checked before the state
             // is looked up.
             s.Push(CharMsgAttribOne{CHAR_MSG_ATTRIB_ONE, 7, 18, 13, 13});
         },
         "level < arrsize(s_attribPoints)"},
        {"a marker beyond the markers", none,
         [](CTestGameSession& s) {
             // A new context has no markers, so any index is out of range.
             s.Push(CharMsgObserve{CHAR_MSG_OBSERVE_MARKER, 3, 0});
         },
         "marker < markers.Count()"},
        {"a link to a player without record", none,
         [](CTestGameSession& s) {
             // Growing the record for player 1 stops at two records, which leaves 5 without one;
             // in the links test 9 could link to 8 because 8 lies below it.
             s.Push(CharMsgPlayerPair{CHAR_MSG_PLAYER_LINK, 1, 5});
         },
         "linked player has a record"},
        {"a profession beyond the table", none,
         [](CTestGameSession& s) {
             // The primary profession is valid and only the secondary is out of range, so both
             // have to be checked.
             s.Push(CharMsgProfessions{CHAR_MSG_PROFESSIONS, 7, 1, 11, 0});
         },
         "profession < CHAR_PROFESSIONS"},
        {"an agent beyond the limit", none,
         [](CTestGameSession& s) {
             s.Push(CharMsgAgentValue{CHAR_MSG_MORALE, CHAR_AGENT_ID_LIMIT, 1});
         },
         "agent < CHAR_AGENT_ID_LIMIT"},
        {"an observed agent beyond the limit", none,
         [](CTestGameSession& s) {
             s.Push(CharMsgObserve{CHAR_MSG_OBSERVE_AGENT, CHAR_AGENT_ID_LIMIT, 0});
         },
         "agent < CHAR_AGENT_ID_LIMIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        {
            // The session is declared after the scope and so ends before it, and both are gone
            // when the platform is torn down after the block.
            CTestPropScope scope;
            CTestGameSession session;
            ASSERT_TRUE(session.IsConnected());
            c.setUp(session);
            ExpectCharCliRefused(
                session, [&] { c.push(session); }, c.reason);
        }
        ExeTeardown();
    }
}

} // namespace
