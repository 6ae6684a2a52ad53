// Shadow runs as arbitrary bytes, decoded into a chunk's 272 x 272 bitmap.
// A code that decodes is coded again from its bitmap, and that code
// decodes to the same bitmap; the decoder writes nothing past the bitmap.

#include "engine/map/terrain/trnobj.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF)
        return 0;
    // Copied to blocks of their own sizes, so that any access past them is
    // caught.
    const std::vector<uint8_t> code(data, data + size);
    std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES);
    if (!TrnShadowDecode((uint32_t)code.size(), code.data(), bitmap.data(), TRN_SHADOW_BITS,
                         TRN_SHADOW_STRIDE, TRN_SHADOW_BITS))
        return 0;
    // At most a flip per bit and a byte per 254 bits of a run, per row.
    std::vector<uint8_t> again(TRN_SHADOW_BITS * (TRN_SHADOW_BITS + 2));
    uint32_t count = 0;
    ASSERT(TrnShadowEncode(bitmap.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS,
                           (uint32_t)again.size(), again.data(), &count));
    ASSERT(count <= again.size());
    std::vector<uint8_t> decoded(TRN_SHADOW_BYTES);
    ASSERT(TrnShadowDecode(count, again.data(), decoded.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                           TRN_SHADOW_BITS));
    ASSERT(decoded == bitmap);
    return 0;
}
