// The alert over the platform layer's message box: what reaches the box, and
// a run without a display.

#include <gtest/gtest.h>

#include "game/alert/alert.h"

#include "base/os/osmsgbox.h"
#include "base/os/osseam.h"
#include "tests/support/testlog.h"

#include <cstdlib>
#include <string>

namespace {

struct ShownBox {
    HOsWindow owner;
    std::string text;
    std::string caption;
    uint32_t flags;
    unsigned count;
};
ShownBox s_box;

unsigned RecordBox(HOsWindow owner, const char text[], const char caption[], uint32_t flags) {
    s_box = {owner, text, caption, flags, s_box.count + 1};
    return OS_MSGBOX_ANSWER_OK;
}

class AlertTest : public testing::Test {
protected:
    void SetUp() override {
        s_box = {};
        IOsMessageBoxSetProc(RecordBox);
    }
    void TearDown() override { IOsMessageBoxSetProc(nullptr); }
};

} // namespace

TEST_F(AlertTest, TheBoxShowsTheTextUnderTheProgramsNameInTheStyleAsked) {
    const struct {
        uint32_t flag;
        uint32_t boxFlags;
    } cases[] = {
        {ALERT_INFO, OS_MSGBOX_OK},
        {ALERT_ERROR, OS_MSGBOX_OK | OS_MSGBOX_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        // Text beyond ASCII, and beyond the basic plane, reaches the box as
        // UTF-8.
        EXPECT_TRUE(AlertRun(u"Gr\u00e4te \u2014 \u8a2d\u5b9a \U0001F600\nline two", c.flag));
        EXPECT_EQ("Gr\xc3\xa4te \xe2\x80\x94 \xe8\xa8\xad\xe5\xae\x9a \xf0\x9f\x98\x80\nline two",
                  s_box.text);
        EXPECT_EQ("Kestrune", s_box.caption);
        EXPECT_EQ(c.boxFlags, s_box.flags);
        // Before any window exists the box has no owner.
        EXPECT_EQ(0u, s_box.owner);
    }
    EXPECT_EQ(2u, s_box.count);
}

TEST(Alert, WithoutADisplayTheTextIsLoggedAndTheCallReturns) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    CTestLogCapture log;
    EXPECT_FALSE(AlertRun(u"The device was lost.", ALERT_ERROR));
    EXPECT_LE(1u, log.CountLines("Kestrune: The device was lost.")) << log.Text();
}
