// The options dialog as the player drives it: tabs, check boxes, drop lists
// and sliders of each page by clicks and keys through the frame system's
// input, each change in the preferences at once; a display mode kept by
// its confirmation or left to return, and a window dragged by its
// placement handle and put back.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/const/constkey.h"
#include "game/pref/pref.h"
#include "game/ui/uimsg.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpage.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/gr/grdevice.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "tests/support/grtestdriver.h"

#include "base/rtl/core/handle.h"

#include <string>

using namespace uitest;

namespace {

constexpr uint32_t KEY_UP = 31;    // OS_KEY_UP
constexpr uint32_t KEY_DOWN = 28;  // OS_KEY_DOWN
constexpr uint32_t KEY_RIGHT = 30; // OS_KEY_RIGHT

// The movable windows of the customization test's game view.
constexpr uint32_t HOST_CODE = 98;
constexpr uint32_t WINDOW_CODE = 10;
constexpr uint32_t WINDOW_PREF = 30;
constexpr uint32_t HANDLE_CODE = 135;

// Answers the query as the game view does, with one window.
int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_QUERY_PLACEABLE_WINDOWS) {
        auto& windows = *static_cast<DlgCustomizeWindows*>(reply);
        windows.owner = hdr.frameId;
        windows.count = 1;
        windows.windows[0] = {WINDOW_CODE, WINDOW_PREF, 0u};
        windows.firstHandleCode = HANDLE_CODE;
        return 0;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Places itself wherever its preference says, as the game view's windows do.
int WindowProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED) {
        const PrefMsgWindowChanged& changed = *static_cast<const PrefMsgWindowChanged*>(msg);
        if (changed.pref == WINDOW_PREF) {
            FramePosition position = {};
            PrefWindowToPosition(changed.record, &position);
            FrameSetPosition(hdr.frameId, position);
        }
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

class DlgOptionsInputTest : public UiOptionsTest {
protected:
    void SetUp() override {
        UiOptionsTest::SetUp();
        ISndResetForTest();
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInitialize(1);
    }
    void TearDown() override {
        UiOptionsTest::TearDown();
        ISndResetForTest();
    }

    // A left click in the middle of the frame as the screen shows it.
    void ClickOn(FrameId frame) {
        ASSERT_NE(0u, frame);
        const FrameRect at = frametest::OuterOf(frame);
        const std::string x = std::to_string((at.x0 + at.x1) / 2);
        const std::string y = std::to_string((at.y0 + at.y1) / 2);
        Run("mouse " + x + " " + y + "; press 0 " + x + " " + y + "; release 0 " + x + " " + y + "; step");
    }
    // A key pressed with the focus on the frame.
    void KeyOn(FrameId frame, uint32_t key) {
        FrameSetFocus(frame);
        Run("down " + std::to_string(key) + "; up " + std::to_string(key) + "; step");
    }
    // A click at a point of the screen.
    void ClickAt(float x, float y) {
        const std::string at = std::to_string((int)x) + " " + std::to_string((int)y);
        Run("mouse " + at + "; press 0 " + at + "; release 0 " + at + "; step");
    }
    void Tab(uint32_t page) {
        ClickOn(FrameGetChild(Tabs(), page + CTL_PAGE_NONE));
        Settle();
        ASSERT_EQ(page, CtlPageGetSelected(Tabs()));
    }
};

TEST_F(DlgOptionsInputTest, EachPageByClicksAndKeys) {
    Enter(UI_STATE_GAME);
    PressCommand(DLG_OPTIONS_KEY_CMD);
    ASSERT_NE(0u, Options());
    Settle();

    // General: a check box, the clock by keys, the field of view by a key.
    const uint32_t compass = PrefGetFlag(PREF_FLAG_COMPASS_LOCK);
    ClickOn(PageChild(DLG_OPTIONS_PAGE_GENERAL, 5));
    EXPECT_EQ(compass ? 0u : 1u, PrefGetFlag(PREF_FLAG_COMPASS_LOCK));
    const int32_t clock = PrefGetValue(PREF_VALUE_CLOCK_MODE);
    KeyOn(PageChild(DLG_OPTIONS_PAGE_GENERAL, DLG_OPT_GENERAL_CHILD_CLOCK), KEY_DOWN);
    EXPECT_EQ(clock + 1, PrefGetValue(PREF_VALUE_CLOCK_MODE));
    const int32_t fov = PrefGetValue(PREF_VALUE_CAMERA_FOV);
    KeyOn(PageChild(DLG_OPTIONS_PAGE_GENERAL, DLG_OPT_GENERAL_CHILD_CAMERA_FOV), KEY_RIGHT);
    EXPECT_EQ(fov + 1, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    // The chat filter's list opened by a click, its last row chosen by one.
    const FrameId filter = PageChild(DLG_OPTIONS_PAGE_GENERAL, DLG_OPT_GENERAL_CHILD_FILTER);
    ClickOn(filter);
    ASSERT_TRUE(CtlDropListIsOpen(filter));
    const FrameRect rows = frametest::OuterOf(FrameGetChild(filter, 0));
    const std::string x = std::to_string((rows.x0 + rows.x1) / 2);
    const std::string y = std::to_string(rows.y0 + 6);
    Run("mouse " + x + " " + y + "; press 0 " + x + " " + y + "; release 0 " + x + " " + y + "; step");
    EXPECT_EQ(2u, PrefGetChatFilter());

    // Audio: the music slider by a key, then by a click at its far end.
    Tab(DLG_OPTIONS_PAGE_AUDIO);
    const FrameId music = PageChild(DLG_OPTIONS_PAGE_AUDIO, DLG_OPT_AUDIO_CHILD_MUSIC);
    const int32_t volume = SliderValue(music);
    KeyOn(music, KEY_RIGHT);
    EXPECT_EQ(volume + 1, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    EXPECT_NEAR((float)(volume + 1) / 100.0f, SndGetVolume(SND_TYPE_MUSIC), 0.001f);
    const FrameRect track = frametest::OuterOf(music);
    const std::string end = std::to_string(track.x1 - 1);
    const std::string mid = std::to_string((track.y0 + track.y1) / 2);
    Run("press 0 " + end + " " + mid + "; release 0 " + end + " " + mid + "; step");
    EXPECT_EQ(100, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    ClickOn(PageChild(DLG_OPTIONS_PAGE_AUDIO, DLG_OPT_AUDIO_CHILD_GLOBAL_FOCUS));
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));
    EXPECT_TRUE(SndGetGlobalFocus());

    // Keys: a command chosen by a click, a key captured, bound by a click.
    Tab(DLG_OPTIONS_PAGE_KEYS);
    const uint32_t q = inputtest::KeyCode("Q");
    ASSERT_NE(CONST_KEY_FIRST, PrefGetKeys()[q]);
    ClickOn(PageChild(DLG_OPTIONS_PAGE_KEYS, DLG_KEY_CHILD_CAPTURE));
    Run("down Q; up Q; step");
    ClickOn(PageChild(DLG_OPTIONS_PAGE_KEYS, DLG_KEY_CHILD_ASSIGN));
    EXPECT_EQ(CONST_KEY_FIRST, PrefGetKeys()[q]);
}

// The graphics page on a device of the recording driver with two
// full-screen sizes; the countdown runs on the steps' clock.
class DlgOptionsDisplayInputTest : public DlgOptionsInputTest {
protected:
    void SetUp() override {
        DlgOptionsInputTest::SetUp();
        m_device = grtest::CreateDevice();
        grtest::GetDriver().modes = {{1024, 768, 32, 60}, {1280, 1024, 32, 60}, {1280, 1024, 32, 75}};
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1024);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 768);
        ASSERT_TRUE(GrDeviceValidate(m_device));
    }
    void TearDown() override {
        DlgOptionsInputTest::TearDown();
        IFrameFontReset();
        HandleClose((HHandle)m_device);
    }
    static void Seconds(uint32_t seconds) {
        for (uint32_t i = 0; i < seconds; ++i)
            frametest::Step(1000);
    }
    static FrameId Graphics(uint32_t code) { return PageChild(DLG_OPTIONS_PAGE_GRAPHICS, code); }

    HGrDevice m_device = nullptr;
};

