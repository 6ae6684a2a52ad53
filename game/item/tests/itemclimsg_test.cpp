// The item messages as scripted exchanges with the fake game server over the
// real game connection: each server message through its descriptor and
// handler, with the broadcasts the item windows hear, the calls the world
// views see and the state read back; a refused message leaves the state as
// it was, logs its reason and closes the connection. Then every request as
// the server receives it, or nothing sent with the request's answer.
#include <gtest/gtest.h>

#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"
#include "game/item/itemclimsg.h"
#include "game/item/itemcliseam.h"

#include "net/gamelib/gcapi.h"
#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testgameserver.h"
#include "tests/support/testlog.h"
#include "tests/support/testparam.h"
#include "tests/support/testworld.h"

#include "base/os/exe/exeapi.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Seen = std::vector<TestBroadcast>;

// Builds an expected broadcast from its words. With {kInv, 5, 0, 0} for a removed item they are
// the inventory, the item, the bag slot and the slot within the bag.
TestBroadcast IMsg(uint32_t msgId, std::initializer_list<uint32_t> words) {
    return {msgId, TestBroadcastWords(words)};
}

// For notices without a payload, which have size 0 in the table below.
TestBroadcast IPlain(uint32_t msgId) {
    return {msgId, {}};
}

// Payload sizes in bytes for the spy, four a word: UI_MSG_ITEM_NOTICE_354 carries five words and
// has 20. A broadcast that a row expects needs an entry here.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_ITEM_CHANGED, 4},
    {UI_MSG_BAG_ADDED, 12},
    {UI_MSG_BAG_COMPACTED, 8},
    {UI_MSG_BAG_SLOTS_SWAPPED, 12},
    {UI_MSG_BAG_REMOVED, 8},
    {UI_MSG_BAG_RESIZED, 12},
    {UI_MSG_EQUIP_SET_ACTIVATED, 8},
    {UI_MSG_EQUIP_SET_CHANGED, 8},
    {UI_MSG_GOLD_CHANGED, 8},
    {UI_MSG_GOLD_STORAGE_CHANGED, 8},
    {UI_MSG_BAG_ITEM_ADDED, 16},
    {UI_MSG_ITEM_EQUIPPED, 16},
    {UI_MSG_ITEM_EQUIP_SETS_CHANGED, 12},
    {UI_MSG_BAG_ITEM_REMOVED, 16},
    {UI_MSG_ITEM_UNEQUIPPED, 12},
    {UI_MSG_PVP_EQUIP_READY, 4},
    {UI_MSG_OFFER_LIST_CHANGED, 4},
    {UI_MSG_WEAPON_BAR_RESET, 8},
    {UI_MSG_BOOK_CLOSED, 4},
    {UI_MSG_BOOK_OPENED, 8},
    {UI_MSG_CREATION_ITEM_SAME, 4},
    {UI_MSG_CREATION_ITEM_NEW, 4},
    {UI_MSG_CREATION_ITEM_GONE, 4},
    {UI_MSG_CREATION_ITEM_KEPT, 4},
    {UI_MSG_ITEM_NOTICE_354, 20},
    {UI_MSG_ITEM_NOTICE_355, 0},
    {UI_MSG_ITEM_NOTICE_356, 0},
    {UI_MSG_ITEM_NOTICE_357, 0},
    {UI_MSG_ITEM_NOTICE_358, 4},
    {UI_MSG_ITEM_NOTICE_339, 12},
    {UI_MSG_ITEM_NOTICE_361, 20},
    {UI_MSG_ITEM_NOTICE_360, 8},
    {UI_MSG_ITEM_NOTICE_362, 0},
    {UI_MSG_ITEM_NOTICE_363, 0},
    {UI_MSG_ITEM_NOTICE_364, 4},
};

// The world every row starts from: the player's inventory 1 with a basic
// bag in slot 0 (bag 10, four slots) and account storage in slot 8 (bag 20,
// two slots); items 5 and 6 detailed, 5 in bag 10 slot 0; item 7 described
// only.
constexpr uint32_t kInv = 1;
// Bag ids 10 and 20 differ from bag slots 0 and 8, so a row that mixes up the two kinds of number
// fails. Broadcasts carry the slot; the messages and requests that name a bag mostly carry the id.
constexpr uint32_t kBag = 10;
constexpr uint32_t kStorage = 20;

// The message id is a parameter because 349 and 350 share this record: the first updates a known
// item, the second frees it beforehand.
ItemMsgDescribe IDescribeRecord(uint32_t id, ItemId itemId, uint32_t fileId, uint32_t type, uint32_t flags) {
    return {id, itemId, fileId, type, 3, 0x1234, 0, 0, flags, 40};
}

// The definition id is 900 plus the item id, so item 7 reads back 907. The name is copied with its
// terminating zero.
ItemMsgDetails IDetailsRecord(ItemId itemId, uint32_t quantity, std::initializer_list<uint32_t> code) {
    ItemMsgDetails record = {ITEM_MSG_DETAILS, itemId, 900 + itemId, quantity, {}, 0, {}};
    memcpy(record.baseName, u"Staff", sizeof(u"Staff"));
    // Appends the code words and counts them as it goes. The caller must not give more words than
    // the record's array holds, since nothing checks that here.
    for (const uint32_t word : code)
        record.code[record.codeCount++] = word;
    return record;
}

// The record shared by 352 and 353, which joins a description and its details. Quantity is a
// parameter so that a row can set it, and the one code word is already counted in the initializer.
ItemMsgDescribeFull IFullRecord(uint32_t id, ItemId itemId, uint32_t fileId, uint32_t quantity) {
    ItemMsgDescribeFull record = {id, itemId, fileId, 2, 3, 0x1234, 0, 0, 0, 40, 950, quantity, {}, 1, {}};
    memcpy(record.baseName, u"Bow", sizeof(u"Bow"));
    // The modifier's number goes in from bit 20 and its value from bit 8: 587 and 5 make
    // 0x24B00500. ItemCliGetModifier587 gives the value part back.
    record.code[0] = 587u << 20 | 5u << 8;
    return record;
}

// The rows' steps reach the fixture's helpers.
class ItemCliMsgTest : public CTestGameFixture {
public:
    void SetUp() override {
        OpenGame(kBroadcasts);
        ConnectGame();
    }
    // The rules are checked while the game is still open, then the game is closed, and the exe
    // layer goes last.
    void TearDown() override {
        EXPECT_EQ(nullptr, IItemCliCheckInvariants());
        CloseGame();
        ExeTeardown();
    }

    // Builds the common world through real server messages, so it also passes through the
    // handlers. The inventory comes before its bags, the bags before the item put, and each
    // description before its details, because each step is refused without the one before.
    void IWorld() {
        Push(ItemMsgInventoryCreate{ITEM_MSG_INVENTORY_CREATE, kInv, 0});
        Push(ItemMsgBagAdd{ITEM_MSG_BAG_ADD, kInv, 1, 0, kBag, 4, 0});
        // Type 4 is storage. Its bag slot 8 differs from its id 20, and its items are announced
        // like those of a basic bag.
        Push(ItemMsgBagAdd{ITEM_MSG_BAG_ADD, kInv, 4, 8, kStorage, 2, 0});
        for (const ItemId itemId : {5u, 6u}) {
            Push(IDescribeRecord(ITEM_MSG_DESCRIBE, itemId, 0x1000 + itemId, 2, 0));
            Push(IDetailsRecord(itemId, 1, {}));
        }
        // Item 7 gets no details on purpose: rows use it for messages that are refused without
        // them.
        Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 7, 0x1007, 11, 0));
        // Only item 5 is placed; 6 and 7 belong to no inventory until a row puts them somewhere.
        Push(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 5, kBag, 0});
        // A refused message closes the connection, so this one check covers all the pushes above.
        ASSERT_TRUE(m_session->IsConnected());
        // Drops the broadcasts and world calls of the setup, so that a row sees its own alone.
        m_spy->Take();
        CTestWorld::Get().TakeCalls();
    }

    // The item requests the server received since the last call.
    std::vector<Bytes> TakeSent() { return m_session->TakeReceived(ITEM_MSG_SEND_FIRST, ITEM_MSG_SEND_LAST); }
};

// One server message and everything it should cause. A row with a refusal should leave the
// broadcasts empty, since a refused message is expected to change and announce nothing.
struct RecvCase {
    const char* title;
    std::function<void(ItemCliMsgTest&)> before; // after the common world
    // The raw record. Its first four bytes are the message id, which the test reads back for its
    // coverage count and for the log line.
    Bytes record;
    // The complete list in order; an empty one claims that the message is silent.
    Seen broadcasts;
    const char* refusal; // null: handled
    // Reads the state back after the message, or null when the broadcasts and the digest already
    // say enough.
    std::function<void()> check;
};

