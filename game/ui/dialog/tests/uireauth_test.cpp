// The re-authentication prompt: its text and button placed by its size, the
// button disabled while the shell's re-authentication dialog is open, so
// that it opens one dialog at a time, and enabled again when the dialog
// closes, confirmed or cancelled.
#include "game/ui/dialog/uireauth.h"

#include "game/ui/controls/uictlskin.h"
#include "game/ui/tests/uitestkit.h"

#include "net/gamelib/gcapi.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frlayout.h"

#include <string>

using namespace uitest;

namespace {

class UiReauthTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Run("new host at 0 0 1024 1024; step");
    }

    FrameId Prompt(FramePoint pos, FrameSize size) {
        const FrameId prompt = FrameCreate(Id("host"), 0, 3, UiReauthProc, 0, nullptr);
        FrameSetRect(prompt, pos, size);
        Run("step");
        return prompt;
    }

    // The password field of the re-authentication dialog.
    static FrameId PasswordField(FrameId dialog) {
        for (FrameId child = FrameGetRelative(dialog, FRAME_RELATION_FIRST_CHILD, 0); child;
             child = FrameGetRelative(dialog, FRAME_RELATION_NEXT_CHILD, child)) {
            if (FrameTestStyles(child, CTL_EDIT_STYLE_PASSWORD))
                return child;
        }
        return 0;
    }
};

TEST_F(UiReauthTest, TheTextAndTheButtonArePlacedByThePanelsSize) {
    const FrameId prompt = Prompt({100, 200}, {400, 200});
    const FrameId button = FrameGetChild(prompt, UI_REAUTH_CHILD_BUTTON);
    const FrameId text = FrameGetChild(prompt, UI_REAUTH_CHILD_TEXT);
    ASSERT_NE(0u, button);
    ASSERT_NE(0u, text);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    EXPECT_TRUE(FrameHasClass(text, CtlTextProc));
    EXPECT_EQ(Shown(485), ButtonText(prompt, UI_REAUTH_CHILD_BUTTON));
    char16_t shown[64] = {};
    CtlTextGetDecodedText(text, shown, 64);
    EXPECT_EQ(Shown(484), Narrow(shown));

    EXPECT_EQ((FrameRect{150, 290, 450, 390}), frametest::OuterOf(text));
    FrameSize size = {0, 0};
    FrameMeasureUnbounded(&size, button);
    ASSERT_GT(size.width, 0);
    const FrameRect at = frametest::OuterOf(button);
    EXPECT_FLOAT_EQ(100 + (400 - size.width) / 2, at.x0);
    EXPECT_FLOAT_EQ(250, at.y0);
    EXPECT_FLOAT_EQ(size.width, at.x1 - at.x0);
}

// One press opens one dialog; the button returns when the dialog goes,
// whether the password was given or the player cancelled.
TEST_F(UiReauthTest, TheButtonWaitsForTheDialogToClose) {
    ASSERT_TRUE(GcSetAuthServerHost(u"127.0.0.1:1"));
    const FrameId prompt = Prompt({100, 200}, {400, 200});
    const FrameId button = FrameGetChild(prompt, UI_REAUTH_CHILD_BUTTON);
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        CtlBtnClick(button);
        const FrameId dialog = FrameGetChild(prompt, UI_REAUTH_CHILD_DIALOG);
        ASSERT_NE(0u, dialog);
        EXPECT_EQ("4 6", Buttons(dialog));
        EXPECT_FALSE(FrameIsEnabled(button));
        // In the middle of the screen, not of the small panel.
        Run("step");
        const FrameRect at = frametest::OuterOf(dialog);
        EXPECT_FLOAT_EQ(512, (at.x0 + at.x1) / 2);
        EXPECT_FLOAT_EQ(512, (at.y0 + at.y1) / 2);
        // Pressed again while the dialog is open: nothing.
        CtlBtnClick(button);
        EXPECT_EQ(dialog, FrameGetChild(prompt, UI_REAUTH_CHILD_DIALOG));
        EXPECT_EQ(dialog, FrameGetRelative(prompt, FRAME_RELATION_LAST_CHILD, 0));

        m_ids["password"] = PasswordField(dialog);
        ASSERT_NE(0u, m_ids["password"]);
        Run("focus password; down A; char p; up A; down A; char w; up A");
        Run(confirm ? "down 20; up 20" : "down Esc; up Esc");
        EXPECT_FALSE(FrameExists(dialog));
        EXPECT_TRUE(FrameIsEnabled(button));
        GcUpdate();
    }
    GcCancelTransactions(GC_KIND_LOGIN);
    GcUpdate();
    GcLogout();
}

TEST(UiReauthChat, TheChatsFlagIsKept) {
    UiReauthSetChatOpen(true);
    EXPECT_TRUE(UiReauthIsChatOpen());
    UiReauthSetChatOpen(false);
    EXPECT_FALSE(UiReauthIsChatOpen());
}

using UiReauthDeathTest = UiReauthTest;

TEST_F(UiReauthDeathTest, CreateAndDestroyKeepOneInstance) {
    void* word = reinterpret_cast<void*>(1);
    const FrameMsgHdr again = {1, FRAME_MSG_CREATE, reinterpret_cast<uintptr_t>(&word), 0, 0, 0};
    const FrameMsgCreate create = {0};
    EXPECT_DEATH(UiReauthProc(again, &create, nullptr), "Assertion: !obj");
    void* empty = nullptr;
    const FrameMsgHdr destroy = {1, FRAME_MSG_DESTROY, reinterpret_cast<uintptr_t>(&empty), 0, 0, 0};
    EXPECT_DEATH(UiReauthProc(destroy, nullptr, nullptr), "Assertion: obj");
}

} // namespace
