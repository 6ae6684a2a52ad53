// The chat log: its ring of lines and channels, the whispers from their
// notice to the line that shows them (held while the game view is away,
// restricted by the player's preference, announced by the alert sound),
// and the server's other chat notices, as the interactive context delivers
// the program's net notices and the chat window hears the lines.
#include <gtest/gtest.h>

#include "game/chat/chat.h"

#include "game/comm/commcli.h"
#include "game/friend/friend.h"
#include "game/party/partycli.h"
#include "game/party/partycliseam.h"
#include "game/pref/pref.h"
#include "game/trade/tradecli.h"

#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"
#include "tests/support/testbytes.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testlog.h"
#include "tests/support/testprop.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include "base/os/install/install.h"
#include "base/os/path.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The spy takes this message as 12 bytes, three 32-bit words; the server notice of code 231 is
// expected to post it with the words 0, 0, 1.
constexpr uint32_t UI_MSG_PROMOTION_WARNING = 0x10000146;

// Returns a copy, so what a test keeps does not depend on how long the coded text's buffer lives.
// Null gives an empty string.
std::u16string IText(const char16_t* text) {
    return text ? std::u16string(text, StrLen(text)) : std::u16string();
}

// A chat line as the spy keeps it: the channel, then the coded words.
TestBroadcast ILine(uint32_t channel, const char16_t* coded) {
    // The bytes carry no length and no terminator. The spy's copier builds its data through this
    // same function, so expected and seen lines compare equal byte for byte.
    Bytes bytes = TestRecordBytes(channel);
    const std::u16string text = IText(coded);
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(text.data()),
                 reinterpret_cast<const uint8_t*>(text.data() + text.size()));
    return {UI_MSG_CHAT_MESSAGE, bytes};
}

TestBroadcast IWhisperLine(const char16_t* sender, const char16_t* text) {
    // Text 1645 takes the sender as the first literal and the whisper as the second; the closing 0
    // ends the parameter list.
    return ILine(CHAT_CHANNEL_WHISPER,
                 TextEncodeParams(1645, TEXT_PARAM_LITERAL1, sender, TEXT_PARAM_LITERAL2, text, 0));
}

TestGcNotice IWhisper(const char16_t* sender, const char16_t* text) {
    // Zeroed first, so the bytes behind a short name or text are zeros and both arrays are
    // terminated.
    GcWhisperNotice notice = {};
    notice.value = 6;
    StrCopy(notice.senderName, sender, GC_NAME_CHARS);
    StrCopy(notice.text, text, GC_CHAT_TEXT_CHARS);
    return {GC_NET_EVENT_WHISPER, 0, 0, TestRecordBytes(notice)};
}

TestGcNotice IServerText(uint32_t code, uint32_t number, const char16_t* text1, const char16_t* text2) {
    // One record serves every call, so it is cleared before it is filled: the tail of an earlier,
    // longer text would otherwise stay in the bytes. The notice returned holds its own copy of
    // them.
    static GcServerTextNotice s_notice;
    s_notice = {};
    s_notice.code = code;
    s_notice.number = number;
    StrCopy(s_notice.text1, text1, 512);
    StrCopy(s_notice.text2, text2, 512);
    return {GC_NET_EVENT_SERVER_TEXT, 0, 0, TestRecordBytes(s_notice)};
}

// Drops the high byte of each character, which is enough for the ASCII names put into failure
// messages.
std::string INarrow(const char16_t* text) {
    std::string out;
    for (const char16_t* ch = text; *ch; ++ch)
        out += (char)*ch;
    return out;
}

const char16_t* INumber(uint32_t value) {
    return TextEncodeParams(TEXT_ID_NUMBER, TEXT_PARAM_NUMBER1, value, 0);
}

struct LogLine {
    std::u16string text;
    uint32_t channel;
    bool operator==(const LogLine&) const = default;
};

