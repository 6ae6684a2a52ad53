// Layer III streams as arbitrary bytes: Mp3Open and Mp3DecodeFrame must end
// cleanly, write only the destination they are given and produce whole
// frames of the opened format. The first byte picks the destination's size
// (at times below one frame) and whether the stream is restarted half way,
// as a looping sound does.

#include "engine/sound/mp3/mp3.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t control = data[0];
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    Mp3Startup();
    auto decoder = std::make_unique<Mp3Decoder>();
    Mp3WaveFormat format;
    const uint8_t* const stream = bytes.empty() ? nullptr : bytes.data();
    if (!Mp3Open(decoder.get(), stream, static_cast<uint32_t>(bytes.size()), &format)) {
        return 0;
    }
    ASSERT(format.channels == 1 || format.channels == 2);
    const uint32_t frameBytes = Mp3GetFrameBytes(format.samplesPerSec, format.channels, 2);
    const uint32_t destBytes = control & 1 ? frameBytes - 2 : MP3_FRAME_PCM_MAX_BYTES;
    std::vector<uint8_t> dest(destBytes + 64, 0xA5);
    bool restarted = !(control & 2);
    for (int calls = 0;; ++calls) {
        uint8_t* ptr = dest.data();
        uint32_t remaining = destBytes;
        const int result = Mp3DecodeFrame(decoder.get(), &ptr, &remaining);
        ASSERT(result == 1 || result == 0 || result == -2);
        for (size_t i = destBytes; i < dest.size(); ++i) {
            ASSERT(dest[i] == 0xA5);
        }
        if (result == 1) {
            ASSERT(static_cast<uint32_t>(ptr - dest.data()) == frameBytes);
            ASSERT(remaining == destBytes - frameBytes);
        } else {
            ASSERT(ptr == dest.data() && remaining == destBytes);
        }
        if (result == 0) {
            if (restarted) {
                break;
            }
            restarted = true;
            ASSERT(Mp3Open(decoder.get(), stream, static_cast<uint32_t>(bytes.size()), nullptr));
        }
        ASSERT(calls < 100000);
    }
    return 0;
}
