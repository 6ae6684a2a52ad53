// The graphics and advanced graphics pages on a device of the recording
// driver: the display choices its modes give, a display change kept only
// when confirmed within the countdown, a refused one undone with a message,
// the quality presets and the advanced page's settings as the device, the
// map, the agent views and the preferences hold them.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/agentview/agentview.h"
#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlmsg.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/gr/grdevice.h"
#include "engine/map/map.h"

#include "tests/support/grtestdriver.h"

#include "base/rtl/core/handle.h"

#include <string>
#include <vector>

using namespace uitest;

namespace {

// Tests drive the graphics pages through their own controls and then read the result from several
// owners: the driver-backed device, the map, the agent views and the preferences. The fixture puts
// a 1024 x 768 windowed device and fixed quality levels in place before a test opens the dialog,
// and its helpers turn control codes into frames and list rows into item data. Display tests
// advance time by stepping the frame clock, which runs the countdown. Driver modes, driver answers
// and quality levels live outside the fixture, so teardown clears the answers and restores the
// levels.
const std::vector<grtest::Mode> DISPLAY = {
    {1280, 1024, 32, 75}, {1024, 768, 32, 60}, {1280, 1024, 32, 60}, {1280, 1024, 16, 85},
    {640, 480, 32, 60},   {800, 600, 32, 60},  {1280, 960, 32, 60},
};

// Each test calls Open itself, so it can first change device metrics that the page reads when it
// is built.
class DlgOptGraphicsTest : public UiOptionsTest {
protected:
    // The modes and the windowed metrics are in place before the device is validated, and the
    // device is valid before a test opens the page. Terrain 2, reflections 1 and shadow 2 are
    // chosen because together they are one exact slider position, 1.
    void SetUp() override {
        UiOptionsTest::SetUp();
        m_device = grtest::CreateDevice();
        grtest::GetDriver().modes = DISPLAY;
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1024);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 768);
        // These two capability bits decide the multisample list: it offers levels 0, 1 and 3. Row
        // and level therefore differ at the end of the list, where row 2 is level 3.
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 1024 | 4096);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // The old levels are read before the fixed ones overwrite them, since teardown needs them.
        m_savedTexQuality = MapGetPref(MAP_PREF_TEX_QUALITY);
        m_savedReflections = MapGetPref(MAP_PREF_REFLECTIONS);
        m_savedShadow = AvPrefGetShadow();
        MapSetPref(MAP_PREF_TEX_QUALITY, 2);
        MapSetPref(MAP_PREF_REFLECTIONS, 1);
        AvPrefSetShadow(2);
    }
    // The dialog goes first, while the device its page reads still exists; the device handle is
    // closed after it.
    void TearDown() override {
        UiOptionsTest::TearDown();
        IFrameFontReset();
        if (m_device)
            HandleClose((HHandle)m_device);
        // The recording driver is shared by the process, so a refusal set by one test would
        // otherwise also meet the next one.
        grtest::GetDriver().answers.clear();
        // The map's and the agent views' settings outlive the test: the
        // pages of later tests in this process would show these.
        MapSetPref(MAP_PREF_TEX_QUALITY, m_savedTexQuality);
        MapSetPref(MAP_PREF_REFLECTIONS, m_savedReflections);
        AvPrefSetShadow(m_savedShadow);
    }

    // The last page is set before the toggle because the dialog opens on the page remembered
    // there. The assertion on the page stops a test from going on with frame id 0.
    void Open() {
        Enter(UI_STATE_GAME);
        DlgOptionsSetLastPage(DLG_OPTIONS_PAGE_GRAPHICS);
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        ASSERT_NE(0u, Page(DLG_OPTIONS_PAGE_GRAPHICS));
    }
    static FrameId Child(uint32_t code) { return PageChild(DLG_OPTIONS_PAGE_GRAPHICS, code); }
    // The advanced page is a child of the graphics page, so its controls are reached in two steps
    // and not through PageChild.
    static FrameId Advanced(uint32_t code) {
        return FrameGetChild(Child(DLG_OPT_GRAPHICS_CHILD_ADVANCED), code);
    }
    // A null device reads the same metrics that were set through m_device. The mode is named
    // explicitly, so full-screen metrics can be read while the device is windowed.
    static int32_t Metric(uint32_t mode, uint32_t metric) {
        return GrDeviceGetModeMetric(nullptr, mode, metric);
    }
    // Collects the values behind the rows, not their texts or positions: the multisample list
    // gives 0, 1, 3.
    static std::vector<uintptr_t> Items(FrameId list) {
        std::vector<uintptr_t> out;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            out.push_back(CtlDropListGetItemData(list, i));
        return out;
    }
    // Gives the value behind the selected row. It needs a list that has a selection, as the row is
    // cast to unsigned without a check.
    static uintptr_t Selected(FrameId list) {
        return CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list));
    }
    // The index of the full-screen choice of a size.
    static int ChoiceOf(uint32_t width, uint32_t height) {
        // The choices are enumerated afresh from the driver's current modes, and their order is
        // that of the resolution list. With DISPLAY, three window styles come first, so 800 x 600
        // is row 3, 1024 x 768 row 4 and 1280 x 1024 row 6. A size that is not offered gives -1.
        DlgOptDisplayChoice choices[16];
        uint32_t refreshes[32];
        uint32_t rates = 0;
        const uint32_t count = DlgOptGraphicsEnumChoices(choices, 16, refreshes, 32, &rates);
        for (uint32_t i = 0; i < count; ++i)
            if (choices[i].mode == GR_MODE_FULLSCREEN && choices[i].width == width &&
                choices[i].height == height)
                return (int)i;
        return -1;
    }
    // Time passes in steps of 1000 ms, not in one long step, so the countdown is run once for each
    // second.
    static void Seconds(uint32_t seconds) {
        for (uint32_t i = 0; i < seconds; ++i)
            frametest::Step(1000);
    }
    // Gives 0 while no confirmation is being asked for, which is how the tests see that the
    // countdown has ended.
    static FrameId Countdown() { return Child(DLG_OPT_GRAPHICS_CHILD_COUNTDOWN); }

    HGrDevice m_device = nullptr;
    int32_t m_savedTexQuality = 0;
    int32_t m_savedReflections = 0;
    int32_t m_savedShadow = 0;
};

