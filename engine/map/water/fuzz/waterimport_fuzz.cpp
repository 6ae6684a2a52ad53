// Water blocks and dependency names as arbitrary bytes: the first bytes
// split into a block and a double-zero-terminated name list; any split gives
// a water with a quality of 0 or 1 and at most 32 noise names, never a read
// past the bytes.

#include "engine/map/water/water.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 16))
        return 0;
    const size_t blockBytes = data[0] % 16 < size - 1 ? data[0] % 16 : size - 1;
    const std::vector<uint8_t> block(data + 1, data + 1 + blockBytes);
    // The names end with two terminators, as the map container hands them.
    const size_t nameBytes = (size - 1 - blockBytes) & ~(size_t)1;
    std::vector<char16_t> names(nameBytes / 2 + 2, 0);
    if (nameBytes)
        memcpy(names.data(), data + 1 + blockBytes, nameBytes);
    MapWater* const water = WaterImport((uint32_t)block.size(), block.data(), names.data());
    ASSERT(water);
    ASSERT(water->m_reflectQuality <= 1);
    ASSERT(water->m_technique == WATER_TECHNIQUE_NONE);
    WaterDestroy(water);
    return 0;
}
