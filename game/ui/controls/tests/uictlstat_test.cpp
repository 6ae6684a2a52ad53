// The stat control and small panels: the value badge's text and width,
// the stat control's margins, the "+" button's width and the titled band.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlstat.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"

#include <string>

using namespace uictltest;

namespace {

// Checks the stat controls by building them on the skin fixture, sending them messages and reading
// back coded texts, margins, measured sizes and recorded art draws. The tests that measure set
// their texts first, run a frame step and only then ask for a width. The band test reads the draw
// list that the fixture's Drawn leaves behind, so that call has to come first. The last test draws
// a whole group of controls and compares the pixels with a stored picture.
class UiCtlStatTest : public UiCtlSkinTest {
protected:
    // The size starts at -1, which is no valid width, so an answer left unwritten cannot pass for
    // a measured zero.
    static FrameSize Measured(FrameId id, FrameSize offered = {400, 100}) {
        FrameSize size = {-1, -1};
        FrameMeasure(&size, id, offered);
        return size;
    }
    static std::u16string CodedOf(FrameId text) {
        char16_t buffer[64] = {};
        CtlTextGetCodedText(text, buffer, 64);
        return buffer;
    }
};

TEST_F(UiCtlStatTest, TheValueShowsItsSignThroughItsText) {
    const FrameId stat = Make(UiCtlStatProc, 0, {10, 10}, {200, 24});
    const FrameId badge = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE);
    struct Case {
        int32_t value;
        uint32_t textId;
        uint32_t shown;
    };
    // The sign picks the text, 5 for a negative value and 4 otherwise, zero included, and the
    // number goes in as a magnitude: -12 becomes text 5 with 12. The magnitude of INT32_MIN is
    // 0x80000000, which fits only the unsigned type.
    const Case cases[] = {{-12, 5, 12}, {0, 4, 0}, {72, 4, 72}, {INT32_MIN, 5, 0x80000000u}};
    for (const Case& c : cases) {
        FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_VALUE, FrameMsgValue((uint32_t)c.value), nullptr);
        EXPECT_EQ(CodedOf(badge), std::u16string(TextEncodeParams(c.textId, TEXT_PARAM_NUMBER1, c.shown, 0)))
            << c.value;
    }
    // Coded keeps its strings in a deque, whose elements stay put as more are added, so the
    // pointer is still good for the comparison after the message.
    const char16_t* name = Coded(u"Strength");
    FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_NAME, name, nullptr);
    EXPECT_EQ(CodedOf(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME)), name);
    // The children take no mouse: a click reaches the stat control.
    EXPECT_EQ(FrameSetMouseFlags(badge, 0, 0), 0u);
    EXPECT_EQ(FrameSetMouseFlags(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME), 0, 0), 0u);
}

TEST_F(UiCtlStatTest, MarginsAndWidths) {
    const FrameId stat = Make(UiCtlStatProc, 0, {10, 10}, {200, 24});
    EXPECT_EQ(MarginsOf(stat), (FrameMargins{0, 2, 0, 2}));
    FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_VALUE, FrameMsgValue(7), nullptr);
    // The badge: at least 23 wide, a wider text keeps its width; its panel
    // margins lose 2 below.
    const FrameId narrow = Make(UiCtlStatValueProc, 0x300, {10, 50}, {100, 24}, 2);
    CtlTextSetCodedText(narrow, Coded(u"1"));
    const FrameId wide = Make(UiCtlStatValueProc, 0x300, {10, 80}, {300, 24}, 3);
    CtlTextSetCodedText(wide, Coded(u"1234567890"));
    frametest::Step(16);
    // A single digit is narrower than the minimum, so the minimum decides: 23 plus 6 on the left
    // and 6 on the right gives 35.
    EXPECT_EQ(Measured(narrow).width, UI_CTL_STAT_VALUE_MIN_WIDTH + 6 + 6); // the margins around
    EXPECT_GT(Measured(wide).width, 30);
    EXPECT_EQ(MarginsOf(narrow), (FrameMargins{6, 2, 6, 4}));
    // The stat control measures both children and 5 between them.
    CtlTextSetCodedText(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME), Coded(u"Energy"));
    frametest::Step(16);
    const float name = Measured(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME)).width;
    const float badge = Measured(FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE)).width;
    EXPECT_GE(Measured(stat).width, name + badge + 5);
}

TEST_F(UiCtlStatTest, APlusButtonIs16WiderThanItsCheckButton) {
    const FrameId plus = Make(UiCtlPlusButtonProc, 0, {10, 10}, {60, 24});
    const FrameId check = Make(UiCtlBtnProc, UI_CTL_BTN_STYLE_SKINNED, {10, 40}, {60, 24}, 2);
    CtlBtnSetCodedText(check, Coded(u"+"));
    FrameSetClassFlags(check, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK_LOOK, 0);
    frametest::Step(16);
    EXPECT_EQ(Measured(plus).width, Measured(check).width + 16);
}

TEST_F(UiCtlStatTest, ATitledPanelDrawsItsBandAboveTheWindow) {
    const FrameId window = Make(UiCtlPanelProc, 0, {20, 20}, {200, 100});
    FrameAddClass(window, UiCtlTitledPanelProc, 0);
    EXPECT_EQ(MarginsOf(window).top, 20);
    // No image in brackets means the whole file was drawn, here on layer 0. Drawn clears s_draws
    // before its last step, so the loop below sees the draws of that step alone.
    EXPECT_EQ(Drawn(window).find("134732@0") != std::string::npos, true);
    bool found = false;
    for (const IUiArtDraw& draw : s_draws) {
        if (draw.fileId == 134732) {
            found = true;
            EXPECT_EQ(draw.rect.y1 - draw.rect.y0, 32);
            EXPECT_EQ(draw.rect.x1 - draw.rect.x0, 190);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(UiCtlStatTest, AColumnOfStatsAndTitledPanels) {
    PixelScreen();
    UseEnglishStrings();
    const FrameId panel = Make(UiCtlPanelProc, 0, {20, 20}, {220, 150}, 1);
    FrameAddClass(panel, UiCtlTitledPanelProc, 0);
    FrameSetTitle(panel, Coded(u"Attributes"));
    const int32_t values[] = {12, 0, -3, 140};
    const char16_t* names[] = {u"Strength", u"Energy", u"Armor", u"Health"};
    // Rows are 26 apart and 24 high, which leaves 2 between them; the last starts at 108. The
    // codes 10 to 13 stay clear of the 1 to 4 used by the other frames.
    for (uint32_t i = 0; i < 4; ++i) {
        const FrameId stat = Make(UiCtlStatProc, 0, {30, 30 + 26 * (float)i}, {200, 24}, 10 + i);
        FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_NAME, Coded(names[i]), nullptr);
        FrameSendMessage(stat, UI_CTL_STAT_MSG_SET_VALUE, FrameMsgValue((uint32_t)values[i]), nullptr);
    }
    const FrameId untitled = Make(UiCtlPanelProc, 0, {260, 20}, {150, 100}, 2);
    FrameAddClass(untitled, UiCtlTitledPanelProc, 0);
    Make(UiCtlPlusButtonProc, 0, {280, 40}, {40, 24}, 3);
    Make(UiCtlHeadingTextProc, 0, {280, 80}, {120, 20}, 4, (uintptr_t)Coded(u"Heading"));
    frametest::Step(16);
    // The step comes first so that the controls have asked for their texts; Capture then steps
    // twice more, which draws the decoded words instead of placeholders.
    SettleTexts();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "stats_and_panels", Capture(430, 200), {40, 8}));
}

} // namespace
