// Margin placement: docking children against the edges of a shrinking rectangle.
#include "engine/frame/tests/frtestutil.h"

using namespace frametest;

namespace {

// Docks children in a margin rectangle that each placement may shrink, and checks the rectangle,
// the reported position and size, and the frame itself. FramePlaceInMargins moves a frame, while
// FrameMarginsPlace only adds up the room the frames would occupy. Both update the caller's
// margins, so the order of calls decides where the next child goes. FrameMarginsShrink and
// FrameMarginsAddOccupied are tested alone for the edge arithmetic. The y axis points up.
class FrameMarginTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        GetGeometry() = {};
        // The offset of 100 makes client and screen positions differ, and the size differs from
        // the 300 x 200 margins used below, so a mix-up of either shows in the results.
        m_parent = Place(0, {100, 100}, {400, 300});
        FrameLayoutPass();
    }

    // The frame starts with an empty rectangle, so a size found later comes from the placement
    // under test.
    FrameId Child(FrameSize content) {
        const FrameId id = Place(m_parent, {0, 0}, {0, 0});
        GetGeometry().content[id] = content;
        return id;
    }

    FrameId m_parent = 0;
};

TEST_F(FrameMarginTest, PlacementFlags) {
    using P = FrameMarginsParams;
    struct Case {
        uint32_t flags;
        // Says which of width and height count and how; an input without its bit is ignored, so
        // those rows hold 0.
        uint32_t inputMask;
        float width, height;
        FrameSize content;
        // Relative to the parent's client area; the outer rectangle is expected 100 further on
        // both axes.
        FramePoint pos;
        FrameSize size;
        FrameRect margins; // afterwards, from {0, 0, 300, 200}
    };
    // Some rows traced: 0x8 puts the child at 300 - 100 = 200 and, with 0x80, pulls the right
    // margin in to 200. 0x10 puts it at 200 - 40 = 160. 0x2 centres it at (300 - 100) / 2 = 100
    // and (200 - 40) / 2 = 80. For content 80 wide, a maximum of 50 gives 50, a minimum of 50
    // leaves 80, and a minimum of 150 gives 150.
    static const Case kCases[] = {
        // Against the left edge, then consumed: the margins start where it ends.
        {0x4 | 0x1 | 0x80, 0, 0, 0, {100, 40}, {0, 0}, {100, 40}, {100, 0, 300, 200}},
        // Across the width: the margins collapse to zero width at their middle.
        {0x20 | 0x1 | 0x80, 0, 0, 0, {100, 40}, {0, 0}, {300, 40}, {150, 0, 150, 200}},
        // Centred on both axes at the measured size; nothing consumed.
        {0x2, 0, 0, 0, {100, 40}, {100, 80}, {100, 40}, {0, 0, 300, 200}},
        {0x2 | 0x80, 0, 0, 0, {100, 40}, {100, 80}, {100, 40}, {0, 0, 300, 200}},
        {0x8 | 0x1 | 0x80, 0, 0, 0, {100, 40}, {200, 0}, {100, 40}, {0, 0, 200, 200}},
        {0x4 | 0x10 | 0x100, 0, 0, 0, {100, 40}, {0, 160}, {100, 40}, {0, 0, 300, 160}},
        {0x4 | 0x1 | 0x100, 0, 0, 0, {100, 40}, {0, 0}, {100, 40}, {0, 40, 300, 200}},
        {0x4 | 0x40 | 0x100, 0, 0, 0, {100, 40}, {0, 0}, {100, 200}, {0, 100, 300, 100}},
        // The input width as a maximum, a minimum, or as it stands.
        {0x4 | 0x1, P::INPUT_WIDTH_MAX, 50, 0, {80, 40}, {0, 0}, {50, 40}, {0, 0, 300, 200}},
        {0x4 | 0x1, P::INPUT_WIDTH_MIN, 50, 0, {80, 40}, {0, 0}, {80, 40}, {0, 0, 300, 200}},
        {0x4 | 0x1, P::INPUT_WIDTH_MIN, 150, 0, {80, 40}, {0, 0}, {150, 40}, {0, 0, 300, 200}},
        {0x4 | 0x1, P::INPUT_HEIGHT_MAX, 0, 10, {80, 40}, {0, 0}, {80, 10}, {0, 0, 300, 200}},
        {0x4 | 0x10,
         P::INPUT_WIDTH | P::INPUT_HEIGHT,
         30,
         20,
         {80, 40},
         {0, 180},
         {30, 20},
         {0, 0, 300, 200}},
    };
    for (const Case& c : kCases) {
        // A new child for each row, destroyed at the end of it, so no size or position carries
        // over to the next.
        const FrameId child = Child(c.content);
        FrameRect margins = {0, 0, 300, 200};
        // The outputs start at -1, a value that no row expects, so a call that leaves one
        // unwritten fails.
        FrameMarginsParams params = {c.inputMask, c.width, c.height, {-1, -1}, {-1, -1}};
        FramePlaceInMargins(child, c.flags, &margins, &params);
        // The flags appear in decimal: 0x4 | 0x1 | 0x80 is reported as 133.
        const std::string label = "flags " + std::to_string(c.flags) + " mask " + std::to_string(c.inputMask);
        EXPECT_EQ(c.margins, margins) << label;
        EXPECT_EQ(c.pos.x, params.outPos.x) << label;
        EXPECT_EQ(c.pos.y, params.outPos.y) << label;
        EXPECT_EQ(c.size.width, params.outSize.width) << label;
        EXPECT_EQ(c.size.height, params.outSize.height) << label;
        // The outputs are filled in by the call itself, whereas the frame's outer rectangle is
        // read after a layout pass.
        FrameLayoutPass();
        EXPECT_EQ((FrameRect{100 + c.pos.x, 100 + c.pos.y, 100 + c.pos.x + c.size.width,
                             100 + c.pos.y + c.size.height}),
                  OuterOf(child))
            << label;
        FrameDestroy(child);
    }
}

