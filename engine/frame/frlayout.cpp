// Layout items: a frame's list of children to place by child code, each
// against the frame's client edges or beside an item placed before it.

#include "engine/frame/frint.h"

#include "base/rtl/core/math.h"

// Sizes and places a frame's children from an ordered list of items, in coordinates whose y grows
// upwards from the bottom edge. IFrameLayoutMeasure and IFrameLayoutPlace both walk the list
// through Run, which resolves an item's reference, sizes the child and records its rectangle in a
// LayoutState that later items build on, so list order matters. Placing then moves and resizes the
// child; measuring leaves it where it is and afterwards derives the frame's size from the nine
// regions. Messages to children can destroy frames on the way, so the owner is looked up again by
// id between steps.
struct FrameLayoutItem {
    uint32_t childCode;
    uint32_t flags;
    uint32_t siblingKey; // FRAME_LAYOUT_PREVIOUS: the item run just before
};

namespace {

constexpr uint32_t SIDE_X = FRAME_LAYOUT_RIGHT_OF | FRAME_LAYOUT_LEFT_OF;
constexpr uint32_t SIDE_Y = FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_BELOW;

constexpr unsigned REGIONS = 9;

// What one run of the list builds: the rectangles placed so far, relative
// to the client origin, and the nine regions (row x 3 + column; column 0
// centre, 1 left, 2 right; row 0 bottom, 1 middle, 2 top).
struct LayoutState {
    LayoutState(float width, float height) : W(width), H(height) {
        // Each region starts as a single point at its anchor, so growing it by Min and Max later
        // spans from the anchor to the items. For 200 x 100, region 0 starts at (100, 0), region 4
        // at (0, 50) and region 8 at (200, 100).
        for (unsigned index = 0; index < REGIONS; ++index) {
            static const float colX[] = {0.5f, 0, 1};
            static const float rowY[] = {0, 0.5f, 1};
            const float x = colX[index % 3] * W;
            const float y = rowY[index / 3] * H;
            regions[index] = {x, y, x, y};
        }
    }

