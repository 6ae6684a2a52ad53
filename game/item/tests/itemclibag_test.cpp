// Bags, inventories and equipment: the operations the item messages
// perform, with the broadcasts the inventory and equipment windows hear, the
// queries they read, the refusals of what the server may not ask and a long
// random run that keeps every rule between the records.
#include <gtest/gtest.h>

#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"
#include "game/item/itemcliseam.h"

#include "tests/support/testbroadcast.h"
#include "tests/support/testitemops.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Payload size in bytes for each message the spies are given, four bytes a word. UI_MSG_BAG_ADDED
// is sent as inventory, bag slot and bag item, so its size is 12. The word count of an expected
// IMsg has to match the size here.
const std::map<uint32_t, uint32_t> kBagBroadcasts = {
    {UI_MSG_BAG_ADDED, 12},        {UI_MSG_BAG_COMPACTED, 8},    {UI_MSG_BAG_SLOTS_SWAPPED, 12},
    {UI_MSG_BAG_REMOVED, 8},       {UI_MSG_BAG_RESIZED, 12},     {UI_MSG_EQUIP_SET_ACTIVATED, 8},
    {UI_MSG_EQUIP_SET_CHANGED, 8}, {UI_MSG_GOLD_CHANGED, 8},     {UI_MSG_GOLD_STORAGE_CHANGED, 8},
    {UI_MSG_BAG_ITEM_ADDED, 16},   {UI_MSG_ITEM_EQUIPPED, 16},   {UI_MSG_ITEM_EQUIP_SETS_CHANGED, 12},
    {UI_MSG_BAG_ITEM_REMOVED, 16}, {UI_MSG_ITEM_UNEQUIPPED, 12}, {UI_MSG_ITEM_CHANGED, 4},
};

// Builds an expected broadcast from its words, in the order they are sent. The comparisons with
// spy.Take() are on whole lists, so a missing, extra or reordered broadcast fails too.
TestBroadcast IMsg(uint32_t msgId, std::initializer_list<uint32_t> words) {
    return {msgId, TestBroadcastWords(words)};
}

using Seen = std::vector<TestBroadcast>;

// The player's inventory 1 with its equipment (bag 100, nine slots) and a
// basic bag in slot 0 (bag 10, five slots); items: 1 a sword, 2 a shield,
// 3 a two-handed sword, 4 a held bundle, 5 armour, 6 and 7 plain things.
constexpr uint32_t kInv = 1;
// These are bag ids, not bag slots. The equipment's broadcasts carry bag slot 21 instead of 100,
// and the basic bag's carry bag slot 0 instead of 10.
constexpr uint32_t kEquip = 100;
constexpr uint32_t kBasic = 10;

// Every test starts with an inventory, its equipment bag, an empty basic bag and seven items in no
// bag. Tests call the ItemCliApply functions directly; these return null when applied, or the text
// of the condition that failed.
class ItemCliBagTest : public testing::Test {
protected:
    // The inventory has to come first, since adding a bag to an unknown inventory is refused with
    // "inventory". The second argument of the bag add is the bag's type: 2 for equipment, 1 for a
    // basic bag, and 4 for storage in later tests.
    void SetUp() override {
        ASSERT_EQ(nullptr, ItemCliApplyInventoryCreate(kInv, 0));
        ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 2, 0, kEquip, ITEM_EQUIP_SLOTS, 0));
        ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 1, 0, kBasic, 5, 0));
        IItem(1, 2);
        IItem(2, 24);
        IItem(3, 2, ITEM_FLAG_TWO_HANDED);
        IItem(4, ITEM_TYPE_HELD);
        IItem(5, 4);
        IItem(6, 11);
        IItem(7, 11);
    }
    // Checked after every test, so a test that leaves a stale pointer or a wrong count fails even
    // when its own expectations hold.
    void TearDown() override { EXPECT_EQ(nullptr, IItemCliCheckInvariants()); }

    // Makes an item in two steps, as the server does: first the description, then the details,
    // which need an item already described. The definition id is 700 plus the item id, so item 6
    // gets 706. An ASSERT in here leaves only this helper, and the calling test goes on.
    static void IItem(ItemId itemId, uint32_t type, uint32_t flags = 0) {
        ASSERT_EQ(nullptr, ItemCliApplyDescribe(itemId, 0x1000, type, 0, 0, 0, 0, flags, 1, false));
        ASSERT_EQ(nullptr, ItemCliApplyDetails(itemId, 700 + itemId, 1, u"Thing", 0, nullptr));
    }

    CTestPropScope m_scope;
};

