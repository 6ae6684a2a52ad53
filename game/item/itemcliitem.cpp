// The item table: items created, described, detailed and freed by id, and
// the queries of their data and code.
#include "game/item/itemcliint.h"
#include "game/item/itemtype.h"

#include "game/agentview/agentview.h"
#include "game/composite/composite.h"
#include "game/const/constcolor.h"
#include "game/const/constitem.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

using ItemClient::CBag;
using ItemClient::CItem;

namespace {

// Modifiers the queries read.
enum : uint32_t {
    // Keeps items in a table indexed by id and applies the server's messages to them. The
    // ItemCliApply functions test a message's values before changing an item and return the text
    // of the failed condition, or null on success, while the setters beneath them rely on asserts.
    // An item is first described by ItemCliItemSetData and then detailed by ItemCliItemSetDetails.
    // Queries that need the second stage go through IDetailed, which asserts it. Modifier lookups
    // scan the item's code, a word list that must end in a terminator.
    ITEM_MOD_DAMAGE_TYPE = 587,
    ITEM_MOD_COLOR = 590,
    ITEM_MOD_ELEMENT = 592,
    ITEM_MOD_598 = 598,
    ITEM_MOD_UPGRADE_KIND = 603,
    ITEM_MOD_606 = 606,
    ITEM_MOD_614 = 614,
    ITEM_MOD_PVP_ITEM = 630,
    ITEM_MOD_BOOK = 647,
    ITEM_MOD_BOOK_PAGE = 648,
};

// A code word holds its modifier in bits 20 to 29 and an 18-bit value in bits 0 to 17. The
// argument is the upper ten bits of that value, bits 8 to 17. Modifier 603 with argument 5 and
// nothing below it is 0x25B00500.
constexpr uint32_t ITEM_CODE_SIGN_BIT = 0x20000;
constexpr uint32_t ITEM_CODE_VALUE_MASK = 0x3FFFF;
constexpr uint32_t ITEM_MOD_SHIFT = 20;
constexpr uint32_t ITEM_MOD_MASK = 0x3FF;
constexpr uint32_t ITEM_CODE_ARG_SHIFT = 8;
constexpr uint32_t ITEM_CODE_ARG_MASK = 0x3FF;

// Nulling the pointer lets the same field be freed or refilled again later.
void IFreeText(char16_t** text) {
    MemFree(*text);
    *text = nullptr;
}

// Code and count are cleared together because the digest reads codeCount words from code. Dropping
// the detail flag makes IDetailed assert until new details arrive. The inscription goes too, which
// does not happen when details are merely set again.
void IFreeDetails(CItem* item) {
    MemFree(item->code);
    item->code = nullptr;
    item->codeCount = 0;
    IFreeText(&item->inscription);
    IFreeText(&item->description);
    IFreeText(&item->baseName);
    IFreeText(&item->name);
    IFreeText(&item->singularName);
    item->detailFlags &= ~ItemClient::ITEM_DETAIL_HIGH;
}

// The flag is set after the code has been allocated with at least its terminator, so callers can
// scan the code without a null test.
CItem* IDetailed(ItemId itemId) {
    CItem* const item = IItemCliGet(itemId);
    ASSERT(item->IsDetailHigh());
    return item;
}

// The 18-bit value of the code's first word with the modifier, sign
// extended from bit 17; false when no word has it.
bool IFindSigned(const uint32_t code[], uint32_t modifier, int32_t* value) {
    // Nothing but the terminator stops this loop, so a raw word list from a message must not be
    // passed in.
    for (const uint32_t* word = code; *word != ITEM_CODE_TERMINATOR; ++word) {
        if (*word > ITEM_CODE_TERMINATOR || ((*word >> ITEM_MOD_SHIFT) & ITEM_MOD_MASK) != modifier)
            continue;
        // The value 0x3FFFF has bit 17 set and becomes -1, while 0x1FFFF stays 131071.
        const uint32_t raw = *word & ITEM_CODE_VALUE_MASK;
        *value = (raw & ITEM_CODE_SIGN_BIT) ? (int32_t)(raw | ~ITEM_CODE_VALUE_MASK) : (int32_t)raw;
        // The first matching word wins. When none matches, the caller's value is left unwritten.
        return true;
    }
    return false;
}

// The book a book item's code names, or ITEM_BOOKS for none. A value the
// book table does not have names none: it comes from the server.
uint32_t IBookOfCode(const uint32_t code[]) {
    // There are three outcomes: a valid index, ITEM_BOOKS for no book, and ITEM_BOOKS + 1 for a
    // value outside the table. The last one lets IFetchBookFiles log bad data without logging a
    // plain absence.
    int32_t value;
    if (!IFindSigned(code, ITEM_MOD_BOOK, &value) || value == (int32_t)ITEM_BOOKS)
        return ITEM_BOOKS;
    // The sign is tested before the cast, so -1 gives ITEM_BOOKS + 1 and not a huge index.
    return value >= 0 && value < (int32_t)ITEM_BOOKS ? (uint32_t)value : ITEM_BOOKS + 1;
}

// Fetches the files of a book's pages, in page order.
void IFetchBookFiles(ItemId itemId, const uint32_t code[]) {
    const uint32_t bookIndex = IBookOfCode(code);
    if (bookIndex == ITEM_BOOKS)
        return;
    if (bookIndex > ITEM_BOOKS) {
        LogPrintA(2, "Item %u: book modifier names no book", itemId);
        return;
    }
    const ItemBook* const book = ConstItemGetBook(bookIndex);
    TArray<uint32_t> ids(16);
    // pageEnd is one past the last page. Pages without a file are skipped, so the list can end up
    // empty and then nothing is queued.
    for (uint32_t page = book->pageBegin; page < book->pageEnd; ++page) {
        const uint32_t fileId = ConstItemGetBookPage(page)->fileId;
        if (fileId)
            ids.Add(fileId);
    }
    if (ids.Count())
        ItemCliFileTableAdd(itemId, ids.Count(), ids.Data());
}

} // namespace

