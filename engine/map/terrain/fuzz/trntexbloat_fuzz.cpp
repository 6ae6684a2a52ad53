// The map facade's bloat of a tile texture file from arbitrary bytes: a
// refusal leaves nothing in the output; a bloat gives a file that the
// loader takes in its bloated form.

#include "engine/map/map.h"
#include "engine/map/terrain/trntexfile.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    // Copied to a block of its own size, so that any read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    TArray<uint8_t> out;
    if (!MapBloatTerrainTexture(0x4355, (uint32_t)bytes.size(), bytes.data(), &out)) {
        ASSERT(!out.Count());
        return 0;
    }
    ASSERT(out.Count() > TRN_TEX_FILE_TRAILER_BYTES);
    const uint8_t* const end = out.Data() + out.Count();
    ASSERT(ByteLoadLe32(end - 4) == TRN_TEX_FILE_MAGIC && ByteLoadLe32(end - 8) == 0);
    ASSERT(ByteLoadLe32(end - 12) < out.Count() - TRN_TEX_FILE_TRAILER_BYTES);
    return 0;
}
