// Frame rectangles, the layout pass, frame space and the UI scale.
#include "engine/frame/tests/frtestutil.h"

using namespace frametest;

namespace {

// Checks the geometry of frames: tests place frames, change them, run FrameLayoutPass and then
// compare exact rectangles and counts of the messages each frame received. Changes are queued and
// take effect in the pass, so a rectangle read before it is the old one. The geometry record
// shared with the test procedures supplies margins and content sizes and counts messages per
// frame, and a hook can watch or alter a message on its way. Rectangles are left, bottom, right,
// top, with y pointing up.
class FrameRectTest : public FrameTest {
protected:
    // The base set-up comes first because it makes the frame tree. Clearing the record then drops
    // counts and sizes left under frame ids that may come up again, and the pass places the root
    // before a test adds children.
    void SetUp() override {
        FrameTest::SetUp();
        GetGeometry() = {};
        FrameLayoutPass();
    }
};

TEST_F(FrameRectTest, TheRootSpansTheScreen) {
    EXPECT_EQ((FrameRect{0, 0, 1024, 768}), OuterOf(m_root));
    EXPECT_EQ((FrameRect{0, 0, 1024, 768}), ClientOf(m_root));
    FrameSize size;
    FrameSize parent;
    FramePoint pos;
    uint32_t anchors = 0;
    // Id 0 stands for the root here, while the rectangle setters assert on it.
    FrameGetPlacement(0, &pos, &size, &parent, &anchors);
    EXPECT_EQ(0, pos.x);
    EXPECT_EQ(1024, size.width);
    EXPECT_EQ(768, parent.height); // the root's parent size is the screen
    EXPECT_EQ(FRAME_ANCHOR_FORM, anchors);
    // Every output may be null; the call just has to return.
    FrameGetPlacement(0, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(FrameRectTest, AnchoredFramesFollowTheirParent) {
    // Anchored positions are taken relative to the parent's client size at
    // the time they are set: the parent is placed first.
    const FrameId p = Place(0, {0, 0}, {400, 300});
    FrameLayoutPass();
    const FrameId l = Place(p, {10, 20}, {50, 40});
    // The 1 x 1 rectangle is a filler, replaced by the anchored one before any pass places the
    // frame.
    const FrameId r = Place(p, {0, 0}, {1, 1});
    FrameSetRectAnchored(r, {340, 20}, {50, 40}, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM);
    const FrameId s = Place(p, {0, 0}, {1, 1});
    FrameSetRectAnchored(s, {10, 10}, {380, 280},
                         FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP);
    const FrameId c = Place(p, {0, 0}, {1, 1});
    // With no anchors the frame keeps its offset from the parent's centre. Its own centre is 175 +
    // 25 = 200 and 130 + 20 = 150, which is the centre of the 400 x 300 parent.
    FrameSetRectAnchored(c, {175, 130}, {50, 40}, 0);
    const FrameId t = Place(p, {0, 0}, {1, 1});
    FrameSetRectAnchored(t, {10, 250}, {50, 40}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 20, 60, 60}), OuterOf(l));
    EXPECT_EQ((FrameRect{340, 20, 390, 60}), OuterOf(r));
    EXPECT_EQ((FrameRect{10, 10, 390, 290}), OuterOf(s));
    EXPECT_EQ((FrameRect{175, 130, 225, 170}), OuterOf(c));
    EXPECT_EQ((FrameRect{10, 250, 60, 290}), OuterOf(t));

    // The parent grows by 200 both ways. The right-anchored frame ended at 390, 10 short of 400,
    // and so ends at 590; the centred one moves by half the growth, from 175 to 275.
    FrameSetSize(p, {600, 500});
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 20, 60, 60}), OuterOf(l));
    EXPECT_EQ((FrameRect{540, 20, 590, 60}), OuterOf(r));   // the same distance from the right
    EXPECT_EQ((FrameRect{10, 10, 590, 490}), OuterOf(s));   // stretched
    EXPECT_EQ((FrameRect{275, 230, 325, 270}), OuterOf(c)); // the same offset from the centre
    EXPECT_EQ((FrameRect{10, 450, 60, 490}), OuterOf(t));   // the same distance from the top

    // Only frames that moved are told so again.
    EXPECT_EQ(1, CountOf(l, FRAME_MSG_RECT_CHANGED));
    EXPECT_EQ(2, CountOf(r, FRAME_MSG_RECT_CHANGED));
    EXPECT_EQ(2, CountOf(p, FRAME_MSG_LAYOUT)); // its client size changed twice
    // This frame moved but kept its client size, so the second pass sent it no layout message.
    EXPECT_EQ(1, CountOf(c, FRAME_MSG_LAYOUT));

    // A stretched frame's width follows its parent alone.
    FramePosition before;
    FrameGetPosition(s, &before);
    // Both side edges are tied to the parent, so a width has nothing to act on and the stored
    // position stays as it was.
    FrameSetWidth(s, 100);
    FramePosition after;
    FrameGetPosition(s, &after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.right, after.right);
}

