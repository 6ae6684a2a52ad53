// The trade client as scripted exchanges with the fake game server over the
// real game connection: the requests as the server receives them, the
// server's messages, the broadcasts the trade window hears and the offers
// read back.
#include <gtest/gtest.h>

#include "game/trade/tradecli.h"
#include "game/trade/tradecliint.h"
#include "game/trade/tradecliseam.h"

#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/prop.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the bytes expected for a message that holds nothing but its id, in the form TakeSent
// returns.
Bytes IEmpty(uint32_t id) {
    return TestRecordBytes(TradeMsgEmpty{id});
}

// Builds an expected broadcast whose payload is the item id as a single word. The expectations
// compare whole vectors, so they check the order of the broadcasts as well as their content.
TestBroadcast IItem(uint32_t msgId, ItemId itemId) {
    return {msgId, TestBroadcastWords({itemId})};
}

TestBroadcast IPlain(uint32_t msgId) {
    return {msgId, {}};
}

// A copy of one side's offer. The defaulted comparison takes the entries in order, so {20, 1},
// {10, 5} is not equal to {10, 5}, {20, 1}.
struct Offer {
    uint32_t gold;
    std::vector<std::pair<ItemId, uint32_t>> entries;
    bool operator==(const Offer&) const = default;
};

// Reads one side through the public getters and copies its entries, because the getters hand out a
// pointer into the record, which a later message may change.
Offer IOffer(bool partner) {
    uint32_t gold = 0;
    uint32_t count = 0;
    const TradeCliEntry* entries = nullptr;
    if (partner)
        TradeCliGetPartnerOffer(&gold, &count, &entries);
    else
        TradeCliGetOffer(&gold, &count, &entries);
    Offer offer = {gold, {}};
    for (uint32_t i = 0; i < count; ++i)
        offer.entries.push_back({entries[i].itemId, entries[i].quantity});
    return offer;
}

// The number beside each broadcast is its payload size in bytes: 4 for one word such as an item
// id, 8 for the two words of UI_MSG_TRADE_OPENED, 0 for a broadcast that carries nothing.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_TRADE_ITEM_ADDED, 4},      {UI_MSG_TRADE_ITEM_REMOVED, 4},
    {UI_MSG_TRADE_CLOSED, 0},          {UI_MSG_TRADE_PARTNER_OFFER, 0},
    {UI_MSG_TRADE_COMPLETED, 0},       {UI_MSG_TRADE_OPENED, 8},
    {UI_MSG_TRADE_PARTNER_NOTICE, 0},  {UI_MSG_TRADE_PARTNER_OFFER_CLEARED, 0},
    {UI_MSG_TRADE_REQUEST_HELD, 0},    {UI_MSG_TRADE_OFFER_COUNT, 4},
    {UI_MSG_TRADE_REQUEST_REFUSED, 0}, {UI_MSG_TRADE_REQUEST_DONE, 0},
};

// Each test starts with an open game connection. Push delivers a server message to the client,
// Take returns the broadcasts heard since the last Take, and TakeSent does the same for requests.
// What a step leaves untaken shows up in the next expectation, so the helpers drain their own
// broadcasts.
class TradeCliTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame(kBroadcasts);
        ConnectGame();
    }

    // A result carries a status but does not say which request it answers; the client applies it
    // to the one that waits.
    void IPushResult(uint32_t status) { Push(TradeMsgValue{TRADE_MSG_RESULT, status}); }

    // The trade requests the server received since the last call.
    std::vector<Bytes> TakeSent() { return m_session->TakeReceived(0, TRADE_MSG_SUBMIT); }

    // A trade the player asked for, opened with nothing in it.
    void IOpen() {
        // Leaves TRADE_FLAG_OPEN set and both offers empty. Take drops the opening broadcast so
        // that the test's own expectations start from nothing.
        Push(TradeMsgPartner{TRADE_MSG_OPENED, 77});
        Take();
    }
    // An item request answered with success.
    void IAddItem(ItemId itemId, uint32_t quantity) {
        // A failed ASSERT here leaves only this helper, not the test that called it. The request
        // stays among the server's received messages, so a test that checks TakeSent later must
        // expect it or drain it first.
        ASSERT_TRUE(TradeCliAddItem(itemId, quantity));
        IPushResult(TRADE_RESULT_DONE);
        Take();
    }
};

