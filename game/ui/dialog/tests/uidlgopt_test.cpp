// The options dialog: opened and closed by its keys and its broadcast where
// the state allows, its tabs before login and in the game, the page it
// starts on, the placement mode it announces, and its place kept across
// openings.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/ui/dialog/uictldlg.h"
#include "game/ui/uimsg.h"

#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtext.h"

#include <vector>

using namespace uitest;

namespace {

std::vector<uint32_t> s_modes;

// Hears the placement mode as the placement handles do.
int ModeProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_PLACEMENT_MODE)
        s_modes.push_back(*static_cast<const uint32_t*>(msg));
    return FrameDefProc(hdr, msg, reply);
}

class DlgOptionsTest : public UiOptionsTest {
protected:
    void SetUp() override {
        UiOptionsTest::SetUp();
        s_modes.clear();
    }
    // The placement modes announced since the last call.
    std::vector<uint32_t> Modes() {
        if (!m_listener) {
            m_listener = FrameCreate(m_root, FRAME_STYLE_HIDDEN, 99, ModeProc, 0, nullptr);
            FrameSubscribe(m_listener, UI_MSG_PLACEMENT_MODE);
        }
        std::vector<uint32_t> seen;
        seen.swap(s_modes);
        return seen;
    }
    void Reset() {
        UiOptionsTest::Reset();
        m_listener = 0;
    }

    FrameId m_listener = 0;
    static void ClickTab(uint32_t page) { CtlBtnClick(FrameGetChild(Tabs(), page + CTL_PAGE_NONE)); }
};

TEST_F(DlgOptionsTest, OpensWhereTheStateAllowsAndClosesOnTheSameCommand) {
    constexpr uint32_t BROADCAST = 0;
    struct Case {
        UI_STATE state;
        uint32_t command; // or BROADCAST
        uint32_t styles;  // the dialog's own styles; 0: no dialog
    };
    const Case cases[] = {
        {UI_STATE_LOGIN, DLG_OPTIONS_KEY_CMD, FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_PREGAME},
        {UI_STATE_LOGIN, BROADCAST, FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_PREGAME},
        {UI_STATE_LOGIN, DLG_OPTIONS_KEY_CMD_CUSTOMIZE, 0},
        {UI_STATE_CHAR_SELECT, DLG_OPTIONS_KEY_CMD, FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_PREGAME},
        {UI_STATE_LOADING, DLG_OPTIONS_KEY_CMD, 0},
        {UI_STATE_LOADING, BROADCAST, 0},
        {UI_STATE_GAME, DLG_OPTIONS_KEY_CMD, FRAME_STYLE_POPUP},
        {UI_STATE_GAME, BROADCAST, FRAME_STYLE_POPUP},
        {UI_STATE_GAME, DLG_OPTIONS_KEY_CMD_CUSTOMIZE, FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_CUSTOMIZE},
    };
    constexpr uint32_t OWN_STYLES =
        FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_PREGAME | DLG_OPTIONS_STYLE_CUSTOMIZE;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Narrow(UiGetStateName(c.state))) + " " + std::to_string(c.command));
        Enter(c.state);
        const auto open = [&] {
            if (c.command == BROADCAST)
                FrameBroadcast(UI_MSG_SHOW_OPTIONS, nullptr, nullptr);
            else
                PressCommand(c.command);
        };
        open();
        if (!c.styles) {
            EXPECT_EQ(0u, Options());
        } else {
            ASSERT_NE(0u, Options());
            EXPECT_EQ(c.styles, FrameTestStyles(Options(), OWN_STYLES));
            EXPECT_TRUE(FrameHasClass(Options(), UiCtlDlgProc));
            EXPECT_TRUE(FrameHasClass(Options(), DlgOptionsProc));
            open();
            EXPECT_EQ(0u, Options()) << "the same command closes it";
        }
        UiShutdown();
        UiInitialize();
        Reset();
    }
}

