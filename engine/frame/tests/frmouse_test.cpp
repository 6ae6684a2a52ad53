// The mouse: hit testing, hover, presses held by their frame, drag and drop,
// ephemeral frames; and the window's input reaching frames through the
// event context.
#include "engine/frame/tests/frtestutil.h"
#include "tests/support/testframeinput.h"

#include "engine/event/tests/evttest.h"

#include <limits>

using namespace inputtest;

namespace {

// Runs scripted mouse input against frames and compares the messages they receive with an expected
// trace. In a script, "new" creates frames and the other commands move, press, drag or destroy;
// Run returns the trace that the commands produced. The harness is shared state: it holds the
// frame names, the last mouse message for each frame, and an onMessage callback with which a test
// acts in the middle of a message. FrameInputEventTest enters one level higher: it fills the
// window's input records, and Schedule carries them through the event context to the frames.
class FrameMouseTest : public frametest::CursorInputTest {};

// Frames are placed "at x y width height" on the 1024 x 1024 screen; the root
// (untraced) lies under everything and takes the left button and hovering.
const Scenario s_mouseScenarios[] = {
    {"a frame that takes only the right button lets the left one through",
     "new below at 100 100 300 300; new top at 150 150 100 100 mouse +R-L; press 0 200 200; "
     "release 0 200 200; press 2 200 200; release 2 200 200",
     {"below:over 1", "below:press 0", "below:release 0", "below:over 0", "top:over 1", "top:press 2",
      "top:release 2"}},
    {"a press held while the mouse leaves the frame: moves and the release still reach it",
     "new a at 100 100 100 100; mouse 150 150; press 0 150 150; mouse 500 500; release 0 500 500; "
     "mouse 510 510",
     {"a:over 1", "a:move", "a:press 0", "a:move away", "a:release 0 away", "a:over 0"}},
    {"a second button pressed elsewhere goes to the frame holding the first; one release each",
     "new a at 100 100 100 100; new b at 300 300 100 100 mouse +R; press 0 150 150; press 2 350 350; "
     "mouse 360 360; release 0 350 350; release 2 350 350",
     {"a:over 1", "a:press 0", "a:press 2", "a:move away", "a:release 0 away", "a:release 2 away"}},
    {"nothing drawn below a modal frame gets the mouse",
     "new a at 100 100 100 100; new m at 400 400 100 100 modal; press 0 150 150; release 0 150 150; "
     "press 0 450 450; release 0 450 450",
     {"m:over 1", "m:press 0", "m:release 0"}},
    {"the hovered frame destroyed: the next step hovers the frame now under the mouse",
     "new below at 100 100 200 200; new top at 100 100 200 200; mouse 150 150; destroy top; step; "
     "mouse 160 160",
     {"top:over 1", "top:move", "top:gone", "below:over 1", "below:move", "below:move"}},
    {"the hovered frame hidden: the next step hovers the frame below",
     "new below at 100 100 200 200; new top at 100 100 200 200; mouse 150 150; hide top; step",
     {"top:over 1", "top:move", "top:over 0", "below:over 1", "below:move"}},
    {"a drag over a target that accepts drops on the release",
     "new src at 100 100 100 100; new dst at 400 400 100 100 mouse +D; accept dst; mouse 150 150; "
     "press 0 150 150; drag src 0; mouse 450 450; release 0 450 450",
     {"src:over 1", "src:move", "src:press 0", "src:dragmove", "dst:dragover 1", "dst:query", "src:dragmove",
      "dst:query", "dst:drop", "src:dragend 1", "dst:dragover 0", "src:release 0 away"}},
    {"a target that never accepts gets no drop; the source sees 0",
     "new src at 100 100 100 100; new dst at 400 400 100 100 mouse +D; mouse 150 150; press 0 150 150; "
     "drag src 0; mouse 450 450; release 0 450 450",
     {"src:over 1", "src:move", "src:press 0", "src:dragmove", "dst:dragover 1", "dst:query", "src:dragmove",
      "dst:query", "src:dragend 0", "dst:dragover 0", "src:release 0 away"}},
    {"a drag that drops on a press ignores the release and drops on the next press",
     "new src at 100 100 100 100; new dst at 400 400 100 100 mouse +D; accept dst; mouse 150 150; "
     "press 0 150 150; drag src 0 onpress; release 0 150 150; mouse 450 450; press 0 450 450; "
     "release 0 450 450",
     {"src:over 1", "src:move", "src:press 0", "src:dragmove", "src:release 0", "dst:dragover 1", "dst:query",
      "src:dragmove", "dst:query", "dst:drop", "src:dragend 1", "dst:dragover 0"}},
    {"Esc ends a drag without a drop and is no key",
     "new f at 600 600 50 50; focus f; new src at 100 100 100 100; new dst at 400 400 100 100 mouse +D; "
     "accept dst; mouse 150 150; press 0 150 150; drag src 0; mouse 450 450; down Esc; up Esc; "
     "release 0 450 450",
     {"f:focus 1", "src:over 1", "src:move", "src:press 0", "src:dragmove", "dst:dragover 1", "dst:query",
      "src:dragmove", "src:dragend 0", "dst:dragover 0", "src:release 0 away"}},
    {"a drag whose source goes ends with it; its target is let go",
     "new src at 100 100 100 100; new dst at 400 400 100 100 mouse +D; mouse 150 150; press 0 150 150; "
     "drag src 0; mouse 450 450; destroy src; release 0 450 450",
     {"src:over 1", "src:move", "src:press 0", "src:dragmove", "dst:dragover 1", "dst:query", "src:dragmove",
      "src:gone", "dst:dragover 0"}},
    {"a cancelled drag ends without a drop; the source sees 0",
     "new src at 100 100 100 100; new dst at 400 400 100 100 mouse +D; accept dst; mouse 150 150; "
     "press 0 150 150; drag src 0; mouse 450 450; cancel; release 0 450 450",
     {"src:over 1", "src:move", "src:press 0", "src:dragmove", "dst:dragover 1", "dst:query", "src:dragmove",
      "src:dragend 0", "dst:dragover 0", "src:release 0 away"}},
    {"a drag begun while another runs ends the first without a drop",
     "new a at 100 100 100 100; new b at 300 300 100 100; mouse 150 150; drag a 0; drag b 0",
     {"a:over 1", "a:move", "a:dragmove", "a:dragend 0", "a:over 0", "b:over 1", "b:dragmove"}},
    {"a press of a button already held (its release was lost) is held once and released once",
     "new a at 100 100 100 100; press 0 150 150; press 0 150 150; release 0 150 150; release 0 150 150",
     {"a:over 1", "a:press 0", "a:press 0", "a:release 0"}},
    {"a press outside an ephemeral frame, its inside and its parent closes it",
     "new p at 100 100 300 300; new e in p at 10 10 100 100 ephemeral; press 0 300 300; release 0 300 300; "
     "press 0 150 150; release 0 150 150; press 0 700 700; release 0 700 700",
     {"p:over 1", "p:press 0", "p:release 0", "p:over 0", "e:over 1", "e:press 0", "p:click e", "e:release 0",
      "e:gone"}},
    {"Esc closes the ephemeral frame, then the ephemeral frame around it",
     "new f at 600 600 50 50; focus f; new p at 100 100 300 300; new e in p at 10 10 200 200 ephemeral; "
     "new n in e at 10 10 50 50 ephemeral; down Esc; down Esc; down Esc",
     {"f:focus 1", "n:gone", "e:gone", "f:down 9"}},
    {"a new ephemeral frame elsewhere closes the one before",
     "new e at 100 100 100 100 ephemeral; new o at 600 600 50 50 ephemeral",
     {"e:gone"}},
    {"a frame destroyed while it holds a press is let go: its release reaches nothing",
     "new a at 100 100 100 100; mouse 150 150; press 0 150 150; destroy a; release 0 150 150",
     {"a:over 1", "a:move", "a:press 0", "a:gone"}},
    {"a frame disabled while it holds a press is released at once and loses the hover",
     "new a at 100 100 100 100; mouse 150 150; press 0 150 150; disable a; release 0 150 150; "
     "mouse 160 160",
     {"a:over 1", "a:move", "a:press 0", "a:release 0 away", "a:over 0"}},
    {"buttons 3 and 4 arrive as keys 110 and 111",
     "new f; focus f; press 3 10 10; release 3 10 10; press 4 10 10; release 4 10 10",
     {"f:focus 1", "f:down 110", "f:up 110", "f:down 111", "f:up 111"}},
    {"the wheel goes to the frame under the mouse that takes it, whoever holds a press",
     "new a at 100 100 100 100; new b at 300 300 100 100 mouse +W; press 0 150 150; wheel 120 350 350; "
     "wheel -120 150 150; release 0 150 150",
     {"a:over 1", "a:press 0", "b:wheel 120", "a:release 0"}},
    {"relative moves go to the frames holding presses, in frame units",
     "new a at 100 100 100 100; press 0 150 150; rel 8 -6; release 0 150 150",
     {"a:over 1", "a:press 0", "a:rel 8,-6", "a:release 0"}},
    {"only a frame that takes FRAME_MOUSE_BEYOND_RECT is asked about points beyond its rectangle",
     "new w at 100 100 200 200 border; new v at 400 100 200 200 border mouse +B; mouse 97 150; "
     "mouse 397 150; press 0 397 150; mouse 390 150; step; release 0 390 150; mouse 700 700",
     {"cursor 2", "v:nc 0,11", "v:nc 11,11", "v:sizebegin", "v:sizeend", "v:nc 0,11", "v:nc 0,0",
      "cursor 0"}},
    {"the mouse leaving the window ends the hover",
     "new a at 100 100 100 100; mouse 150 150; leave",
     {"a:over 1", "a:move", "a:over 0"}},
};

// The whole trace is compared in order, so an extra message fails as well as a lost one. In the
// first scenario the point (200, 200) lies in both frames. Button 0 passes through top, which
// takes button 2 alone, and reaches below; the press of button 2 then moves the hover to top. The
// word "away" marks a message that reached the frame holding the press while the mouse was outside
// it.
TEST_F(FrameMouseTest, Scenarios) {
    for (const Scenario& scenario : s_mouseScenarios) {
        SCOPED_TRACE(scenario.title);
        // Each scenario starts from a fresh state, so a script can reuse names and leave buttons
        // held or frames open at its end.
        Reset();
        EXPECT_EQ(scenario.trace, Run(scenario.script));
    }
}

// A modal frame whose destruction has begun no longer keeps the mouse from
// the frames below it: after one move (the hit test scans the drawn frames)
// and after a few (it has built its index).
TEST_F(FrameMouseTest, AModalFrameOnItsWayOutNoLongerHoldsTheMouse) {
    // Both scripts end at (150, 150), inside both frames, and differ in how often the hit test has
    // run by then.
    for (const char* const moves : {"mouse 150 150", "mouse 150 150; mouse 151 151; mouse 150 150"}) {
        SCOPED_TRACE(moves);
        Reset();
        Run("new below at 100 100 200 200; new m at 50 50 400 400 modal");
        Run(moves);
        // The id is looked up before the script destroys the frame, so the callback compares a
        // plain value.
        const FrameId m = Id("m");
        GetHarness().onMessage = [this, m](FrameId frame, uint32_t msgId, const void*) {
            // Moves the mouse from inside the destroy message, when m still exists but is already
            // on its way out. The point (160, 160) lies in both rectangles, so m would take the
            // move if it still counted as modal or could be hit.
            if (frame == m && msgId == FRAME_MSG_DESTROY)
                Mouse(EVENT_MOUSE_MOVE, EVENT_BUTTON_NONE, 160, 160);
        };
        // The hover change and the move come from the nested mouse event. They follow "m:gone"
        // because the destroy message is traced before the callback acts.
        EXPECT_EQ((std::vector<std::string>{"m:gone", "m:over 0", "below:over 1", "below:move"}),
                  Run("destroy m"));
    }
}

// Positions arrive in the receiver's client space, or -1..1 across it.
TEST_F(FrameMouseTest, PositionsAreTheReceiversOwn) {
    // The frame starts at (100, 100), so the point (150, 130) arrives as (50, 30).
    Run("new a at 100 100 100 100; press 0 150 130; release 0 150 130");
    EXPECT_EQ(50.0f, GetHarness().lastMouse[Id("a")].x);
    EXPECT_EQ(30.0f, GetHarness().lastMouse[Id("a")].y);
    // The last message is the release, and its button state no longer includes the button
    // released.
    EXPECT_EQ(0u, GetHarness().lastMouse[Id("a")].buttonState);

    const FrameId n = FrameCreate(0, FRAME_STYLE_MOUSE_NORMALIZED, 0, InputProc, 0, nullptr);
    // Created without the script, so it is named by hand for the trace.
    GetHarness().names[n] = "n";
    FrameSetRect(n, {400, 400}, {200, 100});
    FrameLayoutPass();
    // x is (450 - 400) / 200 = 0.25 of the width, y is (475 - 400) / 100 = 0.75 of the height.
    // Mapped to -1..1 by 2t - 1 they become -0.5 and 0.5.
    Run("press 0 450 475");
    EXPECT_EQ(-0.5f, GetHarness().lastMouse[n].x);
    EXPECT_EQ(0.5f, GetHarness().lastMouse[n].y);
    // On a press the state already includes the new button: bit 0 for button 0.
    EXPECT_EQ(1u, GetHarness().lastMouse[n].buttonState);
    EXPECT_EQ(n, FrameGetMouseFrame());
    EXPECT_TRUE(FrameIsMouseOver(n));
}

// Subscribers hear of every hover change; a frame on its way out is named 0.
TEST_F(FrameMouseTest, HoverChangesAreBroadcast) {
    Run("new a at 100 100 100 100; new b at 300 300 100 100; new l");
    // Frame l lies nowhere near the mouse and never takes the hover; it is there to receive the
    // broadcast.
    FrameSubscribe(Id("l"), FRAME_MSG_MOUSE_OVER_CHANGED);
    std::vector<std::pair<FrameId, FrameId>> changes;
    GetHarness().onMessage = [&changes](FrameId, uint32_t msgId, const void* msg) {
        if (msgId == FRAME_MSG_MOUSE_OVER_CHANGED) {
            const FrameMsgMouseOverChanged& block = *static_cast<const FrameMsgMouseOverChanged*>(msg);
            changes.emplace_back(block.newFrameId, block.oldFrameId);
        }
    };
    // Read before the script runs, because b is gone by the time the result is compared.
    const FrameId a = Id("a");
    const FrameId b = Id("b");
    Run("mouse 150 150; mouse 350 350; destroy b");
    // Pairs of new and old frame. The last change comes from destroying b, whose id is no longer
    // given out, so both halves are 0.
    const std::vector<std::pair<FrameId, FrameId>> expected = {{a, 0}, {b, a}, {0, 0}};
    EXPECT_EQ(expected, changes);
}

// A handler that destroys frames while the hit test asks them stops the walk
// safely; the hover is found again at the next step.
TEST_F(FrameMouseTest, HitTestSurvivesAHandlerThatChangesTheDrawing) {
    Run("new below at 100 100 200 200; new top at 100 100 200 200");
    const FrameId top = Id("top");
    // Destroys the topmost frame while it is being asked whether the point hits it, so the walk
    // loses the frame it stands on.
    GetHarness().onMessage = [top](FrameId frame, uint32_t msgId, const void*) {
        if (msgId == FRAME_MSG_HITTEST_NONCLIENT && frame == top)
            FrameDestroy(top);
    };
    // The interrupted walk reports no hit at all, not even the frame below, so no hover follows
    // the destruction in this move.
    EXPECT_EQ((std::vector<std::string>{"top:gone"}), Run("mouse 150 150"));
    GetHarness().onMessage = nullptr;
    // The step repeats the hit test without a new mouse event and finds the frame that is left.
    EXPECT_EQ((std::vector<std::string>{"below:over 1", "below:move"}), Run("step"));
}

// A position that is not known (the mouse is locked) hits nothing.
TEST_F(FrameMouseTest, UnknownPositionsHitNothing) {
    Run("new a at 0 0 1024 1024");
    // Positions are fractions of the screen. One infinite coordinate is enough to make the
    // position unknown, although y is a valid 0.5.
    const FrameMouseEvent evt = {0, 0, std::numeric_limits<float>::infinity(), 0.5f, 1, 0};
    // Starts at a value that neither result uses, so the check below proves that a miss writes 0.
    uint32_t element = 7;
    EXPECT_EQ(nullptr, FrameMouseHitTest(evt, FRAME_MOUSE_LEFT, &element));
    EXPECT_EQ(0u, element);
    const FrameMouseEvent inside = {0, 0, 0.5f, 0.5f, 1, 0};
    EXPECT_EQ(FrameLookup(Id("a")), FrameMouseHitTest(inside, FRAME_MOUSE_LEFT, &element));
    EXPECT_EQ(1u, element);
}

TEST_F(FrameMouseTest, Misuse) {
    Run("new a at 100 100 100 100; mouse 150 150");
    const FrameMouseEvent evt = {0, 0, 0.5f, 0.5f, 1, 0};
    // Each death statement runs in its own child process, so the frame and the mouse state here
    // stay as they are from one check to the next.
    EXPECT_DEATH(FrameMouseHitTest(evt, FRAME_MOUSE_LEFT, nullptr), "Assertion: element");
    // Relative moves are meant for frames that hold a press, and no button is down yet.
    EXPECT_DEATH(Run("rel 1 1"), "Assertion: evt->buttonState");
    EXPECT_DEATH(FrameBeginDrag(0, 0, 0, 0, nullptr, 0), "Assertion: sourceFrameId");
    EXPECT_DEATH(FrameMouseBeginDrag(nullptr, 0, 0, 0, nullptr, 0), "Assertion: sourceFrame");
    // The mouse is over the frame, so its mouse part must not be destroyed before the hover has
    // been taken away.
    EXPECT_DEATH(FrameLookup(Id("a"))->mouse.Destroy(), "Assertion: Frame::FromMouse\\(this\\) != s_focus");
    Run("press 0 150 150");
    // The frame is now both hovered and holding a press. The message names the dispatch list, so
    // that check comes before the one for the hover.
    EXPECT_DEATH(FrameLookup(Id("a"))->mouse.Destroy(), "Assertion: !m_dispatchList.Head\\(\\)");
    // A drag keeps its own copy of the payload: the caller's block may go.
    Run("release 0 150 150");
    // The release above lets the press go first, so the drag here is ended by FrameCancelDrag and
    // by nothing else.
    const FrameId a = Id("a");
    const void* seen = nullptr;
    uint32_t value = 0;
    GetHarness().onMessage = [&seen, &value](FrameId, uint32_t msgId, const void* msg) {
        if (msgId == FRAME_MSG_DRAG_END) {
            seen = static_cast<const FrameMsgDragSource*>(msg)->payload;
            // The value is read inside the handler, while the message is being delivered; the
            // pointer is kept only to be compared with null later.
            value = seen ? *static_cast<const uint32_t*>(seen) : 0;
        }
    };
    {
        // The block's lifetime ends with this scope, before the drag does. A drag that kept the
        // caller's pointer would hand the source a dangling one in the end message.
        const uint32_t payload = 0xC0FFEE;
        FrameBeginDrag(a, 0, 0, 0, &payload, sizeof(payload));
    }
    FrameCancelDrag();
    EXPECT_EQ(0xC0FFEEu, value);
    FrameCancelDrag(); // none running: nothing
    // A size without a block copies nothing.
    FrameBeginDrag(a, 0, 0, 0, nullptr, 16);
    FrameCancelDrag();
    // The first drag left a non-null pointer here, so null shows that the second end message
    // arrived and carried no payload.
    EXPECT_EQ(nullptr, seen);
}

// What the fields mean depends on the kind: value is a key, a character, a button number or a
// wheel distance, and x and y are a window position, a client size or, under a mouse lock, a
// distance moved.
OsInputMsg Record(uint32_t kind, int32_t x, int32_t y, uint32_t value) {
    return OsInputMsg{kind, x, y, value, 0, nullptr};
}

// The window's input records, pumped by the interactive context, reach
// frames through the handlers that the frame system's start registers.
class FrameInputEventTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        // Replaces the whole harness, so names, callback and trace from earlier tests are gone
        // before the frame system starts.
        GetHarness() = Harness();
        m_device = frametest::CreateTestDevice();
        // The window's size arrives in a step of its own: a new size
        // re-places every frame, which the mouse cannot hit before the
        // next layout pass.
        Input().records = {Record(OS_INPUT_CLIENT_SIZE, 1024, 1024, 0)};
        // The frame system starts inside the context's creation callback, so the handlers it
        // registers belong to this context.
        Create([this] { FrameInitialize(m_device); });
        Schedule();
        Schedule();
        FrameLayoutPass();
    }
    // The callback goes first, since it may refer to locals of the finished test and the shutdown
    // still sends messages to frames. The device is closed last, after the frame system and the
    // event context that were built on it. FrameShutdown may run here a second time, because one
    // test has already stopped the system itself.
    void TearDown() override {
        GetHarness().onMessage = nullptr;
        FrameShutdown();
        EventTest::TearDown();
        HandleClose((HHandle)m_device);
    }

    HGrDevice m_device = nullptr;
};

