// Attribute ranks with the player's pending changes, scripted against the
// fake game server: the server's messages go through the real decoder and
// handlers, the requests arrive at the server as packed.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/chardata.h"

#include "game/mission/missioncliseam.h"

#include "base/os/exe/exeapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<uint8_t>>;
using Ids = std::vector<uint32_t>;

constexpr AgentId kAgent = 7;
// Expected in raiseCost wherever an attribute can't be raised: at rank 12, as another profession's
// primary attribute, or for a profession the agent lacks.
constexpr uint32_t NO_RANK = CHAR_ATTRIB_NO_RANK;
// Profession 1's attributes: 17 its primary, 18 to 21; profession 2's: 23
// its primary, 22, 24 and 25. Profession 7 (chapter 2): 29 to 31, 35 its
// primary. Profession 9 (chapter 3): 37 to 39, 40 its primary.
const Ids kProf1 = {17, 18, 19, 20, 21};
// Leaves out 23, which a secondary profession 2 does not bring into view. It shows once it holds a
// rank or once profession 2 becomes the primary.
const Ids kProf2NoPrimary = {22, 24, 25};

// Copies the object's raw memory, so the record type must be trivially copyable and free of
// padding; padding bytes would make equal records compare unequal.
template <class T>
std::vector<uint8_t> IBytes(const T& record) {
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof(record));
}

// Increase and decrease share this layout of id, agent, sequence and attribute, so whole requests
// can be compared byte for byte with what the server received.
std::vector<uint8_t> IChangeRequest(uint32_t id, AgentId agent, uint32_t sequence, uint32_t attribute) {
    return IBytes(CharMsgValues3{id, {agent, sequence, attribute}});
}

// The payload of UI_MSG_ATTRIB_CHANGED, with the record it points at.
std::vector<uint8_t> ICopyChanged(const void* msg) {
    // The message only points at the live attribute record, which later changes overwrite. Reading
    // the fields out while the broadcast is being recorded keeps the values as they were at that
    // moment.
    const CharCliAttribChanged& changed = *static_cast<const CharCliAttribChanged*>(msg);
    // The order of these six words must match the one IChanged builds, or the comparisons fail
    // although the client is right.
    const uint32_t words[] = {changed.agent,         changed.attrib->attribute, changed.attrib->baseValue,
                              changed.attrib->value, changed.attrib->refund,    changed.attrib->raiseCost};
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(words),
                                reinterpret_cast<const uint8_t*>(words) + sizeof(words));
}

TestBroadcast IChanged(AgentId agent, uint32_t attribute, uint32_t base, uint32_t value, uint32_t refund,
                       uint32_t raiseCost) {
    return {UI_MSG_ATTRIB_CHANGED, TestBroadcastWords({agent, attribute, base, value, refund, raiseCost})};
}

TestBroadcast IPoints(AgentId agent, uint32_t points) {
    return {UI_MSG_ATTRIB_POINTS_CHANGED, TestBroadcastWords({agent, points})};
}

// Keeps the order of the enumeration, which goes on from the cursor until it returns null. Tests
// compare the result with ascending lists, so they check the order as well as the membership.
Ids IVisible(AgentId agent) {
    Ids ids;
    uint32_t cursor = 0;
    while (const CharCliAttrib* const record = CharCliAttribEnum(agent, &cursor))
        ids.push_back(record->attribute);
    return ids;
}

