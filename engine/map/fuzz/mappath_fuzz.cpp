// Dependency chunks as arbitrary bytes: names the reader accepts are valid,
// terminated, and written back and read again unchanged; a refused chunk
// leaves the list as it was.

#include "engine/map/mapdata.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0xFFFFFFFF)
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    TArray<char16_t> names;
    names.Add(u'q');
    names.Add(0);
    if (!MapPath((uint32_t)bytes.size(), bytes.data(), &names)) {
        ASSERT(names.Count() == 2);
        return 0;
    }
    ASSERT(names.Count() >= 2 && names.Last() == 0);
    for (uint32_t at = 2; at < names.Count(); at += StrLen(names.Data() + at) + 1) {
        const uint32_t chars = StrLen(names.Data() + at);
        ASSERT(chars >= 1 && chars <= MAP_PATH_MAX_CHARS);
    }
    names.Add(0);
    TArray<uint8_t> written;
    MapPathWrite(names.Data() + 2, &written);
    TArray<char16_t> again;
    ASSERT(MapPath(written.Count(), written.Data(), &again));
    ASSERT(again.Count() == names.Count() - 3);
    ASSERT(!again.Count() || !memcmp(again.Data(), names.Data() + 2, again.Bytes()));
    return 0;
}