// Before login the key bindings and the customization have no page: their
// tabs take no click, and a remembered key-binding page is not where the
// dialog starts; nothing is announced.
TEST_F(DlgOptionsTest, BeforeLoginTheGameOnlyPagesAreDisabled) {
    for (const uint32_t remembered : {DLG_OPTIONS_PAGE_KEYS, DLG_OPTIONS_PAGE_CUSTOMIZE}) {
        SCOPED_TRACE(remembered);
        Enter(UI_STATE_LOGIN);
        DlgOptionsSetLastPage(remembered);
        Modes();
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        EXPECT_TRUE(Modes().empty());
        EXPECT_EQ(DLG_OPTIONS_PAGE_GENERAL, CtlPageGetSelected(Tabs()));
        EXPECT_FALSE(CtlPageIsEnabled(Tabs(), DLG_OPTIONS_PAGE_KEYS));
        EXPECT_FALSE(CtlPageIsEnabled(Tabs(), DLG_OPTIONS_PAGE_CUSTOMIZE));
        EXPECT_EQ(0u, Page(DLG_OPTIONS_PAGE_KEYS));
        ClickTab(DLG_OPTIONS_PAGE_KEYS);
        EXPECT_EQ(DLG_OPTIONS_PAGE_GENERAL, CtlPageGetSelected(Tabs()));
        EXPECT_EQ(remembered, DlgOptionsGetLastPage());
        EXPECT_NE(0u, Page(DLG_OPTIONS_PAGE_GENERAL));
        UiShutdown();
        UiInitialize();
        Reset();
    }
}

// Opened on the customization page the dialog shows it and announces the
// placement mode; the pages the player then visits are not remembered.
TEST_F(DlgOptionsTest, TheCustomizationKeyShowsItsPageAndLeavesTheRememberedOneAlone) {
    Enter(UI_STATE_GAME);
    DlgOptionsSetLastPage(DLG_OPTIONS_PAGE_AUDIO);
    Modes();
    ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD_CUSTOMIZE));
    EXPECT_EQ(DLG_OPTIONS_PAGE_CUSTOMIZE, CtlPageGetSelected(Tabs()));
    EXPECT_EQ(std::vector<uint32_t>{1}, Modes());
    ClickTab(DLG_OPTIONS_PAGE_GENERAL);
    EXPECT_EQ(DLG_OPTIONS_PAGE_GENERAL, CtlPageGetSelected(Tabs()));
    EXPECT_EQ(std::vector<uint32_t>{0}, Modes());
    EXPECT_EQ(DLG_OPTIONS_PAGE_AUDIO, DlgOptionsGetLastPage());
}

// In the game the page last chosen is where the next dialog starts.
TEST_F(DlgOptionsTest, TheNextDialogStartsOnThePageLastChosen) {
    Enter(UI_STATE_GAME);
    ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
    Modes();
    ClickTab(DLG_OPTIONS_PAGE_KEYS);
    EXPECT_EQ(DLG_OPTIONS_PAGE_KEYS, DlgOptionsGetLastPage());
    EXPECT_EQ(std::vector<uint32_t>{0}, Modes());
    UiToggleOptions(DLG_OPTIONS_KEY_CMD);
    ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
    EXPECT_EQ(DLG_OPTIONS_PAGE_KEYS, CtlPageGetSelected(Tabs()));
    EXPECT_NE(0u, Page(DLG_OPTIONS_PAGE_KEYS));
    EXPECT_EQ(std::vector<uint32_t>{0}, Modes());
}

// The player drags the dialog by its title; the next one opens where it
// was left, in the game and before login each in its own preference.
TEST_F(DlgOptionsTest, AMovedDialogReopensInTheSamePlace) {
    for (const UI_STATE state : {UI_STATE_GAME, UI_STATE_LOGIN}) {
        SCOPED_TRACE(Narrow(UiGetStateName(state)));
        Enter(state);
        const uint32_t pref =
            state == UI_STATE_GAME ? DLG_OPTIONS_PREF_WINDOW : DLG_OPTIONS_PREF_WINDOW_PREGAME;
        const uint32_t other =
            state == UI_STATE_GAME ? DLG_OPTIONS_PREF_WINDOW_PREGAME : DLG_OPTIONS_PREF_WINDOW;
        PrefWindow otherBefore = {};
        PrefGetWindow(other, &otherBefore);
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        Run("step");
        const FrameRect before = frametest::OuterOf(Options());
        const float titleY = before.y1 - 8;
        Run("press 0 400 " + std::to_string(titleY) + "; mouse 350 " + std::to_string(titleY - 40) +
            "; mouse 300 " + std::to_string(titleY - 100) + "; release 0 300 " +
            std::to_string(titleY - 100) + "; step");
        Settle();
        const FrameRect moved = frametest::OuterOf(Options());
        ASSERT_FLOAT_EQ(before.x0 - 100, moved.x0);
        ASSERT_FLOAT_EQ(before.y0 - 100, moved.y0);
        PrefWindow record = {};
        PrefGetWindow(pref, &record);
        EXPECT_EQ(PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_TOP, record.flags);
        EXPECT_FLOAT_EQ(moved.x0, record.coords[0]);
        EXPECT_FLOAT_EQ(1024 - moved.y1, record.coords[1]);
        EXPECT_FLOAT_EQ(moved.x1, record.coords[2]);
        EXPECT_FLOAT_EQ(1024 - moved.y0, record.coords[3]);
        PrefWindow otherAfter = {};
        PrefGetWindow(other, &otherAfter);
        EXPECT_TRUE(PrefWindowEqual(otherBefore, otherAfter));

        UiToggleOptions(DLG_OPTIONS_KEY_CMD);
        ASSERT_EQ(0u, Options());
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        Run("step");
        const FrameRect reopened = frametest::OuterOf(Options());
        EXPECT_FLOAT_EQ(moved.x0, reopened.x0);
        EXPECT_FLOAT_EQ(moved.y0, reopened.y0);
        EXPECT_FLOAT_EQ(moved.x1, reopened.x1);
        EXPECT_FLOAT_EQ(moved.y1, reopened.y1);
        UiShutdown();
        UiInitialize();
        Reset();
    }
}

