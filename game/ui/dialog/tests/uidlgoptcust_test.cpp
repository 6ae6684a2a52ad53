// The interface customization page over a host of movable windows: the check
// boxes it lists (fewer in observer mode), the windows they show and follow,
// the placement handles it makes and removes, and its buttons that put the
// windows back to their defaults or to where they stood.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/ui/uimsg.h"

#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"

#include <vector>

using namespace uitest;

namespace {

constexpr uint32_t HOST_CODE = 98;
// Window i has frame code 10 + i, preference 30 + i and handle code 135 + i, so window 5 is frame
// 15, preference 35 and handle 140. With 26 windows the frames end at 35, short of the first
// handle, so both can be children of one host.
constexpr uint32_t FIRST_WINDOW_CODE = 10;
constexpr uint32_t FIRST_WINDOW_PREF = 30;
constexpr uint32_t FIRST_HANDLE_CODE = 135;
constexpr uint32_t WINDOWS = 26;
constexpr uint32_t OBSERVER_WINDOWS = 9;
// The window that gets a handle but no check box.
constexpr uint32_t UNCHECKED_WINDOW = 3;

// Kept at file scope because HostProc is a plain function that cannot reach the fixture. SetUp
// clears it so that one test's mode does not leak into the next.
bool s_observer;

// Answers the query as the game view does: its children are the windows.
int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_QUERY_PLACEABLE_WINDOWS) {
        auto& windows = *static_cast<DlgCustomizeWindows*>(reply);
        // The host names itself as owner, and Handles() later looks for the handles among its
        // children.
        windows.owner = hdr.frameId;
        windows.count = s_observer ? OBSERVER_WINDOWS : WINDOWS;
        for (uint32_t i = 0; i < windows.count; ++i)
            windows.windows[i] = {FIRST_WINDOW_CODE + i, FIRST_WINDOW_PREF + i,
                                  i == UNCHECKED_WINDOW ? DLG_CUSTOMIZE_WINDOW_NO_CHECK : 0u};
        windows.firstHandleCode = FIRST_HANDLE_CODE;
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

class DlgCustomizeTest : public UiOptionsTest {
protected:
    void SetUp() override {
        UiOptionsTest::SetUp();
        s_observer = false;
    }

    // The mode, the subscription and the windows must all be in place before the toggle opens the
    // page, since the page's list comes from HostProc's answer.
    void Open(bool observer) {
        s_observer = observer;
        Enter(UI_STATE_GAME);
        m_host = FrameCreate(m_root, 0, HOST_CODE, HostProc, 0, nullptr);
        FrameSubscribe(m_host, UI_MSG_QUERY_PLACEABLE_WINDOWS);
        // All 26 windows exist in observer mode too, so the shorter list there comes from the
        // reply's count and not from absent frames.
        for (uint32_t i = 0; i < WINDOWS; ++i) {
            const FrameId window = FrameCreate(m_host, 0, FIRST_WINDOW_CODE + i, FrameDefProc, 0, nullptr);
            FrameSetTitle(window, TextEncodeParams(8, TEXT_PARAM_LITERAL1, u"Window", 0));
        }
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD_CUSTOMIZE));
        ASSERT_NE(0u, Page(DLG_OPTIONS_PAGE_CUSTOMIZE));
        Settle();
    }

    static FrameId Child(uint32_t code) { return PageChild(DLG_OPTIONS_PAGE_CUSTOMIZE, code); }
    // Boxes are found by preference id, not by window frame code: Box(2) looks up child 32. The
    // result is 0 for a window without a box.
    static FrameId Box(uint32_t window) {
        return FrameGetChild(CtlViewGetPage(Child(DLG_CUSTOMIZE_CHILD_LIST)), FIRST_WINDOW_PREF + window);
    }
    // Looks through all 26 codes in either mode, so a handle made beyond an observer's nine would
    // be counted as well.
    uint32_t Handles() const {
        uint32_t count = 0;
        for (uint32_t i = 0; i < WINDOWS; ++i)
            count += FrameGetChild(m_host, FIRST_HANDLE_CODE + i) ? 1 : 0;
        return count;
    }
    static void Move(uint32_t window) {
        PrefWindow record = {};
        PrefGetWindow(FIRST_WINDOW_PREF + window, &record);
        record.coords[0] += 40;
        record.coords[2] += 40;
        PrefSetWindow(FIRST_WINDOW_PREF + window, record);
    }

    FrameId m_host = 0;
};

