// The game's look over the engine controls, drawn by the real driver on the
// headless binding with the interface's art from the data archive: which
// sheet each state draws, the game's margins and sizes, scripted input
// through the skinned controls, and reference images of a panel holding one
// of each control in its states (normal, under the mouse, pressed, checked,
// disabled) and of a tab control.

#include "game/ui/controls/tests/uictlskintest.h"

namespace {

using namespace uictltest;

// ---------------------------------------------------------------------------
// The game button.

TEST_F(UiCtlSkinTest, AButtonsFaceFollowsItsLookAndState) {
    // classFlags go to the button's class after the frame is made, while styles are given at its
    // creation. The check look is a class flag and the skin is a style, so either can be present
    // without the other.
    struct Case {
        const char* title;
        uint32_t classFlags;
        uint32_t styles;
        bool checked;
        bool disabled;
        bool pressed;
        // The sheets in the order they are drawn, each as its file number, with the picture within
        // the sheet in brackets where there is one. The order matters: the face comes first, then
        // the highlight, then the check mark.
        const char* drawn;
    };
    constexpr uint32_t SKIN = UI_CTL_BTN_STYLE_SKINNED;
    constexpr uint32_t CHECK = CTL_BTN_STYLE_CHECK;
    // The check mark's picture follows from the state. While enabled it is 2 if checked plus 1 if
    // pressed, so checked and pressed gives 3. Disabled, it is 4 when checked and 5 when not. The
    // face beneath is 134709, or 134708 once checked or pressed, or 134707 when disabled.
    static const Case s_cases[] = {
        {"normal", 0, SKIN, false, false, false, "134705@0"},
        {"normal pressed", 0, SKIN, false, false, true, "134704@0 134700@0"},
        {"framed", 0, SKIN | 0x4000, false, false, false, "134702@0"},
        {"framed by the other style bit", 0, SKIN | 0x400000, false, false, false, "134702@0"},
        {"framed pressed", 0, SKIN | 0x4000, false, false, true, "195338@0 134700@0"},
        {"disabled", 0, SKIN | 0x4000, false, true, false, "134703@0"},
        {"check look", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN | CHECK, false, false, false, "134709@0 134699[0]@1"},
        {"check look checked", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN | CHECK, true, false, false,
         "134708@0 134699[2]@1"},
        {"check look pressed, not checked", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN | CHECK, false, false, true,
         "134708@0 134700@0 134699[1]@1"},
        {"check look checked and pressed", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN | CHECK, true, false, true,
         "134708@0 134700@0 134699[3]@1"},
        {"check look disabled, checked", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN | CHECK, true, true, false,
         "134707@0 134699[4]@1"},
        {"check look disabled", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN | CHECK, false, true, false,
         "134707@0 134699[5]@1"},
        {"unskinned: the check mark alone", UI_CTL_BTN_FLAG_CHECK_LOOK, CHECK, true, false, false,
         "134699[2]@1"},
        {"unskinned push button: nothing", 0, 0, false, false, false, ""},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.title);
        // The loop destroys no button itself, so each case begins with a reset before making its
        // own at the same place.
        Reset();
        const FrameId button = Make(UiCtlBtnProc, c.styles, {100, 100}, {160, 40});
        FrameSetClassFlags(button, UiCtlBtnProc, c.classFlags, 0);
        CtlBtnSetText(button, u"Go");
        CtlBtnSetChecked(button, c.checked);
        FrameEnable(button, !c.disabled);
        frametest::Step(16);
        // Held down by the mouse over it.
        Run(c.pressed ? "mouse 150 120; press 0 150 120" : "mouse 900 900");
        // Read while the mouse button is still down in the pressed cases. Sheet 134700 shows up in
        // exactly those, where the mouse also lies over the button.
        EXPECT_EQ(c.drawn, Drawn(button));
        // Let go away from the button, so the next case starts with no mouse button held. The
        // other cases have nothing to undo and run an empty script.
        Run(c.pressed ? "release 0 900 900" : "");
    }
}

