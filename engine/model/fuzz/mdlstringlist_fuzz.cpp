// String-list chunks as arbitrary bytes: a list the reader accepts holds
// exactly its count of terminated strings, laid end to end in the order and
// with the units of the chunk; one it refuses gives no block.

#include "engine/model/mdlfileint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFF)
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    std::vector<uint8_t> bytes(data, data + size);
    uint32_t count = 0;
    char16_t** strings = nullptr;
    IMdlParseStringList(bytes.empty() ? nullptr : bytes.data(), (uint32_t)bytes.size(), &count, &strings);
    if (!count) {
        ASSERT(!strings);
        return 0;
    }
    ASSERT(strings);
    ASSERT(ByteLoadLe32(bytes.data()) == count);
    size_t offset = 4;
    const char16_t* next = strings[0];
    for (uint32_t string = 0; string < count; ++string) {
        ASSERT(strings[string] == next);
        for (;; ++next) {
            ASSERT(offset + 2 <= bytes.size());
            ASSERT(*next == ByteLoadLe16(bytes.data() + offset));
            offset += 2;
            if (!*next)
                break;
        }
        ++next;
    }
    MemFree(strings);
    return 0;
}
