// Bags and inventories: the records, the operations the item messages
// perform, the broadcasts that announce each change and the queries of the
// inventory, equipment, storage and vendor windows.
//
// Freeing a record takes every pointer at it away first: a bag freed in
// place lets go of its items and leaves its inventory's slot; an item freed
// in a bag leaves it; a bag cut smaller lets go of the items of its dropped
// slots; a destroyed inventory frees its equipment bag with its other bags.
#include "game/item/itemcliint.h"
#include "game/item/itemtype.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <initializer_list>

using ItemClient::CBag;
using ItemClient::CItem;

namespace {

// The payload is the temporary array behind the braces, which lives only until the calling
// statement ends. No word count goes along, so the number and order of words must match what the
// message id promises.
void IBroadcast(uint32_t msgId, std::initializer_list<uint32_t> words) {
    FrameBroadcast(msgId, words.begin(), nullptr);
}

// A missing item becomes 0, the id that stands for none in payloads and query results.
uint32_t IItemIdOf(const CItem* item) {
    return item ? item->itemId : 0;
}

bool IIsBasicSlot(uint32_t bagSlot) {
    return bagSlot >= ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
}

// Types whose items are announced in bags.
bool IAnnouncesItems(uint32_t type) {
    // The equipment bag is left out because putting and taking handle it in a branch of their own,
    // with the equip messages.
    return type == ItemClient::ITEM_BAG_TYPE_BASIC || type == ItemClient::ITEM_BAG_TYPE_AUX ||
           type == ItemClient::ITEM_BAG_TYPE_STORAGE || type == ItemClient::ITEM_BAG_TYPE_EXTRA;
}

bool IIsPlayerSets(const ItemCliInventory* inventory) {
    return !(inventory->flags & ITEM_INVENTORY_FLAG_NOT_PLAYER);
}

// Writes both sides of the link, the bag's slot and the item's container and slot, which IUnplace
// later relies on to agree. It checks nothing itself: the caller must have made sure that the slot
// exists and is empty and that the item is in no other bag. The cast to one byte holds because bag
// sizes stay below 256.
void IPlace(CItem* item, CBag* bag, uint32_t slot) {
    bag->slots[slot] = item;
    ++bag->itemCount;
    item->detailFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    item->container = bag;
    item->slot = (uint8_t)slot;
}

// Out of the bag's slot without a word to anyone.
void IUnplace(CItem* item) {
    // The item must be in a bag, since its container is read without a test.
    CBag* const bag = item->container;
    ASSERT(bag->slots[item->slot] == item);
    // The bag's slot has to be emptied while the item still knows its slot number; the item's own
    // fields are reset last.
    bag->slots[item->slot] = nullptr;
    --bag->itemCount;
    item->detailFlags &= ~ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    item->container = nullptr;
    item->slot = 0;
}

// Every item of the bag lets go of it, silently.
void ILetGoOfItems(CBag* bag) {
    // Only the items' side is undone in this loop; the slots are wiped in one go afterwards.
    // Weapon sets are not touched, so an item may stay in a set after its bag is gone.
    for (CItem* const item : bag->slots) {
        if (!item)
            continue;
        item->detailFlags &= ~ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        item->container = nullptr;
        item->slot = 0;
    }
    bag->slots.Zero(0, bag->slots.Count());
    bag->itemCount = 0;
}

// The bag slot word each type takes.
uint32_t IBagSlotOfType(uint32_t type, uint32_t namedSlot) {
    // The named slot counts only for basic and storage bags. An auxiliary bag named for slot 3
    // still gets 6, for instance, while the equipment and any unknown type get 21, which is no
    // index into the inventory's bag array.
    switch (type) {
    case ItemClient::ITEM_BAG_TYPE_BASIC:
    case ItemClient::ITEM_BAG_TYPE_STORAGE:
        return namedSlot;
    case ItemClient::ITEM_BAG_TYPE_AUX:
        return ITEM_BAG_SLOT_AUX;
    case ItemClient::ITEM_BAG_TYPE_EXTRA:
        return ITEM_BAG_SLOT_EXTRA;
    default:
        return ITEM_BAG_SLOTS;
    }
}

// The bag item becomes the bag's own, leaving any bag it was before.
void ILinkBagItem(CBag* bag, CItem* bagItem) {
    // Keeps the pair of pointers one to one: the bag the item stood for before must stop naming
    // it, or freeing that bag later would look at an item that belongs elsewhere. The bag passed
    // in is expected to have no bag item yet, as those fresh from INewBag do.
    if (bagItem->ownBag && bagItem->ownBag->bagItem == bagItem)
        bagItem->ownBag->bagItem = nullptr;
    bag->bagItem = bagItem;
    bagItem->ownBag = bag;
}

// The bag item is no longer a bag: one in no bag is in no inventory either.
void IUnlinkBagItem(CBag* bag) {
    CItem* const bagItem = bag->bagItem;
    bag->bagItem = nullptr;
    // The item is changed only if it still points back at this bag; one linked to another bag
    // since then keeps that link.
    if (!bagItem || bagItem->ownBag != bag)
        return;
    bagItem->ownBag = nullptr;
    // A bag item lying in some bag keeps its inventory mark, because that bag is what puts it in
    // the inventory.
    if (!bagItem->container)
        bagItem->detailFlags &= ~ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
}

ItemCliInventory* IPlayerInventory() {
    ItemCliInventory* const inventory = IItemCliGetContext()->playerInventory;
    ASSERT(inventory);
    return inventory;
}

// Callers get null for an empty slot and must test for it. A slot of -1 stops at the first
// assertion, 21 and above at the second.
CBag* IPlayerBag(int32_t bagSlot) {
    ASSERT(bagSlot >= 0);
    ASSERTMSG((uint32_t)bagSlot < ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
    return IPlayerInventory()->bag[bagSlot];
}

} // namespace

// Records ------------------------------------------------------------------------------------

void IItemCliRecomputeSetMask(CItem* item) {
    // The mask is rebuilt from the sets themselves rather than patched, so the sets must already
    // hold their new content when this runs. An item in sets 0 and 2 gets 1 | 4 = 5. Bits of all
    // inventories are merged, so the mask alone does not tell whose set it is.
    uint32_t mask = 0;
    ItemCliContext* const context = IItemCliGetContext();
    for (const ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
         inventory = context->inventoryTable.Next(inventory)) {
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            if (inventory->equipSet[set].main == item || inventory->equipSet[set].off == item)
                mask |= 1u << set;
        }
    }
    item->equipSetMask = (uint8_t)mask;
}

ItemCliInventory* ItemCliInventoryFind(uint32_t inventoryId) {
    // The hash must be made the same way as at insertion in ItemCliInventoryCreate; the comparison
    // then settles ids that share a hash. An unknown id gives null.
    return IItemCliGetContext()->inventoryTable.Find(
        HashDword(inventoryId),
        [&](const ItemCliInventory& inventory) { return inventory.inventoryId == inventoryId; });
}

CBag* ItemCliBagCreate() {
    ItemCliContext* const context = IItemCliGetContext();
    // The bag is built in pool memory, so it must be given back through ItemCliBagFree and not
    // with delete.
    CBag* const bag = new (POOL_ALLOC(context->bagPool, sizeof(CBag))) CBag();
    // Indices left by freed bags are used again before the array grows. An index has nothing to do
    // with the bag id, which INewBag fills in afterwards.
    if (context->bagFreeList.Count())
        context->bagArray[context->bagFreeList.Pop()] = bag;
    else
        context->bagArray.Add(bag);
    return bag;
}