TEST_F(DlgOptGraphicsTest, TheDisplayModesGiveTheChoices) {
    // Expected choices are written as one string, so a wrong size, order or rate shows up in a
    // single comparison.
    struct Case {
        std::vector<grtest::Mode> modes;
        std::string expected; // "WxH:rates " per full-screen choice
    };
    // In the first case each mode misses by one limit or more: 640 x 480 by both sides, 799 by
    // width, 599 by height and the last by its 16 bits. In the second, 640 x 480 and the 16-bit
    // mode at 85 drop out, and 1280 x 1024 is listed with 75 before 60 to show that the rates are
    // sorted.
    const Case cases[] = {
        // Too small, or too few colours: only the windows.
        {{{640, 480, 32, 60}, {799, 600, 32, 60}, {800, 599, 32, 60}, {800, 600, 16, 60}}, ""},
        // By width, then height; a size's rates ascending in one choice.
        {DISPLAY, "800x600:60 1024x768:60 1280x960:60 1280x1024:60,75 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        grtest::GetDriver().modes = c.modes;
        DlgOptDisplayChoice choices[16];
        uint32_t refreshes[32];
        uint32_t rates = 0;
        const uint32_t count = DlgOptGraphicsEnumChoices(choices, 16, refreshes, 32, &rates);
        // This must hold before the loop below, which reads that many entries without looking at
        // the count again.
        ASSERT_GE(count, DLG_OPT_GRAPHICS_WINDOW_STYLES);
        for (uint32_t style = 0; style < DLG_OPT_GRAPHICS_WINDOW_STYLES; ++style) {
            EXPECT_EQ(GR_MODE_WINDOWED, choices[style].mode);
            EXPECT_EQ(style, choices[style].windowStyle);
            ASSERT_EQ(1u, choices[style].refreshCount);
            // A window's single rate is 0, the default. The rates of all choices share one array,
            // and firstRefresh is where a choice's own run begins.
            EXPECT_EQ(0u, refreshes[choices[style].firstRefresh]);
        }
        std::string shown;
        // The full-screen choices follow the window styles. The run of 1280 x 1024 holds two
        // rates, so it is written as "1280x1024:60,75 " with a comma before the second.
        for (uint32_t i = DLG_OPT_GRAPHICS_WINDOW_STYLES; i < count; ++i) {
            shown += std::to_string(choices[i].width) + "x" + std::to_string(choices[i].height) + ":";
            for (uint32_t r = 0; r < choices[i].refreshCount; ++r)
                shown += (r ? "," : "") + std::to_string(refreshes[choices[i].firstRefresh + r]);
            shown += " ";
        }
        EXPECT_EQ(c.expected, shown);
    }
}

TEST_F(DlgOptGraphicsTest, TheListsShowTheDevice) {
    Open();
    const FrameId resolution = Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION);
    // Three window styles and the four full-screen sizes of DISPLAY that are large and deep
    // enough.
    EXPECT_EQ(7u, CtlDropListGetCount(resolution));
    EXPECT_EQ(0, CtlDropListGetSelection(resolution));
    // A window has the one default rate, and the list waits for full screen.
    EXPECT_EQ(std::vector<uintptr_t>{0}, Items(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)));
    EXPECT_FALSE(Enabled(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)));
    // Only the levels whose capability the device has.
    EXPECT_EQ((std::vector<uintptr_t>{0, 1, 3}), Items(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    EXPECT_TRUE(Enabled(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    // Terrain 2 with reflections 1 and shadows 2: the second position.
    EXPECT_EQ(1, SliderValue(Child(DLG_OPT_GRAPHICS_CHILD_QUALITY)));
}

TEST_F(DlgOptGraphicsTest, AFullScreenChoiceLeftToExpireReturns) {
    Open();
    // Row 1 is level 1. It is committed at once, and that makes it the level to which the expired
    // display change returns below.
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), 1);
    ASSERT_EQ(0u, Countdown()) << "a multisample change needs no confirmation";
    EXPECT_EQ(1, Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS));
    EXPECT_EQ(1, PrefGetEnumValue(PREF_ENUM_MULTI_SAMPLE));

    // The multisample level goes with the display change.
    CtlDropListSelect(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), 2);
    // The row selected just before is level 3, and it has not been applied yet. Choosing the
    // resolution applies both together, so the windowed metric reads 3 below although the device
    // is now full screen.
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), ChoiceOf(1280, 1024));
    EXPECT_EQ((std::vector<uintptr_t>{60, 75}), Items(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)));
    ASSERT_NE(0u, Countdown());
    EXPECT_TRUE(FrameTestStyles(Countdown(), FRAME_STYLE_MODAL)) << "nothing else changes meanwhile";
    EXPECT_EQ(3, Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS));
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
    EXPECT_EQ(1280, Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    // The preference already holds the new rate while the countdown still runs. The size was
    // chosen without a rate, so the lowest of 60 and 75 is taken.
    EXPECT_EQ(60, PrefGetValue(PREF_VALUE_REFRESH));

    // The two waits enclose the end of the countdown between 14 and 16 seconds, so the test does
    // not depend on the exact step in which it ends.
    Seconds(14);
    ASSERT_NE(0u, Countdown()) << "still counting after 14 seconds";
    Seconds(2);
    EXPECT_EQ(0u, Countdown());
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(nullptr));
    EXPECT_EQ(0, CtlDropListGetSelection(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION)));
    EXPECT_EQ(0u, Selected(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)));
    // Level 1 returns, not the 0 the page opened with: what comes back is the last committed
    // state.
    EXPECT_EQ(1u, Selected(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    EXPECT_EQ(1, Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS));
}

