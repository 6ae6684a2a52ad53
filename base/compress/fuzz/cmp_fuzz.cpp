// Fuzz target of the stream decoder.
//
// Input: the output size (4 bytes, little-endian, below 1 MiB), the old data's
// size (4 bytes; 0 for none, cut to what follows), the old data, then the
// stream. A stream that decodes is compressed again with the same old data
// and must come back unchanged.

#include "base/compress/cmpapi.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t MAX_OUTPUT = (1u << 20) - 1;
constexpr uint32_t MAX_ROUND_TRIP = 1u << 18;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    const uint32_t outputBytes = ByteLoadLe32(data) & MAX_OUTPUT;
    uint32_t oldBytes = ByteLoadLe32(data + 4);
    data += 8;
    size -= 8;
    if (oldBytes > size)
        oldBytes = (uint32_t)size;
    const std::vector<uint8_t> old(data, data + oldBytes);
    const std::vector<uint8_t> stream(data + oldBytes, data + size);
    const uint8_t* oldData = oldBytes ? old.data() : nullptr;

    std::vector<uint8_t> output(outputBytes);
    if (!CmpDecompress(output.data(), outputBytes, stream.data(), (unsigned)stream.size(), oldData, oldBytes))
        return 0;
    if (outputBytes > MAX_ROUND_TRIP)
        return 0;

    std::vector<uint8_t> compressed(outputBytes);
    unsigned compressedBytes = 0;
    CmpCompress(compressed.data(), &compressedBytes, output.data(), outputBytes, oldData, oldBytes, 0);
    if (compressedBytes > outputBytes)
        __builtin_trap();
    std::vector<uint8_t> again(outputBytes);
    if (!CmpDecompress(again.data(), outputBytes, compressed.data(), compressedBytes, oldData, oldBytes))
        __builtin_trap();
    if (again != output)
        __builtin_trap();
    return 0;
}
