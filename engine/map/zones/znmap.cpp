// The zone map's cell store: per level a ring of cell words over a window
// of cells, and per run size a pool of placement runs with a free list, so
// that cells coming and going reuse memory instead of allocating.
//
// Cell word: bits 29..31 the placement count c (0..5), bits 24..28 the
// slot-taken mask, bits 0..23 the index of the cell's run in pool c. 0 is
// an empty cell.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapvis.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

// A cell with 3 placements, slot mask 0x13 and run 7 is stored as 0x60000000 | 0x13000000 | 7 =
// 0x73000007. Since a stored count is at least 1, no filled cell can look like the empty word 0.
constexpr uint32_t kCountShift = 29;
constexpr uint32_t kMaskShift = 24;
constexpr uint32_t kMaskBits = 0x1F;
constexpr uint32_t kRunMask = 0xFFFFFF;
// The camera is the game's and may lie anywhere, even be no number. Held to
// this far from the origin, past any map, its cells stay within the
// rounding helper's range.
constexpr float kCameraLimit = 1.0e8f;

// The comparisons are negated so that a NaN, which fails each of them, ends at the lower limit
// instead of passing through. 5e9 becomes 1e8, and values within the limits are unchanged.
float IHoldCamera(float value) {
    return !(value >= -kCameraLimit) ? -kCameraLimit : !(value <= kCameraLimit) ? kCameraLimit : value;
}

// The ring index of a cell, or -1 for a cell the ring does not cover.
int64_t IRingIndex(const ZnLevel& level, int32_t x, int32_t y) {
    // A level without a ring has no cells to index, so every cell of it reads as not covered.
    if (!level.w || !level.h)
        return -1;
    // Taken in 64 bits, so that cells far apart cannot overflow the difference.
    const int64_t du = (int64_t)x - level.ox;
    const int64_t dv = (int64_t)y - level.oy;
    if (du < 0 || dv < 0 || du >= level.w || dv >= level.h)
        return -1;
    // The ring start and the offset are both below the width, so one subtraction is enough to
    // wrap. With width 8, start 6 and offset 3 the sum is 9 and the column is 1.
    int64_t u = level.rx + du;
    if (u >= level.w)
        u -= level.w;
    int64_t v = level.ry + dv;
    if (v >= level.h)
        v -= level.h;
    return u + (int64_t)level.w * v;
}

// Maxima are exclusive. An intersection of rectangles that do not meet has its minimum past its
// maximum and counts as empty too.
bool IRectIsEmpty(const int32_t r[4]) {
    return r[0] >= r[2] || r[1] >= r[3];
}

// The placements of a cell, to be listed and animated.
ZonePlacement* ICellPlacements(MapZones* zones, uint32_t level, int32_t x, int32_t y, uint32_t* count) {
    // ZnMapGetCell does the checks but returns a const run, so the address is worked out again for
    // writing. A count above 0 proves that the ring covers the cell, so the index cannot be -1.
    // The pointer holds until the pool grows.
    const ZonePlacement* first = nullptr;
    ZnMapGetCell(zones, level, x, y, count, &first, nullptr);
    if (!*count)
        return nullptr;
    const uint32_t word = zones->levels[level].cells[(uint32_t)IRingIndex(zones->levels[level], x, y)];
    return &zones->pools[*count - 1][(word & kRunMask) * *count];
}