// The container is asked first. An item lying in no bag can still belong to an inventory as the
// bag item of its own bag. Null means neither applies, or that the bag has no inventory.
ItemCliInventory* CItem::GetInventory() const {
    if (container)
        return container->inventory;
    return ownBag ? ownBag->inventory : nullptr;
}

// An id past the array's end and a gap inside it both give null, so ids straight from a message
// can be tried here.
CItem* IItemCliFind(ItemId itemId) {
    const ItemCliContext* const context = IItemCliGetContext();
    return itemId < context->itemArray.Count() ? context->itemArray[itemId] : nullptr;
}

CItem* IItemCliGet(ItemId itemId) {
    CItem* const item = IItemCliFind(itemId);
    ASSERT(item);
    return item;
}

// The payload lives on the stack, so its address must not be kept beyond the broadcast.
void IItemCliBroadcastItem(uint32_t msgId, ItemId itemId) {
    const ItemCliItemMsg payload = {itemId};
    FrameBroadcast(msgId, &payload, nullptr);
}

CItem* ItemCliItemCreate(ItemId itemId) {
    ItemCliContext* const context = IItemCliGetContext();
    // The id is also the array index, so this limit bounds how far the array can grow.
    ASSERT(itemId < ITEM_ID_LIMIT);
    const uint32_t count = context->itemArray.Count();
    if (itemId >= count) {
        context->itemArray.SetCount(itemId + 1);
        // Clears just the entries that were added. With 3 entries and id 5 the count becomes 6 and
        // entries 3, 4 and 5 are zeroed, the gaps reading as no item.
        context->itemArray.Zero(count, itemId + 1 - count);
    }
    ASSERT(!context->itemArray[itemId]);
    CItem* const item = static_cast<CItem*>(POOL_ALLOC(context->itemPool, sizeof(CItem)));
    // No constructor runs on pool memory. Zeroing gives the null pointers that the later frees and
    // lookups depend on.
    MemZero(item, sizeof(*item));
    item->itemId = itemId;
    // Zero is a real formula index, so "none" needs the value one past the last. The profession
    // gets its own none value for the same reason.
    item->formula = (uint16_t)ITEM_FORMULAS;
    item->profession = (uint8_t)ITEM_PROFESSION_NONE;
    context->itemArray[itemId] = item;
    return item;
}

void ItemCliItemFree(CItem* item) {
    ItemCliContext* const context = IItemCliGetContext();
    // Unassigning goes by id, so it has to happen while the table still finds the item.
    if (item->IsAssigned())
        ItemCliUnassign(item->itemId);
    // Bags, sets and the hand let go before the memory is returned, and the departures are
    // announced while the item can still be looked up.
    IItemCliInventoryForgetItem(item);
    IFreeDetails(item);
    const ItemId itemId = item->itemId;
    ASSERT(context->itemArray[itemId] == item);
    // The entry becomes a gap and the array keeps its length, which lets the reset free items
    // while walking it.
    context->itemArray[itemId] = nullptr;
    context->itemPool.Free(item);
}