TEST_F(FrameRectTest, WidthsAndHeightsKeepTheAnchoredEdge) {
    const FrameId p = Place(0, {0, 0}, {400, 300});
    // The parent needs its client size before the right, top and centre distances below are taken
    // from it.
    FrameLayoutPass();
    const FrameId l = Place(p, {10, 20}, {50, 40});
    FrameSetWidth(l, -5); // a negative width is taken as 1
    FrameSetHeight(l, 8);
    const FrameId r = Place(p, {0, 0}, {1, 1});
    // The right edge is at 340 + 50 = 390 and the top edge at 20 + 40 = 60. The size of 80 x 10 is
    // then laid off from those two, which gives 310 to 390 and 50 to 60.
    FrameSetRectAnchored(r, {340, 20}, {50, 40}, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP);
    FrameSetSize(r, {80, 10});
    const FrameId c = Place(p, {0, 0}, {1, 1});
    FrameSetRectAnchored(c, {180, 130}, {50, 40}, 0); // centre 5 right of the parent's
    FrameSetWidth(c, 10);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 20, 11, 28}), OuterOf(l));
    EXPECT_EQ((FrameRect{310, 50, 390, 60}), OuterOf(r));   // right and top edges stay
    EXPECT_EQ((FrameRect{200, 130, 210, 170}), OuterOf(c)); // centre stays at 205
}

TEST_F(FrameRectTest, MovingKeepsTheSize) {
    const FrameId p = Place(0, {0, 0}, {400, 300});
    const FrameId f = Place(p, {10, 20}, {50, 40});
    FrameMove(f, {100, 100});
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{100, 100, 150, 140}), OuterOf(f));
    // The y of 10 is measured down from the parent's top: 300 - 10 = 290 is the top edge, and the
    // height of 40 puts the bottom edge at 250.
    IFrameRectMoveFromTop(FrameLookup(f), {5, 10});
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{5, 250, 55, 290}), OuterOf(f)); // its top 10 below the parent's

    // The four numbers are edges, not a corner and a size: the frame covers x 1 to 3 and y 2 to 4,
    // so its height reads back as 2 below.
    FramePosition position = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 1, 2, 3, 4};
    FrameSetPosition(f, position);
    FramePosition back;
    FrameGetPosition(f, &back);
    EXPECT_EQ(position.anchorFlags, back.anchorFlags);
    EXPECT_EQ(position.top, back.top);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{1, 2, 3, 4}), OuterOf(f));

    FramePoint pos;
    FrameSize size;
    FrameSize parent;
    FrameGetPlacement(f, &pos, &size, &parent, nullptr);
    EXPECT_EQ(1, pos.x);
    EXPECT_EQ(2, size.height);
    EXPECT_EQ(400, parent.width);
}

TEST_F(FrameRectTest, UiScaleTable) {
    struct Case {
        uint32_t width, height;
        float screenWidth, screenHeight, pixelSize;
    };
    // 640 x 480 is enlarged by 1.2375 to a width of 792, and 480 x 640 by 1.65 to the same width;
    // both keep their proportions and a pixel size of 1. 800 x 600 has a diagonal of 1000 pixels
    // and gets 1.111 units to a pixel, so 800 becomes 888.9. A window of no size gives an empty
    // screen but still a pixel size of 1.
    static const Case kCases[] = {
        {640, 480, 792, 594, 1},            // enlarged to the smallest screen
        {800, 600, 888.9f, 666.7f, 1.111f}, // a diagonal under 1280 pixels scales down
        {1024, 768, 1024, 768, 1},          // a diagonal of exactly 1280 pixels does not
        {480, 640, 792, 1056, 1},           // portrait
        {1920, 1080, 1920, 1080, 1},
        {0, 0, 0, 0, 1},
    };
    for (const Case& c : kCases) {
        FrameComputeScreenSize(c.width, c.height);
        FrameSize size;
        FrameGetScreenSize(&size);
        // The table holds rounded values, so the comparisons allow for the rounding.
        EXPECT_NEAR(c.screenWidth, size.width, 0.05f) << c.width << "x" << c.height;
        EXPECT_NEAR(c.screenHeight, size.height, 0.05f) << c.width << "x" << c.height;
        EXPECT_NEAR(c.pixelSize, FrameGetPixelSize(), 0.0005f) << c.width << "x" << c.height;
        // Queues the whole tree again, so that the root is placed at the new screen size in this
        // pass.
        IFrameRectResetAll();
        FrameLayoutPass();
        EXPECT_EQ((FrameRect{0, 0, size.width, size.height}), OuterOf(m_root));
    }
}

