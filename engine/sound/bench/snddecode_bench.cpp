// The decode thread's tasks against the decoder alone on the same 60 s of
// 128 kbps joint stereo: a whole-sound decode and a stream played through
// its ring, each as the thread steps them (the passes run on the
// benchmark's thread, so the thread's sleeps do not count), reported in
// times real time; the decoder alone is the bound. Then the cost of a
// cache hit: a request of a cached sound, its start on a duplicate of the
// master, and its stop. The whole sound goes to the mute device; the
// stream and the hit to the recording device, whose ring the stream
// fills and whose calls it records.

#include "engine/sound/snd.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndseam.h"

#include "engine/sound/mp3/mp3.h"

#include "base/rtl/core/handle.h"

#include "tests/support/testclock.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double STREAM_SECONDS = 60.0;

const std::string& Stream() {
    static const std::string bytes = TestReadFile(std::string(KS_MP3_BENCH_CORPUS) + "/bench128.mp3");
    return bytes;
}

// The layer on the recording device, or on the mute device, which keeps
// no copy of the PCM a voice is made with.
struct Layer {
    explicit Layer(bool mute = false) {
        TestClock().Reset(1000, 0);
        TestClock().Install();
        ISndDecodeSetThreadless(true);
        ISndSetRequestProc(nullptr, nullptr);
        if (mute) {
            SndSetDeviceType(SND_DEVICE_MUTE);
            SndInitialize(1);
        } else {
            kit.Start();
        }
    }
    ~Layer() {
        SndShutdown();
        TestClock().Remove();
    }
    CTestSoundKit kit;
};

void BM_DecoderAlone(benchmark::State& state) {
    const std::string& data = Stream();
    Mp3Startup();
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<uint8_t> pcm(MP3_FRAME_PCM_MAX_BYTES);
    for (auto _ : state) {
        Mp3Open(decoder.get(), data.data(), (uint32_t)data.size(), nullptr);
        for (;;) {
            uint8_t* at = pcm.data();
            uint32_t room = (uint32_t)pcm.size();
            if (Mp3DecodeFrame(decoder.get(), &at, &room) <= 0)
                break;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(STREAM_SECONDS * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecoderAlone)->Unit(benchmark::kMillisecond);

void BM_WholeSoundTask(benchmark::State& state) {
    Layer layer(true);
    const std::string& data = Stream();
    for (auto _ : state) {
        HDecodeTask task = SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), 0, nullptr);
        SndVoice* voice = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format = {};
        while (!SndDecodeTaskGetResult(&task, &voice, &bytes, &format))
            ISndDecodeQueuePass();
        SndGetDevice()->ReleaseSound(voice);
        TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
        SndDecodeCollect();
    }
    state.counters["x_real_time"] =
        benchmark::Counter(STREAM_SECONDS * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeSoundTask)->Unit(benchmark::kMillisecond);

void BM_StreamTask(benchmark::State& state) {
    Layer layer;
    CTestSoundDevice& device = layer.kit.m_device;
    const std::string& data = Stream();
    for (auto _ : state) {
        HDecodeTask task =
            SndDecodeTaskCreate(nullptr, data.data(), (uint32_t)data.size(), SND_FLAG_STREAMING, nullptr);
        SndVoice* voice = nullptr;
        uint32_t ring = 0;
        SndWaveFormat format = {};
        ISndDecodeQueuePass();
        SndDecodeTaskGetResult(&task, &voice, &ring, &format);
        const uint32_t id = device.VoicesCreated();
        const size_t ends = device.CountCalls(SND_SLOT_END_LOOP);
        // The play cursor moves a quarter of the ring between refills.
        uint32_t play = 0;
        while (device.CountCalls(SND_SLOT_END_LOOP) == ends) {
            play = (play + ring / 4) % ring;
            device.SetPlayPosition(id, play);
            ISndDecodeQueuePass();
        }
        HandleClose((HHandle)task);
        SndGetDevice()->ReleaseSound(voice);
        TestClock().AdvanceMs(SND_DECODE_COLLECT_MS);
        SndDecodeCollect();
        state.PauseTiming();
        device.TakeCalls(CTestSoundDevice::ALL_SLOTS);
        state.ResumeTiming();
    }
    state.counters["x_real_time"] =
        benchmark::Counter(STREAM_SECONDS * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamTask)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
    Layer layer;
    const std::u16string path =
        TestMakeFile("hit.mp3", TestReadFile(std::string(KS_MP3_BENCH_CORPUS) + "/bench64mono.mp3"));
    HSound first = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
    while (SndCacheGetPending() || SndDecodeGetCount()) {
        ISndDecodeQueuePass();
        SndUpdate();
    }
    HandleClose((HHandle)first);
    for (auto _ : state) {
        const HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECTS);
        SndStop(sound, 0);
        HandleClose((HHandle)sound);
    }
}
BENCHMARK(BM_CacheHit);

} // namespace
