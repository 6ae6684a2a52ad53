// The chat edit line: the sent-line history browsed as the chat window
// browses it, the fragments, the whisper partners, and the name set built
// from the partners, the party, the friend list and the guild roster that
// the fake game server and the friend list's notices fill, read back through
// the broadcasts the chat window hears.
#include <gtest/gtest.h>

#include "game/chat/chatedit.h"

#include "game/friend/friend.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncliseam.h"
#include "game/party/partycli.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "net/gamelib/gcapi.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testgamefixture.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::u16string>;

std::u16string IText(const char16_t* text) {
    return text ? std::u16string(text, StrLen(text)) : u"-";
}

std::u16string IWiden(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Each coded string of a packed name set, decoded.
Names IDecodeSet(const char16_t* words, size_t count) {
    Names names;
    size_t at = 0;
    while (at < count) {
        const char16_t* const coded = words + at;
        EXPECT_TRUE(TextValidateCoded(coded));
        std::u16string text = u"?";
        TextDecode(
            coded,
            [](void* param, const char16_t decoded[]) { *static_cast<std::u16string*>(param) = decoded; },
            &text);
        names.push_back(text);
        at += StrLen(coded) + 1;
    }
    EXPECT_EQ(count, at);
    return names;
}

Names IGetSet() {
    TArray<char16_t> set;
    ChatEditGetEncodedTextSet(&set);
    return IDecodeSet(set.Data(), set.Count());
}

// ---------------------------------------------------------------------------
// The history, fragments and assertions: no property context needed while
// the edit line is disabled.

class ChatEditTest : public testing::Test {
protected:
    void SetUp() override { ChatEditReset(); }
    void TearDown() override { ChatEditShutdown(); }
};

// A script of the chat window's calls: "+X" sends line X, "<X" presses
// Older and expects X ("-" for null), ">X" the same with Newer, "!" resets
// the cursor as the window does after a send.
struct HistoryCase {
    const char* title;
    const char* script;
};
const HistoryCase kHistoryCases[] = {
    {"three lines recalled back and forth", "+A +B +C <C <B <A <A >B >C >-"},
    {"a recalled line sent unchanged adds nothing", "+A +B +C <C <B +B ! <B <A <A"},
    {"newer after resending a recalled line", "+A +B +C <C <B +B ! >C >-"},
    {"the same new line twice is stored twice", "+A +B +B <B <B <A <A"},
    {"a line sent again after a reset is stored again", "+A +B <B ! +B <B <B <A"},
    {"a changed recalled line becomes the newest", "+A +B +C <C <B +D ! <D <C <B"},
    {"newer right after a send finds nothing", "+A +B ! >-"},
    {"an empty history recalls nothing", "<- >- ! >- <-"},
};

TEST_F(ChatEditTest, TheHistoryRecallsAsTheScriptsSay) {
    for (const HistoryCase& test : kHistoryCases) {
        SCOPED_TRACE(test.title);
        ChatEditReset();
        std::istringstream script(test.script);
        std::string step;
        while (script >> step) {
            SCOPED_TRACE(step);
            const std::u16string arg = IWiden(step.substr(1));
            switch (step[0]) {
            case '+':
                ChatEditHistoryAdd(arg.c_str());
                break;
            case '<':
                EXPECT_EQ(arg, IText(ChatEditHistoryOlder()));
                break;
            case '>':
                EXPECT_EQ(arg, IText(ChatEditHistoryNewer()));
                break;
            case '!':
                ChatEditHistoryResetCursor();
                break;
            default:
                FAIL() << "bad step";
            }
        }
    }
}

TEST_F(ChatEditTest, TheHistoryKeepsTheFiftyNewestLines) {
    for (int i = 0; i <= 50; ++i)
        ChatEditHistoryAdd(IWiden("L" + std::to_string(i)).c_str());
    for (int i = 50; i >= 1; --i)
        ASSERT_EQ(IWiden("L" + std::to_string(i)), IText(ChatEditHistoryOlder()));
    EXPECT_EQ(u"L1", IText(ChatEditHistoryOlder()));
    // The line the cursor stands on goes with the next send; the cursor stays,
    // in front of every line.
    ChatEditHistoryAdd(u"new");
    EXPECT_EQ(u"-", IText(ChatEditHistoryOlder()));
    EXPECT_EQ(u"L2", IText(ChatEditHistoryNewer()));
    ChatEditHistoryResetCursor();
    EXPECT_EQ(u"new", IText(ChatEditHistoryOlder()));
}

TEST_F(ChatEditTest, FragmentsKeepTheirTextAndFocus) {
    TArray<char16_t> text;
    text.AddRange(u"old contents", 13);
    uint32_t hadFocus = 7;
    ChatEditGetMessageFragment(&text, &hadFocus);
    EXPECT_EQ(1u, text.Count());
    EXPECT_EQ(0, text[0]);
    EXPECT_EQ(0u, hadFocus);

    ChatEditSetMessageFragment(u"hel", 1);
    ChatEditSetWhisperFragment(u"Ay", 0);
    ChatEditGetMessageFragment(&text, &hadFocus);
    EXPECT_EQ(4u, text.Count());
    EXPECT_EQ(u"hel", IText(text.Data()));
    EXPECT_EQ(1u, hadFocus);
    ChatEditGetWhisperFragment(&text, &hadFocus);
    EXPECT_EQ(3u, text.Count());
    EXPECT_EQ(u"Ay", IText(text.Data()));
    EXPECT_EQ(0u, hadFocus);

    // A reset empties them again, and the history with them.
    ChatEditHistoryAdd(u"A");
    ChatEditReset();
    ChatEditGetWhisperFragment(&text, &hadFocus);
    EXPECT_EQ(1u, text.Count());
    EXPECT_EQ(nullptr, ChatEditHistoryOlder());
}

struct DeathCase {
    const char* title;
    void (*call)();
    const char* assertion;
};
const DeathCase kDeathCases[] = {
    {"a null message", [] { ChatEditSetMessageFragment(nullptr, 0); }, "Assertion: text"},
    {"a null whisper name", [] { ChatEditSetWhisperFragment(nullptr, 0); }, "Assertion: text"},
    {"no focus flag",
     [] {
         TArray<char16_t> text;
         ChatEditGetMessageFragment(&text, nullptr);
     },
     "Assertion: hadFocus"},
    {"the message after shutdown",
     [] {
         ChatEditShutdown();
         TArray<char16_t> text;
         uint32_t hadFocus;
         ChatEditGetMessageFragment(&text, &hadFocus);
     },
     "Assertion: s_fragmentMessage.Count\\(\\)"},
    {"the whisper name after shutdown",
     [] {
         ChatEditShutdown();
         TArray<char16_t> text;
         uint32_t hadFocus;
         ChatEditGetWhisperFragment(&text, &hadFocus);
     },
     "Assertion: s_fragmentWhisperName.Count\\(\\)"},
    {"an empty line", [] { ChatEditHistoryAdd(u""); }, "Assertion: length"},
    {"no name set array", [] { ChatEditGetEncodedTextSet(nullptr); }, "Assertion: packedEncodedTextSet"},
    {"a name into no room",
     [] {
         char16_t dest[1];
         ChatExtractName(dest, u"Name", 0);
     },
     "Assertion: destCharCount"},
};

TEST_F(ChatEditTest, MisuseIsFatal) {
    for (const DeathCase& test : kDeathCases) {
        SCOPED_TRACE(test.title);
        EXPECT_DEATH(test.call(), test.assertion);
    }
}

struct ExtractCase {
    const char16_t* source;
    uint32_t destCharCount;
    const char16_t* expected;
};
const ExtractCase kExtractCases[] = {
    {u"Name Surname [Tag]", 64, u"Name Surname"},
    {u"  Name Surname", 64, u"  Name Surname"},
    {u"(Guest) Name", 64, u""},
    {u"  [Tag]", 64, u""},
    {u"Name", 1, u""},
    {u"Name Surname", 5, u"Name"},
    {u"Name\t(x)", 64, u"Name"},
    {u"Name\v [x]", 64, u"Name"},
    {u"Name(x) [y]", 64, u"Name(x)"},
    {u"A [B] C", 64, u"A"},
    {u"Name  ", 64, u"Name  "},
    {u"", 64, u""},
};

TEST(ChatExtractName, StopsAtTheFirstBracketedWord) {
    for (const ExtractCase& test : kExtractCases) {
        SCOPED_TRACE(std::string(test.source, test.source + StrLen(test.source)));
        char16_t dest[72];
        for (char16_t& c : dest)
            c = 0xFFFF;
        ChatExtractName(dest, test.source, test.destCharCount);
        EXPECT_EQ(IText(test.expected), IText(dest));
        // Nothing written past the room given.
        for (uint32_t i = test.destCharCount; i < 72; ++i)
            ASSERT_EQ(0xFFFF, dest[i]) << i;
    }
}

// ---------------------------------------------------------------------------
// Partners and the name set: the game-state modules in a property context,
// filled by the fake game server and the friend list's notices.

std::map<PlayerId, std::u16string> s_accountNames;

const char16_t* IAccountName(PlayerId playerId) {
    const auto found = s_accountNames.find(playerId);
    return found == s_accountNames.end() ? nullptr : found->second.c_str();
}

template <size_t N>
void ISetName(char16_t (&dst)[N], const char16_t* text) {
    StrCopy(dst, text, N);
}

class ChatEditNameSetTest : public CTestGameFixture {
protected:
    void SetUp() override {
        OpenGame(std::map<uint32_t, uint32_t>{{UI_MSG_CHAT_NAME_SET_CHANGED, sizeof(ChatEditNameSetMsg)}});
        m_spy->CopyWith(UI_MSG_CHAT_NAME_SET_CHANGED, [](const void* msg) {
            const TArray<char16_t>& set = *static_cast<const ChatEditNameSetMsg*>(msg)->packedEncodedTextSet;
            return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(set.Data()),
                                        reinterpret_cast<const uint8_t*>(set.Data() + set.Count()));
        });
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        FriendTableClear();
        s_accountNames.clear();
        ChatEditRegisterAccountNames(IAccountName);
        IMissionCliSetPlayerId(1);
        // The guild client takes the played character's name when it hears
        // that the player is in no guild.
        MissionCliSetCharacterName(u"Ayla");
        m_session->Push(GuildMsgEmpty{GUILD_MSG_LEFT});
        ASSERT_EQ(u"Ayla", IText(GuildCliGetCharacterName()));
        ChatEditReset();
    }
    void TearDown() override {
        ChatEditDisable();
        ChatEditShutdown();
        ChatEditRegisterAccountNames(nullptr);
        FriendTableClear();
        CloseGame();
        TextReleaseTempBuffers();
        ExeTeardown();
    }

    // The name sets broadcast since the last take, decoded.
    std::vector<Names> ITakeSets() {
        std::vector<Names> sets;
        for (const TestBroadcast& broadcast : m_spy->Take()) {
            const size_t count = broadcast.data.size() / sizeof(char16_t);
            std::vector<char16_t> words(count);
            if (count)
                memcpy(words.data(), broadcast.data.data(), broadcast.data.size());
            sets.push_back(IDecodeSet(words.data(), count));
        }
        return sets;
    }

    void IPushMember(const char16_t* name, uint32_t status) {
        GuildMsgMember record = {};
        record.id = GUILD_MSG_MEMBER_ADD;
        ISetName(record.name, name);
        ISetName(record.displayName, name);
        record.status = status;
        m_session->Push(record);
    }
    // The player's own party 3: each player with its flags.
    void IJoinParty(std::initializer_list<std::pair<PlayerId, uint32_t>> players) {
        m_session->Push(PartyMsgValue{PARTY_MSG_BUILD_BEGIN, 3});
        for (const auto& [playerId, flags] : players)
            m_session->Push(PartyMsgTriple{PARTY_MSG_PLAYER_ADD, 3, playerId, flags});
        m_session->Push(PartyMsgValue{PARTY_MSG_BUILD_END, 3});
        m_session->Push(PartyMsgPair{PARTY_MSG_JOINED, 3, 0});
        ASSERT_EQ((uint32_t)players.size(), PartyCliGetPlayerCount(PARTY_OWN));
    }
    // A notice of the authentication server as the interactive context hands
    // it to its handlers: the friend list first, the edit line after it.
    template <class T>
    void IDeliver(uint32_t netEvent, const T& record) {
        TestGcNotice notice = {netEvent, 0, 0, std::vector<uint8_t>(sizeof(record))};
        memcpy(notice.data.data(), &record, sizeof(record));
        TestDeliverNotice(notice, FriendOnNetEvent);
        TestDeliverNotice(notice, ChatEditOnNetEvent);
    }
    void IFriendNotice(const char16_t* name, uint8_t guid) {
        GcFriendNotice record = {0, FRIEND_CATEGORY_FRIEND, {}, {}, {}};
        memset(record.guid, guid, sizeof(record.guid));
        ISetName(record.characterName, name);
        ISetName(record.friendName, name);
        IDeliver(GC_NET_EVENT_FRIEND, record);
    }
    void IStatusNotice(const char16_t* name, uint8_t guid, uint32_t status) {
        GcFriendStatusNotice record = {{}, {}, {}, status};
        memset(record.guid, guid, sizeof(record.guid));
        ISetName(record.friendName, name);
        ISetName(record.characterName, name);
        IDeliver(GC_NET_EVENT_FRIEND_STATUS, record);
    }
};