TEST_F(UiCtlSkinTest, AButtonsMarginsAndWidthsFollowItsLook) {
    struct Case {
        const char* title;
        uint32_t classFlags;
        uint32_t styles;
        bool checked;
        // In the order left, bottom, right, top, with y growing upwards.
        FrameMargins margins;
    };
    constexpr uint32_t SKIN = UI_CTL_BTN_STYLE_SKINNED;
    // Checking a button shifts its label without resizing it. The normal look goes from {10, 11,
    // 10, 9} to {11, 10, 9, 10}, one unit right and one down, and both sums stay 20. The check
    // look moves down only, from 5 and 6 to 4 and 7. Without the skin style there are no margins,
    // whatever the other flags say.
    static const Case s_cases[] = {
        {"normal", 0, SKIN, false, {10, 11, 10, 9}},
        {"normal checked", 0, SKIN | CTL_BTN_STYLE_CHECK, true, {11, 10, 9, 10}},
        {"check look", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN, false, {6, 5, 8, 6}},
        {"check look checked", UI_CTL_BTN_FLAG_CHECK_LOOK, SKIN | CTL_BTN_STYLE_CHECK, true, {6, 4, 8, 7}},
        {"unskinned", 0, 0, false, {0, 0, 0, 0}},
        {"unskinned checked", UI_CTL_BTN_FLAG_CHECK_LOOK, CTL_BTN_STYLE_CHECK, true, {0, 0, 0, 0}},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.title);
        const FrameId button = Make(UiCtlBtnProc, c.styles, {100, 100}, {160, 40});
        FrameSetClassFlags(button, UiCtlBtnProc, c.classFlags, 0);
        CtlBtnSetChecked(button, c.checked);
        EXPECT_EQ(c.margins, MarginsOf(button));
        FrameDestroy(button);
    }

    // A short label measures at least the class's least width.
    const struct {
        // A least of 0 stands for a class without a least width.
        uint32_t classFlags;
        float least;
    } widths[] = {{0, 0}, {UI_CTL_BTN_FLAG_WIDTH_100, 100}, {UI_CTL_BTN_FLAG_WIDTH_120, 120}};
    // The frame adds the margins, 10 on either side, to the content's width.
    const float sides = 20;
    // With the flag for 100 the short label measures 100 + 20 = 120, with the one for 120 it
    // measures 140. The row without a flag has to stay below 120, which shows that the label alone
    // is shorter and that the flags set the other two widths.
    for (const auto& w : widths) {
        const FrameId button = Make(UiCtlBtnProc, SKIN, {100, 100}, {10, 10});
        FrameSetClassFlags(button, UiCtlBtnProc, w.classFlags, 0);
        CtlBtnSetText(button, u"Ok");
        FrameSize size = {0, 0};
        FrameMeasureUnbounded(&size, button);
        if (w.least)
            EXPECT_EQ(w.least + sides, size.width) << w.classFlags;
        else
            EXPECT_LT(size.width, 100 + sides) << w.classFlags;
        FrameDestroy(button);
    }
}

// ---------------------------------------------------------------------------
// Drop list, panel, labelled edit.

