// The item tables the item client and the item screens read: PvP items and
// unlocks with their modifier words, item attributes, books and their pages,
// elements, crafting formulas, descriptions and the starter items. Texts
// are string ids; every accessor asserts its index.
#pragma once

#include <cstdint>

constexpr uint32_t ITEM_PVP_ITEM_COUNT = 340;
constexpr uint32_t ITEM_PVP_UNLOCK_COUNT = 390;
constexpr uint32_t ITEM_ATTRIBUTES = 549;
constexpr uint32_t ITEM_BOOKS = 33;
constexpr uint32_t ITEM_ELEMENTS = 41;
constexpr uint32_t ITEM_FORMULAS = 1498;
constexpr uint32_t ITEM_FORMULA_NONE = ITEM_FORMULAS;
constexpr uint32_t ITEM_DESCRIPTIONS = 355;
constexpr uint32_t ITEM_STARTER_TYPES = 6;
constexpr uint32_t MISSION_CHAPTER_COUNT = 5;

// fileId 0 is no item.
struct ItemPvpItem {
    uint32_t fileId;
    uint32_t nameText;
    uint32_t itemType;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    uint32_t itemFlags;
    uint32_t codeCount;
    const uint32_t* code; // the item's modifier words
};

// The account's own unlocks carry their own words; code holds the defaults.
struct ItemPvpUnlock {
    uint32_t fileId;
    uint32_t nameText;
    uint32_t value2;
    uint32_t value3;
    uint32_t itemFlags;
    uint32_t value5;
    uint32_t value6;
    uint32_t unlockId;
    uint32_t codeCount;
    const uint32_t* code;
};

struct ItemBookPage {
    uint32_t value0;
    uint32_t pageNumber;
    uint32_t value2;
    uint32_t fileId;
};

// Pages [pageBegin, pageEnd) of the page table.
struct ItemBook {
    uint32_t bookId;
    uint32_t value1;
    uint32_t value2;
    uint32_t nameText;
    uint32_t value4;
    uint32_t pageBegin;
    uint32_t pageEnd;
};

struct ItemElement {
    uint32_t nameText;
    uint32_t value1;
    uint32_t value2;
};

struct ItemFormulaIngredient {
    uint32_t material;
    uint32_t quantity;
    float value2;
    float value3;
};

struct ItemFormula {
    float value0;
    uint32_t cost; // gold per item made
    uint32_t value2;
    uint32_t ingredientCount;
    const ItemFormulaIngredient* ingredients;
};

const ItemPvpItem* ConstItemPvpGet(uint32_t index);
const ItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t unlockIndex);
uint32_t ConstItemGetAttribute(uint32_t attribute);
const ItemBook* ConstItemGetBook(uint32_t book);
// A page of the books' page table, as a book's range names it.
const ItemBookPage* ConstItemGetBookPage(uint32_t page);
const ItemElement* ConstItemGetElement(uint32_t element);
const ItemFormula* ConstItemGetFormula(uint32_t formula);
uint32_t ConstItemGetDescription(uint32_t description);
// Chapters 1-5; second, when given, receives the entry's second value.
uint32_t ConstItemGetStarter(uint32_t chapter, uint32_t profession, uint32_t type, uint32_t* second);
