// The item client's record and its items: described, detailed, replaced and
// freed by id, their code's queries, and their files fetched and tracked
// through the download service.
#include <gtest/gtest.h>

#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"
#include "game/item/itemcliseam.h"

#include "game/const/constitem.h"
#include "game/download/download.h"
#include "game/download/dlseam.h"
#include "game/mission/missionclimsg.h"

#include "net/msg/msg.h"

#include "base/rtl/core/prop.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testdownload.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <string>
#include <vector>

namespace {

// The payload size of each message the spy listens for: 4 for a lone item id, 16 for the four
// words of a bag message.
const std::map<uint32_t, uint32_t> kItemBroadcasts = {
    {UI_MSG_ITEM_CHANGED, 4},      {UI_MSG_ITEM_FILES_READY, 4},   {UI_MSG_BAG_ITEM_ADDED, 16},
    {UI_MSG_BAG_ITEM_REMOVED, 16}, {UI_MSG_OFFER_LIST_CHANGED, 4},
};

TestBroadcast IItemMsg(uint32_t msgId, ItemId itemId) {
    return {msgId, TestBroadcastWords({itemId})};
}

// A described item of the type, its file fetched or not.
void IDescribe(ItemId itemId, uint32_t type = 2, uint32_t fileId = 0x1000, bool replace = false,
               uint32_t flags = 0) {
    // A fatal assertion in a helper returns from the helper alone; the calling test is marked
    // failed but runs on.
    ASSERT_EQ(nullptr, ItemCliApplyDescribe(itemId, fileId, type, 1, 0x55, 0, 0, flags, 10, replace));
}

// The definition id is derived from the item id, so a test can tell whose details it reads: item 1
// gets 901.
void IDetail(ItemId itemId, std::vector<uint32_t> code = {}, uint32_t quantity = 1) {
    ASSERT_EQ(nullptr, ItemCliApplyDetails(itemId, 900 + itemId, quantity, u"Sword", (uint32_t)code.size(),
                                           code.data()));
}

// A code word: modifier id and 18-bit value.
uint32_t IWord(uint32_t modifier, uint32_t value) {
    // The mask keeps a value out of bits 18 and 19, which tests set by hand. IWord(592, 7 << 8)
    // gives 0x25000700.
    return (modifier << 20) | (value & 0x3FFFF);
}

// Each test gets a new fixture and with it a new property scope. The scope is a member, so it is
// built before SetUp and outlives TearDown, which lets the invariants be checked on the record the
// test leaves behind.
class ItemCliTest : public testing::Test {
protected:
    void SetUp() override {
        m_client = new CTestDownloadClient;
        IDownloadSetClient(m_client);
    }
    void TearDown() override {
        ASSERT_EQ(nullptr, IItemCliCheckInvariants());
        IDownloadSetClient(nullptr);
    }

    // Every download done: the client runs dry and the service steps.
    void ICompleteDownloads() {
        // The order matters: the first step hands the waiting file ids to the client, and the
        // second, with the client now idle, lets the service find them finished and call back.
        IDownloadStep();
        m_client->idle = true;
        IDownloadStep();
    }

