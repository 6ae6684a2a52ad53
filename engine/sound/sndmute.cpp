// The devices without output.
//
// The mute device keeps simulated voices whose play positions advance with
// the layer's time, so that everything above it (one-shot retirement,
// streaming, scripts that wait for their sounds) behaves as if sound
// played. The null device does nothing and cannot be initialised: it is
// the layer's device before the start, after the shutdown and after any
// failure.
//
// The mute device is called from the worker and from the decode thread:
// its voices sit behind one lock, and its one scratch buffer behind
// another, held from LockSound to UnlockSound, so that a second lock waits
// for the first one's unlock instead of being handed the same buffer.

#include "engine/sound/snddevice.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"

#include <cstddef>

namespace {

// One second of 44.1 kHz 16-bit stereo, and then some.
constexpr uint32_t SCRATCH_INITIAL_BYTES = 4410000;
constexpr uint32_t SCRATCH_GROWTH_BYTES = 4096;
const char UNKNOWN_DEVICE[] = "Unknown Device";
const char UNKNOWN_VENDOR[] = "Unknown Vendor";

struct CMuteSound {
    uint32_t refCount;
    TLink link;
    SndWaveFormat format;
    uint32_t flags;
    bool playing;
    bool looping;
    uint32_t bytes;
    uint32_t position;
};

CCritSect s_voiceLock;
TList<CMuteSound> s_voices(offsetof(CMuteSound, link));
// The layer's time of the last advance.
uint32_t s_advanceTime = 0;
bool s_advanceStarted = false;

CCritSect s_bufferLock;
TFixedArray<uint8_t> s_scratch;
bool s_bufferLocked = false;

CMuteSound* IMuteSound(SndVoice* voice) {
    ASSERT(voice);
    return reinterpret_cast<CMuteSound*>(voice);
}

void IAdvance(CMuteSound* sound, uint32_t elapsedMs) {
    if (!sound->playing)
        return;
    const uint64_t step = (uint64_t)elapsedMs * sound->format.avgBytesPerSecond / 1000;
    const uint64_t position = sound->position + step;
    if (position < sound->bytes) {
        sound->position = (uint32_t)position;
        return;
    }
    if (sound->looping) {
        sound->position = sound->bytes ? (uint32_t)(position % sound->bytes) : 0;
        return;
    }
    sound->playing = false;
    sound->position = sound->bytes ? sound->bytes - 1 : 0;
}

// Voices advance by the layer's time since their last advance, whichever
// call brings it: the listener is evaluated only every so often, and the
// time between two evaluations still passed for the voices.
void IAdvanceAll() {
    const uint32_t now = SndGetTime();
    const uint32_t elapsed = s_advanceStarted ? now - s_advanceTime : SndGetElapsedMs();
    s_advanceTime = now;
    s_advanceStarted = true;
    CCritSectLock hold(s_voiceLock);
    for (CMuteSound* sound = s_voices.Head(); sound; sound = s_voices.Next(sound))
        IAdvance(sound, elapsed);
}

class CMuteDevice final : public ISoundDevice {
public:
    void AddRefSound(SndVoice* voice) override {
        CCritSectLock hold(s_voiceLock);
        ++IMuteSound(voice)->refCount;
    }

    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes, const void*) override {
        CMuteSound* const sound = new CMuteSound{};
        sound->refCount = 1;
        sound->format = format;
        sound->flags = flags;
        sound->looping = (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING)) != 0;
        sound->bytes = bytes;
        CCritSectLock hold(s_voiceLock);
        s_voices.Link(sound);
        return reinterpret_cast<SndVoice*>(sound);
    }

    void Shutdown() override {
        CCritSectLock hold(s_bufferLock);
        ASSERT(!s_bufferLocked);
        s_scratch.SetCountExact(0);
        s_advanceStarted = false;
    }

    SndVoice* DuplicateSound(SndVoice* voice) override {
        AddRefSound(voice);
        return voice;
    }

    bool GetLostFlag() override { return false; }
    uint32_t GetHardwareBuffersUsed() override { return 0; }
    const char* GetDeviceName() override { return UNKNOWN_DEVICE; }
    uint32_t GetEaxLevel() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }

    bool GetPlayPosition(SndVoice* voice, uint32_t* position) override {
        CCritSectLock hold(s_voiceLock);
        *position = IMuteSound(voice)->position;
        return true;
    }

    uint32_t GetSpeakerMode() override { return SND_SPEAKERS_STEREO; }
    const char* GetVendorName() override { return UNKNOWN_VENDOR; }

    bool Initialize() override {
        CCritSectLock hold(s_bufferLock);
        ASSERT(!s_bufferLocked);
        s_scratch.SetCountExact(SCRATCH_INITIAL_BYTES);
        s_advanceStarted = false;
        return true;
    }

    bool LockSound(SndVoice* voice, uint32_t, uint32_t bytes, void** data1, uint32_t* bytes1, void** data2,
                   uint32_t* bytes2) override {
        (void)IMuteSound(voice);
        // Held until UnlockSound: a lock from another thread waits here; the
        // same thread locking twice is caught below.
        s_bufferLock.Enter();
        ASSERT(!s_bufferLocked);
        s_bufferLocked = true;
        if (bytes >= s_scratch.Count())
            s_scratch.SetCountExact(bytes + SCRATCH_GROWTH_BYTES);
        *data1 = s_scratch.Data();
        *bytes1 = bytes;
        *data2 = nullptr;
        *bytes2 = 0;
        return true;
    }

    void PlaySound(const SoundInfo&, const SndWaveFormat&, SndVoice* voice) override {
        CCritSectLock hold(s_voiceLock);
        CMuteSound* const sound = IMuteSound(voice);
        sound->position = 0;
        sound->playing = true;
    }

    bool IsPlaying(SndVoice* voice) override {
        CCritSectLock hold(s_voiceLock);
        return IMuteSound(voice)->playing;
    }

    void ReleaseSound(SndVoice* voice) override {
        CMuteSound* const sound = IMuteSound(voice);
        CCritSectLock hold(s_voiceLock);
        ASSERT(sound->refCount);
        if (--sound->refCount)
            return;
        s_voices.Unlink(sound);
        delete sound;
    }

    void SetMaxEaxLevel(uint32_t) override {}
    void SetOption(uint32_t) override {}
    void SetStereoOptimize(bool) override {}
    void Set3dSettings(float, float, float, float) override {}
    void ClearLostFlag() override {}

    void EndLoop(SndVoice* voice) override {
        CCritSectLock hold(s_voiceLock);
        IMuteSound(voice)->looping = false;
    }

    void Update() override { IAdvanceAll(); }
    void SetFrequency(SndVoice*, uint32_t) override {}
    void UpdateListener(const Coord3f&, const Coord3f&) override { IAdvanceAll(); }
    void SetRoomEffect(const SndRoomPreset&) override {}
    void SetPan(SndVoice*, float) override {}
    void SetSoundPosition(SndVoice*, const Coord3f&) override {}
    void SetSoundEnvironment(SndVoice*, const SndEnvironment&) override {}
    void SetVolumeMb(SndVoice*, int32_t) override {}

    void UnlockSound(SndVoice* voice, void*, uint32_t, void*, uint32_t) override {
        (void)IMuteSound(voice);
        ASSERT(s_bufferLocked);
        s_bufferLocked = false;
        s_bufferLock.Leave();
    }
};

