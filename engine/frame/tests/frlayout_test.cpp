// Layout items: children placed by child code against the client edges or
// beside the items placed before them.
#include "engine/frame/tests/frtestutil.h"

using namespace frametest;

namespace {

// Drives layout items on one 400 x 300 owner and checks where its children land and how large the
// owner measures. Each test creates children with Child, adds items with FrameLayoutAdd in the
// order they are to be placed, and then runs FrameLayoutPass to move the children or MeasureOwner
// to get a size alone. An item names its child by code, and its reference is the previous item or
// another item's key. The y axis points up, so bottom items start at 0 and top items end at 300.
constexpr float GAP = 5;

class FrameLayoutTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Content sizes are keyed by frame id and outlive a test, so they are cleared before a new
        // frame can get an id that an earlier test used.
        GetGeometry() = {};
        // Text style 0 is 5 units high: the gap between neighbours.
        IFramePartHooks text = {};
        // The hook also checks its argument: a layout that asked for the gap in a style other than
        // 0 would fail here.
        text.textStyleHeight = [](uint32_t style) {
            EXPECT_EQ(0u, style);
            return GAP;
        };
        IFramePartSetHooks(FRAME_PART_TEXT, &text);
        // The owner sits at the screen origin, so the outer rectangles that the tests expect are
        // also positions in its client area.
        m_owner = Place(0, {0, 0}, {400, 300});
        FrameLayoutPass();
    }
    // The hook goes before the base class tears down, so the fixed gap does not carry over into
    // tests that use other fixtures.
    void TearDown() override {
        IFramePartSetHooks(FRAME_PART_TEXT, nullptr);
        FrameTest::TearDown();
    }

    // The code is what FrameLayoutAdd refers to; the returned id serves the checks. The content
    // size can be set only after FrameCreate, because it is stored under the new id.
    FrameId Child(uint32_t code, FrameSize content, uint32_t styles = 0) {
        const FrameId id = FrameCreate(m_owner, styles, code, SizedProc, 0, nullptr);
        GetGeometry().content[id] = content;
        return id;
    }

    // Offers the whole client size, 400 x 300, and returns what the items need of it, which may be
    // less.
    FrameSize MeasureOwner() {
        FrameSize size;
        FrameMeasure(&size, m_owner, {400, 300});
        return size;
    }

    FrameId m_owner = 0;
};

TEST_F(FrameLayoutTest, AbsoluteItemAtTheRightEdge) {
    const FrameId child = Child(1, {50, 20});
    // With no vertical flag the item is centred: y runs from (300 - 20) / 2 = 140 to 160, and x
    // from 400 - 50 = 350 to 400.
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_RIGHT, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{350, 140, 400, 160}), OuterOf(child)); // right edge, centred vertically
    // The child's size now lays the owner out again.
    EXPECT_TRUE(FrameTestStyles(child, FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE) ==
                (FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE));
    // A lone item has no neighbour, so no GAP is added to either dimension.
    const FrameSize size = MeasureOwner();
    EXPECT_EQ(50, size.width); // exactly the child
    EXPECT_EQ(20, size.height);
}

TEST_F(FrameLayoutTest, ItemsReferToThePreviousItemOrByKey) {
    const FrameId c1 = Child(1, {50, 20});
    const FrameId c2 = Child(2, {30, 10});
    const FrameId c3 = Child(3, {40, 15});
    const FrameId c4 = Child(4, {20, 10});
    const FrameId c5 = Child(5, {10, 10});
    // The first item is absolute whatever its flags say.
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_LEFT | FRAME_LAYOUT_BOTTOM, FRAME_LAYOUT_PREVIOUS);
    // Starts at 50 + GAP = 55, because item 1 ends at x 50.
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_GAP, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 3, FRAME_LAYOUT_ABOVE, 1); // above item 1, in its region's column
    // An item whose child is missing still takes its place for the next.
    FrameLayoutAdd(m_owner, 9, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_RIGHT | FRAME_LAYOUT_TOP,
                   FRAME_LAYOUT_PREVIOUS);
    // Item 9 stands as an empty rectangle in the corner (400, 300), so child 4 ends at x 400 and
    // hangs from y 300. If item 9 were dropped, "previous" would mean item 3 and child 4 would
    // land elsewhere.
    FrameLayoutAdd(m_owner, 4, FRAME_LAYOUT_LEFT_OF, FRAME_LAYOUT_PREVIOUS);
    // The last argument is a key and not an index: key 4 belongs to the item that was added fifth.
    FrameLayoutAdd(m_owner, 5, FRAME_LAYOUT_BELOW | FRAME_LAYOUT_RIGHT, 4);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 50, 20}), OuterOf(c1));
    EXPECT_EQ((FrameRect{55, 0, 85, 10}), OuterOf(c2));
    EXPECT_EQ((FrameRect{0, 20, 40, 35}), OuterOf(c3));
    EXPECT_EQ((FrameRect{380, 290, 400, 300}), OuterOf(c4));
    EXPECT_EQ((FrameRect{390, 280, 400, 290}), OuterOf(c5)); // below item 4, right edges aligned
}

