// The side of its parent a popup or a placement container lies nearest to:
// what lies at an edge grows away from it.
#include "game/ui/ui.h"

#include <cmath>

namespace {

// The bit of the nearer edge along one direction, or 0 when the middle is
// nearer than both edges and centring is allowed.
uint32_t NearerEdge(float at, float extent, float parentExtent, bool noCentre, uint32_t lowBit,
                    uint32_t highBit) {
    const float toLow = std::fabs(at);
    const float toHigh = std::fabs(at + extent - parentExtent);
    if (!noCentre) {
        const float toMiddle = std::fabs(at + extent / 2 - parentExtent / 2);
        if (toMiddle < std::fmin(toLow, toHigh))
            return 0;
    }
    return toLow > toHigh ? highBit : lowBit;
}

} // namespace

uint32_t UiComputePopupPlacement(const FramePoint& pos, const FrameSize& size, const FrameSize& parentSize,
                                 bool noCentre) {
    return NearerEdge(pos.x, size.width, parentSize.width, noCentre, UI_PLACE_LEFT, UI_PLACE_RIGHT) |
           NearerEdge(pos.y, size.height, parentSize.height, noCentre, UI_PLACE_LOWER, UI_PLACE_UPPER);
}