// Walks the log from position 0, which ChatLogGetLine moves on at each call, until it returns
// null. Needs a log that is initialized: without one the channel stays 0 and the check after the
// loop fails.
std::vector<LogLine> IReadLog() {
    std::vector<LogLine> lines;
    uint32_t position = 0;
    uint32_t channel = 0;
    uint64_t time = 0;
    while (const char16_t* const text = ChatLogGetLine(&position, &channel, &time))
        lines.push_back({IText(text), channel});
    // The call that finds no further line still writes its outputs: COMM_TYPES, which is no
    // channel, and time 0.
    EXPECT_EQ(COMM_TYPES, channel);
    EXPECT_EQ(0u, time);
    return lines;
}

// Starts each test with an empty log whose whispers are held, so a test that expects whispers at
// once calls ChatLogResumeWhispers first. The preference, player lookup, trade partner, friends
// and party are the process's and outlive a test, hence the resets in TearDown.
class ChatLogTest : public testing::Test {
protected:
    void SetUp() override {
        m_sound.Start();
        m_spy.emplace(std::map<uint32_t, uint32_t>{{UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)},
                                                   {UI_MSG_PROMOTION_WARNING, 12}});
        // Keeps the channel and the coded words instead of the record's raw bytes, the form in
        // which ILine states what a test expects.
        m_spy->CopyWith(UI_MSG_CHAT_MESSAGE, [](const void* msg) {
            const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
            return ILine(line.channel, line.codedText).data;
        });
        ChatInitialize();
    }
    void TearDown() override {
        // May be the second shutdown in a row, as a test can end with the log already shut down;
        // it has to be harmless then.
        ChatShutdown();
        PrefSetFlag(PREF_FLAG_IGNORE_NON_FRIEND_WHISPERS, 0);
        ChatRegisterPlayerFind(nullptr);
        TradeCliSetPartnerName(nullptr);
        FriendTableClear();
        IPartyCliResetForTest();
        m_spy.reset();
        TextReleaseTempBuffers();
    }

    // Hands the notice straight to the chat's handler, so no connection is needed and its lines
    // can be taken from the spy as soon as this returns.
    static void Deliver(const TestGcNotice& notice) { TestDeliverNotice(notice, ChatOnNetEvent); }
    size_t Alerts() const { return m_sound.m_source.Requests().size(); }

    CTestPropScope m_props;
    CTestSoundKit m_sound;
    std::optional<CTestBroadcastSpy> m_spy;
};

TEST_F(ChatLogTest, TheRingKeepsTheLast512LinesOldestFirst) {
    CTestLogCapture log;
    ChatLogAdd(INumber(1), 0);
    // The friend list's channel is never logged; a channel past the table is
    // dropped with a line in the log.
    ChatLogAdd(INumber(1000), CHAT_CHANNEL_FRIEND);
    ChatLogAdd(INumber(1001), COMM_TYPES);
    EXPECT_EQ(1u, log.CountLines("Chat: a line of channel 15 is dropped"));
    for (uint32_t i = 2; i <= CHAT_LOG_LINES + 1; ++i)
        ChatLogAdd(INumber(i), i % COMM_TYPES == CHAT_CHANNEL_FRIEND ? 3 : i % COMM_TYPES);
    const std::vector<LogLine> lines = IReadLog();
    ASSERT_EQ(CHAT_LOG_LINES, lines.size());
    EXPECT_EQ((LogLine{IText(INumber(2)), 2}), lines.front());
    EXPECT_EQ((LogLine{IText(INumber(CHAT_LOG_LINES + 1)), (CHAT_LOG_LINES + 1) % COMM_TYPES}), lines.back());

    // Without a log nothing is kept and nothing is read.
    ChatShutdown();
    // With the log shut down the line vanishes, and reading returns null without touching its
    // outputs: both keep their 99, unlike at the end of a log that exists.
    ChatLogAdd(INumber(7), 0);
    uint32_t position = 0;
    uint32_t channel = 99;
    uint64_t time = 99;
    EXPECT_EQ(nullptr, ChatLogGetLine(&position, &channel, &time));
    EXPECT_EQ(99u, channel);
    EXPECT_EQ(99u, time);
    ChatInitialize();
    EXPECT_TRUE(IReadLog().empty());
}