TEST_F(TradeCliTest, ThePartnerAsksAndTheClientAgreesAtOnce) {
    // The answer must carry the same partner id that the request brought, here 0x1234.
    Push(TradeMsgPartner{TRADE_MSG_ASKED, 0x1234});
    EXPECT_EQ(std::vector<Bytes>{TestRecordBytes(TradeMsgPartner{TRADE_MSG_ACCEPT_OPEN, 0x1234})},
              TakeSent());
    // The first word tells who asked: 1 when the partner did, 0 when the player did. The second is
    // the partner id.
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_TRADE_OPENED, TestBroadcastWords({1, 0x1234})}}), Take());
    EXPECT_EQ(TRADE_FLAG_OPEN, ITradeCliGetContext()->flags);

    // A trade the player asked for is announced only.
    TradeCliContextReset();
    Push(TradeMsgPartner{TRADE_MSG_OPENED, 77});
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_TRADE_OPENED, TestBroadcastWords({0, 77})}}), Take());
    EXPECT_EQ(TRADE_FLAG_OPEN, ITradeCliGetContext()->flags);
}

// One trade from opening to completion, each request answered in turn.
TEST_F(TradeCliTest, ATradeFromOpeningToCompletion) {
    IOpen();
    ASSERT_TRUE(TradeCliAddItem(10, 3));
    // Adding item 10 still waits for its result, so these three calls return false and send
    // nothing. The single message in the next TakeSent proves it.
    EXPECT_FALSE(TradeCliAddItem(11, 1)) << "one request at a time";
    EXPECT_FALSE(TradeCliOfferGold(5));
    EXPECT_FALSE(TradeCliCancel());
    EXPECT_EQ(std::vector<Bytes>{TestRecordBytes(TradeMsgItem{TRADE_MSG_ADD_ITEM, 10, 3})}, TakeSent());
    IPushResult(TRADE_RESULT_DONE);
    // The item enters the offer before the request is announced as done, so a listener that reads
    // the offer on the second broadcast already finds it.
    EXPECT_EQ(
        (std::vector<TestBroadcast>{IItem(UI_MSG_TRADE_ITEM_ADDED, 10), IPlain(UI_MSG_TRADE_REQUEST_DONE)}),
        Take());
    EXPECT_FALSE(TradeCliIsPending());

    // Refused: the offer stays; held: only the broadcast, the request waits;
    // a status without meaning changes nothing.
    ASSERT_TRUE(TradeCliAddItem(11, 1));
    IPushResult(TRADE_RESULT_REFUSED);
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_REQUEST_REFUSED)}, Take());
    ASSERT_TRUE(TradeCliAddItem(12, 255));
    IPushResult(TRADE_RESULT_HELD);
    IPushResult(9);
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_REQUEST_HELD)}, Take());
    EXPECT_TRUE(TradeCliIsPending());
    // A held request keeps its operands, so this later success still adds item 12 with quantity
    // 255. Item 11 was refused and is missing from the offer.
    IPushResult(TRADE_RESULT_DONE);
    Take();
    EXPECT_EQ((Offer{0, {{10, 3}, {12, 255}}}), IOffer(false));

    ASSERT_TRUE(TradeCliOfferGold(500));
    IPushResult(TRADE_RESULT_DONE);
    // Nothing waits here: it is TRADE_FLAG_GOLD, set by the offer of 500, that refuses a second
    // amount. The 600 therefore does not appear among the sent messages below.
    EXPECT_FALSE(TradeCliOfferGold(600)) << "one gold offer";
    ASSERT_TRUE(TradeCliSubmitOffer());
    IPushResult(TRADE_RESULT_DONE);
    EXPECT_EQ((std::vector<Bytes>{TestRecordBytes(TradeMsgItem{TRADE_MSG_ADD_ITEM, 11, 1}),
                                  TestRecordBytes(TradeMsgItem{TRADE_MSG_ADD_ITEM, 12, 255}),
                                  TestRecordBytes(TradeMsgValue{TRADE_MSG_OFFER_GOLD, 500}),
                                  IEmpty(TRADE_MSG_SUBMIT)}),
              TakeSent());
    EXPECT_EQ((Offer{500, {{10, 3}, {12, 255}}}), IOffer(false));
    Take();

    // The partner's offer: its entries, then its gold.
    Push(TradeMsgItem{TRADE_MSG_PARTNER_ITEM, 30, 2});
    Push(TradeMsgItem{TRADE_MSG_PARTNER_ITEM, 31, 1});
    // Partner entries gather silently; the gold message that follows them announces the whole
    // offer with one broadcast.
    EXPECT_TRUE(Take().empty());
    Push(TradeMsgValue{TRADE_MSG_PARTNER_GOLD, 900});
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_PARTNER_OFFER)}, Take());
    EXPECT_EQ((Offer{900, {{30, 2}, {31, 1}}}), IOffer(true));
    Push(TradeMsgEmpty{TRADE_MSG_PARTNER_NOTICE});
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_PARTNER_NOTICE)}, Take());

    ASSERT_TRUE(TradeCliAccept());
    EXPECT_EQ(std::vector<Bytes>{IEmpty(TRADE_MSG_ACCEPT)}, TakeSent());
    IPushResult(TRADE_RESULT_DONE);
    // An accepted trade gives up the gold and submission flags even before the completion message
    // arrives.
    EXPECT_EQ(0u, ITradeCliGetContext()->flags & (TRADE_FLAG_GOLD | TRADE_FLAG_SUBMITTED));
    Take();

    // The own items go back to the window first, one broadcast each.
    Push(TradeMsgEmpty{TRADE_MSG_COMPLETED});
    // The order is that of the offer, 10 and then 12. The partner's items 30 and 31 are dropped
    // without a broadcast of their own.
    EXPECT_EQ(
        (std::vector<TestBroadcast>{IItem(UI_MSG_TRADE_ITEM_REMOVED, 10),
                                    IItem(UI_MSG_TRADE_ITEM_REMOVED, 12), IPlain(UI_MSG_TRADE_COMPLETED)}),
        Take());
    EXPECT_EQ((Offer{0, {}}), IOffer(false));
    EXPECT_EQ((Offer{0, {}}), IOffer(true));
    EXPECT_EQ(0u, ITradeCliGetContext()->flags);
    EXPECT_FALSE(TradeCliIsPending());
    EXPECT_TRUE(m_session->IsConnected());
}

