// A dialog holding one of each control, placed by a layout builder, drawn
// by the real driver on the headless binding and held to reference images:
// check box, radio buttons, text, text button, mark-up text, edit field,
// drop list, selecting frame list, scroll bar, slider, progress bar, pages
// with tabs and push buttons (one disabled); once with no focus and once
// with the keyboard focus (and the caret) in the edit field.

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldlg.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frseam.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"

#include "tests/support/testframe.h"
#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"

#include "base/rtl/handle.h"

#include <deque>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// The window is as large as the frame system's least screen, so that a
// frame unit stays near a pixel and one-pixel lines keep their pixel; the
// images are the part of it that the dialog covers, at the bottom left.
constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;
constexpr uint32_t CROP_WIDTH = 520;
constexpr uint32_t CROP_HEIGHT = 400;

uint32_t s_stop;
EventStepEndRecord s_stepEnd;

void Step(uint32_t ms) {
    const EventStepData begin = {ms};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(begin), &s_stop, nullptr}, &begin);
    const EventStepData end = {0};
    IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(end), &s_stop, &s_stepEnd}, &end);
}

void ClientSize(int32_t width, int32_t height) {
    const EventPointData data = {width, height};
    IFrameOnClientSize({0, EVENT_CLIENT_SIZE, sizeof(data), &s_stop, nullptr}, &data);
}

// The controls' children of the dialog, by child code.
enum : uint32_t {
    CODE_OK = 1,
    CODE_CANCEL,
    CODE_CHECK,
    CODE_RADIO_A,
    CODE_RADIO_B,
    CODE_OFF,
    CODE_TEXT,
    CODE_TEXT_BUTTON,
    CODE_MARKUP,
    CODE_EDIT,
    CODE_DROP,
    CODE_LIST,
    CODE_SCROLL,
    CODE_SLIDER,
    CODE_PROGRESS,
    CODE_PAGES,
};

Ui::CLayout s_layout;

