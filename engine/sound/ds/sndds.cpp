// The DirectSound device: device type 2, and the automatic choice with
// hardware 3D. Its voices are voices of our mixer, all in software: there
// are no hardware buffers, channel probes find none and room effects have
// no level, so the layer keeps 3D in software and never offers hardware 3D
// or room effects. The device takes its name from the output's device and
// its vendor from the system's sound driver.
//
// Loss of the output shows where DirectSound answered "no driver": on
// creation, duplication, play and status the device raises its lost flag,
// and the layer turns sound off after the frame. A listener update with a
// position or direction that is not a number is a fault, as an exception
// inside DirectSound was: the first one is only logged, from the second on
// the device counts as lost.

#include "engine/sound/snddevice.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmixer.h"

#include "base/os/err.h"
#include "base/os/ossound.h"
#include "base/rtl/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// DirectSound's "no driver" answer, which the log lines carry.
constexpr uint32_t DSERR_NODRIVER = 0x88780078;
constexpr uint32_t BUFFER_FRAMES = 4096;
constexpr uint32_t NAME_BYTES = 48;
constexpr uint32_t DEFAULT_MAX_EAX_LEVEL = 5;
constexpr uint32_t DEFAULT_MAX_HARDWARE_BUFFERS = 256;
constexpr float DEFAULT_MIN_FACTOR = 0.15f;
constexpr float DEFAULT_MAX_FACTOR = 15.0f;
constexpr float DEFAULT_RADIUS = 600.0f;
constexpr uint32_t LOOP_FLAGS = SND_FLAG_LOOPING | SND_FLAG_TIMED | SND_FLAG_STREAMING;

bool s_lost = false;
bool s_open = false;
char s_deviceName[NAME_BYTES] = "Unknown Device";
char s_vendorName[NAME_BYTES] = "Unknown Vendor";
uint32_t s_maxEaxLevel = DEFAULT_MAX_EAX_LEVEL;
uint32_t s_maxHardwareBuffers = DEFAULT_MAX_HARDWARE_BUFFERS;
bool s_stereoOptimize = false;
float s_rolloff = 1.0f;
float s_minFactor = DEFAULT_MIN_FACTOR;
float s_maxFactor = DEFAULT_MAX_FACTOR;
float s_defaultRadius = DEFAULT_RADIUS;
uint32_t s_listenerFaults = 0;

SndMixVoice* IDsVoice(SndVoice* voice) {
    ASSERTMSG(voice, "dsb");
    return reinterpret_cast<SndMixVoice*>(voice);
}

// True, with the lost flag raised, when the output is gone.
bool IOutputGone() {
    if (s_open && SndMixerIsOutputRemoved())
        s_lost = true;
    return s_lost;
}

void ICopyName(char dest[], const char source[], const char fallback[]) {
    snprintf(dest, NAME_BYTES, "%s", source && *source ? source : fallback);
}

void IWriteReport() {
    char text[512];
    snprintf(text, sizeof(text),
             "Description  = %s\r\nModule       = %s\r\nCompany      = %s\r\n3D channels  = %i\r\n"
             "2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
             s_deviceName, OsSoundGetDriverName(), s_vendorName, 0, 0, "None", (int)OsSoundGetDeviceCount());
    ErrReportSection("DirectSound Device Info", text);
}

