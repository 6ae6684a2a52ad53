// Message boxes without a display, and through a test's own procedure.

#include <gtest/gtest.h>

#include "base/os/osmsgbox.h"
#include "base/os/osseam.h"
#include "base/rtl/core/log.h"
#include "tests/support/testlog.h"

#include <cstdlib>
#include <string>

namespace {

std::string s_shown;

unsigned Answer(HOsWindow owner, const char text[], const char caption[], uint32_t flags) {
    s_shown = std::string(caption) + "|" + text + "|" + std::to_string(owner) + "|" + std::to_string(flags);
    return OS_MSGBOX_ANSWER_CANCEL;
}

TEST(OsMessageBox, WithoutADisplayTheTextIsLogged) {
    // No display of any kind: the window system can show nothing.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    CTestLogCapture log;
    EXPECT_EQ(OS_MSGBOX_ANSWER_NONE, OsMessageBox(0, "The folder is full.", "Install", OS_MSGBOX_OK));
    EXPECT_LE(1u, log.CountLines("Install: The folder is full."));
}

TEST(OsMessageBox, AProcedureOfTheCallersShowsTheBoxes) {
    IOsMessageBoxSetProc(Answer);
    EXPECT_EQ(OS_MSGBOX_ANSWER_CANCEL,
              OsMessageBox(7, "text", "caption", OS_MSGBOX_OK_CANCEL | OS_MSGBOX_ERROR));
    EXPECT_EQ("caption|text|7|17", s_shown);
    IOsMessageBoxSetProc(nullptr);
}

} // namespace