// What a row reads back after its message.
const ItemClient::CItem* IItem(ItemId itemId) {
    // Gives null for an unknown id, so a row can check that an item is gone.
    return IItemCliFind(itemId);
}

// Rows do not depend on each other, as the test builds the common world afresh for each. A new
// server message needs a row here, or the coverage check at the end of the test fails.
const RecvCase kRecvCases[] = {
    // Items.
    {"349 describes a new item silently",
     nullptr,
     TestRecordBytes(IDescribeRecord(ITEM_MSG_DESCRIBE, 8, 0x1008, 4, 0)),
     {},
     nullptr,
     [] {
         // Stops before the next lines would use the null record of an item that was not made.
         ASSERT_TRUE(IItem(8));
         EXPECT_EQ(0x1008u, ItemCliGetData(8)->fileId);
         EXPECT_FALSE(IItem(8)->IsDetailHigh());
     }},
    {"349 describes a known item anew: its place stays, it is announced",
     nullptr,
     TestRecordBytes(IDescribeRecord(ITEM_MSG_DESCRIBE, 5, 0x2005, 7, 0)),
     {IMsg(UI_MSG_ITEM_CHANGED, {5})},
     nullptr,
     [] {
         EXPECT_EQ(0x2005u, ItemCliGetData(5)->fileId);
         // A second 349 replaces the data but keeps the record's place in its bag, while 350 in a
         // later row empties it.
         EXPECT_EQ(kBag, IItem(5)->container->bagId);
         EXPECT_FALSE(IItem(5)->IsDetailHigh()) << "the details wait for the next message";
     }},
    {"349 with file id 0 is refused",
     nullptr,
     TestRecordBytes(IDescribeRecord(ITEM_MSG_DESCRIBE, 8, 0, 4, 0)),
     {},
     "FileId=0, type=4",
     nullptr},
    {"349 with an item id beyond the limit is refused",
     nullptr,
     TestRecordBytes(IDescribeRecord(ITEM_MSG_DESCRIBE, ITEM_ID_LIMIT, 0x1000, 4, 0)),
     {},
     "itemId < ITEM_ID_LIMIT",
     nullptr},
    {"350 frees the known item first: out of its bag, no announcement of the new one",
     nullptr,
     TestRecordBytes(IDescribeRecord(ITEM_MSG_DESCRIBE_NEW, 5, 0x2005, 7, 0)),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 0, 0})},
     nullptr,
     [] {
         // The record was freed and made again, so the new item 5 is in no bag although it has the
         // same id.
         EXPECT_EQ(nullptr, IItem(5)->container);
         EXPECT_EQ(0x2005u, ItemCliGetData(5)->fileId);
     }},
    {"351 details a described item",
     nullptr,
     TestRecordBytes(IDetailsRecord(7, 3, {587u << 20 | 4u << 8})),
     {},
     nullptr,
     [] {
         EXPECT_EQ(3u, ItemCliGetQuantity(7));
         // 900 plus 7, as IDetailsRecord sets it.
         EXPECT_EQ(907u, ItemCliGetDefinitionId(7));
         EXPECT_EQ(std::u16string(u"Staff"), ItemCliGetBaseName(7));
         // The row sent 587 in the upper bits with 4 from bit 8, and the query gives back the 4.
         EXPECT_EQ(4u, ItemCliGetModifier587(7));
     }},
    {"351 for an unknown item is refused",
     nullptr,
     TestRecordBytes(IDetailsRecord(9, 1, {})),
     {},
     "item",
     nullptr},
    {"351 with a terminator as its last word is refused",
     nullptr,
     TestRecordBytes(IDetailsRecord(7, 1, {ITEM_CODE_TERMINATOR})),
     {},
     "!count || code[count - 1] != ITEM_CODE_TERMINATOR",
     nullptr},
    {"352 data then details, the known item announced once with both",
     nullptr,
     TestRecordBytes(IFullRecord(ITEM_MSG_DESCRIBE_FULL, 5, 0x3005, 2)),
     {IMsg(UI_MSG_ITEM_CHANGED, {5})},
     nullptr,
     [] {
         EXPECT_TRUE(IItem(5)->IsDetailHigh());
         EXPECT_EQ(2u, ItemCliGetQuantity(5));
         // Data and details arrive in one message, so the item stays in its bag and is detailed
         // again at once, unlike after 349 alone.
         EXPECT_EQ(kBag, IItem(5)->container->bagId) << "349 keeps the place";
     }},
    {"352 with bad details changes nothing",
     nullptr,
     [] {
         ItemMsgDescribeFull record = IFullRecord(ITEM_MSG_DESCRIBE_FULL, 5, 0x3005, 2);
         // One above the largest quantity allowed, 0xFFFF. The description half of the record is
         // valid, so an unchanged digest proves that the details are checked before the
         // description is applied.
         record.quantity = 0x10000;
         return TestRecordBytes(record);
     }(),
     {},
     "quantity <= 0xFFFF",
     nullptr},
    {"353 frees first, then data and details",
     nullptr,
     TestRecordBytes(IFullRecord(ITEM_MSG_DESCRIBE_FULL_NEW, 5, 0x3005, 1)),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 0, 0})},
     nullptr,
     [] {
         // As with 350 the old record is freed first, so the place is lost; the details in the
         // same message are kept.
         EXPECT_EQ(nullptr, IItem(5)->container);
         EXPECT_TRUE(IItem(5)->IsDetailHigh());
     }},
    {"353 removes the offers of the item it replaces",
     [](ItemCliMsgTest& t) {
         // Adds item 6 to the pending offers, and the commit below turns them into list 2. Freeing
         // the item then has to empty that list, which is why the row expects the list's broadcast
         // and not one about the item.
         t.Push(ItemMsgOfferAdd{ITEM_MSG_OFFER_ADD, 6, 1, 2, 0});
         t.Push(ItemMsgValues2{ITEM_MSG_OFFER_COMMIT, {2, 0}});
     },
     TestRecordBytes(IFullRecord(ITEM_MSG_DESCRIBE_FULL_NEW, 6, 0x3006, 1)),
     {IMsg(UI_MSG_OFFER_LIST_CHANGED, {2})},
     nullptr,
     [] { EXPECT_EQ(0u, IItemCliGetContext()->offerList[2]->offers.Count()); }},
    {"312 sets the quantity of a detailed item",
     nullptr,
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_QUANTITY, 5, 250}),
     {IMsg(UI_MSG_ITEM_CHANGED, {5})},
     nullptr,
     [] { EXPECT_EQ(250u, ItemCliGetQuantity(5)); }},
    {"312 for an item without details is refused",
     nullptr,
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_QUANTITY, 7, 2}),
     {},
     "item->IsDetailHigh()",
     nullptr},
    {"313 keeps the inscription",
     nullptr,
     [] {
         ItemMsgInscription record = {ITEM_MSG_INSCRIPTION, 6, {}};
         // Copies the terminating zero too; the rest of the array was zeroed by the initializer.
         memcpy(record.inscription, u"For Ayla", sizeof(u"For Ayla"));
         return TestRecordBytes(record);
     }(),
     {IMsg(UI_MSG_ITEM_CHANGED, {6})},
     nullptr,
     [] { EXPECT_EQ(std::u16string(u"For Ayla"), ItemCliGetInscription(6)); }},
    {"313 for an unknown item is refused",
     nullptr,
     TestRecordBytes(ItemMsgInscription{ITEM_MSG_INSCRIPTION, 9, {}}),
     {},
     "item",
     nullptr},
    {"314 adds the item's file to the file table",
     nullptr,
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_FILE, 6, 0x4444}),
     {},
     nullptr,
     [] {
         // Looks the file up the way the table stores it, by the hash of the id and then by the id
         // itself. Item 6 was described with file 0x1006, so 0x4444 can only come from this
         // message.
         const auto& table = IItemCliGetContext()->fileTable.table;
         EXPECT_TRUE(table.Find(HashDword(0x4444u), [](const ItemClient::CFileTable::FileDef& def) {
             return def.fileId == 0x4444;
         }));
     }},
    {"340 sets the offered price",
     nullptr,
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_PRICE, 6, 75}),
     {IMsg(UI_MSG_ITEM_CHANGED, {6})},
     nullptr,
     [] { EXPECT_EQ(75u, ItemCliGetOfferedPrice(6)); }},
    {"341 clears it",
     [](ItemCliMsgTest& t) {
         // Sets a price first, as without one the expected 0 would hold before the message as
         // well.
         t.Push(ItemMsgItemValue{ITEM_MSG_PRICE, 6, 75});
     },
     TestRecordBytes(ItemMsgItem{ITEM_MSG_PRICE_CLEAR, 6}),
     {IMsg(UI_MSG_ITEM_CHANGED, {6})},
     nullptr,
     [] { EXPECT_EQ(0u, ItemCliGetOfferedPrice(6)); }},
    {"341 for an unknown item is refused",
     nullptr,
     TestRecordBytes(ItemMsgItem{ITEM_MSG_PRICE_CLEAR, 9}),
     {},
     "item",
     nullptr},
    {"345 binds the item to a profession without a broadcast",
     nullptr,
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_PROFESSION, 6, 4}),
     {},
     nullptr,
     [] { EXPECT_EQ(4u, ItemCliGetProfession(6)); }},
    {"345 for an unknown item is refused",
     nullptr,
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_PROFESSION, 9, 4}),
     {},
     "item",
     nullptr},
    {"311 fills a column of a book's row",
     nullptr,
     [] {
         // Book 3, column 2, with only the second text filled in.
         ItemMsgBookColumn record = {ITEM_MSG_BOOK_COLUMN, 3, 2, {}};
         memcpy(record.text[1], u"\x0105", sizeof(u"\x0105"));
         return TestRecordBytes(record);
     }(),
     {},
     nullptr,
     [] {
         const ItemCliBookRow& row = IItemCliGetContext()->bookTable[3];
         // Filling column 2 makes the row three long, so columns 0 and 1 exist even though they
         // were never sent.
         ASSERT_EQ(3u, row.Count());
         EXPECT_EQ(std::u16string(u"\x0105"), row[2].text[1]);
         // The text that the message left empty reads as an empty string.
         EXPECT_EQ(std::u16string(u""), row[2].text[0]);
     }},
    {"311 beyond the book rows is refused",
     nullptr,
     TestRecordBytes(ItemMsgBookColumn{ITEM_MSG_BOOK_COLUMN, ITEM_BOOK_ROW_LIMIT, 0, {}}),
     {},
     "bookId < ITEM_BOOK_ROW_LIMIT",
     nullptr},

    // Inventories and bags.
    {"323 creates an inventory",
     nullptr,
     TestRecordBytes(ItemMsgInventoryCreate{ITEM_MSG_INVENTORY_CREATE, 2, 1}),
     {},
     nullptr,
     [] { EXPECT_TRUE(ItemCliInventoryFind(2)); }},
    {"323 for an existing inventory is refused",
     nullptr,
     TestRecordBytes(ItemMsgInventoryCreate{ITEM_MSG_INVENTORY_CREATE, kInv, 0}),
     {},
     "!inventory",
     nullptr},
    {"321 destroys the inventory with its bags, silently",
     nullptr,
     TestRecordBytes(ItemMsgInventory{ITEM_MSG_INVENTORY_DESTROY, kInv}),
     {},
     nullptr,
     [] {
         // The bags go with their inventory and, unlike a bag removed by 333, leave no broadcasts
         // for the item and the bag.
         EXPECT_FALSE(ItemCliHasPlayerInventory());
         EXPECT_FALSE(ItemCliBagFind(kBag));
     }},
    {"324 for an unknown inventory is refused",
     nullptr,
     TestRecordBytes(ItemMsgInventory{ITEM_MSG_INVENTORY_REMOVE, 4}),
     {},
     "inventory",
     nullptr},
    {"318 adds a basic bag",
     nullptr,
     TestRecordBytes(ItemMsgBagAdd{ITEM_MSG_BAG_ADD, kInv, 1, 2, 12, 3, 0}),
     {IMsg(UI_MSG_BAG_ADDED, {kInv, 2, 0})},
     nullptr,
     [] { EXPECT_EQ(12u, ItemCliGetBagId(2)); }},
    {"318 into an occupied bag slot is refused",
     nullptr,
     TestRecordBytes(ItemMsgBagAdd{ITEM_MSG_BAG_ADD, kInv, 1, 0, 12, 3, 0}),
     {},
     "!m_bag[bagSlot]",
     nullptr},
    {"318 a second equipment bag is refused",
     [](ItemCliMsgTest& t) {
         // The common world has no equipment bag, so the first has to be added here for the second
         // to be refused.
         t.Push(ItemMsgBagAdd{ITEM_MSG_BAG_ADD, kInv, 2, 0, 30, 9, 0});
     },
     TestRecordBytes(ItemMsgBagAdd{ITEM_MSG_BAG_ADD, kInv, 2, 0, 31, 9, 0}),
     {},
     "!m_bagEquip",
     nullptr},
    {"325 equips a bag item as the basic bag of its slot",
     [](ItemCliMsgTest& t) {
         // Describes item 8 as a bag and puts it in slot 1 of bag 10, because equipping needs a
         // bag item that lies in a container.
         t.Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 8, 0x1008, ITEM_TYPE_BAG, 0));
         t.Push(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 8, kBag, 1});
     },
     TestRecordBytes(ItemMsgBagEquip{ITEM_MSG_BAG_EQUIP, kInv, 1, 11, 5, 8}),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 8, 0, 1}), IMsg(UI_MSG_BAG_ADDED, {kInv, 1, 8})},
     nullptr,
     [] { EXPECT_EQ(8u, ItemCliGetBagItemId(1)); }},
    {"333 removes a bag",
     nullptr,
     TestRecordBytes(ItemMsgBag{ITEM_MSG_BAG_REMOVE, kInv, kBag}),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 0, 0}), IMsg(UI_MSG_BAG_REMOVED, {kInv, 0})},
     nullptr,
     [] { EXPECT_EQ(0u, ItemCliGetBagId(0)); }},
    {"333 for an unknown bag is refused",
     nullptr,
     TestRecordBytes(ItemMsgBag{ITEM_MSG_BAG_REMOVE, kInv, 99}),
     {},
     "bag",
     nullptr},
    {"338 unequips a basic bag into a slot of another bag",
     [](ItemCliMsgTest& t) {
         // Brings item 8 to the state the message needs: described as a bag, put in a slot, then
         // equipped as bag 11 in bag slot 1. An item without a bag of its own would be refused.
         t.Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 8, 0x1008, ITEM_TYPE_BAG, 0));
         t.Push(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 8, kBag, 1});
         t.Push(ItemMsgBagEquip{ITEM_MSG_BAG_EQUIP, kInv, 1, 11, 5, 8});
         t.m_spy->Take();
     },
     TestRecordBytes(ItemMsgBagUnequip{ITEM_MSG_BAG_UNEQUIP, kInv, 8, kBag, 3}),
     {IMsg(UI_MSG_BAG_REMOVED, {kInv, 1}), IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 8, 0, 3})},
     nullptr,
     [] { EXPECT_EQ(0u, ItemCliGetBagId(1)); }},
    {"328 resizes a bag",
     nullptr,
     TestRecordBytes(ItemMsgBagResize{ITEM_MSG_BAG_RESIZE, kInv, kBag, 6}),
     {IMsg(UI_MSG_BAG_RESIZED, {kInv, 0, 6})},
     nullptr,
     [] { EXPECT_EQ(6u, ItemCliGetBagSize(0)); }},
    {"322 compacts a bag",
     [](ItemCliMsgTest& t) {
         // Moves item 5 from slot 0 to slot 2 to leave a gap, which compacting then closes so that
         // it is back at 0.
         t.Push(ItemMsgItemPlace{ITEM_MSG_ITEM_MOVE, kInv, 5, kBag, 2});
     },
     TestRecordBytes(ItemMsgBag{ITEM_MSG_BAG_COMPACT, kInv, kBag}),
     {IMsg(UI_MSG_BAG_COMPACTED, {kInv, 0})},
     nullptr,
     [] { EXPECT_EQ(0u, ItemCliGetBagSlotIndex(5)); }},
    {"331 with equal slots does nothing",
     nullptr,
     TestRecordBytes(ItemMsgBagSlotsSwap{ITEM_MSG_BAG_SLOTS_SWAP, kInv, 0, 0}),
     {},
     nullptr,
     [] { EXPECT_EQ(kBag, ItemCliGetBagId(0)); }},
    {"331 swaps two basic bag slots",
     nullptr,
     TestRecordBytes(ItemMsgBagSlotsSwap{ITEM_MSG_BAG_SLOTS_SWAP, kInv, 0, 3}),
     {IMsg(UI_MSG_BAG_SLOTS_SWAPPED, {kInv, 0, 3})},
     nullptr,
     [] { EXPECT_EQ(kBag, ItemCliGetBagId(3)); }},
    {"317 puts an item into a bag",
     nullptr,
     TestRecordBytes(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 6, kBag, 1}),
     {IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 6, 0, 1})},
     nullptr,
     [] { EXPECT_EQ(1u, ItemCliGetBagSlotIndex(6)); }},
    {"317 into an occupied slot is refused",
     nullptr,
     TestRecordBytes(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 6, kBag, 0}),
     {},
     "!bagParent->GetItem(slot)",
     nullptr},
    {"317 beyond the bag's size is refused",
     nullptr,
     TestRecordBytes(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 6, kBag, 4}),
     {},
     "slot < bagParent->GetSize()",
     nullptr},
    {"330 moves an item",
     nullptr,
     TestRecordBytes(ItemMsgItemPlace{ITEM_MSG_ITEM_MOVE, kInv, 5, kStorage, 1}),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 0, 0}), IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 5, 8, 1})},
     nullptr,
     [] { EXPECT_EQ(kStorage, IItem(5)->container->bagId); }},
    {"332 takes an item out of its inventory",
     nullptr,
     TestRecordBytes(ItemMsgInventoryItem{ITEM_MSG_ITEM_REMOVE, kInv, 5}),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 0, 0})},
     nullptr,
     [] { EXPECT_EQ(nullptr, IItem(5)->container); }},
    {"332 for an unknown item is ignored",
     nullptr,
     TestRecordBytes(ItemMsgInventoryItem{ITEM_MSG_ITEM_REMOVE, kInv, 9}),
     {},
     nullptr,
     nullptr},
    {"337 swaps two items",
     [](ItemCliMsgTest& t) {
         // Puts item 6 in storage. The swap then takes both items out before either goes in, since
         // a put into an occupied slot is refused.
         t.Push(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 6, kStorage, 0});
     },
     TestRecordBytes(ItemMsgItemSwap{ITEM_MSG_ITEM_SWAP, kInv, 5, 6}),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 0, 0}), IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 6, 8, 0}),
      IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 5, 8, 0}), IMsg(UI_MSG_BAG_ITEM_ADDED, {kInv, 6, 0, 0})},
     nullptr,
     [] { EXPECT_EQ(kStorage, IItem(5)->container->bagId); }},
    {"336 sets and clears the held item",
     nullptr,
     TestRecordBytes(ItemMsgInventoryItem{ITEM_MSG_HELD_ITEM, kInv, 9}),
     {},
     nullptr,
     [] { EXPECT_EQ(nullptr, IItemCliGetContext()->playerInventory->heldItem); }},
    {"326 sets a weapon set; an unknown id is no item",
     nullptr,
     TestRecordBytes(ItemMsgEquipSet{ITEM_MSG_EQUIP_SET, kInv, 2, 5, 99}),
     {IMsg(UI_MSG_ITEM_EQUIP_SETS_CHANGED, {kInv, 5, 4}), IMsg(UI_MSG_EQUIP_SET_CHANGED, {kInv, 2})},
     nullptr,
     [] {
         // Set 2 has bit 4 in the item's mask. Id 99 is unknown and is stored as no item, which
         // reads 0 and is not refused.
         ItemId set[2];
         ItemCliGetWeaponSet(2, set);
         EXPECT_EQ(5u, set[0]);
         EXPECT_EQ(0u, set[1]);
     }},
    {"327 activates a weapon set",
     nullptr,
     TestRecordBytes(ItemMsgInventoryValue{ITEM_MSG_EQUIP_SET_ACTIVATE, kInv, 1}),
     {IMsg(UI_MSG_EQUIP_SET_ACTIVATED, {kInv, 1})},
     nullptr,
     [] { EXPECT_EQ(1u, ItemCliGetActiveEquipSet()); }},
    {"327 beyond the sets is refused",
     nullptr,
     TestRecordBytes(ItemMsgInventoryValue{ITEM_MSG_EQUIP_SET_ACTIVATE, kInv, 4}),
     {},
     "set < ITEM_PLAYER_EQUIP_SETS",
     nullptr},
    {"319 adds carried gold",
     nullptr,
     TestRecordBytes(ItemMsgGold{ITEM_MSG_GOLD_ADD, kInv, 500}),
     {IMsg(UI_MSG_GOLD_CHANGED, {kInv, 500})},
     nullptr,
     [] { EXPECT_EQ(500u, ItemCliGetGold()); }},
    {"334 takes carried gold",
     [](ItemCliMsgTest& t) {
         // 500 minus the 200 of the message leaves 300. The amount is sent as a positive number
         // and the message id gives its direction.
         t.Push(ItemMsgGold{ITEM_MSG_GOLD_ADD, kInv, 500});
     },
     TestRecordBytes(ItemMsgGold{ITEM_MSG_GOLD_SUB, kInv, 200}),
     {IMsg(UI_MSG_GOLD_CHANGED, {kInv, 300})},
     nullptr,
     [] { EXPECT_EQ(300u, ItemCliGetGold()); }},
    {"320 adds storage gold",
     nullptr,
     TestRecordBytes(ItemMsgGold{ITEM_MSG_STORAGE_GOLD_ADD, kInv, 70}),
     {IMsg(UI_MSG_GOLD_STORAGE_CHANGED, {kInv, 70})},
     nullptr,
     [] { EXPECT_EQ(70u, ItemCliGetGoldStorage()); }},
    {"335 takes storage gold",
     [](ItemCliMsgTest& t) {
         // 70 minus 20 leaves 50, the total that the broadcast carries.
         t.Push(ItemMsgGold{ITEM_MSG_STORAGE_GOLD_ADD, kInv, 70});
     },
     TestRecordBytes(ItemMsgGold{ITEM_MSG_STORAGE_GOLD_SUB, kInv, 20}),
     {IMsg(UI_MSG_GOLD_STORAGE_CHANGED, {kInv, 50})},
     nullptr,
     [] { EXPECT_EQ(50u, ItemCliGetGoldStorage()); }},
    {"319 for an unknown inventory is refused",
     nullptr,
     TestRecordBytes(ItemMsgGold{ITEM_MSG_GOLD_ADD, 4, 1}),
     {},
     "inventory",
     nullptr},
    {"347 without a request is ignored",
     nullptr,
     TestRecordBytes(ItemMsgPvpEquip{ITEM_MSG_PVP_EQUIP, kInv, 1, {{1, 2, 1, {3, 0, 0}, 4}}}),
     {},
     nullptr,
     [] { EXPECT_FALSE(ItemCliHasPvpEquipSpec(kInv)); }},
    {"347 answers the request: the entries' first unlocks, the others kept",
     [](ItemCliMsgTest&) { ItemCliRequestPvpEquipSpec(kInv); },
     TestRecordBytes(ItemMsgPvpEquip{
         ITEM_MSG_PVP_EQUIP, kInv, 2, {{1, 2, 1, {3, 7, 7}, 4}, {9, 339, 3, {5, 6, 389}, 8}}}),
     {IMsg(UI_MSG_PVP_EQUIP_READY, {kInv})},
     nullptr,
     [] {
         ItemCliEquipSpec equipment;
         // The answer 1 says that the equipment is known; it is not the number of entries, which
         // is 2 here.
         ASSERT_EQ(1u, ItemCliEnumPvpItems(kInv, &equipment));
         EXPECT_EQ(2u, equipment.count);
         EXPECT_EQ(3u, equipment.entries[0].unlockId[0]);
         // The first entry gives an unlock count of 1, so its other two words, both 7, are dropped
         // and read 0.
         EXPECT_EQ(0u, equipment.entries[0].unlockId[1]);
         // The second entry uses all three unlocks, so its third word is kept. Its index 339 and
         // unlock 389 are the largest that the create request below accepts too.
         EXPECT_EQ(389u, equipment.entries[1].unlockId[2]);
         EXPECT_EQ(8u, equipment.entries[1].dye);
     }},
    {"347 with more than three unlocks is refused",
     [](ItemCliMsgTest&) { ItemCliRequestPvpEquipSpec(kInv); },
     TestRecordBytes(ItemMsgPvpEquip{ITEM_MSG_PVP_EQUIP, kInv, 1, {{1, 2, 4, {3, 0, 0}, 4}}}),
     {},
     "unlockCount <= ITEM_UPGRADE_SLOTS",
     nullptr},

    // Items in the world, offers and character creation.
    {"308 reserves a ground item for its owner",
     nullptr,
     TestRecordBytes(ItemMsgAssign{ITEM_MSG_ASSIGN, 6, 12, 2.0f}),
     {},
     nullptr,
     [] { EXPECT_TRUE(IItem(6)->IsAssigned()); }},
    {"308 for an item without details is refused",
     nullptr,
     TestRecordBytes(ItemMsgAssign{ITEM_MSG_ASSIGN, 7, 12, 2.0f}),
     {},
     "item->IsDetailHigh()",
     nullptr},
    {"344 picks the item up: the reservation ends and the view flies to the agent",
     [](ItemCliMsgTest& t) {
         // Makes an item that lies on the ground, with details, because a reservation is refused
         // without them.
         t.Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 8, 0x1008, 2, ITEM_FLAG_ON_GROUND));
         t.Push(IDetailsRecord(8, 1, {}));
         // Agent 40 stands for item 8 in the world; the calls expected below are made on the
         // agent's id and not on the item's.
         CTestWorld::Get().CreateAgent(40, ITEM_AGENT_DEF, 8);
         t.Push(ItemMsgAssign{ITEM_MSG_ASSIGN, 8, 12, 2.0f});
         // Drops what the reservation itself caused, so that the list below holds the pick-up's
         // calls alone.
         CTestWorld::Get().TakeCalls();
     },
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_PICK_UP, 8, 33}),
     {},
     nullptr,
     [] {
         // Owner 0 ends the reservation before the view is told about agent 33, who picks the item
         // up.
         EXPECT_EQ((std::vector<TestAgentCall>{{"AvItemSetOwner", 40, {0}}, {"AvItemUpdate", 40, {33}}}),
                   CTestWorld::Get().TakeCalls());
         EXPECT_EQ(0u, ItemCliGetData(8)->flags & ITEM_FLAG_ON_GROUND);
         EXPECT_FALSE(IItem(8)->IsAssigned());
         // The agent goes as the world would take it, freeing its record.
         CTestWorld::Get().RemoveAgent(40);
     }},
    {"344 for an unknown item is refused",
     nullptr,
     TestRecordBytes(ItemMsgItemValue{ITEM_MSG_PICK_UP, 9, 33}),
     {},
     "item",
     nullptr},
    {"359 shows the item coming from its source",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_ITEM_MODEL, {40, 41}}),
     {},
     nullptr,
     [] {
         EXPECT_EQ((std::vector<TestAgentCall>{{"AvItemSetModel", 40, {41}}}), CTestWorld::Get().TakeCalls());
     }},
    {"342 and 343 fill an offer list",
     [](ItemCliMsgTest& t) {
         // Leaves one offer pending for the commit to take over.
         t.Push(ItemMsgOfferAdd{ITEM_MSG_OFFER_ADD, 6, 1, 2, 0});
     },
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_OFFER_COMMIT, {5, 9}}),
     {IMsg(UI_MSG_OFFER_LIST_CHANGED, {5})},
     nullptr,
     [] {
         const ItemCliOfferList* const list = IItemCliGetContext()->offerList[5];
         // A list that was never committed may be null, so this stops the row before the pointer
         // is used.
         ASSERT_TRUE(list);
         ASSERT_EQ(1u, list->offers.Count());
         EXPECT_EQ(6u, list->offers[0].itemId);
         // The commit's second word is kept with the list.
         EXPECT_EQ(9u, list->value);
     }},
    {"342 appends a pending offer",
     nullptr,
     TestRecordBytes(ItemMsgOfferAdd{ITEM_MSG_OFFER_ADD, 6, 1, 2, 0}),
     {},
     nullptr,
     [] { EXPECT_EQ(1u, IItemCliGetContext()->pendingOffers.Count()); }},
    {"343 with list 6 is refused",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_OFFER_COMMIT, {6, 0}}),
     {},
     "listIndex < ITEM_OFFER_LISTS",
     nullptr},
    {"348 with both ids 0 does nothing",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_CREATION_ITEM, {0, 0}}),
     {},
     nullptr,
     nullptr},
    {"348 with equal ids only announces the item kept",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_CREATION_ITEM, {5, 5}}),
     {IMsg(UI_MSG_CREATION_ITEM_KEPT, {5})},
     nullptr,
     [] { EXPECT_TRUE(IItem(5)); }},
    {"348 takes the old item out of its inventory, frees it, then shows the new one",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_CREATION_ITEM, {6, 5}}),
     {IMsg(UI_MSG_BAG_ITEM_REMOVED, {kInv, 5, 0, 0}), IMsg(UI_MSG_CREATION_ITEM_GONE, {5}),
      IMsg(UI_MSG_CREATION_ITEM_NEW, {6})},
     nullptr,
     [] { EXPECT_FALSE(IItem(5)); }},
    {"348 for an unknown old item is refused",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_CREATION_ITEM, {6, 9}}),
     {},
     "item",
     nullptr},
    {"346 with equal ids announces the same item",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_CREATION_SAME, {6, 6}}),
     {IMsg(UI_MSG_CREATION_ITEM_SAME, {6})},
     nullptr,
     nullptr},
    {"346 with other ids does nothing",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_CREATION_SAME, {6, 5}}),
     {},
     nullptr,
     nullptr},

    // Notices.
    {"309",
     nullptr,
     TestRecordBytes(ItemMsgValue{ITEM_MSG_BOOK_CLOSE, 0x55}),
     {IMsg(UI_MSG_BOOK_CLOSED, {0x55})},
     nullptr,
     nullptr},
    {"310",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_BOOK_OPEN, {1, 2}}),
     {IMsg(UI_MSG_BOOK_OPENED, {1, 2})},
     nullptr,
     nullptr},
    {"315 of kind 3",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_WEAPON_BAR, {3, 77}}),
     {IMsg(UI_MSG_WEAPON_BAR_RESET, {0, 77})},
     nullptr,
     nullptr},
    {"315 of another kind",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_WEAPON_BAR, {2, 77}}),
     {},
     nullptr,
     nullptr},
    {"316", nullptr, TestRecordBytes(ItemMsgValues3{ITEM_MSG_IGNORED, {1, 2, 3}}), {}, nullptr, nullptr},
    {"339",
     nullptr,
     TestRecordBytes(ItemMsgValues3{ITEM_MSG_NOTICE_339, {70000, 2, 255}}),
     {IMsg(UI_MSG_ITEM_NOTICE_339, {70000, 2, 255})},
     nullptr,
     nullptr},
    {"354 passes three words whatever the count",
     nullptr,
     TestRecordBytes(ItemMsgNoticeValues{ITEM_MSG_NOTICE_354, 7, 8, 2, {9, 10, 0}}),
     {IMsg(UI_MSG_ITEM_NOTICE_354, {7, 8, 9, 10, 0})},
     nullptr,
     nullptr},
    {"355",
     nullptr,
     TestRecordBytes(ItemMsgEmpty{ITEM_MSG_NOTICE_355}),
     {IPlain(UI_MSG_ITEM_NOTICE_355)},
     nullptr,
     nullptr},
    {"356",
     nullptr,
     TestRecordBytes(ItemMsgEmpty{ITEM_MSG_NOTICE_356}),
     {IPlain(UI_MSG_ITEM_NOTICE_356)},
     nullptr,
     nullptr},
    {"357",
     nullptr,
     TestRecordBytes(ItemMsgEmpty{ITEM_MSG_NOTICE_357}),
     {IPlain(UI_MSG_ITEM_NOTICE_357)},
     nullptr,
     nullptr},
    {"358",
     nullptr,
     TestRecordBytes(ItemMsgValue{ITEM_MSG_NOTICE_358, 200}),
     {IMsg(UI_MSG_ITEM_NOTICE_358, {200})},
     nullptr,
     nullptr},
    {"360",
     nullptr,
     TestRecordBytes(ItemMsgValues2{ITEM_MSG_NOTICE_360, {4, 5}}),
     {IMsg(UI_MSG_ITEM_NOTICE_360, {4, 5})},
     nullptr,
     nullptr},
    {"361",
     nullptr,
     TestRecordBytes(ItemMsgNoticeValues{ITEM_MSG_NOTICE_361, 1, 2, 3, {3, 4, 5}}),
     {IMsg(UI_MSG_ITEM_NOTICE_361, {1, 2, 3, 4, 5})},
     nullptr,
     nullptr},
    {"362",
     nullptr,
     TestRecordBytes(ItemMsgEmpty{ITEM_MSG_NOTICE_362}),
     {IPlain(UI_MSG_ITEM_NOTICE_362)},
     nullptr,
     nullptr},
    {"363",
     nullptr,
     TestRecordBytes(ItemMsgEmpty{ITEM_MSG_NOTICE_363}),
     {IPlain(UI_MSG_ITEM_NOTICE_363)},
     nullptr,
     nullptr},
    {"364",
     nullptr,
     TestRecordBytes(ItemMsgValue{ITEM_MSG_NOTICE_364, 1}),
     {IMsg(UI_MSG_ITEM_NOTICE_364, {1})},
     nullptr,
     nullptr},
};

