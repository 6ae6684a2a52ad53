// The hint popup frame and the separator line: the hint's three looks and
// its close button, pressed through the frame system's window parts, the
// separator's measures and margins, and a reference image of both.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlhints.h"

#include "engine/controls/ctldef.h"

namespace {

using namespace uictltest;

class UiCtlHintTest : public UiCtlSkinTest {
protected:
    // The hint is a plain frame with UiCtlHintProc added as a class, so its flags travel with the
    // added class and the frame's own styles stay 0.
    FrameId MakeHint(uint32_t flags, FramePoint pos, FrameSize size, uint32_t code = 1) {
        const FrameId hint = Make(CtlDefProc, 0, pos, size, code);
        FrameAddClass(hint, UiCtlHintProc, flags);
        return hint;
    }
    // Unlike the hint, the separator is a frame of its own procedure, and its look is chosen by
    // the frame's styles.
    FrameId MakeSeparator(uint32_t styles, FramePoint pos, FrameSize size, uint32_t code = 1) {
        return Make(UiCtlSeparatorProc, styles, pos, size, code);
    }
    // What the class answers for its content, before the frame adds its
    // margins.
    static FrameSize MeasureOf(FrameId frameId, uint32_t styles) {
        // The procedure is called directly, so the styles must be put in the header by hand. The
        // size starts at zero, and since each case expects one side above zero, a class that
        // writes no answer fails.
        FrameSize size = {0, 0};
        const FrameMsgHdr hdr = {frameId, FRAME_MSG_MEASURE, 0, styles, 0, 0};
        const FrameMsgMeasure measure = {100, 100, &size};
        UiCtlSeparatorProc(hdr, &measure, nullptr);
        return size;
    }
};

TEST_F(UiCtlHintTest, AHintsFlagsChooseItsLookAndCloseButton) {
    struct Case {
        const char* title;
        uint32_t flags;
        const char* drawn;
        FrameMargins margins;
    };
    // Margins run left, bottom, right, top. A closable hint raises the top one from 12 to 26,
    // which puts the content just below the button, whose lower edge is 26 units down.
    static const Case s_cases[] = {
        {"standard", 0, "151817@1", {10, 12, 10, 12}},
        {"warning", UI_CTL_HINT_FLAG_WARNING, "151819@1", {10, 12, 10, 12}},
        {"third", UI_CTL_HINT_FLAG_THIRD, "344369@1", {10, 12, 10, 12}},
        {"warning wins over the third",
         UI_CTL_HINT_FLAG_WARNING | UI_CTL_HINT_FLAG_THIRD,
         "151819@1",
         {10, 12, 10, 12}},
        {"standard, closable", UI_CTL_HINT_FLAG_CLOSABLE, "151817@1 151818[0]@2", {10, 12, 10, 26}},
        {"warning, closable",
         UI_CTL_HINT_FLAG_CLOSABLE | UI_CTL_HINT_FLAG_WARNING,
         "151819@1 151820[0]@2",
         {10, 12, 10, 26}},
        {"third, closable",
         UI_CTL_HINT_FLAG_CLOSABLE | UI_CTL_HINT_FLAG_THIRD,
         "344369@1 151820[0]@2",
         {10, 12, 10, 26}},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.title);
        const FrameId hint = MakeHint(c.flags, {100, 100}, {200, 100});
        EXPECT_EQ(c.margins, MarginsOf(hint));
        EXPECT_EQ(c.drawn, Drawn(hint));
        // The cases share child code 1, so each hint goes before the next is made.
        FrameDestroy(hint);
    }
}

TEST_F(UiCtlHintTest, AHintsCloseButtonLightsUnderTheMouseAndClosesOnRelease) {
    const FrameId hint = MakeHint(UI_CTL_HINT_FLAG_CLOSABLE, {100, 100}, {200, 100}, 1);
    // The button's square is 2 to 18 units in from the right edge and 10 to
    // 26 down from the top; in client units (margins {10, 12, 10, 26}) the
    // outer rectangle is {-10, -12, 190, 88}.
    Run("mouse 500 500");
    EXPECT_EQ("151817@1 151818[0]@2", Drawn(hint));
    // An ASSERT, because the next line reads the second draw.
    ASSERT_EQ(2u, s_draws.size());
    // Across, 190 - 18 = 172 and 190 - 2 = 188; upward, 88 - 26 = 62 and 88 - 10 = 78.
    EXPECT_EQ((FrameRect{172, 62, 188, 78}), s_draws[1].rect);
    // Just outside the square on each side the hint is not lit.
    for (const char* outside : {"mouse 281 180", "mouse 299 180", "mouse 290 173", "mouse 290 191"}) {
        // On the screen the hint ends at 300 on the right and 200 at the top, so the square is 282
        // to 298 across and 174 to 190 up. Each point misses it by one unit on one side.
        Run(outside);
        EXPECT_EQ("151817@1 151818[0]@2", Drawn(hint)) << outside;
    }
    Run("mouse 290 180");
    EXPECT_EQ("151817@1 151818[1]@2", Drawn(hint));
    // The press alone neither changes the picture nor closes the hint.
    Run("press 0 290 180");
    EXPECT_EQ("151817@1 151818[1]@2", Drawn(hint));
    Run("release 0 290 180");
    // The hint is looked for one step after the release, so the closing need not happen inside the
    // release itself.
    frametest::Step(16);
    EXPECT_FALSE(FrameExists(hint));
}

