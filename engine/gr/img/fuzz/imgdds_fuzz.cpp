// DDS files from outside: whatever the header claims, detection answers from
// the header alone and keeps only levels the data hold; a recognised file
// decodes (a cube map, all six faces) without reading past the data, and
// what it decodes to writes and reads back unchanged.

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Larger images are only detected, not decoded: the fuzzer's memory is limited.
constexpr uint64_t FUZZ_ALLOC_LIMIT = 16u << 20;

void IFuzzCube(const std::vector<uint8_t>& input, uint32_t format, const Coord2u& dims, uint32_t levels) {
    if (ImgMemCalcSize(format, dims, levels, false, true) > FUZZ_ALLOC_LIMIT)
        return;
    void*** const cube = ImgMemAllocCube(format, dims, levels);
    ASSERT(cube);
    ASSERT(ImgDdsDecodeCube(input.data(), input.size(), format, dims, levels, cube));
    MemFree(cube);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that any read past it is caught.
    const std::vector<uint8_t> input(data, data + size);
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    uint32_t kind = 0;
    if (!ImgDdsDetect(input.data(), input.size(), &format, &dims, &levels, &kind))
        return 0;
    ASSERT(format < GR_FORMATS && dims.x && dims.y);
    ASSERT(levels >= 1 && levels <= ImgCalcLevelCount(dims));
    if (kind == IMG_DDS_CUBE)
        IFuzzCube(input, format, dims, levels);
    if (ImgMemCalcSize(format, dims, levels, false, false) > FUZZ_ALLOC_LIMIT)
        return 0;
    void** const bits = ImgMemAlloc(format, dims, levels, nullptr);
    ASSERT(bits);
    ASSERT(ImgDdsDecode(input.data(), input.size(), format, dims, levels, bits, nullptr));

    TArray<uint8_t> file;
    ASSERT(ImgDdsEncode(bits, nullptr, format, dims, levels, &file));
    void** const again = ImgMemAlloc(format, dims, levels, nullptr);
    ASSERT(again);
    ASSERT(ImgDdsDecode(file.Data(), file.Count(), format, dims, levels, again, nullptr));
    for (uint32_t level = 0; level < levels; ++level)
        ASSERT(memcmp(bits[level], again[level], ImgCalcFormatLevelSize(format, dims, level)) == 0);
    MemFree(again);
    MemFree(bits);
    return 0;
}
