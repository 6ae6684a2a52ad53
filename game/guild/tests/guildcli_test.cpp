// The guild client as scripted exchanges with the fake game server over the
// real game connection: the requests as the server receives them, the
// server's messages, the broadcasts the guild windows hear and the state
// read back through the queries.
#include <gtest/gtest.h>

#include "game/guild/guildcli.h"
#include "game/guild/guildcliint.h"
#include "game/guild/guildcliseam.h"

#include "game/comm/commcli.h"
#include "game/mission/missioncli.h"

#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "tests/support/testbytes.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testgameserver.h"
#include "tests/support/testlog.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/core/str.h"

#include <array>
#include <functional>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Guid = std::array<uint8_t, GUILD_GUID_BYTES>;

// A null text becomes "(null)", so a missing text shows up as a readable mismatch and stays
// distinct from an empty one.
std::u16string IText(const char16_t* text) {
    return text ? std::u16string(text, StrLen(text)) : std::u16string(u"(null)");
}

Guid IGuid(uint8_t seed) {
    Guid guid;
    // Each byte is the seed times 16 plus its index: seed 5 gives 80, 81, 82 and so on. The cast
    // wraps at 256, so seeds 16 apart give the same GUID, such as 4 and 20; do not mix them in one
    // test.
    for (uint32_t i = 0; i < GUILD_GUID_BYTES; ++i)
        guid[i] = (uint8_t)(seed * 16 + i);
    return guid;
}

template <size_t N>
void ISetText(char16_t (&dst)[N], const char16_t* text) {
    // The whole field is zeroed first because records are compared byte by byte, including what
    // follows the terminator. The array's length N also cuts the text to the field, just as the
    // wire does.
    memset(dst, 0, sizeof(dst));
    StrCopy(dst, text, N);
}

GuildMsgRecord IRecordMsg(uint32_t guildId, const Guid& guid, const char16_t* name, uint32_t level,
                          uint32_t flags = 0) {
    // Starts from zeros, so fields not set here compare equal between two records.
    GuildMsgRecord record = {};
    record.id = GUILD_MSG_RECORD;
    record.guildId = guildId;
    memcpy(record.guid, guid.data(), GUILD_GUID_BYTES);
    ISetText(record.name, name);
    ISetText(record.tag, u"TAG");
    record.level = level;
    // Each cape value is 10 plus its index, so a test can tell which value it reads: index 6 must
    // give 16.
    for (uint32_t i = 0; i < GUILD_CAPE_VALUES; ++i)
        record.cape[i] = 10 + i;
    // Faction 1 with 500 points is what the faction tests expect of every guild known by a short
    // record.
    record.faction = 1;
    record.factionPoints = 500;
    record.flags = flags;
    return record;
}

GuildMsgRecordFull IFullMsg(uint32_t guildId, const Guid& guid, const char16_t* name, uint32_t flags = 0) {
    GuildMsgRecordFull record = {};
    record.id = GUILD_MSG_RECORD_FULL;
    record.guildId = guildId;
    memcpy(record.guid, guid.data(), GUILD_GUID_BYTES);
    ISetText(record.name, name);
    ISetText(record.tag, u"FULL");
    // Level, faction and points all differ from the short record's, so a test can tell which of
    // the two messages a value came from.
    record.level = 45;
    record.territory = 3;
    record.faction = 2;
    record.factionPoints = 70;
    // Three different numbers, so that two swapped status fields would be noticed.
    record.statusNumber3 = 33;
    record.statusNumber2 = 22;
    record.statusNumber1 = 11;
    record.flags = flags;
    return record;
}

GuildMsgHall IHallMsg(uint32_t mapId, uint32_t side, const char16_t* name) {
    GuildMsgHall record = {};
    record.id = GUILD_MSG_HALL;
    record.mapId = mapId;
    record.value = 1;
    record.side = side;
    // The points follow from the map id, which lets a lookup prove that it returned the right
    // hall: map 300 has 3000.
    record.points = mapId * 10;
    ISetText(record.guildName, name);
    // Five characters, one more than the client keeps; the hall test expects "HALL".
    ISetText(record.guildTag, u"HALLS");
    return record;
}

// The context's own clock, which the test context runs.
void ISetMs(uint32_t ms) {
    // Turns an absolute time into the step that TimeAdvance takes: from 7000, ISetMs(9000)
    // advances by 2000. The subtraction is unsigned, so the target must not lie before the current
    // time.
    TimeAdvance(ms - TimeGetMs());
}

TestBroadcast IPlain(uint32_t msgId) {
    // For broadcasts that carry no payload.
    return {msgId, {}};
}
TestBroadcast IValue(uint32_t msgId, uint32_t value) {
    // The payload is the single number, as the handlers' GuildCliValueMsg holds it.
    return {msgId, TestBroadcastWords({value})};
}
TestBroadcast IResult(uint32_t transaction, uint32_t result) {
    return {UI_MSG_GUILD_TRANSACTION_RESULT, TestBroadcastWords({transaction, result})};
}
// The record broadcasts carry padding: the spy keeps the id and the pointer.
TestBroadcast IRecordBroadcast(uint32_t msgId, uint32_t guildId) {
    // The id is followed by the record's pointer, in the layout ICopyRecord gives to what was
    // heard. The pointer is looked up when this is called, so the guild has to be known by then.
    Bytes bytes = TestRecordBytes(guildId);
    TestAppendRecord(&bytes, static_cast<const GuildClient::Guild*>(IGuildCliFindGuild(guildId)));
    return {msgId, bytes};
}
Bytes IChatBytes(uint32_t channel, const char16_t* coded) {
    // The channel number is followed by the characters without their terminator, matching the chat
    // copier set in SetUp.
    Bytes bytes = TestRecordBytes(channel);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(coded),
                 reinterpret_cast<const uint8_t*>(coded + StrLen(coded)));
    return bytes;
}

// The payload size for each broadcast id, 0 where there is no payload. Payloads with padding or
// with pointers to text also get a copier of their own in SetUp.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_GUILD_ALLIANCE_ADDED, sizeof(GuildCliAllianceMsg)},
    {UI_MSG_GUILD_ALLIANCE_REMOVED, sizeof(GuildCliGuildIdMsg)},
    {UI_MSG_GUILD_ALLIANCE_CLEARED, 0},
    {UI_MSG_GUILD_INFO_RECEIVED, sizeof(GuildCliInfoMsg)},
    {UI_MSG_GUILD_REFRESHED, 0},
    {UI_MSG_GUILD_HALL_LIST_READY, 0},
    {UI_MSG_GUILD_DATA_RECEIVED, 0},
    {UI_MSG_GUILD_RANK_CHANGED, sizeof(GuildCliValueMsg)},
    {UI_MSG_GUILD_RECORD_FULL, sizeof(GuildCliRecordMsg)},
    {UI_MSG_GUILD_RECORD, sizeof(GuildCliRecordMsg)},
    {UI_MSG_GUILD_STATUS3_CHANGED, sizeof(GuildCliValueMsg)},
    {UI_MSG_GUILD_EVENT_ADDED, sizeof(GuildCliEventMsg)},
    {UI_MSG_GUILD_FACTION_CHANGED, sizeof(GuildCliFactionMsg)},
    {UI_MSG_GUILD_INVITE_ADDED, sizeof(GuildCliInviteMsg)},
    {UI_MSG_GUILD_INVITE_REMOVED, sizeof(GuildCliValueMsg)},
    {UI_MSG_GUILD_LEVEL_CHANGED, sizeof(GuildCliLevelMsg)},
    {UI_MSG_GUILD_MEMBER_ADDED, sizeof(GuildCliMemberMsg)},
    {UI_MSG_GUILD_MEMBER_REMOVED, sizeof(GuildCliValueMsg)},
    {UI_MSG_GUILD_MEMBER_UPDATED, sizeof(GuildCliMemberUpdatedMsg)},
    {UI_MSG_GUILD_HALL_MAP_CHANGED, sizeof(GuildCliValueMsg)},
    {UI_MSG_GUILD_ANNOUNCEMENT, sizeof(GuildCliAnnouncementMsg)},
    {UI_MSG_GUILD_STATUS1_CHANGED, sizeof(GuildCliValueMsg)},
    {UI_MSG_GUILD_STATUS2_CHANGED, sizeof(GuildCliValueMsg)},
    {UI_MSG_GUILD_TRANSACTION_RESULT, sizeof(GuildCliResultMsg)},
    {UI_MSG_GUILD_SIGNAL, 0},
    {UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)},
};

class GuildCliTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame(kBroadcasts);
        // A plain copy of this payload would take in its padding, whose bytes are not fixed, so
        // the fields are copied one by one.
        m_spy->CopyWith(UI_MSG_GUILD_RECORD, ICopyRecord);
        m_spy->CopyWith(UI_MSG_GUILD_RECORD_FULL, ICopyRecord);
        // The payload points to its texts, so the characters themselves are kept as "name/tag"
        // with the cape values after them. A test can then compare contents and not addresses.
        m_spy->CopyWith(UI_MSG_GUILD_INFO_RECEIVED, [](const void* msg) {
            const GuildCliInfoMsg& info = *static_cast<const GuildCliInfoMsg*>(msg);
            const std::u16string text = IText(info.name) + u"/" + IText(info.tag);
            Bytes bytes(reinterpret_cast<const uint8_t*>(text.data()),
                        reinterpret_cast<const uint8_t*>(text.data() + text.size()));
            TestAppendRecord(&bytes, info.cape);
            return bytes;
        });
        // Keeps the channel and the coded line's characters, in the layout IChatBytes builds for
        // the expected side.
        m_spy->CopyWith(UI_MSG_CHAT_MESSAGE, [](const void* msg) {
            const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
            return IChatBytes(line.channel, line.codedText);
        });
        // Kept as "text|author". With both empty a single "|" is left, which still differs from a
        // broadcast without payload.
        m_spy->CopyWith(UI_MSG_GUILD_ANNOUNCEMENT, [](const void* msg) {
            const GuildCliAnnouncementMsg& announcement = *static_cast<const GuildCliAnnouncementMsg*>(msg);
            const std::u16string text = IText(announcement.text) + u"|" + IText(announcement.author);
            return Bytes(reinterpret_cast<const uint8_t*>(text.data()),
                         reinterpret_cast<const uint8_t*>(text.data() + text.size()));
        });
        // Connecting comes last, so the copiers are in place before the server can send anything.
        ConnectGame();
    }
    void TearDown() override {
        CloseGame();
        TextReleaseTempBuffers();
        ExeTeardown();
    }

    static Bytes ICopyRecord(const void* msg) {
        const GuildCliRecordMsg& record = *static_cast<const GuildCliRecordMsg*>(msg);
        // The same layout as IRecordBroadcast; the two have to change together.
        Bytes bytes = TestRecordBytes(record.guildId);
        TestAppendRecord(&bytes, record.record);
        return bytes;
    }

    void IPushEmpty(uint32_t id) { Push(GuildMsgEmpty{id}); }
    // Makes the player a member of the guild at the given rank. The guild's record must have been
    // pushed before, since an info naming an unknown guild is refused.
    void IPushInfo(uint32_t guildId, const Guid& guid, uint32_t rank) {
        GuildMsgInfo info = {GUILD_MSG_INFO, guildId, {}, rank};
        memcpy(info.guid, guid.data(), GUILD_GUID_BYTES);
        Push(info);
    }
    // The player in guild 5, known by its record, at the rank.
    void IJoin(uint32_t rank) {
        // The record comes before the info because the info is refused without it. Level 45 is
        // high enough for both the cape and the hall map.
        Push(IRecordMsg(5, IGuid(5), u"Kestrel Wardens", 45));
        IPushInfo(5, IGuid(5), rank);
        // Throws away the broadcasts of joining, so a test hears just what it causes itself.
        Take();
    }
};

