// The friend list against the fake authentication server: requests as the
// server receives them, its answers and pushes handed to the list as the
// interactive context delivers the program's net notices, the table read
// back and the broadcasts the friends window hears.
#include <gtest/gtest.h>

#include "game/friend/friend.h"
#include "game/friend/friendseam.h"

#include "game/comm/commcli.h"

#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"
#include "tests/support/testbytes.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testclock.h"
#include "tests/support/testlog.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads up to the terminator, so the text must have one.
std::u16string IText(const char16_t* text) {
    return std::u16string(text, StrLen(text));
}

// A struct around the array, so that a guid can be returned and copied by value.
struct Guid {
    uint8_t bytes[FRIEND_GUID_BYTES];
};
// All 16 bytes get the same value: IGuid(0x42) is sixteen times 0x42, and IGuid(0) is the zero
// guid that the guid index leaves out.
Guid IGuid(uint8_t value) {
    Guid guid;
    memset(guid.bytes, value, sizeof(guid.bytes));
    return guid;
}

// What the server saw of one request.
struct Request {
    // Stored without the client flag, so it compares directly with the GC_AUTH_CMSG constants.
    uint32_t id;
    std::u16string first;  // the character name of an add, the friend name of an update, the new name
    std::u16string second; // the friend name of an add
    uint32_t value;        // the category or operation; the status of message 14
    // Filled for updates and renames; zero for adds and status messages.
    Guid guid;
};

// The expected bytes hold the entry's address, so a match means that the broadcast named this very
// entry, not one with equal fields. The contents are checked separately.
TestBroadcast IEntryMsg(uint32_t msgId, const FriendEntry* entry) {
    return {msgId, TestRecordBytes(FriendEntryMsg{entry})};
}
// The category and status are those before the event, which is why the tests pass old values here
// while the entry already shows the new ones.
TestBroadcast IChanged(const FriendEntry* entry, uint32_t category, uint32_t status) {
    return {UI_MSG_FRIEND_CHANGED, TestRecordBytes(FriendChangedMsg{entry, category, status})};
}
TestBroadcast IRemoved(uint32_t friendId) {
    return {UI_MSG_FRIEND_REMOVED, TestBroadcastWords({friendId})};
}

