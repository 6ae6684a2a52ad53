// The URL label and the web link: the page each opens, the label a row
// shows, the addresses of every kind of link and what the tip shows of them.

#include "game/ui/controls/uictlurl.h"

#include <gtest/gtest.h>

#include "game/ui/tests/uitestkit.h"

#include "game/const/constmission.h"

#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frlayout.h"
#include "engine/text/text.h"

#include "base/services/url.h"

#include <string>
#include <vector>

using namespace uitest;

namespace {

// Child code every link gets from Link(). ListenerProc filters on it, so notices from the labels,
// which are created with code 3, never reach s_notified.
constexpr uint32_t LINK_CODE = 7;

// What the parent frame heard, in order of arrival. Both lists sit at file scope because a frame
// procedure is a plain function with no test object to write to, so SetUp has to empty them before
// each test.
std::vector<std::string> s_asked;
std::vector<std::string> s_notified;

// Procedure of the parent frame, standing where the game's window would be. It records page
// requests as addresses and the link's notices as "id param" strings, and the tests compare whole
// lists, so a surplus or repeated message fails as surely as a missing one.
int ListenerProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_asked.push_back(static_cast<const char*>(msg));
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        // Lower notice ids from the link are dropped; only the available notice and those numbered
        // above it are recorded.
        if (notify.childCode == LINK_CODE && notify.notifyId >= UI_CTL_WEB_LINK_NOTIFY_AVAILABLE)
            s_notified.push_back(std::to_string(notify.notifyId) + " " + std::to_string(notify.param));
        // Notices end here without the default handling, while a page request is recorded and
        // still goes on to FrameDefProc.
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

class UiCtlUrlTest : public UiTest {
protected:
    // Creates the parent frame that the labels and links hang on. A derived fixture must set
    // m_noRoot before calling this, since the flag is read here once.
    void SetUp() override {
        UiTest::SetUp();
        s_asked.clear();
        s_notified.clear();
        // The language outlives a test, and some tests switch it to 2, so each one starts again
        // from 0.
        UrlSetLanguage(0);
        if (!m_noRoot)
            CreateRoot();
        m_parent = FrameCreate(0, 0, 50, ListenerProc, 0, nullptr);
        // The parent asks for page requests by subscription; ListenerProc then receives them as
        // UI_MSG_OPEN_URL.
        FrameSubscribe(m_parent, UI_MSG_OPEN_URL);
    }

    // Expected address of a page, built by the URL service itself in the language set at the time
    // of the call. Calling it again after UrlSetLanguage therefore gives a different string.
    static std::string BuiltIn(uint32_t urlId) {
        char url[URL_CHARS];
        UrlBuildDefault(urlId, sizeof(url), url);
        return url;
    }
    FrameId Link() { return FrameCreate(m_parent, 0, LINK_CODE, UiCtlWebLinkProc, 0, nullptr); }
    static std::string Url(FrameId link) {
        char url[UI_CTL_WEB_LINK_URL_BYTES];
        UiCtlWebLinkGetUrl(link, url, sizeof(url));
        return url;
    }
    // The size passed here counts char16_t elements, where Url passes bytes; sizeof would claim
    // twice the room that the array has.
    static std::string Tip(FrameId link) {
        char16_t address[UI_CTL_WEB_LINK_URL_BYTES];
        UiCtlWebLinkGetTipAddress(link, address, UI_CTL_WEB_LINK_URL_BYTES);
        return Narrow(address);
    }
    // Sends the click notice in the name of the link's first child, its button, so no layout,
    // mouse position or decoded text is needed.
    static void ClickLink(FrameId link) {
        FrameNotifyParent(FrameGetChild(link, 0), CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    }

    FrameId m_parent = 0;
    // True makes SetUp skip CreateRoot. UiCtlUrlMouseTest sets it.
    bool m_noRoot = false;
};

TEST_F(UiCtlUrlTest, ALabelOpensItsRowsPageAndChangesWithItsRow) {
    EXPECT_EQ(26u, UiCtlUrlGetUrlId(0));
    EXPECT_EQ(40153u, UiCtlUrlGetLabelText(0));
    // Rows 14 to 21 run in step with their pages and label texts: for k = 3, row 17 gives page 43
    // and text 87518.
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(40 + k, UiCtlUrlGetUrlId(14 + k));
        EXPECT_EQ(87515 + k, UiCtlUrlGetLabelText(14 + k));
    }
    EXPECT_EQ(51u, UiCtlUrlGetUrlId(25));

