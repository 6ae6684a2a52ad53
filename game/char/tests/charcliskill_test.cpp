// Skill bars, the player's skills, buffs, heroes, pets and the score
// history, scripted against the fake game server; and the refusals of their
// messages.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charclimsg.h"
#include "game/char/charcliseam.h"
#include "game/char/tests/charclirefused.h"

#include "game/agentview/agentviewseam.h"
#include "game/const/constappear.h"
#include "game/const/consteffect.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"

#include "base/os/core/mem.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/file.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<uint8_t>>;

// Copies the bytes, so a float field can stand among the 32-bit words of an expected broadcast.
// The comparison is then bit for bit: 25.0f matches only the exact pattern of 25.0f, with no
// tolerance.
uint32_t IBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::vector<uint8_t> IWords(std::initializer_list<uint32_t> words) {
    return TestBroadcastWords(words);
}

// The first skills of the table with and without an adrenaline cost, and
// one whose effects have models.
uint32_t IFindSkill(const std::function<bool(const SkillData&)>& holds, uint32_t after = 0) {
    // The search starts one past after, so skill 0 is never offered and passing the previous
    // result yields the next, different match.
    for (uint32_t skill = after + 1; skill < SKILLS; ++skill)
        if (holds(*ConstSkillGet(skill)))
            return skill;
    // ADD_FAILURE marks the test as failed but does not stop it, so the fallback 1 keeps the
    // callers going with an index the search itself could have produced.
    ADD_FAILURE() << "no such skill in the table";
    return 1;
}
bool IHasCost(const SkillData& data) {
    return data.adrenaline > 0;
}
bool IHasNoCost(const SkillData& data) {
    return data.adrenaline == 0;
}
// Builds the paths a preload of this skill should ask for, in the order of its effect array.
// Duplicates are kept, because the tests compare the list with m_preloads element by element.
std::vector<std::u16string> IEffectPaths(uint32_t skill) {
    std::vector<std::u16string> paths;
    for (const uint32_t effect : ConstSkillGet(skill)->effect) {
        // CONST_EFFECTS marks an unused slot and is tested first, so it is never passed to
        // ConstEffectGet as an index. An effect without a file has nothing to load.
        if (effect == CONST_EFFECTS || !ConstEffectGet(effect)->fileId)
            continue;
        char16_t path[FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, ConstEffectGet(effect)->fileId);
        paths.push_back(path);
    }
    return paths;
}
// Uses the same two conditions as IEffectPaths, so a skill found with it gives at least one path
// there.
bool IHasEffectModel(const SkillData& data) {
    for (const uint32_t effect : data.effect)
        if (effect != CONST_EFFECTS && ConstEffectGet(effect)->fileId)
            return true;
    return false;
}

// The expected log lines of the buff test spell this id out as "agent 40", so changing it means
// changing those strings. The same tests use 41 as a second agent.
constexpr AgentId kAgent = 40;
constexpr AgentId kControlled = 12;
// A player's agent is created with the class CHAR_CLASS_PLAYER_BASE plus this id, which ties the
// agent to the player's record.
constexpr PlayerId kLocalPlayer = 3;

// Connects a game for each test, with a spy that records the skill broadcasts and a preload proc
// that records paths. Tests push server messages, then compare three things: what the CharCli
// getters answer, what m_spy took, and what requests m_session received. Take and TakeReceived
// hand over what has gathered so far, so a call with its result dropped starts a new stretch of
// the test.
class CharCliSkillTest : public CTestGameFixture {
protected:
    void SetUp() override {
        // The number beside each message is its payload size in bytes. It has to agree with the
        // expected lists: 12 bytes are the three words of {agent, key, state}, and 0 is a message
        // without payload.
        OpenGame(std::map<uint32_t, uint32_t>{
            {UI_MSG_SKILL_LEARNED, 12},
            {UI_MSG_SKILL_REPLACED, 4},
            {UI_MSG_SKILL_ADRENALINE_GAINED, 8},
            {UI_MSG_SKILL_ADRENALINE_CHANGED, 4},
            {UI_MSG_SKILL_DISABLED_CHANGED, 12},
            {UI_MSG_SKILL_PENDING_CHANGED, 16},
            {UI_MSG_SKILL_ACTIVATION, 16},
            {UI_MSG_SKILL_RECHARGE, 20},
            {UI_MSG_SKILL_BAR_CHANGED, 4},
            {UI_MSG_SKILLS_OWNED_CHANGED, 0},
            {UI_MSG_SKILL_COPY_REMOVED, 8},
        });
        // A fatal failure inside a helper only leaves that helper. The wrapper makes SetUp return
        // too, so the rest does not run on a game that never connected.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        // The lambda captures nothing, so it can serve as a plain function pointer. The vector
        // travels through the param pointer instead.
        ICharCliSetPreloadProc(
            [](void* param, const char16_t path[]) {
                static_cast<std::vector<std::u16string>*>(param)->push_back(path);
            },
            &m_preloads);
        // Each search continues after the previous result, so the three skills with a cost are
        // distinct. The tests need that, because a key is looked up by its skill and copy.
        m_cost = IFindSkill(IHasCost);
        m_cost2 = IFindSkill(IHasCost, m_cost);
        m_cost3 = IFindSkill(IHasCost, m_cost2);
        m_free = IFindSkill(IHasNoCost);
    }
    void TearDown() override {
        // Actions a test left queued in the agent view run first, while the game is still open.
        // The preload proc is then taken out because it points at m_preloads, a member that ends
        // with this fixture.
        IAvRunQueuedActions();
        ICharCliSetPreloadProc(nullptr, nullptr);
        CloseGame();
        IMissionCliResetForTest();
        ExeTeardown();
    }

    // Pushes a whole bar as the server would. The two lists carry separate counts, so copies may
    // be shorter than skills, and the arrays start zeroed. Neither list may be longer than the
    // message's array, since the copying does not check.
    void IBar(AgentId agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies, bool create) {
        CharMsgSkillBar bar = {
            CHAR_MSG_SKILL_BAR, agent, (uint32_t)skills.size(), {}, (uint32_t)copies.size(), {}, create};
        std::copy(skills.begin(), skills.end(), bar.skills);
        std::copy(copies.begin(), copies.end(), bar.copies);
        Push(bar);
    }
    // Reads a key as a {skill, copy} pair. Both start at 0, so an agent without a bar and an empty
    // key compare equal to {0, 0}.
    std::pair<uint32_t, uint32_t> IKey(AgentId agent, uint32_t hotKey) {
        uint32_t skill = 0;
        uint32_t copy = 0;
        CharCliSkillGetHotKey(agent, hotKey, &skill, &copy);
        return {skill, copy};
    }
    // The records of the requests the server got, as its decoder laid them.
    static std::vector<uint8_t> IRecord(std::initializer_list<uint32_t> words) { return IWords(words); }

    // Paths in the order they were asked for. It gathers over the whole test, and a test that
    // wants only the later ones clears it.
    std::vector<std::u16string> m_preloads;
    uint32_t m_cost = 0;
    uint32_t m_cost2 = 0;
    uint32_t m_cost3 = 0;
    uint32_t m_free = 0;
};

