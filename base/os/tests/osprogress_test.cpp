// The progress dialog under the dummy video driver, answered by synthetic
// SDL events; and its absence where no display can be reached.

#include <gtest/gtest.h>

#include "base/os/osprogress.h"
#include "tests/support/testosinput.h"

#include <SDL.h>

#include <cstdlib>
#include <functional>

using namespace osinputtest;

namespace {

class OsProgress : public testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override { OsProgressClose(); }
};

void PushTo(HOsWindow window, SDL_Event event) {
    event.window.windowID = window;
    ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
}

} // namespace

TEST_F(OsProgress, ShowsThePercentageOfTheStep) {
    ASSERT_TRUE(OsProgressOpen("Repairing", "Repairing the game's archive", false));
    const HOsWindow window = OsProgressGetWindow();
    EXPECT_NE(0u, window);
    EXPECT_EQ(0u, OsProgressGetPercent());
    struct Case {
        uint64_t done;
        uint64_t range;
        unsigned percent;
    };
    // Large ranges do not overflow; past the end and an empty range are done.
    const Case kCases[] = {
        {1, 3, 33}, {4095, 4096, 99}, {1ull << 40, 1ull << 41, 50}, {2000, 1000, 100}, {0, 0, 100},
    };
    for (const Case& c : kCases) {
        OsProgressSet(c.done, c.range);
        EXPECT_EQ(c.percent, OsProgressGetPercent()) << c.done << " of " << c.range;
    }
    EXPECT_FALSE(OsProgressCancelled());
    // A step that moves on, or meets a failure, says so in the same window.
    EXPECT_STREQ("Repairing the game's archive", OsProgressGetText());
    OsProgressSetText("Checking the repaired files");
    EXPECT_STREQ("Checking the repaired files", OsProgressGetText());
    EXPECT_EQ(window, OsProgressGetWindow());
    OsProgressClose();
    EXPECT_EQ(0u, OsProgressGetWindow());
    EXPECT_FALSE(OsProgressCancelled());
    EXPECT_STREQ("", OsProgressGetText());
}

// Escape, a click on Cancel and the close box each stop a step that can
// stop; a step that cannot ignores them.
TEST_F(OsProgress, CancelIsAskedThreeWays) {
    const std::function<void(HOsWindow)> kAsks[] = {
        [](HOsWindow window) { PushTo(window, KeyDown(SDL_SCANCODE_ESCAPE)); },
        [](HOsWindow window) {
            const int32_t x = (OS_PROGRESS_CANCEL.left + OS_PROGRESS_CANCEL.right) / 2;
            const int32_t y = (OS_PROGRESS_CANCEL.top + OS_PROGRESS_CANCEL.bottom) / 2;
            PushTo(window, Press(SDL_BUTTON_LEFT, x, y));
            PushTo(window, Release(SDL_BUTTON_LEFT, x, y));
        },
        [](HOsWindow window) { PushTo(window, Window(SDL_WINDOWEVENT_CLOSE, 0, 0, window)); },
    };
    for (size_t ask = 0; ask < 3; ++ask) {
        for (const bool cancellable : {true, false}) {
            SCOPED_TRACE(testing::Message() << "ask " << ask << ", cancellable " << cancellable);
            ASSERT_TRUE(OsProgressOpen("Copying", "Copying from the disc", cancellable));
            OsProgressSet(10, 100);
            EXPECT_FALSE(OsProgressCancelled());
            kAsks[ask](OsProgressGetWindow());
            EXPECT_EQ(cancellable, OsProgressCancelled());
            // A dialog opened anew starts without the request.
            OsProgressClose();
        }
    }
}

TEST_F(OsProgress, WithoutADisplayNothingIsShown) {
    for (const char* const name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        unsetenv(name);
    EXPECT_FALSE(OsProgressOpen("Repairing", "Repairing the game's archive", true));
    EXPECT_EQ(0u, OsProgressGetWindow());
    OsProgressSet(50, 100);
    OsProgressSetText("Checking the repaired files");
    EXPECT_EQ(0u, OsProgressGetPercent());
    EXPECT_STREQ("", OsProgressGetText());
    EXPECT_FALSE(OsProgressCancelled());
}
