// The options dialog drawn by the real driver on the headless binding and
// held to reference images: each page before login and in the game, the
// message of a refused language, and a key captured on the key-binding
// page. Texts show as the text system shows ids without string files.
#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/tests/uitestkit.h"

#include "game/pref/pref.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frinput.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "tests/support/testgolden.h"
#include "tests/support/testworldview.h"
#include "tests/support/testprop.h"

#include <optional>
#include <string>

namespace {

class DlgOptionsGoldenTest : public uitest::UiGoldenTest {
protected:
    void SetUp() override {
        UiGoldenTest::SetUp();
        PrefInitialize();
        m_props.emplace();
        ISndResetForTest();
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInitialize(1);
        DlgOptionsSetLastPage(0);
    }
    void TearDown() override {
        m_props.reset();
        UiGoldenTest::TearDown();
        ISndResetForTest();
        PrefShutdown();
    }

    void Open(bool inGame, uint32_t page) {
        CreateRoot();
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
        ASSERT_EQ(c.page, CtlPageGetSelected(FrameGetChild(Options(), DLG_OPTIONS_CHILD_TABS)));
        EXPECT_TRUE(TestGoldenMatch(__FILE__, c.name, Draw(), {40, 8}));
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
    const uint32_t index = CtlDropListAppendItem(languages, u"", 3);
    CtlDropListSelect(languages, (int)index);
    FrameNotifyParent(languages, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    ASSERT_NE(0u, FrameGetChild(UiGetRoot(), UI_ROOT_CHILD_DIALOG));
    Draw();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "options_refused_language", Draw(), {40, 8}));
}

TEST_F(DlgOptionsGoldenTest, ACapturedKey) {
    Open(true, DLG_OPTIONS_PAGE_KEYS);
    Draw();
    const FrameId field =
        FrameGetChild(DlgOptionsGetPage(Options(), DLG_OPTIONS_PAGE_KEYS), DLG_KEY_CHILD_CAPTURE);
    FrameSetFocus(field);
    Run("down Q; up Q");
    ASSERT_EQ((int32_t)inputtest::KeyCode("Q"), DlgKeyGetCurrentKey());
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "options_captured_key", Draw(), {40, 8}));
}

} // namespace