// Joins the list to a fake server. A request made by a test reaches OnRequest when the server is
// pumped, is recorded in requests and answered with m_reply if one is set. The notices that result
// wait in m_auth until IDeliver hands them to FriendOnNetEvent, and the broadcasts are collected
// by m_spy. A test can therefore look at the table between a request and its answer.
class FriendTest : public testing::Test {
protected:
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
        // Set before the login; OnRequest passes over the login's own messages because it records
        // friend requests alone.
        m_auth.onRequest = [this](const void* record) { OnRequest(record); };
        ASSERT_TRUE(m_auth.LogIn(u"ayla@example.com", u"Ayla"));
        // What the login itself produced is dropped, so that the first IDeliver brings the list
        // nothing but the test's own notices.
        m_auth.notices.clear();
        // Maps each broadcast the spy listens for to the size of its payload; 0 stands for a
        // broadcast without data.
        m_spy.emplace(
            std::map<uint32_t, uint32_t>{{UI_MSG_FRIEND_ADDED, sizeof(FriendEntryMsg)},
                                         {UI_MSG_FRIEND_FAILED, 0},
                                         {UI_MSG_FRIEND_REMOVED, sizeof(FriendIdMsg)},
                                         {UI_MSG_FRIEND_RENAME_RESULT, sizeof(FriendRenameResultMsg)},
                                         {UI_MSG_FRIEND_CHANGED, sizeof(FriendChangedMsg)},
                                         {UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)}});
        // The texts live only for their broadcasts.
        m_spy->CopyWith(UI_MSG_FRIEND_RENAME_RESULT, [](const void* msg) {
            // The name points into a buffer of IOnRename that is gone after the broadcast, so the
            // characters are copied now. The copy is the result followed by the name without its
            // terminator.
            const FriendRenameResultMsg& result = *static_cast<const FriendRenameResultMsg*>(msg);
            Bytes bytes = TestRecordBytes(result.result);
            const std::u16string name = IText(result.newName);
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(name.data()),
                         reinterpret_cast<const uint8_t*>(name.data() + name.size()));
            return bytes;
        });
        m_spy->CopyWith(UI_MSG_CHAT_MESSAGE, [](const void* msg) {
            // The same form as above: the channel, then the coded text without its terminator, so
            // that two lines are compared by their text and not by their address.
            const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
            Bytes bytes = TestRecordBytes(line.channel);
            const std::u16string text = IText(line.codedText);
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(text.data()),
                         reinterpret_cast<const uint8_t*>(text.data() + text.size()));
            return bytes;
        });
        // The table belongs to the process and outlives a test, so entries left by an earlier one
        // would shift the ids that the tests expect.
        FriendTableClear();
    }
    void TearDown() override {
        FriendTableClear();
        m_spy.reset();
        TestClock().Remove();
        TextReleaseTempBuffers();
        ExeTeardown();
    }

    void OnRequest(const void* record) {
        const uint32_t id = *static_cast<const uint32_t*>(record) & ~MSG_ID_FLAG_CLIENT;
        Request request = {id, {}, {}, 0, IGuid(0)};
        if (id == GC_AUTH_CMSG_FRIEND_ADD) {
            const GcAuthMsgFriendAdd& add = *static_cast<const GcAuthMsgFriendAdd*>(record);
            request.first = IText(add.characterName);
            request.second = IText(add.friendName);
            request.value = add.category;
        } else if (id == GC_AUTH_CMSG_FRIEND_UPDATE || id == GC_AUTH_CMSG_FRIEND_RENAME) {
            // A rename is read through the update record; its name field then holds the new name.
            // The tests of renames check the name and leave value alone.
            const GcAuthMsgFriendUpdate& update = *static_cast<const GcAuthMsgFriendUpdate*>(record);
            request.first = IText(update.friendName);
            request.value = update.operation;
            memcpy(request.guid.bytes, update.guid, FRIEND_GUID_BYTES);
        } else if (id == GC_AUTH_CMSG_FRIEND_STATUS) {
            request.value = static_cast<const GcAuthMsgFriendStatus*>(record)->status;
        } else {
            // Any other message is neither recorded nor answered from m_reply, so a reply that is
            // waiting stays for the next friend request.
            return;
        }
        requests.push_back(request);
        if (!m_reply.empty()) {
            // The reply is taken out before it is pushed, so it answers one request and no more. A
            // request that finds m_reply empty is recorded and stays without an answer.
            Bytes reply = std::move(m_reply);
            m_reply.clear();
            // The transaction id is the second four-byte field, after the message id, and is
            // copied from the request so that the client can match the answer to it. Any reply
            // given to IAnswerWith must begin with these two fields.
            memcpy(reply.data() + 4, &static_cast<const GcAuthHeader*>(record)->transId, 4);
            m_auth.Push(reply.data(), (uint32_t)reply.size());
        }
    }

    // Runs the client and the server, then hands every new notice to the
    // list as the interactive context would.
    void IDeliver() {
        m_auth.Pump();
        std::vector<TestGcNotice> notices;
        // The notices are swapped out first, so the loop runs over a list that does not change and
        // the next call does not deliver them again.
        notices.swap(m_auth.notices);
        for (const TestGcNotice& notice : notices)
            TestDeliverNotice(notice, FriendOnNetEvent);
    }
    // The next request is answered with this reply (transaction id filled in).
    template <class T>
    void IAnswerWith(const T& reply) {
        // One reply waits at a time; a second call before the request replaces the first.
        m_reply = TestRecordBytes(reply);
    }
    GcAuthMsgFriendReply IFriendReply(uint32_t code, uint32_t category, uint8_t guid,
                                      const char16_t* characterName, const char16_t* friendName) {
        // The zero after the message id is the transaction id, which OnRequest fills in.
        GcAuthMsgFriendReply reply = {GC_AUTH_SMSG_FRIEND_REPLY, 0, code, category, {}, {}, {}};
        memset(reply.guid, guid, sizeof(reply.guid));
        StrCopy(reply.characterName, characterName, GC_NAME_CHARS);
        StrCopy(reply.friendName, friendName, GC_NAME_CHARS);
        return reply;
    }
    void IPushEntry(uint32_t category, uint8_t guid, const char16_t* characterName,
                    const char16_t* friendName) {
        // A push answers no request and has no transaction id. IDeliver runs at once, so the table
        // has changed by the time this returns.
        GcAuthMsgFriendEntry entry = {GC_AUTH_SMSG_FRIEND_ENTRY, category, {}, {}, {}, 1};
        memset(entry.guid, guid, sizeof(entry.guid));
        StrCopy(entry.characterName, characterName, GC_NAME_CHARS);
        StrCopy(entry.friendName, friendName, GC_NAME_CHARS);
        m_auth.Push(entry);
        IDeliver();
    }
    // The friend name comes before the character name here, the other way round from IPushEntry.
    void IPushStatus(uint8_t guid, const char16_t* friendName, const char16_t* characterName,
                     uint32_t status) {
        GcAuthMsgFriendStatusPush push = {GC_AUTH_SMSG_FRIEND_STATUS, {}, {}, {}, status};
        memset(push.guid, guid, sizeof(push.guid));
        StrCopy(push.friendName, friendName, GC_NAME_CHARS);
        StrCopy(push.characterName, characterName, GC_NAME_CHARS);
        m_auth.Push(push);
        IDeliver();
    }
    void IPushMap(const char16_t* friendName, uint32_t map) {
        // The push names the friend by friend name alone, without a guid, and IOnMap finds the
        // entry by it.
        GcAuthMsgFriendMap push = {GC_AUTH_SMSG_FRIEND_MAP, {}, map, {1, 2, 3}};
        StrCopy(push.friendName, friendName, GC_NAME_CHARS);
        m_auth.Push(push);
        IDeliver();
    }
    std::vector<Request> ITakeRequests() {
        // Pumps without delivering: the requests arrive, but notices stay in m_auth.notices until
        // the next IDeliver, so this call never changes the table. The swap leaves requests empty
        // for the next check.
        m_auth.Pump();
        std::vector<Request> taken;
        taken.swap(requests);
        return taken;
    }
    // Hands over the broadcasts since the last call. Tests also call it just to drop those of
    // their preparation.
    std::vector<TestBroadcast> ITake() { return m_spy->Take(); }

    CTestAuthServer m_auth;
    std::optional<CTestBroadcastSpy> m_spy;
    std::vector<Request> requests;
    // Empty means that the next request gets no answer.
    Bytes m_reply;
};