// Follows one bar through creation, a single key change, disabled bits, activation and removal,
// and compares the broadcasts of each stretch in order.
TEST_F(CharCliSkillTest, TheBarFollowsTheServer) {
    // Without the create flag an agent without a bar stays without.
    IBar(kAgent, {m_cost, m_cost2}, {0, 0}, false);
    EXPECT_EQ(std::make_pair(0u, 0u), IKey(kAgent, 0));
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());

    // Set before the bar arrives, because the bar message itself triggers the preloading and the
    // kind of map decides whether it happens.
    IMissionCliSetMap(MISSION_MAP_GAME);
    // This may be the same skill as m_cost or m_free. The keys still differ, because withModel
    // sits on the bar as copies 2 and 1 while the others are copy 0.
    const uint32_t withModel = IFindSkill(IHasEffectModel);
    IBar(kAgent, {m_cost, withModel, m_free}, {0, 2}, true);
    EXPECT_EQ(std::make_pair(m_cost, 0u), IKey(kAgent, 0));
    EXPECT_EQ(std::make_pair(withModel, 2u), IKey(kAgent, 1));
    EXPECT_EQ(std::make_pair(m_free, 0u), IKey(kAgent, 2)) << "copies the server left out are 0";
    EXPECT_EQ(std::make_pair(0u, 0u), IKey(kAgent, 3));
    // The expected order is key by key, and within a key the order of the skill's effects.
    std::vector<std::u16string> expected = IEffectPaths(m_cost);
    for (const std::u16string& path : IEffectPaths(withModel))
        expected.push_back(path);
    for (const std::u16string& path : IEffectPaths(m_free))
        expected.push_back(path);
    EXPECT_EQ(expected, m_preloads) << "on a game map every skill's effect models load ahead";
    // Without this the comparison above could pass with two empty lists. withModel has at least
    // one path, so an empty list means the helpers went wrong.
    EXPECT_FALSE(expected.empty());
    const std::vector<TestBroadcast> changed = {{UI_MSG_SKILL_BAR_CHANGED, IWords({kAgent})}};
    EXPECT_EQ(changed, m_spy->Take());

    // One key; on an outpost nothing is preloaded.
    m_preloads.clear();
    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    // Writes key 3 alone. It yields the first entry of expectedBroadcasts, the same bar-changed
    // message that a whole bar gives.
    Push(CharMsgSkillHotKey{CHAR_MSG_SKILL_HOTKEY, kAgent, 3, withModel, 1});
    EXPECT_EQ(std::make_pair(withModel, 1u), IKey(kAgent, 3));
    EXPECT_TRUE(m_preloads.empty());

    // Disabled bits, one and all.
    Push(CharMsgSkillDisabled{CHAR_MSG_SKILL_DISABLED, kAgent, 2, 1});
    EXPECT_TRUE(CharCliSkillIsDisabled(kAgent, 2));
    // The mask replaces all bits at once: 0x11 sets keys 0 and 4 and clears key 2, set just
    // before. Only keys whose bit changes are broadcast, in rising order: 0 on, 2 off, 4 on.
    Push(CharMsgAgentValue{CHAR_MSG_SKILL_DISABLED_MASK, kAgent, 0x11});
    EXPECT_FALSE(CharCliSkillIsDisabled(kAgent, 2));
    EXPECT_TRUE(CharCliSkillIsDisabled(kAgent, 4));

    // Activation: another key's start ends the first.
    Push(CharMsgAgentSkill{CHAR_MSG_SKILL_ACTIVATING, kAgent, m_cost, 0});
    Push(CharMsgAgentSkill{CHAR_MSG_SKILL_ACTIVATING, kAgent, m_cost, 0}); // already: nothing
    // The message names skill and copy, not a key; withModel copy 2 is found on key 1. Key 0 is
    // ended first, so the broadcasts read m_cost off, then withModel on.
    Push(CharMsgAgentSkill{CHAR_MSG_SKILL_ACTIVATING, kAgent, withModel, 2});
    EXPECT_TRUE(CharCliSkillIsActivating(kAgent, 1));
    Push(CharMsgValue{CHAR_MSG_SKILL_ACTIVATION_END, kAgent});
    Push(CharMsgValue{CHAR_MSG_SKILL_ACTIVATION_END, kAgent}); // none: nothing
    EXPECT_FALSE(CharCliSkillIsActivating(kAgent, 1));
    // Four activation entries for five messages: the repeated start and the second end leave no
    // trace.
    const std::vector<TestBroadcast> expectedBroadcasts = {
        {UI_MSG_SKILL_BAR_CHANGED, IWords({kAgent})},
        {UI_MSG_SKILL_DISABLED_CHANGED, IWords({kAgent, 2, 1})},
        {UI_MSG_SKILL_DISABLED_CHANGED, IWords({kAgent, 0, 1})},
        {UI_MSG_SKILL_DISABLED_CHANGED, IWords({kAgent, 2, 0})},
        {UI_MSG_SKILL_DISABLED_CHANGED, IWords({kAgent, 4, 1})},
        {UI_MSG_SKILL_ACTIVATION, IWords({kAgent, m_cost, 0, 1})},
        {UI_MSG_SKILL_ACTIVATION, IWords({kAgent, m_cost, 0, 0})},
        {UI_MSG_SKILL_ACTIVATION, IWords({kAgent, withModel, 2, 1})},
        {UI_MSG_SKILL_ACTIVATION, IWords({kAgent, withModel, 2, 0})},
    };
    EXPECT_EQ(expectedBroadcasts, m_spy->Take());

    // The agent goes, and its bar with it.
    ICharCliSkillRemoveAgent(kAgent);
    // Removing the agent drops the whole bar, so the key reads as it did before any bar existed.
    EXPECT_EQ(std::make_pair(0u, 0u), IKey(kAgent, 0));
    EXPECT_TRUE(m_session->IsConnected());
}