TEST_F(DlgOptGraphicsTest, AConfirmedChoiceIsCommitted) {
    Open();
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), ChoiceOf(1280, 1024));
    ASSERT_NE(0u, Countdown());
    // The rate is changed while the countdown for the size is still up. The one confirmation that
    // follows commits both.
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH), 1);
    EXPECT_EQ(75, Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));
    Click(Countdown(), DLG_MSG_CHILD_BUTTON_6);
    Settle();
    EXPECT_EQ(0u, Countdown());
    // Waiting longer than the countdown shows that confirming stopped it and did not just hide the
    // message.
    Seconds(16);
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
    // Each list keeps its committed row as the frame's user data, apart from the row now selected.
    // Here these are row 6 for the size and row 1, the 75, for the rate.
    EXPECT_EQ((uintptr_t)ChoiceOf(1280, 1024), FrameGetUserData(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION)));
    EXPECT_EQ(1u, FrameGetUserData(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)));
    EXPECT_EQ(75, PrefGetValue(PREF_VALUE_REFRESH));

    // The refusing button returns at once.
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), ChoiceOf(1024, 768));
    ASSERT_NE(0u, Countdown());
    EXPECT_EQ(1024, Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    Click(Countdown(), DLG_MSG_CHILD_BUTTON_4);
    // Refusing goes back to the choice confirmed above, 1280 x 1024 at 75, and not to the window
    // the test began in. No step is needed after the click.
    EXPECT_EQ(1280, Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    EXPECT_EQ(75, Metric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));
}