TEST_F(TradeCliTest, StatusTwoClosesTheTrade) {
    IOpen();
    IAddItem(10, 3);
    Push(TradeMsgItem{TRADE_MSG_PARTNER_ITEM, 30, 2});
    ASSERT_TRUE(TradeCliSubmitOffer());
    IPushResult(TRADE_RESULT_CLOSED);
    // This result ends the trade by itself: item 10 is given back, the closing is announced, and
    // no UI_MSG_TRADE_REQUEST_DONE follows. The partner's item 30 goes silently.
    EXPECT_EQ((std::vector<TestBroadcast>{IItem(UI_MSG_TRADE_ITEM_REMOVED, 10), IPlain(UI_MSG_TRADE_CLOSED)}),
              Take());
    EXPECT_EQ((Offer{0, {}}), IOffer(false));
    EXPECT_EQ((Offer{0, {}}), IOffer(true));
    EXPECT_EQ(0u, ITradeCliGetContext()->flags);
    EXPECT_FALSE(TradeCliIsPending());

    // Completed with nothing of the player's own: the end alone.
    IOpen();
    Push(TradeMsgEmpty{TRADE_MSG_COMPLETED});
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_COMPLETED)}, Take());
}

TEST_F(TradeCliTest, CancelAndAcceptFollowTheState) {
    // Cancelling without an open trade counts as success, yet it neither sends a message nor
    // leaves a request waiting.
    EXPECT_TRUE(TradeCliCancel()) << "no trade: nothing to cancel";
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_FALSE(TradeCliIsPending());

    IOpen();
    EXPECT_FALSE(TradeCliAccept()) << "the offer is not submitted";
    ASSERT_TRUE(TradeCliSubmitOffer());
    // TradeCliSubmitOffer sets TRADE_FLAG_SUBMITTED when it sends; the refusal has to take the
    // flag back, or the next accept would go out for an offer the server turned down.
    IPushResult(TRADE_RESULT_REFUSED);
    EXPECT_FALSE(TradeCliAccept()) << "the submission was refused";
    // Only the submission reached the server; both failed accepts stopped before sending.
    EXPECT_EQ(std::vector<Bytes>{IEmpty(TRADE_MSG_SUBMIT)}, TakeSent());

    // Message 8 withdraws the partner's offer alone, 7 the submission too.
    ASSERT_TRUE(TradeCliSubmitOffer());
    IPushResult(TRADE_RESULT_DONE);
    Push(TradeMsgItem{TRADE_MSG_PARTNER_ITEM, 30, 2});
    Take();
    Push(TradeMsgEmpty{TRADE_MSG_PARTNER_OFFER_CLEARED});
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_PARTNER_OFFER_CLEARED)}, Take());
    EXPECT_EQ((Offer{0, {}}), IOffer(true));
    // Clearing the partner's offer leaves the player's submission standing, so an accept would
    // still be allowed.
    EXPECT_TRUE(ITradeCliGetContext()->flags & TRADE_FLAG_SUBMITTED);
    Push(TradeMsgItem{TRADE_MSG_PARTNER_ITEM, 31, 1});
    Push(TradeMsgEmpty{TRADE_MSG_PARTNER_WITHDRAWN});
    // Both messages give the same broadcast. They differ only in the flag, which the refused
    // accept below makes visible.
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_PARTNER_OFFER_CLEARED)}, Take());
    EXPECT_EQ((Offer{0, {}}), IOffer(true));
    EXPECT_FALSE(TradeCliAccept()) << "the partner's withdrawal ends the submission";

    ASSERT_TRUE(TradeCliCancel());
    EXPECT_EQ((std::vector<Bytes>{IEmpty(TRADE_MSG_SUBMIT), IEmpty(TRADE_MSG_CANCEL)}), TakeSent());
    IPushResult(TRADE_RESULT_DONE);
    EXPECT_FALSE(TradeCliIsPending());
}

