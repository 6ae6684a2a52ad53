// The developer dialogs: the sound dialog's sliders reach the sound layer's
// distance model on a recording device, its distances outlive it and its
// group offsets do not, one may exist at a time; the text style dialog lists
// every style and named colour, each style described.
#include "game/ui/dialog/uidlgdev.h"
#include "game/ui/tests/uitestkit.h"

#include "game/const/constfont.h"

#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/sound/snddevice.h"

#include "tests/support/testsound.h"

#include <memory>
#include <string>

using namespace uitest;

namespace {

// Drives the two developer dialogs through the frame system and checks what they show, send and
// keep. The sound tests move a slider by message, then read the reading beside it, the getters and
// the calls the recording device took. The sound distances live outside the dialog, so a test that
// moves them must put them back before it ends. The text tests call the describing functions
// directly and then count the items of the dialog's list.
constexpr uint32_t DIALOG_CODE = 40;

class DlgDevTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The kit starts after the base set-up, and the calls recorded while starting are dropped,
        // so a test sees just those its own slides cause.
        m_sound = std::make_unique<CTestSoundKit>();
        m_sound->Start();
        m_sound->m_device.TakeCalls();
    }
    void TearDown() override {
        // The interface is taken down while the sound kit still exists; the kit goes last.
        UiTest::TearDown();
        m_sound.reset();
    }

    static FrameId OpenSound() { return FrameCreate(0, 0, DIALOG_CODE, DlgDevSoundProc, 0, nullptr); }
    static void Slide(FrameId dialog, uint32_t slider, int32_t value) {
        const FrameId frame = FrameGetChild(dialog, slider);
        ASSERT_NE(0u, frame) << slider;
        // Setting the value and telling the parent are separate steps: the notification is what a
        // player's drag would send, and the dialog acts on it.
        FrameSendMessage(frame, CTL_SLIDER_MSG_SET_VALUE, FrameMsgValue((uintptr_t)value), nullptr);
        FrameNotifyParent(frame, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
    }
    static int32_t SliderValue(FrameId dialog, uint32_t slider) {
        // Stays -1 if the slider writes no reply.
        int32_t value = -1;
        FrameSendMessage(FrameGetChild(dialog, slider), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // The literal a text child shows, once decoded.
    std::string Text(FrameId dialog, uint32_t code) {
        // The decoded text may lag the change by some frames, so a few steps pass before it is
        // read.
        for (int i = 0; i < 4; ++i)
            Run("step");
        char16_t buffer[128] = {};
        CtlTextGetDecodedText(FrameGetChild(dialog, code), buffer, 128);
        return Narrow(buffer);
    }

    std::unique_ptr<CTestSoundKit> m_sound;
};

TEST_F(DlgDevTest, TheDistanceSlidersSetTheSoundLayer) {
    const FrameId dialog = OpenSound();
    EXPECT_EQ(100, SliderValue(dialog, DLG_DEV_SOUND_CHILD_FALLOFF));
    EXPECT_EQ(1200, SliderValue(dialog, DLG_DEV_SOUND_CHILD_MAX_DIST));
    EXPECT_EQ("1.00", Text(dialog, DLG_DEV_SOUND_CHILD_FALLOFF + 1));
    // The default distance of 90' times the minimum of 30% gives 27'.
    EXPECT_EQ("DefMinDist: 27.00'", Text(dialog, DLG_DEV_SOUND_CHILD_DEF_MIN));

    Slide(dialog, DLG_DEV_SOUND_CHILD_FALLOFF, 250);
    Slide(dialog, DLG_DEV_SOUND_CHILD_MIN_DIST, 50);
    Slide(dialog, DLG_DEV_SOUND_CHILD_DEF_DIST, 10);
    // One bit per device call, so the mask leaves just the distance model's calls to compare.
    const uint64_t slot = 1ull << SND_SLOT_SET_3D_SETTINGS;
    // One call per slide, each with all four values: 250 becomes 2.5, 50 becomes 0.5, and feet
    // become units of 12, so 90' is 1080 and 10' is 120.
    const std::vector<std::string> expected = {
        "Set3dSettings(2.5, 0.3, 12, 1080)",
        "Set3dSettings(2.5, 0.5, 12, 1080)",
        "Set3dSettings(2.5, 0.5, 12, 120)",
    };
    EXPECT_EQ(expected, m_sound->m_device.TakeCalls(slot));
    EXPECT_EQ("2.50", Text(dialog, DLG_DEV_SOUND_CHILD_FALLOFF + 1));
    EXPECT_EQ("50%", Text(dialog, DLG_DEV_SOUND_CHILD_MIN_DIST + 1));
    EXPECT_EQ("10'", Text(dialog, DLG_DEV_SOUND_CHILD_DEF_DIST + 1));
    EXPECT_EQ("DefMinDist: 5.00'", Text(dialog, DLG_DEV_SOUND_CHILD_DEF_MIN));
    // The maximum slider still stands at 1200%, and 10' times 12 is 120'.
    EXPECT_EQ("DefMaxDist: 120.00'", Text(dialog, DLG_DEV_SOUND_CHILD_DEF_MAX));

    // A group's offset is kept only; the layer hears nothing of it.
    const uint32_t speech = DLG_DEV_SOUND_CHILD_FIRST_GROUP + 3 * 22 + 1;
    EXPECT_EQ("speech", Text(dialog, speech - 1));
    Slide(dialog, speech, -1500);
    EXPECT_EQ(-1500, DlgDevSoundGetGroupOffset(22));
    EXPECT_EQ("-1500", Text(dialog, speech + 1));
    EXPECT_TRUE(m_sound->m_device.TakeCalls(slot).empty());

    // Reopened, the distances stay and the offsets start again at 0.
    FrameDestroy(dialog);
    const FrameId again = OpenSound();
    EXPECT_EQ(250, SliderValue(again, DLG_DEV_SOUND_CHILD_FALLOFF));
    EXPECT_EQ(10, DlgDevSoundGetDistances().defaultDistance);
    EXPECT_EQ(0, DlgDevSoundGetGroupOffset(22));
    EXPECT_EQ(0, SliderValue(again, speech));
    FrameDestroy(again);
    // Back to the starting distances for the tests after this one.
    const FrameId reset = OpenSound();
    // The maximum distance was not moved, so three slides restore everything.
    Slide(reset, DLG_DEV_SOUND_CHILD_FALLOFF, 100);
    Slide(reset, DLG_DEV_SOUND_CHILD_MIN_DIST, 30);
    Slide(reset, DLG_DEV_SOUND_CHILD_DEF_DIST, 90);
    FrameDestroy(reset);
}

TEST_F(DlgDevTest, ASecondSoundDialogIsFatal) {
    const FrameId dialog = OpenSound();
    // The death test runs the statement in a child process, so the first dialog survives here and
    // is destroyed as usual.
    EXPECT_DEATH(FrameCreate(0, 0, DIALOG_CODE + 1, DlgDevSoundProc, 0, nullptr), "!s_instance\\+\\+");
    FrameDestroy(dialog);
}

TEST_F(DlgDevTest, EffectsAreNamedInBitOrder) {
    struct Case {
        uint32_t effects;
        const char* expected;
    };
    // 0x11 is bits 0 and 4, 0x1e0 bits 5 to 8. 0x402 sets two bits but yields one name: a bit
    // without a name shows in the number alone.
    const Case cases[] = {
        {0, "    * Effects: 0"},
        {0x11, "    * Effects: 0x11 (Bold, Shadow)"},
        {0x1e0, "    * Effects: 0x1e0 (Shadow Inverse, Shadow Soft, Strikeout, Underline)"},
        {0x402, "    * Effects: 0x402 (Hotkey?)"},
    };
    for (const Case& c : cases) {
        char16_t out[160];
        DlgDevTextDescribeEffects(c.effects, out, 160);
        EXPECT_EQ(c.expected, Narrow(out));
    }
}

TEST_F(DlgDevTest, TheTextDialogListsEveryStyleAndColour) {
    char16_t out[512];
    DlgDevTextDescribeStyle(8, out, 512);
    const ConstTextStyle* const style = ConstTextStyleGet(8);
    const std::string text = Narrow(out);
    // Found at 0 means the description begins with these lines.
    EXPECT_EQ(0u, text.find("    * Style: HEADER_2 (8)\n    * Font: ")) << text;
    EXPECT_NE(std::string::npos, text.find("    * Color (RGB): 0x")) << text;
    EXPECT_NE(std::string::npos, text.find("(" + std::to_string(style->red) + ", ")) << text;
    EXPECT_EQ("\n\n", text.substr(text.size() - 2));

    const FrameId dialog = FrameCreate(0, 0, DIALOG_CODE, DlgDevTextProc, 0, nullptr);
    const FrameId view = FrameGetChild(dialog, DLG_DEV_TEXT_CHILD_VIEW);
    ASSERT_NE(0u, view);
    const FrameId list = CtlViewGetPage(view);
    uint32_t colours = 0;
    const char16_t* name = nullptr;
    uint32_t color = 0;
    // Asks until an index has no colour, which leaves the count in colours.
    while (CtlMarkupGetNamedColor(colours, &name, &color))
        ++colours;
    EXPECT_EQ(15u, colours);
    // Two items per style come first, then one per colour; the code just past them must have no
    // item.
    for (uint32_t code = 0; code < 2 * CONST_TEXT_STYLES + colours; ++code)
        EXPECT_NE(0u, CtlFrameListGetItemFrameId(list, code)) << code;
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, 2 * CONST_TEXT_STYLES + colours));
    FrameDestroy(dialog);
}

} // namespace