// Releases, then populates, the strips of a window that the intersection
// with the other window does not cover: the west or the east strip over
// all rows, then the north or the south strip over the intersection's
// columns.
void IStrips(MapZones* zones, uint32_t level, const int32_t w[4], const int32_t in[4], bool populate) {
    // Both edges of a window move the same way, even when clipped at the map's bounds, so at most
    // one side is uncovered. Going from columns 0..8 to 2..10, the intersection is 2..8: the old
    // window gives up 0..2 and the new one takes in 8..10. If neither side is uncovered the strip
    // comes out empty and is skipped.
    int32_t strip[4] = {w[0], w[1], w[2], w[3]};
    if (w[0] < in[0]) {
        strip[2] = in[0];
    } else {
        strip[0] = in[2];
    }
    if (!IRectIsEmpty(strip)) {
        if (populate)
            ZnMapPopulateRect(zones, level, strip);
        else
            ZnMapReleaseRect(zones, level, strip);
    }
    // Limited to the shared columns because the first strip already took the corner. Without that
    // limit the corner cells would be populated twice, and the runs stored first would be lost.
    int32_t rows[4] = {in[0], w[1], in[2], w[3]};
    if (w[1] != in[1])
        rows[3] = in[1];
    else
        rows[1] = in[3];
    if (!IRectIsEmpty(rows)) {
        if (populate)
            ZnMapPopulateRect(zones, level, rows);
        else
            ZnMapReleaseRect(zones, level, rows);
    }
}

// The remainder takes the sign of the value, so a move to the west or south needs the correction:
// -3 with size 8 gives -3, then 5.
int32_t IWrap(int64_t value, uint32_t size) {
    const int64_t m = value % (int64_t)size;
    return (int32_t)(m < 0 ? m + size : m);
}