// The version line along the lower edge, the tabs filling the rest.
TEST_F(DlgOptionsTest, TheTabsFillTheDialogAboveTheVersionLine) {
    Enter(UI_STATE_GAME);
    ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
    Settle();
    const FrameRect version = frametest::OuterOf(FrameGetChild(Options(), DLG_OPTIONS_CHILD_VERSION));
    const FrameRect tabs = frametest::OuterOf(Tabs());
    EXPECT_GT(version.y1, version.y0);
    EXPECT_FLOAT_EQ(version.y1, tabs.y0);
    EXPECT_GT(tabs.y1 - tabs.y0, 400);
}

} // namespace

namespace {

// A bigger interface maps the same window to fewer frame units: the dialog,
// open or opened again, stays wholly on the smaller screen, at its default
// place and at a place the player left it in the lower right corner.
TEST_F(DlgOptionsTest, ABiggerInterfaceKeepsTheDialogOnTheScreen) {
    // Step 1's font is 1.5 times the base, so the screen is 1024 / 1.5 units.
    IFrameFontReset();
    FrameFontRegister(0, 0, 0, 0, {10, 14}, 0, nullptr, nullptr);
    FrameFontRegister(0, 1, 0, 0, {10, 21}, 0, nullptr, nullptr);
    struct ScaleScope {
        ~ScaleScope() {
            FrameSetUiScale(0);
            IFrameFontReset();
        }
    } scope;
    for (const bool corner : {false, true}) {
        SCOPED_TRACE(corner ? "left in the corner" : "default place");
        FrameSetUiScale(0);
        if (corner) {
            const PrefWindow record = {PREF_WINDOW_ANCHOR_LEFT | PREF_WINDOW_ANCHOR_TOP,
                                       {384, 424, 1024, 1024}};
            PrefSetWindow(DLG_OPTIONS_PREF_WINDOW, record);
        }
        Enter(UI_STATE_GAME);
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        Settle();
        const FrameRect before = frametest::OuterOf(Options());
        ASSERT_FLOAT_EQ(640, before.x1 - before.x0);
        ASSERT_FLOAT_EQ(600, before.y1 - before.y0);
        if (corner) {
            ASSERT_FLOAT_EQ(1024, before.x1);
        }

        FrameSetUiScale(1);
        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(reopened ? "reopened" : "open");
            if (reopened) {
                UiToggleOptions(DLG_OPTIONS_KEY_CMD);
                ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
            }
            Settle();
            FrameSize screen = {};
            FrameGetScreenSize(&screen);
            ASSERT_FLOAT_EQ(1024 / 1.5f, screen.width);
            const FrameRect after = frametest::OuterOf(Options());
            EXPECT_GE(after.x0, 0);
            EXPECT_GE(after.y0, 0);
            EXPECT_LE(after.x1, screen.width);
            EXPECT_LE(after.y1, screen.height);
            EXPECT_FLOAT_EQ(640, after.x1 - after.x0) << "the dialog fits: it is moved, not cut";
            EXPECT_FLOAT_EQ(600, after.y1 - after.y0);
        }
        UiShutdown();
        UiInitialize();
        Reset();
    }
}

} // namespace