TEST_F(ChatLogTest, ChannelsAndTheirFilterPreferences) {
    // Indexed by channel. PREF_FLAGS marks a channel without a filter preference, and channels 1
    // and 11 share flag 9.
    const uint32_t kPrefs[COMM_TYPES] = {4,          9, PREF_FLAGS, 8,          PREF_FLAGS,
                                         PREF_FLAGS, 6, PREF_FLAGS, PREF_FLAGS, 7,
                                         PREF_FLAGS, 9, 10,         PREF_FLAGS, PREF_FLAGS};
    for (uint32_t channel = 0; channel < COMM_TYPES; ++channel) {
        EXPECT_EQ(kPrefs[channel], ChatGetChannelPref(channel)) << channel;
        EXPECT_EQ(channel != CHAT_CHANNEL_FRIEND, ChatIsLoggedChannel(channel)) << channel;
        EXPECT_EQ(0u, ChatIsChannelFiltered(channel)) << channel;
    }
    // One flag filters both channels that name it, while channel 12, under flag 10, stays open.
    PrefSetFlag(9, 1);
    EXPECT_EQ(1u, ChatIsChannelFiltered(1));
    EXPECT_EQ(1u, ChatIsChannelFiltered(11));
    EXPECT_EQ(0u, ChatIsChannelFiltered(12));
    // TearDown does not restore this flag, so the test must.
    PrefSetFlag(9, 0);
    EXPECT_DEATH(ChatGetChannelPref(COMM_TYPES), "commType < COMM_TYPES");
}

TEST_F(ChatLogTest, WhispersWaitForTheGameViewAndShowInTheirOrder) {
    // Nothing has resumed whispers since ChatInitialize, so both wait in the queue and the spy
    // sees no line until the resume below.
    Deliver(IWhisper(u"Ayla", u"one"));
    Deliver(IWhisper(u"Bren", u"two"));
    EXPECT_TRUE(m_spy->Take().empty());
    ChatLogResumeWhispers();
    EXPECT_EQ((std::vector<TestBroadcast>{IWhisperLine(u"Ayla", u"one"), IWhisperLine(u"Bren", u"two")}),
              m_spy->Take());
    Deliver(IWhisper(u"Ayla", u"three"));
    EXPECT_EQ((std::vector<TestBroadcast>{IWhisperLine(u"Ayla", u"three")}), m_spy->Take());

    // Those still waiting when the game ends are never shown.
    ChatLogPauseWhispers();
    // Queued by the pause and discarded by the shutdown. The new log starts out held with an empty
    // queue, so resuming it shows nothing.
    Deliver(IWhisper(u"Ayla", u"lost"));
    ChatShutdown();
    ChatInitialize();
    ChatLogResumeWhispers();
    EXPECT_TRUE(m_spy->Take().empty());
    ChatShutdown();
    // Resuming needs a log; without one it asserts rather than doing nothing.
    EXPECT_DEATH(ChatLogResumeWhispers(), "s_log");
}

TEST_F(ChatLogTest, TheWaitingWhispersAreBounded) {
    CTestLogCapture log;
    // Sends one whisper more than the queue holds. The first alone is from Ayla, so the log line
    // and the front of the queue both tell that the oldest was the one to go.
    for (uint32_t i = 0; i <= CHAT_WHISPERS_QUEUED_MAX; ++i)
        Deliver(IWhisper(i ? u"Bren" : u"Ayla", u"hi"));
    EXPECT_EQ(1u, log.CountLines("the oldest, of Ayla, is dropped"));
    ChatLogResumeWhispers();
    const std::vector<TestBroadcast> lines = m_spy->Take();
    ASSERT_EQ(CHAT_WHISPERS_QUEUED_MAX, lines.size());
    EXPECT_EQ(IWhisperLine(u"Bren", u"hi"), lines.front());
}