// Sorts because the visible list is expected in ascending order. Duplicates are not removed, so
// the two lists must not overlap. The first is taken by value, which leaves constants such as
// kProf1 untouched.
Ids IJoin(Ids a, const Ids& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

class CharCliAttribTest : public CTestGameFixture {
protected:
    void SetUp() override { Open(); }
    // The mission reset is needed here as well as in the chapter test's loop: a failed ASSERT
    // there leaves the test before the loop's own reset, with the player id and chapter masks
    // still set.
    void TearDown() override {
        Close();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    // Kept apart from SetUp so that a test can close the game and start a fresh one partway. The
    // sizes are those of the broadcast payloads: 8 is the agent and one more word, as in IPoints.
    // UI_MSG_ATTRIB_CHANGED carries a pointer, so its plain copy is replaced by ICopyChanged.
    void Open() {
        OpenGame(std::map<uint32_t, uint32_t>{{UI_MSG_ATTRIB_HIDDEN, 8},
                                              {UI_MSG_ATTRIB_POINTS_CHANGED, 8},
                                              {UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED, 8},
                                              {UI_MSG_ATTRIB_CHANGED, sizeof(CharCliAttribChanged)},
                                              {UI_MSG_AGENT_PROFESSIONS_CHANGED, 12}});
        m_spy->CopyWith(UI_MSG_ATTRIB_CHANGED, ICopyChanged);
        ConnectGame();
    }
    void Close() { CloseGame(); }

    void Create(AgentId agent, uint32_t points, uint32_t total = 0) {
        Push(CharMsgAttribCreate{CHAR_MSG_ATTRIB_CREATE, agent, points, total});
    }
    // Must follow Create for the same agent if ranks are to be accepted afterwards; without an
    // attribute state the professions are kept but later rank messages are ignored.
    void Professions(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag = 0) {
        Push(CharMsgProfessions{CHAR_MSG_PROFESSIONS, agent, primary, secondary, flag});
    }
    void One(AgentId agent, uint32_t attribute, uint32_t base, uint32_t value) {
        Push(CharMsgAttribOne{CHAR_MSG_ATTRIB_ONE, agent, attribute, base, value});
    }
    // An answer names only the sequence number, so the client has to remember which attribute and
    // cost that number stood for. It takes the change back; the new rank arrives separately
    // through One.
    void Answer(AgentId agent, uint32_t sequence) {
        Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_ANSWER, agent, sequence});
    }
    // The requests 12 to 14 the server received since the last call.
    Records Requests() { return m_session->TakeReceived(CHAR_MSG_ATTRIB_DECREASE, CHAR_MSG_ATTRIB_SET_ALL); }
    // An agent of professions 1 and 2, its attributes shown, and points.
    void IStandard(uint32_t points) {
        // The state has to exist before the professions arrive. The final Take drops the
        // broadcasts of this setup, so a test sees only what it causes itself.
        Create(kAgent, points);
        Professions(kAgent, 1, 2);
        m_spy->Take();
    }
};