TEST_F(FrameRectTest, ScreenSizeBroadcasts) {
    // Static, so that the hook below can read it without a capture.
    static float s_scale = 1;
    IFramePartHooks text = {};
    text.fontScale = [] { return s_scale; };
    IFramePartSetHooks(FRAME_PART_TEXT, &text);
    const FrameId listener = Place(0, {0, 0}, {1, 1});
    FrameSubscribe(listener, FRAME_MSG_SCREEN_SIZE);
    // Returns the count since the last call and sets it back to zero, so each check below sees
    // just the call before it.
    auto heard = [listener] {
        const int count = CountOf(listener, FRAME_MSG_SCREEN_SIZE);
        GetGeometry().counts[listener][FRAME_MSG_SCREEN_SIZE] = 0;
        return count;
    };
    FrameComputeScreenSize(1024, 768); // as it was
    EXPECT_EQ(0, heard());
    FrameComputeScreenSize(800, 600);
    EXPECT_EQ(1, heard());
    FrameComputeScreenSize(800, 600); // the same twice: once
    EXPECT_EQ(0, heard());
    // The same window under another UI scale maps to other frame units.
    s_scale = 1.25f;
    FrameComputeScreenSize(800, 600);
    EXPECT_EQ(1, heard());
    // At a scale of 1 the 800 pixels span 888.9 units; at 1.25 they span 888.9 / 1.25 = 711.1.
    EXPECT_NEAR(711.1f, FrameGetPixelSize() * 800, 0.05f);
    FrameComputeScreenSize(800, 600);
    EXPECT_EQ(0, heard());
    // A scale step that leaves the mapping as it is says nothing.
    s_scale = 1.25f;
    FrameComputeScreenSize(800, 600);
    EXPECT_EQ(0, heard());
    // Hooks belong to the part and not to a frame of this test, so the test takes its own out
    // again.
    IFramePartSetHooks(FRAME_PART_TEXT, nullptr);
}

TEST_F(FrameRectTest, EachFrameIsPlacedOncePerPass) {
    const FrameId p = Place(0, {0, 0}, {400, 300});
    const FrameId a = Place(p, {10, 10}, {100, 100});
    const FrameId b = Place(p, {200, 10}, {100, 100});
    const FrameId a1 = Place(a, {5, 5}, {20, 20});
    FrameLayoutPass();
    // A frame is asked for its margins when it is placed, so the count of that message tells how
    // often it was placed.
    for (const FrameId id : {p, a, b, a1})
        EXPECT_EQ(1, CountOf(id, FRAME_MSG_MARGINS));

    // Children queued ahead of their parents wait for them.
    FrameMove(a1, {6, 6});
    FrameMove(a, {20, 20});
    FrameSetSize(p, {500, 400});
    FrameInvalidateLayout(b);
    FrameInvalidateLayout(b); // queued twice: placed once
    FrameLayoutPass();
    for (const FrameId id : {p, a, b, a1})
        EXPECT_EQ(2, CountOf(id, FRAME_MSG_MARGINS)) << id;
    // The parent's new place and the frame's own add up: 20 + 6 = 26. Placed before its parent,
    // the frame would have used the old 10.
    EXPECT_EQ((FrameRect{26, 26, 46, 46}), OuterOf(a1));

    // The whole tree again, after a reset.
    IFrameRectResetAll();
    // The reset takes the placed flag away at once, and the next pass gives it back.
    EXPECT_FALSE(FrameLookup(a1)->state.Test(FRAME_STATE_PLACED));
    FrameLayoutPass();
    for (const FrameId id : {p, a, b, a1}) {
        EXPECT_EQ(3, CountOf(id, FRAME_MSG_MARGINS)) << id;
        EXPECT_TRUE(FrameLookup(id)->state.Test(FRAME_STATE_PLACED));
    }
    // The count is 3: first placement, move, and placement after the reset, where the rectangle
    // itself did not change.
    EXPECT_EQ(2, CountOf(a1, FRAME_MSG_RECT_CHANGED) - 1); // every frame is told anew
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(a1)));
}

