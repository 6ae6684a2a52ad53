// The game-state machine: its transitions as a table, driven by the game
// connection's results, the UI broadcasts and the state children's
// notifications, with the dialogs it opens answered by scripted input.

#include <gtest/gtest.h>

#include "game/ui/ui.h"

#include "net/gamelib/gcapi.h"

#include "tests/support/testframeinput.h"

using namespace inputtest;

namespace {

class UiGameTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        UiInitialize();
    }
    void TearDown() override {
        UiShutdown();
        InputTest::TearDown();
    }
};

TEST_F(UiGameTest, TheRootStartsAtTheLogin) {
    UiRootParams params = {};
    const FrameId root = UiCreateRoot(params);
    EXPECT_EQ(root, UiGetRoot());
    EXPECT_EQ(UI_STATE_LOGIN, UiGetState());
}

} // namespace
