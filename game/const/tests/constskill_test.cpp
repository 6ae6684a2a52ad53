// The skill, energy and attribute tables: the values the game states,
// invariants over every row, scaling by rank, the skill bar's conflicts
// and the attributes of each profession in their fixed order.

#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/const/tests/consttest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

TEST(ConstSkill, TheEnergyTableIsTheGames) {
    // Index and cost agree only up to 10; index 11 already means 15. The 19 entries are also the
    // bound for energyCostIndex in the next test.
    const uint32_t expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
    for (uint32_t index = 0; index < std::size(expected); ++index)
        EXPECT_EQ(expected[index], *ConstSkillGetEnergyTable(index)) << index;
}

TEST(ConstSkill, EveryRowKeepsTheTablesRules) {
    for (uint32_t id = 0; id < SKILLS; ++id) {
        const SkillData& skill = *ConstSkillGet(id);
        SCOPED_TRACE(id);
        // A skill's id is its place in the table, so a missing or doubled row shifts all the rows
        // after it and fails here.
        EXPECT_EQ(id, skill.id);
        EXPECT_LE(skill.chapter, CHAPTERS - 1);
        EXPECT_LT(skill.type, SKILL_TYPES);
        EXPECT_LT(skill.profession, CHAR_PROFESSIONS);
        // CHAR_ATTRIBS itself is legal and means no attribute. Title, effects, counterpart and
        // texts use the same scheme: the count, or CONST_TEXT_NONE, stands for none.
        EXPECT_LE(skill.attribute, CHAR_ATTRIBS);
        EXPECT_LE(skill.title, CONST_TITLES);
        EXPECT_LE(skill.kind, 3);
        EXPECT_LE(skill.comboState, 3);
        // 17 is the one gap among the values 0 to 19.
        EXPECT_TRUE(skill.targetRule < 17 || skill.targetRule == 18 || skill.targetRule == 19);
        EXPECT_LT(skill.energyCostIndex, 19);
        // A skill costs adrenaline or energy, not both. Index 0 is an energy cost of 0, so it is
        // what a skill with adrenaline must hold.
        EXPECT_FALSE(skill.adrenaline != 0 && skill.energyCostIndex != 0);
        EXPECT_FALSE((skill.skillFlags & SKILLFLAG_TOUCH) && (skill.skillFlags & SKILLFLAG_HALF_RANGE));
        // Combining the three with OR makes the result nonzero if a bit is set in any of them.
        EXPECT_EQ(0, skill.reserved0 | skill.reserved1 | skill.reserved2);
        for (const uint32_t effect : skill.effect)
            EXPECT_LE(effect, CONST_EFFECTS);
        for (const uint32_t text : {skill.nameText, skill.conciseText, skill.descriptionText})
            EXPECT_LE(text, CONST_TEXT_NONE);
        // The attribute that scales a skill is one of its own profession's,
        // or of no profession for a skill any profession may use.
        if (skill.attribute != CHAR_ATTRIBS) {
            const uint32_t owner = ConstAttribGetProfession(skill.attribute);
            // Profession 0 marks a skill that any profession may use, and its attribute must then
            // have no owner. For the others the owner must be the skill's own profession.
            EXPECT_EQ(skill.profession == 0 ? CONST_ATTRIB_PROFESSION_NONE : skill.profession, owner);
        }
        // Counterparts come in pairs, exactly one of which is the version
        // of the player-versus-player maps.
        if (skill.counterpart != SKILLS) {
            // Needed before the lookup on the next line, which takes the counterpart as a skill
            // id.
            ASSERT_LT(skill.counterpart, SKILLS);
            const SkillData& other = *ConstSkillGet(skill.counterpart);
            EXPECT_EQ(id, other.counterpart);
            // Both sides are masked to one flag, so unequal means that exactly one skill has it.
            // This also rules out a skill that is its own counterpart.
            EXPECT_NE(skill.skillFlags & SKILLFLAG_PVP_VERSION, other.skillFlags & SKILLFLAG_PVP_VERSION);
        }
    }
}