TEST_F(UiCtlSkinTest, ADropListDrawsItsStateAndOpensAndChoosesThroughItsList) {
    // The window is the parent that receives the controls' notices. Id("win") finds it for Make,
    // and WatchNotices listens to it by the same name.
    Run("new win at 0 0 1024 1024");
    const FrameId drop = Make(UiCtlDropListProc, 0, {100, 600}, {200, 32}, 1, 0, Id("win"));
    for (const char16_t* item : {u"North", u"East", u"South"})
        CtlDropListAppendItem(drop, Coded(item), 0);
    // Selected before the notices are watched, so that the list checked at the end holds only the
    // choice made with the mouse.
    CtlDropListSelect(drop, 0);
    frametest::Step(16);
    EXPECT_EQ((FrameMargins{14, 9, 36, 11}), MarginsOf(drop));
    // Moves the mouse off the box first, since the face alone is only drawn without the highlight.
    Run("mouse 900 900");
    EXPECT_EQ("134713@0", Drawn(drop));
    // Under the mouse the highlight lies inset by 3 on every side of the
    // outer rectangle (client units).
    Run("mouse 150 610");
    EXPECT_EQ("134713@0 134700@0", Drawn(drop));
    // Stops the test before the index below could run past the recorded draws.
    ASSERT_EQ(2u, s_draws.size());
    // The margins {14, 9, 36, 11} put the outer rectangle of the 200 by 32 box at -14, -9 to 186,
    // 23 in client units. Three units in from each side gives -11, -6 to 183, 20.
    EXPECT_EQ((FrameRect{-11, -6, 183, 20}), s_draws[1].rect);
    // A disabled box keeps its disabled face under the mouse.
    FrameEnable(drop, false);
    EXPECT_EQ("300838@0", Drawn(drop));
    // Enabled again because the click that opens the list comes next. The mouse has not moved, so
    // the highlight is back as well.
    FrameEnable(drop, true);

    std::vector<int> chosen;
    WatchNotices("win", [&](const FrameMsgNotify& notify) {
        if (notify.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            chosen.push_back((int)notify.param);
    });
    // A full click opens the list and leaves it open after the release. Choosing a row takes a
    // second click.
    Run("press 0 150 610; release 0 150 610");
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ("134715@0 134700@0", Drawn(drop));
    // While the box is open its list is the first child of the drop list, which is how the test
    // gets hold of it.
    const FrameId list = FrameGetRelative(drop, FRAME_RELATION_FIRST_CHILD, 0);
    ASSERT_NE(0u, list);
    EXPECT_TRUE(FrameHasClass(list, UiCtlDropListPopupProc));
    EXPECT_EQ((FrameMargins{4, 4, 4, 2}), MarginsOf(list));
    EXPECT_EQ("134714@0", Drawn(list));
    // The list hangs below the box, 4 units in from its left edge; its third
    // row is the third item.
    const FrameRect outer = frametest::OuterOf(list);
    const FrameRect box = frametest::OuterOf(drop);
    EXPECT_EQ(box.x0 + 4, outer.x0);
    // Three rows fill the list inside its margins {4, 4, 4, 2}.
    const float rowHeight = (outer.y1 - outer.y0 - 6) / 3;
    // y1 is the top edge. Two units of top margin and two and a half rows down is the middle of
    // the third row: a list 66 high would have rows of (66 - 6) / 3 = 20, and the aim would be 52
    // below its top.
    const std::string y = std::to_string((int)(outer.y1 - 2 - rowHeight * 2.5f));
    Run("mouse 160 " + y + "; press 0 160 " + y + "; release 0 160 " + y);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    // One notice and no more, carrying the item's index counted from 0, so South is 2.
    EXPECT_EQ((std::vector<int>{2}), chosen);
    EXPECT_EQ(2, CtlDropListGetSelection(drop));
}

TEST_F(UiCtlSkinTest, SkinnedControlsAnswerTheGamesSizes) {
    const FrameId view = Make(UiCtlViewProc, 0, {10, 10}, {200, 200}, 1);
    // Starts as null, so a view that does not answer the message fails the comparison below
    // instead of passing by chance.
    FrameProc barProc = nullptr;
    FrameSendMessage(view, CTL_VIEW_MSG_GET_SCROLL_BAR_PROC, nullptr, &barProc);
    EXPECT_EQ(&UiCtlScrollBarProc, barProc);

    const FrameId bar = Make(UiCtlScrollBarProc, 0, {300, 10}, {16, 200}, 2);
    const CtlScrollMetrics arrows = FrameAskMsg<CtlScrollGetWidthMsg>(bar);
    EXPECT_EQ(16, arrows.arrowWidth);
    EXPECT_EQ(16, arrows.arrowHeight);
    const FrameId slider = Make(UiCtlSliderProc, 0, {400, 10}, {200, 32}, 3);
    // The thumb is as high as the 32 unit frame and twice the height of its track, so the two
    // sizes have to be answered separately.
    const CtlSliderMetrics metrics = FrameAskMsg<CtlSliderGetMetricsMsg>(slider);
    EXPECT_EQ(16, metrics.trackHeight);
    EXPECT_EQ(32, metrics.thumbWidth);
    EXPECT_EQ(32, metrics.thumbHeight);

    const FrameId title = Make(UiCtlTopBarTextProc, 0, {10, 300}, {200, 36}, 4);
    EXPECT_EQ((FrameMargins{12, 8, 12, 8}), MarginsOf(title));
    EXPECT_EQ(8u, FrameGetTextStyle(title));
    EXPECT_EQ("164469@2", Drawn(title));

    // A styled text is padded by half a line above and below only when asked.
    const FrameId plain = Make(UiCtlStyledTextProc, 0, {10, 400}, {200, 30}, 5);
    const FrameId padded = Make(UiCtlStyledTextProc, UI_CTL_STYLED_TEXT_PADDED, {10, 450}, {200, 30}, 6);
    EXPECT_EQ(8u, FrameGetTextStyle(plain));
    EXPECT_EQ((FrameMargins{0, 0, 0, 0}), MarginsOf(plain));
    // Taken from the font of the padded text itself, so the check holds whatever height the text
    // style gives.
    const float half = FrameGetFontHeight(padded) / 2;
    EXPECT_EQ((FrameMargins{0, half, 0, half}), MarginsOf(padded));
}

// Flags can be combined, but only one look is drawn. The cases with several flags fix who wins:
// outline over inset, inset over dark and shade, dark over sunken, and sunken over shade.
TEST_F(UiCtlSkinTest, APanelsFlagsChooseItsLookInTheirOrder) {
    struct Case {
        uint32_t flags;
        const char* drawn;
        FrameMargins margins;
    };
    // The inset look is the only one that brings margins of its own, {4, 9, 4, 10}; the other
    // sheets share {6, 4, 6, 4}. In the combined rows the margins follow the winning look, so
    // picture and margins must be chosen by the same order of flags.
    static const Case s_cases[] = {
        {0, "134698@0", {6, 4, 6, 4}},
        {UI_CTL_PANEL_FLAG_DARK, "134696@0", {6, 4, 6, 4}},
        {UI_CTL_PANEL_FLAG_SUNKEN, "134697@0", {6, 4, 6, 4}},
        {UI_CTL_PANEL_FLAG_SHADE, "191395@0", {6, 4, 6, 4}},
        {UI_CTL_PANEL_FLAG_INSET, "156340@0", {4, 9, 4, 10}},
        {UI_CTL_PANEL_FLAG_INSET | UI_CTL_PANEL_FLAG_DARK | UI_CTL_PANEL_FLAG_SHADE,
         "156340@0",
         {4, 9, 4, 10}},
        {UI_CTL_PANEL_FLAG_DARK | UI_CTL_PANEL_FLAG_SUNKEN, "134696@0", {6, 4, 6, 4}},
        {UI_CTL_PANEL_FLAG_SUNKEN | UI_CTL_PANEL_FLAG_SHADE | UI_CTL_PANEL_FLAG_FADED,
         "134697@0",
         {6, 4, 6, 4}},
        // The outline leaves the margins to the classes below: a plain frame has none.
        {UI_CTL_PANEL_FLAG_OUTLINE | UI_CTL_PANEL_FLAG_INSET, "144524@9", {0, 0, 0, 0}},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.flags);
        const FrameId panel = Make(frametest::PlainProc, 0, {100, 100}, {200, 100});
        // The panel look is a class laid over another frame class. That is why the outline case
        // can fall through to the plain frame's empty margins.
        FrameAddClass(panel, UiCtlPanelProc, c.flags);
        EXPECT_EQ(c.drawn, Drawn(panel));
        EXPECT_EQ(c.margins, MarginsOf(panel));
        FrameDestroy(panel);
    }
}