// Takes every row through one path: a fresh game, the common world, the row's own preparation, the
// message, and then the comparison of broadcasts, log, connection and state.
TEST_F(ItemCliMsgTest, EveryServerMessageThroughItsHandler) {
    // Ids for which a row was run; a set, because many messages have several rows.
    std::set<uint32_t> covered;
    for (const RecvCase& c : kRecvCases) {
        SCOPED_TRACE(c.title);
        // Refused rows close the connection and other rows change the items, so the old session
        // and spy go before a new game is opened. IWorld uses both again, so they must be in place
        // before it is called.
        m_session.reset();
        m_spy.reset();
        OpenGame(kBroadcasts);
        m_session.emplace();
        // World calls may be left from the row before, and they would otherwise count for this
        // one.
        CTestWorld::Get().TakeCalls();
        IWorld();
        if (c.before) {
            c.before(*this);
            // The preparation's broadcasts are dropped here, so a row lists only those of its own
            // message.
            m_spy->Take();
        }
        uint32_t id = 0;
        // Copied out, since a byte buffer must not be read through a uint32_t pointer.
        memcpy(&id, c.record.data(), sizeof(id));
        covered.insert(id);
        // Taken after the preparation and before the message, so a refused message is compared
        // with exactly the state it met.
        const uint64_t digest = IItemCliGetStateDigest();
        // Has to exist before the push to catch the refusal's log line.
        CTestLogCapture log;
        PushBytes(c.record);
        EXPECT_EQ(c.broadcasts, m_spy->Take());
        if (c.refusal) {
            EXPECT_TRUE(m_session->IsClosed());
            EXPECT_EQ(digest, IItemCliGetStateDigest()) << "a refused message changes nothing";
            // The line is matched with the message id and the full condition, for example "message
            // 317 refused: slot < bagParent->GetSize()", and it has to appear exactly once.
            EXPECT_EQ(
                1u, log.CountLines(std::string("message ") + std::to_string(id) + " refused: " + c.refusal));
        } else {
            // A message that does nothing is still handled and must not cost the connection, as
            // with 331 for equal slots.
            EXPECT_FALSE(m_session->IsClosed());
        }
        if (c.check)
            c.check();
        // Checked for each row here, because the next row opens a new game and TearDown sees only
        // the last one.
        EXPECT_EQ(nullptr, IItemCliCheckInvariants());
    }
    // Makes the table complete: every id in the receive range except 329 needs a row, so a message
    // added to the range fails here until it is tested.
    for (uint32_t id = ITEM_MSG_RECV_FIRST; id <= ITEM_MSG_RECV_LAST; ++id) {
        if (id != 329) {
            EXPECT_TRUE(covered.count(id)) << "no row for message " << id;
        }
    }
}