void ItemCliItemFreeId(ItemId itemId) {
    ItemCliItemFree(IItemCliGet(itemId));
}

// Creates the item, or describes an existing one anew in place, so pointers to it held by bags
// stay valid. Either way the item has no details afterwards.
void ItemCliItemSetData(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material, uint32_t dye,
                        uint32_t formulaPlusOne, uint32_t formulaValue, uint32_t flags, uint32_t value,
                        uint32_t* outExisted) {
    ASSERT(outExisted);
    CItem* item = IItemCliFind(itemId);
    if (item) {
        if (item->IsAssigned())
            ItemCliUnassign(itemId);
        *outExisted = 1;
        // Being in an inventory survives a new description. The other detail flags start over.
        item->detailFlags &= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        IFreeDetails(item);
    } else {
        *outExisted = 0;
        item = ItemCliItemCreate(itemId);
    }
    item->data.type = (uint8_t)type;
    item->data.material = (uint8_t)material;
    item->data.dye = (uint16_t)dye;
    item->data.value = value;
    item->data.flags = flags;
    // The fetch bit is a request, not part of the id, and is stripped before storing.
    item->data.fileId = fileId & ~ITEM_FILE_FETCH;
    // Stands until ItemCliItemSetDetails brings the real quantity.
    item->quantity = 1;
    // The message shifts formulas up by one so that 0 can mean none: 1 stores formula 0, 5 stores
    // formula 4, and 0 stores ITEM_FORMULAS with a value of 0.
    item->formula = (uint16_t)(formulaPlusOne ? formulaPlusOne - 1 : ITEM_FORMULAS);
    item->formulaValue = (uint8_t)(formulaPlusOne ? formulaValue : 0);
    item->profession = (uint8_t)ITEM_PROFESSION_NONE;
    if (!item->IsInInventory()) {
        // An item out of every inventory keeps no place and no weapon set;
        // a removed bag that still lists it lets go of it first.
        IItemCliItemDetach(item);
    }
    // A composite item's file is not requested here even when the fetch bit is set.
    if ((fileId & ITEM_FILE_FETCH) && !(flags & ITEM_FLAG_COMPOSITE)) {
        const uint32_t id = fileId & ~ITEM_FILE_FETCH;
        ItemCliFileTableAdd(itemId, 1, &id);
    }
}

// Neither baseName nor code may point into this item, because its own copies are freed before the
// new ones are made.
void ItemCliItemSetDetails(ItemId itemId, uint32_t definitionId, uint32_t quantity, const char16_t baseName[],
                           uint32_t codeCount, const uint32_t code[]) {
    CItem* const item = IItemCliGet(itemId);
    ASSERT(!codeCount || code[codeCount - 1] != ITEM_CODE_TERMINATOR);
    ASSERT(baseName);
    item->definitionId = definitionId;
    item->quantity = (uint16_t)quantity;
    // Details may come twice without a new description between them.
    MemFree(item->code);
    IFreeText(&item->baseName);
    // One extra word leaves room for the terminator. Three words from the caller are stored as
    // four, and codeCount becomes 4.
    item->code = static_cast<uint32_t*>(MEM_ALLOC((codeCount + 1) * sizeof(uint32_t)));
    // With a count of 0 the caller's code may be null, so the copy is skipped.
    if (codeCount)
        MemCopy(item->code, code, codeCount * sizeof(uint32_t));
    item->code[codeCount] = ITEM_CODE_TERMINATOR;
    item->codeCount = codeCount + 1;
    item->baseName = StrDup(baseName);
    // The composed name, singular name and description are the name
    // builder's; until it runs they stay empty.
    item->detailFlags |= ItemClient::ITEM_DETAIL_HIGH;
    // Runs after the detail flag, code and base name are in place, because an item without details
    // keeps no composed names.
    IItemCliComposeNames(item, true);
    // Passes the stored code and not the parameter, since the search needs the terminator that was
    // just appended.
    if (item->data.type == ITEM_TYPE_BOOK)
        IFetchBookFiles(itemId, item->code);
}

