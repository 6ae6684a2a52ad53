// Window records and the frame positions they stand for. A record keeps its
// floats in the order horizontal near, vertical far, horizontal far,
// vertical near; a frame position in the order left, bottom, right, top.
// Either way round the floats go first, fourth, third, second, so the two
// conversions are each other's inverse.
#include "engine/frame/frlayout.h"

#include "game/pref/prefint.h"

#include "base/os/core/err.h"

#include <cmath>

namespace {

struct AnchorBit {
    uint32_t record;
    uint32_t position;
};

constexpr AnchorBit ANCHOR_BITS[] = {
    {PREF_WINDOW_DEFAULT, FRAME_ANCHOR_FORM},         {PREF_WINDOW_ANCHOR_LEFT, FRAME_ANCHOR_LEFT},
    {PREF_WINDOW_ANCHOR_TOP, FRAME_ANCHOR_TOP},       {PREF_WINDOW_ANCHOR_RIGHT, FRAME_ANCHOR_RIGHT},
    {PREF_WINDOW_ANCHOR_BOTTOM, FRAME_ANCHOR_BOTTOM},
};

} // namespace

bool IPrefIsWindowValid(const PrefWindow& record) {
    if (record.flags & ~(PREF_WINDOW_VISIBLE | PREF_WINDOW_PLACEMENT_MASK))
        return false;
    for (const float coord : record.coords) {
        if (!std::isfinite(coord))
            return false;
    }
    return true;
}

bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b) {
    if (a.flags != b.flags)
        return false;
    for (uint32_t index = 0; index < 4; ++index) {
        if (a.coords[index] != b.coords[index])
            return false;
    }
    return true;
}

void PrefWindowToPosition(const PrefWindow& record, FramePosition* position) {
    ASSERT(position);
    position->anchorFlags = 0;
    for (const AnchorBit& bit : ANCHOR_BITS) {
        if (record.flags & bit.record)
            position->anchorFlags |= bit.position;
    }
    position->left = record.coords[0];
    position->bottom = record.coords[3];
    position->right = record.coords[2];
    position->top = record.coords[1];
}

void PrefWindowFromPosition(uint32_t pref, const FramePosition& position, PrefWindow* record) {
    ASSERT(record);
    PrefGetWindow(pref, record);
    record->flags &= ~PREF_WINDOW_PLACEMENT_MASK;
    for (const AnchorBit& bit : ANCHOR_BITS) {
        if (position.anchorFlags & bit.position)
            record->flags |= bit.record;
    }
    record->coords[0] = position.left;
    record->coords[1] = position.top;
    record->coords[2] = position.right;
    record->coords[3] = position.bottom;
}