    CTestPropScope m_scope;
    CTestDownloadClient* m_client = nullptr;
};

TEST_F(ItemCliTest, EachContextHasItsOwnRecordInSlot16AndTheResetKeepsTheBooks) {
    ItemCliContext* const first = IItemCliGetContext();
    IDescribe(5);
    const char16_t* const texts[ITEM_BOOK_TEXTS] = {u"a", u"b", nullptr, u"d"};
    ItemCliBookSetColumn(2, 1, texts);
    {
        // The inner scope brings a record of its own, in which item 5 is unknown; when the block
        // ends, the first record is current again.
        CTestPropScope second;
        EXPECT_NE(first, IItemCliGetContext());
        EXPECT_FALSE(ItemCliValidate(5));
    }
    EXPECT_EQ(first, IItemCliGetContext());
    EXPECT_TRUE(ItemCliValidate(5));

    // Digests are compared because the reset must both change something, here dropping item 5, and
    // leave nothing for a second reset to change.
    const uint64_t before = IItemCliGetStateDigest();
    ItemCliContextReset();
    const uint64_t once = IItemCliGetStateDigest();
    ItemCliContextReset();
    EXPECT_EQ(once, IItemCliGetStateDigest()) << "a second reset changes nothing";
    EXPECT_NE(before, once);
    EXPECT_FALSE(ItemCliValidate(5));
    // Book 2 needs rows 0 to 2, hence a count of 3 although one book was set.
    EXPECT_EQ(3u, IItemCliGetContext()->bookTable.Count()) << "books survive the map";

    ItemCliContextDestroy(nullptr);
    // A scope opened without creating contexts has an empty slot, so the lookup gives nullptr
    // instead of making a record.
    CTestPropScope bare(PROP_CONTEXT_NO_CREATE);
    EXPECT_EQ(nullptr, PropGet(PROP_SLOT_ITEM));
}

// The mission client's message 426 turns the tracking of item files on.
TEST_F(ItemCliTest, TheMissionClientsGameValueTurnsTrackingOn) {
    const MsgChannel* const channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    const MissionMsgValue record = {MISSION_MSG_GAME_VALUE, 3};
    // The record goes through the receiver registered on the game channel, so the test covers the
    // registration as well as the effect on the item client.
    ASSERT_TRUE(MsgChannelGetRecv(channel, MISSION_MSG_GAME_VALUE)->dispatch(&record, nullptr));
    EXPECT_TRUE(ItemCliIsTrackingFiles());
}

// Describing an existing item keeps its place and offered price and drops
// its details until they come again; a new item is announced by nobody.
TEST_F(ItemCliTest, DescribingAnExistingItemKeepsItsPlaceAndPrice) {
    CTestBroadcastSpy spy(kItemBroadcasts);
    ASSERT_EQ(nullptr, ItemCliApplyInventoryCreate(1, 0));
    // Bag 40 is at index 0 of inventory 1 and has 4 slots. The item is later put in slot 2, and
    // both numbers must survive the second description.
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(1, 1, 0, 40, 4, 0));
    IDescribe(7);
    IDetail(7);
    EXPECT_TRUE(spy.Take().empty()) << "a new item is announced by nobody";
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(1, 7, 40, 2));
    ASSERT_EQ(nullptr, ItemCliApplyOfferedPrice(7, 250));
    // Drops the messages of the placing and the price, so that the next Take shows those of the
    // new description alone.
    spy.Take();

    // Without replace the record is updated in place. Nearly all arguments differ from those
    // IDescribe passed, so a field that was not taken over would show.
    ASSERT_EQ(nullptr, ItemCliApplyDescribe(7, 0x2000, 5, 3, 9, 12, 4, 0x100, 77, false));
    EXPECT_EQ((std::vector<TestBroadcast>{IItemMsg(UI_MSG_ITEM_CHANGED, 7)}), spy.Take());
    EXPECT_EQ(2u, ItemCliGetBagSlotIndex(7));
    EXPECT_EQ(40u, ItemCliGetBagId(0));
    EXPECT_EQ(1u, ItemCliGetItemInventory(7));
    EXPECT_EQ(250u, ItemCliGetOfferedPrice(7));
    const ItemData* const data = ItemCliGetData(7);
    EXPECT_EQ(0x2000u, data->fileId);
    EXPECT_EQ(5u, data->type);
    EXPECT_EQ(3u, data->material);
    EXPECT_EQ(9u, data->dye);
    EXPECT_EQ(77u, data->value);
    // The formula argument is one-based: 12 is stored as formula 11, and 0 means none, which reads
    // back as ITEM_FORMULAS.
    EXPECT_EQ(11u, ItemCliGetFormulaId(7));
    EXPECT_EQ(4u, ItemCliGetFormulaValue(7));
    EXPECT_EQ(1u, ItemCliGetQuantity(7));
    uint32_t def = 1;
    EXPECT_EQ(0u, ItemCliGetItemDef(7, &def)) << "details gone";
    // A death test runs its statement in a child process, so the state here stays as it was. The
    // expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(ItemCliGetProfession(7), "item->IsDetailHigh\\(\\)");
    EXPECT_DEATH(ItemCliGetBookId(7), "item->IsDetailHigh\\(\\)");
    EXPECT_DEATH(ItemCliGetData(8), "ptr");
    EXPECT_DEATH(ItemCliGetQuantity(8), "item");

    // A description anew frees the old item first: no change to announce,
    // and it left its bag.
    ASSERT_EQ(nullptr, ItemCliApplyDescribe(7, 0x2000, 5, 3, 9, 0, 0, 0, 77, true));
    const std::vector<TestBroadcast> seen = spy.Take();
    // The words are inventory 1, item 7, bag index 0 and slot 2. The list is compared whole, so an
    // item change message would fail the test.
    EXPECT_EQ((std::vector<TestBroadcast>{
                  {UI_MSG_BAG_ITEM_REMOVED, TestBroadcastWords({1, 7, 0, 2})},
              }),
              seen);
    // Price and place are lost here, unlike after the description without replace above.
    EXPECT_EQ(0u, ItemCliGetOfferedPrice(7));
    EXPECT_EQ(0u, ItemCliGetItemInventory(7));
    EXPECT_EQ(0u, ItemCliGetBagSlotValue(0));
    EXPECT_EQ(ITEM_FORMULAS, ItemCliGetFormulaId(7));
    EXPECT_EQ(0u, ItemCliGetFormulaValue(7));
}

