// The party search as scripted exchanges with the fake game server over the
// real game connection: the entries and requests the server describes, the
// broadcasts the search window hears, and the requests as the server
// receives them.
#include <gtest/gtest.h>

#include "game/party/partycli.h"
#include "game/party/partycliint.h"
#include "game/party/partycliseam.h"
#include "game/party/partysearch.h"

#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The expected form of a broadcast that carries one word, which in these tests is a search id.
TestBroadcast IWord(uint32_t msgId, uint32_t word) {
    return {msgId, TestBroadcastWords({word})};
}
// The entry broadcasts: the entry's record, then the change mask.
TestBroadcast IAdded(const PartyCliSearchEntry& entry) {
    // The real message holds a pointer to the entry. SetUp makes the spy keep the entry's bytes in
    // its place, so the expectation is the bytes of a whole entry and not those of
    // PartyCliSearchAddedMsg.
    return {UI_MSG_PARTY_SEARCH_ADDED, TestRecordBytes(entry)};
}
TestBroadcast IChanged(const PartyCliSearchEntry& entry, uint32_t mask) {
    // Entry first and mask after it: this has to match the order in which SetUp's copier for
    // PARTY_SEARCH_CHANGED joins the two, or equal broadcasts would compare as different.
    Bytes bytes = TestRecordBytes(entry);
    const Bytes more = TestRecordBytes(mask);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return {UI_MSG_PARTY_SEARCH_CHANGED, bytes};
}

// A record as the server would send it. Most of its numbers differ from one another, so a value
// that lands in a neighbouring field shows when the entry is compared with IExpected. The sort key
// follows the id: entry 9 gets 109.
PartyMsgSearchEntry IEntryRecord(uint32_t searchId, uint32_t type = 1, uint32_t flags = 0) {
    // Zeroed so that the characters after a text's terminator have a known value; IHolds compares
    // them as well.
    PartyMsgSearchEntry record = {};
    record.id = PARTY_MSG_SEARCH_ENTRY;
    record.searchId = searchId;
    record.district = 7;
    record.region = 2;
    record.memberCount = 3;
    record.count2 = 1;
    record.type = type;
    record.flags = flags;
    StrCopy(record.description, u"Looking for a healer", PARTY_SEARCH_DESCRIPTION_CHARS);
    StrCopy(record.name, u"Rowan", PARTY_SEARCH_NAME_CHARS);
    record.value1 = 4;
    record.value2 = 5;
    record.value3 = 6;
    record.sortKey = 100 + searchId;
    return record;
}

// The entry the record describes, as the table keeps it.
PartyCliSearchEntry IExpected(const PartyMsgSearchEntry& record) {
    // Zeroed for the same reason as the record: the tail after each copied text takes part in the
    // byte comparison.
    PartyCliSearchEntry entry = {};
    entry.searchId = record.searchId;
    entry.type = record.type;
    entry.flags = record.flags;
    entry.district = record.district;
    entry.region = record.region;
    entry.memberCount = record.memberCount;
    entry.count2 = record.count2;
    StrCopy(entry.description, record.description, PARTY_SEARCH_DESCRIPTION_CHARS);
    StrCopy(entry.name, record.name, PARTY_SEARCH_NAME_CHARS);
    entry.value1 = record.value1;
    entry.value2 = record.value2;
    entry.value3 = record.value3;
    entry.sortKey = record.sortKey;
    return entry;
}

// The whole entry as the table holds it, the characters after a text's
// terminator included.
bool IHolds(const PartyCliSearchEntry& expected, const PartyCliSearchEntry* entry) {
    // A null entry counts as not held, so a failed lookup makes the expectation fail instead of
    // crashing the test.
    return entry && memcmp(&expected, entry, sizeof(expected)) == 0;
}

// The broadcasts handed to OpenGame, with the byte size of each message: 4 for a single search id,
// the struct's size for the two that point to an entry.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_PARTY_SEARCH_ADDED, sizeof(PartyCliSearchAddedMsg)},
    {UI_MSG_PARTY_SEARCH_OWN_ID, 4},
    {UI_MSG_PARTY_SEARCH_REMOVED, 4},
    {UI_MSG_PARTY_SEARCH_CHANGED, sizeof(PartyCliSearchChangedMsg)},
    {UI_MSG_PARTY_SEARCH_REQUEST_IN, 4},
    {UI_MSG_PARTY_SEARCH_REQUEST_ENDED, 4},
    {UI_MSG_PARTY_SEARCH_REQUEST_OUT, 4},
};

class PartySearchTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame(kBroadcasts);
        // The message carries a pointer, and the table may overwrite or drop that entry before the
        // test looks at what was heard. The bytes are therefore taken while the broadcast is
        // running. The copiers are set after OpenGame and before ConnectGame, so they are in place
        // when the first message comes in.
        m_spy->CopyWith(UI_MSG_PARTY_SEARCH_ADDED, [](const void* msg) {
            return TestRecordBytes(*static_cast<const PartyCliSearchAddedMsg*>(msg)->entry);
        });
        m_spy->CopyWith(UI_MSG_PARTY_SEARCH_CHANGED, [](const void* msg) {
            const PartyCliSearchChangedMsg& changed = *static_cast<const PartyCliSearchChangedMsg*>(msg);
            // The entry's bytes and then the mask, the layout IChanged builds.
            Bytes bytes = TestRecordBytes(*changed.entry);
            const Bytes mask = TestRecordBytes(changed.mask);
            bytes.insert(bytes.end(), mask.begin(), mask.end());
            return bytes;
        });
        ConnectGame();
    }
    void TearDown() override {
        CloseGame();
        TextReleaseTempBuffers();
        ExeTeardown();
    }

    // Entries of the ids, the first the own one; nothing heard of them.
    void IEntries(std::initializer_list<uint32_t> ids) {
        // The list must not be empty, since its first id is read below. For 1, 5, 6 this sends
        // three entry records and then names 1 as the own entry.
        for (const uint32_t id : ids)
            Push(IEntryRecord(id));
        // Naming the own id also empties both request sets, so a test that calls this again in a
        // loop starts the round without the requests of the round before.
        Push(PartyMsgValue{PARTY_MSG_SEARCH_OWN_ID, *ids.begin()});
        Take();
    }
    // The player's own party 3, led or not.
    void IJoin(bool leader) {
        // Party 3 is built between its begin and end messages with player 1 as its one member, and
        // the join then says whether the player leads it. What this broadcasts or sends is left
        // for the caller to take.
        Push(PartyMsgValue{PARTY_MSG_BUILD_BEGIN, 3});
        Push(PartyMsgTriple{PARTY_MSG_PLAYER_ADD, 3, 1, 0});
        Push(PartyMsgValue{PARTY_MSG_BUILD_END, 3});
        Push(PartyMsgPair{PARTY_MSG_JOINED, 3, leader ? 1u : 0u});
    }
};

TEST(PartySearchTables, EveryMessageHasItsEntryAndRecordSize) {
    // The message ids are written as plain numbers, which ties this table to the stream itself. A
    // record struct that grows or shrinks by a field shows here at once, and not as a misread
    // exchange in the tests below.
    const TestRecordSize kRecv[] = {
        {474, sizeof(PartyMsgPair)},   {475, sizeof(PartyMsgPair)},  {476, sizeof(PartyMsgSearchEntry)},
        {477, sizeof(PartyMsgValue)},  {478, sizeof(PartyMsgValue)}, {479, sizeof(PartyMsgTriple)},
        {480, sizeof(PartyMsgTriple)},
    };
    TestExpectRecvSizes(kRecv);
    const TestRecordSize kSend[] = {
        {168, sizeof(PartyMsgSearchAdvertise)}, {169, sizeof(PartyMsgEmpty)}, {170, sizeof(PartyMsgValue)},
        {171, sizeof(PartyMsgValue)},           {172, sizeof(PartyMsgValue)},
    };
    TestExpectSendSizes(kSend);
}