// Items entering and leaving the equipment are announced as equipped and
// unequipped, a hand with the other hand and the active weapon set.
TEST_F(ItemCliBagTest, TheEquipmentAnnouncesItsItemsAndTheirHands) {
    CTestBroadcastSpy spy(kBagBroadcasts);
    // Equip slot 5 is not a hand, so nothing is said about another hand or a weapon set. The words
    // of UI_MSG_ITEM_EQUIPPED are the inventory, the item, the equip slot and whether it is
    // active.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 5, kEquip, 5));
    EXPECT_EQ((Seen{IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 5, 5, 1})}), spy.Take()) << "only the item";
    ASSERT_EQ(nullptr, ItemCliApplyItemRemove(kInv, 5));
    // Leaving the equipment gives two broadcasts, unequipped first and then removed from the bag.
    // The second names the equipment by bag slot 21, although the bag was added with slot 0.
    EXPECT_EQ(
        (Seen{IMsg(UI_MSG_ITEM_UNEQUIPPED, {kInv, 5, 5}), IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 21, 5})}),
        spy.Take());

    // Slot 0 is the main hand, so the sword also enters the active weapon set 0. The last word of
    // UI_MSG_ITEM_EQUIP_SETS_CHANGED is a bit mask of sets: set 0 gives 1, and set 2 gives 4
    // further down.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 1, kEquip, 0));
    EXPECT_EQ(
        (Seen{IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 1, 0, 1}), IMsg(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {kInv, 1, 1}),
              IMsg(UI_MSG_EQUIP_SET_CHANGED, {kInv, 0})}),
        spy.Take());
    // A change in one hand announces the other hand again after it, because what one hand holds
    // can change whether the other is active. Here the sword stays active, so its last word is
    // still 1.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 2, kEquip, 1));
    EXPECT_EQ(
        (Seen{IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 2, 1, 1}), IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 1, 0, 1}),
              IMsg(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {kInv, 2, 1}), IMsg(UI_MSG_EQUIP_SET_CHANGED, {kInv, 0})}),
        spy.Take());

    // The two-handed sword in the main hand turns the off hand inactive.
    ASSERT_EQ(nullptr, ItemCliApplyItemRemove(kInv, 1));
    // The shield is announced again between the sword's two leaving broadcasts. The sword's set
    // mask drops to 0, and only then is the changed set reported.
    EXPECT_EQ(
        (Seen{IMsg(UI_MSG_ITEM_UNEQUIPPED, {kInv, 1, 0}), IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 2, 1, 1}),
              IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 1, 21, 0}),
              IMsg(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {kInv, 1, 0}), IMsg(UI_MSG_EQUIP_SET_CHANGED, {kInv, 0})}),
        spy.Take());
    // Same hand, same sequence as the one-handed sword, but now the shield's active word is 0. It
    // stays in equip slot 1.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 3, kEquip, 0));
    EXPECT_EQ(
        (Seen{IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 3, 0, 1}), IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 2, 1, 0}),
              IMsg(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {kInv, 3, 1}), IMsg(UI_MSG_EQUIP_SET_CHANGED, {kInv, 0})}),
        spy.Take());
    // Starts as 7, which is neither answer, so the checks below fail if the query leaves the value
    // unwritten.
    uint32_t active = 7;
    EXPECT_EQ(2u, ItemCliGetEquipped(kInv, 1, &active));
    EXPECT_EQ(0u, active);
    EXPECT_EQ(1u, ItemCliGetEquipSlot(2));
    // The sword was taken out, and ITEM_EQUIP_SLOTS, one past the last equip slot, is the answer
    // for an item that is not equipped.
    EXPECT_EQ(ITEM_EQUIP_SLOTS, ItemCliGetEquipSlot(1));
    ItemId set[2];
    ItemCliGetWeaponSet(0, set);
    EXPECT_EQ(3u, set[0]);
    EXPECT_EQ(0u, set[1]) << "the off hand of a two-handed set reads empty, though stored";
    // Reads the stored record to show that the shield is still linked. A caller that needs the
    // stored off hand cannot rely on ItemCliGetWeaponSet, which hides it while the main hand is
    // two-handed.
    EXPECT_EQ(2u, IItemCliGetContext()->playerInventory->equipSet[0].off->itemId);

    // A held item makes both hands inactive; one of type 6 shows in slot 0.
    ASSERT_EQ(nullptr, ItemCliApplyHeldItem(kInv, 4));
    // The main hand goes inactive, the held item appears in slot 0 as active, and last the off
    // hand goes inactive. Both the sword and the bundle are announced for slot 0, so a listener
    // must go by the active word.
    EXPECT_EQ((Seen{IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 3, 0, 0}), IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 4, 0, 1}),
                    IMsg(UI_MSG_ITEM_EQUIPPED, {kInv, 2, 1, 0})}),
              spy.Take());
    // The held item is not stored in the equipment: slot 0 still answers with the two-handed
    // sword, now inactive.
    EXPECT_EQ(3u, ItemCliGetEquipped(kInv, 0, &active));
    EXPECT_EQ(0u, active);
    // The queries assert a bad slot or an unknown inventory where the apply functions would return
    // a refusal. Death tests run the statement in a child process, so the fixture's state stays as
    // it was.
    EXPECT_DEATH(ItemCliGetEquipped(kInv, ITEM_EQUIP_SLOTS, &active), "slot < ITEM_EQUIP_SLOTS");
    EXPECT_DEATH(ItemCliGetEquipped(9, 0, &active), "inventory");
}

