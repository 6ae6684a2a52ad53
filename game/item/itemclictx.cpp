// The item client's record: made with each property context, cleared at
// each map change, freed with the context.
#include "game/item/itemcliint.h"
#include "game/item/itemcliseam.h"
#include "game/item/itemtimer.h"

#include "game/mission/missioncli.h"
#include "game/mission/missionclimsg.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <cstddef>

namespace {

void* ISlotCreate() {
    return ItemCliContextCreate();
}

void ISlotDestroy(void* value) {
    ItemCliContextDestroy(static_cast<ItemCliContext*>(value));
}

[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_ITEM, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_ITEM, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_ITEM, ItemCliContextReset);
    MissionCliRegisterTrackItemFiles(ItemCliTrackItemFiles);
    return true;
}();

// FNV-1a, 64 bits: a digest for tests, not a checksum anything relies on.
void IDigest(uint64_t* digest, const void* data, size_t bytes) {
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        *digest = (*digest ^ first[i]) * 0x100000001B3ull;
}

void IDigestWord(uint64_t* digest, uint32_t value) {
    IDigest(digest, &value, sizeof(value));
}

void IDigestText(uint64_t* digest, const char16_t* text) {
    IDigestWord(digest, text ? StrLen(text) : 0xFFFFFFFF);
    if (text)
        IDigest(digest, text, StrLen(text) * sizeof(char16_t));
}

// Pointers enter the digest as the ids they stand for.
uint32_t IItemWord(const ItemClient::CItem* item) {
    return item ? item->itemId : 0xFFFFFFFF;
}

uint32_t IBagWord(const ItemClient::CBag* bag) {
    return bag ? bag->bagId : 0xFFFFFFFF;
}

void IDigestItem(uint64_t* digest, const ItemClient::CItem& item) {
    IDigestWord(digest, item.itemId);
    IDigestWord(digest, item.agentId);
    IDigestWord(digest, IBagWord(item.ownBag));
    IDigestWord(digest, IBagWord(item.container));
    IDigestWord(digest, item.codeCount);
    IDigest(digest, item.code, item.codeCount * sizeof(uint32_t));
    IDigestText(digest, item.inscription);
    IDigest(digest, &item.data, sizeof(item.data));
    IDigestWord(digest, item.definitionId);
    IDigestText(digest, item.baseName);
    const uint32_t words[] = {item.detailFlags, item.offeredPrice, item.formula,    item.formulaValue,
                              item.quantity,    item.equipSetMask, item.profession, item.slot};
    IDigest(digest, words, sizeof(words));
}

void IDigestBag(uint64_t* digest, const ItemClient::CBag& bag) {
    const uint32_t words[] = {bag.type,      bag.bagSlot,
                              bag.bagId,     IItemWord(bag.bagItem),
                              bag.itemCount, bag.inventory ? bag.inventory->inventoryId : 0xFFFFFFFF};
    IDigest(digest, words, sizeof(words));
    for (const ItemClient::CItem* const item : bag.slots)
        IDigestWord(digest, IItemWord(item));
}

void IDigestInventory(uint64_t* digest, const ItemCliInventory& inventory) {
    IDigestWord(digest, inventory.inventoryId);
    for (const ItemClient::CBag* const bag : inventory.bag)
        IDigestWord(digest, IBagWord(bag));
    IDigestWord(digest, IBagWord(inventory.bagEquip));
    IDigestWord(digest, IItemWord(inventory.heldItem));
    IDigestWord(digest, inventory.storageBagCount);
    for (const ItemCliEquipSet& set : inventory.equipSet) {
        IDigestWord(digest, IItemWord(set.main));
        IDigestWord(digest, IItemWord(set.off));
    }
    const uint32_t words[] = {inventory.activeSet, inventory.flags, inventory.gold, inventory.storageGold};
    IDigest(digest, words, sizeof(words));
    IDigestWord(digest, inventory.equipSpec != nullptr);
    if (inventory.equipSpec)
        IDigest(digest, inventory.equipSpec, sizeof(*inventory.equipSpec));
}

} // namespace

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
    IItemCliBookTableClear(context);
    IItemCliAssignTableClear(context);
    PropSet(PROP_SLOT_ITEM, current);
    delete context;
}

void ItemCliContextReset() {
    ItemCliContext* const context = IItemCliGetContext();
    IItemCliInventoriesClear();
    for (ItemClient::CItem* const item : context->itemArray) {
        if (item)
            ItemCliItemFree(item);
    }
    context->itemArray.Clear();
    IItemCliFileTableReset(&context->fileTable);
    ItemCliOffersClear();
}

ItemCliContext* IItemCliGetContext() {
    ItemCliContext* const context = static_cast<ItemCliContext*>(PropGet(PROP_SLOT_ITEM));
    ASSERT(context);
    return context;
}

uint64_t IItemCliGetStateDigest() {
    const ItemCliContext* const context = IItemCliGetContext();
    uint64_t digest = 0xCBF29CE484222325ull;
    IDigestWord(&digest, context->itemArray.Count());
    for (const ItemClient::CItem* const item : context->itemArray) {
        IDigestWord(&digest, item != nullptr);
        if (item)
            IDigestItem(&digest, *item);
    }
    IDigestWord(&digest, context->bagArray.Count());
    for (const ItemClient::CBag* const bag : context->bagArray) {
        IDigestWord(&digest, bag != nullptr);
        if (bag)
            IDigestBag(&digest, *bag);
    }
    IDigest(&digest, context->bagFreeList.Data(), context->bagFreeList.Bytes());
    for (const ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
         inventory = context->inventoryTable.Next(inventory))
        IDigestInventory(&digest, *inventory);
    IDigestWord(&digest, context->playerInventory ? context->playerInventory->inventoryId : 0xFFFFFFFF);
    for (const ItemCliAssignNode* node = context->assignTable.Head(); node;
         node = context->assignTable.Next(node))
        IDigestWord(&digest, node->itemId);
    for (const ItemCliOfferList* const list : context->offerList) {
        IDigestWord(&digest, list != nullptr);
        if (list) {
            IDigestWord(&digest, list->value);
            IDigest(&digest, list->offers.Data(), list->offers.Bytes());
        }
    }
    IDigest(&digest, context->pendingOffers.Data(), context->pendingOffers.Bytes());
    IDigestWord(&digest, context->bookTable.Count());
    for (const ItemCliBookRow& row : context->bookTable) {
        IDigestWord(&digest, row.Count());
        for (const ItemCliBookColumn& column : row) {
            for (const char16_t* const text : column.text)
                IDigestText(&digest, text);
        }
    }
    IDigestWord(&digest, context->fileTable.tracking);
    IDigest(&digest, context->fileTable.pending.Data(), context->fileTable.pending.Bytes());
    return digest;
}