// One request and the records it should put on the wire.
struct SendCase {
    const char* title;
    std::function<uint32_t()> request; // its answer (1 for requests without one)
    // For requests with an answer, whether or how often something was sent: a row that makes two
    // calls and adds their answers can expect 2.
    uint32_t answer;
    // Empty when the request should send nothing. The list is compared whole, so an extra record
    // fails as well.
    std::vector<Bytes> sent;
};

// Turns records of different types into their bytes, in argument order, which is also the order
// they must arrive in.
template <class... Records>
std::vector<Bytes> IRecords(const Records&... records) {
    return {TestRecordBytes(records)...};
}

// Besides the common world: a bag item 8 equipped as the basic bag of slot
// 1 (bag 11, one slot, full of item 6); the auxiliary bag 12 in slot 6.
const SendCase kSendCases[] = {
    {"99", [] { return ItemCliRequestUse(5), 1u; }, 1, IRecords(ItemMsgItem{ITEM_MSG_USE, 5})},
    {"100", [] { return ItemCliRequestUseOnItem(5, 6, 200), 1u; }, 1,
     IRecords(ItemMsgItemPairValue{ITEM_MSG_USE_ON_ITEM, 5, 6, 200})},
    {"101 to the bag of a bag slot", [] { return ItemCliRequestMoveToPage(5, 17, 8, 1); }, 1,
     IRecords(ItemMsgMoveToPage{ITEM_MSG_MOVE_TO_PAGE, 5, 17, kStorage, 1})},
    {"101 with bag slot -1 or 21 names no bag",
     [] { return ItemCliRequestMoveToPage(5, 0, -1, 2) + ItemCliRequestMoveToPage(5, 1, 21, 3); }, 2,
     IRecords(ItemMsgMoveToPage{ITEM_MSG_MOVE_TO_PAGE, 5, 0, 0, 2},
              ItemMsgMoveToPage{ITEM_MSG_MOVE_TO_PAGE, 5, 1, 0, 3})},
    {"101 to an empty bag slot sends nothing", [] { return ItemCliRequestMoveToPage(5, 0, 3, 0); }, 0, {}},
    {"103", [] { return ItemCliRequestDestroy(6), 1u; }, 1, IRecords(ItemMsgItem{ITEM_MSG_DESTROY, 6})},
    {"104 sends the dyes given",
     [] {
         // Two dyes for a record with room for four: the count 2 is sent and the unused places
         // must be 0.
         const ItemId dyes[] = {6, 7};
         return ItemCliRequestDye(5, 2, dyes), 1u;
     },
     1, IRecords(ItemMsgDye{ITEM_MSG_DYE, 5, 2, {6, 7, 0, 0}})},
    {"105 sends the bag slot plus one", [] { return ItemCliRequestEquipBag(9, 2), 1u; }, 1,
     IRecords(ItemMsgItemValue{ITEM_MSG_EQUIP_BAG, 9, 3})},
    {"106", [] { return ItemCliRequestApplyToItem(5, 6), 1u; }, 1,
     IRecords(ItemMsgValues2{ITEM_MSG_APPLY_TO_ITEM, {5, 6}})},
    {"107", [] { return ItemCliRequestUseTome(5, 0x12345), 1u; }, 1,
     IRecords(ItemMsgItemValue{ITEM_MSG_USE_TOME, 5, 0x12345})},
    {"110", [] { return ItemCliRequestSelect(7), 1u; }, 1, IRecords(ItemMsgItem{ITEM_MSG_SELECT, 7})},
    {"112 to a named bag", [] { return ItemCliRequestMoveItem(5, 8, 1); }, 1,
     IRecords(ItemMsgMoveItem{ITEM_MSG_MOVE_ITEM, 5, kStorage, 1})},
    {"112 with bag slot -1 picks the first basic bag with room",
     [] { return ItemCliRequestMoveItem(7, -1, 2); }, 1,
     IRecords(ItemMsgMoveItem{ITEM_MSG_MOVE_ITEM, 7, kBag, 2})},
    {"112 where the item already is sends nothing", [] { return ItemCliRequestMoveItem(5, 0, 0); }, 0, {}},
    {"112 to an empty bag slot sends nothing", [] { return ItemCliRequestMoveItem(5, 4, 0); }, 0, {}},
    {"113 for the auxiliary bag slot only",
     [] { return ItemCliRequestAuxMove(5) + ItemCliRequestAuxMove(6); }, 1,
     IRecords(ItemMsgValue{ITEM_MSG_AUX_MOVE, 12})},
    {"114 needs a bag and no negative value",
     [] {
         // Five calls of which only the last sends. The others fail on bag slot -1, on value -2,
         // on the empty bag slot 3 and on bag slot 21, so the answers add up to 1.
         return ItemCliRequestBagCommand(-1, 2) + ItemCliRequestBagCommand(0, -2) +
                ItemCliRequestBagCommand(3, 2) + ItemCliRequestBagCommand(21, 2) +
                ItemCliRequestBagCommand(0, 2);
     },
     1, IRecords(ItemMsgValues2{ITEM_MSG_BAG_COMMAND, {0, 2}})},
    {"115 moves part of a stack", [] { return ItemCliRequestMoveStack(5, 1, 8, 0); }, 1,
     IRecords(ItemMsgMoveStack{ITEM_MSG_MOVE_STACK, 5, 1, kStorage, 0})},
    {"115 of more than the stack holds sends nothing",
     [] { return ItemCliRequestMoveStack(5, 2, 8, 0); },
     0,
     {}},
    {"117", [] { return ItemCliRequestSwap(5, kInv, 6), 1u; }, 1,
     IRecords(ItemMsgValues3{ITEM_MSG_SWAP, {kInv, 5, 6}})},
    {"118, 119, 120",
     [] {
         // Three requests in a row also show that the server gets them in the order they were
         // made.
         ItemCliSendCommand118();
         ItemCliSendCommand119();
         ItemCliSendCommand120();
         return 1u;
     },
     1,
     IRecords(ItemMsgEmpty{ITEM_MSG_COMMAND_118}, ItemMsgEmpty{ITEM_MSG_COMMAND_119},
              ItemMsgEmpty{ITEM_MSG_COMMAND_120})},
    {"121", [] { return ItemCliSendBagValue(9), 1u; }, 1, IRecords(ItemMsgValue{ITEM_MSG_BAG_VALUE, 9})},
    {"122", [] { return ItemCliRequestGoldTransfer(100, 2000), 1u; }, 1,
     IRecords(ItemMsgValues2{ITEM_MSG_GOLD_TRANSFER, {100, 2000}})},
    {"123 into a bag slot's bag, or bag 0 for an empty slot",
     [] {
         // The slot goes out plus one: slot 2 is sent as 3 with bag 10. The empty bag slot 3 gives
         // bag 0, and its slot 0 is sent as 1.
         ItemCliRequestUnequipBag(8, 0, 2);
         ItemCliRequestUnequipBag(8, 3, 0);
         return 1u;
     },
     1,
     IRecords(ItemMsgValues3{ITEM_MSG_UNEQUIP_BAG, {8, kBag, 3}},
              ItemMsgValues3{ITEM_MSG_UNEQUIP_BAG, {8, 0, 1}})},
    {"124", [] { return ItemCliRequestItemCommand124(6), 1u; }, 1,
     IRecords(ItemMsgItem{ITEM_MSG_ITEM_COMMAND_124, 6})},
    {"125", [] { return ItemCliRequestApplyUpgrade(3, 6), 1u; }, 1,
     IRecords(ItemMsgValues2{ITEM_MSG_APPLY_UPGRADE, {3, 6}})},
    {"126", [] { return ItemCliRequestEquipTarget(kInv, 6), 1u; }, 1,
     IRecords(ItemMsgValues2{ITEM_MSG_EQUIP_TARGET, {kInv, 6}})},
    {"127, 128",
     [] {
         // Neither command has a payload, so the message ids are all that tells them apart.
         ItemCliSendUpgradeCommand127();
         ItemCliSendUpgradeCommand128();
         return 1u;
     },
     1, IRecords(ItemMsgEmpty{ITEM_MSG_UPGRADE_127}, ItemMsgEmpty{ITEM_MSG_UPGRADE_128})},
    {"130", [] { return ItemCliSetCreationEquipColor(8, 13), 1u; }, 1,
     IRecords(ItemMsgValues2{ITEM_MSG_CREATION_COLOR, {8, 13}})},
    {"131 marks the equipment not valid until the answer",
     [] {
         ItemCliRequestPvpEquipSpec(kInv);
         // No answer has come yet, so the query is false and the row answers 1.
         return (uint32_t)!ItemCliHasPvpEquipSpec(kInv);
     },
     1, IRecords(ItemMsgValue{ITEM_MSG_PVP_EQUIP_REQUEST, kInv})},
    {"132 with three unlocks sends three, equip slot 9 allowed",
     [] {
         // Three unlocks fill three of the record's four places and the last is sent as 0. 339 and
         // 389 are the highest index and unlock allowed, one below the values that assert in the
         // death table.
         const uint32_t unlocks[] = {1, 200, 389};
         return ItemCliRequestPvpItemCreate(kInv, 339, 3, unlocks, 4, ITEM_EQUIP_SLOTS, 255), 1u;
     },
     1, IRecords(ItemMsgPvpItemCreate{ITEM_MSG_PVP_ITEM_CREATE, kInv, 339, 3, {1, 200, 389, 0}, 4, 9, 255})},
    {"112 and 115 with bag slot -1 send nothing once every basic bag is full",
     [] {
         // Items 20 to 22 go into slots 1 to 3 of bag 10, item id minus 19, where item 5 already
         // has slot 0; bag 11 is full with item 6. This stays the last row, because earlier ones
         // need a basic bag with room.
         for (ItemId itemId = 20; itemId <= 22; ++itemId) {
             ItemCliApplyDescribe(itemId, 0x1000, 11, 0, 0, 0, 0, 0, 1, false);
             ItemCliApplyItemPut(kInv, itemId, kBag, itemId - 19);
         }
         return ItemCliRequestMoveItem(7, -1, 0) + ItemCliRequestMoveStack(7, 1, -1, 0);
     },
     0,
     {}},
};

