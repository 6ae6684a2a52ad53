// The item client's messages on the game channel: their ids and their
// records as the handlers read them and the requests pack them (each field
// in a 32-bit word, strings and repeats at their full size; see net/msg/msg.h
// for the record form). The server's messages run from 308 to 364 (not
// 329), the client's from 99 to 133 (not 116).
#pragma once

#include "game/item/itemcli.h"

#include <cstdint>

// Server -> client.
enum : uint32_t {
    ITEM_MSG_ASSIGN = 308,             // ItemMsgAssign
    ITEM_MSG_BOOK_CLOSE = 309,         // ItemMsgValue
    ITEM_MSG_BOOK_OPEN = 310,          // ItemMsgValues2
    ITEM_MSG_BOOK_COLUMN = 311,        // ItemMsgBookColumn
    ITEM_MSG_QUANTITY = 312,           // ItemMsgItemValue
    ITEM_MSG_INSCRIPTION = 313,        // ItemMsgInscription
    ITEM_MSG_FILE = 314,               // ItemMsgItemValue
    ITEM_MSG_WEAPON_BAR = 315,         // ItemMsgValues2 {kind, value}
    ITEM_MSG_IGNORED = 316,            // ItemMsgValues3
    ITEM_MSG_ITEM_PUT = 317,           // ItemMsgItemPlace
    ITEM_MSG_BAG_ADD = 318,            // ItemMsgBagAdd
    ITEM_MSG_GOLD_ADD = 319,           // ItemMsgGold
    ITEM_MSG_STORAGE_GOLD_ADD = 320,   // ItemMsgGold
    ITEM_MSG_INVENTORY_DESTROY = 321,  // ItemMsgInventory
    ITEM_MSG_BAG_COMPACT = 322,        // ItemMsgBag
    ITEM_MSG_INVENTORY_CREATE = 323,   // ItemMsgInventoryCreate
    ITEM_MSG_INVENTORY_REMOVE = 324,   // ItemMsgInventory
    ITEM_MSG_BAG_EQUIP = 325,          // ItemMsgBagEquip
    ITEM_MSG_EQUIP_SET = 326,          // ItemMsgEquipSet
    ITEM_MSG_EQUIP_SET_ACTIVATE = 327, // ItemMsgInventoryValue
    ITEM_MSG_BAG_RESIZE = 328,         // ItemMsgBagResize
    ITEM_MSG_ITEM_MOVE = 330,          // ItemMsgItemPlace
    ITEM_MSG_BAG_SLOTS_SWAP = 331,     // ItemMsgBagSlotsSwap
    ITEM_MSG_ITEM_REMOVE = 332,        // ItemMsgInventoryItem
    ITEM_MSG_BAG_REMOVE = 333,         // ItemMsgBag
    ITEM_MSG_GOLD_SUB = 334,           // ItemMsgGold
    ITEM_MSG_STORAGE_GOLD_SUB = 335,   // ItemMsgGold
    ITEM_MSG_HELD_ITEM = 336,          // ItemMsgInventoryItem
    ITEM_MSG_ITEM_SWAP = 337,          // ItemMsgItemSwap
    ITEM_MSG_BAG_UNEQUIP = 338,        // ItemMsgBagUnequip
    ITEM_MSG_NOTICE_339 = 339,         // ItemMsgValues3
    ITEM_MSG_PRICE = 340,              // ItemMsgItemValue
    ITEM_MSG_PRICE_CLEAR = 341,        // ItemMsgItem
    ITEM_MSG_OFFER_ADD = 342,          // ItemMsgOfferAdd
    ITEM_MSG_OFFER_COMMIT = 343,       // ItemMsgValues2 {listIndex, value}
    ITEM_MSG_PICK_UP = 344,            // ItemMsgItemValue {itemId, agent}
    ITEM_MSG_PROFESSION = 345,         // ItemMsgItemValue
    ITEM_MSG_CREATION_SAME = 346,      // ItemMsgValues2 {itemId1, itemId2}
    ITEM_MSG_PVP_EQUIP = 347,          // ItemMsgPvpEquip
    ITEM_MSG_CREATION_ITEM = 348,      // ItemMsgValues2 {newItemId, oldItemId}
    ITEM_MSG_DESCRIBE = 349,           // ItemMsgDescribe
    ITEM_MSG_DESCRIBE_NEW = 350,       // ItemMsgDescribe
    ITEM_MSG_DETAILS = 351,            // ItemMsgDetails
    ITEM_MSG_DESCRIBE_FULL = 352,      // ItemMsgDescribeFull
    ITEM_MSG_DESCRIBE_FULL_NEW = 353,  // ItemMsgDescribeFull
    ITEM_MSG_NOTICE_354 = 354,         // ItemMsgNoticeValues
    ITEM_MSG_NOTICE_355 = 355,         // ItemMsgEmpty
    ITEM_MSG_NOTICE_356 = 356,         // ItemMsgEmpty
    ITEM_MSG_NOTICE_357 = 357,         // ItemMsgEmpty
    ITEM_MSG_NOTICE_358 = 358,         // ItemMsgValue
    ITEM_MSG_ITEM_MODEL = 359,         // ItemMsgValues2 {itemAgent, sourceAgent}
    ITEM_MSG_NOTICE_360 = 360,         // ItemMsgValues2
    ITEM_MSG_NOTICE_361 = 361,         // ItemMsgNoticeValues
    ITEM_MSG_NOTICE_362 = 362,         // ItemMsgEmpty
    ITEM_MSG_NOTICE_363 = 363,         // ItemMsgEmpty
    ITEM_MSG_NOTICE_364 = 364,         // ItemMsgValue
};
constexpr uint32_t ITEM_MSG_RECV_FIRST = 308;
constexpr uint32_t ITEM_MSG_RECV_LAST = 364;
constexpr uint32_t ITEM_MSG_RECV_IDS = 56;

