// Loaded props blocks as arbitrary bytes, with a dependency list taken from
// the input's first byte: a component whose ids name its props, or a logged
// refusal that leaves nothing behind.

#include "engine/map/props/props.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20))
        return 0;
    static const char16_t* const lists[] = {u"", u"a.mdl\0", u"a.mdl\0A.MDL\0", u"a.mdl\0b.mdl\0c.tex\0"};
    const char16_t* const names = lists[data[0] & 3];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    MapProps* const props = PropsImport({-6144, -6144, 6144, 6144}, (uint32_t)bytes.size(), bytes.data(),
                                        names, (data[0] & 4) != 0);
    if (props) {
        TArray<PropsPlacement> placements;
        PropsGetPlacements(props, &placements);
        for (const PropsPlacement& placement : placements) {
            if (placement.id >= 0)
                ASSERT(PropsFindById(props, (uint32_t)placement.id) >= 0);
        }
        PropsDestroy(props);
    }
    return 0;
}