TEST_F(DlgCustomizeTest, ListsTheViewsWindowsWithHandlesThatGoWithTheDialog) {
    for (const bool observer : {false, true}) {
        SCOPED_TRACE(observer ? "observer" : "player");
        // One window hidden and one shown, so both box states are covered. Both indices are below
        // nine and neither is 3, so they have boxes in either mode.
        PrefSetWindowVisible(FIRST_WINDOW_PREF + 1, false);
        PrefSetWindowVisible(FIRST_WINDOW_PREF + 2, true);
        Open(observer);
        const uint32_t listed = observer ? OBSERVER_WINDOWS : WINDOWS;
        EXPECT_EQ(listed, Handles());
        for (uint32_t i = 0; i < WINDOWS; ++i) {
            SCOPED_TRACE(i);
            // Window 3 is false in both modes; window 9 is true for a player and false for an
            // observer, whose list ends at 8.
            const bool boxed = i < listed && i != UNCHECKED_WINDOW;
            ASSERT_EQ(boxed, Box(i) != 0);
            if (boxed) {
                EXPECT_EQ(PrefIsWindowVisible(FIRST_WINDOW_PREF + i), CtlBtnIsChecked(Box(i)));
            }
        }
        EXPECT_FALSE(CtlBtnIsChecked(Box(1)));
        EXPECT_TRUE(CtlBtnIsChecked(Box(2)));
        EXPECT_FALSE(Enabled(Child(DLG_CUSTOMIZE_CHILD_REVERT)));

        // The same command closes the open page, and the toggle then returns false.
        EXPECT_FALSE(UiToggleOptions(DLG_OPTIONS_KEY_CMD_CUSTOMIZE));
        Settle();
        EXPECT_EQ(0u, Options());
        EXPECT_EQ(0u, Handles());
        // Restarts the interface so that the observer round builds its host and windows from
        // nothing.
        UiShutdown();
        UiInitialize();
        Reset();
    }
}

TEST_F(DlgCustomizeTest, ABoxShowsItsWindowAtOnceAndFollowsItWhenClosedElsewhere) {
    PrefSetWindowVisible(FIRST_WINDOW_PREF, false);
    Open(false);
    ASSERT_FALSE(CtlBtnIsChecked(Box(0)));
    CtlBtnClick(Box(0));
    EXPECT_TRUE(PrefIsWindowVisible(FIRST_WINDOW_PREF));
    CtlBtnClick(Box(0));
    EXPECT_FALSE(PrefIsWindowVisible(FIRST_WINDOW_PREF));

    // Here the preference changes without a click. Going to true and then to false forces at least
    // one real change, whatever the window's state was before.
    PrefSetWindowVisible(FIRST_WINDOW_PREF + 5, true);
    EXPECT_TRUE(CtlBtnIsChecked(Box(5)));
    PrefSetWindowVisible(FIRST_WINDOW_PREF + 5, false);
    EXPECT_FALSE(CtlBtnIsChecked(Box(5)));
}

TEST_F(DlgCustomizeTest, ResetPutsTheWindowsAtTheirDefaultsAndRevertWhereTheyStood) {
    Move(7); // moved before the page opened: where revert brings it back
    PrefWindow before = {};
    PrefGetWindow(FIRST_WINDOW_PREF + 7, &before);
    Open(false);
    const FrameId reset = Child(DLG_CUSTOMIZE_CHILD_DEFAULTS);
    const FrameId revert = Child(DLG_CUSTOMIZE_CHILD_REVERT);
    EXPECT_FALSE(Enabled(revert));

    CtlBtnClick(reset);
    EXPECT_TRUE(PrefIsWindowDefault(FIRST_WINDOW_PREF + 7));
    EXPECT_FALSE(Enabled(reset));
    EXPECT_TRUE(Enabled(revert));

    CtlBtnClick(revert);
    PrefWindow after = {};
    PrefGetWindow(FIRST_WINDOW_PREF + 7, &after);
    // The record compared with is the shifted one: revert undoes what happened since the page
    // opened, not the move made before it.
    EXPECT_TRUE(PrefWindowEqual(before, after));
    EXPECT_FALSE(Enabled(revert));
    // Window 7 is off its default again, so there is something to reset.
    EXPECT_TRUE(Enabled(reset));

    // A move while the page is open enables both again.
    CtlBtnClick(reset);
    Move(2);
    EXPECT_TRUE(Enabled(reset));
    EXPECT_TRUE(Enabled(revert));
    // A window the page does not list changes nothing.
    CtlBtnClick(reset);
    // Reset, revert and reset again leave the listed windows at their defaults with the reset
    // button disabled, the state the last check needs.
    CtlBtnClick(revert);
    CtlBtnClick(reset);
    // Index 31 means preference 61, past the listed range of 30 to 55.
    Move(WINDOWS + 5);
    EXPECT_FALSE(Enabled(reset));
}

} // namespace
