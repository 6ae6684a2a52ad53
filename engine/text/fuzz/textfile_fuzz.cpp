// String files as arbitrary bytes: a file the reader accepts must give every
// one of its strings, deciphered too, from inside its bytes; one it refuses
// leaves an empty view.

#include "engine/text/textfile.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    std::vector<uint8_t> bytes(data, data + size);
    TextFileView view;
    const char* reason = nullptr;
    if (!TextFileParse(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &view, &reason)) {
        ASSERT(reason && !view.count && !view.entries);
        return 0;
    }
    // Every id of the file and one on each side; a few are deciphered.
    for (uint64_t id = view.firstId ? view.firstId - 1 : 0; id <= (uint64_t)view.firstId + view.count; ++id) {
        const uint8_t* stored = nullptr;
        uint32_t units = 0;
        if (!TextFileGetString(view, (uint32_t)id, &stored, &units))
            continue;
        ASSERT(stored >= bytes.data() && stored + (size_t)units * 2 <= bytes.data() + bytes.size());
        std::vector<uint8_t> copy(stored, stored + (size_t)units * 2);
        if (id % 7 == 0)
            TextFileCipherString(TEXT_STRING_KEY_DEFAULT, (uint32_t)id, copy.data(), (uint32_t)copy.size());
    }
    return 0;
}
