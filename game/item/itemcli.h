// The item client: the client's copy of every item the game server has
// described (carried, equipped, kept in account storage or lying in the
// world), the bags and inventories that hold them, the reservations of
// ground items and the offer lists.
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_ITEM, made and freed with the context; every function fetches
// it afresh from the current context. Each change is announced with a UI
// broadcast.
//
// Two layers of entry points. The operations (ItemCliItemSetData,
// ItemCliInventoryPutItem ...) assert what they need: their callers are our
// own code. The ItemCliApply* functions are what a server message asks: they
// check every condition the operation would assert and every limit below,
// and answer the refused condition's text without changing anything, or null
// once applied. The item messages' handlers refuse with that text.
#pragma once

#include "engine/agent/agent.h"

#include "base/rtl/core/array.h"

#include <cstdint>

using ItemId = uint32_t;

struct ItemCliContext;

// Limits of what the server may name. Ids travel as 16 bits for bags and
// inventories; item ids index a table that grows to the largest one named.
constexpr uint32_t ITEM_ID_LIMIT = 65536;
constexpr uint32_t ITEM_BAG_ID_LIMIT = 65536;
constexpr uint32_t ITEM_INVENTORY_ID_LIMIT = 65536;
constexpr uint32_t ITEM_BAG_SIZE_LIMIT = 256; // a size travels as one byte
constexpr uint32_t ITEM_BOOK_ROW_LIMIT = 1024;
constexpr uint32_t ITEM_BOOK_COLUMN_LIMIT = 256;
constexpr uint32_t ITEM_OFFERS_MAX = 1024; // pending offers, and so offers of a list
constexpr uint32_t ITEM_CODE_WORDS_MAX = 64;
constexpr uint32_t ITEM_NAME_CHARS = 64;
constexpr uint32_t ITEM_INSCRIPTION_CHARS = 32; // with the terminator
constexpr uint32_t ITEM_BOOK_TEXT_CHARS = 8;

// Item types below ITEM_TYPES; materials below ITEM_MATERIALS (of the
// colour tables, game/const/constcolor.h).
constexpr uint32_t ITEM_TYPES = 46;
constexpr uint32_t ITEM_TYPE_BAG = 3;
constexpr uint32_t ITEM_TYPE_HELD = 6; // carried in both hands, shown in slot 0
constexpr uint32_t ITEM_TYPE_COMPONENT = 8;
constexpr uint32_t ITEM_TYPE_BOOK = 43;
// No profession bound; the item's formula when it has none is ITEM_FORMULAS.
constexpr uint32_t ITEM_PROFESSION_NONE = 11;

// Item flags (ItemData::flags). The other bits are the server's and the name
// builder's.
constexpr uint32_t ITEM_FLAG_COMPOSITE = 0x4;       // the model is a composite part
constexpr uint32_t ITEM_FLAG_LOOT_DEF = 0x40;       // the definition id names loot
constexpr uint32_t ITEM_FLAG_UNSTACKABLE = 0x80;    //
constexpr uint32_t ITEM_FLAG_ON_GROUND = 0x2000;    // cleared by a pick-up
constexpr uint32_t ITEM_FLAG_TWO_HANDED = 0x200000; //
constexpr uint32_t ITEM_FLAG_PVP_ITEM = 0x10000000; // the code names a PvP item
// Bit 31 of a described file id asks for the file to be fetched.
constexpr uint32_t ITEM_FILE_FETCH = 0x80000000;

// What ItemCliGetData returns; callers read it directly.
struct ItemData {
    uint32_t fileId; // the model file, never 0 for a described item
    uint8_t type;
    uint8_t material;
    uint16_t dye;   // with item flag 0x20000000 a mix of up to four dye colours
    uint32_t value; // gold value of one unit
    uint32_t flags;
};

// The item code: 32-bit words, one modifier each, ending with the
// terminator. Bits 20-29 the modifier id, 0-17 its value, of which 8-17 the
// ten-bit argument; bit 17 the sign where the modifier is signed. Words from
// the terminator up are never modifiers.
constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
// Bits 8-17 / 0-17 of the first word with the modifier id, or the default.
uint32_t ItemCodeFindArg(const uint32_t code[], uint32_t modifier, uint32_t defaultValue);
uint32_t ItemCodeFindValue(const uint32_t code[], uint32_t modifier, uint32_t defaultValue);