TEST(ConstSkill, TheEmptySkillHoldsOnlyItsNoneValues) {
    const SkillData& empty = *ConstSkillGet(0);
    // The empty braces do not give plain zeros: the checks below find none values such as
    // CHAR_ATTRIBS, so they come from the struct's default member values.
    const SkillData expected = {};
    EXPECT_EQ(0, memcmp(&expected, &empty, sizeof(SkillData)));
    EXPECT_EQ(CHAR_ATTRIBS, empty.attribute);
    EXPECT_EQ(CONST_TITLES, empty.title);
    EXPECT_EQ(SKILLS, empty.counterpart);
    EXPECT_EQ(CONST_EFFECTS, empty.effect[0]);
    EXPECT_EQ(CONST_TEXT_NONE, empty.nameText);
    // The last id is a record like any other.
    EXPECT_EQ(SKILLS - 1, ConstSkillGet(SKILLS - 1)->id);
}

TEST(ConstSkill, OnlyTheRulesTypesAllowMovement) {
    // Runs two past the last type, so numbers that are no type must answer false as well.
    for (uint32_t type = 0; type < SKILL_TYPES + 2; ++type)
        EXPECT_EQ(type == 3 || type == 15 || type == 16 || type == 20, ConstSkillTypeAllowsMovement(type))
            << type;
}