// Call this once the item is in its final state: the agent view, the interface listeners and the
// composite cache are told in turn. An agentId of 0 means there is no agent to refresh.
void ItemCliItemNotifyChanged(ItemId itemId) {
    const CItem* const item = IItemCliGet(itemId);
    if (item->agentId)
        AvItemSetBagState(item->agentId);
    IItemCliBroadcastItem(UI_MSG_ITEM_CHANGED, itemId);
    CompositeInvalidateFile(itemId);
}

// Stores the price and nothing more. ItemCliApplyOfferedPrice does the recomposing and announcing.
void ItemCliItemSetOfferedPrice(ItemId itemId, uint32_t price) {
    CItem* const item = IItemCliGet(itemId);
    item->offeredPrice = price;
}

// Books -------------------------------------------------------------------------------------

void ItemCliBookSetColumn(uint32_t bookId, uint32_t column, const char16_t* const texts[ITEM_BOOK_TEXTS]) {
    ASSERT(bookId < ITEM_BOOK_ROW_LIMIT);
    ASSERT(column < ITEM_BOOK_COLUMN_LIMIT);
    ItemCliContext* const context = IItemCliGetContext();
    // Fills the rows up to the wanted one: book 2 on an empty table adds three rows.
    while (context->bookTable.Count() <= bookId)
        context->bookTable.Add(ItemCliBookRow(16));
    // Taken after the loop, because adding rows may move the existing ones.
    ItemCliBookRow& row = context->bookTable[bookId];
    const uint32_t count = row.Count();
    if (column >= count) {
        row.SetCount(column + 1);
        // New columns must hold null texts, since the loop below frees whatever it finds there.
        row.Zero(count, column + 1 - count);
    }
    for (uint32_t i = 0; i < ITEM_BOOK_TEXTS; ++i) {
        // The old text is freed before the new one is copied, so a caller must not pass back a
        // text of this same column. A null text clears its place.
        IFreeText(&row[column].text[i]);
        row[column].text[i] = texts[i] ? StrDup(texts[i]) : nullptr;
    }
}

// The columns hold bare pointers, so the texts are freed before the rows that lead to them are
// dropped.
void IItemCliBookTableClear(ItemCliContext* context) {
    for (ItemCliBookRow& row : context->bookTable) {
        for (ItemCliBookColumn& column : row) {
            for (char16_t*& text : column.text)
                IFreeText(&text);
        }
    }
    context->bookTable.Clear();
}

// Queries -----------------------------------------------------------------------------------

bool ItemCliValidate(ItemId itemId) {
    return IItemCliFind(itemId) != nullptr;
}

// The pointer leads into the item itself and is valid until the item is freed. A new description
// changes the data behind it.
const ItemData* ItemCliGetData(ItemId itemId) {
    const CItem* const ptr = IItemCliFind(itemId);
    ASSERT(ptr);
    return &ptr->data;
}

uint32_t ItemCliGetQuantity(ItemId itemId) {
    return IItemCliGet(itemId)->quantity;
}

uint32_t ItemCliGetFormulaId(ItemId itemId) {
    return IItemCliGet(itemId)->formula;
}

uint32_t ItemCliGetFormulaValue(ItemId itemId) {
    const CItem* const item = IItemCliGet(itemId);
    return item->formula == ITEM_FORMULAS ? 0 : item->formulaValue;
}

// Returns the equip-set mask with one bit for each set, so 5 means sets 0 and 2.
uint32_t ItemCliGetValue78(ItemId itemId) {
    return IItemCliGet(itemId)->equipSetMask;
}

uint32_t ItemCliGetBagSlotIndex(ItemId itemId) {
    return IItemCliGet(itemId)->slot;
}

bool ItemCliIsFlag2(ItemId itemId) {
    return IItemCliGet(itemId)->data.flags & ITEM_FLAG_COMPOSITE;
}

// A quantity of 2 or more gives false, and so does an inscription of any length. Null alone means
// no inscription.
bool ItemCliIsStackable(ItemId itemId) {
    const CItem* const item = IItemCliGet(itemId);
    return item->quantity <= 1 && !item->inscription && !(item->data.flags & ITEM_FLAG_UNSTACKABLE);
}

const char16_t* ItemCliGetBaseName(ItemId itemId) {
    return IDetailed(itemId)->baseName;
}

const char16_t* ItemCliGetInscription(ItemId itemId) {
    return IItemCliGet(itemId)->inscription;
}

uint32_t ItemCliGetDefinitionId(ItemId itemId) {
    return IDetailed(itemId)->definitionId;
}