// Client -> server.
enum : uint32_t {
    ITEM_MSG_USE = 99,                // ItemMsgItem
    ITEM_MSG_USE_ON_ITEM = 100,       // ItemMsgItemPairValue
    ITEM_MSG_MOVE_TO_PAGE = 101,      // ItemMsgMoveToPage
    ITEM_MSG_UNUSED_102 = 102,        // ItemMsgValue
    ITEM_MSG_DESTROY = 103,           // ItemMsgItem
    ITEM_MSG_DYE = 104,               // ItemMsgDye
    ITEM_MSG_EQUIP_BAG = 105,         // ItemMsgItemValue {bagItemId, bagSlot + 1}
    ITEM_MSG_APPLY_TO_ITEM = 106,     // ItemMsgValues2 {sourceItemId, targetItemId}
    ITEM_MSG_USE_TOME = 107,          // ItemMsgItemValue
    ITEM_MSG_UNUSED_108 = 108,        // ItemMsgValues2
    ITEM_MSG_UNUSED_109 = 109,        // ItemMsgValues2
    ITEM_MSG_SELECT = 110,            // ItemMsgItem
    ITEM_MSG_UNUSED_111 = 111,        // never sent
    ITEM_MSG_MOVE_ITEM = 112,         // ItemMsgMoveItem
    ITEM_MSG_AUX_MOVE = 113,          // ItemMsgValue {bagId}
    ITEM_MSG_BAG_COMMAND = 114,       // ItemMsgValues2 {bagSlot, value}
    ITEM_MSG_MOVE_STACK = 115,        // ItemMsgMoveStack
    ITEM_MSG_SWAP = 117,              // ItemMsgValues3 {targetInventoryId, sourceItemId, targetItemId}
    ITEM_MSG_COMMAND_118 = 118,       // ItemMsgEmpty
    ITEM_MSG_COMMAND_119 = 119,       // ItemMsgEmpty
    ITEM_MSG_COMMAND_120 = 120,       // ItemMsgEmpty
    ITEM_MSG_BAG_VALUE = 121,         // ItemMsgValue
    ITEM_MSG_GOLD_TRANSFER = 122,     // ItemMsgValues2
    ITEM_MSG_UNEQUIP_BAG = 123,       // ItemMsgValues3 {bagItemId, bagId, slot + 1}
    ITEM_MSG_ITEM_COMMAND_124 = 124,  // ItemMsgItem
    ITEM_MSG_APPLY_UPGRADE = 125,     // ItemMsgValues2 {value, upgradeItemId}
    ITEM_MSG_EQUIP_TARGET = 126,      // ItemMsgValues2 {targetInventoryId, targetItemId}
    ITEM_MSG_UPGRADE_127 = 127,       // ItemMsgEmpty
    ITEM_MSG_UPGRADE_128 = 128,       // ItemMsgEmpty
    ITEM_MSG_UNUSED_129 = 129,        // ItemMsgValue
    ITEM_MSG_CREATION_COLOR = 130,    // ItemMsgValues2 {equipSlot, color}
    ITEM_MSG_PVP_EQUIP_REQUEST = 131, // ItemMsgValue {inventoryId}
    ITEM_MSG_PVP_ITEM_CREATE = 132,   // ItemMsgPvpItemCreate
    ITEM_MSG_UNUSED_133 = 133,        // ItemMsgValues3
};
constexpr uint32_t ITEM_MSG_SEND_FIRST = 99;
constexpr uint32_t ITEM_MSG_SEND_LAST = 133;
constexpr uint32_t ITEM_MSG_SEND_IDS = 34;

