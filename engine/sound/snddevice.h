// The sound layer's output device: the one interface through which the
// layer, its objects and later its decode thread reach whatever makes the
// noise.
//
// A device is a single static object without state of its own; it keeps
// its state in statics of its file. The layer holds a pointer to the
// current one (SndGetDevice). A device voice (SndVoice) is an opaque,
// reference-counted object that one device makes for one sound buffer and
// that only the same device receives back. A device calls back into the
// layer only to read its options and state (SndGetWindow, SndGetQuality,
// SndGet3dMode, SndGetKeyValue, SndGetElapsedMs).
//
// The operations are declared in slot order: the order is the interface's
// contract, and the recording device of the tests numbers calls by it.
//
// Life: idle until Initialize succeeds and again after Shutdown. The layer
// calls SetStereoOptimize before Initialize, and ClearLostFlag before
// Shutdown. A device that loses its output raises its lost flag instead of
// failing loudly; the layer reads it after the frame's Update.
//
// Threads: the game worker calls every slot; the decode thread also calls
// CreateSound, LockSound, UnlockSound, GetPlayPosition, EndLoop,
// ReleaseSound and GetLostFlag, which must therefore be safe against the
// worker.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

struct SoundInfo;

// A device voice; its form is each device's own.
struct SndVoice;

// The sample format (the 18-byte wave format record); the data the layer
// hands to devices is 16-bit PCM.
struct SndWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t avgBytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

constexpr uint16_t SND_WAVE_FORMAT_PCM = 1;

// The global room reverberation and the per-sound room send; their
// computation belongs to the room effects.
struct SndRoomPreset {
    float values[23];
};
struct SndEnvironment {
    int32_t values[12];
};

// Speaker codes of GetSpeakerMode.
enum : uint32_t {
    SND_SPEAKERS_STEREO = 0,
    SND_SPEAKERS_QUAD = 1,
    SND_SPEAKERS_SURROUND = 2,
    SND_SPEAKERS_5_1 = 3,
    SND_SPEAKERS_7_1 = 4,
};

// The slots, numbered as declared below.
enum : uint32_t {
    SND_SLOT_ADD_REF_SOUND,
    SND_SLOT_CREATE_SOUND,
    SND_SLOT_SHUTDOWN,
    SND_SLOT_DUPLICATE_SOUND,
    SND_SLOT_GET_LOST_FLAG,
    SND_SLOT_GET_HARDWARE_BUFFERS_USED,
    SND_SLOT_GET_DEVICE_NAME,
    SND_SLOT_GET_EAX_LEVEL,
    SND_SLOT_GET_2D_CHANNELS,
    SND_SLOT_GET_3D_CHANNELS,
    SND_SLOT_GET_PLAY_POSITION,
    SND_SLOT_GET_SPEAKER_MODE,
    SND_SLOT_GET_VENDOR_NAME,
    SND_SLOT_INITIALIZE,
    SND_SLOT_LOCK_SOUND,
    SND_SLOT_PLAY_SOUND,
    SND_SLOT_IS_PLAYING,
    SND_SLOT_RELEASE_SOUND,
    SND_SLOT_SET_MAX_EAX_LEVEL,
    SND_SLOT_SET_OPTION,
    SND_SLOT_SET_STEREO_OPTIMIZE,
    SND_SLOT_SET_3D_SETTINGS,
    SND_SLOT_CLEAR_LOST_FLAG,
    SND_SLOT_END_LOOP,
    SND_SLOT_UPDATE,
    SND_SLOT_SET_FREQUENCY,
    SND_SLOT_UPDATE_LISTENER,
    SND_SLOT_SET_ROOM_EFFECT,
    SND_SLOT_SET_PAN,
    SND_SLOT_SET_SOUND_POSITION,
    SND_SLOT_SET_SOUND_ENVIRONMENT,
    SND_SLOT_SET_VOLUME_MB,
    SND_SLOT_UNLOCK_SOUND,
    SND_SLOTS,
};

