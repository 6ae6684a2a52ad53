// The rules that hold between the item client's records after every
// operation, checked by the tests and the fuzz target after each step.
#include "game/item/itemcliint.h"
#include "game/item/itemcliseam.h"

using ItemClient::CBag;
using ItemClient::CItem;

namespace {

// Reads the whole record and checks that the links between items, bags, inventories and
// assignments agree from both ends. IItemCliCheckInvariants walks the tables in turn and passes
// the entries to the check for their kind. The first broken rule comes back as a text stating what
// should hold, and null means that every rule held. A pointer counts as live when the record's own
// tables contain it, and liveness is tested before a linked bag is read. Nothing is changed, so
// the check can run between any two operations.
bool IIsLiveItem(const ItemCliContext* context, const CItem* item) {
    return item && item->itemId < context->itemArray.Count() && context->itemArray[item->itemId] == item;
}

// Compares addresses without reading the bag, so a stale pointer can be passed. Null can match an
// empty table entry, hence the test on the way out.
bool IIsLiveBag(const ItemCliContext* context, const CBag* bag) {
    for (const CBag* const candidate : context->bagArray) {
        if (candidate == bag)
            return bag != nullptr;
    }
    return false;
}

// Also compares addresses alone. The walk ends at a null candidate, so null is never live.
bool IIsLiveInventory(const ItemCliContext* context, const ItemCliInventory* inventory) {
    for (const ItemCliInventory* candidate = context->inventoryTable.Head(); candidate;
         candidate = context->inventoryTable.Next(candidate)) {
        if (candidate == inventory)
            return true;
    }
    return false;
}

const char* ICheckItem(const ItemCliContext* context, const CItem* item) {
    if (item->container) {
        if (!IIsLiveBag(context, item->container))
            return "an item's container is a live bag";
        // The slot is checked against the bag's size first, because GetItem is then called with
        // it.
        if (item->slot >= item->container->Size() || item->container->GetItem(item->slot) != item)
            return "an item's container lists it in its slot";
    } else if (item->IsInInventory() && !item->ownBag) {
        // Without a container, an item in an inventory has to be a bag item, known by its own bag.
        return "an item in an inventory is in a bag or is one";
    }
    if (item->ownBag && (!IIsLiveBag(context, item->ownBag) || item->ownBag->bagItem != item))
        return "an item's own bag is live and names it";
    if (item->equipSetMask & ~ITEM_EQUIP_SET_MASK)
        return "an equip-set mask names only the four sets";
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        // Searches every inventory, since the mask does not say which one holds the item. Main and
        // off hand count alike.
        bool inSet = false;
        for (const ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
             inventory = context->inventoryTable.Next(inventory))
            inSet |= inventory->equipSet[set].main == item || inventory->equipSet[set].off == item;
        // Tested in both directions: with mask 5 the item must be a hand of sets 0 and 2 and of no
        // other set.
        if (inSet != (((item->equipSetMask >> set) & 1) != 0))
            return "an item's equip-set bit is set exactly when it is a hand of the set";
    }
    return nullptr;
}

// Covers the bag's side of the links that ICheckItem follows from the item. Together they catch a
// slot naming an item that has moved on, and an item naming a slot it has lost.
const char* ICheckBag(const ItemCliContext* context, const CBag* bag) {
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < bag->Size(); ++slot) {
        const CItem* const item = bag->GetItem(slot);
        if (!item)
            continue;
        ++count;
        if (!IIsLiveItem(context, item))
            return "a bag's items are live";
        if (item->container != bag || item->slot != slot)
            return "a bag's item names the bag and the slot";
    }
    // itemCount is kept apart from the slots, so it is compared with a fresh count.
    if (count != bag->itemCount)
        return "a bag's item count is its occupied slots";
    if (bag->bagItem && (!IIsLiveItem(context, bag->bagItem) || bag->bagItem->ownBag != bag))
        return "a bag's bag item is live and names it";
    if (bag->inventory && !IIsLiveInventory(context, bag->inventory))
        return "a bag's inventory is live";
    return nullptr;
}

const char* ICheckInventory(const ItemCliContext* context, const ItemCliInventory* inventory) {
    uint32_t storage = 0;
    for (const CBag* const bag : inventory->bag) {
        if (!bag)
            continue;
        if (!IIsLiveBag(context, bag))
            return "an inventory's bags are live";
        if (bag->type == ItemClient::ITEM_BAG_TYPE_STORAGE)
            ++storage;
    }
    // storageBagCount is a stored total as well. Empty bag places are skipped and other bag types
    // do not count.
    if (storage != inventory->storageBagCount)
        return "an inventory counts its storage bags";
    if (inventory->bagEquip && !IIsLiveBag(context, inventory->bagEquip))
        return "an inventory's equipment bag is live";
    if (inventory->heldItem && !IIsLiveItem(context, inventory->heldItem))
        return "an inventory's held item is live";
    for (const ItemCliEquipSet& set : inventory->equipSet) {
        if ((set.main && !IIsLiveItem(context, set.main)) || (set.off && !IIsLiveItem(context, set.off)))
            return "an inventory's equip sets hold live items";
        // An inventory with the not-player flag may have equip sets, but both hands of each must
        // be empty.
        if ((set.main || set.off) && (inventory->flags & ITEM_INVENTORY_FLAG_NOT_PLAYER))
            return "only the player's inventories keep equip sets";
    }
    return nullptr;
}

} // namespace

const char* IItemCliCheckInvariants() {
    const ItemCliContext* const context = IItemCliGetContext();
    for (uint32_t itemId = 0; itemId < context->itemArray.Count(); ++itemId) {
        const CItem* const item = context->itemArray[itemId];
        if (!item)
            continue;
        // IIsLiveItem uses the id as an index, so ids are confirmed before the item's links are
        // followed.
        if (item->itemId != itemId)
            return "an item sits at its id";
        if (const char* const broken = ICheckItem(context, item))
            return broken;
    }
    for (const CBag* const bag : context->bagArray) {
        if (!bag)
            continue;
        if (const char* const broken = ICheckBag(context, bag))
            return broken;
    }
    for (const ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
         inventory = context->inventoryTable.Next(inventory)) {
        if (const char* const broken = ICheckInventory(context, inventory))
            return broken;
    }
    // Having no player inventory is allowed.
    if (context->playerInventory && !IIsLiveInventory(context, context->playerInventory))
        return "the player's inventory is live";
    for (const ItemCliAssignNode* node = context->assignTable.Head(); node;
         node = context->assignTable.Next(node)) {
        // Nodes hold ids, not pointers, so the id is bounded before it indexes the array. An id
        // past the end counts as a missing item.
        const CItem* const item =
            node->itemId < context->itemArray.Count() ? context->itemArray[node->itemId] : nullptr;
        if (!item || !item->IsAssigned())
            return "an assignment belongs to an assigned item";
    }
    return nullptr;
}
