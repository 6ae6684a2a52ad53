// Shadow tables and tile variants as arbitrary bytes, over a terrain of 1 to
// 4 chunks a side (the first byte). A table that is read writes back as the
// bytes it came from, and each record decodes without reading past its
// bytes; a refused one leaves every record empty. The variants follow.

#include "engine/map/terrain/trnobj.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    const uint32_t width = 1 + (data[0] & 3);
    const uint32_t height = 1 + ((data[0] >> 2) & 3);
    // Copied to a block of its own size, so that any read past it is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    CByteReader reader(bytes.data(), bytes.size());
    TrnShadowTable table;
    TrnShadowTableInit(&table, width, height);
    if (TrnShadowRead(&table, &reader)) {
        TArray<uint8_t> written;
        TrnShadowWrite(table, &written);
        ASSERT(written.Count() == reader.Offset());
        ASSERT(!memcmp(written.Data(), bytes.data(), written.Count()));
        std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                TrnShadowTableDecode(table, x, y, bitmap.data());
    } else {
        ASSERT(reader.Failed());
        for (uint32_t i = 0; i < width * height; ++i)
            ASSERT(table.records[i].size == 0 && !table.records[i].data);
    }
    TrnShadowTableFree(&table);

    CByteReader variantReader(bytes.data(), bytes.size());
    TrnTileVariants variants;
    variants.width = width * 8;
    variants.height = height * 32;
    const bool read = TrnTileVariantsRead(&variants, &variantReader);
    ASSERT(read == (bytes.size() >= (size_t)width * 8 * height * 32));
    ASSERT(variants.bytes.Count() == width * 8 * height * 32);
    return 0;
}
