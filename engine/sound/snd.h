// The sound layer: the one way the rest of the program makes noise.
//
// Callers play sounds by file name (archive file-id paths) and get an HSound
// handle; through it they move, re-volume, script and stop the sound. A
// handle whose sound has ended stays valid and answers that it no longer
// plays; its owner closes it with HandleClose. The layer owns the global
// state: the output device, five sound types with their volumes and fades,
// the master volume, the listener, the 3D distance model, the quality
// preset, the user's sound options, a table of key values and a table of
// named callbacks. The map world calls SndUpdate once a frame after it has
// placed the listener.
//
// Volumes are millibels, -10000 (silence) to 0 (full); the linear volume v
// is 2000 x log10(v), and below 0.01 it is silence. Distances are world
// units of one inch.
//
// Everything runs on the worker of the interactive context: nothing here
// locks. Until SndInitialize, and after SndShutdown, the null device is in
// place: requests still get handles, and they never play.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HSound);

// The low four bits of every flag word: the sound's type.
constexpr uint32_t SND_TYPE_BACKGROUND = 0;
constexpr uint32_t SND_TYPE_EFFECTS = 1;
constexpr uint32_t SND_TYPE_INTERFACE = 2;
constexpr uint32_t SND_TYPE_MUSIC = 3;
constexpr uint32_t SND_TYPE_DIALOG = 4;
constexpr uint32_t SND_NUM_TYPES = 5;

// Flags of a request (SoundInfo::flags). Constants rather than an
// enumeration: they are combined with the types and with each other.
constexpr uint32_t SND_FLAG_TYPE_MASK = 0x0000000F;
constexpr uint32_t SND_FLAG_LOOPING = 0x00000010;
constexpr uint32_t SND_FLAG_UNIQUE = 0x00000020;    // not started when the same cached sound plays
constexpr uint32_t SND_FLAG_NO_HANDLE = 0x00000040; // never with SND_FLAG_LOOPING
constexpr uint32_t SND_FLAG_VOLUME = 0x00000080;    // the envelope volume is valid
constexpr uint32_t SND_FLAG_PAN = 0x00000100;       // a panned sound is never 3D
constexpr uint32_t SND_FLAG_PITCH = 0x00000200;
constexpr uint32_t SND_FLAG_3D = 0x00000400;
constexpr uint32_t SND_FLAG_MOVABLE = 0x00000800; // position updates are accepted
constexpr uint32_t SND_FLAG_RADIUS = 0x00001000;  // dropped when the radius is 0
constexpr uint32_t SND_FLAG_PRIORITY = 0x00002000;
constexpr uint32_t SND_FLAG_TIMED = 0x00004000; // counts as playing until its duration has passed
constexpr uint32_t SND_FLAG_KEEP = 0x00008000;
constexpr uint32_t SND_FLAG_FILTER = 0x00010000;
constexpr uint32_t SND_FLAG_CATEGORY = 0x00040000;
constexpr uint32_t SND_FLAG_VOLUME_ENVELOPE = 0x00080000;
constexpr uint32_t SND_FLAG_PITCH_ENVELOPE = 0x00100000;
constexpr uint32_t SND_FLAG_PAN_ENVELOPE = 0x00200000;
constexpr uint32_t SND_FLAG_AS_MUSIC = 0x10000000;
constexpr uint32_t SND_FLAG_COUNTED = 0x20000000; // the layer's: counted in its category
constexpr uint32_t SND_FLAG_STREAMING = 0x40000000;
constexpr uint32_t SND_FLAG_INTERNAL = 0x80000000; // the layer's: a sound without a handle

// What SndPlay and SndPlay3d refuse from their callers.
constexpr uint32_t SND_PLAY_NOT_ALLOWED = 0xF0001F80;
constexpr uint32_t SND_PLAY_3D_NOT_ALLOWED = 0xF0000380;

constexpr float SND_MIN_VOLUME = 0.0f;
constexpr float SND_MAX_VOLUME = 1.0f;
constexpr int32_t SND_MB_SILENT = -10000;
constexpr int32_t SND_MB_FULL = 0;