// The registered create and destroy functions of the slot; destroy takes
// null. Create registers the item agent definition in the same context.
ItemCliContext* ItemCliContextCreate();
void ItemCliContextDestroy(ItemCliContext* context);
// The map changes: every inventory with its bags, every item, the file
// table and the offer lists go; the book table stays.
void ItemCliContextReset();

// Items -----------------------------------------------------------------------------------

// UI broadcasts of the items, with ItemCliItemMsg.
enum : uint32_t {
    UI_MSG_ITEM_CHANGED = 0x10000104,
    UI_MSG_ITEM_FILES_READY = 0x10000105,
};
struct ItemCliItemMsg {
    ItemId itemId;
};

// Describes an item (step 1): its data anew, its details gone until step 2
// comes. An existing item keeps its bag place and offered price; *outExisted
// tells whether it existed. A file id with ITEM_FILE_FETCH is fetched.
void ItemCliItemSetData(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material, uint32_t dye,
                        uint32_t formulaPlusOne, uint32_t formulaValue, uint32_t flags, uint32_t value,
                        uint32_t* outExisted);
// Step 2: the item's definition, quantity, base name and code (count words
// without the terminator). A book's page and book files are fetched.
void ItemCliItemSetDetails(ItemId itemId, uint32_t definitionId, uint32_t quantity, const char16_t baseName[],
                           uint32_t codeCount, const uint32_t code[]);
// Refreshes the item's world view and tells the frames and the composite
// models that the item changed.
void ItemCliItemNotifyChanged(ItemId itemId);
void ItemCliItemSetOfferedPrice(ItemId itemId, uint32_t price);
// Frees the item: out of its bag, its equip sets, its inventory's hand and
// its reservation first.
void ItemCliItemFreeId(ItemId itemId);

// Item and book files. The mission client turns the tracking on: from then
// on each item whose files are fetched hears UI_MSG_ITEM_FILES_READY once
// every download is done.
void ItemCliFileTableAdd(ItemId itemId, uint32_t count, const uint32_t fileIds[]);
void ItemCliTrackItemFiles();
bool ItemCliIsTrackingFiles();

// Books: four coded strings per column of a book's row.
constexpr uint32_t ITEM_BOOK_TEXTS = 4;
void ItemCliBookSetColumn(uint32_t bookId, uint32_t column, const char16_t* const texts[ITEM_BOOK_TEXTS]);

// Queries. Unless said otherwise the item must be known (fatal "ptr" or
// "item" otherwise); "detailed" ones need its details (fatal
// "item->IsDetailHigh()").
bool ItemCliValidate(ItemId itemId); // never asserts
const ItemData* ItemCliGetData(ItemId itemId);
uint32_t ItemCliGetQuantity(ItemId itemId);
uint32_t ItemCliGetFormulaId(ItemId itemId);
uint32_t ItemCliGetFormulaValue(ItemId itemId); // 0 without a formula
uint32_t ItemCliGetValue78(ItemId itemId);      // the equip-set mask
uint32_t ItemCliGetBagSlotIndex(ItemId itemId);
bool ItemCliIsFlag2(ItemId itemId); // ITEM_FLAG_COMPOSITE
bool ItemCliIsStackable(ItemId itemId);
const char16_t* ItemCliGetBaseName(ItemId itemId);    // detailed
const char16_t* ItemCliGetInscription(ItemId itemId); // null when none
uint32_t ItemCliGetDefinitionId(ItemId itemId);       // detailed
uint32_t ItemCliGetOfferedPrice(ItemId itemId);
// Detailed.
bool ItemCliIsEquippable(ItemId itemId);
uint32_t ItemCliGetEquipSlotMask(ItemId itemId);
uint32_t ItemCliTypeGetEquipSlot(uint32_t type);
uint32_t ItemCliGetProfession(ItemId itemId);
bool ItemCliHasInscription(ItemId itemId);
// 1 and the definition (or loot definition, item flag 0x40) of a known,
// detailed item; else 0 and *out 0. Never assert.
uint32_t ItemCliGetItemDef(ItemId itemId, uint32_t* out);
uint32_t ItemCliGetLootDef(ItemId itemId, uint32_t* out);
// Modifiers of the code, detailed.
constexpr uint32_t ITEM_DAMAGE_TYPE_NONE = 14;
uint32_t ItemCliGetModifier587(ItemId itemId);
uint32_t ItemCliGetColorComponents(ItemId itemId, uint32_t* components);
uint32_t ItemCliGetElement(ItemId itemId); // ITEM_ELEMENTS: none
uint32_t ItemCliGetModifier598(ItemId itemId);
uint32_t ItemCliGetUpgradeKind(ItemId itemId); // ITEM_TYPES: none
uint32_t ItemCliGetModifier606(ItemId itemId);
uint32_t ItemCliGetModifier614(ItemId itemId);
uint32_t ItemCliGetPvpItemIndex(ItemId itemId); // 0: none
uint32_t ItemCliGetBookId(ItemId itemId);       // ITEM_BOOKS: none
uint32_t ItemCliGetBookPage(ItemId itemId);
// Copies the four texts of the column of the item's book: 1; else 0, all
// four null.
uint32_t ItemCliGetBookEntry(ItemId itemId, uint32_t column, const char16_t* out[ITEM_BOOK_TEXTS]);
uint32_t ItemCliGetElementNameText(uint32_t element);
// The inventory holding the item; 0 for an unknown item or one in none.
uint32_t ItemCliGetItemInventory(ItemId itemId);
// Whether the component (type 8) may be applied to the base item; both
// detailed.
bool ItemCliCanCombine(ItemId baseItemId, ItemId componentItemId);