TEST_F(UiCtlSkinTest, ALabelledEditFieldIsSpokenToAsItsEdit) {
    // Handed over by address as the creation parameter, so it has to exist until Make returns.
    const UiCtlLabeledEditCreate create = {0, Coded(u"Name")};
    const FrameId field = Make(UiCtlLabeledEditProc, 0, {100, 100}, {300, 30}, 1, (uintptr_t)&create);
    frametest::Step(16);
    const FrameId edit = FrameGetChild(field, 0);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    CtlEditSetText(edit, u"Ayla");
    // 71, the edit's get-text, answered by the edit through the field.
    char16_t text[16] = {};
    // Asked of the field, not of the edit that got the text above. The result is the length
    // without the terminating zero, 4 for "Ayla".
    EXPECT_EQ(4u, CtlEditGetText(field, 16, text));
    EXPECT_EQ(std::u16string(u"Ayla"), text);
    // The label on the left, the edit after it.
    const FrameSize label = CtlQueryMsg82(field);
    EXPECT_GT(label.width, 0);
    EXPECT_GT(frametest::OuterOf(edit).x0, label.width);
    // A plain frame answers no label size.
    const FrameId plain = Make(frametest::PlainProc, 0, {0, 0}, {10, 10}, 2);
    // The counterpart to the label size above: a frame that does not know the message leaves width
    // and height at 0.
    const FrameSize none = CtlQueryMsg82(plain);
    EXPECT_EQ(0, none.width);
    EXPECT_EQ(0, none.height);
    // Disabling the field disables its edit.
    FrameEnable(field, false);
    EXPECT_FALSE(FrameIsEnabled(edit));
}

// ---------------------------------------------------------------------------
// Tabs, expand buttons.

TEST_F(UiCtlSkinTest, TabsAreChosenByClickAndSwapTheirArtAndMargins) {
    Run("new win at 0 0 1024 1024");
    const FrameId tabs = Make(UiCtlTabPageProc, 0, {100, 300}, {400, 200}, 1, 0, Id("win"));
    // The fourth argument is the page's code, and it is used from here on to name the page. The
    // first page added is chosen without a call to select it.
    CtlPageAddPage(tabs, Coded(u"Skills"), 0, 1, nullptr, 0);
    CtlPageAddPage(tabs, Coded(u"Items"), 0, 2, nullptr, 0);
    frametest::Step(16);
    EXPECT_EQ((FrameMargins{0, 0, 0, 0}), MarginsOf(tabs));
    // A page code leads to two frames. Combined with CTL_PAGE_NONE it is the child code of the tab
    // button, while CtlPageGetPageFrame gives the page's body.
    const FrameId first = FrameGetChild(tabs, 1 | CTL_PAGE_NONE);
    const FrameId second = FrameGetChild(tabs, 2 | CTL_PAGE_NONE);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(FrameHasClass(first, UiCtlTabButtonProc));
    EXPECT_TRUE(FrameHasClass(CtlPageGetPageFrame(tabs, 1), UiCtlTabPageBodyProc));
    EXPECT_EQ("134721@0", Drawn(first));
    EXPECT_EQ("134722@0", Drawn(second));
    EXPECT_EQ("134720@0", Drawn(CtlPageGetPageFrame(tabs, 1)));
    EXPECT_EQ((FrameMargins{8, 8, 8, 12}), MarginsOf(CtlPageGetPageFrame(tabs, 1)));
    // The chosen tab's label sits two units higher.
    EXPECT_EQ((FrameMargins{16, 4, 16, 12}), MarginsOf(first));
    // The sum of bottom and top margin is 16 in both states, so changing tabs moves the label by
    // two units but leaves its room the same.
    EXPECT_EQ((FrameMargins{16, 2, 16, 14}), MarginsOf(second));

    std::vector<uint32_t> chosen;
    WatchNotices("win", [&](const FrameMsgNotify& notify) {
        if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED)
            chosen.push_back((uint32_t)notify.param);
    });
    // The tab's place comes from the layout, so the middle is computed from its rectangle and not
    // written down.
    const FrameRect tab = frametest::OuterOf(second);
    const std::string at =
        std::to_string((int)(tab.x0 + tab.x1) / 2) + " " + std::to_string((int)(tab.y0 + tab.y1) / 2);
    Run("mouse " + at + "; press 0 " + at + "; release 0 " + at);
    // The notice carries the page code, so the second page reports 2 and not the index 1. Only one
    // notice comes: the page that loses the choice sends none of this kind.
    EXPECT_EQ((std::vector<uint32_t>{2}), chosen);
    EXPECT_EQ(2u, CtlPageGetSelected(tabs));
    EXPECT_EQ("134722@0", Drawn(first));
    EXPECT_EQ("134721@0", Drawn(second));
    // Art and margins both swap with the choice. If only the sheet changed, the label would sit
    // two units off on both tabs.
    EXPECT_EQ((FrameMargins{16, 2, 16, 14}), MarginsOf(first));
    EXPECT_EQ((FrameMargins{16, 4, 16, 12}), MarginsOf(second));
}