TEST_F(ItemCliTest, AFarIdGrowsTheTableAndTheIdsBetweenAreUnknown) {
    IDescribe(3);
    IDescribe(2000);
    // The array is indexed by id, so the highest id, 2000, makes it 2001 long.
    EXPECT_EQ(2001u, IItemCliGetContext()->itemArray.Count());
    // The ids cover the holes before, between and just below the described items, the first index
    // past the end and one far beyond it.
    for (const ItemId itemId : {0u, 1u, 4u, 1000u, 1999u, 2001u, 70000u})
        EXPECT_FALSE(ItemCliValidate(itemId)) << itemId;
    // These two queries answer 0 for an unknown item, where ItemCliGetQuantity and ItemCliGetData
    // assert.
    EXPECT_EQ(0u, ItemCliGetItemInventory(1000));
    // Starts at 5 to show that the call writes 0 even when it finds no item.
    uint32_t def = 5;
    EXPECT_EQ(0u, ItemCliGetItemDef(1000, &def));
    EXPECT_EQ(0u, def);
}

// One call that must be refused. The call is a plain function pointer, so the lambdas in the table
// cannot capture anything and carry their own data; reason is the exact text returned.
struct RefusalCase {
    const char* title;
    const char* (*apply)();
    const char* reason;
};