void ItemCliBagFree(CBag* bag) {
    ItemCliContext* const context = IItemCliGetContext();
    // The bag does not know its index in the table, so it is searched for; a bag that is not in
    // the table is a fatal error.
    uint32_t slot = 0;
    while (slot != context->bagArray.Count() && context->bagArray[slot] != bag)
        ++slot;
    ASSERT(slot != context->bagArray.Count());
    // No inventory keeps a slot pointing at it, and nothing it held or was
    // keeps pointing back.
    for (ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
         inventory = context->inventoryTable.Next(inventory)) {
        // The loop variable is a reference to the pointer so that the inventory's own entry can be
        // cleared. The storage count drops only where the bag really stood in a slot, so a bag
        // removed earlier is not counted down twice.
        for (CBag*& entry : inventory->bag) {
            if (entry != bag)
                continue;
            entry = nullptr;
            if (bag->type == ItemClient::ITEM_BAG_TYPE_STORAGE)
                --inventory->storageBagCount;
        }
        if (inventory->bagEquip == bag)
            inventory->bagEquip = nullptr;
    }
    // Items and bag item must let go before the destructor runs, because both reach the bag
    // through plain pointers.
    ILetGoOfItems(bag);
    IUnlinkBagItem(bag);
    // The entry becomes a hole instead of being taken out, so other bags keep their indices and
    // loops over the table may free bags as they go. Each such loop has to skip null entries.
    context->bagArray[slot] = nullptr;
    context->bagFreeList.Add(slot);
    // Placement new calls for the destructor to be run by hand before the pool takes the memory
    // back.
    bag->~CBag();
    context->bagPool.Free(bag);
}

CBag* ItemCliBagFind(uint32_t bagId) {
    // A plain search through the table, holes skipped. It also finds bags that were removed from
    // their inventory but not freed. INewBag frees the holder of an id before using it again, so
    // at most one bag answers.
    for (CBag* const bag : IItemCliGetContext()->bagArray) {
        if (bag && bag->bagId == bagId)
            return bag;
    }
    return nullptr;
}

void ItemCliInventoryCreate(uint32_t inventoryId, uint32_t notPlayer) {
    ItemCliContext* const context = IItemCliGetContext();
    const ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    // A second inventory with the same id would be shadowed in the table, so callers test for it
    // first.
    ASSERT(!inventory);
    ItemCliInventory* const record = new ItemCliInventory();
    record->inventoryId = inventoryId;
    record->flags = notPlayer ? ITEM_INVENTORY_FLAG_NOT_PLAYER : 0;
    context->inventoryTable.Insert(record, HashDword(inventoryId));
    // The context remembers the player's inventory separately; the queries without an inventory id
    // go through this pointer.
    if (!notPlayer)
        context->playerInventory = record;
}

void ItemCliInventoryDestroy(uint32_t inventoryId) {
    ItemCliContext* const context = IItemCliGetContext();
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    ASSERT(inventory);
    // Dropped first, so that nothing can reach the player's inventory through the context once the
    // record is being taken apart.
    if (context->playerInventory == inventory)
        context->playerInventory = nullptr;
    // The weapon sets go with the record: their items leave them.
    for (ItemCliEquipSet& set : inventory->equipSet) {
        // The pair is copied and the set emptied before the masks are rebuilt. The inventory is
        // still in the table at this point, so a set left filled would put its bit straight back
        // into the mask.
        const ItemCliEquipSet pair = set;
        set = {};
        for (CItem* const item : {pair.main, pair.off}) {
            if (item)
                IItemCliRecomputeSetMask(item);
        }
    }
    // Freeing a bag also clears the slot it stood in, so this loop empties the array it walks;
    // each pointer is copied out before that happens.
    for (CBag* const bag : inventory->bag) {
        if (bag)
            ItemCliBagFree(bag);
    }
    if (inventory->bagEquip)
        ItemCliBagFree(inventory->bagEquip);
    // A removed bag stays in the table; it no longer names this inventory.
    for (CBag* const bag : context->bagArray) {
        if (bag && bag->inventory == inventory)
            bag->inventory = nullptr;
    }
    delete inventory->equipSpec;
    // The record leaves the table before it is deleted, since the table links to the record itself
    // and not to a copy.
    context->inventoryTable.Remove(inventory);
    delete inventory;
}

// Hands and weapon sets -------------------------------------------------------------------

uint32_t ItemCliInventoryIsEquipActive(const ItemCliInventory* inventory, const CItem* item, uint32_t slot) {
    // Answers whether an equipped item is in effect. A held item puts both hands out of action, a
    // two-handed weapon in slot 0 puts out the off hand, and slots from 2 up count whenever the
    // item is in the inventory.
    if (!item->IsInInventory())
        return 0;
    if (slot == 0)
        return inventory->heldItem ? 0 : 1;
    if (slot == 1) {
        if (inventory->heldItem)
            return 0;
        const CBag* const equip = inventory->bagEquip;
        // An equipment bag of size 0 has no slot 0 to read, so it is treated like an empty main
        // hand.
        const CItem* const main = equip && equip->Size() ? equip->GetItem(0) : nullptr;
        return !main || !(main->data.flags & ITEM_FLAG_TWO_HANDED) ? 1 : 0;
    }
    return 1;
}

namespace {

// Repeats the present state of one hand, for when something else has changed whether it is active.
// An empty hand sends nothing.
void IAnnounceHand(const ItemCliInventory* inventory, uint32_t hand) {
    const CBag* const equip = inventory->bagEquip;
    if (equip && hand < equip->Size() && equip->GetItem(hand)) {
        const CItem* const item = equip->GetItem(hand);
        IBroadcast(UI_MSG_ITEM_EQUIPPED, {inventory->inventoryId, item->itemId, hand,
                                          ItemCliInventoryIsEquipActive(inventory, item, hand)});
    }
    // An item of the held type is shown in slot 0 too. With a weapon equipped, listeners get two
    // messages for that slot, first the weapon as inactive and then the held item as active, so
    // the held item has the last word.
    if (hand == 0 && inventory->heldItem && inventory->heldItem->data.type == ITEM_TYPE_HELD)
        IBroadcast(UI_MSG_ITEM_EQUIPPED, {inventory->inventoryId, inventory->heldItem->itemId, 0, 1});
}

// The item's bit of a set follows whether it is still either hand of it;
// an item stays in one set while the other hand changes.
void IUpdateSetBit(const ItemCliInventory* inventory, CItem* item) {
    // The mask is broadcast even if it comes out unchanged.
    IItemCliRecomputeSetMask(item);
    IBroadcast(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {inventory->inventoryId, item->itemId, item->equipSetMask});
}

void ISetHand(ItemCliInventory* inventory, CItem** position, CItem* item) {
    // The old item is kept aside because the hand is overwritten before either mask is rebuilt;
    // the rebuild reads the sets and would otherwise still find the old item there.
    CItem* const stored = *position;
    if (item == stored)
        return;
    *position = item;
    if (stored)
        IUpdateSetBit(inventory, stored);
    if (item)
        IUpdateSetBit(inventory, item);
}

// Copies what is in equipment slots 0 and 1 into the active weapon set, so that the set follows
// each change of the hands. A missing equipment bag or one with fewer than two slots leaves the
// set alone.
void ISyncActiveSet(ItemCliInventory* inventory) {
    const CBag* const equip = inventory->bagEquip;
    if (!equip || equip->Size() < 2)
        return;
    ItemCliInventorySetEquipSet(inventory, inventory->activeSet, equip->GetItem(0), equip->GetItem(1));
}

} // namespace