// 476 adds an entry, and for an id that has one overwrites it in place:
// the screens' pointer stays good and hears the whole entry changed.
TEST_F(PartySearchTest, AnEntryDescribedAgainKeepsItsPlace) {
    PartyMsgSearchEntry record = IEntryRecord(9);
    StrCopy(record.name, u"A name of nineteen!", PARTY_SEARCH_NAME_CHARS);
    Push(record);
    const PartyCliSearchEntry* const first = PartyCliSearchGetEntry(9);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(IHolds(IExpected(record), first));
    EXPECT_EQ((std::vector<TestBroadcast>{IAdded(IExpected(record))}), Take());

    // Type goes from 1 to 5 and flags from 0 to 1, so the second record differs in numbers as well
    // as in its texts.
    PartyMsgSearchEntry again = IEntryRecord(9, 5, 1);
    // Both texts get shorter: the description goes from 20 characters to 5, and the name falls
    // back from nineteen characters to Rowan. An overwrite that stopped at the new terminator
    // would leave old characters behind it, and IHolds would fail.
    StrCopy(again.description, u"Short", PARTY_SEARCH_DESCRIPTION_CHARS);
    Push(again);
    EXPECT_EQ(first, PartyCliSearchGetEntry(9));
    EXPECT_TRUE(IHolds(IExpected(again), first)) << "no trace of the longer text";
    EXPECT_EQ((std::vector<TestBroadcast>{IChanged(IExpected(again), PARTY_SEARCH_CHANGED_ALL)}), Take());

    EXPECT_EQ(nullptr, PartyCliSearchGetEntry(8)) << "a hole the table grew over";
    EXPECT_EQ(nullptr, PartyCliSearchGetEntry(10)) << "beyond the table";
    // The largest id has to fail the bound check as well; a check that added 1 to the id first
    // would wrap to 0 and let it through.
    EXPECT_EQ(nullptr, PartyCliSearchGetEntry(0xFFFFFFFF));
}

TEST_F(PartySearchTest, FindWalksThePresentEntries) {
    IEntries({2, 5, 6});
    // Leaves a hole between 2 and 6, which the walk has to step over without ending there.
    Push(PartyMsgValue{PARTY_MSG_SEARCH_ENTRY_REMOVE, 5});
    std::vector<uint32_t> found;
    // The cursor starts at 0 and the search moves it on by itself; the caller just passes the same
    // variable again.
    uint32_t cursor = 0;
    while (const PartyCliSearchEntry* entry = PartyCliSearchFind(&cursor))
        found.push_back(entry->searchId);
    EXPECT_EQ((std::vector<uint32_t>{2, 6}), found);
    EXPECT_EQ(nullptr, PartyCliSearchFind(&cursor)) << "the end stays the end";
    // With 6 as the highest id the table has 7 slots, so this cursor lies far outside it and must
    // give null and not a read past the end.
    cursor = 100;
    EXPECT_EQ(nullptr, PartyCliSearchFind(&cursor));
}

