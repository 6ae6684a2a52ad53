// Scroll bars and sliders: their messages and replies, the notifications a
// click, a held press, a dragged thumb and the wheel send, and the parts
// they ask their chain to draw.
#include "engine/controls/tests/ctlscrolltest.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"

#include "base/os/osinput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using inputtest::Scenario;

class CtlScrollTest : public ctltest::ControlInputTest {
protected:
    // A vertical bar 16 x 200 at the window's origin: on the screen its back
    // arrow covers y 284..300, its forward arrow y 100..116 and its track
    // the rest; with the range {0, 100} and no page the thumb is 16 long
    // and travels 152 units.
    FrameId MakeBar(uint32_t styles = 0, FrameSize size = {16, 200}) {
        Run("new win at 100 100 400 400");
        const FrameId bar = Make("bar", "win", CtlScrollProc, {0, 0}, size, styles);
        CtlScrollSetRange(bar, 0, 100);
        return bar;
    }
};

TEST_F(CtlScrollTest, MessagesAndReplies) {
    const FrameId bar = MakeBar();
    EXPECT_EQ(0, CtlScrollGetPos(bar));
    CtlScrollSetPos(bar, 40);
    EXPECT_EQ(40, CtlScrollGetPos(bar));
    // Positions stay in the range, and a new range pulls the position in.
    CtlScrollSetPos(bar, 500);
    EXPECT_EQ(100, CtlScrollGetPos(bar));
    CtlScrollSetPos(bar, -3);
    EXPECT_EQ(0, CtlScrollGetPos(bar));
    CtlScrollSetRange(bar, -50, -10);
    EXPECT_EQ(-10, CtlScrollGetPos(bar));
    CtlScrollRange range = CtlScrollGetRange(bar);
    EXPECT_EQ(-50, range.min);
    EXPECT_EQ(-10, range.max);
    // A max below the min is an empty range at the min.
    CtlScrollSetRange(bar, 7, 2);
    range = CtlScrollGetRange(bar);
    EXPECT_EQ(7, range.min);
    EXPECT_EQ(7, range.max);
    EXPECT_EQ(7, CtlScrollGetPos(bar));
    EXPECT_EQ(0u, CtlScrollGetPressedPart(bar));
    // Setting is never a notification.
    EXPECT_TRUE(Run("").empty());

    EXPECT_DEATH(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_POS, nullptr, nullptr), "Assertion: reply");
    EXPECT_DEATH(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_RANGE, nullptr, nullptr), "Assertion: reply");
    EXPECT_DEATH(FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, nullptr, nullptr), "Assertion: msg");
}

TEST_F(CtlScrollTest, CreatedWithDefaults) {
    Run("new win at 100 100 400 400");
    const FrameId bar = CtlScrollCreate(Id("win"), CTL_SCROLL_STYLE_HORIZONTAL, 3, -5, 5);
    EXPECT_EQ(3u, FrameGetChildCode(bar));
    EXPECT_TRUE(FrameTestStyles(bar, CTL_SCROLL_STYLE_HORIZONTAL));
    EXPECT_EQ(5, CtlScrollGetRange(bar).max);
    EXPECT_EQ(0, CtlScrollGetPos(bar));
    // Laid out at its measured size: two arrows long, one thick.
    FrameSize size;
    FrameMeasureUnbounded(&size, bar);
    EXPECT_EQ(32, size.width);
    EXPECT_EQ(16, size.height);
    const FrameId slider = CtlSliderCreate(Id("win"), 0, 4, 10, 20);
    EXPECT_EQ(10, CtlSliderGetValue(slider));
    CtlSliderSetValue(slider, 30);
    EXPECT_EQ(20, CtlSliderGetValue(slider));
}