// Follows adrenaline and recharge on one bar. Adrenaline is held per key, capped by the skill's
// cost, and shown only once the agent view has run its queue. Recharge is stored as an end time on
// the client's clock, where 0 is kept for a ready skill.
TEST_F(CharCliSkillTest, AdrenalineAndRecharge) {
    const uint32_t cost = ConstSkillGet(m_cost)->adrenaline;
    // Key 2 has no cost and key 3 is put on recharge right after, before any gain arrives, so one
    // gain message meets every kind of key.
    IBar(kAgent, {m_cost, m_cost2, m_free, m_cost3}, {0, 0, 0, 0}, true);
    Push(CharMsgAgentSkillValue{CHAR_MSG_RECHARGE_START, kAgent, m_cost3, 0, 4});
    m_spy->Take();

    // Gains show once the agent view caught up; never past the cost, and not
    // on recharging keys or skills without a cost.
    IAvSetActionsQueued(true);
    Push(CharMsgAgentValue{CHAR_MSG_ADRENALINE_GAIN, kAgent, 30});
    Push(CharMsgAgentValue{CHAR_MSG_ADRENALINE_GAIN, kAgent, cost});
    EXPECT_EQ(0u, CharCliSkillGetShownAdrenaline(kAgent, 0));
    // The gain is announced at once, ahead of the queue. The first message carries 30 yet is
    // announced as 25.0, so the broadcast does not repeat the raw amount.
    const std::vector<TestBroadcast> gained = {
        {UI_MSG_SKILL_ADRENALINE_GAINED, IWords({kAgent, IBits(25.0f)})},
        {UI_MSG_SKILL_ADRENALINE_GAINED, IWords({kAgent, IBits(25.0f)})},
    };
    EXPECT_EQ(gained, m_spy->Take());
    IAvRunQueuedActions();
    // The gains add up to 30 + cost, which is more than the cost, so the shown value stops at
    // exactly cost.
    EXPECT_EQ(cost, CharCliSkillGetShownAdrenaline(kAgent, 0));
    EXPECT_EQ(0u, CharCliSkillGetShownAdrenaline(kAgent, 2)) << "no cost";
    EXPECT_EQ(0u, CharCliSkillGetShownAdrenaline(kAgent, 3)) << "recharging";
    // One entry for each gain message, not one for each key whose value moved.
    const std::vector<TestBroadcast> shown = {
        {UI_MSG_SKILL_ADRENALINE_CHANGED, IWords({kAgent})},
        {UI_MSG_SKILL_ADRENALINE_CHANGED, IWords({kAgent})},
    };
    EXPECT_EQ(shown, m_spy->Take());

    // A reordering keeps each skill's adrenaline and recharge.
    IBar(kAgent, {m_cost3, m_cost, m_cost2}, {0, 0, 0}, false);
    EXPECT_EQ(cost, CharCliSkillGetShownAdrenaline(kAgent, 1));
    // 4 in the message is 4000 here. The value is exact because the test has not advanced the
    // clock since the recharge began.
    EXPECT_EQ(4000u, CharCliSkillGetRecharge(kAgent, 0));
    EXPECT_EQ(0u, CharCliSkillGetRecharge(kAgent, 1));

    // Using one skill spends 25 from the others' values.
    Push(CharMsgAgentSkillValue{CHAR_MSG_ADRENALINE_SET, kAgent, m_cost, 0, 30});
    Push(CharMsgAgentSkillValue{CHAR_MSG_ADRENALINE_SET, kAgent, m_cost2, 0, 25});
    // m_cost goes from 30 to 5 and m_cost2 from 25 to 0. The message names m_cost3, the skill that
    // was used.
    Push(CharMsgAgentSkill{CHAR_MSG_ADRENALINE_SPENT, kAgent, m_cost3, 0});
    EXPECT_EQ(5u, CharCliSkillGetShownAdrenaline(kAgent, 1));
    EXPECT_EQ(0u, CharCliSkillGetShownAdrenaline(kAgent, 2));
    Push(CharMsgValue{CHAR_MSG_ADRENALINE_CLEAR, kAgent});
    EXPECT_EQ(0u, CharCliSkillGetShownAdrenaline(kAgent, 1));
    // Drops what the adrenaline steps broadcast, so the list compared at the end starts with the
    // recharges.
    m_spy->Take();

    // Recharges run on the client's clock; a passed end still reads 1 ms.
    Push(CharMsgAgentSkillValue{CHAR_MSG_ADRENALINE_SET, kAgent, m_cost, 0, 10});
    // Starting a recharge also empties the key's adrenaline, so the 10 just set is gone. That
    // accounts for the second adrenaline entry in the list below.
    Push(CharMsgAgentSkillValue{CHAR_MSG_RECHARGE_START, kAgent, m_cost, 0, 2});
    EXPECT_EQ(0u, CharCliSkillGetShownAdrenaline(kAgent, 1));
    EXPECT_EQ(2000u, CharCliSkillGetRecharge(kAgent, 1));
    // Passes the end by 500. The client does not declare the skill ready by itself: it reads 1
    // until the server's end message makes it 0, so callers can take 0 as ready.
    TimeAdvance(2500);
    EXPECT_EQ(1u, CharCliSkillGetRecharge(kAgent, 1));
    Push(CharMsgAgentSkill{CHAR_MSG_RECHARGE_END, kAgent, m_cost, 0});
    EXPECT_EQ(0u, CharCliSkillGetRecharge(kAgent, 1));
    Push(CharMsgAgentSkill{CHAR_MSG_RECHARGE_DISABLED, kAgent, m_cost2, 0});
    // A disabled recharge has no end; its broadcast carries infinity for both the total and the
    // remaining time.
    EXPECT_EQ(CHAR_SKILL_RECHARGE_FOREVER, CharCliSkillGetRecharge(kAgent, 2));
    // Replaces the endless recharge with a running one: 9 in total, of which 1.5 remain. Only the
    // remaining time counts for the getter, hence 1500.
    Push(CharMsgRecharge{CHAR_MSG_RECHARGE, kAgent, m_cost2, 0, 9, IBits(1.5f)});
    EXPECT_EQ(1500u, CharCliSkillGetRecharge(kAgent, 2));
    // An end that would fall on the ready value moves past it.
    TimeAdvance(0xFFFFFFFF - 999 - TimeGetMs());
    Push(CharMsgAgentSkillValue{CHAR_MSG_RECHARGE_START, kAgent, m_cost, 0, 1});
    EXPECT_EQ(1001u, CharCliSkillGetRecharge(kAgent, 1));
    // The end message adds no entry. The last start adds no adrenaline entry either, because that
    // key's adrenaline was already 0.
    const std::vector<TestBroadcast> recharges = {
        {UI_MSG_SKILL_ADRENALINE_CHANGED, IWords({kAgent})},
        {UI_MSG_SKILL_ADRENALINE_CHANGED, IWords({kAgent})},
        {UI_MSG_SKILL_RECHARGE, IWords({kAgent, m_cost, 0, IBits(2.0f), IBits(2.0f)})},
        {UI_MSG_SKILL_RECHARGE, IWords({kAgent, m_cost2, 0, IBits(INFINITY), IBits(INFINITY)})},
        {UI_MSG_SKILL_RECHARGE, IWords({kAgent, m_cost2, 0, IBits(9.0f), IBits(1.5f)})},
        {UI_MSG_SKILL_RECHARGE, IWords({kAgent, m_cost, 0, IBits(1.0f), IBits(1.0f)})},
    };
    EXPECT_EQ(recharges, m_spy->Take());
}

// A use can be pending from two sides, once by the client's own call and once by the server's
// begin. The key stays pending until as many ends have come as begins.
TEST_F(CharCliSkillTest, PendingUsesCountTheirEnds) {
    IBar(kAgent, {m_cost}, {0}, true);
    m_spy->Take();
    // The client's own mark makes the count 1 and is broadcast; the server's begin makes it 2 and
    // is not.
    CharCliSkillPendingAdd(kAgent, m_cost, 0);
    Push(CharMsgAgentSkill{CHAR_MSG_SKILL_PENDING_BEGIN, kAgent, m_cost, 0});
    EXPECT_TRUE(CharCliSkillIsPending(kAgent, 0));
    Push(CharMsgAgentSkill{CHAR_MSG_SKILL_PENDING_END, kAgent, m_cost, 0});
    EXPECT_TRUE(CharCliSkillIsPending(kAgent, 0));
    // The second kind of end message counts down just like the first: 2, 1, then 0, and only the
    // last step is broadcast.
    Push(CharMsgAgentSkill{CHAR_MSG_SKILL_PENDING_END_2, kAgent, m_cost, 0});
    EXPECT_FALSE(CharCliSkillIsPending(kAgent, 0));
    CTestLogCapture log;
    // An end with no matching use is logged and ignored. It is not a refusal: the session is still
    // connected at the end.
    Push(CharMsgAgentSkill{CHAR_MSG_SKILL_PENDING_END, kAgent, m_cost2, 3});
    EXPECT_EQ(1u, log.CountLines("Pending skill " + std::to_string(m_cost2) + " copy 3 not found"))
        << log.Text();
    const std::vector<TestBroadcast> expected = {
        {UI_MSG_SKILL_PENDING_CHANGED, IWords({kAgent, m_cost, 0, 1})},
        {UI_MSG_SKILL_PENDING_CHANGED, IWords({kAgent, m_cost, 0, 0})},
    };
    EXPECT_EQ(expected, m_spy->Take());
    EXPECT_TRUE(m_session->IsConnected());
}

