// The network-wait dialog and the re-authentication prompt drawn by the
// real driver on the headless binding in the game's look and held to
// reference images, their texts as the text system shows ids without
// string files: the wait dialog once its delay has passed, and the prompt
// in a game dialog, once idle and once with its button disabled under the
// password dialog it opened.
#include "game/ui/dialog/uictldlg.h"
#include "game/ui/dialog/uidlgdev.h"
#include "game/ui/dialog/uidlgopt.h"
#include "game/ui/dialog/uidlgnet.h"
#include "game/ui/dialog/uireauth.h"
#include "game/ui/tests/uitestkit.h"

#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"

#include "tests/support/testgolden.h"

namespace {

class UiDlgGoldenTest : public uitest::UiGoldenTest {
protected:
    // A prompt filling a titled game dialog.
    static FrameId PromptInDialog(uint32_t code, FramePoint pos) {
        const FrameId dialog = FrameCreate(0, 0, code, frametest::PlainProc, 0, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, UI_CTL_DLG_FLAG_TITLED);
        FrameSetRect(dialog, pos, {340, 200});
        return FrameCreate(dialog, FRAME_STYLE_FILL_PARENT, 0, UiReauthProc, 0, nullptr);
    }
};

TEST_F(UiDlgGoldenTest, TheNetworkWaitDialog) {
    const FrameId wait = FrameCreate(0, 0, 13, DlgNetCancelProc, 0, nullptr);
    frametest::Step(16);
    frametest::Step((uint32_t)(NET_CANCEL_DELAY_SECONDS * 1000));
    ASSERT_TRUE(FrameIsShown(wait));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "net_wait", Draw(), {40, 8}));
}

TEST_F(UiDlgGoldenTest, TheReauthenticationPrompt) {
    PromptInDialog(1, {20, 360});
    const FrameId waiting = PromptInDialog(2, {440, 360});
    frametest::Step(16);
    CtlBtnClick(FrameGetChild(waiting, UI_REAUTH_CHILD_BUTTON));
    ASSERT_NE(0u, FrameGetChild(waiting, UI_REAUTH_CHILD_DIALOG));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "reauth_prompt", Draw(), {40, 8}));
}

// The developer dialogs side by side: the sound dialog's rows from its
// form, and the text styles' list.
TEST_F(UiDlgGoldenTest, TheDeveloperDialogs) {
    const FrameId sound = FrameCreate(0, 0, 1, DlgDevSoundProc, 0, nullptr);
    FrameSetRect(sound, {10, 10}, {430, 580});
    const FrameId text = FrameCreate(0, 0, 2, DlgDevTextProc, 0, nullptr);
    FrameSetRect(text, {450, 10}, {340, 580});
    frametest::Step(16);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "dev_dialogs", Draw(), {40, 8}));
    FrameDestroy(sound);
}

// The display change's countdown once it has started, as the graphics page
// opens it.
TEST_F(UiDlgGoldenTest, TheDisplayCountdown) {
    const FrameId box =
        FrameCreate(0, FRAME_STYLE_POPUP, 8, DlgTimeoutProc, (uintptr_t)TextEncode(1373), nullptr);
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_4, TextEncode(30));
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_6, TextEncode(1374));
    FrameSetTimer(box, DLG_OPT_GRAPHICS_CONFIRM_SECONDS, 0);
    FrameSetRect(box, {190, 215}, {420, 170});
    frametest::Step(16);
    EXPECT_EQ("4 6", Buttons(box));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "display_countdown", Draw(), {40, 8}));
}

// The message of a display change the device refused, as the graphics page
// opens it over itself.
TEST_F(UiDlgGoldenTest, TheRefusedDisplay) {
    const FrameId box = UiCtlDlgMsgCreate(0, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL | DLG_MSG_STYLE_BUTTON_2,
                                          9, TextEncode(1356));
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_2, TextEncode(23));
    FrameSetRect(box, {190, 215}, {420, 170});
    frametest::Step(16);
    EXPECT_EQ("2", Buttons(box));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "display_refused", Draw(), {40, 8}));
}

} // namespace
