// The exit prompt as the shell opens it, drawn by the real driver on the
// headless binding in the game's look and held to its reference image: the
// game message box in the dialog frame over the login state's screen, its
// texts as the text system shows ids without string files.
#include "game/ui/tests/uitestkit.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frseam.h"
#include "engine/gr/grdevice.h"

#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testworldview.h"

#include "base/rtl/core/handle.h"

#include <vector>

namespace {

constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;

class UiExitPromptGoldenTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        IFrameFontReset();
        frametest::CreateWorldView(0xFF203040u);
        frametest::ClientSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        UiTest::TearDown();
        IFrameFontReset();
        FrameFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
    }

    TestGoldenImage Draw() {
        for (int i = 0; i < 4; ++i)
            frametest::Step(16);
        return TestGlDeviceCapture(m_device, WIDTH, HEIGHT);
    }

    HGrDevice m_device = nullptr;
};

TEST_F(UiExitPromptGoldenTest, TheExitPromptWearsTheGameLook) {
    CreateRoot();
    ASSERT_EQ(UI_STATE_LOGIN, UiGetState());
    ASSERT_TRUE(UiShowExitPrompt());
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "exit_prompt", Draw(), {40, 8}));
}

} // namespace
