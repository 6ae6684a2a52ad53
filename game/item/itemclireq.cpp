// The item requests: each checks what its caller must give, packs its record
// and sends it on the game connection. The moves look at the bags the server
// reported first, so that a move the server would refuse is never sent.
#include "game/item/itemcliint.h"
#include "game/item/itemclimsg.h"

#include "game/const/constcolor.h"
#include "game/const/constitem.h"

#include "net/gamelib/gcapi.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

using ItemClient::CBag;
using ItemClient::CItem;

namespace {

// Bag slot -1 and 21 name no bag.
constexpr int32_t ITEM_BAG_SLOT_NONE = -1;

// The byte count comes from the static type T, so the struct a caller builds fixes both the layout
// and the length of the message. Records must hold their data directly; a pointer handed in here
// would send its own bytes and not what it points to.
template <class T>
void ISend(const T& record) {
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
}

void ISendEmpty(uint32_t id) {
    ISend(ItemMsgEmpty{id});
}

// Asserts that the item table holds the id. Requests that need no more than this check drop the
// result, while the moves keep it because IMoveCheck compares the item's present place with the
// wanted one.
CItem* IKnown(ItemId itemId) {
    CItem* const item = IItemCliFind(itemId);
    ASSERTMSG(item, "context->itemTable.Get(itemId)");
    return item;
}

// The requests that look at the player's own bags take the inventory from here, so the check for
// an unset pointer stays in one place.
ItemCliInventory* IPlayerInventory() {
    ItemCliInventory* const inventory = IItemCliGetContext()->playerInventory;
    ASSERTMSG(inventory, "inventory");
    return inventory;
}

// A slot outside the range asserts, but an empty slot within it gives null, which is an ordinary
// result that callers must test. The slot is signed so that -1 fails the first comparison and does
// not turn into a huge index.
CBag* IBagOfSlot(const ItemCliInventory* inventory, int32_t bagSlot) {
    ASSERTMSG(bagSlot >= 0 && bagSlot < (int32_t)ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
    return inventory->bag[bagSlot];
}

// The bag a move goes to: the named slot's, or for -1 the first basic bag
// with room. Null when there is none.
CBag* IMoveTarget(const ItemCliInventory* inventory, int32_t bagSlot) {
    if (bagSlot != ITEM_BAG_SLOT_NONE)
        return IBagOfSlot(inventory, bagSlot);
    // Takes the lowest basic slot with room: a bag of size 20 holding 20 items is passed over, one
    // holding 19 is taken. The null test comes first because a basic slot may be empty. A bag
    // named by its slot is returned above without this room test.
    for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot) {
        CBag* const bag = inventory->bag[slot];
        if (bag && bag->itemCount < bag->Size())
            return bag;
    }
    return nullptr;
}

// The bag of a move, or null when the move is not to be sent.
CBag* IMoveCheck(const CItem* item, int32_t bagSlot, uint32_t slot) {
    CBag* const bag = IMoveTarget(IPlayerInventory(), bagSlot);
    if (!bag)
        return nullptr;
    // Dropping an item on the place it already has would change nothing, so no message goes out.
    // Both parts must match: an item in slot 3 of one bag may still go to slot 3 of another.
    if (item->container == bag && item->slot == slot)
        return nullptr;
    return bag;
}

} // namespace

void ItemCliRequestUse(ItemId itemId) {
    IKnown(itemId);
    ISend(ItemMsgItem{ITEM_MSG_USE, itemId});
}

void ItemCliRequestUseOnItem(ItemId sourceItemId, ItemId targetItemId, uint32_t value) {
    ASSERTMSG(IItemCliFind(sourceItemId), "context->itemTable.Get(sourceItemId)");
    ASSERTMSG(IItemCliFind(targetItemId), "context->itemTable.Get(targetItemId)");
    ISend(ItemMsgItemPairValue{ITEM_MSG_USE_ON_ITEM, sourceItemId, targetItemId, value});
}