TEST_F(FrameInputEventTest, WindowInputReachesFrames) {
    const FrameId f = FrameCreate(0, 0, 0, InputProc, 0, nullptr);
    GetHarness().names[f] = "f";
    FrameSetRect(f, {0, 0}, {512, 512}); // the bottom-left quarter
    FrameLayoutPass();
    // Keys and characters go to the frame with the focus, and so do buttons 3 and 4, which arrive
    // as keys 110 and 111 wherever the mouse is.
    FrameSetFocus(f);
    // Window rows count from the top and frame positions from the bottom: y 900 becomes 1024 - 900
    // = 124, inside the frame, and y 100 becomes 924, above its top at 512. The last release
    // therefore arrives as "away", yet it still reaches the frame that holds the press.
    Input().records = {
        Record(OS_INPUT_KEY_DOWN, 0, 0, 65),       Record(OS_INPUT_CHAR, 0, 0, 'a'),
        Record(OS_INPUT_KEY_UP, 0, 0, 65),         Record(OS_INPUT_BUTTON_DOWN, 10, 10, 3),
        Record(OS_INPUT_BUTTON_UP, 10, 10, 3),     Record(OS_INPUT_MOUSE_MOVE, 100, 900, 0),
        Record(OS_INPUT_BUTTON_DOWN, 100, 900, 0), Record(OS_INPUT_BUTTON_UP, 100, 100, 0),
    };
    Schedule();
    Schedule();
    const std::vector<std::string> expected = {
        "f:focus 1", "f:down 65", "f:char a", "f:up 65",   "f:down 110",
        "f:up 110",  "f:over 1",  "f:move",   "f:press 0", "f:release 0 away",
    };
    EXPECT_EQ(expected, GetHarness().trace);
}