TEST_F(ChatEditNameSetTest, PartnersAreKeptMostRecentFirst) {
    // Disabled, the edit line records nobody.
    ChatEditAddWhisperPartner(u"Bo");
    EXPECT_EQ(nullptr, ChatEditGetLastWhisper());

    ChatEditEnable();
    // A new partner is offered at once, ahead of the others.
    ChatEditAddWhisperPartner(u"P1");
    ChatEditAddWhisperPartner(u"P2");
    EXPECT_EQ((std::vector<Names>{{u"P1"}, {u"P2", u"P1"}}), ITakeSets());
    for (int i = 3; i <= 9; ++i)
        ChatEditAddWhisperPartner(IWiden("P" + std::to_string(i)).c_str());
    // The ninth took the least recent one's place.
    const Names newest = {u"P9", u"P8", u"P7", u"P6", u"P5", u"P4", u"P3", u"P2"};
    EXPECT_EQ(newest, IGetSet());
    EXPECT_EQ(u"P9", IText(ChatEditGetLastWhisper()));

    // A partner met again moves to the front without a rebuild of its own.
    m_spy->Take();
    ChatEditAddWhisperPartner(u"P4");
    EXPECT_EQ(u"P4", IText(ChatEditGetLastWhisper()));
    EXPECT_TRUE(ITakeSets().empty());
    ChatEditRefresh();
    EXPECT_EQ((std::vector<Names>{{u"P4", u"P9", u"P8", u"P7", u"P6", u"P5", u"P3", u"P2"}}), ITakeSets());

    // Names that agree in their first 20 characters are one partner, kept
    // as first spelled.
    ChatEditAddWhisperPartner(u"Abcdefghijklmnopqrst-one");
    ChatEditAddWhisperPartner(u"P2");
    ChatEditAddWhisperPartner(u"Abcdefghijklmnopqrst-two");
    EXPECT_EQ(u"Abcdefghijklmnopqrst-one", IText(ChatEditGetLastWhisper()));
    ChatEditAddWhisperPartner(u"Abcdefghijklmnopqrs-three");
    EXPECT_EQ(u"Abcdefghijklmnopqrs-three", IText(ChatEditGetLastWhisper()));

    // A reset forgets them all.
    ChatEditReset();
    EXPECT_EQ(nullptr, ChatEditGetLastWhisper());
    EXPECT_EQ(Names{}, IGetSet());
}

