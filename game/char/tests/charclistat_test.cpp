// Statistics with their commit, factions, the visible stats mask, titles and
// tiers, the character preferences and the map values, scripted against the
// fake game server; and the refusals of their messages.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/tests/charclirefused.h"

#include "game/agentview/agentviewseam.h"
#include "game/comm/commcli.h"
#include "game/mission/missioncliseam.h"
#include "game/pref/pref.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "engine/text/text.h"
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

constexpr AgentId kControlled = 12;
constexpr PlayerId kLocalPlayer = 3;

// The expected payload of a message made of plain 32-bit words, in the byte form in which the
// spy's records are compared.
std::vector<uint8_t> IWords(std::initializer_list<uint32_t> words) {
    return TestBroadcastWords(words);
}

// Takes the characters without the terminating zero, two bytes each. The copiers in SetUp and the
// expected payloads both go through here, so texts compare by content and not by address.
std::vector<uint8_t> IText(const char16_t* text) {
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text);
    return std::vector<uint8_t>(bytes, bytes + StrLen(text) * sizeof(char16_t));
}

TestBroadcast IStatChanged(uint32_t stat) {
    return {UI_MSG_CHAR_STAT_CHANGED, IWords({stat})};
}

// Fills the whole statistics record by asking value for each index, so a test can write its table
// as a formula with exceptions.
CharMsgStats IStats(std::function<uint32_t(uint32_t)> value) {
    CharMsgStats record = {CHAR_MSG_STATS, {}};
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat)
        record.values[stat] = value(stat);
    return record;
}

// The value sits in the second of the eight words. The 9 and the 8 are markers at the two ends,
// and TitlesAndTiers reads the 8 back as words[7] to see that the block arrived whole.
CharMsgTitle ITitle(uint32_t title, uint32_t value, const char16_t* name, const char16_t* name2) {
    CharMsgTitle record = {CHAR_MSG_TITLE, title, {9, value, 0, 0, 0, 0, 0, 8}, {}, {}};
    StrCopy(record.name, name, CHAR_TITLE_NAME_CHARS);
    StrCopy(record.name2, name2, CHAR_TITLE_NAME_CHARS);
    return record;
}

