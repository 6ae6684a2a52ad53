// The registry store's file through its parser. Whatever the parser takes
// from a file, formatting and parsing it again gives the same store: a
// rewrite never changes what the program reads back.

#include "base/os/core/err.h"
#include "base/os/osregstoreint.h"
#include "base/rtl/core/array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > OS_REG_MAX_FILE_BYTES)
        return 0;
    // An exact copy, so the sanitizer sees any read past the end.
    TArray<char> input;
    input.Assign(reinterpret_cast<const char*>(data), (uint32_t)size);

    IOsRegStore first;
    IOsRegParse(&first, input.Data(), input.Count());
    TArray<char> text;
    IOsRegFormat(first, &text);

    IOsRegStore second;
    IOsRegParse(&second, text.Data(), text.Count());
    TArray<char> again;
    IOsRegFormat(second, &again);
    ASSERT(!second.truncated || first.truncated);
    ASSERT(again.Count() == text.Count());
    ASSERT(!memcmp(again.Data(), text.Data(), text.Count()));
    return 0;
}
