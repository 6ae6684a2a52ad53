// The ATEX and ATTX reader over arbitrary bytes: detection reads only the
// headers; a recognised file decodes into memory of exactly its size (ASan
// sees any write past a level), and the decoded image writes again as a
// file that detection recognises with the same format, size and levels.

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstdint>

namespace {

// Larger images are detected only: the fuzzer's memory is limited.
constexpr uint64_t FUZZ_ALLOC_LIMIT = 16u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    if (!ImgAtexDetect(data, size, &format, &dims, &levels) || !levels || !dims.x || !dims.y)
        return 0;
    if (ImgMemCalcSize(format, dims, levels, false, false) > FUZZ_ALLOC_LIMIT)
        return 0;
    void** bits = ImgMemAlloc(format, dims, levels, nullptr);
    ASSERT(bits);
    ASSERT(ImgAtexDecode(data, size, format, dims, levels, bits, nullptr));
    TArray<uint8_t> again;
    ASSERT(ImgAtexEncode(bits, format, dims, levels, IMG_ATEX_MAGIC, &again));
    uint32_t againFormat = 0, againLevels = 0;
    Coord2u againDims = {0, 0};
    ASSERT(ImgAtexDetect(again.Data(), again.Count(), &againFormat, &againDims, &againLevels));
    ASSERT(againFormat == format && againDims.x == dims.x && againDims.y == dims.y && againLevels == levels);
    MemFree(bits);
    return 0;
}
