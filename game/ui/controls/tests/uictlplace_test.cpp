// The window placement handle: its grips and body under the mouse, the
// window following drags, resizes and arrow keys, the window's place stored
// in its preference, the waiting for a window without a size, and the
// double click that puts the window back.

#include "game/ui/controls/uictlplace.h"

#include <gtest/gtest.h>

#include "game/pref/pref.h"
#include "game/ui/uimsg.h"

#include "tests/support/testframeinput.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"

#include "base/os/osinput.h"

#include <cmath>
#include <string>

namespace {

// The window and the handle are siblings under m_view. The handle is told its window by child
// code, not by frame id, so the code in UiCtlPlaceCreate has to match the one the window was
// created with.
constexpr uint32_t WINDOW_CODE = 30;
constexpr uint32_t HANDLE_CODE = 31;
constexpr uint32_t PREF = 7;

// The window takes widths in steps of s_widthStep (0: any) and places
// itself wherever its preference says, as the game view places its windows.
float s_widthStep;

// Closes the loop the tests rely on: a change to the stored record comes back as a message and the
// window repositions itself from it. Changes to other preferences are swallowed without moving
// anything, so only records stored under PREF count.
int WindowProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED) {
        const PrefMsgWindowChanged& changed = *static_cast<const PrefMsgWindowChanged*>(msg);
        if (changed.pref == PREF) {
            FramePosition position = {};
            PrefWindowToPosition(changed.record, &position);
            FrameSetPosition(hdr.frameId, position);
        }
        return 1;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        // Rounds the offered width down to a whole number of steps: 400 offered with a step of 120
        // gives floor(3.33) * 120 = 360. The test for zero also keeps the division from running
        // with no step set.
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        *measure.result = {s_widthStep ? std::floor(measure.width / s_widthStep) * s_widthStep : 0, 0};
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

class UiCtlPlaceTest : public inputtest::InputTest {
protected:
    // The base class goes first because m_view hangs under its m_root. s_widthStep is a global
    // that outlives a test, so it is reset here; otherwise the step of 120 set by the drag test
    // would leak into later ones.
    void SetUp() override {
        InputTest::SetUp();
        PrefInitialize();
        s_widthStep = 0;
        m_view = FrameCreate(m_root, 0, 6, frametest::PlainProc, 0, nullptr);
        FrameSetRect(m_view, {0, 0}, {1024, 1024});
        m_window = FrameCreate(m_view, 0, WINDOW_CODE, WindowProc, 0, nullptr);
        FrameSubscribe(m_window, UI_MSG_PREF_WINDOW_CHANGED);
    }
    // Reverse order of SetUp: the preferences stay up until the base class has finished its own
    // teardown.
    void TearDown() override {
        InputTest::TearDown();
        PrefShutdown();
    }

    // Runs a layout pass but no time step, so a test can look at the state between the window
    // getting its size and the handle's next step.
    void PlaceWindow(FramePoint pos, FrameSize size) {
        FrameSetRect(m_window, pos, size);
        FrameLayoutPass();
    }
    // The create struct lives on this stack and is passed as an address in an integer, so it is
    // valid only while FrameCreate runs.
    FrameId CreateHandle() {
        const UiCtlPlaceCreate create = {WINDOW_CODE, PREF};
        m_handle = FrameCreate(m_view, 0, HANDLE_CODE, UiCtlPlaceProc, reinterpret_cast<uintptr_t>(&create),
                               nullptr);
        FrameLayoutPass();
        return m_handle;
    }
    static FrameRect RectOf(FrameId frame) {
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    // The stored place, as the window's position record reads it.
    static FrameRect Stored() {
        // The record's coordinates run left, top, right, bottom, while FrameRect wants the lower
        // edge second; hence the order 0, 3, 2, 1. Position() builds the same order, which lets
        // the two be compared directly.
        PrefWindow record = {};
        PrefGetWindow(PREF, &record);
        return {record.coords[0], record.coords[3], record.coords[2], record.coords[1]};
    }
    static FrameRect Position(FrameId frame) {
        FramePosition position = {};
        FrameGetPosition(frame, &position);
        return {position.left, position.bottom, position.right, position.top};
    }
    // The second press of a double click, as the platform reports it.
    void DoubleClick(float x, float y) {
        // The button bit is set by hand because this event bypasses the input script, and it must
        // be set before the event copies m_buttons. Coordinates go out as fractions of the screen.
        // The ordinary first click has to be run by the caller beforehand.
        m_buttons |= 1;
        const EventMouseData data = {0,         1,          x / inputtest::SCREEN_W, y / inputtest::SCREEN_H,
                                     m_buttons, m_modifiers};
        Deliver(EVENT_BUTTON_DOWN, sizeof(data), &data);
        Run("release 0 " + std::to_string((int)x) + " " + std::to_string((int)y) + "; step");
    }
    void NextStep() {
        frametest::Step(16);
        FrameLayoutPass();
    }

    FrameId m_view = 0;
    FrameId m_window = 0;
    FrameId m_handle = 0;
};

// Points are relative to the handle's lower left corner with y upwards, on a 300 x 200 handle. The
// grips reach past the edge: x = 303 still hits one, x = 304 does not. They also win over the body
// where both apply, while (4, 4) is already far enough inside to be body.
TEST_F(UiCtlPlaceTest, GripsComeBeforeTheBodyAndAPointOutsideLeavesTheResult) {
    PlaceWindow({100, 200}, {300, 200});
    CreateHandle();
    struct Case {
        float x;
        float y;
        uint32_t result;
    };
    const Case cases[] = {
        {0, 0, FRAME_NC_SIZE_BOTTOMLEFT},
        {299, 199, FRAME_NC_SIZE_TOPRIGHT},
        {-4, 203, FRAME_NC_SIZE_TOPLEFT},
        {303, -4, FRAME_NC_SIZE_BOTTOMRIGHT},
        {150, 199, FRAME_NC_SIZE_TOP},
        {299, 100, FRAME_NC_SIZE_RIGHT},
        {146, 1, FRAME_NC_SIZE_BOTTOM},
        {-3, 100, FRAME_NC_SIZE_LEFT},
        {4, 4, FRAME_NC_TITLE},
        {150, 100, FRAME_NC_TITLE},
        {154, 100, FRAME_NC_TITLE},
        {-10, 100, 99},
        {150, 204, 99},
        {300, 100, FRAME_NC_SIZE_RIGHT},
        {304, 100, 99},
    };
    uintptr_t word = 0;
    // The procedure is called directly with a zero object word, so these answers must come without
    // the handle's object. A step message with the same zero word is fatal, as MisuseIsFatal
    // shows.
    const FrameMsgHdr hdr = {m_handle, FRAME_MSG_HITTEST_NONCLIENT, reinterpret_cast<uintptr_t>(&word), 0, 0,
                             0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // 99 marks an untouched result: outside the handle the procedure must leave the caller's
        // value alone rather than write a "nothing" code.
        uint32_t result = 99;
        const FrameMsgHitTest test = {c.x, c.y, 300, 200, &result};
        UiCtlPlaceProc(hdr, &test, nullptr);
        EXPECT_EQ(c.result, result);
    }
}

TEST_F(UiCtlPlaceTest, DraggingTheBodyAndTheGripsMovesAndResizesTheWindow) {
    PlaceWindow({100, 200}, {300, 200});
    CreateHandle();
    EXPECT_EQ((FrameRect{100, 200, 400, 400}), RectOf(m_handle));

    // The window follows at each step's layout of the handle.
    Run("mouse 250 300; press 0 250 300; mouse 270 310; step; mouse 300 340; step; release 0 300 340; step");
    // The mouse went from (250, 300) to (300, 340), so both corners shift by 50 and 40 and the
    // size stays.
    EXPECT_EQ((FrameRect{150, 240, 450, 440}), RectOf(m_window));
    EXPECT_EQ(Position(m_window), Stored());
    NextStep();
    EXPECT_EQ((FrameRect{150, 240, 450, 440}), RectOf(m_handle));

    // The upper right corner: the lower left corner stays.
    Run("mouse 450 440; press 0 450 440; mouse 470 460; step; mouse 500 480; step; release 0 500 480; step");
    // Only x1 and y1 take the 50 and 40 of this drag.
    EXPECT_EQ((FrameRect{150, 240, 500, 480}), RectOf(m_window));
    EXPECT_EQ(Position(m_window), Stored());
    NextStep();

    // The left grip of a window that takes widths in steps of 120: the
    // handle offers 400, the window takes 360 and keeps its right edge.
    s_widthStep = 120;
    Run("mouse 150 360; press 0 150 360; mouse 120 360; step; mouse 100 360; step; release 0 100 360; step");
    // Pulling the left edge from 150 to 100 offers 500 - 100 = 400. The window takes 360, so its
    // left edge lands at 500 - 360 = 140. The handle shrinks to match after the next step.
    EXPECT_EQ((FrameRect{140, 240, 500, 480}), RectOf(m_window));
    NextStep();
    EXPECT_EQ((FrameRect{140, 240, 500, 480}), RectOf(m_handle));
}

TEST_F(UiCtlPlaceTest, ArrowKeysNudgeWindowAndHandleByAPixelAndStoreAtOnce) {
    PlaceWindow({100, 200}, {300, 200});
    CreateHandle();
    FrameSetFocus(m_handle);
    const float pixel = FrameGetPixelSize();
    struct Case {
        uint32_t key;
        float dx;
        float dy;
    };
    const Case cases[] = {
        {OS_KEY_LEFT, -1, 0}, {OS_KEY_UP, 0, 1}, {OS_KEY_RIGHT, 1, 0}, {OS_KEY_DOWN, 0, -1}};
    // Carried from case to case, since each key starts where the last one left the window. One
    // pixel is FrameGetPixelSize() in layout units, and the up key adds to y. The four keys cancel
    // out, ending at the starting place.
    FrameRect expected = RectOf(m_window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Run("down " + std::to_string(c.key) + "; up " + std::to_string(c.key) + "; step");
        expected = {expected.x0 + c.dx * pixel, expected.y0 + c.dy * pixel, expected.x1 + c.dx * pixel,
                    expected.y1 + c.dy * pixel};
        EXPECT_EQ(expected, RectOf(m_window));
        EXPECT_EQ(expected, RectOf(m_handle));
        // Checked before NextStep, so the nudge must already be stored without waiting for a
        // further step.
        EXPECT_EQ(Position(m_window), Stored());
        NextStep();
    }
    // Another key does nothing.
    Run("down " + std::to_string(OS_KEY_A) + "; step");
    EXPECT_EQ(expected, RectOf(m_window));
    // The frame system holds a key pressed until its release, past the test.
    Run("up " + std::to_string(OS_KEY_A));
}

// The handle is made first here, while the window is still 0 x 0. It has no place to copy, so it
// must neither push its own rectangle onto the window nor give up.
TEST_F(UiCtlPlaceTest, AWindowWithoutASizeIsWaitedFor) {
    CreateHandle();
    // Waiting: the handle's own rectangle changes do not reach the window.
    FrameSetRect(m_handle, {10, 10}, {50, 50});
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 0, 0}), RectOf(m_window));

    PlaceWindow({300, 100}, {200, 120});
    // The layout pass alone does not end the wait; the handle takes over the window's rectangle
    // only in the following step.
    EXPECT_EQ((FrameRect{10, 10, 60, 60}), RectOf(m_handle));
    NextStep();
    EXPECT_EQ((FrameRect{300, 100, 500, 220}), RectOf(m_handle));
    // Placed: no more steps are taken, and a rectangle change moves the
    // window again.
    NextStep();
    FrameSetRect(m_handle, {320, 100}, {200, 120});
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{320, 100, 520, 220}), RectOf(m_window));
}

