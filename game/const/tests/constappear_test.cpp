// Appearance choices: every stated count and total, the slot values of every
// choice mapping back to the lowest chapter that offers them, and the
// composite texture and costume tables.

#include "game/const/constappear.h"
#include "game/const/constskill.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Per slot, chapter and sex: the counts of professions 1-10.
struct CountRow {
    uint32_t slot;
    uint32_t chapter;
    int sex; // -1 for either
    // Index 0 is profession 1. A 0 means that the chapter offers that profession nothing: 7 and 8
    // have choices in chapter 1 alone, 9 and 10 in chapter 2 alone.
    uint32_t counts[10];
};

// Slots 1 and 7 have one row for both sexes, while slots 0 and 2 have a row for each sex.
const CountRow s_countRows[] = {
    {0, 0, 0, {9, 11, 10, 11, 12, 11, 0, 0, 0, 0}},     {0, 0, 1, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
    {0, 1, 0, {7, 7, 7, 7, 7, 7, 7, 7, 0, 0}},          {0, 1, 1, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
    {0, 2, 0, {8, 8, 8, 8, 8, 8, 0, 0, 10, 8}},         {0, 2, 1, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
    {1, 0, -1, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},       {1, 1, -1, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
    {1, 2, -1, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}}, {2, 0, 0, {9, 10, 12, 9, 8, 9, 0, 0, 0, 0}},
    {2, 0, 1, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},     {2, 1, 0, {9, 8, 8, 8, 8, 9, 8, 9, 0, 0}},
    {2, 1, 1, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},  {2, 2, 0, {9, 9, 10, 10, 9, 9, 0, 0, 11, 12}},
    {2, 2, 1, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},       {7, 0, -1, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
    {7, 1, -1, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},         {7, 2, -1, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}},
};

TEST(ConstAppearTest, EveryCountOfTheTable) {
    for (const CountRow& row : s_countRows) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            // A row with sex -1 is checked for both sexes. The sign test has to stay: -1 cast to
            // uint32_t equals neither 0 nor 1, so without it such a row would be skipped and its
            // counts never compared.
            if (row.sex >= 0 && (uint32_t)row.sex != sex)
                continue;
            for (uint32_t profession = 1; profession <= 10; ++profession) {
                EXPECT_EQ(ConstCharGetAppearanceCount(row.slot, row.chapter, profession, sex),
                          row.counts[profession - 1])
                    << "slot " << row.slot << " chapter " << row.chapter << " sex " << sex << " profession "
                    << profession;
            }
        }
    }
    // The slots between those of the table offer no choices, and asking for them is a valid call
    // that returns 0.
    for (uint32_t slot : {3u, 4u, 5u, 6u}) {
        for (uint32_t chapter = 0; chapter < 3; ++chapter) {
            for (uint32_t profession = 1; profession <= 10; ++profession) {
                EXPECT_EQ(ConstCharGetAppearanceCount(slot, chapter, profession, 0), 0u);
                EXPECT_EQ(ConstCharGetAppearanceCount(slot, chapter, profession, 1), 0u);
            }
        }
    }
}

TEST(ConstAppearTest, TotalsCountDistinctValues) {
    // A total is not the sum of the chapter counts, because a value offered in several chapters
    // counts once. Profession 1 has 8, 8 and 16 hair colours, which is 32 choices but 24 distinct
    // values. Profession 7 has choices in one chapter, so its total of 7 is simply that chapter's
    // count.
    const uint32_t hairColor[] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
    const uint32_t hairStyle[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
                                       {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};
    const uint32_t skinColor[] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
    for (uint32_t p = 1; p <= 10; ++p) {
        EXPECT_EQ(ConstCharGetHairColorTotal(p), hairColor[p - 1]) << p;
        EXPECT_EQ(ConstCharGetHairStyleTotal(p, 0), hairStyle[0][p - 1]) << p;
        EXPECT_EQ(ConstCharGetHairStyleTotal(p, 1), hairStyle[1][p - 1]) << p;
        EXPECT_EQ(ConstCharGetSkinColorTotal(p), skinColor[p - 1]) << p;
    }
}

// A choice is a position in one chapter's list and means nothing without the chapter beside it.
// The fields start out unset; the ToChapter functions fill both through pointers.
struct Pair {
    uint32_t choice;
    uint32_t chapter;
};

// One slot's mapping both ways, for one sex.
struct Mapping {
    const char* name;
    uint32_t slot;
    // Both pointers take the sex for the sake of hair style, which depends on it; the colour
    // entries accept it and leave it unused, so that one loop can drive all three. The lambdas
    // must capture nothing, or they would no longer convert to plain function pointers.
    uint32_t (*from)(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex);
    Pair (*to)(uint32_t value, uint32_t profession, uint32_t sex);
};

const Mapping s_mappings[] = {
    {"hair colour", 1,
     [](uint32_t c, uint32_t ch, uint32_t p, uint32_t) { return ConstCharHairColorFromChapter(c, ch, p); },
     [](uint32_t v, uint32_t p, uint32_t) {
         Pair pair;
         ConstCharHairColorToChapter(v, p, &pair.choice, &pair.chapter);
         return pair;
     }},
    {"hair style", 2,
     [](uint32_t c, uint32_t ch, uint32_t p, uint32_t sex) {
         return ConstCharHairStyleFromChapter(c, ch, p, sex);
     },
     [](uint32_t v, uint32_t p, uint32_t sex) {
         Pair pair;
         // The sex comes last here, after the two output pointers, whereas
         // ConstCharHairStyleFromChapter takes it right after the profession.
         ConstCharHairStyleToChapter(v, p, &pair.choice, &pair.chapter, sex);
         return pair;
     }},
    {"skin colour", 7,
     [](uint32_t c, uint32_t ch, uint32_t p, uint32_t) { return ConstCharSkinColorFromChapter(c, ch, p); },
     [](uint32_t v, uint32_t p, uint32_t) {
         Pair pair;
         ConstCharSkinColorToChapter(v, p, &pair.choice, &pair.chapter);
         return pair;
     }},
};

// Takes each choice to its value and back. The way back need not end in the chapter it started
// from, since chapters share values; it has to end in the lowest chapter that holds the value.
TEST(ConstAppearTest, EveryChoiceMapsBackToTheLowestChapterOfferingIt) {
    for (const Mapping& m : s_mappings) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            for (uint32_t p = 1; p <= 10; ++p) {
                for (uint32_t chapter = 0; chapter < 3; ++chapter) {
                    const uint32_t count = ConstCharGetAppearanceCount(m.slot, chapter, p, sex);
                    for (uint32_t choice = 0; choice < count; ++choice) {
                        SCOPED_TRACE(testing::Message() << m.name << " sex " << sex << " profession " << p
                                                        << " chapter " << chapter << " choice " << choice);
                        const uint32_t value = m.from(choice, chapter, p, sex);
                        // The ASSERT checks end the whole test at the first bad result, because
                        // the calls after them use the value and the returned chapter as input.
                        ASSERT_LT(value, APPEARANCE_VALUE_LIMIT);
                        const Pair back = m.to(value, p, sex);
                        ASSERT_LE(back.chapter, chapter);
                        // The returned pair may differ from the one started with, so it is judged
                        // by its value: going forward again has to give the same number.
                        EXPECT_EQ(m.from(back.choice, back.chapter, p, sex), value);
                        // Searches the chapters below the answer and, if the lookup passed over
                        // one, names it in the message. For an answer of chapter 0 there is
                        // nothing to search.
                        for (uint32_t lower = 0; lower < back.chapter; ++lower) {
                            for (uint32_t c = 0; c < ConstCharGetAppearanceCount(m.slot, lower, p, sex); ++c)
                                EXPECT_NE(m.from(c, lower, p, sex), value) << "offered in chapter " << lower;
                        }
                        // If the chapter is the same, the choice has to be the same too. This also
                        // shows that a chapter does not list twice a value it is the first to
                        // offer, as two choices with one value could not both come back as
                        // themselves.
                        if (back.chapter == chapter) {
                            EXPECT_EQ(back.choice, choice);
                        }
                    }
                }
            }
        }
    }
}