TEST_F(DlgOptGraphicsTest, TheMultisampleListFollowsTheDevicesMode) {
    // Both full-screen metrics are set before the page opens. Level 1 differs from the windowed
    // levels 0 and 3 used below, so the list's value tells which mode it is showing.
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TRIPLE_BUFFER, 1);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, 1);
    Open();
    Settle();
    const FrameId multiSample = Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE);

    // Another hand gives the device a new level: the list shows it from the
    // next step on.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, 3);
    ASSERT_TRUE(GrDeviceValidate(nullptr));
    // The list still shows the old level because it compares itself with the device on a step, not
    // when a metric is set.
    EXPECT_EQ(0u, Selected(multiSample));
    frametest::Step(16);
    EXPECT_EQ(3u, Selected(multiSample));

    // Full screen with triple buffering takes the choice away, and the
    // list shows the level full screen has.
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), ChoiceOf(1280, 1024));
    ASSERT_NE(0u, Countdown());
    // The list stays enabled until the next step, for the same reason as above.
    EXPECT_TRUE(Enabled(multiSample));
    frametest::Step(16);
    EXPECT_FALSE(Enabled(multiSample));
    EXPECT_EQ(1u, Selected(multiSample));

    // Back in the window with the committed level when the countdown ends:
    // the choice returns.
    Seconds(16);
    ASSERT_EQ(0u, Countdown());
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(nullptr));
    frametest::Step(16);
    EXPECT_TRUE(Enabled(multiSample));
    // Level 0 returns and not 3: the 3 was given to the device directly and never committed
    // through the page.
    EXPECT_EQ(0u, Selected(multiSample));
    EXPECT_EQ(0, Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS));
}

TEST_F(DlgOptGraphicsTest, ARefusedChoiceIsUndoneWithAMessage) {
    Open();
    // The answer stays until it is cleared, so it refuses both the new settings and the attempt to
    // go back to the committed ones.
    grtest::GetDriver().answers[DDI_CMD_APPLY_SETTINGS] = DDI_RESULT_SETTINGS_FAILED;
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), 2);
    const FrameId refused = Child(DLG_OPT_GRAPHICS_CHILD_REFUSED);
    ASSERT_NE(0u, refused);
    // Buttons lists the message's button codes, so "2" is a message with a single button and no
    // choice to make.
    EXPECT_EQ("2", Buttons(refused));
    EXPECT_EQ(0u, Countdown());
    EXPECT_EQ(0, CtlDropListGetSelection(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    // The committed settings were refused as well: the program ends.
    EXPECT_EQ(1, QuitCount());

    grtest::GetDriver().answers.clear();
    // The old message has to go first, or the check below would find it and take it for a new
    // refusal.
    FrameDestroy(refused);
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), 2);
    EXPECT_EQ(0u, Child(DLG_OPT_GRAPHICS_CHILD_REFUSED));
    EXPECT_EQ(3, Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS));
}