TEST_F(FrameLayoutTest, BandWideningUsesTheWholeColumn) {
    const FrameId wide = Child(1, {100, 20});
    const FrameId narrow = Child(2, {40, 20});
    const FrameId banded = Child(3, {30, 10});
    const FrameId plain = Child(4, {30, 10});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_LEFT | FRAME_LAYOUT_BOTTOM,
                   FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_LEFT, FRAME_LAYOUT_PREVIOUS);
    // Items 3 and 4 refer to the same item 2 and differ in the band flag alone. With it the item
    // clears the widest one in the column, which ends at x 100; without it the item starts where
    // item 2 ends, at x 40.
    FrameLayoutAdd(m_owner, 3, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_BAND | FRAME_LAYOUT_BOTTOM, 2);
    FrameLayoutAdd(m_owner, 4, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_BOTTOM, 2);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 100, 20}), OuterOf(wide));
    EXPECT_EQ((FrameRect{0, 20, 40, 40}), OuterOf(narrow));
    EXPECT_EQ((FrameRect{100, 20, 130, 30}), OuterOf(banded)); // beside the whole left column
    EXPECT_EQ((FrameRect{40, 20, 70, 30}), OuterOf(plain));    // beside the reference alone
}

TEST_F(FrameLayoutTest, MeasuringMovesNothing) {
    const FrameId a = Child(1, {50, 20});
    const FrameId b = Child(2, {30, 10});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_LEFT | FRAME_LAYOUT_BOTTOM, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_ABOVE, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutPass();
    const FrameRect beforeA = OuterOf(a);
    const FrameRect beforeB = OuterOf(b);
    // Only the stored content changes and nothing is invalidated, so the measure sees 70 x (25 +
    // 10) while the placed rectangle stays 50 x 20.
    GetGeometry().content[a] = {70, 25};
    const FrameSize size = MeasureOwner();
    EXPECT_EQ(70, size.width);
    EXPECT_EQ(35, size.height);
    // A measure that placed children on the way would leave them queued here, and the pass below
    // would then move them.
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(a)));
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(b)));
    FrameLayoutPass();
    EXPECT_EQ(beforeA, OuterOf(a));
    EXPECT_EQ(beforeB, OuterOf(b));
    FramePosition position;
    FrameGetPosition(a, &position);
    // The stored position must also keep the placed width 50, not the measured 70.
    EXPECT_EQ(50, position.right);

    // Only placing does.
    FrameInvalidateLayout(m_owner);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 70, 25}), OuterOf(a));
    EXPECT_EQ((FrameRect{0, 25, 30, 35}), OuterOf(b));
}

TEST_F(FrameLayoutTest, RowWidthIsTheCentreWithTwiceTheWiderSide) {
    Child(1, {100, 10});
    Child(2, {30, 10});
    Child(3, {50, 10});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_ABSOLUTE, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_LEFT, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 3, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_RIGHT, FRAME_LAYOUT_PREVIOUS);
    const FrameSize size = MeasureOwner();
    // 100 + 2 x 50 + 2 x 5 = 210. The centre item stays in the middle, so the left side reserves
    // 50 as well although its own item needs 30.
    EXPECT_EQ(100 + 2 * 50 + 2 * GAP, size.width);
    EXPECT_EQ(10, size.height);
}

TEST_F(FrameLayoutTest, ColumnHeightStacksBottomAndTop) {
    Child(1, {10, 30});
    Child(2, {10, 20});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_BOTTOM | FRAME_LAYOUT_LEFT,
                   FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_TOP | FRAME_LAYOUT_LEFT,
                   FRAME_LAYOUT_PREVIOUS);
    const FrameSize size = MeasureOwner();
    EXPECT_EQ(10, size.width);
    // 30 + 20 + 5 = 55: one gap, since nothing stands in the middle row. Both items share the left
    // column, so the width stays 10.
    EXPECT_EQ(30 + 20 + GAP, size.height);
}

TEST_F(FrameLayoutTest, AbsoluteItemBesideAnotherRegionNeedsBoth) {
    // The second item sits in the centre column but beside the first: the
    // row must hold twice the first's width on either side of it.
    Child(1, {60, 10});
    Child(2, {40, 10});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_LEFT, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_RIGHT_OF, FRAME_LAYOUT_PREVIOUS);
    const FrameSize size = MeasureOwner();
    // An item 40 wide centred in W starts at (W - 40) / 2, which must be at least 60 + 5, so W is
    // 170.
    EXPECT_EQ(2 * (60 + GAP) + 40, size.width); // more than the row's own 40 + 2 x 60 + gap
}