uint32_t ItemCliGetOfferedPrice(ItemId itemId) {
    return IItemCliGet(itemId)->offeredPrice;
}

bool ItemCliIsEquippable(ItemId itemId) {
    const CItem* const item = IDetailed(itemId);
    // Items in the auxiliary bag are ruled out before their type is considered. Type 0 is never
    // equippable.
    if (item->container && item->container->bagSlot == ITEM_BAG_SLOT_AUX)
        return false;
    return item->data.type && ItemTypeGetEquipSlotMask(item->data.type);
}

uint32_t ItemCliGetEquipSlotMask(ItemId itemId) {
    return ItemTypeGetEquipSlotMask(IDetailed(itemId)->data.type);
}

uint32_t ItemCliTypeGetEquipSlot(uint32_t type) {
    return ItemTypeGetEquipSlot(type);
}

uint32_t ItemCliGetProfession(ItemId itemId) {
    return IDetailed(itemId)->profession;
}

// An empty text counts as an inscription, and ItemCliApplyInscription stores one when it is given
// null.
bool ItemCliHasInscription(ItemId itemId) {
    return IDetailed(itemId)->inscription != nullptr;
}

namespace {

// Works for unknown or undetailed ids without asserting, leaving 0 in out. The loot flag decides
// which of the two public queries answers, so for a given item at most one of them succeeds.
uint32_t IGetDef(ItemId itemId, uint32_t* out, bool loot) {
    ASSERT(out);
    *out = 0;
    const CItem* const item = IItemCliFind(itemId);
    if (!item || !item->IsDetailHigh() || ((item->data.flags & ITEM_FLAG_LOOT_DEF) != 0) != loot)
        return 0;
    *out = item->definitionId;
    return 1;
}

} // namespace

uint32_t ItemCliGetItemDef(ItemId itemId, uint32_t* out) {
    return IGetDef(itemId, out, false);
}

uint32_t ItemCliGetLootDef(ItemId itemId, uint32_t* out) {
    return IGetDef(itemId, out, true);
}

uint32_t ItemCliGetModifier587(ItemId itemId) {
    return ItemCodeFindArg(IDetailed(itemId)->code, ITEM_MOD_DAMAGE_TYPE, ITEM_DAMAGE_TYPE_NONE);
}

uint32_t ItemCliGetColorComponents(ItemId itemId, uint32_t* components) {
    const CItem* const item = IDetailed(itemId);
    ASSERT(components);
    *components = ItemCodeFindValue(item->code, ITEM_MOD_COLOR, 0);
    return ItemCodeFindValue(item->code, ITEM_MOD_COLOR, 14);
}

uint32_t ItemCliGetElement(ItemId itemId) {
    return ItemCodeFindArg(IDetailed(itemId)->code, ITEM_MOD_ELEMENT, ITEM_ELEMENTS);
}

uint32_t ItemCliGetModifier598(ItemId itemId) {
    return ItemCodeFindValue(IDetailed(itemId)->code, ITEM_MOD_598, 0);
}

uint32_t ItemCliGetUpgradeKind(ItemId itemId) {
    const CItem* const item = IDetailed(itemId);
    // ITEM_TYPES lies one past the valid types and so can tell the caller that there is no kind.
    if (item->data.type != ITEM_TYPE_COMPONENT)
        return ITEM_TYPES;
    return ItemCodeFindArg(item->code, ITEM_MOD_UPGRADE_KIND, ITEM_TYPES);
}

uint32_t ItemCliGetModifier606(ItemId itemId) {
    return ItemCodeFindArg(IDetailed(itemId)->code, ITEM_MOD_606, 10);
}

uint32_t ItemCliGetModifier614(ItemId itemId) {
    return ItemCodeFindValue(IDetailed(itemId)->code, ITEM_MOD_614, 0);
}

// Index 0 doubles as "none": it is returned for an item without the flag, for an index beyond the
// table and for an entry without a file.
uint32_t ItemCliGetPvpItemIndex(ItemId itemId) {
    const CItem* const item = IDetailed(itemId);
    if (!(item->data.flags & ITEM_FLAG_PVP_ITEM))
        return 0;
    // The value comes from the item's code, so it is bounded before it is used to read the table.
    uint32_t index = ItemCodeFindValue(item->code, ITEM_MOD_PVP_ITEM, 0);
    if (index >= ITEM_PVP_ITEM_COUNT)
        index = 0;
    return ConstItemPvpGet(index)->fileId ? index : 0;
}