// Lists the placements of level L's cells whose bits are set in the
// visibility masks of mip level L - 1 (25 x 25 chunks around the camera's).
void ICollectVisible(MapZones* zones, uint32_t L) {
    ASSERTMSG(L - 1 < MAP_VIS_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
    const ZnLevel& lv = zones->levels[L];
    if (IRectIsEmpty(lv.window))
        return;
    // A chunk of 32 level-0 cells is 32 >> L cells wide here, so 16 for level 1 and 2 for level 4.
    const int32_t side = 1 << (5 - L);
    const int32_t bits = (int32_t)(MAP_CX >> (L - 1));
    // Mask rows start on a whole word, hence the rounding up: 100 bits take 4 words.
    const uint32_t rowWords = ((MAP_CX >> (L - 1)) + 31) >> 5;
    const uint32_t* masks[2];
    const uint32_t* ends[2];
    masks[0] = MapGetVisTiles(0, L - 1, &ends[0]);
    masks[1] = MapGetVisTiles(1, L - 1, &ends[1]);
    // The masks start 12 chunks before the camera's, which puts its chunk in the middle of the 25.
    // At level 1 a camera in chunk 40 gives a first column of 16 * 28 = 448. The result may be
    // negative near the map's edge.
    const int32_t col0 = side * (zones->cameraChunk[0] - 12);
    const int32_t row0 = side * (zones->cameraChunk[1] - 12);
    for (int32_t y = lv.window[1]; y < lv.window[3]; ++y) {
        // Cells count from the south but mask rows from the north, so the row is flipped: the
        // northernmost cell, bounds[3] - 1, is row 0 of the map.
        const int32_t row = (lv.bounds[3] - 1 - y) - row0;
        if (row < 0 || row >= bits)
            continue;
        for (int32_t x = lv.window[0]; x < lv.window[2]; ++x) {
            const int32_t col = (x - lv.bounds[0]) - col0;
            if (col < 0 || col >= bits)
                continue;
            uint32_t count = 0;
            ZonePlacement* const run = ICellPlacements(zones, L, x, y, &count);
            if (!count)
                continue;
            // Column 37 lies in the second word of its row, at bit 5.
            const uint32_t word = (uint32_t)row * rowWords + ((uint32_t)col >> 5);
            const uint32_t bit = 1u << (col & 31);
            for (uint32_t pass = 0; pass < 2; ++pass) {
                ASSERT(masks[pass] + word < ends[pass]);
                if (!(masks[pass][word] & bit))
                    continue;
                // The lists keep addresses inside the pools, so they must be rebuilt after
                // anything that stores or releases cells. A cell seen by both passes is listed in
                // both.
                for (uint32_t i = 0; i < count; ++i)
                    zones->visible[pass].Add(&run[i]);
            }
        }
    }
}

// The view line and the camera chunk are worked out first, because collecting the lists reads the
// chunk and the opacity update later reads the line.
void IRebuildLists(MapZones* zones) {
    Coord3f dir = {zones->target.x - zones->eye.x, zones->target.y - zones->eye.y,
                   zones->target.z - zones->eye.z};
    float distance = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    MathSqrt(&distance);
    zones->viewDistance = distance;
    // With the eye on the target there is no direction. The zero factor makes it a zero vector
    // instead of dividing by zero.
    const float inverse = distance > 0.0f ? 1.0f / distance : 0.0f;
    zones->viewDir = {dir.x * inverse, dir.y * inverse, dir.z * inverse};

    // Chunks of 32 level-0 cells from the west and the north edges.
    const float* r = zones->rect;
    // A camera outside the map uses the nearest edge. The hold comes first so that a NaN has
    // become a number before it is clamped.
    const float x = Clamp(IHoldCamera(zones->eye.x), r[0], r[2]);
    const float y = Clamp(IHoldCamera(zones->eye.y), r[1], r[3]);
    // An eye 5000 units from the west edge is in cell 52, thus in chunk 1. The clamp keeps the
    // distance from being negative, which the unsigned shift relies on.
    zones->cameraChunk[0] = (int32_t)((uint32_t)MathFloorInt((x - r[0]) / 96.0f) >> 5);
    zones->cameraChunk[1] = (int32_t)((uint32_t)MathFloorInt((r[3] - y) / 96.0f) >> 5);

    zones->visible[0].Clear();
    zones->visible[1].Clear();
    // Level 0 has no models of its own to list; its ground cover is drawn as merged clusters,
    // collected separately.
    for (uint32_t L = 1; L < ZONE_LEVEL_COUNT; ++L)
        ICollectVisible(zones, L);
    IZnCollectClusters(zones);
    zones->propsInvalid = false;
}

// Whether one of the models just added stands in the line from the eye to
// the target.
bool IStandsInViewLine(const MapZones* zones, const ZonePlacement& p, const HGrModel added[],
                       uint32_t count) {
    // The flat circle test comes first because it is far cheaper than a ray through every model.
    // Its radius is the layer's size, shared by the layer's models.
    const MathCircle circle = {p.position.x, p.position.y, p.layer->size};
    const Coord2f start = {zones->eye.x, zones->eye.y};
    const Coord2f delta = {zones->target.x - zones->eye.x, zones->target.y - zones->eye.y};
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (!MathSegmentHitsCircle2(circle, start, delta, &t1, &t2))
        return false;
    const float origin[3] = {zones->eye.x, zones->eye.y, zones->eye.z};
    const float dir[3] = {zones->viewDir.x, zones->viewDir.y, zones->viewDir.z};
    // The direction has length 1, so distances along the ray are in world units. Both it and the
    // view distance date from the last rebuild of the lists.
    for (uint32_t i = 0; i < count; ++i) {
        float hit = zones->viewDistance;
        if (GrModelIntersectRay(added[i], origin, dir, 0.0f, &hit, 0))
            return true;
    }
    return false;
}

// The height above which a model may hide the view.
constexpr float kViewFadeHeight = 36.0f;

// Past the fade start the distance alone sets the opacity. Nearer, level 1 is fully opaque, and
// higher levels may turn translucent while they block the view. Called for the main pass, with the
// models that ModelUpdate has just added for this placement.
void IUpdateOpacity(const MapZones* zones, ZonePlacement* p, float elapsed, const HGrModel added[],
                    uint32_t addedCount) {
    ASSERTMSG(p->level > 0, "level > 0");
    const ZoneLayer& layer = *p->layer;
    float start = layer.fadeStart;
    // The slot can only move the start outward. A slot still 0 loses to the layer's own start, and
    // an infinite one is ignored.
    const float slot = layer.fadeSlots[p->modelIndex];
    if (slot > start && slot != INFINITY)
        start = slot;
    const float far = IZnFarDistance(p->level, zones->detail);
    const float dx = p->position.x - zones->eye.x;
    const float dy = p->position.y - zones->eye.y;
    float distSq = dx * dx + dy * dy;
    const float before = p->opacity;
    // Squares are compared so that near placements need no root. After MathSqrt the variable holds
    // the plain distance: with a start of 1000 and a far distance of 1500, a distance of 1250
    // gives opacity 0.5.
    if (distSq > start * start) {
        MathSqrt(&distSq);
        p->opacity = Clamp((far - distSq) / (far - start), 0.0f, 1.0f);
    } else if (p->level <= 1) {
        p->opacity = 1.0f;
    } else {
        // The facts may not be filled in yet; a model without them counts as not tall and does not
        // fade for the view. The ray test stands last in the condition below, so it runs just for
        // placements that pass the cheap checks.
        const ZnModelInfo* const info = layer.modelSlots[p->modelIndex].info;
        const bool tall = info && !info->noViewFade && info->height > kViewFadeHeight;
        const bool hit =
            addedCount && !zones->updatesDisabled && tall && IStandsInViewLine(zones, *p, added, addedCount);
        // The timer delays both directions. While blocking, it runs down to 0 before opacity drops
        // at 2 per second, so 1 to 0.2 takes 0.4 seconds. Once clear, it climbs to 0.5 before
        // opacity returns at 4 per second. Brief crossings of the view line thus cause no flicker.
        if (hit && p->fadeTimer == 0.0f) {
            // Opacity may already be below 0.2 from the distance fade; without this test the Max
            // would raise it while the placement blocks the view.
            if (p->opacity > 0.2f)
                p->opacity = Max(p->opacity - 2.0f * elapsed, 0.2f);
        } else if (hit) {
            p->fadeTimer = Max(p->fadeTimer - elapsed, 0.0f);
        } else if (p->fadeTimer < 0.5f) {
            p->fadeTimer = Min(p->fadeTimer + elapsed, 0.5f);
        } else if (p->opacity < 1.0f) {
            p->opacity += 4.0f * elapsed;
            if (p->opacity >= 1.0f) {
                p->opacity = 1.0f;
                // After a full recovery the next blocking must last 1.5 seconds before the
                // placement fades again.
                p->fadeTimer = 1.5f;
            }
        }
    }
    ASSERTMSG(p->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERTMSG(p->opacity >= 0.0f, "prop->opacity >= 0.0f");
    // The model is told of changes alone, in steps of 1/255: opacity 0.2 is sent as 51.
    if (p->opacity != before && p->model)
        ModelSetOpacity(p->model, (uint32_t)MathRoundInt(p->opacity * 255.0f));
}

} // namespace

// The bounds are set for temporary components too, since populating needs them without a ring.
// Each level divides the same rectangle by its own cell side: an edge at -9600 is cell -100 at
// level 0 and -50 at level 1.
void IZnMapInit(MapZones* zones) {
    for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L) {
        ZnLevel& level = zones->levels[L];
        const float side = IZnCellSide(L);
        level.bounds[0] = MathRoundInt(zones->rect[0] / side);
        level.bounds[1] = MathRoundInt(zones->rect[1] / side);
        level.bounds[2] = MathRoundInt(zones->rect[2] / side);
        level.bounds[3] = MathRoundInt(zones->rect[3] / side);
        if (!zones->runtime)
            continue;
        const uint32_t n = IZnHalfWindow(L, zones->detail);
        // The ring is as large as the largest window, so moving the window never has to resize it.
        level.w = level.h = 2 * n;
        level.cells.SetCount(level.w * level.h);
        level.cells.Zero(0, level.cells.Count());
    }
    IZnClustersInit(zones);
    // The first update sees the eye come from outside the map.
    const float width = zones->rect[2] - zones->rect[0];
    const float height = zones->rect[3] - zones->rect[1];
    zones->eye = {zones->rect[0] - width, zones->rect[3] + height, 0.0f};
    // ZnRender asserts that the lists are valid, so ZnUpdate must run once before the first
    // render.
    zones->propsInvalid = true;
}