TEST_F(UiCtlSkinTest, AnExpandButtonShowsItsStateAndTheMouse) {
    Run("new win at 0 0 1024 1024");
    const FrameId expand = Make(UiCtlBtnExpandProc, 0, {100, 100}, {16, 16}, 1, 0, Id("win"));
    // Made with no styles at all, so the check style seen here was added by the class itself. The
    // click further down depends on it to toggle.
    EXPECT_TRUE(FrameTestStyles(expand, CTL_BTN_STYLE_CHECK));
    EXPECT_EQ((FrameMargins{0, 0, 0, 0}), MarginsOf(expand));
    Run("mouse 900 900");
    // The picture within the sheet is 2 if checked plus 1 if the mouse is over it. The steps below
    // go through 0, 1, 3 and 2.
    EXPECT_EQ("193142[0]@0", Drawn(expand));
    Run("mouse 108 108");
    EXPECT_EQ("193142[1]@0", Drawn(expand));
    Run("press 0 108 108; release 0 108 108");
    EXPECT_TRUE(CtlBtnIsChecked(expand));
    EXPECT_EQ("193142[3]@0", Drawn(expand));
    Run("mouse 900 900");
    EXPECT_EQ("193142[2]@0", Drawn(expand));
}

// ---------------------------------------------------------------------------
// The toggle icon and the mission picture.

// A class over the toggle icon that draws its elements: here it writes them
// down as "element:value@layer".
std::vector<std::string> s_elements;

int ToggleLookProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Naming the toggle icon as base class is what gives this class its behaviour. Whatever is not
    // handled here reaches it through FrameDefProc.
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = UiCtlToggleIconProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        // A range check, so it relies on the element constants being consecutive, from the checked
        // background up to the icon. Other content parts go on to the base class.
        if (part.kind >= UI_CTL_TOGGLE_ELEMENT_BACK_CHECKED && part.kind <= UI_CTL_TOGGLE_ELEMENT_ICON) {
            s_elements.push_back(std::to_string(part.kind) + ":" + std::to_string(part.value) + "@" +
                                 std::to_string(part.layer));
            // Answered here and not passed on, so the element counts as drawn and is written down
            // once.
            return 1;
        }
    }
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(UiCtlSkinTest, AToggleIconAsksForItsElementsAndTogglesOnAPress) {
    Run("new win at 0 0 1024 1024");
    // The starting value is passed by address as the creation parameter and appears below as the 7
    // in "5:7".
    const uint32_t value = 7;
    const FrameId icon = Make(ToggleLookProc, 0, {100, 100}, {24, 24}, 1, (uintptr_t)&value, Id("win"));
    // Square, at most 24.
    FrameSize size = {0, 0};
    // The side is the smallest of 24, the width and the height offered: 100 by 30 gives 24, and 20
    // by 30 gives 20.
    FrameMeasure(&size, icon, {100, 30});
    EXPECT_EQ(24, size.width);
    EXPECT_EQ(24, size.height);
    FrameMeasure(&size, icon, {20, 30});
    EXPECT_EQ(20, size.width);
    EXPECT_EQ(20, size.height);

    // The first step uses up any redraw still waiting. After that the list is cleared and one
    // redraw is forced, so each element is written down once and the words can be compared
    // exactly.
    const auto elements = [&]() {
        frametest::Step(16);
        s_elements.clear();
        FrameInvalidateContent(icon);
        frametest::Step(16);
        std::string words;
        for (const std::string& element : s_elements)
            words += (words.empty() ? "" : " ") + element;
        return words;
    };
    std::vector<uint32_t> notices;
    WatchNotices("win", [&](const FrameMsgNotify& notify) { notices.push_back(notify.notifyId); });
    Run("mouse 900 900");
    EXPECT_EQ("2:0@0 5:7@1", elements());
    Run("mouse 110 110");
    // Element 3 is the highlight and comes on top of the icon, with the same value.
    EXPECT_EQ("2:0@0 5:7@1 3:7@2", elements());
    Run("press 0 110 110; release 0 110 110");
    // The mouse is still over the icon, yet there is no element 3: a checked icon has its own
    // background 1 and icon 4 and no highlight.
    EXPECT_EQ("1:0@0 4:7@1", elements());
    Run("press 0 110 110; release 0 110 110");
    // Each full click toggles once and reports the new state, so two clicks leave the icon
    // unchecked again for the steps below.
    EXPECT_EQ((std::vector<uint32_t>{UI_CTL_TOGGLE_NOTIFY_CHECKED, UI_CTL_TOGGLE_NOTIFY_UNCHECKED}), notices);
    // Set from outside: value, checked and highlighted, without a notice.
    Run("mouse 900 900");
    FrameSendMessage(icon, UI_CTL_TOGGLE_MSG_SET_VALUE, FrameMsgValue(9), nullptr);
    // With the mouse away, element 3 can only come from this message. Checking the icon afterwards
    // hides it again, as it did under the mouse.
    FrameSendMessage(icon, UI_CTL_TOGGLE_MSG_SET_HIGHLIGHT, FrameMsgValue(1), nullptr);
    EXPECT_EQ("2:0@0 5:9@1 3:9@2", elements());
    FrameSendMessage(icon, UI_CTL_TOGGLE_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
    EXPECT_EQ("1:0@0 4:9@1", elements());
    // Still the two notices of the clicks, so the three messages above reported nothing to the
    // parent.
    EXPECT_EQ(2u, notices.size());

    // A display icon has no background element and takes no press.
    const FrameId shown =
        Make(ToggleLookProc, UI_CTL_TOGGLE_STYLE_DISPLAY, {300, 100}, {24, 24}, 2, 0, Id("win"));
    frametest::Step(16);
    s_elements.clear();
    FrameInvalidateContent(shown);
    frametest::Step(16);
    // The creation parameter is 0 here, and the icon starts with the value 0.
    EXPECT_EQ((std::vector<std::string>{"5:0@1"}), s_elements);
    Run("press 0 310 110; release 0 310 110");
    EXPECT_EQ(2u, notices.size());
}

TEST_F(UiCtlSkinTest, AMissionWithoutAPictureShowsMagenta) {
    PixelScreen();
    // Map 4 names no picture; the outline and the caption are left out.
    const uint32_t styles = UI_CTL_MISSION_STYLE_NO_PANEL | UI_CTL_MISSION_STYLE_NO_TEXT;
    // The last argument is the map whose picture is shown.
    const FrameId mission = Make(UiCtlMissionImageProc, styles, {10, 10}, {64, 64}, 1, 4);
    const FrameId image = FrameGetChild(mission, 0);
    ASSERT_TRUE(image);
    FrameSetRect(image, {0, 0}, {64, 64});
    EXPECT_FALSE(FrameHasClass(image, UiCtlPanelProc));
    EXPECT_EQ(0u, FrameGetChild(mission, 1));
    FrameSize size = {0, 0};
    // The picture is square and takes the smaller side offered, here 200 of 300 by 200.
    FrameMeasure(&size, mission, {300, 200});
    EXPECT_EQ(200, size.width);
    EXPECT_EQ(200, size.height);
    // The frame covers 10 to 74 both ways, so 42 is its middle. Pixel rows count from the top,
    // which makes it row 80 - 42 = 38 and index 38 * 80 + 42 = 3082. The alpha byte is set before
    // comparing, so only the colour counts.
    const TestGoldenImage shot = Capture(80, 80);
    // The middle of the picture, 42 pixels up from the screen's bottom.
    EXPECT_EQ(0xFFFF00FFu, shot.pixels[(size_t)(80 - 42) * 80 + 42] | 0xFF000000u);

    // The default picture is the game's own; with the outline and caption.
    const FrameId first = Make(UiCtlMissionImageProc, 0, {100, 10}, {64, 64}, 2, 0);
    // With no styles given the same two checks turn round: the picture has the panel class as its
    // outline, and the caption exists as child 1.
    EXPECT_TRUE(FrameHasClass(FrameGetChild(first, 0), UiCtlPanelProc));
    EXPECT_NE(0u, FrameGetChild(first, 1));
    // Shown on request.
    FrameSendMessage(mission, UI_CTL_MISSION_MSG_SHOW, FrameMsgValue(0), nullptr);
    // Captured from the same place after the message, so a pixel that is no longer magenta means
    // the first mission's picture has been replaced.
    const TestGoldenImage again = Capture(80, 80);
    EXPECT_NE(0xFFFF00FFu, again.pixels[(size_t)(80 - 42) * 80 + 42] | 0xFF000000u);
}

// ---------------------------------------------------------------------------
// Drop-menu entries, lists and selectable texts.

// An entry's icon: it writes down what the entry tells it.
std::vector<uintptr_t> s_iconLit;

int IconProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The value is 1 when the entry lights up and 0 when it goes dark. The icon keeps every
    // message in order, so a doubled one would show up in the test.
    if (hdr.msgId == UI_CTL_MENU_ICON_MSG_LIT) {
        s_iconLit.push_back(FrameMsgGetValue(msg));
        return 1;
    }
    // Gives the icon a size of its own, which the entry's layout uses to place the text after it.
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(msg)->result = {16, 16};
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(UiCtlSkinTest, ADropMenuEntryLightsUnderTheMouseAndReportsAClick) {
    Run("new win at 0 0 1024 1024");
    std::vector<uint32_t> chosen;
    WatchNotices("win", [&](const FrameMsgNotify& notify) {
        // Entries are told apart by the code they were made with, so this collects 1 for the bare
        // entry and 2 for the full one.
        if (notify.notifyId == UI_CTL_MENU_ENTRY_NOTIFY_CHOSEN)
            chosen.push_back(notify.childCode);
    });
    // Neither text nor icon: no children, and a click still counts.
    const UiCtlDropMenuEntryCreate bare = {nullptr, 0, nullptr};
    const FrameId empty =
        Make(UiCtlDropMenuEntryProc, 0, {100, 100}, {200, 24}, 1, (uintptr_t)&bare, Id("win"));
    EXPECT_EQ(0u, FrameGetRelative(empty, FRAME_RELATION_FIRST_CHILD, 0));
    EXPECT_EQ((FrameMargins{0, 2, 0, 2}), MarginsOf(empty));
    frametest::Step(16);
    Run("mouse 150 110; press 0 150 110; release 0 150 110");
    // A release away from the entry chooses nothing.
    Run("press 0 150 110; mouse 150 500; release 0 150 500");
    // Two presses but one choice: the second was released at 500, outside the entry.
    EXPECT_EQ((std::vector<uint32_t>{1}), chosen);

    s_iconLit.clear();
    const UiCtlDropMenuEntryCreate full = {IconProc, 0, Coded(u"Invite")};
    const FrameId entry =
        Make(UiCtlDropMenuEntryProc, 0, {100, 200}, {200, 24}, 2, (uintptr_t)&full, Id("win"));
    const FrameId icon = FrameGetChild(entry, 0);
    const FrameId text = FrameGetChild(entry, 1);
    ASSERT_TRUE(icon && text);
    frametest::Step(16);
    // The icon 12 units in, the text 4 units after it.
    EXPECT_EQ(112, frametest::OuterOf(icon).x0);
    // 100 for the entry, 12 to the icon, 16 for the icon's measured width and 4 between them make
    // 132.
    EXPECT_EQ(132, frametest::OuterOf(text).x0);
    Run("mouse 150 210");
    Run("mouse 150 500");
    // The first 0 comes before the mouse has been near: a new entry tells its icon that it is
    // dark. The 1 and the last 0 are the mouse entering and leaving.
    EXPECT_EQ((std::vector<uintptr_t>{0, 1, 0}), s_iconLit);
    Run("mouse 150 210; press 0 150 210; release 0 150 210");
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), chosen);
}