// Unlike the server messages, the rows share one world: the requests send and leave the places of
// the items alone, so the setup is done once.
TEST_F(ItemCliMsgTest, EveryRequestAsTheServerReceivesIt) {
    IWorld();
    Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 8, 0x1008, ITEM_TYPE_BAG, 0));
    Push(IDetailsRecord(8, 1, {}));
    // Item 8 has to lie in a bag before it can be equipped. Equipping takes it out again, so slot
    // 1 of bag 10 is free for the rows.
    Push(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 8, kBag, 1});
    // The size of 1 lets a single item fill bag 11, which the last row relies on.
    Push(ItemMsgBagEquip{ITEM_MSG_BAG_EQUIP, kInv, 1, 11, 1, 8});
    Push(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 6, 11, 0});
    // Item 9 is a bag item with no bag of its own, as request 105 needs; for item 8 that request
    // asserts.
    Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 9, 0x1009, ITEM_TYPE_BAG, 0));
    // Bag slot 6 is the one that request 113 accepts; slot 5 sends nothing.
    Push(ItemMsgBagAdd{ITEM_MSG_BAG_ADD, kInv, 3, 6, 12, 2, 0});
    ASSERT_TRUE(m_session->IsConnected());
    // Drops anything sent while connecting and building the world.
    TakeSent();
    std::set<uint32_t> covered;
    for (const SendCase& c : kSendCases) {
        SCOPED_TRACE(c.title);
        // The request runs here, before the received records are taken. Swapping the two lines
        // would give each row the records of the one before.
        EXPECT_EQ(c.answer, c.request());
        const std::vector<Bytes> sent = TakeSent();
        EXPECT_EQ(c.sent, sent);
        for (const Bytes& record : sent) {
            uint32_t id = 0;
            memcpy(&id, record.data(), sizeof(id));
            // Counts what really arrived and not what the row expected.
            covered.insert(id);
        }
    }
    // The client never sends the others of its table.
    for (const uint32_t id : {102u, 108u, 109u, 111u, 129u, 133u})
        covered.insert(id);
    // Every id of the send table has to be either seen on the wire or listed above, so a new
    // request without a row fails here.
    EXPECT_EQ(ITEM_MSG_SEND_IDS, covered.size());
}

