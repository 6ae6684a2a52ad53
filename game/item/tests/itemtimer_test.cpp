// Item timers on the agent clock, reservations of ground items shown on
// their world views, item agents, and the offer lists.
#include <gtest/gtest.h>

#include "game/item/itemcli.h"
#include "game/item/itemcliint.h"
#include "game/item/itemcliseam.h"
#include "game/item/itemtimer.h"

#include "base/rtl/core/clock.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records what comes due and what is cancelled, by the entries' values.
class CTestTimer final : public CItemTimer {
public:
    explicit CTestTimer(std::vector<std::string>* seen) : m_seen(seen) {}
    void OnEntryDue(void*, uint32_t value) override { m_seen->push_back("due " + std::to_string(value)); }
    void OnEntryCancelled(void*, uint32_t value) override {
        m_seen->push_back("cancelled " + std::to_string(value));
    }

private:
    // The vector is borrowed: it must outlive the timer, because Destroy still reports each
    // remaining entry into it as cancelled.
    std::vector<std::string>* m_seen;
};

// Only the addresses matter: they are the object keys given to AddEntry and matched by Cancel.
int s_a;
int s_b;

class ItemTimerTest : public testing::Test {
protected:
    // Runs after each test body. Null means that no invariant is broken, just as null means
    // success from the ItemCliApply calls.
    void TearDown() override { EXPECT_EQ(nullptr, IItemCliCheckInvariants()); }

    // A reservation needs both steps: an item described but without details is refused with
    // item->IsDetailHigh(). A failed ASSERT here leaves only this helper, not the calling test.
    static void IGroundItem(ItemId itemId) {
        ASSERT_EQ(nullptr,
                  ItemCliApplyDescribe(itemId, 0x1000, 2, 0, 0, 0, 0, ITEM_FLAG_ON_GROUND, 1, false));
        ASSERT_EQ(nullptr, ItemCliApplyDetails(itemId, 1, 1, u"Coin", 0, nullptr));
    }

    CTestPropScope m_scope;
    CTestWorld& m_world = CTestWorld::Get();
};

TEST_F(ItemTimerTest, EntriesDueTogetherFireLastAddedFirst) {
    std::vector<std::string> seen;
    CTestTimer* const timer = new CTestTimer(&seen);
    timer->AddEntry(&s_a, 100, 1);
    timer->AddEntry(&s_b, 100, 2);
    timer->AddEntry(&s_a, 50, 3);
    timer->AddEntry(&s_a, 0, 4);
    EXPECT_EQ((std::vector<std::string>{"due 4"}), seen) << "a delay of 0 is due at once";
    // Targets are absolute clock times, so 50 relies on the test's clock starting at 0. Entry 4
    // has already fired and entry 3 is next.
    EXPECT_EQ(50u, timer->GetTargetMs());
    // Entry 3 falls due at 50, inside this step. The last millisecond reaches 100, where entry 2,
    // added after entry 1, goes first.
    m_world.Advance(99);
    m_world.Advance(1);
    EXPECT_EQ((std::vector<std::string>{"due 4", "due 3", "due 2", "due 1"}), seen);
    EXPECT_FALSE(timer->IsLinked());
    timer->Destroy();
}

TEST_F(ItemTimerTest, CancellingALaterEntryKeepsTheArmedTime) {
    std::vector<std::string> seen;
    CTestTimer* const timer = new CTestTimer(&seen);
    timer->AddEntry(&s_a, 100, 1);
    timer->AddEntry(&s_b, 300, 2);
    timer->AddEntry(&s_b, 200, 3);
    // Object s_b has entries at 300 and 200; one call removes just the one at 200, though it was
    // added later. The head at 100 is untouched, so the armed time stays.
    timer->Cancel(&s_b);
    EXPECT_EQ(100u, timer->GetTargetMs());
    EXPECT_EQ((std::vector<std::string>{"cancelled 3"}), seen) << "the object's first entry in due order";
    timer->Cancel(&s_a);
    EXPECT_EQ(300u, timer->GetTargetMs()) << "the first gone, armed for the next";
    timer->Cancel(nullptr);
    EXPECT_EQ(1u, timer->EntryCount()) << "no entry of that object";
    // Due at 10, this goes ahead of the entry at 300. Destroy then cancels what is left in due
    // order: 4 before 2, though 2 is older.
    timer->AddEntry(&s_a, 10, 4);
    timer->Destroy();
    EXPECT_EQ((std::vector<std::string>{"cancelled 3", "cancelled 1", "cancelled 4", "cancelled 2"}), seen);
    EXPECT_EQ(0u, m_world.QueuedCount());
}