TEST_F(FrameRectTest, PopupsStayOnTheScreen) {
    struct Case {
        float x, y, width, height;
        FrameRect expected;
    };
    // A popup wider than the screen is cut to the screen's width; one that fits keeps its size and
    // is shifted. With a width of 200 the left edge may be at most 1024 - 200 = 824, and with a
    // height of 50 the bottom edge at most 768 - 50 = 718.
    static const Case kCases[] = {
        {-50, 100, 1200, 50, {0, 100, 1024, 150}},  // wider than the screen, sticking out left
        {100, 100, 1200, 50, {0, 100, 1024, 150}},  // ... or right
        {900, 100, 200, 50, {824, 100, 1024, 150}}, // shifted left until it fits
        {10, -20, 100, 50, {10, 0, 110, 50}},       {10, 740, 100, 50, {10, 718, 110, 768}},
    };
    for (const Case& c : kCases) {
        const FrameId popup = Place(0, {c.x, c.y}, {c.width, c.height}, FRAME_STYLE_POPUP);
        FrameLayoutPass();
        EXPECT_EQ(c.expected, OuterOf(popup)) << c.x;
        FrameDestroy(popup);
    }

    // A modal popup is centred on the screen.
    const FrameId modal = Place(0, {10, 10}, {100, 50}, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL);
    const FrameId fill = Place(modal, {1, 1}, {1, 1}, FRAME_STYLE_FILL_PARENT);
    FrameLayoutPass();
    // The position asked for is ignored: (1024 - 100) / 2 = 462 and (768 - 50) / 2 = 359.
    EXPECT_EQ((FrameRect{462, 359, 562, 409}), OuterOf(modal));
    // The child fills the modal frame's client rectangle whatever its own 1 x 1 rectangle says.
    EXPECT_EQ(ClientOf(modal), OuterOf(fill));
}

TEST_F(FrameRectTest, HitTestEdges) {
    // This style makes the frame clip to its client rectangle, which the cases for its child
    // depend on.
    const FrameId f = Place(0, {100, 100}, {100, 100}, FRAME_STYLE_MOUSE_NORMALIZED);
    const FrameId g = Place(f, {50, 50}, {200, 200});
    FrameLayoutPass();
    struct Case {
        FrameId frame;
        float x, y;
        uint32_t result;
    };
    // The child covers 150 to 350 but is clipped to its parent's 100 to 200, so 175 hits and 250
    // misses. Left and bottom edges belong to a frame; right and top edges do not.
    const Case kCases[] = {
        {f, 100, 100, 1},   {f, 199.9f, 150, 1},
        {f, 200, 150, 0}, // the right edge is outside
        {f, 150, 200, 0}, // so is the top edge
        {f, 99.9f, 150, 0}, {g, 175, 175, 1},
        {g, 250, 250, 0}, // inside its rectangle, outside its parent's clip
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.result, IFrameRectHitTest(FrameLookup(c.frame), {c.x, c.y})) << c.x << "," << c.y;
    // Outside the parent's clip no message is sent at all.
    EXPECT_EQ(1, CountOf(g, FRAME_MSG_HITTEST_NONCLIENT));

    // The non-client test may claim the point; then the client test is skipped.
    GetGeometry().counts.clear();
    // The point in the message is relative to the frame: 105 on the screen is 5 here, below 10,
    // and is claimed with result 5. At 150 it is 50 and the result stays as it came, so the client
    // test decides.
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId == FRAME_MSG_HITTEST_NONCLIENT) {
            const FrameMsgHitTest& test = *static_cast<const FrameMsgHitTest*>(msg);
            EXPECT_EQ(100, test.width);
            *test.result = test.x < 10 ? 5 : *test.result;
        }
        return false;
    };
    EXPECT_EQ(5u, IFrameRectHitTest(FrameLookup(f), {105, 150}));
    EXPECT_EQ(1u, IFrameRectHitTest(FrameLookup(f), {150, 150}));
    // Two hit tests ran, but the claimed one sent no client test, so the count is 1.
    EXPECT_EQ(1, CountOf(f, FRAME_MSG_HITTEST));
}