// One bad call and the assertion that has to stop it. Requests assert their conditions in place of
// returning an answer, as their callers are our own code.
struct DeathCase {
    const char* text; // the assertion's exact text
    // Runs in the death test's child process, after the parent has built the world.
    std::function<void()> request;
};

// A death test's pattern for exactly this assertion text.
std::string IAssertionPattern(const char text[]) {
    // Matches the whole condition and nothing longer: "item->GetBag()" becomes "Assertion:
    // item->GetBag\(\)" followed by a carriage return. Without that end, "item" would also accept
    // "item->GetBag()".
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        // Puts a backslash before the characters that mean something in a pattern. The loop ends
        // at the terminating zero, so strchr never gets it; it would find it and report a match.
        if (strchr("()[]{}.*+?^$|\\", *c))
            pattern += '\\';
        pattern += *c;
    }
    return pattern + "\r";
}

// Item 99 and inventory 77 are unknown; item 8 is a bag item with its own
// bag, item 9 one without.
const ItemId kDyes[] = {5, 5, 5, 5, 5};
// A count of 1 is valid, so the check that fails is the one on the dye itself.
const ItemId kUnknownDye[] = {99};
// Four entries, one more than an item can have, so the array is long enough for the count that the
// row claims.
const uint32_t kUnlocks[] = {1, 2, 3, 4};
// One above 389, the highest unlock that the request table sends.
const uint32_t kUnlockBeyond[] = {390};
// Id 0 and an unknown id fail on different conditions, so some requests have a row for both: a
// swap with source 0 stops at "sourceItemId", with 99 at the table lookup. The bag slot limits
// differ too: moving to a page accepts 21 as no bag and asserts at 22, while moving an item
// asserts at 21.
const DeathCase kDeathCases[] = {
    {"context->itemTable.Get(itemId)", [] { ItemCliRequestUse(99); }},
    {"context->itemTable.Get(sourceItemId)", [] { ItemCliRequestUseOnItem(99, 5, 0); }},
    {"context->itemTable.Get(targetItemId)", [] { ItemCliRequestUseOnItem(5, 99, 0); }},
    {"context->itemTable.Get(sourceItemId)", [] { ItemCliRequestMoveToPage(99, 0, -1, 0); }},
    {"page < 18", [] { ItemCliRequestMoveToPage(5, 18, -1, 0); }},
    {"bagSlot < ITEM_BAG_SLOTS", [] { ItemCliRequestMoveToPage(5, 0, 22, 0); }},
    {"context->itemTable.Get(itemId)", [] { ItemCliRequestDestroy(99); }},
    {"context->itemTable.Get(dstItemId)", [] { ItemCliRequestDye(99, 1, kDyes); }},
    {"dyeItemCount > 0", [] { ItemCliRequestDye(5, 0, kDyes); }},
    {"dyeItemCount <= ITEM_DYE_MIX_MAX", [] { ItemCliRequestDye(5, 5, kDyes); }},
    {"context->itemTable.Get(dyeItemId[index])", [] { ItemCliRequestDye(5, 1, kUnknownDye); }},
    {"item", [] { ItemCliRequestEquipBag(99, 0); }},
    {"item->GetType() == ITEM_TYPE_BAG", [] { ItemCliRequestEquipBag(5, 0); }},
    {"!item->GetBag()", [] { ItemCliRequestEquipBag(8, 0); }},
    {"context->itemTable.Get(srcItemId)", [] { ItemCliRequestApplyToItem(99, 5); }},
    {"context->itemTable.Get(dstItemId)", [] { ItemCliRequestApplyToItem(5, 99); }},
    {"context->itemTable.Get(itemId)", [] { ItemCliRequestUseTome(99, 0); }},
    {"context->itemTable.Get(itemId)", [] { ItemCliRequestSelect(99); }},
    {"context->itemTable.Get(itemId)", [] { ItemCliRequestMoveItem(99, 0, 1); }},
    {"bagSlot < ITEM_BAG_SLOTS", [] { ItemCliRequestMoveItem(5, 21, 1); }},
    {"context->itemTable.Get(itemId)", [] { ItemCliRequestMoveStack(99, 1, 0, 1); }},
    {"targetInventoryId", [] { ItemCliRequestSwap(5, 0, 6); }},
    {"sourceItemId", [] { ItemCliRequestSwap(0, kInv, 6); }},
    {"targetItemId", [] { ItemCliRequestSwap(5, kInv, 0); }},
    {"context->inventoryTable.Get(targetInventoryId)", [] { ItemCliRequestSwap(5, 77, 6); }},
    {"context->itemTable.Get(sourceItemId)", [] { ItemCliRequestSwap(99, kInv, 6); }},
    {"context->itemTable.Get(targetItemId)", [] { ItemCliRequestSwap(5, kInv, 99); }},
    {"item", [] { ItemCliRequestUnequipBag(99, 0, 0); }},
    {"item->GetType() == ITEM_TYPE_BAG", [] { ItemCliRequestUnequipBag(5, 0, 0); }},
    {"item->GetBag()", [] { ItemCliRequestUnequipBag(9, 0, 0); }},
    {"bagSlot < ITEM_BAG_SLOTS", [] { ItemCliRequestUnequipBag(8, 21, 0); }},
    {"itemId", [] { ItemCliRequestItemCommand124(0); }},
    {"context->itemTable.Get(itemId)", [] { ItemCliRequestItemCommand124(99); }},
    {"upgradeItemId", [] { ItemCliRequestApplyUpgrade(0, 0); }},
    {"context->itemTable.Get(upgradeItemId)", [] { ItemCliRequestApplyUpgrade(0, 99); }},
    {"targetInventoryId", [] { ItemCliRequestEquipTarget(0, 5); }},
    {"context->inventoryTable.Get(targetInventoryId)", [] { ItemCliRequestEquipTarget(77, 5); }},
    {"targetItemId", [] { ItemCliRequestEquipTarget(kInv, 0); }},
    {"context->itemTable.Get(targetItemId)", [] { ItemCliRequestEquipTarget(kInv, 99); }},
    {"equipSlot < ITEM_EQUIP_SLOTS", [] { ItemCliSetCreationEquipColor(ITEM_EQUIP_SLOTS, 0); }},
    {"color < ITEM_COLORS", [] { ItemCliSetCreationEquipColor(0, 14); }},
    {"inventory", [] { ItemCliRequestPvpEquipSpec(77); }},
    {"context->inventoryTable.Get(inventoryId)",
     [] { ItemCliRequestPvpItemCreate(77, 0, 0, kUnlocks, 0, 0, 0); }},
    {"unlockCount <= ITEM_UPGRADE_SLOTS", [] { ItemCliRequestPvpItemCreate(kInv, 0, 4, kUnlocks, 0, 0, 0); }},
    {"pvpItemIndex < ITEM_PVP_ITEM_COUNT",
     [] { ItemCliRequestPvpItemCreate(kInv, 340, 0, kUnlocks, 0, 0, 0); }},
    {"equipSlot <= ITEM_EQUIP_SLOTS",
     [] { ItemCliRequestPvpItemCreate(kInv, 0, 0, kUnlocks, 0, ITEM_EQUIP_SLOTS + 1, 0); }},
    {"unlockId[index] < ITEM_PVP_UNLOCK_COUNT",
     [] { ItemCliRequestPvpItemCreate(kInv, 0, 1, kUnlockBeyond, 0, 0, 0); }},
};

