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
#include "engine/sound/sndmixdevice.h"
#include "engine/sound/sndmixer.h"

#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/ossound.h"
#include "base/rtl/core/log.h"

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

const char UNKNOWN_DEVICE[] = "Unknown Device";
const char UNKNOWN_VENDOR[] = "Unknown Vendor";

bool s_reportWritten = false;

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

class CKitDevice final : public CSndMixerDevice {
public:
    CKitDevice() : CSndMixerDevice("fmodsound", DEFAULT_MAX_EAX_LEVEL) {}

    SndVoice* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                          const void* data) override {
        if (!data)
            ASSERTMSG(SCRATCH_BYTES >= bytes, "arrsize(buffer) >= bytes");
        return reinterpret_cast<SndVoice*>(
            SndMixerGet()->VoiceCreate(format, bytes, data, (flags & SND_FLAG_3D) != 0));
    }

    void Shutdown() override { SndMixerCloseOutput(); }

    SndVoice* DuplicateSound(SndVoice* voice) override {
        return reinterpret_cast<SndVoice*>(SndMixerGet()->VoiceDuplicate(MixVoice(voice)));
    }

    bool GetLostFlag() override { return false; }
    const char* GetDeviceName() override { return UNKNOWN_DEVICE; }
    const char* GetVendorName() override { return UNKNOWN_VENDOR; }

    bool Initialize() override {
        if (!SndGetWindow() || !SndMixerOpenOutput(SndKitGetBufferFrames())) {
            LogPrintA(2, "Unable to initialize the sound kit.");
            return false;
        }
        IWriteReport();
        return true;
    }

    void PlaySound(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice) override {
        ApplyPlayInfo(info, format, voice, (info.flags & SND_FLAG_3D) != 0);
        (void)SndMixerGet()->VoicePlay(MixVoice(voice), PlaysLooped(info.flags));
    }

    bool IsPlaying(SndVoice* voice) override { return SndMixerGet()->VoiceIsPlaying(MixVoice(voice)); }
    void SetOption(uint32_t) override {}
    void ClearLostFlag() override {}

    void UpdateListener(const Coord3f& position, const Coord3f& forward) override {
        SndMixerGet()->SetListener(position, forward);
    }

    void SetSoundPosition(SndVoice* voice, const Coord3f& position) override {
        SndMixerGet()->VoiceSetPosition(MixVoice(voice), position);
    }

    void SetVolumeMb(SndVoice* voice, int32_t mB) override {
        SndMixerGet()->VoiceSetVolumeMb(MixVoice(voice), std::clamp<int32_t>(mB, SND_MB_SILENT, SND_MB_FULL));
    }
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