TEST_F(UiCtlPlaceTest, ADoubleClickOnTheBodyPutsTheWindowBackShownAsItIs) {
    PlaceWindow({100, 200}, {300, 200});
    // The place stored before the handle was made.
    PrefWindow before = {};
    FramePosition position = {};
    FrameGetPosition(m_window, &position);
    // The record is stored and marked visible before the handle exists, so it is the state a
    // double click has to return to.
    PrefWindowFromPosition(PREF, position, &before);
    PrefSetWindow(PREF, before);
    PrefSetWindowVisible(PREF, true);
    CreateHandle();

    Run("mouse 250 300; press 0 250 300; mouse 300 300; step; mouse 350 300; step; release 0 350 300; step");
    EXPECT_EQ((FrameRect{200, 200, 500, 400}), RectOf(m_window));
    // Makes the current visibility differ from the one stored at the start. Putting back the whole
    // old record would turn it on again; only the place may be restored.
    PrefSetWindowVisible(PREF, false);
    NextStep();

    // The first click of the pair, at a point inside the moved window (x from 200 to 500), so that
    // it lands on the body and not on a grip.
    Run("mouse 350 300; press 0 350 300; release 0 350 300");
    DoubleClick(350, 300);
    EXPECT_EQ((FrameRect{100, 200, 400, 400}), RectOf(m_window));
    EXPECT_FALSE(PrefIsWindowVisible(PREF));
    NextStep();
    EXPECT_EQ((FrameRect{100, 200, 400, 400}), RectOf(m_handle));
    EXPECT_EQ(m_handle, FrameGetFocus());
}

