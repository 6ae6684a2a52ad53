// The item client's records and the operations on them that the item
// messages perform (their handlers check first, see ItemCliApply* in
// itemcli.h); what only the module uses beside them is in itemcliint.h.
//
// Records point at each other: an item at its container bag and at the bag
// it is, a bag at its slots' items, its bag item and its inventory, an
// inventory at its bags, its held item and its equip sets' items. Every
// operation that frees a record first takes every pointer at it away, so
// that no record is ever left pointing at a freed one (ItemCliCheckInvariants
// in itemcliseam.h checks this after every step of the tests).
#pragma once

#include "game/item/itemcli.h"
#include "game/item/itemname.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/pool.h"

#include <cstdint>

struct ItemCliInventory;
struct ItemCliEquipSpec;
struct ItemCliOfferList;
struct ItemCliAssignNode;

namespace ItemClient {

struct CBag;

// Detail flags.
enum : uint32_t {
    ITEM_DETAIL_ASSIGNED = 1 << 0,
    ITEM_DETAIL_HIGH = 1 << 1,
    ITEM_FLAG_INTERNAL_INVENTORY = 1 << 2,
};

struct CItem {
    ItemId itemId;
    AgentId agentId;
    CBag* ownBag;
    CBag* container;
    uint32_t* code; // ends with ITEM_CODE_TERMINATOR
    uint32_t codeCount;
    char16_t* inscription;
    ItemData data;
    uint32_t definitionId;
    char16_t* description;
    char16_t* baseName;
    char16_t* name;
    char16_t* singularName;
    uint32_t detailFlags;
    uint32_t offeredPrice;
    uint16_t formula;
    uint8_t formulaValue;
    uint16_t quantity;
    uint8_t equipSetMask;
    uint8_t profession;
    uint8_t slot;

    bool IsAssigned() const { return detailFlags & ITEM_DETAIL_ASSIGNED; }
    bool IsDetailHigh() const { return detailFlags & ITEM_DETAIL_HIGH; }
    bool IsInInventory() const { return detailFlags & ITEM_FLAG_INTERNAL_INVENTORY; }
    ItemCliInventory* GetInventory() const;
};

// Bag types.
enum : uint32_t {
    ITEM_BAG_TYPE_BASIC = 1,
    ITEM_BAG_TYPE_EQUIP = 2,
    ITEM_BAG_TYPE_AUX = 3,
    ITEM_BAG_TYPE_STORAGE = 4,
    ITEM_BAG_TYPE_EXTRA = 5,
    ITEM_BAG_TYPE_FRESH = 7,
};

struct CBag {
    uint32_t type = ITEM_BAG_TYPE_FRESH;
    uint32_t bagSlot = 0;
    uint32_t bagId = 0;
    CItem* bagItem = nullptr;
    uint32_t itemCount = 0;
    ItemCliInventory* inventory = nullptr;
    TArray<CItem*> slots = TArray<CItem*>(8); // its count is the bag's size

    CItem* GetItem(uint32_t slot) const { return slots[slot]; }
    uint32_t Size() const { return slots.Count(); }
};

// The files already asked for, and the items waiting for theirs.
struct CFileTable {
    struct FileDef {
        uint32_t fileId;
        THashLink hashLink;
        uint32_t ready;
    };
    HASH_DECLARE(FileDef, hashLink) table;
    CPool pool;
    TArray<uint32_t> scratch = TArray<uint32_t>(16);
    TArray<ItemId> pending = TArray<ItemId>(64);
    bool callbackRegistered = false;
    bool tracking = false;
};

} // namespace ItemClient

// A column of a book: four owned coded strings, each null or a heap block.
struct ItemCliBookColumn {
    char16_t* text[ITEM_BOOK_TEXTS];
};
using ItemCliBookRow = TArray<ItemCliBookColumn>;

// The PvP equipment of an inventory, read as a block of 200 bytes; the valid
// flag is not part of the block.
constexpr uint32_t ITEM_PVP_EQUIP_ENTRIES = 7;
constexpr uint32_t ITEM_PVP_EQUIP_UNLOCKS = 3;
struct ItemCliEquipSpecEntry {
    uint32_t equipSlot;
    uint32_t pvpItemIndex;
    uint32_t unlockCount;
    uint32_t unlockId[ITEM_PVP_EQUIP_UNLOCKS];
    uint32_t dye;
};
struct ItemCliEquipSpec {
    uint32_t count;
    ItemCliEquipSpecEntry entries[ITEM_PVP_EQUIP_ENTRIES];
    uint32_t valid;
};
static_assert(offsetof(ItemCliEquipSpec, valid) == ITEM_PVP_EQUIP_BYTES);

struct ItemCliEquipSet {
    ItemClient::CItem* main;
    ItemClient::CItem* off;
};

struct ItemCliInventory {
    uint32_t inventoryId;
    THashLink hashLink;
    ItemClient::CBag* bag[ITEM_BAG_SLOTS];
    ItemClient::CBag* bagEquip;
    ItemClient::CItem* heldItem;
    uint32_t storageBagCount;
    ItemCliEquipSet equipSet[ITEM_PLAYER_EQUIP_SETS];
    uint32_t activeSet;
    ItemCliEquipSpec* equipSpec;
    uint32_t flags; // ITEM_INVENTORY_FLAG_NOT_PLAYER
    uint32_t gold;
    uint32_t storageGold;
};
constexpr uint32_t ITEM_INVENTORY_FLAG_NOT_PLAYER = 1;

