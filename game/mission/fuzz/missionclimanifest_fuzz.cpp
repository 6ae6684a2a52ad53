// File-id lists and manifest cache files of any bytes. The first byte picks
// the reader. A list either decodes, each id the sum of the deltas so far, or
// leaves the output as it was; a cache file is either taken whole or gives
// the empty dirty cache, and is loaded either way.
#include "game/mission/missionclimanifestint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/memprim.h"

#include <cstddef>
#include <cstdint>

namespace {

void IFuzzFileIds(const uint8_t* data, uint32_t size) {
    TArray<uint32_t> ids;
    ids.Add(0xDEADBEEF);
    const bool valid = IMissionCliDecodeFileIds(data, size, &ids);
    ASSERT(ids[0] == 0xDEADBEEF);
    if (!valid) {
        ASSERT(ids.Count() == 1);
        return;
    }
    // A non-empty list starts with the id after the count, and no id costs
    // less than a byte after the first.
    if (ids.Count() > 1) {
        ASSERT(ids[1] == ByteLoadLe32(data + 2));
        ASSERT(ids.Count() - 1 <= size - 5);
    }
}

void IFuzzCache(const uint8_t* data, uint32_t size, uint64_t now) {
    MissionCliManifestCache cache;
    MemSet(&cache, 0x5A, sizeof(cache));
    IMissionCliParseManifestCache(size ? data : nullptr, size, now, &cache);
    ASSERT(cache.cacheFlags & MANIFEST_CACHE_LOADED);
    ASSERT(!(cache.cacheFlags & ~(MANIFEST_CACHE_LOADED | MANIFEST_CACHE_DIRTY)));
    if (!(cache.cacheFlags & MANIFEST_CACHE_DIRTY)) {
        // Taken whole and fresh: it writes back to the same cache.
        ASSERT(cache.createdAt <= now && now - cache.createdAt <= MANIFEST_CACHE_MASK_LIFETIME);
        TArray<uint8_t> bytes;
        IMissionCliSerializeManifestCache(cache, &bytes);
        MissionCliManifestCache again;
        IMissionCliParseManifestCache(bytes.Data(), bytes.Count(), now, &again);
        ASSERT(MemCmp(&cache, &again, sizeof(cache)) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t which = data[0];
    ++data;
    --size;
    if (!(which & 1)) {
        IFuzzFileIds(data, (uint32_t)size);
        return 0;
    }
    // The present time sits just after the day the cache's own header may
    // name, so that fresh and stale caches are both reached.
    uint64_t now = 0x01DC000000000000ull;
    if (size >= 21)
        now = ByteLoadLe64(data + 13) + (uint64_t)(which >> 1) * (MANIFEST_CACHE_MASK_LIFETIME / 64);
    IFuzzCache(data, (uint32_t)size, now);
    return 0;
}