    TArray<uint32_t> anchorFlags; // region flags of each placed item
    // Runs parallel to anchorFlags and rects: Run appends to all three together, so one index
    // names the same item in each.
    TArray<uint32_t> keys;
    TArray<FrameRect> rects{16};
    FrameRect regions[REGIONS];
    float W;
    float H;
};

// How an item ran, for the measure's adjustment.
struct ItemRun {
    // False for a popup or overlay passed over while measuring; refRegionFlags then means nothing.
    bool ran;
    uint32_t refRegionFlags;
};

float LineGap() {
    // The text part may supply no height hook; the gap is then 0.
    const auto height = IFramePartGetHooks(FRAME_PART_TEXT).textStyleHeight;
    return height ? height(0) : 0;
}

unsigned RegionRow(uint32_t regionFlags) {
    // BOTTOM wins over TOP when both are set, and neither means the middle. Flags of 0 therefore
    // name region 3, middle row and centre column.
    return (regionFlags & FRAME_LAYOUT_BOTTOM) ? 0 : (regionFlags & FRAME_LAYOUT_TOP) ? 2 : 1;
}

unsigned RegionColumn(uint32_t regionFlags) {
    return (regionFlags & FRAME_LAYOUT_LEFT) ? 1 : (regionFlags & FRAME_LAYOUT_RIGHT) ? 2 : 0;
}

unsigned RegionOf(uint32_t regionFlags) {
    return RegionRow(regionFlags) * 3 + RegionColumn(regionFlags);
}

bool IsEmpty(const FrameRect& r) {
    // A region with extent along one axis only still counts as empty.
    return !(r.x0 < r.x1 && r.y0 < r.y1);
}

// A centre-column region counts twice its reach from the centre line; so
// does a middle-row region vertically.
float RegionWidth(const LayoutState& st, unsigned index) {
    const FrameRect& r = st.regions[index];
    // The content is centred on the line, so the wider side sets the room for both. With W = 200
    // and a region from 80 to 130, the reaches are 20 and 30, giving 60 rather than 50.
    if (index % 3 == 0)
        return 2 * Max(r.x1 - st.W / 2, st.W / 2 - r.x0);
    return r.x1 - r.x0;
}

float RegionHeight(const LayoutState& st, unsigned index) {
    const FrameRect& r = st.regions[index];
    if (index / 3 == 1)
        return 2 * Max(r.y1 - st.H / 2, st.H / 2 - r.y0);
    return r.y1 - r.y0;
}

// The extent of one row (or column) of regions: the centre with twice the
// wider side, or the two sides, with a gap between neighbours.
float Combine(const LayoutState& st, unsigned side1, unsigned centre, unsigned side2, float gap,
              float (*extent)(const LayoutState&, unsigned)) {
    // n counts the non-empty regions; n - 1 gaps go between them. Sides of 50 and 30 with a gap of
    // 5 give 85 without a centre; with a centre of 40 they give 40 + 2 * 50 + 2 * 5 = 150, since
    // the centre must stay in the middle.
    unsigned n = (IsEmpty(st.regions[side1]) ? 0 : 1) + (IsEmpty(st.regions[side2]) ? 0 : 1);
    float sum;
    if (IsEmpty(st.regions[centre])) {
        if (!n)
            return 0;
        sum = extent(st, side1) + extent(st, side2);
    } else {
        sum = extent(st, centre) + 2 * Max(extent(st, side1), extent(st, side2));
        ++n;
    }
    return (float)(n - 1) * gap + sum;
}

// The band of the column and the row of regions that a region belongs to.
FrameRect Band(const LayoutState& st, uint32_t regionFlags) {
    // The x span covers the column over all three rows, the y span covers the row over all three
    // columns. Regions without items still count through their anchor points.
    FrameRect band;
    const unsigned column = RegionColumn(regionFlags);
    const unsigned row = RegionRow(regionFlags);
    float minX = st.regions[column].x0;
    float maxX = st.regions[column].x1;
    float minY = st.regions[row * 3].y0;
    float maxY = st.regions[row * 3].y1;
    for (unsigned k = 0; k < 3; ++k) {
        minX = Min(minX, st.regions[k * 3 + column].x0);
        maxX = Max(maxX, st.regions[k * 3 + column].x1);
        minY = Min(minY, st.regions[row * 3 + k].y0);
        maxY = Max(maxY, st.regions[row * 3 + k].y1);
    }
    // The outer side of an edge column or row is pinned to the client edge, whatever the items
    // there cover.
    band.x0 = column == 1 ? 0 : minX;
    band.x1 = column == 2 ? st.W : maxX;
    band.y0 = row == 0 ? 0 : minY;
    band.y1 = row == 2 ? st.H : maxY;
    return band;
}

FrameSize AvailableSize(const LayoutState& st, uint32_t flags, const FrameRecord* child, const FrameRect& R,
                        float gap) {
    const float W = st.W;
    const float H = st.H;
    FrameSize avail;
    if (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) {
        avail = {1, 1};
    } else if (flags & FRAME_LAYOUT_ABSOLUTE) {
        avail = {W, H};
    } else {
        const float cx = (R.x0 + R.x1) / 2;
        const float cy = (R.y0 + R.y1) / 2;
        // Room is measured from the side the item is held by, growing away from it. With W = 200
        // and a reference from 40 to 80: RIGHT_OF with a gap of 5 leaves 115, LEFT leaves 160,
        // CENTER leaves 2 * 60 = 120 and RIGHT leaves 80. The first matching flag wins, so
        // RIGHT_OF with CENTER goes beside the reference in x and is centred on it in y.
        avail.width = (flags & FRAME_LAYOUT_RIGHT_OF)  ? W - R.x1 - gap
                      : (flags & FRAME_LAYOUT_LEFT_OF) ? R.x0 - gap
                      : (flags & FRAME_LAYOUT_LEFT)    ? W - R.x0
                      : (flags & FRAME_LAYOUT_CENTER)  ? 2 * Min(cx, W - cx)
                      : (flags & FRAME_LAYOUT_RIGHT)   ? R.x1
                                                       : W;
        avail.height = (flags & FRAME_LAYOUT_ABOVE)    ? H - R.y1 - gap
                       : (flags & FRAME_LAYOUT_BELOW)  ? R.y0 - gap
                       : (flags & FRAME_LAYOUT_BOTTOM) ? H - R.y0
                       : (flags & FRAME_LAYOUT_CENTER) ? 2 * Min(cy, H - cy)
                       : (flags & FRAME_LAYOUT_TOP)    ? R.y1
                                                       : H;
    }
    // Only the upper end is limited here; a gap wider than the remaining room gives a negative
    // size, which Run raises to 0 at the end.
    return {Min(avail.width, W), Min(avail.height, H)};
}

FramePoint Position(const LayoutState& st, uint32_t flags, uint32_t regionFlags, const FrameRect& R, float w,
                    float h, float gap) {
    const float W = st.W;
    const float H = st.H;
    // An absolute item is placed against the client edges alone; its reference has no part in the
    // position.
    if (flags & FRAME_LAYOUT_ABSOLUTE) {
        return {
            (flags & FRAME_LAYOUT_LEFT)    ? 0
            : (flags & FRAME_LAYOUT_RIGHT) ? W - w
                                           : (W - w) / 2,
            (flags & FRAME_LAYOUT_BOTTOM) ? 0
            : (flags & FRAME_LAYOUT_TOP)  ? H - h
                                          : (H - h) / 2,
        };
    }
    static const float byColumn[] = {0.5f, 0, 1};
    static const float byRow[] = {0, 0.5f, 1};
    // Tests the flags in the same order as AvailableSize; the two must agree, or an item would be
    // sized for one side and placed on another. With no flag for an axis, the item goes to the
    // edge or centre of its region.
    const float x = (flags & FRAME_LAYOUT_RIGHT_OF)  ? R.x1 + gap
                    : (flags & FRAME_LAYOUT_LEFT_OF) ? R.x0 - w - gap
                    : (flags & FRAME_LAYOUT_LEFT)    ? R.x0
                    : (flags & FRAME_LAYOUT_CENTER)  ? (R.x0 + R.x1 - w) / 2
                    : (flags & FRAME_LAYOUT_RIGHT)   ? R.x1 - w
                                                     : byColumn[RegionColumn(regionFlags)] * (W - w);
    const float y = (flags & FRAME_LAYOUT_ABOVE)    ? R.y1 + gap
                    : (flags & FRAME_LAYOUT_BELOW)  ? R.y0 - h - gap
                    : (flags & FRAME_LAYOUT_BOTTOM) ? R.y0
                    : (flags & FRAME_LAYOUT_CENTER) ? (R.y0 + R.y1 - h) / 2
                    : (flags & FRAME_LAYOUT_TOP)    ? R.y1 - h
                                                    : byRow[RegionRow(regionFlags)] * (H - h);
    return {x, y};
}

// Runs one item; false when the owner did not survive the messages sent.
bool Run(FrameId ownerId, const FrameLayoutItem& item, LayoutState& st, bool apply, ItemRun* info) {
    const uint32_t flags = item.flags;
    FrameId childId = FrameGetChild(ownerId, item.childCode);
    FrameRecord* child = childId ? IFrameGet(childId) : nullptr;
    const bool floats = child && (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY));
    // A popup or an overlay takes no room in its parent's size.
    if (!apply && floats)
        return true;
    const float gap = (flags & FRAME_LAYOUT_GAP) ? LineGap() : 0;