TEST(ConstSkill, ScalingByRankRoundsTheThirdsOfFifteen) {
    struct Case {
        int rank, value0, value15, expected;
    };
    // The expected values lie on the line from value0 at rank 0 to value15 at rank 15, rounded to
    // the nearest whole number and not below 0. Rank 7 from 10 to 40 gives 10 + 30 * 7 / 15 = 24.
    // A fifteenth never falls on exactly one half, so no tie needs a rule.
    const Case cases[] = {
        {0, 7, 50, 7},  {0, -4, 50, 0},  {15, 7, 50, 50}, {15, 0, -3, 0},
        {1, 0, 10, 1},  {3, 0, 5, 1},    {2, 0, 10, 1},   {7, 10, 40, 24},
        {12, 20, 5, 8}, {16, 0, 15, 16}, {5, 3, -30, 0},  {20, 100, 1000, 1300},
        {1, 0, 22, 1},  {1, 0, 23, 2},   {-2, 10, 25, 8}, {15, 0x7FFF, 0x1FFFF, 0x1FFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ConstSkillScaleByRank(c.rank, c.value0, c.value15))
            << c.rank << " " << c.value0 << " " << c.value15;
}

// Four player skills that share a flag, and none of the other conflicts.
std::vector<uint32_t> FindPlain(uint32_t flag, unsigned count) {
    std::vector<uint32_t> found = ConstTestFindSkills([flag](const SkillData& skill) {
        // The elite and limited flags that were not asked for. A skill with one of them could set
        // off a second conflict and blur the rule under test; for flag 0 both are excluded.
        const uint32_t others = (SKILLFLAG_ELITE | SKILLFLAG_LIMITED) & ~flag;
        return ConstTestIsPlayerSkill(skill, flag) && !(skill.skillFlags & others) &&
               skill.title != SKILL_TITLE_RIVAL_A && skill.title != SKILL_TITLE_RIVAL_B;
    });
    // Fewer than count may come back, so the callers check the size before they index.
    if (found.size() > count)
        found.resize(count);
    return found;
}

TEST(ConstSkill, ABarKeepsThreeLimitedSkillsInItsHighestSlots) {
    const std::vector<uint32_t> limited = FindPlain(SKILLFLAG_LIMITED, 4);
    ASSERT_EQ(4u, limited.size());
    // The three stand in slots 2, 5 and 7. Bit n of the returned mask stands for slot n, so the
    // lowest of them is reported as 1 << 2.
    const uint32_t bar[SKILL_BAR_SLOTS] = {0, 0, limited[2], 0, 0, limited[1], 0, limited[0]};
    // A fourth goes into slot 0: the lowest of the three must go.
    EXPECT_EQ(1u << 2, ConstSkillGetBarConflictMask(limited[3], 0, bar));
    // Into a slot that holds one of them, it takes that one's place.
    EXPECT_EQ(0u, ConstSkillGetBarConflictMask(limited[3], 5, bar));
    // A skill that is not limited goes anywhere.
    const std::vector<uint32_t> plain = FindPlain(0, 1);
    ASSERT_EQ(1u, plain.size());
    EXPECT_EQ(0u, ConstSkillGetBarConflictMask(plain[0], 0, bar));
}

TEST(ConstSkill, ABarHoldsOneEliteSkill) {
    const std::vector<uint32_t> elite = FindPlain(SKILLFLAG_ELITE, 2);
    ASSERT_EQ(2u, elite.size());
    // One elite skill in slot 3, so that the same bar serves for replacing it in place and for
    // adding a second elsewhere.
    const uint32_t bar[SKILL_BAR_SLOTS] = {0, 0, 0, elite[0], 0, 0, 0, 0};
    // Replacing the elite skill where it stands conflicts with nothing ...
    EXPECT_EQ(0u, ConstSkillGetBarConflictMask(elite[1], 3, bar));
    // ... anywhere else the standing one must go.
    EXPECT_EQ(1u << 3, ConstSkillGetBarConflictMask(elite[1], 6, bar));
    // Empty slots never conflict, even with an elite skill.
    const uint32_t empty[SKILL_BAR_SLOTS] = {};
    // A bar of zeros: skill 0 marks an empty slot and is not compared as a skill.
    EXPECT_EQ(0u, ConstSkillGetBarConflictMask(elite[0], 0, empty));
}

TEST(ConstSkill, ASkillStandsOnceUnlessItMayRepeat) {
    const std::vector<uint32_t> once = FindPlain(0, 1);
    const std::vector<uint32_t> repeatable = ConstTestFindSkills([](const SkillData& skill) {
        // Elite and limited skills are kept out, since a second copy of one could be reported
        // under those rules instead.
        return ConstTestIsPlayerSkill(skill, SKILLFLAG_REPEATABLE) &&
               !(skill.skillFlags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED));
    });
    ASSERT_FALSE(once.empty());
    ASSERT_FALSE(repeatable.empty());
    // FindPlain does not look at the repeatable flag, so the test makes sure of it here; a
    // repeatable skill would give an empty mask below.
    ASSERT_FALSE(ConstSkillGet(once[0])->skillFlags & SKILLFLAG_REPEATABLE);
    // Unlike the limited and elite rules, this one does not exempt the slot being set, so the same
    // bar is asked about slot 0 and about another slot.
    const uint32_t bar[SKILL_BAR_SLOTS] = {once[0], 0, 0, 0, repeatable[0], 0, 0, 0};
    // Even its own slot is reported, and so is every other copy.
    EXPECT_EQ(1u << 0, ConstSkillGetBarConflictMask(once[0], 0, bar));
    EXPECT_EQ(1u << 0, ConstSkillGetBarConflictMask(once[0], 2, bar));
    // The skill already stands in slot 4, and a second copy in slot 2 must still conflict with
    // nothing.
    EXPECT_EQ(0u, ConstSkillGetBarConflictMask(repeatable[0], 2, bar));
}

TEST(ConstSkill, SkillsOfTheRivalTitlesExcludeEachOtherEitherWay) {
    // Only the title matters for this choice. The bars below hold a single skill each, so the
    // rivalry is left as the cause of the conflict.
    const std::vector<uint32_t> titleA = ConstTestFindSkills([](const SkillData& skill) {
        return ConstTestIsPlayerSkill(skill) && skill.title == SKILL_TITLE_RIVAL_A;
    });
    const std::vector<uint32_t> titleB = ConstTestFindSkills([](const SkillData& skill) {
        return ConstTestIsPlayerSkill(skill) && skill.title == SKILL_TITLE_RIVAL_B;
    });
    ASSERT_FALSE(titleA.empty());
    ASSERT_FALSE(titleB.empty());
    const uint32_t barA[SKILL_BAR_SLOTS] = {0, titleA[0], 0, 0, 0, 0, 0, 0};
    const uint32_t barB[SKILL_BAR_SLOTS] = {0, 0, 0, 0, 0, 0, titleB[0], 0};
    // The reported slot is that of the skill already on the bar, slot 1 here and slot 6 below, and
    // not slot 4 that is being set.
    EXPECT_EQ(1u << 1, ConstSkillGetBarConflictMask(titleB[0], 4, barA));
    EXPECT_EQ(1u << 6, ConstSkillGetBarConflictMask(titleA[0], 4, barB));
    // The rivalry holds in the slot being set as well.
    EXPECT_EQ(1u << 1, ConstSkillGetBarConflictMask(titleB[0], 1, barA));
}