TEST_F(ItemCliBagTest, BasicBagsAreAnnouncedAndStorageBagsCounted) {
    CTestBroadcastSpy spy(kBagBroadcasts);
    // The words are the inventory, the item, the bag slot and the slot within the bag, so 0 and 3
    // here.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 6, kBasic, 3));
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 6, 0, 3})}), spy.Take());

    // A storage bag: no bag broadcasts, its items are announced, it counts.
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 4, 9, 50, 3, 0));
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 4, 12, 51, 3, 0));
    // Two bags of type 4 were added, in bag slots 9 and 12, so the value is 2. The basic bag and
    // the equipment are not counted.
    EXPECT_EQ(2u, ItemCliGetStorageValue());
    // Item 7 was in no bag, so this move has nothing to announce as leaving and gives only the
    // added broadcast. Since the spy was not emptied after the two bag adds, the list also proves
    // that those were silent.
    ASSERT_EQ(nullptr, ItemCliApplyItemMove(kInv, 7, 50, 2));
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 7, 9, 2})}), spy.Take());
    ASSERT_EQ(nullptr, ItemCliApplyBagRemove(kInv, 51));
    EXPECT_EQ(1u, ItemCliGetStorageValue());
    EXPECT_TRUE(spy.Take().empty());

    // A basic bag with a bag item, announced with the items it holds; its
    // removal announces them leaving first.
    IItem(20, ITEM_TYPE_BAG);
    // The last argument links item 20 to the bag, and that id is the last word of
    // UI_MSG_BAG_ADDED. A bag without a bag item sends 0 there.
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 1, 2, 12, 4, 20));
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_ADDED, {kInv, 2, 20})}), spy.Take());
    uint32_t bagSlot = 0;
    // Starts at 9 so that the expected 0 can only come from the call. The query is asked by the
    // bag item's id and gives the bag's slot and its number of items.
    uint32_t count = 9;
    ItemCliGetBagInfo(20, &bagSlot, &count);
    EXPECT_EQ(2u, bagSlot);
    EXPECT_EQ(0u, count);
    // Gives the bag something to lose. The move's own broadcasts are thrown away, so the next list
    // holds only those of the bag's removal.
    ASSERT_EQ(nullptr, ItemCliApplyItemMove(kInv, 6, 12, 1));
    spy.Take();
    ASSERT_EQ(nullptr, ItemCliApplyBagRemove(kInv, 12));
    // The item leaves while its bag slot 2 can still be named, and after that the bag itself is
    // reported gone.
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 6, 2, 1}), IMsg(UI_MSG_BAG_REMOVED, {kInv, 2})}),
              spy.Take());
    // Bag id 0 stands for an empty bag slot.
    EXPECT_EQ(0u, ItemCliGetBagId(2));
    EXPECT_EQ(0u, ItemCliGetItemInventory(6) == kInv ? 1u : 0u)
        << "the removed bag's items are in no inventory";
    ItemCliGetBagInfo(20, &bagSlot, &count);
    // ITEM_BAG_SLOTS, which is no valid bag slot, is the answer for a bag item without a bag.
    EXPECT_EQ(ITEM_BAG_SLOTS, bagSlot) << "the bag item lost its link";

    // Gold wraps.
    ASSERT_EQ(nullptr, ItemCliApplyGold(kInv, 5));
    // The amount is a signed change to an unsigned total: 5 minus 7 gives 0xFFFFFFFE, with no
    // clamp at zero. The broadcast carries the new total, not the change.
    ASSERT_EQ(nullptr, ItemCliApplyGold(kInv, -7));
    // Storage gold is a separate total with its own broadcast; adding 100 leaves the carried gold
    // alone.
    ASSERT_EQ(nullptr, ItemCliApplyStorageGold(kInv, 100));
    EXPECT_EQ((Seen{IMsg(UI_MSG_GOLD_CHANGED, {kInv, 5}), IMsg(UI_MSG_GOLD_CHANGED, {kInv, 0xFFFFFFFE}),
                    IMsg(UI_MSG_GOLD_STORAGE_CHANGED, {kInv, 100})}),
              spy.Take());
    EXPECT_EQ(0xFFFFFFFEu, ItemCliGetGold());
    EXPECT_EQ(100u, ItemCliGetGoldStorage());
}