// The chat filter runs over the sender's name and the text: a suppressed
// one drops the whisper, a censored text shows censored, and a censored
// name shows as the sender has it.
TEST_F(ChatLogTest, WhispersPassTheChatFilter) {
    char16_t folder[OS_MAX_PATH];
    InstallGetUserDataPath(folder, OS_MAX_PATH);
    std::string path;
    for (const char16_t* ch = folder; *ch; ++ch)
        path += *ch == u'\\' ? '/' : (char)*ch;
    // The byte order mark tells the filter that the file is UTF-16; each character follows with
    // its low byte first.
    std::string bytes = "\xFF\xFE";
    for (const char16_t ch : std::u16string(u"[ChatFilter]\nrude=Censor\nspam=Suppress\n")) {
        bytes += (char)(ch & 0xFF);
        bytes += (char)(ch >> 8);
    }
    ASSERT_TRUE(TestWriteFile(path + "/ChatFilter.ini", bytes));
    ChatLogResumeWhispers();
    // Neither entry asks for whole words, and case is ignored, so "spam" is also found in the name
    // "Spammer". Of the three whispers just the last arrives: its text becomes "a ---- word",
    // while its sender stays "Rude" although the name matches too.
    Deliver(IWhisper(u"Ayla", u"buy spam"));
    Deliver(IWhisper(u"Spammer", u"hi"));
    Deliver(IWhisper(u"Rude", u"a rude word"));
    EXPECT_EQ((std::vector<TestBroadcast>{IWhisperLine(u"Rude", u"a ---- word")}), m_spy->Take());
}

// Names and texts of the server need not be terminated: they are read to
// their arrays' ends.
TEST_F(ChatLogTest, UnterminatedNamesAndTextsAreCutToTheirArrays) {
    // Left uninitialized because every field is filled below, each array to its last character
    // with no terminator.
    GcWhisperNotice notice;
    for (char16_t& ch : notice.senderName)
        ch = u'n';
    for (char16_t& ch : notice.text)
        ch = u't';
    notice.value = 0;
    ChatLogResumeWhispers();
    Deliver({GC_NET_EVENT_WHISPER, 0, 0, TestRecordBytes(notice)});
    // Each text comes out one character shorter than its array, which leaves room for the
    // terminator.
    EXPECT_EQ(
        (std::vector<TestBroadcast>{IWhisperLine(std::u16string(GC_NAME_CHARS - 1, u'n').c_str(),
                                                 std::u16string(GC_CHAT_TEXT_CHARS - 1, u't').c_str())}),
        m_spy->Take());
}

TEST_F(ChatLogTest, TheAlertSoundsForASendersFirstWhisperAndAfterThreeMinutes) {
    struct Case {
        const char16_t* second;
        uint32_t gapMs;
        size_t alerts;
    };
    const Case kCases[] = {
        {u"Ayla", CHAT_WHISPER_ALERT_MS - 1000, 1},
        {u"Ayla", CHAT_WHISPER_ALERT_MS, 2},
        {u"Bren", 0, 2},
    };
    // The restart makes the chat forget when each sender last whispered, so Ayla's first whisper
    // sounds in every case. Her second is silent a second short of CHAT_WHISPER_ALERT_MS and
    // sounds at exactly that gap; Bren sounds at once, since the time is kept for each sender.
    for (const Case& c : kCases) {
        ChatShutdown();
        ChatInitialize();
        ChatLogResumeWhispers();
        m_sound.m_source.ClearRequests();
        Deliver(IWhisper(u"Ayla", u"hi"));
        TimeAdvance(c.gapMs);
        Deliver(IWhisper(c.second, u"again"));
        EXPECT_EQ(c.alerts, Alerts()) << c.gapMs;
        EXPECT_EQ(SND_FLAG_NO_HANDLE | SND_FLAG_INTERNAL, m_sound.m_source.Requests()[0].flags);
        // Both whispers are shown whether or not the second one sounded.
        EXPECT_EQ(2u, m_spy->Take().size());
    }
}