    // The creation parameter is the row, not the page: row 11 shows text 12 and opens page 4.
    const FrameId label = FrameCreate(m_parent, 0, 3, UiCtlUrlProc, 11, nullptr);
    char16_t coded[64];
    CtlTextGetCodedText(label, coded, 64);
    EXPECT_EQ(std::u16string(TextEncode(12)), coded);
    FrameNotifyParent(label, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(std::vector<std::string>{BuiltIn(4)}, s_asked);

    // The row number travels in the message pointer itself, so nothing is dereferenced. Row 12
    // must change both the text, to 31412, and the page, to 8.
    FrameSendMessage(label, UI_CTL_URL_MSG_SET_ROW, (const void*)(uintptr_t)12, nullptr);
    CtlTextGetCodedText(label, coded, 64);
    EXPECT_EQ(std::u16string(TextEncode(31412)), coded);
    FrameNotifyParent(label, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    // The list was not cleared after the first click, so it also shows that changing the row
    // opened nothing by itself.
    EXPECT_EQ((std::vector<std::string>{BuiltIn(4), BuiltIn(8)}), s_asked);
}

// The label's text is decoded in the background and its text control
// notifies the same number as a click: only the mouse's click opens a page.
class UiCtlUrlMouseTest : public UiCtlUrlTest {
protected:
    void SetUp() override {
        m_noRoot = true;
        UiCtlUrlTest::SetUp();
    }
};

TEST_F(UiCtlUrlMouseTest, OnlyAClickOfTheMouseOpensTheLabelsPage) {
    FrameSetRect(m_parent, {0, 0}, {600, 600});
    const FrameId label = FrameCreate(m_parent, 0, 3, UiCtlUrlProc, 13, nullptr);
    FrameSetRect(label, {100, 100}, {200, 40});
    const FrameId link = Link();
    FrameSetRect(link, {100, 300}, {200, 40});
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, (const void*)(uintptr_t)7, nullptr);
    // These steps give the background decoding time to finish and notify. The list must still be
    // empty afterwards, or a label would open its page merely by being shown.
    for (int i = 0; i < 4; ++i)
        frametest::Step(16);
    EXPECT_TRUE(s_asked.empty());
    Run("mouse 150 120; step; press 0 150 120; step; release 0 150 120; step");
    EXPECT_EQ(std::vector<std::string>{BuiltIn(17)}, s_asked);
    // The point lies 4 units inside the link's left edge and halfway up its 40 units of height.
    Run("mouse 104 320; step; press 0 104 320; step; release 0 104 320; step");
    EXPECT_EQ((std::vector<std::string>{BuiltIn(17), "https://wiki.kestrune.com/Game_link:Skill_7"}),
              s_asked);
}

// The coded text of the tip showing now, "" when none shows.
std::u16string ShownTip() {
    // The tip is a child of frame 0 found by its reserved code, and its own first child holds the
    // text.
    const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    CtlTextMlCodedText coded = {nullptr, 0};
    if (!tip || !CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded))
        return u"";
    // The coded text is copied by its given length before the control's buffer is given back;
    // after the free, coded.text must not be read.
    std::u16string text(coded.text, coded.length);
    CtlTextMlFreeCodedText(&coded);
    return text;
}

TEST_F(UiCtlUrlMouseTest, TheTipShowsTheAddressInTheTextLanguage) {
    FrameSetRect(m_parent, {0, 0}, {600, 600});
    const FrameId link = Link();
    FrameSetRect(link, {100, 300}, {200, 40});
    Run("step; mouse 104 320; step; mouse 105 321; step");
    // The tip appears some steps after the mouse rests, so this polls, with a limit of 200 steps.
    // If no tip comes, ShownTip stays empty and the search for the address below fails instead of
    // the test hanging.
    for (int i = 0; i < 200 && ShownTip().empty(); ++i)
        frametest::Step(16);
    EXPECT_NE(std::u16string::npos, ShownTip().find(u"www.kestrune.com/en/"));
    EXPECT_EQ(std::u16string::npos, ShownTip().find(u"https:"));

    UrlSetLanguage(2);
    // The mouse does not move after the language change: the font set broadcast and one step must
    // bring the open tip to the new address.
    FrameSetFontSet(0, FRAME_FONT_SET_BROADCAST_FLAG);
    frametest::Step(16);
    EXPECT_NE(std::u16string::npos, ShownTip().find(u"www.kestrune.com/fr/"));

    // Retargeting the link while its tip is open must update the tip too. For a wiki page it names
    // the host alone, hence no "Guild".
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, u"Red Hand", nullptr);
    frametest::Step(16);
    EXPECT_NE(std::u16string::npos, ShownTip().find(u"wiki.kestrune.com"));
    EXPECT_EQ(std::u16string::npos, ShownTip().find(u"Guild"));