TEST_F(ItemCliBagTest, SwappingBagSlotsMovesABagIntoAnEmptySlot) {
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 1, 3, 13, 2, 0));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 6, 13, 1));
    CTestBroadcastSpy spy(kBagBroadcasts);
    ASSERT_EQ(nullptr, ItemCliApplyBagSlotsSwap(kInv, 3, 4));
    // One broadcast covers the whole move. The item inside the bag is not announced, so a listener
    // has to refresh the contents of both slots itself.
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_SLOTS_SWAPPED, {kInv, 3, 4})}), spy.Take());
    EXPECT_EQ(0u, ItemCliGetBagId(3));
    EXPECT_EQ(13u, ItemCliGetBagId(4));
    // The item's container slot follows its bag from 3 to 4, because it is read through the bag.
    EXPECT_EQ(4u, ItemCliGetContainerSlot(6));
    // Bag slot -1 is accepted as a name for no bag and gives 0. Slot -2 asserts, as the last test
    // here shows.
    EXPECT_EQ(0u, ItemCliGetBagId(-1));
    ASSERT_EQ(nullptr, ItemCliApplyBagSlotsSwap(kInv, 4, 4));
    EXPECT_TRUE(spy.Take().empty()) << "a slot with itself";
    // The first slot must hold a bag, and slot 3 is empty after the swap above. The refusal
    // returned is the text of the failed condition.
    EXPECT_EQ(std::string("bag1"), ItemCliApplyBagSlotsSwap(kInv, 3, 4));
}

// A bag cut smaller lets go of the items of its dropped slots and counts
// what is left; one made larger gets empty slots.
TEST_F(ItemCliBagTest, AResizeDropsTheItemsOfTheDroppedSlots) {
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 6, kBasic, 1));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 7, kBasic, 4));
    CTestBroadcastSpy spy(kBagBroadcasts);
    // Cutting five slots to three keeps slots 0 to 2, so item 6 in slot 1 stays and item 7 in slot
    // 4 is let go. No item broadcast is sent for item 7; UI_MSG_BAG_RESIZED has to be enough for a
    // listener.
    ASSERT_EQ(nullptr, ItemCliApplyBagResize(kInv, kBasic, 3));
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_RESIZED, {kInv, 0, 3})}), spy.Take());
    EXPECT_EQ(3u, ItemCliGetBagSize(0));
    EXPECT_EQ(1u, ItemCliGetBagSlotValue(0));
    EXPECT_EQ(0u, ItemCliGetItemInventory(7));
    EXPECT_EQ(ITEM_BAG_SLOTS, ItemCliGetContainerSlot(7));
    // The slot index reads 0 for an item in no bag, the same as for a real first slot. The
    // container slot or the inventory tells the two apart.
    EXPECT_EQ(0u, ItemCliGetBagSlotIndex(7));
    // Growing the bag again does not bring item 7 back: the new slots 3 to 5 read 0, and item 6 is
    // still at index 1.
    ASSERT_EQ(nullptr, ItemCliApplyBagResize(kInv, kBasic, 6));
    TArray<uint32_t> contents;
    ItemCliGetBagContents(0, &contents);
    EXPECT_EQ((std::vector<uint32_t>{0, 6, 0, 0, 0, 0}),
              std::vector<uint32_t>(contents.begin(), contents.end()));

    // Compacting keeps the order.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 7, kBasic, 5));
    spy.Take();
    // Turns {0, 6, 0, 0, 0, 7} into {6, 7, 0, 0, 0, 0}. Like the resize it sends one broadcast for
    // the bag and none for the items that shifted.
    ASSERT_EQ(nullptr, ItemCliApplyBagCompact(kInv, kBasic));
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_COMPACTED, {kInv, 0})}), spy.Take());
    ItemCliGetBagContents(0, &contents);
    EXPECT_EQ((std::vector<uint32_t>{6, 7, 0, 0, 0, 0}),
              std::vector<uint32_t>(contents.begin(), contents.end()));
}

