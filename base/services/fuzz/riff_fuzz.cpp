// The chunk container's reader over any image. Whatever opens saves to an
// image that opens again and saves the same; every chunk id named by the
// input is locked and read whole, and one is rewritten.

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/services/riff.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Touches every byte of every chunk the input names.
void IFuzzReadChunks(HRiff riff, const TArray<uint8_t>& input) {
    for (uint32_t at = 0; at + 4 <= input.Count(); ++at) {
        const uint32_t id = ByteLoadLe32(input.Data() + at);
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(RiffLockChunk(riff, id, &bytes));
        if (!data)
            continue;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            sum += data[i];
        (void)sum;
        RiffUnlockChunk(riff, id);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    // An exact copy, so the sanitizer sees any read past the end.
    TArray<uint8_t> input;
    input.Assign(data, (uint32_t)size);
    if (RiffGetType(input.Count(), input.Data()) == RIFF_TYPE_INVALID) {
        ASSERT(!RiffOpen(RIFF_OPEN_IN_PLACE, input.Count(), input.Data()));
        return 0;
    }

    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, input.Count(), input.Data());
    ASSERT(riff);
    IFuzzReadChunks(riff, input);
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    ASSERT(saved.Count() <= input.Count());

    // A saved image reads back to itself.
    const HRiff again = RiffOpen(0, saved.Count(), saved.Data());
    ASSERT(again);
    TArray<uint8_t> resaved;
    RiffSave(again, &resaved);
    ASSERT(resaved.Count() == saved.Count());
    ASSERT(!memcmp(resaved.Data(), saved.Data(), saved.Count()));
    RiffClose(again);

    // Rewrite the chunk of the input's first id with the input itself.
    if (input.Count() >= 9) {
        const uint32_t id = ByteLoadLe32(input.Data() + 5);
        TArray<uint8_t>* const array = RiffBeginChunk(riff, id);
        array->AddRange(input.Data(), input.Count());
        RiffEndChunk(riff, id);
        TArray<uint8_t> rewritten;
        RiffSave(riff, &rewritten);
    }
    RiffClose(riff);
    return 0;
}