// Each test gets its own connected session, with m_spy recording the listed interface messages.
// Take hands over what was recorded since the last Take, so an expected list also proves that no
// other listed message came in between.
class CharCliStatTest : public CTestGameFixture {
protected:
    void SetUp() override {
        // Each entry pairs a message with the byte size of its payload: 4 for one word, 8 for two,
        // 0 for none. The last structures hold pointers, so their plain bytes are replaced by the
        // copiers below.
        OpenGame(std::map<uint32_t, uint32_t>{
            {UI_MSG_CHAR_STAT_CHANGED, 4},
            {UI_MSG_FACTION0_MAX_CHANGED, 0},
            {UI_MSG_FACTION1_MAX_CHANGED, 0},
            {UI_MSG_FACTION2_MAX_CHANGED, 0},
            {UI_MSG_FACTION3_MAX_CHANGED, 0},
            {UI_MSG_STAT_VISIBILITY_CHANGED, 8},
            {UI_MSG_TITLE_CHANGED, 4},
            {UI_MSG_SEALED_DECK_DEALT, 4},
            {UI_MSG_SKILL_BAR_CHANGED, 4},
            {UI_MSG_CHAR_MAP_FLAG_SET, sizeof(CharCliMapFlagSet)},
            {UI_MSG_MAP_EFFECT_CHANGED, 8},
            {UI_MSG_REPORT_PLAYER, sizeof(CharCliReportPlayer)},
            {UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)},
        });
        // Payloads that point: the words and texts they point at.
        m_spy->CopyWith(UI_MSG_CHAR_MAP_FLAG_SET, [](const void* msg) {
            // Flattens to note, count and then the reward records themselves. One reward gives six
            // words, as in the expected {0, 1, 4, 31, 0, 42}: note 0, count 1 and a reward of four
            // words.
            const CharCliMapFlagSet& set = *static_cast<const CharCliMapFlagSet*>(msg);
            std::vector<uint8_t> bytes = IWords({set.note, set.count});
            const uint8_t* const rewards = reinterpret_cast<const uint8_t*>(set.rewards);
            bytes.insert(bytes.end(), rewards, rewards + set.count * sizeof(CharCliMapFlagReward));
            return bytes;
        });
        m_spy->CopyWith(UI_MSG_REPORT_PLAYER, [](const void* msg) {
            const CharCliReportPlayer& report = *static_cast<const CharCliReportPlayer*>(msg);
            std::vector<uint8_t> bytes = IWords({report.leechAllowed});
            const std::vector<uint8_t> name = IText(report.name);
            bytes.insert(bytes.end(), name.begin(), name.end());
            return bytes;
        });
        m_spy->CopyWith(UI_MSG_CHAT_MESSAGE, [](const void* msg) {
            const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
            std::vector<uint8_t> bytes = IWords({line.channel});
            const std::vector<uint8_t> text = IText(line.codedText);
            bytes.insert(bytes.end(), text.begin(), text.end());
            return bytes;
        });
        ConnectGame();
    }
    // A refused message closes the connection, so the first check makes every test here also prove
    // that none of its messages was refused. Refusals therefore need a test outside this fixture.
    void TearDown() override {
        EXPECT_TRUE(m_session->IsConnected());
        // The view's queue is switched off and emptied while the game is still open, so a commit
        // left waiting by one test can't run in the next.
        IAvSetActionsQueued(false);
        IAvRunQueuedActions();
        CloseGame();
        IMissionCliResetForTest();
        TextReleaseTempBuffers();
        ExeTeardown();
    }

    // A loss travels as its two's complement: -5 is sent as 0xFFFFFFFB, and adding that to 50
    // wraps around to 45.
    void Gain(uint32_t stat, int32_t delta) {
        Push(CharMsgValues2{CHAR_MSG_STAT_GAIN, {stat, (uint32_t)delta}});
    }
    // The local player must be known before the agent is created, because the agent is matched to
    // it through its class, the player base plus 3. Calls made by the creation are dropped so that
    // tests see only their own.
    void MakeControlled() {
        ICharCliGetContext()->localPlayerId = kLocalPlayer;
        IMissionCliSetPlayerId(kLocalPlayer);
        CTestWorld::Get().CreateAgent(kControlled, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + kLocalPlayer);
        // A failure here leaves only this helper, not the calling test, which would run on without
        // a controlled character.
        ASSERT_NE(nullptr, ICharCliGetContext()->playerControlledChar);
        CTestWorld::Get().TakeCalls();
    }
};

TEST_F(CharCliStatTest, StatisticsFollowTheServerAndAnnounceOnlyChanges) {
    // After the map change nothing was announced: every value comes silently.
    CharCliContextReset();
    // Every statistic is its index plus 3, so 4 holds 7 and 14 holds 17. Statistic 2 is held at
    // zero to serve as the one without an earlier value in the third push.
    Push(IStats([](uint32_t stat) { return stat == 2 ? 0 : stat + 3; }));
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_EQ(7u, CharCliStatGet(4));
    EXPECT_EQ(17u, CharCliStatGet(14));

    Push(IStats([](uint32_t stat) { return stat == 2 ? 0 : stat + 3; }));
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take()) << "the same values again";

    // Stat 4 from 7 to 8 is announced; stat 2 from 0 to 9 was never told.
    Push(IStats([](uint32_t stat) { return stat == 2 ? 9 : stat == 4 ? 8 : stat + 3; }));
    EXPECT_EQ(std::vector<TestBroadcast>{IStatChanged(4)}, m_spy->Take());
    EXPECT_EQ(8u, CharCliStatGet(4));
    EXPECT_EQ(9u, CharCliStatGet(2));
    // The full table leaves no commit waiting, unlike a gain while the view is busy.
    EXPECT_EQ(0u, ICharCliGetContext()->pendingStat);
}