// 474 and 475 between present entries: the own entry's side changes and is
// told; a request that does not touch the own entry, or names an absent
// entry, changes nothing and says nothing.
TEST_F(PartySearchTest, RequestsFollowTheOwnEntry) {
    struct Case {
        const char* title;
        uint32_t msgId;
        uint32_t from;
        uint32_t to;
        bool out; // the bit expected in the outgoing set (else incoming)
        bool set;
        // Empty marks a case that must leave the state digest as it was; out and set are not
        // looked at for it.
        std::vector<TestBroadcast> heard;
    };
    // The own entry is 1, entries 5 and 6 are present, and 9 is absent. The word told is the id of
    // the other side, whichever direction the request has: own asks 5 and 5 asks own both carry 5.
    const Case kCases[] = {
        {"own asks 5", 474, 1, 5, true, true, {IWord(UI_MSG_PARTY_SEARCH_REQUEST_OUT, 5)}},
        {"5 asks own", 474, 5, 1, false, true, {IWord(UI_MSG_PARTY_SEARCH_REQUEST_IN, 5)}},
        {"own stops asking 5", 475, 1, 5, true, false, {IWord(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, 5)}},
        {"5 stops asking own", 475, 5, 1, false, false, {IWord(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, 5)}},
        {"5 asks 6", 474, 5, 6, false, false, {}},
        {"6 asks 5", 474, 6, 5, false, false, {}},
        {"5 stops asking 6", 475, 5, 6, false, false, {}},
        {"absent asks own", 474, 9, 1, false, false, {}},
        {"own asks absent", 474, 1, 9, true, false, {}},
        {"absent stops asking own", 475, 9, 1, false, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // Drops the entries of the round before, so that IEntries adds them afresh. The requests
        // survive this reset and go when IEntries names the own id again.
        PartyCliLeaveOnMapChange();
        IEntries({1, 5, 6});
        // A request of the other kind already there, so that a wrong clear
        // or a wrong set shows.
        if (c.msgId == PARTY_MSG_SEARCH_REQUEST_REMOVE && c.heard.size()) {
            // The same pair is added first, so that the remove has a request to end. The silent
            // remove cases get no such request, because nothing may change in them.
            Push(PartyMsgPair{PARTY_MSG_SEARCH_REQUEST_ADD, c.from, c.to});
            Take();
        }
        // Taken after the setup above, so that it differs from the later digest just by what the
        // tested message does.
        const uint64_t before = IPartyCliGetStateDigest();
        Push(PartyMsgPair{c.msgId, c.from, c.to});
        EXPECT_EQ(c.heard, Take());
        if (c.heard.empty()) {
            EXPECT_EQ(before, IPartyCliGetStateDigest());
            continue;
        }
        // The side that is not the own entry: for own asks 5 it is the receiver, for 5 asks own
        // the sender, and so 5 in both.
        const uint32_t other = c.out ? c.to : c.from;
        // One set gains the id and the other must stay without it. For own asks 5, the request to
        // 5 is present and the request from 5 is not; after a remove both answers are false.
        EXPECT_EQ(c.out && c.set, PartyCliSearchHasRequestTo(other));
        EXPECT_EQ(!c.out && c.set, PartyCliSearchHasRequestFrom(other));
        // The own id itself must not land in either set, which would happen if the wrong end of
        // the pair were stored.
        EXPECT_FALSE(PartyCliSearchHasRequestTo(1) || PartyCliSearchHasRequestFrom(1));
    }
}

TEST_F(PartySearchTest, TheOwnIdEmptiesBothRequestSets) {
    IEntries({1, 5, 6});
    Push(PartyMsgPair{PARTY_MSG_SEARCH_REQUEST_ADD, 1, 5});
    Push(PartyMsgPair{PARTY_MSG_SEARCH_REQUEST_ADD, 6, 1});
    Take();
    // The id is the same as before, yet both sets are emptied. The own id broadcast is the one
    // thing heard: no request ended message comes for 5 or for 6.
    Push(PartyMsgValue{PARTY_MSG_SEARCH_OWN_ID, 1});
    EXPECT_EQ((std::vector<TestBroadcast>{IWord(UI_MSG_PARTY_SEARCH_OWN_ID, 1)}), Take());
    EXPECT_EQ(1u, PartyCliSearchGetOwnId());
    EXPECT_FALSE(PartyCliSearchHasRequestTo(5));
    EXPECT_FALSE(PartyCliSearchHasRequestFrom(6));
}

// 479 always tells; 480 tells what changed, and nothing when nothing did;
// both pass over a hole in the table.
TEST_F(PartySearchTest, CountsAndTypeChangesAreTold) {
    IEntries({1, 4});
    // A copy kept in step with the messages below, so that each expected broadcast shows the entry
    // as it stands after its change.
    PartyCliSearchEntry entry = IExpected(IEntryRecord(4));
    // The counts sent here are those the entry already has, 3 and 1, and the change is still told.
    Push(PartyMsgTriple{PARTY_MSG_SEARCH_COUNTS, 4, entry.memberCount, entry.count2});
    EXPECT_EQ((std::vector<TestBroadcast>{IChanged(entry, PARTY_SEARCH_CHANGED_COUNTS)}), Take());
    Push(PartyMsgTriple{PARTY_MSG_SEARCH_COUNTS, 4, 8, 2});
    entry.memberCount = 8;
    entry.count2 = 2;
    EXPECT_EQ((std::vector<TestBroadcast>{IChanged(entry, PARTY_SEARCH_CHANGED_COUNTS)}), Take());

    struct Case {
        uint32_t type;
        uint32_t flags;
        uint32_t mask; // 0: nothing told
    };
    // The cases build on one another, starting from type 1 and flags 0. A new type gives 4, new
    // flags give 2, and going from 9 and 1 to 3 and 0 changes both and gives 6. The last case
    // repeats the values just set and is silent, so the order of the rows matters.
    const Case kCases[] = {
        {entry.type, entry.flags, 0}, {9, entry.flags, 4}, {9, 1, 2}, {3, 0, 6}, {3, 0, 0},
    };
    for (const Case& c : kCases) {
        Push(PartyMsgTriple{PARTY_MSG_SEARCH_TYPE_FLAGS, 4, c.type, c.flags});
        entry.type = c.type;
        entry.flags = c.flags;
        const std::vector<TestBroadcast> heard = Take();
        if (c.mask)
            EXPECT_EQ((std::vector<TestBroadcast>{IChanged(entry, c.mask)}), heard)
                << c.type << " " << c.flags;
        else
            EXPECT_TRUE(heard.empty()) << c.type << " " << c.flags;
        EXPECT_TRUE(IHolds(entry, PartyCliSearchGetEntry(4)));
    }

    const uint64_t before = IPartyCliGetStateDigest();
    // Id 2 is a hole below the highest entry, 4. It is passed over and the connection stays open,
    // whereas an id past the end of the table is refused, as ContradictionsAreRefused shows.
    Push(PartyMsgTriple{PARTY_MSG_SEARCH_COUNTS, 2, 1, 1});
    Push(PartyMsgTriple{PARTY_MSG_SEARCH_TYPE_FLAGS, 2, 1, 1});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(before, IPartyCliGetStateDigest());
    EXPECT_FALSE(m_session->IsClosed());
}

// A removed entry takes its requests with it, ending them first.
TEST_F(PartySearchTest, ARemovedEntryEndsItsRequests) {
    IEntries({1, 5, 6});
    Push(PartyMsgPair{PARTY_MSG_SEARCH_REQUEST_ADD, 1, 5});
    Push(PartyMsgPair{PARTY_MSG_SEARCH_REQUEST_ADD, 5, 1});
    Take();
    Push(PartyMsgValue{PARTY_MSG_SEARCH_ENTRY_REMOVE, 5});
    Push(PartyMsgValue{PARTY_MSG_SEARCH_ENTRY_REMOVE, 6});
    // Entry 5 has a request in each direction but is told as ended once, before its removal. Entry
    // 6 has none, so just its removal is heard.
    const std::vector<TestBroadcast> kHeard = {
        IWord(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, 5),
        IWord(UI_MSG_PARTY_SEARCH_REMOVED, 5),
        IWord(UI_MSG_PARTY_SEARCH_REMOVED, 6),
    };
    EXPECT_EQ(kHeard, Take());
    EXPECT_EQ(nullptr, PartyCliSearchGetEntry(5));
    EXPECT_FALSE(PartyCliSearchHasRequestTo(5) || PartyCliSearchHasRequestFrom(5));
    // A new entry of the id starts without them.
    Push(IEntryRecord(5));
    EXPECT_FALSE(PartyCliSearchHasRequestTo(5) || PartyCliSearchHasRequestFrom(5));
}

// The reset of a connection change drops the entries but keeps the own id
// and the requests until the server names the own entry again.
TEST_F(PartySearchTest, TheResetDropsTheEntriesOnly) {
    IEntries({1, 5});
    Push(PartyMsgPair{PARTY_MSG_SEARCH_REQUEST_ADD, 5, 1});
    Take();
    PartyCliLeaveOnMapChange();
    // The reset is silent: neither the removal of the entries nor an end of the request is
    // broadcast.
    EXPECT_TRUE(Take().empty());
    uint32_t cursor = 0;
    EXPECT_EQ(nullptr, PartyCliSearchFind(&cursor));
    EXPECT_EQ(1u, PartyCliSearchGetOwnId());
    // For a while a request can thus outlive its entry: 5 is no longer in the table but still
    // counts as asking.
    EXPECT_TRUE(PartyCliSearchHasRequestFrom(5));
}

// Each request as the server receives it, or nothing when its condition
// does not hold.
TEST_F(PartySearchTest, RequestsNeedTheirConditions) {
    Push(IEntryRecord(5));
    TakeSent();
    // None of these calls may reach the server. Entry 5 exists, but no party is joined and no own
    // id is named, and neither 6 nor 70000 has an entry.
    PartyCliSearchAdvertise(1, u"Anyone", 5);
    PartyCliSearchStop();
    PartyCliSearchSendRequest(6);
    PartyCliSearchCancelRequest(70000);
    PartyCliSearchSetType(2);
    EXPECT_TRUE(TakeSent().empty()) << "no lead, no entry, no own id";

    IJoin(true);
    // With the lead of a party, an entry for 5 and 5 as the own id, the conditions of the calls
    // below hold.
    Push(PartyMsgValue{PARTY_MSG_SEARCH_OWN_ID, 5});
    TakeSent();
    Take();
    PartyCliSearchAdvertise(2, u"A description longer than thirty-one", 5);
    // A null text goes out as an empty description, and the 4 given here goes out as 0, while the
    // 5 of the call before is sent as it is.
    PartyCliSearchAdvertise(3, nullptr, 4);
    PartyCliSearchStop();
    // 5 is also the own id; the request is sent all the same.
    PartyCliSearchSendRequest(5);
    PartyCliSearchCancelRequest(5);
    PartyCliSearchSetType(4);
    // The text has 36 characters, and the field keeps 31 and the terminator, so the server
    // receives it up to the first five letters of thirty-one.
    PartyMsgSearchAdvertise cut = {PARTY_MSG_SEARCH_ADVERTISE, 2, {}, 5};
    StrCopy(cut.description, u"A description longer than thirty-one", PARTY_SEARCH_DESCRIPTION_CHARS);
    EXPECT_EQ(31u, StrLen(cut.description));
    // The records are compared whole and in the order of the calls, so a doubled, missing or
    // swapped request fails as well.
    const std::vector<Bytes> kSent = {
        TestRecordBytes(cut),
        TestRecordBytes(PartyMsgSearchAdvertise{PARTY_MSG_SEARCH_ADVERTISE, 3, {}, 0}),
        TestRecordBytes(PartyMsgEmpty{PARTY_MSG_SEARCH_STOP}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_SEARCH_REQUEST, 5}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_SEARCH_REQUEST_CANCEL, 5}),
        TestRecordBytes(PartyMsgValue{PARTY_MSG_SEARCH_TYPE, 4}),
    };
    EXPECT_EQ(kSent, TakeSent());
    // Sending tells the screens nothing; the table and the request sets follow what the server
    // answers.
    EXPECT_TRUE(Take().empty());
}

