// The interface root's part of the chat: the game's start makes the chat,
// every chat line broadcast reaches the log (the lines with a speaker as
// the speaker's line), the game view's report and its end switch whisper
// delivery, and the root's end ends the chat.

#include <gtest/gtest.h>

#include "game/ui/tests/uitestkit.h"

#include "game/char/charcli.h"
#include "game/chat/chat.h"
#include "game/chat/chatedit.h"
#include "game/comm/commcli.h"
#include "game/ui/uimsg.h"

#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "net/gamelib/gcapi.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testprop.h"

#include "base/rtl/core/str.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace uitest;

namespace {

struct LogLine {
    std::u16string text;
    uint32_t channel;
    bool operator==(const LogLine&) const = default;
};

std::vector<LogLine> ReadLog() {
    std::vector<LogLine> lines;
    uint32_t position = 0;
    uint32_t channel = 0;
    uint64_t time = 0;
    while (const char16_t* const text = ChatLogGetLine(&position, &channel, &time))
        lines.push_back({text, channel});
    return lines;
}

// Whether a chat exists: only then does reading touch the outputs.
bool HasChat() {
    uint32_t position = 0;
    uint32_t channel = 99;
    uint64_t time = 0;
    ChatLogGetLine(&position, &channel, &time);
    return channel != 99;
}

const char16_t* Number(uint32_t value) {
    return TextEncodeParams(TEXT_ID_NUMBER, TEXT_PARAM_NUMBER1, value, 0);
}

void Start(uint32_t value) {
    const UiGameStart start = {value, 0};
    FrameBroadcast(UI_MSG_GAME_START, &start, nullptr);
}

void ChatLine(uint32_t channel, const char16_t* coded) {
    const CommChatMessage line = {channel, coded};
    FrameBroadcast(UI_MSG_CHAT_MESSAGE, &line, nullptr);
}

void Whisper(const char16_t* sender, const char16_t* text) {
    GcWhisperNotice notice = {};
    StrCopy(notice.senderName, sender, GC_NAME_CHARS);
    StrCopy(notice.text, text, GC_CHAT_TEXT_CHARS);
    TestGcNotice posted = {GC_NET_EVENT_WHISPER, 0, 0, std::vector<uint8_t>(sizeof(notice))};
    memcpy(posted.data.data(), &notice, sizeof(notice));
    TestDeliverNotice(posted, ChatOnNetEvent);
}

LogLine WhisperLine(const char16_t* sender, const char16_t* text) {
    return {TextEncodeParams(1645, TEXT_PARAM_LITERAL1, sender, TEXT_PARAM_LITERAL2, text, 0),
            CHAT_CHANNEL_WHISPER};
}

class UiChatTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_props.emplace();
        CreateRoot();
    }
    // A test that enables the edit line stands in for the game view, whose
    // end disables it before the chat ends; the flag is the module's, not
    // the chat's, and would outlive the test in the process.
    void TearDown() override {
        ChatEditDisable();
        UiShutdown();
        m_props.reset();
        TextReleaseTempBuffers();
        UiTest::TearDown();
    }

    std::optional<CTestPropScope> m_props;
};

TEST_F(UiChatTest, TheGamesStartMakesTheChatAndEveryLineReachesTheLog) {
    // Before the game, and when a character is merely chosen, there is no chat.
    ChatLine(2, Number(1));
    Start(0);
    EXPECT_FALSE(HasChat());
    Start(1);
    ASSERT_TRUE(HasChat());

    ChatLine(2, Number(2));
    const char16_t* const said = Number(3);
    const CharCliAgentLine agent = {3, said, u"", 5, 0};
    FrameBroadcast(UI_MSG_AGENT_CHAT_MESSAGE, &agent, nullptr);
    const CharCliNamedLine named = {4, said, u"<b>Ayla</b>", u""};
    FrameBroadcast(UI_MSG_NAMED_CHAT_MESSAGE, &named, nullptr);
    const CharCliPlayerLine player = {6, said, 9};
    FrameBroadcast(UI_MSG_PLAYER_CHAT_MESSAGE, &player, nullptr);
    // The friend list's lines stay out, as the log keeps them out.
    ChatLine(CHAT_CHANNEL_FRIEND, Number(4));

    const std::vector<LogLine> expected = {
        {Number(2), 2},
        {TextEncodeParams(1643, TEXT_PARAM_CODED1, CharCliAgentGetName(5), TEXT_PARAM_CODED2, said, 0), 3},
        {TextEncodeParams(1644, TEXT_PARAM_LITERAL1, u"<b>Ayla</b>", TEXT_PARAM_CODED2, said, 0), 4},
        {TextEncodeParams(2067, TEXT_PARAM_PLAYER1, 9, TEXT_PARAM_CODED2, said, 0), 6},
    };
    EXPECT_EQ(expected, ReadLog());

    // A second start keeps the chat and hears each line once.
    Start(1);
    ChatLine(2, Number(5));
    EXPECT_EQ(expected.size() + 1, ReadLog().size());
}

TEST_F(UiChatTest, TheGameViewSwitchesWhisperDeliveryAndTheRootsEndEndsTheChat) {
    Start(1);
    Whisper(u"Ayla", u"early");
    EXPECT_TRUE(ReadLog().empty());
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
    Whisper(u"Bren", u"now");
    EXPECT_EQ((std::vector<LogLine>{WhisperLine(u"Ayla", u"early"), WhisperLine(u"Bren", u"now")}),
              ReadLog());

    const uint32_t gone[2] = {0, 0};
    FrameBroadcast(UI_MSG_GAME_VIEW_DESTROYED, gone, nullptr);
    Whisper(u"Ayla", u"between maps");
    EXPECT_EQ(2u, ReadLog().size());
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
    EXPECT_EQ(WhisperLine(u"Ayla", u"between maps"), ReadLog().back());

    UiShutdown();
    EXPECT_FALSE(HasChat());
    // A report outside the game finds no chat and asks for none.
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
}

TEST_F(UiChatTest, WhisperSendersBecomeTheEditLinesPartnersUntilTheChatEnds) {
    Start(1);
    ChatEditEnable();
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
    EXPECT_EQ(nullptr, ChatEditGetLastWhisper());
    Whisper(u"Ayla", u"hi");
    Whisper(u"Bren", u"hello");
    ASSERT_NE(nullptr, ChatEditGetLastWhisper());
    EXPECT_EQ(std::u16string(u"Bren"), ChatEditGetLastWhisper());

    UiShutdown();
    EXPECT_EQ(nullptr, ChatEditGetLastWhisper());
}

} // namespace