// Every receive id has its handler, and every record its descriptor's size.
TEST(GuildCliTables, EveryMessageHasItsEntryAndRecordSize) {
    // Pairs every message id the client receives with the struct its handler reads, so that a
    // descriptor and a struct that drift apart are caught here.
    const TestRecordSize kRecv[] = {
        {GUILD_MSG_INFO, sizeof(GuildMsgInfo)},
        {GUILD_MSG_LEFT, sizeof(GuildMsgEmpty)},
        {GUILD_MSG_HALL, sizeof(GuildMsgHall)},
        {GUILD_MSG_HALL_LIST_END, sizeof(GuildMsgHallListEnd)},
        {GUILD_MSG_DATA_RECEIVED, sizeof(GuildMsgEmpty)},
        {GUILD_MSG_RANK, sizeof(GuildMsgValue)},
        {GUILD_MSG_STATUS3, sizeof(GuildMsgGuildValue)},
        {GUILD_MSG_RECORD, sizeof(GuildMsgRecord)},
        {GUILD_MSG_RECORD_FULL, sizeof(GuildMsgRecordFull)},
        {GUILD_MSG_FACTION, sizeof(GuildMsgFaction)},
        {GUILD_MSG_STATUS1, sizeof(GuildMsgGuildValue)},
        {GUILD_MSG_LEVEL, sizeof(GuildMsgGuildValue)},
        {GUILD_MSG_HALL_MAP, sizeof(GuildMsgValue)},
        {GUILD_MSG_ANNOUNCEMENT, sizeof(GuildMsgAnnouncement)},
        {GUILD_MSG_STATUS2, sizeof(GuildMsgGuildValue)},
        {GUILD_MSG_DISBANDED, sizeof(GuildMsgEmpty)},
        {GUILD_MSG_RESULT, sizeof(GuildMsgResult)},
        {GUILD_MSG_CONNECT_VALUE, sizeof(GuildMsgValue)},
        {GUILD_MSG_SIGNAL, sizeof(GuildMsgEmpty)},
        {GUILD_MSG_ALLIANCE_ADD, sizeof(GuildMsgAllianceAdd)},
        {GUILD_MSG_ALLIANCE_REMOVE, sizeof(GuildMsgGuid)},
        {GUILD_MSG_EVENT, sizeof(GuildMsgEvent)},
        {GUILD_MSG_INVITE_ADD, sizeof(GuildMsgInviteAdd)},
        {GUILD_MSG_INVITE_REMOVE, sizeof(GuildMsgInviteRemove)},
        {GUILD_MSG_MEMBER_ADD, sizeof(GuildMsgMember)},
        {GUILD_MSG_MEMBER_REMOVE, sizeof(GuildMsgMemberName)},
        {GUILD_MSG_UPDATE_NAME, sizeof(GuildMsgMemberName)},
        {GUILD_MSG_UPDATE_APPLY, sizeof(GuildMsgMemberName)},
        {GUILD_MSG_UPDATE_COMMENT, sizeof(GuildMsgComment)},
        {GUILD_MSG_UPDATE_ONLINE, sizeof(GuildMsgOnline)},
        {GUILD_MSG_UPDATE_RANK, sizeof(GuildMsgValue)},
    };
    // The number of rows is tied to the number of receive ids: a new message does not compile
    // until it has a row.
    static_assert(arrsize(kRecv) == GUILD_MSG_RECV_IDS);
    TestExpectRecvSizes(kRecv);
    // The same for the requests. The alliance requests share one message, told apart by its kind
    // field, and so do the two requests for inviting guilds.
    const TestRecordSize kSend[] = {
        {GUILD_MSG_INVITE, sizeof(GuildMsgName)},
        {GUILD_MSG_SET_LEADER, sizeof(GuildMsgName)},
        {GUILD_MSG_ALLIANCE, sizeof(GuildMsgAlliance)},
        {GUILD_MSG_ACCEPT_INVITE, sizeof(GuildMsgInviteAnswer)},
        {GUILD_MSG_DECLINE_INVITE, sizeof(GuildMsgInviteAnswer)},
        {GUILD_MSG_KICK, sizeof(GuildMsgName)},
        {GUILD_MSG_SET_FACTION, sizeof(GuildMsgSetFaction)},
        {GUILD_MSG_INVITE_CANCEL, sizeof(GuildMsgName)},
        {GUILD_MSG_RESPOND_INVITE, sizeof(GuildMsgTransaction)},
        {GUILD_MSG_LEAVE, sizeof(GuildMsgTransaction)},
        {GUILD_MSG_INVITE_BY_NAME, sizeof(GuildMsgName)},
        {GUILD_MSG_SET_ANNOUNCEMENT, sizeof(GuildMsgSetAnnouncement)},
        {GUILD_MSG_INVITE_GUILD, sizeof(GuildMsgInviteGuild)},
    };
    TestExpectSendSizes(kSend);
}

TEST_F(GuildCliTest, TheShortRecordKeepsWhatOnlyTheFullOneTells) {
    // The message's bit 0x1 arrives as GUILD_FLAG_2, beside the GUILD_FLAG_COMPLETE expected after
    // a full record.
    Push(IFullMsg(7, IGuid(1), u"Ash Court", 0x1));
    // This pointer is used through the rest of the test, also after later records for id 7. That
    // works because the client updates a record in place.
    const GuildClient::Guild* const guild = IGuildCliFindGuild(7);
    ASSERT_NE(nullptr, guild);
    EXPECT_EQ(GUILD_FLAG_COMPLETE | GUILD_FLAG_2, guild->flags) << "2 plus the message's bits";
    EXPECT_EQ((std::vector<TestBroadcast>{IRecordBroadcast(UI_MSG_GUILD_RECORD_FULL, 7)}), Take());

    // The same GUID: the status numbers, flags and territory stay; the third
    // status number goes.
    Push(IRecordMsg(7, IGuid(1), u"Ash Court II", 12, 0x2));
    EXPECT_EQ(guild, IGuildCliFindGuild(7)) << "the record is reused";
    // Status numbers 1 and 2 and the territory are still those of the full message, as the short
    // record does not carry them.
    EXPECT_EQ(11u, GuildCliGetStatusNumber1(7));
    EXPECT_EQ(22u, GuildCliGetStatusNumber2(7));
    // The third status number is the exception: a short record sets it back to 0, even for the
    // same guild.
    EXPECT_EQ(0u, GuildCliGetStatusNumber3(7));
    EXPECT_EQ(3u, GuildCliGetTerritory(7));
    // The short message's bit 0x2 adds the hall owner flag to the flags kept from the full record,
    // and guild 7 becomes the hall owner.
    EXPECT_EQ(GUILD_FLAG_COMPLETE | GUILD_FLAG_2 | GUILD_FLAG_HALL_OWNER, guild->flags);
    EXPECT_EQ(7u, GuildCliGetHallOwner());
    EXPECT_EQ(u"Ash Court II", IText(GuildCliGetName(7)));
    EXPECT_EQ(12u, GuildCliGetGuildLevel(7));
    EXPECT_EQ((std::vector<TestBroadcast>{IRecordBroadcast(UI_MSG_GUILD_RECORD, 7)}), Take());

    // Another GUID under the id: everything starts over, and the record is
    // found by its new GUID only.
    Push(IRecordMsg(7, IGuid(2), u"Birch Hall", 12));
    // A new GUID under the same id means another guild, so nothing of the old one may show
    // through, not even its flags.
    EXPECT_EQ(0u, GuildCliGetStatusNumber1(7));
    EXPECT_EQ(0u, GuildCliGetStatusNumber2(7));
    EXPECT_EQ(GUILD_TERRITORY_NONE, GuildCliGetTerritory(7));
    EXPECT_EQ(0u, guild->flags);
    // The old GUID has to leave the index, or a message naming it would reach the wrong guild.
    EXPECT_EQ(nullptr, IGuildCliFindGuildByGuid(IGuid(1).data()));
    EXPECT_EQ(guild, IGuildCliFindGuildByGuid(IGuid(2).data()));

    // A record of another id taking the GUID takes the index from it.
    Push(IRecordMsg(9, IGuid(2), u"Cedar Keep", 3));
    // Records 7 and 9 now both hold GUID 2, and the index must answer with the one that came last.
    EXPECT_EQ(IGuildCliFindGuild(9), IGuildCliFindGuildByGuid(IGuid(2).data()));
    // Record 7 gives up GUID 2, but the index entry for it belongs to record 9 by now, so it has
    // to stay.
    Push(IRecordMsg(7, IGuid(3), u"Birch Hall", 12));
    EXPECT_EQ(IGuildCliFindGuild(9), IGuildCliFindGuildByGuid(IGuid(2).data()));
    EXPECT_EQ(guild, IGuildCliFindGuildByGuid(IGuid(3).data()));
    // Ids 7 and 9 were stored, so id 8 lies inside the table without a record and must answer like
    // an unknown guild.
    EXPECT_EQ(nullptr, GuildCliGetName(8)) << "the table grew with empty ids";
}