// A frame that locks the mouse on its press gets the moves as relative
// ones; no frame counts as under a locked mouse until the release.
TEST_F(FrameInputEventTest, ALockedMouseHasNoFrameUnderIt) {
    const FrameId f = FrameCreate(0, 0, 0, InputProc, 0, nullptr);
    GetHarness().names[f] = "f";
    FrameSetRect(f, {0, 0}, {512, 512});
    FrameLayoutPass();
    // Locks the mouse from inside the press message, while the frame is already recorded as the
    // one to get the release.
    GetHarness().onMessage = [](FrameId, uint32_t msgId, const void*) {
        if (msgId == FRAME_MSG_MOUSE_DOWN)
            FrameBeginMouseLock(0);
    };
    Input().records = {
        Record(OS_INPUT_MOUSE_MOVE, 100, 900, 0),
        Record(OS_INPUT_BUTTON_DOWN, 100, 900, 0),
    };
    Schedule();
    Schedule();
    // Records are read when a step begins: the lock holds from the next one.
    Input().records = {Record(OS_INPUT_MOUSE_MOVE, 8, 4, 0)};
    Schedule();
    EXPECT_EQ(1, Input().locks);
    // The frame gets no "over 0" for this: the query answers 0 during the lock, but the trace
    // shows no end of the hover.
    EXPECT_EQ(0u, FrameGetMouseFrame());
    Input().records = {Record(OS_INPUT_BUTTON_UP, 0, 0, 0)};
    Schedule();
    // The release ends the lock, and the frame counts as under the mouse again without another
    // move.
    EXPECT_EQ(f, FrameGetMouseFrame());
    const std::vector<std::string> expected = {"f:over 1", "f:move", "f:press 0", "f:rel 8,-4",
                                               "f:release 0"};
    EXPECT_EQ(expected, GetHarness().trace);
}

