// The game's dialogs drawn by the real driver on the headless binding in
// the program's own art and held to reference images: a titled dialog that
// sizes both ways with its title and hot key, an untitled closable one with
// its border tinted, and a titled one with a tinted body, each holding game
// buttons normal, disabled and checked (one held down); then game message
// boxes of one, two and three buttons, the mouse over one.
#include "game/ui/dialog/uictldlg.h"

#include "game/ui/controls/uictlskin.h"

#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"

#include "tests/support/testarchive.h"
#include "tests/support/testframe.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"
#include "tests/support/testworldview.h"

#include "base/rtl/core/handle.h"

#include <deque>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;

class UiCtlDlgGoldenTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "dialog-golden");
        ASSERT_TRUE(m_archive);
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        IFrameFontReset();
        // Dialogs are drawn over the world, which the game clears and draws
        // at every drawn step.
        frametest::CreateWorldView(0xFF203040u);
        frametest::ClientSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        FrameTest::TearDown();
        IFrameFontReset();
        FrameFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // A coded string of a literal: the text system decodes it at once.
    static const char16_t* Coded(const char16_t text[]) {
        s_coded.emplace_back(TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0));
        return s_coded.back().c_str();
    }

    static FrameId Button(FrameId parent, uint32_t code, uint32_t styles, const char16_t label[],
                          FramePoint pos, float width = 80) {
        const FrameId button =
            FrameCreate(parent, UI_CTL_BTN_STYLE_SKINNED | styles, code, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(button, label);
        FrameSetRect(button, pos, {width, 26});
        return button;
    }

    // A dialog dressed by the game's look, with game buttons: normal,
    // disabled, a check box checked and a framed button checked.
    FrameId Dialog(uint32_t flags, FramePoint pos, FrameSize size, const char16_t title[]) {
        const FrameId dialog = FrameCreate(0, 0, 0, frametest::PlainProc, 0, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, flags);
        FrameSetRect(dialog, pos, size);
        if (title)
            FrameSetTitle(dialog, Coded(title));
        Button(dialog, 1, 0, u"Ok", {10, 10});
        FrameEnable(Button(dialog, 2, 0, u"Off", {100, 10}), false);
        CtlBtnSetChecked(Button(dialog, 3, CTL_BTN_STYLE_CHECK, u"Check", {10, 44}, 110), true);
        CtlBtnSetChecked(Button(dialog, 4, UI_CTL_BTN_STYLE_FRAMED | CTL_BTN_STYLE_CHECK, u"On", {190, 10}),
                         true);
        return dialog;
    }

    FrameId MessageBox(uint32_t styles, FramePoint pos, const char16_t body[]) {
        const FrameId box = UiCtlDlgMsgCreate(0, styles, 0, Coded(body));
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_2, Coded(u"Help"));
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_4, Coded(u"Stay"));
        DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_6, Coded(u"Leave"));
        FrameSetRect(box, pos, {360, 170});
        return box;
    }

    // The mouse at a point of the screen (frame units), its left button
    // pressed there or not.
    static void Mouse(uint32_t eventId, float x, float y, uint32_t buttons) {
        FrameSize screen = {};
        FrameGetScreenSize(&screen);
        const uint32_t button = eventId == EVENT_MOUSE_MOVE ? EVENT_BUTTON_NONE : 0;
        const EventMouseData data = {button, 0, x / screen.width, y / screen.height, buttons, 0};
        IFrameInputHandler(eventId)({0, eventId, sizeof(data), &s_stop, nullptr}, &data);
    }

    TestGoldenImage Draw() {
        frametest::Step(16);
        frametest::Step(16);
        return TestGlDeviceCapture(m_device, WIDTH, HEIGHT);
    }

    static inline std::deque<std::u16string> s_coded;
    static inline uint32_t s_stop;
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
};

TEST_F(UiCtlDlgGoldenTest, TitledUntitledAndTintedDialogs) {
    const FrameId sized = Dialog(0x59, {20, 300}, {360, 240}, u"Inventory");
    FrameSetHotkey(sized, Coded(u"I"));
    const FrameId untitled = Dialog(0x81, {420, 330}, {340, 200}, nullptr);
    const FrameId tinted = Dialog(0x41, {20, 30}, {360, 220}, u"Tinted");
    const uint32_t tint = 0xA0305070u;
    FrameSendMessage(tinted, UI_CTL_DLG_MSG_SET_TINT, &tint, nullptr);
    ASSERT_TRUE(FrameExists(untitled));
    // The tinted dialog's Ok held down.
    frametest::Step(16);
    const FrameRect ok = IFrameGetOuterRect(FrameGetChild(tinted, 1));
    const float x = (ok.x0 + ok.x1) / 2;
    const float y = (ok.y0 + ok.y1) / 2;
    Mouse(EVENT_MOUSE_MOVE, x, y, 0);
    Mouse(EVENT_BUTTON_DOWN, x, y, 1);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "dialogs", Draw(), {40, 8}));
}

TEST_F(UiCtlDlgGoldenTest, MessageBoxesOfOneTwoAndThreeButtons) {
    MessageBox(DLG_MSG_STYLE_BUTTON_2, {20, 400}, u"The server is busy.");
    const FrameId second =
        MessageBox(DLG_MSG_STYLE_BUTTON_6 | DLG_MSG_STYLE_BUTTON_4, {420, 400}, u"Leave the game?");
    MessageBox(DLG_MSG_STYLE_BUTTON_2 | DLG_MSG_STYLE_BUTTON_4 | DLG_MSG_STYLE_BUTTON_6, {20, 150},
               u"Leave the game? Unsaved settings are lost.");
    // The mouse over the second box's Leave.
    frametest::Step(16);
    const FrameRect leave = IFrameGetOuterRect(FrameGetChild(second, DLG_MSG_CHILD_BUTTON_6));
    Mouse(EVENT_MOUSE_MOVE, (leave.x0 + leave.x1) / 2, (leave.y0 + leave.y1) / 2, 0);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "message_boxes", Draw(), {40, 8}));
}

} // namespace