void ItemCliInventorySetEquipSet(ItemCliInventory* inventory, uint32_t set, CItem* main, CItem* off) {
    // Inventories that are not the player's have no weapon sets to keep, so the call is ignored
    // without an error or a message.
    if (!IIsPlayerSets(inventory))
        return;
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    // The hands are set one after the other, so an item passing from main to off in the same set
    // first loses its bit and then regains it, with a mask broadcast for each step. The message
    // for the set follows once both hands are final, and is sent even if neither changed.
    ISetHand(inventory, &inventory->equipSet[set].main, main);
    ISetHand(inventory, &inventory->equipSet[set].off, off);
    IBroadcast(UI_MSG_EQUIP_SET_CHANGED, {inventory->inventoryId, set});
}

void ItemCliInventoryActivateEquipSet(ItemCliInventory* inventory, uint32_t set) {
    if (!IIsPlayerSets(inventory))
        return;
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    // Activating the set already in use sends nothing. Otherwise only the number changes here: the
    // equipment bag is left as it is, and the next change of a hand is copied into the newly
    // active set.
    if (set == inventory->activeSet)
        return;
    inventory->activeSet = set;
    IBroadcast(UI_MSG_EQUIP_SET_ACTIVATED, {inventory->inventoryId, set});
}

void ItemCliInventoryLeaveEquipSets(ItemCliInventory* inventory, CItem* item) {
    if (!IIsPlayerSets(inventory))
        return;
    // Only items whose type goes into equipment slot 0 or 1 are handled; anything else leaves at
    // once.
    const uint32_t hand = ItemTypeGetEquipSlot(item->data.type);
    if (hand > 1)
        return;
    // The mask is read once before the loop because every call below rebuilds it. A mask of 5
    // visits sets 0 and 2 and skips 1 and 3.
    const uint32_t setMask = item->equipSetMask;
    ASSERT(!(setMask & ~ITEM_EQUIP_SET_MASK));
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(setMask & (1u << set)))
            continue;
        // A copy of the pair, so that the other hand is handed back unchanged while this one is
        // emptied.
        const ItemCliEquipSet pair = inventory->equipSet[set];
        if (hand == 0)
            ItemCliInventorySetEquipSet(inventory, set, nullptr, pair.off);
        else
            ItemCliInventorySetEquipSet(inventory, set, pair.main, nullptr);
    }
}

void ItemCliInventorySetHeldItem(ItemCliInventory* inventory, CItem* item) {
    // The held item must be stored before the announcements, which work out from it whether each
    // hand is active. Passing null frees the hands, and both are then announced with their state
    // restored.
    inventory->heldItem = item;
    IAnnounceHand(inventory, 0);
    IAnnounceHand(inventory, 1);
}

// Bags in inventories ---------------------------------------------------------------------

namespace {

void IAnnounceBagAdded(const ItemCliInventory* inventory, const CBag* bag) {
    if (bag->type != ItemClient::ITEM_BAG_TYPE_BASIC)
        return;
    // The bag is announced before its items, so listeners know the slot before something is put in
    // it. A missing bag item is sent as 0.
    IBroadcast(UI_MSG_BAG_ADDED, {inventory->inventoryId, bag->bagSlot, IItemIdOf(bag->bagItem)});
    for (uint32_t slot = 0; slot < bag->Size(); ++slot) {
        if (const CItem* const item = bag->GetItem(slot))
            IBroadcast(UI_MSG_BAG_ITEM_ADDED, {inventory->inventoryId, item->itemId, bag->bagSlot, slot});
    }
}

void IAnnounceBagRemoved(const ItemCliInventory* inventory, const CBag* bag) {
    // The reverse order of adding: first the items, then the bag. There is no test of the type
    // here, so the caller decides whether the bag is one to announce.
    for (uint32_t slot = 0; slot < bag->Size(); ++slot) {
        if (const CItem* const item = bag->GetItem(slot))
            IBroadcast(UI_MSG_BAG_ITEM_REMOVED, {inventory->inventoryId, item->itemId, bag->bagSlot, slot});
    }
    IBroadcast(UI_MSG_BAG_REMOVED, {inventory->inventoryId, bag->bagSlot});
}

} // namespace

void ItemCliInventoryAddBag(ItemCliInventory* inventory, CBag* bag) {
    if (bag->type == ItemClient::ITEM_BAG_TYPE_EQUIP) {
        ASSERT(!inventory->bagEquip);
        inventory->bagEquip = bag;
    } else {
        // A bag whose type gives it no slot, such as an unknown type with slot word 21, ends here:
        // it stays in the table but belongs to no inventory and is not announced.
        if (bag->bagSlot >= ITEM_BAG_SLOTS)
            return;
        // Whoever held the slot must be gone by now. The pointer would otherwise be overwritten
        // and a replaced storage bag would still be counted.
        ASSERT(!inventory->bag[bag->bagSlot]);
        inventory->bag[bag->bagSlot] = bag;
        if (bag->type == ItemClient::ITEM_BAG_TYPE_STORAGE)
            ++inventory->storageBagCount;
    }
    for (CItem* const item : bag->slots) {
        if (item)
            item->detailFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    }
    bag->inventory = inventory;
    IAnnounceBagAdded(inventory, bag);
}

void ItemCliInventoryRemoveBag(ItemCliInventory* inventory, CBag* bag) {
    // The bag keeps its items and stays in the table; only their inventory mark goes, and they
    // leave the weapon sets. Their container still points at the bag, so such an item has a
    // container without counting as being in an inventory.
    for (CItem* const item : bag->slots) {
        if (!item)
            continue;
        item->detailFlags &= ~ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        if (item->equipSetMask)
            ItemCliInventoryLeaveEquipSets(inventory, item);
    }
    if (bag->type == ItemClient::ITEM_BAG_TYPE_EQUIP) {
        ASSERT(inventory->bagEquip);
        inventory->bagEquip = nullptr;
    } else {
        ASSERT(bag->bagSlot < ITEM_BAG_SLOTS);
        // This only makes sure that some bag is in the slot. That it is the very bag passed in is
        // checked by ItemCliApplyBagRemove.
        ASSERT(inventory->bag[bag->bagSlot]);
        inventory->bag[bag->bagSlot] = nullptr;
        if (bag->type == ItemClient::ITEM_BAG_TYPE_STORAGE)
            --inventory->storageBagCount;
    }
    if (bag->type == ItemClient::ITEM_BAG_TYPE_BASIC)
        IAnnounceBagRemoved(inventory, bag);
}