TEST_F(GuildCliTest, TagsCapesAndHallMapsFollowTheirRules) {
    // Level 19 is just below the cape's threshold; the next level message raises it to 20.
    GuildMsgRecord record = IRecordMsg(5, IGuid(5), u"Kestrel Wardens", 19);
    ISetText(record.tag, u"ABCDE");
    Push(record);
    EXPECT_EQ(u"ABCD", IText(GuildCliGetTag(5))) << "four characters although the wire allows five";
    // The cape values came with the record but are held back until the guild reaches level 20.
    EXPECT_EQ(nullptr, GuildCliGetCape(5));
    Push(GuildMsgGuildValue{GUILD_MSG_LEVEL, 5, 20});
    ASSERT_NE(nullptr, GuildCliGetCape(5));
    // Cape values start at 10, so index 6 holds 16.
    EXPECT_EQ(16u, GuildCliGetCape(5)[6]);

    // The map id is stored at once, but the query answers none until the player is in a guild of
    // sufficient level. Level 20 is not enough and level 40 is, without the map being sent again.
    Push(GuildMsgValue{GUILD_MSG_HALL_MAP, 321});
    EXPECT_EQ(GUILD_HALL_MAP_NONE, GuildCliGetHallMapOfGuild()) << "no guild yet";
    IPushInfo(5, IGuid(5), 2);
    EXPECT_EQ(GUILD_HALL_MAP_NONE, GuildCliGetHallMapOfGuild()) << "level 20";
    Push(GuildMsgGuildValue{GUILD_MSG_LEVEL, 5, 40});
    EXPECT_EQ(321u, GuildCliGetHallMapOfGuild());

    uint32_t faction = 0;
    uint32_t points = 0;
    // Guild id 0 asks for the player's guild, here with the faction and points of its short
    // record.
    GuildCliGetFactionPoints(0, &faction, &points);
    EXPECT_EQ(1u, faction);
    EXPECT_EQ(500u, points);
    // The outputs still hold the values of the call before, so this shows that an unknown guild
    // resets them.
    GuildCliGetFactionPoints(99, &faction, &points);
    EXPECT_EQ(GUILD_FACTION_NONE, faction);
    EXPECT_EQ(0u, points);
    EXPECT_EQ(GUILD_TERRITORY_NONE, GuildCliGetTerritory(99));
}

TEST_F(GuildCliTest, TheGuildInformationNamesThePlayersGuild) {
    // Longer than the client keeps: the first 19 characters are "Ayla Stormwright th".
    MissionCliSetCharacterName(u"Ayla Stormwright the Twentieth");
    Push(IRecordMsg(5, IGuid(5), u"Kestrel Wardens", 20));
    Take();
    // The info carries GUID 6 while the record has GUID 5. The difference shows below which of the
    // two each query reads.
    IPushInfo(5, IGuid(6), 4);
    EXPECT_EQ(5u, GuildCliGetPlayerGuildId());
    EXPECT_EQ(4u, GuildCliGetPlayerRank());
    EXPECT_EQ(0, memcmp(IGuid(6).data(), GuildCliGetPlayerGuildGuid(), GUILD_GUID_BYTES));
    EXPECT_EQ(u"Ayla Stormwright th", IText(GuildCliGetCharacterName())) << "19 characters";
    const std::u16string text = u"Kestrel Wardens/TAG";
    Bytes info(reinterpret_cast<const uint8_t*>(text.data()),
               reinterpret_cast<const uint8_t*>(text.data() + text.size()));
    // The cape's seven values follow the text, as the info copier appends them.
    TestAppendRecord(&info, std::array<uint32_t, 7>{10, 11, 12, 13, 14, 15, 16});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_GUILD_INFO_RECEIVED, info}}), Take());

    // The own entry stands for the alliance, with the record's GUID.
    EXPECT_EQ(5u, GuildCliGetAllianceLeader());
    // Guild id 0 means the player's guild. The GUID is the record's, not the info's, so it is 5
    // here although the player's guild GUID is 6.
    EXPECT_EQ(0, memcmp(IGuid(5).data(), GuildCliGetAllianceGuid(0), GUILD_GUID_BYTES));
    EXPECT_EQ(GUILD_ALLIANCE_RANK_LEADER, GuildCliGetAllianceRank(5));
    EXPECT_FALSE(GuildCliIsAllianceLeader()) << "rank 4";
}

// The server sends a guild's record first: a message naming an unknown
// guild is a contradiction, refused without a change.
TEST_F(GuildCliTest, MessagesNamingAnUnknownGuildAreRefused) {
    // Guild 5 is known and guild 8 is not, so every message below names a missing record.
    IJoin(5);
    GuildMsgInfo info = {GUILD_MSG_INFO, 8, {}, 1};
    // One message of each type that names a guild by id and needs its record.
    const std::vector<Bytes> kRecords = {
        TestRecordBytes(info),
        TestRecordBytes(GuildMsgGuildValue{GUILD_MSG_STATUS3, 8, 1}),
        TestRecordBytes(GuildMsgFaction{GUILD_MSG_FACTION, 8, 1, 2}),
        TestRecordBytes(GuildMsgGuildValue{GUILD_MSG_STATUS1, 8, 1}),
        TestRecordBytes(GuildMsgGuildValue{GUILD_MSG_LEVEL, 8, 1}),
        TestRecordBytes(GuildMsgGuildValue{GUILD_MSG_STATUS2, 8, 1}),
    };
    for (const Bytes& record : kRecords) {
        // Reading stops at a refusal: each message on a connection of its own.
        m_session.reset();
        // Connecting again gives each message an open connection. Without it the second one would
        // fail because the connection was closed, not because of its contents.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        CTestLogCapture log;
        // Taken after connecting, so a difference can come from the message alone.
        const uint64_t before = IGuildCliGetStateDigest();
        PushBytes(record);
        uint32_t id = 0;
        // A record begins with its message id; it is read back to name the failing case.
        memcpy(&id, record.data(), sizeof(id));
        EXPECT_TRUE(m_session->IsClosed()) << id;
        EXPECT_EQ(before, IGuildCliGetStateDigest()) << id;
        // Exactly one refusal line shows that the message was refused for the missing guild and
        // not for another reason.
        EXPECT_EQ(1u, log.CountLines("refused: guild")) << id;
        EXPECT_TRUE(Take().empty()) << id;
    }
}

TEST_F(GuildCliTest, StatusMessagesAnnounceOnlyThePlayersGuild) {
    IJoin(5);
    // Guild 9 is known but is not the player's, so its values are stored without a broadcast.
    Push(IRecordMsg(9, IGuid(9), u"Cedar Keep", 3));
    Take();
    struct Case {
        uint32_t id;
        uint32_t msgId;
        uint32_t (*query)(uint32_t);
    };
    // Each row ties a status message to its broadcast and its query, so a mix-up of the three
    // numbers would show.
    const Case kCases[] = {
        {GUILD_MSG_STATUS1, UI_MSG_GUILD_STATUS1_CHANGED, GuildCliGetStatusNumber1},
        {GUILD_MSG_STATUS2, UI_MSG_GUILD_STATUS2_CHANGED, GuildCliGetStatusNumber2},
        {GUILD_MSG_STATUS3, UI_MSG_GUILD_STATUS3_CHANGED, GuildCliGetStatusNumber3},
    };
    for (const Case& c : kCases) {
        // For another guild the value must be readable afterwards and nothing may be heard.
        Push(GuildMsgGuildValue{c.id, 9, 41});
        EXPECT_EQ(41u, c.query(9)) << c.id;
        EXPECT_TRUE(Take().empty()) << c.id;
        Push(GuildMsgGuildValue{c.id, 5, 42});
        // Guild id 0 stands for the player's guild, so this also checks that shorthand.
        EXPECT_EQ(42u, c.query(0)) << c.id;
        EXPECT_EQ(std::vector<TestBroadcast>{IValue(c.msgId, 42)}, Take()) << c.id;
    }
    // Faction changes follow the same rule: silent for guild 9, announced for guild 5 with the
    // faction and points but no guild id.
    Push(GuildMsgFaction{GUILD_MSG_FACTION, 9, 3, 900});
    EXPECT_TRUE(Take().empty());
    Push(GuildMsgFaction{GUILD_MSG_FACTION, 5, 2, 800});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_GUILD_FACTION_CHANGED, TestBroadcastWords({2, 800})}}),
              Take());
    // The level is different: it is announced for any known guild, which is why its payload names
    // the guild first.
    Push(GuildMsgGuildValue{GUILD_MSG_LEVEL, 9, 7});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_GUILD_LEVEL_CHANGED, TestBroadcastWords({9, 7})}}), Take());
    // Four messages are pushed before anything is taken, so the comparison also checks that the
    // broadcasts keep the order of arrival.
    Push(GuildMsgValue{GUILD_MSG_RANK, 3});
    Push(GuildMsgValue{GUILD_MSG_HALL_MAP, 12});
    Push(GuildMsgResult{GUILD_MSG_RESULT, 0xABCD, 6});
    IPushEmpty(GUILD_MSG_SIGNAL);
    EXPECT_EQ((std::vector<TestBroadcast>{IValue(UI_MSG_GUILD_RANK_CHANGED, 3),
                                          IValue(UI_MSG_GUILD_HALL_MAP_CHANGED, 12), IResult(0xABCD, 6),
                                          IPlain(UI_MSG_GUILD_SIGNAL)}),
              Take());
    EXPECT_EQ(3u, GuildCliGetPlayerRank());
}

