// Scrolling views: the page measured and placed behind its window, the bars
// it needs, the positions set by message, by the bars and by the wheel, the
// page's notifications and control messages passed through, the header, and
// the notification of a changed page size or range.
#include "engine/controls/tests/ctlscrolltest.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frseam.h"

#include "base/os/osinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

bool operator==(const CtlViewScroll& a, const CtlViewScroll& b) {
    return a.axis == b.axis && a.position == b.position && a.range == b.range && a.page == b.page;
}

namespace {

using frametest::GetGeometry;

FrameRect ClipOf(FrameId id) {
    FrameRect clip;
    FrameGetClipRect(&clip, id);
    return clip;
}
using frametest::SizedProc;

int BarSkinProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlScrollProc;
    return FrameDefProc(hdr, msg, reply);
}

// A class over the view, as a game's view would be: it names the bars'
// procedure.
int SkinnedViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlViewProc;
    if (hdr.msgId == CTL_VIEW_MSG_GET_SCROLL_BAR_PROC) {
        *static_cast<FrameProc*>(reply) = BarSkinProc;
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

class CtlViewTest : public ctltest::ControlInputTest {
protected:
    void SetUp() override {
        ControlInputTest::SetUp();
        TraceScrollNotifications();
    }

    // The scroll notification as "win:scroll axis position range page".
    static void TraceScrollNotifications() {
        auto& h = inputtest::GetHarness();
        const auto traceOthers = h.onMessage;
        h.onMessage = [traceOthers](FrameId frame, uint32_t msgId, const void* msg) {
            const FrameMsgNotify* const n = static_cast<const FrameMsgNotify*>(msg);
            if (msgId != FRAME_MSG_NOTIFY || n->notifyId != CTL_VIEW_NOTIFY_SCROLL_CHANGED) {
                traceOthers(frame, msgId, msg);
                return;
            }
            const CtlViewScroll& s = *reinterpret_cast<const CtlViewScroll*>(n->param);
            inputtest::GetHarness().trace.push_back(
                inputtest::Name(frame) + ":scroll " + std::to_string(s.axis) + " " +
                std::to_string(s.position) + " " + std::to_string(s.range) + " " + std::to_string(s.page));
        };
    }

    // A view of 200 x 300 at 10, 10 in a window at 100, 100 (its screen
    // rectangle 110..310 x 110..410), scrolling by 10 units a line, and a
    // page whose content size the test sets.
    FrameId MakeView(FrameProc proc = CtlViewProc) {
        Run("new win at 100 100 400 400");
        const FrameId view = Make("view", "win", proc, {10, 10}, {200, 300});
        CtlViewSetLine(view, 10);
        return view;
    }

    FrameId MakePage(FrameId view, FrameSize content) {
        const FrameId page = CtlViewSetScrollParams(view, 0, SizedProc, 0);
        inputtest::GetHarness().names[page] = "page";
        GetGeometry().content[page] = content;
        return page;
    }

    void Grow(FrameId page, FrameSize content) {
        GetGeometry().content[page] = content;
        FrameInvalidateSize(page);
    }

    static FrameId Bar(FrameId view, uint32_t code) { return FrameGetChild(view, code); }
};

TEST_F(CtlViewTest, ThePageScrollsBehindItsWindow) {
    const FrameId view = MakeView();
    EXPECT_EQ(0u, CtlViewGetPage(view));
    // Nothing laid out yet: every word of the record is 0.
    CtlViewScroll scroll = {9, 9, 9, 9};
    EXPECT_EQ(0, CtlViewGetScrollH(view, &scroll));
    EXPECT_EQ(1u, scroll.axis);
    EXPECT_EQ(0, scroll.range);

    const FrameId page = MakePage(view, {0, 1000});
    EXPECT_EQ(page, CtlViewGetPage(view));
    // The page needs the vertical bar, which takes 16 of the width.
    EXPECT_EQ((std::vector<std::string>{"win:scroll 0 0 700 1000", "win:scroll 1 0 0 184"}), Layout());
    EXPECT_TRUE(FrameIsShown(Bar(view, CTL_VIEW_CHILD_BAR_V)));
    EXPECT_FALSE(FrameIsShown(Bar(view, CTL_VIEW_CHILD_BAR_H)));
    EXPECT_EQ((FrameRect{110, -590, 294, 410}), IFrameGetOuterRect(page));
    EXPECT_EQ((FrameRect{110, 110, 294, 410}), ClipOf(page));

    CtlViewSetScrollV(view, 250);
    Layout();
    EXPECT_EQ(250, CtlViewGetScrollV(view, &scroll));
    EXPECT_EQ((CtlViewScroll{0, 250, 700, 1000}), scroll);
    EXPECT_EQ((FrameRect{110, -340, 294, 660}), IFrameGetOuterRect(page));
    EXPECT_EQ(250, CtlScrollGetPos(Bar(view, CTL_VIEW_CHILD_BAR_V)));
    CtlViewSetScrollV(view, 5000);
    EXPECT_EQ(700, CtlViewGetScrollV(view));
    CtlViewSetScrollV(view, -5);
    EXPECT_EQ(0, CtlViewGetScrollV(view));
    // Scrolling is not a change of the range.
    EXPECT_TRUE(Layout().empty());
}

TEST_F(CtlViewTest, WheelBarsAndKeysScroll) {
    const FrameId view = MakeView();
    MakePage(view, {0, 1000});
    Layout();
    // Three lines a notch over the page; nothing past the start.
    Run("wheel -120 200 200; wheel -240 200 200");
    EXPECT_EQ(90, CtlViewGetScrollV(view));
    Run("wheel 1200 200 200");
    EXPECT_EQ(0, CtlViewGetScrollV(view));
    // The bar's forward arrow (its bottom 16 units), then its track.
    Run("press 0 302 118; release 0 302 118");
    EXPECT_EQ(10, CtlViewGetScrollV(view));
    Run("press 0 302 200; release 0 302 200");
    EXPECT_EQ(310, CtlViewGetScrollV(view));
    // With the focus the keys move it.
    Run("focus view; " + ctltest::Press(OS_KEY_END));
    EXPECT_EQ(700, CtlViewGetScrollV(view));
    using ctltest::Press;
    Run(Press(OS_KEY_PAGE_UP) + Press(OS_KEY_UP));
    EXPECT_EQ(700 - 290 - 10, CtlViewGetScrollV(view));
    Run(Press(OS_KEY_HOME));
    EXPECT_EQ(0, CtlViewGetScrollV(view));
    // The bars' moves are the view's own business: the parent hears nothing.
    EXPECT_TRUE(Run("").empty());

    CtlViewSetFlags(view, CTL_VIEW_FLAG_NO_WHEEL);
    Layout();
    Run("wheel -120 200 200");
    EXPECT_EQ(0, CtlViewGetScrollV(view));
}

TEST_F(CtlViewTest, AGrowingPageNotifiesAndMayBeFollowed) {
    const FrameId view = MakeView();
    const FrameId page = MakePage(view, {0, 1000});
    Layout();
    CtlViewSetScrollV(view, 700);
    Grow(page, {0, 1500});
    EXPECT_EQ((std::vector<std::string>{"win:scroll 0 700 1200 1500"}), Layout());
    EXPECT_EQ(700, CtlViewGetScrollV(view));

    // Following the end: a page that grows while at its end keeps the end shown.
    CtlViewSetFlags(view, CTL_VIEW_FLAG_FOLLOW_END);
    Layout();
    CtlViewSetScrollV(view, 1200);
    Grow(page, {0, 2000});
    EXPECT_EQ((std::vector<std::string>{"win:scroll 0 1700 1700 2000"}), Layout());
    CtlViewSetScrollV(view, 1000);
    Grow(page, {0, 2100});
    Layout();
    EXPECT_EQ(1000, CtlViewGetScrollV(view));

    // A page that fits: no bar, the whole width, the position back at 0.
    Grow(page, {0, 100});
    EXPECT_EQ((std::vector<std::string>{"win:scroll 0 0 0 100", "win:scroll 1 0 0 200"}), Layout());
    EXPECT_FALSE(FrameIsShown(Bar(view, CTL_VIEW_CHILD_BAR_V)));
    EXPECT_EQ((FrameRect{110, 110, 310, 410}), IFrameGetOuterRect(page));

    // Bars always shown stay, disabled, while nothing scrolls.
    CtlViewSetFlags(view, CTL_VIEW_FLAG_BARS_ALWAYS);
    Layout();
    EXPECT_TRUE(FrameIsShown(Bar(view, CTL_VIEW_CHILD_BAR_V)));
    EXPECT_FALSE(FrameIsEnabled(Bar(view, CTL_VIEW_CHILD_BAR_V)));

    // A page that goes leaves an empty view.
    FrameDestroy(page);
    EXPECT_EQ((std::vector<std::string>{"win:scroll 0 0 0 0", "win:scroll 1 0 0 0"}), Layout());
    EXPECT_EQ(0u, CtlViewGetPage(view));
}

TEST_F(CtlViewTest, SidewaysScrollingAndTheHeader) {
    const FrameId view = MakeView();
    CtlViewSetFlags(view, CTL_VIEW_FLAG_SCROLL_H);
    const FrameId page = MakePage(view, {500, 1000});
    const FrameId header = CtlViewCreateHeader(view, 0, SizedProc, 0);
    GetGeometry().content[header] = {0, 20};
    EXPECT_EQ(header, CtlViewGetHeader(view));
    // Both bars: the window is 184 x 264 below the 20-unit header.
    EXPECT_EQ((std::vector<std::string>{"win:scroll 0 0 736 1000", "win:scroll 1 0 316 500"}), Layout());
    EXPECT_TRUE(FrameIsShown(Bar(view, CTL_VIEW_CHILD_BAR_H)));
    EXPECT_EQ((FrameRect{110, 126, 294, 390}), ClipOf(page));
    EXPECT_EQ((FrameRect{110, 390, 610, 410}), IFrameGetOuterRect(header));
    // The header keeps its place vertically and follows the page sideways.
    CtlViewSetScrollH(view, 100);
    CtlViewSetScrollV(view, 36);
    Layout();
    EXPECT_EQ(100, CtlViewGetScrollH(view));
    EXPECT_EQ((FrameRect{10, -574, 510, 426}), IFrameGetOuterRect(page));
    EXPECT_EQ((FrameRect{10, 390, 510, 410}), IFrameGetOuterRect(header));
    EXPECT_EQ((FrameRect{110, 390, 294, 410}), ClipOf(header));
    // The horizontal bar's left arrow; the wheel with Shift.
    Run("press 0 118 118; release 0 118 118");
    EXPECT_EQ(90, CtlViewGetScrollH(view));
    m_modifiers = EVENT_MODIFIER_SHIFT;
    Run("wheel -120 200 200");
    m_modifiers = 0;
    EXPECT_EQ(120, CtlViewGetScrollH(view));
    EXPECT_EQ(36, CtlViewGetScrollV(view));
}

// What the page hears of the control messages sent to its view.
std::vector<std::string> s_pageMessages;

TEST_F(CtlViewTest, PageMessagesAndNotificationsPassThrough) {
    const FrameId view = MakeView(SkinnedViewProc);
    const FrameId page = MakePage(view, {0, 1000});
    Layout();
    // The class above named the bars' procedure.
    EXPECT_TRUE(FrameHasClass(Bar(view, CTL_VIEW_CHILD_BAR_V), BarSkinProc));
    EXPECT_TRUE(FrameHasClass(Bar(view, CTL_VIEW_CHILD_BAR_H), BarSkinProc));

    s_pageMessages.clear();
    frametest::GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void* reply,
                              int* result) {
        if (hdr.msgId < FRAME_MSG_EX)
            return false;
        s_pageMessages.push_back(std::to_string(hdr.msgId) + " " + std::to_string(FrameMsgGetValue(msg)));
        *static_cast<uint32_t*>(reply) = 42;
        *result = 5;
        return true;
    };
    uint32_t answer = 0;
    EXPECT_EQ(5, FrameSendMessage(view, 71, FrameMsgValue(3), &answer));
    EXPECT_EQ(42u, answer);
    EXPECT_EQ((std::vector<std::string>{"71 3"}), s_pageMessages);
    frametest::GetHook() = nullptr;

    // A page's notification is the view's own to its parent.
    FrameNotifyParent(page, 9, 5, 0);
    EXPECT_EQ((std::vector<std::string>{"win:notify view 9 5"}), Run(""));

    // A new page replaces the old and shows from its start.
    CtlViewSetScrollV(view, 100);
    const FrameId second = MakePage(view, {0, 2000});
    EXPECT_FALSE(FrameExists(page));
    EXPECT_EQ(second, CtlViewGetPage(view));
    EXPECT_EQ(0, CtlViewGetScrollV(view));

    EXPECT_DEATH(FrameSendMessage(view, CTL_VIEW_MSG_GET_SCROLL_V, nullptr, nullptr), "Assertion: reply");
    EXPECT_DEATH(CtlViewSetScrollParams(view, 0, nullptr, 0), "Assertion: create.proc");
}