// Names and descriptions of detailed items, as coded strings (flags as
// ITEM_NAME_* in itemname.h). Each is valid until the next name or text call
// on the thread; callers copy what they keep. The item keeps the texts of
// ITEM_NAME_CACHE_FLAGS, which the queries answer when they ask no more.
// quantity 0 means the item's own.
const char16_t* ItemCliGetDisplayName(ItemId itemId, uint32_t flags, uint32_t quantity);
void ItemCliGetNameTexts(ItemId itemId, uint32_t flags, uint32_t quantity, uint32_t attributeRank,
                         const char16_t** outName, const char16_t** outDescription);
void ItemCliGetNameTextsSimple(ItemId itemId, uint32_t flags, uint32_t quantity, const char16_t** outName,
                               const char16_t** outDescription);
// Null for an item without description lines.
const char16_t* ItemCliGetDescription(ItemId itemId, uint32_t flags, uint32_t attributeRank);
// The PvP item of the table, and an unlock with the code given.
void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t flags, const char16_t** outName,
                           const char16_t** outDescription);
void ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t flags, uint32_t codeCount, const uint32_t code[],
                             const char16_t** outName, const char16_t** outDescription);
// 1 and the attribute and rank of the PvP item's requirement; else 0 with
// those of its last attribute word, or CHAR_ATTRIBS and 0.
uint32_t ItemCliGetPvpItemValue(uint32_t pvpItemIndex, uint32_t* outAttribute, uint32_t* outRank);
const char16_t* ItemCliFormatGold(uint32_t amount, uint32_t flag);

// What a server message asks, checked first (see the top of this header).
// Describing: replace frees an existing item first (and its offers).
const char* ItemCliApplyDescribe(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material,
                                 uint32_t dye, uint32_t formulaPlusOne, uint32_t formulaValue, uint32_t flags,
                                 uint32_t value, bool replace);
const char* ItemCliApplyDetails(ItemId itemId, uint32_t definitionId, uint32_t quantity,
                                const char16_t baseName[], uint32_t codeCount, const uint32_t code[]);
const char* ItemCliApplyItemFree(ItemId itemId);
const char* ItemCliApplyOfferedPrice(ItemId itemId, uint32_t price);
const char* ItemCliApplyBookColumn(uint32_t bookId, uint32_t column,
                                   const char16_t* const texts[ITEM_BOOK_TEXTS]);
// Data and details in one; the item is announced once both are in.
const char* ItemCliApplyDescribeFull(ItemId itemId, uint32_t fileId, uint32_t type, uint32_t material,
                                     uint32_t dye, uint32_t formulaPlusOne, uint32_t formulaValue,
                                     uint32_t flags, uint32_t value, bool replace, uint32_t definitionId,
                                     uint32_t quantity, const char16_t baseName[], uint32_t codeCount,
                                     const uint32_t code[]);
// A detailed item's new quantity: its name and description follow, its
// singular name stays.
const char* ItemCliApplyQuantity(ItemId itemId, uint32_t quantity);
const char* ItemCliApplyInscription(ItemId itemId, const char16_t inscription[]);
const char* ItemCliApplyProfession(ItemId itemId, uint32_t profession);
const char* ItemCliApplyFile(ItemId itemId, uint32_t fileId);

