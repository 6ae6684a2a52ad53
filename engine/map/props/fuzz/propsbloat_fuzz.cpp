// Stored props blocks as arbitrary bytes, with a dependency list taken from
// the input's first byte: a bloat gives a block, or a logged refusal that
// appends nothing. The bloat copies the ids and texture names as they are,
// so its block may still be refused by the import, which then leaves
// nothing behind either.

#include "engine/map/props/props.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20))
        return 0;
    // The list holds 0 to 3 names of files that do not exist.
    static const char16_t* const lists[] = {u"", u"a.mdl\0", u"a.mdl\0A.MDL\0", u"a.mdl\0b.mdl\0c.tex\0"};
    const char16_t* const names = lists[data[0] & 3];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    TArray<uint8_t> out;
    if (PropsBloat((uint32_t)bytes.size(), bytes.data(), names, nullptr, &out)) {
        MapProps* const props = PropsImport({-6144, -6144, 6144, 6144}, out.Count(), out.Data(), names, true);
        if (props)
            PropsDestroy(props);
    } else {
        ASSERT(!out.Count());
    }
    return 0;
}