// Player 5 is the one the test puts into the party, 6 is a player outside it, and 0 means that no
// player has the name.
PlayerId IFindPlayer(const char16_t name[]) {
    return IText(name) == u"Partner" ? 5 : IText(name) == u"Stranger" ? 6 : 0;
}

// Goes through the friend list's own notice handler, as an entry from the server would. The guid
// is one byte repeated, so each entry needs its own value to stay distinct.
void IAddServerFriend(uint32_t category, const char16_t name[], uint8_t guid) {
    GcFriendNotice notice = {};
    notice.category = category;
    memset(notice.guid, guid, sizeof(notice.guid));
    StrCopy(notice.characterName, name, GC_NAME_CHARS);
    StrCopy(notice.friendName, name, GC_NAME_CHARS);
    TestDeliverNotice({GC_NET_EVENT_FRIEND, 0, 0, TestRecordBytes(notice)}, FriendOnNetEvent);
}

// With preference 85 only the party, friends and the trade partner reach
// the player; without it everyone does.
TEST_F(ChatLogTest, ThePreferenceLetsOnlyThePartyFriendsAndTheTradePartnerWhisper) {
    ChatRegisterPlayerFind(IFindPlayer);
    IPartyCliAddSlot(PARTY_SLOT_PLAYER, 5);
    IAddServerFriend(FRIEND_CATEGORY_FRIEND, u"Friend", 1);
    IAddServerFriend(FRIEND_CATEGORY_IGNORED, u"Ignored", 2);
    FriendAdd(u"Three", u"Three", 3);
    // Trader and Other share category 4, so the trade partner's name alone decides between them.
    FriendAdd(u"Trader", u"Trader", 4);
    FriendAdd(u"Other", u"Other", 4);
    TradeCliSetPartnerName(u"Trader");
    struct Case {
        const char16_t* sender;
        bool shown;
    };
    const Case kCases[] = {
        {u"Partner", true},   // in the party
        {u"Stranger", false}, // a player of the game, not in the party
        {u"Friend", true},    // category 1
        {u"Ignored", false},  // category 2
        {u"Three", true},     // category 3
        {u"Trader", true},    // category 4, the trade partner
        {u"Other", false},    // category 4, not trading
        {u"Nobody", false},   // unknown to the friend list
    };
    ChatLogResumeWhispers();
    // The second pass sends the same whispers without the preference and expects all of them,
    // which shows that nothing else held the refused ones back. Even Ignored, refused in the first
    // pass, is shown in the second.
    for (const bool restricted : {true, false}) {
        PrefSetFlag(PREF_FLAG_IGNORE_NON_FRIEND_WHISPERS, restricted);
        for (const Case& c : kCases) {
            Deliver(IWhisper(c.sender, u"psst"));
            const size_t expected = c.shown || !restricted ? 1 : 0;
            EXPECT_EQ(expected, m_spy->Take().size()) << restricted << " " << INarrow(c.sender);
        }
    }
}

TEST_F(ChatLogTest, ServerNoticesBecomeLinesOnTheNoticeChannel) {
    struct Case {
        uint32_t code;
        std::vector<TestBroadcast> seen;
    };
    // The number and both texts of the notice become parameters of the line, and the markup in the
    // second text has to arrive unchanged as a literal.
    const auto notice = [](uint32_t textId) {
        return ILine(CHAT_CHANNEL_NOTICE, TextEncodeParams(textId, TEXT_PARAM_NUMBER1, 4, TEXT_PARAM_LITERAL1,
                                                           u"Ayla", TEXT_PARAM_LITERAL2, u"<b>x</b>", 0));
    };
    const Case kCases[] = {
        {118,
         {ILine(CHAT_CHANNEL_NOTICE, TextEncodeParams(1917, TEXT_PARAM_LITERAL1, u"Ayla", 0)), notice(1646)}},
        {2, {notice(1646)}},
        {23, {notice(501)}},
        {231, {{UI_MSG_PROMOTION_WARNING, TestBroadcastWords({0, 0, 1})}, notice(83574)}},
        {1, {}}, // a code without a text; 123 logs in again, tested on its own below
    };
    for (const Case& c : kCases) {
        Deliver(IServerText(c.code, 4, u"Ayla", u"<b>x</b>"));
        EXPECT_EQ(c.seen, m_spy->Take()) << c.code;
    }
}

