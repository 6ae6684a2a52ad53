// The zones component: its parts made and destroyed in order, and the
// level table they share.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"

namespace {

// The detail factor of components made from now on.
uint32_t s_detail = 1;

// Per level: the view distance at detail 1 and the window's margin in cells.
constexpr float kViewDistance[ZONE_LEVEL_COUNT] = {1920.0f, 4416.0f, 7296.0f, 12288.0f, 15360.0f};
constexpr uint32_t kMargin[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
// Level 0 in high detail reaches farther than its share of the factor.
constexpr float kHighDetailDistance0 = 3840.0f;

} // namespace

float IZnViewDistance(uint32_t level, uint32_t detail) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    if (level == 0 && detail >= 2)
        return (float)detail * kHighDetailDistance0;
    return (float)detail * kViewDistance[level];
}

uint32_t IZnHalfWindow(uint32_t level, uint32_t detail) {
    return (uint32_t)IZnViewDistance(level, detail) / (96u << level) + kMargin[level];
}

float IZnFarDistance(uint32_t level, uint32_t detail) {
    const float cells = (float)(IZnHalfWindow(level, detail) - 1);
    return (float)(1u << level) * 96.0f * cells;
}

void ZnSetDetail(uint32_t detail) {
    s_detail = detail ? detail : 1;
}

uint32_t ZnGetDetail() {
    return s_detail;
}

static MapZones* IZnCreateParts(const float rect[4], uint32_t mapFlags, bool runtime) {
    MapZones* const zones = new MapZones();
    for (uint32_t i = 0; i < 4; ++i)
        zones->rect[i] = rect[i];
    zones->mapFlags = mapFlags;
    zones->detail = s_detail;
    zones->runtime = runtime;
    // Id 0 means "none": real ids start at 1.
    zones->defArray.Add(nullptr);
    IZnMapInit(zones);
    IZnZonesInit(zones);
    return zones;
}

MapZones* ZnCreate(const float rect[4], uint32_t mapFlags) {
    ASSERT(rect);
    return IZnCreateParts(rect, mapFlags, true);
}

MapZones* IZnCreateTemporary(const float rect[4], uint32_t mapFlags) {
    return IZnCreateParts(rect, mapFlags, false);
}

void ZnDestroy(MapZones* zones) {
    ASSERT(zones);
    // The zones hold references to the definitions: they go first.
    IZnZonesDestroy(zones);
    IZnMapDestroy(zones);
    IZnModelsDestroy(zones);
    IZnDefsDestroy(zones);
    delete zones;
}

void ZnSetTerrain(MapZones* zones, CTerrain* terrain) {
    ASSERT(zones);
    zones->terrain = terrain;
}

void ZnSetEnvironment(MapZones* zones, MapEnvironment* environment) {
    ASSERT(zones);
    zones->environment = environment;
}