void ItemCliInventoryPutItem(ItemCliInventory* inventory, CItem* item, CBag* bag, uint32_t slot) {
    const CBag* const bagParent = bag;
    ASSERT(bagParent);
    // Range and emptiness are checked here because IPlace writes without looking; an occupied slot
    // would lose its item and spoil the count.
    ASSERT(slot < bagParent->Size());
    ASSERT(!bagParent->GetItem(slot));
    IPlace(item, bag, slot);
    if (bag->type == ItemClient::ITEM_BAG_TYPE_EQUIP) {
        // The item itself is announced first, then the other hand, whose state may have changed
        // with it. Putting a two-handed weapon into slot 0, for example, announces the item in
        // slot 1 again, now inactive.
        IBroadcast(UI_MSG_ITEM_EQUIPPED, {inventory->inventoryId, item->itemId, slot,
                                          ItemCliInventoryIsEquipActive(inventory, item, slot)});
        if (slot <= 1) {
            IAnnounceHand(inventory, 1 - slot);
            // The set is brought up to date last, once the equipment bag holds its new content.
            ISyncActiveSet(inventory);
        }
    } else if (IAnnouncesItems(bag->type)) {
        IBroadcast(UI_MSG_BAG_ITEM_ADDED, {inventory->inventoryId, item->itemId, bag->bagSlot, slot});
    }
}

void ItemCliInventoryTakeItem(ItemCliInventory* inventory, CItem* item, CBag* bag, uint32_t slot) {
    ASSERT(bag);
    ASSERT(slot < bag->Size());
    ASSERT(bag->GetItem(slot) == item);
    // The slot is emptied before anything is announced, so the state of the other hand is worked
    // out without this item: once a two-handed weapon is gone, the off hand is announced as active
    // unless an item is held.
    IUnplace(item);
    if (bag->type == ItemClient::ITEM_BAG_TYPE_EQUIP) {
        IBroadcast(UI_MSG_ITEM_UNEQUIPPED, {inventory->inventoryId, item->itemId, slot});
        if (slot <= 1)
            IAnnounceHand(inventory, 1 - slot);
        // Leaving the equipment is also announced as leaving a bag, with 21 in place of the bag
        // slot, since the equipment bag has none. The active set is matched to the hands only
        // after these messages.
        IBroadcast(UI_MSG_BAG_ITEM_REMOVED, {inventory->inventoryId, item->itemId, ITEM_BAG_SLOTS, slot});
        if (slot <= 1)
            ISyncActiveSet(inventory);
    } else if (IAnnouncesItems(bag->type)) {
        IBroadcast(UI_MSG_BAG_ITEM_REMOVED, {inventory->inventoryId, item->itemId, bag->bagSlot, slot});
    }
}

void ItemCliInventoryMoveItem(ItemCliInventory* inventory, CItem* item, CBag* bag, uint32_t slot) {
    // An item in no bag is simply put; otherwise it has to leave its old place first, as it can
    // record only one container and slot.
    if (item->container)
        ItemCliInventoryTakeItem(inventory, item, item->container, item->slot);
    ItemCliInventoryPutItem(inventory, item, bag, slot);
    // Items in account storage are not kept in weapon sets. Moves between other bags leave the
    // sets as they are, apart from the active one, which follows the equipment slots.
    if (bag->type == ItemClient::ITEM_BAG_TYPE_STORAGE && item->equipSetMask)
        ItemCliInventoryLeaveEquipSets(inventory, item);
}

void ItemCliInventoryRemoveItem(ItemCliInventory* inventory, CItem* item) {
    // The item must have a container, as it is used without a test here; ItemCliApplyItemRemove
    // checks for it.
    ItemCliInventoryTakeItem(inventory, item, item->container, item->slot);
    // The mask is read only after the item is out. Taking it from a hand may already have removed
    // it from the active set, and this clears the remaining ones.
    if (item->equipSetMask)
        ItemCliInventoryLeaveEquipSets(inventory, item);
}

void ItemCliInventorySwapItems(ItemCliInventory* inventory, CItem* item1, CItem* item2) {
    ASSERT(item1->IsInInventory());
    ASSERT(item2->IsInInventory());
    // Both places are noted down before the first item is taken, because taking one resets its
    // container and slot.
    CBag* const bag1 = item1->container;
    CBag* const bag2 = item2->container;
    const uint32_t slot1 = item1->slot;
    const uint32_t slot2 = item2->slot;
    // Each item is judged by the bag it is going to, so item2 leaves its sets if item1's bag is
    // storage, and the other way round.
    if (bag1->type == ItemClient::ITEM_BAG_TYPE_STORAGE && item2->equipSetMask)
        ItemCliInventoryLeaveEquipSets(inventory, item2);
    if (bag2->type == ItemClient::ITEM_BAG_TYPE_STORAGE && item1->equipSetMask)
        ItemCliInventoryLeaveEquipSets(inventory, item1);
    // Both items come out before either goes in, since putting asserts that the target slot is
    // empty. This also works for two items of the same bag.
    ItemCliInventoryTakeItem(inventory, item1, bag1, slot1);
    ItemCliInventoryTakeItem(inventory, item2, bag2, slot2);
    ItemCliInventoryPutItem(inventory, item1, bag2, slot2);
    ItemCliInventoryPutItem(inventory, item2, bag1, slot1);
}

void ItemCliInventoryCompactBag(ItemCliInventory* inventory, CBag* bag) {
    // The next free place is never ahead of the slot being read, so no item is overwritten before
    // it has been moved. Slots A, empty, B, empty, C become A, B, C, empty, empty, with order and
    // item count kept.
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < bag->Size(); ++slot) {
        CItem* const item = bag->GetItem(slot);
        if (!item)
            continue;
        // Cleared before the write, because for an item already in place both indices are the same
        // and clearing afterwards would lose it.
        bag->slots[slot] = nullptr;
        bag->slots[next] = item;
        item->slot = (uint8_t)next;
        ++next;
    }
    if (bag->type == ItemClient::ITEM_BAG_TYPE_BASIC)
        IBroadcast(UI_MSG_BAG_COMPACTED, {inventory->inventoryId, bag->bagSlot});
}

void ItemCliInventoryResizeBag(ItemCliInventory* inventory, CBag* bag, uint32_t size) {
    // With at most 255 slots the highest slot number is 254, which fits the one byte an item keeps
    // it in.
    ASSERT(size < ITEM_BAG_SIZE_LIMIT);
    const uint32_t oldSize = bag->Size();
    // The items of the dropped slots are in no bag any more.
    for (uint32_t slot = size; slot < oldSize; ++slot) {
        if (CItem* const item = bag->GetItem(slot))
            IUnplace(item);
    }
    bag->slots.SetCount(size);
    // New slots are cleared by hand, as null is what marks an empty one. Growing from 5 to 8
    // clears 3 slots starting at index 5.
    if (size > oldSize)
        bag->slots.Zero(oldSize, size - oldSize);
    IBroadcast(UI_MSG_BAG_RESIZED, {inventory->inventoryId, bag->bagSlot, size});
}