// Each limit is tried with the first value beyond it, such as 0x10000 for a quantity of at most
// 0xFFFF. The cases on details use item 1, which the test describes beforehand, so the bad
// argument is what gets refused; items 4 and 9 stay unknown on purpose.
const RefusalCase kRefusals[] = {
    {"file id 0", [] { return ItemCliApplyDescribe(3, 0, 2, 0, 0, 0, 0, 0, 0, false); }, "msg.fileId"},
    {"only the fetch bit",
     [] { return ItemCliApplyDescribe(3, ITEM_FILE_FETCH, 2, 0, 0, 0, 0, 0, 0, false); }, "msg.fileId"},
    {"item 0", [] { return ItemCliApplyDescribe(0, 5, 2, 0, 0, 0, 0, 0, 0, false); }, "itemId"},
    {"an id beyond the limit",
     [] { return ItemCliApplyDescribe(ITEM_ID_LIMIT, 5, 2, 0, 0, 0, 0, 0, 0, false); },
     "itemId < ITEM_ID_LIMIT"},
    {"a formula beyond the table",
     [] { return ItemCliApplyDescribe(3, 5, 2, 0, 0, ITEM_FORMULAS + 1, 0, 0, 0, false); },
     "formula < ITEM_FORMULAS"},
    {"a type beyond the table",
     [] { return ItemCliApplyDescribe(3, 5, ITEM_TYPES, 0, 0, 0, 0, 0, 0, false); }, "type < ITEM_TYPES"},
    {"details of an unknown item", [] { return ItemCliApplyDetails(4, 1, 1, u"x", 0, nullptr); }, "item"},
    {"a code with its terminator",
     [] {
         static const uint32_t code[] = {1, ITEM_CODE_TERMINATOR};
         return ItemCliApplyDetails(1, 1, 1, u"x", 2, code);
     },
     "!count || code[count - 1] != ITEM_CODE_TERMINATOR"},
    {"a quantity beyond 16 bits", [] { return ItemCliApplyDetails(1, 1, 0x10000, u"x", 0, nullptr); },
     "quantity <= 0xFFFF"},
    {"a book beyond the rows",
     [] {
         const char16_t* texts[ITEM_BOOK_TEXTS] = {};
         return ItemCliApplyBookColumn(ITEM_BOOK_ROW_LIMIT, 0, texts);
     },
     "bookId < ITEM_BOOK_ROW_LIMIT"},
    {"the price of an unknown item", [] { return ItemCliApplyOfferedPrice(9, 1); }, "item"},
};

// A refused description changes nothing, the file id's with the line the
// log keeps for it.
TEST_F(ItemCliTest, RefusedDescriptionsChangeNothing) {
    IDescribe(1);
    for (const RefusalCase& refusal : kRefusals) {
        // A new capture for each case keeps the log counts apart.
        CTestLogCapture log;
        const uint64_t before = IItemCliGetStateDigest();
        const char* const reason = refusal.apply();
        ASSERT_NE(nullptr, reason) << refusal.title;
        EXPECT_EQ(std::string(refusal.reason), reason) << refusal.title;
        EXPECT_EQ(before, IItemCliGetStateDigest()) << refusal.title;
        // Both cases log file id 0: the one with just the fetch bit has no id left once that bit
        // is taken off.
        if (std::string(refusal.reason) == "msg.fileId") {
            EXPECT_EQ(1u, log.CountLines("FileId=0, type=2")) << refusal.title;
        }
    }
}

