// The collapsible group header, toggled by its button and its name, and the
// shy text that fades while the mouse is over the sibling it watches.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlgroup.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"

#include "base/rtl/core/array.h"

#include <string>

using namespace uictltest;

namespace {

class UiCtlGroupTest : public UiCtlSkinTest {
protected:
    // A header in the window "win" at (100, 100), 200 x 20: its button at
    // the left, its name from x 120 on.
    FrameId Header(uint32_t styles, const char16_t name[] = u"Attack skills") {
        if (!m_ids.count("win")) {
            Run("new win at 0 0 1024 1024");
            WatchNotices("win", [this](const FrameMsgNotify& notify) {
                m_notices.push_back(std::to_string(notify.notifyId) + ":" + std::to_string(notify.param));
            });
        }
        const FrameId header = Make(UiCtlGroupHeaderProc, styles, {100, 100}, {200, 20}, m_nextCode++,
                                    (uintptr_t)Coded(name), Id("win"));
        frametest::Step(16);
        return header;
    }
    static bool IsOpen(FrameId header) {
        uint32_t open = 7;
        FrameSendMessage(header, UI_CTL_GROUP_MSG_IS_OPEN, nullptr, &open);
        return open == 1;
    }
    std::vector<std::string> m_notices;
    uint32_t m_nextCode = 1;
};

TEST_F(UiCtlGroupTest, TheButtonAndTheNameToggleTheGroupAndTellTheParent) {
    const FrameId header = Header(0);
    EXPECT_FALSE(IsOpen(header));
    Run("press 0 108 110; release 0 108 110");
    EXPECT_TRUE(IsOpen(header));
    Run("press 0 200 110; release 0 200 110");
    EXPECT_FALSE(IsOpen(header));
    Run("press 0 200 110; release 0 200 110");
    EXPECT_TRUE(IsOpen(header));
    EXPECT_EQ(m_notices, (std::vector<std::string>{"6:1", "6:0", "6:1"}));
    // Set from outside: the button follows, the parent hears nothing.
    m_notices.clear();
    FrameSendMessage(header, UI_CTL_GROUP_MSG_SET_OPEN, FrameMsgValue(0), nullptr);
    EXPECT_FALSE(IsOpen(header));
    FrameSendMessage(header, UI_CTL_GROUP_MSG_SET_OPEN, FrameMsgValue(1), nullptr);
    EXPECT_TRUE(IsOpen(header));
    EXPECT_TRUE(m_notices.empty());
}

// A list sorted by the groups' names hears when a name is shown anew; a
// click is no new name, and a decoded name toggles nothing.
TEST_F(UiCtlGroupTest, ANewNameIsPassedOnAndTogglesNothing) {
    const FrameId header = Header(0);
    m_notices.clear();
    FrameSendMessage(header, UI_CTL_GROUP_MSG_SET_NAME, Coded(u"Hexes"), nullptr);
    frametest::Step(16);
    Run("press 0 200 110; release 0 200 110");
    FrameNotifyParent(FrameGetChild(header, UI_CTL_GROUP_CHILD_NAME), CTL_TEXTBTN_NOTIFY_TEXT_SHOWN, 5, 0);
    EXPECT_EQ(m_notices, (std::vector<std::string>{"7:0", "6:1", "7:5"}));
}

TEST_F(UiCtlGroupTest, AFixedGroupCannotBeToggled) {
    const FrameId header = Header(UI_CTL_GROUP_STYLE_FIXED);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(header, UI_CTL_GROUP_CHILD_CHECK)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(header, UI_CTL_GROUP_CHILD_NAME)));
    Run("press 0 200 110; release 0 200 110; press 0 108 110; release 0 108 110");
    EXPECT_FALSE(IsOpen(header));
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(UiCtlGroupTest, TheNameIsReadIntoTheCallersArray) {
    const FrameId header = Header(0, u"Healing");
    TArray<char16_t> name;
    FrameSendMessage(header, UI_CTL_GROUP_MSG_GET_NAME, nullptr, &name);
    ASSERT_EQ(name.Count(), 8u);
    EXPECT_EQ(std::u16string(name.Data()), u"Healing");
    // An array with room to spare keeps its storage.
    TArray<char16_t> roomy;
    roomy.Resize(64, 3);
    const char16_t* const storage = roomy.Data();
    FrameSendMessage(header, UI_CTL_GROUP_MSG_SET_NAME, Coded(u"Hex"), nullptr);
    frametest::Step(16);
    FrameSendMessage(header, UI_CTL_GROUP_MSG_GET_NAME, nullptr, &roomy);
    EXPECT_EQ(roomy.Data(), storage);
    EXPECT_EQ(std::u16string(roomy.Data()), u"Hex");
}