// The client changes its own bar at once and sends the request, without waiting for an answer.
// Each edit is therefore checked three ways: the keys, the record the server got and the
// broadcast.
TEST_F(CharCliSkillTest, BarEditsApplyLocallyAndGo) {
    ICharCliGetContext()->localPlayerId = kLocalPlayer;
    ICharCliPlayerGrow(ICharCliGetContext(), kLocalPlayer);
    // Makes kControlled the local player's character, by the class id that carries the player's
    // number.
    CTestWorld::Get().CreateAgent(kControlled, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + kLocalPlayer);
    IBar(kControlled, {m_cost, m_cost2}, {0, 0}, true);
    Push(CharMsgSkillDisabled{CHAR_MSG_SKILL_DISABLED, kControlled, 1, 1});
    // Empties both logs, so the comparisons below see only what the edits cause.
    m_session->TakeReceived();
    m_spy->Take();

    // A game map takes no edit but the swap.
    IMissionCliSetMap(MISSION_MAP_GAME);
    // Holds three skills, and the loads below pass 3 as the count. The doubled m_cost is there for
    // the copy numbers.
    const uint32_t five[] = {m_cost, m_cost, m_cost2};
    // The refusal is the kind of map itself, returned in place of CHAR_REQUEST_SENT. Set and load
    // leave no record with the server, as the comparison after the swap shows.
    EXPECT_EQ(MISSION_MAP_GAME, CharCliSkillBarSet(kControlled, 2, m_cost3, 0));
    EXPECT_EQ(MISSION_MAP_GAME, CharCliSkillBarLoad(kControlled, 3, five));
    // Key 3 is empty, so this is a move: the request names the one skill, its copy and the key it
    // goes to.
    CharCliSkillBarSwap(kControlled, 1, 3);
    EXPECT_EQ(std::make_pair(m_cost2, 0u), IKey(kControlled, 3));
    EXPECT_TRUE(CharCliSkillIsDisabled(kControlled, 3)) << "the bits change places with the keys";
    EXPECT_EQ(Records{IRecord({93, kControlled, m_cost2, 0, 3})}, m_session->TakeReceived());
    m_spy->Take();

    // The synthetic flag opens the edits anywhere.
    ICharCliGetContext()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    // A load gives only skills; the client numbers the copies by counting earlier keys with the
    // same skill. m_cost, m_cost, m_cost2 become copies 0, 1 and 0.
    EXPECT_EQ(CHAR_REQUEST_SENT, CharCliSkillBarLoad(kControlled, 3, five));
    EXPECT_EQ(std::make_pair(m_cost, 0u), IKey(kControlled, 0));
    EXPECT_EQ(std::make_pair(m_cost, 1u), IKey(kControlled, 1));
    EXPECT_EQ(std::make_pair(m_cost2, 0u), IKey(kControlled, 2));
    // The load also clears the disabled bit that the swap had carried to key 3.
    EXPECT_FALSE(CharCliSkillIsDisabled(kControlled, 3));
    // Put back to 0, so the edits that follow succeed because of the outpost and not because of
    // the flag.
    ICharCliGetContext()->clientFlags = 0;

    IMissionCliSetMap(MISSION_MAP_OUTPOST);
    EXPECT_EQ(CHAR_REQUEST_SENT, CharCliSkillBarSet(kControlled, 5, m_cost3, 1));
    EXPECT_EQ(std::make_pair(m_cost3, 1u), IKey(kControlled, 5));
    // Both keys hold a skill, so this request names two skill and copy pairs, unlike the move to
    // an empty key above.
    CharCliSkillBarSwap(kControlled, 0, 2);
    CharCliSkillBarSwap(kControlled, 6, 7); // both empty: nothing goes
    // The load's record has the count, then eight skill words padded with 0. It carries no copies.
    const Records sent = {
        IRecord({91, kControlled, 3, m_cost, m_cost, m_cost2, 0, 0, 0, 0, 0}),
        IRecord({90, kControlled, 5, m_cost3, 1}),
        IRecord({92, kControlled, m_cost, 0, m_cost2, 0}),
    };
    EXPECT_EQ(sent, m_session->TakeReceived());
    // The four are the load, the set and the two swaps.
    EXPECT_EQ(4u, m_spy->Take().size()) << "every edit said the bar changed, the empty swap too";

    // Hero skills go only on game maps.
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliHeroSkillUse(kControlled, 0, 9));
    EXPECT_EQ(CHAR_REQUEST_REFUSED, CharCliHeroSkillCancel(kControlled, 0));
    IMissionCliSetMap(MISSION_MAP_GAME);
    EXPECT_EQ(CHAR_REQUEST_SENT, CharCliHeroSkillUse(kControlled, 0, 9));
    EXPECT_EQ(CHAR_REQUEST_SENT, CharCliHeroSkillCancel(kControlled, 0));
    // Both requests turn key 0 into a skill and copy. It is m_cost2 by now, because the last swap
    // exchanged keys 0 and 2.
    const Records heroSkills = {IRecord({26, kControlled, m_cost2, 0, 9}),
                                IRecord({27, kControlled, m_cost2, 0})};
    EXPECT_EQ(heroSkills, m_session->TakeReceived());
}

// Ownership is a bit per skill, with a separate count for skills whose copies were reported. A
// skill with only the bit counts as one copy.
TEST_F(CharCliSkillTest, OwnedSkillsAndCopies) {
    // Sets bits 0, 5 and 9. Bit 0 is there to show that the enumeration passes over it.
    Push(CharMsgSkillBits{CHAR_MSG_SKILLS_OWNED, 1, {(1u << 5) | (1u << 9) | 1u}});
    // Skill 9 ends with 3 copies, not 4: the bit alone does not add to the reported number.
    Push(CharMsgSkillCopies{CHAR_MSG_SKILL_COPIES_ADDED, 9, 3});
    // Skill 40 lies outside the single word of bits sent above, so setting its copies is what
    // makes it owned.
    Push(CharMsgSkillCopies{CHAR_MSG_SKILL_COPIES_SET, 40, 2});
    // A different set of bits. None of its skills 0, 1, 2 and 32 may turn up in the enumeration
    // below.
    Push(CharMsgSkillBits{CHAR_MSG_SKILL_BITS_A, 2, {7, 1}});
    std::vector<std::pair<uint32_t, uint32_t>> owned;
    uint32_t cursor = 0;
    uint32_t skill = 0;
    uint32_t copies = 0;
    while (CharCliSkillEnumOwned(&cursor, &skill, &copies))
        owned.push_back({skill, copies});
    // The call that ends the enumeration also sets the skill to 0.
    EXPECT_EQ(0u, skill);
    const std::vector<std::pair<uint32_t, uint32_t>> expectedOwned = {{5, 1}, {9, 3}, {40, 2}};
    EXPECT_EQ(expectedOwned, owned) << "skill 0 is no skill";

    // The controlled character's bar holds copies 0 to 2 of skill 9: copy 1
    // becomes skill 7, copy 2 moves down.
    ICharCliGetContext()->localPlayerId = kLocalPlayer;
    ICharCliPlayerGrow(ICharCliGetContext(), kLocalPlayer);
    CTestWorld::Get().CreateAgent(kControlled, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + kLocalPlayer);
    // The replace message names no agent, so the client has to find the controlled character
    // itself. For that the player's record needs its agent and the mission needs the player's id.
    ICharCliPlayerGrow(ICharCliGetContext(), kLocalPlayer)->agent = kControlled;
    IMissionCliSetPlayerId(kLocalPlayer);
    IBar(kControlled, {9, 9, 9}, {0, 1, 2}, true);
    m_spy->Take();
    // Afterwards 9 has two copies and 7 has one. Copy numbers stay without gaps, which is why the
    // key with copy 2 is renumbered to 1.
    Push(CharMsgSkillReplace{CHAR_MSG_SKILL_REPLACE, 7, 9, 1});
    EXPECT_EQ(std::make_pair(9u, 0u), IKey(kControlled, 0));
    EXPECT_EQ(std::make_pair(7u, 0u), IKey(kControlled, 1));
    EXPECT_EQ(std::make_pair(9u, 1u), IKey(kControlled, 2));
    EXPECT_EQ(2u, CharCliSkillGetCopies(9));
    EXPECT_EQ(1u, CharCliSkillGetCopies(7));
    // Skill 7 is preloaded when it is learned; the bar pushed before it added no paths.
    EXPECT_EQ(IEffectPaths(7), m_preloads);

    // Removes both copies of 40, the highest number first, so copy 1 is broadcast before copy 0.
    Push(CharMsgValue{CHAR_MSG_SKILL_REMOVED, 40});
    EXPECT_EQ(0u, CharCliSkillGetCopies(40));
    // Setting the count to 0 ends ownership too, but without a broadcast: the expected list has no
    // entry for skill 5.
    Push(CharMsgSkillCopies{CHAR_MSG_SKILL_COPIES_SET, 5, 0});
    EXPECT_EQ(0u, CharCliSkillGetCopies(5));
    const std::vector<TestBroadcast> expected = {
        {UI_MSG_SKILL_LEARNED, IWords({7, 0, 0xFFFFFFFF})}, {UI_MSG_SKILL_COPY_REMOVED, IWords({9, 1})},
        {UI_MSG_SKILL_BAR_CHANGED, IWords({kControlled})},  {UI_MSG_SKILL_REPLACED, IWords({7})},
        {UI_MSG_SKILL_COPY_REMOVED, IWords({40, 1})},       {UI_MSG_SKILL_COPY_REMOVED, IWords({40, 0})},
    };
    EXPECT_EQ(expected, m_spy->Take());
    EXPECT_TRUE(m_session->IsConnected());
}

// Buffs ------------------------------------------------------------------------------------------

