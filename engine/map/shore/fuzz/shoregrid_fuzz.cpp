// Shore blocks as arbitrary bytes, laid out around a moving eye: whatever
// points, heights, opacities and waves a block holds, the grid builds the
// cells around the eye, animates them and lists only models of its window,
// on the recording driver.

#include "engine/map/shore/shore.h"

#include "base/os/core/err.h"
#include "engine/map/mapvis.h"
#include "tests/support/grtestdriver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void CheckListed(MapShore* shore) {
    TArray<HGrModel> models;
    ShoreRender(shore, &models);
    uint32_t built = 0;
    for (const ShoreSlot& slot : shore->slots)
        built += slot.models[0] ? 2 : 0;
    ASSERT(models.Count() == built);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16))
        return 0;
    static const HGrDevice s_device = [] {
        grtest::InstallDriver();
        grtest::GetDriver().keepRecords = false;
        return grtest::CreateDevice();
    }();
    (void)s_device;
    const std::vector<uint8_t> bytes(data, data + size);
    const float rect[4] = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};
    MapShore* const shore = ShoreImport(rect, (uint32_t)bytes.size(), bytes.data(), u"a.dds\0b.dds\0");
    if (!shore)
        return 0;
    MapVisReset();
    const Coord3f eyes[] = {{0.0f, 0.0f, 0.0f}, {-9000.0f, 9000.0f, 0.0f}, {5000.0f, -100.0f, 0.0f}};
    for (const Coord3f& eye : eyes) {
        ShoreUpdate(shore, 0.25f, -1.0f, eye);
        CheckListed(shore);
    }
    for (uint32_t i = 0; i < shore->chains.Count() && i < 4; ++i) {
        const Coord2f& p = shore->chains[i]->points[0];
        ShoreUpdate(shore, 0.25f, 2.0f, {p.x, p.y, 0.0f});
        CheckListed(shore);
    }
    ShoreDestroy(shore);
    return 0;
}