    int ref = -1;
    if (const uint32_t count = st.keys.Count()) {
        if (item.siblingKey == FRAME_LAYOUT_PREVIOUS) {
            ref = (int)count - 1;
        } else {
            // Searched from the end, so a child code that was run twice resolves to its latest
            // rectangle. A key that is not found leaves ref at -1: an empty rectangle at the
            // origin and region flags of 0.
            for (uint32_t index = count; index--;) {
                if (st.keys[index] == item.siblingKey) {
                    ref = (int)index;
                    break;
                }
            }
        }
    }
    FrameRect R = ref >= 0 ? st.rects[(uint32_t)ref] : FrameRect{0, 0, 0, 0};
    const uint32_t refRegionFlags = ref >= 0 ? st.anchorFlags[(uint32_t)ref] : 0;
    *info = {true, refRegionFlags};

    // Moves the facing edge of the reference out to the band's edge, so the item clears everything
    // placed in that column or row and not just its sibling.
    if ((flags & FRAME_LAYOUT_BAND) && ref >= 0) {
        const FrameRect band = Band(st, refRegionFlags);
        if (flags & FRAME_LAYOUT_RIGHT_OF)
            R.x1 = band.x1;
        else if (flags & FRAME_LAYOUT_LEFT_OF)
            R.x0 = band.x0;
        if (flags & FRAME_LAYOUT_ABOVE)
            R.y1 = band.y1;
        else if (flags & FRAME_LAYOUT_BELOW)
            R.y0 = band.y0;
    }
    // An item that is not absolute inherits its reference's region, so a whole chain of siblings
    // grows the region where its first absolute item started.
    const uint32_t regionFlags = (flags & FRAME_LAYOUT_ABSOLUTE) ? flags : refRegionFlags;