std::vector<uint8_t> ICopyBuffTarget(const void* msg) {
    // The broadcast holds a pointer to the record, so comparing its raw bytes would compare
    // addresses. The fields are read while the message is being delivered and flattened to words.
    const CharCliBuffAdded& added = *static_cast<const CharCliBuffAdded*>(msg);
    const CharCliBuffTarget& target = *static_cast<const CharCliBuffTarget*>(added.record);
    return IWords({added.agent, target.skill, target.value, target.buffId, target.sourceAgent,
                   IBits(target.duration), target.startTime});
}
std::vector<uint8_t> ICopyBuffSource(const void* msg) {
    // The same outer struct as for a target, but here the record is a CharCliBuffSource. The
    // message decides the type, so each copier must be bound to its own message.
    const CharCliBuffAdded& added = *static_cast<const CharCliBuffAdded*>(msg);
    const CharCliBuffSource& source = *static_cast<const CharCliBuffSource*>(added.record);
    return IWords({added.agent, source.skill, source.value, source.buffId, source.subject});
}

// An agent's state holds two separate lists, the buffs on it and the buffs it is the source of.
// Ids are unique within a list but may repeat across the two.
TEST_F(CharCliSkillTest, BuffsByAgentAndId) {
    // The fixture's spy knows only the skill messages, so it is replaced by one for buffs.
    m_spy.reset();
    m_spy.emplace(std::map<uint32_t, uint32_t>{
        {UI_MSG_BUFF_SOURCE_ADDED, sizeof(CharCliBuffAdded)},
        {UI_MSG_BUFF_SOURCE_REMOVED, 8},
        {UI_MSG_BUFF_TARGET_ADDED, sizeof(CharCliBuffAdded)},
        {UI_MSG_BUFF_TARGET_EXTENDED, 12},
        {UI_MSG_BUFF_TARGET_REMOVED, 0},
    });
    m_spy->CopyWith(UI_MSG_BUFF_TARGET_ADDED, ICopyBuffTarget);
    m_spy->CopyWith(UI_MSG_BUFF_SOURCE_ADDED, ICopyBuffSource);
    CTestLogCapture log;
    Push(CharMsgBuffAdd{CHAR_MSG_BUFF_TARGET_ADD, kAgent, 9, 100, 5, 7});
    Push(CharMsgBuffAdd{CHAR_MSG_BUFF_TARGET_ADD, kAgent, 10, 101, 6, 7}); // the same id: kept the first
    // The state belongs to the second id, kAgent; the 3 is stored as the subject of the buff.
    Push(CharMsgBuffAdd{CHAR_MSG_BUFF_SOURCE_ADD, 3, kAgent, 102, 8, 7});  // a source may share it
    // A timed buff has no source agent, and its broadcast shows 0 there. Only this kind may be
    // extended later.
    Push(CharMsgBuffAddTimed{CHAR_MSG_BUFF_TARGET_ADD_TIMED, kAgent, 103, 1, 2, IBits(5.0f)});
    EXPECT_EQ(1u,
              log.CountLines("BuffTargetAdd (agent 40, skill 101, buffId 7): BuffId exists on agent already"))
        << log.Text();
    uint32_t cursor = 0;
    std::vector<uint32_t> ids;
    // Id 2 comes first although 7 was added before it.
    while (const CharCliBuffTarget* const target = CharCliBuffEnumTargets(kAgent, &cursor))
        ids.push_back(target->buffId);
    EXPECT_EQ(std::vector<uint32_t>({2, 7}), ids) << "sorted by id";

    TimeAdvance(700);
    Push(CharMsgBuffExtend{CHAR_MSG_BUFF_TARGET_EXTEND, kAgent, 4, 2, IBits(8.0f)});
    // The enumeration starts over at 0. Id 2 is the lowest, so the first record is the one just
    // extended.
    cursor = 0;
    const CharCliBuffTarget* const timed = CharCliBuffEnumTargets(kAgent, &cursor);
    ASSERT_NE(nullptr, timed);
    EXPECT_EQ(8.0f, timed->duration);
    EXPECT_EQ(700u, timed->startTime) << "the timer starts again";

    Push(CharMsgAgentValue{CHAR_MSG_BUFF_TARGET_REMOVE, kAgent, 2});
    Push(CharMsgAgentValue{CHAR_MSG_BUFF_TARGET_REMOVE, kAgent, 7});
    Push(CharMsgAgentValue{CHAR_MSG_BUFF_SOURCE_REMOVE, kAgent, 7});
    // The source was removed one line above, so this one is logged and ignored. Removing target 7
    // earlier did not touch source 7.
    Push(CharMsgAgentValue{CHAR_MSG_BUFF_SOURCE_REMOVE, kAgent, 7});
    // No buff was ever added to agent 41, so it has no state at all, which gives a different log
    // line than a missing id.
    Push(CharMsgAgentValue{CHAR_MSG_BUFF_TARGET_REMOVE, 41, 7});
    EXPECT_EQ(1u, log.CountLines("BuffSourceRemove (agent 40, buffId 7): BuffId is not on agent"));
    EXPECT_EQ(1u, log.CountLines("BuffTargetRemove (agent 41, buffId 7): No BuffState exists for agent"));
    cursor = 0;
    EXPECT_EQ(nullptr, CharCliBuffEnumTargets(kAgent, &cursor));
    EXPECT_EQ(nullptr, CharCliBuffEnumSources(kAgent, &cursor));
    EXPECT_EQ(1u, ICharCliGetContext()->buffStates.Count()) << "an emptied state stays";

    // The refused duplicate and the two failed removals have no entry. The first buff starts at
    // time 0, because the clock has not been advanced yet.
    const std::vector<TestBroadcast> expected = {
        {UI_MSG_BUFF_TARGET_ADDED, IWords({kAgent, 100, 5, 7, 9, IBits(0.0f), 0})},
        {UI_MSG_BUFF_SOURCE_ADDED, IWords({kAgent, 102, 8, 7, 3})},
        {UI_MSG_BUFF_TARGET_ADDED, IWords({kAgent, 103, 1, 2, 0, IBits(5.0f), 0})},
        {UI_MSG_BUFF_TARGET_EXTENDED, IWords({2, 4, IBits(8.0f)})},
        {UI_MSG_BUFF_TARGET_REMOVED, {}},
        {UI_MSG_BUFF_TARGET_REMOVED, {}},
        {UI_MSG_BUFF_SOURCE_REMOVED, IWords({kAgent, 7})},
    };
    EXPECT_EQ(expected, m_spy->Take());
    // Removing the agent is what finally drops the empty state.
    ICharCliBuffRemoveAgent(kAgent);
    EXPECT_EQ(0u, ICharCliGetContext()->buffStates.Count());
    EXPECT_TRUE(m_session->IsConnected());
}

// Heroes and pets --------------------------------------------------------------------------------

std::vector<uint8_t> ICopyHero(const void* msg) {
    // Takes only the fields that are compared as words. The move point is checked in the test
    // itself.
    const CharCliHero& hero = *static_cast<const CharCliHero*>(msg);
    return IWords({hero.hero, hero.agent, hero.inventory, hero.aiMode, hero.target});
}
std::vector<uint8_t> ICopyPool(const void* msg) {
    const CharCliHeroData& data = *static_cast<const CharCliHeroData*>(msg);
    return IWords({data.hero, data.agent, data.flags, data.e});
}