TEST_F(CharCliStatTest, GainsShowOnTheCharacterAndCommitOnceTheViewHasPlayed) {
    MakeControlled();
    // The expected calls differ by statistic: 0 uses an effect with the amount alone, while 1, 3,
    // 5 and 11 share one effect told apart by its first argument. Statistic 2 and a loss show
    // nothing.
    struct Case {
        uint32_t stat;
        int32_t delta;
        std::vector<TestAgentCall> calls;
    };
    const Case kCases[] = {
        {0, 50, {{"AvCharEffect04", kControlled, {50}}}},
        {1, 6, {{"AvCharEffect05", kControlled, {0, 6}}}},
        {3, 7, {{"AvCharEffect05", kControlled, {1, 7}}}},
        {5, 8, {{"AvCharEffect05", kControlled, {3, 8}}}},
        {11, 9, {{"AvCharEffect05", kControlled, {2, 9}}}},
        {2, 10, {}},
        {0, -5, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "stat " << c.stat << " by " << c.delta);
        // Read afresh for each case because statistic 0 comes twice: it goes to 50 and then down
        // to 45.
        const uint32_t before = CharCliStatGet(c.stat);
        Gain(c.stat, c.delta);
        EXPECT_EQ(c.calls, CTestWorld::Get().TakeCalls());
        // Nothing queued in the view: the commit runs at once.
        EXPECT_EQ(before + (uint32_t)c.delta, CharCliStatGet(c.stat));
        EXPECT_EQ(std::vector<TestBroadcast>{IStatChanged(c.stat)}, m_spy->Take());
    }

    // While the view plays its actions the gains add up, and the interface
    // hears of them once.
    IAvSetActionsQueued(true);
    Gain(2, 5);
    Gain(2, 3);
    Gain(6, 1);
    EXPECT_EQ(10u, CharCliStatGet(2));
    // The new total gathers in reported while CharCliStatGet still answers with the committed
    // value: 10 + 5 + 3 = 18 against 10.
    EXPECT_EQ(18u, ICharCliGetContext()->stat[2].reported);
    // Three gains on two statistics share a single waiting commit.
    EXPECT_EQ(1u, ICharCliGetContext()->pendingStat);
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    IAvRunQueuedActions();
    EXPECT_EQ(18u, CharCliStatGet(2));
    EXPECT_EQ(1u, CharCliStatGet(6));
    EXPECT_EQ((std::vector<TestBroadcast>{IStatChanged(2), IStatChanged(6)}), m_spy->Take());
    EXPECT_EQ(0u, ICharCliGetContext()->pendingStat);

    // Without a controlled character nothing shows, and the values still count.
    CTestWorld::Get().RemoveAgent(kControlled);
    // Drops whatever the removal itself recorded, so that the empty list below speaks of the gain
    // alone.
    CTestWorld::Get().TakeCalls();
    IAvSetActionsQueued(false);
    Gain(0, 4);
    EXPECT_EQ(std::vector<TestAgentCall>{}, CTestWorld::Get().TakeCalls());
    // 50 - 5 from the cases above, plus 4.
    EXPECT_EQ(49u, CharCliStatGet(0));
}