TEST_F(CharCliAttribTest, RanksCostAndRefundByTheRankTable) {
    IStandard(19);
    One(kAgent, 18, 11, 11);
    // The pointer is read again after later messages and changes, so the test also relies on the
    // record staying in place while the agent's state lives.
    const CharCliAttrib* const record = CharCliAttribGet(kAgent, 18);
    EXPECT_EQ(16u, record->refund);
    EXPECT_EQ(20u, record->raiseCost) << "rank 11 to 12 costs 20";
    // One point short: the raise costs 20 and 19 are free. The refused call must use no sequence
    // number either, since the next increase is expected to go out as 0.
    CharCliAttribIncrease(kAgent, 18);
    EXPECT_EQ(11u, record->baseValue) << "19 points do not reach";
    Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_POINTS, kAgent, 40});
    m_spy->Take();

    CharCliAttribIncrease(kAgent, 18);
    EXPECT_EQ(12u, record->baseValue);
    EXPECT_EQ(12u, record->value);
    EXPECT_EQ(20u, record->refund);
    EXPECT_EQ(NO_RANK, record->raiseCost) << "past the last rank";
    EXPECT_EQ(20u, CharCliAttribGetPointsFree(kAgent));
    // The points are announced before the attribute: 40 - 20 leaves 20, then rank 12 with a refund
    // of 20 and no further raise.
    const std::vector<TestBroadcast> raised = {IPoints(kAgent, 20),
                                               IChanged(kAgent, 18, 12, 12, 20, NO_RANK)};
    EXPECT_EQ(raised, m_spy->Take());
    CharCliAttribIncrease(kAgent, 18);
    EXPECT_EQ(12u, record->baseValue) << "at rank 12 an increase does nothing";

    One(kAgent, 19, 8, 8);
    m_spy->Take();
    // Rank 8 gives back its own cost of 9, so 20 + 9 = 29 points. At rank 7 the refund is 7 and
    // the way back up costs 9.
    CharCliAttribDecrease(kAgent, 19);
    EXPECT_EQ(7u, CharCliAttribGet(kAgent, 19)->baseValue);
    EXPECT_EQ(29u, CharCliAttribGetPointsFree(kAgent)) << "rank 8 refunds 9";
    const std::vector<TestBroadcast> lowered = {IPoints(kAgent, 29), IChanged(kAgent, 19, 7, 7, 7, 9)};
    EXPECT_EQ(lowered, m_spy->Take());
    CharCliAttribDecrease(kAgent, 20);
    EXPECT_EQ(0u, CharCliAttribGet(kAgent, 20)->baseValue) << "rank 0 has nothing to give back";
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    const Records expected = {IChangeRequest(CHAR_MSG_ATTRIB_INCREASE, kAgent, 0, 18),
                              IChangeRequest(CHAR_MSG_ATTRIB_DECREASE, kAgent, 1, 19)};
    // The decrease was the last request sent, so once it has arrived the earlier increase is there
    // too and Requests returns both.
    m_session->WaitReceived(CHAR_MSG_ATTRIB_DECREASE);
    EXPECT_EQ(expected, Requests()) << "only the changes that applied went";
}

TEST_F(CharCliAttribTest, AnswersTakeTheOldestChangeBackAndTheServerValuesCarryThePendingOnes) {
    IStandard(30);
    One(kAgent, 18, 3, 3);
    CharCliAttribIncrease(kAgent, 18); // sequence 0, costs 4
    CharCliAttribIncrease(kAgent, 18); // sequence 1, costs 5
    // Both changes show before any answer: rank 3 + 2 = 5, and 30 - 4 - 5 = 21 points.
    EXPECT_EQ(5u, CharCliAttribGet(kAgent, 18)->baseValue);
    EXPECT_EQ(21u, CharCliAttribGetPointsFree(kAgent));
    m_session->WaitReceived(CHAR_MSG_ATTRIB_INCREASE, 2);
    const Records sent = {IChangeRequest(CHAR_MSG_ATTRIB_INCREASE, kAgent, 0, 18),
                          IChangeRequest(CHAR_MSG_ATTRIB_INCREASE, kAgent, 1, 18)};
    EXPECT_EQ(sent, Requests());
    m_spy->Take();

    // Sequence 0 cost 4, so the points go from 21 to 25 and the rank from 5 to 4. Only the points
    // are broadcast; no UI_MSG_ATTRIB_CHANGED is expected for the rank.
    Answer(kAgent, 0);
    EXPECT_EQ(4u, CharCliAttribGet(kAgent, 18)->baseValue) << "the first change only went back";
    EXPECT_EQ(25u, CharCliAttribGetPointsFree(kAgent));
    EXPECT_EQ(std::vector<TestBroadcast>{IPoints(kAgent, 25)}, m_spy->Take());

    // The server took the first change and adds a bonus: its rank with the
    // second change on top.
    One(kAgent, 18, 4, 6);
    // Sequence 1 is still pending and adds one to both figures: base 4 + 1 = 5 and value 6 + 1 =
    // 7. Refund and raise cost follow the base rank 5, not the value with its bonus.
    const CharCliAttrib* const record = CharCliAttribGet(kAgent, 18);
    EXPECT_EQ(5u, record->baseValue);
    EXPECT_EQ(7u, record->value);
    EXPECT_EQ(5u, record->refund);
    EXPECT_EQ(6u, record->raiseCost);

    // The server's points with the pending cost spent; the frames hear the
    // server's figure.
    Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_POINTS, kAgent, 20});
    // The pending change from rank 4 to 5 costs 5, so 20 - 5 = 15 are free, while the broadcast
    // checked below still carries 20.
    EXPECT_EQ(15u, CharCliAttribGetPointsFree(kAgent));
    Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_POINTS_TOTAL, kAgent, 44});
    EXPECT_EQ(44u, CharCliAttribGetPointsTotal(kAgent));
    m_spy->Take();
    const std::vector<TestBroadcast> points = {
        IPoints(kAgent, 20), {UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED, TestBroadcastWords({kAgent, 44})}};
    // The same figures again must be announced again, and they replace the earlier ones: the
    // pending cost is not subtracted a second time, as the 20 free points after the next answer
    // show.
    Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_POINTS, kAgent, 20});
    Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_POINTS_TOTAL, kAgent, 44});
    EXPECT_EQ(points, m_spy->Take());

    // Answered numbers come back last first.
    Answer(kAgent, 1);
    EXPECT_EQ(4u, record->baseValue);
    EXPECT_EQ(20u, CharCliAttribGetPointsFree(kAgent));
    // The three raises from rank 4 cost 5 + 6 + 7 = 18 of the 20 points, so all are sent. Number 0
    // was freed first and 1 last, so they go out as 1, then 0, and then the unused 2.
    CharCliAttribIncrease(kAgent, 18);
    CharCliAttribIncrease(kAgent, 18);
    CharCliAttribIncrease(kAgent, 18);
    m_session->WaitReceived(CHAR_MSG_ATTRIB_INCREASE, 3);
    const Records reused = {IChangeRequest(CHAR_MSG_ATTRIB_INCREASE, kAgent, 1, 18),
                            IChangeRequest(CHAR_MSG_ATTRIB_INCREASE, kAgent, 0, 18),
                            IChangeRequest(CHAR_MSG_ATTRIB_INCREASE, kAgent, 2, 18)};
    EXPECT_EQ(reused, Requests());
}