TEST_F(GuildCliTest, TheHallListFillsSortsAndStartsAgain) {
    // The maps come out of order, 300, 100, 200, so the lookups below work only if the end message
    // sorts the list.
    Push(IHallMsg(300, 0, u"Ash Court"));
    Push(IHallMsg(100, 1, u"Birch Hall"));
    Push(IHallMsg(200, 1, u"Cedar Keep"));
    EXPECT_EQ(nullptr, GuildCliFindHall(100)) << "unsorted until the list is complete";
    // The end message carries 77 as the list's key and 5 as its value. It completes the list, and
    // only then is it announced.
    Push(GuildMsgHallListEnd{GUILD_MSG_HALL_LIST_END, 77, 5});
    EXPECT_EQ(std::vector<TestBroadcast>{IPlain(UI_MSG_GUILD_HALL_LIST_READY)}, Take());
    EXPECT_EQ(5u, GuildCliGetHallListValue());
    // A reference into the context, so it also shows the new state after the next batch has
    // replaced the list.
    const GuildCliHalls& halls = IGuildCliGetContext()->m_halls;
    EXPECT_EQ(77u, halls.listKey);
    // One hall was sent for side 0 and two for side 1.
    EXPECT_EQ(1u, halls.sideCounts[0]);
    EXPECT_EQ(2u, halls.sideCounts[1]);
    for (uint32_t mapId : {100u, 200u, 300u}) {
        const GuildCliHall* const hall = GuildCliFindHall(mapId);
        ASSERT_NE(nullptr, hall) << mapId;
        // The points are ten times the map id, so a search that lands on a neighbour is noticed.
        EXPECT_EQ(mapId * 10, hall->points);
        EXPECT_EQ(u"HALL", IText(hall->guildTag));
    }
    // 150 lies between two maps and 400 after the last one: two different ways for a sorted search
    // to miss.
    EXPECT_EQ(nullptr, GuildCliFindHall(150));
    EXPECT_EQ(nullptr, GuildCliFindHall(400));

    // The next batch replaces the list.
    Push(IHallMsg(50, 0, u"Dune Watch"));
    // The first hall after a completed list starts a new one: the three old halls and their side
    // counts are gone, and the list counts as incomplete again.
    EXPECT_EQ(0u, halls.listComplete);
    EXPECT_EQ(1u, halls.entries.Count());
    EXPECT_EQ(1u, halls.sideCounts[0]);
    EXPECT_EQ(0u, halls.sideCounts[1]);
    EXPECT_EQ(nullptr, GuildCliFindHall(300));

    CTestLogCapture log;
    const uint64_t before = IGuildCliGetStateDigest();
    // There are two side counters, so side 2 is the first value outside them. It is refused before
    // the list or a count changes.
    Push(IHallMsg(60, 2, u"Elm Reach"));
    EXPECT_TRUE(m_session->IsClosed());
    EXPECT_EQ(before, IGuildCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("side < 2"));
}

TEST_F(GuildCliTest, TheHallListHasALimit) {
    // No end message is sent, so all halls belong to one batch. The sides alternate to stay within
    // 0 and 1.
    for (uint32_t i = 0; i < GUILD_HALLS_MAX; ++i)
        Push(IHallMsg(i, i % 2, u"Ash Court"));
    // The limit itself must still be accepted; the hall after it is the first to be refused.
    ASSERT_TRUE(m_session->IsConnected());
    CTestLogCapture log;
    const uint64_t before = IGuildCliGetStateDigest();
    Push(IHallMsg(5000, 0, u"Ash Court"));
    EXPECT_TRUE(m_session->IsClosed());
    EXPECT_EQ(before, IGuildCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("halls < GUILD_HALLS_MAX"));
}

TEST_F(GuildCliTest, TheAnnouncementGoesToTheGuildChannel) {
    GuildMsgAnnouncement announcement = {GUILD_MSG_ANNOUNCEMENT, {}, {}};
    // The text contains "{s1}" to show that a player's braces reach the chat as they were written
    // and are not taken for a parameter.
    ISetText(announcement.text, u"Muster at {s1} dawn");
    ISetText(announcement.author, u"Ayla");
    Push(announcement);
    // The expected line takes the author as the first literal and the announcement as the second.
    const char16_t* const line =
        TextEncodeParams(532, TEXT_PARAM_LITERAL1, u"Ayla", TEXT_PARAM_LITERAL2, u"Muster at {s1} dawn", 0);
    const std::u16string payload = u"Muster at {s1} dawn|Ayla";
    // The chat line comes before the announcement's own broadcast, and the order is part of the
    // comparison.
    EXPECT_EQ((std::vector<TestBroadcast>{
                  {UI_MSG_CHAT_MESSAGE, IChatBytes(10, line)},
                  {UI_MSG_GUILD_ANNOUNCEMENT,
                   Bytes(reinterpret_cast<const uint8_t*>(payload.data()),
                         reinterpret_cast<const uint8_t*>(payload.data() + payload.size()))}}),
              Take());
    EXPECT_EQ(u"Ayla", IText(GuildCliGetAnnouncementAuthor()));

    // An empty text posts nothing and has no author.
    ISetText(announcement.text, u"");
    // The message still names Ayla as author, but with an empty text the client drops the name:
    // the payload is "|" and no chat line is posted.
    Push(announcement);
    const std::u16string empty = u"|";
    EXPECT_EQ((std::vector<TestBroadcast>{
                  {UI_MSG_GUILD_ANNOUNCEMENT, Bytes(reinterpret_cast<const uint8_t*>(empty.data()),
                                                    reinterpret_cast<const uint8_t*>(empty.data() + 1))}}),
              Take());
    EXPECT_EQ(u"", IText(GuildCliGetAnnouncementAuthor()));
}

TEST_F(GuildCliTest, TheConnectValueOnlyGrowsUntilCleared) {
    struct Step {
        uint32_t value;
        uint32_t stored;
    };
    // 5 is stored, 3 is lower and leaves it, 9 raises it, 0 clears it, and after that even 2 is
    // taken again.
    const Step kSteps[] = {{5, 5}, {3, 5}, {9, 9}, {0, 0}, {2, 2}};
    for (const Step& step : kSteps) {
        Push(GuildMsgValue{GUILD_MSG_CONNECT_VALUE, step.value});
        EXPECT_EQ(step.stored, GuildCliGetConnectValue()) << step.value;
    }
    // The value is kept for the query alone; no window hears about it.
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuildCliTest, DataReceivedIsSetOnce) {
    EXPECT_EQ(0u, GuildCliGetGuildDataReceived());
    // Sent twice: the value stays 1 and does not count up, yet each message is announced.
    IPushEmpty(GUILD_MSG_DATA_RECEIVED);
    IPushEmpty(GUILD_MSG_DATA_RECEIVED);
    EXPECT_EQ(1u, GuildCliGetGuildDataReceived());
    EXPECT_EQ(
        (std::vector<TestBroadcast>{IPlain(UI_MSG_GUILD_DATA_RECEIVED), IPlain(UI_MSG_GUILD_DATA_RECEIVED)}),
        Take());
}

// Leaving (280) ends the membership and keeps the invitations and the
// connect value; the disbanding (304) takes them too but keeps the
// character's name.
TEST_F(GuildCliTest, LeavingAndDisbandingEndTheMembership) {
    // Both ways out run on one context, so the second pass also shows that a player can join again
    // after leaving.
    for (uint32_t id : {GUILD_MSG_LEFT, GUILD_MSG_DISBANDED}) {
        // The client takes the character's name when the guild information arrives, so it must be
        // set before IJoin.
        MissionCliSetCharacterName(u"Ayla");
        IJoin(4);
        Push(GuildMsgValue{GUILD_MSG_CONNECT_VALUE, 6});
        GuildMsgAnnouncement announcement = {GUILD_MSG_ANNOUNCEMENT, {}, {}};
        ISetText(announcement.text, u"Hold");
        ISetText(announcement.author, u"Gil");
        Push(announcement);
        // Joining and the announcement have been heard by now; they are thrown away so that the
        // next comparison sees just the ending.
        Take();
        // The mission's name changes after joining. Afterwards "Bram" shows that leaving took the
        // name anew, and "Ayla" that the disbanding kept the old one.
        MissionCliSetCharacterName(u"Bram");
        IPushEmpty(id);
        EXPECT_EQ((std::vector<TestBroadcast>{IPlain(UI_MSG_GUILD_ALLIANCE_CLEARED),
                                              IPlain(UI_MSG_GUILD_REFRESHED)}),
                  Take())
            << id;
        EXPECT_EQ(0u, GuildCliGetPlayerGuildId());
        EXPECT_EQ(0u, GuildCliGetPlayerRank());
        EXPECT_EQ(GUILD_HALL_MAP_NONE, IGuildCliGetContext()->m_hallMapId);
        // The player's guild GUID must be back to all zeros and not left as guild 5's.
        EXPECT_EQ(Guid{}, *reinterpret_cast<const Guid*>(GuildCliGetPlayerGuildGuid()));
        EXPECT_EQ(u"", IText(GuildCliGetAnnouncement()));
        EXPECT_EQ(0u, GuildCliGetAllianceLeader());
        // The connect value was 6 before: leaving keeps it and the disbanding clears it.
        EXPECT_EQ(id == GUILD_MSG_LEFT ? 6u : 0u, GuildCliGetConnectValue()) << id;
        EXPECT_EQ(id == GUILD_MSG_LEFT ? u"Bram" : u"Ayla", IText(GuildCliGetCharacterName())) << id;
        EXPECT_NE(nullptr, GuildCliGetName(5)) << "the records stay";
    }
}

TEST_F(GuildCliTest, RefreshResetAndClearGuildForgetInSteps) {
    MissionCliSetCharacterName(u"Ayla");
    IJoin(5);
    Push(GuildMsgValue{GUILD_MSG_CONNECT_VALUE, 6});
    IPushEmpty(GUILD_MSG_DATA_RECEIVED);
    Take();

    // The mildest of the three: membership and rank go, while the records and the alliance's own
    // entry stay, so guild 5 still counts as leader.
    GuildCliClearGuild();
    EXPECT_EQ(0u, GuildCliGetPlayerGuildId());
    EXPECT_EQ(0u, GuildCliGetPlayerRank());
    EXPECT_NE(nullptr, GuildCliGetName(5));
    EXPECT_EQ(5u, GuildCliGetAllianceLeader());

    // Joins again, so that the reset below starts from a full membership.
    IPushInfo(5, IGuid(5), 5);
    Take();
    // Drops the records and the GUID index as well. The own entry stays without a guild id,
    // waiting for its record to come back.
    GuildCliReset();
    EXPECT_EQ(0u, GuildCliGetPlayerGuildId());
    EXPECT_EQ(nullptr, GuildCliGetName(5)) << "the records go";
    EXPECT_EQ(nullptr, IGuildCliFindGuildByGuid(IGuid(5).data()));
    EXPECT_EQ(0u, GuildCliGetAllianceLeader()) << "the own entry's guild id is forgotten";
    // The connect value outlives the reset, and the reset is silent.
    EXPECT_EQ(6u, GuildCliGetConnectValue());
    EXPECT_TRUE(Take().empty());
    // The record coming again gives the entry its id back.
    Push(IRecordMsg(5, IGuid(5), u"Kestrel Wardens", 45));
    // The returning record carries the same GUID, which is how the own entry gets id 5 again. The
    // next check shows that the fresh record is flagged as well.
    EXPECT_EQ(5u, GuildCliGetAllianceLeader());
    EXPECT_TRUE(GuildCliIsGuildFlag0(5));
    Take();

    // The widest step: connect value, data flag, character name, records and hall map all go back
    // to their cleared state, with two broadcasts.
    GuildCliRefresh();
    EXPECT_EQ(
        (std::vector<TestBroadcast>{IPlain(UI_MSG_GUILD_ALLIANCE_CLEARED), IPlain(UI_MSG_GUILD_REFRESHED)}),
        Take());
    EXPECT_EQ(0u, GuildCliGetConnectValue());
    EXPECT_EQ(0u, GuildCliGetGuildDataReceived());
    EXPECT_EQ(nullptr, GuildCliGetCharacterName());
    EXPECT_EQ(nullptr, GuildCliGetName(5));
    EXPECT_EQ(GUILD_HALL_MAP_NONE, IGuildCliGetContext()->m_hallMapId);
    // The digest stands for the whole state, so equal digests mean that the second refresh found
    // nothing left to change.
    const uint64_t once = IGuildCliGetStateDigest();
    GuildCliRefresh();
    EXPECT_EQ(once, IGuildCliGetStateDigest()) << "twice is once";
}