class ISoundDevice {
public:
    virtual void AddRefSound(SndVoice* voice) = 0;
    // A voice of bytes bytes in format, data copied in when given; flags are
    // the request's (3D, pan, pitch, looping and streaming count). Null on
    // failure.
    virtual SndVoice* CreateSound(uint32_t flags, const SndWaveFormat& format, uint32_t bytes,
                                  const void* data) = 0;
    // Releases everything; the device may be initialised again.
    virtual void Shutdown() = 0;
    // A second voice on the first one's data, for playing it twice at once.
    virtual SndVoice* DuplicateSound(SndVoice* voice) = 0;
    virtual bool GetLostFlag() = 0;
    virtual uint32_t GetHardwareBuffersUsed() = 0;
    virtual const char* GetDeviceName() = 0;
    virtual uint32_t GetEaxLevel() = 0;
    virtual uint32_t Get2dChannels() = 0;
    virtual uint32_t Get3dChannels() = 0;
    // The play cursor in bytes.
    virtual bool GetPlayPosition(SndVoice* voice, uint32_t* position) = 0;
    virtual uint32_t GetSpeakerMode() = 0;
    virtual const char* GetVendorName() = 0;
    virtual bool Initialize() = 0;
    // Maps bytes of the voice's buffer at offset for writing; the region may
    // wrap into a second part.
    virtual bool LockSound(SndVoice* voice, uint32_t offset, uint32_t bytes, void** data1, uint32_t* bytes1,
                           void** data2, uint32_t* bytes2) = 0;
    // Starts the voice with the info's volume, pan, pitch, 3D settings and
    // looping.
    virtual void PlaySound(const SoundInfo& info, const SndWaveFormat& format, SndVoice* voice) = 0;
    virtual bool IsPlaying(SndVoice* voice) = 0;
    virtual void ReleaseSound(SndVoice* voice) = 0;
    virtual void SetMaxEaxLevel(uint32_t level) = 0;
    // The most hardware voices DuplicateSound may make.
    virtual void SetOption(uint32_t count) = 0;
    // A stereo speaker set-up at the next Initialize.
    virtual void SetStereoOptimize(bool on) = 0;
    // A 3D voice gets minimum distance radius x minFactor and maximum
    // distance radius x maxFactor, the radius its own or defaultRadius.
    virtual void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultRadius) = 0;
    virtual void ClearLostFlag() = 0;
    // A looping voice finishes its current pass and stops.
    virtual void EndLoop(SndVoice* voice) = 0;
    virtual void Update() = 0;
    virtual void SetFrequency(SndVoice* voice, uint32_t samplesPerSecond) = 0;
    // The top vector is (0, 0, -1).
    virtual void UpdateListener(const Coord3f& position, const Coord3f& forward) = 0;
    virtual void SetRoomEffect(const SndRoomPreset& preset) = 0;
    virtual void SetPan(SndVoice* voice, float pan) = 0;
    virtual void SetSoundPosition(SndVoice* voice, const Coord3f& position) = 0;
    virtual void SetSoundEnvironment(SndVoice* voice, const SndEnvironment& environment) = 0;
    // Above 0 is invalid; below -10000 plays at -10000.
    virtual void SetVolumeMb(SndVoice* voice, int32_t mB) = 0;
    virtual void UnlockSound(SndVoice* voice, void* data1, uint32_t bytes1, void* data2, uint32_t bytes2) = 0;

protected:
    ~ISoundDevice() = default;
};

// The devices without output: the mute device simulates its voices over
// time, the null device does nothing and cannot be initialised.
ISoundDevice* MuteDeviceGet();
// The outputs that play, both through our mixer on the system's default
// output: the sound kit device (type 1, and the automatic choice with
// software 3D) and the DirectSound device (type 2, and the automatic choice
// with hardware 3D).
ISoundDevice* SndKitDeviceGet();
ISoundDevice* SndDsDeviceGet();
// The frames of output the sound kit device asks for: blocks of 1024, ten
// with the WinMM output key, else four with the fast-buffer key, else eight
// at qualities 0 and 1, six at 2 and four at 3 and 4.
uint32_t SndKitGetBufferFrames();
ISoundDevice* NullDeviceGet();
// Of the mute device, for its users' checks: the scratch buffer's size in
// bytes (0 when not initialised).
uint32_t MuteDeviceGetScratchBytes();