TEST_F(ItemCliTest, CodeQueriesReadTheirModifiersOrTheDefaults) {
    IDescribe(1, ITEM_TYPE_COMPONENT, 0x1000, false, ITEM_FLAG_PVP_ITEM);
    IDetail(1);
    // With no code words the queries fall back to their defaults, several of them the count of the
    // table concerned, which is no valid index.
    EXPECT_EQ(ITEM_BOOKS, ItemCliGetBookId(1));
    EXPECT_EQ(ITEM_ELEMENTS, ItemCliGetElement(1));
    EXPECT_EQ(ITEM_DAMAGE_TYPE_NONE, ItemCliGetModifier587(1));
    EXPECT_EQ(ITEM_TYPES, ItemCliGetUpgradeKind(1));
    EXPECT_EQ(0u, ItemCliGetPvpItemIndex(1));
    // Preset to 7 so that the 0 written for a missing modifier can be told from an untouched
    // variable.
    uint32_t components = 7;
    EXPECT_EQ(14u, ItemCliGetColorComponents(1, &components));
    EXPECT_EQ(0u, components);

    // Values in bits 0-17, arguments in bits 8-17; hidden and group bits
    // (18, 19) do not change the modifier; a word above the terminator is no
    // modifier.
    IDetail(1, {0xC1000000u | (592u << 20), IWord(592, 7 << 8) | (1u << 18), IWord(587, 3 << 8),
                IWord(603, 12 << 8) | (1u << 19), IWord(590, 0x2ABCD), IWord(648, 5), IWord(592, 9 << 8)});
    EXPECT_EQ(7u, ItemCliGetElement(1));
    EXPECT_EQ(3u, ItemCliGetModifier587(1));
    EXPECT_EQ(12u, ItemCliGetUpgradeKind(1));
    EXPECT_EQ(0x2ABCDu, ItemCliGetColorComponents(1, &components));
    EXPECT_EQ(0x2ABCDu, components);
    EXPECT_EQ(5u, ItemCliGetBookPage(1));
    EXPECT_EQ(900u + 1, ItemCliGetDefinitionId(1));
    EXPECT_EQ(std::u16string(u"Sword"), ItemCliGetBaseName(1));
    EXPECT_DEATH(ItemCliGetColorComponents(1, nullptr), "components");
}

TEST_F(ItemCliTest, BookEntriesComeFromTheRowOfTheItemsBook) {
    const char16_t* const texts[ITEM_BOOK_TEXTS] = {u"one", nullptr, u"three", u"four"};
    ASSERT_EQ(nullptr, ItemCliApplyBookColumn(4, 2, texts));
    IDescribe(1, 2);
    IDetail(1, {IWord(647, 4)});
    // Filled with stale texts to prove that each entry is overwritten, with nullptr where the book
    // has no text.
    const char16_t* out[ITEM_BOOK_TEXTS] = {u"stale", u"stale", u"stale", u"stale"};
    // The row comes from the item's modifier 647, here book 4; the second argument is the column.
    EXPECT_EQ(1u, ItemCliGetBookEntry(1, 2, out));
    EXPECT_EQ(std::u16string(u"one"), out[0]);
    EXPECT_EQ(nullptr, out[1]);
    EXPECT_EQ(std::u16string(u"four"), out[3]);
    // Column 3 lies above the highest one set: the result is 0 and the texts are still cleared.
    EXPECT_EQ(0u, ItemCliGetBookEntry(1, 3, out));
    EXPECT_EQ(nullptr, out[0]);
    EXPECT_EQ(1u, ItemCliGetBookEntry(1, 0, out)) << "columns below the one set exist, empty";
    EXPECT_EQ(nullptr, out[0]);
}

// Two items naming one file: the file is asked for once, and with tracking
// on only the first item waits for it.
TEST_F(ItemCliTest, OneFileIsQueuedOnceAndOnlyTheFirstItemWaits) {
    CTestBroadcastSpy spy(kItemBroadcasts);
    EXPECT_FALSE(ItemCliIsTrackingFiles());
    // Tracking has to be on before the items are described, since it is then that an item is put
    // on the waiting list.
    ItemCliTrackItemFiles();
    IDescribe(1, 2, ITEM_FILE_FETCH | 0x3001);
    IDescribe(2, 2, ITEM_FILE_FETCH | 0x3001);
    IDescribe(3, 2, ITEM_FILE_FETCH | 0x3002);
    IDescribe(4, 2, ITEM_FILE_FETCH | 0x3003, false, ITEM_FLAG_COMPOSITE);
    // Item 2 shares the file of item 1 and does not wait. Item 4 is a composite: it neither waits
    // nor has its file 0x3003 asked for, fetch bit or not.
    EXPECT_EQ((std::vector<ItemId>{1, 3}),
              std::vector<ItemId>(IItemCliGetContext()->fileTable.pending.begin(),
                                  IItemCliGetContext()->fileTable.pending.end()));
    EXPECT_EQ(0x3001u, ItemCliGetData(2)->fileId) << "the fetch bit is no part of the id";
    ICompleteDownloads();
    // Two different files go out in one batch, and the file named twice appears in it once.
    ASSERT_EQ(1u, m_client->queued.size());
    EXPECT_EQ((std::vector<uint32_t>{0x3001, 0x3002}), m_client->queued[0].ids);
    EXPECT_EQ((std::vector<TestBroadcast>{IItemMsg(UI_MSG_ITEM_FILES_READY, 1),
                                          IItemMsg(UI_MSG_ITEM_FILES_READY, 3)}),
              spy.Take());
    EXPECT_EQ(0u, IItemCliGetContext()->fileTable.pending.Count());

    // Without tracking the files are fetched and nobody waits.
    ItemCliContextReset();
    // The reset also turned tracking off. The same file id now makes a second batch, which shows
    // that the list of known files was emptied too.
    IDescribe(5, 2, ITEM_FILE_FETCH | 0x3001);
    ICompleteDownloads();
    EXPECT_EQ(2u, m_client->queued.size()) << "the reset forgot the files";
    EXPECT_TRUE(spy.Take().empty());
}