TEST_F(CtlViewTest, CreatedWithDefaults) {
    Run("new win at 100 100 400 400");
    const FrameId bare = CtlViewCreate(Id("win"), 0, 1, 0, nullptr, 0);
    EXPECT_EQ(0u, CtlViewGetPage(bare));
    const FrameId view = CtlViewCreate(Id("win"), 0, 2, 0, SizedProc, 0);
    EXPECT_EQ(2u, FrameGetChildCode(view));
    EXPECT_NE(0u, CtlViewGetPage(view));
}

TEST_F(CtlViewTest, TheCreateParameterMakesThePageAndTheViewMeasuresIt) {
    Run("new win at 100 100 400 400");
    const CtlViewPage create = {FRAME_STYLE_PARENT_RELAYOUT, SizedProc, 77};
    const FrameId view =
        Make("view", "win", CtlViewProc, {10, 10}, {200, 300}, 0, reinterpret_cast<uintptr_t>(&create));
    const FrameId page = CtlViewGetPage(view);
    ASSERT_NE(0u, page);
    EXPECT_EQ(0u, FrameGetChildCode(page));
    EXPECT_TRUE(FrameTestStyles(page, FRAME_STYLE_PARENT_RELAYOUT));
    // Measured, a view wants its page whole, as far as the room goes.
    GetGeometry().content[page] = {150, 400};
    FrameSize size;
    FrameMeasure(&size, view, {300, 250});
    EXPECT_EQ(150, size.width);
    EXPECT_EQ(250, size.height);
    FrameMeasureUnbounded(&size, view);
    EXPECT_EQ(400, size.height);
}