TEST_F(DlgOptGraphicsTest, TheScaleListNeedsMoreThanTheSmallestScreen) {
    struct Case {
        int32_t width, height;
        bool enabled;
    };
    // One side above the smallest screen is not enough: 800 x 768 fails by width and 1024 x 600 by
    // height. Only the last case exceeds 800 x 600 in both.
    const Case cases[] = {{800, 768, false}, {1024, 600, false}, {1024, 768, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WIDTH, c.width);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, c.height);
        FrameSetUiScale(1);
        Open();
        const FrameId scale = Child(DLG_OPT_GRAPHICS_CHILD_SCALE);
        EXPECT_EQ(c.enabled, Enabled(scale));
        // An enabled list shows scale 1 at row 2, so a row is the scale plus one. A disabled list
        // shows row 0 whatever the scale is.
        EXPECT_EQ(c.enabled ? 2 : 0, CtlDropListGetSelection(scale));
        UiToggleOptions(DLG_OPTIONS_KEY_CMD);
        // The interface is built anew for each case, so the page reads the changed size when it
        // opens.
        UiShutdown();
        UiInitialize();
    }
    // The device still has the 1024 x 768 of the last case, so the list is enabled. Row 3 then
    // gives scale 2.
    Open();
    Choose(Child(DLG_OPT_GRAPHICS_CHILD_SCALE), 3);
    EXPECT_EQ(2, FrameGetUiScale());
    EXPECT_EQ(2, PrefGetEnumValue(PREF_ENUM_UI_SCALE));
    // The scale is set back by hand, as it belongs to the frame system and not to the dialog.
    FrameSetUiScale(0);
}

TEST_F(DlgOptGraphicsTest, EachQualityPresetSetsEveryOwner) {
    struct Case {
        int32_t quality;
        int32_t level, shadow, reflections, filtering, reducedTextures;
        uint32_t postProcess;
    };
    // Presets 2 and 3 share level 3 and differ in shadow, reflections and filtering. Preset 0
    // alone reduces the textures, and the post-process flag begins with preset 2.
    const Case cases[] = {
        {0, 1, 1, 0, 0, 1, 0},
        {1, 2, 2, 1, 0, 0, 0},
        {2, 3, 3, 2, 0, 0, 1},
        {3, 3, 4, 3, 1, 0, 1},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        // The page stays open between cases, so each preset must also overwrite what the one
        // before it set: the reduced textures of preset 0 go back to 0 with preset 1.
        Slide(Child(DLG_OPT_GRAPHICS_CHILD_QUALITY), c.quality);
        EXPECT_EQ(c.level, MapGetPref(MAP_PREF_TEX_QUALITY));
        EXPECT_EQ(c.level, PrefGetEnumValue(PREF_ENUM_TERRAIN_QUALITY));
        EXPECT_EQ(c.reflections, MapGetPref(MAP_PREF_REFLECTIONS));
        EXPECT_EQ(c.reflections, PrefGetEnumValue(PREF_ENUM_REFLECTIONS));
        EXPECT_EQ(c.shadow, AvPrefGetShadow());
        EXPECT_EQ(c.shadow, PrefGetEnumValue(PREF_ENUM_SHADOW_QUALITY));
        // A preset is written to both modes, so the quality stays the same when the display later
        // changes between window and full screen.
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
            EXPECT_EQ(c.level, Metric(mode, GR_METRIC_SHADER_LEVEL));
            EXPECT_EQ(c.filtering, Metric(mode, GR_METRIC_TEXTURE_FILTER));
            EXPECT_EQ(c.reducedTextures, Metric(mode, GR_METRIC_TEXTURE_DETAIL));
        }
        EXPECT_EQ(c.level, PrefGetEnumValue(PREF_ENUM_SHADER_QUALITY));
        EXPECT_EQ(c.filtering, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE));
        EXPECT_EQ(c.reducedTextures, PrefGetValue(PREF_VALUE_TEXTURE_LOD));
        EXPECT_EQ(c.postProcess, PrefGetFlag(PREF_FLAG_POST_PROCESS));
        // This flag has no column of its own: it goes with the filtering, so preset 3 alone sets
        // it.
        EXPECT_EQ((uint32_t)c.filtering, PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION));
        // The advanced page shows the preset.
        EXPECT_EQ((uintptr_t)c.shadow, Selected(Advanced(DLG_OPT_ADVANCED_CHILD_SHADOW)));
        EXPECT_EQ((uintptr_t)c.level, Selected(Advanced(DLG_OPT_ADVANCED_CHILD_TERRAIN)));
        EXPECT_EQ((uintptr_t)c.level, Selected(Advanced(DLG_OPT_ADVANCED_CHILD_SHADER)));
    }
}