bool IIsFinite(const Coord3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class CDsDevice final : public ISoundDevice {
public:
    void AddRefSound(SndVoice* voice) override { SndMixerGet()->VoiceAddRef(IDsVoice(voice)); }

    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                          const void* data) override {
        if (IOutputGone()) {
            LogPrintA(2, "DsDevice::CreateSound() failed %#x", DSERR_NODRIVER);
            return nullptr;
        }
        SndMixVoice* const voice =
            SndMixerGet()->VoiceCreate(format, bytes, data, (flags & SND_FLAG_3D) != 0);
        if (!voice)
            LogPrintA(2, "DsDevice::CreateSound() failed: format %u, %u channels, %u bits", format.formatTag,
                      format.channels, format.bitsPerSample);
        return reinterpret_cast<SndVoice*>(voice);
    }

    void Shutdown() override {
        SndMixerCloseOutput();
        s_open = false;
        s_listenerFaults = 0;
    }

    SndVoice* DuplicateSound(SndVoice* voice) override {
        SndMixVoice* const source = IDsVoice(voice);
        // Without hardware buffers a mode that needs one has no copy.
        if (SndGet3dMode() == SND_3D_HARDWARE || IOutputGone())
            return nullptr;
        return reinterpret_cast<SndVoice*>(SndMixerGet()->VoiceDuplicate(source));
    }

    // Asked after every frame: a removed output is noticed even while
    // nothing plays.
    bool GetLostFlag() override { return IOutputGone(); }
    uint32_t GetHardwareBuffersUsed() override { return 0; }
    const char* GetDeviceName() override { return s_deviceName; }
    uint32_t GetEaxLevel() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }

    bool GetPlayPosition(SndVoice* voice, uint32_t* position) override {
        *position = SndMixerGet()->VoiceGetPosition(IDsVoice(voice));
        return true;
    }

    uint32_t GetSpeakerMode() override { return SND_SPEAKERS_STEREO; }
    const char* GetVendorName() override { return s_vendorName; }

    bool Initialize() override {
        s_listenerFaults = 0;
        if (!SndGetWindow() || !SndMixerOpenOutput(BUFFER_FRAMES))
            return false;
        s_open = true;
        ICopyName(s_deviceName, OsSoundGetDeviceName(), "Unknown Device");
        ICopyName(s_vendorName, OsSoundGetDriverName(), "Unknown Vendor");
        IWriteReport();
        return true;
    }

    bool LockSound(SndVoice* voice, uint32_t offset, uint32_t bytes, void** data1, uint32_t* bytes1,
                   void** data2, uint32_t* bytes2) override {
        return SndMixerGet()->VoiceLock(IDsVoice(voice), offset, bytes, data1, bytes1, data2, bytes2);
    }

    void PlaySound(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice) override {
        CSndMixer* const mixer = SndMixerGet();
        SndMixVoice* const mixVoice = IDsVoice(voice);
        SetVolumeMb(voice, info.volume);
        if (info.flags & SND_FLAG_PAN)
            mixer->VoiceSetPan(mixVoice, info.pan);
        if (info.flags & SND_FLAG_PITCH)
            mixer->VoiceSetFrequency(mixVoice, (uint32_t)((float)format.samplesPerSecond * info.pitch));
        if (!s_lost && (info.flags & SND_FLAG_3D) && mixer->VoiceIs3d(mixVoice)) {
            const float radius = (info.flags & SND_FLAG_RADIUS) ? info.radius : s_defaultRadius;
            mixer->VoiceSetDistances(mixVoice, radius * s_minFactor, radius * s_maxFactor);
            mixer->VoiceSetPosition(mixVoice, info.position);
        }
        if (IOutputGone())
            return;
        (void)mixer->VoicePlay(mixVoice, (info.flags & LOOP_FLAGS) != 0);
    }

    bool IsPlaying(SndVoice* voice) override {
        const bool playing = SndMixerGet()->VoiceIsPlaying(IDsVoice(voice));
        return !IOutputGone() && playing;
    }

    void ReleaseSound(SndVoice* voice) override { SndMixerGet()->VoiceRelease(IDsVoice(voice)); }
    void SetMaxEaxLevel(uint32_t level) override { s_maxEaxLevel = level; }
    void SetOption(uint32_t count) override { s_maxHardwareBuffers = count; }
    void SetStereoOptimize(bool on) override { s_stereoOptimize = on; }

    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultRadius) override {
        s_rolloff = rolloff;
        s_minFactor = minFactor;
        s_maxFactor = maxFactor;
        s_defaultRadius = defaultRadius;
        SndMixerGet()->SetRolloff(rolloff);
    }

    void ClearLostFlag() override { s_lost = false; }
    void EndLoop(SndVoice* voice) override { SndMixerGet()->VoiceEndLoop(IDsVoice(voice)); }
    void Update() override {}

    void SetFrequency(SndVoice* voice, uint32_t samplesPerSecond) override {
        SndMixerGet()->VoiceSetFrequency(IDsVoice(voice), samplesPerSecond);
    }

    void UpdateListener(const Coord3f& position, const Coord3f& forward) override {
        if (IIsFinite(position) && IIsFinite(forward)) {
            SndMixerGet()->SetListener(position, forward);
            return;
        }
        LogPrintA(2, "DirectSound initialization exception caught");
        if (++s_listenerFaults < 2)
            return;
        s_lost = true;
        LogPrintA(2, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
    }

    void SetRoomEffect(const SndRoomPreset&) override {}
    void SetPan(SndVoice* voice, float pan) override { SndMixerGet()->VoiceSetPan(IDsVoice(voice), pan); }

    void SetSoundPosition(SndVoice* voice, const Coord3f& position) override {
        SndMixVoice* const mixVoice = IDsVoice(voice);
        if (SndMixerGet()->VoiceIs3d(mixVoice))
            SndMixerGet()->VoiceSetPosition(mixVoice, position);
    }

    void SetSoundEnvironment(SndVoice*, const SndEnvironment&) override {}

    void SetVolumeMb(SndVoice* voice, int32_t mB) override {
        ASSERTMSG(mB <= SND_MB_FULL, "volume <= DSBVOLUME_MAX");
        SndMixerGet()->VoiceSetVolumeMb(IDsVoice(voice), std::max<int32_t>(mB, SND_MB_SILENT));
    }

    void UnlockSound(SndVoice* voice, void*, uint32_t, void*, uint32_t) override { (void)IDsVoice(voice); }
};

CDsDevice s_dsDevice;

} // namespace

ISoundDevice* SndDsDeviceGet() {
    return &s_dsDevice;
}
