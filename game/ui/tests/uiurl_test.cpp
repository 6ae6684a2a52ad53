// Web addresses: the root asks the player, hands an http or https address to
// the browser and tells everyone what came of it; every other address is
// refused unasked. Interface sounds are logged until sound exists.

#include "engine/frame/frtree.h"

#include <gtest/gtest.h>

#include "game/ui/tests/uitestkit.h"
#include "game/ui/uiseam.h"

#include "engine/sound/snd.h"

#include "tests/support/testlog.h"
#include "tests/support/testsound.h"

#include <string>
#include <vector>

using namespace uitest;

namespace {

std::vector<std::string> s_opened; // what the browser got
std::vector<std::string> s_heard;  // the broadcasts' texts
bool s_browserStarts = true;

bool FakeBrowser(const char url[]) {
    s_opened.push_back(url);
    return s_browserStarts;
}

int ListenerProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const char* const text = static_cast<const char*>(msg);
    switch (hdr.msgId) {
    case UI_MSG_OPEN_URL:
        s_heard.push_back(std::string("ask ") + text);
        break;
    case UI_MSG_URL_OPENED:
        s_heard.push_back(std::string("opened ") + text);
        break;
    case UI_MSG_URL_DECLINED:
        s_heard.push_back(std::string("declined ") + text);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

class UiUrlTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_opened.clear();
        s_heard.clear();
        s_browserStarts = true;
        IUiSetUrlOpener(FakeBrowser);
        CreateRoot();
        const FrameId listener = FrameCreate(UiGetRoot(), 0, 50, ListenerProc, 0, nullptr);
        FrameSubscribe(listener, UI_MSG_OPEN_URL);
        FrameSubscribe(listener, UI_MSG_URL_OPENED);
        FrameSubscribe(listener, UI_MSG_URL_DECLINED);
    }
    void TearDown() override {
        IUiSetUrlOpener(nullptr);
        UiTest::TearDown();
    }

    static FrameId Prompt() { return FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_URL_PROMPT); }
};

TEST_F(UiUrlTest, ThePlayerIsAskedAndOnlyWebAddressesOpen) {
    struct Case {
        const char* url;
        bool browserStarts;
        const char* answer; // script, or null when no question may come
        std::vector<std::string> opened;
        const char* outcome;
    };
    const Case cases[] = {
        {"https://example.com/a?b=c", true, "down 20; up 20", {"https://example.com/a?b=c"}, "opened"},
        {"http://example.com/", true, "down Esc; up Esc", {}, "declined"},
        {"https://example.com/", false, "down 20; up 20", {"https://example.com/"}, "declined"},
        {"file:///etc/passwd", true, nullptr, {}, "declined"},
        {"javascript:alert(1)", true, nullptr, {}, "declined"},
        {" https://example.com/", true, nullptr, {}, "declined"},
        {"HTTPS://EXAMPLE.COM/", true, nullptr, {}, "declined"},
        // Lines or blanks in an address could make the question say more than it.
        {"https://a.example/\nhttps://b.example/", true, nullptr, {}, "declined"},
        {"https://a.example/ b", true, nullptr, {}, "declined"},
        {"https://a.example/\x7f", true, nullptr, {}, "declined"},
        {"", true, nullptr, {}, "declined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        s_opened.clear();
        s_heard.clear();
        s_browserStarts = c.browserStarts;
        UiOpenUrl(c.url);
        EXPECT_EQ(c.answer != nullptr, Prompt() != 0);
        if (c.answer) {
            EXPECT_EQ(Shown(UI_TEXT_URL_QUESTION), BodyText(Prompt()));
            EXPECT_NE(std::string::npos, BodyCoded(Prompt()).find(c.url));
            EXPECT_TRUE(s_opened.empty()); // nothing before the player answers
            Run(c.answer);
        }
        EXPECT_EQ(0u, Prompt());
        EXPECT_EQ(c.opened, s_opened);
        EXPECT_EQ(
            (std::vector<std::string>{std::string("ask ") + c.url, std::string(c.outcome) + " " + c.url}),
            s_heard);
    }
}

// A second address while the player is asked about the first: the first is
// declined, the second asked.
TEST_F(UiUrlTest, ANewerAddressReplacesTheQuestion) {
    UiOpenUrl("https://first.example/");
    UiOpenUrl("https://second.example/");
    Run("down 20; up 20");
    EXPECT_EQ(std::vector<std::string>{"https://second.example/"}, s_opened);
    EXPECT_EQ((std::vector<std::string>{"ask https://first.example/", "ask https://second.example/",
                                        "declined https://first.example/", "opened https://second.example/"}),
              s_heard);
}

TEST_F(UiUrlTest, BuiltInAddressesAndWideText) {
    UiOpenUrlById(48);
    Run("down 20; up 20");
    ASSERT_EQ(1u, s_opened.size());
    EXPECT_EQ(0u, s_opened[0].rfind("http", 0)) << s_opened[0];
    s_opened.clear();
    s_heard.clear();
    UiOpenUrlById(0);
    UiOpenUrlById(52);
    EXPECT_TRUE(s_heard.empty());

    UiOpenUrlW(u"https://example.com/\u00e9");
    Run("down 20; up 20");
    EXPECT_EQ(std::vector<std::string>{"https://example.com/\xc3\xa9"}, s_opened);
    // An address beyond the bound is not asked about.
    s_heard.clear();
    UiOpenUrlW(std::u16string(3000, u'a').c_str());
    EXPECT_TRUE(s_heard.empty());
}

TEST_F(UiUrlTest, InterfaceSoundsPlayWithoutAHandle) {
    CTestSoundKit sound;
    sound.Start();
    struct Case {
        uint32_t flags;
        uint32_t requested;
    };
    // The caller's type, looping and the layer's own flags never pass.
    const Case kCases[] = {
        {0, SND_TYPE_INTERFACE | SND_FLAG_NO_HANDLE | SND_FLAG_INTERNAL},
        {SND_TYPE_MUSIC | SND_FLAG_LOOPING | SND_FLAG_UNIQUE,
         SND_TYPE_INTERFACE | SND_FLAG_UNIQUE | SND_FLAG_NO_HANDLE | SND_FLAG_INTERNAL},
        {SND_FLAG_PITCH | SND_FLAG_VOLUME | SND_FLAG_STREAMING,
         SND_TYPE_INTERFACE | SND_FLAG_NO_HANDLE | SND_FLAG_INTERNAL},
    };
    for (const Case& c : kCases)
        UiPlaySound(u"175328", c.flags);
    ASSERT_EQ(std::size(kCases), sound.m_source.Requests().size());
    for (size_t i = 0; i < std::size(kCases); ++i) {
        EXPECT_EQ("175328", sound.m_source.Requests()[i].fileName);
        EXPECT_EQ(kCases[i].requested, sound.m_source.Requests()[i].flags) << i;
    }
}

} // namespace
