// The image file gateway over arbitrary bytes: whichever reader claims the
// data, a decode either fails with every out cleared or hands out memory of
// the image it describes, and asking for less (the format alone, nothing)
// agrees with it.

#include "base/os/err.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {0, 0};
    const bool decoded = GrImageDecode(size, data, &bits, &palette, &format, &dims, &levels);
    uint32_t formatOnly = 0;
    const bool detected = GrImageDecode(size, data, nullptr, nullptr, &formatOnly, nullptr, nullptr);
    ASSERT(decoded == detected);
    if (!decoded) {
        ASSERT(!bits && !palette && format == GR_FORMATS && !dims.x && !dims.y && !levels);
        return 0;
    }
    ASSERT(bits && levels && dims.x && dims.y && format < GR_FORMATS);
    ASSERT(ImgMemValidate(bits, format, dims, 0, palette));
    GrImageFree(bits);
    return 0;
}