TEST(ConstAttrib, TheTableIsTheGames) {
    struct Range {
        uint32_t first, last, profession;
    };
    // First and last attribute of each run, then the owner. Professions 7 and 8 have their
    // attributes in two runs, and so has 11, which follows the ten playable professions.
    const Range ranges[] = {{17, 21, 1}, {22, 25, 2},  {13, 16, 3},  {4, 7, 4},   {0, 3, 5},
                            {8, 12, 6},  {29, 31, 7},  {35, 35, 7},  {32, 34, 8}, {36, 36, 8},
                            {37, 40, 9}, {41, 44, 10}, {26, 28, 11}, {45, 50, 11}};
    std::set<uint32_t> seen;
    for (const Range& range : ranges) {
        for (uint32_t attribute = range.first; attribute <= range.last; ++attribute) {
            EXPECT_EQ(range.profession, ConstAttribGetProfession(attribute)) << attribute;
            seen.insert(attribute);
        }
    }
    // The runs hold 51 attributes without overlap. A set of that size shows that none was left out
    // of the list above.
    EXPECT_EQ(CHAR_ATTRIBS, seen.size());
    // One for each of the professions 1 to 10, for example 17 for profession 1 and 0 for
    // profession 5. Those listed under 11 have no primary attribute.
    const std::set<uint32_t> primary = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44};
    for (uint32_t attribute = 0; attribute < CHAR_ATTRIBS; ++attribute) {
        EXPECT_EQ(primary.count(attribute) == 1, ConstAttribIsPrimary(attribute)) << attribute;
        EXPECT_LE(ConstAttribGetName(attribute), CONST_TEXT_NONE);
        EXPECT_LE(ConstAttribGetDescription(attribute), CONST_TEXT_NONE);
    }
}

std::vector<uint32_t> Enumerate(uint32_t profession) {
    std::vector<uint32_t> order;
    // An enumeration starts at cursor 0, and the callee moves the cursor on. CHAR_ATTRIBS as the
    // result ends it.
    uint32_t cursor = 0;
    for (uint32_t attribute;
         (attribute = ConstAttribEnumByProfession(profession, &cursor)) != CHAR_ATTRIBS;) {
        order.push_back(attribute);
        // More entries than there are attributes means the end was missed. Stopping here turns an
        // endless loop into a failed comparison.
        if (order.size() > CHAR_ATTRIBS)
            break;
    }
    return order;
}

TEST(ConstAttrib, EachProfessionEnumeratesInTheGamesOrder) {
    // The index is the profession. The order is the table's own and not that of the ids:
    // profession 1 starts with 20 and 21, then goes back to 17. Professions 0, 12 and 13 have
    // nothing to list.
    const std::vector<uint32_t> expected[] = {
        {},
        {20, 21, 17, 19, 18},
        {25, 22, 23, 24},
        {16, 15, 13, 14},
        {6, 7, 5, 4},
        {0, 3, 1, 2},
        {11, 8, 10, 9, 12},
        {31, 35, 29, 30},
        {36, 32, 34, 33},
        {37, 39, 40, 38},
        {44, 41, 43, 42},
        {27, 26, 28, 45, 46, 47, 48, 49, 50},
        {},
        {},
    };
    for (uint32_t profession = 0; profession < std::size(expected); ++profession)
        EXPECT_EQ(expected[profession], Enumerate(profession)) << profession;
    // A very large number must end at once, just like the small ones without attributes.
    EXPECT_TRUE(Enumerate(0xFFFFFFFF).empty());
}