// A server value below the pending changes, or one that already holds them,
// keeps the ranks within the table: the changes are clamped as they are laid
// on it, and give back what they took.
TEST_F(CharCliAttribTest, PendingChangesAreClampedToTheRanksTheServerReports) {
    IStandard(40);
    One(kAgent, 18, 11, 11);
    CharCliAttribIncrease(kAgent, 18); // 11 -> 12, sequence 0
    // Server rank 12 plus the pending raise would be 13, so the change is clamped to add nothing.
    // Its answer must then subtract nothing, or the rank would drop to 11.
    One(kAgent, 18, 12, 12);           // the server counted it already
    EXPECT_EQ(12u, CharCliAttribGet(kAgent, 18)->baseValue);
    EXPECT_EQ(NO_RANK, CharCliAttribGet(kAgent, 18)->raiseCost);
    Answer(kAgent, 0);
    EXPECT_EQ(12u, CharCliAttribGet(kAgent, 18)->baseValue) << "the clamped change took no rank";

    One(kAgent, 19, 1, 1);
    CharCliAttribDecrease(kAgent, 19); // sequence 0 again
    // The same at the lower end: rank 0 with a pending decrease stays 0 instead of wrapping round,
    // and the answer must not lift it to 1.
    One(kAgent, 19, 0, 0);
    EXPECT_EQ(0u, CharCliAttribGet(kAgent, 19)->baseValue);
    Answer(kAgent, 0);
    EXPECT_EQ(0u, CharCliAttribGet(kAgent, 19)->baseValue);
    EXPECT_TRUE(m_session->IsConnected());
}