TEST_F(FrameRectTest, TopAnchoredFrameOfNoHeightHangsBelowItsLine) {
    const FrameId p = Place(0, {0, 0}, {400, 300});
    const FrameId f = Place(p, {0, 0}, {1, 1});
    GetGeometry().content[f] = {40, 30};
    // Both vertical edges lie 50 below the parent's top, at y 300 - 50 = 250, so there is no
    // height and the content's 30 is used, downward to 220. The width is 60 - 10 = 50 from the
    // position, not the content's 40.
    FrameSetPosition(f, {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, 10, 50, 60, 50});
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{10, 220, 60, 250}), OuterOf(f));
}

TEST_F(FrameRectTest, MovesReplaceContentAndResizesRebuildIt) {
    static std::vector<unsigned> s_kinds;
    // Kept so that the content part gets its own hooks back at the end of the test.
    const IFramePartHooks saved = IFramePartGetHooks(FRAME_PART_CONTENT);
    IFramePartHooks content = {};
    content.invalidateContent = [](FrameRecord*, unsigned kind, uint32_t layers) {
        EXPECT_EQ(0x3FFu, layers);
        s_kinds.push_back(kind);
    };
    const FrameId f = Place(0, {10, 10}, {50, 50});
    FrameLayoutPass();
    // Set after the first pass, so that the first placement is not among the recorded kinds.
    IFramePartSetHooks(FRAME_PART_CONTENT, &content);

    FrameMove(f, {20, 20});
    FrameLayoutPass();
    // A move records 3 and then 1, and a resize further down 2 and then 0. The second entry is
    // missing when the frame ends up where it was.
    EXPECT_EQ((std::vector<unsigned>{3, 1}), s_kinds);
    // Still the message from the first placement: a move leaves the client size alone.
    EXPECT_EQ(1, CountOf(f, FRAME_MSG_LAYOUT));

    s_kinds.clear();
    FrameSetSize(f, {60, 50});
    FrameLayoutPass();
    EXPECT_EQ((std::vector<unsigned>{2, 0}), s_kinds);
    EXPECT_EQ(2, CountOf(f, FRAME_MSG_LAYOUT));

    // Placed again where it is: nothing to rebuild or re-place.
    s_kinds.clear();
    FrameInvalidateLayout(f);
    FrameLayoutPass();
    EXPECT_EQ((std::vector<unsigned>{3}), s_kinds);
    EXPECT_EQ(3, CountOf(f, FRAME_MSG_LAYOUT)); // asked for: the layout message all the same
    IFramePartSetHooks(FRAME_PART_CONTENT, &saved);
}

TEST_F(FrameRectTest, LayoutMessageCarriesTheClientAndOuterRectangles) {
    // The message is copied here because the checks come after the pass; static, so that the hook
    // can reach it without a capture.
    static FrameMsgLayout s_layout;
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId == FRAME_MSG_LAYOUT)
            s_layout = *static_cast<const FrameMsgLayout*>(msg);
        return false;
    };
    const FrameId f = Place(0, {10, 10}, {100, 50});
    // Left, bottom, right and top margins. The client width is 100 - 1 - 3 = 96 and the client
    // height 50 - 2 - 4 = 44.
    GetGeometry().margins[f] = {1, 2, 3, 4};
    FrameLayoutPass();
    EXPECT_EQ(96, s_layout.clientWidth);
    EXPECT_EQ(44, s_layout.clientHeight);
    // The outer rectangle is given relative to the client origin, so it begins at minus the left
    // and bottom margins.
    EXPECT_EQ((FrameRect{-1, -2, 99, 48}), s_layout.outer);
    EXPECT_EQ((FrameRect{11, 12, 107, 56}), ClientOf(f));
}

