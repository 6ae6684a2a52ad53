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
#include "engine/sound/sndmixdevice.h"
#include "engine/sound/sndmixer.h"

#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/ossound.h"
#include "base/rtl/core/log.h"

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

bool s_lost = false;
bool s_open = false;
char s_deviceName[NAME_BYTES] = "Unknown Device";
char s_vendorName[NAME_BYTES] = "Unknown Vendor";
uint32_t s_maxHardwareBuffers = DEFAULT_MAX_HARDWARE_BUFFERS;
uint32_t s_listenerFaults = 0;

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

class CDsDevice final : public CSndMixerDevice {
public:
    CDsDevice() : CSndMixerDevice("dsb", DEFAULT_MAX_EAX_LEVEL) {}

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
        SndMixVoice* const source = MixVoice(voice);
        // Without hardware buffers a mode that needs one has no copy.
        if (SndGet3dMode() == SND_3D_HARDWARE || IOutputGone())
            return nullptr;
        return reinterpret_cast<SndVoice*>(SndMixerGet()->VoiceDuplicate(source));
    }

    // Asked after every frame: a removed output is noticed even while
    // nothing plays.
    bool GetLostFlag() override { return IOutputGone(); }
    const char* GetDeviceName() override { return s_deviceName; }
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

    void PlaySound(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice) override {
        const bool place3d =
            !s_lost && (info.flags & SND_FLAG_3D) && SndMixerGet()->VoiceIs3d(MixVoice(voice));
        ApplyPlayInfo(info, format, voice, place3d);
        if (IOutputGone())
            return;
        (void)SndMixerGet()->VoicePlay(MixVoice(voice), PlaysLooped(info.flags));
    }

    bool IsPlaying(SndVoice* voice) override {
        const bool playing = SndMixerGet()->VoiceIsPlaying(MixVoice(voice));
        return !IOutputGone() && playing;
    }

    void SetOption(uint32_t count) override { s_maxHardwareBuffers = count; }
    void ClearLostFlag() override { s_lost = false; }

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

    void SetSoundPosition(SndVoice* voice, const Coord3f& position) override {
        SndMixVoice* const mixVoice = MixVoice(voice);
        if (SndMixerGet()->VoiceIs3d(mixVoice))
            SndMixerGet()->VoiceSetPosition(mixVoice, position);
    }

    void SetVolumeMb(SndVoice* voice, int32_t mB) override {
        ASSERTMSG(mB <= SND_MB_FULL, "volume <= DSBVOLUME_MAX");
        SndMixerGet()->VoiceSetVolumeMb(MixVoice(voice), std::max<int32_t>(mB, SND_MB_SILENT));
    }
};

CDsDevice s_dsDevice;

} // namespace

ISoundDevice* SndDsDeviceGet() {
    return &s_dsDevice;
}