TEST_F(CharCliStatTest, TheCommitOfStatNineTellsTheChat) {
    struct Case {
        uint32_t value;
        uint32_t step;
    };
    // The step is the nearest multiple of five strictly below the value, but at least 5. The cases
    // sit on the edges: 10 still gives 5 and 15 still gives 10, while 16 is the first to give 15.
    const Case kCases[] = {{3, 5}, {10, 5}, {12, 10}, {15, 10}, {16, 15}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        // Sends the difference that brings the statistic to the wanted value: 3 from zero, then 7,
        // 2, 3 and 1.
        Gain(9, (int32_t)(c.value - CharCliStatGet(9)));
        const char16_t* const text =
            TextEncodeParams(84410, TEXT_PARAM_NUMBER1, c.value, TEXT_PARAM_NUMBER2, c.step, 0);
        // Laid out as the chat copier writes it, the channel word first and then the coded text.
        std::vector<uint8_t> line = IWords({10});
        const std::vector<uint8_t> coded = IText(text);
        line.insert(line.end(), coded.begin(), coded.end());
        // The order counts: the interface hears of the new value before the chat line.
        EXPECT_EQ((std::vector<TestBroadcast>{IStatChanged(9), {UI_MSG_CHAT_MESSAGE, line}}), m_spy->Take());
    }
}

// A map change while the commit waits ends it: the view's late call finds
// nothing to do, and the next gain hands over a commit of its own.
TEST_F(CharCliStatTest, AMapChangeEndsTheWaitingCommit) {
    IAvSetActionsQueued(true);
    Gain(4, 5);
    CharCliContextReset();
    EXPECT_EQ(0u, ICharCliGetContext()->pendingStat);
    Gain(4, 2);
    IAvRunQueuedActions();
    // 2 and not 7: the gain of 5 that was still waiting went with the map change.
    EXPECT_EQ(2u, CharCliStatGet(4));
    // Two calls were handed to the view, yet the change is told once.
    EXPECT_EQ(std::vector<TestBroadcast>{IStatChanged(4)}, m_spy->Take());
    EXPECT_EQ(0u, ICharCliGetContext()->pendingStat);
}

// The commit called while the view's call waits tells at once, in
// ascending order; the view's call then finds nothing left, and so does a
// call that was never handed over.
TEST_F(CharCliStatTest, ACommitTellsWhatWaitsOnce) {
    IAvSetActionsQueued(true);
    // The higher statistic gains first, so the ascending order of the announcements can't come
    // from the order of arrival.
    Gain(6, 2);
    Gain(4, 5);
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    CharCliStatCommit();
    EXPECT_EQ((std::vector<TestBroadcast>{IStatChanged(4), IStatChanged(6)}), m_spy->Take());
    EXPECT_EQ(5u, CharCliStatGet(4));
    // The direct commit tells the values but leaves the mark standing, since the view's call is
    // still to come. The mark clears when that call runs.
    EXPECT_EQ(1u, ICharCliGetContext()->pendingStat);
    IAvRunQueuedActions();
    EXPECT_EQ(0u, ICharCliGetContext()->pendingStat);
    // Plants an uncommitted total by hand with no commit pending. The callback must go by
    // pendingStat and not by the difference, so 8 is neither taken over nor told.
    ICharCliGetContext()->stat[4].reported = 8;
    CharCliStatCommitCallback();
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    EXPECT_EQ(5u, CharCliStatGet(4));
}