// The cell words are the only record of which runs are in use, so the models are closed before
// cells and pools are cleared. The walk leaves out level 0, whose placements carry a cluster
// number instead of a model.
void IZnMapDestroy(MapZones* zones) {
    IZnClustersRelease(zones);
    zones->clusters.Clear();
    for (uint32_t L = 1; L < ZONE_LEVEL_COUNT; ++L) {
        const ZnLevel& level = zones->levels[L];
        for (uint32_t word : level.cells) {
            const uint32_t count = word >> kCountShift;
            if (!count)
                continue;
            ZonePlacement* const run = &zones->pools[count - 1][(word & kRunMask) * count];
            for (uint32_t i = 0; i < count; ++i)
                HandleCloseSafe((HHandle)run[i].model);
        }
    }
    for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
        zones->levels[L].cells.Clear();
    for (uint32_t c = 0; c < SLOTS_PER_CHUNK; ++c) {
        zones->pools[c].Clear();
        zones->freeRuns[c].Clear();
    }
}

// The cell must be covered by the ring and hold nothing: its old word is overwritten, and a run
// named there would not return to the free list. Storing may grow the pool and move it, which
// invalidates pointers to its placements.
void ZnMapStoreCell(MapZones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t count, uint32_t mask,
                    const ZonePlacement placements[]) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    ASSERTMSG(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    ASSERTMSG(count, "propCount");
    ZnLevel& lv = zones->levels[level];
    const int64_t index = IRingIndex(lv, cx, cy);
    ASSERT(index >= 0);
    TArray<ZonePlacement>& pool = zones->pools[count - 1];
    TArray<uint32_t>& freeRuns = zones->freeRuns[count - 1];
    uint32_t run;
    // Runs in one pool have the same length, so a freed run fits any later cell with that count.
    if (freeRuns.Count()) {
        run = freeRuns.Pop();
    } else {
        // Runs are numbered by run and not by placement, which stretches the 24 bits: a pool of 12
        // placements in runs of 3 gives the new run number 4, starting at placement 12.
        run = pool.Count() / count;
        ASSERT(run <= kRunMask);
        pool.SetCount(pool.Count() + count);
    }
    for (uint32_t i = 0; i < count; ++i)
        pool[run * count + i] = placements[i];
    lv.cells[(uint32_t)index] = (count << kCountShift) | ((mask & kMaskBits) << kMaskShift) | run;
}