// Each request at each rank: sent exactly as packed, or refused here with
// the rank result and nothing sent.
TEST_F(GuildCliTest, RanksGateTheRequests) {
    // Only the record is needed here; the loop below sends the info anew for each rank.
    Push(IRecordMsg(5, IGuid(5), u"Kestrel Wardens", 45));
    struct Case {
        const char* name;
        uint32_t minRank;
        // Plain function pointers, so the lambdas in the table must not capture anything.
        void (*request)(uint32_t transaction);
        Bytes (*record)(uint32_t transaction);
    };
    // Static, so that the lambdas in the table can use it without a capture.
    static const auto kName = [](uint32_t id, uint32_t transaction) {
        GuildMsgName record = {id, transaction, {}};
        // Exactly the first 19 characters of the long name passed to the request.
        ISetText(record.name, u"Gil Marsh the Elder");
        return TestRecordBytes(record);
    };
    static const auto kAlliance = [](uint32_t kind, uint32_t transaction) {
        GuildMsgAlliance record = {GUILD_MSG_ALLIANCE, transaction, {}, kind};
        // These are 32 characters, and ISetText cuts the last one to fit the field, as the client
        // must do with the longer name it is given.
        ISetText(record.guildName, u"Ash Court of the Western Marches");
        return TestRecordBytes(record);
    };
    static const auto kInviteGuild = [](uint32_t kind, uint32_t transaction) {
        GuildMsgInviteGuild record = {GUILD_MSG_INVITE_GUILD, transaction, kind, {}};
        ISetText(record.guildName, u"Ash Court of the Western Marches");
        return TestRecordBytes(record);
    };
    // Longer than the wire takes: cut to 19 and 31 characters.
    static const char16_t* const kLongName = u"Gil Marsh the Elder of Fenwick";
    static const char16_t* const kLongGuild = u"Ash Court of the Western Marches and Isles";
    // The number is the lowest rank at which the request is sent; 0 means that every rank may send
    // it. The first lambda makes the request and the second builds the bytes the server should
    // receive.
    const Case kCases[] = {
        {"invite", 5, [](uint32_t t) { GuildCliInvite(kLongName, t); },
         [](uint32_t t) { return kName(GUILD_MSG_INVITE, t); }},
        {"set leader", 5, [](uint32_t t) { GuildCliSetLeader(kLongName, t); },
         [](uint32_t t) { return kName(GUILD_MSG_SET_LEADER, t); }},
        {"alliance leave", 5, [](uint32_t t) { GuildCliAllianceLeave(kLongGuild, t); },
         [](uint32_t t) { return kAlliance(GUILD_ALLIANCE_LEAVE, t); }},
        {"alliance invite", 4, [](uint32_t t) { GuildCliAllianceInvite(kLongGuild, t); },
         [](uint32_t t) { return kAlliance(GUILD_ALLIANCE_INVITE, t); }},
        {"alliance accept", 4, [](uint32_t t) { GuildCliAllianceAccept(kLongGuild, t); },
         [](uint32_t t) { return kAlliance(GUILD_ALLIANCE_ACCEPT, t); }},
        {"kick", 4, [](uint32_t t) { GuildCliKick(kLongName, t); },
         [](uint32_t t) { return kName(GUILD_MSG_KICK, t); }},
        {"set faction", 5, [](uint32_t t) { GuildCliSetFaction(0x1234, t); },
         [](uint32_t t) {
             return TestRecordBytes(GuildMsgSetFaction{GUILD_MSG_SET_FACTION, t, 0x1234});
         }},
        {"invite cancel", 4, [](uint32_t t) { GuildCliInviteCancel(kLongName, t); },
         [](uint32_t t) { return kName(GUILD_MSG_INVITE_CANCEL, t); }},
        {"respond", 0, [](uint32_t t) { GuildCliRespondInvite(t); },
         [](uint32_t t) {
             return TestRecordBytes(GuildMsgTransaction{GUILD_MSG_RESPOND_INVITE, t});
         }},
        {"leave", 0, [](uint32_t t) { GuildCliLeave(t); },
         [](uint32_t t) {
             return TestRecordBytes(GuildMsgTransaction{GUILD_MSG_LEAVE, t});
         }},
        {"invite by name", 4, [](uint32_t t) { GuildCliInviteByName(kLongName, t); },
         [](uint32_t t) { return kName(GUILD_MSG_INVITE_BY_NAME, t); }},
        {"announcement", 4, [](uint32_t t) { GuildCliSetAnnouncement(u"Muster at dawn", t); },
         [](uint32_t t) {
             GuildMsgSetAnnouncement record = {GUILD_MSG_SET_ANNOUNCEMENT, t, {}};
             ISetText(record.text, u"Muster at dawn");
             return TestRecordBytes(record);
         }},
        {"guild remove", 4, [](uint32_t t) { GuildCliInviteGuildRemove(kLongGuild, t); },
         [](uint32_t t) { return kInviteGuild(GUILD_INVITE_GUILD_REMOVE, t); }},
        {"guild add", 4, [](uint32_t t) { GuildCliInviteGuildAdd(kLongGuild, t); },
         [](uint32_t t) { return kInviteGuild(GUILD_INVITE_GUILD_ADD, t); }},
    };
    // Every request gets a number of its own, so an answer left over from another request cannot
    // pass for the expected one.
    uint32_t transaction = 100;
    for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
        IPushInfo(5, IGuid(5), rank);
        Take();
        for (const Case& c : kCases) {
            ++transaction;
            c.request(transaction);
            // Both sides are collected after each request: what the server received and what the
            // windows heard. Just one of the two may hold something.
            const std::vector<Bytes> sent = TakeSent();
            const std::vector<TestBroadcast> heard = Take();
            // Row 9 is "leave". The index depends on the order of the table, so a row inserted
            // before it means changing this number.
            if (c.request == kCases[9].request && rank == GUILD_RANK_LEADER) {
                // The leader of the guild that leads its alliance (its own,
                // alone) hands it over first: nothing is sent or answered.
                EXPECT_TRUE(sent.empty());
                EXPECT_TRUE(heard.empty());
            } else if (rank >= c.minRank) {
                // Exactly one message, equal in every byte, which covers the transaction number
                // and the cut names.
                EXPECT_EQ(std::vector<Bytes>{c.record(transaction)}, sent) << c.name << " at rank " << rank;
                EXPECT_TRUE(heard.empty()) << c.name << " at rank " << rank;
            } else {
                EXPECT_TRUE(sent.empty()) << c.name << " at rank " << rank;
                // A refusal is answered locally with the request's own transaction number, and the
                // server sees nothing.
                EXPECT_EQ(std::vector<TestBroadcast>{IResult(transaction, GUILD_RESULT_RANK_TOO_LOW)}, heard)
                    << c.name << " at rank " << rank;
            }
        }
    }
}

TEST_F(GuildCliTest, AnEmptyInvitationSlotIsAnswered) {
    IJoin(5);
    // Slot 0 is reserved, slot 1 is the first one past the fresh table and slot 1000 is far
    // outside. All three must be answered as having no invitation.
    for (uint32_t slot : {0u, 1u, 1000u}) {
        GuildCliAcceptInvite(slot, 7);
        GuildCliDeclineInvite(slot, 8);
        EXPECT_TRUE(TakeSent().empty()) << slot;
        // Accept and decline each answer with their own transaction number, 7 and 8, in the order
        // of the calls.
        EXPECT_EQ((std::vector<TestBroadcast>{IResult(7, GUILD_RESULT_NO_INVITE),
                                              IResult(8, GUILD_RESULT_NO_INVITE)}),
                  Take())
            << slot;
    }
}

TEST(GuildCliContext, EachContextHasItsOwnRecordInSlot15) {
    // No record exists before a context does; the first scope below provides the context.
    EXPECT_EQ(nullptr, PropGet(PROP_SLOT_GUILD));
    CTestPropScope first;
    GuildCliContext* const record = IGuildCliGetContext();
    // A new record is zeroed here; the value for no map is set by the first clear, not on
    // creation.
    EXPECT_EQ(0u, record->m_hallMapId) << "until the first clear";
    // Starts as complete, so the very first hall begins a new list like any later batch.
    EXPECT_EQ(1u, record->m_halls.listComplete);
    EXPECT_EQ(1u, record->m_invites.invites.Count()) << "slot 0 reserved";
    EXPECT_EQ(1u, record->m_members.members.Count());
    {
        // The inner scope has its own record, and when it ends the outer one is current again,
        // unchanged.
        CTestPropScope second;
        EXPECT_NE(record, IGuildCliGetContext());
    }
    EXPECT_EQ(record, IGuildCliGetContext());
    // Destroying a null record has to be accepted.
    GuildCliContextDestroy(nullptr);
}

GuildMsgAllianceAdd IAllianceMsg(uint32_t guildId, uint8_t guidSeed, uint32_t rank, uint32_t value = 0) {
    // The guild id and the GUID seed are separate, so a test can list one guild id under many
    // GUIDs, as the limit test does.
    GuildMsgAllianceAdd record = {GUILD_MSG_ALLIANCE_ADD, guildId, {}, rank, value};
    const Guid guid = IGuid(guidSeed);
    memcpy(record.guid, guid.data(), GUILD_GUID_BYTES);
    return record;
}

GuildMsgGuid IGuidMsg(uint32_t id, uint8_t guidSeed) {
    GuildMsgGuid record = {id, {}};
    const Guid guid = IGuid(guidSeed);
    memcpy(record.guid, guid.data(), GUILD_GUID_BYTES);
    return record;
}