TEST_F(CharCliAttribTest, AllAttributesReplaceTheRecordsAndDropThePendingChanges) {
    IStandard(30);
    One(kAgent, 19, 2, 2);
    CharCliAttribIncrease(kAgent, 19); // sequence 0, costs 3
    EXPECT_EQ(27u, CharCliAttribGetPointsFree(kAgent));
    m_spy->Take();
    // Seven words: two attributes, the last word unread.
    CharMsgAttribAll all = {CHAR_MSG_ATTRIB_ALL, kAgent, 7, {}};
    // The words are grouped by field, not by attribute: ids 17 and 18, then bases 2 and 5, then
    // values 3 and 6. Seven words divided by three gives two attributes, and 99 is left over.
    const uint32_t words[] = {17, 18, 2, 5, 3, 6, 99};
    memcpy(all.words, words, sizeof(words));
    Push(all);
    EXPECT_EQ(30u, CharCliAttribGetPointsFree(kAgent)) << "the pending cost came back";
    // Attribute 19 is absent from the message, so both its server rank 2 and the pending raise are
    // gone.
    EXPECT_EQ(0u, CharCliAttribGet(kAgent, 19)->baseValue);
    EXPECT_EQ(19u, CharCliAttribGet(kAgent, 19)->attribute) << "a zeroed record still names its attribute";
    EXPECT_EQ(2u, CharCliAttribGet(kAgent, 17)->baseValue);
    EXPECT_EQ(6u, CharCliAttribGet(kAgent, 18)->value);
    EXPECT_EQ(IJoin(kProf1, kProf2NoPrimary), IVisible(kAgent));
    const std::vector<TestBroadcast> seen = m_spy->Take();
    // An ASSERT, because the next lines index the first three entries. They are the points with
    // the pending 3 returned, then the two attributes in message order.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(IPoints(kAgent, 30), seen[0]);
    EXPECT_EQ(IChanged(kAgent, 17, 2, 3, 2, 3), seen[1]);
    EXPECT_EQ(IChanged(kAgent, 18, 5, 6, 5, 6), seen[2]);
    // Then each attribute the professions add: 19 to 21, then 22, 24, 25.
    EXPECT_EQ(3u + 6u, seen.size());
    // The dropped change's number is the next one's.
    CharCliAttribIncrease(kAgent, 18);
    EXPECT_EQ(IChangeRequest(CHAR_MSG_ATTRIB_INCREASE, kAgent, 0, 18), Requests().back());
}