// A cell outside the ring reads as empty: count 0, no run, mask 0. The mask pointer may be null,
// the other two may not. The run stays valid until the pool grows or the cell is released.
void ZnMapGetCell(const MapZones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t* count,
                  const ZonePlacement** first, uint32_t* mask) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    ASSERT(count && first);
    const ZnLevel& lv = zones->levels[level];
    const int64_t index = IRingIndex(lv, cx, cy);
    const uint32_t word = index >= 0 ? lv.cells[(uint32_t)index] : 0;
    *count = word >> kCountShift;
    ASSERTMSG(*count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    *first = *count ? &zones->pools[*count - 1][(word & kRunMask) * *count] : nullptr;
    if (mask)
        *mask = (word >> kMaskShift) & kMaskBits;
}

// Moves the ring's origin without touching the words, so every cell must be empty. A word left
// behind would show up under another cell's coordinates.
void ZnMapSetRing(MapZones* zones, uint32_t level, int32_t ox, int32_t oy) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    ZnLevel& lv = zones->levels[level];
    lv.ox = ox;
    lv.oy = oy;
    lv.rx = 0;
    lv.ry = 0;
}

// Cells are populated before any cluster, because a cluster is built from what its block's cells
// then hold. Collect mode just reports placements and builds none.
void ZnMapPopulateRect(MapZones* zones, uint32_t level, const int32_t rect[4]) {
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
            ZnPopulateCell(zones, level, x, y);
    // Level-0 windows move by whole blocks (their centre and half side are
    // multiples of 4), so the blocks a rectangle meets enter it whole.
    if (level == 0 && !zones->collect && zones->clusters.Count()) {
        // Clearing the low two bits rounds down for negative cells as well: -6 becomes -8, the
        // corner of its block.
        for (int32_t by = rect[1] & ~3; by < rect[3]; by += 4)
            for (int32_t bx = rect[0] & ~3; bx < rect[2]; bx += 4)
                IZnClusterBuild(zones, bx, by, IZnClusterSlot(zones, bx, by));
    }
}