// A page that is a control: it takes the focus and leaves every key to its parent.
int ControlPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(msg)->result = {0, 1000};
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(CtlViewTest, KeysThePageLeavesScrollTheViewOrClimbOn) {
    const FrameId view = MakeView();
    const FrameId page = CtlViewSetScrollParams(view, 0, ControlPageProc, 0);
    Layout();
    std::vector<uint32_t> climbed;
    inputtest::GetHarness().onMessage = [&climbed](FrameId, uint32_t msgId, const void* msg) {
        if (msgId == CTL_DEF_MSG_KEY_DOWN)
            climbed.push_back(static_cast<const FrameMsgKey*>(msg)->key);
    };
    FrameSetFocus(page);
    Run(ctltest::Press(OS_KEY_PAGE_DOWN) + ctltest::Press(OS_KEY_ESCAPE));
    EXPECT_EQ(290, CtlViewGetScrollV(view));
    EXPECT_EQ((std::vector<uint32_t>{OS_KEY_ESCAPE}), climbed);
    // The base's own messages stay with the view.
    CtlSetFocusable(view, true);
    EXPECT_TRUE(CtlIsFocusable(view));
    EXPECT_FALSE(CtlIsFocusable(page));
}

// The view's most common page: a selecting frame list spoken to through the view.
TEST_F(CtlViewTest, AFrameListPageGrowsScrollsAndSelectsThroughTheView) {
    const FrameId view = MakeView();
    const FrameId list = CtlViewSetScrollParams(view, 0, CtlFrameListSelectProc, 0);
    inputtest::GetHarness().names[list] = "list";
    Layout();
    EXPECT_TRUE(CtlFrameListIsEmpty(view));
    for (uint32_t code = 0; code < 50; ++code) {
        const FrameId item = CtlFrameListAddItem({view, 0, code, SizedProc, 0});
        ASSERT_NE(0u, item);
        GetGeometry().content[item] = {0, 20};
    }
    EXPECT_FALSE(CtlFrameListIsEmpty(view));
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 7), CtlFrameListGetItemFrameId(view, 7));
    // Fifty items of 20 make a page of 1000.
    EXPECT_EQ((std::vector<std::string>{"win:scroll 0 0 700 1000", "win:scroll 1 0 0 184"}), Layout());
    // The wheel over an item reaches the view.
    Run("wheel -120 200 300");
    EXPECT_EQ(30, CtlViewGetScrollV(view));
    // Scrolled by 30 the page's top is at 440 on the screen: item 7 spans
    // 280..300, under a click.
    EXPECT_TRUE(Layout().empty());
    EXPECT_EQ((std::vector<std::string>{"win:notify view 8 7"}), Run("press 0 200 292; release 0 200 292"));
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(view, &selected));
    EXPECT_EQ(7u, selected);
}

} // namespace