    // The panel fits the address, its margins aside, not the tip's width limit.
    frametest::Step(16);
    const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    ASSERT_TRUE(tip);
    FrameSize text = {0, 0};
    FrameMeasureUnbounded(&text, FrameGetChild(tip, 0));
    // The layout must run before the panel's rectangle is read, so that it reflects the current
    // text.
    FrameLayoutPass();
    const FrameRect panel = frametest::OuterOf(tip);
    FrameMargins margins = {};
    FrameGetMargins(&margins, tip);
    // Guards the comparison below, which an empty text in a panel of bare margins would also pass.
    EXPECT_GT(text.width, 20);
    EXPECT_NEAR(text.width + margins.left + margins.right, panel.x1 - panel.x0, 1);
}

TEST_F(UiCtlUrlTest, RowsPastTheTableAreFatal) {
    // Row 25 is the last one, so 26 is the first to fail. A death test runs its statement in a
    // separate process, so the parent frame here stays usable.
    EXPECT_DEATH(FrameCreate(m_parent, 0, 3, UiCtlUrlProc, 26, nullptr), "url < arrsize");
    const FrameId label = FrameCreate(m_parent, 0, 3, UiCtlUrlProc, 0, nullptr);
    EXPECT_DEATH(FrameSendMessage(label, UI_CTL_URL_MSG_SET_ROW, (const void*)(uintptr_t)40, nullptr),
                 "url < arrsize");
}

// Finds the lowest map whose region type is 2, or is not 2 when explorable is false. The search
// starts at 1, which leaves 0 free to mean that none was found.
uint32_t MapOfRegionType(bool explorable) {
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        if ((ConstMissionGetClientData(map)->regionType == 2) == explorable)
            return map;
    }
    return 0;
}

TEST_F(UiCtlUrlTest, EveryKindOfLinkHasItsAddress) {
    const FrameId link = Link();
    EXPECT_EQ(BuiltIn(4), Url(link));
    const std::string wiki = "https://wiki.kestrune.com/";
    const uint32_t explorable = MapOfRegionType(true);
    const uint32_t mission = MapOfRegionType(false);
    ASSERT_NE(0u, explorable);
    // The same map gives an outpost or an explorable address depending on the kind beside it; with
    // the game kind, the region type decides between explorable and mission. These blocks are
    // locals because the table below keeps pointers to them.
    const UiCtlWebLinkMap outpost = {explorable, UI_CTL_WEB_LINK_MAP_OUTPOST};
    const UiCtlWebLinkMap area = {explorable, UI_CTL_WEB_LINK_MAP_GAME};
    const UiCtlWebLinkMap missionMap = {mission, UI_CTL_WEB_LINK_MAP_GAME};
    struct Case {
        uint32_t msgId;
        const void* msg;
        std::string url;
    };
    // What msg holds depends on the message: a number in the pointer itself, a UTF-16 name, or a
    // map block. In guild names a space becomes an underscore and other special characters are
    // escaped as UTF-8 bytes, so the accented e, bytes C3 A9, gives %C3%A9 and the apostrophe %27.
    const Case cases[] = {
        {UI_CTL_WEB_LINK_MSG_SET_URL, (const void*)(uintptr_t)48, BuiltIn(48)},
        {UI_CTL_WEB_LINK_MSG_SET_QUEST, (const void*)(uintptr_t)1439, wiki + "Game_link:Quest_1439"},
        {UI_CTL_WEB_LINK_MSG_SET_GUILD, u"The Red Hand", wiki + "Guild:The_Red_Hand"},
        {UI_CTL_WEB_LINK_MSG_SET_GUILD, u"Caf\u00e9 d'or", wiki + "Guild:Caf%C3%A9_d%27or"},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, &outpost, wiki + "Game_link:Outpost_" + std::to_string(explorable)},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, &area, wiki + "Game_link:Explorable_" + std::to_string(explorable)},
        {UI_CTL_WEB_LINK_MSG_SET_MAP, &missionMap, wiki + "Game_link:Mission_" + std::to_string(mission)},
        {UI_CTL_WEB_LINK_MSG_SET_SKILL, (const void*)(uintptr_t)3432, wiki + "Game_link:Skill_3432"},
        {UI_CTL_WEB_LINK_MSG_SET_PROFESSION, (const void*)(uintptr_t)10,
         wiki + "Game_link:Skills_for_profession_10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each case so that the click must yield exactly one request, for the address
        // just set.
        s_asked.clear();
        FrameSendMessage(link, c.msgId, c.msg, nullptr);
        EXPECT_EQ(c.url, Url(link));
        ClickLink(link);
        EXPECT_EQ(std::vector<std::string>{c.url}, s_asked);
    }
    // A link that was available tells nobody again.
    EXPECT_TRUE(s_notified.empty());
}