// An offer, and a list of them.
struct ItemCliOffer {
    ItemId itemId;
    uint32_t value1;
    uint32_t value2;
    uint32_t time; // seconds since 2001
};
struct ItemCliOfferList {
    TArray<ItemCliOffer> offers = TArray<ItemCliOffer>(16);
    uint32_t value = 0;
};

class CItemAssignment;
// The assignment table's node, inside each assignment record.
struct ItemCliAssignNode {
    ItemId itemId;
    THashLink hashLink;
    CItemAssignment* owner;
};

struct ItemCliContext {
    // Composes the names and descriptions of the items.
    CItemNameBuilder nameBuilder;
    // Ground items reserved for an owner until a time.
    HASH_DECLARE(ItemCliAssignNode, hashLink) assignTable;
    // Every bag known; freed indexes are reused last freed first.
    TArray<ItemClient::CBag*> bagArray = TArray<ItemClient::CBag*>(64);
    TArray<uint32_t> bagFreeList = TArray<uint32_t>(64);
    CPool bagPool;
    TArray<ItemCliBookRow> bookTable = TArray<ItemCliBookRow>(16);
    ItemClient::CFileTable fileTable;
    TArray<ItemClient::CItem*> itemArray = TArray<ItemClient::CItem*>(64);
    CPool itemPool;
    HASH_DECLARE(ItemCliInventory, hashLink) inventoryTable;
    ItemCliInventory* playerInventory = nullptr;
    ItemCliOfferList* offerList[ITEM_OFFER_LISTS] = {};
    TArray<ItemCliOffer> pendingOffers = TArray<ItemCliOffer>(16);
};

ItemClient::CItem* ItemCliItemCreate(ItemId itemId);
void ItemCliItemFree(ItemClient::CItem* item);

// Bags and inventories: the operations of the item messages. Each asserts
// what it needs.
ItemCliInventory* ItemCliInventoryFind(uint32_t inventoryId);
void ItemCliInventoryCreate(uint32_t inventoryId, uint32_t notPlayer);
void ItemCliInventoryDestroy(uint32_t inventoryId);
ItemClient::CBag* ItemCliBagCreate();
// Lets go of its items and of its inventory's slot first.
void ItemCliBagFree(ItemClient::CBag* bag);
ItemClient::CBag* ItemCliBagFind(uint32_t bagId);
void ItemCliInventoryAddBag(ItemCliInventory* inventory, ItemClient::CBag* bag);
void ItemCliInventoryRemoveBag(ItemCliInventory* inventory, ItemClient::CBag* bag);
void ItemCliInventoryPutItem(ItemCliInventory* inventory, ItemClient::CItem* item, ItemClient::CBag* bag,
                             uint32_t slot);
void ItemCliInventoryTakeItem(ItemCliInventory* inventory, ItemClient::CItem* item, ItemClient::CBag* bag,
                              uint32_t slot);
void ItemCliInventoryMoveItem(ItemCliInventory* inventory, ItemClient::CItem* item, ItemClient::CBag* bag,
                              uint32_t slot);
void ItemCliInventoryRemoveItem(ItemCliInventory* inventory, ItemClient::CItem* item);
void ItemCliInventorySwapItems(ItemCliInventory* inventory, ItemClient::CItem* item1,
                               ItemClient::CItem* item2);
void ItemCliInventoryCompactBag(ItemCliInventory* inventory, ItemClient::CBag* bag);
// The items of dropped slots leave the bag; the count follows.
void ItemCliInventoryResizeBag(ItemCliInventory* inventory, ItemClient::CBag* bag, uint32_t size);
void ItemCliInventorySwapBagSlots(ItemCliInventory* inventory, uint32_t slot1, uint32_t slot2);
void ItemCliInventoryEquipBag(ItemCliInventory* inventory, ItemClient::CBag* bag, uint32_t bagSlot);
void ItemCliInventoryUnequipBag(ItemCliInventory* inventory, ItemClient::CBag* bag);
void ItemCliInventoryAddGold(ItemCliInventory* inventory, int32_t delta);
void ItemCliInventoryAddStorageGold(ItemCliInventory* inventory, int32_t delta);
void ItemCliInventorySetHeldItem(ItemCliInventory* inventory, ItemClient::CItem* item);
void ItemCliInventorySetEquipSet(ItemCliInventory* inventory, uint32_t set, ItemClient::CItem* main,
                                 ItemClient::CItem* off);
void ItemCliInventoryActivateEquipSet(ItemCliInventory* inventory, uint32_t set);
void ItemCliInventoryLeaveEquipSets(ItemCliInventory* inventory, ItemClient::CItem* item);
uint32_t ItemCliInventoryIsEquipActive(const ItemCliInventory* inventory, const ItemClient::CItem* item,
                                       uint32_t slot);

// Ends the item's reservation, when it has one.
void ItemCliUnassign(ItemId itemId);
// Offers: the item's first offer leaves each list; every list goes.
void ItemCliOfferRemoveItem(ItemId itemId);
void ItemCliOffersClear();