// A hero has a record in the pool once its data arrives, and a second, active record while it is
// in play on an agent. Pets are kept apart and keyed by agent, so one agent id can name both a
// hero and a pet record.
TEST_F(CharCliSkillTest, HeroesAndPets) {
    m_spy.reset();
    const std::map<uint32_t, uint32_t> sizes = {
        {UI_MSG_HERO_ACTIVATED, sizeof(CharCliHero)},
        {UI_MSG_HERO_ADDED, sizeof(CharCliHeroData)},
        {UI_MSG_HERO_AI_MODE_CHANGED, sizeof(CharCliHero)},
        {UI_MSG_HERO_DEACTIVATED, sizeof(CharCliHero)},
        {UI_MSG_HERO_DISABLED, sizeof(CharCliHeroData)},
        {UI_MSG_HERO_VALUE_CHANGED, sizeof(CharCliHeroData)},
        {UI_MSG_PET_ADDED, 8},
        {UI_MSG_PET_AI_MODE_CHANGED, 8},
        {UI_MSG_PET_REMOVED, 0},
        {UI_MSG_PET_RENAMED, 0},
    };
    m_spy.emplace(sizes);
    // These messages carry whole structs, so each gets the copier for its type.
    for (const uint32_t msg : {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_AI_MODE_CHANGED, UI_MSG_HERO_DEACTIVATED})
        m_spy->CopyWith(msg, ICopyHero);
    for (const uint32_t msg : {UI_MSG_HERO_ADDED, UI_MSG_HERO_DISABLED, UI_MSG_HERO_VALUE_CHANGED})
        m_spy->CopyWith(msg, ICopyPool);

    CTestLogCapture log;
    Push(CharMsgHeroData{CHAR_MSG_HERO_DATA, 4, 20, 1, 2, 3, 4, 5, 1});
    CharMsgHeroDataLook look = {CHAR_MSG_HERO_DATA_LOOK, 2, 15, 1, 2, 3, 4, 5, 0, 1, {1, 2, 3, 4, 5},
                                {6, 7, 8, 9, 10},        {}};
    // 23 letters, more than the record keeps. The stored name is cut after 19, at the letter s.
    const std::u16string longName = u"Abcdefghijklmnopqrstuvw";
    std::copy(longName.begin(), longName.end(), look.name);
    Push(look);
    // A second report of the same hero is dropped with a log line. Its last word is 0, so hero 4
    // still being disabled below shows that the first record was kept.
    Push(CharMsgHeroData{CHAR_MSG_HERO_DATA, 4, 21, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(1u, log.CountLines("HeroDataAdd (hero 4, level 21): Hero already added"));
    EXPECT_EQ(std::u16string(u"Abcdefghijklmnopqrs"), std::u16string(CharCliHeroPoolFind(2)->name));
    EXPECT_TRUE(CharCliHeroIsDisabled(4));
    Push(CharMsgValue{CHAR_MSG_HERO_ENABLED, 4});
    EXPECT_FALSE(CharCliHeroIsDisabled(4));
    Push(CharMsgAgentValue{CHAR_MSG_HERO_VALUE, 4, 77});
    EXPECT_EQ(77u, CharCliHeroPoolFind(4)->e);

    Push(CharMsgHeroActivate{CHAR_MSG_HERO_ACTIVATE, 4, kAgent, 6, 1});
    // One agent carries one hero at a time. Hero 2 is in the pool, so it is the occupied agent
    // that stops this.
    Push(
        CharMsgHeroActivate{CHAR_MSG_HERO_ACTIVATE, 2, kAgent, 7, 2}); // the agent is in play: kept the first
    EXPECT_EQ(1u, log.CountLines("Hero already activated"));
    EXPECT_EQ(4u, CharCliHeroFindByAgent(kAgent)->hero);
    // Activation also writes the agent into the pool record, so the two records point at each
    // other.
    EXPECT_EQ(kAgent, CharCliHeroPoolFind(4)->agent);
    // Infinity stands for no move point, until the server sends one.
    EXPECT_TRUE(std::isinf(CharCliHeroFindByAgent(kAgent)->moveX));

    // The agent is a hero and owns a pet record too: both follow.
    const std::u16string petName = u"Rex";
    CharMsgPetAdd pet = {CHAR_MSG_PET_ADD, kAgent, 12, {}, 8, 9, 0};
    std::copy(petName.begin(), petName.end(), pet.name);
    Push(pet);
    // One message changes both records. The hero's broadcast comes before the pet's.
    Push(CharMsgAgentValue{CHAR_MSG_AGENT_AI_MODE, kAgent, 2});
    CharCliPet found = {};
    ASSERT_TRUE(CharCliPetFind(kAgent, &found));
    EXPECT_EQ(2u, found.aiMode);
    EXPECT_EQ(petName, std::u16string(found.name));
    EXPECT_EQ(2u, CharCliHeroFindByAgent(kAgent)->aiMode);
    CharMsgPetRename rename = {CHAR_MSG_PET_RENAME, kAgent, {}};
    rename.name[0] = u'Z';
    Push(rename);
    ASSERT_TRUE(CharCliPetFind(kAgent, &found));
    EXPECT_EQ(std::u16string(u"Z"), std::u16string(found.name));

    Push(CharMsgHeroMovePoint{CHAR_MSG_HERO_MOVE_POINT, kAgent, 3.0f, 4.0f, 1});
    EXPECT_EQ(3.0f, CharCliHeroFindByAgent(kAgent)->moveX);
    // Ends the active record only. The pool keeps hero 4 and its agent goes back to 0, while the
    // pet needs its own message.
    Push(CharMsgValue{CHAR_MSG_HERO_DEACTIVATE, kAgent});
    EXPECT_EQ(nullptr, CharCliHeroFindByAgent(kAgent));
    EXPECT_EQ(0u, CharCliHeroPoolFind(4)->agent);
    Push(CharMsgValue{CHAR_MSG_PET_REMOVE, kAgent});
    EXPECT_FALSE(CharCliPetFind(kAgent, &found));

    // The deactivation still carries the agent and the AI mode 2. The move point and the enabling
    // of hero 4 have no entry.
    const std::vector<TestBroadcast> expected = {
        {UI_MSG_HERO_ADDED, IWords({4, 0, 1, 4})},
        {UI_MSG_HERO_ADDED, IWords({2, 0, 0, 4})},
        {UI_MSG_HERO_VALUE_CHANGED, IWords({4, 0, 0, 77})},
        {UI_MSG_HERO_ACTIVATED, IWords({4, kAgent, 6, 1, 0})},
        {UI_MSG_PET_ADDED, IWords({kAgent, 0})},
        {UI_MSG_HERO_AI_MODE_CHANGED, IWords({4, kAgent, 6, 2, 0})},
        {UI_MSG_PET_AI_MODE_CHANGED, IWords({kAgent, 2})},
        {UI_MSG_PET_RENAMED, {}},
        {UI_MSG_HERO_DEACTIVATED, IWords({4, kAgent, 6, 2, 0})},
        {UI_MSG_PET_REMOVED, {}},
    };
    EXPECT_EQ(expected, m_spy->Take());
    EXPECT_TRUE(m_session->IsConnected());
}

// Builds a look from what the local player wears. Equipment is the base; a visible costume body or
// hat covers its part of the five words, with the material and dye of the costume item.
TEST_F(CharCliSkillTest, AHeroTakesThePlayersLook) {
    Push(CharMsgHeroData{CHAR_MSG_HERO_DATA, 5, 20, 0, 0, 0, 0, 0, 0});
    // The player's inventory: items in equipment slots 2 and 4, a costume
    // body in 7 and a hat in 8; the controlled character of profession 3.
    constexpr uint32_t kInv = 1;
    constexpr uint32_t kEquip = 100;
    // These calls return null when the change was applied, so every one of them is asserted
    // against null.
    ASSERT_EQ(nullptr, ItemCliApplyInventoryCreate(kInv, 0));
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 2, 0, kEquip, ITEM_EQUIP_SLOTS, 0));
    // The items carry the files of index 0, while the expected looks use index 2 with a character
    // of profession 3. The item's file therefore identifies the costume, and the piece shown
    // depends on the profession.
    const uint32_t bodyKey = ConstCostumeGetBodyPiece(1, 3, 0);
    const uint32_t hatKey = ConstCostumeGetHatPiece(1, 0);
    const struct {
        ItemId item;
        uint32_t fileId;
        uint32_t material;
        uint32_t dye;
        uint32_t slot;
    } kItems[] = {
        {1, 0x2001, 2, 11, 2}, {2, 0x2002, 3, 12, 4}, {3, bodyKey, 4, 13, 7}, {4, hatKey, 5, 14, 8}};
    for (const auto& item : kItems) {
        ASSERT_EQ(nullptr, ItemCliApplyDescribe(item.item, item.fileId, 4, item.material, item.dye, 0, 0, 0,
                                                1, false));
        ASSERT_EQ(nullptr, ItemCliApplyDetails(item.item, 700, 1, u"Thing", 0, nullptr));
        ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, item.item, kEquip, item.slot));
    }
    ICharCliGetContext()->localPlayerId = kLocalPlayer;
    IMissionCliSetPlayerId(kLocalPlayer);
    const std::u16string account = u"An account name of many letters";
    // Duplicates size + 1 characters of two bytes each, so the terminator comes along.
    ICharCliPlayerGrow(ICharCliGetContext(), kLocalPlayer)->name =
        static_cast<char16_t*>(MemDup(account.c_str(), (account.size() + 1) * 2, 0, __FILE__, __LINE__));
    CTestWorld::Get().CreateAgent(kControlled, KS_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + kLocalPlayer);
    ICharCliPlayerGrow(ICharCliGetContext(), kLocalPlayer)->agent = kControlled;
    // The look is read from the controlled character, so the setup has to have worked before
    // anything else is worth checking.
    ASSERT_EQ(kControlled, CharCliAgentGetControlled());
    ASSERT_EQ(nullptr, ICharCliProfessionApplySet(kControlled, 3, 0, 0));

    struct Case {
        uint32_t mask;
        uint32_t appearance[CHAR_HERO_LOOK_WORDS];
        uint32_t colors[CHAR_HERO_LOOK_WORDS];
    };
    // Each appearance word has the file in the low 16 bits and the material above: 0x2001 with
    // material 2 is 0x22001. All four body pieces use material 4, from the one body item.
    const uint32_t body[4] = {
        ConstCostumeGetBodyPiece(1, 3, 2) | 4 << 16, ConstCostumeGetBodyPiece(1, 1, 2) | 4 << 16,
        ConstCostumeGetBodyPiece(1, 0, 2) | 4 << 16, ConstCostumeGetBodyPiece(1, 2, 2) | 4 << 16};
    const uint32_t hat = ConstCostumeGetHatPiece(1, 2) | 5 << 16;
    // With mask 0 only slots 2 and 4 show, in words 0 and 2. 0x10 puts the body in words 0, 1, 3
    // and 4 and leaves word 2 to the equipment. 0x40 puts the hat in word 2 alone.
    const Case kCases[] = {
        {0, {0x2001 | 2 << 16, 0, 0x2002 | 3 << 16, 0, 0}, {11, 0, 12, 0, 0}},
        {0x10, {body[0], body[1], 0x2002 | 3 << 16, body[2], body[3]}, {13, 13, 12, 13, 13}},
        {0x40, {0x2001 | 2 << 16, 0, hat, 0, 0}, {11, 0, 14, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mask);
        // The mask has to be in place before the call, which builds the look from the current
        // state.
        ICharCliGetContext()->statVisibleMask = c.mask;
        ICharCliHeroSetLocalState(5, 1);
        const CharCliHeroData* const data = CharCliHeroPoolFind(5);
        EXPECT_EQ(1u, data->lookFlag);
        EXPECT_EQ(std::vector<uint32_t>(c.appearance, c.appearance + 5),
                  std::vector<uint32_t>(data->appearance, data->appearance + 5));
        EXPECT_EQ(std::vector<uint32_t>(c.colors, c.colors + 5),
                  std::vector<uint32_t>(data->colors, data->colors + 5));
        // The same limit of 19 letters as for a name that the server sends.
        EXPECT_EQ(account.substr(0, 19), std::u16string(data->name));
    }
    // Profession 0 has no costume pieces: the equipment alone.
    ASSERT_EQ(nullptr, ICharCliProfessionApplySet(kControlled, 0, 0, 0));
    // Both costume bits are on, so only the missing profession can keep the costume away. Word 1
    // is the telling one: the body would fill it, the equipment does not.
    ICharCliGetContext()->statVisibleMask = 0x50;
    ICharCliHeroSetLocalState(5, 1);
    EXPECT_EQ(0x2001u | 2 << 16, CharCliHeroPoolFind(5)->appearance[0]);
    EXPECT_EQ(0u, CharCliHeroPoolFind(5)->appearance[1]);

    // Disabling drops the look; the requests go as before.
    IMissionCliSetMap(MISSION_MAP_GAME);
    // Discards earlier requests, so that the disable request is the only one compared.
    m_session->TakeReceived();
    CharCliHeroDisable(5);
    EXPECT_TRUE(CharCliHeroIsDisabled(5));
    EXPECT_EQ(0u, CharCliHeroPoolFind(5)->lookFlag);
    EXPECT_EQ(0u, CharCliHeroPoolFind(5)->appearance[0]);
    EXPECT_EQ(Records{IRecord({84, 5, 0})}, m_session->TakeReceived());
}