// Which attributes the interface shows, by the agent's professions and, for
// the controlled character, the chapters its account opens.
TEST_F(CharCliAttribTest, TheVisibleListFollowsProfessionsAndChapters) {
    struct Case {
        const char* title;
        uint32_t primary;
        uint32_t secondary;
        uint32_t flag;
        bool controlled;
        uint32_t access;
        uint32_t playable;
        Ids visible;
    };
    // With the playable flag the playable mask decides, otherwise the access mask does. Profession
    // 7's attributes need bit 0x4: mask 0x1 hides them and 0x5 shows them. In the chapter 3 case
    // the playable mask 0xF is ignored because the flag is not set. Attribute 17 is missing where
    // profession 1 is only the secondary.
    const Case kCases[] = {
        {"another agent: every chapter", 1, 2, 0, false, 0, 0, IJoin(kProf1, kProf2NoPrimary)},
        {"another agent, chapter 2 primary", 7, 0, 0, false, 0, 0, {29, 30, 31, 35}},
        {"controlled: chapter 2 closed", 7, 1, 0, true, 0x1, 0x1, {18, 19, 20, 21}},
        {"controlled, playable chapters",
         7,
         1,
         CHAR_PROFESSION_FLAG_PLAYABLE,
         true,
         0x1,
         0x5,
         {18, 19, 20, 21, 29, 30, 31, 35}},
        {"controlled, access: chapter 3 closed", 1, 9, 0, true, 0x5, 0xF, kProf1},
        {"controlled, nothing open", 1, 2, 0, true, 0, 0, {}},
        {"no professions", 0, 0, 0, false, 0, 0, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // SetUp has already opened a game, so each round closes the previous one first; TearDown
        // closes the last.
        Close();
        Open();
        constexpr PlayerId kPlayer = 3;
        if (c.controlled) {
            // The agent counts as controlled when the player entry of the mission's own player id
            // points at it, so both halves are needed.
            ICharCliPlayerGrow(ICharCliGetContext(), kPlayer)->agent = kAgent;
            IMissionCliSetPlayerId(kPlayer);
        }
        // Set before the professions arrive, because handling that message builds the visible list
        // from the masks.
        IMissionCliSetChapterMasks(c.access, c.playable);
        Create(kAgent, 10);
        Professions(kAgent, c.primary, c.secondary, c.flag);
        EXPECT_EQ(c.visible, IVisible(kAgent));
        // Each attribute is announced as it joins.
        std::vector<TestBroadcast> seen = m_spy->Take();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(UI_MSG_AGENT_PROFESSIONS_CHANGED, seen[0].msgId);
        // One broadcast for the professions plus one for each visible attribute, so Create must
        // announce nothing. With an empty list exactly one remains.
        EXPECT_EQ(c.visible.size() + 1, seen.size());
        IMissionCliResetForTest();
    }
}

TEST_F(CharCliAttribTest, ProfessionsChangedHideAttributesWithoutRanksAndCloseTheirCosts) {
    IStandard(30);
    One(kAgent, 18, 3, 3);
    One(kAgent, 23, 2, 2); // profession 2's primary, the agent's secondary
    EXPECT_EQ(NO_RANK, CharCliAttribGet(kAgent, 23)->raiseCost) << "another profession's primary attribute";
    EXPECT_EQ(IJoin(IJoin(kProf1, kProf2NoPrimary), {23}), IVisible(kAgent)) << "a rank keeps it in sight";
    m_spy->Take();

    // Profession 1 is gone, so 17, 19, 20 and 21 disappear for want of a rank, while 18 stays with
    // its rank 3. The hidden messages are expected from the highest id down.
    Professions(kAgent, 2, 0);
    EXPECT_EQ(Ids({18, 22, 23, 24, 25}), IVisible(kAgent)) << "18 holds a rank; 23 is now the primary's";
    std::vector<TestBroadcast> hidden;
    for (const TestBroadcast& b : m_spy->Take())
        if (b.msgId == UI_MSG_ATTRIB_HIDDEN)
            hidden.push_back(b);
    const std::vector<TestBroadcast> expected = {
        {UI_MSG_ATTRIB_HIDDEN, TestBroadcastWords({kAgent, 21})},
        {UI_MSG_ATTRIB_HIDDEN, TestBroadcastWords({kAgent, 20})},
        {UI_MSG_ATTRIB_HIDDEN, TestBroadcastWords({kAgent, 19})},
        {UI_MSG_ATTRIB_HIDDEN, TestBroadcastWords({kAgent, 17})},
    };
    EXPECT_EQ(expected, hidden);
    // The server's ranks are sent again before the costs are read, so these checks cover costs
    // worked out from a rank message under the new professions.
    One(kAgent, 18, 3, 3);
    One(kAgent, 23, 2, 2);
    EXPECT_EQ(NO_RANK, CharCliAttribGet(kAgent, 18)->raiseCost) << "a profession the agent lacks";
    EXPECT_EQ(3u, CharCliAttribGet(kAgent, 23)->raiseCost) << "the primary's own attribute opens";
    // Points are plentiful here; the raise is refused because the raise cost is NO_RANK.
    // Decreasing does not depend on that cost.
    CharCliAttribIncrease(kAgent, 18);
    EXPECT_EQ(3u, CharCliAttribGet(kAgent, 18)->baseValue);
    CharCliAttribDecrease(kAgent, 18);
    EXPECT_EQ(2u, CharCliAttribGet(kAgent, 18)->baseValue) << "its points can still be taken back";
}

TEST_F(CharCliAttribTest, TheAgentsRemovalAndTheResetDropTheState) {
    IStandard(10);
    Create(8, 3);
    EXPECT_TRUE(CharCliAttribHasState(kAgent));
    // Attribute state and professions are held separately, so each has its own removal call.
    // Without a profession entry the primary reads as 11, not 0.
    ICharCliAttribRemoveAgent(kAgent);
    ICharCliProfessionRemoveAgent(kAgent);
    EXPECT_FALSE(CharCliAttribHasState(kAgent));
    EXPECT_EQ(11u, CharCliAgentGetProfessionPrimary(kAgent));
    EXPECT_EQ(3u, CharCliAttribGetPointsFree(8)) << "the others stay";
    ICharCliAttribRemoveAgent(kAgent); // twice is once
    CharCliContextReset();
    EXPECT_FALSE(CharCliAttribHasState(8));
    Create(8, 4);
    EXPECT_EQ(4u, CharCliAttribGetPointsFree(8));
}

// Out of the server's order there is nothing to lay the values on: each is
// logged and ignored, and the connection reads on.
TEST_F(CharCliAttribTest, MessagesOutOfOrderAreLoggedAndIgnored) {
    // Sent before the log capture starts, so whatever it logs stays out of the line counts below.
    Professions(9, 1, 0); // no attribute state: logged, professions kept
    CTestLogCapture log;
    const uint64_t before = ICharCliGetStateDigest();
    Answer(kAgent, 0); // quietly nothing
    Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_POINTS, kAgent, 4});
    Push(CharMsgAgentValue{CHAR_MSG_ATTRIB_POINTS_TOTAL, kAgent, 4});
    // Three words make one attribute: id 18, base 1, value 1. The message is well formed, so only
    // the missing state or professions can cause its rejection.
    CharMsgAttribAll all = {CHAR_MSG_ATTRIB_ALL, kAgent, 3, {18, 1, 1}};
    Push(all);
    One(kAgent, 18, 1, 1);
    Create(kAgent, 5); // a state, but no professions yet
    const uint64_t created = ICharCliGetStateDigest();
    EXPECT_NE(before, created);
    Push(all);
    One(kAgent, 18, 1, 1);
    // The digest moved when Create made a state, so it does cover this data; an unchanged digest
    // now shows that the two ignored messages wrote nothing.
    EXPECT_EQ(created, ICharCliGetStateDigest());
    // The four are the points, the total, the full list and the single attribute. The answer logs
    // nothing. The two lines counted next are the full list and the single attribute repeated
    // after Create.
    EXPECT_EQ(4u, log.CountLines("which has no attribute state: ignored")) << log.Text();
    EXPECT_EQ(2u, log.CountLines("which has no professions: ignored")) << log.Text();
    EXPECT_TRUE(m_session->IsConnected());
    EXPECT_EQ(1u, CharCliAgentGetProfessionPrimary(9));
}

TEST_F(CharCliAttribTest, TheCallersContradictionsAreFatal) {
    // EXPECT_DEATH runs the call in a child process, so the fixture's game survives and the next
    // check can go on. The pattern is matched against the failure text, which ties each death to
    // the intended assertion.
    EXPECT_DEATH(CharCliAttribIncrease(kAgent, 1), "attribState");
    EXPECT_DEATH(CharCliAttribGetPointsFree(kAgent), "attribState");
    EXPECT_DEATH(CharCliAttribSetAll(kAgent, 0, nullptr, nullptr), "attribState");
    Create(kAgent, 1);
    // CHAR_ATTRIBUTES is one past the last valid id. The state must exist by now, or the earlier
    // attribState check would fail first. The parentheses are escaped because the text is a
    // regular expression.
    EXPECT_DEATH(CharCliAttribGet(kAgent, CHAR_ATTRIBUTES), "attrib < arrsize\\(attribState->attrib\\)");
    EXPECT_DEATH(CharCliAttribDecrease(kAgent, CHAR_ATTRIBUTES), "attrib < arrsize\\(attribState->attrib\\)");
}

} // namespace