TEST_F(TradeCliTest, RemovingAnItemTakesItsFirstEntry) {
    IOpen();
    IAddItem(10, 3);
    IAddItem(20, 1);
    IAddItem(10, 5);
    // Drops the three add requests so that the next TakeSent shows the removal alone.
    TakeSent();
    EXPECT_FALSE(TradeCliRemoveItem(99)) << "not offered";
    ASSERT_TRUE(TradeCliRemoveItem(10));
    // Two entries hold item 10. The first one's quantity, 3, goes out with the request, and the
    // result later removes the entry that matches the pair (10, 3), leaving (10, 5) in place.
    EXPECT_EQ(std::vector<Bytes>{TestRecordBytes(TradeMsgItem{TRADE_MSG_REMOVE_ITEM, 10, 3})}, TakeSent());
    IPushResult(TRADE_RESULT_DONE);
    EXPECT_EQ(
        (std::vector<TestBroadcast>{IItem(UI_MSG_TRADE_ITEM_REMOVED, 10), IPlain(UI_MSG_TRADE_REQUEST_DONE)}),
        Take());
    EXPECT_EQ((Offer{0, {{20, 1}, {10, 5}}}), IOffer(false));

    // The entry changed while the request waited: the pair matches nothing,
    // the offer stays and the request is done all the same.
    ASSERT_TRUE(TradeCliRemoveItem(10));
    // The request remembered the pair (10, 5). With the quantity changed to 4 no entry matches, so
    // no UI_MSG_TRADE_ITEM_REMOVED is sent.
    ITradeCliGetContext()->own.entries[1].quantity = 4;
    IPushResult(TRADE_RESULT_DONE);
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_TRADE_REQUEST_DONE)}, Take());
    EXPECT_EQ((Offer{0, {{20, 1}, {10, 4}}}), IOffer(false));
    EXPECT_FALSE(TradeCliIsPending());

    ASSERT_TRUE(TradeCliRemoveItem(20));
    IPushResult(TRADE_RESULT_REFUSED);
    EXPECT_EQ((Offer{0, {{20, 1}, {10, 4}}}), IOffer(false));
    // A refusal also clears the remembered operands, so that nothing of the old request is left
    // for the next one.
    EXPECT_EQ(0u, ITradeCliGetContext()->operand1);
    EXPECT_EQ(0u, ITradeCliGetContext()->operand2);
}