// Without the player's inventory.
const DeathCase kNoInventoryCases[] = {
    {"inventory", [] { ItemCliRequestMoveItem(5, -1, 0); }},
    {"inventory", [] { ItemCliRequestMoveStack(5, 1, 0, 1); }},
    {"inventory", [] { ItemCliRequestMoveToPage(5, 0, -1, 0); }},
    {"inventory", [] { ItemCliRequestAuxMove(ITEM_BAG_SLOT_AUX); }},
    {"inventory", [] { ItemCliRequestBagCommand(0, 0); }},
};

// A case shows as its assertion text, not as its bytes.
void PrintTo(const DeathCase& c, std::ostream* out) {
    *out << c.text;
}

// One test a case: the table run in one test outlasted a loaded sanitizer
// run's time limit.
class ItemCliMsgDeathTest : public ItemCliMsgTest, public testing::WithParamInterface<DeathCase> {
protected:
    // The world of the table's cases: item 8 a bag item with its own bag,
    // item 9 one without.
    void IBags() {
        // Builds on the common world, so items 5 and 6 and inventory 1 are valid arguments and a
        // row can go wrong in the one argument it means to.
        IWorld();
        Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 8, 0x1008, ITEM_TYPE_BAG, 0));
        Push(IDetailsRecord(8, 1, {}));
        Push(ItemMsgItemPlace{ITEM_MSG_ITEM_PUT, kInv, 8, kBag, 1});
        // Links item 8 to bag 11. This makes "!item->GetBag()" fail for item 8 and
        // "item->GetBag()" fail for item 9.
        Push(ItemMsgBagEquip{ITEM_MSG_BAG_EQUIP, kInv, 1, 11, 1, 8});
        Push(IDescribeRecord(ITEM_MSG_DESCRIBE, 9, 0x1009, ITEM_TYPE_BAG, 0));
        // Shows that the server messages were accepted; otherwise a case could die for a reason
        // other than its own.
        ASSERT_TRUE(m_session->IsConnected());
    }
};
using ItemCliMsgNoInventoryDeathTest = ItemCliMsgDeathTest;