TEST(ConstAppearTest, ValuesToChapterCases) {
    Pair pair;
    // Profession 5 has six skin colours in chapter 0 and value 6 is not among them, so the lookup
    // goes on and finds it as the first choice of chapter 1.
    ConstCharSkinColorToChapter(6, 5, &pair.choice, &pair.chapter);
    EXPECT_EQ(pair.chapter, 1u);
    EXPECT_EQ(pair.choice, 0u);
    ConstCharHairStyleToChapter(4, 3, &pair.choice, &pair.chapter, 1);
    EXPECT_EQ(pair.chapter, 0u);
    EXPECT_EQ(pair.choice, 4u);
    ConstCharHairColorToChapter(5, 1, &pair.choice, &pair.chapter);
    EXPECT_EQ(pair.chapter, 0u);
    EXPECT_EQ(pair.choice, 5u);
    // Values from 32 on read as 0, wherever 0 is offered first.
    for (uint32_t value : {32u, 33u, 200u, 0xFFFFFFFFu}) {
        // Profession 7 has no hair colours in chapter 0, so the 0 that stands in for 32 or
        // 0xFFFFFFFF is found in chapter 1. Profession 9 starts in chapter 2 and profession 1 in
        // chapter 0, which explains the other two answers.
        ConstCharHairColorToChapter(value, 7, &pair.choice, &pair.chapter);
        EXPECT_EQ(pair.chapter, 1u);
        EXPECT_EQ(pair.choice, 0u);
        ConstCharSkinColorToChapter(value, 9, &pair.choice, &pair.chapter);
        EXPECT_EQ(pair.chapter, 2u);
        EXPECT_EQ(pair.choice, 0u);
        ConstCharHairStyleToChapter(value, 1, &pair.choice, &pair.chapter, 0);
        EXPECT_EQ(pair.chapter, 0u);
        EXPECT_EQ(pair.choice, 0u);
    }
}

