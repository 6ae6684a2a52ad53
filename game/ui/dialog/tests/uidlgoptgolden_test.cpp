// The options dialog drawn by the real driver on the headless binding and
// held to reference images: each page before login and in the game, the
// message of a refused language, and a key captured on the key-binding
// page, and the customization page with the handles it lays over the game
// view's windows. Texts show as the text system shows ids without string files.
#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/tests/uitestkit.h"

#include "game/pref/pref.h"
#include "game/ui/uimsg.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "tests/support/testgolden.h"
#include "tests/support/testworldview.h"
#include "tests/support/testprop.h"

#include <optional>
#include <string>

namespace {

constexpr uint32_t HOST_CODE = 98;
constexpr uint32_t FIRST_WINDOW_CODE = 10;
constexpr uint32_t FIRST_WINDOW_PREF = 30;
constexpr uint32_t FIRST_HANDLE_CODE = 135;
// Three windows along the screen's edges, clear of the dialog.
const FrameRect WINDOW_RECTS[] = {{10, 10, 170, 90}, {620, 20, 790, 140}, {20, 470, 260, 590}};
const char16_t* const WINDOW_TITLES[] = {u"Map", u"Party", u"Chat"};
// The count comes from the rectangles, and WINDOW_TITLES is indexed with it, so a new window needs
// an entry in both arrays.
constexpr uint32_t WINDOWS = sizeof(WINDOW_RECTS) / sizeof(WINDOW_RECTS[0]);

// Answers the query as the game view does: its children are the windows.
int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The reply is the asker's own structure, filled in place. The owner is the host itself, which
    // is why the test later finds the handles among the host's children.
    if (hdr.msgId == UI_MSG_QUERY_PLACEABLE_WINDOWS) {
        auto& windows = *static_cast<DlgCustomizeWindows*>(reply);
        windows.owner = hdr.frameId;
        windows.count = WINDOWS;
        for (uint32_t i = 0; i < WINDOWS; ++i)
            windows.windows[i] = {FIRST_WINDOW_CODE + i, FIRST_WINDOW_PREF + i, 0u};
        windows.firstHandleCode = FIRST_HANDLE_CODE;
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

class DlgOptionsGoldenTest : public uitest::UiGoldenTest {
protected:
    void SetUp() override {
        UiGoldenTest::SetUp();
        PrefInitialize();
        // The property scope is held in an optional, so it can begin after the base setup and end
        // before the base teardown.
        m_props.emplace();
        ISndResetForTest();
        // The mute type is chosen before the sound system starts, so the audio page has working
        // sound without a real device.
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInitialize(1);
        // The remembered page outlives a dialog, so one left by an earlier test would otherwise
        // decide where this one opens.
        DlgOptionsSetLastPage(0);
    }
    void TearDown() override {
        m_props.reset();
        UiGoldenTest::TearDown();
        ISndResetForTest();
        // Preferences are shut down last, after the interface and the sound are gone.
        PrefShutdown();
    }

    void Open(bool inGame, uint32_t page) {
        CreateRoot();
        // A new root stands at login. The two broadcasts, in this order, take it into the game,
        // and the assertion below checks that they did.
        if (inGame) {
            FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
            FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
        }
        ASSERT_EQ(inGame ? UI_STATE_GAME : UI_STATE_LOGIN, UiGetState());
        DlgOptionsSetLastPage(page);
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
    }
    static FrameId Options() { return FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_OPTIONS); }

    std::optional<CTestPropScope> m_props;
};

TEST_F(DlgOptionsGoldenTest, EachPageBeforeLoginAndInTheGame) {
    struct Case {
        bool inGame;
        uint32_t page;
        const char* name;
    };
    // The key page has an image in the game alone. The other three pages are drawn in both states.
    const Case cases[] = {
        {false, DLG_OPTIONS_PAGE_GENERAL, "options_general_pregame"},
        {false, DLG_OPTIONS_PAGE_GRAPHICS, "options_graphics_pregame"},
        {false, DLG_OPTIONS_PAGE_AUDIO, "options_audio_pregame"},
        {true, DLG_OPTIONS_PAGE_GENERAL, "options_general_game"},
        {true, DLG_OPTIONS_PAGE_GRAPHICS, "options_graphics_game"},
        {true, DLG_OPTIONS_PAGE_AUDIO, "options_audio_game"},
        {true, DLG_OPTIONS_PAGE_KEYS, "options_keys_game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.inGame, c.page);
        // If the dialog had opened on another page, the image would be compared with the wrong
        // reference.
        ASSERT_EQ(c.page, CtlPageGetSelected(FrameGetChild(Options(), DLG_OPTIONS_CHILD_TABS)));
        EXPECT_TRUE(TestGoldenMatch(__FILE__, c.name, Draw(), {40, 8}));
        // A root cannot go back from the game to login here, so the interface is built anew for
        // each case. The reset also requires the world view and the client size to be set again
        // before the next drawing.
        UiShutdown();
        UiInitialize();
        Reset();
        frametest::CreateWorldView(0xFF203040u);
        frametest::ClientSize(WIDTH, HEIGHT);
    }
}

TEST_F(DlgOptionsGoldenTest, ARefusedLanguage) {
    Open(true, DLG_OPTIONS_PAGE_GENERAL);
    Draw();
    const FrameId languages = FrameGetChild(DlgOptionsGetPage(Options(), DLG_OPTIONS_PAGE_GENERAL),
                                            DLG_OPT_GENERAL_CHILD_LANGUAGES);
    // A row with the value 3 is added because the test needs a language that will be refused.
    // Selecting it does not tell the page, so the notification is sent by hand as the list would
    // send it.
    const uint32_t index = CtlDropListAppendItem(languages, u"", 3);
    CtlDropListSelect(languages, (int)index);
    FrameNotifyParent(languages, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    // The message hangs on the root and not on the options dialog, so it is looked for there.
    ASSERT_NE(0u, FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_DIALOG));
    Draw();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "options_refused_language", Draw(), {40, 8}));
}