// Keys of the key-value table that the layer and its users share.
enum : uint32_t {
    SND_KEY_DEVICE = 0x30001F5E,
    SND_KEY_MUSIC_MODE = 0x4DD95B92,
    SND_KEY_MUSIC_ID = 0x9735747C,
    SND_KEY_MAP = 0x9F0460BA,
    SND_KEY_OUTPUT_ASIO = 0x30027BEA,
    SND_KEY_OUTPUT_WINMM = 0x30311CD0,
    SND_KEY_FAST_BUFFERS = 0x636FFF0F,
    SND_KEY_DEFAULT_CATEGORY = 0xD2FA8D3F,
};

// Device types for SndSetDeviceType.
enum : uint32_t {
    SND_DEVICE_AUTOMATIC = 0,
    SND_DEVICE_SOUND_KIT = 1,
    SND_DEVICE_DIRECT_SOUND = 2,
    SND_DEVICE_MUTE = 3,
    SND_DEVICE_NULL = 4,
    SND_DEVICE_TYPES = 5,
};

// Kinds of SndGetStat.
enum : uint32_t {
    SND_STAT_PLAYING = 0,
    SND_STAT_STREAMS = 1,
    SND_STAT_SCRIPTS_WAITING = 2,
    SND_STAT_CACHE_BYTES = 3,
    SND_STAT_DECODES = 4,
    SND_STATS = 5,
};

// An envelope: keys in non-decreasing time order, the current key and the
// time accumulated since the envelope began. Volume envelopes hold
// millibels, pitch and pan envelopes floats.
template <class T>
struct TSndEnvelopeKey {
    T value;
    uint32_t timeMs;
};

template <class T>
struct TSndEnvelope {
    TArray<TSndEnvelopeKey<T>> m_keys;
    uint32_t m_index = 0;
    uint32_t m_timeMs = 0;

    TSndEnvelope() = default;
    TSndEnvelope(const TSndEnvelope& other) { *this = other; }
    TSndEnvelope& operator=(const TSndEnvelope& other) {
        if (this != &other) {
            m_keys.Assign(other.m_keys.Data(), other.m_keys.Count());
            m_index = other.m_index;
            m_timeMs = other.m_timeMs;
        }
        return *this;
    }
};

using SndVolumeEnvelope = TSndEnvelope<int32_t>;
using SndFloatEnvelope = TSndEnvelope<float>;

// A request: what travels from the caller into the playing sound.
struct SoundInfo {
    uint32_t flags = 0;
    int32_t envelopeVolume = 0; // mB; valid with SND_FLAG_VOLUME
    int32_t ownVolume = 0;      // mB; SndSetSoundVolume
    int32_t volume = 0;         // mB; computed
    float pan = 0.0f;           // -1..1
    float pitch = 0.0f;         // frequency ratio 0.2..2
    float radius = 0.0f;        // with SND_FLAG_RADIUS
    uint32_t durationMs = 0;    // with SND_FLAG_TIMED
    Coord3f position = {};
    uint32_t category = 0; // key; with SND_FLAG_CATEGORY
    SndVolumeEnvelope volumeEnvelope;
    SndFloatEnvelope pitchEnvelope;
    SndFloatEnvelope panEnvelope;
};

// ---------------------------------------------------------------------------
// Lifecycle

// The device type of the next SndInitialize (SND_DEVICE_*).
void SndSetDeviceType(uint32_t type);
uint32_t SndGetDeviceType();
// The window the devices bind to (an opaque platform window); null after
// the shutdown.
void SndSetWindow(void* window);
void* SndGetWindow();
// Reads the category file (a profile); see sndcategory.h.
void SndLoadCategories(const char16_t path[]);
// Reads the room presets file (a profile), appending its presets; false,
// logged, when it cannot be read or holds none. See sndenv.h.
bool SndLoadEaxPresets(const char16_t fileName[]);
// Starts the layer on the device of the set type; seed 0 draws the script
// generator's seed from the thread's generator.
void SndInitialize(uint32_t seed);
// Stops every sound and falls back to the null device.
void SndShutdown();
// The per-frame step.
void SndUpdate();

// ---------------------------------------------------------------------------
// Playing