void ItemCliInventorySwapBagSlots(ItemCliInventory* inventory, uint32_t slot1, uint32_t slot2) {
    ASSERT(slot1 >= ITEM_BAG_SLOT_BASIC_FIRST && slot1 <= ITEM_BAG_SLOT_BASIC_LAST);
    ASSERT(slot2 >= ITEM_BAG_SLOT_BASIC_FIRST && slot2 <= ITEM_BAG_SLOT_BASIC_LAST);
    CBag* const bag1 = inventory->bag[slot1];
    ASSERT(bag1);
    // The second slot may be empty, in which case the swap is a plain move and the first slot ends
    // up null.
    CBag* const bag2 = inventory->bag[slot2];
    inventory->bag[slot1] = bag2;
    inventory->bag[slot2] = bag1;
    // The bag's own slot number has to follow its place: announcements and queries read it from
    // there. The items need no change, since they find the slot through their container.
    bag1->bagSlot = slot2;
    if (bag2)
        bag2->bagSlot = slot1;
    IBroadcast(UI_MSG_BAG_SLOTS_SWAPPED, {inventory->inventoryId, slot1, slot2});
}

void ItemCliInventoryEquipBag(ItemCliInventory* inventory, CBag* bag, uint32_t bagSlot) {
    ASSERT(bagSlot < ITEM_BAG_SLOTS);
    // An item in use as a bag counts as being in the inventory although it lies in no bag itself.
    // IUnlinkBagItem recognises this state by the null container.
    if (CItem* const bagItem = bag->bagItem) {
        bagItem->detailFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        bagItem->container = nullptr;
    }
    bag->inventory = inventory;
    // The slot is taken as it is; a storage bag pushed out of it no longer
    // counts.
    if (inventory->bag[bagSlot] && inventory->bag[bagSlot]->type == ItemClient::ITEM_BAG_TYPE_STORAGE)
        --inventory->storageBagCount;
    inventory->bag[bagSlot] = bag;
    // The announcement takes the slot from the bag and not from the parameter, so the bag must
    // already carry the same number, as ItemCliApplyBagEquip sees to.
    IAnnounceBagAdded(inventory, bag);
}

void ItemCliInventoryUnequipBag(ItemCliInventory* inventory, CBag* bag) {
    // Only the inventory's pointer goes; the bag stays in the table and still names its slot,
    // which the announcement below reads.
    const uint32_t bagSlot = bag->bagSlot;
    ASSERT(bagSlot >= ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST);
    inventory->bag[bagSlot] = nullptr;
    IAnnounceBagRemoved(inventory, bag);
}

void ItemCliInventoryAddGold(ItemCliInventory* inventory, int32_t delta) {
    // The cast makes a negative amount work by unsigned wrap-around: 100 with -30 gives 70, while
    // 20 with -30 gives 4294967286. The message carries the new total, not the change.
    inventory->gold += (uint32_t)delta;
    IBroadcast(UI_MSG_GOLD_CHANGED, {inventory->inventoryId, inventory->gold});
}

void ItemCliInventoryAddStorageGold(ItemCliInventory* inventory, int32_t delta) {
    inventory->storageGold += (uint32_t)delta;
    IBroadcast(UI_MSG_GOLD_STORAGE_CHANGED, {inventory->inventoryId, inventory->storageGold});
}

// What the item messages ask ----------------------------------------------------------------

namespace {

// A new bag in the table, in place of any with the id.
CBag* INewBag(uint32_t type, uint32_t bagSlot, uint32_t bagId, uint32_t size, ItemId bagItemId) {
    // Freeing the old holder of the id also empties its place in any inventory and makes its items
    // let go, so the new bag starts without them.
    if (CBag* const old = ItemCliBagFind(bagId))
        ItemCliBagFree(old);
    CBag* const bag = ItemCliBagCreate();
    bag->type = type;
    bag->bagSlot = bagSlot;
    bag->bagId = bagId;
    bag->slots.SetCount(size);
    // The slots are cleared explicitly because a slot with any other value would be taken for an
    // item.
    bag->slots.Zero(0, size);
    // An id that names no known item just leaves the bag without a bag item, which is how bags
    // that are not items themselves are made.
    if (CItem* const bagItem = IItemCliFind(bagItemId)) {
        ILinkBagItem(bag, bagItem);
        bagItem->detailFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    }
    return bag;
}

// Takes the item out of the bag that holds it, announced as its inventory
// (or the given one, for a bag of none) sees it.
void ITakeOut(ItemCliInventory* inventory, CItem* item) {
    // The item must be in a bag. The bag's own inventory is preferred because the item may come
    // from a different one than the message names, and its equipment and weapon sets are the ones
    // to update.
    CBag* const container = item->container;
    ItemCliInventoryTakeItem(container->inventory ? container->inventory : inventory, item, container,
                             item->slot);
}

// What an item needs to go into a bag's slot; the slot may hold the item.
const char* ICheckTarget(const CItem* item, const CBag* bag, uint32_t slot) {
    // Null means the target will do; otherwise the text of the failed condition is handed on as
    // the refusal. The tests run in this order because each one uses what the one before has
    // established.
    if (!item)
        return "item";
    if (!bag)
        return "bag";
    if (slot >= bag->Size())
        return "slot < bagParent->GetSize()";
    // Finding the item itself in the slot is allowed because the callers take it out before
    // putting it back.
    if (bag->GetItem(slot) && bag->GetItem(slot) != item)
        return "!bagParent->GetItem(slot)";
    return nullptr;
}

} // namespace

const char* ItemCliApplyInventoryCreate(uint32_t inventoryId, uint32_t notPlayer) {
    if (inventoryId >= ITEM_INVENTORY_ID_LIMIT)
        return "inventoryId < ITEM_INVENTORY_ID_LIMIT";
    if (ItemCliInventoryFind(inventoryId))
        return "!inventory";
    ItemCliInventoryCreate(inventoryId, notPlayer);
    return nullptr;
}

const char* ItemCliApplyInventoryDestroy(uint32_t inventoryId) {
    if (!ItemCliInventoryFind(inventoryId))
        return "inventory";
    ItemCliInventoryDestroy(inventoryId);
    return nullptr;
}

const char* ItemCliApplyBagAdd(uint32_t inventoryId, uint32_t bagType, uint32_t bagSlot, uint32_t bagId,
                               uint32_t size, ItemId bagItemId) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    if (bagId >= ITEM_BAG_ID_LIMIT)
        return "bagId < ITEM_BAG_ID_LIMIT";
    if (size >= ITEM_BAG_SIZE_LIMIT)
        return "size < ITEM_BAG_SIZE_LIMIT";
    // The slot is worked out before the checks, so an auxiliary or extra bag is tested against its
    // fixed place whatever slot was named.
    const uint32_t slotWord = IBagSlotOfType(bagType, bagSlot);
    // The bag of the same id goes first, and with it its place.
    if (bagType == ItemClient::ITEM_BAG_TYPE_EQUIP) {
        // A bag with the same id is no obstacle: INewBag frees it, which clears this pointer
        // before the new bag is added and its assertion is reached.
        if (inventory->bagEquip && inventory->bagEquip->bagId != bagId)
            return "!m_bagEquip";
    } else if (slotWord < ITEM_BAG_SLOTS && inventory->bag[slotWord] &&
               inventory->bag[slotWord]->bagId != bagId) {
        return "!m_bag[bagSlot]";
    }
    // From here on nothing is refused, so the old bag is freed only when the new one is sure to be
    // made.
    CBag* const bag = INewBag(bagType, slotWord, bagId, size, bagItemId);
    ItemCliInventoryAddBag(inventory, bag);
    return nullptr;
}

