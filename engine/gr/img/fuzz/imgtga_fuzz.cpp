// TGA files from outside: whatever the header claims, detection answers from
// the header alone, and a recognised file decodes without reading past the
// data; what it decodes to writes and reads back unchanged.

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgtga.h"

#include "base/os/err.h"
#include "base/os/mem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Larger images are only detected, not decoded: the fuzzer's memory is limited.
constexpr uint64_t FUZZ_ALLOC_LIMIT = 16u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is caught.
    const std::vector<uint8_t> input(data, data + size);
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    if (!ImgTgaDetect(input.data(), input.size(), &format, &dims, &levels))
        return 0;
    ASSERT(format < GR_FORMATS && levels == 1 && dims.x && dims.y);
    if (ImgMemCalcSize(format, dims, 1, true, false) > FUZZ_ALLOC_LIMIT)
        return 0;
    uint32_t* palette = nullptr;
    void** const bits = ImgMemAlloc(format, dims, 1, &palette);
    ASSERT(bits);
    ASSERT(ImgTgaDecode(input.data(), input.size(), format, dims, 1, bits, palette));

    TArray<uint8_t> file;
    ASSERT(ImgTgaEncode(bits, palette, format, dims, 1, &file));
    uint32_t* againPalette = nullptr;
    void** const again = ImgMemAlloc(format, dims, 1, &againPalette);
    ASSERT(again);
    ASSERT(ImgTgaDecode(file.Data(), file.Count(), format, dims, 1, again, againPalette));
    const uint64_t bytes = ImgCalcFormatLevelSize(format, dims, 0);
    ASSERT(memcmp(bits[0], again[0], bytes) == 0);
    ASSERT(!palette || memcmp(palette, againPalette, IMG_MEM_PALETTE_BYTES) == 0);
    MemFree(again);
    MemFree(bits);
    return 0;
}
