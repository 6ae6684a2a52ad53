// The item tables. The lists the records point at (modifier words,
// ingredients) sit in one array per table, and records with equal lists
// share them.

#include "game/const/constitem.h"
#include "game/const/constint.h"
#include "game/const/constseam.h"
#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

#include "game/const/constdata_item.inc"

// The accessors test an index against these header constants and then read the array, so each pair
// has to agree; a row added without raising its constant fails to compile.
static_assert(arrsize(s_itemPvp) == ITEM_PVP_ITEM_COUNT);
static_assert(arrsize(s_itemPvpUnlock) == ITEM_PVP_UNLOCK_COUNT);
static_assert(arrsize(s_itemBook) == ITEM_BOOKS);
static_assert(arrsize(s_itemElement) == ITEM_ELEMENTS);
static_assert(arrsize(s_itemFormula) == ITEM_FORMULAS);
static_assert(arrsize(s_itemStarter) == MISSION_CHAPTER_COUNT * ITEM_STARTER_TYPES * CHAR_PROFESSIONS);
static_assert(arrsize(s_itemStarterSecond) == arrsize(s_itemStarter));

// A row a test planted in place of the table's own.
uint32_t s_plantedPvpIndex;
// Null while no row is planted. The pointer decides this and not the index, because 0 is a valid
// index.
const ItemPvpItem* s_plantedPvpItem;

} // namespace

const ItemPvpItem* ConstItemPvpGet(uint32_t index) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    if (s_plantedPvpItem && index == s_plantedPvpIndex)
        return s_plantedPvpItem;
    return &s_itemPvp[index];
}

// Holds one planted row at a time: a second call replaces the first, and a null record brings the
// table's own row back. The record is not copied, so it has to stay alive while planted.
void IConstItemSetPvpItem(uint32_t index, const ItemPvpItem* record) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    s_plantedPvpIndex = index;
    s_plantedPvpItem = record;
}

const ItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t unlockIndex) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    return &s_itemPvpUnlock[unlockIndex];
}

const ItemBook* ConstItemGetBook(uint32_t book) {
    ASSERT(book < ITEM_BOOKS);
    return &s_itemBook[book];
}

const ItemBookPage* ConstItemGetBookPage(uint32_t page) {
    ASSERT(page < arrsize(s_itemBookPage));
    return &s_itemBookPage[page];
}

const ItemElement* ConstItemGetElement(uint32_t element) {
    ASSERT(element < ITEM_ELEMENTS);
    return &s_itemElement[element];
}

// ITEM_FORMULA_NONE equals ITEM_FORMULAS and fails this assert, so it has to be tested for before
// the call.
const ItemFormula* ConstItemGetFormula(uint32_t formula) {
    ASSERT(formula < ITEM_FORMULAS);
    return &s_itemFormula[formula];
}

uint32_t ConstItemGetStarter(uint32_t chapter, uint32_t profession, uint32_t type, uint32_t* second) {
    ASSERT(chapter);
    ASSERT(chapter <= MISSION_CHAPTER_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(type < ITEM_STARTER_TYPES);
    // Professions run fastest, then types, then chapters, which count from 1. Chapter 2, type 1,
    // profession 3 gives (1 * 6 + 1) * CHAR_PROFESSIONS + 3.
    const uint32_t index = ((chapter - 1) * ITEM_STARTER_TYPES + type) * CHAR_PROFESSIONS + profession;
    if (second)
        *second = s_itemStarterSecond[index];
    return s_itemStarter[index];
}

void IConstItemListBytes(ConstTableByteList* list) {
    // A record's sizeof covers only its pointer to a list, so the shared word and ingredient
    // arrays are added by name.
    const size_t bytes = sizeof(s_itemPvp) + sizeof(s_itemPvpCode) + sizeof(s_itemPvpUnlock) +
                         sizeof(s_itemPvpUnlockCode) + sizeof(s_itemBook) + sizeof(s_itemBookPage) +
                         sizeof(s_itemElement) + sizeof(s_itemFormula) + sizeof(s_itemFormulaIngredient) +
                         sizeof(s_itemStarter) + sizeof(s_itemStarterSecond);
    IConstTableBytesAdd(list, "item tables", bytes, bytes);
}