TEST_F(DlgOptGraphicsTest, TheSliderFollowsTheLevels) {
    struct Case {
        int32_t terrain, reflections, shadow, position;
    };
    // The fifth row has terrain 1 with the reflections and shadow of the highest preset and still
    // expects 3, so terrain alone does not decide the position.
    const Case cases[] = {
        {1, 0, 1, 0},
        {2, 1, 2, 1},
        {3, 2, 3, 2},
        {3, 3, 4, 3},
        {1, 3, 4, 3},
        // A level the slider has no place for takes the nearest (logged).
        {0, 0, 1, 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terrain);
        // The levels are given to their owners directly, so the slider cannot know of them until
        // the page is told to read them again.
        MapSetPref(MAP_PREF_TEX_QUALITY, c.terrain);
        MapSetPref(MAP_PREF_REFLECTIONS, c.reflections);
        AvPrefSetShadow(c.shadow);
        // A change on the advanced page makes the page read them again.
        FrameNotifyParent(Child(DLG_OPT_GRAPHICS_CHILD_ADVANCED), DLG_OPT_ADVANCED_NOTIFY_CHANGED, 0, 0);
        EXPECT_EQ(c.position, SliderValue(Child(DLG_OPT_GRAPHICS_CHILD_QUALITY)));
    }
}

// ---------------------------------------------------------------------------
// The advanced page.

