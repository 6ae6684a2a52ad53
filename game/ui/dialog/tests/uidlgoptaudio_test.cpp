// The audio options page on the real sound layer, started on the mute
// device: each control sets the layer and stores its preference at once,
// the device switches follow what the device has, the defaults come back
// from the layer, and the music service's state shows as its icon.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frseam.h"
#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"
#include "engine/text/text.h"

#include "tests/support/testsound.h"

#include <memory>

using namespace uitest;

namespace {

class DlgOptAudioTest : public UiOptionsTest {
protected:
    void SetUp() override {
        UiOptionsTest::SetUp();
        ISndResetForTest();
    }
    void TearDown() override {
        UiOptionsTest::TearDown();
        ISndResetForTest();
        m_service.reset();
    }

    void Open() {
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInitialize(1);
        Enter(UI_STATE_GAME);
        DlgOptionsSetLastPage(DLG_OPTIONS_PAGE_AUDIO);
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        ASSERT_NE(0u, Page(DLG_OPTIONS_PAGE_AUDIO));
    }
    static FrameId Child(uint32_t code) { return PageChild(DLG_OPTIONS_PAGE_AUDIO, code); }

    std::unique_ptr<CTestMusicService> m_service;
};

TEST_F(DlgOptAudioTest, EachVolumeSliderSetsItsTypeAndPreference) {
    Open();
    struct Case {
        uint32_t slider;
        int type; // -1: the master volume
        uint32_t pref;
    };
    const Case cases[] = {
        {DLG_OPT_AUDIO_CHILD_MASTER, -1, PREF_VALUE_VOL_MASTER},
        {DLG_OPT_AUDIO_CHILD_MUSIC, SND_TYPE_MUSIC, PREF_VALUE_VOL_MUSIC},
        {DLG_OPT_AUDIO_CHILD_BACKGROUND, SND_TYPE_BACKGROUND, PREF_VALUE_VOL_BACKGROUND},
        {DLG_OPT_AUDIO_CHILD_EFFECTS, SND_TYPE_EFFECTS, PREF_VALUE_VOL_EFFECT},
        {DLG_OPT_AUDIO_CHILD_DIALOG, SND_TYPE_DIALOG, PREF_VALUE_VOL_DIALOG},
        {DLG_OPT_AUDIO_CHILD_INTERFACE, SND_TYPE_INTERFACE, PREF_VALUE_VOL_UI},
    };
    int32_t value = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        value += 7;
        Slide(Child(c.slider), value);
        EXPECT_EQ(value, PrefGetValue(c.pref));
        if (c.type >= 0) {
            // The layer keeps millibels: a percent comes back within a rounding.
            EXPECT_NEAR((float)value / 100.0f, SndGetVolume((uint32_t)c.type), 0.001f);
        }
        // A drag changes it while the thumb moves, before the release.
        FrameSendMessage(Child(c.slider), CTL_SLIDER_MSG_SET_VALUE, FrameMsgValue(11), nullptr);
        FrameNotifyParent(Child(c.slider), CTL_SLIDER_NOTIFY_MOVING, 11, 0);
        EXPECT_EQ(11, PrefGetValue(c.pref));
    }
    // The other types kept theirs.
    EXPECT_NEAR(0.11f, SndGetVolume(SND_TYPE_MUSIC), 0.001f);
    EXPECT_EQ(11, PrefGetValue(PREF_VALUE_VOL_BACKGROUND));
}

TEST_F(DlgOptAudioTest, QualityFocusAndStereo) {
    Open();
    Slide(Child(DLG_OPT_AUDIO_CHILD_QUALITY), 4);
    EXPECT_EQ(4u, SndGetQuality());
    EXPECT_EQ(4, PrefGetValue(PREF_VALUE_SOUND_QUALITY));

    // The box says the sounds go quiet without the focus: the inverse of
    // the layer's global focus.
    const FrameId focus = Child(DLG_OPT_AUDIO_CHILD_GLOBAL_FOCUS);
    ASSERT_FALSE(SndGetGlobalFocus());
    EXPECT_TRUE(CtlBtnIsChecked(focus));
    CtlBtnClick(focus);
    EXPECT_TRUE(SndGetGlobalFocus());
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));
    CtlBtnClick(focus);
    EXPECT_FALSE(SndGetGlobalFocus());
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS));

    const FrameId stereo = Child(DLG_OPT_AUDIO_CHILD_STEREO);
    EXPECT_TRUE(Enabled(stereo));
    CtlBtnClick(stereo);
    EXPECT_TRUE(SndGetOptimizeStereo());
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO));
}

// The mute device has no hardware channels: neither switch may be used,
// and turning hardware 3D off takes the room effects with it.
TEST_F(DlgOptAudioTest, HardwareSwitchesFollowTheDevice) {
    Open();
    ASSERT_FALSE(SndHasHardware3d());
    const FrameId hardware = Child(DLG_OPT_AUDIO_CHILD_HARDWARE_3D);
    const FrameId eax = Child(DLG_OPT_AUDIO_CHILD_EAX);
    EXPECT_FALSE(Enabled(hardware));
    EXPECT_FALSE(Enabled(eax));
    EXPECT_FALSE(CtlBtnIsChecked(hardware));
    CtlBtnClick(hardware);
    EXPECT_FALSE(CtlBtnIsChecked(hardware));

    PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, 1);
    FrameEnable(eax, true);
    CtlBtnSetChecked(eax, true);
    FrameNotifyParent(hardware, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(Enabled(eax));
    EXPECT_FALSE(CtlBtnIsChecked(eax));
    EXPECT_FALSE(SndGetHardware3d());
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D));
}