TEST_P(ItemCliMsgDeathTest, RequestsAssertWhatTheirCallersMustGive) {
    IBags();
    // Only the request runs in the child. It has to end the process and print the exact condition.
    EXPECT_DEATH(GetParam().request(), IAssertionPattern(GetParam().text));
}

TEST_P(ItemCliMsgNoInventoryDeathTest, RequestsAssertWhatTheirCallersMustGive) {
    IBags();
    // Takes away the inventory that IBags has made, while items 5 to 9 keep their records. A
    // request that gets past its item check then stops at "inventory".
    Push(ItemMsgInventory{ITEM_MSG_INVENTORY_DESTROY, kInv});
    EXPECT_DEATH(GetParam().request(), IAssertionPattern(GetParam().text));
}

// Several requests check the same condition: the case's place keeps the
// names apart.
std::string IDeathCaseName(const testing::TestParamInfo<DeathCase>& info) {
    // Room for the number, the underscore and the terminating zero; snprintf cuts off anything
    // longer.
    char place[8];
    // Two digits keep the names in table order when they are sorted: the third case starts with
    // "02_".
    snprintf(place, sizeof(place), "%02zu_", info.index);
    return place + TestParamName(info.param.text);
}

// One test for each row. A failing case can be run alone by its name, which starts with its place
// in the table.
INSTANTIATE_TEST_SUITE_P(Requests, ItemCliMsgDeathTest, testing::ValuesIn(kDeathCases), IDeathCaseName);
// The alias gives the same fixture a second suite name, so these rows run with the test that
// destroys the inventory and not with the one above.
INSTANTIATE_TEST_SUITE_P(Requests, ItemCliMsgNoInventoryDeathTest, testing::ValuesIn(kNoInventoryCases),
                         IDeathCaseName);

} // namespace
