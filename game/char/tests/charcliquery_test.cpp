// The character queries over a context the test fills: factions, rank and
// tier texts, monster classes and the skill search.
#include <gtest/gtest.h>

#include "game/char/charcli.h"
#include "game/char/charcliint.h"
#include "game/char/chardata.h"

#include "game/const/constskill.h"

#include "base/os/core/mem.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"
#include "engine/text/text.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fills the character context by hand and checks what the queries make of it, with no server or
// session involved. IText makes the heap copies that the context's records hold, and IString
// copies results into strings that can be compared and kept. Expected texts are built with the
// same text encoder that the client's answers use. The tests share one fixture, whose property
// scope provides the context and must end before the platform teardown.
char16_t* IText(const std::u16string& text) {
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    return static_cast<char16_t*>(MemDup(text.c_str(), bytes, 0, __FILE__, __LINE__));
}

// A null result becomes a visible marker, since a string cannot be built from null; the title
// cases below use that marker for a title with no usable name.
std::u16string IString(const char16_t* text) {
    return text ? std::u16string(text) : u"(null)";
}

class CharCliQueryTest : public testing::Test {
protected:
    void TearDown() override {
        m_scope.reset();
        ExeTeardown();
    }

    std::optional<CTestPropScope> m_scope{std::in_place};
};

TEST_F(CharCliQueryTest, FactionsCompared) {
    struct Case {
        uint32_t stat1;
        uint32_t stat3;
        uint32_t answer;
    };
    // Equal values answer 4, a larger stat 3 answers 1 and a larger stat 1 answers 0. The last
    // case only comes out as 1 if the values are compared unsigned.
    static const Case kCases[] = {{10, 10, 4}, {10, 12, 1}, {10, 8, 0}, {0, 0, 4}, {0, 0xFFFFFFFF, 1}};
    CharCliContext* const context = ICharCliGetContext();
    for (const Case& test : kCases) {
        // The interface reads the values it was told, not those reported.
        context->stat[1] = {test.stat3, test.stat1};
        context->stat[3] = {test.stat1, test.stat3};
        EXPECT_EQ(test.answer, CharCliStatCompareFactions()) << test.stat1 << " " << test.stat3;
    }
}

TEST_F(CharCliQueryTest, RankAndTierTexts) {
    // For kinds 1 and 3 the number is split by ten: 37 gives 3 and 7, and 5 gives 0 and 5. Kind 0
    // shows it whole.
    EXPECT_EQ(IString(TextEncodeParams(33145, TEXT_PARAM_NUMBER1, 3, TEXT_PARAM_NUMBER2, 7, 0)),
              IString(CharCliFormatTitleRank(1, 37)));
    EXPECT_EQ(IString(TextEncodeParams(4, TEXT_PARAM_NUMBER1, 37, 0)),
              IString(CharCliFormatTitleRank(0, 37)));
    EXPECT_EQ(IString(TextEncodeParams(33145, TEXT_PARAM_NUMBER1, 0, TEXT_PARAM_NUMBER2, 5, 0)),
              IString(CharCliFormatTitleRank(3, 5)));

    CharCliContext* const context = ICharCliGetContext();
    const std::u16string name = IString(TextEncodeParams(2729, TEXT_PARAM_LITERAL1, u"Tier", 0));
    context->titleTiers.SetCount(3);
    // Kind 1 with value 37, so the ranked name below must contain the same rank text as
    // CharCliFormatTitleRank(1, 37).
    context->titleTiers[0] = {1, 37, IText(name)};
    context->titleTiers[1] = {0, 2, nullptr};
    context->titleTiers[2] = {0, 2, IText(u"\x0010 no coded text")};
    // Without the rank the name comes back as it is, whatever the sex.
    EXPECT_EQ(name, IString(CharCliTitleTierGetName(0, 1, false)));
    const std::u16string rank = IString(CharCliFormatTitleRank(1, 37));
    for (const uint32_t sex : {0u, 1u}) {
        // Text 10 goes with sex 1 and text 11 with sex 0; the name and the rank are then placed
        // inside text 33146 as coded parameters.
        const std::u16string expected =
            IString(TextConcatParams(TextEncode(sex ? 10 : 11), 33146, TEXT_PARAM_CODED1, name.c_str(),
                                     TEXT_PARAM_CODED2, rank.c_str(), 0));
        EXPECT_EQ(expected, IString(CharCliTitleTierGetName(0, sex, true))) << sex;
    }
    // A tier the server has not named, or named with a text that does not
    // decode, has no name, ranked or not.
    for (const uint32_t tier : {1u, 2u}) {
        EXPECT_EQ(nullptr, CharCliTitleTierGetName(tier, 0, false)) << tier;
        EXPECT_EQ(nullptr, CharCliTitleTierGetName(tier, 0, true)) << tier;
    }
    // Tiers 0 to 2 exist, so 3 is the first index out of range. An unusable name gives null, but a
    // bad index is fatal.
    EXPECT_DEATH(CharCliTitleTierGetName(3, 0, false), "index < m_count");

    // So too the titles' names, each on its own.
    const std::u16string name2 = IString(TextEncode(2730));
    context->titles.SetCount(3);
    // Title 0 has both names, title 1 only a usable second one and title 2 only the first, so a
    // failure in one must not affect the other.
    context->titles[0] = {{0, 5}, IText(name), IText(name2)};
    context->titles[1] = {{0, 5}, IText(u"\x0010 no coded text"), IText(name)};
    context->titles[2] = {{0, 5}, IText(name2), nullptr};
    struct Title {
        uint32_t title;
        std::u16string name;
        std::u16string name2;
    };
    const Title kTitles[] = {{0, name, name2}, {1, u"(null)", name}, {2, name2, u"(null)"}};
    for (const Title& c : kTitles) {
        EXPECT_EQ(c.name, IString(CharCliTitleGetName(c.title))) << c.title;
        EXPECT_EQ(c.name2, IString(CharCliTitleGetName2(c.title))) << c.title;
    }
    EXPECT_DEATH(CharCliTitleGetName(3), "index < m_count");
}