// Gives each run back to the free list of its own length; the pools do not shrink. The visible
// lists may still point at released placements, so callers must have them rebuilt before
// rendering.
void ZnMapReleaseRect(MapZones* zones, uint32_t level, const int32_t rect[4]) {
    ZnLevel& lv = zones->levels[level];
    for (int32_t y = rect[1]; y < rect[3]; ++y) {
        for (int32_t x = rect[0]; x < rect[2]; ++x) {
            const int64_t index = IRingIndex(lv, x, y);
            if (index < 0)
                continue;
            const uint32_t word = lv.cells[(uint32_t)index];
            const uint32_t count = word >> kCountShift;
            if (!count)
                continue;
            const uint32_t run = word & kRunMask;
            ZonePlacement* const placements = &zones->pools[count - 1][run * count];
            for (uint32_t i = 0; i < count; ++i) {
                // Level-0 placements own no model handle, so there is nothing to close for them.
                if (placements[i].level > 0)
                    HandleCloseSafe((HHandle)placements[i].model);
                placements[i].model = nullptr;
            }
            zones->freeRuns[count - 1].Add(run);
            // The zero word makes a second release of the cell do nothing, so its run cannot enter
            // the free list twice.
            lv.cells[(uint32_t)index] = 0;
        }
    }
    if (level == 0 && zones->clusters.Count()) {
        for (int32_t by = rect[1] & ~3; by < rect[3]; by += 4)
            for (int32_t bx = rect[0] & ~3; bx < rect[2]; bx += 4)
                IZnClusterClose(IZnClusterSlot(zones, bx, by));
    }
}

// Gives the opacity by distance alone, on the same curve as IUpdateOpacity, without the view-line
// fade or its timer. It changes neither the placement nor its model.
float ZnMapFadeOpacity(const MapZones* zones, const ZonePlacement& placement) {
    ASSERT(placement.level > 0);
    const ZoneLayer& layer = *placement.layer;
    float start = layer.fadeStart;
    const float slot = layer.fadeSlots[placement.modelIndex];
    if (slot > start && slot != INFINITY)
        start = slot;
    const float far = IZnFarDistance(placement.level, zones->detail);
    const float dx = placement.position.x - zones->eye.x;
    const float dy = placement.position.y - zones->eye.y;
    float distSq = dx * dx + dy * dy;
    // Tested before the near case, so a slot that pushes the start past the far distance still
    // gives 0. Whatever passes both tests lies between the two, which keeps the divisor below
    // positive.
    if (distSq >= far * far)
        return 0.0f;
    if (distSq <= start * start)
        return 1.0f;
    MathSqrt(&distSq);
    return Clamp((far - distSq) / (far - start), 0.0f, 1.0f);
}