TEST_F(CharCliStatTest, FactionsVisibilityTokenAndMapValues) {
    const uint32_t ids[] = {CHAR_MSG_FACTION_A, CHAR_MSG_FACTION_B, CHAR_MSG_FACTION_C, CHAR_MSG_FACTION_D};
    for (uint32_t k = 0; k < 4; ++k) {
        Push(CharMsgValue{ids[k], 100 + k});
        // Adding k relies on the four faction messages having consecutive numbers.
        EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_FACTION0_MAX_CHANGED + k, {}}}), m_spy->Take());
    }
    EXPECT_EQ(100u, CharCliFactionGetValueA());
    EXPECT_EQ(101u, CharCliFactionGetValueB());
    EXPECT_EQ(102u, CharCliFactionGetValueC());
    EXPECT_EQ(103u, CharCliFactionGetValueD());

    Push(CharMsgValues2{CHAR_MSG_STAT_VISIBILITY, {0xFF, 0xFFFFFFFF}});
    Push(CharMsgValues2{CHAR_MSG_STAT_VISIBILITY, {0x05, 0x0F}});
    // The message carries values and then a mask of the bits to replace: 0xFF without 0x0F leaves
    // 0xF0, and 0x05 fills the low four, giving 0xF5. The broadcast puts the mask first and the
    // resulting whole second.
    EXPECT_EQ(0xF5u, CharCliStatGetVisibleMask());
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_STAT_VISIBILITY_CHANGED, IWords({0xFFFFFFFF, 0xFF})},
                                          {UI_MSG_STAT_VISIBILITY_CHANGED, IWords({0x0F, 0xF5})}}),
              m_spy->Take());
    EXPECT_TRUE(CharCliStatIsVisible(0));
    EXPECT_FALSE(CharCliStatIsVisible(1));
    EXPECT_TRUE(CharCliStatIsVisible(7));
    // An index past the last visible statistic is a caller's mistake and stops the program instead
    // of answering false.
    EXPECT_DEATH(CharCliStatIsVisible(8), "vis < CHAR_STATS_VIS");

    Push(CharMsgValue{CHAR_MSG_TEAM_TOKEN, 0x626C7565});
    EXPECT_EQ(0x626C7565u, ICharCliGetContext()->playerTeamToken);

    // Map bits D are replaced without their trailing zero words; a flag sets
    // one bit and tells its reward.
    Push(CharMsgMapBitsD{CHAR_MSG_MAP_BITS_D, 3, {0x1, 0x80000000, 0}});
    // Three words were sent, but the last is zero, so two remain. The top bit of the second word
    // is bit 63, tested below.
    EXPECT_EQ(2u, CharCliGetMapBitsD().WordCount());
    Push(CharMsgMapFlag{CHAR_MSG_MAP_FLAG, 200, 31, 42});
    EXPECT_TRUE(CharCliGetMapBitsD().BitTest(200));
    EXPECT_TRUE(CharCliGetMapBitsD().BitTest(63));
    // Bit 200 lies in word 6, as 200 / 32 is 6, so setting it grows the array to seven words.
    EXPECT_EQ(7u, CharCliGetMapBitsD().WordCount());
    Push(CharMsgValues2{CHAR_MSG_MAP_EFFECT, {6, 2}});
    EXPECT_EQ(6u, CharCliGetMapEffectValue());
    EXPECT_EQ(2u, CharCliGetMapEffectState());
    CharMsgVote request = {CHAR_MSG_REPORT_REQUEST, {}, 1};
    StrCopy(request.text, u"Orrin Vale", CHAR_VOTE_TEXT_CHARS);
    Push(request);
    std::vector<uint8_t> report = IWords({1});
    const std::vector<uint8_t> name = IText(u"Orrin Vale");
    report.insert(report.end(), name.begin(), name.end());
    // The list starts at the map flag, so neither the team token nor the replacement of map bits D
    // told the interface anything.
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CHAR_MAP_FLAG_SET, IWords({0, 1, 4, 31, 0, 42})},
                                          {UI_MSG_MAP_EFFECT_CHANGED, IWords({6, 2})},
                                          {UI_MSG_REPORT_PLAYER, report}}),
              m_spy->Take());

    // The map change keeps the fourth faction and map bits D.
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliFactionGetValueA());
    EXPECT_EQ(0u, CharCliFactionGetValueC());
    EXPECT_EQ(103u, CharCliFactionGetValueD());
    EXPECT_EQ(0u, CharCliStatGetVisibleMask());
    EXPECT_TRUE(CharCliGetMapBitsD().BitTest(200));
    EXPECT_EQ(0u, CharCliGetMapEffectValue());
    EXPECT_EQ(0u, CharCliGetMapEffectState());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
}

