// The sound kit device: device type 1, and the automatic choice while 3D
// is mixed in software. Every voice is a voice of our mixer, played on the
// system's default output; the mixer's lock is the one lock every call
// takes, as the output's thread and the decode thread run beside the
// worker. The device offers no hardware channels and no room effects, and
// never raises its lost flag: a removed output just falls silent (the
// DirectSound device is the one that reports it).

#include "engine/sound/snddevice.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmixer.h"

#include "base/os/err.h"
#include "base/os/ossound.h"
#include "base/rtl/log.h"

#include <algorithm>
#include <cstdio>

namespace {

// The largest sound made without data: eight seconds of 44.1 kHz 16-bit
// stereo, what the decode thread's rings never exceed.
constexpr uint32_t SCRATCH_BYTES = 1411200;
constexpr uint32_t BLOCK_FRAMES = 1024;
// The WinMM output of the kit always had ten blocks.
constexpr uint32_t WINMM_BLOCKS = 10;
constexpr uint32_t FAST_BLOCKS = 4;
constexpr uint32_t QUALITY_BLOCKS[SND_QUALITIES] = {8, 8, 6, 4, 4};
constexpr uint32_t DEFAULT_MAX_EAX_LEVEL = 3;
constexpr float DEFAULT_MIN_FACTOR = 0.15f;
constexpr float DEFAULT_MAX_FACTOR = 15.0f;
constexpr float DEFAULT_RADIUS = 600.0f;
constexpr uint32_t LOOP_FLAGS = SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING;

const char UNKNOWN_DEVICE[] = "Unknown Device";
const char UNKNOWN_VENDOR[] = "Unknown Vendor";

bool s_reportWritten = false;
uint32_t s_maxEaxLevel = DEFAULT_MAX_EAX_LEVEL;
bool s_stereoOptimize = false;
float s_rolloff = 1.0f;
float s_minFactor = DEFAULT_MIN_FACTOR;
float s_maxFactor = DEFAULT_MAX_FACTOR;
float s_defaultRadius = DEFAULT_RADIUS;

SndMixVoice* IKitVoice(SndVoice* voice) {
    ASSERTMSG(voice, "fmodsound");
    return reinterpret_cast<SndMixVoice*>(voice);
}

void IWriteReport() {
    if (s_reportWritten)
        return;
    s_reportWritten = true;
    char text[256];
    snprintf(text, sizeof(text),
             "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n", 0, 0,
             "None", (int)OsSoundGetDeviceCount());
    ErrReportSection("DirectSound Device Info", text);
}

class CKitDevice final : public ISoundDevice {
public:
    void AddRefSound(SndVoice* voice) override { SndMixerGet()->VoiceAddRef(IKitVoice(voice)); }

    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                          const void* data) override {
        if (!data)
            ASSERTMSG(SCRATCH_BYTES >= bytes, "arrsize(buffer) >= bytes");
        return reinterpret_cast<SndVoice*>(
            SndMixerGet()->VoiceCreate(format, bytes, data, (flags & SND_FLAG_3D) != 0));
    }

    void Shutdown() override { SndMixerCloseOutput(); }

    SndVoice* DuplicateSound(SndVoice* voice) override {
        return reinterpret_cast<SndVoice*>(SndMixerGet()->VoiceDuplicate(IKitVoice(voice)));
    }