TEST_F(CharCliQueryTest, MonsterClassOfAListedMonster) {
    CharCliContext* const context = ICharCliGetContext();
    // Growing to class 2 makes classes 0 to 2, which leaves agent 12's class 3 past the end.
    ICharCliMonsterClassGrow(context, 2)->data.classFlags = 0x4100;
    context->agentTeams.Add({10, 7, CHAR_CLASS_MONSTER_BASE + 2});
    context->agentTeams.Add({11, 7, CHAR_CLASS_PLAYER_BASE + 1});
    context->agentTeams.Add({12, 7, CHAR_CLASS_MONSTER_BASE + 3});
    EXPECT_EQ(0x4100u, CharCliAgentGetMonsterClass(10)->classFlags);
    // Three different stops: agent 9 is not listed, agent 11 is a player, and agent 12's class has
    // no record.
    EXPECT_DEATH(CharCliAgentGetMonsterClass(9), "display");
    EXPECT_DEATH(CharCliAgentGetMonsterClass(11), "baseClass == CHAR_CLASS_MONSTER_BASE");
    EXPECT_DEATH(CharCliAgentGetMonsterClass(12), "index < m_count");
}

// The search against every skill of the table: it finds exactly the listed
// skills of the keys, in order, and stops past the last id.
TEST_F(CharCliQueryTest, SkillSearchWalksTheTable) {
    // Takes the search keys from the first skill of kind 1, so at least one match is certain.
    uint32_t listed = 0;
    for (uint32_t skill = 1; skill < SKILLS && !listed; ++skill) {
        if (ConstSkillGet(skill)->kind == 1)
            listed = skill;
    }
    ASSERT_NE(0u, listed) << "the table lists no skill";
    const SkillData* const keys = ConstSkillGet(listed);
    // The same selection made by a plain scan in id order, to compare with the search.
    std::vector<uint32_t> expected;
    for (uint32_t skill = 1; skill < SKILLS; ++skill) {
        const SkillData* const data = ConstSkillGet(skill);
        if (data->kind == 1 && data->chapter == keys->chapter && data->profession == keys->profession)
            expected.push_back(skill);
    }
    std::vector<uint32_t> found;
    // The index is the search's cursor and belongs to the caller: 0 starts a search, and each call
    // goes on from where the last one stopped.
    uint32_t index = 0;
    uint32_t skill = 0;
    while (CharCliSkillFindNext(keys->chapter, keys->profession, &index, &skill)) {
        // A hit leaves the cursor on the skill found, so the next call begins just after it.
        EXPECT_EQ(index, skill);
        found.push_back(skill);
    }
    EXPECT_EQ(expected, found);
    EXPECT_EQ(SKILLS - 1, index);
    // Calling again at the end stays false and does not start over.
    EXPECT_FALSE(CharCliSkillFindNext(keys->chapter, keys->profession, &index, &skill));
    // Keys no skill has.
    index = 0;
    EXPECT_FALSE(CharCliSkillFindNext(0xFFFFFFFF, 0, &index, &skill));
    // A failed search still writes the last id, so only the return value says whether a skill was
    // found.
    EXPECT_EQ(SKILLS - 1, skill);
}