TEST_F(UiCtlGroupTest, GroupHeadersOpenClosedAndFixed) {
    PixelScreen();
    const FrameId open =
        Make(UiCtlGroupHeaderProc, 0, {20, 80}, {200, 20}, 1, (uintptr_t)Coded(u"Open group"));
    FrameSendMessage(open, UI_CTL_GROUP_MSG_SET_OPEN, FrameMsgValue(1), nullptr);
    Make(UiCtlGroupHeaderProc, 0, {20, 50}, {200, 20}, 2, (uintptr_t)Coded(u"Closed group"));
    Make(UiCtlGroupHeaderProc, UI_CTL_GROUP_STYLE_FIXED, {20, 20}, {200, 20}, 3,
         (uintptr_t)Coded(u"Fixed group"));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "group_headers", Capture(240, 120), {40, 8}));
}

// ---------------------------------------------------------------------------
// The shy text.

class UiCtlShyTest : public UiCtlSkinTest {
protected:
    // In "win": the shy text (code 9) and the watched frame (code 1) at
    // (300, 300), 200 x 200, holding two children side by side, and a
    // sibling (code 2) elsewhere.
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        Run("new win at 0 0 1024 1024");
        const FrameId win = Id("win");
        m_shy = Make(UiCtlTextShyProc, 0, {20, 20}, {200, 20}, 9, (uintptr_t)Coded(u"Drag skills here"), win);
        m_watched = Make(inputtest::InputProc, 0, {300, 300}, {200, 200}, 1, 0, win);
        Make(inputtest::InputProc, 0, {0, 0}, {100, 200}, 1, 0, m_watched);
        Make(inputtest::InputProc, 0, {100, 0}, {100, 200}, 2, 0, m_watched);
        Make(inputtest::InputProc, 0, {600, 300}, {100, 100}, 2, 0, win);
        Run("mouse 900 900; step");
    }
    float Opacity() const { return FrameGetOpacity(m_shy); }
    void Steps(int count) {
        for (int i = 0; i < count; ++i)
            frametest::Step(16);
    }
    void Watch(uint32_t code) {
        FrameSendMessage(m_shy, UI_CTL_TEXT_SHY_MSG_WATCH, FrameMsgValue(code), nullptr);
    }
    FrameId m_shy = 0;
    FrameId m_watched = 0;
};

TEST_F(UiCtlShyTest, ItFadesOverTheWatchedFrameAndBack) {
    Watch(1);
    Run("mouse 350 400");
    Steps(6);
    EXPECT_LT(Opacity(), 1);
    EXPECT_GT(Opacity(), 0.2f);
    Steps(10);
    EXPECT_FLOAT_EQ(Opacity(), 0.2f);
    // From one child of the watched frame to the other: still over it.
    Run("mouse 450 400");
    Steps(2);
    EXPECT_FLOAT_EQ(Opacity(), 0.2f);
    Run("mouse 900 900");
    Steps(20);
    EXPECT_GT(Opacity(), 0.2f);
    EXPECT_LT(Opacity(), 1);
    Steps(25);
    EXPECT_FLOAT_EQ(Opacity(), 1);
}

TEST_F(UiCtlShyTest, ACodeOfNoSiblingNeverFades) {
    // Away from both, a change of the watched frame changes nothing.
    Watch(2);
    Watch(1);
    Steps(20);
    EXPECT_FLOAT_EQ(Opacity(), 1);
    Watch(77);
    Run("mouse 350 400");
    Steps(20);
    EXPECT_FLOAT_EQ(Opacity(), 1);
}

TEST_F(UiCtlShyTest, ChangingTheWatchedFrameFadesOnlyWhenTheMouseChangesSides) {
    Run("mouse 350 400");
    Steps(2);
    EXPECT_FLOAT_EQ(Opacity(), 1);
    // Now watching the frame under the mouse: the text fades.
    Watch(1);
    Steps(16);
    EXPECT_FLOAT_EQ(Opacity(), 0.2f);
    // The watched frame's own child of code 1 lies under the mouse too, but
    // is not a sibling: the code names the other sibling, away from the mouse.
    Watch(2);
    Steps(45);
    EXPECT_FLOAT_EQ(Opacity(), 1);
    Watch(2);
    Steps(2);
    EXPECT_FLOAT_EQ(Opacity(), 1);
}

} // namespace