uint32_t ItemCliGetBookId(ItemId itemId) {
    return ItemCodeFindValue(IDetailed(itemId)->code, ITEM_MOD_BOOK, ITEM_BOOKS);
}

uint32_t ItemCliGetBookPage(ItemId itemId) {
    return ItemCodeFindValue(IDetailed(itemId)->code, ITEM_MOD_BOOK_PAGE, 0);
}

uint32_t ItemCliGetBookEntry(ItemId itemId, uint32_t column, const char16_t* out[ITEM_BOOK_TEXTS]) {
    const uint32_t bookId = ItemCliGetBookId(itemId);
    // Cleared first, so the caller gets nulls and no leftover pointers when the entry is missing.
    for (uint32_t i = 0; i < ITEM_BOOK_TEXTS; ++i)
        out[i] = nullptr;
    const ItemCliContext* const context = IItemCliGetContext();
    // The book id is taken from the code unchecked, and ITEM_BOOKS can come back for no book, so
    // both indexes are bounded here.
    if (bookId >= context->bookTable.Count() || column >= context->bookTable[bookId].Count())
        return 0;
    // The texts stay owned by the book table and last until the column is set again or the table
    // is cleared. A result of 1 can still come with null texts, because columns skipped while
    // growing hold none.
    for (uint32_t i = 0; i < ITEM_BOOK_TEXTS; ++i)
        out[i] = context->bookTable[bookId][column].text[i];
    return 1;
}

uint32_t ItemCliGetElementNameText(uint32_t element) {
    return ConstItemGetElement(element)->nameText;
}

// Returns 0 for an unknown item as well as for one outside every inventory.
uint32_t ItemCliGetItemInventory(ItemId itemId) {
    const CItem* const item = IItemCliFind(itemId);
    if (!item || !item->IsInInventory())
        return 0;
    const ItemCliInventory* const inventory = item->GetInventory();
    return inventory ? inventory->inventoryId : 0;
}

// Both items must exist and be detailed, since the test reads the component's code. Type,
// profession and flags are compared first, and then the component's upgrade kinds are tried on the
// base item.
bool ItemCliCanCombine(ItemId baseItemId, ItemId componentItemId) {
    const CItem* const baseItem = IItemCliFind(baseItemId);
    const CItem* const componentItem = IItemCliFind(componentItemId);
    ASSERT(baseItem);
    ASSERT(componentItem);
    ASSERT(baseItem->IsDetailHigh());
    ASSERT(componentItem->IsDetailHigh());
    if (componentItem->data.type != ITEM_TYPE_COMPONENT)
        return false;
    // A component without a profession fits any base item. One with a profession needs exactly the
    // same on the base.
    if (componentItem->profession != ITEM_PROFESSION_NONE &&
        componentItem->profession != baseItem->profession)
        return false;
    if (!ItemCombineFlagsAllow(componentItem->data.flags, baseItem->data.type, baseItem->data.flags, true))
        return false;
    // A component may carry several upgrade-kind words, and one accepted kind is enough. Without
    // such a word the answer is false.
    for (const uint32_t* word = componentItem->code; *word != ITEM_CODE_TERMINATOR; ++word) {
        if (*word > ITEM_CODE_TERMINATOR ||
            ((*word >> ITEM_MOD_SHIFT) & ITEM_MOD_MASK) != ITEM_MOD_UPGRADE_KIND)
            continue;
        // Takes the argument out of the word: 0x25B00500 shifted right by 8 is 0x25B005, and its
        // low ten bits are 5.
        if (ItemTypeAcceptsUpgrade((*word >> ITEM_CODE_ARG_SHIFT) & ITEM_CODE_ARG_MASK, baseItem->data.type))
            return true;
    }
    return false;
}

// What the server asks ----------------------------------------------------------------------

