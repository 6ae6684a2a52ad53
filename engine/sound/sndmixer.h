// Our software mixer: what the sound kit and DirectSound devices play
// through. It keeps voices of 16-bit PCM, mono or stereo at any rate, in
// memory (a one-shot or a loop) or as a ring that the decode thread refills
// through locks, and mixes up to SND_MIXER_CHANNELS of them at once into
// the output's 16-bit stereo at 44,100 Hz.
//
// Mixing rules: a voice's volume in millibels is the linear gain
// 10^(mB / 2000); a 2D voice is panned at equal power (a mono voice's two
// sides hold cos and sin of (pan + 1) x pi / 4, a stereo voice keeps full
// level on the side it pans to); the voice's frequency against the
// output's rate sets the resampling step, with linear interpolation between
// samples; a 3D voice takes its gain from its distance d to the listener,
// 1 up to its minimum distance, min / (min + rolloff x (d - min)) up to its
// maximum, silence beyond, and its pan from where it lies across the
// listener's right (up is (0, 0, -1)); there is no Doppler and no room
// effect. The mix is clipped to 16 bits.
//
// Threads: the worker and the decode thread call everything here; the
// output's thread calls Render. One lock guards all of it, held for one
// call, or by Render for one chunk. Render never allocates or logs: every
// buffer it uses is part of the mixer.
#pragma once

#include "engine/sound/snddevice.h"

#include "base/os/core/critsect.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t SND_MIXER_CHANNELS = 128;
constexpr uint32_t SND_MIXER_RATE = 44100;
// Frames that Render mixes under one hold of the lock.
constexpr uint32_t SND_MIXER_CHUNK_FRAMES = 1024;

// One voice: its data (shared with its duplicates) and its playing state.
struct SndMixVoice;

// The linear gain of a volume in millibels, clamped to -10000..0.
float SndMixerGainOfMb(int32_t mB);
// The two sides' gains of a 2D voice at pan -1 (left) to 1 (right).
void SndMixerPanGains(float pan, bool stereo, float* left, float* right);
// The gain of a 3D voice at distance from the listener.
float SndMixerDistanceGain(float distance, float minDistance, float maxDistance, float rolloff);
// The pan of a 3D voice: -1 hard left to 1 hard right of the listener.
float SndMixerDirectionPan(const Coord3f& listener, const Coord3f& forward, const Coord3f& source);

class CSndMixer {
public:
    CSndMixer();
    ~CSndMixer();
    CSndMixer(const CSndMixer&) = delete;
    CSndMixer& operator=(const CSndMixer&) = delete;

    // A voice (one reference) of bytes bytes in format, the data copied in
    // when given, silent otherwise; null for a format the mixer does not
    // take (16-bit PCM of one or two channels).
    SndMixVoice* VoiceCreate(const SndWaveFormat& format, uint32_t bytes, const void* data, bool is3d);
    // A second voice (one reference) over the same data.
    SndMixVoice* VoiceDuplicate(SndMixVoice* voice);
    void VoiceAddRef(SndMixVoice* voice);
    // The last reference stops the voice; the data goes with its last voice.
    void VoiceRelease(SndMixVoice* voice);
    // Plays from the start (again, when it plays); false when every channel
    // is taken.
    bool VoicePlay(SndMixVoice* voice, bool looping);
    void VoiceStop(SndMixVoice* voice);
    bool VoiceIsPlaying(SndMixVoice* voice);
    // The play cursor in bytes of the voice's data.
    uint32_t VoiceGetPosition(SndMixVoice* voice);
    // A looping voice plays to the end of its data and stops.
    void VoiceEndLoop(SndMixVoice* voice);
    void VoiceSetVolumeMb(SndMixVoice* voice, int32_t mB);
    void VoiceSetPan(SndMixVoice* voice, float pan);
    void VoiceSetFrequency(SndMixVoice* voice, uint32_t samplesPerSecond);
    void VoiceSetDistances(SndMixVoice* voice, float minDistance, float maxDistance);
    void VoiceSetPosition(SndMixVoice* voice, const Coord3f& position);
    // Maps bytes at offset of the voice's data; a region past the end wraps
    // to the start as a second part. False for a region larger than the
    // data or an offset outside it. Writing happens outside the lock, behind
    // the play cursor.
    bool VoiceLock(SndMixVoice* voice, uint32_t offset, uint32_t bytes, void** data1, uint32_t* bytes1,
                   void** data2, uint32_t* bytes2);
    uint32_t VoiceGetBytes(SndMixVoice* voice);
    bool VoiceIs3d(SndMixVoice* voice);

    void SetListener(const Coord3f& position, const Coord3f& forward);
    void SetRolloff(float rolloff);
    uint32_t GetPlayingCount();
    // Frames rendered since the mixer was made.
    uint64_t GetRenderedFrames();

    // Mixes frames frames of 16-bit stereo into out and advances every
    // playing voice; the output's fill procedure.
    void Render(int16_t* out, uint32_t frames);
    static void RenderProc(void* mixer, int16_t* out, uint32_t frames);

private:
    void IRecomputeGains(SndMixVoice* voice);
    void IUnbind(SndMixVoice* voice);
    void IRenderChunk(int16_t* out, uint32_t frames);

    CCritSect m_lock;
    SndMixVoice* m_channels[SND_MIXER_CHANNELS] = {};
    uint32_t m_playing = 0;
    uint64_t m_rendered = 0;
    Coord3f m_listener = {0.0f, 0.0f, 0.0f};
    Coord3f m_forward = {0.0f, 1.0f, 0.0f};
    float m_rolloff = 1.0f;
    float m_mix[SND_MIXER_CHUNK_FRAMES * 2] = {};
};

// The program's mixer, which the sound kit and DirectSound devices share
// (one of them runs at a time), and the output it plays on.
CSndMixer* SndMixerGet();
// Opens the system's default output on the mixer with a buffer of at least
// frames frames; false when there is none.
bool SndMixerOpenOutput(uint32_t frames);
void SndMixerCloseOutput();
// The open output's device went away.
bool SndMixerIsOutputRemoved();