TEST_F(FrameRectTest, Measure) {
    const FrameId f = Place(0, {0, 0}, {1, 1});
    GetGeometry().content[f] = {50, 20};
    GetGeometry().margins[f] = {1, 2, 3, 4};
    static FrameSize s_inner;
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId == FRAME_MSG_MEASURE) {
            const FrameMsgMeasure& block = *static_cast<const FrameMsgMeasure*>(msg);
            s_inner = {block.width, block.height};
        }
        return false;
    };
    FrameSize size;
    // Margins come off the available size before the content is asked, 200 - 4 = 196 and 100 - 6 =
    // 94, and go back onto the answer, 50 + 4 = 54 and 20 + 6 = 26.
    FrameMeasure(&size, f, {200, 100});
    EXPECT_EQ(54, size.width);
    EXPECT_EQ(26, size.height);
    EXPECT_EQ(196, s_inner.width);
    EXPECT_EQ(94, s_inner.height);

    FrameMeasureUnbounded(&size, f);
    // Unbounded means an available width of 100000, from which the margins are still taken.
    EXPECT_EQ(100000 - 4, s_inner.width);

    // The default size raises the available size.
    FrameSetDefaultSize(f, 300, 0);
    FrameMeasure(&size, f, {200, 100});
    EXPECT_EQ(296, s_inner.width);
    FrameGetDefaultSize(&size, f);
    EXPECT_EQ(300, size.width);
    EXPECT_EQ(0, size.height);

    FrameMargins margins;
    FrameGetMargins(&margins, f);
    EXPECT_EQ(3, margins.right);
}

TEST_F(FrameRectTest, FrameDestroyedWhileMeasuredOrPlaced) {
    const FrameId a = Place(0, {0, 0}, {0, 0}); // sized by measuring
    const FrameId b = Place(0, {10, 10}, {10, 10});
    const FrameId c = Place(0, {20, 20}, {10, 10});
    // Frame a goes while it is being measured and b while it is told of its new rectangle. The
    // pass has to notice that both are gone after sending the message and still place c.
    GetHook() = [a, b](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if ((hdr.msgId == FRAME_MSG_MEASURE && hdr.frameId == a) ||
            (hdr.msgId == FRAME_MSG_RECT_CHANGED && hdr.frameId == b))
            FrameDestroy(hdr.frameId);
        return false;
    };
    FrameLayoutPass();
    EXPECT_FALSE(FrameExists(a));
    EXPECT_FALSE(FrameExists(b));
    EXPECT_EQ((FrameRect{20, 20, 30, 30}), OuterOf(c));

    // Starts at 1 so that the zero expected below must have been written by the measurement.
    FrameSize size = {1, 1};
    const FrameId d = Place(0, {0, 0}, {0, 0});
    // Here the frame goes at the margins message, before its content is measured, and the result
    // is an empty size.
    GetHook() = [d](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_MARGINS && hdr.frameId == d)
            FrameDestroy(d);
        return false;
    };
    FrameMeasure(&size, d, {10, 10});
    EXPECT_EQ(0, size.width);
    EXPECT_FALSE(FrameExists(d));
}

TEST_F(FrameRectTest, FormBoundControls) {
    // A control 100 x 30 at x 10, 20 below the top, in a 600 x 500 parent.
    IFramePartHooks form = {};
    form.controlSize = [](const FrameRecord*, int, int, int* w, int* h) {
        *w = 100;
        *h = 30;
    };
    form.controlPosition = [](const FrameRecord*, int x0, int topFromScreenTop, int pw, int ph, int w, int h,
                              int* x, int* yFromTop) {
        EXPECT_EQ(0, x0);
        // The hook gets the parent's top as a distance from the top of the screen: the parent ends
        // at y 500 on a screen 768 high.
        EXPECT_EQ(768 - 500, topFromScreenTop);
        EXPECT_EQ(600, pw);
        EXPECT_EQ(500, ph);
        EXPECT_EQ(100, w);
        EXPECT_EQ(30, h);
        *x = 10;
        *yFromTop = 20;
    };
    form.controlDefaultSize = [](const FrameRecord*, int* w, int* h) {
        *w = 7;
        *h = 9;
    };
    IFramePartSetHooks(FRAME_PART_FORM, &form);
    const FrameId p = Place(0, {0, 0}, {600, 500});
    // Created without a rectangle, unlike the frames made with Place, so it keeps its form
    // anchoring.
    const FrameId f = FrameCreate(p, 0, 0, SizedProc, 0, nullptr);
    // A control index of 0 binds the frame to the form; -1, set further down, unbinds it.
    FrameLookup(f)->form.m_ctlSpec = 0;
    FrameLayoutPass();
    // The hook's y is turned round: 500 - 20 = 480 is the top edge, and the control's height of 30
    // puts the bottom edge at 450.
    EXPECT_EQ((FrameRect{10, 450, 110, 480}), OuterOf(f));

    FrameSize size;
    // The height of 0 means none of its own, so the form's 9 is used, while the width of 5 wins
    // over the form's 7.
    FrameSetDefaultSize(f, 5, 0);
    FrameGetDefaultSize(&size, f);
    EXPECT_EQ(5, size.width); // its own where it has one
    EXPECT_EQ(9, size.height);

    // Unbound, a form-anchored frame sits at its parent's client origin.
    FrameLookup(f)->form.m_ctlSpec = -1;
    GetGeometry().content[f] = {40, 30};
    FrameInvalidateLayout(f);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 40, 30}), OuterOf(f));
    IFramePartSetHooks(FRAME_PART_FORM, nullptr);
}