// Does nothing for a level without a ring. The caller must have the visible lists rebuilt, since
// runs are released and pools may move.
void IZnMapMoveWindow(MapZones* zones, uint32_t level, int32_t cx, int32_t cy) {
    ZnLevel& lv = zones->levels[level];
    if (!lv.w)
        return;
    const int32_t n = (int32_t)lv.w / 2;
    int32_t next[4] = {Max(cx - n, lv.bounds[0]), Max(cy - n, lv.bounds[1]), Min(cx + n, lv.bounds[2]),
                       Min(cy + n, lv.bounds[3])};
    // One form for every empty window, so that two of them compare equal and the move ends early.
    if (IRectIsEmpty(next))
        next[0] = next[1] = next[2] = next[3] = 0;
    const int32_t* old = lv.window;
    if (old[0] == next[0] && old[1] == next[1] && old[2] == next[2] && old[3] == next[3])
        return;
    const int32_t in[4] = {Max(old[0], next[0]), Max(old[1], next[1]), Min(old[2], next[2]),
                           Min(old[3], next[3])};
    if (!IRectIsEmpty(old) && !IRectIsEmpty(next) && !IRectIsEmpty(in)) {
        // The release must come before the ring turns, while the leaving cells can still be found
        // from the old origin. Their slots are the ones the entering cells take over.
        IStrips(zones, level, old, in, false);
        const int32_t dx = next[0] - old[0];
        const int32_t dy = next[1] - old[1];
        // Start and origin shift by the same amount, so a cell that stays keeps its slot and no
        // word is copied. With width 8, start 6 and a move of 3 the start becomes 1; the cell that
        // was at offset 3 is now at offset 0, in column 1 both times.
        lv.rx = (uint32_t)IWrap((int64_t)lv.rx + dx, lv.w);
        lv.ry = (uint32_t)IWrap((int64_t)lv.ry + dy, lv.h);
        lv.ox += dx;
        lv.oy += dy;
        IStrips(zones, level, next, in, true);
    } else {
        // With nothing shared, the whole old window is released and the ring starts afresh at the
        // new corner.
        if (!IRectIsEmpty(old))
            ZnMapReleaseRect(zones, level, old);
        ZnMapSetRing(zones, level, next[0], next[1]);
        if (!IRectIsEmpty(next))
            ZnMapPopulateRect(zones, level, next);
    }
    // Written last because old points at this very array, and the steps above still need its
    // former values.
    for (uint32_t i = 0; i < 4; ++i)
        lv.window[i] = next[i];
}

// Windows and rings keep their places; just their contents are renewed. Everything is released
// before the atlas is rebuilt, so no placement or cluster outlives the texture entries it was made
// from.
void IZnMapFinish(MapZones* zones) {
    for (uint32_t L = ZONE_LEVEL_COUNT; L-- > 0;) {
        const ZnLevel& lv = zones->levels[L];
        if (!IRectIsEmpty(lv.window))
            ZnMapReleaseRect(zones, L, lv.window);
    }
    IZnClustersRelease(zones);
    if (zones->runtime)
        IZnAtlasBuild(zones);
    // Counts down from the top level to 0, the same order in which ZnUpdate moves the windows.
    for (uint32_t L = ZONE_LEVEL_COUNT; L-- > 0;) {
        const ZnLevel& lv = zones->levels[L];
        if (!IRectIsEmpty(lv.window))
            ZnMapPopulateRect(zones, L, lv.window);
    }
    zones->propsInvalid = true;
}

void ZnUpdate(MapZones* zones, const Coord3f& eye, const Coord3f& target) {
    ASSERTMSG(zones, "zones");
    const Coord3f& oldTarget = zones->target;
    if (eye.x == zones->eye.x && eye.y == zones->eye.y) {
        // oldTarget refers to the stored target itself, so it must be compared before the
        // assignment below.
        if (target.x != oldTarget.x || target.y != oldTarget.y || target.z != oldTarget.z) {
            zones->target = target;
            zones->propsInvalid = true;
        }
    } else {
        // Cells of the old and the new eye at level 0. The old ones must be taken before
        // zones->eye is overwritten.
        const int32_t ax = MathFloorInt(IHoldCamera(zones->eye.x) / 96.0f);
        const int32_t ay = MathFloorInt(IHoldCamera(zones->eye.y) / 96.0f);
        const int32_t bx = MathFloorInt(IHoldCamera(eye.x) / 96.0f);
        const int32_t by = MathFloorInt(IHoldCamera(eye.y) / 96.0f);
        zones->eye = eye;
        zones->target = target;
        zones->propsInvalid = true;
        if (ax != bx || ay != by) {
            const bool small = std::abs(bx - ax) <= 32 && std::abs(by - ay) <= 32;
            for (uint32_t L = ZONE_LEVEL_COUNT - 1; L >= 1; --L) {
                // Shifting a level-0 cell by L gives its cell at level L, rounding down for
                // negatives too. From 15 to 16 every level changes, 7 to 8 at level 1 and 0 to 1
                // at level 4; from 16 to 17 none does. A jump of over 32 cells moves every level
                // at once.
                if (!small || (ax >> L) != (bx >> L) || (ay >> L) != (by >> L))
                    IZnMapMoveWindow(zones, L, bx >> L, by >> L);
            }
            // Level 0 follows in steps of 4 cells, since clusters cover blocks of 4 x 4 and a
            // window edge inside a block would leave it half populated.
            if (!small || (ax & ~3) != (bx & ~3) || (ay & ~3) != (by & ~3))
                IZnMapMoveWindow(zones, 0, bx & ~3, by & ~3);
        }
    }
    // The masks follow the terrain as it loads around a camera standing
    // still; the lists made from them follow too.
    const uint32_t visChangeCount = MapGetVisChangeCount();
    if (visChangeCount != zones->visChangeCount) {
        zones->visChangeCount = visChangeCount;
        zones->propsInvalid = true;
    }
    // Comes after the window moves, so the lists hold addresses from the pools as they now stand.
    if (zones->propsInvalid)
        IRebuildLists(zones);
}