TEST_F(FriendTest, TheServersEntriesAreAddedChangedAndRemoved) {
    // A request changes nothing here; the answer adds the entry.
    IAnswerWith(IFriendReply(0, FRIEND_CATEGORY_FRIEND, 0x42, u"Bo Ranger", u"Bo"));
    EXPECT_EQ(nullptr, FriendAdd(u"Bo Ranger", u"Bo", FRIEND_CATEGORY_FRIEND));
    // The request has gone out, but no notice has been delivered yet.
    EXPECT_EQ(nullptr, FriendFindByFriendName(u"Bo"));
    IDeliver();
    // The request was already recorded when IDeliver pumped the server; this collects it.
    const std::vector<Request> add = ITakeRequests();
    ASSERT_EQ(1u, add.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_ADD, add[0].id);
    EXPECT_EQ(u"Bo Ranger", add[0].first);
    EXPECT_EQ(u"Bo", add[0].second);
    EXPECT_EQ(FRIEND_CATEGORY_FRIEND, add[0].value);
    const FriendEntry* const entry = FriendFindByFriendName(u"Bo");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(std::vector<TestBroadcast>{IEntryMsg(UI_MSG_FRIEND_ADDED, entry)}, ITake());
    // Slot 0 of the table stays null, so the first entry gets id 1.
    EXPECT_EQ(1u, entry->friendId);
    EXPECT_EQ(FRIEND_CATEGORY_FRIEND, entry->category);
    // The add's notice has no status field.
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, entry->status);
    EXPECT_EQ(u"Bo Ranger", IText(entry->characterName));
    // Both look-ups must give the same pointer as the one by friend name, which shows that one
    // record is linked in all three indexes.
    EXPECT_EQ(entry, FriendFindByUserGuid(IGuid(0x42).bytes));
    EXPECT_EQ(entry, FriendFindByCharacterName(u"Bo Ranger"));
    EXPECT_EQ(1u, FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND));

    // The server moves the entry: a new character and category.
    IPushEntry(FRIEND_CATEGORY_IGNORED, 0x42, u"Bo Sailor", u"Bo");
    // The push has the same friend name, so the entry is changed in place: the pointer stays good,
    // and the broadcast gives category 1 and status 4 as the values before.
    EXPECT_EQ(std::vector<TestBroadcast>{IChanged(entry, FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN)},
              ITake());
    EXPECT_EQ(FRIEND_CATEGORY_IGNORED, entry->category);
    EXPECT_TRUE(FriendIsIgnored(u"Bo Sailor"));
    // The old character name must leave its index when the new one goes in.
    EXPECT_EQ(nullptr, FriendFindByCharacterName(u"Bo Ranger"));
    EXPECT_EQ(0u, FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND));
    EXPECT_EQ(1u, FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED));

    // Removing is a request too; category 0 in the answer removes.
    FriendRemove(1);
    const std::vector<Request> removal = ITakeRequests();
    ASSERT_EQ(1u, removal.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_UPDATE, removal[0].id);
    EXPECT_EQ(0u, removal[0].value);
    EXPECT_EQ(0, memcmp(IGuid(0x42).bytes, removal[0].guid.bytes, FRIEND_GUID_BYTES));
    // Still there: the server has been asked but has not yet spoken.
    EXPECT_EQ(entry, FriendFindByFriendName(u"Bo"));
    IPushEntry(FRIEND_CATEGORY_NONE, 0x42, u"Bo Sailor", u"Bo");
    EXPECT_EQ(std::vector<TestBroadcast>{IRemoved(1)}, ITake());
    EXPECT_EQ(nullptr, FriendFindByFriendName(u"Bo"));
    EXPECT_EQ(nullptr, FriendFindByUserGuid(IGuid(0x42).bytes));
    // The check walks the counts, free ids and indexes, so this also shows that the removal left
    // no link behind.
    EXPECT_EQ(0u, IFriendCheckTable());

    // The removal of a name the list does not hold changes nothing.
    IPushEntry(FRIEND_CATEGORY_NONE, 0x43, u"Cy", u"Cy");
    // Without the early return for category 0, this push would have added an entry in category 0.
    EXPECT_TRUE(ITake().empty());
    EXPECT_EQ(0u, IFriendCheckTable());
}