    bool GetLostFlag() override { return false; }
    uint32_t GetHardwareBuffersUsed() override { return 0; }
    const char* GetDeviceName() override { return UNKNOWN_DEVICE; }
    uint32_t GetEaxLevel() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }

    bool GetPlayPosition(SndVoice* voice, uint32_t* position) override {
        *position = SndMixerGet()->VoiceGetPosition(IKitVoice(voice));
        return true;
    }

    uint32_t GetSpeakerMode() override { return SND_SPEAKERS_STEREO; }
    const char* GetVendorName() override { return UNKNOWN_VENDOR; }

    bool Initialize() override {
        if (!SndGetWindow() || !SndMixerOpenOutput(SndKitGetBufferFrames())) {
            LogPrintA(2, "Unable to initialize the sound kit.");
            return false;
        }
        IWriteReport();
        return true;
    }

    bool LockSound(SndVoice* voice, uint32_t offset, uint32_t bytes, void** data1, uint32_t* bytes1,
                   void** data2, uint32_t* bytes2) override {
        return SndMixerGet()->VoiceLock(IKitVoice(voice), offset, bytes, data1, bytes1, data2, bytes2);
    }

    void PlaySound(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice) override {
        CSndMixer* const mixer = SndMixerGet();
        SndMixVoice* const mixVoice = IKitVoice(voice);
        SetVolumeMb(voice, info.volume);
        if (info.flags & SND_FLAG_PAN)
            mixer->VoiceSetPan(mixVoice, info.pan);
        if (info.flags & SND_FLAG_PITCH)
            mixer->VoiceSetFrequency(mixVoice, (uint32_t)((float)format.samplesPerSecond * info.pitch));
        if (info.flags & SND_FLAG_3D) {
            const float radius = (info.flags & SND_FLAG_RADIUS) ? info.radius : s_defaultRadius;
            mixer->VoiceSetDistances(mixVoice, radius * s_minFactor, radius * s_maxFactor);
            mixer->VoiceSetPosition(mixVoice, info.position);
        }
        // A timed one-shot loops: the layer stops it once its time is up.
        (void)mixer->VoicePlay(mixVoice, (info.flags & LOOP_FLAGS) != 0);
    }

    bool IsPlaying(SndVoice* voice) override { return SndMixerGet()->VoiceIsPlaying(IKitVoice(voice)); }
    void ReleaseSound(SndVoice* voice) override { SndMixerGet()->VoiceRelease(IKitVoice(voice)); }
    void SetMaxEaxLevel(uint32_t level) override { s_maxEaxLevel = level; }
    void SetOption(uint32_t) override {}
    void SetStereoOptimize(bool on) override { s_stereoOptimize = on; }

    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultRadius) override {
        s_rolloff = rolloff;
        s_minFactor = minFactor;
        s_maxFactor = maxFactor;
        s_defaultRadius = defaultRadius;
        SndMixerGet()->SetRolloff(rolloff);
    }

    void ClearLostFlag() override {}
    void EndLoop(SndVoice* voice) override { SndMixerGet()->VoiceEndLoop(IKitVoice(voice)); }
    void Update() override {}

    void SetFrequency(SndVoice* voice, uint32_t samplesPerSecond) override {
        SndMixerGet()->VoiceSetFrequency(IKitVoice(voice), samplesPerSecond);
    }

    void UpdateListener(const Coord3f& position, const Coord3f& forward) override {
        SndMixerGet()->SetListener(position, forward);
    }

    void SetRoomEffect(const SndRoomPreset&) override {}
    void SetPan(SndVoice* voice, float pan) override { SndMixerGet()->VoiceSetPan(IKitVoice(voice), pan); }

    void SetSoundPosition(SndVoice* voice, const Coord3f& position) override {
        SndMixerGet()->VoiceSetPosition(IKitVoice(voice), position);
    }

    void SetSoundEnvironment(SndVoice*, const SndEnvironment&) override {}

    void SetVolumeMb(SndVoice* voice, int32_t mB) override {
        SndMixerGet()->VoiceSetVolumeMb(IKitVoice(voice),
                                        std::clamp<int32_t>(mB, SND_MB_SILENT, SND_MB_FULL));
    }

    void UnlockSound(SndVoice* voice, void*, uint32_t, void*, uint32_t) override { (void)IKitVoice(voice); }
};

CKitDevice s_kitDevice;

} // namespace

uint32_t SndKitGetBufferFrames() {
    uint32_t blocks = QUALITY_BLOCKS[std::min(SndGetQuality(), SND_QUALITIES - 1)];
    if (SndGetKeyValue(SND_KEY_FAST_BUFFERS))
        blocks = FAST_BLOCKS;
    if (SndGetKeyValue(SND_KEY_OUTPUT_WINMM))
        blocks = WINMM_BLOCKS;
    return blocks * BLOCK_FRAMES;
}

ISoundDevice* SndKitDeviceGet() {
    return &s_kitDevice;
}