// Scores -----------------------------------------------------------------------------------------

TEST_F(CharCliSkillTest, ScoreHistory) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 18; ++i)
        values.push_back(100 + i);
    // The 18 values are split 10 and 8, to show that several lists join into one before they are
    // used.
    CharMsgScoreValues first = {CHAR_MSG_SCORE_VALUES, 10, {}};
    std::copy(values.begin(), values.begin() + 10, first.values);
    CharMsgScoreValues second = {CHAR_MSG_SCORE_VALUES, 8, {}};
    std::copy(values.begin() + 10, values.end(), second.values);
    Push(first);
    Push(second);
    // 0x5 names scores 0 and 2: 2 scores, 3 slices and 3 values make 18. Score 0 takes 100 to 108
    // and score 2 takes 109 to 117.
    Push(CharMsgAgentValue{CHAR_MSG_SCORES_REPLACE, 3, 0x5});
    uint32_t cursor = 0;
    // Returns the number of slices of the next score that has any, and leaves the cursor one past
    // that score. A 0 means there are no more.
    EXPECT_EQ(3u, CharCliScoreGetCount(&cursor));
    EXPECT_EQ(1u, cursor);
    EXPECT_EQ(3u, CharCliScoreGetCount(&cursor)) << "score 1 is empty and skipped";
    EXPECT_EQ(3u, cursor);
    EXPECT_EQ(0u, CharCliScoreGetCount(&cursor));
    TArray<uint32_t> history;
    // Asks for value 1 of score 2. Its slices begin at 109, 112 and 115, so the history is 110,
    // 113, 116.
    CharCliScoreGetHistory(2, 1, &history);
    EXPECT_EQ(std::vector<uint32_t>({110, 113, 116}), std::vector<uint32_t>(history.begin(), history.end()));

    // A new score's earlier slices are zero.
    Push(CharMsgScoreValues{CHAR_MSG_SCORE_VALUES, 3, {7, 8, 9}});
    // Slice 3 is the next in turn after 0, 1 and 2. Mask 0x8 gives the values 7, 8, 9 to score 3,
    // so its value 2 is 9.
    Push(CharMsgAgentValue{CHAR_MSG_SCORE_SLICE, 3, 0x8});
    history.Clear();
    CharCliScoreGetHistory(3, 2, &history);
    EXPECT_EQ(std::vector<uint32_t>({0, 0, 0, 9}), std::vector<uint32_t>(history.begin(), history.end()));
    CharCliContextReset();
    // Starting at 3 goes straight to score 3, which has four slices counting the zeroed ones.
    cursor = 3;
    EXPECT_EQ(4u, CharCliScoreGetCount(&cursor)) << "the history outlives the map";

    // An empty mask needs no values. It removes every score, yet the slice count still becomes 6.
    Push(CharMsgAgentValue{CHAR_MSG_SCORES_REPLACE, 6, 0});
    cursor = 0;
    EXPECT_EQ(0u, CharCliScoreGetCount(&cursor));
    EXPECT_EQ(6u, ICharCliGetContext()->timeSliceCount);
    EXPECT_TRUE(m_session->IsConnected());
}