TEST_F(TradeCliTest, TheGoldAmountOutlivesItsRemoval) {
    IOpen();
    EXPECT_FALSE(TradeCliRemoveGold()) << "no gold offered";
    ASSERT_TRUE(TradeCliOfferGold(500));
    IPushResult(TRADE_RESULT_DONE);
    ASSERT_TRUE(TradeCliRemoveGold());
    IPushResult(TRADE_RESULT_DONE);
    // The flag, not the amount, says whether gold is offered: after the removal the record still
    // reads 500 while TRADE_FLAG_GOLD is clear.
    EXPECT_EQ((Offer{500, {}}), IOffer(false));
    EXPECT_EQ(0u, ITradeCliGetContext()->flags & TRADE_FLAG_GOLD);
    ASSERT_TRUE(TradeCliOfferGold(20)) << "a new offer after the removal";
    IPushResult(TRADE_RESULT_REFUSED);
    // The amount is copied into the offer only on success, so the refused 20 leaves the old 500
    // there. The refusal also clears the flag, which lets the offer of 30 start.
    EXPECT_EQ((Offer{500, {}}), IOffer(false));
    EXPECT_TRUE(TradeCliOfferGold(30)) << "a refused offer leaves none";
    EXPECT_EQ((std::vector<Bytes>{TestRecordBytes(TradeMsgValue{TRADE_MSG_OFFER_GOLD, 500}),
                                  IEmpty(TRADE_MSG_REMOVE_GOLD),
                                  TestRecordBytes(TradeMsgValue{TRADE_MSG_OFFER_GOLD, 20}),
                                  TestRecordBytes(TradeMsgValue{TRADE_MSG_OFFER_GOLD, 30})}),
              TakeSent());
}

// Left waiting, the request would refuse every later one until the map
// changes: a result without an open trade drops it and keeps the offers.
TEST_F(TradeCliTest, AResultWithoutAnOpenTradeNoLongerBlocks) {
    CTestLogCapture log;
    // The entry is planted directly, without opening a trade, to show that the dropped result
    // leaves the partner's offer alone.
    ITradeCliGetContext()->partner.entries.Add({30, 2});
    // Adding an item does not check for an open trade, so the request is sent and waits.
    ASSERT_TRUE(TradeCliAddItem(10, 3));
    IPushResult(TRADE_RESULT_DONE);
    EXPECT_FALSE(TradeCliIsPending());
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ((Offer{0, {}}), IOffer(false));
    EXPECT_EQ((Offer{0, {{30, 2}}}), IOffer(true));
    EXPECT_EQ(1u, log.CountLines("without an open trade"));
    EXPECT_TRUE(TradeCliAddItem(11, 1));
}