TEST_F(FriendTest, ClientEntriesChangeAtOnce) {
    const FriendEntry* const entry = FriendAdd(u"Dara Wren", u"Dara", 3);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(entry, FriendAdd(u"Dara Other", u"Dara", 3)) << "the first stays";
    // One broadcast for two calls: the second add found the name and returned before it could add
    // or announce anything.
    EXPECT_EQ(std::vector<TestBroadcast>{IEntryMsg(UI_MSG_FRIEND_ADDED, entry)}, ITake());
    EXPECT_EQ(3u, entry->category);
    // A client entry begins online, while one from the server begins as not known.
    EXPECT_EQ(FRIEND_STATUS_ONLINE, entry->status);
    EXPECT_EQ(u"Dara Wren", IText(entry->characterName));
    EXPECT_EQ(nullptr, FriendFindByUserGuid(IGuid(0).bytes)) << "a zero guid is in no index";

    // A category beyond the client's goes to the server as 3.
    FriendAdd(u"Eli", u"Eli", 9);
    // No reply was set, so the request stays unanswered and the list gets no entry for this name.
    const std::vector<Request> eli = ITakeRequests();
    ASSERT_EQ(1u, eli.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_ADD, eli[0].id);
    EXPECT_EQ(3u, eli[0].value);
    EXPECT_EQ(u"Eli", eli[0].second);
    // Moving a client entry to the server's categories asks the server to
    // add it and drops the local one; the server's answer brings it back.
    IAnswerWith(IFriendReply(0, FRIEND_CATEGORY_FRIEND, 0x51, u"Dara Wren", u"Dara"));
    FriendSetCategory(entry->friendId, FRIEND_CATEGORY_FRIEND);
    // Gone before any answer is delivered, so the pointer in entry must not be used from here on.
    EXPECT_EQ(nullptr, FriendFindByFriendName(u"Dara"));
    EXPECT_EQ(std::vector<TestBroadcast>{IRemoved(1)}, ITake());
    IDeliver();
    const std::vector<Request> move = ITakeRequests();
    ASSERT_EQ(1u, move.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_ADD, move[0].id);
    EXPECT_EQ(u"Dara Wren", move[0].first);
    EXPECT_EQ(u"Dara", move[0].second);
    EXPECT_EQ(FRIEND_CATEGORY_FRIEND, move[0].value);
    // Looked up afresh because the answer made a new entry; the guid that the client entry lacked
    // came with it.
    const FriendEntry* const server = FriendFindByFriendName(u"Dara");
    ASSERT_NE(nullptr, server);
    EXPECT_EQ(FRIEND_CATEGORY_FRIEND, server->category);
    EXPECT_EQ(server, FriendFindByUserGuid(IGuid(0x51).bytes));

    // Removing a client entry needs no server.
    const FriendEntry* const local = FriendAdd(u"Fen", u"Fen", 4);
    ITake();
    // The id is saved before the removal, since local cannot be read afterwards.
    const uint32_t localId = local->friendId;
    FriendRemove(localId);
    EXPECT_EQ(std::vector<TestBroadcast>{IRemoved(localId)}, ITake());
    EXPECT_TRUE(ITakeRequests().empty());
}