TEST_F(ChatEditNameSetTest, TheSetNamesPartnersPartyFriendsAndGuild) {
    ChatEditAddWhisperPartner(u"Ayla"); // disabled: not recorded
    ChatEditEnable();
    EXPECT_TRUE(ITakeSets().empty()); // empty, as before
    ChatEditAddWhisperPartner(u"Ayla");
    ChatEditAddWhisperPartner(u"Bo");
    s_accountNames = {{1, u"Ayla"}, {2, u"Cara [GT]"}, {3, u"Gil"}};
    // Player 1 is the player, 3 lacks flag bit 0, 4 has no name yet.
    IJoinParty({{1, 1}, {2, 1}, {3, 2}, {4, 3}});
    ASSERT_NE(nullptr, FriendAdd(u"Dana", u"Dana", FRIEND_CATEGORY_CLIENT_FIRST));
    ASSERT_NE(nullptr, FriendAdd(u"Ayla", u"Me", FRIEND_CATEGORY_CLIENT_FIRST));
    IPushMember(u"Dana", 1);
    IPushMember(u"Finn", 0);
    IPushMember(u"Ayla", 1);
    m_spy->Take();

    ChatEditRefresh();
    // The player's own name is left out; a friend in the guild shows twice.
    const Names expected = {u"Bo", u"Cara", u"Dana", u"Dana"};
    EXPECT_EQ(std::vector<Names>{expected}, ITakeSets());
    EXPECT_EQ(expected, IGetSet());

    // Only a change is announced.
    ChatEditRefresh();
    EXPECT_TRUE(ITakeSets().empty());
    IPushMember(u"Finn", 1);
    ChatEditRefresh();
    EXPECT_EQ((std::vector<Names>{{u"Bo", u"Cara", u"Dana", u"Dana", u"Finn"}}), ITakeSets());

    // Disabled, nothing is rebuilt.
    ChatEditDisable();
    IPushMember(u"Finn", 0);
    ChatEditRefresh();
    EXPECT_TRUE(ITakeSets().empty());
}

TEST_F(ChatEditNameSetTest, TheFriendListsChangesRebuildTheSet) {
    ChatEditEnable();
    // A friend whose status is not known yet is offered; a new friend
    // (net event 38) and a status (44) rebuild the set, others do not.
    IFriendNotice(u"Eli", 7);
    EXPECT_EQ(std::vector<Names>{{u"Eli"}}, ITakeSets());
    IStatusNotice(u"Eli", 7, FRIEND_STATUS_OFFLINE);
    EXPECT_EQ(std::vector<Names>(1), ITakeSets());
    IPushMember(u"Finn", 1);
    GcFriendMapNotice map = {};
    ISetName(map.friendName, u"Eli");
    IDeliver(GC_NET_EVENT_FRIEND_MAP, map);
    EXPECT_TRUE(ITakeSets().empty());
    IStatusNotice(u"Eli", 7, FRIEND_STATUS_ONLINE);
    EXPECT_EQ((std::vector<Names>{{u"Eli", u"Finn"}}), ITakeSets());
}

} // namespace