TEST_F(CharCliStatTest, TitlesAndTiers) {
    Push(CharMsgValues2{CHAR_MSG_TITLE_VALUE, {3, 40}});
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take()) << "title 3 is not there yet";
    // The early value doesn't create an entry either; only the title message grows the table, to
    // four entries for title 3.
    EXPECT_EQ(0u, ICharCliGetContext()->titles.Count());

    Push(ITitle(3, 0, u"Seeker", u"Seekers"));
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_TITLE_CHANGED, IWords({3})}}), m_spy->Take());
    ASSERT_EQ(4u, ICharCliGetContext()->titles.Count());
    EXPECT_EQ(u"Seeker", std::u16string(CharCliTitleGet(3)->name));
    EXPECT_EQ(u"Seekers", std::u16string(CharCliTitleGet(3)->name2));
    EXPECT_EQ(8u, CharCliTitleGet(3)->words[7]);
    EXPECT_EQ(nullptr, CharCliTitleGet(1)->name) << "grown titles are empty";

    Push(CharMsgValues2{CHAR_MSG_TITLE_VALUE, {3, 7}});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_TITLE_CHANGED, IWords({3})}}), m_spy->Take());
    EXPECT_EQ(7u, CharCliTitleGetValue(3));
    Push(CharMsgValues2{CHAR_MSG_TITLE_VALUE, {1, 9}});
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take()) << "a title without a name takes no value";
    EXPECT_EQ(0u, CharCliTitleGetValue(1));
    // An index beyond the table reads as zero and is no error.
    EXPECT_EQ(0u, CharCliTitleGetValue(50));

    // Titles whose values are {0, 5, 0, 7}.
    Push(ITitle(1, 5, u"", u""));
    Push(ITitle(1, 5, u"Fen", u"Fens")); // named again: the old names go
    EXPECT_EQ(2u, m_spy->Take().size());
    EXPECT_EQ(u"Fens", std::u16string(CharCliTitleGet(1)->name2));
    // The cursor holds the next index to look at, and titles with value zero are skipped. It
    // returns 1, then 3, then -1 at the end, where the cursor equals the count of 4.
    uint32_t cursor = 0;
    EXPECT_EQ(1, CharCliTitleEnum(&cursor));
    EXPECT_EQ(3, CharCliTitleEnum(&cursor));
    EXPECT_EQ(-1, CharCliTitleEnum(&cursor));
    EXPECT_EQ(4u, cursor);

    Push(CharMsgTitleTier{CHAR_MSG_TITLE_TIER, 2, 1, 37, {u'K', u'n', u'o', u't'}});
    // Tiers grow like titles: tier 2 makes three entries, and those below it have no name yet.
    ASSERT_EQ(3u, ICharCliGetContext()->titleTiers.Count());
    EXPECT_EQ(1u, CharCliTitleTierGet(2)->flags);
    EXPECT_EQ(37u, CharCliTitleTierGet(2)->rank);
    EXPECT_EQ(u"Knot", std::u16string(CharCliTitleTierGet(2)->name));
    EXPECT_EQ(nullptr, CharCliTitleTierGet(0)->name);
    // A second message for the same tier replaces its flags, rank and name.
    Push(CharMsgTitleTier{CHAR_MSG_TITLE_TIER, 2, 0, 4, {u'R', u'o', u'p', u'e'}});
    EXPECT_EQ(u"Rope", std::u16string(CharCliTitleTierGet(2)->name));
    EXPECT_EQ(4u, CharCliTitleTierGet(2)->rank);

    // The titles go with the map, the tiers stay.
    CharCliContextReset();
    EXPECT_EQ(0u, ICharCliGetContext()->titles.Count());
    EXPECT_EQ(u"Rope", std::u16string(CharCliTitleTierGet(2)->name));
    // Nothing was taken since the two title pushes, so this also shows that the tier messages are
    // silent.
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
}