// A reservation made before the item's agent exists shows at its creation
// and ends when its time is up.
TEST_F(ItemTimerTest, AReservationReachesTheViewAtTheAgentsCreation) {
    IGroundItem(3);
    // Item 3 is held for owner 77 for 5 seconds, 5000 ms on the world's clock. Without an agent
    // there is no view to tell, so no call is made yet.
    ASSERT_EQ(nullptr, ItemCliApplyReserve(3, 77, 5.0f));
    EXPECT_TRUE(m_world.TakeCalls().empty());
    m_world.CreateAgent(30, ITEM_AGENT_DEF, 3);
    EXPECT_EQ((std::vector<TestAgentCall>{{"AvCreateItem", 30, {3}}, {"AvItemSetOwner", 30, {77}}}),
              m_world.TakeCalls());
    m_world.Advance(4999);
    EXPECT_TRUE(m_world.TakeCalls().empty());
    m_world.Advance(1);
    EXPECT_EQ((std::vector<TestAgentCall>{{"AvItemSetOwner", 30, {0}}}), m_world.TakeCalls());
    EXPECT_EQ(nullptr, IItemCliGetContext()->assignTable.Head());
    EXPECT_EQ(0u, m_world.QueuedCount());

    // With the agent there the owner shows at once; a new reservation
    // replaces the old one.
    ASSERT_EQ(nullptr, ItemCliApplyReserve(3, 5, 2.0f));
    ASSERT_EQ(nullptr, ItemCliApplyReserve(3, 6, 9.0f));
    EXPECT_EQ((std::vector<TestAgentCall>{
                  {"AvItemSetOwner", 30, {5}}, {"AvItemSetOwner", 30, {0}}, {"AvItemSetOwner", 30, {6}}}),
              m_world.TakeCalls());
    // Reaches the 2 seconds of the replaced reservation. Had its timer entry survived, owner 6
    // would be cleared 7 seconds early.
    m_world.Advance(2000);
    EXPECT_TRUE(m_world.TakeCalls().empty()) << "the first reservation's time is gone with it";

    // A pick-up ends it and sends the view flying to the picker.
    ASSERT_EQ(nullptr, ItemCliApplyPickUp(3, 12));
    EXPECT_EQ((std::vector<TestAgentCall>{{"AvItemSetOwner", 30, {0}}, {"AvItemUpdate", 30, {12}}}),
              m_world.TakeCalls());
    EXPECT_EQ(0u, ItemCliGetData(3)->flags & ITEM_FLAG_ON_GROUND);
    // Removing the agent ends the view but not the item: its record is still found, with agentId
    // back at 0.
    m_world.RemoveAgent(30);
    EXPECT_EQ((std::vector<TestAgentCall>{{"AvDestroyItem", 30, {}}}), m_world.TakeCalls());
    EXPECT_EQ(0u, IItemCliFind(3)->agentId);
}

TEST_F(ItemTimerTest, DurationsOutOfRangeEndAtOnceOrAreHeld) {
    struct Case {
        float seconds;
        bool kept;
        uint32_t dueMs;
    };
    // Durations are rounded to whole milliseconds: 1.2346 s is 1234.6 ms and gives 1235, while
    // 0.0004 s is 0.4 ms, gives 0 and ends at once. 5000 s is held to ITEM_ASSIGN_MS_MAX, but
    // infinity is dropped rather than held. dueMs is read only for the kept cases.
    static const Case kCases[] = {
        {0.0f, false, 0},      {-1.0f, false, 0},     {NAN, false, 0},
        {-INFINITY, false, 0}, {INFINITY, false, 0},  {5000.0f, true, ITEM_ASSIGN_MS_MAX},
        {0.0004f, false, 0},   {1.2346f, true, 1235},
    };
    IGroundItem(4);
    for (const Case& test : kCases) {
        // Item 4 is reserved again without being cleared, so the 0.0004 s case also shows that a
        // reservation ending at once takes away the 5000 s one before it.
        ASSERT_EQ(nullptr, ItemCliApplyReserve(4, 9, test.seconds)) << test.seconds;
        const CItemAssignment* const assignment = IItemCliAssignmentFind(4);
        EXPECT_EQ(test.kept, assignment != nullptr) << test.seconds;
        EXPECT_EQ(test.kept, IItemCliFind(4)->IsAssigned()) << test.seconds;
        if (assignment) {
            EXPECT_EQ(m_world.GetTime() + test.dueMs, assignment->GetTargetMs()) << test.seconds;
        }
    }
    // Describing the item again ends its reservation.
    ASSERT_EQ(nullptr, ItemCliApplyDescribe(4, 0x1000, 2, 0, 0, 0, 0, 0, 1, false));
    EXPECT_EQ(nullptr, IItemCliAssignmentFind(4));
    EXPECT_EQ(std::string("item->IsDetailHigh()"), ItemCliApplyReserve(4, 9, 1.0f));
    EXPECT_EQ(std::string("item"), ItemCliApplyReserve(5, 9, 1.0f));
    EXPECT_EQ(std::string("item"), ItemCliApplyPickUp(5, 1));
}

