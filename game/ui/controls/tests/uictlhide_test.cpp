// The hide-interface toggle on the test steps' clock (16 ms a step): the
// second of delay, the countdown on its label, the interface and cursor
// hidden at its end, woken by input before the input reaches a frame, and
// always shown again when the toggle goes. The fading class beside it.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlhide.h"
#include "game/ui/controls/uictlseam.h"

#include "engine/controls/ctlbtn.h"

#include <cmath>
#include <map>
#include <string>

using namespace uictltest;

namespace {

// The handlers now registered, one per event id. Input calls them from here, and an empty map
// means that no toggle is listening.
std::map<uint32_t, EventHandler> s_handlers;

// Both checks are EXPECTs, which record a failure and go on, so a second registration for an id
// still replaces the first one in the map.
void FakeRegister(uint32_t id, EventHandler handler, int32_t priority) {
    EXPECT_GT(priority, 0) << "the toggle's handlers must run ahead of the frames' input";
    EXPECT_FALSE(s_handlers.count(id)) << "registered twice for " << id;
    s_handlers[id] = handler;
}

// Erases the entry only when the handler matches too. Any other call is ignored without a word,
// and the entry it leaves behind is what TearDown's check for an empty map reports.
void FakeUnregister(uint32_t id, EventHandler handler) {
    const auto found = s_handlers.find(id);
    if (found != s_handlers.end() && found->second == handler)
        s_handlers.erase(found);
}

const IUiCtlEventCalls FAKE_CALLS = {FakeRegister, FakeUnregister};

class UiCtlHideTest : public UiCtlSkinTest {
protected:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        s_handlers.clear();
        IUiCtlSetEventCalls(&FAKE_CALLS);
        UseEnglishStrings();
        Run("new win at 0 0 1024 1024");
    }
    void TearDown() override {
        // The base class tears down while the fakes are still installed, so a toggle that goes
        // with it unregisters from s_handlers. The checks below look at what is left after that.
        UiCtlSkinTest::TearDown();
        IUiCtlSetEventCalls(nullptr);
        EXPECT_TRUE(s_handlers.empty()) << "handlers left registered";
        EXPECT_TRUE(FrameIsInterfaceShown());
        EXPECT_TRUE(IFrameIsSysCursorShown());
    }

    // The toggle covers 100 to 260 across and 100 to 124 up. The code is its child code in the
    // window, so two toggles given different codes do not clash as siblings.
    FrameId Toggle(uint32_t code = 1) {
        const FrameId toggle = Make(UiCtlHideUiProc, 0, {100, 100}, {160, 24}, code, 0, Id("win"));
        FrameAddClass(toggle, UiCtlPanelProc, UI_CTL_PANEL_FLAG_SUNKEN);
        FrameAddClass(toggle, UiCtlFadePanelProc, 0);
        return toggle;
    }
    // Input as the event system hands it on: the toggle's handler first,
    // then the frame system's.
    std::vector<std::string> Input(uint32_t eventId, const std::string& script) {
        // With no handler registered for the event, the script runs alone. The handler is called
        // once per Input, however many events the script holds.
        const auto found = s_handlers.find(eventId);
        if (found != s_handlers.end()) {
            const EventHdr hdr = {0, eventId, 0, nullptr, nullptr};
            // The iterator is not used after this call: a handler that unregisters itself erases
            // its own entry, which would leave the iterator dangling.
            found->second(hdr, nullptr);
        }
        return Run(script);
    }
    // Time moves in whole steps, rounded to the nearest: 0.9 s is 56.25 steps, so 56 run and 896
    // ms pass; 11.5 s gives 719 steps, or 11504 ms. Frames and texts are stepped together.
    void Seconds(float seconds) {
        for (int i = 0; i < (int)std::lround(seconds * 1000 / 16); ++i) {
            frametest::Step(16);
            TextUpdate(16);
        }
    }
    static std::u16string Label(FrameId toggle) {
        SettleTexts();
        char16_t text[64] = {};
        CtlBtnGetText(toggle, text, 64);
        return text;
    }
    // Not the opposite of Shown: with only the interface or only the cursor hidden, both answer
    // false, so a half-done change fails either check.
    static bool Hidden() { return !FrameIsInterfaceShown() && !IFrameIsSysCursorShown(); }
    static bool Shown() { return FrameIsInterfaceShown() && IFrameIsSysCursorShown(); }
};

TEST_F(UiCtlHideTest, ASecondOfQuietThenTenSecondsCountedThenTheInterfaceHides) {
    const FrameId toggle = Toggle();
    Seconds(0.1f);
    EXPECT_EQ(Label(toggle), u"Hide interface");
    // (120, 112) is inside the toggle's rectangle, so the click itself checks it.
    Input(EVENT_BUTTON_DOWN, "press 0 120 112; release 0 120 112");
    ASSERT_TRUE(CtlBtnIsChecked(toggle));
    EXPECT_EQ(s_handlers.size(), 3u);
    Seconds(0.9f);
    EXPECT_EQ(Label(toggle), u"Hide interface");
    EXPECT_TRUE(Shown());
    // Step by step: every label shown until the interface hides.
    std::vector<std::u16string> seen = {Label(toggle)};
    // The cap of 1000 steps is 16 seconds, longer than the delay and the count together, so a
    // toggle that never hides fails the check below instead of hanging the test.
    for (int i = 0; i < 1000 && Shown(); ++i) {
        Seconds(0.016f);
        // Only changes are kept, so a label that stays for many steps is listed once.
        if (Label(toggle) != seen.back())
            seen.push_back(Label(toggle));
    }
    EXPECT_TRUE(Hidden());
    std::vector<std::u16string> expected = {u"Hide interface"};
    // Eleven labels, 00:10 down to 00:00. Below ten the digit gets a leading zero: 9 gives "0" and
    // "9", hence 00:09.
    for (int second = 10; second >= 0; --second)
        expected.push_back(u"Hide interface 00:" + std::u16string(second == 10 ? u"10" : u"0") +
                           (second == 10 ? u"" : std::u16string(1, (char16_t)(u'0' + second))));
    // The step that hides the interface also puts the plain label back, and the loop records it
    // before Shown ends it.
    expected.push_back(u"Hide interface");
    EXPECT_EQ(seen, expected);
}