// A guild's whole name in a script of three-byte characters is nine bytes
// a character once escaped: the address takes it all.
TEST_F(UiCtlUrlTest, ALongNonLatinGuildNameGivesAWholeAddress) {
    const FrameId link = Link();
    // 31 characters of 9 escaped bytes make 279, and the 32 before them bring the address to 311,
    // plus its terminator. A smaller buffer anywhere on the way would cut it.
    const std::u16string name(31, u'\u5b57');
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, name.c_str(), nullptr);
    std::string page = "https://wiki.kestrune.com/Guild:";
    for (int i = 0; i < 31; ++i)
        page += "%E5%AD%97";
    EXPECT_EQ(page, Url(link));
    EXPECT_EQ("wiki.kestrune.com", Tip(link));

    // A skill link afterwards keeps nothing of the name.
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, (const void*)(uintptr_t)5, nullptr);
    EXPECT_EQ("https://wiki.kestrune.com/Game_link:Skill_5", Url(link));
}

TEST_F(UiCtlUrlTest, TheTipShowsTheAddressWithoutSchemeForTheCurrentLanguage) {
    const FrameId link = Link();
    // The first 8 characters are the scheme and its slashes, which the tip leaves out.
    EXPECT_EQ(BuiltIn(4).substr(8), Tip(link));
    UrlSetLanguage(2);
    EXPECT_EQ(BuiltIn(4).substr(8), Tip(link));
    EXPECT_NE(std::string::npos, Tip(link).find("/fr/"));
    EXPECT_TRUE(FrameHasTip(FrameGetChild(link, 0)));
    // The host decides, not the path: "wiki" after the main site's host does not count.
    EXPECT_TRUE(UiIsWikiUrl("https://wiki.kestrune.com/x"));
    EXPECT_FALSE(UiIsWikiUrl("https://www.kestrune.com/wiki"));
}

// Most numbers here are the first past their range; quest 1439, skill 3432 and profession 10 are
// accepted in EveryKindOfLinkHasItsAddress. The bad kind comes with the valid map 1, so only the
// kind can trip the check.
TEST_F(UiCtlUrlTest, OutOfRangeValuesAreFatal) {
    const FrameId link = Link();
    const UiCtlWebLinkMap badMap = {MISSIONS, 0};
    const UiCtlWebLinkMap badKind = {1, 2};
    EXPECT_DEATH(FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_URL, (const void*)(uintptr_t)0, nullptr),
                 "urlId != URL_ID_NONE");
    EXPECT_DEATH(FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_URL, (const void*)(uintptr_t)52, nullptr),
                 "urlId < URL_IDS");
    EXPECT_DEATH(FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_QUEST, (const void*)(uintptr_t)1440, nullptr),
                 "challengeId");
    // The expected message is a regular expression, so the brackets need escaping.
    EXPECT_DEATH(FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, u"", nullptr), "guildName\\[0\\]");
    EXPECT_DEATH(FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_MAP, &badMap, nullptr), "missionId");
    EXPECT_DEATH(FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_MAP, &badKind, nullptr), "missionMap");
    EXPECT_DEATH(FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, (const void*)(uintptr_t)3433, nullptr),
                 "skillId");
    EXPECT_DEATH(
        FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_PROFESSION, (const void*)(uintptr_t)11, nullptr),
        "professionId");
}

TEST_F(UiCtlUrlTest, TheLinkReportsItsTextAndAvailability) {
    const FrameId link = Link();
    uint32_t available = 0;
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_IS_AVAILABLE, nullptr, &available);
    EXPECT_EQ(1u, available);
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_TEXT, TextEncode(31412), nullptr);
    TArray<char16_t> text;
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_GET_TEXT, nullptr, &text);
    // Stops the test before Last() would read an empty array. The text comes with its terminator,
    // so even an empty one counts 1.
    ASSERT_LE(1u, text.Count());
    EXPECT_EQ(0, text.Last());
    // The button's new text, and whatever its 8 carries, reach the parent as 7.
    FrameNotifyParent(FrameGetChild(link, 0), 8, 5, 0);
    // "7 0" comes from setting the text and "7 5" from the button's notice 8, whose parameter 5 is
    // passed on.
    EXPECT_EQ((std::vector<std::string>{"7 0", "7 5"}), s_notified);
}

} // namespace