TEST_F(CharCliQueryTest, SharedCharacterData) {
    for (const uint32_t experience : {0u, 1400u, 0xFFFFFFFFu}) {
        // The starting values differ from the expected ones, so an output left unwritten shows up:
        // for experience 0, a low of 1 would fail.
        uint64_t low = 1;
        uint64_t high = 0;
        uint64_t dataLow = 0;
        uint64_t dataHigh = 0;
        CharCliExperienceGetBounds(experience, &low, &high);
        CharDataExperienceGetBounds(experience, &dataLow, &dataHigh);
        EXPECT_EQ(dataLow, low) << experience;
        EXPECT_EQ(dataHigh, high) << experience;
        EXPECT_LE(low, (uint64_t)experience);
        // The upper bound lies strictly above the experience, which for 0xFFFFFFFF needs more than
        // 32 bits.
        EXPECT_GT(high, (uint64_t)experience);
    }
    EXPECT_EQ(CharDataGetSkillPrice(3), CharCliGetSkillPrice(3));
    EXPECT_EQ(CharDataGetSkillPrice(1000), CharCliGetSkillPrice(1000));
    // Two fields joined in one word must each decode to their own value, so their bits may not
    // overlap.
    const uint32_t word =
        CharCliAppearanceEncode(CHAR_APPEARANCE_SEX, 1) | CharCliAppearanceEncode(CHAR_APPEARANCE_FACE, 5);
    EXPECT_EQ(1u, CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, word));
    EXPECT_EQ(5u, CharCliAppearanceDecode(CHAR_APPEARANCE_FACE, word));
}

TEST_F(CharCliQueryTest, SkillBarQueriesTakeAgentZeroOnlyFromTheSynthClient) {
    // The bars and parentheses are escaped because the death check reads this text as a regular
    // expression.
    const char* const kText = "agent \\|\\| \\(context->clientFlags & CHAR_CLIENT_FLAG_SYNTH\\)";
    uint32_t skill = 1;
    uint32_t copy = 1;
    // The same list runs twice, first expecting each query to die and then expecting an answer, so
    // the checks inside the lambdas count only in the second pass.
    const std::function<void()> kQueries[] = {
        [&] { CharCliSkillGetHotKey(0, 0, &skill, &copy); },
        [] { CharCliSkillGetShownAdrenaline(0, 0); },
        [] { CharCliSkillGetRecharge(0, 0); },
        [] { CharCliSkillIsDisabled(0, 0); },
        [] { CharCliSkillIsPending(0, 0); },
        [] { CharCliSkillIsActivating(0, 0); },
        [&] { CharCliSkillGetBarEntry(0, 0, &skill, &copy); },
        [] { EXPECT_EQ(nullptr, CharCliSkillGetHotKeyRecord(0, 0)); },
        [] { EXPECT_EQ(CHAR_HOTKEY_NONE, CharCliSkillFindOnBar(0, 1, 0)); },
        [] { EXPECT_FALSE(CharCliSkillIsOnBar(0, 1)); },
    };
    // The deaths happen in child processes, so skill and copy are still 1 here; it is the second
    // pass that must set them to 0.
    for (const std::function<void()>& query : kQueries)
        EXPECT_DEATH(query(), kText);
    // The synthetic client's agent 0 has no bar here: every query answers 0.
    ICharCliGetContext()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    for (const std::function<void()>& query : kQueries)
        query();
    EXPECT_EQ(0u, skill);
    EXPECT_EQ(0u, copy);
    EXPECT_EQ(0u, CharCliSkillGetRecharge(0, 7));
    EXPECT_FALSE(CharCliSkillIsActivating(0, 7));
}

} // namespace

