// Height streams as arbitrary bytes: the first byte gives the chunks per
// axis, the rest is the stream. A stream decodes or is refused with the
// cursor where it was; either way the output holds every height and the
// cursor stays inside the bytes.

#include "engine/map/terrain/trnheight.h"

#include "base/os/core/err.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    const uint32_t dimsX = 32 * (1 + (data[0] & 3));
    const uint32_t dimsY = 32 * (1 + (data[0] >> 2 & 3));
    CByteReader cursor(data + 1, size - 1);
    TArray<uint8_t> out;
    const bool ok = TrnCodecHeightDecode(dimsX, dimsY, &cursor, &out);
    ASSERT(out.Count() == dimsX * dimsY * 4);
    ASSERT(ok || cursor.Offset() == 0);
    ASSERT(cursor.Offset() <= size - 1);
    for (uint32_t k = 0; k < out.Count(); k += 4) {
        const float height = ByteLoadLeF32(out.Data() + k);
        // Whole numbers within what two 16-bit bases and offsets can reach.
        ASSERT(std::isfinite(height) && height == std::floor(height) && std::fabs(height) < 1e7f);
    }
    return 0;
}
