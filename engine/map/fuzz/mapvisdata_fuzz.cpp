// The "VisData" block as arbitrary bytes over a map rect of 1 to 16 chunks a
// side (the first two bytes): the reader keeps or refuses it, and every
// chunk it keeps can be applied, lowering block tops only.

#include "engine/map/mapvis.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint32_t cols = data[0] % 16 + 1;
    const uint32_t rows = data[1] % 16 + 1;
    const float rect[4] = {-1000.0f, 500.0f, -1000.0f + 3072.0f * (float)cols,
                           500.0f + 3072.0f * (float)rows};
    MapVisData* const vis = MapVisDataRead(rect, (uint32_t)(size - 2), data + 2);
    if (!vis)
        return 0;
    for (uint32_t y = 0; y <= rows; ++y) {
        for (uint32_t x = 0; x <= cols; ++x) {
            float blocks[256][2];
            for (auto& block : blocks) {
                block[0] = 100.0f;
                block[1] = 200.0f;
            }
            MapVisDataApplyChunk(vis, {x, y}, blocks);
            for (const auto& block : blocks) {
                ASSERT(!(block[0] > 100.0f));
                ASSERT(block[1] == 200.0f);
            }
        }
    }
    MapVisDataFree(vis);
    return 0;
}