TEST_F(DlgOptionsGoldenTest, ACapturedKey) {
    Open(true, DLG_OPTIONS_PAGE_KEYS);
    Draw();
    const FrameId field =
        FrameGetChild(DlgOptionsGetPage(Options(), DLG_OPTIONS_PAGE_KEYS), DLG_KEY_CHILD_CAPTURE);
    // The capture field takes keys while it has the focus, so this comes before the key is
    // pressed.
    FrameSetFocus(field);
    Run("down Q; up Q");
    ASSERT_EQ((int32_t)inputtest::KeyCode("Q"), DlgKeyGetCurrentKey());
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "options_captured_key", Draw(), {40, 8}));
}

TEST_F(DlgOptionsGoldenTest, TheCustomizationPageWithItsHandles) {
    // Open is not used here, because the host and its windows must exist between entering the game
    // and opening the dialog.
    CreateRoot();
    FrameBroadcast(UI_MSG_LOADING_START, nullptr, nullptr);
    FrameBroadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
    const FrameId host = FrameCreate(UiGetRoot(), FRAME_STYLE_FILL_PARENT, HOST_CODE, HostProc, 0, nullptr);
    // The host receives the query because it subscribes to it; without this the page would learn
    // of no windows and lay no handles.
    FrameSubscribe(host, UI_MSG_QUERY_PLACEABLE_WINDOWS);
    for (uint32_t i = 0; i < WINDOWS; ++i) {
        const FrameId window = FrameCreate(host, 0, FIRST_WINDOW_CODE + i, FrameDefProc, 0, nullptr);
        FrameSetTitle(window, TextEncodeParams(8, TEXT_PARAM_LITERAL1, WINDOW_TITLES[i], 0));
        const FrameRect& r = WINDOW_RECTS[i];
        // The rectangles hold two corners, but the call takes a corner and a size: {620, 20, 790,
        // 140} becomes 170 by 120 at 620, 20.
        FrameSetRect(window, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        // The middle window is set as hidden, so the image also covers the handle of a window that
        // is not shown. The loop below expects a handle for it too.
        PrefSetWindowVisible(FIRST_WINDOW_PREF + i, i != 1);
    }
    ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD_CUSTOMIZE));
    Draw();
    for (uint32_t i = 0; i < WINDOWS; ++i)
        ASSERT_NE(0u, FrameGetChild(host, FIRST_HANDLE_CODE + i)) << i;
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "options_customize_handles", Draw(), {40, 8}));
}

} // namespace