TEST_F(DlgOptGraphicsTest, GammaRunsFromHalfToThreeAndAHalf) {
    Open();
    // The slider's 1000 steps span gamma 0.5 to 3.5, so 1.0 lies at 0.5 / 3 * 1000 = 166.67 and is
    // cut to 166.
    EXPECT_EQ(166, SliderValue(Advanced(DLG_OPT_ADVANCED_CHILD_GAMMA))) << "a metric of 0 is 1.0";
    const FrameId slider = Advanced(DLG_OPT_ADVANCED_CHILD_GAMMA);
    struct Case {
        int32_t slider, stored;
    };
    // Gamma is stored with 65536 as 1.0. Slider 0 is 0.5 or 32768, 1000 is 3.5 or 229376, and 500
    // is 2.0 or 131072. The middle value comes last because the refresh below must find it again.
    for (const Case c : {Case{0, 32768}, Case{1000, 229376}, Case{500, 131072}}) {
        Slide(slider, c.slider);
        EXPECT_EQ(c.stored, Metric(GR_MODE_WINDOWED, GR_METRIC_GAMMA));
        EXPECT_EQ(c.stored, Metric(GR_MODE_FULLSCREEN, GR_METRIC_GAMMA));
        EXPECT_EQ(c.stored, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    }
    // The refresh makes the page compute the slider from the stored gamma, which checks the
    // conversion in the other direction.
    FrameSendMessage(Child(DLG_OPT_GRAPHICS_CHILD_ADVANCED), DLG_OPT_ADVANCED_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(500, SliderValue(slider));
}

TEST_F(DlgOptGraphicsTest, AShadowChangeLeavesShaderAndTexturesAlone) {
    // The value 7 serves as a mark: the presets do not use it, so any write to these metrics by
    // the shadow list would show.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL, 7);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL, 7);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 7);
    Open();
    Choose(Advanced(DLG_OPT_ADVANCED_CHILD_SHADOW), 4);
    EXPECT_EQ(4, AvPrefGetShadow());
    EXPECT_EQ(4, PrefGetEnumValue(PREF_ENUM_SHADOW_QUALITY));
    EXPECT_EQ(7, Metric(GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL));
    EXPECT_EQ(7, Metric(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL));
    EXPECT_EQ(7, Metric(GR_MODE_WINDOWED, GR_METRIC_VSYNC));

    // Their own controls send them; the texture list runs from full down.
    Choose(Advanced(DLG_OPT_ADVANCED_CHILD_TEXTURE), 1);
    EXPECT_EQ(1, Metric(GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL));
    EXPECT_EQ(1, PrefGetValue(PREF_VALUE_TEXTURE_LOD));
    // The shader rows begin at level 1, so row 0 stores 1, whereas a texture row is stored as it
    // is.
    Choose(Advanced(DLG_OPT_ADVANCED_CHILD_SHADER), 0);
    EXPECT_EQ(1, Metric(GR_MODE_FULLSCREEN, GR_METRIC_SHADER_LEVEL));
    EXPECT_EQ(1, PrefGetEnumValue(PREF_ENUM_SHADER_QUALITY));
    // The click toggles the box, and the 0 that follows means it stood checked before.
    CtlBtnClick(Advanced(DLG_OPT_ADVANCED_CHILD_VSYNC));
    EXPECT_EQ(0, Metric(GR_MODE_FULLSCREEN, GR_METRIC_VSYNC));
    CtlBtnClick(Advanced(DLG_OPT_ADVANCED_CHILD_NO_LOD));
    EXPECT_EQ(1u, PrefGetFlag(PREF_FLAG_NO_LOD));
    Choose(Advanced(DLG_OPT_ADVANCED_CHILD_FPS_LIMIT), 2);
    EXPECT_EQ(2, PrefGetEnumValue(PREF_ENUM_FPS_LIMIT));
}

TEST_F(DlgOptGraphicsTest, AutoDetectTakesTheRatedSettings) {
    Open();
    // Terrain, player resolution and gamma are moved first, so that auto-detect has something to
    // change. The assertion proves the flag was really set before it is expected to be cleared.
    Choose(Advanced(DLG_OPT_ADVANCED_CHILD_TERRAIN), 0);
    CtlBtnClick(Advanced(DLG_OPT_ADVANCED_CHILD_PLAYER_RESOLUTION));
    ASSERT_EQ(1u, PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION));
    Slide(Advanced(DLG_OPT_ADVANCED_CHILD_GAMMA), 900);
    CtlBtnClick(Advanced(DLG_OPT_ADVANCED_CHILD_AUTO_DETECT));

    PrefHardwareDefaults rated = {};
    // useDevice is an input and must be set before the call. The expected levels come from the
    // same rating the button uses, so the test holds whatever the machine is rated.
    rated.useDevice = 1;
    PrefGetHardwareDefaults(&rated);
    EXPECT_EQ(rated.shadow, AvPrefGetShadow());
    EXPECT_EQ(rated.terrain, MapGetPref(MAP_PREF_TEX_QUALITY));
    EXPECT_EQ(rated.reflections, MapGetPref(MAP_PREF_REFLECTIONS));
    EXPECT_EQ(rated.texture, Metric(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL));
    EXPECT_EQ((int32_t)rated.filtering, Metric(GR_MODE_WINDOWED, GR_METRIC_TEXTURE_FILTER));
    // Vsync, the two flags and the gamma are expected at fixed values, not at values from the
    // rating.
    EXPECT_EQ(1, Metric(GR_MODE_WINDOWED, GR_METRIC_VSYNC));
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION));
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_NO_LOD));
    EXPECT_EQ(166, SliderValue(Advanced(DLG_OPT_ADVANCED_CHILD_GAMMA)));
    // Slider 166 is gamma 0.998: the device is given that, not 1.0.
    EXPECT_EQ(65404, Metric(GR_MODE_WINDOWED, GR_METRIC_GAMMA));
}

// Repeats the graphics fixture with a frame cap on the command line, set through the override
// because it must be known before a test body runs.
class DlgOptGraphicsFpsTest : public DlgOptGraphicsTest {
protected:
    const char16_t* CommandLine() const override { return u"-fps=30"; }
};

TEST_F(DlgOptGraphicsFpsTest, ACapOnTheCommandLineDisablesTheList) {
    Open();
    EXPECT_FALSE(Enabled(Advanced(DLG_OPT_ADVANCED_CHILD_FPS_LIMIT)));
    // The shadow list shows that the cap disables its own list and not the whole advanced page.
    EXPECT_TRUE(Enabled(Advanced(DLG_OPT_ADVANCED_CHILD_SHADOW)));
}

} // namespace