// Hiding is reversible and keeps the handle; closing the customization destroys it. The window
// must survive both.
TEST_F(UiCtlPlaceTest, ThePlacementModeShowsAndTheCustomizationsEndDestroys) {
    PlaceWindow({100, 200}, {300, 200});
    CreateHandle();
    uint32_t shown = 0;
    FrameBroadcast(UI_MSG_PLACEMENT_MODE, &shown, nullptr);
    EXPECT_FALSE(FrameIsShown(m_handle));
    shown = 1;
    FrameBroadcast(UI_MSG_PLACEMENT_MODE, &shown, nullptr);
    EXPECT_TRUE(FrameIsShown(m_handle));
    FrameBroadcast(UI_MSG_CUSTOMIZE_CLOSED, nullptr, nullptr);
    EXPECT_FALSE(FrameExists(m_handle));
    EXPECT_TRUE(FrameExists(m_window));
}

TEST_F(UiCtlPlaceTest, AWindowWithAHotkeyAndNoTitleShowsNoTitle) {
    PlaceWindow({100, 200}, {300, 200});
    const std::u16string hotkey = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"B", 0);
    // The window has a hotkey but no title, and the steps below must neither give it a title text
    // nor stop the handle from settling on it.
    FrameSetHotkey(m_window, hotkey.c_str());
    CreateHandle();
    NextStep();
    NextStep();
    EXPECT_EQ(u"", std::u16string(FrameGetTitleText(m_window)));
    EXPECT_EQ((FrameRect{100, 200, 400, 400}), RectOf(m_handle));
}