// The tip of the frame under the mouse closes while the mouse is locked and
// shows again with the first move after the lock.
TEST_F(FrameInputEventTest, ALockedMouseShowsNoTip) {
    const FrameId f = FrameCreate(0, 0, 0, InputProc, 0, nullptr);
    FrameSetRect(f, {0, 0}, {512, 512});
    FrameLayoutPass();
    // The frame itself is not named, because this test looks for the tip window and not at the
    // trace.
    FrameSetTip(f, 0, frametest::PlainProc, nullptr, 0);
    GetHarness().onMessage = [](FrameId, uint32_t msgId, const void*) {
        if (msgId == FRAME_MSG_MOUSE_DOWN)
            FrameBeginMouseLock(0);
    };
    Input().records = {Record(OS_INPUT_MOUSE_MOVE, 100, 900, 0)};
    Schedule();
    Schedule();
    // The tip is a child of the root under a code of its own, so looking that code up shows
    // whether one is open.
    EXPECT_NE(0u, FrameGetChild(0, FRAME_CHILD_CODE_TIP));
    Input().records = {Record(OS_INPUT_BUTTON_DOWN, 100, 900, 0)};
    Schedule();
    Schedule();
    EXPECT_EQ(0u, FrameGetChild(0, FRAME_CHILD_CODE_TIP));
    // A relative move is the event that might open the tip again. The lock is still held, so the
    // tip must stay closed.
    Input().records = {Record(OS_INPUT_MOUSE_MOVE, 8, 4, 0)};
    Schedule();
    Schedule();
    EXPECT_EQ(1, Input().locks);
    EXPECT_EQ(0u, FrameGetChild(0, FRAME_CHILD_CODE_TIP));
    Input().records = {Record(OS_INPUT_BUTTON_UP, 0, 0, 0)};
    Schedule();
    Schedule();
    // The release alone is not expected to bring the tip back, so nothing is checked before this
    // move. Its point, y 1024 - 880 = 144, is inside the frame.
    Input().records = {Record(OS_INPUT_MOUSE_MOVE, 120, 880, 0)};
    Schedule();
    Schedule();
    EXPECT_EQ(f, FrameGetMouseFrame());
    EXPECT_NE(0u, FrameGetChild(0, FRAME_CHILD_CODE_TIP));
}