// Character creation shows items the server makes and takes back: the same
// item again (two forms), a new item to show, an item gone. Each {itemId}.
enum : uint32_t {
    UI_MSG_CREATION_ITEM_SAME = 0x100000f5,
    UI_MSG_CREATION_ITEM_NEW = 0x100000f6,
    UI_MSG_CREATION_ITEM_GONE = 0x100000f7,
    UI_MSG_CREATION_ITEM_KEPT = 0x100000f9,
};
// A new item replaces an old one (either may be 0): the old one leaves its
// inventory and is freed.
const char* ItemCliApplyCreationItem(ItemId newItemId, ItemId oldItemId);

// Bags, inventories and equipment ------------------------------------------------------------
//
// An inventory (the player's, a hero's, a pet's; its id is not an agent id)
// holds bags in 21 bag slots and one equipment bag, four weapon sets, a held
// item and gold. Bag types and the bag slot each takes: 1 basic bags, the
// slot named, 0-4; 2 the equipment, no slot (its slot word is
// ITEM_BAG_SLOTS), its item slot k is equipment slot k; 3 the auxiliary
// bag, slot 6; 4 account storage, the slot named, 7-20; 5 the extra bag,
// slot 5. Only basic bags are announced as bags; items are announced in bags
// of types 1 to 5.
constexpr uint32_t ITEM_BAG_SLOTS = 21;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_FIRST = 0;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr uint32_t ITEM_BAG_SLOT_EXTRA = 5;
constexpr uint32_t ITEM_BAG_SLOT_AUX = 6;
constexpr uint32_t ITEM_EQUIP_SLOTS = 9; // 0 main hand, 1 off hand
constexpr uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
constexpr uint32_t ITEM_EQUIP_SET_MASK = 15;
constexpr uint32_t ITEM_PVP_EQUIP_BYTES = 200;

// UI broadcasts of bags and inventories: every payload is 32-bit words.
enum : uint32_t {
    UI_MSG_BAG_ADDED = 0x100000e1,               // {inventoryId, bagSlot, bagItemId or 0}
    UI_MSG_BAG_COMPACTED = 0x100000e2,           // {inventoryId, bagSlot}
    UI_MSG_BAG_SLOTS_SWAPPED = 0x100000e3,       // {inventoryId, slot1, slot2}
    UI_MSG_BAG_REMOVED = 0x100000e4,             // {inventoryId, bagSlot}
    UI_MSG_BAG_RESIZED = 0x100000e5,             // {inventoryId, bagSlot, size}
    UI_MSG_EQUIP_SET_ACTIVATED = 0x100000e7,     // {inventoryId, set}
    UI_MSG_EQUIP_SET_CHANGED = 0x100000e9,       // {inventoryId, set}
    UI_MSG_GOLD_CHANGED = 0x100000ea,            // {inventoryId, gold}
    UI_MSG_GOLD_STORAGE_CHANGED = 0x100000eb,    // {inventoryId, storage gold}
    UI_MSG_BAG_ITEM_ADDED = 0x100000ec,          // {inventoryId, itemId, bagSlot, slot}
    UI_MSG_ITEM_EQUIPPED = 0x100000ed,           // {inventoryId, itemId, equipSlot, active}
    UI_MSG_ITEM_EQUIP_SETS_CHANGED = 0x100000ee, // {inventoryId, itemId, equip-set mask}
    UI_MSG_BAG_ITEM_REMOVED = 0x100000ef,        // {inventoryId, itemId, bagSlot, slot}
    UI_MSG_ITEM_UNEQUIPPED = 0x100000f0,         // {inventoryId, itemId, equipSlot}
    UI_MSG_PVP_EQUIP_READY = 0x100000f8,         // {inventoryId}
};

// Queries of the player's inventory: each needs it (fatal "inventory").
bool ItemCliHasPlayerInventory(); // never asserts
uint32_t ItemCliGetPlayerInventory();
uint32_t ItemCliGetGold();
uint32_t ItemCliGetGoldStorage();
uint32_t ItemCliGetStorageValue(); // the number of storage bags
uint32_t ItemCliGetActiveEquipSet();
// The main and off hand of the set; the off hand reads 0 while the main
// hand is two-handed.
void ItemCliGetWeaponSet(uint32_t set, ItemId out[2]);
// By bag slot (0-20; -1 answers 0 for the id): the bag's id, its item
// count, its bag item, its size (0 without a bag), and its items by slot (0
// for an empty slot).
uint32_t ItemCliGetBagId(int32_t bagSlot);
uint32_t ItemCliGetBagSlotValue(int32_t bagSlot);
ItemId ItemCliGetBagItemId(int32_t bagSlot);
uint32_t ItemCliGetBagSize(int32_t bagSlot);
void ItemCliGetBagContents(int32_t bagSlot, TArray<uint32_t>* out);
// The next item after prevItemId (0: from the start) in the basic bags, in
// order, with the definition; 0 when none.
ItemId ItemCliInventoryEnumBagItems(uint32_t definitionId, ItemId prevItemId);
bool ItemCliIsBasicBagSlot(uint32_t bagSlot);