TEST_F(DlgOptionsDisplayInputTest, AResolutionConfirmedIsKeptAndOneLeftToExpireReturns) {
    Enter(UI_STATE_GAME);
    DlgOptionsSetLastPage(DLG_OPTIONS_PAGE_GRAPHICS);
    PressCommand(DLG_OPTIONS_KEY_CMD);
    Settle();
    const FrameId resolution = Graphics(DLG_OPT_GRAPHICS_CHILD_RESOLUTION);
    ASSERT_EQ(5u, CtlDropListGetCount(resolution));

    // The list opened by a click, its last row (1280 x 1024) chosen by one:
    // full screen at once, kept by the confirming button.
    ClickOn(resolution);
    ASSERT_TRUE(CtlDropListIsOpen(resolution));
    const FrameRect rows = frametest::OuterOf(FrameGetChild(resolution, 0));
    ClickAt((rows.x0 + rows.x1) / 2, rows.y0 + 6);
    EXPECT_EQ(4, CtlDropListGetSelection(resolution));
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
    EXPECT_EQ(1280, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    const FrameId countdown = Graphics(DLG_OPT_GRAPHICS_CHILD_COUNTDOWN);
    ASSERT_NE(0u, countdown);
    Settle();
    ClickOn(FrameGetChild(countdown, DLG_MSG_CHILD_BUTTON_6));
    Settle();
    EXPECT_EQ(0u, Graphics(DLG_OPT_GRAPHICS_CHILD_COUNTDOWN));
    Seconds(16);
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
    EXPECT_EQ(4u, FrameGetUserData(resolution));

    // 1024 x 768 by a key, left to the countdown: 1280 x 1024 returns.
    KeyOn(resolution, KEY_UP);
    EXPECT_EQ(3, CtlDropListGetSelection(resolution));
    EXPECT_EQ(1024, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    ASSERT_NE(0u, Graphics(DLG_OPT_GRAPHICS_CHILD_COUNTDOWN));
    Seconds(14);
    ASSERT_NE(0u, Graphics(DLG_OPT_GRAPHICS_CHILD_COUNTDOWN));
    Seconds(2);
    EXPECT_EQ(0u, Graphics(DLG_OPT_GRAPHICS_CHILD_COUNTDOWN));
    EXPECT_EQ(4, CtlDropListGetSelection(resolution));
    EXPECT_EQ(1280, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
}

TEST_F(DlgOptionsInputTest, AWindowDraggedByItsHandleAndPutBack) {
    Enter(UI_STATE_GAME);
    const FrameId host = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, HOST_CODE, HostProc, 0, nullptr);
    FrameSubscribe(host, UI_MSG_QUERY_PLACEABLE_WINDOWS);
    const FrameId window = FrameCreate(host, 0, WINDOW_CODE, WindowProc, 0, nullptr);
    FrameSubscribe(window, UI_MSG_PREF_WINDOW_CHANGED);
    FrameSetRect(window, {40, 40}, {200, 120});
    PressCommand(DLG_OPTIONS_KEY_CMD_CUSTOMIZE);
    ASSERT_NE(0u, Page(DLG_OPTIONS_PAGE_CUSTOMIZE));
    Settle();
    ASSERT_NE(0u, FrameGetChild(host, HANDLE_CODE));
    const FrameId defaults = PageChild(DLG_OPTIONS_PAGE_CUSTOMIZE, DLG_CUSTOMIZE_CHILD_DEFAULTS);
    const FrameId revert = PageChild(DLG_OPTIONS_PAGE_CUSTOMIZE, DLG_CUSTOMIZE_CHILD_REVERT);
    EXPECT_FALSE(Enabled(revert));

    // The handle's body dragged by 60 across and 30 up: the window follows
    // and its place is stored.
    Run("mouse 140 100; press 0 140 100; mouse 170 115; step; mouse 200 130; step; release 0 200 130; step");
    Settle();
    FramePoint at = {};
    FrameGetPlacement(window, &at, nullptr, nullptr, nullptr);
    EXPECT_EQ(100, at.x);
    EXPECT_EQ(70, at.y);
    EXPECT_FALSE(PrefIsWindowDefault(WINDOW_PREF));
    EXPECT_TRUE(Enabled(defaults));
    EXPECT_TRUE(Enabled(revert));

    // The reset button puts it at its default place.
    ClickOn(defaults);
    Settle();
    EXPECT_TRUE(PrefIsWindowDefault(WINDOW_PREF));
    EXPECT_FALSE(Enabled(defaults));
    EXPECT_TRUE(Enabled(revert));
    PrefWindow record = {};
    PrefGetWindow(WINDOW_PREF, &record);
    FramePosition expected = {};
    PrefWindowToPosition(record, &expected);
    FramePosition shown = {};
    FrameGetPosition(window, &shown);
    EXPECT_EQ(expected.left, shown.left);
    EXPECT_EQ(expected.bottom, shown.bottom);
}

} // namespace