TEST_F(FriendTest, ARefusedAddShowsItsTextOnTheQuietChannel) {
    // The category is 0, yet nothing is removed, because the non-zero code is handled first. The
    // friend name is sent back because the refusal's text includes it.
    IAnswerWith(IFriendReply(36, 0, 0, u"", u"Gil"));
    FriendAdd(u"Gil Marsh", u"Gil", FRIEND_CATEGORY_FRIEND);
    IDeliver();
    // The expected line is built by the same calls that IOnFriend makes, so the test does not
    // depend on the wording of the text.
    const char16_t* const line = TextEncodeParams(CommCliGetResultTextId(36), TEXT_PARAM_LITERAL1, u"Gil", 0);
    Bytes lineBytes = TestRecordBytes(FRIEND_CHAT_CHANNEL);
    lineBytes.insert(lineBytes.end(), reinterpret_cast<const uint8_t*>(line),
                     reinterpret_cast<const uint8_t*>(line + StrLen(line)));
    // The order counts: the chat line comes before the failure broadcast.
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CHAT_MESSAGE, lineBytes}, {UI_MSG_FRIEND_FAILED, {}}}),
              ITake());
    EXPECT_EQ(0u, IFriendCheckTable());
}

TEST_F(FriendTest, RenamesAnswerByGuid) {
    IPushEntry(FRIEND_CATEGORY_FRIEND, 0x61, u"Hal Dunn", u"Hal");
    const FriendEntry* const entry = FriendFindByFriendName(u"Hal");
    ASSERT_NE(nullptr, entry);
    ITake();
    // The reply carries a code and neither guid nor name; the guid and the new name that the
    // notice brings are those of the request.
    GcAuthMsgResult ok = {GC_AUTH_SMSG_RESULT, 0, 0, 0};
    IAnswerWith(ok);
    EXPECT_EQ(FRIEND_CATEGORY_FRIEND, FriendRename(entry->friendId, u"Hally"));
    IDeliver();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_RENAME, requests[0].id);
    EXPECT_EQ(u"Hally", requests[0].first);
    // Four bytes of result 0, then the ten bytes of the five characters, as the spy's copy
    // function lays them out.
    Bytes result = TestRecordBytes(0u);
    const std::u16string hally = u"Hally";
    result.insert(result.end(), reinterpret_cast<const uint8_t*>(hally.data()),
                  reinterpret_cast<const uint8_t*>(hally.data() + hally.size()));
    // The entry is renamed and announced before the result, so a window that hears the result can
    // already find the new name. Category and status before equal the present ones, since a rename
    // touches neither.
    EXPECT_EQ((std::vector<TestBroadcast>{IChanged(entry, FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN),
                                          {UI_MSG_FRIEND_RENAME_RESULT, result}}),
              ITake());
    EXPECT_EQ(entry, FriendFindByFriendName(u"Hally"));
    EXPECT_EQ(nullptr, FriendFindByFriendName(u"Hal"));

    // Refused: the result alone.
    requests.clear();
    // With a code other than 0 the handler does not look the entry up, so no change is broadcast
    // and the name stays as it was.
    GcAuthMsgResult refused = {GC_AUTH_SMSG_RESULT, 0, 2, 0};
    IAnswerWith(refused);
    FriendRename(entry->friendId, u"Hank");
    IDeliver();
    Bytes refusal = TestRecordBytes(2u);
    const std::u16string hank = u"Hank";
    refusal.insert(refusal.end(), reinterpret_cast<const uint8_t*>(hank.data()),
                   reinterpret_cast<const uint8_t*>(hank.data() + hank.size()));
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_FRIEND_RENAME_RESULT, refusal}}), ITake());
    EXPECT_EQ(u"Hally", IText(entry->friendName));

    // Client entries are not the server's to rename.
    const FriendEntry* const local = FriendAdd(u"Ida", u"Ida", 3);
    requests.clear();
    // The returned category 3 tells the caller that no rename was sent.
    EXPECT_EQ(3u, FriendRename(local->friendId, u"Idabel"));
    EXPECT_TRUE(ITakeRequests().empty());
}