const char* ItemCliApplyBagRemove(uint32_t inventoryId, uint32_t bagId) {
    CBag* const bag = ItemCliBagFind(bagId);
    if (!bag)
        return "bag";
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    // Stricter than the assertions in ItemCliInventoryRemoveBag: the place must hold this very
    // bag, not just some bag. One already removed is therefore refused the second time.
    if (bag->type == ItemClient::ITEM_BAG_TYPE_EQUIP) {
        if (inventory->bagEquip != bag)
            return "m_bagEquip";
    } else if (bag->bagSlot >= ITEM_BAG_SLOTS) {
        return "bagSlot < ITEM_BAG_SLOTS";
    } else if (inventory->bag[bag->bagSlot] != bag) {
        return "m_bag[bagSlot]";
    }
    // The bag item is released separately because the bag is not freed here, and a bag left in the
    // table would otherwise go on claiming it.
    IUnlinkBagItem(bag);
    ItemCliInventoryRemoveBag(inventory, bag);
    return nullptr;
}

const char* ItemCliApplyBagEquip(uint32_t inventoryId, uint32_t bagSlot, uint32_t bagId, uint32_t size,
                                 ItemId bagItemId) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    if (!IIsBasicSlot(bagSlot))
        return "bagSlot >= ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST";
    if (bagId >= ITEM_BAG_ID_LIMIT)
        return "bagId < ITEM_BAG_ID_LIMIT";
    if (size >= ITEM_BAG_SIZE_LIMIT)
        return "size < ITEM_BAG_SIZE_LIMIT";
    CItem* const bagItem = IItemCliFind(bagItemId);
    if (!bagItem)
        return "bagItem";
    // The bag item has to lie in a bag, since it is about to be taken out of one. An item already
    // in use as a bag has no container and is refused here.
    if (!bagItem->container)
        return "bagItem->container";
    // Done before INewBag, which may free the very bag the item lies in if that bag has the same
    // id; the item would then have no container left to be taken from.
    ITakeOut(inventory, bagItem);
    if (bagItem->equipSetMask)
        ItemCliInventoryLeaveEquipSets(inventory, bagItem);
    // No bag item is passed because it is linked in the next step, which also detaches it from any
    // bag it stood for before.
    CBag* const bag = INewBag(ItemClient::ITEM_BAG_TYPE_BASIC, bagSlot, bagId, size, 0);
    ILinkBagItem(bag, bagItem);
    ItemCliInventoryEquipBag(inventory, bag, bagSlot);
    return nullptr;
}

const char* ItemCliApplyBagUnequip(uint32_t inventoryId, ItemId bagItemId, uint32_t bagId, uint32_t slot) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    CItem* const bagItem = IItemCliFind(bagItemId);
    if (!bagItem)
        return "bagItem";
    CBag* const ownBag = bagItem->ownBag;
    if (!ownBag)
        return "bagItem->GetBag()";
    if (!IIsBasicSlot(ownBag->bagSlot))
        return "bagSlot >= ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST";
    CBag* const targetBag = ItemCliBagFind(bagId);
    if (!targetBag)
        return "targetBag";
    // The target is checked before anything changes, so a refusal leaves the bag equipped.
    if (const char* const refusal = ICheckTarget(bagItem, targetBag, slot))
        return refusal;
    // The bag is announced as removed first, then loses its bag item, and only then is the item
    // placed. Placing it sets the inventory mark again that unlinking may have cleared.
    ItemCliInventoryUnequipBag(inventory, ownBag);
    IUnlinkBagItem(ownBag);
    // A bag item usually has no container while in use, but one linked by ItemCliApplyBagAdd may
    // still lie in a bag and must leave it first.
    if (bagItem->container)
        ITakeOut(inventory, bagItem);
    ItemCliInventoryPutItem(inventory, bagItem, targetBag, slot);
    return nullptr;
}

namespace {

// The inventory and the bag a bag message names.
const char* IFindBag(uint32_t inventoryId, uint32_t bagId, ItemCliInventory** inventory, CBag** bag) {
    *bag = ItemCliBagFind(bagId);
    // With no such bag the inventory pointer stays unwritten, so callers must return on a refusal
    // before they read it.
    if (!*bag)
        return "bag";
    *inventory = ItemCliInventoryFind(inventoryId);
    return *inventory ? nullptr : "inventory";
}

} // namespace

const char* ItemCliApplyBagResize(uint32_t inventoryId, uint32_t bagId, uint32_t size) {
    ItemCliInventory* inventory;
    CBag* bag;
    if (const char* const refusal = IFindBag(inventoryId, bagId, &inventory, &bag))
        return refusal;
    if (size >= ITEM_BAG_SIZE_LIMIT)
        return "size < ITEM_BAG_SIZE_LIMIT";
    ItemCliInventoryResizeBag(inventory, bag, size);
    return nullptr;
}

const char* ItemCliApplyBagCompact(uint32_t inventoryId, uint32_t bagId) {
    ItemCliInventory* inventory;
    CBag* bag;
    if (const char* const refusal = IFindBag(inventoryId, bagId, &inventory, &bag))
        return refusal;
    ItemCliInventoryCompactBag(inventory, bag);
    return nullptr;
}

const char* ItemCliApplyBagSlotsSwap(uint32_t inventoryId, uint32_t slot1, uint32_t slot2) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    // Equal slots count as applied, with no message, even before their range is checked.
    if (slot1 == slot2)
        return nullptr;
    if (!IIsBasicSlot(slot1))
        return "slot1 >= ITEM_BAG_SLOT_BASIC_FIRST && slot1 <= ITEM_BAG_SLOT_BASIC_LAST";
    if (!IIsBasicSlot(slot2))
        return "slot2 >= ITEM_BAG_SLOT_BASIC_FIRST && slot2 <= ITEM_BAG_SLOT_BASIC_LAST";
    // Only the first slot has to hold a bag, matching what the swap itself asserts.
    if (!inventory->bag[slot1])
        return "bag1";
    ItemCliInventorySwapBagSlots(inventory, slot1, slot2);
    return nullptr;
}

namespace {

const char* IFindItemTarget(uint32_t inventoryId, ItemId itemId, uint32_t bagId, uint32_t slot,
                            ItemCliInventory** inventory, CItem** item, CBag** bag) {
    *item = IItemCliFind(itemId);
    *bag = ItemCliBagFind(bagId);
    // The item and bag pointers may be null at this point; the check refuses them before they are
    // used. As in IFindBag, the inventory is written only if the earlier checks pass.
    if (const char* const refusal = ICheckTarget(*item, *bag, slot))
        return refusal;
    *inventory = ItemCliInventoryFind(inventoryId);
    return *inventory ? nullptr : "inventory";
}

} // namespace

const char* ItemCliApplyItemPut(uint32_t inventoryId, ItemId itemId, uint32_t bagId, uint32_t slot) {
    ItemCliInventory* inventory;
    CItem* item;
    CBag* bag;
    if (const char* const refusal =
            IFindItemTarget(inventoryId, itemId, bagId, slot, &inventory, &item, &bag))
        return refusal;
    // An item is in one bag at a time: one still placed leaves its old bag.
    if (item->container)
        ITakeOut(inventory, item);
    // If the item was already in this slot, it has just been taken out and goes back in, so
    // listeners see a removal and an addition.
    ItemCliInventoryPutItem(inventory, item, bag, slot);
    return nullptr;
}