// UI broadcasts of the item notices, each with 32-bit words.
enum : uint32_t {
    UI_MSG_WEAPON_BAR_RESET = 0x100000e8, // {0, value}
    UI_MSG_BOOK_CLOSED = 0x100000f1,      // {fileId}
    UI_MSG_BOOK_OPENED = 0x100000f2,      // {value1, value2}
    UI_MSG_ITEM_NOTICE_354 = 0x100000fb,  // {value1, value2, values[0], values[1], values[2]}
    UI_MSG_ITEM_NOTICE_355 = 0x100000fc,
    UI_MSG_ITEM_NOTICE_356 = 0x100000fd,
    UI_MSG_ITEM_NOTICE_357 = 0x100000fe,
    UI_MSG_ITEM_NOTICE_358 = 0x100000ff, // {value}
    UI_MSG_ITEM_NOTICE_339 = 0x10000101, // {value1, value2, value3}
    UI_MSG_ITEM_NOTICE_361 = 0x10000106, // {value1, value2, values[0], values[1], values[2]}
    UI_MSG_ITEM_NOTICE_360 = 0x10000107, // {value1, value2}
    UI_MSG_ITEM_NOTICE_362 = 0x10000108,
    UI_MSG_ITEM_NOTICE_363 = 0x10000109,
    UI_MSG_ITEM_NOTICE_364 = 0x1000010a, // {value}
};

constexpr uint32_t ITEM_DYE_MIX_MAX = 4;
constexpr uint32_t ITEM_UPGRADE_SLOTS = 3;
constexpr uint32_t ITEM_UPGRADE_SLOTS_MAX = 4;
constexpr uint32_t ITEM_PVP_PAGES = 18;
constexpr uint32_t ITEM_NOTICE_VALUES = 3;

struct ItemMsgEmpty {
    uint32_t id;
};
struct ItemMsgValue {
    uint32_t id;
    uint32_t value;
};
struct ItemMsgValues2 {
    uint32_t id;
    uint32_t value[2];
};
struct ItemMsgValues3 {
    uint32_t id;
    uint32_t value[3];
};
struct ItemMsgItem {
    uint32_t id;
    ItemId itemId;
};
struct ItemMsgItemValue {
    uint32_t id;
    ItemId itemId;
    uint32_t value;
};
struct ItemMsgItemPairValue {
    uint32_t id;
    ItemId sourceItemId;
    ItemId targetItemId;
    uint32_t value;
};