GuildMsgInviteAdd IInviteMsg(uint8_t guidSeed, uint32_t kind, const char16_t* guildName) {
    GuildMsgInviteAdd record = {};
    record.id = GUILD_MSG_INVITE_ADD;
    const Guid guid = IGuid(guidSeed);
    memcpy(record.guid, guid.data(), GUILD_GUID_BYTES);
    ISetText(record.guildName, guildName);
    // Five characters on the wire, of which the client keeps four: the slot test expects "INVI".
    ISetText(record.guildTag, u"INVIT");
    ISetText(record.inviterName, u"Gil");
    // Two different values, so a swap of the two fields would change the record.
    record.value1 = 1;
    record.value2 = 2;
    record.kind = kind;
    return record;
}

// A removal names the GUID and the kind together, since the client matches both.
GuildMsgInviteRemove IInviteRemoveMsg(uint8_t guidSeed, uint32_t kind) {
    GuildMsgInviteRemove record = {GUILD_MSG_INVITE_REMOVE, {}, kind};
    const Guid guid = IGuid(guidSeed);
    memcpy(record.guid, guid.data(), GUILD_GUID_BYTES);
    return record;
}

GuildMsgMember IMemberMsg(const char16_t* name, const char16_t* displayName, uint32_t rank) {
    GuildMsgMember record = {};
    record.id = GUILD_MSG_MEMBER_ADD;
    ISetText(record.name, name);
    // An empty display name is allowed and makes the client show the name itself.
    ISetText(record.displayName, displayName);
    ISetText(record.extraName, u"extra");
    ISetText(record.comment, u"comment");
    record.lastOnline = 30;
    // A fixed value that the roster test reads back unchanged.
    record.joinDate = 0x00050007;
    // Status 1 is the old status that the update test expects in the broadcast once the status has
    // become 0.
    record.status = 1;
    record.rank = rank;
    return record;
}

// Removing a member, renaming one and applying an update share this record; the id alone tells
// them apart.
GuildMsgMemberName INameMsg(uint32_t id, const char16_t* name) {
    GuildMsgMemberName record = {id, {}};
    ISetText(record.name, name);
    return record;
}

TestBroadcast IAllianceAdded(const GuildCliAllianceEntry* entry) {
    // The payload is the entry's pointer, so the entry has to be looked up after the message that
    // created it.
    return {UI_MSG_GUILD_ALLIANCE_ADDED, TestRecordBytes(GuildCliAllianceMsg{entry})};
}
TestBroadcast IAllianceRemoved(uint32_t guildId) {
    return {UI_MSG_GUILD_ALLIANCE_REMOVED, TestBroadcastWords({guildId})};
}

// The alliance's guild ids in list order ("8 7"), or the own entry's alone.
std::string IAllianceOrder() {
    std::string order;
    // Walks through the public enumeration, so every check of the order also tests how the walk
    // starts and ends.
    for (const GuildCliAllianceEntry* entry = GuildCliEnumAlliance(nullptr); entry;
         entry = GuildCliEnumAlliance(entry))
        order += (order.empty() ? "" : " ") + std::to_string(entry->guildId);
    return order;
}

class GuildCliTablesTest : public GuildCliTest {
protected:
    // The player in guild 5 at rank 5; guilds 7, 8 and 9 known.
    void SetUp() override {
        // The base class opens the game and connects first; the records below need that
        // connection.
        GuildCliTest::SetUp();
        IJoin(5);
        // Guilds 7 and 9 have faction 1 with 500 points from the short record, and 8 has faction 2
        // with 70 from the full one. The faction test counts on these numbers.
        Push(IRecordMsg(7, IGuid(7), u"Ash Court", 30));
        Push(IFullMsg(8, IGuid(8), u"Birch Hall"));
        Push(IRecordMsg(9, IGuid(9), u"Cedar Keep", 30));
        Take();
    }
    // The own entry is reached directly because the enumeration hides it while the list has
    // entries.
    const GuildCliAllianceEntry* IOwn() const { return IGuildCliGetContext()->m_alliance.ownEntry; }
};

TEST_F(GuildCliTablesTest, TheAllianceKeepsItsLeaderFirst) {
    EXPECT_EQ("5", IAllianceOrder()) << "the own guild alone";
    EXPECT_TRUE(GuildCliIsAllianceLeader());

    // Rank 1 is not the leader's, so the entry joins the list while guild 5 goes on as leader.
    Push(IAllianceMsg(7, 7, 1, 70));
    const GuildCliAllianceEntry* const seven = GuildCliEnumAlliance(nullptr);
    // Nothing is heard about the own guild yet: it gives way to a leader, not to just any entry.
    EXPECT_EQ(std::vector<TestBroadcast>{IAllianceAdded(seven)}, Take());
    EXPECT_EQ("7", IAllianceOrder()) << "the list without the own entry";
    EXPECT_TRUE(GuildCliIsGuildFlag0(7));
    EXPECT_EQ(5u, GuildCliGetAllianceLeader()) << "no entry of the leader's rank: the own guild";

    // A leader goes to the head, in the own guild's place.
    Push(IAllianceMsg(8, 8, GUILD_ALLIANCE_RANK_LEADER));
    // The leader arrived second but is enumerated first.
    const GuildCliAllianceEntry* eight = GuildCliEnumAlliance(nullptr);
    // The own guild is announced as removed although its entry still exists; it only stops
    // standing for the alliance.
    EXPECT_EQ((std::vector<TestBroadcast>{IAllianceRemoved(5), IAllianceAdded(eight)}), Take());
    EXPECT_EQ("8 7", IAllianceOrder());
    EXPECT_EQ(8u, GuildCliGetAllianceLeader());
    EXPECT_FALSE(GuildCliIsAllianceLeader());

    // A second entry for a GUID replaces the first: removed, then added.
    Push(IAllianceMsg(7, 7, 2, 71));
    // The entry was deleted and made anew, so the old pointer is not used again. The new one
    // follows the leader.
    const GuildCliAllianceEntry* const sevenAgain = GuildCliEnumAlliance(eight);
    EXPECT_EQ((std::vector<TestBroadcast>{IAllianceRemoved(7), IAllianceAdded(sevenAgain)}), Take());
    EXPECT_EQ(71u, sevenAgain->value);
    EXPECT_EQ(2u, GuildCliGetAllianceRank(7));
    // The leader replaced: the own guild stands in, and gives way again.
    Push(IAllianceMsg(8, 8, GUILD_ALLIANCE_RANK_LEADER));
    // Looked up again for the same reason: replacing the leader created a new entry.
    eight = GuildCliEnumAlliance(nullptr);
    // Four broadcasts: the old leader goes, the own guild stands in, it steps back again, and the
    // new leader comes.
    EXPECT_EQ((std::vector<TestBroadcast>{IAllianceRemoved(8), IAllianceAdded(IOwn()), IAllianceRemoved(5),
                                          IAllianceAdded(eight)}),
              Take());
    EXPECT_EQ("8 7", IAllianceOrder());
    EXPECT_EQ(0, memcmp(IGuid(7).data(), GuildCliGetAllianceGuid(7), GUILD_GUID_BYTES));
    EXPECT_EQ(nullptr, GuildCliGetAllianceGuid(9));

    // An unknown guild is logged and changes nothing.
    CTestLogCapture log;
    // Guild 99 has no record, so the message must leave one log line and an unchanged state, and
    // the connection stays open.
    const uint64_t before = IGuildCliGetStateDigest();
    Push(IAllianceMsg(99, 99, 1));
    EXPECT_EQ(before, IGuildCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("Guild: 99 Rank: 1"));
    EXPECT_TRUE(m_session->IsConnected());

    // A guild leaves; a leaving leader gives the head back to the own guild.
    Push(IGuidMsg(GUILD_MSG_ALLIANCE_REMOVE, 7));
    EXPECT_EQ(std::vector<TestBroadcast>{IAllianceRemoved(7)}, Take());
    // The allied flag leaves the guild's record together with the entry.
    EXPECT_FALSE(GuildCliIsGuildFlag0(7));
    Push(IGuidMsg(GUILD_MSG_ALLIANCE_REMOVE, 8));
    EXPECT_EQ((std::vector<TestBroadcast>{IAllianceRemoved(8), IAllianceAdded(IOwn())}), Take());
    EXPECT_EQ("5", IAllianceOrder());
    // The GUID belongs to no known guild and no entry; the message is accepted in silence.
    Push(IGuidMsg(GUILD_MSG_ALLIANCE_REMOVE, 42));
    EXPECT_TRUE(Take().empty()) << "no such entry";
}

TEST_F(GuildCliTablesTest, ThePlayersGuildLeavingEmptiesTheList) {
    // The player's guild is listed as an ordinary member here, beside the own entry that always
    // exists for it.
    Push(IAllianceMsg(8, 8, GUILD_ALLIANCE_RANK_LEADER));
    Push(IAllianceMsg(7, 7, 1));
    Push(IAllianceMsg(5, 5, 1));
    Take();
    // Entries below the leader's rank are appended in the order they came.
    EXPECT_EQ("8 7 5", IAllianceOrder());
    Push(IGuidMsg(GUILD_MSG_ALLIANCE_REMOVE, 5));
    // One cleared broadcast stands for guilds 8, 7 and 5 together, and then the own guild is
    // announced as standing alone.
    EXPECT_EQ((std::vector<TestBroadcast>{IPlain(UI_MSG_GUILD_ALLIANCE_CLEARED), IAllianceAdded(IOwn())}),
              Take());
    EXPECT_EQ("5", IAllianceOrder());
    EXPECT_EQ(5u, GuildCliGetAllianceLeader());
    // The removed guild's own record loses its flag, even though the entry went with the whole
    // list.
    EXPECT_FALSE(GuildCliIsGuildFlag0(5));
}

// Leaving the guild is open to every rank unless the player leads the
// alliance's leading guild.
TEST_F(GuildCliTablesTest, TheAlliancesLeaderCannotLeave) {
    // Rank 5 in a guild that is alone makes the player the alliance's leader, so the request is
    // dropped without an answer.
    GuildCliLeave(1);
    EXPECT_TRUE(TakeSent().empty()) << "alone, the own guild leads";
    EXPECT_TRUE(Take().empty());
    Push(IAllianceMsg(8, 8, GUILD_ALLIANCE_RANK_LEADER));
    // Guild 8 leads now, so the same player at the same rank may leave.
    GuildCliLeave(2);
    EXPECT_EQ(std::vector<Bytes>{TestRecordBytes(GuildMsgTransaction{GUILD_MSG_LEAVE, 2})}, TakeSent());
    // A second entry of leader rank goes in front of guild 8, which makes guild 5 the leader
    // again.
    Push(IAllianceMsg(5, 5, GUILD_ALLIANCE_RANK_LEADER));
    GuildCliLeave(3);
    EXPECT_TRUE(TakeSent().empty()) << "the player's guild heads the list";
    // At rank 4 the player no longer leads the guild, so leaving is allowed although the guild
    // still heads the list.
    Push(GuildMsgValue{GUILD_MSG_RANK, 4});
    GuildCliLeave(4);
    EXPECT_EQ(std::vector<Bytes>{TestRecordBytes(GuildMsgTransaction{GUILD_MSG_LEAVE, 4})}, TakeSent());
}

