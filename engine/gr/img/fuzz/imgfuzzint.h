// The fuzz targets of the image readers share one harness: detect, decode
// into memory of what detection reported, write the image again and read it
// back to the same pixels.
#pragma once

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Larger images are only detected: the fuzzer's memory is limited.
inline constexpr uint64_t FUZZ_ALLOC_LIMIT = 16u << 20;

using DetectFn = bool (*)(const uint8_t*, size_t, uint32_t*, Coord2u*, uint32_t*);
using DecodeFn = void (*)(const uint8_t*, size_t, uint32_t, const Coord2u&, uint32_t, void* const[],
                          uint32_t*);
using EncodeFn = bool (*)(const void* const[], const uint32_t*, uint32_t, const Coord2u&, uint32_t,
                          TArray<uint8_t>*);

// Each level has its own pointer, so levels are compared one at a time over the byte count that
// format and dims give. Both images must have been allocated with this same shape. The match is on
// stored bytes, not on decoded colours.
inline bool ISameImage(void** a, void** b, uint32_t format, const Coord2u& dims, uint32_t levels) {
    for (uint32_t level = 0; level < levels; ++level) {
        if (memcmp(a[level], b[level], (size_t)ImgCalcFormatLevelSize(format, dims, level)))
            return false;
    }
    return true;
}

// Whether the writer takes every image its reader decodes.
enum FuzzWriter : uint8_t {
    FUZZ_WRITER_TAKES_ALL,
    FUZZ_WRITER_MAY_REFUSE,
};

inline void IFuzzReader(const uint8_t* data, size_t size, DetectFn detect, DecodeFn decode, EncodeFn encode,
                        FuzzWriter writer = FUZZ_WRITER_TAKES_ALL, uint64_t allocLimit = FUZZ_ALLOC_LIMIT) {
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
    if (!detect(data, size, &format, &dims, &levels))
        return;
    // A count of 0 would let ISameImage compare nothing and succeed.
    ASSERT(levels && levels <= ImgCalcLevelCount(dims));
    // The size is taken with a palette because the allocation below asks for one. An image of
    // exactly allocLimit bytes still goes through.
    if (ImgMemCalcSize(format, dims, levels, true, false) > allocLimit)
        return;
    uint32_t* palette = nullptr;
    void** const bits = ImgMemAlloc(format, dims, levels, &palette);
    ASSERT(bits);
    decode(data, size, format, dims, levels, bits, palette);

    TArray<uint8_t> file;
    if (!encode(bits, palette, format, dims, levels, &file)) {
        // A refusal ends the run quietly only for a writer declared as FUZZ_WRITER_MAY_REFUSE.
        ASSERT(writer == FUZZ_WRITER_MAY_REFUSE);
        MemFree(bits);
        return;
    }
    uint32_t againFormat;
    Coord2u againDims;
    uint32_t againLevels;
    ASSERT(detect(file.Data(), file.Count(), &againFormat, &againDims, &againLevels));
    // The second decode reuses the first format, dims and levels, so they must describe the
    // written file too before memory is made from them.
    ASSERT(againFormat == format && againDims.x == dims.x && againDims.y == dims.y && againLevels == levels);
    uint32_t* againPalette = nullptr;
    void** const again = ImgMemAlloc(format, dims, levels, &againPalette);
    ASSERT(again);
    decode(file.Data(), file.Count(), format, dims, levels, again, againPalette);
    ASSERT(ISameImage(bits, again, format, dims, levels));
    MemFree(again);
    // The palette shares the block with the levels, so it has no free of its own.
    MemFree(bits);
}
