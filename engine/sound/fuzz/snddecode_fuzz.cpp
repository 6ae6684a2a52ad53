// Sound data from the archive through the decode tasks: any bytes, with
// or without a trim header, as a whole sound or a stream (looping or not),
// with or without an amplitude follower, stepped on the mute device until
// the task has its result and a few refills more. Refusals end cleanly
// (logged, ready without a voice); nothing is read outside the data.
// The first byte picks the variant: bit 0 streams, bit 1 loops, bit 2
// prepends a trim header whose counts come from the next eight bytes,
// bit 3 adds a follower.

#include "engine/sound/snddecode.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/core/handle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int MAX_PASSES = 400;
constexpr int STREAM_PASSES = 8;

void IStart() {
    static bool started = false;
    if (started)
        return;
    started = true;
    ISndDecodeSetThreadless(true);
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInitialize(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    IStart();
    const uint8_t control = data[0];
    std::vector<uint8_t> bytes;
    size_t at = 1;
    if (control & 4) {
        uint8_t counts[8] = {};
        for (int i = 0; i < 8 && at < size; ++i)
            counts[i] = data[at++];
        bytes.insert(bytes.end(), {'A', 'M', 'P'});
        bytes.insert(bytes.end(), counts, counts + 8);
    }
    bytes.insert(bytes.end(), data + at, data + size);
    // An exact copy: the sanitizer sees any read past the bytes.
    std::vector<uint8_t> exact(bytes);
    if (exact.empty())
        exact.push_back(0);
    uint32_t flags = SND_TYPE_EFFECTS;
    if (control & 1)
        flags |= SND_FLAG_STREAMING;
    if (control & 2)
        flags |= SND_FLAG_LOOPING;
    CSndFilter* const filter = (control & 8) ? SndFilterCreate(SND_FILTER_AMPLITUDE) : nullptr;
    (void)SndDecodeShouldStream(exact.data(), (uint32_t)exact.size(), flags);

    HDecodeTask task = SndDecodeTaskCreate(nullptr, exact.data(), (uint32_t)exact.size(), flags, filter);
    SndVoice* voice = nullptr;
    uint32_t bufferBytes = 0;
    SndWaveFormat format = {};
    int passes = 0;
    while (!SndDecodeTaskGetResult(&task, &voice, &bufferBytes, &format) && passes < MAX_PASSES) {
        ISndDecodeQueuePass();
        ++passes;
    }
    // A stream refills as the mute device plays on.
    for (int pass = 0; task && pass < STREAM_PASSES; ++pass) {
        SndUpdate();
        ISndDecodeQueuePass();
    }
    if (task)
        HandleClose((HHandle)task);
    if (voice)
        SndGetDevice()->ReleaseSound(voice);
    if (filter) {
        SndFilterChainSetAdvance(filter, 5);
        (void)filter->Read();
        SndFilterChainRelease(filter);
    }
    // Whatever is left goes now, as the layer's stop takes it.
    SndDecodeThreadStop();
    SndDecodeThreadStart();
    return 0;
}
