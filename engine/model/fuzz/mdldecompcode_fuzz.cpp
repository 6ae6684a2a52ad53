// The stored form's variable-length codes as arbitrary bytes. The first byte
// picks how many delta-delta values the rest is read as after one run of
// signed deltas to its end: a code takes at most its bytes, a failure leaves
// the output where it was, and the values that decode never decrease.

#include "engine/model/mdldecomp.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    const uint32_t count = data[0];
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    std::vector<uint8_t> bytes(data + 1, data + size);

    CByteReader words(bytes.data(), bytes.size());
    uint16_t previous = 0;
    while (!words.AtEnd()) {
        const size_t before = words.Offset();
        uint16_t value = 0;
        if (!ExpandSignedDeltaVLEToWord(&words, &value, previous)) {
            ASSERT(words.Failed());
            break;
        }
        ASSERT(words.Offset() > before && words.Offset() - before <= 3);
        previous = value;
    }

    CByteReader values(bytes.data(), bytes.size());
    std::vector<uint32_t> out(count + 1, 0xA5A5A5A5);
    uint32_t* cursor = out.data();
    if (ExpandUnsignedDeltaDeltaVLEToDword(&cursor, &values, count)) {
        ASSERT(cursor == out.data() + count);
        ASSERT(values.Offset() <= (size_t)count * 5);
        for (uint32_t index = 1; index < count; ++index)
            ASSERT(out[index] >= out[index - 1]);
    } else {
        ASSERT(cursor == out.data());
        ASSERT(values.Failed());
    }
    ASSERT(out[count] == 0xA5A5A5A5);
    return 0;
}