// Returns 1 when the request was sent, which says nothing about the server's answer, and 0 when
// the named bag slot is empty.
uint32_t ItemCliRequestMoveToPage(ItemId itemId, uint32_t page, int32_t bagSlot, uint32_t slot) {
    ASSERTMSG(IItemCliFind(itemId), "context->itemTable.Get(sourceItemId)");
    ASSERTMSG(page < ITEM_PVP_PAGES, "page < 18");
    const ItemCliInventory* const inventory = IPlayerInventory();
    uint32_t bagId = 0;
    // Both "no bag" values skip the lookup and send bag id 0. They have to be sorted out before
    // IBagOfSlot, which asserts on either of them.
    if (bagSlot != ITEM_BAG_SLOT_NONE && bagSlot != (int32_t)ITEM_BAG_SLOTS) {
        const CBag* const bag = IBagOfSlot(inventory, bagSlot);
        if (!bag)
            return 0;
        bagId = bag->bagId;
    }
    ISend(ItemMsgMoveToPage{ITEM_MSG_MOVE_TO_PAGE, itemId, page, bagId, slot});
    return 1;
}

void ItemCliRequestDestroy(ItemId itemId) {
    IKnown(itemId);
    ISend(ItemMsgItem{ITEM_MSG_DESTROY, itemId});
}

void ItemCliRequestDye(ItemId itemId, uint32_t dyeItemCount, const ItemId dyeItemIds[]) {
    ASSERTMSG(IItemCliFind(itemId), "context->itemTable.Get(dstItemId)");
    ASSERTMSG(dyeItemCount > 0, "dyeItemCount > 0");
    ASSERTMSG(dyeItemCount <= ITEM_DYE_MIX_MAX, "dyeItemCount <= ITEM_DYE_MIX_MAX");
    // The record has a fixed size whatever the count. The empty braces zero the id array, so with
    // two dyes entries 0 and 1 are filled and the others go out as zero; dyeItemCount says how
    // many are meant. The limit asserted above keeps the loop inside the array.
    ItemMsgDye record = {ITEM_MSG_DYE, itemId, dyeItemCount, {}};
    for (uint32_t index = 0; index < dyeItemCount; ++index) {
        ASSERTMSG(IItemCliFind(dyeItemIds[index]), "context->itemTable.Get(dyeItemId[index])");
        record.dyeItemIds[index] = dyeItemIds[index];
    }
    ISend(record);
}