// Queries of any inventory or item.
// The item of the equipment slot (0 when empty) and whether it is active.
ItemId ItemCliGetEquipped(uint32_t inventoryId, uint32_t slot, uint32_t* outActive);
uint32_t ItemCliGetEquipSlot(ItemId itemId);     // ITEM_EQUIP_SLOTS when not equipped
uint32_t ItemCliGetContainerSlot(ItemId itemId); // its bag's slot word, ITEM_BAG_SLOTS in none
void ItemCliGetBagInfo(ItemId itemId, uint32_t* outSlot, uint32_t* outCount);
void ItemCliGetSalvageItems(uint32_t inventoryId, uint32_t max, ItemId outIds[], uint32_t* outCount);
uint32_t ItemCliEnumPvpItems(uint32_t inventoryId, void* out /* ITEM_PVP_EQUIP_BYTES */);
bool ItemCliHasPvpEquipSpec(uint32_t inventoryId);

// What the server messages ask, checked first. An item id of 0 or one not
// known stands for none where a message allows none (held item, equip
// sets).
const char* ItemCliApplyInventoryCreate(uint32_t inventoryId, uint32_t notPlayer);
const char* ItemCliApplyInventoryDestroy(uint32_t inventoryId);
const char* ItemCliApplyBagAdd(uint32_t inventoryId, uint32_t bagType, uint32_t bagSlot, uint32_t bagId,
                               uint32_t size, ItemId bagItemId);
const char* ItemCliApplyBagRemove(uint32_t inventoryId, uint32_t bagId);
const char* ItemCliApplyBagEquip(uint32_t inventoryId, uint32_t bagSlot, uint32_t bagId, uint32_t size,
                                 ItemId bagItemId);
const char* ItemCliApplyBagUnequip(uint32_t inventoryId, ItemId bagItemId, uint32_t bagId, uint32_t slot);
const char* ItemCliApplyBagResize(uint32_t inventoryId, uint32_t bagId, uint32_t size);
const char* ItemCliApplyBagCompact(uint32_t inventoryId, uint32_t bagId);
const char* ItemCliApplyBagSlotsSwap(uint32_t inventoryId, uint32_t slot1, uint32_t slot2);
const char* ItemCliApplyItemPut(uint32_t inventoryId, ItemId itemId, uint32_t bagId, uint32_t slot);
const char* ItemCliApplyItemMove(uint32_t inventoryId, ItemId itemId, uint32_t bagId, uint32_t slot);
const char* ItemCliApplyItemRemove(uint32_t inventoryId, ItemId itemId);
const char* ItemCliApplyItemSwap(uint32_t inventoryId, ItemId itemId1, ItemId itemId2);
const char* ItemCliApplyHeldItem(uint32_t inventoryId, ItemId itemId);
const char* ItemCliApplyEquipSet(uint32_t inventoryId, uint32_t set, ItemId mainItemId, ItemId offItemId);
const char* ItemCliApplyEquipSetActivate(uint32_t inventoryId, uint32_t set);
// Signed amounts, wrapping.
const char* ItemCliApplyGold(uint32_t inventoryId, int32_t delta);
const char* ItemCliApplyStorageGold(uint32_t inventoryId, int32_t delta);

// Ground items, reservations and offer lists ------------------------------------------------
//
// Items lying in the world are agents of ITEM_AGENT_DEF, created with their
// item id as the class value. The server may reserve one for an owner for a
// while; the owner shows on its world view until the time is up, the item
// is picked up, described anew or freed. Reservations run on the agent
// clock.
constexpr uint32_t ITEM_AGENT_DEF = 4;
// The longest reservation: the agent clock's timers round to 22 bits.
constexpr uint32_t ITEM_ASSIGN_MS_MAX = 0x3FFFFF;

