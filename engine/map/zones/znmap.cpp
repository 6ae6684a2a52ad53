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

#include <cmath>

namespace {

constexpr uint32_t kCountShift = 29;
constexpr uint32_t kMaskShift = 24;
constexpr uint32_t kMaskBits = 0x1F;
constexpr uint32_t kRunMask = 0xFFFFFF;

// The ring index of a cell, or -1 for a cell the ring does not cover.
int64_t IRingIndex(const ZnLevel& level, int32_t x, int32_t y) {
    if (!level.w || !level.h)
        return -1;
    const int64_t du = (int64_t)x - level.ox;
    const int64_t dv = (int64_t)y - level.oy;
    if (du < 0 || dv < 0 || du >= level.w || dv >= level.h)
        return -1;
    int64_t u = level.rx + du;
    if (u >= level.w)
        u -= level.w;
    int64_t v = level.ry + dv;
    if (v >= level.h)
        v -= level.h;
    return u + (int64_t)level.w * v;
}

} // namespace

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
        level.w = level.h = 2 * n;
        level.cells.SetCount(level.w * level.h);
        level.cells.Zero(0, level.cells.Count());
    }
    // The first update sees the eye come from outside the map.
    const float width = zones->rect[2] - zones->rect[0];
    const float height = zones->rect[3] - zones->rect[1];
    zones->eye = {zones->rect[0] - width, zones->rect[3] + height, 0.0f};
    zones->propsInvalid = true;
}

void IZnMapDestroy(MapZones* zones) {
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
    if (freeRuns.Count()) {
        run = freeRuns.Pop();
    } else {
        run = pool.Count() / count;
        ASSERT(run <= kRunMask);
        pool.SetCount(pool.Count() + count);
    }
    for (uint32_t i = 0; i < count; ++i)
        pool[run * count + i] = placements[i];
    lv.cells[(uint32_t)index] = (count << kCountShift) | ((mask & kMaskBits) << kMaskShift) | run;
}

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

void ZnMapSetRing(MapZones* zones, uint32_t level, int32_t ox, int32_t oy) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    ZnLevel& lv = zones->levels[level];
    lv.ox = ox;
    lv.oy = oy;
    lv.rx = 0;
    lv.ry = 0;
}

void ZnMapPopulateRect(MapZones* zones, uint32_t level, const int32_t rect[4]) {
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
            ZnPopulateCell(zones, level, x, y);
}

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
                if (placements[i].level > 0)
                    HandleCloseSafe((HHandle)placements[i].model);
                placements[i].model = nullptr;
            }
            zones->freeRuns[count - 1].Add(run);
            lv.cells[(uint32_t)index] = 0;
        }
    }
}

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
    if (distSq >= far * far)
        return 0.0f;
    if (distSq <= start * start)
        return 1.0f;
    MathSqrt(&distSq);
    return Clamp((far - distSq) / (far - start), 0.0f, 1.0f);
}
