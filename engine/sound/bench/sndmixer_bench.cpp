// The mixer's hot path: 64 looping 3D voices of 16-bit mono, each at its
// own pitch and place around a turning listener, mixed into 10 s of 44.1 kHz
// stereo in the output's 1024-frame blocks. Reported as times real time
// (seconds of audio mixed per second). Where OpenAL Soft is installed, its
// loopback device renders the same voices, as the reference a player's
// machine would otherwise use: the ratio of the two is the figure to watch.

#include "engine/sound/sndmixer.h"

#include "tests/support/testsound.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#ifdef KS_BENCH_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

namespace {

constexpr uint32_t VOICES = 64;
constexpr uint32_t SECONDS = 10;
// Counted in frames. A stereo frame is two int16_t samples, so the output buffers hold 2 * BLOCK
// values.
constexpr uint32_t BLOCK = 1024;
// The loops divide this by BLOCK in whole numbers: 441000 / 1024 gives 430 blocks an iteration,
// the same for both benchmarks.
constexpr uint32_t TOTAL_FRAMES = SECONDS * SND_MIXER_RATE;
// Scales the distance model: full volume up to 0.15 of it (90), the far limit at 15 times it
// (9000).
constexpr float RADIUS = 600.0f;

struct VoiceSetup {
    float pitch;
    Coord3f place;
};

// One second of sine. The pitch is a whole number of hertz (200 for voice 0, 2531 for voice 63),
// so the buffer holds whole cycles and loops without a jump at the seam.
std::vector<int16_t> Tone(uint32_t index) {
    std::vector<int16_t> samples(SND_MIXER_RATE);
    const double hz = 200.0 + 37.0 * index;
    for (uint32_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t)(6000.0 * std::sin(2.0 * 3.14159265358979 * hz * i / SND_MIXER_RATE));
    return samples;
}

// Voices spiral outward in the listener's plane, from 100 to 2620 units away. All lie beyond the
// minimum distance of 90 and inside the maximum of 9000, so each one is attenuated. Pitch runs
// from 0.5 to about 1.98, which makes the voices resample at different steps.
VoiceSetup Setup(uint32_t index) {
    const float angle = (float)index * 0.7f;
    const float distance = 100.0f + 40.0f * (float)index;
    return {0.5f + 1.5f * (float)index / VOICES,
            {distance * std::cos(angle), distance * std::sin(angle), 0.0f}};
}

// A unit vector that starts along +y and turns toward +x by 0.01 radians a block. The block count
// restarts with each iteration, so every iteration repeats the same turn.
Coord3f Forward(uint32_t block) {
    const float angle = (float)block * 0.01f;
    return {std::sin(angle), std::cos(angle), 0.0f};
}

void MixerMix64Voices3dPitched(benchmark::State& state) {
    CSndMixer mixer;
    std::vector<SndMixVoice*> voices;
    for (uint32_t i = 0; i < VOICES; ++i) {
        const std::vector<int16_t> tone = Tone(i);
        const VoiceSetup setup = Setup(i);
        SndMixVoice* const voice = mixer.VoiceCreate(TestSoundFormat(SND_MIXER_RATE, 1),
                                                     (uint32_t)tone.size() * 2, tone.data(), true);
        // Pitch becomes a playback rate in hertz, cut to a whole number: voice 0 plays at 22050.
        mixer.VoiceSetFrequency(voice, (uint32_t)(SND_MIXER_RATE * setup.pitch));
        mixer.VoiceSetDistances(voice, RADIUS * 0.15f, RADIUS * 15.0f);
        mixer.VoiceSetPosition(voice, setup.place);
        // Looping is needed: the tones last a second at pitch 1, and an iteration mixes ten.
        mixer.VoicePlay(voice, true);
        voices.push_back(voice);
    }
    std::vector<int16_t> out(2 * BLOCK);
    for (auto _ : state) {
        for (uint32_t block = 0; block < TOTAL_FRAMES / BLOCK; ++block) {
            // The listener turns as a player's camera does, every frame.
            if (block % 2 == 0)
                mixer.SetListener({0, 0, 0}, Forward(block));
            mixer.Render(out.data(), BLOCK);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides the audio seconds by the measured time: 10 s mixed in 50 ms reads as 200.
    state.counters["xRealTime"] =
        benchmark::Counter((double)SECONDS * (double)state.iterations(), benchmark::Counter::kIsRate);
    for (SndMixVoice* voice : voices)
        mixer.VoiceRelease(voice);
}
BENCHMARK(MixerMix64Voices3dPitched)->Unit(benchmark::kMillisecond);

#ifdef KS_BENCH_OPENAL
void OpenAlLoopback64Voices3dPitched(benchmark::State& state) {
    // The loopback calls are extensions, looked up at run time; a null pointer means that the
    // installed library lacks them.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !renderSamples) {
        state.SkipWithError("OpenAL Soft's loopback device is missing");
        return;
    }
    ALCdevice* const device = openLoopback(nullptr);
    // Pairs of name and value, ended by 0. Stereo shorts match the int16_t output buffer, and HRTF
    // is off so that its filtering adds no cost.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 (ALCint)SND_MIXER_RATE,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    ALCcontext* const context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context) {
        state.SkipWithError("OpenAL Soft's loopback device does not open");
        if (device)
            alcCloseDevice(device);
        return;
    }
    // The al calls below act on the current context, so this comes first.
    alcMakeContextCurrent(context);
    // The same distance model: inverse distance, clamped at the minimum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ALuint buffers[VOICES];
    ALuint sources[VOICES];
    alGenBuffers(VOICES, buffers);
    alGenSources(VOICES, sources);
    for (uint32_t i = 0; i < VOICES; ++i) {
        const std::vector<int16_t> tone = Tone(i);
        const VoiceSetup setup = Setup(i);
        // OpenAL copies the samples, so the tone may go at the end of the round.
        alBufferData(buffers[i], AL_FORMAT_MONO16, tone.data(), (ALsizei)(tone.size() * 2), SND_MIXER_RATE);
        alSourcei(sources[i], AL_BUFFER, (ALint)buffers[i]);
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        // A factor on the buffer's own rate, so it matches the hertz given to the mixer.
        alSourcef(sources[i], AL_PITCH, setup.pitch);
        alSourcef(sources[i], AL_REFERENCE_DISTANCE, RADIUS * 0.15f);
        alSourcef(sources[i], AL_MAX_DISTANCE, RADIUS * 15.0f);
        alSource3f(sources[i], AL_POSITION, setup.place.x, setup.place.y, setup.place.z);
        alSourcePlay(sources[i]);
    }
    std::vector<int16_t> out(2 * BLOCK);
    for (auto _ : state) {
        for (uint32_t block = 0; block < TOTAL_FRAMES / BLOCK; ++block) {
            if (block % 2 == 0) {
                const Coord3f forward = Forward(block);
                // Facing direction first, then up, here along -z.
                const ALfloat orientation[6] = {forward.x, forward.y, forward.z, 0.0f, 0.0f, -1.0f};
                alListenerfv(AL_ORIENTATION, orientation);
            }
            // The count is in frames, not samples.
            renderSamples(device, out.data(), BLOCK);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["xRealTime"] =
        benchmark::Counter((double)SECONDS * (double)state.iterations(), benchmark::Counter::kIsRate);
    // Sources go before buffers, since a buffer still attached to a source cannot be deleted.
    // Likewise the context is released and destroyed before its device closes.
    alDeleteSources(VOICES, sources);
    alDeleteBuffers(VOICES, buffers);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(OpenAlLoopback64Voices3dPitched)->Unit(benchmark::kMillisecond);
#endif

} // namespace