// The six offer lists, filled by pending offers and committed whole.
constexpr uint32_t ITEM_OFFER_LISTS = 6;
enum : uint32_t {
    UI_MSG_OFFER_LIST_CHANGED = 0x100000f3, // {listIndex}
};

// Reserves the item (known and detailed) for the owner for the seconds; a
// duration that is negative or no number ends the reservation at once, one
// beyond ITEM_ASSIGN_MS_MAX is held to it.
void ItemCliItemReserve(ItemId itemId, uint32_t owner, float seconds);
void ItemCliAssign(uint32_t milliseconds, uint32_t owner, ItemId itemId);
// The item was picked up by the agent.
void ItemCliItemPickUp(ItemId itemId, AgentId agent);

void ItemCliOfferAdd(ItemId itemId, uint32_t value1, uint32_t value2, uint32_t ageSeconds);
void ItemCliOfferCommit(uint32_t listIndex, uint32_t value);

const char* ItemCliApplyReserve(ItemId itemId, uint32_t owner, float seconds);
const char* ItemCliApplyPickUp(ItemId itemId, AgentId agent);
const char* ItemCliApplyOfferAdd(ItemId itemId, uint32_t value1, uint32_t value2, uint32_t ageSeconds);
const char* ItemCliApplyOfferCommit(uint32_t listIndex, uint32_t value);

// Requests ----------------------------------------------------------------------------------
//
// Each request asserts what its callers (our own screens) must give it:
// known items ("context->itemTable.Get(itemId)"), the player's inventory
// ("inventory") and bag slots 0-20. A request that depends on the state the
// server reported (an empty bag slot, every bag full, an item already in
// place) sends nothing and answers 0; the others answer 1 when sent.
// Requests need a game connection.
void ItemCliRequestUse(ItemId itemId);
void ItemCliRequestUseOnItem(ItemId sourceItemId, ItemId targetItemId, uint32_t value);
// Bag slot -1 or 21 names no bag (bag id 0).
uint32_t ItemCliRequestMoveToPage(ItemId itemId, uint32_t page, int32_t bagSlot, uint32_t slot);
void ItemCliRequestDestroy(ItemId itemId);
void ItemCliRequestDye(ItemId itemId, uint32_t dyeItemCount, const ItemId dyeItemIds[]);
void ItemCliRequestEquipBag(ItemId bagItemId, uint32_t bagSlot);
void ItemCliRequestApplyToItem(ItemId sourceItemId, ItemId targetItemId);
void ItemCliRequestUseTome(ItemId itemId, uint32_t value);
void ItemCliRequestSelect(ItemId itemId);
// Bag slot -1: the first basic bag that is not full.
uint32_t ItemCliRequestMoveItem(ItemId itemId, int32_t bagSlot, uint32_t slot);
uint32_t ItemCliRequestAuxMove(uint32_t bagSlot);
uint32_t ItemCliRequestBagCommand(int32_t bagSlot, int32_t value);
uint32_t ItemCliRequestMoveStack(ItemId itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot);
void ItemCliRequestSwap(ItemId sourceItemId, uint32_t targetInventoryId, ItemId targetItemId);
void ItemCliSendCommand118();
void ItemCliSendCommand119();
void ItemCliSendCommand120();
void ItemCliSendBagValue(uint32_t value);
void ItemCliRequestGoldTransfer(uint32_t value1, uint32_t value2);
// The bag slot's bag (0 for an empty slot) receives the bag item at slot.
void ItemCliRequestUnequipBag(ItemId bagItemId, uint32_t bagSlot, uint32_t slot);
void ItemCliRequestItemCommand124(ItemId itemId);
void ItemCliRequestApplyUpgrade(uint32_t value, ItemId upgradeItemId);
void ItemCliRequestEquipTarget(uint32_t targetInventoryId, ItemId targetItemId);
void ItemCliSendUpgradeCommand127();
void ItemCliSendUpgradeCommand128();
void ItemCliSetCreationEquipColor(uint32_t equipSlot, uint32_t color);
// Marks the inventory's PvP equipment not valid until the answer comes.
void ItemCliRequestPvpEquipSpec(uint32_t inventoryId);
// Equip slot ITEM_EQUIP_SLOTS (none) is allowed; the template window sends
// mode 255.
void ItemCliRequestPvpItemCreate(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                                 const uint32_t unlockIds[], uint32_t dye, uint32_t equipSlot, uint32_t mode);
