// The network-wait dialog on the frame system's clock: hidden for its first
// three seconds, so that a short wait shows nothing; then shown with the
// focus on its button, whose press (by the mouse, Enter or Escape) tells the
// creator and leaves the dialog to it.
#include "game/ui/dialog/uidlgnet.h"

#include "game/ui/dialog/uictldlg.h"
#include "game/ui/tests/uitestkit.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"

#include <string>
#include <vector>

using namespace uitest;

namespace {

constexpr uint32_t WAIT_CODE = 9;

class DlgNetCancelTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Run("new host at 0 0 1024 1024; step");
        WatchNotices("host", [this](const FrameMsgNotify& n) {
            m_notes.push_back(std::to_string(n.childCode) + ":" + std::to_string(n.notifyId));
        });
    }

    FrameId Wait() { return FrameCreate(Id("host"), 0, WAIT_CODE, DlgNetCancelProc, 0, nullptr); }

    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes;
        notes.swap(m_notes);
        return notes;
    }

    std::vector<std::string> m_notes;
};

TEST_F(DlgNetCancelTest, AWaitShorterThanThreeSecondsShowsNothing) {
    const FrameId wait = Wait();
    Run("step");
    EXPECT_FALSE(FrameIsShown(wait));
    frametest::Step(1500);
    frametest::Step(1400);
    EXPECT_FALSE(FrameIsShown(wait));
    // The request ends: its creator destroys the dialog before the timer.
    FrameDestroy(wait);
    frametest::Step(500);
    EXPECT_EQ(0u, FrameGetChild(Id("host"), WAIT_CODE));
    EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(DlgNetCancelTest, AfterThreeSecondsItShowsItsTextAndButtonInTheGamesLook) {
    const FrameId wait = Wait();
    EXPECT_TRUE(FrameHasClass(wait, UiCtlDlgMsgProc));
    EXPECT_TRUE(FrameHasClass(wait, UiCtlDlgProc));
    EXPECT_TRUE(FrameTestStyles(wait, DLG_MSG_STYLE_KEEP | DLG_MSG_STYLE_CANCEL_2));
    Run("step");
    frametest::Step(3000);
    EXPECT_TRUE(FrameIsShown(wait));
    EXPECT_EQ(FrameGetChild(wait, DLG_MSG_CHILD_BUTTON_2), FrameGetFocus());
    EXPECT_EQ("2", Buttons(wait));
    EXPECT_EQ(Shown(342), BodyText(wait));
    EXPECT_EQ(Shown(24), ButtonText(wait, DLG_MSG_CHILD_BUTTON_2));
}

// Each press tells the creator 7; the dialog stays until the creator
// destroys it.
TEST_F(DlgNetCancelTest, APressTellsTheCreatorAndTheDialogStays) {
    const FrameId wait = Wait();
    Run("step");
    frametest::Step(3100);
    ASSERT_TRUE(FrameIsShown(wait));
    Run("down 20; up 20");
    EXPECT_EQ(std::vector<std::string>{"9:7"}, TakeNotes());
    Run("down Esc; up Esc");
    EXPECT_EQ(std::vector<std::string>{"9:7"}, TakeNotes());
    Run("step");
    const FrameRect at = frametest::OuterOf(FrameGetChild(wait, DLG_MSG_CHILD_BUTTON_2));
    const std::string point =
        std::to_string((int)((at.x0 + at.x1) / 2)) + " " + std::to_string((int)((at.y0 + at.y1) / 2));
    Run("press 0 " + point + "; release 0 " + point + "; step");
    EXPECT_EQ(std::vector<std::string>{"9:7"}, TakeNotes());
    EXPECT_TRUE(FrameExists(wait));
    EXPECT_TRUE(FrameIsShown(wait));
    FrameDestroy(wait);
    EXPECT_TRUE(TakeNotes().empty());
}

using DlgNetCancelDeathTest = DlgNetCancelTest;

TEST_F(DlgNetCancelDeathTest, OnlyItsOwnTimerIsExpected) {
    const FrameId wait = Wait();
    FrameSetTimer(wait, 1, 0.5f);
    EXPECT_DEATH(frametest::Step(600), "Assertion: \\(\\(FrameMsgTimer const \\*\\)msg\\)->code == 0");
}

} // namespace
