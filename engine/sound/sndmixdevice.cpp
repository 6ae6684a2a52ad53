/*
 * Turns sound device calls into calls on the one mixer that SndMixerGet returns. A voice handle
 * first goes through MixVoice, which asserts that it is not null and casts it back to the mixer's
 * type. The device object holds settings but no voices; the distance factors stored by
 * Set3dSettings are read later by ApplyPlayInfo. The kit device runs ApplyPlayInfo before
 * VoicePlay, so the first chunk rendered already has the sound's settings.
 */
#include "engine/sound/sndmixdevice.h"

#include "engine/sound/snd.h"

#include "base/os/core/err.h"

namespace {

constexpr float DEFAULT_MIN_FACTOR = 0.15f;
constexpr float DEFAULT_MAX_FACTOR = 15.0f;
constexpr float DEFAULT_RADIUS = 600.0f;
constexpr uint32_t LOOP_FLAGS = SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING;

} // namespace

CSndMixerDevice::CSndMixerDevice(const char voiceText[], uint32_t maxEaxLevel)
    : m_voiceText(voiceText), m_maxEaxLevel(maxEaxLevel), m_minFactor(DEFAULT_MIN_FACTOR),
      m_maxFactor(DEFAULT_MAX_FACTOR), m_defaultRadius(DEFAULT_RADIUS) {}

SndMixVoice* CSndMixerDevice::MixVoice(SndVoice* voice) const {
    ASSERTMSG(voice, m_voiceText);
    return reinterpret_cast<SndMixVoice*>(voice);
}

void CSndMixerDevice::AddRefSound(SndVoice* voice) {
    SndMixerGet()->VoiceAddRef(MixVoice(voice));
}

bool CSndMixerDevice::GetPlayPosition(SndVoice* voice, uint32_t* position) {
    *position = SndMixerGet()->VoiceGetPosition(MixVoice(voice));
    return true;
}

bool CSndMixerDevice::LockSound(SndVoice* voice, uint32_t offset, uint32_t bytes, void** data1,
                                uint32_t* bytes1, void** data2, uint32_t* bytes2) {
    return SndMixerGet()->VoiceLock(MixVoice(voice), offset, bytes, data1, bytes1, data2, bytes2);
}

void CSndMixerDevice::ReleaseSound(SndVoice* voice) {
    SndMixerGet()->VoiceRelease(MixVoice(voice));
}

// The factors reach a voice only at its next ApplyPlayInfo, while the rolloff changes playing 3D
// voices at once.
void CSndMixerDevice::Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultRadius) {
    m_minFactor = minFactor;
    m_maxFactor = maxFactor;
    m_defaultRadius = defaultRadius;
    SndMixerGet()->SetRolloff(rolloff);
}

void CSndMixerDevice::EndLoop(SndVoice* voice) {
    SndMixerGet()->VoiceEndLoop(MixVoice(voice));
}

void CSndMixerDevice::SetFrequency(SndVoice* voice, uint32_t samplesPerSecond) {
    SndMixerGet()->VoiceSetFrequency(MixVoice(voice), samplesPerSecond);
}

void CSndMixerDevice::SetPan(SndVoice* voice, float pan) {
    SndMixerGet()->VoiceSetPan(MixVoice(voice), pan);
}

void CSndMixerDevice::ApplyPlayInfo(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice,
                                    bool place3d) {
    CSndMixer* const mixer = SndMixerGet();
    SndMixVoice* const mixVoice = MixVoice(voice);
    // A virtual call, so that the derived device's own volume rule applies.
    SetVolumeMb(voice, info.volume);
    // Without its flag, a pan or pitch stays as the voice last had it.
    if (info.flags & SND_FLAG_PAN)
        mixer->VoiceSetPan(mixVoice, info.pan);
    // Scales the format's rate, not the voice's current one, so replays do not compound: 22050 Hz
    // at pitch 1.5 gives 33075 each time.
    if (info.flags & SND_FLAG_PITCH)
        mixer->VoiceSetFrequency(mixVoice, (uint32_t)((float)format.samplesPerSecond * info.pitch));
    if (place3d) {
        const float radius = (info.flags & SND_FLAG_RADIUS) ? info.radius : m_defaultRadius;
        // With the default factors, a radius of 600 gives full level up to 90 units and silence
        // beyond 9000.
        mixer->VoiceSetDistances(mixVoice, radius * m_minFactor, radius * m_maxFactor);
        mixer->VoiceSetPosition(mixVoice, info.position);
    }
}

bool CSndMixerDevice::PlaysLooped(uint32_t flags) {
    return (flags & LOOP_FLAGS) != 0;
}
