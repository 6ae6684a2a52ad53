// Shore blocks as arbitrary bytes: a block the shore accepts holds chains
// with points, opacities in 0..1 and texture names, and every chain builds
// its strips in the cells its points fall in; a refused block leaves
// nothing behind.

#include "engine/map/shore/shore.h"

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
    MapShore* const shore = ShoreImport(rect, (uint32_t)bytes.size(), bytes.data(), u"a.dds\0b.dds\0");
    if (!shore)
        return 0;
    const uint32_t size128[2] = {128, 128};
    ShoreStrip strip;
    for (const ShoreChain* chain : shore->chains) {
        ASSERT(chain->points.Count() && chain->texture);
        ASSERT(chain->opacity >= 0.0f && chain->opacity <= 1.0f);
        if (chain->points.Count() < 2)
            continue;
        const Coord2f& p = chain->points[0];
        const float cell[4] = {p.x - 100.0f, p.y - 100.0f, p.x + 3000.0f, p.y + 3000.0f};
        ShoreStripMake(cell, chain->points.Count(), chain->points.Data(), chain->height, chain->loop, size128,
                       chain->opacity, &strip);
        for (const uint16_t index : strip.indices)
            ASSERT(index < strip.vertices.Count());
    }
    ShoreDestroy(shore);
    return 0;
}