class CNullDevice final : public ISoundDevice {
public:
    void AddRefSound(SndVoice*) override {}
    SndVoice* CreateSound(uint32_t, const SndWaveFormat&, uint32_t, const void*) override { return nullptr; }
    void Shutdown() override {}
    SndVoice* DuplicateSound(SndVoice*) override { return nullptr; }
    bool GetLostFlag() override { return false; }
    uint32_t GetHardwareBuffersUsed() override { return 0; }
    const char* GetDeviceName() override { return UNKNOWN_DEVICE; }
    uint32_t GetEaxLevel() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }
    bool GetPlayPosition(SndVoice*, uint32_t* position) override {
        *position = 0;
        return false;
    }
    uint32_t GetSpeakerMode() override { return 0; }
    const char* GetVendorName() override { return UNKNOWN_VENDOR; }
    bool Initialize() override { return false; }
    bool LockSound(SndVoice*, uint32_t, uint32_t, void** data1, uint32_t* bytes1, void** data2,
                   uint32_t* bytes2) override {
        *data1 = nullptr;
        *bytes1 = 0;
        *data2 = nullptr;
        *bytes2 = 0;
        return false;
    }
    void PlaySound(const SoundInfo&, const SndWaveFormat&, SndVoice*) override {}
    bool IsPlaying(SndVoice*) override { return false; }
    void ReleaseSound(SndVoice*) override {}
    void SetMaxEaxLevel(uint32_t) override {}
    void SetOption(uint32_t) override {}
    void SetStereoOptimize(bool) override {}
    void Set3dSettings(float, float, float, float) override {}
    void ClearLostFlag() override {}
    void EndLoop(SndVoice*) override {}
    void Update() override {}
    void SetFrequency(SndVoice*, uint32_t) override {}
    void UpdateListener(const Coord3f&, const Coord3f&) override {}
    void SetRoomEffect(const SndRoomPreset&) override {}
    void SetPan(SndVoice*, float) override {}
    void SetSoundPosition(SndVoice*, const Coord3f&) override {}
    void SetSoundEnvironment(SndVoice*, const SndEnvironment&) override {}
    void SetVolumeMb(SndVoice*, int32_t) override {}
    void UnlockSound(SndVoice*, void*, uint32_t, void*, uint32_t) override {}
};

CMuteDevice s_muteDevice;
CNullDevice s_nullDevice;

} // namespace

ISoundDevice* MuteDeviceGet() {
    return &s_muteDevice;
}

ISoundDevice* NullDeviceGet() {
    return &s_nullDevice;
}

uint32_t MuteDeviceGetScratchBytes() {
    CCritSectLock hold(s_bufferLock);
    return s_scratch.Count();
}