// A book's page files are fetched with its details.
TEST_F(ItemCliTest, ABooksPagesAreFetched) {
    IDescribe(1, ITEM_TYPE_BOOK);
    IDetail(1, {IWord(647, 1)});
    IDescribe(2, ITEM_TYPE_BOOK);
    IDetail(2, {IWord(647, ITEM_BOOKS)});
    // The capture starts after item 2, so the line counted below belongs to item 3.
    CTestLogCapture log;
    IDescribe(3, ITEM_TYPE_BOOK);
    IDetail(3, {IWord(647, 0x3FFFF)}); // -1: no book of the table
    IDownloadStep();
    ASSERT_EQ(1u, m_client->queued.size());
    // Book 1 has four page files. Nothing else is in the batch, so the book numbers of items 2 and
    // 3 asked for no file.
    EXPECT_EQ((std::vector<uint32_t>{114705, 114706, 114707, 114708}), m_client->queued[0].ids);
    EXPECT_EQ(1u, log.CountLines("book modifier names no book"));
}

// The reset drops the waiting callback: no item of the old map hears of
// its files.
TEST_F(ItemCliTest, TheResetRemovesTheCallback) {
    CTestBroadcastSpy spy(kItemBroadcasts);
    ItemCliTrackItemFiles();
    IDescribe(1, 2, ITEM_FILE_FETCH | 0x3001);
    // No download step has run yet, so item 1 is still waiting at the reset. Without the reset the
    // same steps would end in a files-ready message.
    ItemCliContextReset();
    EXPECT_FALSE(ItemCliIsTrackingFiles());
    ICompleteDownloads();
    EXPECT_TRUE(spy.Take().empty());
}

// A change reaches the item's world view and the composite models too.
TEST_F(ItemCliTest, AChangeReachesTheWorldViewAndTheComposites) {
    CTestWorld& world = CTestWorld::Get();
    IDescribe(6);
    IDetail(6);
    world.CreateAgent(60, ITEM_AGENT_DEF, 6);
    // Discards the calls made while the agent was created, leaving those of the price change.
    world.TakeCalls();
    // The price stands for a change to an item. The view call names agent 60, while the composite
    // models are told by item id, 6.
    ASSERT_EQ(nullptr, ItemCliApplyOfferedPrice(6, 5));
    EXPECT_EQ(
        (std::vector<TestAgentCall>{{"AvItemSetBagState", 60, {}}, {"CompositeInvalidateFile", 0, {6}}}),
        world.TakeCalls());
    // The world is not part of the fixture, so the agent is taken out here, while the item record
    // still exists.
    world.RemoveAgent(60);
}

