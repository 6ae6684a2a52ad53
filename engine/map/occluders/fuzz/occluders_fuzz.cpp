// Occluder blocks as arbitrary bytes: a block the component accepts holds
// occluders with points, and a query near each of the first few reports
// only occluders in range, each once, as a scan of every occluder finds
// them (the scan may find more only where a centre is no number).

#include "engine/map/occluders/occludersint.h"

#include "base/os/core/err.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool InRange(const Coord3f& point, const MapOccluder& occluder) {
    const float dx = point.x - occluder.centre.x;
    const float dy = point.y - occluder.centre.y;
    const float dz = point.z - occluder.centre.z;
    return dx * dx + dy * dy + dz * dz <= OCC_QUERY_RANGE * OCC_QUERY_RANGE;
}

bool Finite(const Coord3f& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

void CheckQuery(MapOccluders* occluders, const Coord3f& point) {
    TArray<Coord3f> points(21);
    uint32_t count = 0;
    OccludersQuery(occluders, point, &points, &count);
    uint32_t scanned = 0;
    uint32_t scannedPoints = 0;
    bool allFinite = true;
    for (const MapOccluder* occluder : occluders->list) {
        allFinite = allFinite && Finite(occluder->centre);
        if (InRange(point, *occluder)) {
            ++scanned;
            scannedPoints += occluder->points.Count();
        }
    }
    ASSERT(count <= scanned);
    ASSERT(!allFinite || !Finite(point) || (count == scanned && points.Count() == scannedPoints));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data, data + size);
    MapOccluders* const occluders = OccludersLoad((uint32_t)bytes.size(), bytes.data());
    if (!occluders)
        return 0;
    for (const MapOccluder* occluder : occluders->list)
        ASSERT(occluder->points.Count() > 0);
    const uint32_t probes = occluders->list.Count() < 4 ? occluders->list.Count() : 4;
    for (uint32_t index = 0; index < probes; ++index) {
        const Coord3f centre = occluders->list[index]->centre;
        CheckQuery(occluders, centre);
        CheckQuery(occluders, {centre.x + 15000.0f, centre.y, centre.z});
    }
    CheckQuery(occluders, {0.0f, 0.0f, 0.0f});
    OccludersDestroy(occluders);
    return 0;
}
