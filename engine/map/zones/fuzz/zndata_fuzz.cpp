// Zones blocks as map files give them, any bytes at all, with dependency
// lists of any length: the import gives a component or a logged refusal
// and the bloat a loaded block or a logged refusal, appending nothing then;
// an imported component answers for its rasters without reading past them.
//
// The first byte counts the dependency names (up to 15); the rest is the
// block. The build's KS_ZNDATA_BLOAT selects the bloat.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "tests/support/testfuzzinput.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const float kRect[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};

std::u16string Names(uint32_t count) {
    std::u16string list;
    for (uint32_t i = 0; i < count; ++i)
        list += u"m" + std::u16string(1, (char16_t)(u'a' + i)) + u".mdl" + u'\0';
    return list + u'\0';
}

// Population asks for cells of the map: a few along its diagonal and one
// past each end, whatever the stored raster rectangles say.
void Probe(MapZones* zones) {
    for (uint32_t i = 0; i < ZnZoneCount(zones); ++i) {
        const IZones::Zone* const zone = ZnZoneGet(zones, i);
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            const int32_t cells = (int32_t)(kRect[2] / IZnCellSide(level));
            for (int32_t c = -1; c <= cells; c += 1 + cells / 8)
                ZnZoneClassifyCell(zones, zone, level, c, c);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    const std::u16string names = Names(data[0] % 16);
    const uint8_t* const block = data + 1;
    const uint32_t bytes = (uint32_t)(size - 1);
#ifdef KS_ZNDATA_BLOAT
    TArray<uint8_t> out;
    out.Add(0x5A);
    if (!ZnBloat(kRect, 0, bytes, block, &out)) {
        ASSERT(out.Count() == 1);
        return 0;
    }
    if (MapZones* const zones = ZnImport(kRect, 0, out.Count() - 1, out.Data() + 1, names.c_str())) {
        Probe(zones);
        ZnDestroy(zones);
    }
#else
    if (MapZones* const zones = ZnImport(kRect, 0, bytes, block, names.c_str())) {
        Probe(zones);
        ZnDestroy(zones);
    }
#endif
    return 0;
}
