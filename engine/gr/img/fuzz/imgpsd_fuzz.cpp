// PSD files from outside: detection never reads past the data, and whatever
// it accepts decodes into memory of the format and size it reported without
// a write outside it, however its coded rows run. A decoded image written
// again reads back to the same pixels.

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpsd.h"

#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/rtl/array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Larger images are only detected: the fuzzer's memory is limited.
constexpr uint64_t FUZZ_ALLOC_LIMIT = 16u << 20;

using DetectFn = bool (*)(const uint8_t*, size_t, uint32_t*, Coord2u*, uint32_t*);
using DecodeFn = void (*)(const uint8_t*, size_t, uint32_t, const Coord2u&, uint32_t, void* const[],
                          uint32_t*);
using EncodeFn = bool (*)(const void* const[], const uint32_t*, uint32_t, const Coord2u&, uint32_t,
                          TArray<uint8_t>*);

bool ISameImage(void** a, void** b, uint32_t format, const Coord2u& dims, uint32_t levels) {
    for (uint32_t level = 0; level < levels; ++level) {
        if (memcmp(a[level], b[level], (size_t)ImgCalcFormatLevelSize(format, dims, level)))
            return false;
    }
    return true;
}

void IFuzzReader(const uint8_t* data, size_t size, DetectFn detect, DecodeFn decode, EncodeFn encode) {
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
    if (!detect(data, size, &format, &dims, &levels))
        return;
    ASSERT(levels && levels <= ImgCalcLevelCount(dims));
    if (ImgMemCalcSize(format, dims, levels, true, false) > FUZZ_ALLOC_LIMIT)
        return;
    uint32_t* palette = nullptr;
    void** const bits = ImgMemAlloc(format, dims, levels, &palette);
    ASSERT(bits);
    decode(data, size, format, dims, levels, bits, palette);

    TArray<uint8_t> file;
    ASSERT(encode(bits, palette, format, dims, levels, &file));
    uint32_t againFormat;
    Coord2u againDims;
    uint32_t againLevels;
    ASSERT(detect(file.Data(), file.Count(), &againFormat, &againDims, &againLevels));
    ASSERT(againFormat == format && againDims.x == dims.x && againDims.y == dims.y && againLevels == levels);
    uint32_t* againPalette = nullptr;
    void** const again = ImgMemAlloc(format, dims, levels, &againPalette);
    ASSERT(again);
    decode(file.Data(), file.Count(), format, dims, levels, again, againPalette);
    ASSERT(ISameImage(bits, again, format, dims, levels));
    MemFree(again);
    MemFree(bits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IFuzzReader(data, size, ImgPsdDetect, ImgPsdDecode, ImgPsdEncode);
    return 0;
}