// Each death statement runs in a child process, so the fixture here stays usable for the next one.
// The line end in the patterns pins the whole assertion text, not just its beginning.
TEST_F(UiCtlPlaceTest, MisuseIsFatal) {
    EXPECT_DEATH(FrameCreate(m_view, 0, HANDLE_CODE, UiCtlPlaceProc, 0, nullptr),
                 "Assertion: createParam\r?\n");
    PlaceWindow({100, 200}, {300, 200});
    CreateHandle();
    uintptr_t word = 0;
    const FrameMsgHdr hdr = {m_handle, FRAME_MSG_STEP_BEGIN, reinterpret_cast<uintptr_t>(&word), 0, 0, 0};
    const FrameMsgStepBegin step = {0.016f, 0.016f};
    EXPECT_DEATH(UiCtlPlaceProc(hdr, &step, nullptr), "Assertion: ptr\r?\n");
    const FrameMsgCreate create = {0};
    // A nonzero word stands for a handle that already has its object; creating over it must stop
    // instead of replacing it.
    word = 1;
    const FrameMsgHdr again = {m_handle, FRAME_MSG_CREATE, reinterpret_cast<uintptr_t>(&word), 0, 0, 0};
    EXPECT_DEATH(UiCtlPlaceProc(again, &create, nullptr), "Assertion: !\\*hdr\\.param\r?\n");
    // A step while the handle does not wait.
    FrameSubscribe(m_handle, FRAME_MSG_STEP_BEGIN);
    // The window had its size before CreateHandle, so the handle was placed at once and is not
    // waiting. The subscription made by hand is what brings it this step.
    EXPECT_DEATH(frametest::Step(16), "Assertion: m_waitingForClientPosition\r?\n");
}

} // namespace
