// Text at the system boundary. The string layer's UTF-8 converters already cut
// at whole characters; this layer adds the size query and the assertions.

#include "base/os/core/osstr.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"

#include <cstddef>

unsigned StrToNarrow(char dest[], const char16_t src[], unsigned destChars) {
    ASSERT(dest != NULL);
    ASSERT(destChars != (unsigned)-1);
    if (!destChars)
        return StrUtf8Bytes(src) - 1;
    return StrToUtf8(dest, src, destChars);
}

unsigned StrToWide(char16_t dest[], const char src[], unsigned destChars) {
    ASSERT(dest != NULL);
    ASSERT(destChars != (unsigned)-1);
    if (destChars)
        return StrFromUtf8(dest, src, destChars);

    // No byte decodes to more than one unit (a 4-byte sequence gives two), so
    // a buffer of one unit per byte holds the whole conversion.
    const unsigned bytes = StrLenA(src);
    char16_t* const buffer = static_cast<char16_t*>(MEM_ALLOC(((size_t)bytes + 1) * sizeof(char16_t)));
    const unsigned units = StrFromUtf8(buffer, src, bytes + 1);
    MemFree(buffer);
    return units;
}
