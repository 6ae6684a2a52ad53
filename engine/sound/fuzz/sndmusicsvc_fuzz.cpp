// The outside music service's answers through the adapter and its stream
// task: any format, and data calls that deliver any amount, nothing, or
// claim more than they were asked for, stepped on the mute device until the
// stream has its voice and a few refills more. A format the client cannot
// play ends the stream cleanly; nothing is written outside the ring.
// Input: the 18-byte format record (little-endian), then one 16-bit answer
// a data call: its low 15 bits are the bytes delivered (at most what was
// asked for), bit 15 claims 4,096 bytes more than that. When the answers
// run out, the service has nothing more.

#include "engine/sound/snddecode.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmusicsvc.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int MAX_PASSES = 16;
constexpr int STREAM_PASSES = 24;
constexpr uint32_t FORMAT_BYTES = 18;
constexpr uint32_t CLAIM_EXTRA = 4096;
// A step of the layer's time a refill: about a twentieth of the ring.
constexpr uint32_t STEP_MS = 200;

const uint8_t* s_answers = nullptr;
size_t s_answerBytes = 0;
SndWaveFormat s_format = {};

int32_t IInitialize() {
    return 1;
}
void IDestroy() {}
void ISetLogging(int32_t) {}
int32_t IStartStream(const int32_t*) {
    return 1;
}
void IStopStream() {}
int32_t IGetFormat(SndWaveFormat* format) {
    *format = s_format;
    return 1;
}
uint32_t IGetData(void* dest, uint32_t bytes) {
    if (s_answerBytes < 2)
        return 0;
    CByteReader reader(s_answers, 2);
    const uint16_t answer = reader.ReadLe16();
    s_answers += 2;
    s_answerBytes -= 2;
    const uint32_t given = std::min<uint32_t>(answer & 0x7FFF, bytes);
    memset(dest, 0x5A, given);
    return given ? given + ((answer & 0x8000) ? CLAIM_EXTRA : 0) : 0;
}
int32_t IGetVolume() {
    return 0;
}

ISndMusicServiceProc IResolve(const char name[]) {
    const ISndMusicServiceProc procs[SND_MUSIC_SERVICE_ENTRIES] = {
        reinterpret_cast<ISndMusicServiceProc>(&IInitialize),
        reinterpret_cast<ISndMusicServiceProc>(&IDestroy),
        reinterpret_cast<ISndMusicServiceProc>(&ISetLogging),
        reinterpret_cast<ISndMusicServiceProc>(&IStartStream),
        reinterpret_cast<ISndMusicServiceProc>(&IStopStream),
        reinterpret_cast<ISndMusicServiceProc>(&IGetFormat),
        reinterpret_cast<ISndMusicServiceProc>(&IGetData),
        reinterpret_cast<ISndMusicServiceProc>(&IGetVolume),
    };
    for (uint32_t i = 0; i < SND_MUSIC_SERVICE_ENTRIES; ++i)
        if (!strcmp(name, SND_MUSIC_SERVICE_NAMES[i]))
            return procs[i];
    return nullptr;
}

void IStart() {
    static bool started = false;
    if (started)
        return;
    started = true;
    // The mute device plays on by the layer's time, which this clock moves.
    TestClock().Reset(1000, 0);
    TestClock().Install();
    ISndDecodeSetThreadless(true);
    ISndMusicServiceSetResolve(IResolve);
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInitialize(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FORMAT_BYTES || size > (1u << 16))
        return 0;
    IStart();
    CByteReader reader(data, FORMAT_BYTES);
    s_format.formatTag = reader.ReadLe16();
    s_format.channels = reader.ReadLe16();
    s_format.samplesPerSecond = reader.ReadLe32();
    s_format.avgBytesPerSecond = reader.ReadLe32();
    s_format.blockAlign = reader.ReadLe16();
    s_format.bitsPerSample = reader.ReadLe16();
    s_format.extraSize = reader.ReadLe16();
    s_answers = data + FORMAT_BYTES;
    s_answerBytes = size - FORMAT_BYTES;

    const int32_t context[SND_MUSIC_CONTEXT_VALUES] = {1, 0, 0, 0, 0, 0};
    const uint32_t id = SndMusicServiceStart(context);
    HDecodeTask task = SndDecodeTaskCreateService(id);
    SndVoice* voice = nullptr;
    uint32_t bufferBytes = 0;
    SndWaveFormat format = {};
    int passes = 0;
    while (!SndDecodeTaskGetResult(&task, &voice, &bufferBytes, &format) && passes < MAX_PASSES) {
        ISndDecodeQueuePass();
        ++passes;
    }
    // The ring refills as the mute device plays on.
    for (int pass = 0; task && pass < STREAM_PASSES; ++pass) {
        TestClock().AdvanceMs(STEP_MS);
        SndUpdate();
        ISndDecodeQueuePass();
    }
    if (task)
        HandleClose((HHandle)task);
    if (voice)
        SndGetDevice()->ReleaseSound(voice);
    SndMusicServiceStop(id);
    // Whatever is left goes now, as the layer's stop takes it; the adapter
    // opens again with the decode layer.
    SndDecodeThreadStop();
    SndDecodeThreadStart();
    return 0;
}