TEST_F(FrameMarginTest, FixedSizesAreNotMeasured) {
    const FrameId child = Child({80, 40});
    FrameRect margins = {0, 0, 300, 200};
    FrameMarginsParams params = {FrameMarginsParams::INPUT_HEIGHT, 0, 25, {}, {}};
    // The width comes from the margins (300) and the height from the input (25), so nothing is
    // left for the content to decide and the child must not be asked.
    FramePlaceInMargins(child, 0x20 | 0x1, &margins, &params);
    EXPECT_EQ(0, CountOf(child, FRAME_MSG_MEASURE));
    EXPECT_EQ(300, params.outSize.width);
    EXPECT_EQ(25, params.outSize.height);
    // Without parameters the height has to come from the content, so the count rises from 0 to 1.
    // The margins are still whole, as neither call consumed them.
    FramePlaceInMargins(child, 0x4 | 0x1, &margins, nullptr); // no parameters: measured
    EXPECT_EQ(1, CountOf(child, FRAME_MSG_MEASURE));
}

TEST_F(FrameMarginTest, MeasuringStacksWithoutMoving) {
    const FrameId a = Child({100, 40});
    const FrameId b = Child({80, 30});
    const FrameId c = Child({120, 20});
    FrameLayoutPass();
    const FrameRect before = OuterOf(a);

    FrameRect margins = {0, 0, 300, 200};
    FrameSize occupied = {0, 0};
    // The bottom margin rises to 40, 70 and then 90, and each call starts from what the one before
    // left.
    for (const FrameId id : {a, b, c})
        FrameMarginsPlace(id, 0x4 | 0x1 | 0x100, &margins, &occupied, nullptr);
    EXPECT_EQ(120, occupied.width); // the widest, without horizontal consumption
    EXPECT_EQ(90, occupied.height); // stacked
    EXPECT_EQ((FrameRect{0, 90, 300, 200}), margins);
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(a)));
    FrameLayoutPass();
    EXPECT_EQ(before, OuterOf(a));

    // Both values accumulate over calls, so both have to be reset before the second run.
    occupied = {0, 0};
    margins = {0, 0, 300, 200};
    // Consumed sideways, the widths add up to 100 + 80 = 180 and the height is that of the tallest
    // child, 40.
    FrameMarginsPlace(a, 0x4 | 0x1 | 0x80, &margins, &occupied, nullptr);
    FrameMarginsPlace(b, 0x4 | 0x1 | 0x80, &margins, &occupied, nullptr);
    EXPECT_EQ(180, occupied.width);
    EXPECT_EQ(40, occupied.height);
}