TEST_F(FrameRectTest, ChildOffsetShiftsAndClipsTheChildren) {
    const FrameId p = Place(0, {100, 100}, {200, 200});
    const FrameId c = Place(p, {0, 0}, {50, 50});
    FrameLayoutPass();
    // The offset is rounded to whole units, 10 and -6, which puts the child at 100 + 10 = 110 and
    // 100 - 6 = 94.
    FrameSetChildOffset(p, 10.4f, -5.6f);
    FrameLayoutPass();
    EXPECT_TRUE(FrameLookup(p)->state.Test(FRAME_STATE_CHILD_OFFSET));
    EXPECT_EQ((FrameRect{110, 94, 160, 144}), OuterOf(c));
    FrameRect clip;
    FrameGetClipRect(&clip, p);
    // The clip rectangle stays on the parent itself and does not move with the offset.
    EXPECT_EQ((FrameRect{100, 100, 300, 300}), clip);
    const int before = CountOf(c, FRAME_MSG_MARGINS);
    // Equal to the stored offset after rounding, though not to the numbers first passed in.
    FrameSetChildOffset(p, 10, -6); // the same offset: nothing is queued
    FrameLayoutPass();
    EXPECT_EQ(before, CountOf(c, FRAME_MSG_MARGINS));
}

TEST_F(FrameRectTest, FramesOutsideTheirParentsClipAreClipped) {
    const FrameId p = Place(0, {0, 0}, {100, 100}, FRAME_STYLE_MOUSE_NORMALIZED);
    // The parent clips to its 100 x 100 client area and this child begins at 200, so no part of it
    // can show.
    const FrameId c = Place(p, {200, 200}, {10, 10});
    FrameLayoutPass();
    EXPECT_TRUE(FrameLookup(c)->state.Test(FRAME_STATE_CLIPPED));
    EXPECT_FALSE(FrameIsVisible(c));
    FrameMove(c, {50, 50});
    FrameLayoutPass();
    EXPECT_FALSE(FrameLookup(c)->state.Test(FRAME_STATE_CLIPPED));
    EXPECT_TRUE(FrameIsVisible(c));
}

TEST_F(FrameRectTest, SizeInvalidationReachesTheParent) {
    const FrameId p = Place(0, {0, 0}, {100, 100});
    TakeTrace();
    // With these two styles an invalidated size is passed on: the parent is marked for layout and
    // notified at once, ahead of the next pass.
    const FrameId c =
        FrameCreate(p, FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE, 0, SizedProc, 0, nullptr);
    FrameSetRect(c, {0, 0}, {10, 10});
    FrameLayoutPass();
    // Both counts are taken after the frames have settled, so the checks below measure what the
    // one invalidation adds.
    const int layouts = CountOf(p, FRAME_MSG_LAYOUT);
    const int notices = CountOf(p, FRAME_MSG_NOTIFY);
    FrameInvalidateSize(c);
    EXPECT_TRUE(FrameLookup(p)->state.Test(FRAME_STATE_LAYOUT_DIRTY));
    EXPECT_EQ(notices + 1, CountOf(p, FRAME_MSG_NOTIFY)); // notification 4 from the child
    FrameLayoutPass();
    EXPECT_EQ(layouts + 1, CountOf(p, FRAME_MSG_LAYOUT)); // laid out though its size stayed
    EXPECT_FALSE(FrameLookup(p)->state.Test(FRAME_STATE_LAYOUT_DIRTY));

    // A frame sized by its content is queued to be measured again.
    const FrameId m = Place(p, {0, 0}, {0, 0});
    FrameLayoutPass();
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(m)));
    FrameInvalidateSize(m);
    EXPECT_TRUE(IFrameRectIsQueued(FrameLookup(m)));
    FrameInvalidateSize(c);
    FrameLayoutPass();
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(c)));
}