TEST_F(FriendTest, MapsAndStatusesFollowTheFriend) {
    IPushEntry(FRIEND_CATEGORY_FRIEND, 0x71, u"Jo Reed", u"Jo");
    const FriendEntry* const entry = FriendFindByFriendName(u"Jo");
    ASSERT_NE(nullptr, entry);
    ITake();
    IPushMap(u"Jo", 42);
    EXPECT_EQ(std::vector<TestBroadcast>{IChanged(entry, FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN)},
              ITake());
    EXPECT_EQ(42u, entry->map);
    // Captures from here on, so the count below covers the refused map.
    CTestLogCapture log;
    IPushMap(u"Jo", 877);
    // 877 is not below MISSIONS, so the entry keeps 42 and nothing is announced; 42 above was
    // accepted.
    EXPECT_TRUE(ITake().empty()) << "beyond the maps";
    EXPECT_EQ(42u, entry->map);
    EXPECT_EQ(1u, log.CountLines("beyond the maps"));
    IPushMap(u"Nobody", 3);
    // The name is not in the list, so the notice ends before the range of the map matters.
    EXPECT_TRUE(ITake().empty());

    IPushStatus(0x71, u"Jo", u"", 7);
    // 7 is stored as 4. A broadcast still goes out although the status was unknown before, because
    // IOnStatus announces every notice for an entry it finds.
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, entry->status) << "a status beyond 0-3 is not known";
    IPushStatus(0x71, u"Jo", u"Jo Mariner", 2);
    EXPECT_EQ(2u, entry->status);
    EXPECT_EQ(entry, FriendFindByCharacterName(u"Jo Mariner"));
    IPushStatus(0x72, u"Jo", u"", 3);
    // The entry was found by its friend name, so the new guid replaces the old one and moves the
    // entry in the guid index; the old guid must then find nothing.
    EXPECT_EQ(entry, FriendFindByUserGuid(IGuid(0x72).bytes));
    EXPECT_EQ(nullptr, FriendFindByUserGuid(IGuid(0x71).bytes));
    EXPECT_EQ(u"Jo Mariner", IText(entry->characterName)) << "an empty name leaves the old";
    // Status before each of the three pushes: 4 at first, 4 again after the 7, then 2. The values
    // 2 and 3 that were newly set are read from the entry itself.
    EXPECT_EQ((std::vector<TestBroadcast>{IChanged(entry, FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN),
                                          IChanged(entry, FRIEND_CATEGORY_FRIEND, FRIEND_STATUS_UNKNOWN),
                                          IChanged(entry, FRIEND_CATEGORY_FRIEND, 2)}),
              ITake());

    // Ignoring a friend forgets where the friend is, then asks the server.
    FriendSetCategory(entry->friendId, FRIEND_CATEGORY_IGNORED);
    EXPECT_EQ(0u, entry->map);
    // The map is cleared at once, but the category waits for the server, whose answer this test
    // never sends.
    EXPECT_EQ(FRIEND_CATEGORY_FRIEND, entry->category);
    const std::vector<Request> sent = ITakeRequests();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_UPDATE, sent[0].id);
    EXPECT_EQ(FRIEND_CATEGORY_IGNORED, sent[0].value);
}

