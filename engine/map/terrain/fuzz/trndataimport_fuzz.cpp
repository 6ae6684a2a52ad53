// Loaded terrain blocks as arbitrary bytes through the import, over a map
// rect of 1 to 4 chunks a side (bits 0-3 of the first byte), with the map
// flags of the shiny texture (bit 4) and the alternate material (bit 5). A
// block gives a terrain over the rect or a logged refusal with nothing
// left behind.

#include "engine/map/terrain/trndata.h"

#include "base/os/core/err.h"
#include "engine/map/terrain/trnobj.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 0xFFFFFFFF)
        return 0;
    const uint32_t dimsX = 32 * (1 + (data[0] & 3));
    const uint32_t dimsY = 32 * (1 + (data[0] >> 2 & 3));
    const uint32_t flags = (data[0] & 0x10 ? 0x08u : 0u) | (data[0] & 0x20 ? 0x20u : 0u);
    const TrnRect rect = {0.0f, 0.0f, 96.0f * (float)dimsX, 96.0f * (float)dimsY};
    // Copied to a block of its own size, so that any read past it is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    CTerrain* const terrain =
        TrnDataImport(rect, flags, (uint32_t)bytes.size(), bytes.data(), u"shiny\0tile0\0tile1\0", &progress);
    if (!terrain)
        return 0;
    const TrnMapMgr& mgr = terrain->mapMgr;
    ASSERT(terrain->dims.x == dimsX && terrain->dims.y == dimsY);
    ASSERT(TrnGetFlags(terrain) == flags);
    // Every vertex's tile has its type and flags.
    for (uint32_t y = 0; y <= dimsY; ++y)
        for (uint32_t x = 0; x <= dimsX; ++x)
            TrnGetTileFlags(terrain, x, y);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES);
    for (uint32_t y = 0; y < dimsY / 32; ++y)
        for (uint32_t x = 0; x < dimsX / 32; ++x)
            TrnShadowTableDecode(mgr.shadows, x, y, bitmap.data());
    TrnDestroy(terrain);
    return 0;
}