const char* ItemCliApplyItemMove(uint32_t inventoryId, ItemId itemId, uint32_t bagId, uint32_t slot) {
    ItemCliInventory* inventory;
    CItem* item;
    CBag* bag;
    if (const char* const refusal =
            IFindItemTarget(inventoryId, itemId, bagId, slot, &inventory, &item, &bag))
        return refusal;
    // Taken out here so that the removal is announced for the inventory the item came from.
    // ItemCliInventoryMoveItem then finds no container and goes straight to putting, plus the
    // weapon set step for storage that a plain put does not have.
    if (item->container)
        ITakeOut(inventory, item);
    ItemCliInventoryMoveItem(inventory, item, bag, slot);
    return nullptr;
}

const char* ItemCliApplyItemRemove(uint32_t inventoryId, ItemId itemId) {
    CItem* const item = IItemCliFind(itemId);
    if (!item)
        return nullptr; // an unknown item is no contradiction here
    // Both tests are needed: an item in a removed bag has a container but no mark, and an item in
    // use as a bag has the mark but no container.
    if (!item->IsInInventory() || !item->container)
        return "item->FlagInternalTest(ITEM_FLAG_INTERNAL_INVENTORY)";
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    ItemCliInventoryRemoveItem(inventory, item);
    return nullptr;
}

const char* ItemCliApplyItemSwap(uint32_t inventoryId, ItemId itemId1, ItemId itemId2) {
    CItem* const item1 = IItemCliFind(itemId1);
    CItem* const item2 = IItemCliFind(itemId2);
    if (!item1)
        return "item1";
    if (!item2)
        return "item2";
    // Swapping an item with itself would take it out twice, and the second time the slot would
    // already be empty and the assertion in ItemCliInventoryTakeItem would fail.
    if (item1 == item2)
        return "item1 != item2";
    if (!item1->IsInInventory() || !item1->container)
        return "item1->IsInInventory()";
    if (!item2->IsInInventory() || !item2->container)
        return "item2->IsInInventory()";
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    ItemCliInventorySwapItems(inventory, item1, item2);
    return nullptr;
}

const char* ItemCliApplyHeldItem(uint32_t inventoryId, ItemId itemId) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    // An id that finds no item passes null on, which frees the hands.
    ItemCliInventorySetHeldItem(inventory, IItemCliFind(itemId));
    return nullptr;
}

const char* ItemCliApplyEquipSet(uint32_t inventoryId, uint32_t set, ItemId mainItemId, ItemId offItemId) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return "set < ITEM_PLAYER_EQUIP_SETS";
    // Each id is looked up on its own, so an unknown one empties just its hand of the set. For an
    // inventory that is not the player's the call changes nothing but still counts as applied.
    ItemCliInventorySetEquipSet(inventory, set, IItemCliFind(mainItemId), IItemCliFind(offItemId));
    return nullptr;
}

const char* ItemCliApplyEquipSetActivate(uint32_t inventoryId, uint32_t set) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return "set < ITEM_PLAYER_EQUIP_SETS";
    ItemCliInventoryActivateEquipSet(inventory, set);
    return nullptr;
}

const char* ItemCliApplyGold(uint32_t inventoryId, int32_t delta) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    ItemCliInventoryAddGold(inventory, delta);
    return nullptr;
}

const char* ItemCliApplyStorageGold(uint32_t inventoryId, int32_t delta) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    if (!inventory)
        return "inventory";
    ItemCliInventoryAddStorageGold(inventory, delta);
    return nullptr;
}

// Freeing -----------------------------------------------------------------------------------

void IItemCliItemDetach(CItem* item) {
    // The silent way to cut an item loose: pointers are cleared directly and no message goes out,
    // unlike in IItemCliInventoryForgetItem.
    if (item->container)
        IUnplace(item);
    item->container = nullptr;
    item->slot = 0;
    ItemCliContext* const context = IItemCliGetContext();
    for (ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
         inventory = context->inventoryTable.Next(inventory)) {
        for (ItemCliEquipSet& set : inventory->equipSet) {
            if (set.main == item)
                set.main = nullptr;
            if (set.off == item)
                set.off = nullptr;
        }
    }
    // No rebuild is needed, as the loop has just removed the item from the sets of every
    // inventory.
    item->equipSetMask = 0;
}

void IItemCliInventoryForgetItem(CItem* item) {
    ItemCliContext* const context = IItemCliGetContext();
    if (item->container) {
        // A bag whose inventory was destroyed or that never had one names none, so there is no one
        // to announce the removal for and the item is just unlinked.
        ItemCliInventory* const inventory = item->container->inventory;
        if (inventory)
            ItemCliInventoryTakeItem(inventory, item, item->container, item->slot);
        else
            IUnplace(item);
    }
    for (ItemCliInventory* inventory = context->inventoryTable.Head(); inventory;
         inventory = context->inventoryTable.Next(inventory)) {
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            // A copy, because the call below changes the set while the other hand still has to be
            // passed on unchanged.
            const ItemCliEquipSet pair = inventory->equipSet[set];
            if (pair.main == item || pair.off == item)
                ItemCliInventorySetEquipSet(inventory, set, pair.main == item ? nullptr : pair.main,
                                            pair.off == item ? nullptr : pair.off);
        }
        // Setting the held item to none also announces the hands again, as they may be active once
        // more.
        if (inventory->heldItem == item)
            ItemCliInventorySetHeldItem(inventory, nullptr);
    }
    // The item may be in use as a bag. The bag itself lives on without a bag item.
    if (item->ownBag)
        IUnlinkBagItem(item->ownBag);
    item->equipSetMask = 0;
}

void IItemCliInventoriesClear() {
    ItemCliContext* const context = IItemCliGetContext();
    // Destroying an inventory takes it out of the table, so the head is fetched anew each round
    // until none is left.
    while (ItemCliInventory* const inventory = context->inventoryTable.Head())
        ItemCliInventoryDestroy(inventory->inventoryId);
    // What remains are bags that stand in no inventory, such as removed ones. Freeing leaves holes
    // and does not shrink the array, so the loop may go on.
    for (CBag* const bag : context->bagArray) {
        if (bag)
            ItemCliBagFree(bag);
    }
    // Both are emptied together: the free list holds indices into the array and would point past
    // its end otherwise.
    context->bagArray.Clear();
    context->bagFreeList.Clear();
}

// Queries ------------------------------------------------------------------------------------

bool ItemCliHasPlayerInventory() {
    return IItemCliGetContext()->playerInventory != nullptr;
}

uint32_t ItemCliGetPlayerInventory() {
    return IPlayerInventory()->inventoryId;
}

uint32_t ItemCliGetGold() {
    return IPlayerInventory()->gold;
}

uint32_t ItemCliGetGoldStorage() {
    return IPlayerInventory()->storageGold;
}

uint32_t ItemCliGetStorageValue() {
    return IPlayerInventory()->storageBagCount;
}

uint32_t ItemCliGetActiveEquipSet() {
    return IPlayerInventory()->activeSet;
}