    float w = 0;
    float h = 0;
    const bool hidden = child && child->state.Test(FRAME_STATE_INVISIBLE_MASK);
    // A missing child, or a hidden one that is to be skipped, keeps a size of 0 but is still
    // recorded below, so items that refer to it find a position.
    if (child && !(hidden && (flags & FRAME_LAYOUT_SKIP_HIDDEN))) {
        FrameSize avail = AvailableSize(st, flags, child, R, gap);
        const float Rw = R.x1 - R.x0;
        const float Rh = R.y1 - R.y0;
        // Filling applies only when placing. While measuring, it would report all the available
        // room as the size needed, so the child's own size is asked for instead.
        if (apply && (flags & FRAME_LAYOUT_FILL_WIDTH))
            w = avail.width;
        if (apply && (flags & FRAME_LAYOUT_FILL_HEIGHT))
            h = avail.height;
        // The limits act across the direction of placement: an item beside its reference is held
        // to its height, one above or below to its width. This caps only the size offered to the
        // child, not the size it answers with.
        if (flags & FRAME_LAYOUT_AT_MOST_REF) {
            if (flags & SIDE_X)
                avail.height = Min(avail.height, Rh);
            if (flags & SIDE_Y)
                avail.width = Min(avail.width, Rw);
        }
        if (flags & FRAME_LAYOUT_AT_LEAST_REF) {
            if (flags & SIDE_X)
                avail.height = Max(avail.height, Rh);
            if (flags & SIDE_Y)
                avail.width = Max(avail.width, Rw);
        }
        if (flags & FRAME_LAYOUT_SAME_SIZE) {
            if (flags & SIDE_X)
                h = Rh;
            if (flags & SIDE_Y)
                w = Rw;
        }
        // A side of 0 is still undecided and is taken from the child; a side already set is passed
        // on as given and kept.
        if (!w || !h) {
            const FrameSize measured = IFrameRectMeasure(child, {w ? w : avail.width, h ? h : avail.height});
            // Measuring can run handlers that destroy the owner or the child. A lost owner ends
            // the run; a lost child only becomes null, and its rectangle is still recorded.
            if (!IFrameFind(ownerId))
                return false;
            w = w ? w : measured.width;
            h = h ? h : measured.height;
            child = IFrameFind(childId);
            // Its later size changes lay this frame out again.
            if (child)
                child->styles |= FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE;
        }
        // Repeated after the measure because the child may answer with less than it was offered.
        if (flags & FRAME_LAYOUT_AT_LEAST_REF) {
            if (flags & SIDE_X)
                h = Max(h, Rh);
            if (flags & SIDE_Y)
                w = Max(w, Rw);
        }
        // Leaves the child out of the frame's measured width, while placing still gives it its
        // real one.
        if (!apply && (flags & FRAME_LAYOUT_MEASURE_NO_WIDTH))
            w = 0;
        if (!apply && (flags & FRAME_LAYOUT_MEASURE_NO_HEIGHT))
            h = 0;
        w = Max(w, 0.0f);
        h = Max(h, 0.0f);
    }

    FramePoint pos = Position(st, flags, regionFlags, R, w, h, gap);
    if (child && !(child->styles & FRAME_STYLE_POPUP)) {
        // Children stay inside the client area.
        pos.x = Max(0.0f, Min(pos.x, st.W - w));
        pos.y = Max(0.0f, Min(pos.y, st.H - h));
    }

    const FrameRect rect = {pos.x, pos.y, pos.x + w, pos.y + h};
    FrameRect& region = st.regions[RegionOf(regionFlags)];
    // Later bands and the final measure read this union, so it must be updated for zero-size items
    // too.
    region = {Min(region.x0, rect.x0), Min(region.y0, rect.y0), Max(region.x1, rect.x1),
              Max(region.y1, rect.y1)};
    st.keys.Add(item.childCode);
    st.rects.Add(rect);
    st.anchorFlags.Add(regionFlags);

    if (apply && child) {
        IFrameRectMove(child, pos);
        IFrameRectSetWidth(child, w);
        IFrameRectSetHeight(child, h);
        IFrameRectQueue(child, false);
    }
    return true;
}

