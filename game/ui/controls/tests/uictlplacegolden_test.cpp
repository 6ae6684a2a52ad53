// What the player sees of the customization and link controls, drawn by the
// real driver on the headless binding and held to reference images: window
// placement handles (focused with their grips, unfocused, wider than their
// window with the dashed outer line, with the window's title), notices that
// placement containers keep at two corners, and the URL label and the web
// link, plain and under the mouse.

#include "game/ui/controls/tests/uictlskintest.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/controls/uictlurl.h"
#include "game/ui/uiframequeue.h"

#include "game/pref/pref.h"

#include "base/services/url.h"

#include "engine/frame/frtext.h"

namespace {

// A window: a dark grey panel that takes widths in steps of its user data
// (0: any).
int WindowProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        FrameContentAddRect(hdr.frameId, build.client, 0xff303840, 0, 0, nullptr);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        const float step = (float)FrameGetUserData(hdr.frameId);
        *measure.result = {step ? (float)(int)(measure.width / step) * step : 0, 0};
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// A notice: a framed line of text that measures 180 x 40.
int NoticeProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        FrameContentAddRect(hdr.frameId, build.client, 0xffe0c070, 0, 0, nullptr);
        const FrameRect inner = {build.client.x0 + 2, build.client.y0 + 2, build.client.x1 - 2,
                                 build.client.y1 - 2};
        FrameContentAddRect(hdr.frameId, inner, 0xff202020, 0, 1, nullptr);
        FrameContentAddText(hdr.frameId, u"Quest updated", ~0u, inner, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                            0xfff0f0f0, nullptr, nullptr, 6);
        return 1;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->result = {180, 40};
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

class UiCtlPlaceGoldenTest : public uictltest::UiCtlSkinTest {
protected:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        PrefInitialize();
        PixelScreen();
        // The mouse rests away from every frame the pictures show, wherever
        // an earlier test of the process left it.
        Run("mouse 600 500; step");
        m_view =
            Make(frametest::PlainProc, 0, {0, 0}, {(float)uictltest::WIDTH, (float)uictltest::HEIGHT}, 6);
    }
    void TearDown() override {
        UiCtlSkinTest::TearDown();
        PrefShutdown();
    }

    FrameId Window(uint32_t code, FramePoint pos, FrameSize size, uint32_t widthStep = 0) {
        const FrameId window = Make(WindowProc, 0, pos, size, code, 0, m_view);
        FrameSetUserData(window, widthStep);
        return window;
    }
    FrameId Handle(uint32_t windowCode, uint32_t pref) {
        const UiCtlPlaceCreate create = {windowCode, pref};
        return FrameCreate(m_view, 0, windowCode + 100, UiCtlPlaceProc, reinterpret_cast<uintptr_t>(&create),
                           nullptr);
    }

    FrameId m_view = 0;
};

TEST_F(UiCtlPlaceGoldenTest, HandlesFocusedUnfocusedWiderAndTitled) {
    Window(1, {20, 200}, {180, 120});
    Window(2, {240, 200}, {180, 120});
    // Takes widths in steps of 100: a handle made wider keeps it at 200.
    Window(3, {20, 20}, {200, 120}, 100);
    const FrameId titled = Window(4, {300, 20}, {180, 120});
    FrameSetTitle(titled, Coded(u"Inventory"));
    const FrameId focused = Handle(1, 1);
    Handle(2, 2);
    const FrameId wider = Handle(3, 3);
    Handle(4, 4);
    // The windows are laid out, then the handles placed over them.
    frametest::Step(16);
    frametest::Step(16);
    FrameSetFocus(focused);
    ASSERT_EQ(focused, FrameGetFocus());
    FrameSetRect(wider, {20, 20}, {260, 120});
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "placement_handles", Capture(500, 340), {40, 8}));
}

TEST_F(UiCtlPlaceGoldenTest, NoticesKeptAtTwoCornersByTheirContainers) {
    // A container near the lower left corner, and a frame queue (a container
    // too) near the upper right one showing its queued notice.
    const FrameId lower = Make(UiPlacementContainerProc, 0, {10, 10}, {300, 160}, 1, 0, m_view);
    const UiFrameQueueCreate create = {0};
    const FrameId queue =
        FrameCreate(m_view, 0, 2, UiFrameQueueProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    FrameSetRect(queue, {uictltest::WIDTH - 310.0f, uictltest::HEIGHT - 170.0f}, {300, 160});
    UiPlacementContainerCreateItem(lower, {0, 1, NoticeProc, 0});
    UiFrameQueueAddItem(queue, {0, 1, NoticeProc, 0});
    const TestGoldenImage screen = Capture(uictltest::WIDTH, uictltest::HEIGHT);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "notices_lower_left",
                                TestGoldenCrop(screen, 0, uictltest::HEIGHT - 180, 320, 180), {40, 8}));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "notices_upper_right",
                                TestGoldenCrop(screen, uictltest::WIDTH - 320, 0, 320, 180), {40, 8}));
}

// The label's text is the placeholder of its text id: the tests give the
// text system no string files. Neither draws differently under the mouse;
// the link shows its page's address in its tip.
TEST_F(UiCtlPlaceGoldenTest, AUrlLabelAndAWebLinkPlainAndHovered) {
    UrlSetLanguage(0);
    Make(UiCtlUrlProc, 0, {20, 100}, {200, 30}, 1, 11, m_view);
    const FrameId link = Make(UiCtlWebLinkProc, 0, {20, 40}, {200, 30}, 2, 0, m_view);
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_TEXT, Coded(u"The Red Hand"), nullptr);
    FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, u"The Red Hand", nullptr);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "links_plain", Capture(760, 180), {40, 8}));
    Run("mouse " + ScriptPoint(40, 115) + "; step");
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "links_plain", Capture(760, 180), {40, 8}));
    Run("mouse " + ScriptPoint(40, 55) + "; step");
    for (int i = 0; i < 200 && !FrameGetChild(0, FRAME_CHILD_CODE_TIP); ++i)
        frametest::Step(16);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "links_link_hovered", Capture(760, 180), {40, 8}));
}

} // namespace