// An item agent with a word from the server, or for an item never
// described, gets no record and hears nothing.
TEST_F(ItemTimerTest, AgentsForUnknownItemsOrWithServerDataAreLoggedAndLeftAlone) {
    IGroundItem(6);
    CTestLogCapture log;
    // Item 6 is known, so the trailing 1, the server's word, is what gets this agent refused; the
    // next one is refused for its item, 99.
    m_world.CreateAgent(40, ITEM_AGENT_DEF, 6, 0, 1);
    m_world.CreateAgent(41, ITEM_AGENT_DEF, 99);
    EXPECT_EQ(2u, log.CountLines("!serverData && item"));
    EXPECT_EQ(nullptr, m_world.GetObject(40));
    EXPECT_EQ(0u, IItemCliFind(6)->agentId);
    m_world.RemoveAgent(40);
    m_world.RemoveAgent(41);
    EXPECT_TRUE(m_world.TakeCalls().empty());

    // The item freed while its agent lives: the agent goes quietly.
    m_world.CreateAgent(42, ITEM_AGENT_DEF, 6);
    ASSERT_EQ(nullptr, ItemCliApplyItemFree(6));
    // Discards the calls made so far, so that only those of the removal are compared below.
    m_world.TakeCalls();
    m_world.RemoveAgent(42);
    EXPECT_EQ((std::vector<TestAgentCall>{{"AvDestroyItem", 42, {}}}), m_world.TakeCalls());
}

const std::map<uint32_t, uint32_t> kOfferBroadcasts = {{UI_MSG_OFFER_LIST_CHANGED, 4}};

TestBroadcast IList(uint32_t listIndex) {
    return {UI_MSG_OFFER_LIST_CHANGED, TestBroadcastWords({listIndex})};
}

TEST_F(ItemTimerTest, OfferListsAreCommittedWholeAndCleared) {
    CTestBroadcastSpy spy(kOfferBroadcasts);
    const ItemCliContext* const context = IItemCliGetContext();
    // Offers go to one pending batch that names no list, and a commit gives the whole batch to its
    // list. So list 2 gets items 1 and 2, and list 4 only the offer added after that commit.
    ASSERT_EQ(nullptr, ItemCliApplyOfferAdd(1, 10, 11, 5));
    ASSERT_EQ(nullptr, ItemCliApplyOfferAdd(2, 20, 21, 0));
    ASSERT_EQ(nullptr, ItemCliApplyOfferCommit(2, 7));
    ASSERT_EQ(nullptr, ItemCliApplyOfferAdd(1, 30, 31, 0));
    ASSERT_EQ(nullptr, ItemCliApplyOfferCommit(4, 8));
    EXPECT_EQ((std::vector<TestBroadcast>{IList(2), IList(4)}), spy.Take());
    ASSERT_NE(nullptr, context->offerList[2]);
    EXPECT_EQ(2u, context->offerList[2]->offers.Count());
    EXPECT_EQ(7u, context->offerList[2]->value);
    // The last argument of the add is an age in seconds: 5 is stored as the current time less 5.
    EXPECT_EQ(TimeGetSeconds() - 5, context->offerList[2]->offers[0].time);
    EXPECT_EQ(0u, context->pendingOffers.Count());

    // Item 1's offers leave lists 2 and 4; list 2 keeps item 2's.
    ItemCliOfferRemoveItem(1);
    EXPECT_EQ((std::vector<TestBroadcast>{IList(2), IList(4)}), spy.Take());
    ASSERT_EQ(1u, context->offerList[2]->offers.Count());
    EXPECT_EQ(2u, context->offerList[2]->offers[0].itemId);
    // This empties list 2, which is still announced; list 4, already empty, holds nothing of item
    // 2 and stays silent.
    ItemCliOfferRemoveItem(2);
    EXPECT_EQ((std::vector<TestBroadcast>{IList(2)}), spy.Take()) << "the other lists are left alone";

    // A commit without pending offers empties the list.
    ASSERT_EQ(nullptr, ItemCliApplyOfferAdd(5, 1, 1, 0));
    ASSERT_EQ(nullptr, ItemCliApplyOfferCommit(0, 1));
    ASSERT_EQ(nullptr, ItemCliApplyOfferCommit(0, 3));
    EXPECT_EQ((std::vector<TestBroadcast>{IList(0), IList(0)}), spy.Take());
    EXPECT_EQ(0u, context->offerList[0]->offers.Count());
    EXPECT_EQ(3u, context->offerList[0]->value);

    EXPECT_EQ(std::string("listIndex < ITEM_OFFER_LISTS"), ItemCliApplyOfferCommit(ITEM_OFFER_LISTS, 0));
    // The last commit left nothing pending, so exactly ITEM_OFFERS_MAX adds fit and the next is
    // refused.
    for (uint32_t i = 0; i < ITEM_OFFERS_MAX; ++i)
        ASSERT_EQ(nullptr, ItemCliApplyOfferAdd(i, 0, 0, 0));
    EXPECT_EQ(std::string("pending offers < ITEM_OFFERS_MAX"), ItemCliApplyOfferAdd(1, 0, 0, 0));

    // The reset clears every list, announced in order.
    ItemCliContextReset();
    // Lists 0, 2 and 4 are the ones that were committed. They are empty by now but still exist, so
    // each is announced; the others were null and send nothing.
    EXPECT_EQ((std::vector<TestBroadcast>{IList(0), IList(2), IList(4)}), spy.Take());
    for (const ItemCliOfferList* const list : context->offerList)
        EXPECT_EQ(nullptr, list);
    EXPECT_EQ(0u, context->pendingOffers.Count());
}

} // namespace