TEST(ConstAppearTest, CompositeTexturesKeepTheirStatedLayout) {
    // Several types share a component, as types 0, 1 and 2 all give 8, so a component does not
    // lead back to a single type.
    const uint32_t components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (uint32_t type = 0; type < COMPOSITE_COMPONENT_TYPES; ++type)
        EXPECT_EQ(ConstCompositeGetComponent(type), components[type]) << type;
    // The last three blits have a format but a size of 0 by 0, so code that works from these
    // dimensions has to expect zero.
    const ConstCompositeDims dims[] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    const uint32_t formats[] = {15, 19, 19, 23, 23, 23};
    for (uint32_t blit = 0; blit < COMPOSITE_BLITS; ++blit) {
        EXPECT_EQ(ConstCompositeGetBlitDims(blit)->width, dims[blit].width);
        EXPECT_EQ(ConstCompositeGetBlitDims(blit)->height, dims[blit].height);
        EXPECT_EQ(ConstCompositeGetBlitFormat(blit), formats[blit]);
    }
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p) {
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
            for (uint32_t blit = 0; blit < COMPOSITE_BLITS; ++blit) {
                for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                    // Starts at a number that fails the check below, so a call that leaves the
                    // count unwritten is caught.
                    uint32_t count = 0xFFFFFFFF;
                    const uint32_t* files = ConstCompositeGetTextureFiles(p, sex, blit, component, &count);
                    EXPECT_NE(files, nullptr);
                    EXPECT_LT(count, 64u);
                }
            }
        }
    }
}

TEST(ConstAppearTest, CostumesAreFoundByTheirPieces) {
    // Sets are numbered from 1, which leaves 0 free as the lookups' answer for a piece that no set
    // holds. Professions count from 0 in the costume calls, unlike the appearance counts, which
    // take 1 to 10.
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set)
        EXPECT_EQ(ConstCostumeGetBody(set), set <= 21 ? COSTUME_AURA_NONE : 0u) << set;
    uint32_t largest = 0;
    for (uint32_t p = 0; p < 10; ++p) {
        for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set) {
            const uint32_t piece = ConstCostumeGetBodyPiece(set, 3, p);
            largest = std::max(largest, piece);
            // Sets may share a piece, and the lookup then returns the first of them. Found may
            // thus be lower than set, so the next checks compare the pieces and not the set
            // numbers.
            const uint32_t found = ConstCostumeFindBody(piece, p);
            ASSERT_GE(found, 1u);
            ASSERT_LE(found, set) << "the first set holding the piece";
            EXPECT_EQ(ConstCostumeGetBodyPiece(found, 3, p), piece);
            // The lookup goes by slot 3, but all four slots are gathered here, so that largest + 1
            // is a piece of no set in any slot.
            for (uint32_t slot = 0; slot < 4; ++slot)
                largest = std::max(largest, ConstCostumeGetBodyPiece(set, slot, p));
        }
        for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set) {
            const uint32_t piece = ConstCostumeGetHatPiece(set, p);
            largest = std::max(largest, piece);
            const uint32_t found = ConstCostumeFindHat(piece, p);
            ASSERT_GE(found, 1u);
            ASSERT_LE(found, set);
            EXPECT_EQ(ConstCostumeGetHatPiece(found, p), piece);
        }
    }
    // This needs a loop of its own: largest is final only after all professions and both body and
    // hat pieces have been walked.
    for (uint32_t p = 0; p < 10; ++p) {
        EXPECT_EQ(ConstCostumeFindBody(largest + 1, p), 0u);
        EXPECT_EQ(ConstCostumeFindHat(largest + 1, p), 0u);
    }
    // The index the assertions let through past the last profession reads
    // inside the tables.
    EXPECT_EQ(ConstCostumeFindBody(largest + 1, 10), 0u);
    // The results are dropped; the calls matter for the reads they make, with the highest set and
    // an index one past the ten professions.
    ConstCostumeGetHatPiece(COSTUME_HAT_COUNT, 10);
    ConstCostumeGetBodyPiece(COSTUME_BODY_COUNT, 3, 10);
}

} // namespace