TEST_F(FriendTest, IdsAreReusedLastFreedFirstAndNamesCut) {
    // The five names get the ids 1 to 5 in this order.
    static const char16_t* const kNames[] = {u"Ka", u"Kb", u"Kc", u"Kd", u"Ke"};
    for (const char16_t* name : kNames)
        FriendAdd(name, name, 3);
    FriendRemove(5);
    // The freed 5 is taken again before the table grows to 6.
    EXPECT_EQ(5u, FriendAdd(u"Kf", u"Kf", 3)->friendId);
    FriendRemove(2);
    FriendRemove(4);
    // 2 was freed before 4, so 4 comes back first and 2 next. With both used up, the add after
    // them gets the new id 6.
    EXPECT_EQ(4u, FriendAdd(u"Kg", u"Kg", 4)->friendId);
    EXPECT_EQ(2u, FriendAdd(u"Kh", u"Kh", 4)->friendId);
    EXPECT_EQ(6u, FriendAdd(u"Ki", u"Ki", 4)->friendId);
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const FriendEntry* entry = FriendEnum(&cursor))
        ids.push_back(entry->friendId);
    // The cursor walks the table by id, so the order is not that of the adds: 4 was filled before
    // 2.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6}), ids);
    // Ka, Kc and Kf are left in category 3, with the ids 1, 3 and 5; Kg, Kh and Ki are in 4. The
    // counts followed the three removals.
    EXPECT_EQ(3u, FriendGetCategoryCount(3));
    EXPECT_EQ(3u, FriendGetCategoryCount(4));

    // 25 characters come out as 19, through a push and through an add.
    IPushEntry(FRIEND_CATEGORY_FRIEND, 0x81, u"Abcdefghijklmnopqrs", u"ABCDEFGHIJKLMNOPQRS");
    const std::u16string longName = u"Lorem ipsum dolor sit ame";
    FriendAdd(longName.c_str(), longName.c_str(), 3);
    // 25 characters went in, and the entry is found under the first 19, "Lorem ipsum dolor s". The
    // 20th place holds the terminator.
    const FriendEntry* const cut = FriendFindByFriendName(longName.substr(0, 19).c_str());
    ASSERT_NE(nullptr, cut);
    EXPECT_EQ(longName.substr(0, 19), IText(cut->characterName));

    FriendTableClear();
    EXPECT_EQ(0u, IFriendCheckTable());
    // An enumeration starts at 0 again; the cursor was left at the end of the earlier walk.
    cursor = 0;
    EXPECT_EQ(nullptr, FriendEnum(&cursor));
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, FriendGetStatus());
}