TEST_F(DlgOptAudioTest, TheDefaultsComeBackFromTheLayer) {
    Open();
    Slide(Child(DLG_OPT_AUDIO_CHILD_MASTER), 30);
    Slide(Child(DLG_OPT_AUDIO_CHILD_MUSIC), 45);
    Slide(Child(DLG_OPT_AUDIO_CHILD_QUALITY), 0);
    CtlBtnClick(Child(DLG_OPT_AUDIO_CHILD_STEREO));
    CtlBtnClick(Child(DLG_OPT_AUDIO_CHILD_DEFAULTS));
    EXPECT_EQ(100, PrefGetValue(PREF_VALUE_VOL_MASTER));
    for (const uint32_t pref : {PREF_VALUE_VOL_MUSIC, PREF_VALUE_VOL_BACKGROUND, PREF_VALUE_VOL_EFFECT,
                                PREF_VALUE_VOL_DIALOG, PREF_VALUE_VOL_UI})
        EXPECT_EQ(80, PrefGetValue(pref)) << pref;
    EXPECT_EQ(2, PrefGetValue(PREF_VALUE_SOUND_QUALITY));
    EXPECT_EQ(2u, SndGetQuality());
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO));
    EXPECT_EQ(100, SliderValue(Child(DLG_OPT_AUDIO_CHILD_MASTER)));
    EXPECT_EQ(80, SliderValue(Child(DLG_OPT_AUDIO_CHILD_MUSIC)));
    EXPECT_EQ(2, SliderValue(Child(DLG_OPT_AUDIO_CHILD_QUALITY)));
    EXPECT_FALSE(CtlBtnIsChecked(Child(DLG_OPT_AUDIO_CHILD_STEREO)));
}

// A caption that grows after the page was laid out (its text or its font
// came later) pushes the rows below it down: none overlaps it, and the
// sliders stand where they are drawn.
TEST_F(DlgOptAudioTest, ACaptionThatGrowsLaterMovesTheRowsBelowIt) {
    Open();
    Settle();
    const FrameId header = Child(DLG_OPT_AUDIO_CHILD_HEADER);
    const FrameId masterCaption = Child(DLG_OPT_AUDIO_CHILD_MASTER - 1);
    const FrameId master = Child(DLG_OPT_AUDIO_CHILD_MASTER);
    const FrameRect before = IFrameGetOuterRect(master);
    const FrameRect line = IFrameGetOuterRect(header);
    const float lineHeight = line.y1 - line.y0;
    ASSERT_GT(lineHeight, 0);

    CtlTextSetText(header, u"Audio\nOptions");
    Settle();
    const FrameRect grown = IFrameGetOuterRect(header);
    const float growth = grown.y1 - grown.y0 - lineHeight;
    EXPECT_GT(growth, 0);
    EXPECT_LE(IFrameGetOuterRect(masterCaption).y1, grown.y0);
    EXPECT_FLOAT_EQ(before.y0 - growth, IFrameGetOuterRect(master).y0);
}

TEST_F(DlgOptAudioTest, TheSpeakersOfAnUnknownConfiguration) {
    Open();
    ASSERT_EQ(0u, SndGetSpeakerMode());
    char16_t coded[64] = {};
    CtlTextGetCodedText(Child(DLG_OPT_AUDIO_CHILD_SPEAKERS), coded, 64);
    EXPECT_EQ(std::u16string(TextEncodeParams(83470, TEXT_PARAM_CODED1, TextEncode(83471), 0)),
              std::u16string(coded));
}

// No service, no icon; a service that failed, one that is ready: their
// pictures, read from the layer's adapter when the page opens.
TEST_F(DlgOptAudioTest, TheMusicServiceShowsItsState) {
    struct Case {
        bool installed;
        int32_t initializeResult;
        uint32_t state;
        int image; // -1: none
    };
    const Case cases[] = {{false, 1, 0, -1}, {true, 0, 1, 1}, {true, 1, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ISndResetForTest();
        m_service.reset();
        if (c.installed) {
            m_service = std::make_unique<CTestMusicService>();
            m_service->m_initializeResult = c.initializeResult;
        }
        Open();
        ASSERT_EQ(c.state, SndGetMusicServiceState());
        const FrameId icon = Child(DLG_OPT_AUDIO_CHILD_SERVICE);
        ASSERT_NE(0u, icon);
        const FrameId image = FrameGetChild(icon, DLG_OPT_SERVICE_CHILD_IMAGE);
        if (c.image < 0) {
            EXPECT_EQ(0u, image);
        } else {
            ASSERT_NE(0u, image);
            uint32_t index = 99;
            FrameSendMessage(image, CTL_IMGLIST_MSG_GET_INDEX, nullptr, &index);
            EXPECT_EQ((uint32_t)c.image, index);
        }
        UiShutdown();
        UiInitialize();
        Reset();
    }
    const uint32_t expected[3][2] = {{1, 481}, {3, 482}, {0, 483}};
    for (uint32_t state = 1; state <= 3; ++state) {
        DlgOptServiceLook look = {};
        ASSERT_TRUE(DlgOptAudioGetServiceLook(state, &look));
        EXPECT_EQ(expected[state - 1][0], look.image);
        EXPECT_EQ(expected[state - 1][1], look.tipTextId);
    }
    DlgOptServiceLook look = {};
    EXPECT_FALSE(DlgOptAudioGetServiceLook(0, &look));
    EXPECT_FALSE(DlgOptAudioGetServiceLook(4, &look));
}

} // namespace