TEST_F(CharCliStatTest, TheCharacterPreferencesAndTheSealedDeck) {
    // The server's block for the character: a filter off and a seed.
    const uint8_t block[] = {1, 1, 73, 0, 2, 34, 0x39, 0x05, 0, 0};
    CharMsgPrefData data = {CHAR_MSG_PREF_BLOCK, sizeof(block), {}};
    memcpy(data.data, block, sizeof(block));
    Push(data);
    EXPECT_EQ(0u, PrefGetFlag(73));
    EXPECT_EQ(0x539, PrefGetValue(PREF_VALUE_SEALED_DECK_SEED));
    // A block that does not decode changes nothing and closes nothing.
    CharMsgPrefData bad = {CHAR_MSG_PREF_BLOCK, 3, {7, 1, 73}};
    Push(bad);
    EXPECT_EQ(0u, PrefGetFlag(73));

    // Dealing the deck stores the seed, sets the size to 20 and turns on flags 73 to 77, including
    // 73, which the block above had turned off.
    Push(CharMsgValues2{CHAR_MSG_SEALED_DECK, {kControlled, 777}});
    EXPECT_EQ(777, PrefGetValue(PREF_VALUE_SEALED_DECK_SEED));
    EXPECT_EQ(20, PrefGetValue(PREF_VALUE_SEALED_DECK_SIZE));
    for (uint32_t flag = 73; flag <= 77; ++flag)
        EXPECT_EQ(1u, PrefGetFlag(flag)) << flag;
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_SEALED_DECK_DEALT, IWords({777})},
                                          {UI_MSG_SKILL_BAR_CHANGED, IWords({kControlled})}}),
              m_spy->Take());
}

// A contradiction closes the connection with one line and changes nothing.
TEST(CharCliStatRefusal, EachContradictionIsRefusedAndChangesNothing) {
    struct Case {
        const char* title;
        std::function<void(CTestGameSession&)> push;
        const char* reason;
    };
    // Wraps records of different types into one function type. The record is captured by value, so
    // it stays valid until its case runs.
    const auto push = [](auto record) { return [record](CTestGameSession& s) { s.Push(record); }; };
    const Case kCases[] = {
        {"a gain of a statistic beyond the table", push(CharMsgValues2{CHAR_MSG_STAT_GAIN, {CHAR_STATS, 1}}),
         "stat < CHAR_STATS"},
        {"a gain of a negative statistic", push(CharMsgValues2{CHAR_MSG_STAT_GAIN, {0xFFFFFFFF, 1}}),
         "stat < CHAR_STATS"},
        {"a title beyond the limit", push(ITitle(CHAR_TITLE_LIMIT, 1, u"Far", u"Farther")),
         "title < CHAR_TITLE_LIMIT"},
        {"a tier beyond the limit",
         push(CharMsgTitleTier{CHAR_MSG_TITLE_TIER, CHAR_TITLE_TIER_LIMIT, 0, 1, {u'T'}}),
         "tier < CHAR_TITLE_TIER_LIMIT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        {
            // Declared before the session and so destroyed after it. The inner block ends both
            // before ExeTeardown runs.
            CTestPropScope scope;
            CTestGameSession session;
            ASSERT_TRUE(session.IsConnected());
            // Fills statistics, a title and a tier first, so that there is state a refused message
            // could disturb.
            session.Push(CharMsgStats{CHAR_MSG_STATS, {1, 2, 3}});
            session.Push(ITitle(2, 4, u"Near", u"Nearer"));
            session.Push(CharMsgTitleTier{CHAR_MSG_TITLE_TIER, 1, 0, 1, {u'T'}});
            // Makes sure the preparation was accepted; otherwise a session that was already closed
            // could pass for a refusal.
            ASSERT_FALSE(session.IsClosed());
            ExpectCharCliRefused(
                session, [&] { c.push(session); }, c.reason);
        }
        ExeTeardown();
    }
}

} // namespace