// Appends one pass's models to the list. Pass 0 also tests distance and updates opacity; the other
// pass takes its placements as they are. The stamp names the frame and must differ from one frame
// to the next, or animation stands still.
void ZnRender(MapZones* zones, uint32_t pass, float elapsedSeconds, float swaySpeed, uint32_t stamp,
              TArray<HGrModel>* models) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(models, "models");
    ASSERTMSG(!zones->propsInvalid, "!m_propsInvalid");
    ASSERT(pass < 2);
    // Models that share a frame step apart slightly, so that neighbours do
    // not sway in step.
    static const float kJitter[4] = {1.0f, 1.01f, 0.99f, 1.005f};
    // Picks the point in the jitter table where this frame begins: stamp 5 starts with entry (5 +
    // 1) & 3 = 2, a factor of 0.99.
    uint32_t e = stamp & 0xFF;
    for (ZonePlacement* p : zones->visible[pass]) {
        if (pass == 0) {
            ASSERTMSG(p->level > 0, "prop->mipLevel > 0");
            const float far = IZnFarDistance(p->level, zones->detail);
            const float dx = p->position.x - zones->eye.x;
            const float dy = p->position.y - zones->eye.y;
            // Written negated so that a NaN distance skips the placement. One skipped here keeps
            // its old stamp and is not animated.
            if (!(dx * dx + dy * dy < far * far))
                continue;
        }
        float step = 0.0f;
        // A placement listed in both passes steps in the first that reaches it. The other pass
        // updates it with a step of 0, so it does not animate twice as fast.
        if (p->stamp != (int32_t)stamp) {
            step = elapsedSeconds * kJitter[(e + 1) & 3];
            ++e;
        }
        // Marks where this placement's models begin, so that the view-line test looks at them and
        // not at those of its neighbours.
        const uint32_t before = models->Count();
        if (p->model)
            ModelUpdate(p->model, step, models, pass ? 2 : 0);
        if (pass == 0)
            IUpdateOpacity(zones, p, elapsedSeconds, models->Data() + before, models->Count() - before);
        p->stamp = (int32_t)stamp;
    }
    for (ZoneCluster* cluster : zones->visibleClusters[pass]) {
        // Must come first, since the alpha it sets decides below whether the cluster is drawn at
        // all.
        IZnClusterFade(zones, cluster);
        if (cluster->flags & ZONE_CLUSTER_MULTITEXTURED)
            IZnClusterSetTexTransform(cluster);
        if (cluster->alpha)
            models->Add((HGrModel)cluster->model);
    }
    IZnSetSwayConstant(zones, elapsedSeconds, swaySpeed);
}

// Stops just the view-line fade; windows, lists and distance fading go on. A placement already
// faded for the view counts as clear from then on and returns to full opacity.
void ZnSetUpdateEnabled(MapZones* zones, bool enabled) {
    ASSERTMSG(zones, "zones");
    zones->updatesDisabled = !enabled;
}