// A contradiction closes the connection with one log line and changes
// nothing.
TEST_F(PartySearchTest, ContradictionsAreRefused) {
    struct Case {
        const char* reason;
        Bytes record;
    };
    // With entries 1 and 5 the table has 6 slots. Removing is refused both for the hole 4 and for
    // 9 beyond the table; counts and types are refused from index 6 on, the first one outside.
    // PARTY_SEARCH_IDS_MAX is the lowest id that is too large.
    const std::vector<Case> kCases = {
        {"party", TestRecordBytes(PartyMsgValue{PARTY_MSG_SEARCH_ENTRY_REMOVE, 4})},
        {"party", TestRecordBytes(PartyMsgValue{PARTY_MSG_SEARCH_ENTRY_REMOVE, 9})},
        {"index < m_count", TestRecordBytes(PartyMsgTriple{PARTY_MSG_SEARCH_COUNTS, 6, 1, 1})},
        {"index < m_count", TestRecordBytes(PartyMsgTriple{PARTY_MSG_SEARCH_TYPE_FLAGS, 6, 1, 1})},
        {"searchId < PARTY_SEARCH_IDS_MAX", TestRecordBytes(IEntryRecord(PARTY_SEARCH_IDS_MAX))},
    };
    IEntries({1, 5});
    // Gives the state a request besides its entries, so that the digest has something to lose if a
    // refused record were partly applied.
    Push(PartyMsgPair{PARTY_MSG_SEARCH_REQUEST_ADD, 5, 1});
    for (const Case& c : kCases) {
        uint32_t id = 0;
        // A record starts with its message id, which is used here just to name the case when an
        // expectation fails.
        memcpy(&id, c.record.data(), sizeof(id));
        // A refusal closes the connection, so each case needs a new one, and the old session goes
        // before it is opened.
        m_session.reset();
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        Take();
        CTestLogCapture log;
        // Digest and log capture start after the reconnect, so what connecting itself changes or
        // logs is not put down to the refused record.
        const uint64_t before = IPartyCliGetStateDigest();
        PushBytes(c.record);
        EXPECT_TRUE(m_session->IsClosed()) << id;
        EXPECT_EQ(before, IPartyCliGetStateDigest()) << id;
        EXPECT_EQ(1u, log.CountLines(std::string("refused: ") + c.reason)) << id;
        EXPECT_TRUE(Take().empty()) << id;
    }
}

} // namespace