TEST_F(UiCtlHideTest, InputDuringTheCountStartsTheDelayAgain) {
    const FrameId toggle = Toggle();
    FrameSendMessage(toggle, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
    // 6096 ms: past the delay and about five seconds into the count.
    Seconds(1.1f + 5);
    EXPECT_NE(Label(toggle), u"Hide interface");
    // The mouse moves far from the toggle, so it is input as such that restarts the delay, not
    // input on the toggle.
    Input(EVENT_MOUSE_MOVE, "mouse 600 600");
    EXPECT_EQ(Label(toggle), u"Hide interface");
    Seconds(0.9f);
    EXPECT_EQ(Label(toggle), u"Hide interface");
    // Counted from the mouse move, 10.4 s have now passed, short of the one and ten seconds
    // needed; the next second takes it to 11.4 s, past them.
    Seconds(9.5f);
    EXPECT_TRUE(Shown());
    Seconds(1);
    EXPECT_TRUE(Hidden());
}

TEST_F(UiCtlHideTest, AnyInputWhileHiddenShowsTheInterfaceBeforeItActs) {
    struct Case {
        uint32_t eventId;
        const char* script;
    };
    const Case cases[] = {
        {EVENT_MOUSE_MOVE, "mouse 600 600"},
        {EVENT_BUTTON_DOWN, "press 0 610 610; release 0 610 610"},
        {EVENT_KEY_DOWN, "down A; up A"},
    };
    for (const Case& c : cases) {
        Reset();
        s_handlers.clear();
        Run("new win at 0 0 1024 1024; new target in win at 600 600 40 40");
        // The target covers 600 to 640 on both axes, so the press at (610, 610) can reach it only
        // if the interface is back by then.
        FrameSetHideWithInterface(Id("target"), true);
        const FrameId toggle = Toggle();
        FrameSendMessage(toggle, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
        Seconds(11.5f);
        ASSERT_TRUE(Hidden()) << c.script;
        const std::vector<std::string> trace = Input(c.eventId, c.script);
        EXPECT_TRUE(Shown()) << c.script;
        if (c.eventId == EVENT_BUTTON_DOWN) {
            // The frame hidden with the interface got the press: it was back first.
            bool pressed = false;
            for (const std::string& line : trace)
                pressed |= line.rfind("target:", 0) == 0 && line.find("press") != std::string::npos;
            EXPECT_TRUE(pressed);
        }
        // Destroyed within the loop, so its handlers are gone before the next case makes a toggle.
        FrameDestroy(toggle);
    }
}

TEST_F(UiCtlHideTest, OneToggleAtATimeAndItsGoingShowsTheInterface) {
    const FrameId first = Toggle(1);
    FrameSendMessage(first, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
    Seconds(11.5f);
    ASSERT_TRUE(Hidden());
    // The child codes differ, so it is the toggle class that removes the first one, and with it
    // the hidden state and the handlers.
    const FrameId second = Toggle(2);
    EXPECT_FALSE(FrameExists(first));
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(s_handlers.empty());
    FrameSendMessage(second, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
    Seconds(11.5f);
    ASSERT_TRUE(Hidden());
    FrameDestroy(second);
    EXPECT_TRUE(Shown());
    // Unchecked while hidden: shown too, and nothing counts any more.
    const FrameId third = Toggle(3);
    FrameSendMessage(third, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
    Seconds(11.5f);
    ASSERT_TRUE(Hidden());
    FrameSendMessage(third, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(0), nullptr);
    EXPECT_TRUE(Shown());
    // Longer than the whole delay and count, so a count still running would have hidden the
    // interface by the end.
    Seconds(12);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(s_handlers.empty());
}

TEST_F(UiCtlHideTest, TheFadingClassLightsUnderTheMouse) {
    const FrameId toggle = Toggle();
    Run("mouse 900 900");
    Seconds(0.1f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(toggle), UI_CTL_FADE_PANEL_OPACITY);
    Run("mouse 120 112");
    // 19 steps, 304 ms. The exact comparison below needs the fade to have ended by then, not just
    // to be on its way.
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(toggle), 1);
    Run("mouse 900 900");
    Seconds(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(toggle), UI_CTL_FADE_PANEL_OPACITY);
}

TEST_F(UiCtlHideTest, TheToggleCountingDown) {
    PixelScreen();
    // Made without the fading class, which would dim the picture while the mouse is elsewhere.
    const FrameId toggle = Make(UiCtlHideUiProc, 0, {20, 20}, {180, 24}, 1);
    FrameAddClass(toggle, UiCtlPanelProc, UI_CTL_PANEL_FLAG_SUNKEN);
    FrameSendMessage(toggle, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(1), nullptr);
    // 191 steps, 3056 ms: the second of delay and about two seconds of the count.
    Seconds(3.05f);
    SettleTexts();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "hide_toggle", Capture(220, 64), {40, 8}));
    FrameDestroy(toggle);
}

} // namespace
