// Non-client elements: moving by the title, resizing by the edges and
// corners, and the close button.
#include "engine/frame/tests/frtestutil.h"
#include "tests/support/testframeinput.h"

#include <algorithm>

using namespace inputtest;

namespace {

// Plays small mouse scripts against one window frame and compares the recorded trace, the frame's
// rectangle and its state flags with what a move, a resize or a close should leave. Run returns
// what its own script recorded, while frames, mouse position and held buttons carry over to the
// next Run of the same test, so the order of the calls matters. In a trace, "nc a,b" gives the
// pressed element first and the element under the mouse second. The y axis points up, so a frame's
// top edge has the larger y.
class FrameNonClientTest : public frametest::CursorInputTest {
protected:
    // A window frame at (100, 100) of 200 x 150: its title lies at y 226 to
    // 246, its close button at x 280 to 296 of the title.
    static constexpr const char* WINDOW = "new w at 100 100 200 150 window";
};

TEST_F(FrameNonClientTest, TheTitleMovesTheFrameOnlyPastFourUnits) {
    // The press is at y 236 and the mouse stops at 239, three units away, so the title (element
    // 12) is held but no move begins.
    EXPECT_EQ((std::vector<std::string>{"w:nc 0,12", "w:nc 12,12"}),
              Run(std::string(WINDOW) + "; mouse 150 236; press 0 150 236; mouse 150 239; step"));
    EXPECT_EQ((FrameRect{100, 100, 300, 250}), frametest::OuterOf(Id("w")));
    EXPECT_FALSE(FrameLookup(Id("w"))->state.Test(FRAME_STATE_MOVING));

    EXPECT_EQ((std::vector<std::string>{"w:movebegin"}), Run("mouse 150 241; step"));
    // At y 241 the mouse is five units from the press and the frame moves by all five, from 100 to
    // 105: the offset counts from the press, not from where the limit was crossed.
    EXPECT_EQ((FrameRect{100, 105, 300, 255}), frametest::OuterOf(Id("w")));
    EXPECT_TRUE(FrameLookup(Id("w"))->state.Test(FRAME_STATE_MOVING));

    // Back within four units of the press: a started move follows the mouse.
    EXPECT_TRUE(Run("mouse 148 237; step").empty());
    // The mouse is now 2 left of and 1 above the press, so the frame stands at 98, 101, measured
    // from its place at the press.
    EXPECT_EQ((FrameRect{98, 101, 298, 251}), frametest::OuterOf(Id("w")));
    EXPECT_EQ((std::vector<std::string>{"w:moveend", "w:nc 0,12"}), Run("release 0 148 237"));
    EXPECT_FALSE(FrameLookup(Id("w"))->state.Test(FRAME_STATE_MOVING));
}

// One drag of an edge or corner of the window frame, which begins at {100, 100, 300, 250}. A
// default or maximum of 0 sets no limit in that direction.
struct ResizeCase {
    const char* title;
    float x, y;   // the press
    float dx, dy; // the way of the mouse
    int defaultWidth, defaultHeight;
    int maxWidth, maxHeight;
    FrameRect expected;
};

// The press picks the edges that follow the mouse, and the opposite edges stay. Limits stop the
// moving edge: dragging the left edge by 250 would put it at 350, but the right edge stays at 300
// and the minimum width of 10 holds it at 290. With a maximum height of 170 the top edge stops at
// 100 + 170 = 270.
const ResizeCase s_resizeCases[] = {
    {"right edge", 298, 175, 30, 0, 0, 0, 0, 0, {100, 100, 330, 250}},
    {"left edge: the right edge stays", 101, 175, -30, 0, 0, 0, 0, 0, {70, 100, 300, 250}},
    {"left edge down to the minimum of 10", 101, 175, 250, 0, 0, 0, 0, 0, {290, 100, 300, 250}},
    {"top edge: the bottom edge stays", 200, 248, 0, 40, 0, 0, 0, 0, {100, 100, 300, 290}},
    {"top edge down to the minimum of 10", 200, 248, 0, -200, 0, 0, 0, 0, {100, 100, 300, 110}},
    {"bottom edge: the top edge stays", 200, 101, 0, -40, 0, 0, 0, 0, {100, 60, 300, 250}},
    {"top-left corner", 101, 248, 20, -30, 0, 0, 0, 0, {120, 100, 300, 220}},
    {"top-right corner", 298, 248, 20, 30, 0, 0, 0, 0, {100, 100, 320, 280}},
    {"bottom-right corner", 298, 101, 20, 30, 0, 0, 0, 0, {100, 130, 320, 250}},
    {"bottom-left corner", 101, 101, -20, -30, 0, 0, 0, 0, {80, 70, 300, 250}},
    {"no narrower than the default size", 298, 175, -100, 0, 180, 140, 0, 0, {100, 100, 280, 250}},
    {"no shorter than the default size", 200, 101, 0, 100, 180, 140, 0, 0, {100, 110, 300, 250}},
    {"no wider than the maximum size", 298, 175, 100, 0, 0, 0, 250, 0, {100, 100, 350, 250}},
    {"no taller than the maximum size", 298, 248, 0, 100, 0, 0, 0, 170, {100, 100, 300, 270}},
};

TEST_F(FrameNonClientTest, EachEdgeResizes) {
    for (const ResizeCase& c : s_resizeCases) {
        SCOPED_TRACE(c.title);
        // Every case needs the window at its first rectangle, since the drag of the case before
        // has changed it.
        Reset();
        Run(WINDOW);
        const FrameId w = Id("w");
        FrameSetDefaultSize(w, c.defaultWidth, c.defaultHeight);
        FrameSetMaxSize(w, c.maxWidth, c.maxHeight);
        // Changed size limits queue the frame for layout, so this pass settles them before the
        // press.
        FrameLayoutPass();
        std::ostringstream script;
        script << "press 0 " << c.x << " " << c.y << "; mouse " << c.x + c.dx << " " << c.y + c.dy
               << "; step";
        const std::vector<std::string> trace = Run(script.str());
        // The trace is searched rather than compared whole, because cursor and element entries
        // that differ from edge to edge stand beside the begin.
        EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), "w:sizebegin"));
        EXPECT_TRUE(FrameLookup(w)->state.Test(FRAME_STATE_SIZING));
        EXPECT_EQ(c.expected, frametest::OuterOf(w));
        std::ostringstream release;
        release << "release 0 " << c.x + c.dx << " " << c.y + c.dy;
        const std::vector<std::string> after = Run(release.str());
        // The next check reads after[0], so an empty trace has to end the test here.
        ASSERT_FALSE(after.empty());
        EXPECT_EQ("w:sizeend", after[0]);
        EXPECT_FALSE(FrameLookup(w)->state.Test(FRAME_STATE_SIZING));
    }
}