TEST_F(UiCtlSkinTest, AGameListAndSelectableTextKeepTheEngineBehaviour) {
    Run("new win at 0 0 1024 1024");
    const FrameId list = Make(UiCtlListProc, 0, {100, 300}, {200, 120}, 1, 0, Id("win"));
    for (const char16_t* row : {u"Warrior", u"Ranger", u"Monk"})
        CtlListAddText(list, row, 0);
    frametest::Step(16);
    const FrameRect box = frametest::OuterOf(list);
    const std::string x = std::to_string((int)box.x0 + 40);
    // Rows from the top: the second row's middle.
    const FrameRect client = frametest::ClientOf(list);
    // A row is the font's height plus 4 units. The second row's middle lies one and a half rows
    // below the top of the client area, with y growing upwards.
    const float rowHeight = (float)FrameGetFontHeight(list) + 4;
    const std::string y = std::to_string((int)(client.y1 - rowHeight * 1.5f));
    Run("mouse " + x + " " + y + "; press 0 " + x + " " + y + "; release 0 " + x + " " + y);
    // Rows count from 0, so the second one, Ranger, is 1.
    EXPECT_EQ(1, CtlListGetSelection(list));

    const FrameId text = Make(UiCtlSelectableTextProc, 0, {400, 300}, {120, 24}, 2, 0, Id("win"));
    CtlSelTextSetText(text, u"Pick me");
    EXPECT_EQ((FrameMargins{1, 0, 1, 2}), MarginsOf(text));
    CtlSelTextSetSelected(text, true);
    EXPECT_TRUE(CtlSelTextIsSelected(text));
}

// ---------------------------------------------------------------------------
// Pictures.

// One of each control on a panel: buttons normal, under the mouse, held
// down by the keyboard, checked and disabled; check boxes; a title text, a
// drop list, a scroll bar, sliders, an expand button and a labelled edit.
TEST_F(UiCtlSkinTest, APanelOfEveryControlInItsStates) {
    PixelScreen();
    const FrameId panel = Make(frametest::PlainProc, 0, {10, 10}, {500, 330});
    FrameAddClass(panel, UiCtlPanelProc, UI_CTL_PANEL_FLAG_DARK);
    constexpr uint32_t SKIN = UI_CTL_BTN_STYLE_SKINNED;
    // The positions below are relative to the panel, which itself stands at 10, 10. Each control
    // needs its own child code, and the buttons use 1 to 8.
    const auto button = [&](uint32_t code, uint32_t styles, FramePoint at, const char16_t label[]) {
        const FrameId id = Make(UiCtlBtnProc, styles, at, {110, 32}, code, 0, panel);
        CtlBtnSetText(id, label);
        return id;
    };
    button(1, SKIN, {10, 280}, u"Normal");
    button(2, SKIN, {130, 280}, u"Hover");
    const FrameId held = button(3, SKIN, {250, 280}, u"Pressed");
    CtlBtnSetChecked(button(4, SKIN | CTL_BTN_STYLE_CHECK, {370, 280}, u"Checked"), true);
    FrameEnable(button(5, SKIN, {10, 240}, u"Disabled"), false);
    button(6, SKIN | 0x4000, {130, 240}, u"Framed");
    const FrameId check = button(7, SKIN | CTL_BTN_STYLE_CHECK, {250, 240}, u"Check");
    // The check look is a class flag and not a style, so it is set after the button has been made.
    // The button called Checked has only the check style and keeps the normal look.
    FrameSetClassFlags(check, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK_LOOK, 0);
    CtlBtnSetChecked(check, true);
    const FrameId off = button(8, SKIN | CTL_BTN_STYLE_CHECK, {370, 240}, u"Off");
    FrameSetClassFlags(off, UiCtlBtnProc, UI_CTL_BTN_FLAG_CHECK_LOOK, 0);
    FrameEnable(off, false);

    const FrameId title = Make(UiCtlTopBarTextProc, 0, {10, 190}, {230, 36}, 9, 0, panel);
    CtlTextSetText(title, u"Title");
    const FrameId drop = Make(UiCtlDropListProc, 0, {250, 192}, {230, 32}, 10, 0, panel);
    CtlDropListAppendItem(drop, Coded(u"Chosen"), 0);
    CtlDropListSelect(drop, 0);
    const FrameId bar = Make(UiCtlScrollBarProc, 0, {470, 20}, {16, 150}, 11, 0, panel);
    // With a page of 30 in a range of 100 at position 40, the thumb stands clear of both ends. The
    // horizontal bar below keeps its starting position.
    CtlScrollSetRange(bar, 0, 100);
    CtlScrollSetPage(bar, 30);
    CtlScrollSetPos(bar, 40);
    const FrameId across =
        Make(UiCtlScrollBarProc, CTL_SCROLL_STYLE_HORIZONTAL, {10, 20}, {200, 16}, 12, 0, panel);
    CtlScrollSetRange(across, 0, 100);
    CtlScrollSetPage(across, 50);
    const FrameId slider = Make(UiCtlSliderProc, 0, {10, 140}, {200, 32}, 13, 0, panel);
    CtlSliderSetValue(slider, 30);
    const FrameId dim = Make(UiCtlSliderProc, 0, {230, 140}, {200, 32}, 14, 0, panel);
    CtlSliderSetValue(dim, 70);
    // Disabled only after its value was set, so the picture shows the dimmed thumb at 70.
    FrameEnable(dim, false);
    CtlBtnSetChecked(Make(UiCtlBtnExpandProc, 0, {10, 100}, {16, 16}, 15, 0, panel), true);
    Make(UiCtlBtnExpandProc, 0, {36, 100}, {16, 16}, 16, 0, panel);
    const UiCtlLabeledEditCreate field = {0, Coded(u"Name")};
    const FrameId edit = Make(UiCtlLabeledEditProc, 0, {70, 90}, {300, 34}, 17, (uintptr_t)&field, panel);
    // Child 0 of the labelled field is its edit, and the text is given to that directly.
    CtlEditSetText(FrameGetChild(edit, 0), u"Ayla");
    frametest::Step(16);

    // The mouse over one button, the Space key holding down another.
    FrameSetFocus(held);
    // The Hover button stands at 130, 280 in the panel and so at 140, 290 on the screen. Half of
    // its 110 by 32 further is 195, 306, its middle.
    Run("mouse " + ScriptPoint(195, 306) + "; down " + std::to_string(OS_KEY_SPACE));
    // Checks that the key really holds the button down before the picture is taken, since
    // otherwise the image would differ without saying why.
    EXPECT_TRUE(CtlBtnGetState(held));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "panel_of_controls", Capture(520, 350), {40, 8}));
    // Released only after the capture, so the key is not left down.
    Run("up " + std::to_string(OS_KEY_SPACE));
}

