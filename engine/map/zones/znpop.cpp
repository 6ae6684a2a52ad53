// Population: the zones of a cell and the layers of their definitions at the
// cell's level fill the cell's five slots. Every choice comes from a
// Park-Miller generator seeded from the cell and the zone, a fixed noise
// table and single-precision arithmetic rounded at every step, so that a
// cell grows the same models on every build and every run: the path data's
// obstacles and the sight tables are made from these placements.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "engine/map/terrain/trn.h"
#include "engine/model/model.h"

#include <cmath>
#include <new>

namespace {

// Value noise: 16 x 16 values in [0, 1), rows by y.
constexpr float kNoise[16][16] = {
    {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.255f, 0.415f, 0.0197f, 0.2829f, 0.0151f,
     0.8296f, 0.4967f, 0.9001f, 0.3855f},
    {0.826f, 0.887f, 0.5059f, 0.0007f, 0.9588f, 0.4669f, 0.3176f, 0.801f, 0.1507f, 0.7345f, 0.3134f, 0.9681f,
     0.4908f, 0.9051f, 0.4209f, 0.2831f},
    {0.8239f, 0.2238f, 0.6723f, 0.5786f, 0.1021f, 0.445f, 0.9774f, 0.4402f, 0.0601f, 0.0001f, 0.8146f,
     0.7065f, 0.2339f, 0.0603f, 0.6804f, 0.0047f},
    {0.0504f, 0.7173f, 0.3066f, 0.2297f, 0.9792f, 0.3121f, 0.913f, 0.7358f, 0.735f, 0.0031f, 0.4273f, 0.8366f,
     0.6424f, 0.975f, 0.7517f, 0.9394f},
    {0.4879f, 0.6982f, 0.5572f, 0.3746f, 0.9147f, 0.0665f, 0.0618f, 0.2859f, 0.6194f, 0.7753f, 0.0128f,
     0.754f, 0.8851f, 0.6702f, 0.0463f, 0.1983f},
    {0.2238f, 0.2691f, 0.777f, 0.0006f, 0.2358f, 0.3878f, 0.5813f, 0.1606f, 0.375f, 0.1143f, 0.8891f, 0.9503f,
     0.8275f, 0.7313f, 0.2632f, 0.0203f},
    {0.4767f, 0.0162f, 0.1824f, 0.6397f, 0.6144f, 0.792f, 0.5244f, 0.1978f, 0.2423f, 0.7357f, 0.989f, 0.308f,
     0.8184f, 0.1633f, 0.697f, 0.7214f},
    {0.1232f, 0.6777f, 0.9814f, 0.0371f, 0.8081f, 0.537f, 0.9423f, 0.4055f, 0.844f, 0.8534f, 0.0535f, 0.1396f,
     0.3668f, 0.952f, 0.1516f, 0.5431f},
    {0.7414f, 0.1613f, 0.3261f, 0.4239f, 0.9205f, 0.6285f, 0.9007f, 0.6115f, 0.335f, 0.7022f, 0.8385f,
     0.0352f, 0.6659f, 0.4445f, 0.8046f, 0.5055f},
    {0.722f, 0.8373f, 0.2951f, 0.1888f, 0.4123f, 0.0536f, 0.5965f, 0.0102f, 0.1659f, 0.7909f, 0.9141f, 0.799f,
     0.549f, 0.5227f, 0.2337f, 0.6504f},
    {0.0066f, 0.7916f, 0.1294f, 0.9731f, 0.0575f, 0.0015f, 0.308f, 0.3616f, 0.6376f, 0.6362f, 0.6364f,
     0.5782f, 0.9566f, 0.615f, 0.7316f, 0.522f},
    {0.7208f, 0.3106f, 0.4354f, 0.5064f, 0.9113f, 0.8995f, 0.0416f, 0.9726f, 0.2059f, 0.1462f, 0.1052f,
     0.7022f, 0.7686f, 0.7614f, 0.0f, 0.3824f},
    {0.9721f, 0.0099f, 0.3964f, 0.0032f, 0.4603f, 0.7563f, 0.7832f, 0.3205f, 0.6875f, 0.634f, 0.7505f,
     0.4118f, 0.406f, 0.5276f, 0.5136f, 0.0039f},
    {0.9432f, 0.4697f, 0.0839f, 0.5478f, 0.7322f, 0.0602f, 0.1588f, 0.0335f, 0.7617f, 0.7378f, 0.5673f,
     0.5659f, 0.6901f, 0.4698f, 0.0307f, 0.0386f},
    {0.8381f, 0.8615f, 0.2984f, 0.3056f, 0.7223f, 0.0037f, 0.4518f, 0.385f, 0.4412f, 0.8482f, 0.4455f,
     0.3593f, 0.8469f, 0.3103f, 0.1348f, 0.7006f},
    {0.017f, 0.7615f, 0.9713f, 0.8771f, 0.5563f, 0.0118f, 0.5173f, 0.7998f, 0.2819f, 0.9838f, 0.5867f,
     0.9075f, 0.8004f, 0.0873f, 0.6122f, 0.242f},
};

// The slots' places in fractions of the cell side.
constexpr Coord2f kSlots[SLOTS_PER_CHUNK] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

constexpr float kTwoPi = 6.2831855f;
constexpr float kStartFadeTimer = 1.5f;
// Creation flag of a model standing in the terrain's shadow.
constexpr uint32_t kModelShadowed = 64;
constexpr uint32_t kRenderClassGroundCover = 8;
// Ground answers.
constexpr uint32_t kGroundShadowed = 1;
constexpr uint32_t kGroundReject = 2;
// Heights: up is -z, so "above the water" is a smaller z.
constexpr float kDryMargin = 16.0f;
constexpr float kDeepMargin = 120.0f;
// Tile type flags.
constexpr uint32_t kTileSpecial = 0x2;
constexpr uint32_t kTileMarked = 0x40;
// Slopes: n.z^2 against (n.x^2 + n.y^2) for 30 and 60 degrees.
constexpr float kGentleSlope = 2.9929001f;
constexpr float kSteepSlope = 0.332929f;
// Models no larger than this take the terrain's shadow.
constexpr float kShadowMaxSize = 76.8f;

// Packs cell, level and zone seed by shift and xor: cell (3, 5), level 2, seed 7 gives 0x3502007.
// The fields overlap for larger values, so different cells may share a seed. Changing a shift
// moves existing placements.
uint32_t ICellSeed(int32_t cx, int32_t cy, uint32_t level, int32_t seed) {
    uint32_t value = ((uint32_t)cx << 4) ^ (uint32_t)cy;
    value = (value << 8) ^ level;
    value = (value << 12) ^ (uint32_t)seed;
    return value;
}

// Level 1, cell (2, 3) gives 0x10203. Coordinates outside 0 to 255 spill into the neighbouring
// fields, so equal keys don't prove equal cells, and IWasReported compares the three values as
// well.
uint32_t IChunkKey(uint32_t level, int32_t cx, int32_t cy) {
    return (((level << 8) ^ (uint32_t)cx) << 8) ^ (uint32_t)cy;
}

// Whether collect mode reported the cell before.
bool IWasReported(const MapZones* zones, uint32_t level, int32_t cx, int32_t cy) {
    return zones->populated.Find(IChunkKey(level, cx, cy), [&](const IZones::CPlacementChunk& chunk) {
        return chunk.level == level && chunk.cx == cx && chunk.cy == cy;
    }) != nullptr;
}

void IRecordReported(MapZones* zones, uint32_t level, int32_t cx, int32_t cy) {
    // Added without looking for a duplicate: IPopulateSlots comes here just for cells not reported
    // yet. The memory goes back with the whole pool in ZnSetCollect.
    IZones::CPlacementChunk* const chunk =
        new (zones->chunkPool.Alloc(sizeof(IZones::CPlacementChunk), "IZones::CPlacementChunk", 0))
            IZones::CPlacementChunk();
    chunk->level = level;
    chunk->cx = cx;
    chunk->cy = cy;
    zones->populated.Insert(chunk, IChunkKey(level, cx, cy));
}

// The pattern's value at the cell; false: no value, the cell is done.
bool IPatternValue(uint32_t pattern, CLcgRandom* random, int32_t px, int32_t py, float* t) {
    // Pattern 0 draws from the generator, which moves the layer's later draws on by one; the
    // others give the cell's five slots the same value. Patterns 1 to 3 can exceed 1, which makes
    // the caller skip the slot: in pattern 2, noise of 0.4 gives 0.8 and goes on, while 0.6 gives
    // 1.2 and is skipped.
    switch (pattern) {
    case 0:
        *t = random->NextFloat();
        return true;
    case 1:
        *t = ZnNoise(px, py, 0.5f) + ZnNoise(px, py, 0.125f);
        return true;
    case 2:
        *t = 2.0f * ZnNoise(px, py, 0.5f);
        return true;
    case 3:
        *t = 2.5f * ZnNoise(px, py, 0.5f);
        return true;
    case 4:
        *t = 1.0f;
        return true;
    default:
        ASSERT_SWITCH_DEFAULT(pattern);
    }
}

// Takes the first weight not below u, so the weights have to be running totals: with 0.2, 0.7 and
// 1.0, u = 0.5 picks model 1. The last model catches a total that rounding left under u.
// modelCount must not be zero, or the fallback index would wrap around; IPopulateSlots skips such
// layers.
uint32_t IChooseModel(const ZoneLayer& layer, float u) {
    for (uint32_t m = 0; m < layer.modelCount; ++m)
        if (u <= layer.weights[m])
            return m;
    return layer.modelCount - 1;
}

// 0 accept, kGroundShadowed accept in shadow, kGroundReject.
uint32_t ITestGround(MapZones* zones, const Coord2f& p, float g, float water, uint32_t flags,
                     float normal[3]) {
    const float* const r = zones->rect;
    // The low edges belong to the map and the high edges don't. Written as a negated conjunction,
    // the test refuses a NaN coordinate too.
    if (!(p.x >= r[0] && p.x < r[2] && p.y >= r[1] && p.y < r[3]))
        return kGroundReject;
    const CTerrain* const terrain = zones->terrain;
    // The point is widened by g, and by 96 more towards high x and low y to take in the vertices
    // on the far side of the last tile. Rows count down from the high y edge, so yHigh gives y0
    // and yLow gives y1. With r[0] = 0, p.x = 200 and g = 20, the range 180 to 316 becomes columns
    // 1 to 3, x1 = 4 being exclusive.
    const float xLow = Clamp(p.x - g, r[0], r[2]);
    const float xHigh = Clamp(p.x + g + 96.0f, r[0], r[2]);
    const float yLow = Clamp(p.y - g - 96.0f, r[1], r[3]);
    const float yHigh = Clamp(p.y + g, r[1], r[3]);
    const TrnDims dims = TrnGetDims(terrain);
    TrnVertexRect rect;
    rect.x0 = MathFloorUnsigned((xLow - r[0]) / 96.0f);
    rect.x1 = Min(MathCeilUnsigned((xHigh - r[0]) / 96.0f), dims.x + 1);
    rect.y0 = MathFloorUnsigned((r[3] - yHigh) / 96.0f);
    rect.y1 = Min(MathCeilUnsigned((r[3] - yLow) / 96.0f), dims.y + 1);
    ASSERTMSG(rect.x0 <= rect.x1 && rect.y0 <= rect.y1, "MathRectIsValid(rect)");
    // An empty rectangle has nothing to sample, so the point is accepted here, before the water,
    // slope and shadow tests.
    if (rect.x0 == rect.x1 || rect.y0 == rect.y1)
        return 0;
    const uint32_t count = (rect.x1 - rect.x0) * (rect.y1 - rect.y0);

    uint32_t flagCount = 0;
    const uint32_t* const typeFlags = TrnGetTileTypes(terrain, &flagCount);
    zones->groundTiles.SetCount(count);
    TrnQueryTileRect(terrain, rect, zones->groundTiles.Data());
    for (uint8_t tile : zones->groundTiles) {
        ASSERTMSG(tile < flagCount, "ptr.Curr() < flagCount");
        const uint32_t f = typeFlags[tile];
        // One unsuitable tile refuses the whole footprint: a special tile the model doesn't allow,
        // or an unmarked one when it asks for marked tiles.
        if (((f & kTileSpecial) && !(flags & ZONE_MODEL_SPECIAL_TILES)) ||
            ((flags & ZONE_MODEL_MARKED_TILES) && !(f & kTileMarked)))
            return kGroundReject;
    }

    if (!(flags & ZONE_MODEL_NO_HEIGHT_TEST)) {
        zones->groundHeights.SetCount(count);
        TrnQueryHeightRect(terrain, rect, zones->groundHeights.Data());
        for (float h : zones->groundHeights) {
            // With water at 0, a deep-water model needs 120 or more at every sample, an on-water
            // or underwater model 0 or more, and a dry one -16 or less. The deep flag is tested
            // first and wins if several are set.
            if (flags & ZONE_MODEL_DEEP_WATER) {
                if (h < water + kDeepMargin)
                    return kGroundReject;
            } else if (flags & (ZONE_MODEL_ON_WATER | ZONE_MODEL_UNDER_WATER)) {
                if (h < water)
                    return kGroundReject;
            } else if (h > water - kDryMargin) {
                return kGroundReject;
            }
        }
    }

    if (flags & (ZONE_MODEL_GENTLE | ZONE_MODEL_STEEP)) {
        // Filled in just for slope-tested models. Otherwise normal keeps the caller's zeros, which
        // IOrient takes as a sign to query it itself.
        TrnQueryCellNormal(terrain, p, normal);
        const float flat = normal[0] * normal[0] + normal[1] * normal[1];
        const float up = normal[2] * normal[2];
        // Squares avoid a root and a division. A 45 degree slope has flat = up = 0.5 and fails
        // both tests: gentle needs up to reach 1.496, and steep needs up to be no more than 0.166.
        // With both flags set the gentle test is used.
        if ((flags & ZONE_MODEL_GENTLE) ? up < flat * kGentleSlope : flat * kSteepSlope < up)
            return kGroundReject;
    }

    if (g <= kShadowMaxSize && TrnSampleLightMap(terrain, p))
        return kGroundShadowed;
    return 0;
}

// Touching is allowed: g = 20 and a clearance of 30 refuse a distance of 49 but accept 50. The
// clearance is that of the layer already placed, not of the new one.
bool ITooClose(const ZonePlacement& q, const Coord2f& p, float g) {
    const float dx = p.x - q.position.x;
    const float dy = p.y - q.position.y;
    const float reach = g + q.layer->clearance;
    return dx * dx + dy * dy < reach * reach;
}

// Whether a placement of a coarser level keeps the point away: the parent
// cell's, and the neighbours' slots that reach into the quadrant.
bool ITestCoarser(const MapZones* zones, const Coord2f& p, float g, uint32_t level, int32_t cx, int32_t cy) {
    // Climbs one level per round and sees just the placements already stored, which is why coarser
    // levels have to be populated before finer ones.
    for (uint32_t i = level + 1; i < ZONE_LEVEL_COUNT; ++i) {
        // Read before the halving, since it is the cell's place in its parent: bit 0 for the high
        // x half, bit 1 for the high y half. Cell (5, 6) is quadrant 1 of parent (2, 3).
        const int32_t quadrant = (cx & 1) | ((cy << 1) & 2);
        cx /= 2;
        cy /= 2;
        uint32_t count = 0;
        uint32_t mask = 0;
        const ZonePlacement* run = nullptr;
        ZnMapGetCell(zones, i, cx, cy, &count, &run, &mask);
        for (uint32_t k = 0; k < count; ++k)
            if (ITooClose(run[k], p, g))
                return true;
        const int32_t* const bounds = zones->levels[i].bounds;
        // Slot 0 spans 0.6 to 1.0 of the side in x and 0.8 to 1.2 in y, so the one in cell cy - 1
        // reaches over the edge into this quadrant. The bounds test keeps the lookup inside the
        // level.
        if (quadrant == 1 && cy > bounds[1]) {
            ZnMapGetCell(zones, i, cx, cy - 1, &count, &run, &mask);
            if ((mask & 1) && ITooClose(run[0], p, g))
                return true;
        }
        if (quadrant == 0 && cx > bounds[0]) {
            ZnMapGetCell(zones, i, cx - 1, cy, &count, &run, &mask);
            // Slot 1 reaches over the high x edge in the same way. The run has no gaps, so slot 1
            // is at index 1 when slot 0 is filled (mask 3) and at index 0 when it isn't (mask 2).
            if ((mask & 2) && ITooClose(run[(mask & 1) ? 1 : 0], p, g))
                return true;
        }
    }
    return false;
}

void IOrient(const MapZones* zones, uint32_t flags, float yaw, const float groundNormal[3], const Coord2f& p,
             ZonePlacement* out) {
    const float s = sinf(yaw);
    const float c = cosf(yaw);
    // Upright default: a heading in the ground plane and up along -z. The early returns below rely
    // on it being set already.
    out->row2 = {s, c, 0.0f};
    out->row3 = {0.0f, 0.0f, -1.0f};
    if (!(flags & (ZONE_MODEL_STEEP | ZONE_MODEL_ALIGN_NORMAL | ZONE_MODEL_ALIGN_BLEND)))
        return;
    float normal[3] = {groundNormal[0], groundNormal[1], groundNormal[2]};
    if (normal[2] == 0.0f)
        TrnQueryCellNormal(zones->terrain, p, normal);
    if (flags & ZONE_MODEL_STEEP) {
        // The horizontal part of the normal replaces the random heading, so the model faces out
        // from the slope. A vertical normal has no such part and the heading stays.
        if (normal[0] != 0.0f || normal[1] != 0.0f)
            MathGetNormalized3(&out->row2, {normal[0], normal[1], 0.0f});
        return;
    }
    Coord3f n = {normal[0], normal[1], normal[2]};
    // Mixes 0.35 of the normal with 0.65 of straight up, so the model leans less than the ground:
    // a normal of (0.707, 0, -0.707), a 45 degree slope, ends up as a tilt of about 15 degrees.
    if (!(flags & ZONE_MODEL_ALIGN_NORMAL))
        MathGetNormalized3(&n, {0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f});
    const Coord3f d = {s, c, 0.0f};
    Coord3f v;
    MathGetNormalized3(&v, {n.y * d.z - n.z * d.y, n.z * d.x - n.x * d.z, n.x * d.y - n.y * d.x});
    // v is square to both normal and heading, and vanishes when the two are parallel. No frame can
    // be built then, so the upright default stays.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return;
    Coord3f w;
    MathGetNormalized3(&w, {v.y * n.z - v.z * n.y, v.z * n.x - v.x * n.z, v.x * n.y - v.y * n.x});
    // The rows take the y and z parts of w, v and n. On flat ground, n = (0, 0, -1), they become
    // (c, -s, 0) and (0, 0, -1), so up is unchanged.
    out->row2 = {w.y, v.y, n.y};
    out->row3 = {w.z, v.z, n.z};
}

// The pointers are borrowed and need to last just for the IPlacementCreate call; normal points at
// a local array of IPopulateSlots.
struct IPlaceArgs {
    const IZones::Zone* zone;
    const ZoneLayer* layer;
    uint32_t modelIndex;
    Coord2f point;
    uint32_t ground;
    const float* normal;
    bool reported;
};

void IPlacementCreate(MapZones* zones, const IPlaceArgs& args, CLcgRandom* random, ZonePlacement* out) {
    ASSERTMSG(args.modelIndex < 256, "modelIndex < 256");
    const ZoneLayer& layer = *args.layer;
    const uint32_t m = args.modelIndex;
    const uint32_t flags = layer.modelFlags[m];
    const bool collect = zones->collect != nullptr;
    // On-water models stay at the water level; for the others the terrain's altitude replaces it.
    float z = args.zone->waterLevel;
    if (!(flags & ZONE_MODEL_ON_WATER))
        TrnQueryAltitude(zones->terrain, {args.point.x, args.point.y, 0.0f}, &z, nullptr);
    *out = {};
    out->position = {args.point.x, args.point.y, z};
    out->fadeTimer = kStartFadeTimer;
    out->opacity = 1.0f;
    out->level = (uint8_t)layer.level;
    out->modelIndex = (uint8_t)m;
    out->layer = &layer;
    out->stamp = -1;
    out->scale = 1.0f;
    if (layer.level >= 1) {
        if (!collect) {
            out->model = ModelCreate(layer.modelNames[m], &out->position,
                                     (args.ground & kGroundShadowed) ? kModelShadowed : 0, nullptr);
            ModelSetRenderClass(out->model, kRenderClassGroundCover);
        }
        // The draws are made in collect mode too, heading before scale. Leaving one out there
        // would shift the layer's later draws and report other placements than the map grows.
        IOrient(zones, flags, random->NextFloat() * kTwoPi, args.normal, args.point, out);
        if (layer.scale != 0.0f) {
            const float c = random->NextFloat();
            const float spread = (flags & ZONE_MODEL_SHRINK_ONLY) ? c - 1.0f : 2.0f * c - 1.0f;
            const float s = layer.scale * spread + 1.0f;
            // Rounds the scale to steps of 0.004. With layer.scale = 0.15 and c = 0.71, s is 1.063
            // and becomes 1.064; a shrink-only model gets 0.9565, which becomes 0.956.
            out->scale = (float)MathRoundInt(s * 250.0f) * 0.004f;
        }
        out->opacity = ZnMapFadeOpacity(zones, *out);
        if (!collect) {
            ModelSetPosition(out->model, &out->position, &out->row2, &out->row3);
            ModelSetScale(out->model, out->scale);
            ModelSetCullDistance(out->model, layer.fadeSlots[m]);
            ModelSetOpacity(out->model, (uint32_t)MathRoundInt(out->opacity * 255.0f));
        }
    } else {
        IOrient(zones, flags, random->NextFloat() * kTwoPi, args.normal, args.point, out);
        const ZnClusterTexture* const texture = layer.modelSlots[m].texture;
        out->cluster = texture ? texture->number : 0;
    }
    // ZoneGetPlacements can populate a coarser cell again for a neighbouring tile; reported keeps
    // its models from being listed twice.
    if (!collect || args.reported || (flags & ZONE_MODEL_NOT_COLLECTED))
        return;
    // Clusters have no model info and count as radius 0, so collectSkipZero leaves them out along
    // with models of zero radius.
    const ZnModelInfo* const info = layer.level >= 1 ? layer.modelSlots[m].info : nullptr;
    const float radius = info ? out->scale * info->radius : 0.0f;
    if (zones->collectSkipZero && radius == 0.0f)
        return;
    zones->collect->Add({layer.modelNames[m], out->position, out->row2, out->row3, radius, out->scale});
}

// Fills the layer's slot on first use; the layer is const, but the arrays it points to are
// written. Has to run before IPlacementCreate, which reads the texture, the info and fadeSlots.
// The smaller fade distance wins: 2500 from the layer and 3000 from the model give 2500. A texture
// that isn't found stays null and is looked up again next time.
void ILoadModel(MapZones* zones, const ZoneLayer& layer, uint32_t m) {
    ZoneModelSlot& slot = layer.modelSlots[m];
    if (layer.level == 0) {
        if (!slot.texture)
            slot.texture = ZnModelsFindTexture(zones, layer.modelNames[m]);
        return;
    }
    if (slot.info)
        return;
    slot.info = ZnModelsGet(zones, layer.modelNames[m]);
    layer.fadeSlots[m] = Min(layer.fadeStart, slot.info->fadeDistance);
}

// Fills the free slots of the cell from the entries in order.
void IPopulateSlots(MapZones* zones, uint32_t level, int32_t cx, int32_t cy) {
    const float cellSide = IZnCellSide(level);
    const float x0 = cellSide * (float)cx;
    const float y0 = cellSide * (float)cy;
    // Far from the origin x0 + cellSide gets rounded, so this can differ slightly from cellSide.
    // Using cellSide directly could move placements.
    const float side = (x0 + cellSide) - x0;
    const float jitter0 = side * 0.4f;
    ZonePlacement bySlot[SLOTS_PER_CHUNK];
    uint32_t mask = 0;
    const bool reported = zones->collect && IWasReported(zones, level, cx, cy);

    for (const IZones::LayerEntry& entry : zones->reusableLayerArray) {
        const IZones::Zone& zone = *entry.zone;
        const ZoneLayer& layer = *entry.layer;
        // A layer without models has nothing to place, whatever its density.
        if (!layer.modelCount)
            continue;
        CLcgRandom random;
        // A fresh start for each layer keeps its random sequence independent of how many draws an
        // earlier layer made. Layers of one zone begin with the same sequence.
        random.Seed(ICellSeed(cx, cy, level, zone.seed));
        const float g = layer.size;
        // Keeps the disc inside the slot's square, which is 0.4 of the side wide. With side 400
        // and g = 20, jitter is 120, so the centre lies 20 to 140 into a square of 160.
        const float jitter = jitter0 - 2.0f * g;
        for (uint32_t i = 0; i < SLOTS_PER_CHUNK; ++i) {
            // Earlier entries have priority: a slot they filled is passed over before anything is
            // drawn for it.
            if (mask & (1u << i))
                continue;
            float t = 0.0f;
            if (!IPatternValue(layer.pattern, &random, cx ^ zone.seed, cy ^ zone.seed, &t))
                return;
            if (layer.pattern != 4 && t > 1.0f)
                continue;
            const float w = random.NextFloat();
            // density * t is the chance of growing: 0.5 and 0.8 give 0.4, so a draw of 0.3 goes
            // on, while 0.6 leaves the slot to later layers.
            if (layer.density * t < w)
                continue;
            float dx = jitter;
            float dy = jitter;
            // Pattern 4 draws no offsets and uses the far end of the range, so its models stand in
            // a regular grid.
            if (layer.pattern != 4) {
                dx = random.NextFloat() * jitter;
                dy = random.NextFloat() * jitter;
            }
            const Coord2f p = {x0 + side * kSlots[i].x + (dx + g), y0 + side * kSlots[i].y + (dy + g)};
            if (entry.cellClass != ZONE_CELL_INSIDE && !ZnBspContainsDisc(zones, &zone, p, g))
                continue;
            if (level < ZONE_LEVEL_COUNT - 1 && ITestCoarser(zones, p, g, level, cx, cy))
                continue;
            // Drawn before the ground test because that test needs the chosen model's flags. A
            // refused place still uses up the draw.
            const uint32_t m = IChooseModel(layer, random.NextFloat());
            float normal[3] = {0.0f, 0.0f, 0.0f};
            const uint32_t ground = ITestGround(zones, p, g, zone.waterLevel, layer.modelFlags[m], normal);
            if (ground & kGroundReject)
                continue;
            // Waits until the place is accepted, so a model that finds no place doesn't have its
            // file read here.
            ILoadModel(zones, layer, m);
            const IPlaceArgs args = {&zone, &layer, m, p, ground, normal, reported};
            IPlacementCreate(zones, args, &random, &bySlot[i]);
            mask |= 1u << i;
        }
    }

    // Recorded even when nothing grew, so an empty cell counts as reported too.
    if (zones->collect && !reported)
        IRecordReported(zones, level, cx, cy);
    // The run keeps slot order: the coarser test finds a slot by the mask.
    ZonePlacement run[SLOTS_PER_CHUNK];
    // A mask of 10110 in binary puts slots 1, 2 and 4 at run[0], run[1] and run[2].
    uint32_t count = 0;
    for (uint32_t i = 0; i < SLOTS_PER_CHUNK; ++i)
        if (mask & (1u << i))
            run[count++] = bySlot[i];
    if (count)
        ZnMapStoreCell(zones, level, cx, cy, count, mask, run);
}

// The zones whose partition cells the cell's world rectangle touches, each
// once.
void ICollectZones(MapZones* zones, uint32_t level, int32_t cx, int32_t cy) {
    const float side = IZnCellSide(level);
    const float x0 = side * (float)cx;
    const float y0 = side * (float)cy;
    const PartitionRect cells = PartitionClipRect(zones->partition, {x0, y0, x0 + side, y0 + side});
    const TArray<PartitionCell*>& found = PartitionQueryRect(&zones->partition, cells);
    for (const PartitionCell* cell : found) {
        for (const IPartition::Tag* tag = cell->m_tags.Head(); tag; tag = cell->m_tags.Next(tag)) {
            // The cast relies on the tags in this partition carrying zones as their items.
            IZones::Zone* const zone = (IZones::Zone*)tag->item;
            if (PartitionEntryVisit(zones->partition, &zone->partitionEntry))
                zones->reusableZoneArray.Add(zone);
        }
    }
}

} // namespace

