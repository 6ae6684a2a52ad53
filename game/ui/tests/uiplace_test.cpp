// The placement bits of a rectangle in its parent: the nearer edge in each
// direction, or none where the middle is nearer and centring is allowed.

#include "game/ui/ui.h"

#include <gtest/gtest.h>

namespace {

TEST(UiPlace, TheNearestEdgeOrTheMiddle) {
    struct Case {
        FramePoint pos;
        FrameSize size;
        bool noCentre;
        uint32_t bits;
    };
    const FrameSize parent = {1000, 800};
    const Case cases[] = {
        {{0, 0}, {100, 100}, false, UI_PLACE_LEFT | UI_PLACE_LOWER},
        {{900, 700}, {100, 100}, false, UI_PLACE_RIGHT | UI_PLACE_UPPER},
        {{900, 0}, {100, 100}, false, UI_PLACE_RIGHT | UI_PLACE_LOWER},
        {{0, 700}, {100, 100}, false, UI_PLACE_LEFT | UI_PLACE_UPPER},
        // Exactly in the middle: centred both ways, unless centring is off,
        // where equal distances give the left and lower edges.
        {{450, 350}, {100, 100}, false, 0},
        {{450, 350}, {100, 100}, true, UI_PLACE_LEFT | UI_PLACE_LOWER},
        // Nearer the middle than the right edge, yet on the right.
        {{600, 100}, {100, 100}, false, UI_PLACE_LOWER},
        {{600, 100}, {100, 100}, true, UI_PLACE_RIGHT | UI_PLACE_LOWER},
        // Beyond the parent's edges the distances still count.
        {{-50, 780}, {100, 100}, false, UI_PLACE_LEFT | UI_PLACE_UPPER},
        {{1200, -40}, {100, 100}, false, UI_PLACE_RIGHT | UI_PLACE_LOWER},
        // Almost as wide as the parent: both edges equally near, the middle nearer.
        {{50, 0}, {900, 100}, false, UI_PLACE_LOWER},
        {{50, 0}, {900, 100}, true, UI_PLACE_LEFT | UI_PLACE_LOWER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x << "," << c.pos.y << " " << c.size.width << "x"
                                        << c.size.height << (c.noCentre ? " no centre" : ""));
        EXPECT_EQ(c.bits, UiComputePopupPlacement(c.pos, c.size, parent, c.noCentre));
    }
}

} // namespace
