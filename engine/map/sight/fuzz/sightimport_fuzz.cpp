// Loaded line-of-sight blocks as arbitrary bytes: a block the import keeps
// answers queries across its rectangle, exact and grown, with every
// category and mode, reading only inside its tables (the sanitizer watches)
// and giving a fraction within 0 to 1.

#include "engine/map/sight/sightint.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const uint32_t kIdentifier[4] = {1, 2, 3, 4};
const float kRect[4] = {-1000.0f, -1000.0f, 1000.0f, 1000.0f};

void Probe(MapSight* sight, const Coord3f& a, const Coord3f& b) {
    for (uint32_t flags : {0u, 4u, 12u}) {
        for (float radius : {0.0f, 25.0f}) {
            float fraction = 2.0f;
            const bool blocked = StLineOfSight(sight, a, b, flags, &fraction, radius);
            if (!sight->tree.Count()) {
                // Without a tree the caller's value stands.
                ASSERT(!blocked && fraction == 2.0f);
                continue;
            }
            ASSERT(fraction >= 0.0f && fraction <= 1.0f);
            ASSERT(blocked == (fraction < 1.0f));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    MapSight* const sight = StImport(kIdentifier, kRect, (uint32_t)bytes.size(), bytes.data());
    if (!sight)
        return 0;
    Probe(sight, {-1000.0f, -1000.0f, -50.0f}, {1000.0f, 1000.0f, 50.0f});
    Probe(sight, {-1000.0f, 500.0f, 0.0f}, {1000.0f, -300.0f, 0.0f});
    const uint32_t probes = sight->placements.Count() < 4 ? sight->placements.Count() : 4;
    for (uint32_t index = 0; index < probes; ++index) {
        const StPlacement& placement = sight->placements[index];
        StSetPropMode(sight, placement.id, index % 3);
        const Coord3f near = {-placement.rows[0][3], -placement.rows[1][3], -placement.rows[2][3]};
        Probe(sight, {near.x - 100.0f, near.y, near.z}, {near.x + 100.0f, near.y + 1.0f, near.z});
    }
    StDestroy(sight);
    return 0;
}
