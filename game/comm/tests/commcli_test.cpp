// The comm client over the real game connection to the fake game server and
// the real authentication connection to the fake authentication server: the
// lines that go out, the texts the game server has forwarded, and the chat
// lines posted to the interface.
#include <gtest/gtest.h>

#include "game/comm/commcli.h"

#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testclock.h"
#include "tests/support/testgamefixture.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies up to the terminator, so the result outlives the record or temporary text it was read
// from.
std::u16string IText(const char16_t* text) {
    return std::u16string(text, std::char_traits<char16_t>::length(text));
}

class CommCliTest : public CTestGameFixture {
protected:
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
        OpenGame({});
        // Runs for the login's requests too, hence the test of the id. The client flag is masked
        // off first, because the id is compared without it.
        m_auth.onRequest = [this](const void* record) {
            const uint32_t id = *static_cast<const uint32_t*>(record) & ~MSG_ID_FLAG_CLIENT;
            if (id == GC_AUTH_CMSG_CHANNEL_TEXT)
                m_forwarded.push_back(IText(static_cast<const GcAuthMsgChannelText*>(record)->text));
        };
        ASSERT_TRUE(m_auth.LogIn(u"ayla@example.com", u"Ayla"));
        ASSERT_NO_FATAL_FAILURE(ConnectGame());
        // The ring belongs to the process and not to the fixture. Resetting it once the connection
        // stands makes the first text a test sends land at place 0.
        CommCliReset();
    }
    void TearDown() override {
        m_session.reset();
        CommCliReset();
        CloseGame();
        TestClock().Remove();
        ExeTeardown();
    }

    // The game server asks for the text at index; what reached the
    // authentication server for it (empty: nothing).
    std::vector<std::u16string> IForward(uint32_t index) {
        // Emptied before the request goes out, so the result holds what this one index brought and
        // nothing from earlier calls.
        m_forwarded.clear();
        Push(CommMsgForwardText{COMM_MSG_FORWARD_TEXT, index});
        m_auth.Pump();
        return m_forwarded;
    }
    std::vector<std::u16string> IOne(const char16_t* text) { return {IText(text)}; }

    CTestAuthServer m_auth;
    std::vector<std::u16string> m_forwarded;
};

TEST_F(CommCliTest, TheSeventeenthTextTakesTheFirstPlace) {
    std::vector<std::u16string> texts;
    // The bound is inclusive, so 17 texts go out. The last one, "line q" at i = 16, falls on place
    // 16 % 16 = 0 and replaces "line a"; places 1 to 15 keep theirs.
    for (uint32_t i = 0; i <= COMM_SENT_TEXTS; ++i) {
        texts.push_back(u"line " + std::u16string(1, (char16_t)(u'a' + i)));
        CommCliSendChat(texts.back().c_str(), 0);
    }
    const auto sent = m_session->WaitReceived(COMM_MSG_CHAT, COMM_SENT_TEXTS + 1);
    ASSERT_EQ(COMM_SENT_TEXTS + 1, sent.size());
    EXPECT_EQ(std::vector<std::u16string>{texts[16]}, IForward(0)) << "the first text is gone";
    EXPECT_EQ(std::vector<std::u16string>{texts[1]}, IForward(1));
    EXPECT_EQ(std::vector<std::u16string>{texts[15]}, IForward(15));
    // 16 is the first index past the ring and 0xFFFFFFFF the largest the field can hold. Both must
    // be turned away by the bounds check before the ring is read.
    EXPECT_TRUE(IForward(COMM_SENT_TEXTS).empty());
    EXPECT_TRUE(IForward(0xFFFFFFFF).empty());
    EXPECT_TRUE(m_session->IsConnected()) << "an index beyond the ring is no fault";
}

TEST_F(CommCliTest, ALongLineGoesOutCutAndIsForwardedWhole) {
    std::u16string text;
    // 200 characters are well past the limit of 137, and the running alphabet makes a cut at a
    // wrong place show up in the comparison.
    for (uint32_t i = 0; i < 200; ++i)
        text += (char16_t)(u'A' + i % 26);
    CommCliSendChat(text.c_str(), 0x4321);
    const auto sent = m_session->WaitReceived(COMM_MSG_CHAT);
    ASSERT_EQ(1u, sent.size());
    // The record goes out at its full fixed size however long the text is, so the copy below fills
    // the whole struct.
    ASSERT_EQ(sizeof(CommMsgChat), sent[0].size());
    CommMsgChat record;
    memcpy(&record, sent[0].data(), sizeof(record));
    EXPECT_EQ(0x4321u, record.target);
    // 137 characters and the terminator fill the 138 places of the record's text exactly.
    EXPECT_EQ(text.substr(0, COMM_CHAT_CHARS), IText(record.text));
    // The forwarded text comes from the ring's own copy, made before the cut, so all 200
    // characters return.
    EXPECT_EQ(std::vector<std::u16string>{text}, IForward(0));
}