// Only the player's inventory keeps weapon sets.
TEST_F(ItemCliBagTest, EquipSetMessagesOfAnotherInventoryDoNothing) {
    // The second argument is 0 for the player's inventory and 1 for this other one.
    ASSERT_EQ(nullptr, ItemCliApplyInventoryCreate(2, 1));
    CTestBroadcastSpy spy(kBagBroadcasts);
    // Taken after the second inventory exists, so the comparison below covers the two weapon set
    // messages alone.
    const uint64_t before = IItemCliGetStateDigest();
    // These calls return null, which means accepted and not refused; the unchanged digest shows
    // that they had no effect.
    ASSERT_EQ(nullptr, ItemCliApplyEquipSet(2, 1, 1, 2));
    ASSERT_EQ(nullptr, ItemCliApplyEquipSetActivate(2, 3));
    EXPECT_TRUE(spy.Take().empty());
    EXPECT_EQ(before, IItemCliGetStateDigest());

    ASSERT_EQ(nullptr, ItemCliApplyEquipSet(kInv, 2, 1, 2));
    ASSERT_EQ(nullptr, ItemCliApplyEquipSetActivate(kInv, 2));
    // The second activation of the same set is accepted but sends nothing, so the list below holds
    // one UI_MSG_EQUIP_SET_ACTIVATED for two calls.
    ASSERT_EQ(nullptr, ItemCliApplyEquipSetActivate(kInv, 2));
    EXPECT_EQ((Seen{IMsg(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {kInv, 1, 4}),
                    IMsg(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {kInv, 2, 4}),
                    IMsg(UI_MSG_EQUIP_SET_CHANGED, {kInv, 2}), IMsg(UI_MSG_EQUIP_SET_ACTIVATED, {kInv, 2})}),
              spy.Take());
    EXPECT_EQ(2u, ItemCliGetActiveEquipSet());
    // Reads the item's set mask: only set 2 holds it, so 1 shifted by 2 gives 4.
    EXPECT_EQ(4u, ItemCliGetValue78(1));
    // An item moved into storage leaves its sets; a main-hand item leaves
    // the main hand.
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 4, 9, 50, 3, 0));
    // Item 1 was in no bag before this, so it is the arrival in a type 4 bag that clears its mask.
    // The set keeps its off hand, item 2.
    ASSERT_EQ(nullptr, ItemCliApplyItemMove(kInv, 1, 50, 0));
    EXPECT_EQ(0u, ItemCliGetValue78(1));
    ItemId set[2];
    ItemCliGetWeaponSet(2, set);
    EXPECT_EQ(0u, set[0]);
    EXPECT_EQ(2u, set[1]);
}

// Freeing a record takes every pointer at it away first.
TEST_F(ItemCliBagTest, FreedRecordsLeaveNothingPointingAtThem) {
    IItem(20, ITEM_TYPE_BAG);
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 1, 1, 11, 3, 20));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 6, 11, 0));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 1, kEquip, 0));
    ASSERT_EQ(nullptr, ItemCliApplyHeldItem(kInv, 1));
    // The same bag id again without a removal: the old bag lets go of its
    // item and its slot.
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 1, 1, 11, 2, 0));
    // Adding id 11 again works although its bag slot 1 was taken, because the old bag 11 is freed
    // before the slot is checked. Another id in an occupied slot is refused with
    // "!m_bag[bagSlot]".
    EXPECT_EQ(nullptr, IItemCliCheckInvariants());
    EXPECT_EQ(0u, ItemCliGetItemInventory(6));
    // The new bag 11 starts empty: item 6 was let go and is not carried over.
    EXPECT_EQ(0u, ItemCliGetBagSlotValue(1));
    // An item freed in the equipment, in a set and in the hand.
    CTestBroadcastSpy spy(kBagBroadcasts);
    // Item 1 is reachable here from the equipment slot, the active weapon set and the held item,
    // so three places have to forget it before the record goes.
    ASSERT_EQ(nullptr, ItemCliApplyItemFree(1));
    EXPECT_EQ(nullptr, IItemCliCheckInvariants());
    EXPECT_FALSE(ItemCliValidate(1));
    uint32_t active;
    EXPECT_EQ(0u, ItemCliGetEquipped(kInv, 0, &active));
    EXPECT_EQ(nullptr, IItemCliGetContext()->playerInventory->heldItem);
    // Only checks that something was announced. The exact broadcasts of an item leaving a hand are
    // fixed in the first test.
    EXPECT_FALSE(spy.Take().empty());
    // The inventory goes with its equipment bag.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 2, kEquip, 1));
    ASSERT_EQ(nullptr, ItemCliApplyInventoryDestroy(kInv));
    EXPECT_EQ(nullptr, IItemCliCheckInvariants());
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    EXPECT_EQ(0u, ItemCliGetValue78(2));
    // The bag table keeps its length, but every entry has to be null, which covers the basic bag
    // and bag 11 as well as the equipment.
    for (const ItemClient::CBag* const bag : IItemCliGetContext()->bagArray)
        EXPECT_EQ(nullptr, bag);
    // The gold query asserts without a player's inventory, so a caller has to ask
    // ItemCliHasPlayerInventory first.
    EXPECT_DEATH(ItemCliGetGold(), "inventory");
}