TEST_F(UiCtlHintTest, ASeparatorMeasuresItsThicknessAndIgnoresTheMouse) {
    // The lengths below are whole pixels in frame units, so they follow the screen's scale.
    const float p = FrameGetPixelSize();
    struct Case {
        const char* title;
        uint32_t styles;
        FrameMargins margins;
        FrameSize measure;
    };
    // A thin line is one pixel with space around it; a thick one is 12 pixels with none. The side
    // along the line measures 0, so its length comes from whoever places it.
    const Case cases[] = {
        {"horizontal", 0, {0, 3 * p, 0, 4 * p}, {0, p}},
        {"horizontal, other art", UI_CTL_SEPARATOR_STYLE_OTHER_ART, {0, 3 * p, 0, 4 * p}, {0, p}},
        {"vertical", UI_CTL_SEPARATOR_STYLE_VERTICAL, {3 * p, 0, 3 * p, 0}, {p, 0}},
        {"thick", UI_CTL_SEPARATOR_STYLE_THICK, {0, 0, 0, 0}, {0, 12 * p}},
        {"thick vertical",
         UI_CTL_SEPARATOR_STYLE_THICK | UI_CTL_SEPARATOR_STYLE_VERTICAL,
         {0, 0, 0, 0},
         {12 * p, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const FrameId line = MakeSeparator(c.styles, {100, 100}, {200, 20});
        EXPECT_EQ(c.margins, MarginsOf(line));
        const FrameSize size = MeasureOf(line, c.styles);
        EXPECT_EQ(c.measure.width, size.width);
        EXPECT_EQ(c.measure.height, size.height);
        // Called for the flags it returns: 0 means the separator asks for no mouse input.
        EXPECT_EQ(0u, FrameSetMouseFlags(line, 0, 0));
        FrameDestroy(line);
    }
}

TEST_F(UiCtlHintTest, ASeparatorOverAnInvertedRectangleIsFatal) {
    const FrameId line = MakeSeparator(0, {100, 100}, {200, 20});
    const FrameMsgHdr hdr = {line, FRAME_MSG_BUILD_CONTENT, 0, 0, 0, 0};
    // The rectangle runs from 10 to 5 across, so its width is negative.
    const FrameMsgBuildContent build = {1, 5, 5, {10, 0, 5, 5}, {10, 0, 5, 5}, 0, 0};
    // The death test runs the call in a child process, so this test's frames survive it. The
    // expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(UiCtlSeparatorProc(hdr, &build, nullptr), "Assertion: MathRectIsValid\\(rect\\)");
}

TEST_F(UiCtlHintTest, HintLooksAndSeparators) {
    PixelScreen();
    // The three hints stand ten units apart and end at 480 across and 210 up, inside the 490 by
    // 220 that is captured. All eight frames need child codes of their own, as they live side by
    // side.
    MakeHint(0, {10, 130}, {150, 80}, 1);
    MakeHint(UI_CTL_HINT_FLAG_WARNING | UI_CTL_HINT_FLAG_CLOSABLE, {170, 130}, {150, 80}, 2);
    MakeHint(UI_CTL_HINT_FLAG_THIRD | UI_CTL_HINT_FLAG_CLOSABLE, {330, 130}, {150, 80}, 3);
    MakeSeparator(0, {20, 100}, {200, 8}, 4);
    MakeSeparator(UI_CTL_SEPARATOR_STYLE_OTHER_ART, {20, 80}, {200, 8}, 5);
    MakeSeparator(UI_CTL_SEPARATOR_STYLE_THICK, {30, 40}, {180, 12}, 6);
    MakeSeparator(UI_CTL_SEPARATOR_STYLE_VERTICAL, {260, 10}, {8, 100}, 7);
    MakeSeparator(UI_CTL_SEPARATOR_STYLE_THICK | UI_CTL_SEPARATOR_STYLE_VERTICAL, {300, 20}, {12, 80}, 8);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "hints_and_separators", Capture(490, 220), {40, 8}));
}

} // namespace