float ZnNoise(int32_t px, int32_t py, float frequency) {
    const float fx = frequency * (float)px;
    const float fy = frequency * (float)py;
    const float ix = floorf(fx);
    const float iy = floorf(fy);
    const float ax = fx - ix;
    const float ay = fy - iy;
    const int32_t x = (int32_t)ix;
    const int32_t y = (int32_t)iy;
    const float a = kNoise[y & 15][x & 15];
    const float b = kNoise[y & 15][(x + 1) & 15];
    const float c = kNoise[(y + 1) & 15][x & 15];
    const float d = kNoise[(y + 1) & 15][(x + 1) & 15];
    const float top = a + ax * (b - a);
    const float bottom = c + ax * (d - c);
    return top + ay * (bottom - top);
}

// Gathers the zones, then their layers for this level, and lets IPopulateSlots fill the slots.
// Both scratch arrays live in zones and must be empty on entry, so a call can't be nested inside
// another; they are cleared at the end, also when IPopulateSlots gives up early.
void ZnPopulateCell(MapZones* zones, uint32_t level, int32_t cx, int32_t cy) {
    ASSERT(zones);
    ASSERT(level < ZONE_LEVEL_COUNT);
    ASSERTMSG(!zones->reusableZoneArray.Count(), "!m_reusableZoneArray.Count()");
    ASSERTMSG(!zones->reusableLayerArray.Count(), "!m_reusableLayerArray.Count()");
    // Without a terrain (a map still loading) there is no ground to test.
    if (!zones->runtime || !zones->terrain)
        return;
    ICollectZones(zones, level, cx, cy);
    for (const IZones::Zone* zone : zones->reusableZoneArray) {
        if (!zone->def)
            continue;
        const uint32_t cellClass = ZnZoneClassifyCell(zones, zone, level, cx, cy);
        if (cellClass == ZONE_CELL_OUTSIDE)
            continue;
        // The order of adding decides who gets a slot first: zones as the partition query found
        // them, then layers as the definition lists them.
        for (uint32_t j = 0; j < zone->def->layerCount; ++j)
            if (zone->def->layers[j].level == level)
                zones->reusableLayerArray.Add({zone, &zone->def->layers[j], cellClass});
    }
    if (zones->reusableLayerArray.Count())
        IPopulateSlots(zones, level, cx, cy);
    zones->reusableZoneArray.Clear();
    zones->reusableLayerArray.Clear();
}