namespace {

// Agent 10's bar holds two copies of skill 5 and one of skill 7, with key 3
// empty; agent 11 has none. The synthetic client's agent 0 has a bar of its
// own.
TEST_F(CharCliQueryTest, SkillBarEntriesAndWhereASkillStands) {
    const uint32_t skills[] = {5, 7, 5, 0, 9};
    const uint32_t copies[] = {0, 0, 1, 0, 0};
    // A null return means the bar was accepted; otherwise it is the reason for refusing it.
    ASSERT_EQ(nullptr, ICharCliSkillApplyBar(10, 5, skills, copies, true));
    struct Find {
        AgentId agent;
        uint32_t skill;
        uint32_t copy;
        uint32_t hotKey;
        bool onBar;
    };
    // FindOnBar wants the skill and the copy to match, while IsOnBar looks at the skill alone.
    // Skill 0 is never reported as found, although key 3 holds it.
    static const Find kFinds[] = {
        {10, 5, 0, 0, true},
        {10, 5, 1, 2, true},
        {10, 7, 0, 1, true},
        {10, 7, 1, CHAR_HOTKEY_NONE, true}, // another copy of a skill on the bar
        {10, 6, 0, CHAR_HOTKEY_NONE, false},
        {10, 0, 0, CHAR_HOTKEY_NONE, false}, // what the empty keys hold
        {11, 5, 0, CHAR_HOTKEY_NONE, false},
    };
    for (const Find& c : kFinds) {
        SCOPED_TRACE(testing::Message() << "agent " << c.agent << " skill " << c.skill << " copy " << c.copy);
        EXPECT_EQ(c.hotKey, CharCliSkillFindOnBar(c.agent, c.skill, c.copy));
        EXPECT_EQ(c.onBar, CharCliSkillIsOnBar(c.agent, c.skill));
    }

    uint32_t skill = 1;
    uint32_t copy = 1;
    EXPECT_TRUE(CharCliSkillGetBarEntry(10, 2, &skill, &copy));
    EXPECT_EQ(5u, skill);
    EXPECT_EQ(1u, copy);
    EXPECT_TRUE(CharCliSkillGetBarEntry(10, 3, &skill, &copy)) << "an empty key of a bar";
    EXPECT_EQ(0u, skill);
    // False tells an agent without a bar from an empty key, as the skill is 0 in both cases. The
    // outputs are cleared as well.
    EXPECT_FALSE(CharCliSkillGetBarEntry(11, 2, &skill, &copy));
    EXPECT_EQ(0u, skill);
    EXPECT_EQ(0u, copy);

    // The record is the bar's own, as the server's changes leave it.
    ASSERT_EQ(nullptr, ICharCliSkillApplyAdrenalineSet(10, 7, 0, 40));
    const CharCliHotKey* const record = CharCliSkillGetHotKeyRecord(10, 1);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(7u, record->skill);
    EXPECT_EQ(40u, record->adrenaline);
    EXPECT_EQ(nullptr, CharCliSkillGetHotKeyRecord(11, 1));
    // A bar has keys 0 to 7, and 8 is fatal even for an agent that has a bar.
    EXPECT_DEATH(CharCliSkillGetHotKeyRecord(10, 8), "hotKey < arrsize\\(hotKeyState->hotKey\\)");
    EXPECT_DEATH(CharCliSkillGetBarEntry(10, 8, &skill, &copy), "hotKey < arrsize\\(hotKeyState->hotKey\\)");

    // Must be set before the queries below, which refuse agent 0 without it.
    ICharCliGetContext()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    // The one skill sits on the last key, so the search has to walk the whole bar past seven empty
    // keys to find it.
    const uint32_t synthSkills[] = {0, 0, 0, 0, 0, 0, 0, 12};
    const uint32_t synthCopies[] = {0, 0, 0, 0, 0, 0, 0, 3};
    ASSERT_EQ(nullptr, ICharCliSkillApplyBar(0, 8, synthSkills, synthCopies, true));
    EXPECT_EQ(7u, CharCliSkillFindOnBar(0, 12, 3));
    EXPECT_TRUE(CharCliSkillIsOnBar(0, 12));
    EXPECT_EQ(3u, CharCliSkillGetHotKeyRecord(0, 7)->copy);
}

} // namespace