TEST_F(ItemCliTest, EquippableAndStackable) {
    struct Case {
        uint32_t type;
        uint32_t flags;
        uint32_t quantity;
        bool equippable;
        bool stackable;
        uint32_t slotMask;
    };
    // Type 0 has slot 2 and yet is not equippable, so a slot alone is not enough. Types 8 and 3
    // have no slot and give mask 0 rather than a shift by 9.
    static const Case kCases[] = {
        {2, 0, 1, true, true, 1u << 0}, {12, 0, 1, true, true, 1u << 1},     {0, 0, 1, false, true, 1u << 2},
        {8, 0, 1, false, true, 0},      {45, 0x80, 1, true, false, 1u << 8}, {3, 0, 2, false, false, 0},
    };
    // Ids start at 1 because a description of item 0 is refused.
    ItemId itemId = 1;
    for (const Case& test : kCases) {
        IDescribe(itemId, test.type, 0x1000, false, test.flags);
        IDetail(itemId, {}, test.quantity);
        EXPECT_EQ(test.equippable, ItemCliIsEquippable(itemId)) << test.type;
        EXPECT_EQ(test.stackable, ItemCliIsStackable(itemId)) << test.type;
        EXPECT_EQ(test.slotMask, ItemCliGetEquipSlotMask(itemId)) << test.type;
        ++itemId;
    }
    EXPECT_EQ(ITEM_EQUIP_SLOTS, ItemCliTypeGetEquipSlot(ITEM_TYPES));
    // An item in the auxiliary bag is not equippable.
    ASSERT_EQ(nullptr, ItemCliApplyInventoryCreate(1, 0));
    ASSERT_EQ(nullptr, ItemCliApplyBagAdd(1, 3, 0, 30, 2, 0));
    // Item 1 was equippable in the first case above; nothing but its bag has changed since.
    ASSERT_EQ(nullptr, ItemCliApplyItemPut(1, 1, 30, 0));
    EXPECT_FALSE(ItemCliIsEquippable(1));
}

TEST_F(ItemCliTest, CombiningAComponentWithABase) {
    // A sword (type 2, mask 0x1e9) takes components for its type or for
    // class 40 (mask bit 0); a component needs exactly one of the kind bits.
    IDescribe(1, 2);
    // The base flags are 0, so no flag rule refuses the item, and bit 7 of its mask admits
    // components of kind 0x10000. What is left to decide is modifier 603, the type or class a
    // component is made for: 2 equals the base type, 40 asks mask bit 0, and 12 is neither the
    // type nor a class.
    IDetail(1);
    IDescribe(2, ITEM_TYPE_COMPONENT, 0x1000, false, 0x10000);
    IDetail(2, {IWord(603, 2 << 8)});
    IDescribe(3, ITEM_TYPE_COMPONENT, 0x1000, false, 0x10000);
    IDetail(3, {IWord(603, 40 << 8)});
    IDescribe(4, ITEM_TYPE_COMPONENT, 0x1000, false, 0x10000);
    IDetail(4, {IWord(603, 12 << 8)});
    IDescribe(5, ITEM_TYPE_COMPONENT, 0x1000, false, 0x10000 | 0x100000);
    IDetail(5, {IWord(603, 2 << 8)});
    // The base comes first and the component second.
    EXPECT_TRUE(ItemCliCanCombine(1, 2));
    EXPECT_TRUE(ItemCliCanCombine(1, 3));
    EXPECT_FALSE(ItemCliCanCombine(1, 4)) << "made for a shield";
    EXPECT_FALSE(ItemCliCanCombine(1, 5)) << "two kind bits";
    EXPECT_FALSE(ItemCliCanCombine(2, 1)) << "the sword is no component";
    // Described without details, so the component has no code to read and the call asserts.
    IDescribe(6);
    EXPECT_DEATH(ItemCliCanCombine(1, 6), "componentItem->IsDetailHigh\\(\\)");
    EXPECT_DEATH(ItemCliCanCombine(9, 2), "baseItem");
}

} // namespace