TEST_F(ItemCliBagTest, BagItemsEquippedAndUnequipped) {
    IItem(20, ITEM_TYPE_BAG);
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 20, kBasic, 2));
    CTestBroadcastSpy spy(kBagBroadcasts);
    // The arguments are the inventory, bag slot 3, bag id 33, four slots and the bag item. The
    // item first leaves slot 2 of the basic bag, and then the new bag is announced with it.
    ASSERT_EQ(nullptr, ItemCliApplyBagEquip(kInv, 3, 33, 4, 20));
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 20, 0, 2}), IMsg(UI_MSG_BAG_ADDED, {kInv, 3, 20})}),
              spy.Take());
    EXPECT_EQ(33u, ItemCliGetBagId(3));
    EXPECT_EQ(20u, ItemCliGetBagItemId(3));
    // Once equipped, the bag item lies in no bag slot but still belongs to the inventory through
    // the bag it is linked to.
    EXPECT_EQ(kInv, ItemCliGetItemInventory(20));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 6, 33, 0));
    spy.Take();
    // The reverse path, in this order: the contents leave, the bag goes, and the bag item lands in
    // slot 4 of the basic bag.
    ASSERT_EQ(nullptr, ItemCliApplyBagUnequip(kInv, 20, kBasic, 4));
    EXPECT_EQ((Seen{IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 6, 3, 0}), IMsg(UI_MSG_BAG_REMOVED, {kInv, 3}),
                    IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 20, 0, 4})}),
              spy.Take());
    EXPECT_EQ(0u, ItemCliGetBagId(3));
    // The item is an ordinary item in a slot again, with no bag of its own, so a second unequip is
    // refused.
    EXPECT_EQ(std::string("bagItem->GetBag()"), ItemCliApplyBagUnequip(kInv, 20, kBasic, 3));
}

TEST_F(ItemCliBagTest, EnumeratingAndSalvaging) {
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(kInv, 1, 2, 12, 3, 0));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 6, kBasic, 4));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 7, 12, 0));
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 5, kEquip, 5));
    // Gives item 7 the definition id of item 6, so that the search for 706 has two matches in two
    // bags.
    ASSERT_EQ(nullptr, ItemCliApplyDetails(7, 706, 1, u"Thing", 0, nullptr));
    // The second argument is the previous match, with 0 to start. The chain is 6 in bag slot 0,
    // then 7 in bag slot 2, then 0 for the end.
    EXPECT_EQ(6u, ItemCliInventoryEnumBagItems(706, 0));
    EXPECT_EQ(7u, ItemCliInventoryEnumBagItems(706, 6));
    EXPECT_EQ(0u, ItemCliInventoryEnumBagItems(706, 7));
    EXPECT_EQ(0u, ItemCliInventoryEnumBagItems(706, 5)) << "the equipment ends the search";
    // Item 2 is in no inventory, so it cannot serve as a place to continue from. The pattern
    // accepts either of two assertion texts.
    EXPECT_DEATH(ItemCliInventoryEnumBagItems(706, 2), "prevItem->GetInventory\\(\\) == this|inventory");
    ItemId ids[4];
    uint32_t count = 9;
    ItemCliGetSalvageItems(kInv, 4, ids, &count);
    // The bags are listed in slot order and the equipment comes last, so armour 5 follows 6 and 7.
    EXPECT_EQ((std::vector<ItemId>{6, 7, 5}), std::vector<ItemId>(ids, ids + count));
    // With room for one id the list is cut, and the count gives what was written, not how many
    // items there are.
    ItemCliGetSalvageItems(kInv, 1, ids, &count);
    EXPECT_EQ(1u, count);
    EXPECT_TRUE(ItemCliIsBasicBagSlot(4));
    EXPECT_FALSE(ItemCliIsBasicBagSlot(5));
    uint8_t block[ITEM_PVP_EQUIP_BYTES];
    // Without a received equipment record the answer is 0.
    EXPECT_EQ(0u, ItemCliEnumPvpItems(kInv, block));
    EXPECT_FALSE(ItemCliHasPvpEquipSpec(kInv));
}

struct BagRefusal {
    const char* title;
    const char* (*apply)();
    // The whole text that must come back, compared as a string and not as a pattern, so its
    // parentheses need no escaping.
    const char* reason;
};

