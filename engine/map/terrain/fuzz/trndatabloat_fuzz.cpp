// Stored terrain blocks as arbitrary bytes through the bloat, over a map
// rect of 1 to 4 chunks a side (the first byte). A refused block is logged
// and leaves the output as far as it got; a bloated one imports, or is
// refused by the import, without a leak or a read past the bytes.

#include "engine/map/terrain/trndata.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0xFFFFFFFF)
        return 0;
    const float width = 3072.0f * (float)(1 + (data[0] & 3));
    const float height = 3072.0f * (float)(1 + (data[0] >> 2 & 3));
    const TrnRect rect = {-1536.0f, -height, width - 1536.0f, 0.0f};
    // Copied to a block of its own size, so that any read past it is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    if (!TrnDataBloat(rect, (uint32_t)bytes.size(), bytes.data(), &progress, &out))
        return 0;
    CTerrain* const terrain = TrnImport(rect, 0, out.Count(), out.Data(), u"", &progress);
    if (terrain) {
        const TrnDims dims = TrnGetDims(terrain);
        ASSERT((float)dims.x * 96.0f == width && (float)dims.y * 96.0f == height);
        TrnDestroy(terrain);
    }
    return 0;
}