TEST_F(FriendTest, TheTableHasALimit) {
    for (uint32_t i = 0; i < FRIEND_ENTRIES_MAX; ++i) {
        // Every name must differ, since a name used twice would return the first entry and the
        // table would not fill. The letters are the base-26 digits of i, lowest first: 0 gives
        // FAAA, 27 gives FBBA and the last, 1023, gives FJNB.
        const std::u16string name = u"F" + std::u16string(1, (char16_t)(u'A' + i % 26)) +
                                    std::u16string(1, (char16_t)(u'A' + i / 26 % 26)) +
                                    std::u16string(1, (char16_t)(u'A' + i / 676));
        ASSERT_NE(nullptr, FriendAdd(name.c_str(), name.c_str(), 3)) << i;
    }
    // Drops the 1024 broadcasts of the adds, so that the check below sees the two refused ones
    // alone.
    ITake();
    CTestLogCapture log;
    // The server's push and the client's own add meet the limit in the same place,
    // IFriendAddEntry, and each logs a line; hence the count of 2 below.
    IPushEntry(FRIEND_CATEGORY_FRIEND, 0x91, u"Over", u"Over");
    EXPECT_EQ(nullptr, FriendAdd(u"Over2", u"Over2", 3));
    EXPECT_TRUE(ITake().empty());
    EXPECT_EQ(nullptr, FriendFindByFriendName(u"Over"));
    EXPECT_EQ(2u, log.CountLines("the list is full"));
    EXPECT_EQ(FRIEND_ENTRIES_MAX, IFriendCheckTable());
}

TEST_F(FriendTest, TheOwnStatusGoesToTheServer) {
    FriendSetStatus(2);
    // Read before the server is pumped, so the value is the one the list stored itself.
    EXPECT_EQ(2u, FriendGetStatus());
    const std::vector<Request> sent = ITakeRequests();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(GC_AUTH_CMSG_FRIEND_STATUS, sent[0].id);
    EXPECT_EQ(2u, sent[0].value);
}

// A plain TEST without the fixture: the calls stop at an assertion before they need a server.
// EXPECT_DEATH runs each in a child process, so the table of this process is not touched. The
// patterns are regular expressions matched against the assertion's text, which is why the
// asterisks and brackets are escaped.
TEST(FriendDeathTest, CallersKeepToTheRules) {
    // 4 is the first value past the statuses 0 to 3. It is what the list uses for not known, which
    // a player cannot set.
    EXPECT_DEATH(FriendSetStatus(FRIEND_STATUSES), "status < FRIEND_STATUSES");
    // An empty text and a null pointer are both refused, and before the category is looked at, so
    // the rule holds for client entries and server requests alike.
    EXPECT_DEATH(FriendAdd(u"", u"Bo", 3), "characterName && \\*characterName");
    EXPECT_DEATH(FriendAdd(u"Bo", nullptr, 3), "friendName && \\*friendName");
    // The table has no slot 7 at this point, so the range check stops the call before the array is
    // read.
    EXPECT_DEATH(FriendGet(7), "friendId < m_array.Count\\(\\)");
    EXPECT_DEATH(FriendGetCategoryCount(FRIEND_CATEGORIES), "category < FRIEND_CATEGORIES");
}

} // namespace
