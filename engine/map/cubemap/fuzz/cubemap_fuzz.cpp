// Cube-map blocks as arbitrary bytes: a block the component accepts holds
// a texture for every sample, the nearest of a few points is one of them,
// and a refused block leaves nothing behind; the character sample is a
// reference of its own.

#include "engine/map/cubemap/cubemap.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool IsSample(const MapCubeMaps* cubeMaps, HGrTextureCube texture) {
    for (const MapCubeSample& sample : cubeMaps->samples)
        if (sample.texture == texture)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    MapCubeMaps* const cubeMaps = CubeMapLoad((uint32_t)bytes.size(), bytes.data(), u"");
    if (!cubeMaps)
        return 0;
    for (const MapCubeSample& sample : cubeMaps->samples)
        ASSERT(sample.texture);
    const Coord3f probes[] = {{0, 0, 0}, {1e30f, -1e30f, 5}};
    for (const Coord3f& probe : probes) {
        const HGrTextureCube nearest = CubeMapGetNearest(cubeMaps, probe);
        ASSERT(nearest);
        ASSERT(!cubeMaps->samples.Count() || IsSample(cubeMaps, nearest));
    }
    if (const HGrTextureCube character = CubeMapGetByKind(cubeMaps, 1))
        HandleClose((HHandle)character);
    CubeMapDestroy(cubeMaps);
    return 0;
}