TEST_F(ChatLogTest, NoticeOfCode123LogsInAgainAndPostsNothing) {
    CTestAuthServer auth;
    Deliver(IServerText(123, 0, u"", u""));
    // The login is answered through the authentication server, so its notice arrives during the
    // pump, not while the notice of code 123 is delivered.
    auth.Pump();
    EXPECT_TRUE(m_spy->Take().empty());
    EXPECT_EQ(1u, auth.NoticesOf(GC_NET_EVENT_LOGIN).size());
}

TEST_F(ChatLogTest, WaitingCountsAndFriendInformation) {
    CTestAuthServer auth;
    ASSERT_TRUE(auth.LogIn(u"ayla@example.com", u"Ayla"));
    GcAuthMsgFriendEntry entry = {
        GC_AUTH_SMSG_FRIEND_ENTRY, FRIEND_CATEGORY_FRIEND, {}, u"Bren", u"Brenna", 1};
    // The removal notice carries nothing but a guid, so this one must equal the known guid below
    // for the name to be found.
    memset(entry.guid, 7, sizeof(entry.guid));
    auth.Push(entry);
    auth.Pump();
    // Discards whatever the login and the friend entry posted, so that the first case sees its own
    // lines alone.
    m_spy->Take();
    const auto count = [](uint32_t value) {
        return TestGcNotice{GC_NET_EVENT_SERVER_COUNT, 0, 0, TestRecordBytes(GcCountNotice{value})};
    };
    GcGuidNotice known;
    memset(known.guid, 7, sizeof(known.guid));
    GcGuidNotice unknown;
    memset(unknown.guid, 8, sizeof(unknown.guid));
    struct Case {
        TestGcNotice notice;
        std::vector<TestBroadcast> seen;
    };
    const TestBroadcast waiting29 =
        ILine(CHAT_CHANNEL_NOTICE, TextEncodeParams(1892, TEXT_PARAM_NUMBER1, 29, 0));
    const TestBroadcast waiting30 =
        ILine(CHAT_CHANNEL_NOTICE, TextEncodeParams(1892, TEXT_PARAM_NUMBER1, 30, 0));
    // A count of 29 gives the waiting line alone, and from 30 on text 1926 follows it. In the
    // payloads of a wrong size each byte is 40, so a count read from them would be far above 30
    // and would show up as lines.
    const Case kCases[] = {
        {count(29), {waiting29}},
        {count(30), {waiting30, ILine(CHAT_CHANNEL_NOTICE, TextEncode(1926))}},
        {{GC_NET_EVENT_FRIEND_REMOVED, 0, 0, TestRecordBytes(known)},
         {ILine(CHAT_CHANNEL_NOTICE, TextEncodeParams(1891, TEXT_PARAM_LITERAL1, u"Brenna", 0))}},
        {{GC_NET_EVENT_FRIEND_REMOVED, 0, 0, TestRecordBytes(unknown)}, {}},
        // A payload of another size than its record is no notice.
        {{GC_NET_EVENT_SERVER_COUNT, 0, 0, Bytes(8, 40)}, {}},
        {{GC_NET_EVENT_WHISPER, 0, 0, Bytes(12, 40)}, {}},
    };
    // Without this a malformed whisper that was wrongly accepted would wait unseen in the queue,
    // and its case would pass.
    ChatLogResumeWhispers();
    for (const Case& c : kCases) {
        Deliver(c.notice);
        EXPECT_EQ(c.seen, m_spy->Take()) << c.notice.netEvent;
    }
}

} // namespace