// A map change ends the bars, buffs, heroes and pets; the server reports
// them again on the next map.
TEST_F(CharCliSkillTest, TheMapChangeEndsThePerMapTables) {
    // Puts one entry in each table, so that the reset has something to end everywhere.
    IBar(kAgent, {m_cost}, {0}, true);
    Push(CharMsgSkillBits{CHAR_MSG_SKILLS_OWNED, 1, {1u << 5}});
    Push(CharMsgBuffAdd{CHAR_MSG_BUFF_TARGET_ADD, kAgent, 9, 100, 5, 7});
    Push(CharMsgHeroData{CHAR_MSG_HERO_DATA, 4, 20, 0, 0, 0, 0, 0, 0});
    Push(CharMsgHeroActivate{CHAR_MSG_HERO_ACTIVATE, 4, kAgent, 6, 1});
    Push(CharMsgPetAdd{CHAR_MSG_PET_ADD, 41, kAgent, {u'R'}, 0, 0, 0});
    CharCliContextReset();
    // The digest sums up the whole state, so a difference would also reveal leftovers that the
    // checks below do not look at.
    const uint64_t once = ICharCliGetStateDigest();
    CharCliContextReset();
    EXPECT_EQ(once, ICharCliGetStateDigest()) << "a second reset changes nothing";
    EXPECT_EQ(std::make_pair(0u, 0u), IKey(kAgent, 0));
    EXPECT_EQ(0u, CharCliSkillGetCopies(5));
    uint32_t cursor = 0;
    EXPECT_EQ(nullptr, CharCliBuffEnumTargets(kAgent, &cursor));
    EXPECT_EQ(nullptr, CharCliHeroPoolFind(4));
    EXPECT_EQ(nullptr, CharCliHeroFindByAgent(kAgent));
    CharCliPet pet = {};
    EXPECT_FALSE(CharCliPetFind(41, &pet));
    EXPECT_TRUE(m_session->IsConnected());
}

// A contradiction closes the connection with one line and changes nothing.
TEST(CharCliSkillRefusal, EachContradictionIsRefusedAndChangesNothing) {
    struct Case {
        const char* title;
        std::function<void(CTestGameSession&)> setUp;
        std::function<void(CTestGameSession&)> push;
        // Text that the refusal has to give. It repeats the failed condition, so rewording a check
        // in the client means changing it here as well.
        const char* reason;
    };
    // The common start, accepted without complaint: skill 5 owned without a count, skill 6 with
    // two copies, hero 4, buff 3 on agent 7 with source 9, and five waiting score values. The
    // cases rely on these numbers.
    const auto bar = [](CTestGameSession& s) {
        s.Push(CharMsgSkillBar{CHAR_MSG_SKILL_BAR, 7, 2, {5, 6}, 2, {0, 0}, 1});
        s.Push(CharMsgSkillBits{CHAR_MSG_SKILLS_OWNED, 1, {1u << 5}});
        s.Push(CharMsgSkillCopies{CHAR_MSG_SKILL_COPIES_ADDED, 6, 2});
        s.Push(CharMsgHeroData{CHAR_MSG_HERO_DATA, 4, 20, 0, 0, 0, 0, 0, 0});
        s.Push(CharMsgBuffAdd{CHAR_MSG_BUFF_TARGET_ADD, 7, 9, 5, 1, 3});
        s.Push(CharMsgScoreValues{CHAR_MSG_SCORE_VALUES, 5, {1, 2, 3, 4, 5}});
    };
    // Keeps the record by value, because the temporary it is made from is gone long before the
    // case runs.
    const auto push = [](auto record) { return [record](CTestGameSession& s) { s.Push(record); }; };
    // Each case breaks one rule of that start. Copy 2 of skill 6 fails because only 0 and 1 exist.
    // Key 8 fails because the bar ends at 7. Mask 0x3 with one slice needs 6 values where 5 wait.
    // Slice 1 fails because slice 0 has not come. A remaining time of 3.0e6 would be 3,000,000,000
    // on the millisecond clock.
    const Case kCases[] = {
        {"208 without a skill", bar, push(CharMsgAgentSkillValue{CHAR_MSG_ADRENALINE_SET, 7, 0, 0, 5}),
         "skill"},
        {"209 without a skill", bar, push(CharMsgAgentSkill{CHAR_MSG_ADRENALINE_SPENT, 7, 0, 0}), "skill"},
        {"219 without copies", bar, push(CharMsgSkillCopies{CHAR_MSG_SKILL_COPIES_ADDED, 5, 0}), "copies"},
        {"219 beyond the copies", bar, push(CharMsgSkillCopies{CHAR_MSG_SKILL_COPIES_ADDED, 5, 257}),
         "copies <= CHAR_SKILL_COPIES_MAX"},
        {"213 onto itself", bar, push(CharMsgSkillReplace{CHAR_MSG_SKILL_REPLACE, 5, 5, 0}),
         "targetSkill != sourceSkill"},
        {"213 of a negative copy", bar, push(CharMsgSkillReplace{CHAR_MSG_SKILL_REPLACE, 8, 5, 0xFFFFFFFF}),
         "sourceSkillCopy >= 0"},
        {"213 onto a counted skill", bar, push(CharMsgSkillReplace{CHAR_MSG_SKILL_REPLACE, 6, 5, 0}),
         "!m_inventoryCountSortArray.Find(targetSkill)"},
        {"213 of a copy not owned", bar, push(CharMsgSkillReplace{CHAR_MSG_SKILL_REPLACE, 8, 6, 2}),
         "(unsigned)sourceSkillCopy < copies"},
        {"66 of a sourced buff", bar, push(CharMsgBuffExtend{CHAR_MSG_BUFF_TARGET_EXTEND, 7, 1, 3, 0}),
         "!buffTarget->sourceAgent"},
        {"113 of a hero not in the pool", bar, push(CharMsgHeroActivate{CHAR_MSG_HERO_ACTIVATE, 5, 30, 1, 0}),
         "charHeroData"},
        {"114 beyond the heroes", bar, push(CharMsgHeroData{CHAR_MSG_HERO_DATA, 39, 1, 0, 0, 0, 0, 0, 0}),
         "hero <= HEROES"},
        {"99 beyond the bar", bar, push(CharMsgSkillDisabled{CHAR_MSG_SKILL_DISABLED, 7, 8, 1}),
         "hotKey < arrsize(hotKeyState->hotKey)"},
        {"216 beyond the bar", bar, push(CharMsgSkillHotKey{CHAR_MSG_SKILL_HOTKEY, 7, 8, 5, 0}),
         "hotKey < arrsize(hotKeyState->hotKey)"},
        {"a skill beyond the table", bar, push(CharMsgAgentSkill{CHAR_MSG_SKILL_ACTIVATING, 7, SKILLS, 0}),
         "skill < SKILLS"},
        {"a bar beyond the agents", bar,
         push(CharMsgSkillBar{CHAR_MSG_SKILL_BAR, CHAR_AGENT_ID_LIMIT, 1, {5}, 1, {0}, 1}),
         "agent < CHAR_AGENT_ID_LIMIT"},
        {"231 of no number", bar, push(CharMsgRecharge{CHAR_MSG_RECHARGE, 7, 5, 0, 1, IBits(NAN)}),
         "remaining finite and in range"},
        {"231 beyond the clock", bar, push(CharMsgRecharge{CHAR_MSG_RECHARGE, 7, 5, 0, 1, IBits(3.0e6f)}),
         "remaining finite and in range"},
        {"a short score list", bar, push(CharMsgAgentValue{CHAR_MSG_SCORES_REPLACE, 1, 0x3}),
         "scoreDataCurr == scoreData + scoreCount"},
        {"a slice out of turn", bar, push(CharMsgAgentValue{CHAR_MSG_SCORE_SLICE, 1, 0x3}),
         "timeSlice == m_timeSliceCount"},
        {"slices beyond the values' limit", bar,
         push(CharMsgAgentValue{CHAR_MSG_SCORES_REPLACE, CHAR_SCORE_SLICES_MAX + 1, 0}),
         "timeSliceCount <= CHAR_SCORE_SLICES_MAX"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        {
            // The inner block ends the session and the scope before ExeTeardown runs, and the next
            // case starts afresh.
            CTestPropScope scope;
            CTestGameSession session;
            ASSERT_TRUE(session.IsConnected());
            c.setUp(session);
            // If the common start were refused, the case would be testing the wrong message, so
            // the test stops here.
            ASSERT_FALSE(session.IsClosed());
            ExpectCharCliRefused(
                session, [&] { c.push(session); }, c.reason);
        }
        ExeTeardown();
    }
}

} // namespace
