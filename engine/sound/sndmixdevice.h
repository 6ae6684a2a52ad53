// What the sound kit and DirectSound devices share: both are our mixer
// behind the device interface, so a voice of either is a voice of the
// mixer, and neither has hardware channels or room effects. Each device
// keeps what differs: its start, its loss rules, its names and its volume
// rule.
#pragma once

#include "engine/sound/snddevice.h"
#include "engine/sound/sndmixer.h"

#include <cstdint>

class CSndMixerDevice : public ISoundDevice {
public:
    void AddRefSound(SndVoice* voice) override;
    uint32_t GetHardwareBuffersUsed() override { return 0; }
    uint32_t GetEaxLevel() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }
    bool GetPlayPosition(SndVoice* voice, uint32_t* position) override;
    uint32_t GetSpeakerMode() override { return SND_SPEAKERS_STEREO; }
    bool LockSound(SndVoice* voice, uint32_t offset, uint32_t bytes, void** data1, uint32_t* bytes1,
                   void** data2, uint32_t* bytes2) override;
    void ReleaseSound(SndVoice* voice) override;
    void SetMaxEaxLevel(uint32_t level) override { m_maxEaxLevel = level; }
    void SetStereoOptimize(bool on) override { m_stereoOptimize = on; }
    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultRadius) override;
    void EndLoop(SndVoice* voice) override;
    void Update() override {}
    void SetFrequency(SndVoice* voice, uint32_t samplesPerSecond) override;
    void SetRoomEffect(const SndRoomPreset&) override {}
    void SetPan(SndVoice* voice, float pan) override;
    void SetSoundEnvironment(SndVoice*, const SndEnvironment&) override {}
    void UnlockSound(SndVoice* voice, void*, uint32_t, void*, uint32_t) override { (void)MixVoice(voice); }

protected:
    // voiceText: what a call on a null voice reports.
    CSndMixerDevice(const char voiceText[], uint32_t maxEaxLevel);
    ~CSndMixerDevice() = default;

    SndMixVoice* MixVoice(SndVoice* voice) const;
    // A sound's volume, pan, pitch and, with place3d, its distances from
    // its radius and its position, before it plays.
    void ApplyPlayInfo(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice, bool place3d);
    // Whether a sound of these flags plays as a loop: a timed one-shot loops
    // until the layer stops it.
    static bool PlaysLooped(uint32_t flags);

private:
    const char* m_voiceText;
    uint32_t m_maxEaxLevel;
    bool m_stereoOptimize = false;
    float m_minFactor;
    float m_maxFactor;
    float m_defaultRadius;
};