// Each scenario starts on a fresh bar: range {0, 100}, position 0, line 1.
const Scenario s_barScenarios[] = {
    // The press notifies before the frame system's click notification.
    {"the back arrow at the start still notifies",
     "press 0 108 292; release 0 108 292",
     {"win:notify bar 7 0", "win:click bar"}},
    {"the forward arrow moves by a line",
     "press 0 108 108; release 0 108 108; press 0 108 108; release 0 108 108",
     {"win:notify bar 6 1", "win:click bar", "win:notify bar 6 2", "win:click bar"}},
    {"the track below the thumb pages forward by a tenth of the range without a page size",
     "press 0 108 150; release 0 108 150",
     {"win:notify bar 8 10", "win:click bar"}},
    {"the dragged thumb follows the pointer, stays in the track and reports changes only",
     "press 0 108 276; mouse 108 200; mouse 108 200.4; mouse 108 201; mouse 108 50; release 0 108 50; "
     "mouse 108 200",
     {"win:click bar", "win:notify bar 10 50", "win:notify bar 10 49", "win:notify bar 10 100"}},
    {"a press elsewhere than the left button is ignored", "press 1 108 108; release 1 108 108", {}},
    {"the wheel moves by three lines, nothing past the start",
     "wheel -120 108 200; wheel 240 108 200",
     {"win:notify bar 10 3", "win:notify bar 10 0"}},
    {"the wheel at the start is silent", "wheel 120 108 200", {}},
};

TEST_F(CtlScrollTest, ClicksDragsAndWheel) {
    for (const Scenario& scenario : s_barScenarios) {
        SCOPED_TRACE(scenario.title);
        ResetAll();
        MakeBar();
        Run("");
        EXPECT_EQ(scenario.trace, Run(scenario.script));
    }
}

TEST_F(CtlScrollTest, TrackAboveTheThumbPagesBackByThePageSize) {
    const FrameId bar = MakeBar();
    CtlScrollSetPage(bar, 30);
    CtlScrollSetPos(bar, 50);
    Run("");
    // With a page of 30 the thumb is 168 * 30 / 130 long, above it the track.
    EXPECT_EQ((std::vector<std::string>{"win:notify bar 9 20", "win:click bar"}),
              Run("press 0 108 280; release 0 108 280"));
}

TEST_F(CtlScrollTest, HeldPressesRepeatUntilReleasedOrTheThumbArrives) {
    Run("new win at 100 100 400 400");
    const FrameId bar = Make("bar", "win", ctltest::InjectProc<CtlScrollProc>, {0, 0}, {16, 200});
    CtlScrollSetRange(bar, 0, 100);
    const FrameMsgTimer timer = {1, 0.5f};
    EXPECT_EQ((std::vector<std::string>{"win:notify bar 6 1", "win:click bar"}), Run("press 0 108 108"));
    EXPECT_EQ((uint32_t)CTL_SCROLL_PART_LINE_FORWARD, CtlScrollGetPressedPart(bar));
    ctltest::Inject(bar, FRAME_MSG_TIMER, &timer);
    ctltest::Inject(bar, FRAME_MSG_TIMER, &timer);
    EXPECT_EQ((std::vector<std::string>{"win:notify bar 6 2", "win:notify bar 6 3"}), Run(""));
    // Away from the arrow it waits; back on it, it goes on.
    Run("mouse 150 108");
    ctltest::Inject(bar, FRAME_MSG_TIMER, &timer);
    EXPECT_TRUE(Run("mouse 108 110").empty());
    ctltest::Inject(bar, FRAME_MSG_TIMER, &timer);
    EXPECT_EQ((std::vector<std::string>{"win:notify bar 6 4"}), Run("release 0 108 108"));
    EXPECT_EQ(0u, CtlScrollGetPressedPart(bar));
    ctltest::Inject(bar, FRAME_MSG_TIMER, &timer);
    EXPECT_TRUE(Run("").empty());

    // A track press at u = 150 pages until the thumb (16 + 1.52 pos, 16
    // long) lies under the point: from 4 to 14, 24, ... 84, then no more.
    EXPECT_EQ((std::vector<std::string>{"win:notify bar 8 14", "win:click bar"}), Run("press 0 108 150"));
    std::vector<std::string> expected;
    for (int pos = 24; pos <= 84; pos += 10)
        expected.push_back("win:notify bar 8 " + std::to_string(pos));
    for (int i = 0; i < 10; ++i)
        ctltest::Inject(bar, FRAME_MSG_TIMER, &timer);
    EXPECT_EQ(expected, Run("release 0 108 150"));
}