TEST_F(FrameMarginTest, ShrinkingNeverCrossesEdges) {
    struct Case {
        float distance;
        uint32_t flags;
        FrameRect after;
    };
    // With opposite edges the lower one moves first: shrinking 0 to 200 by 150 takes the bottom to
    // 150, and the top, on its way to 50, stops there. The result is empty but never reversed.
    static const Case kCases[] = {
        {50, 0x4, {50, 0, 300, 200}},          {500, 0x8, {0, 0, 0, 200}}, // the right edge stops at the left
        {500, 0x4, {300, 0, 300, 200}},        {30, 0x1 | 0x10, {0, 30, 300, 170}},
        {150, 0x1 | 0x10, {0, 150, 300, 150}},
    };
    for (const Case& c : kCases) {
        FrameRect margins = {0, 0, 300, 200};
        FrameMarginsShrink(c.distance, c.flags, &margins);
        EXPECT_EQ(c.after, margins) << c.distance << " " << c.flags;
    }

    FrameRect margins = {0, 0, 300, 200};
    FrameSize occupied = {1, 2};
    // The distance is added to what is already counted, 1 + 50 and 2 + 50, on each axis that has
    // an edge flag.
    FrameMarginsAddOccupied(50, 0x4 | 0x10, &margins, &occupied);
    EXPECT_EQ((FrameRect{50, 0, 300, 150}), margins);
    EXPECT_EQ(51, occupied.width);
    EXPECT_EQ(52, occupied.height);
    // Between 50 and 300 there are 250 units left, so the width grows from 51 to 301 and not to
    // 551.
    FrameMarginsAddOccupied(500, 0x8, &margins, &occupied); // only what was there
    EXPECT_EQ(301, occupied.width);
}

using FrameMarginDeathTest = FrameMarginTest;

// GoogleTest runs suites whose names end in DeathTest before the others. Each death statement runs
// in a child process, so one child frame and one rectangle serve all the checks. The expected
// texts are regular expressions, hence the escaped brackets and asterisk.
TEST_F(FrameMarginDeathTest, AssertionTexts) {
    const FrameId child = Child({10, 10});
    FrameRect margins = {0, 0, 300, 200};
    // The left edge 10 lies beyond the right edge 0.
    FrameRect crossed = {10, 0, 0, 200};
    FrameSize occupied;
    // The comparison is strict, so the first illegal bit alone is already refused.
    FrameMarginsParams bad = {FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST, 0, 0, {}, {}};
    EXPECT_DEATH(FramePlaceInMargins(child, 0x5, nullptr, nullptr), "Assertion: margins");
    EXPECT_DEATH(FramePlaceInMargins(child, 0x5, &crossed, nullptr),
                 "Assertion: MathRectIsValid\\(\\*margins\\)");
    EXPECT_DEATH(FramePlaceInMargins(child, 0x5, &margins, &bad),
                 "Assertion: params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    EXPECT_DEATH(FramePlaceInMargins(child, 0x1, &margins, nullptr),
                 "No horizontal placement flags were specified.");
    EXPECT_DEATH(FramePlaceInMargins(child, 0x4, &margins, nullptr),
                 "No vertical placement flags were specified.");
    EXPECT_DEATH(FramePlaceInMargins(0, 0x5, &margins, nullptr), "Assertion: frameId");
    EXPECT_DEATH(FrameMarginsPlace(child, 0x5, &margins, nullptr, nullptr), "Assertion: occupiedDims");
    // 0x80 names no edge, so there is nothing that could be moved.
    EXPECT_DEATH(FrameMarginsShrink(1, 0x80, &margins), "Assertion: marginsFlags & EDGE_FLAGS");
    EXPECT_DEATH(FrameMarginsShrink(1, 0x1, nullptr), "Assertion: margins");
    EXPECT_DEATH(FrameMarginsAddOccupied(1, 0x1, &margins, nullptr), "Assertion: occupiedDims");
    (void)occupied;
}

} // namespace