// The items' own lower bound on the measured size: an absolute item placed
// beside another region needs both regions side by side.
void AdjustMeasure(const LayoutState& st, const FrameLayoutItem& item, const ItemRun& run, float gap,
                   FrameSize* size) {
    const uint32_t flags = item.flags;
    if (!run.ran || !(flags & FRAME_LAYOUT_ABSOLUTE) || !(flags & (SIDE_X | SIDE_Y)))
        return;
    // r is the region of the item's reference, o the item's own region.
    const unsigned r = RegionOf(run.refRegionFlags);
    const unsigned o = RegionOf(flags);
    if (flags & SIDE_X) {
        const float rw = RegionWidth(st, r);
        const float ow = RegionWidth(st, o);
        // A centred region needs equal room on both sides. With rw = 30, ow = 40 and a gap of 5:
        // own region centred gives 2 * 35 + 40 = 110, reference centred gives 2 * 45 + 30 = 120,
        // and two side regions give 75.
        const float candidate = o % 3 == 0   ? 2 * (rw + gap) + ow
                                : r % 3 == 0 ? 2 * (ow + gap) + rw
                                             : gap + rw + ow;
        size->width = Max(size->width, candidate);
    }
    if (flags & SIDE_Y) {
        const float rh = RegionHeight(st, r);
        const float oh = RegionHeight(st, o);
        const float candidate = o / 3 == 1   ? 2 * (rh + gap) + oh
                                : r / 3 == 1 ? 2 * (oh + gap) + rh
                                             : gap + rh + oh;
        size->height = Max(size->height, candidate);
    }
}

} // namespace

void IFrameLayoutAdd(FrameRecord* frame, uint32_t childCode, uint32_t flags, uint32_t siblingKey) {
    // The first item has nothing to stand beside, so it is always placed against the client edges.
    if (!frame->layout.Count())
        flags |= FRAME_LAYOUT_ABSOLUTE;
    // The frame's list owns the item until IFrameLayoutDestroy deletes it.
    frame->layout.Add(new FrameLayoutItem{childCode, flags, siblingKey});
    // The id is taken before the size is invalidated, and the frame is found again through it
    // before it is queued.
    const FrameId id = frame->msg.m_id;
    IFrameRectInvalidateSize(frame);
    if (FrameRecord* const live = IFrameFind(id))
        IFrameRectQueue(live, false);
}

void FrameLayoutAdd(FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t siblingKey) {
    ASSERT(frameId);
    IFrameLayoutAdd(IFrameGet(frameId), childCode, flags, siblingKey);
}

void IFrameLayoutPlace(FrameRecord* frame, float width, float height) {
    // The count is fixed at the start, so items added during this pass are not run in it.
    const uint32_t count = frame->layout.Count();
    if (!count)
        return;
    const FrameId id = frame->msg.m_id;
    LayoutState st(width, height);
    for (uint32_t index = 0; index < count; ++index) {
        // Items are read afresh: a handler may have added some meanwhile.
        FrameRecord* const owner = IFrameFind(id);
        if (!owner || index >= owner->layout.Count())
            return;
        // Copied, because the list may change or go away with its frame while Run sends messages.
        const FrameLayoutItem item = *owner->layout[index];
        ItemRun run;
        if (!Run(id, item, st, true, &run))
            return;
    }
}

FrameSize IFrameLayoutMeasure(FrameRecord* frame, const FrameSize& avail) {
    const uint32_t count = frame->layout.Count();
    if (!count)
        return {0, 0};
    const FrameId id = frame->msg.m_id;
    LayoutState st(avail.width, avail.height);
    TArray<ItemRun> runs;
    TArray<FrameLayoutItem> items;
    for (uint32_t index = 0; index < count; ++index) {
        FrameRecord* const owner = IFrameFind(id);
        if (!owner || index >= owner->layout.Count())
            return {0, 0};
        const FrameLayoutItem item = *owner->layout[index];
        // Run returns early for popups and overlays without writing to this, so it must start as
        // not run.
        ItemRun run = {false, 0};
        if (!Run(id, item, st, false, &run))
            return {0, 0};
        // Added even for items that were passed over, which keeps items and runs parallel.
        items.Add(item);
        runs.Add(run);
    }

    const float gap = LineGap();
    FrameSize size = {0, 0};
    // The width is that of the widest row, the height below that of the tallest column.
    for (unsigned row = 0; row < 3; ++row)
        size.width = Max(size.width, Combine(st, row * 3 + 1, row * 3, row * 3 + 2, gap, RegionWidth));
    for (unsigned column : {1u, 0u, 2u})
        size.height = Max(size.height, Combine(st, column, column + 3, column + 6, gap, RegionHeight));
    // Needs the finished regions, so it waits until all items have run; it can only raise the
    // size.
    for (uint32_t index = 0; index < items.Count(); ++index)
        AdjustMeasure(st, items[index], runs[index], gap, &size);
    return size;
}

void IFrameLayoutDestroy(FrameRecord* frame) {
    TArray<FrameLayoutItem*>& items = frame->layout;
    while (items.Count())
        delete items.Pop();
    items.SetCountExact(0);
}