TEST_F(GuildCliTablesTest, TheFactionStandingSumsTheAlliance) {
    uint32_t faction = 0;
    uint32_t points = 0;
    // With an empty list the own guild's record gives the answer: faction 1 with 500 points.
    GuildCliGetFactionStanding(&faction, &points);
    EXPECT_EQ(1u, faction) << "the own guild's alone";
    EXPECT_EQ(500u, points);
    // 8 leads with faction 2 (70 points); 7 and 9 have faction 1 until 9
    // changes; rank 1 does not count.
    Push(IAllianceMsg(8, 8, GUILD_ALLIANCE_RANK_LEADER));
    Push(IAllianceMsg(7, 7, 1));
    Push(IAllianceMsg(9, 9, 2));
    // Guild 9 moves to the leader's faction with 30 points, so the sum is 70 + 30 = 100. Guild 7
    // differs in faction and in rank.
    Push(GuildMsgFaction{GUILD_MSG_FACTION, 9, 2, 30});
    GuildCliGetFactionStanding(&faction, &points);
    EXPECT_EQ(2u, faction);
    EXPECT_EQ(100u, points);
    // Guild 7 now has the right faction and 1000 points, so only its rank 1 keeps it out of the
    // sum.
    Push(GuildMsgFaction{GUILD_MSG_FACTION, 7, 2, 1000});
    GuildCliGetFactionStanding(&faction, &points);
    EXPECT_EQ(100u, points) << "rank 1";
    // The records gone with the map: nothing is known.
    GuildCliReset();
    GuildCliGetFactionStanding(&faction, &points);
    EXPECT_EQ(GUILD_FACTION_NONE, faction);
    EXPECT_EQ(0u, points);
}

TEST_F(GuildCliTablesTest, InvitationSlotsAreReusedLastReleasedFirst) {
    // Set before the first invitation, because each one is stamped with the clock when it arrives.
    ISetMs(5000);
    Push(IInviteMsg(20, 0, u"Ash Court"));
    Push(IInviteMsg(21, 1, u"Birch Hall"));
    Push(IInviteMsg(22, 2, u"Cedar Keep"));
    std::vector<TestBroadcast> heard = Take();
    ASSERT_EQ(3u, heard.size());
    for (uint32_t slot = 1; slot <= 3; ++slot) {
        const GuildCliInvitation* const invite = GuildCliGetInvite(slot);
        ASSERT_NE(nullptr, invite) << slot;
        EXPECT_EQ(slot, invite->slot);
        // The broadcast carries the stored invitation's own pointer, so window and query see the
        // same object.
        EXPECT_EQ((TestBroadcast{UI_MSG_GUILD_INVITE_ADDED, TestRecordBytes(GuildCliInviteMsg{invite})}),
                  heard[slot - 1]);
        EXPECT_EQ(5000u, invite->receivedAt);
        EXPECT_EQ(u"INVI", IText(invite->guildTag));
        // The invitations have kinds 0, 1 and 2 in slots 1, 2 and 3, so every kind is counted
        // once.
        EXPECT_EQ(1u, GuildCliGetInviteCount(slot - 1));
    }
    EXPECT_EQ(nullptr, GuildCliGetInvite(0));

    // GUID 21 came with kind 1, so a removal for kind 0 must not touch it.
    Push(IInviteRemoveMsg(21, 0));
    EXPECT_TRUE(Take().empty()) << "the kind must match";
    // Slot 2 is released first and slot 1 after it, so slot 1 is the next to be reused.
    Push(IInviteRemoveMsg(21, 1));
    Push(IInviteRemoveMsg(20, 0));
    EXPECT_EQ((std::vector<TestBroadcast>{IValue(UI_MSG_GUILD_INVITE_REMOVED, 2),
                                          IValue(UI_MSG_GUILD_INVITE_REMOVED, 1)}),
              Take());
    // The three new invitations go to slot 1, slot 2 and, with no released slot left, the new slot
    // 4. Slot 3 still holds Cedar Keep.
    Push(IInviteMsg(23, 0, u"Dune Watch"));
    Push(IInviteMsg(24, 0, u"Elm Reach"));
    Push(IInviteMsg(25, 0, u"Fen Gate"));
    EXPECT_EQ(u"Dune Watch", IText(GuildCliGetInvite(1)->guildName));
    EXPECT_EQ(u"Elm Reach", IText(GuildCliGetInvite(2)->guildName));
    EXPECT_EQ(u"Fen Gate", IText(GuildCliGetInvite(4)->guildName));
    // GUIDs 23, 24 and 25 are the three; the earlier invitation of kind 0 was removed.
    EXPECT_EQ(3u, GuildCliGetInviteCount(0));
    // The walk starts at slot 0, which is empty and skipped, and follows the slots, not the order
    // of arrival.
    uint32_t cursor = 0;
    std::vector<uint32_t> slots;
    while (const GuildCliInvitation* invite = GuildCliEnumInvites(&cursor))
        slots.push_back(invite->slot);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), slots);
    Take();

    // Answers carry the invitation's GUID and kind.
    GuildCliAcceptInvite(3, 40);
    GuildCliDeclineInvite(4, 41);
    // Slot 3 holds GUID 22 with kind 2, and slot 4 holds GUID 25 with kind 0; the answers must
    // name exactly these.
    GuildMsgInviteAnswer accept = {GUILD_MSG_ACCEPT_INVITE, 40, {}, 2};
    memcpy(accept.guid, IGuid(22).data(), GUILD_GUID_BYTES);
    GuildMsgInviteAnswer decline = {GUILD_MSG_DECLINE_INVITE, 41, {}, 0};
    memcpy(decline.guid, IGuid(25).data(), GUILD_GUID_BYTES);
    EXPECT_EQ((std::vector<Bytes>{TestRecordBytes(accept), TestRecordBytes(decline)}), TakeSent());
    EXPECT_EQ(0, memcmp(IGuid(22).data(), GuildCliGetInviteGuid(3), GUILD_GUID_BYTES));

    // Joining a guild drops kind 2 silently; an alliance entry of rank 2
    // removes every kind 0, announced.
    IPushInfo(5, IGuid(5), 5);
    // The invitation of kind 2 was in slot 3, which is released now.
    EXPECT_EQ(nullptr, GuildCliGetInvite(3));
    EXPECT_EQ(0u, GuildCliGetInviteCount(2));
    heard = Take();
    // The information is the only thing heard: no removal is announced for the dropped invitation.
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(UI_MSG_GUILD_INFO_RECEIVED, heard[0].msgId);
    Push(IAllianceMsg(7, 7, 2));
    heard = Take();
    // Three removals, in slots 1, 2 and 4, and then the new alliance entry.
    ASSERT_EQ(4u, heard.size());
    EXPECT_EQ((std::vector<TestBroadcast>{IValue(UI_MSG_GUILD_INVITE_REMOVED, 1),
                                          IValue(UI_MSG_GUILD_INVITE_REMOVED, 2),
                                          IValue(UI_MSG_GUILD_INVITE_REMOVED, 4)}),
              std::vector<TestBroadcast>(heard.begin(), heard.begin() + 3));
    EXPECT_EQ(0u, GuildCliGetInviteCount(0));
    // Slots were released in the order 3, 1, 2, 4, so the next invitation goes to slot 4.
    Push(IInviteMsg(26, 1, u"Gorse"));
    EXPECT_EQ(u"Gorse", IText(GuildCliGetInvite(4)->guildName)) << "the last released first";

    // The disbanding empties the table and reserves slot 0 again.
    IPushEmpty(GUILD_MSG_DISBANDED);
    EXPECT_EQ(0u, GuildCliGetInviteCount(1));
    // Only the reserved slot is left. The released slot numbers have to be gone too, as the next
    // invitation must land in slot 1.
    EXPECT_EQ(1u, IGuildCliGetContext()->m_invites.invites.Count());
    Push(IInviteMsg(27, 1, u"Heath"));
    EXPECT_NE(nullptr, GuildCliGetInvite(1));
}

TEST_F(GuildCliTablesTest, MembersAreReplacedByNameAndCountedByRank) {
    // The members' arrival time is read from this clock.
    ISetMs(7000);
    Push(IMemberMsg(u"Ayla", u"Ayla the Bold", 3));
    Push(IMemberMsg(u"Bram", u"", 5));
    Push(IMemberMsg(u"Cora", u"Cora", 0));
    std::vector<TestBroadcast> heard = Take();
    ASSERT_EQ(3u, heard.size());
    // Slot 2 is Bram's, the second member to arrive, and the payload is the pointer to it.
    EXPECT_EQ((TestBroadcast{UI_MSG_GUILD_MEMBER_ADDED,
                             TestRecordBytes(GuildCliMemberMsg{GuildCliGetMemberBySlot(2)})}),
              heard[1]);
    const GuildCliMember* const bram = GuildCliGetMemberBySlot(2);
    ASSERT_NE(nullptr, bram);
    EXPECT_EQ(u"Bram", IText(bram->displayName)) << "an empty second name shows the name";
    EXPECT_EQ(7000u, bram->receivedAt);
    EXPECT_EQ(0x00050007u, bram->joinDate);
    // Ranks 3 and 5 count and rank 0 does not, so three members give 2.
    EXPECT_EQ(2u, GuildCliGetMemberCounts());

    // The same name again replaces the member: removed, then added in the
    // slot it released.
    Push(IMemberMsg(u"Ayla", u"", 4));
    // The second Ayla releases slot 1 and takes it again, so the removal names slot 1 and the new
    // member is found there.
    heard = Take();
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(IValue(UI_MSG_GUILD_MEMBER_REMOVED, 1), heard[0]);
    EXPECT_EQ(4u, GuildCliGetMemberBySlot(1)->rank);
    // The replacement leaves three members. Ayla's rank went from 3 to 4, and both are counted, so
    // the sum below stays 2.
    EXPECT_EQ(3u, IGuildCliGetContext()->m_members.memberCount);
    EXPECT_EQ(2u, GuildCliGetMemberCounts());

    Push(INameMsg(GUILD_MSG_MEMBER_REMOVE, u"Bram"));
    // A name the roster does not hold is ignored: just Bram's removal is heard.
    Push(INameMsg(GUILD_MSG_MEMBER_REMOVE, u"Nobody"));
    EXPECT_EQ(std::vector<TestBroadcast>{IValue(UI_MSG_GUILD_MEMBER_REMOVED, 2)}, Take());
    EXPECT_EQ(1u, GuildCliGetMemberCounts());
    // Dara takes Bram's released slot 2 and is therefore enumerated between Ayla and Cora. Her
    // rank 1 is not counted.
    Push(IMemberMsg(u"Dara", u"", 1));
    EXPECT_EQ(u"Dara", IText(GuildCliGetMemberBySlot(2)->name));
    uint32_t cursor = 0;
    std::u16string names;
    while (const GuildCliMember* member = GuildCliEnumMembers(&cursor))
        names += IText(member->name) + u" ";
    EXPECT_EQ(u"Ayla Dara Cora ", names);
}