// A game list with a chosen row, a chosen selectable text and one that
// lights under the mouse, and drop-menu entries, one under the mouse.
TEST_F(UiCtlSkinTest, ListsTextsAndMenuEntries) {
    PixelScreen();
    const FrameId panel = Make(frametest::PlainProc, 0, {10, 10}, {400, 200});
    FrameAddClass(panel, UiCtlPanelProc, UI_CTL_PANEL_FLAG_DARK);
    const FrameId list = Make(UiCtlListProc, 0, {10, 60}, {180, 120}, 1, 0, panel);
    for (const char16_t* row : {u"Warrior", u"Ranger", u"Monk", u"Necromancer"})
        CtlListAddText(list, row, 0);
    CtlListSelect(list, 1);
    const FrameId chosen = Make(UiCtlSelectableTextProc, 0, {210, 150}, {150, 24}, 2, 0, panel);
    CtlSelTextSetText(chosen, u"Chosen");
    CtlSelTextSetSelected(chosen, true);
    const FrameId lit = Make(UiCtlSelectableTextProc, 0, {210, 115}, {150, 24}, 3, 0, panel);
    CtlSelTextSetText(lit, u"Under the mouse");
    // Set by hand because there is one mouse, and it is needed for the menu entry below.
    CtlSelTextSetState(lit, CTL_SELTEXT_STATE_HOVER);
    const UiCtlDropMenuEntryCreate entry = {nullptr, 0, Coded(u"Invite to party")};
    Make(UiCtlDropMenuEntryProc, 0, {210, 60}, {150, 24}, 4, (uintptr_t)&entry, panel);
    const UiCtlDropMenuEntryCreate other = {nullptr, 0, Coded(u"Whisper")};
    Make(UiCtlDropMenuEntryProc, 0, {210, 30}, {150, 24}, 5, (uintptr_t)&other, panel);
    frametest::Step(16);
    // The first entry stands at 210, 60 in a panel at 10, 10, so it covers 220 to 370 across and
    // 70 to 94 upwards. The point lies within it and clear of the second entry, which ends at 64.
    Run("mouse " + ScriptPoint(280, 82));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "lists_texts_entries", Capture(420, 220), {40, 8}));
}

TEST_F(UiCtlSkinTest, ATabControl) {
    PixelScreen();
    const FrameId tabs = Make(UiCtlTabPageProc, 0, {10, 10}, {360, 200});
    CtlPageAddPage(tabs, Coded(u"Skills"), 0, 1, nullptr, 0);
    CtlPageAddPage(tabs, Coded(u"Items"), 0, 2, nullptr, 0);
    CtlPageAddPage(tabs, Coded(u"Quests"), 0, 3, nullptr, 0);
    // Pages are named by their codes: 2 is chosen and 3 disabled, which leaves 1 as the plain tab,
    // so the picture shows all three states at once.
    CtlPageSelect(tabs, 2);
    CtlPageEnable(tabs, 3, false);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "tab_control", Capture(380, 220), {40, 8}));
}

} // namespace
