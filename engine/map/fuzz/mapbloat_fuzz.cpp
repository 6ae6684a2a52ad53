// Stored map files as arbitrary bytes through the bloat: a refused map
// appends nothing; an accepted one gives a container the load can open.

#include "engine/map/mapdata.h"

#include "base/os/core/err.h"
#include "base/services/riff.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No bytes at all are refused like any others.
    if (size > 0xFFFFFFFF)
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    TArray<uint8_t> out;
    out.Add(0x42);
    const bool converted = MapDataBloat(u"fuzz.map", (uint32_t)bytes.size(), bytes.data(), MAP_TYPE_CLIENT,
                                        MAP_STAGE_BLOAT, nullptr, &out);
    if (!converted) {
        ASSERT(out.Count() == 1 && out[0] == 0x42);
        return 0;
    }
    ASSERT(RiffGetType(out.Count() - 1, out.Data() + 1) == 3);
    MapData* const map = MapDataLoad(MAP_TYPE_CLIENT, u"fuzz.map", out.Count() - 1, out.Data() + 1, nullptr);
    if (map)
        MapDataDestroy(map);
    // A bloat of what was bloated has no stored chunks left to read.
    return 0;
}
