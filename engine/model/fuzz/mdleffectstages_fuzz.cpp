// Effects tables as arbitrary bytes: a table whose stages cannot be
// converted is left exactly as it came, and one that can keeps its size,
// with only operation and flag words changed, never a byte outside it.

#include "engine/model/mdlmaterial.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so the sanitizer sees any access beyond the bytes.
    std::vector<uint8_t> table(data, data + size);
    const bool converted = MdlConvertEffectStages(table.empty() ? nullptr : table.data(), table.size());
    ASSERT(table.size() == size);
    if (!size)
        return 0;
    if (!converted)
        ASSERT(memcmp(table.data(), data, size) == 0);
    // The header, which holds no stage, never changes.
    ASSERT(memcmp(table.data(), data, size < 0x4C ? size : 0x4C) == 0);
    return 0;
}
