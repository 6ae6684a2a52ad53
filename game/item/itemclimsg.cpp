// The item client's side of the game channel: the descriptors of both
// tables, their registration and the handlers of the server's 56 messages.
//
// Server values. Every handler goes through the checking entry points
// (ItemCliApply*), which refuse what the client's state cannot hold (an
// item, bag or inventory that must exist and does not, an occupied slot, an
// id beyond its limit) before changing anything: the message is refused and
// the connection closes. Messages that merely have nothing to do (315 of
// another kind, 316, 332 for an unknown item) return true.
#include "game/item/itemclimsg.h"
#include "game/item/itemcliint.h"

#include "game/agentview/agentview.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/download/download.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"

#include <cstdio>

namespace {

// Deducing N from the reference to an array lets a caller pass a braced list such as {a, b}. The
// list is a temporary that dies with the calling statement, so the pointer is good only for the
// duration of the call. N is not passed on either: whoever receives msgId has to know how many
// words belong to it.
template <size_t N>
void IBroadcastWords(uint32_t msgId, const uint32_t (&words)[N]) {
    FrameBroadcast(msgId, words, nullptr);
}

// Items -------------------------------------------------------------------------------------

// A described item must have a model file. The refusal's one line names the
// type, as the log has always said it.
bool IRefuseNoFile(const void* message, uint32_t fileId, uint32_t type) {
    // The fetch flag is masked off first, so a file id that holds nothing but the flag counts as
    // no file. The result runs opposite to a handler's: true means the message was refused, and
    // the callers turn it into return false.
    if (fileId & ~ITEM_FILE_FETCH)
        return false;
    // Static storage keeps the text alive after the return, in case the log holds on to the
    // pointer, and one buffer per thread keeps threads from overwriting each other. The next
    // refusal on the same thread reuses it. The fixed text has 15 characters and a 32-bit type at
    // most 10 digits, so 26 bytes with the terminator fit in the 40.
    static thread_local char s_reason[40];
    snprintf(s_reason, sizeof(s_reason), "FileId=0, type=%u", type);
    MsgHandlerLogRefusal(message, s_reason);
    return true;
}

// Shared body of the two short describe messages, which differ only in their id and in the replace
// argument. The id is a parameter because MsgRecord is given the id of the message whose record is
// read, so each wrapper must pass its own.
bool IDescribe(const void* message, uint32_t id, bool replace) {
    const ItemMsgDescribe& r = MsgRecord<ItemMsgDescribe>(message, id);
    // The file check comes before the apply call, so a refused description never reaches the item
    // state. The reason is already logged by then, hence the bare return false instead of
    // MsgHandlerResult.
    if (IRefuseNoFile(message, r.fileId, r.type))
        return false;
    return MsgHandlerResult(message,
                            ItemCliApplyDescribe(r.itemId, r.fileId, r.type, r.material, r.dye, r.formula,
                                                 r.formulaValue, r.flags, r.value, replace));
}

bool IOnDescribe(const void* message, void*) {
    return IDescribe(message, ITEM_MSG_DESCRIBE, false);
}

bool IOnDescribeNew(const void* message, void*) {
    return IDescribe(message, ITEM_MSG_DESCRIBE_NEW, true);
}

// Supplies the second half of an item's data, the part IOnDescribe does not carry. There is no
// file check because this record has no file id. The code words travel as a count and an array,
// and codeCount tells how many entries of r.code were sent.
bool IOnDetails(const void* message, void*) {
    const ItemMsgDetails& r = MsgRecord<ItemMsgDetails>(message, ITEM_MSG_DETAILS);
    return MsgHandlerResult(
        message, ItemCliApplyDetails(r.itemId, r.definitionId, r.quantity, r.baseName, r.codeCount, r.code));
}

// Does in one message what IDescribe and IOnDetails do in two: the record holds the fields of
// both, with the item id only once, and a single apply call takes them together. A field added to
// either half has to be added here and in both full descriptors as well.
bool IDescribeFull(const void* message, uint32_t id, bool replace) {
    const ItemMsgDescribeFull& r = MsgRecord<ItemMsgDescribeFull>(message, id);
    if (IRefuseNoFile(message, r.fileId, r.type))
        return false;
    return MsgHandlerResult(message, ItemCliApplyDescribeFull(r.itemId, r.fileId, r.type, r.material, r.dye,
                                                              r.formula, r.formulaValue, r.flags, r.value,
                                                              replace, r.definitionId, r.quantity, r.baseName,
                                                              r.codeCount, r.code));
}

bool IOnDescribeFull(const void* message, void*) {
    return IDescribeFull(message, ITEM_MSG_DESCRIBE_FULL, false);
}

bool IOnDescribeFullNew(const void* message, void*) {
    return IDescribeFull(message, ITEM_MSG_DESCRIBE_FULL_NEW, true);
}

// ItemMsgItemValue also serves the file, price, pick-up and profession handlers. Their descriptors
// send the second field as U32, U16 or U8, yet all of them read the same r.value, so a change to
// that record affects five messages.
bool IOnQuantity(const void* message, void*) {
    const ItemMsgItemValue& r = MsgRecord<ItemMsgItemValue>(message, ITEM_MSG_QUANTITY);
    return MsgHandlerResult(message, ItemCliApplyQuantity(r.itemId, r.value));
}

bool IOnInscription(const void* message, void*) {
    const ItemMsgInscription& r = MsgRecord<ItemMsgInscription>(message, ITEM_MSG_INSCRIPTION);
    return MsgHandlerResult(message, ItemCliApplyInscription(r.itemId, r.inscription));
}

bool IOnFile(const void* message, void*) {
    const ItemMsgItemValue& r = MsgRecord<ItemMsgItemValue>(message, ITEM_MSG_FILE);
    return MsgHandlerResult(message, ItemCliApplyFile(r.itemId, r.value));
}

bool IOnPrice(const void* message, void*) {
    const ItemMsgItemValue& r = MsgRecord<ItemMsgItemValue>(message, ITEM_MSG_PRICE);
    return MsgHandlerResult(message, ItemCliApplyOfferedPrice(r.itemId, r.value));
}

// Clearing is an offered price of 0, so this message and a price message with value 0 end in the
// same call. Code that reads the price has to take 0 as no offer.
bool IOnPriceClear(const void* message, void*) {
    const ItemMsgItem& r = MsgRecord<ItemMsgItem>(message, ITEM_MSG_PRICE_CLEAR);
    return MsgHandlerResult(message, ItemCliApplyOfferedPrice(r.itemId, 0));
}

bool IOnProfession(const void* message, void*) {
    const ItemMsgItemValue& r = MsgRecord<ItemMsgItemValue>(message, ITEM_MSG_PROFESSION);
    return MsgHandlerResult(message, ItemCliApplyProfession(r.itemId, r.value));
}

bool IOnBookColumn(const void* message, void*) {
    const ItemMsgBookColumn& r = MsgRecord<ItemMsgBookColumn>(message, ITEM_MSG_BOOK_COLUMN);
    // These pointers lead into the message record and are valid no longer than it is. The four
    // initialisers, the four BOOK_TEXT fields of kBookColumn and ITEM_BOOK_TEXTS belong together:
    // a larger constant would leave the last pointers null, and a smaller one would not compile.
    const char16_t* const texts[ITEM_BOOK_TEXTS] = {r.text[0], r.text[1], r.text[2], r.text[3]};
    return MsgHandlerResult(message, ItemCliApplyBookColumn(r.bookId, r.column, texts));
}

// Inventories and bags ----------------------------------------------------------------------

bool IOnInventoryCreate(const void* message, void*) {
    const ItemMsgInventoryCreate& r = MsgRecord<ItemMsgInventoryCreate>(message, ITEM_MSG_INVENTORY_CREATE);
    return MsgHandlerResult(message, ItemCliApplyInventoryCreate(r.inventoryId, r.notPlayer));
}

// 321 and 324 both need the inventory: destroying one that is not there
// would be a contradiction all the same.
bool IOnInventoryDestroy(const void* message, void*) {
    const ItemMsgInventory& r = MsgRecord<ItemMsgInventory>(message, ITEM_MSG_INVENTORY_DESTROY);
    return MsgHandlerResult(message, ItemCliApplyInventoryDestroy(r.inventoryId));
}

bool IOnInventoryRemove(const void* message, void*) {
    const ItemMsgInventory& r = MsgRecord<ItemMsgInventory>(message, ITEM_MSG_INVENTORY_REMOVE);
    return MsgHandlerResult(message, ItemCliApplyInventoryDestroy(r.inventoryId));
}

bool IOnBagAdd(const void* message, void*) {
    const ItemMsgBagAdd& r = MsgRecord<ItemMsgBagAdd>(message, ITEM_MSG_BAG_ADD);
    return MsgHandlerResult(
        message, ItemCliApplyBagAdd(r.inventoryId, r.bagType, r.bagSlot, r.bagId, r.size, r.bagItemId));
}

// Same as IOnBagAdd but without a bag type, neither in the record nor in the apply call, which is
// why kBagEquip is one U8 shorter than kBagAdd.
bool IOnBagEquip(const void* message, void*) {
    const ItemMsgBagEquip& r = MsgRecord<ItemMsgBagEquip>(message, ITEM_MSG_BAG_EQUIP);
    return MsgHandlerResult(message,
                            ItemCliApplyBagEquip(r.inventoryId, r.bagSlot, r.bagId, r.size, r.bagItemId));
}

bool IOnBagRemove(const void* message, void*) {
    const ItemMsgBag& r = MsgRecord<ItemMsgBag>(message, ITEM_MSG_BAG_REMOVE);
    return MsgHandlerResult(message, ItemCliApplyBagRemove(r.inventoryId, r.bagId));
}

// The bag's item id comes before the bag id here, the reverse of IOnBagAdd and IOnBagEquip. The
// slot is the last field of the record and the last argument.
bool IOnBagUnequip(const void* message, void*) {
    const ItemMsgBagUnequip& r = MsgRecord<ItemMsgBagUnequip>(message, ITEM_MSG_BAG_UNEQUIP);
    return MsgHandlerResult(message, ItemCliApplyBagUnequip(r.inventoryId, r.bagItemId, r.bagId, r.slot));
}

bool IOnBagResize(const void* message, void*) {
    const ItemMsgBagResize& r = MsgRecord<ItemMsgBagResize>(message, ITEM_MSG_BAG_RESIZE);
    return MsgHandlerResult(message, ItemCliApplyBagResize(r.inventoryId, r.bagId, r.size));
}

bool IOnBagCompact(const void* message, void*) {
    const ItemMsgBag& r = MsgRecord<ItemMsgBag>(message, ITEM_MSG_BAG_COMPACT);
    return MsgHandlerResult(message, ItemCliApplyBagCompact(r.inventoryId, r.bagId));
}

bool IOnBagSlotsSwap(const void* message, void*) {
    const ItemMsgBagSlotsSwap& r = MsgRecord<ItemMsgBagSlotsSwap>(message, ITEM_MSG_BAG_SLOTS_SWAP);
    return MsgHandlerResult(message, ItemCliApplyBagSlotsSwap(r.inventoryId, r.slot1, r.slot2));
}

// Composite parts of an item that enters a bag are fetched at once, so that
// the models that may wear it have them.
void IFetchCompositeFiles(ItemId itemId) {
    // The item is looked up again by id because the apply call hands back only success or failure.
    // An unknown item or one without the composite flag ends the function quietly, since the fetch
    // is an extra and not part of handling the message.
    const ItemClient::CItem* const item = IItemCliFind(itemId);
    if (!item || !(item->data.flags & ITEM_FLAG_COMPOSITE))
        return;
    ItemCliContext* const context = IItemCliGetContext();
    // This array belongs to the item context and is borrowed to collect the list. It may still
    // hold what an earlier user left, so it is cleared first; without that, old file ids would be
    // queued again. Nothing may count on its contents surviving a call to this function.
    TArray<uint32_t>& files = context->fileTable.scratch;
    files.Clear();
    const uint32_t fileId = item->data.fileId;
    // The item's file id goes in as a list of one, and the files to fetch come back in the array.
    // An empty result means there is nothing to queue, so the download call is skipped.
    CompositeRequestFiles(1, &fileId, &files);
    if (files.Count())
        DownloadQueue(files.Count(), files.Data(), DOWNLOAD_FLAG_URGENT);
}

bool IOnItemPut(const void* message, void*) {
    const ItemMsgItemPlace& r = MsgRecord<ItemMsgItemPlace>(message, ITEM_MSG_ITEM_PUT);
    // The fetch waits for the put to succeed: a refused message closes the connection and must not
    // start downloads. The fetch has no result, so it cannot turn an accepted put into a refusal.
    if (!MsgHandlerResult(message, ItemCliApplyItemPut(r.inventoryId, r.itemId, r.bagId, r.slot)))
        return false;
    IFetchCompositeFiles(r.itemId);
    return true;
}

// Reads the same record as IOnItemPut but requests no composite files: that happens when an item
// is put into a bag, not when it changes place.
bool IOnItemMove(const void* message, void*) {
    const ItemMsgItemPlace& r = MsgRecord<ItemMsgItemPlace>(message, ITEM_MSG_ITEM_MOVE);
    return MsgHandlerResult(message, ItemCliApplyItemMove(r.inventoryId, r.itemId, r.bagId, r.slot));
}

bool IOnItemRemove(const void* message, void*) {
    const ItemMsgInventoryItem& r = MsgRecord<ItemMsgInventoryItem>(message, ITEM_MSG_ITEM_REMOVE);
    return MsgHandlerResult(message, ItemCliApplyItemRemove(r.inventoryId, r.itemId));
}

// One inventory id covers both items, so this message cannot describe a swap between two
// inventories.
bool IOnItemSwap(const void* message, void*) {
    const ItemMsgItemSwap& r = MsgRecord<ItemMsgItemSwap>(message, ITEM_MSG_ITEM_SWAP);
    return MsgHandlerResult(message, ItemCliApplyItemSwap(r.inventoryId, r.itemId1, r.itemId2));
}

bool IOnHeldItem(const void* message, void*) {
    const ItemMsgInventoryItem& r = MsgRecord<ItemMsgInventoryItem>(message, ITEM_MSG_HELD_ITEM);
    return MsgHandlerResult(message, ItemCliApplyHeldItem(r.inventoryId, r.itemId));
}

bool IOnEquipSet(const void* message, void*) {
    const ItemMsgEquipSet& r = MsgRecord<ItemMsgEquipSet>(message, ITEM_MSG_EQUIP_SET);
    return MsgHandlerResult(message, ItemCliApplyEquipSet(r.inventoryId, r.set, r.mainItemId, r.offItemId));
}

bool IOnEquipSetActivate(const void* message, void*) {
    const ItemMsgInventoryValue& r = MsgRecord<ItemMsgInventoryValue>(message, ITEM_MSG_EQUIP_SET_ACTIVATE);
    return MsgHandlerResult(message, ItemCliApplyEquipSetActivate(r.inventoryId, r.value));
}

// Shared body of the four gold messages: storage picks the balance and add the sign. The
// subtraction is done on unsigned values, where wrapping is defined: an amount of 100 becomes
// 0xFFFFFF9C, which reads as -100, while 0x80000000 stays itself and reads as the lowest int32.
// Negating a signed amount would be undefined for that last value.
bool IGold(const void* message, uint32_t id, bool storage, bool add) {
    const ItemMsgGold& r = MsgRecord<ItemMsgGold>(message, id);
    // Gold wraps as the server's counters do.
    const int32_t delta = add ? (int32_t)r.amount : (int32_t)(0u - r.amount);
    return MsgHandlerResult(message, storage ? ItemCliApplyStorageGold(r.inventoryId, delta)
                                             : ItemCliApplyGold(r.inventoryId, delta));
}

// The two flags are storage and then add. Both are bool, so swapping them still compiles and would
// book the amount to the wrong balance or with the wrong sign.
bool IOnGoldAdd(const void* message, void*) {
    return IGold(message, ITEM_MSG_GOLD_ADD, false, true);
}

bool IOnGoldSub(const void* message, void*) {
    return IGold(message, ITEM_MSG_GOLD_SUB, false, false);
}

bool IOnStorageGoldAdd(const void* message, void*) {
    return IGold(message, ITEM_MSG_STORAGE_GOLD_ADD, true, true);
}

bool IOnStorageGoldSub(const void* message, void*) {
    return IGold(message, ITEM_MSG_STORAGE_GOLD_SUB, true, false);
}

// The answer to a PvP equipment request. An inventory that never asked has
// nothing to fill; the entries' unlocks beyond their count keep what they
// held.
bool IOnPvpEquip(const void* message, void*) {
    const ItemMsgPvpEquip& r = MsgRecord<ItemMsgPvpEquip>(message, ITEM_MSG_PVP_EQUIP);
    ASSERT(r.count <= ITEM_PVP_EQUIP_ENTRIES); // the decoder holds the count to its maximum
    // A missing inventory is a normal case here, unlike in the handlers that go through an apply
    // call. The equipSpec pointer doubles as the mark that a request was made, so a null one means
    // nobody is waiting. The message then counts as handled, with nothing written and nothing
    // broadcast.
    ItemCliInventory* const inventory = ItemCliInventoryFind(r.inventoryId);
    if (!inventory || !inventory->equipSpec)
        return true;
    // The first pass only checks and the second only writes. With both in one loop, a bad third
    // entry would leave two new entries mixed with old ones; this way a refusal leaves the stored
    // equipment exactly as it was.
    for (uint32_t i = 0; i < r.count; ++i) {
        const ItemMsgPvpEquipEntry& entry = r.entries[i];
        // This check has to come before the loop over the unlocks, because unlockCount bounds the
        // reads of entry.unlockId there and the writes to out.unlockId in the second pass.
        if (entry.unlockCount > ITEM_PVP_EQUIP_UNLOCKS)
            MSG_HANDLER_REFUSE(message, "unlockCount <= ITEM_UPGRADE_SLOTS");
        if (entry.pvpItemIndex >= ITEM_PVP_ITEM_COUNT)
            MSG_HANDLER_REFUSE(message, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
        // The limit itself passes here, unlike in the two index checks around it, so a stored
        // equipSlot can be anything from 0 up to and including ITEM_EQUIP_SLOTS.
        if (entry.equipSlot > ITEM_EQUIP_SLOTS)
            MSG_HANDLER_REFUSE(message, "equipSlot <= ITEM_EQUIP_SLOTS");
        // Only the ids within unlockCount are checked, and only those are copied later. A check
        // added here must cover the same range as the copy loop.
        for (uint32_t k = 0; k < entry.unlockCount; ++k) {
            if (entry.unlockId[k] >= ITEM_PVP_UNLOCK_COUNT)
                MSG_HANDLER_REFUSE(message, "unlockId < ITEM_PVP_UNLOCK_COUNT");
        }
    }
    ItemCliEquipSpec* const equipment = inventory->equipSpec;
    // The old contents are overwritten in place, with no clearing. If the last answer had five
    // entries and this one has two, entries 2 to 4 still hold the old data, so readers must stop
    // at count.
    equipment->count = r.count;
    for (uint32_t i = 0; i < r.count; ++i) {
        const ItemMsgPvpEquipEntry& entry = r.entries[i];
        ItemCliEquipSpecEntry& out = equipment->entries[i];
        out.equipSlot = entry.equipSlot;
        out.pvpItemIndex = entry.pvpItemIndex;
        out.unlockCount = entry.unlockCount;
        // Stopping at unlockCount leaves stale ids behind it. When an entry had three unlocks and
        // now has one, unlockId[1] and unlockId[2] keep their former values, so readers have to
        // respect unlockCount.
        for (uint32_t k = 0; k < entry.unlockCount; ++k)
            out.unlockId[k] = entry.unlockId[k];
        out.dye = entry.dye;
    }
    // Set after the entries and before the broadcast, so a listener that looks at the equipment on
    // hearing the notice finds it complete and marked valid. An answer with a count of 0 gets here
    // too and yields a valid but empty list.
    equipment->valid = 1;
    // Only the inventory id is sent; the listener has to look up the inventory and read its
    // equipSpec itself.
    IBroadcastWords(UI_MSG_PVP_EQUIP_READY, {r.inventoryId});
    return true;
}

// Items in the world, offers and character creation ----------------------------------------

bool IOnAssign(const void* message, void*) {
    // The reservation time arrives as a float, whereas the age in IOnOfferAdd arrives as an
    // integer, though both are given in seconds.
    const ItemMsgAssign& r = MsgRecord<ItemMsgAssign>(message, ITEM_MSG_ASSIGN);
    return MsgHandlerResult(message, ItemCliApplyReserve(r.itemId, r.owner, r.seconds));
}

bool IOnPickUp(const void* message, void*) {
    const ItemMsgItemValue& r = MsgRecord<ItemMsgItemValue>(message, ITEM_MSG_PICK_UP);
    return MsgHandlerResult(message, ItemCliApplyPickUp(r.itemId, r.value));
}

// Hands both values to the agent view without touching the item state. There is no result to pass
// on, so this handler never refuses the message.
bool IOnItemModel(const void* message, void*) {
    const ItemMsgValues2& r = MsgRecord<ItemMsgValues2>(message, ITEM_MSG_ITEM_MODEL);
    AvItemSetModel(r.value[0], r.value[1]);
    return true;
}

// The age is sent as a duration and not as a point in time, so client and server need not agree on
// a clock.
bool IOnOfferAdd(const void* message, void*) {
    const ItemMsgOfferAdd& r = MsgRecord<ItemMsgOfferAdd>(message, ITEM_MSG_OFFER_ADD);
    return MsgHandlerResult(message, ItemCliApplyOfferAdd(r.itemId, r.value1, r.value2, r.ageSeconds));
}

bool IOnOfferCommit(const void* message, void*) {
    const ItemMsgValues2& r = MsgRecord<ItemMsgValues2>(message, ITEM_MSG_OFFER_COMMIT);
    return MsgHandlerResult(message, ItemCliApplyOfferCommit(r.value[0], r.value[1]));
}

bool IOnCreationItem(const void* message, void*) {
    const ItemMsgValues2& r = MsgRecord<ItemMsgValues2>(message, ITEM_MSG_CREATION_ITEM);
    return MsgHandlerResult(message, ItemCliApplyCreationItem(r.value[0], r.value[1]));
}

bool IOnCreationSame(const void* message, void*) {
    const ItemMsgValues2& r = MsgRecord<ItemMsgValues2>(message, ITEM_MSG_CREATION_SAME);
    // Only a pair of equal, non-zero values is announced: {7, 7} broadcasts 7, while {7, 8} and
    // {0, 0} broadcast nothing. Without the first test, two empty values would count as the same
    // item. The message is accepted in every case.
    if (r.value[0] && r.value[0] == r.value[1])
        IBroadcastWords(UI_MSG_CREATION_ITEM_SAME, {r.value[0]});
    return true;
}

// Notices forwarded as they come -----------------------------------------------------------

bool IOnBookClose(const void* message, void*) {
    // From here down to the descriptors the handlers leave the item state alone. They read the
    // record, at most broadcast its words under a UI message id, and return true, so none of them
    // refuses a message.
    IBroadcastWords(UI_MSG_BOOK_CLOSED, {MsgRecord<ItemMsgValue>(message, ITEM_MSG_BOOK_CLOSE).value});
    return true;
}

bool IOnBookOpen(const void* message, void*) {
    const ItemMsgValues2& r = MsgRecord<ItemMsgValues2>(message, ITEM_MSG_BOOK_OPEN);
    IBroadcastWords(UI_MSG_BOOK_OPENED, {r.value[0], r.value[1]});
    return true;
}

// Only kind 3 resets the weapon bar; the other kinds are not the client's.
constexpr uint32_t ITEM_WEAPON_BAR_RESET_KIND = 3;

bool IOnWeaponBar(const void* message, void*) {
    const ItemMsgValues2& r = MsgRecord<ItemMsgValues2>(message, ITEM_MSG_WEAPON_BAR);
    // The kind is not forwarded. The first broadcast word is a constant 0 and the second is the
    // message's value, so a listener finds the value at index 1.
    if (r.value[0] == ITEM_WEAPON_BAR_RESET_KIND)
        IBroadcastWords(UI_MSG_WEAPON_BAR_RESET, {0, r.value[1]});
    return true;
}

// The record is read and dropped. The handler must stay all the same, because kRecv needs a row
// for each server message and its descriptor gives the message's layout.
bool IOnIgnored(const void* message, void*) {
    MsgRecord<ItemMsgValues3>(message, ITEM_MSG_IGNORED);
    return true;
}

bool IOnNotice339(const void* message, void*) {
    const ItemMsgValues3& r = MsgRecord<ItemMsgValues3>(message, ITEM_MSG_NOTICE_339);
    IBroadcastWords(UI_MSG_ITEM_NOTICE_339, {r.value[0], r.value[1], r.value[2]});
    return true;
}

// The count is not passed on: words beyond it are zero in the record.
void INoticeValues(const void* message, uint32_t id, uint32_t msgId) {
    // Sends five words every time. With a single value v the listener gets {value1, value2, v, 0,
    // 0} and cannot tell a missing value from a zero that was sent. The three indexes are written
    // out, so raising ITEM_NOTICE_VALUES alone would not forward any further values.
    const ItemMsgNoticeValues& r = MsgRecord<ItemMsgNoticeValues>(message, id);
    IBroadcastWords(msgId, {r.value1, r.value2, r.values[0], r.values[1], r.values[2]});
}

bool IOnNotice354(const void* message, void*) {
    INoticeValues(message, ITEM_MSG_NOTICE_354, UI_MSG_ITEM_NOTICE_354);
    return true;
}

bool IOnNotice361(const void* message, void*) {
    INoticeValues(message, ITEM_MSG_NOTICE_361, UI_MSG_ITEM_NOTICE_361);
    return true;
}

// For messages that consist of their id alone. The broadcast carries a null pointer in place of
// words, so a listener to one of these ids must not read any.
void IPlain(const void* message, uint32_t id, uint32_t msgId) {
    MsgRecord<ItemMsgEmpty>(message, id);
    FrameBroadcast(msgId, nullptr, nullptr);
}

bool IOnNotice355(const void* message, void*) {
    IPlain(message, ITEM_MSG_NOTICE_355, UI_MSG_ITEM_NOTICE_355);
    return true;
}

bool IOnNotice356(const void* message, void*) {
    IPlain(message, ITEM_MSG_NOTICE_356, UI_MSG_ITEM_NOTICE_356);
    return true;
}

bool IOnNotice357(const void* message, void*) {
    IPlain(message, ITEM_MSG_NOTICE_357, UI_MSG_ITEM_NOTICE_357);
    return true;
}

bool IOnNotice362(const void* message, void*) {
    IPlain(message, ITEM_MSG_NOTICE_362, UI_MSG_ITEM_NOTICE_362);
    return true;
}

bool IOnNotice363(const void* message, void*) {
    IPlain(message, ITEM_MSG_NOTICE_363, UI_MSG_ITEM_NOTICE_363);
    return true;
}

bool IOnNotice358(const void* message, void*) {
    IBroadcastWords(UI_MSG_ITEM_NOTICE_358, {MsgRecord<ItemMsgValue>(message, ITEM_MSG_NOTICE_358).value});
    return true;
}

bool IOnNotice364(const void* message, void*) {
    IBroadcastWords(UI_MSG_ITEM_NOTICE_364, {MsgRecord<ItemMsgValue>(message, ITEM_MSG_NOTICE_364).value});
    return true;
}

bool IOnNotice360(const void* message, void*) {
    const ItemMsgValues2& r = MsgRecord<ItemMsgValues2>(message, ITEM_MSG_NOTICE_360);
    IBroadcastWords(UI_MSG_ITEM_NOTICE_360, {r.value[0], r.value[1]});
    return true;
}

// Descriptors ------------------------------------------------------------------------------

constexpr MsgField U32 = MSG_FIELD_U32;
// These short names state how a field travels, not how it is stored: a handler reads the decoded
// record, where messages with fields of different widths can share one struct.
constexpr MsgField U16 = MSG_FIELD_INT16;
constexpr MsgField U8 = MSG_FIELD_INT8;
constexpr MsgField F32 = MSG_FIELD_FLOAT;
constexpr MsgField NAME = MsgFieldWstr(ITEM_NAME_CHARS);
constexpr MsgField BOOK_TEXT = MsgFieldWstr(ITEM_BOOK_TEXT_CHARS);
// A repeat marker gives only the largest number of repetitions; the fields behind it are what is
// repeated. It therefore stands directly before its element, as in CODE, U32, and everything from
// there to the end of the descriptor belongs to the repeated group.
constexpr MsgField CODE = MsgFieldRepeat(ITEM_CODE_WORDS_MAX);

// The nine fields common to all four describe messages, as many as IDescribe reads from its
// record. Keeping them in one macro stops the short and full forms from drifting apart. A change
// here must be matched in ItemMsgDescribe and in ItemMsgDescribeFull.
#define ITEM_DESCRIBE_FIELDS U32, U32, U8, U8, U16, U16, U8, U32, U32

// Each descriptor starts with its message id, followed by the fields in the order they travel. The
// order and number of fields must agree with the record type the handler names in MsgRecord; the
// compiler does not compare the two.
const MsgField kAssign[] = {ITEM_MSG_ASSIGN, U32, U16, F32};
const MsgField kBookClose[] = {ITEM_MSG_BOOK_CLOSE, U32};
const MsgField kBookOpen[] = {ITEM_MSG_BOOK_OPEN, U32, U32};
const MsgField kBookColumn[] = {ITEM_MSG_BOOK_COLUMN, U32, U8, BOOK_TEXT, BOOK_TEXT, BOOK_TEXT, BOOK_TEXT};
const MsgField kQuantity[] = {ITEM_MSG_QUANTITY, U32, U32};
const MsgField kInscription[] = {ITEM_MSG_INSCRIPTION, U32, MsgFieldWstr(ITEM_INSCRIPTION_CHARS)};
const MsgField kFile[] = {ITEM_MSG_FILE, U32, U32};
const MsgField kWeaponBar[] = {ITEM_MSG_WEAPON_BAR, U8, U32};
const MsgField kIgnored[] = {ITEM_MSG_IGNORED, U32, U16, U8};
// kItemMove has the same field list, because both messages are read as ItemMsgItemPlace. Changing
// one of them alone would break the other's reading of the record.
const MsgField kItemPut[] = {ITEM_MSG_ITEM_PUT, U16, U32, U16, U8};
const MsgField kBagAdd[] = {ITEM_MSG_BAG_ADD, U16, U8, U8, U16, U8, U32};
// The four gold descriptors must keep one shape, since IGold reads every one of them as
// ItemMsgGold.
const MsgField kGoldAdd[] = {ITEM_MSG_GOLD_ADD, U16, U32};
const MsgField kStorageGoldAdd[] = {ITEM_MSG_STORAGE_GOLD_ADD, U16, U32};
const MsgField kInventoryDestroy[] = {ITEM_MSG_INVENTORY_DESTROY, U16};
const MsgField kBagCompact[] = {ITEM_MSG_BAG_COMPACT, U16, U16};
const MsgField kInventoryCreate[] = {ITEM_MSG_INVENTORY_CREATE, U16, U8};
const MsgField kInventoryRemove[] = {ITEM_MSG_INVENTORY_REMOVE, U16};
const MsgField kBagEquip[] = {ITEM_MSG_BAG_EQUIP, U16, U8, U16, U8, U32};
const MsgField kEquipSet[] = {ITEM_MSG_EQUIP_SET, U16, U8, U32, U32};
const MsgField kEquipSetActivate[] = {ITEM_MSG_EQUIP_SET_ACTIVATE, U16, U8};
const MsgField kBagResize[] = {ITEM_MSG_BAG_RESIZE, U16, U16, U8};
const MsgField kItemMove[] = {ITEM_MSG_ITEM_MOVE, U16, U32, U16, U8};
const MsgField kBagSlotsSwap[] = {ITEM_MSG_BAG_SLOTS_SWAP, U16, U8, U8};
const MsgField kItemRemove[] = {ITEM_MSG_ITEM_REMOVE, U16, U32};
const MsgField kBagRemove[] = {ITEM_MSG_BAG_REMOVE, U16, U16};
const MsgField kGoldSub[] = {ITEM_MSG_GOLD_SUB, U16, U32};
const MsgField kStorageGoldSub[] = {ITEM_MSG_STORAGE_GOLD_SUB, U16, U32};
const MsgField kHeldItem[] = {ITEM_MSG_HELD_ITEM, U16, U32};
const MsgField kItemSwap[] = {ITEM_MSG_ITEM_SWAP, U16, U32, U32};
const MsgField kBagUnequip[] = {ITEM_MSG_BAG_UNEQUIP, U16, U32, U16, U8};
const MsgField kNotice339[] = {ITEM_MSG_NOTICE_339, U32, U8, U8};
const MsgField kPrice[] = {ITEM_MSG_PRICE, U32, U32};
const MsgField kPriceClear[] = {ITEM_MSG_PRICE_CLEAR, U32};
const MsgField kOfferAdd[] = {ITEM_MSG_OFFER_ADD, U32, U32, U32, U32};
// Read as ItemMsgValues2, like the book open, weapon bar, item model, creation and 360 messages,
// although their fields are U8, U16 or U32. The width can differ per message as long as there are
// two plain values.
const MsgField kOfferCommit[] = {ITEM_MSG_OFFER_COMMIT, U8, U8};
const MsgField kPickUp[] = {ITEM_MSG_PICK_UP, U32, U16};
const MsgField kProfession[] = {ITEM_MSG_PROFESSION, U32, U8};
const MsgField kCreationSame[] = {ITEM_MSG_CREATION_SAME, U32, U32};
// The seven fields after the repeat marker make up one entry. The maximum given here is what holds
// r.count to the size of the arrays that IOnPvpEquip reads and writes, so the marker and that
// handler's ASSERT must use the same constant.
const MsgField kPvpEquip[] = {
    ITEM_MSG_PVP_EQUIP, U16, MsgFieldRepeat(ITEM_PVP_EQUIP_ENTRIES), U8, U16, U8, U16, U16, U16, U16};
const MsgField kCreationItem[] = {ITEM_MSG_CREATION_ITEM, U32, U32};
const MsgField kDescribe[] = {ITEM_MSG_DESCRIBE, ITEM_DESCRIBE_FIELDS};
const MsgField kDescribeNew[] = {ITEM_MSG_DESCRIBE_NEW, ITEM_DESCRIBE_FIELDS};
const MsgField kDetails[] = {ITEM_MSG_DETAILS, U32, U32, U32, NAME, CODE, U32};
// The describe fields followed by those of kDetails without its leading item id, which the first
// part already supplies. The New variant below has to stay identical apart from its message id.
const MsgField kDescribeFull[] = {ITEM_MSG_DESCRIBE_FULL, ITEM_DESCRIBE_FIELDS, U32, U32, NAME, CODE, U32};
const MsgField kDescribeFullNew[] = {
    ITEM_MSG_DESCRIBE_FULL_NEW, ITEM_DESCRIBE_FIELDS, U32, U32, NAME, CODE, U32};
// A counted list takes two descriptor entries, the count and then the array, and both are given
// the same maximum. kNotice361 repeats this layout because INoticeValues reads both messages.
const MsgField kNotice354[] = {ITEM_MSG_NOTICE_354, U16, U32, MsgFieldCount16(ITEM_NOTICE_VALUES),
                               MsgFieldArray(2, ITEM_NOTICE_VALUES)};
const MsgField kNotice355[] = {ITEM_MSG_NOTICE_355};
const MsgField kNotice356[] = {ITEM_MSG_NOTICE_356};
const MsgField kNotice357[] = {ITEM_MSG_NOTICE_357};
const MsgField kNotice358[] = {ITEM_MSG_NOTICE_358, U8};
const MsgField kItemModel[] = {ITEM_MSG_ITEM_MODEL, U16, U16};
const MsgField kNotice360[] = {ITEM_MSG_NOTICE_360, U8, U32};
const MsgField kNotice361[] = {ITEM_MSG_NOTICE_361, U16, U32, MsgFieldCount16(ITEM_NOTICE_VALUES),
                               MsgFieldArray(2, ITEM_NOTICE_VALUES)};
const MsgField kNotice362[] = {ITEM_MSG_NOTICE_362};
const MsgField kNotice363[] = {ITEM_MSG_NOTICE_363};
const MsgField kNotice364[] = {ITEM_MSG_NOTICE_364, U8};

#undef ITEM_DESCRIBE_FIELDS

// From here on the descriptors are for messages the client sends, so no handler goes with them.
// Code that sends one must supply its fields in the order listed here.
const MsgField kSendUse[] = {ITEM_MSG_USE, U32};
const MsgField kSendUseOnItem[] = {ITEM_MSG_USE_ON_ITEM, U32, U32, U8};
const MsgField kSendMoveToPage[] = {ITEM_MSG_MOVE_TO_PAGE, U32, U8, U16, U8};
// The descriptor for this id needs its row in kSend like the others, because the table's size is
// checked against the number of client messages.
const MsgField kSend102[] = {ITEM_MSG_UNUSED_102, U16};
const MsgField kSendDestroy[] = {ITEM_MSG_DESTROY, U32};
const MsgField kSendDye[] = {ITEM_MSG_DYE, U32, MsgFieldCount16(ITEM_DYE_MIX_MAX),
                             MsgFieldArray(2, ITEM_DYE_MIX_MAX)};
const MsgField kSendEquipBag[] = {ITEM_MSG_EQUIP_BAG, U32, U8};
const MsgField kSendApplyToItem[] = {ITEM_MSG_APPLY_TO_ITEM, U32, U32};
const MsgField kSendUseTome[] = {ITEM_MSG_USE_TOME, U32, U32};
const MsgField kSend108[] = {ITEM_MSG_UNUSED_108, U32, U32};
const MsgField kSend109[] = {ITEM_MSG_UNUSED_109, U32, U32};
const MsgField kSendSelect[] = {ITEM_MSG_SELECT, U32};
// The group of one U8 and one U32 can occur up to six times after the leading byte.
const MsgField kSend111[] = {ITEM_MSG_UNUSED_111, U8, MsgFieldRepeat(6), U8, U32};
const MsgField kSendMoveItem[] = {ITEM_MSG_MOVE_ITEM, U32, U16, U8};
const MsgField kSendAuxMove[] = {ITEM_MSG_AUX_MOVE, U16};
const MsgField kSendBagCommand[] = {ITEM_MSG_BAG_COMMAND, U8, U8};
const MsgField kSendMoveStack[] = {ITEM_MSG_MOVE_STACK, U32, U32, U16, U8};
const MsgField kSendSwap[] = {ITEM_MSG_SWAP, U16, U32, U32};
const MsgField kSend118[] = {ITEM_MSG_COMMAND_118};
const MsgField kSend119[] = {ITEM_MSG_COMMAND_119};
const MsgField kSend120[] = {ITEM_MSG_COMMAND_120};
const MsgField kSendBagValue[] = {ITEM_MSG_BAG_VALUE, U8};
const MsgField kSendGoldTransfer[] = {ITEM_MSG_GOLD_TRANSFER, U32, U32};
const MsgField kSendUnequipBag[] = {ITEM_MSG_UNEQUIP_BAG, U32, U16, U8};
const MsgField kSend124[] = {ITEM_MSG_ITEM_COMMAND_124, U32};
const MsgField kSendApplyUpgrade[] = {ITEM_MSG_APPLY_UPGRADE, U8, U32};
const MsgField kSendEquipTarget[] = {ITEM_MSG_EQUIP_TARGET, U16, U32};
const MsgField kSend127[] = {ITEM_MSG_UPGRADE_127};
const MsgField kSend128[] = {ITEM_MSG_UPGRADE_128};
const MsgField kSend129[] = {ITEM_MSG_UNUSED_129, U8};
const MsgField kSendCreationColor[] = {ITEM_MSG_CREATION_COLOR, U8, U8};
const MsgField kSendPvpEquip[] = {ITEM_MSG_PVP_EQUIP_REQUEST, U16};
// Here three single bytes follow the counted array. That works because the array's extent comes
// from its own count entry, whereas a repeat marker claims the fields behind it.
const MsgField kSendPvpItemCreate[] = {ITEM_MSG_PVP_ITEM_CREATE,
                                       U16,
                                       U16,
                                       MsgFieldCount16(ITEM_UPGRADE_SLOTS_MAX),
                                       MsgFieldArray(1, ITEM_UPGRADE_SLOTS_MAX),
                                       U8,
                                       U8,
                                       U8};
const MsgField kSend133[] = {ITEM_MSG_UNUSED_133, U8, U8, U8};

// The rows follow the order of the descriptors above, which makes a missing one easy to spot. A
// new client message needs its descriptor, its row here and a matching ITEM_MSG_SEND_IDS.
const MsgSendEntry kSend[] = {
    MsgSend(kSendUse),           MsgSend(kSendUseOnItem),    MsgSend(kSendMoveToPage),
    MsgSend(kSend102),           MsgSend(kSendDestroy),      MsgSend(kSendDye),
    MsgSend(kSendEquipBag),      MsgSend(kSendApplyToItem),  MsgSend(kSendUseTome),
    MsgSend(kSend108),           MsgSend(kSend109),          MsgSend(kSendSelect),
    MsgSend(kSend111),           MsgSend(kSendMoveItem),     MsgSend(kSendAuxMove),
    MsgSend(kSendBagCommand),    MsgSend(kSendMoveStack),    MsgSend(kSendSwap),
    MsgSend(kSend118),           MsgSend(kSend119),          MsgSend(kSend120),
    MsgSend(kSendBagValue),      MsgSend(kSendGoldTransfer), MsgSend(kSendUnequipBag),
    MsgSend(kSend124),           MsgSend(kSendApplyUpgrade), MsgSend(kSendEquipTarget),
    MsgSend(kSend127),           MsgSend(kSend128),          MsgSend(kSend129),
    MsgSend(kSendCreationColor), MsgSend(kSendPvpEquip),     MsgSend(kSendPvpItemCreate),
    MsgSend(kSend133),
};
// This compares only the number of rows. A descriptor listed twice in place of another would still
// pass.
static_assert(arrsize(kSend) == ITEM_MSG_SEND_IDS, "one entry for every client message");

// Ties each descriptor to its handler. All handlers share one signature, so a wrong pairing
// compiles; the id at the head of the descriptor must be the one its handler passes to MsgRecord.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kAssign, IOnAssign),
    MsgRecv(kBookClose, IOnBookClose),
    MsgRecv(kBookOpen, IOnBookOpen),
    MsgRecv(kBookColumn, IOnBookColumn),
    MsgRecv(kQuantity, IOnQuantity),
    MsgRecv(kInscription, IOnInscription),
    MsgRecv(kFile, IOnFile),
    MsgRecv(kWeaponBar, IOnWeaponBar),
    MsgRecv(kIgnored, IOnIgnored),
    MsgRecv(kItemPut, IOnItemPut),
    MsgRecv(kBagAdd, IOnBagAdd),
    MsgRecv(kGoldAdd, IOnGoldAdd),
    MsgRecv(kStorageGoldAdd, IOnStorageGoldAdd),
    MsgRecv(kInventoryDestroy, IOnInventoryDestroy),
    MsgRecv(kBagCompact, IOnBagCompact),
    MsgRecv(kInventoryCreate, IOnInventoryCreate),
    MsgRecv(kInventoryRemove, IOnInventoryRemove),
    MsgRecv(kBagEquip, IOnBagEquip),
    MsgRecv(kEquipSet, IOnEquipSet),
    MsgRecv(kEquipSetActivate, IOnEquipSetActivate),
    MsgRecv(kBagResize, IOnBagResize),
    MsgRecv(kItemMove, IOnItemMove),
    MsgRecv(kBagSlotsSwap, IOnBagSlotsSwap),
    MsgRecv(kItemRemove, IOnItemRemove),
    MsgRecv(kBagRemove, IOnBagRemove),
    MsgRecv(kGoldSub, IOnGoldSub),
    MsgRecv(kStorageGoldSub, IOnStorageGoldSub),
    MsgRecv(kHeldItem, IOnHeldItem),
    MsgRecv(kItemSwap, IOnItemSwap),
    MsgRecv(kBagUnequip, IOnBagUnequip),
    MsgRecv(kNotice339, IOnNotice339),
    MsgRecv(kPrice, IOnPrice),
    MsgRecv(kPriceClear, IOnPriceClear),
    MsgRecv(kOfferAdd, IOnOfferAdd),
    MsgRecv(kOfferCommit, IOnOfferCommit),
    MsgRecv(kPickUp, IOnPickUp),
    MsgRecv(kProfession, IOnProfession),
    MsgRecv(kCreationSame, IOnCreationSame),
    MsgRecv(kPvpEquip, IOnPvpEquip),
    MsgRecv(kCreationItem, IOnCreationItem),
    MsgRecv(kDescribe, IOnDescribe),
    MsgRecv(kDescribeNew, IOnDescribeNew),
    MsgRecv(kDetails, IOnDetails),
    MsgRecv(kDescribeFull, IOnDescribeFull),
    MsgRecv(kDescribeFullNew, IOnDescribeFullNew),
    MsgRecv(kNotice354, IOnNotice354),
    MsgRecv(kNotice355, IOnNotice355),
    MsgRecv(kNotice356, IOnNotice356),
    MsgRecv(kNotice357, IOnNotice357),
    MsgRecv(kNotice358, IOnNotice358),
    MsgRecv(kItemModel, IOnItemModel),
    MsgRecv(kNotice360, IOnNotice360),
    MsgRecv(kNotice361, IOnNotice361),
    MsgRecv(kNotice362, IOnNotice362),
    MsgRecv(kNotice363, IOnNotice363),
    MsgRecv(kNotice364, IOnNotice364),
};
// Adding a server message without a row, or a row without raising the id count, stops the build
// here. As with kSend, it is the count that is checked and not the pairing.
static_assert(arrsize(kRecv) == ITEM_MSG_RECV_IDS, "one handler for every server message");

// The initialiser runs the registration during static initialisation, and the bool exists only to
// give it a place to run. Objects in one source file are initialised from top to bottom, so this
// must stay below both tables. The order across source files is not fixed, so MsgChannelRegister
// cannot count on other files' dynamically initialised objects being ready when it is called from
// here.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
    return true;
}();

} // namespace