namespace {

// Returns the first failed condition as text, written as it should hold. It is asked before
// anything is changed, so a refused message leaves the record as it was.
const char* IDescribeRefusal(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material,
                             uint32_t formulaPlusOne) {
    // The fetch bit alone does not make a file, so it is masked out before the test.
    if (!(fileId & ~ITEM_FILE_FETCH)) {
        LogPrintA(2, "FileId=0, type=%d", (int)type);
        return "msg.fileId";
    }
    // Id 0 stands for no item, as in ItemCliApplyCreationItem.
    if (!itemId)
        return "itemId";
    if (itemId >= ITEM_ID_LIMIT)
        return "itemId < ITEM_ID_LIMIT";
    // The bound is inclusive because the number is shifted by one: 0 is none and ITEM_FORMULAS
    // names the last formula.
    if (formulaPlusOne > ITEM_FORMULAS)
        return "formula < ITEM_FORMULAS";
    if (type >= ITEM_TYPES)
        return "type < ITEM_TYPES";
    if (material >= ITEM_MATERIALS)
        return "material < ITEM_MATERIALS";
    return nullptr;
}

const char* IDetailsRefusal(uint32_t quantity, uint32_t codeCount, const uint32_t code[]) {
    // Must come before the next test, which uses the count as an index.
    if (codeCount > ITEM_CODE_WORDS_MAX)
        return "count <= ITEM_CODE_WORDS_MAX";
    // ItemCliItemSetDetails appends the terminator itself and asserts that the caller has not.
    if (codeCount && code[codeCount - 1] == ITEM_CODE_TERMINATOR)
        return "!count || code[count - 1] != ITEM_CODE_TERMINATOR";
    // The item stores its quantity in 16 bits, so a larger number would be cut.
    if (quantity > 0xFFFF)
        return "quantity <= 0xFFFF";
    return nullptr;
}

// The data step of a description; whether the item existed (and so is
// announced as changed once the message is done with it).
uint32_t IDescribe(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material, uint32_t dye,
                   uint32_t formulaPlusOne, uint32_t formulaValue, uint32_t flags, uint32_t value,
                   bool replace) {
    // Replacing frees the old item with its place and its offers, and the new one then counts as
    // not having existed. Without replace the item is rewritten where it lies.
    if (replace && IItemCliFind(itemId)) {
        ItemCliItemFreeId(itemId);
        ItemCliOfferRemoveItem(itemId);
    }
    uint32_t existed = 0;
    ItemCliItemSetData(itemId, fileId, type, material, dye, formulaPlusOne, formulaValue, flags, value,
                       &existed);
    return existed;
}

} // namespace

const char* ItemCliApplyDescribe(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material,
                                 uint32_t dye, uint32_t formulaPlusOne, uint32_t formulaValue, uint32_t flags,
                                 uint32_t value, bool replace) {
    if (const char* const refusal = IDescribeRefusal(itemId, fileId, type, material, formulaPlusOne))
        return refusal;
    // A newly created item is not announced as changed.
    if (IDescribe(itemId, fileId, type, material, dye, formulaPlusOne, formulaValue, flags, value, replace))
        ItemCliItemNotifyChanged(itemId);
    return nullptr;
}

const char* ItemCliApplyDescribeFull(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material,
                                     uint32_t dye, uint32_t formulaPlusOne, uint32_t formulaValue,
                                     uint32_t flags, uint32_t value, bool replace, uint32_t definitionId,
                                     uint32_t quantity, const char16_t baseName[], uint32_t codeCount,
                                     const uint32_t code[]) {
    // Both refusals come before the first change, so bad details cannot leave an item described
    // but not detailed.
    if (const char* const refusal = IDescribeRefusal(itemId, fileId, type, material, formulaPlusOne))
        return refusal;
    if (const char* const refusal = IDetailsRefusal(quantity, codeCount, code))
        return refusal;
    const uint32_t existed =
        IDescribe(itemId, fileId, type, material, dye, formulaPlusOne, formulaValue, flags, value, replace);
    ItemCliItemSetDetails(itemId, definitionId, quantity, baseName ? baseName : u"", codeCount, code);
    // Announced after the details are stored, so that listeners reading the item find the new name
    // and code.
    if (existed)
        ItemCliItemNotifyChanged(itemId);
    return nullptr;
}

const char* ItemCliApplyDetails(ItemId itemId, uint32_t definitionId, uint32_t quantity,
                                const char16_t baseName[], uint32_t codeCount, const uint32_t code[]) {
    // Details never create an item, so a description must have come first.
    if (!IItemCliFind(itemId))
        return "item";
    if (const char* const refusal = IDetailsRefusal(quantity, codeCount, code))
        return refusal;
    ItemCliItemSetDetails(itemId, definitionId, quantity, baseName ? baseName : u"", codeCount, code);
    return nullptr;
}

