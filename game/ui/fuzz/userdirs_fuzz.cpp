// The user's "user-dirs.dirs" as the screenshot folder reads it: any bytes,
// never a read outside them, and a folder named only from a well-formed
// line.

#include "game/ui/uiint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    // A copy of exactly the input's size: a read past it is caught.
    const std::vector<char> text(data, data + size);
    char16_t folder[260];
    if (IUiParseUserDirs(text.data(), (uint32_t)size, u"/home/fuzz", folder, 260))
        ASSERT(folder[0] && StrLen(folder) < 260);
    return 0;
}