TEST(ConstAttrib, AnEnumerationGoesOnFromItsCursorAndStaysEnded) {
    uint32_t cursor = 0;
    EXPECT_EQ(20u, ConstAttribEnumByProfession(1, &cursor));
    // The cursor is a position in the fixed order, not an attribute id: attribute 20 stands at
    // position 0, so the search goes on from 1.
    EXPECT_EQ(1u, cursor);
    EXPECT_EQ(21u, ConstAttribEnumByProfession(1, &cursor));
    // Another profession's cursor goes on where it stands rather than
    // searching again: the cursor belongs to one enumeration.
    cursor = 0;
    // Profession 11 has nine attributes, so these nine calls use them up without yet asking past
    // the end.
    for (int step = 0; step < 9; ++step)
        ConstAttribEnumByProfession(11, &cursor);
    // The ninth attribute stands at the table's last position, so the cursor has already reached
    // CHAR_ATTRIBS although no call has reported the end. The two calls below must then both
    // report it.
    EXPECT_EQ(CHAR_ATTRIBS, cursor);
    EXPECT_EQ(CHAR_ATTRIBS, ConstAttribEnumByProfession(11, &cursor));
    EXPECT_EQ(CHAR_ATTRIBS, ConstAttribEnumByProfession(11, &cursor));
}

TEST(ConstChar, ProfessionsComeWithTheirChapters) {
    // Indexed by profession, with 0 for no profession. Professions 7 and 8 belong to chapter 2 and
    // 9 and 10 to chapter 3; none belongs to chapter 1.
    const uint32_t chapters[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        EXPECT_EQ(chapters[profession], ConstCharGetProfessionChapter(profession)) << profession;
        EXPECT_LE(ConstCharGetProfessionName(profession), CONST_TEXT_NONE);
        EXPECT_LE(ConstCharGetProfessionAbbrev(profession), CONST_TEXT_NONE);
        EXPECT_LE(ConstCharGetProfessionInfoText(profession), CONST_TEXT_NONE);
    }
    // Every profession a player plays has a name of its own.
    std::set<uint32_t> names;
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession)
        names.insert(ConstCharGetProfessionName(profession));
    // A name shared by two professions would make the set smaller.
    EXPECT_EQ(CHAR_PROFESSIONS - 1, names.size());
    EXPECT_EQ(0u, names.count(CONST_TEXT_NONE));
    // The commanders' images are numbered in one run from 28, so slot 2 has image 30.
    for (uint32_t slot = 0; slot < CHAR_COMMANDERS; ++slot)
        EXPECT_EQ(28 + slot, ConstCharGetCommanderImage(slot));
}

TEST(ConstChar, EveryVocabularyEntryIsAStringIdOrNone) {
    struct Vocabulary {
        const char* name;
        uint32_t (*get)(uint32_t);
        // The range is a start and a length. Medals start at 1 and have one entry less, which
        // makes CHAR_MISSION_MEDALS - 1 the last index asked for.
        uint32_t first, count;
    };
    const Vocabulary vocabularies[] = {
        {"condition", ConstCharGetConditionText, 0, CHAR_CONDITIONS},
        {"damage name", ConstCharGetDamageNameText, 0, CHAR_DAMAGES},
        {"damage", ConstCharGetDamageText, 0, CHAR_DAMAGES},
        {"faction", ConstCharGetFactionText, 0, CHAR_FACTIONS},
        {"kind", ConstCharGetKindText, 0, CHAR_KINDS},
        {"kind slaying", ConstCharGetKindSlayingText, 0, CHAR_KINDS},
        {"medal", ConstCharGetMissionMedalText, 1, CHAR_MISSION_MEDALS - 1},
    };
    // A missing text is accepted as CONST_TEXT_NONE; what fails is a larger value, and the
    // vocabulary's name and the index then tell which entry it was.
    for (const Vocabulary& vocabulary : vocabularies) {
        for (uint32_t index = vocabulary.first; index < vocabulary.first + vocabulary.count; ++index)
            EXPECT_LE(vocabulary.get(index), CONST_TEXT_NONE) << vocabulary.name << " " << index;
    }
}

} // namespace