// A non-null output starts collecting into an array the caller keeps alive; null ends it and
// forgets which cells were reported, so the next collection lists them again.
void ZnSetCollect(MapZones* zones, TArray<ZonePlacementInfo>* output, bool skipZero) {
    ASSERT(zones);
    zones->collect = output;
    zones->collectSkipZero = skipZero;
    if (output)
        return;
    // The chunks leave the table before their pool is freed, or the table would be left pointing
    // into released memory.
    while (IZones::CPlacementChunk* chunk = zones->populated.Head())
        zones->populated.Remove(chunk);
    zones->chunkPool.FreeAll();
}

void ZoneGetPlacements(MapZones* zones, uint32_t minMipLevel, bool skipZero,
                       TArray<ZonePlacementInfo>* placementArray) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(minMipLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERTMSG(placementArray, "placementArray");
    if (!zones->runtime)
        return;
    // Collect mode is on before the first cell is populated, so the walk over the map lists
    // placements without creating models.
    ZnSetCollect(zones, placementArray, skipZero);
    int32_t saved[ZONE_LEVEL_COUNT][4] = {};
    for (uint32_t L = ZONE_LEVEL_COUNT; L-- > minMipLevel;) {
        for (uint32_t k = 0; k < 4; ++k)
            saved[L][k] = zones->levels[L].window[k];
        // The current windows are released and their rectangles saved, because the walk below uses
        // the same rings. They are populated again at the end.
        ZnMapReleaseRect(zones, L, saved[L]);
    }

    const ZnLevel& finest = zones->levels[minMipLevel];
    const int32_t* const b = finest.bounds;
    // Steps by the ring's own size, so a tile of the finest level fits its ring; tiles at the far
    // edges are cut to the bounds.
    for (int32_t ty = b[1]; ty < b[3]; ty += (int32_t)finest.h) {
        for (int32_t tx = b[0]; tx < b[2]; tx += (int32_t)finest.w) {
            int32_t rect[ZONE_LEVEL_COUNT][4] = {};
            rect[minMipLevel][0] = tx;
            rect[minMipLevel][1] = ty;
            rect[minMipLevel][2] = Min(tx + (int32_t)finest.w, b[2]);
            rect[minMipLevel][3] = Min(ty + (int32_t)finest.h, b[3]);
            // Each coarser level covers the parents of the finer tile and a
            // cell around, so every cell sees its parents populated first.
            for (uint32_t j = minMipLevel + 1; j < ZONE_LEVEL_COUNT; ++j) {
                const int32_t* const finer = rect[j - 1];
                const int32_t* const jb = zones->levels[j].bounds;
                // The extra cell is on the low sides, where ITestCoarser looks for neighbours.
                // Finer cells 8 to 11, stored as 8 and 12, give 3 and 6, so parents 4 and 5 plus
                // neighbour 3.
                rect[j][0] = Max((finer[0] >> 1) - 1, jb[0]);
                rect[j][1] = Max((finer[1] >> 1) - 1, jb[1]);
                rect[j][2] = Min((finer[2] + 1) >> 1, jb[2]);
                rect[j][3] = Min((finer[3] + 1) >> 1, jb[3]);
            }
            for (uint32_t j = ZONE_LEVEL_COUNT; j-- > minMipLevel;) {
                ASSERT(rect[j][2] - rect[j][0] <= (int32_t)zones->levels[j].w);
                ASSERT(rect[j][3] - rect[j][1] <= (int32_t)zones->levels[j].h);
                // The ring is moved to the rectangle before its cells are populated, and coarser
                // levels go first.
                ZnMapSetRing(zones, j, rect[j][0], rect[j][1]);
                ZnMapPopulateRect(zones, j, rect[j]);
            }
            // Frees the rings for the next tile, which moves them elsewhere.
            for (uint32_t j = ZONE_LEVEL_COUNT; j-- > minMipLevel;)
                ZnMapReleaseRect(zones, j, rect[j]);
        }
    }

    // Collecting ends before the saved windows are restored, so that their cells get real models
    // again.
    ZnSetCollect(zones, nullptr, false);
    for (uint32_t L = ZONE_LEVEL_COUNT; L-- > minMipLevel;) {
        ZnMapSetRing(zones, L, saved[L][0], saved[L][1]);
        ZnMapPopulateRect(zones, L, saved[L]);
    }
    zones->propsInvalid = true;
}
