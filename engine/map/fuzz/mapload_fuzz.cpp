// Map files as arbitrary bytes through the load of every map type: a map
// the container accepts holds its components whole, a refused one leaves
// nothing behind (the sanitizer's leak check sees the rest).

#include "engine/map/locations/loc.h"
#include "engine/map/mapdata.h"
#include "engine/map/maplight.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No bytes at all are refused like any others.
    if (size > 0xFFFFFFFF)
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    for (uint32_t type = 0; type < MAP_TYPES; ++type) {
        MapData* const map = MapDataLoad(type, u"fuzz.map", (uint32_t)bytes.size(), bytes.data(), nullptr);
        if (!map)
            continue;
        ASSERT(map->type == type);
        ASSERT(map->params.rect[0] <= map->params.rect[2] && map->params.rect[1] <= map->params.rect[3]);
        for (uint32_t start = 0; start < MAP_MISSION_START_TYPES; ++start) {
            const uint32_t count = MapMissionGetStartCount(map->mission, start);
            ASSERT(!count || MapMissionGetStart(map->mission, start, count - 1));
            ASSERT(!MapMissionGetStart(map->mission, start, count));
        }
        if (map->light)
            ASSERT(map->light->descs.Count() == map->light->lights.Count());
        if (map->locations) {
            for (const TArray<Location>& list : map->locations->lists)
                ASSERT(list.Count() <= list.AllocCount());
        }
        MapDataDestroy(map);
    }
    return 0;
}