struct ItemMsgDescribe {
    uint32_t id;
    ItemId itemId;
    uint32_t fileId;
    uint32_t type;
    uint32_t material;
    uint32_t dye;
    uint32_t formula; // 0 none, else the formula + 1
    uint32_t formulaValue;
    uint32_t flags;
    uint32_t value;
};
struct ItemMsgDetails {
    uint32_t id;
    ItemId itemId;
    uint32_t definitionId;
    uint32_t quantity;
    char16_t baseName[ITEM_NAME_CHARS];
    uint32_t codeCount;
    uint32_t code[ITEM_CODE_WORDS_MAX];
};
struct ItemMsgDescribeFull {
    uint32_t id;
    ItemId itemId;
    uint32_t fileId;
    uint32_t type;
    uint32_t material;
    uint32_t dye;
    uint32_t formula;
    uint32_t formulaValue;
    uint32_t flags;
    uint32_t value;
    uint32_t definitionId;
    uint32_t quantity;
    char16_t baseName[ITEM_NAME_CHARS];
    uint32_t codeCount;
    uint32_t code[ITEM_CODE_WORDS_MAX];
};
struct ItemMsgInscription {
    uint32_t id;
    ItemId itemId;
    char16_t inscription[ITEM_INSCRIPTION_CHARS];
};
struct ItemMsgBookColumn {
    uint32_t id;
    uint32_t bookId;
    uint32_t column;
    char16_t text[ITEM_BOOK_TEXTS][ITEM_BOOK_TEXT_CHARS];
};

struct ItemMsgInventory {
    uint32_t id;
    uint32_t inventoryId;
};
struct ItemMsgInventoryCreate {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t notPlayer;
};
struct ItemMsgInventoryValue {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t value;
};
struct ItemMsgInventoryItem {
    uint32_t id;
    uint32_t inventoryId;
    ItemId itemId;
};
struct ItemMsgGold {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t amount;
};
struct ItemMsgBagAdd {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t bagType;
    uint32_t bagSlot;
    uint32_t bagId;
    uint32_t size;
    ItemId bagItemId;
};
struct ItemMsgBagEquip {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t bagSlot;
    uint32_t bagId;
    uint32_t size;
    ItemId bagItemId;
};
struct ItemMsgBag {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t bagId;
};
struct ItemMsgBagUnequip {
    uint32_t id;
    uint32_t inventoryId;
    ItemId bagItemId;
    uint32_t bagId;
    uint32_t slot;
};
struct ItemMsgBagResize {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t bagId;
    uint32_t size;
};
struct ItemMsgBagSlotsSwap {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t slot1;
    uint32_t slot2;
};
struct ItemMsgItemPlace {
    uint32_t id;
    uint32_t inventoryId;
    ItemId itemId;
    uint32_t bagId;
    uint32_t slot;
};
struct ItemMsgItemSwap {
    uint32_t id;
    uint32_t inventoryId;
    ItemId itemId1;
    ItemId itemId2;
};
struct ItemMsgEquipSet {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t set;
    ItemId mainItemId;
    ItemId offItemId;
};
struct ItemMsgPvpEquipEntry {
    uint32_t equipSlot;
    uint32_t pvpItemIndex;
    uint32_t unlockCount;
    uint32_t unlockId[3];
    uint32_t dye;
};
struct ItemMsgPvpEquip {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t count;
    ItemMsgPvpEquipEntry entries[7];
};

struct ItemMsgAssign {
    uint32_t id;
    ItemId itemId;
    uint32_t owner;
    float seconds;
};
struct ItemMsgOfferAdd {
    uint32_t id;
    ItemId itemId;
    uint32_t value1;
    uint32_t value2;
    uint32_t ageSeconds;
};
struct ItemMsgNoticeValues {
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
    uint32_t count;
    uint32_t values[ITEM_NOTICE_VALUES];
};

// Requests' own records.
struct ItemMsgMoveToPage {
    uint32_t id;
    ItemId itemId;
    uint32_t page;
    uint32_t bagId;
    uint32_t slot;
};
struct ItemMsgDye {
    uint32_t id;
    ItemId itemId;
    uint32_t count;
    ItemId dyeItemIds[ITEM_DYE_MIX_MAX];
};
struct ItemMsgMoveItem {
    uint32_t id;
    ItemId itemId;
    uint32_t bagId;
    uint32_t slot;
};
struct ItemMsgMoveStack {
    uint32_t id;
    ItemId itemId;
    uint32_t quantity;
    uint32_t bagId;
    uint32_t slot;
};
struct ItemMsgPvpItemCreate {
    uint32_t id;
    uint32_t inventoryId;
    uint32_t pvpItemIndex;
    uint32_t unlockCount;
    uint16_t unlockIds[ITEM_UPGRADE_SLOTS_MAX];
    uint32_t dye;
    uint32_t equipSlot;
    uint32_t mode;
};