// A 2D sound; flags must avoid SND_PLAY_NOT_ALLOWED. Null with
// SND_FLAG_NO_HANDLE.
HSound SndPlay(const char16_t fileName[], uint32_t flags);
// A 3D sound at position; flags must avoid SND_PLAY_3D_NOT_ALLOWED. A radius
// of 0 takes the default radius.
HSound SndPlay3d(const char16_t fileName[], uint32_t flags, const Coord3f& position, float radius);
// The common path of both.
HSound SndCreate(const char16_t fileName[], const SoundInfo& info);
// Stops one sound, fading it out over fadeMs where it can.
void SndStop(HSound sound, uint32_t fadeMs);
// Stops every sound and the music.
void SndStopAll(uint32_t fadeMs);
// The sound plays on by itself: closing the handle no longer touches it.
void SndDetach(HSound sound);
// Whether the handle still has a sound.
bool SndIsPlaying(HSound sound);
// The sound's amplitude follower level (0..0.4); 0 when gone or without one.
float SndGetAmplitude(HSound sound);
// Moves a SND_FLAG_MOVABLE sound; false once the sound is gone.
bool SndSetPosition(HSound sound, const Coord3f& position);
// The sound's own volume, 0..1.
void SndSetSoundVolume(HSound sound, float volume);
// A key value of the sound's script; nothing without a script.
void SndSetScriptValue(HSound sound, uint32_t key, int32_t value);

// ---------------------------------------------------------------------------
// Types, volumes and options

void SndSetVolume(uint32_t type, float volume);
float SndGetVolume(uint32_t type);
// Fades the type's level to scale (0..1) over timeMs.
void SndFadeType(uint32_t type, float scale, uint32_t timeMs);
void SndSetMasterVolume(float volume);
void SndSetAppActive(bool active);
bool SndIsAppActive();
void SndSetGlobalFocus(bool on);
bool SndGetGlobalFocus();
void SndSetEax(bool on);
bool SndGetEax();
// Hardware 3D and stereo optimisation re-initialise a running device.
void SndSetHardware3d(bool on);
bool SndGetHardware3d();
void SndSetOptimizeStereo(bool on);
bool SndGetOptimizeStereo();
// Quality 0..4 (clamped); 2 by default.
void SndSetQuality(int32_t level);
uint32_t SndGetQuality();
// The default options and type volumes.
void SndResetOptions();
// The 3D distance model: rolloff 0..10, the minimum and maximum distance as
// factors of a sound's radius, and the radius of sounds without one.
void SndSet3dParams(float rolloff, float minFactor, float maxFactor, float defaultRadius);
// The listener; small moves and turns below the quality's thresholds keep
// the stored values.
void SndSetListener(const Coord3f& position, const Coord3f& forward);
void SndMarkListenerDirty();

// The map's line of sight, by which 3D sounds behind walls are muffled:
// true when something lies between from and to, with the fraction of the
// way to it. The map sets it while one is loaded and takes it away (null)
// when it goes; without it nothing is occluded. The sound layer stands
// below the map, so the map hands the call down rather than the layer
// calling up.
using SndLineOfSightProc = bool (*)(const Coord3f& from, const Coord3f& to, uint32_t flags,
                                    float* hitFraction);
void SndSetLineOfSight(SndLineOfSightProc proc);
bool SndHasLineOfSight();

// Device queries.
uint32_t SndGetSpeakerMode();
bool SndIsEaxSupported();
bool SndHasHardware3d();
bool SndIsNullDevice();
// The outside music service: 0 not installed, 1 failed to start, 2 ready,
// 3 playing.
uint32_t SndGetMusicServiceState();
// SND_STAT_*; 0 for other kinds.
uint32_t SndGetStat(uint32_t kind);

// ---------------------------------------------------------------------------
// Keys and callbacks

// The key of a name of up to seven lower-case letters.
uint32_t SndKey(const char name[]);
void SndSetKeyValue(uint32_t key, int32_t value);
int32_t SndGetKeyValue(uint32_t key);
void SndSetMusic(int32_t mode, int32_t musicId);
void SndSetUiState(int32_t mapValue);
int32_t SndGetMusicMode();
int32_t SndGetMusicId();

using SndCallbackProc = void (*)(int32_t value);
void SndRegisterCallback(SndCallbackProc proc, uint32_t key, int32_t value);
void SndUnregisterCallback(uint32_t key);
void SndInvokeCallback(uint32_t key);