// Clearing forgets the texts but not the count: the server's numbering goes
// on. A reset starts both anew, as a new connection does.
TEST_F(CommCliTest, ClearingKeepsTheCountAndAResetRestartsIt) {
    CommCliSendChat(u"first", 0);
    CommCliSendChat(u"second", 0);
    // Frees places 0 and 1 but leaves the next place at 2, which is where "third" must turn up.
    CommCliClearHistory();
    EXPECT_TRUE(IForward(0).empty());
    EXPECT_TRUE(IForward(1).empty());
    CommCliSendChat(u"third", 0);
    EXPECT_EQ(IOne(u"third"), IForward(2));
    EXPECT_TRUE(IForward(0).empty());

    // Sets the next place back to 0 as well, so "fourth" is found at 0 and not at 3.
    CommCliReset();
    EXPECT_TRUE(IForward(2).empty());
    CommCliSendChat(u"fourth", 0);
    EXPECT_EQ(IOne(u"fourth"), IForward(0));
    EXPECT_TRUE(IForward(1).empty());
    // Clearing and resetting touch only the remembered texts: all four lines still reached the
    // game server.
    EXPECT_EQ(4u, m_session->WaitReceived(COMM_MSG_CHAT, 4).size());
}

TEST(CommCliResultText, EveryCodeWithAText) {
    struct Case {
        uint32_t code;
        uint32_t textId;
    };
    // Holds the 17 codes of the client's table and four without a text: 0 and 1 below the first,
    // 232 just past the last, and the largest value. Codes 2 and 118 share text 1646. A code added
    // to the client needs a row here to be covered.
    static const Case kCases[] = {
        {0, 0},    {1, 0},      {2, 1646},   {23, 501},   {28, 715},    {31, 1275}, {36, 499},
        {37, 500}, {44, 1268},  {52, 1922},  {53, 1920},  {54, 1921},   {55, 1918}, {65, 1924},
        {91, 502}, {117, 1919}, {118, 1646}, {123, 1294}, {231, 83574}, {232, 0},   {0xFFFFFFFF, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.textId, CommCliGetResultTextId(c.code)) << c.code;
}

// Player 7 is named, player 9 is not.
const char16_t* INamePlayer(PlayerId playerId) {
    // The name is itself a coded string, since it takes the player's place as a coded parameter.
    // It is a temporary text, valid until the next release.
    return playerId == 7 ? TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Ayla", 0) : nullptr;
}

// Flattens a posted line into the four bytes of its channel, then the text with its terminator.
// The message holds only a pointer to a text that ends with the broadcast, so the characters have
// to be copied while it runs.
std::vector<uint8_t> ICopyLine(const void* msg) {
    const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
    std::vector<uint8_t> bytes(4);
    memcpy(bytes.data(), &line.channel, 4);
    const uint8_t* const text = reinterpret_cast<const uint8_t*>(line.codedText);
    bytes.insert(bytes.end(), text, text + (StrLen(line.codedText) + 1) * sizeof(char16_t));
    return bytes;
}

// Builds the expected bytes in the same layout as ICopyLine; the two must change together, or
// equal lines compare as different.
std::vector<uint8_t> ILineBytes(uint32_t channel, const char16_t* coded) {
    std::vector<uint8_t> bytes(4);
    memcpy(bytes.data(), &channel, 4);
    const uint8_t* const text = reinterpret_cast<const uint8_t*>(coded);
    bytes.insert(bytes.end(), text, text + (StrLen(coded) + 1) * sizeof(char16_t));
    return bytes;
}

TEST(CommCliPost, APostedLineNamesItsPlayers) {
    CTestBroadcastSpy spy({{UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)}});
    spy.CopyWith(UI_MSG_CHAT_MESSAGE, ICopyLine);
    CommCliRegisterPlayerNames(INamePlayer);
    // One line covers both outcomes: the name function knows player 7 and returns null for player
    // 9.
    CommCliPostCoded(3, TextEncodeParams(1103, TEXT_PARAM_PLAYER1, 7, TEXT_PARAM_PLAYER2, 9, 0));
    const char16_t* const name = INamePlayer(7);
    // Player 7 has become a coded parameter holding the name, while player 9 keeps its type and
    // number.
    const char16_t* const expected =
        TextEncodeParams(1103, TEXT_PARAM_CODED1, name, TEXT_PARAM_PLAYER2, 9, 0);
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CHAT_MESSAGE, ILineBytes(3, expected)}}), spy.Take());

    // Without anyone to name them the numbers stay.
    CommCliRegisterPlayerNames(nullptr);
    // With no function registered the lookup gives null for every id, so the posted line must
    // equal its input byte for byte.
    const char16_t* const plain = TextEncodeParams(1103, TEXT_PARAM_PLAYER1, 7, 0);
    CommCliPostCoded(0, plain);
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CHAT_MESSAGE, ILineBytes(0, plain)}}), spy.Take());
    // Released only here, because the expected texts above are temporaries that the comparisons
    // still read.
    TextReleaseTempBuffers();
    ExeTeardown();
}

// googletest runs suites whose names end in DeathTest ahead of the others.
TEST(CommCliPostDeathTest, AnInvalidCodedTextIsFatal) {
    static const char16_t kNotCoded[] = {u'h', u'i', 0};
    // The pattern is matched against the failed assertion's output, so it depends on the
    // parameter's name in CommCliPostCoded. The backslashes make the parentheses literal.
    EXPECT_DEATH(CommCliPostCoded(0, kNotCoded), "TextValidateCoded\\(codedText\\)");
}

} // namespace