// An edge within four units of its press changes nothing yet.
TEST_F(FrameNonClientTest, AResizeStartsPastFourUnits) {
    // Without an earlier hover, the press reports the right edge (element 9) as both tracked and
    // pressed in one entry. The mouse at 301 is three units from the press and already outside the
    // frame, yet the edge stays held.
    EXPECT_EQ((std::vector<std::string>{"cursor 2", "w:nc 9,9"}),
              Run(std::string(WINDOW) + "; press 0 298 175; mouse 301 175; step"));
    EXPECT_EQ((FrameRect{100, 100, 300, 250}), frametest::OuterOf(Id("w")));
    EXPECT_EQ((std::vector<std::string>{"w:sizebegin"}), Run("mouse 303 175; step"));
    // Five units from the press at 298, the right edge takes the whole distance: 300 + 5 = 305.
    EXPECT_EQ((FrameRect{100, 100, 305, 250}), frametest::OuterOf(Id("w")));
}

// Hovering the edges shows the resize cursors through the cursor part.
TEST_F(FrameNonClientTest, EdgesAskForTheirCursors) {
    // The mouse goes from the right edge into the client area, which resets the cursor to 0, then
    // to the bottom-left corner, the top edge and the top-left corner. The last step, to 102, 247,
    // stays in that corner and adds nothing.
    const std::vector<std::string> expected = {
        "cursor 2", "w:nc 0,9", "w:over 1", "w:move",   "cursor 0", "w:nc 0,0", "w:over 0",
        "cursor 4", "w:nc 0,7", "cursor 3", "w:nc 0,8", "cursor 5", "w:nc 0,4",
    };
    EXPECT_EQ(expected, Run(std::string(WINDOW) + "; mouse 298 175; mouse 200 175; mouse 101 101; "
                                                  "mouse 200 248; mouse 101 248; mouse 102 247"));
}