// The rows count on item 6 lying in slot 0 of the basic bag and item 7 in no bag, which
// RefusalsChangeNothing and the fixture arrange. Several rows sit right on a limit: slot 5 of a
// five-slot bag, size 256, id 0x10000 and set 4.
const BagRefusal kBagRefusals[] = {
    {"a second inventory 1", [] { return ItemCliApplyInventoryCreate(kInv, 0); }, "!inventory"},
    {"an inventory id beyond 16 bits", [] { return ItemCliApplyInventoryCreate(0x10000, 0); },
     "inventoryId < ITEM_INVENTORY_ID_LIMIT"},
    {"an unknown inventory's bag", [] { return ItemCliApplyBagAdd(9, 1, 1, 5, 3, 0); }, "inventory"},
    {"a second equipment bag", [] { return ItemCliApplyBagAdd(kInv, 2, 0, 101, 9, 0); }, "!m_bagEquip"},
    {"an occupied bag slot", [] { return ItemCliApplyBagAdd(kInv, 1, 0, 11, 3, 0); }, "!m_bag[bagSlot]"},
    {"a bag of 256 slots", [] { return ItemCliApplyBagAdd(kInv, 1, 1, 11, 256, 0); },
     "size < ITEM_BAG_SIZE_LIMIT"},
    {"a bag id beyond 16 bits", [] { return ItemCliApplyBagAdd(kInv, 1, 1, 0x10000, 3, 0); },
     "bagId < ITEM_BAG_ID_LIMIT"},
    {"an unknown bag's removal", [] { return ItemCliApplyBagRemove(kInv, 77); }, "bag"},
    {"an unknown item put", [] { return ItemCliApplyItemPut(kInv, 99, kBasic, 0); }, "item"},
    {"into an unknown bag", [] { return ItemCliApplyItemPut(kInv, 6, 77, 0); }, "bag"},
    {"beyond the bag's size", [] { return ItemCliApplyItemPut(kInv, 6, kBasic, 5); },
     "slot < bagParent->GetSize()"},
    {"into an occupied slot", [] { return ItemCliApplyItemMove(kInv, 7, kBasic, 0); },
     "!bagParent->GetItem(slot)"},
    {"a put for an unknown inventory", [] { return ItemCliApplyItemPut(9, 7, kBasic, 1); }, "inventory"},
    {"a removal of an item in no bag", [] { return ItemCliApplyItemRemove(kInv, 7); },
     "item->FlagInternalTest(ITEM_FLAG_INTERNAL_INVENTORY)"},
    {"a swap with itself", [] { return ItemCliApplyItemSwap(kInv, 6, 6); }, "item1 != item2"},
    {"a swap with an item in no bag", [] { return ItemCliApplyItemSwap(kInv, 6, 7); },
     "item2->IsInInventory()"},
    {"a bag equipped in slot 5", [] { return ItemCliApplyBagEquip(kInv, 5, 30, 3, 6); },
     "bagSlot >= ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST"},
    {"a bag item in no bag equipped", [] { return ItemCliApplyBagEquip(kInv, 1, 30, 3, 7); },
     "bagItem->container"},
    {"a swap of a non-basic slot", [] { return ItemCliApplyBagSlotsSwap(kInv, 0, 6); },
     "slot2 >= ITEM_BAG_SLOT_BASIC_FIRST && slot2 <= ITEM_BAG_SLOT_BASIC_LAST"},
    {"weapon set 4", [] { return ItemCliApplyEquipSet(kInv, 4, 1, 2); }, "set < ITEM_PLAYER_EQUIP_SETS"},
    {"activating set 4", [] { return ItemCliApplyEquipSetActivate(kInv, 4); },
     "set < ITEM_PLAYER_EQUIP_SETS"},
    {"gold of an unknown inventory", [] { return ItemCliApplyGold(9, 1); }, "inventory"},
    {"a resize of an unknown bag", [] { return ItemCliApplyBagResize(kInv, 77, 1); }, "bag"},
    {"a resize to 256", [] { return ItemCliApplyBagResize(kInv, kBasic, 256); },
     "size < ITEM_BAG_SIZE_LIMIT"},
};

TEST_F(ItemCliBagTest, RefusalsChangeNothing) {
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(kInv, 6, kBasic, 0));
    CTestBroadcastSpy spy(kBagBroadcasts);
    for (const BagRefusal& refusal : kBagRefusals) {
        // Taken anew for each row, so a row that changed something is blamed itself and does not
        // fail the rows after it.
        const uint64_t before = IItemCliGetStateDigest();
        const char* const reason = refusal.apply();
        ASSERT_NE(nullptr, reason) << refusal.title;
        EXPECT_EQ(std::string(refusal.reason), reason) << refusal.title;
        EXPECT_EQ(before, IItemCliGetStateDigest()) << refusal.title;
    }
    EXPECT_TRUE(spy.Take().empty());
    // Not every odd message is a refusal: removing an unknown item returns null, while removing a
    // known item that is in no bag is refused.
    EXPECT_EQ(nullptr, ItemCliApplyItemRemove(kInv, 99)) << "an unknown item's removal is ignored";
}