TEST_F(TradeCliTest, TheOfferCountIsTheOneStatus) {
    CTestLogCapture log;
    Push(TradeMsgStatus{TRADE_MSG_STATUS, TRADE_STATUS_OFFER_COUNT, 6});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_TRADE_OFFER_COUNT, TestBroadcastWords({6})}}), Take());
    // The digest covers the flags, the waiting request, both offers and the name, so equal values
    // show that the undefined code changed none of them.
    const uint64_t before = ITradeCliGetStateDigest();
    Push(TradeMsgStatus{TRADE_MSG_STATUS, 1, 6});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(before, ITradeCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("status code 1 is not defined"));
    // An undefined status is logged and ignored; the connection stays open, unlike with the
    // surplus partner entry in the next test.
    EXPECT_TRUE(m_session->IsConnected());
}

TEST_F(TradeCliTest, ThePartnersEntriesHaveALimit) {
    IOpen();
    // The loop fills the list exactly to its limit, and the digest is taken only then, so it
    // describes the full record.
    for (uint32_t i = 0; i < TRADE_PARTNER_ENTRIES_MAX; ++i)
        Push(TradeMsgItem{TRADE_MSG_PARTNER_ITEM, 100 + i, 1});
    ASSERT_EQ(TRADE_PARTNER_ENTRIES_MAX, IOffer(true).entries.size());
    const uint64_t before = ITradeCliGetStateDigest();
    CTestLogCapture log;
    Push(TradeMsgItem{TRADE_MSG_PARTNER_ITEM, 1, 1});
    // One entry too many is refused as a bad message: the connection closes, the full list stays
    // as it was and one line is logged.
    EXPECT_TRUE(m_session->IsClosed());
    EXPECT_EQ(before, ITradeCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("partner entries < TRADE_PARTNER_ENTRIES_MAX"));
}

TEST_F(TradeCliTest, TheResetKeepsThePartnersName) {
    IOpen();
    IAddItem(10, 3);
    // The gold request is left waiting on purpose, so the reset has a flag, a pending request and
    // an operand of 5 to clear.
    ASSERT_TRUE(TradeCliOfferGold(5));
    TradeCliSetPartnerName(u"Mira Vale");
    TradeCliContextReset();
    const TradeCliContext* const context = ITradeCliGetContext();
    EXPECT_EQ(0u, context->flags);
    EXPECT_FALSE(TradeCliIsPending());
    EXPECT_EQ(0u, context->operand1);
    EXPECT_EQ((Offer{0, {}}), IOffer(false));
    EXPECT_TRUE(TradeCliIsPartner(u"Mira Vale"));
    // Names are compared with their case, and a null name matches nobody.
    EXPECT_FALSE(TradeCliIsPartner(u"mira vale"));
    EXPECT_FALSE(TradeCliIsPartner(nullptr));
    const uint64_t once = ITradeCliGetStateDigest();
    TradeCliContextReset();
    EXPECT_EQ(once, ITradeCliGetStateDigest()) << "twice is once";
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartner(u"Mira Vale"));
}

TEST(TradeCliContext, EachContextHasItsOwnRecordInSlot22) {
    // Outside a prop scope the slot is empty; the record exists only within one.
    EXPECT_EQ(nullptr, PropGet(PROP_SLOT_TRADE));
    CTestPropScope first;
    TradeCliContext* const record = ITradeCliGetContext();
    TradeCliSetPartnerName(u"Mira Vale");
    {
        CTestPropScope second;
        // The inner scope gets a record of its own, without the name set in the outer one. When it
        // ends, the outer record is current again at the same address.
        EXPECT_NE(record, ITradeCliGetContext());
        EXPECT_FALSE(TradeCliIsPartner(u"Mira Vale"));
    }
    EXPECT_EQ(record, ITradeCliGetContext());
    TradeCliContextDestroy(nullptr);
}

// The statement runs in a child process that must die with the text of the failed condition in its
// output.
TEST(TradeCliDeathTest, AQuantityBeyondOneByteIsFatal) {
    EXPECT_DEATH(
        {
            CTestPropScope scope;
            TradeCliAddItem(10, TRADE_QUANTITY_MAX + 1);
        },
        "quantity <= TRADE_QUANTITY_MAX");
}

} // namespace