void ItemCliRequestEquipBag(ItemId bagItemId, uint32_t bagSlot) {
    const CItem* const item = IItemCliFind(bagItemId);
    ASSERTMSG(item, "item");
    ASSERTMSG(item->data.type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG");
    // ItemCliRequestEquipBag wants a bag item without a bag of its own, ItemCliRequestUnequipBag
    // one that has it, so for a given item at most one of the two requests passes its assertions.
    ASSERTMSG(!item->ownBag, "!item->GetBag()");
    // The slot goes out counted from one: bag slot 0 is sent as 1.
    ISend(ItemMsgItemValue{ITEM_MSG_EQUIP_BAG, bagItemId, bagSlot + 1});
}

void ItemCliRequestApplyToItem(ItemId sourceItemId, ItemId targetItemId) {
    ASSERTMSG(IItemCliFind(sourceItemId), "context->itemTable.Get(srcItemId)");
    ASSERTMSG(IItemCliFind(targetItemId), "context->itemTable.Get(dstItemId)");
    ISend(ItemMsgValues2{ITEM_MSG_APPLY_TO_ITEM, {sourceItemId, targetItemId}});
}

void ItemCliRequestUseTome(ItemId itemId, uint32_t value) {
    IKnown(itemId);
    ISend(ItemMsgItemValue{ITEM_MSG_USE_TOME, itemId, value});
}

void ItemCliRequestSelect(ItemId itemId) {
    IKnown(itemId);
    ISend(ItemMsgItem{ITEM_MSG_SELECT, itemId});
}

uint32_t ItemCliRequestMoveItem(ItemId itemId, int32_t bagSlot, uint32_t slot) {
    const CItem* const item = IKnown(itemId);
    const CBag* const bag = IMoveCheck(item, bagSlot, slot);
    if (!bag)
        return 0;
    // The message names the bag by its id and not by its slot, so a request with bagSlot -1 has
    // already been settled on one definite bag when it leaves.
    ISend(ItemMsgMoveItem{ITEM_MSG_MOVE_ITEM, itemId, bag->bagId, slot});
    return 1;
}

uint32_t ItemCliRequestAuxMove(uint32_t bagSlot) {
    // Although it takes a slot, this request accepts the auxiliary one alone; another value
    // returns 0 without touching the inventory.
    if (bagSlot != ITEM_BAG_SLOT_AUX)
        return 0;
    const CBag* const bag = IPlayerInventory()->bag[ITEM_BAG_SLOT_AUX];
    if (!bag)
        return 0;
    ISend(ItemMsgValue{ITEM_MSG_AUX_MOVE, bag->bagId});
    return 1;
}

uint32_t ItemCliRequestBagCommand(int32_t bagSlot, int32_t value) {
    // Unlike IBagOfSlot, this function answers bad input with 0 and no assertion. Negative values
    // must be gone before the casts to unsigned below, and the upper limit is tested before the
    // array is indexed.
    if (bagSlot < 0 || value < 0)
        return 0;
    const ItemCliInventory* const inventory = IPlayerInventory();
    if (bagSlot >= (int32_t)ITEM_BAG_SLOTS || !inventory->bag[bagSlot])
        return 0;
    // Here the slot number itself is sent, not the id of the bag in it.
    ISend(ItemMsgValues2{ITEM_MSG_BAG_COMMAND, {(uint32_t)bagSlot, (uint32_t)value}});
    return 1;
}

uint32_t ItemCliRequestMoveStack(ItemId itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot) {
    const CItem* const item = IKnown(itemId);
    const CBag* const bag = IMoveCheck(item, bagSlot, slot);
    // The whole stack may move but not more: from a stack of 5, a quantity of 5 is sent and 6
    // returns 0.
    if (!bag || item->quantity < quantity)
        return 0;
    ISend(ItemMsgMoveStack{ITEM_MSG_MOVE_STACK, itemId, quantity, bag->bagId, slot});
    return 1;
}

void ItemCliRequestSwap(ItemId sourceItemId, uint32_t targetInventoryId, ItemId targetItemId) {
    // Each id is tested for zero before it is looked up, so a failed assertion tells a missing id
    // from one the tables do not know.
    ASSERTMSG(targetInventoryId, "targetInventoryId");
    ASSERTMSG(sourceItemId, "sourceItemId");
    ASSERTMSG(targetItemId, "targetItemId");
    ASSERTMSG(ItemCliInventoryFind(targetInventoryId), "context->inventoryTable.Get(targetInventoryId)");
    ASSERTMSG(IItemCliFind(sourceItemId), "context->itemTable.Get(sourceItemId)");
    ASSERTMSG(IItemCliFind(targetItemId), "context->itemTable.Get(targetItemId)");
    ISend(ItemMsgValues3{ITEM_MSG_SWAP, {targetInventoryId, sourceItemId, targetItemId}});
}

void ItemCliSendCommand118() {
    ISendEmpty(ITEM_MSG_COMMAND_118);
}

void ItemCliSendCommand119() {
    ISendEmpty(ITEM_MSG_COMMAND_119);
}

void ItemCliSendCommand120() {
    ISendEmpty(ITEM_MSG_COMMAND_120);
}

void ItemCliSendBagValue(uint32_t value) {
    ISend(ItemMsgValue{ITEM_MSG_BAG_VALUE, value});
}

void ItemCliRequestGoldTransfer(uint32_t value1, uint32_t value2) {
    ISend(ItemMsgValues2{ITEM_MSG_GOLD_TRANSFER, {value1, value2}});
}

void ItemCliRequestUnequipBag(ItemId bagItemId, uint32_t bagSlot, uint32_t slot) {
    const CItem* const item = IItemCliFind(bagItemId);
    ASSERTMSG(item, "item");
    ASSERTMSG(item->data.type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG");
    ASSERTMSG(item->ownBag, "item->GetBag()");
    const CBag* const bag = IBagOfSlot(IPlayerInventory(), (int32_t)bagSlot);
    // An empty target slot is allowed here and is sent as bag id 0. The place inside the bag is
    // counted from one, so slot 0 goes out as 1.
    ISend(ItemMsgValues3{ITEM_MSG_UNEQUIP_BAG, {bagItemId, bag ? bag->bagId : 0, slot + 1}});
}

void ItemCliRequestItemCommand124(ItemId itemId) {
    ASSERTMSG(itemId, "itemId");
    IKnown(itemId);
    ISend(ItemMsgItem{ITEM_MSG_ITEM_COMMAND_124, itemId});
}

void ItemCliRequestApplyUpgrade(uint32_t value, ItemId upgradeItemId) {
    ASSERTMSG(upgradeItemId, "upgradeItemId");
    ASSERTMSG(IItemCliFind(upgradeItemId), "context->itemTable.Get(upgradeItemId)");
    ISend(ItemMsgValues2{ITEM_MSG_APPLY_UPGRADE, {value, upgradeItemId}});
}

void ItemCliRequestEquipTarget(uint32_t targetInventoryId, ItemId targetItemId) {
    ASSERTMSG(targetInventoryId, "targetInventoryId");
    ASSERTMSG(ItemCliInventoryFind(targetInventoryId), "context->inventoryTable.Get(targetInventoryId)");
    ASSERTMSG(targetItemId, "targetItemId");
    ASSERTMSG(IItemCliFind(targetItemId), "context->itemTable.Get(targetItemId)");
    ISend(ItemMsgValues2{ITEM_MSG_EQUIP_TARGET, {targetInventoryId, targetItemId}});
}

void ItemCliSendUpgradeCommand127() {
    ISendEmpty(ITEM_MSG_UPGRADE_127);
}

void ItemCliSendUpgradeCommand128() {
    ISendEmpty(ITEM_MSG_UPGRADE_128);
}

void ItemCliSetCreationEquipColor(uint32_t equipSlot, uint32_t color) {
    ASSERTMSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    ISend(ItemMsgValues2{ITEM_MSG_CREATION_COLOR, {equipSlot, color}});
}

void ItemCliRequestPvpEquipSpec(uint32_t inventoryId) {
    ItemCliInventory* const inventory = ItemCliInventoryFind(inventoryId);
    ASSERT(inventory);
    // The inventory keeps the spec object, and later requests for the same inventory reuse it.
    if (!inventory->equipSpec)
        inventory->equipSpec = new ItemCliEquipSpec();
    // Cleared before the request goes out, so what an earlier request left in the object is marked
    // as stale.
    inventory->equipSpec->valid = 0;
    ISend(ItemMsgValue{ITEM_MSG_PVP_EQUIP_REQUEST, inventoryId});
}

void ItemCliRequestPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                                 const uint32_t unlockIds[], uint32_t dye, uint32_t equipSlot,
                                 uint32_t mode) {
    ASSERTMSG(ItemCliInventoryFind(inventoryId), "context->inventoryTable.Get(inventoryId)");
    ASSERTMSG(unlockCount <= ITEM_UPGRADE_SLOTS, "unlockCount <= ITEM_UPGRADE_SLOTS");
    ASSERTMSG(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    // This limit is inclusive, unlike the one in ItemCliSetCreationEquipColor: ITEM_EQUIP_SLOTS
    // itself is accepted here.
    ASSERTMSG(equipSlot <= ITEM_EQUIP_SLOTS, "equipSlot <= ITEM_EQUIP_SLOTS");
    ItemMsgPvpItemCreate record = {
        ITEM_MSG_PVP_ITEM_CREATE, inventoryId, pvpItemIndex, unlockCount, {}, dye, equipSlot, mode};
    // Both limits on unlockCount have to hold before the loop writes into the record's id array.
    ASSERTMSG(unlockCount < ITEM_UPGRADE_SLOTS_MAX, "unlockCount < ITEM_UPGRADE_SLOTS_MAX");
    for (uint32_t index = 0; index < unlockCount; ++index) {
        ASSERTMSG(unlockIds[index] < ITEM_PVP_UNLOCK_COUNT, "unlockId[index] < ITEM_PVP_UNLOCK_COUNT");
        // The record carries 16-bit ids, so the range assertion must stand before the cast, which
        // would silently drop high bits.
        record.unlockIds[index] = (uint16_t)unlockIds[index];
    }
    ISend(record);
}