// The update's fields arrive one message each and wait for the member they
// belong to; a name the roster does not know leaves them waiting.
TEST_F(GuildCliTablesTest, MemberUpdatesMergeUntilTheyApply) {
    // The member arrives at 7000 and the update is applied at 9000, so the two times can be told
    // apart below.
    ISetMs(7000);
    Push(IMemberMsg(u"Ayla", u"", 3));
    Take();
    ISetMs(9000);
    Push(INameMsg(GUILD_MSG_UPDATE_NAME, u"Ayla Prime"));
    Push(GuildMsgOnline{GUILD_MSG_UPDATE_ONLINE, 77, 0});
    // An apply for an unknown name is accepted and must keep the two fields received so far.
    Push(INameMsg(GUILD_MSG_UPDATE_APPLY, u"Nobody"));
    EXPECT_TRUE(Take().empty());
    ASSERT_NE(nullptr, IGuildCliGetContext()->m_memberUpdate);
    GuildMsgComment comment = {GUILD_MSG_UPDATE_COMMENT, 0, {}};
    ISetText(comment.comment, u"away");
    Push(comment);
    // Together with the earlier name and online values, four fields now wait for one apply.
    Push(GuildMsgValue{GUILD_MSG_UPDATE_RANK, 5});
    Push(INameMsg(GUILD_MSG_UPDATE_APPLY, u"Ayla"));
    const GuildCliMember* const ayla = GuildCliGetMemberBySlot(1);
    // The payload holds the time and status from before the update, 7000 and 1, while the member
    // itself already has the new ones.
    EXPECT_EQ((std::vector<TestBroadcast>{
                  {UI_MSG_GUILD_MEMBER_UPDATED, TestRecordBytes(GuildCliMemberUpdatedMsg{ayla, 7000, 1})}}),
              Take());
    EXPECT_EQ(u"Ayla Prime", IText(ayla->displayName));
    EXPECT_EQ(u"away", IText(ayla->comment));
    EXPECT_EQ(77u, ayla->lastOnline);
    EXPECT_EQ(0u, ayla->status);
    EXPECT_EQ(9000u, ayla->receivedAt);
    EXPECT_EQ(5u, ayla->rank);
    // The rank change moves the member from counter 3 to counter 5.
    EXPECT_EQ(1u, IGuildCliGetContext()->m_members.rankCounts[5]);
    EXPECT_EQ(0u, IGuildCliGetContext()->m_members.rankCounts[3]);
    // Applying uses the update up; the next field message starts a new one.
    EXPECT_EQ(nullptr, IGuildCliGetContext()->m_memberUpdate);

    // Only the rank this time: the rest stays.
    Push(GuildMsgValue{GUILD_MSG_UPDATE_RANK, 2});
    // If the first update had survived, its name and online values would be applied a second time
    // here.
    Push(INameMsg(GUILD_MSG_UPDATE_APPLY, u"Ayla"));
    EXPECT_EQ(2u, ayla->rank);
    EXPECT_EQ(77u, ayla->lastOnline);
    // No online field came with this update, so the time is not renewed.
    EXPECT_EQ(9000u, ayla->receivedAt);
}

// Values that would count outside the tables, and an update applied before
// any of its fields came, are refused without a change.
TEST_F(GuildCliTablesTest, RefusedTableMessagesChangeNothing) {
    // Ayla has to be on the roster: for an unknown name the apply would be accepted and left
    // waiting, not refused.
    Push(IMemberMsg(u"Ayla", u"", 3));
    struct Case {
        const char* reason;
        Bytes record;
    };
    // Kinds 0 to 2 exist, so 3 is the first one outside the counters.
    GuildMsgInviteAdd badKind = IInviteMsg(20, 3, u"Ash Court");
    // The rank is tried through both ways it can arrive, a new member and an update. The last row
    // applies an update to a known member with no field received.
    const Case kCases[] = {
        {"rank < GUILD_RANKS", TestRecordBytes(IMemberMsg(u"Bram", u"", GUILD_RANKS))},
        {"rank < GUILD_RANKS", TestRecordBytes(GuildMsgValue{GUILD_MSG_UPDATE_RANK, GUILD_RANKS})},
        {"kind < GUILD_INVITE_KINDS", TestRecordBytes(badKind)},
        {"context->memberUpdate", TestRecordBytes(INameMsg(GUILD_MSG_UPDATE_APPLY, u"Ayla"))},
    };
    for (const Case& c : kCases) {
        m_session.reset();
        // A refusal closes the connection, so each message gets a fresh one.
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        Take();
        CTestLogCapture log;
        // The digest also covers a refused update rank: it must not leave a pending update behind.
        const uint64_t before = IGuildCliGetStateDigest();
        PushBytes(c.record);
        EXPECT_TRUE(m_session->IsClosed()) << c.reason;
        EXPECT_EQ(before, IGuildCliGetStateDigest()) << c.reason;
        EXPECT_EQ(1u, log.CountLines(c.reason)) << c.reason;
        EXPECT_TRUE(Take().empty()) << c.reason;
    }
}

// Each list the server grows stops at its limit.
TEST_F(GuildCliTablesTest, TheTablesHaveLimits) {
    struct Case {
        const char* reason;
        uint32_t limit;
        // Builds the record with number i. It has to be acceptable on its own, so that nothing but
        // the limit can cause the refusal.
        std::function<Bytes(uint32_t i)> record;
    };
    const Case kCases[] = {
        {"events < GUILD_EVENTS_MAX", GUILD_EVENTS_MAX,
         [](uint32_t i) {
             return TestRecordBytes(GuildMsgEvent{GUILD_MSG_EVENT, i, {u'x'}});
         }},
        {"invitations < GUILD_INVITES_MAX", GUILD_INVITES_MAX,
         [](uint32_t i) { return TestRecordBytes(IInviteMsg((uint8_t)i, i % 3, u"Ash Court")); }},
        {"members < GUILD_MEMBERS_MAX", GUILD_MEMBERS_MAX,
         [](uint32_t i) {
             // Every name must be different, because a known name replaces its member and the
             // roster would not fill. Number 23 gives M, 3 and the character 0x102.
             const std::u16string name = u"M" + std::u16string(1, (char16_t)(u'0' + i % 10)) +
                                         std::u16string(1, (char16_t)(0x100 + i / 10));
             return TestRecordBytes(IMemberMsg(name.c_str(), u"", i % GUILD_RANKS));
         }},
        {"alliance < GUILD_ALLIANCE_MAX", GUILD_ALLIANCE_MAX,
         [](uint32_t i) {
             // All entries name guild 7, which is known. The alliance matches entries by GUID, so
             // changing the first GUID byte is enough to make each one new.
             GuildMsgAllianceAdd record = IAllianceMsg(7, 0, 1);
             record.guid[0] = (uint8_t)i;
             record.guid[1] = 0xEE;
             return TestRecordBytes(record);
         }},
    };
    for (const Case& c : kCases) {
        // The refusal that ends a case closes the connection, so the next case begins with a new
        // session.
        m_session.reset();
        m_session.emplace();
        // Fills the table up to its limit; every one of these messages has to be accepted.
        for (uint32_t i = 0; i < c.limit; ++i) {
            const Bytes record = c.record(i);
            PushBytes(record);
        }
        ASSERT_TRUE(m_session->IsConnected()) << c.reason;
        Take();
        CTestLogCapture log;
        const uint64_t before = IGuildCliGetStateDigest();
        // The first record beyond the limit, otherwise built like the accepted ones.
        const Bytes record = c.record(c.limit);
        PushBytes(record);
        EXPECT_TRUE(m_session->IsClosed()) << c.reason;
        EXPECT_EQ(before, IGuildCliGetStateDigest()) << c.reason;
        // The reason in the log shows that the limit refused the record and not one of the other
        // checks.
        EXPECT_EQ(1u, log.CountLines(c.reason)) << c.reason;
    }
}

TEST_F(GuildCliTablesTest, EventsKeepTheirOrderUntilTheGuildEnds) {
    GuildMsgEvent event = {GUILD_MSG_EVENT, 4, {}};
    // Longer than an event line can hold; 63 characters are kept.
    ISetText(event.text, u"A very long line of the guild's history that goes on past sixty-three");
    Push(event);
    event.value = 5;
    ISetText(event.text, u"Short");
    Push(event);
    // Events are read by their position from 0, in the order they came, and the index stored in
    // each one agrees with it.
    const GuildCliEvent* const first = GuildCliGetGuildHistory(0);
    const GuildCliEvent* const second = GuildCliGetGuildHistory(1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(
        (std::vector<TestBroadcast>{{UI_MSG_GUILD_EVENT_ADDED, TestRecordBytes(GuildCliEventMsg{first})},
                                    {UI_MSG_GUILD_EVENT_ADDED, TestRecordBytes(GuildCliEventMsg{second})}}),
        Take());
    EXPECT_EQ(63u, StrLen(first->text));
    EXPECT_EQ(0u, first->index);
    EXPECT_EQ(1u, second->index);
    EXPECT_EQ(5u, second->value);
    EXPECT_EQ(nullptr, GuildCliGetGuildHistory(2));
    // A reset drops the guild records but not the event lines; leaving the guild afterwards does
    // remove them.
    GuildCliReset();
    EXPECT_NE(nullptr, GuildCliGetGuildHistory(1)) << "the map change keeps them";
    IPushEmpty(GUILD_MSG_LEFT);
    EXPECT_EQ(nullptr, GuildCliGetGuildHistory(0));
}

} // namespace