// A long random run of what the server may ask, refused or applied: after
// every step every record points only at live records, and the counts and
// back pointers agree.
TEST_F(ItemCliBagTest, ARandomRunKeepsEveryRule) {
    // A fixed seed, and std::mt19937 gives the same sequence on every platform, so a failing step
    // number can be run again.
    std::mt19937 random(74);
    std::vector<uint8_t> bytes(40000);
    for (uint8_t& byte : bytes)
        byte = (uint8_t)random();
    CTestFuzzInput in(bytes.data(), bytes.size());
    uint32_t applied = 0;
    uint32_t steps = 0;
    while (!in.AtEnd()) {
        // Costs a digest at every step, but it is the only way to catch a refusal that had already
        // changed part of the state.
        const uint64_t before = IItemCliGetStateDigest();
        const char* const refusal = TestItemApplyStep(in);
        ++steps;
        if (refusal)
            ASSERT_EQ(before, IItemCliGetStateDigest()) << "step " << steps << " refused " << refusal;
        else
            ++applied;
        const char* const broken = IItemCliCheckInvariants();
        // Stops at the first broken rule, since later steps on a damaged state would only hide
        // which step did it.
        ASSERT_EQ(nullptr, broken) << "after step " << steps << ": " << broken;
        CTestWorld::Get().Advance(100);
    }
    // Keeps the run meaningful: of 1000 steps at least 251 have to be applied, or it would mostly
    // show refusals.
    EXPECT_GT(applied, steps / 4);
    // The rules also have to hold for the emptied context.
    ItemCliContextReset();
    EXPECT_EQ(nullptr, IItemCliCheckInvariants());
}

} // namespace

namespace {

// The operations assert what their callers (our handlers, which check
// first) must never pass.
TEST_F(ItemCliBagTest, TheOperationsAssertTheirConditions) {
    // The text is a regular expression searched for in the child's error output, hence the escaped
    // parentheses. Short texts such as "item" match anywhere in it.
    struct Case {
        const char* text;
        void (*call)();
    };
    // These rows call the operations beneath the apply functions, where a broken condition ends
    // the process and returns nothing. No item has been put in a bag, so items 6 and 7 are
    // described but in no inventory.
    static const Case kCases[] = {
        {"bagParent",
         [] { ItemCliInventoryPutItem(IItemCliGetContext()->playerInventory, IItemCliFind(6), nullptr, 0); }},
        {"slot < bagParent->Size\\(\\)",
         [] {
             // Five is the first slot past the end of the five-slot bag.
             ItemCliInventoryPutItem(IItemCliGetContext()->playerInventory, IItemCliFind(6),
                                     ItemCliBagFind(kBasic), 5);
         }},
        {"bag->GetItem\\(slot\\) == item",
         [] {
             // The slot is valid but empty, so the item found there is not item 6.
             ItemCliInventoryTakeItem(IItemCliGetContext()->playerInventory, IItemCliFind(6),
                                      ItemCliBagFind(kBasic), 0);
         }},
        {"!inventory->bagEquip",
         [] {
             // Makes a second equipment bag by hand while the fixture's bag 100 is in place. It
             // exists only in the death test's child process.
             ItemClient::CBag* const bag = ItemCliBagCreate();
             bag->type = 2;
             ItemCliInventoryAddBag(IItemCliGetContext()->playerInventory, bag);
         }},
        {"!inventory", [] { ItemCliInventoryCreate(kInv, 0); }},
        {"inventory", [] { ItemCliInventoryDestroy(9); }},
        {"slot1 >= ITEM_BAG_SLOT_BASIC_FIRST && slot1 <= ITEM_BAG_SLOT_BASIC_LAST",
         [] { ItemCliInventorySwapBagSlots(IItemCliGetContext()->playerInventory, 5, 0); }},
        {"set < ITEM_PLAYER_EQUIP_SETS",
         [] { ItemCliInventoryActivateEquipSet(IItemCliGetContext()->playerInventory, 4); }},
        {"item1->IsInInventory\\(\\)",
         [] {
             // Neither item is in an inventory; the assertion on the first one is reached first.
             ItemCliInventorySwapItems(IItemCliGetContext()->playerInventory, IItemCliFind(7),
                                       IItemCliFind(6));
         }},
        {"set < ITEM_PLAYER_EQUIP_SETS",
         [] {
             ItemId out[2];
             ItemCliGetWeaponSet(4, out);
         }},
        {"bagSlot < ITEM_BAG_SLOTS", [] { ItemCliGetBagSize(ITEM_BAG_SLOTS); }},
        {"bagSlot >= 0", [] { ItemCliGetBagId(-2); }},
        {"item", [] { ItemCliItemFreeId(99); }},
    };
    for (const Case& c : kCases)
        EXPECT_DEATH(c.call(), c.text) << c.text;
}

} // namespace
