// The item client's record: made with each property context, cleared at
// each map change, freed with the context.
#include "game/item/itemcliint.h"
#include "game/item/itemcliseam.h"
#include "game/item/itemtimer.h"

#include "game/mission/missioncli.h"
#include "game/mission/missionclimsg.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstddef>

namespace {

// Ties the item record to its property slot and to the mission client, and holds the work that
// needs the whole record: teardown, reset and digest. Static initialization registers the slot's
// create and destroy functions and two mission hooks. From then on code reaches the record through
// the slot with IItemCliGetContext, so the slot must hold it whenever such code runs, and
// destruction puts it back there for that reason. The reset frees inventories, items, files and
// offers, while the book table is cleared here on destruction alone.
void* ISlotCreate() {
    return ItemCliContextCreate();
}

void ISlotDestroy(void* value) {
    ItemCliContextDestroy(static_cast<ItemCliContext*>(value));
}

// The lambda runs while this file's globals are initialized, and the bool exists just to trigger
// it. Initialization order between source files is unspecified, so the four register functions
// must work before other files' globals are constructed.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_ITEM, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_ITEM, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_ITEM, ItemCliContextReset);
    MissionCliRegisterTrackItemFiles(ItemCliTrackItemFiles);
    return true;
}();

// The length goes in ahead of the characters so that neighbouring texts cannot run together: "ab"
// then "c" feeds 2, ab, 1, c, while "a" then "bc" feeds 1, a, 2, bc. Null feeds 0xFFFFFFFF and an
// empty text feeds 0, which keeps them apart.
void IDigestText(uint64_t* digest, const char16_t* text) {
    HashDigestWord(digest, text ? StrLen(text) : 0xFFFFFFFF);
    if (text)
        HashDigest(digest, text, StrLen(text) * sizeof(char16_t));
}

// Pointers enter the digest as the ids they stand for.
uint32_t IItemWord(const ItemClient::CItem* item) {
    // Addresses differ from run to run and would make equal states digest differently. Ids stay
    // below ITEM_ID_LIMIT, so 0xFFFFFFFF cannot be mistaken for an item.
    return item ? item->itemId : 0xFFFFFFFF;
}

uint32_t IBagWord(const ItemClient::CBag* bag) {
    return bag ? bag->bagId : 0xFFFFFFFF;
}

// The composed name, singular name and description stay out: IItemCliComposeNames makes them from
// the item.
void IDigestItem(uint64_t* digest, const ItemClient::CItem& item) {
    HashDigestWord(digest, item.itemId);
    HashDigestWord(digest, item.agentId);
    HashDigestWord(digest, IBagWord(item.ownBag));
    HashDigestWord(digest, IBagWord(item.container));
    HashDigestWord(digest, item.codeCount);
    // codeCount includes the terminator. An item without details has a null code and a count of 0,
    // so no bytes are read.
    HashDigest(digest, item.code, item.codeCount * sizeof(uint32_t));
    IDigestText(digest, item.inscription);
    // Hashes raw bytes, padding included if the struct has it. This relies on ItemCliItemCreate
    // zeroing the whole item first.
    HashDigest(digest, &item.data, sizeof(item.data));
    HashDigestWord(digest, item.definitionId);
    IDigestText(digest, item.baseName);
    const uint32_t words[] = {item.detailFlags, item.offeredPrice, item.formula,    item.formulaValue,
                              item.quantity,    item.equipSetMask, item.profession, item.slot};
    HashDigest(digest, words, sizeof(words));
}

void IDigestBag(uint64_t* digest, const ItemClient::CBag& bag) {
    const uint32_t words[] = {bag.type,      bag.bagSlot,
                              bag.bagId,     IItemWord(bag.bagItem),
                              bag.itemCount, bag.inventory ? bag.inventory->inventoryId : 0xFFFFFFFF};
    HashDigest(digest, words, sizeof(words));
    // Empty slots feed a word too, so moving an item from slot 2 to slot 3 changes the digest.
    for (const ItemClient::CItem* const item : bag.slots)
        HashDigestWord(digest, IItemWord(item));
}

void IDigestInventory(uint64_t* digest, const ItemCliInventory& inventory) {
    HashDigestWord(digest, inventory.inventoryId);
    for (const ItemClient::CBag* const bag : inventory.bag)
        HashDigestWord(digest, IBagWord(bag));
    HashDigestWord(digest, IBagWord(inventory.bagEquip));
    HashDigestWord(digest, IItemWord(inventory.heldItem));
    HashDigestWord(digest, inventory.storageBagCount);
    for (const ItemCliEquipSet& set : inventory.equipSet) {
        HashDigestWord(digest, IItemWord(set.main));
        HashDigestWord(digest, IItemWord(set.off));
    }
    const uint32_t words[] = {inventory.activeSet, inventory.flags, inventory.gold, inventory.storageGold};
    HashDigest(digest, words, sizeof(words));
    // The presence word separates a missing spec from one whose bytes happen to be zero.
    HashDigestWord(digest, inventory.equipSpec != nullptr);
    if (inventory.equipSpec)
        HashDigest(digest, inventory.equipSpec, sizeof(*inventory.equipSpec));
}

} // namespace

