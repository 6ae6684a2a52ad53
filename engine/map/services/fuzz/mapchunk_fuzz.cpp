// Component blocks as arbitrary bytes, walked as a component reader walks
// them: every header the codec accepts lies within the bytes with its
// payload, and writing the accepted sub-chunks again gives the same bytes.

#include "engine/map/services/mapchunk.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    const uint32_t stage = data[0] % (MAP_STAGES + 1);
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    std::vector<uint8_t> bytes(data + 1, data + size);
    CByteReader cursor(bytes.data(), bytes.size());
    TArray<uint8_t> rewritten;
    const bool longForm = stage == MAP_STAGE_RAW || stage == MAP_STAGE_BLOAT;
    for (;;) {
        const size_t before = cursor.Offset();
        uint32_t tag = 0;
        uint32_t length = 0;
        if (!MapChunkReadHeader(stage, &cursor, &tag, longForm ? &length : nullptr)) {
            ASSERT(cursor.Offset() == before || cursor.Offset() == before + MAP_CHUNK_LONG_HEADER_BYTES);
            break;
        }
        ASSERT(tag < 256);
        if (!longForm) {
            ASSERT(cursor.Offset() == before + 1);
            MapChunkWrite(stage, tag, 0, nullptr, &rewritten);
            if (tag == MAP_CHUNK_TAG_END)
                break;
            continue;
        }
        ASSERT(cursor.Offset() == before + MAP_CHUNK_LONG_HEADER_BYTES);
        ASSERT(cursor.Remaining() >= length);
        uint32_t position;
        MapChunkWrite(stage, tag, 0, &position, &rewritten);
        rewritten.AddRange(cursor.ReadSpan(length), length);
        MapChunkPatchLength(stage, position, &rewritten);
        // The same sub-chunk again through the tag-matching read and the skip.
        CByteReader again(bytes.data() + before, bytes.size() - before);
        uint32_t againLength = 0;
        ASSERT(MapChunkRead(stage, &again, tag, &againLength) && againLength == length);
        again.Seek(0);
        ASSERT(MapChunkSkip(stage, &again) && again.Offset() == MAP_CHUNK_LONG_HEADER_BYTES + length);
        if (tag == MAP_CHUNK_TAG_END)
            break;
    }
    ASSERT(cursor.Offset() <= bytes.size());
    ASSERT(rewritten.Count() <= cursor.Offset());
    ASSERT(!rewritten.Count() || !memcmp(rewritten.Data(), bytes.data(), rewritten.Count()));
    return 0;
}