TEST_F(FrameRectTest, MaxAndDefaultSizesQueueOnlyWhenChanged) {
    const FrameId f = Place(0, {0, 0}, {10, 10});
    FrameLayoutPass();
    // 0x10050 is cut to 0x50, which is 80.
    FrameSetMaxSize(f, 0x10050, 40); // the low 16 bits
    EXPECT_EQ(0x50, FrameLookup(f)->rect.maxSize[0]);
    EXPECT_TRUE(IFrameRectIsQueued(FrameLookup(f)));
    FrameLayoutPass();
    // The same value as the one stored, so nothing has changed and nothing is queued.
    FrameSetMaxSize(f, 0x50, 40);
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(f)));
    // The default of 20 x 20 lies above the frame's 10 x 10 and below the maximum of 80 x 40, so
    // it sets the size.
    FrameSetDefaultSize(f, 20, 20);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 20, 20}), OuterOf(f)); // at least the default size
}

TEST_F(FrameRectTest, PointsAndPixels) {
    const FrameId a = Place(0, {100, 50}, {200, 100});
    const FrameId b = Place(a, {10, 20}, {50, 50});
    FrameLayoutPass();
    FramePoint out;
    // Id 0 maps to the root's space: 100 + 10 + 1 = 111 and 50 + 20 + 2 = 72. The call after it
    // goes the other way and gets the first point back.
    FrameMapPoint(&out, b, {1, 2}, 0);
    EXPECT_EQ(111, out.x);
    EXPECT_EQ(72, out.y);
    FrameMapPoint(&out, 0, {111, 72}, b);
    EXPECT_EQ(1, out.x);
    EXPECT_EQ(2, out.y);
    // Normalized coordinates run from -1 to 1 across the frame. In a frame of 200 x 100, x 0 is
    // the middle, 100, and y -1 the bottom, 0.
    FrameMapNormalizedPoint(&out, a, {0, -1});
    EXPECT_EQ(100, out.x);
    EXPECT_EQ(0, out.y);

    EXPECT_EQ(10, FrameSnapToPixel(10.005f)); // a hundredth of a pixel is tolerated
    // Past the tolerance a single value goes up to the next pixel, while the point below goes to
    // the nearest one.
    EXPECT_EQ(11, FrameSnapToPixel(10.2f));
    FramePoint snapped;
    FrameSnapPointToPixel(&snapped, {10.5f, 11.5f}); // ties to even
    EXPECT_EQ(10, snapped.x);
    EXPECT_EQ(12, snapped.y);
    FrameRect rect;
    FrameSnapRectToPixel(&rect, {0.5f, 1, 2.2f, 3});
    // Edges go up like single values: 0.5 becomes 1 and 2.2 becomes 3, while 1 and 3 are already
    // on a pixel.
    EXPECT_EQ((FrameRect{1, 1, 3, 3}), rect);

    FrameComputeScreenSize(800, 600);
    // A pixel is now 1.1111 units, so 1 lies between two pixels and goes up to the first.
    EXPECT_NEAR(1.1111f, FrameSnapToPixel(1), 0.0001f);
}

using FrameRectDeathTest = FrameRectTest;

TEST_F(FrameRectDeathTest, AssertionTexts) {
    const FrameId f = Place(0, {0, 0}, {10, 10});
    FramePoint out;
    EXPECT_DEATH(FrameMapPoint(&out, f, {0, 0}, f), "Assertion: srcFrameId != dstFrameId");
    EXPECT_DEATH(FrameGetPosition(f, nullptr), "Assertion: position");
    // Id 0 is refused here, although reading the root's placement with it works.
    EXPECT_DEATH(FrameSetRect(0, {0, 0}, {1, 1}), "Assertion: frameId");
    // No frame has this id. The pattern is a regular expression, so its parentheses are escaped.
    EXPECT_DEATH(FrameInvalidateLayout(123), "Assertion: Validate\\(id\\)");
}

} // namespace