// The caller owns the record and hands it back through ItemCliContextDestroy.
ItemCliContext* ItemCliContextCreate() {
    ItemCliContext* const context = new ItemCliContext();
    // The agent context (slot 2) is made before this one.
    AgentRegisterDef(ITEM_AGENT_DEF, ItemCliAgentCreate);
    return context;
}

void ItemCliContextDestroy(ItemCliContext* context) {
    if (!context)
        return;
    // The property context takes the record out of its slot before this
    // runs; the reset and the records' own destructors find it there.
    void* const current = PropGet(PROP_SLOT_ITEM);
    PropSet(PROP_SLOT_ITEM, context);
    // Nothing is announced on the way out: the lists go before the reset.
    IItemCliOffersFree(context);
    ItemCliContextReset();
    // The reset does not call these two clears, and both tables must be emptied while the record
    // still exists.
    IItemCliBookTableClear(context);
    IItemCliAssignTableClear(context);
    // Restores what the slot held on entry, which may be null, so that it does not keep pointing
    // at the deleted record.
    PropSet(PROP_SLOT_ITEM, current);
    delete context;
}

// Works on the record in the slot and takes no argument, so the slot must be filled first.
void ItemCliContextReset() {
    ItemCliContext* const context = IItemCliGetContext();
    IItemCliInventoriesClear();
    // ItemCliItemFree nulls the item's entry but does not resize the array, so the loop stays
    // valid. The array itself is cleared afterwards.
    for (ItemClient::CItem* const item : context->itemArray) {
        if (item)
            ItemCliItemFree(item);
    }
    context->itemArray.Clear();
    // Also removes the download callback and turns tracking off, so a late download cannot
    // announce ids of freed items. Tracking has to be asked for again.
    IItemCliFileTableReset(&context->fileTable);
    ItemCliOffersClear();
}

ItemCliContext* IItemCliGetContext() {
    ItemCliContext* const context = static_cast<ItemCliContext*>(PropGet(PROP_SLOT_ITEM));
    ASSERT(context);
    return context;
}

// Walks the record in a fixed order. Tables are fed in the order they link their nodes, so the
// same entries linked differently can give another digest.
uint64_t IItemCliGetStateDigest() {
    const ItemCliContext* const context = IItemCliGetContext();
    uint64_t digest = HASH_DIGEST_START;
    HashDigestWord(&digest, context->itemArray.Count());
    for (const ItemClient::CItem* const item : context->itemArray) {
        // The presence word keeps gaps visible: a lone item at id 2 feeds the count 3, then 0, 0,
        // 1 and the item.
        HashDigestWord(&digest, item != nullptr);
        if (item)
            IDigestItem(&digest, *item);
    }
    HashDigestWord(&digest, context->bagArray.Count());
    for (const ItemClient::CBag* const bag : context->bagArray) {
        HashDigestWord(&digest, bag != nullptr);
        if (bag)
            IDigestBag(&digest, *bag);
    }
    HashDigest(&digest, context->bagFreeList.Data(), context->bagFreeList.Bytes());
    for (const ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
         inventory = context->inventoryTable.Next(inventory))
        IDigestInventory(&digest, *inventory);
    HashDigestWord(&digest, context->playerInventory ? context->playerInventory->inventoryId : 0xFFFFFFFF);
    for (const ItemCliAssignNode* node = context->assignTable.Head(); node;
         node = context->assignTable.Next(node))
        HashDigestWord(&digest, node->itemId);
    for (const ItemCliOfferList* const list : context->offerList) {
        HashDigestWord(&digest, list != nullptr);
        if (list) {
            HashDigestWord(&digest, list->value);
            HashDigest(&digest, list->offers.Data(), list->offers.Bytes());
        }
    }
    HashDigest(&digest, context->pendingOffers.Data(), context->pendingOffers.Bytes());
    HashDigestWord(&digest, context->bookTable.Count());
    for (const ItemCliBookRow& row : context->bookTable) {
        HashDigestWord(&digest, row.Count());
        for (const ItemCliBookColumn& column : row) {
            for (const char16_t* const text : column.text)
                IDigestText(&digest, text);
        }
    }
    // Known files, their ready marks and the callback flag are not digested, just the tracking
    // switch and the waiting item ids.
    HashDigestWord(&digest, context->fileTable.tracking);
    HashDigest(&digest, context->fileTable.pending.Data(), context->fileTable.pending.Bytes());
    return digest;
}
