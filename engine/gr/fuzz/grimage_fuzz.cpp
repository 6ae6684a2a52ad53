// The image file gateway over arbitrary bytes: whichever reader claims the
// data, a decode either fails with every out cleared or hands out memory of
// the image it describes. Asking for the format alone allocates nothing, so
// it succeeds wherever the decode does (and also for images too large to
// hold). The cube map decode of the same bytes keeps the same rules.

#include "base/os/core/err.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstdint>

namespace {

// Larger images are detected only: the fuzzer's memory is limited. Dimensions
// alone are learned without allocating; a chain of 4-byte pixels weighs less
// than twice its top level.
constexpr uint64_t FUZZ_ALLOC_LIMIT = 16u << 20;

void FuzzCube(const uint8_t* data, size_t size) {
    Coord2u size0 = {0, 0};
    const bool detected = GrImageDecodeCube(size, data, nullptr, nullptr, &size0, nullptr);
    if (detected && (uint64_t)size0.x * size0.y * 6 * 8 > FUZZ_ALLOC_LIMIT)
        return;
    void*** faces = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    const bool decoded = GrImageDecodeCube(size, data, &faces, &format, &dims, &levels);
    ASSERT(detected || !decoded);
    if (!decoded) {
        ASSERT(!faces && format == GR_FORMATS && !dims.x && !dims.y && !levels);
        return;
    }
    ASSERT(faces && levels && dims.x && dims.y && format < GR_FORMATS);
    ASSERT(ImgMemValidateCube(faces, format, dims, 0));
    GrImageFree((void**)faces);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCube(data, size);
    Coord2u size0 = {0, 0};
    if (GrImageDecode(size, data, nullptr, nullptr, nullptr, &size0, nullptr) &&
        (uint64_t)size0.x * size0.y * 8 > FUZZ_ALLOC_LIMIT)
        return 0;
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    const bool decoded = GrImageDecode(size, data, &bits, &palette, &format, &dims, &levels);
    uint32_t formatOnly = 0;
    const bool detected = GrImageDecode(size, data, nullptr, nullptr, &formatOnly, nullptr, nullptr);
    ASSERT(detected || !decoded);
    if (!decoded) {
        ASSERT(!bits && !palette && format == GR_FORMATS && !dims.x && !dims.y && !levels);
        return 0;
    }
    ASSERT(bits && levels && dims.x && dims.y && format < GR_FORMATS);
    ASSERT(ImgMemValidate(bits, format, dims, 0, palette));
    GrImageFree(bits);
    return 0;
}