TEST_F(CtlScrollTest, SpinnersHorizontalBarsAndDisabledBars) {
    // A spinner is two arrows, each half of it; at the end of a {0, 1} range
    // every click still notifies.
    MakeBar(CTL_SCROLL_STYLE_SPINNER, {16, 32});
    CtlScrollSetRange(Id("bar"), 0, 1);
    Run("");
    EXPECT_EQ((std::vector<std::string>{"win:notify bar 6 1", "win:click bar", "win:notify bar 6 1",
                                        "win:click bar", "win:notify bar 7 0", "win:click bar"}),
              Run("press 0 108 104; release 0 108 104; press 0 108 104; release 0 108 104; "
                  "press 0 108 128; release 0 108 128"));

    ResetAll();
    // Horizontal: the back arrow on the left, positions grow rightward.
    MakeBar(CTL_SCROLL_STYLE_HORIZONTAL, {200, 16});
    Run("");
    EXPECT_EQ((std::vector<std::string>{"win:notify bar 6 1", "win:click bar", "win:notify bar 8 11",
                                        "win:click bar", "win:notify bar 7 10", "win:click bar"}),
              Run("press 0 292 108; release 0 292 108; press 0 250 108; release 0 250 108; "
                  "press 0 108 108; release 0 108 108"));

    ResetAll();
    MakeBar();
    // A disabled bar takes no input at all.
    Run("disable bar");
    EXPECT_TRUE(Run("press 0 108 108; release 0 108 108; wheel -120 108 200").empty());
    EXPECT_EQ(0, CtlScrollGetPos(Id("bar")));
}

// A skin over the bar: it answers the arrows' size and draws the parts
// itself, recording each request.
std::vector<std::string> s_parts;

int SkinProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlScrollProc;
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        if (part.kind < 1 || part.kind > 4)
            break;
        std::ostringstream line;
        line << part.kind << " " << part.value << " " << part.rect << " " << part.layer;
        s_parts.push_back(line.str());
        return 1;
    }
    case CTL_SCROLL_MSG_GET_WIDTH:
        *static_cast<CtlScrollMetrics*>(reply) = {12, 20};
        return 1;
    case ctltest::CTL_TEST_MSG_INJECT:
        return ctltest::PassInjected(hdr, msg, reply);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

void Build(FrameId id, float width, float height) {
    FrameMsgBuildContent build = {};
    build.invalidLayers = 0x3FF;
    build.clientWidth = width;
    build.clientHeight = height;
    build.client = {0, 0, width, height};
    build.outer = build.client;
    s_parts.clear();
    ctltest::Inject(id, FRAME_MSG_BUILD_CONTENT, &build);
}

TEST_F(CtlScrollTest, PartsAreAskedOfTheChainWithTheirStates) {
    Run("new win at 100 100 400 400");
    const FrameId bar = Make("bar", "win", SkinProc, {0, 0}, {12, 200});
    CtlScrollSetRange(bar, 0, 100);
    CtlScrollSetPage(bar, 100);
    CtlScrollSetPos(bar, 100);
    // Arrows 20 long, the track 160, the thumb half of it at the end.
    Build(bar, 12, 200);
    EXPECT_EQ((std::vector<std::string>{"4 0 {0, 20, 12, 180} 1", "1 0 {0, 180, 12, 200} 1",
                                        "2 0 {0, 0, 12, 20} 1", "3 0 {0, 20, 12, 100} 1"}),
              s_parts);
    // Pressed and hovered parts say so; a disabled bar says nothing else.
    Run("mouse 106 110; press 0 106 110");
    Build(bar, 12, 200);
    EXPECT_EQ("2 3 {0, 0, 12, 20} 1", s_parts[2]);
    Run("release 0 106 110; disable bar");
    Build(bar, 12, 200);
    for (const std::string& part : s_parts)
        EXPECT_EQ("4", part.substr(2, 1)) << part;
    // The measured size follows the skin's arrows.
    FrameSize size;
    FrameMeasureUnbounded(&size, bar);
    EXPECT_EQ(12, size.width);
    EXPECT_EQ(40, size.height);
}

// ---------------------------------------------------------------------------
// Slider.

class CtlSliderTest : public ctltest::ControlInputTest {
protected:
    // 232 x 32 with the default 32-unit thumb: 200 units of travel, so with
    // the range {0, 100} every 2 units is one value.
    FrameId MakeSlider(const CtlScrollRange* range = nullptr) {
        Run("new win at 100 100 400 400");
        return Make("slider", "win", CtlSliderProc, {0, 0}, {232, 32}, 0, reinterpret_cast<uintptr_t>(range));
    }
};