const char* ItemCliApplyQuantity(ItemId itemId, uint32_t quantity) {
    CItem* const item = IItemCliFind(itemId);
    if (!item)
        return "item";
    // The name can be recomposed just for a detailed item, so a quantity ahead of the details is
    // refused.
    if (!item->IsDetailHigh())
        return "item->IsDetailHigh()";
    if (quantity > 0xFFFF)
        return "quantity <= 0xFFFF";
    item->quantity = (uint16_t)quantity;
    // The singular name is not asked for and stays as composed before.
    IItemCliComposeNames(item, false);
    ItemCliItemNotifyChanged(itemId);
    return nullptr;
}

const char* ItemCliApplyInscription(ItemId itemId, const char16_t inscription[]) {
    CItem* const item = IItemCliFind(itemId);
    if (!item)
        return "item";
    // The old text is freed before the new one is copied, so the argument must not be the item's
    // own inscription. Details are not required.
    IFreeText(&item->inscription);
    item->inscription = StrDup(inscription ? inscription : u"");
    ItemCliItemNotifyChanged(itemId);
    return nullptr;
}

const char* ItemCliApplyProfession(ItemId itemId, uint32_t profession) {
    CItem* const item = IItemCliFind(itemId);
    if (!item)
        return "item";
    // The none value itself is accepted, which lets a message take a profession away.
    if (profession > ITEM_PROFESSION_NONE)
        return "profession <= ITEM_PROFESSION_NONE";
    item->profession = (uint8_t)profession;
    return nullptr;
}

const char* ItemCliApplyFile(ItemId itemId, uint32_t fileId) {
    // The item need not exist. Its id is merely kept to announce when the downloads finish.
    if (itemId >= ITEM_ID_LIMIT)
        return "itemId < ITEM_ID_LIMIT";
    ItemCliFileTableAdd(itemId, 1, &fileId);
    return nullptr;
}

// Replaces one creation item by another, with 0 meaning none on either side. New 7 and old 5 frees
// 5, then announces 5 as gone and 7 as new. New 0 and old 5 ends after the gone message, and two
// zeros do nothing.
const char* ItemCliApplyCreationItem(ItemId newItemId, ItemId oldItemId) {
    if (newItemId && newItemId == oldItemId) {
        IItemCliBroadcastItem(UI_MSG_CREATION_ITEM_KEPT, newItemId);
        return nullptr;
    }
    if (oldItemId) {
        CItem* const item = IItemCliFind(oldItemId);
        if (!item)
            return "item";
        // Taken out of its inventory while the item and its bag link are still intact, before it
        // is freed.
        if (item->IsInInventory() && item->container && item->container->inventory)
            ItemCliInventoryRemoveItem(item->container->inventory, item);
        ItemCliItemFree(item);
        // Sent after the free, so listeners receive an id that no longer finds an item.
        IItemCliBroadcastItem(UI_MSG_CREATION_ITEM_GONE, oldItemId);
    }
    if (newItemId)
        IItemCliBroadcastItem(UI_MSG_CREATION_ITEM_NEW, newItemId);
    return nullptr;
}

const char* ItemCliApplyItemFree(ItemId itemId) {
    if (!IItemCliFind(itemId))
        return "item";
    ItemCliItemFreeId(itemId);
    // Works by id, which is why it can follow the free.
    ItemCliOfferRemoveItem(itemId);
    return nullptr;
}

const char* ItemCliApplyOfferedPrice(ItemId itemId, uint32_t price) {
    if (!IItemCliFind(itemId))
        return "item";
    ItemCliItemSetOfferedPrice(itemId, price);
    // The price is stored first so that the composed texts are made with the new one in place, and
    // the announcement comes last.
    IItemCliComposeNames(IItemCliGet(itemId), true);
    ItemCliItemNotifyChanged(itemId);
    return nullptr;
}

const char* ItemCliApplyBookColumn(uint32_t bookId, uint32_t column,
                                   const char16_t* const texts[ITEM_BOOK_TEXTS]) {
    // The same limits that ItemCliBookSetColumn asserts. They also bound how far one message can
    // make the book table and its rows grow.
    if (bookId >= ITEM_BOOK_ROW_LIMIT)
        return "bookId < ITEM_BOOK_ROW_LIMIT";
    if (column >= ITEM_BOOK_COLUMN_LIMIT)
        return "column < ITEM_BOOK_COLUMN_LIMIT";
    ItemCliBookSetColumn(bookId, column, texts);
    return nullptr;
}
