// The tooltip panel and the panel button, drawn by the real driver on the
// headless binding with the interface's art from the data archive: the
// border and tint by the tint colour, the close button and its window
// part, margins, and a panel button standing for its inner button.

#include <gtest/gtest.h>

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictltip.h"
#include "game/ui/controls/tests/uictlskintest.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"

#include "tests/support/testarchive.h"
#include "tests/support/testframeinput.h"
#include "tests/support/testglopen.h"
#include "tests/support/testgolden.h"
#include "tests/support/testworldview.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"

#include <string>
#include <vector>

namespace {

using uictltest::HEIGHT;
using uictltest::s_draws;
using uictltest::WIDTH;

class UiCtlTipTest : public uictltest::UiCtlSkinTest {
protected:
    // A frame of the kit with the tooltip panel on it and a relay on top.
    FrameId Panel(uint32_t flags, FramePoint pos = {100, 100}, FrameSize size = {200, 100}) {
        const FrameId id = FrameCreate(0, 0, 1, frametest::PlainProc, 0, nullptr);
        FrameAddClass(id, UiCtlTipProc, flags);
        FrameAddClass(id, frametest::RelayProc, 0);
        FrameSetRect(id, pos, size);
        return id;
    }

    static void SetTint(FrameId frameId, uint32_t argb) {
        FrameSendMessage(frameId, UI_CTL_TIP_MSG_SET_TINT, &argb, nullptr);
    }
};

TEST_F(UiCtlTipTest, MarginsAndTheCloseButtonFollowTheClassFlags) {
    EXPECT_EQ((FrameMargins{7, 9, 7, 9}), MarginsOf(Panel(0)));
    EXPECT_EQ((FrameMargins{7, 9, 7, 20}), MarginsOf(Panel(UI_CTL_TIP_FLAG_CLOSABLE)));

    // Points of the 200 x 100 outer rectangle, from its lower left corner.
    struct Case {
        uint32_t flags;
        float x;
        float y;
        uint32_t element;
    };
    const Case kCases[] = {
        {1, 180, 80, FRAME_NC_CLOSE},  {1, 195.9f, 95.9f, FRAME_NC_CLOSE}, {1, 179, 90, FRAME_NC_CLIENT},
        {1, 196, 90, FRAME_NC_CLIENT}, {1, 190, 79, FRAME_NC_CLIENT},      {1, 190, 96, FRAME_NC_CLIENT},
        {0, 190, 90, FRAME_NC_CLIENT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " at " << c.x << ", " << c.y);
        const FrameId panel = Panel(c.flags);
        uint32_t result = FRAME_NC_CLIENT;
        const FrameMsgHitTest test = {c.x, c.y, 200, 100, &result};
        frametest::Relay(panel, FRAME_MSG_HITTEST_NONCLIENT, &test, nullptr);
        EXPECT_EQ(c.element, result);
        FrameDestroy(panel);
    }
}

TEST_F(UiCtlTipTest, OnlyATintWithAlphaTintsAndTakesTheOtherBorder) {
    struct Case {
        uint32_t flags;
        uint32_t tint;
        const char* drawn;
    };
    const Case kCases[] = {
        {0, 0, "143005@1"},
        {0, 0x00FF0000, "143005@1"},
        {0, 0x01FF0000, "284000@1"},
        {0, 0xFFFF0000, "284000@1"},
        {UI_CTL_TIP_FLAG_CLOSABLE, 0, "143005@1 134733[0]@2"},
        {UI_CTL_TIP_FLAG_CLOSABLE, 0x80FF0000, "284000@1 134733[0]@2"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " tint " << std::hex << c.tint);
        const FrameId panel = Panel(c.flags);
        SetTint(panel, c.tint);
        EXPECT_EQ(c.drawn, Drawn(panel));
        FrameDestroy(panel);
    }

    // The tint quad is seen in the picture only: a colour without alpha
    // draws what no tint draws, one with alpha draws red through the body.
    frametest::ClientSize(WIDTH, HEIGHT);
    const FrameId panel = Panel(0, {10, 10}, {100, 60});
    const auto middle = [&]() { return Capture(120, 80).pixels[(size_t)(80 - 40) * 120 + 60]; };
    const uint32_t plain = middle();
    SetTint(panel, 0x00FF0000);
    EXPECT_EQ(plain, middle());
    SetTint(panel, 0xFFFF0000);
    const uint32_t tinted = middle();
    EXPECT_GT((tinted >> 16) & 0xFF, ((plain >> 16) & 0xFF) + 40) << std::hex << plain << " " << tinted;
}

TEST_F(UiCtlTipTest, TheCloseButtonLightsUnderTheMouseAndCloses) {
    Run("new win at 0 0 1024 1024");
    const FrameId panel = FrameCreate(Id("win"), 0, 1, frametest::PlainProc, 0, nullptr);
    FrameAddClass(panel, UiCtlTipProc, UI_CTL_TIP_FLAG_CLOSABLE);
    FrameSetRect(panel, {100, 100}, {200, 100});
    Run("mouse 150 150");
    EXPECT_EQ("143005@1 134733[0]@2", Drawn(panel));
    // The button spans 280..296 across and 180..196 up.
    Run("mouse 288 188");
    EXPECT_EQ("143005@1 134733[1]@2", Drawn(panel));
    Run("press 0 288 188");
    EXPECT_EQ("143005@1 134733[2]@2", Drawn(panel));
    Run("release 0 288 188; step");
    EXPECT_FALSE(FrameExists(panel));
}

// ---------------------------------------------------------------------------
// The panel button.

TEST_F(UiCtlTipTest, APanelButtonStandsForItsButton) {
    Run("new win at 0 0 1024 1024");
    std::vector<std::string> notices;
    WatchNotices("win", [&](const FrameMsgNotify& notify) {
        notices.push_back(std::to_string(notify.childCode) + ":" + std::to_string(notify.notifyId));
    });
    const std::u16string label = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Trade", 0);
    const FrameId panel =
        FrameCreate(Id("win"), 0, 5, UiCtlPanelBtnProc, reinterpret_cast<uintptr_t>(label.c_str()), nullptr);
    FrameSetRect(panel, {100, 100}, {120, 40});
    const FrameId button = FrameGetChild(panel, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(panel, UiCtlTipProc));
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    EXPECT_TRUE(FrameTestStyles(button, FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_RESIZE));
    frametest::Step(16);
    char16_t text[16] = {};
    EXPECT_EQ(5u, CtlBtnGetText(button, text, 16));

    // The tip's margins less 2; the button's measure.
    EXPECT_EQ((FrameMargins{5, 7, 5, 7}), MarginsOf(panel));
    FrameSize inner = {0, 0};
    FrameSize outer = {0, 0};
    FrameMeasure(&inner, button, {300 - 10, 100 - 14});
    FrameMeasure(&outer, panel, {300, 100});
    EXPECT_EQ(inner.width + 10, outer.width);
    EXPECT_EQ(inner.height + 14, outer.height);

    // Control messages reach the button: 71 checks it.
    FrameSendMessage(panel, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_TRUE(CtlBtnIsChecked(panel));

    // A click on the button reaches the window from the panel.
    Run("mouse 160 120; press 0 160 120; release 0 160 120");
    EXPECT_EQ((std::vector<std::string>{"5:6"}), notices);

    // Disabled, neither takes the mouse; enabled, both take the left button
    // and hovering.
    FrameEnable(panel, false);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_EQ(0u, FrameSetMouseFlags(panel, 0, 0));
    EXPECT_EQ(0u, FrameSetMouseFlags(button, 0, 0));
    Run("press 0 160 120; release 0 160 120");
    EXPECT_EQ(1u, notices.size());
    FrameEnable(panel, true);
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, FrameSetMouseFlags(panel, 0, 0));
    EXPECT_EQ(FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, FrameSetMouseFlags(button, 0, 0));
}

// ---------------------------------------------------------------------------
// Pictures.

// A plain, a tinted and a closable tooltip panel, and a panel button.
TEST_F(UiCtlTipTest, PlainTintedAndClosablePanels) {
    frametest::ClientSize(WIDTH, HEIGHT);
    Panel(0, {10, 10}, {140, 80});
    SetTint(Panel(0, {160, 10}, {140, 80}), 0xC0306090u);
    Panel(UI_CTL_TIP_FLAG_CLOSABLE, {310, 10}, {140, 80});
    const std::u16string label = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Trade", 0);
    const FrameId button =
        FrameCreate(0, 0, 9, UiCtlPanelBtnProc, reinterpret_cast<uintptr_t>(label.c_str()), nullptr);
    FrameSetRect(button, {460, 30}, {100, 40});
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "tip_panels", Capture(580, 100), {40, 8}));
}

} // namespace