TEST_F(CtlSliderTest, MessagesAndReplies) {
    const FrameId slider = MakeSlider();
    EXPECT_EQ(0, CtlSliderGetValue(slider));
    CtlSliderSetValue(slider, 140);
    EXPECT_EQ(100, CtlSliderGetValue(slider));
    CtlSliderSetRange(slider, 0, 15);
    EXPECT_EQ(15, CtlSliderGetValue(slider));
    CtlSliderSetValue(slider, -1);
    EXPECT_EQ(0, CtlSliderGetValue(slider));
    EXPECT_TRUE(Run("").empty());
    EXPECT_DEATH(FrameSendMessage(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, nullptr), "Assertion: reply");

    // The create parameter gives the range; the value starts at its minimum.
    const CtlScrollRange range = {-20, 20};
    ResetAll();
    EXPECT_EQ(-20, CtlSliderGetValue(MakeSlider(&range)));
}

TEST_F(CtlSliderTest, DragsClicksAndKeys) {
    const FrameId slider = MakeSlider();
    Run("");
    // A press on the track centres the thumb there, the drag follows, the
    // release reports the value.
    EXPECT_EQ(
        (std::vector<std::string>{"win:notify slider 7 50", "win:click slider", "win:notify slider 7 60",
                                  "win:notify slider 7 100", "win:notify slider 8 100"}),
        Run("press 0 216 116; mouse 236 116; mouse 237 116; mouse 900 116; release 0 900 116"));
    // A thumb taken off-centre keeps its grip; a release where it started is no change.
    EXPECT_EQ(
        (std::vector<std::string>{"win:click slider", "win:notify slider 7 95", "win:notify slider 7 100"}),
        Run("press 0 320 116; mouse 310 116; mouse 320 116; release 0 320 116"));
    // The press gave it the focus, as Tab would: keys step it and report at once.
    EXPECT_TRUE(FrameHasFocus(slider));
    EXPECT_TRUE(CtlIsFocusable(slider));
    // Left at the minimum changes nothing and says nothing.
    using ctltest::Press;
    const std::string keys = Press(OS_KEY_LEFT) + Press(OS_KEY_PAGE_DOWN) + Press(OS_KEY_HOME) +
                             Press(OS_KEY_LEFT) + Press(OS_KEY_END);
    EXPECT_EQ((std::vector<std::string>{"win:notify slider 8 99", "win:notify slider 8 89",
                                        "win:notify slider 8 0", "win:notify slider 8 100"}),
              Run(keys));
    Run("disable slider");
    EXPECT_TRUE(Run("press 0 150 116; release 0 150 116; " + Press(OS_KEY_HOME)).empty());
    EXPECT_EQ(100, CtlSliderGetValue(slider));
}

int SliderSkinProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlSliderProc;
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        if (part.kind < 1 || part.kind > 2)
            break;
        std::ostringstream line;
        line << part.kind << " " << part.value << " " << part.rect;
        s_parts.push_back(line.str());
        return 1;
    }
    case CTL_SLIDER_MSG_GET_METRICS:
        *static_cast<CtlSliderMetrics*>(reply) = {10, 20, 40};
        return 1;
    case ctltest::CTL_TEST_MSG_INJECT:
        return ctltest::PassInjected(hdr, msg, reply);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(CtlSliderTest, PartsAndMetricsAreAskedOfTheChain) {
    Run("new win at 100 100 400 400");
    const FrameId slider = Make("slider", "win", SliderSkinProc, {0, 0}, {220, 40});
    CtlSliderSetValue(slider, 25);
    // A track 10 high across the middle; a 20 x 40 thumb a quarter of the
    // way along its 200 units of travel; a press on it shows as pressed.
    Build(slider, 220, 40);
    EXPECT_EQ((std::vector<std::string>{"1 0 {0, 15, 220, 25}", "2 0 {50, 0, 70, 40}"}), s_parts);
    // (Without the focus the press gave it: the focus mark is the slider's own drawing.)
    Run("press 0 160 120; focus none");
    Build(slider, 220, 40);
    EXPECT_EQ((std::vector<std::string>{"1 1 {0, 15, 220, 25}", "2 1 {50, 0, 70, 40}"}), s_parts);
    Run("release 0 160 120");
    FrameSize size;
    FrameMeasureUnbounded(&size, slider);
    EXPECT_EQ(80, size.width);
    EXPECT_EQ(40, size.height);
}

} // namespace