// The handlers stay registered when the frame system stops: input and drawn
// steps that come after it find no frames and change nothing.
TEST_F(FrameInputEventTest, InputAfterTheStopReachesNoFrame) {
    const FrameId f = FrameCreate(0, 0, 0, InputProc, 0, nullptr);
    GetHarness().names[f] = "f";
    FrameSetRect(f, {0, 0}, {512, 512});
    FrameLayoutPass();
    FrameSetFocus(f);
    // Gives the frame the hover as well as the focus, so the shutdown has both to clear.
    Input().records = {Record(OS_INPUT_MOUSE_MOVE, 100, 900, 0)};
    Schedule();
    FrameShutdown();
    EXPECT_FALSE(FrameExists(f));
    // The trace so far includes the focus, the hover and whatever the shutdown sent; from here on
    // it must stay empty.
    GetHarness().trace.clear();
    // Keys, a character, a move, a button, the wheel and a new client size, so the different input
    // handlers each run once more without a frame to serve.
    Input().records = {
        Record(OS_INPUT_KEY_DOWN, 0, 0, 65),       Record(OS_INPUT_CHAR, 0, 0, 'a'),
        Record(OS_INPUT_KEY_UP, 0, 0, 65),         Record(OS_INPUT_MOUSE_MOVE, 120, 880, 0),
        Record(OS_INPUT_BUTTON_DOWN, 120, 880, 0), Record(OS_INPUT_WHEEL, 120, 880, 120),
        Record(OS_INPUT_BUTTON_UP, 120, 880, 0),   Record(OS_INPUT_CLIENT_SIZE, 800, 600, 0),
    };
    Schedule();
    Schedule();
    EXPECT_TRUE(GetHarness().trace.empty());
    // Both queries must still be callable after the stop, and they answer 0 instead of the id of
    // the destroyed frame.
    EXPECT_EQ(0u, FrameGetMouseFrame());
    EXPECT_EQ(0u, FrameGetFocus());
}

} // namespace
