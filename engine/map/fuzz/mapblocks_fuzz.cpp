// The container's small blocks as arbitrary bytes, the first byte choosing
// the reader: parameters, mission starts, lights, loaded locations, and
// stored locations through the bloat, whose output the load must accept
// with the same records.

#include "engine/map/locations/loc.h"
#include "engine/map/maplight.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapparams.h"

#include "base/os/core/err.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Every reader here gets the input without its selecting byte and returns early when the block is
// refused. What is accepted must keep its invariants: finite and ordered rects, record counts the
// bytes could have held, and parallel lists of equal length. A broken one stops the run at an
// assertion, as nothing is reported through a return value.
void Params(const std::vector<uint8_t>& bytes) {
    MapParams params = {};
    if (!MapParamsRead(&params, u"fuzz.map", (uint32_t)bytes.size(), bytes.data()))
        return;
    for (int axis = 0; axis < 2; ++axis) {
        ASSERT(std::isfinite(params.rect[axis]) && std::isfinite(params.rect[axis + 2]));
        ASSERT(params.rect[axis] <= params.rect[axis + 2]);
        // The cast makes the subtraction run in double, so the width is not rounded to a float
        // before it meets the limit.
        ASSERT((double)params.rect[axis + 2] - params.rect[axis] <= (double)MAP_MAX_CELLS * MAP_CELL_DIMS);
    }
    ASSERT(MapParamsGetVersion(params) != 0);
}

void Mission(const std::vector<uint8_t>& bytes) {
    MapMission mission;
    if (!MapMissionRead(&mission, (uint32_t)bytes.size(), bytes.data()))
        return;
    uint32_t records = 0;
    for (uint32_t type = 0; type < MAP_MISSION_START_TYPES; ++type)
        records += MapMissionGetStartCount(mission, type);
    // A loose bound: every counted start must have cost at least one byte of input.
    ASSERT(records <= bytes.size());
}

void Light(const std::vector<uint8_t>& bytes) {
    MapLight* const lights = MapLightCreate();
    if (MapLightRead(lights, (uint32_t)bytes.size(), bytes.data()))
        ASSERT(7 + (uint64_t)lights->descs.Count() * MAP_LIGHT_RECORD_BYTES <= bytes.size());
    // Stands outside the condition, so a refused block must leave the two lists equal in length
    // too.
    ASSERT(lights->descs.Count() == lights->lights.Count());
    MapLightDestroy(lights);
}

void Locations(const std::vector<uint8_t>& bytes) {
    MapLocations* const locations = LocLoad((uint32_t)bytes.size(), bytes.data());
    if (locations)
        LocDestroy(locations);
}

void StoredLocations(const std::vector<uint8_t>& bytes) {
    TArray<uint8_t> out;
    if (!LocBloat((uint32_t)bytes.size(), bytes.data(), &out))
        return;
    MapLocations* const locations = LocLoad(out.Count(), out.Data());
    ASSERT(locations);
    // Eleven stored bytes per record at least.
    ASSERT((uint64_t)(locations->lists[0].Count() + locations->lists[1].Count()) * 11 <= bytes.size());
    LocDestroy(locations);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to choose with, and the upper limit keeps the casts to uint32_t
    // exact.
    if (!size || size > 0xFFFFFFFF)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    // A first byte of 7 leaves 2 and runs Light; a remainder of 4 takes the default.
    switch (data[0] % 5) {
    case 0:
        Params(bytes);
        break;
    case 1:
        Mission(bytes);
        break;
    case 2:
        Light(bytes);
        break;
    case 3:
        Locations(bytes);
        break;
    default:
        StoredLocations(bytes);
        break;
    }
    return 0;
}
