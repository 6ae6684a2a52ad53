// The exit prompt as the shell opens it, drawn by the real driver on the
// headless binding in the game's look and held to its reference image: the
// game message box in the dialog frame over the login state's screen, its
// texts as the text system shows ids without string files.
#include "game/ui/tests/uitestkit.h"

#include "tests/support/testgolden.h"

namespace {

using UiExitPromptGoldenTest = uitest::UiGoldenTest;

TEST_F(UiExitPromptGoldenTest, TheExitPromptWearsTheGameLook) {
    CreateRoot();
    ASSERT_EQ(UI_STATE_LOGIN, UiGetState());
    ASSERT_TRUE(UiShowExitPrompt());
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "exit_prompt", Draw(), {40, 8}));
}

} // namespace