void ItemCliGetWeaponSet(uint32_t set, ItemId out[2]) {
    const ItemCliInventory* const inventory = IPlayerInventory();
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    const ItemCliEquipSet& pair = inventory->equipSet[set];
    out[0] = IItemIdOf(pair.main);
    // The set itself keeps its off hand and only the answer hides it. A two-handed main item 17
    // with off item 18 reads as 17 and 0.
    out[1] = pair.main && (pair.main->data.flags & ITEM_FLAG_TWO_HANDED) ? 0 : IItemIdOf(pair.off);
}

uint32_t ItemCliGetBagId(int32_t bagSlot) {
    // Only this query takes -1 for no bag; the other bag queries assert on it.
    if (bagSlot == -1)
        return 0;
    const CBag* const bag = IPlayerBag(bagSlot);
    return bag ? bag->bagId : 0;
}

uint32_t ItemCliGetBagSlotValue(int32_t bagSlot) {
    const CBag* const bag = IPlayerBag(bagSlot);
    return bag ? bag->itemCount : 0;
}

ItemId ItemCliGetBagItemId(int32_t bagSlot) {
    const CBag* const bag = IPlayerBag(bagSlot);
    return bag ? IItemIdOf(bag->bagItem) : 0;
}

uint32_t ItemCliGetBagSize(int32_t bagSlot) {
    const CBag* const bag = IPlayerBag(bagSlot);
    return bag ? bag->Size() : 0;
}

void ItemCliGetBagContents(int32_t bagSlot, TArray<uint32_t>* out) {
    ASSERT(out);
    const CBag* const bag = IPlayerBag(bagSlot);
    // Without a bag in the slot the caller's array is left as it was.
    if (!bag)
        return;
    out->SetCount(bag->Size());
    for (uint32_t slot = 0; slot < bag->Size(); ++slot)
        (*out)[slot] = IItemIdOf(bag->GetItem(slot));
}

ItemId ItemCliInventoryEnumBagItems(uint32_t definitionId, ItemId prevItemId) {
    const ItemCliInventory* const inventory = IPlayerInventory();
    uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST;
    uint32_t slot = 0;
    if (prevItemId) {
        const CItem* const prevItem = IItemCliFind(prevItemId);
        ASSERT(prevItem);
        // The walk continues from the previous item's place, which means something only in the
        // player's own inventory.
        ASSERT(prevItem->GetInventory() == inventory);
        const CBag* const bag = prevItem->container;
        // A previous item outside the basic bags has no place in this order, so the walk ends.
        if (!bag || bag->type != ItemClient::ITEM_BAG_TYPE_BASIC || bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST)
            return 0;
        bagSlot = bag->bagSlot;
        // May be one past the last slot; the inner loop then does nothing and the next bag is
        // tried.
        slot = prevItem->slot + 1u;
    }
    // The slot is reset in the loop step, which also runs after continue, so only the first bag
    // starts partway in. After an item in bag 1, slot 4 the search goes on at bag 1, slot 5 and
    // then at bag 2, slot 0.
    for (; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot, slot = 0) {
        const CBag* const bag = inventory->bag[bagSlot];
        if (!bag)
            continue;
        for (; slot < bag->Size(); ++slot) {
            const CItem* const item = bag->GetItem(slot);
            if (item && item->definitionId == definitionId)
                return item->itemId;
        }
    }
    return 0;
}

bool ItemCliIsBasicBagSlot(uint32_t bagSlot) {
    return bagSlot < ITEM_BAG_SLOT_EXTRA;
}

ItemId ItemCliGetEquipped(uint32_t inventoryId, uint32_t slot, uint32_t* outActive) {
    ASSERT(slot < ITEM_EQUIP_SLOTS);
    const ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    ASSERT(inventory);
    ASSERT(outActive);
    *outActive = 0;
    const CBag* const equip = inventory->bagEquip;
    // A slot beyond the size of the equipment bag is answered like an empty one.
    const CItem* const item = equip && slot < equip->Size() ? equip->GetItem(slot) : nullptr;
    if (!item)
        return 0;
    *outActive = ItemCliInventoryIsEquipActive(inventory, item, slot);
    return item->itemId;
}

uint32_t ItemCliGetEquipSlot(ItemId itemId) {
    const CItem* const item = IItemCliGet(itemId);
    // Looks only at the equipment bag, so a held item that is shown in slot 0 does not count as
    // equipped here.
    return item->container && item->container->type == ItemClient::ITEM_BAG_TYPE_EQUIP ? item->slot
                                                                                       : ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliGetContainerSlot(ItemId itemId) {
    const CItem* const item = IItemCliGet(itemId);
    // The equipment bag carries 21 as its slot word, so an equipped item gives the same answer as
    // one in no bag. ItemCliGetEquipSlot tells the two apart.
    return item->container ? item->container->bagSlot : ITEM_BAG_SLOTS;
}

void ItemCliGetBagInfo(ItemId itemId, uint32_t* outSlot, uint32_t* outCount) {
    *outSlot = ITEM_BAG_SLOTS;
    *outCount = 0;
    const CItem* const item = IItemCliGet(itemId);
    // Needs a bag item that is in use as a bag; any other keeps the defaults of slot 21 and count
    // 0.
    if (item->data.type != ITEM_TYPE_BAG || !item->ownBag)
        return;
    *outSlot = item->ownBag->bagSlot;
    *outCount = item->ownBag->itemCount;
}

namespace {

void IAppendBag(const CBag* bag, uint32_t max, ItemId outIds[], uint32_t* outCount) {
    if (!bag)
        return;
    for (const CItem* const item : bag->slots) {
        // Tested before each write. The count runs on from one bag to the next, so the limit holds
        // for the whole list and not per bag.
        if (*outCount >= max)
            return;
        if (item)
            outIds[(*outCount)++] = item->itemId;
    }
}

} // namespace

void ItemCliGetSalvageItems(uint32_t inventoryId, uint32_t max, ItemId outIds[], uint32_t* outCount) {
    ASSERT(outCount);
    *outCount = 0;
    const ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    ASSERT(inventory);
    // Items come in bag and slot order, with the equipment last, so a small limit cuts the
    // equipment off first. No item is filtered out by its kind.
    for (uint32_t bagSlot = ITEM_BAG_SLOT_BASIC_FIRST; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot)
        IAppendBag(inventory->bag[bagSlot], max, outIds, outCount);
    IAppendBag(inventory->bagEquip, max, outIds, outCount);
}

uint32_t ItemCliEnumPvpItems(uint32_t inventoryId, void* out) {
    const ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    ASSERT(inventory);
    ASSERT(out);
    if (!inventory->equipSpec || !inventory->equipSpec->valid) {
        // The caller's whole buffer is cleared when there is no valid record, so it must be 200
        // bytes long in either case.
        MemZero(out, ITEM_PVP_EQUIP_BYTES);
        return 0;
    }
    // Copies the start of the record byte for byte, so those 200 bytes must keep the layout that
    // readers of the buffer expect.
    MemCopy(out, inventory->equipSpec, ITEM_PVP_EQUIP_BYTES);
    return 1;
}

bool ItemCliHasPvpEquipSpec(uint32_t inventoryId) {
    const ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    // Unlike ItemCliEnumPvpItems this accepts an unknown inventory and answers false.
    return inventory && inventory->equipSpec && inventory->equipSpec->valid;
}
