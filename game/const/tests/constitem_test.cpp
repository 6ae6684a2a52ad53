// The item tables: invariants over every row, the lists records point into,
// and the starter entries' addressing, on rows found by what they hold.

#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/const/tests/consttest.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The text id that stands for "no text" in the item tables. The tests below walk the tables by
// index and check ranges, links between tables and uniqueness without naming particular items.
// Most of them also count the filled rows, since a table of empty rows would otherwise pass the
// range checks.
constexpr uint32_t TEXT_NONE = 100298;

TEST(ConstItemTest, PvpItemsAndUnlocksKeepTheirRanges) {
    // Row 0 is the empty item, with neither a file nor codes.
    EXPECT_EQ(ConstItemPvpGet(0)->fileId, 0u);
    EXPECT_EQ(ConstItemPvpGet(0)->codeCount, 0u);
    uint32_t items = 0;
    for (uint32_t i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        SCOPED_TRACE(i);
        const ItemPvpItem& item = *ConstItemPvpGet(i);
        EXPECT_LE(item.codeCount, 6u);
        EXPECT_GE(item.value4, 1u);
        EXPECT_LE(item.value4, 11u);
        EXPECT_TRUE(item.value5 == 0 || item.value5 == 2 || item.value5 == 3);
        // An item with a codeCount of 0 still needs a valid pointer here.
        ASSERT_NE(item.code, nullptr);
        items += item.fileId != 0;
        // A nameless item is no item.
        EXPECT_EQ(item.fileId == 0, item.nameText == TEXT_NONE);
    }
    EXPECT_GT(items, 0u);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        SCOPED_TRACE(i);
        const ItemPvpUnlock& unlock = *ConstItemPvpGetUnlock(i);
        EXPECT_TRUE(unlock.codeCount == 3 || unlock.codeCount == 5);
        EXPECT_TRUE(unlock.value3 == 0 || unlock.value3 == 2 || unlock.value3 == 3);
        EXPECT_LE(unlock.value5, 2u);
        EXPECT_GE(unlock.value6, 1u);
        EXPECT_LE(unlock.value6, 11u);
        // The insertion reports false for an id seen before, so each unlock id may occur once.
        EXPECT_TRUE(ids.insert(unlock.unlockId).second) << "unlock id " << unlock.unlockId << " twice";
    }
}

TEST(ConstItemTest, BooksReadPagesOfThePageTable) {
    uint32_t pages = 0;
    for (uint32_t b = 0; b < ITEM_BOOKS; ++b) {
        const ItemBook& book = *ConstItemGetBook(b);
        // A reversed range would make the loop below run zero times and hide the mistake, so the
        // order is checked first. Equal ends are allowed and mean a book without pages.
        ASSERT_LE(book.pageBegin, book.pageEnd) << b;
        // pageEnd is not part of the book: a range of 3 to 5 reads pages 3 and 4.
        for (uint32_t page = book.pageBegin; page < book.pageEnd; ++page) {
            EXPECT_NE(ConstItemGetBookPage(page)->fileId, 0u) << "book " << b << " page " << page;
            ++pages;
        }
    }
    EXPECT_GT(pages, 0u);
}

TEST(ConstItemTest, ElementsAndFormulasKeepTheirRanges) {
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        EXPECT_LE(ConstItemGetElement(e)->value1, 3u) << e;
        EXPECT_LE(ConstItemGetElement(e)->value2, 37u) << e;
    }
    uint32_t made = 0;
    for (uint32_t f = 0; f < ITEM_FORMULAS; ++f) {
        SCOPED_TRACE(f);
        const ItemFormula& formula = *ConstItemGetFormula(f);
        EXPECT_TRUE(formula.value2 == 0 || formula.value2 == 1 || formula.value2 == 15);
        // A cost of 0 marks a formula that makes nothing. It must not list ingredients either, and
        // the checks further down do not apply to it.
        if (!formula.cost) {
            EXPECT_EQ(formula.ingredientCount, 0u);
            continue;
        }
        ++made;
        EXPECT_GE(formula.ingredientCount, 1u);
        EXPECT_LE(formula.ingredientCount, 4u);
        for (uint32_t i = 0; i < formula.ingredientCount; ++i)
            EXPECT_NE(formula.ingredients[i].quantity, 0u);
    }
    EXPECT_GT(made, 0u);
}

// Chapters count from 1 while types and professions count from 0, so the walk covers every
// combination the accessor accepts.
TEST(ConstItemTest, StarterEntriesAreAddressedByChapterTypeAndProfession) {
    // Every entry is reached by exactly one (chapter, type, profession), so
    // the first values filled show up once each over the whole walk.
    std::multiset<uint32_t> seen;
    uint32_t filled = 0;
    for (uint32_t chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter) {
        for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type) {
            for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
                // A marker that shows whether the accessor wrote the second value, even when the
                // entry is empty.
                uint32_t second = 0xDEADBEEF;
                const uint32_t first = ConstItemGetStarter(chapter, profession, type, &second);
                EXPECT_NE(second, 0xDEADBEEFu);
                // The second output is optional, and leaving it out must not change the first
                // value.
                EXPECT_EQ(ConstItemGetStarter(chapter, profession, type, nullptr), first);
                if (first) {
                    seen.insert(first);
                    ++filled;
                }
            }
        }
    }
    EXPECT_GT(filled, 1u);
    // If two combinations led to the same entry, its value would be in the multiset twice and its
    // count would be 2. Empty entries were left out above because 0 may repeat.
    for (uint32_t value : seen)
        EXPECT_EQ(seen.count(value), 1u) << value;
}

TEST(ConstItemTest, AttributeAndDescriptionTextsAreStringIds) {
    uint32_t named = 0;
    // Adds one for each attribute that has a text. Attributes and descriptions share the counter,
    // so one text in either table is enough.
    for (uint32_t a = 0; a < ITEM_ATTRIBUTES; ++a)
        named += ConstItemGetAttribute(a) != TEXT_NONE;
    for (uint32_t d = 0; d < ITEM_DESCRIPTIONS; ++d)
        named += ConstItemGetDescription(d) != TEXT_NONE;
    EXPECT_GT(named, 0u);
}

} // namespace