TEST_F(FrameLayoutTest, ChildrenStayInsideTheClientArea) {
    const FrameId a = Child(1, {350, 20});
    const FrameId b = Child(2, {100, 20});
    const FrameId big = Child(3, {500, 20});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_LEFT | FRAME_LAYOUT_BOTTOM, FRAME_LAYOUT_PREVIOUS);
    // It would span 350 to 450, so it moves left by 50 and overlaps item 1: staying inside counts
    // for more than staying beside the reference.
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_RIGHT_OF, FRAME_LAYOUT_PREVIOUS);
    // Aligned right it would start at -100. The left edge wins, and the child sticks out at the
    // right instead.
    FrameLayoutAdd(m_owner, 3, FRAME_LAYOUT_ABSOLUTE | FRAME_LAYOUT_RIGHT | FRAME_LAYOUT_TOP,
                   FRAME_LAYOUT_PREVIOUS);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 350, 20}), OuterOf(a));
    EXPECT_EQ((FrameRect{300, 0, 400, 20}), OuterOf(b));    // pushed back inside
    EXPECT_EQ((FrameRect{0, 280, 500, 300}), OuterOf(big)); // wider than the area: at 0
}

TEST_F(FrameLayoutTest, SizesFromTheReferenceAndTheArea) {
    const FrameId a = Child(1, {50, 40});
    const FrameId same = Child(2, {10, 10});
    const FrameId fill = Child(3, {10, 10});
    const FrameId most = Child(4, {10, 100});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_LEFT | FRAME_LAYOUT_BOTTOM, FRAME_LAYOUT_PREVIOUS);
    // Beside its reference an item takes over the height alone: 10 x 10 becomes 10 x 40.
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_SAME_SIZE, 1);
    FrameLayoutAdd(m_owner, 3, FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_FILL_WIDTH, 1);
    // The larger of the two heights is used, max(100, 40) = 100, so here the child keeps its own.
    FrameLayoutAdd(m_owner, 4, FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_AT_LEAST_REF, 2);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 50, 40}), OuterOf(a));
    EXPECT_EQ((FrameRect{50, 0, 60, 40}), OuterOf(same));  // the reference's height
    EXPECT_EQ((FrameRect{0, 40, 400, 50}), OuterOf(fill)); // the whole width
    EXPECT_EQ((FrameRect{60, 0, 70, 100}), OuterOf(most)); // at least the reference's height
}

TEST_F(FrameLayoutTest, HiddenAndFloatingChildren) {
    const FrameId hidden = Child(1, {50, 20}, FRAME_STYLE_HIDDEN);
    const FrameId next = Child(2, {30, 10});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_LEFT | FRAME_LAYOUT_BOTTOM | FRAME_LAYOUT_SKIP_HIDDEN,
                   FRAME_LAYOUT_PREVIOUS);
    // The skipped item leaves an empty rectangle at the corner, so this child starts at x 0; once
    // item 1 is shown it starts at 50.
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_RIGHT_OF, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{0, 0, 30, 10}), OuterOf(next)); // the hidden child took no room
    FrameShow(hidden, true);
    FrameInvalidateLayout(m_owner);
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{50, 0, 80, 10}), OuterOf(next));
}

TEST_F(FrameLayoutTest, PopupChildIsLeftOutOfTheMeasure) {
    Child(1, {50, 20}, FRAME_STYLE_POPUP);
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_ABSOLUTE, FRAME_LAYOUT_PREVIOUS);
    const FrameSize size = MeasureOwner();
    // The item is still in the list, but its child adds neither its 50 x 20 nor a gap.
    EXPECT_EQ(0, size.width);
    EXPECT_EQ(0, size.height);
}

TEST_F(FrameLayoutTest, OwnerDestroyedWhileAChildIsMeasured) {
    const FrameId a = Child(1, {0, 0});
    Child(2, {10, 10});
    FrameLayoutAdd(m_owner, 1, FRAME_LAYOUT_ABSOLUTE, FRAME_LAYOUT_PREVIOUS);
    FrameLayoutAdd(m_owner, 2, FRAME_LAYOUT_ABOVE, FRAME_LAYOUT_PREVIOUS);
    const FrameId owner = m_owner;
    // The owner goes while its first item is being measured and the second is still to come, so
    // the pass must stop using the item list once the call returns. The id is copied because the
    // lambda does not capture the fixture.
    GetHook() = [a, owner](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_MEASURE && hdr.frameId == a)
            FrameDestroy(owner);
        return false;
    };
    FrameLayoutPass();
    EXPECT_FALSE(FrameExists(owner));
}

} // namespace