TEST_F(FrameNonClientTest, TheCloseButtonClosesOnlyWhenReleasedOnIt) {
    // Pressed, moved off and back and off again, released on the title.
    const std::vector<std::string> away = {"w:nc 2,2", "w:nc 2,12", "w:nc 2,2", "w:nc 2,12", "w:nc 0,12"};
    // The close button (element 2) stays pressed while the mouse is over the title, so dragging
    // off it starts no move, and coming back finds it still pressed.
    EXPECT_EQ(away, Run(std::string(WINDOW) + "; press 0 290 236; mouse 150 236; mouse 290 236; "
                                              "mouse 150 236; release 0 150 236"));
    EXPECT_TRUE(FrameExists(Id("w")));
    // Both start at 9, which is neither expected result, so an output left unwritten would fail
    // the checks.
    uint32_t click = 9;
    uint32_t track = 9;
    FrameNonClientGetElements(FrameLookup(Id("w")), &click, &track);
    EXPECT_EQ(0u, click);
    EXPECT_EQ(12u, track);

    // A frame that refuses stays, as after any release.
    EXPECT_EQ((std::vector<std::string>{"w:nc 2,2", "w:nc 0,2"}),
              Run("veto w; press 0 290 236; release 0 290 236"));
    EXPECT_TRUE(FrameExists(Id("w")));

    GetHarness().vetoing.clear();
    // With the veto lifted the same click destroys the frame, and no "nc 0,2" follows as it did
    // after the refusal.
    EXPECT_EQ((std::vector<std::string>{"w:nc 2,2", "w:gone"}), Run("press 0 290 236; release 0 290 236"));
    EXPECT_FALSE(FrameExists(Id("w")));
}

// Only a press of the left button alone starts anything.
TEST_F(FrameNonClientTest, OtherButtonsDoNotMove) {
    // Button 2 is pressed on the title and the mouse goes 40 units sideways, far past the limit.
    // The hover entry stays the only one.
    EXPECT_EQ((std::vector<std::string>{"w:nc 0,12"}),
              Run(std::string(WINDOW) + " mouse +R; mouse 150 236; press 2 150 236; mouse 190 240; step"));
    EXPECT_EQ((FrameRect{100, 100, 300, 250}), frametest::OuterOf(Id("w")));
}

// A frame without non-client elements never hears of them.
TEST_F(FrameNonClientTest, PlainFramesGetNoNonClientState) {
    // The same press, drag and release reach the frame as plain mouse messages, with no "nc" entry
    // even on entering and leaving.
    const std::vector<std::string> trace =
        Run("new p at 500 500 100 100; mouse 550 550; press 0 550 550; mouse 560 560; release 0 560 560; "
            "mouse 700 700; mouse 550 550");
    EXPECT_EQ((std::vector<std::string>{"p:over 1", "p:move", "p:press 0", "p:move", "p:release 0",
                                        "p:over 0", "p:over 1", "p:move"}),
              trace);
}

// A move cut short by disabling the frame ends: the frame does not stay moving.
TEST_F(FrameNonClientTest, TrackingEndsAMoveInProgress) {
    // The mouse goes ten units, so the move has begun when the frame is disabled. Disabling sends
    // the end first and then clears both elements, although button and mouse have not changed.
    EXPECT_EQ((std::vector<std::string>{"w:nc 0,12", "w:nc 12,12", "w:movebegin", "w:moveend", "w:nc 0,0"}),
              Run(std::string(WINDOW) + "; mouse 150 236; press 0 150 236; mouse 150 246; disable w"));
    EXPECT_FALSE(FrameLookup(Id("w"))->state.Test(FRAME_STATE_MOVING));
}

TEST_F(FrameNonClientTest, Misuse) {
    // The press stays held, which makes this frame's non-client part the focus that the last check
    // needs.
    Run(std::string(WINDOW) + "; press 0 150 236");
    uint32_t element = 0;
    EXPECT_DEATH(FrameNonClientGetElements(FrameLookup(Id("w")), nullptr, &element),
                 "Assertion: clickElement");
    EXPECT_DEATH(FrameNonClientGetElements(FrameLookup(Id("w")), &element, nullptr),
                 "Assertion: trackElement");
    // Destroying the part while it holds the focus asserts. The death check runs the call in a
    // child process, so the frame here is untouched.
    EXPECT_DEATH(FrameLookup(Id("w"))->nonclient.Destroy(), "Assertion: this != s_focus");
}

} // namespace
