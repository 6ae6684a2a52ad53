// The options dialog as the player drives it: tabs, check boxes, drop lists
// and sliders of each page by clicks and keys through the frame system's
// input, each change in the preferences at once.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/const/constkey.h"
#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlpage.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include <string>

using namespace uitest;

namespace {

constexpr uint32_t KEY_DOWN = 28;  // OS_KEY_DOWN
constexpr uint32_t KEY_RIGHT = 30; // OS_KEY_RIGHT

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

} // namespace
