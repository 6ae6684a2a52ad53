// The appearance word, experience bounds, attribute costs and skill prices.
#include <gtest/gtest.h>

#include "game/char/chardata.h"

#include "base/os/exe/exeapi.h"

namespace {

TEST(CharData, ExperienceBounds) {
    struct Case {
        uint32_t experience;
        uint64_t low;
        uint64_t high;
    };
    // The low bound belongs to its range and the high one doesn't: 1999 gives 0 to 2000, but 2000
    // already gives 2000 to 4600. The width grows from 2000 over 2600 to 14600, and the last two
    // rows both have 15000.
    static const Case kCases[] = {
        {0, 0, 2000},
        {1999, 0, 2000},
        {2000, 2000, 4600},
        {4599, 2000, 4600},
        {168000, 168000, 182600},
        {182599, 168000, 182600},
        {182600, 182600, 197600},
        // The bound after the largest experience lies beyond 32 bits.
        {0xFFFFFFFF, 4294952600, 4294967600},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.experience);
        // No row has 1 as a bound, so a bound left unwritten is noticed.
        uint64_t low = 1;
        uint64_t high = 1;
        CharDataExperienceGetBounds(c.experience, &low, &high);
        EXPECT_EQ(c.low, low);
        EXPECT_EQ(c.high, high);
    }
}

// Every skill count's requirement and the experience just below it land in
// the right bounds, across the turn from quadratic to linear.
TEST(CharData, ExperienceBoundsAtEveryRequirement) {
    // Starts at 1 because the body also asks for the requirement of skills - 1.
    for (uint32_t skills = 1; skills < 300; ++skills) {
        SCOPED_TRACE(skills);
        const uint64_t required = CharDataExperienceGetSkillRequirement(skills);
        // Requirements must rise strictly. It also means that required is at least 1, so required
        // - 1 below can't wrap.
        ASSERT_LT(CharDataExperienceGetSkillRequirement(skills - 1), required);
        uint64_t low = 0;
        uint64_t high = 0;
        CharDataExperienceGetBounds((uint32_t)required, &low, &high);
        EXPECT_EQ(required, low);
        EXPECT_EQ(CharDataExperienceGetSkillRequirement(skills + 1), high);
        CharDataExperienceGetBounds((uint32_t)required - 1, &low, &high);
        EXPECT_EQ(CharDataExperienceGetSkillRequirement(skills - 1), low);
        EXPECT_EQ(required, high);
    }
}

TEST(CharData, AppearanceWord) {
    // A value is cut to its slot's width.
    EXPECT_EQ(0x00F00000u, CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, 31));
    // The race sits in the top two bits: 0xC0000000 has both set, which gives 3.
    EXPECT_EQ(3u, CharDataAppearanceDecode(CHAR_APPEARANCE_RACE, 0xC0000000));
    EXPECT_EQ(1u, CharDataAppearanceDecode(CHAR_APPEARANCE_SEX, 1));
    // Every slot's largest value round-trips and together they fill the word.
    AppearanceWord word = 0;
    // No slot may touch a bit already taken by an earlier one. Together with the full word checked
    // after the loop, this means each of the 32 bits belongs to exactly one slot.
    for (uint32_t slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        const AppearanceWord bits = CharDataAppearanceEncode(slot, 0xFFFFFFFF);
        EXPECT_EQ(0u, word & bits) << slot;
        word |= bits;
        EXPECT_EQ(bits, CharDataAppearanceEncode(slot, CharDataAppearanceDecode(slot, bits))) << slot;
    }
    EXPECT_EQ(0xFFFFFFFFu, word);
    // The expected text is a regular expression, so its parentheses are escaped.
    EXPECT_DEATH(CharDataAppearanceEncode(CHAR_APPEARANCES, 0), "slot < arrsize\\(s_appearanceSlot\\)");
    EXPECT_DEATH(CharDataAppearanceDecode(CHAR_APPEARANCES, 0), "slot < arrsize\\(s_appearanceSlot\\)");
}

TEST(CharData, AttributeCosts) {
    // Indexed by rank, 0 to 12. The 13 checked below is the first rank past the end.
    static const uint32_t kCosts[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
    for (uint32_t rank = 0; rank <= CHAR_ATTRIB_RANK_MAX; ++rank) {
        EXPECT_EQ(kCosts[rank], CharDataAttribGetPoints(rank)) << rank;
        // CharDataAttribGetPoints2 answers for the rank above: rank 7 gives 9, the entry of rank
        // 8. The highest rank has none above it and gives CHAR_ATTRIB_NO_RANK.
        const uint32_t next = rank < CHAR_ATTRIB_RANK_MAX ? kCosts[rank + 1] : CHAR_ATTRIB_NO_RANK;
        EXPECT_EQ(next, CharDataAttribGetPoints2(rank)) << rank;
    }
    EXPECT_DEATH(CharDataAttribGetPoints(13), "level < arrsize\\(s_attribPoints\\)");
    EXPECT_DEATH(CharDataAttribGetPoints2(13), "level < arrsize\\(s_attribPoints\\)");
}

// The price starts at 50 and stays at 1000 from a count of 20 on. The largest 32-bit count shows
// that the cap holds there too, with no wrap to a smaller price.
TEST(CharData, SkillPrices) {
    EXPECT_EQ(50u, CharDataGetSkillPrice(0));
    EXPECT_EQ(475u, CharDataGetSkillPrice(14));
    EXPECT_EQ(1000u, CharDataGetSkillPrice(20));
    EXPECT_EQ(1000u, CharDataGetSkillPrice(21));
    EXPECT_EQ(1000u, CharDataGetSkillPrice(500));
    EXPECT_EQ(1000u, CharDataGetSkillPrice(0xFFFFFFFF));
}

} // namespace
