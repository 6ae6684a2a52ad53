// Environment blocks as arbitrary bytes: an accepted block holds records
// whose override flags, water modes, tags and polygons keep their limits;
// a refused one leaves no string in the shared cache.

#include "engine/map/environment/env.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    const float rect[4] = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};
    MapEnvironment* const environment =
        EnvDataImport(rect, (uint32_t)bytes.size(), bytes.data(), u"a.dds\0b.dds\0");
    if (!environment) {
        ASSERT(!EnvStringCount());
        return 0;
    }
    ASSERT(EnvGetGlobalRecord(environment).overrides == ENV_OVERRIDE_ALL);
    for (uint32_t i = 0; i < EnvGetRecordCount(environment); ++i) {
        const EnvRecord& record = EnvGetRecord(environment, i);
        ASSERT(!(record.overrides & ~0x1EFu));
        ASSERT(record.settings.water.mode <= 3 && record.settings.water.flags <= 7);
        ASSERT(record.polygon.Count() == 0 || record.polygon.Count() >= 3);
        ASSERT(!record.tag || record.tag->index == i);
    }
    EnvDestroy(environment);
    ASSERT(!EnvStringCount());
    return 0;
}