// The dialog of the scene: a default dialog whose children the scene's
// layout builder places.
int GoldenDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_LAYOUT:
        s_layout.Apply(*static_cast<const FrameMsgLayout*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

class CtlGoldenTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        GrDdiSetInterface(DDI_INTERFACE_DX9, DxDdiExecute);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        IFrameFontReset();
        ClientSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        FrameTest::TearDown();
        s_layout.Clear();
        IFrameFontReset();
        FrameFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
    }

    // The dialog at the screen's bottom left, 560 x 420 frame units (504 x
    // 378 pixels), its controls placed by a layout builder in rows from the
    // top and the buttons along the bottom.
    void BuildScene() {
        m_dialog = FrameCreate(0, 0, 0, GoldenDlgProc, 0, nullptr);
        FrameSetRect(m_dialog, {10, 10}, {560, 420});
        const FrameId d = m_dialog;
        Ui::CLayout& layout = s_layout;
        layout.Clear();
        layout.SetFrame(d);
        layout.BeginColumn(10, 12);

        layout.BeginRow(12, 0, 0, Ui::CLAYOUT_FILL);
        CtlBtnSetChecked(CtlBtnCreate(d, CTL_BTN_STYLE_CHECK, CODE_CHECK, u"Check"), true);
        CtlBtnCreate(d, CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP_FIRST, CODE_RADIO_A, u"One");
        CtlBtnSetChecked(CtlBtnCreate(d, CTL_BTN_STYLE_RADIO, CODE_RADIO_B, u"Two"), true);
        layout.AddChild(CODE_CHECK);
        layout.AddChild(CODE_RADIO_A);
        layout.AddChild(CODE_RADIO_B);
        layout.End();

        // Texts: plain, a text button and mark-up with a colour, bold and a link.
        layout.BeginRow(16, 0, 0, Ui::CLAYOUT_FILL);
        CtlTextCreate(d, CODE_TEXT, 0, Coded(u"Plain text"));
        CtlTextBtnCreate(d, CODE_TEXT_BUTTON, 0, Coded(u"Text button"));
        CtlTextMlCreate(d, 0, CODE_MARKUP, Coded(u"<c=#FF8040>Mark-up</c> <b>bold</b> <a=1>link</a>"));
        layout.AddChild(CODE_TEXT, Ui::CLAYOUT_CENTER, 0, 90, 20);
        layout.AddChild(CODE_TEXT_BUTTON, Ui::CLAYOUT_CENTER, 0, 100, 20);
        layout.AddChild(CODE_MARKUP, Ui::CLAYOUT_CENTER, 1, 200, 20);
        layout.End();

        // An edit field with text and a drop list with a choice made.
        layout.BeginRow(16, 0, 0, Ui::CLAYOUT_FILL);
        const FrameId edit = CtlEditCreate(d, 0, CODE_EDIT);
        CtlEditSetText(edit, u"Edit field");
        const FrameId drop = FrameCreate(d, 0, CODE_DROP, CtlDropListProc, 0, nullptr);
        CtlDropListAppendItem(drop, Coded(u"First"), 1);
        CtlDropListAppendItem(drop, Coded(u"Second"), 2);
        CtlDropListSelect(drop, 1);
        layout.AddChild(CODE_EDIT, Ui::CLAYOUT_FILL, 1, 200, 26);
        layout.AddChild(CODE_DROP, Ui::CLAYOUT_FILL, 1, 200, 26);
        layout.End();

        // A list of three texts with a scroll bar beside it; a slider and a
        // progress bar.
        layout.BeginRow(16, 0, 0, Ui::CLAYOUT_FILL);
        const FrameId list = FrameCreate(d, 0, CODE_LIST, CtlFrameListSelectProc, 0, nullptr);
        const char16_t* const items[] = {u"Apples", u"Pears", u"Plums"};
        for (uint32_t n = 0; n < 3; ++n)
            CtlFrameListAddItem({list, 0, n + 1, CtlTextProc, (uintptr_t)Coded(items[n])});
        CtlFrameListSelect(list, 2);
        const FrameId scroll = CtlScrollCreate(d, 0, CODE_SCROLL, 0, 100);
        CtlScrollSetPos(scroll, 30);
        layout.AddChild(CODE_LIST, Ui::CLAYOUT_FILL, 0, 160, 80);
        layout.AddChild(CODE_SCROLL, Ui::CLAYOUT_FILL, 0, 16, 80);
        layout.BeginColumn(12, 0, 0, Ui::CLAYOUT_FILL, 1);
        const FrameId slider = CtlSliderCreate(d, 0, CODE_SLIDER, 0, 10);
        CtlSliderSetValue(slider, 7);
        const FrameId progress = CtlProgressCreate(d, CODE_PROGRESS, 0, 100);
        CtlProgressSetValue(progress, 40);
        layout.AddChild(CODE_SLIDER, Ui::CLAYOUT_FILL, 0, 200, 24);
        layout.AddChild(CODE_PROGRESS, Ui::CLAYOUT_FILL, 0, 200, 20);
        layout.End();
        layout.End();

        // Pages with tabs, the first shown.
        const FrameId pages = CtlPageCreate(d, 0, CODE_PAGES);
        CtlTextCreate(CtlPageAddPage(pages, Coded(u"General"), 0, 1, CtlDefProc, 0), 0, 0,
                      Coded(u"First page"));
        CtlPageAddPage(pages, Coded(u"Sound"), 0, 2, CtlDefProc, 0);
        layout.AddChild(CODE_PAGES, Ui::CLAYOUT_FILL, 1, 0, 80);

        layout.BeginRow(8, 0, 0, Ui::CLAYOUT_FILL);
        FrameEnable(CtlBtnCreate(d, 0, CODE_OFF, u"Off"), false);
        CtlBtnCreate(d, CTL_DLG_STYLE_DEFAULT_BUTTON, CODE_OK, u"OK");
        CtlBtnCreate(d, CTL_DLG_STYLE_CANCEL_BUTTON, CODE_CANCEL, u"Cancel");
        layout.AddChild(CODE_OFF, 0, 0, 90);
        layout.AddSpace(0, 1);
        layout.AddChild(CODE_OK, 0, 0, 90);
        layout.AddChild(CODE_CANCEL, 0, 0, 90);
        layout.End();

        layout.End();
        FrameInvalidateLayout(d);
    }

    // A coded string of a literal: the text system decodes it at once.
    static const char16_t* Coded(const char16_t text[]) {
        s_coded.emplace_back(TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0));
        return s_coded.back().c_str();
    }

    static inline std::deque<std::u16string> s_coded;

    TestGoldenImage Draw() {
        Step(16);
        Step(16);
        std::vector<uint32_t> frame((size_t)WIDTH * HEIGHT);
        const Coord2u dims = {WIDTH, HEIGHT};
        EXPECT_TRUE(GrDeviceCaptureImage(m_device, GR_FORMAT_ARGB8888, &dims, frame.data()));
        TestGoldenImage image = {CROP_WIDTH, CROP_HEIGHT, {}};
        for (uint32_t y = HEIGHT - CROP_HEIGHT; y < HEIGHT; ++y)
            image.pixels.insert(image.pixels.end(), frame.begin() + (size_t)y * WIDTH,
                                frame.begin() + (size_t)y * WIDTH + CROP_WIDTH);
        return image;
    }

    HGrDevice m_device = nullptr;
    FrameId m_dialog = 0;
};

TEST_F(CtlGoldenTest, ADialogOfEveryControlUnfocused) {
    BuildScene();
    FrameSetFocus(0);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "controls_unfocused", Draw(), {40, 8}));
}

TEST_F(CtlGoldenTest, ADialogOfEveryControlFocused) {
    BuildScene();
    FrameSetFocus(FrameGetChild(m_dialog, CODE_EDIT));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "controls_focused", Draw(), {40, 8}));
}

} // namespace
