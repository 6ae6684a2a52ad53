// The sound layer's state and interface.
//
// The layer keeps its own time: each update advances it by the clock's
// step, but by SND_MAX_ELAPSED_MS at most, so that after a stall (a load,
// a debugger) fades, envelopes and timed sounds go on where they were
// instead of jumping to their ends.

#include "engine/sound/snd.h"

#include "engine/sound/sndcache.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndseam.h"
#include "engine/sound/sndsound.h"

#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/ossysteminfo.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/pool.h"
#include "base/rtl/random.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// Handles are made and looked up with this same key, in SndCreate and IHandleGet, so the two uses
// must stay in step.
constexpr uint32_t HSOUND_KEY = HandleMakeKey("asnd");
constexpr float DEFAULT_TYPE_VOLUME = 0.8f;

// Applied at every start of a device.
constexpr float DEFAULT_ROLLOFF = 1.0f;
constexpr float DEFAULT_MIN_FACTOR = 0.3f;
constexpr float DEFAULT_MAX_FACTOR = 100.0f;
constexpr float DEFAULT_RADIUS = 1080.0f;

// One row per quality level, 0 first. SndSetQuality copies a whole row into s_preset, so the row
// order must match that of VOICE_BUDGETS.
constexpr SndPreset PRESETS[SND_QUALITIES] = {
    {6, 80, 200, 100, 4, 1296, 0.970296f}, {8, 60, 150, 50, 6, 900, 0.97437f},
    {10, 40, 100, 0, 8, 576, 0.978148f},   {12, 30, 50, 0, 10, 324, 0.981627f},
    {14, 20, 25, 0, 12, 144, 0.984808f},
};
// Indexed by quality in software 3D. With hardware 3D and few 2D channels the first entry is used
// whatever the quality is.
constexpr uint32_t VOICE_BUDGETS[SND_QUALITIES] = {28, 36, 44, 60, 92};
// Holds until IUpdateVoiceBudget runs, which a start on the null device never does.
constexpr uint32_t INITIAL_VOICE_BUDGET = 32;
// Fewer 2D channels than this leave hardware 3D short of voices.
constexpr uint32_t HARDWARE_2D_CHANNELS = 28;
// More 3D channels than this count as hardware 3D.
constexpr uint32_t HARDWARE_3D_CHANNELS = 15;

// The category scale moves towards its target only past this margin, and
// at most this fast (per second) up and down.
constexpr float SCALE_MARGIN = 0.1f;
// The rise is far slower than the fall. With the scale at 0.2 and a target of 1.0, a step of 100
// ms adds 0.1 * 0.03 = 0.003; the same distance downwards would take off 0.1 * 0.5 = 0.05.
constexpr float SCALE_RISE_PER_SECOND = 0.03f;
constexpr float SCALE_FALL_PER_SECOND = 0.5f;

// The fade and master level of one sound type. While active is set, the level is out of date or
// still moving; IUpdateTypeLevels recomputes it and the last recompute clears the flag.
struct TypeLevel {
    float masterScale = 1.0f;
    float fadeStart = 1.0f;  // linear, before the master scale
    float fadeTarget = 1.0f; // linear, before the master scale
    uint32_t fadeStartTime = 0;
    uint32_t fadeEndTime = 0;
    int32_t level = 0; // mB
    bool active = false;
    float linear = 1.0f; // the fade's current point, before the master scale
};

// Lives in s_keyValuePool, so it is destroyed by hand and its memory goes back with the whole
// pool.
struct KeyValue {
    uint32_t key;
    THashLink hashLink;
    int32_t value;
};

// Allocated one by one with new, unlike KeyValue, because SndUnregisterCallback deletes single
// records.
struct Callback {
    uint32_t key;
    THashLink hashLink;
    SndCallbackProc proc;
    int32_t value;
};

// Never null: it starts as the null device and SndShutdown puts that back, so calls go through it
// untested. Being equal to NullDeviceGet() is the test for a layer that is not running.
ISoundDevice* s_device = NullDeviceGet();
// Takes the place of the output devices when set. The layer does not own it.
ISoundDevice* s_outputDevice = nullptr;
uint32_t s_deviceType = SND_DEVICE_AUTOMATIC;
void* s_window = nullptr;
SndRequestProc s_requestProc = nullptr;
void* s_requestParam = nullptr;

// The users' volumes in millibels, added to the type levels. -193 is DEFAULT_TYPE_VOLUME
// converted: 2000 * log10(0.8) = -193.8, cut towards zero.
int32_t s_volume[SND_NUM_TYPES] = {-193, -193, -193, -193, -193};
TypeLevel s_typeLevels[SND_NUM_TYPES];
uint32_t s_lastTypeStep = 0;

// Time: the layer's own, and the clock reading it last followed.
uint32_t s_time = 0;
uint32_t s_elapsed = 0;
// Means something only while s_clockStarted is set.
uint32_t s_clockPrev = 0;
bool s_clockStarted = false;

// The last position that SndSetListener accepted, not the last one it was given. Small moves are
// measured against it, so they add up until they pass the threshold.
Coord3f s_listenerPosition = {0.0f, 0.0f, 0.0f};
Coord3f s_listenerForward = {0.0f, 1.0f, 0.0f};
// An evaluation needs both flags: dirty says that a new one is wanted, moved that SndSetListener
// was called since the last one.
bool s_listenerDirty = false;
bool s_listenerMoved = false;
uint32_t s_listenerTime = 0;

// The squared distance of maxFactor times the default radius, here 100 * 1080 = 108000 units.
// SndSet3dParams recomputes it together with s_maxFactorSq.
float s_audibleRangeSq = (DEFAULT_MAX_FACTOR * DEFAULT_RADIUS) * (DEFAULT_MAX_FACTOR * DEFAULT_RADIUS);
float s_maxFactorSq = DEFAULT_MAX_FACTOR * DEFAULT_MAX_FACTOR;

uint32_t s_quality = SND_QUALITY_DEFAULT;
SndPreset s_preset = PRESETS[SND_QUALITY_DEFAULT];
uint32_t s_voiceBudget = INITIAL_VOICE_BUDGET;
// Derived from s_hardware3d and the device's 2D channels by IUpdate3dMode; the option itself is
// s_hardware3d.
uint32_t s_3dMode = SND_3D_SOFTWARE;
// Runs from 0 to 1 and follows the share of the voice budget that is free.
float s_categoryScale = 1.0f;

bool s_eax = false;
bool s_hardware3d = false;
bool s_optimizeStereo = false;
bool s_globalFocus = false;
bool s_appActive = true;

CLcgRandom s_scriptRandom;

CPool s_keyValuePool;
HASH_DECLARE(KeyValue, hashLink) s_keyValues;
HASH_DECLARE(Callback, hashLink) s_callbacks;

// ---------------------------------------------------------------------------

CSoundHandle* IHandleGet(HSound sound) {
    ASSERTMSG(sound, "handle");
    CRefObject* const object = HandleGet((HHandle)sound, HSOUND_KEY);
    ASSERTMSG(object, "handle");
    return static_cast<CSoundHandle*>(object);
}

// The result can be null for a valid handle. The public calls take that as a sound that is not
// there: they do nothing or return false or zero.
CSoundImp* ISoundOf(HSound sound) {
    return IHandleGet(sound)->m_sound;
}

// Asks the device for its channels, so it must run after Initialize, and before
// IUpdateVoiceBudget, which reads the mode. 28 2D channels give SND_3D_HARDWARE, 27 give
// SND_3D_HARDWARE_FEW.
void IUpdate3dMode() {
    if (!s_hardware3d) {
        // Room effects need hardware 3D; a device that never had them
        // needs no default room.
        s_3dMode = SND_3D_SOFTWARE;
        if (s_eax)
            SndSetEax(false);
        return;
    }
    s_3dMode = s_device->Get2dChannels() >= HARDWARE_2D_CHANNELS ? SND_3D_HARDWARE : SND_3D_HARDWARE_FEW;
}

// Must run again whenever the quality, the 3D mode or the device changes. In full hardware mode
// the smaller limit wins: a device with 64 3D channels gets 44 voices at quality 2, but 64 at
// quality 4, where the table would allow 92.
void IUpdateVoiceBudget() {
    switch (s_3dMode) {
    case SND_3D_SOFTWARE:
        s_voiceBudget = VOICE_BUDGETS[s_quality];
        break;
    case SND_3D_HARDWARE_FEW:
        s_voiceBudget = VOICE_BUDGETS[0];
        break;
    case SND_3D_HARDWARE:
        s_voiceBudget = std::min(s_device->Get3dChannels(), VOICE_BUDGETS[s_quality]);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(s_3dMode);
    }
}

// Marks the listener dirty but not moved, so if no SndSetListener call is pending, the evaluation
// waits for the next one.
void IResetListener() {
    s_listenerPosition = {0.0f, 0.0f, 0.0f};
    s_listenerForward = {0.0f, 1.0f, 0.0f};
    s_listenerDirty = true;
}

// The output device the set type finds: a test's device when one is in
// place; else the sound kit device for type 1, DirectSound for type 2, and
// for the automatic choice the one that suits the 3D mode (DirectSound for
// hardware 3D, the sound kit for software 3D).
ISoundDevice* IOutputDevice() {
    if (s_outputDevice)
        return s_outputDevice;
    switch (s_deviceType) {
    case SND_DEVICE_SOUND_KIT:
        return SndKitDeviceGet();
    case SND_DEVICE_DIRECT_SOUND:
        return SndDsDeviceGet();
    default:
        return s_hardware3d ? SndDsDeviceGet() : SndKitDeviceGet();
    }
}

// Turns the fade's position in time into linear and level. For a fade from 1 to 0 over 1000 ms,
// with a master scale of 0.5, 250 ms give linear 0.75 and 0.375 after the master, which is -851
// mB.
void IRecomputeTypeLevel(uint32_t type) {
    TypeLevel& record = s_typeLevels[type];
    // The unsigned difference is huge while s_time lies before the end, and this stays right when
    // the 32-bit time wraps: 400 - 1000 gives 4294966696, above 0x7FFFFFFF. A fade of no length
    // has equal times and goes straight to its target.
    if (s_time - record.fadeEndTime > 0x7FFFFFFFu && record.fadeStartTime != record.fadeEndTime) {
        // Still inside the fade: s_time is before its end.
        const float span = (float)std::max<uint32_t>(record.fadeEndTime - record.fadeStartTime, 1);
        const float part = (float)(s_time - record.fadeStartTime) / span;
        record.linear =
            std::clamp(record.fadeStart + part * (record.fadeTarget - record.fadeStart), 0.0f, 1.0f);
        record.level = SndVolumeToMb(std::clamp(record.masterScale * record.linear, 0.0f, 1.0f));
        return;
    }
    // Set from the target rather than from the formula, so that the fade ends exactly there even
    // if no step fell on its last millisecond.
    record.linear = record.fadeTarget;
    record.level = SndVolumeToMb(std::clamp(record.fadeTarget * record.masterScale, 0.0f, 1.0f));
    record.active = false;
}

// Steps are at least updateStepMs apart. Each level is computed from the time and not from the
// step before, so a coarser step makes a fade rougher but not longer.
void IUpdateTypeLevels() {
    if (s_time - s_lastTypeStep < s_preset.updateStepMs)
        return;
    s_lastTypeStep = s_time;
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        if (!s_typeLevels[type].active)
            continue;
        // Comes before the two refreshes, which are there to pass the new level on. The last
        // recompute clears active, yet its level still goes out, since the flag was tested above.
        IRecomputeTypeLevel(type);
        SndSoundsUpdateTypeVolume(type);
        SndMusicRefreshVolume(type);
    }
}

void IUpdateCategoryScale() {
    // A device without voices is always full.
    const float load =
        s_voiceBudget ? std::clamp((float)SndGetStat(SND_STAT_PLAYING) / (float)s_voiceBudget, 0.0f, 1.0f)
                      : 1.0f;
    // With a budget of 44 and 22 voices playing, the load and the target are both 0.5. From 1.0
    // the scale then falls until it is within SCALE_MARGIN of the target, at about 0.6, and rests
    // there; without the margin each starting or ending sound would move it.
    const float target = 1.0f - load;
    const float seconds = (float)s_elapsed / 1000.0f;
    if (target > s_categoryScale + SCALE_MARGIN)
        s_categoryScale += seconds * std::min(target - s_categoryScale, SCALE_RISE_PER_SECOND);
    else if (target < s_categoryScale - SCALE_MARGIN)
        s_categoryScale -= seconds * std::min(s_categoryScale - target, SCALE_FALL_PER_SECOND);
    s_categoryScale = std::clamp(s_categoryScale, 0.0f, 1.0f);
    SndCategoriesUpdateLimits();
}

// The first step after a start only takes the clock reading and yields 0, so the time between
// SndInitialize and the first update does not count. The unsigned difference holds when the clock
// wraps. After a stall s_time stays behind the clock for good.
void IStepClock() {
    const uint32_t clock = ExeTimeGetMs();
    s_elapsed = s_clockStarted ? std::min(clock - s_clockPrev, SND_MAX_ELAPSED_MS) : 0;
    s_clockPrev = clock;
    s_clockStarted = true;
    s_time += s_elapsed;
}

// The listener is evaluated when its interval has passed and it was set
// since; at the lowest qualities a dirty mark inside the interval is
// dropped, which saves evaluations on slow machines.
bool IListenerDue() {
    const uint32_t since = s_time - s_listenerTime;
    if (s_3dMode == SND_3D_SOFTWARE) {
        if (since >= s_preset.listenerSoftwareMs)
            s_listenerDirty = true;
        else if (s_quality < 2)
            s_listenerDirty = false;
    } else if (since >= s_preset.listenerHardwareMs) {
        s_listenerDirty = true;
    }
    // With hardware 3D, or from quality 2 up, a mark made by SndMarkListenerDirty or
    // SndSet3dParams survives inside the interval and brings the evaluation forward to the next
    // update, provided SndSetListener was called.
    return s_listenerDirty && s_listenerMoved;
}

// Each record is unlinked before it is destroyed, because its hash link is part of it. The pool is
// emptied only after its last record has left the table.
void IFreeKeysAndCallbacks() {
    while (KeyValue* const keyValue = s_keyValues.Head()) {
        s_keyValues.Remove(keyValue);
        keyValue->~KeyValue();
    }
    s_keyValuePool.FreeAll();
    while (Callback* const callback = s_callbacks.Head()) {
        s_callbacks.Remove(callback);
        delete callback;
    }
}

// Starting the device after the options it depends on changed.
void IReinitialize() {
    // Nothing is running, so the changed option is simply picked up by the next SndInitialize.
    if (s_device == NullDeviceGet())
        return;
    // Everything that plays is lost on a restart. Sounds and music go first, then the cache and
    // the decode thread, and only then the device whose voices they used.
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
    // The entries' and the tasks' voices belong to the old device.
    SndCachePurge();
    SndDecodeThreadStop();
    s_device->ClearLostFlag();
    s_device->Shutdown();
    // Chosen again, because for the automatic type s_hardware3d decides between the two devices
    // and may just have changed.
    s_device = IOutputDevice();
    s_device->SetStereoOptimize(s_optimizeStereo);
    if (!s_device->Initialize()) {
        LogPrintA(2, "Sound failed to re-initialize");
        // Leaves the layer on the null device. Shutdown is thus also called on a device whose
        // Initialize failed, and each device has to bear that.
        SndShutdown();
        return;
    }
    // From here on the steps follow SndInitialize: the mode before the budget that depends on it,
    // then the 3D settings, which the new device has not been given yet. They go back to the
    // defaults, whatever SndSet3dParams set earlier.
    SndDecodeThreadStart();
    IUpdate3dMode();
    IUpdateVoiceBudget();
    SndSet3dParams(DEFAULT_ROLLOFF, DEFAULT_MIN_FACTOR, DEFAULT_MAX_FACTOR, DEFAULT_RADIUS);
    IResetListener();
}

} // namespace

// ---------------------------------------------------------------------------
// Seams

void ISndSetRequestProc(SndRequestProc proc, void* param) {
    // With a proc in place SndCreate hands its requests there instead of to the cache; null
    // restores the cache.
    s_requestProc = proc;
    s_requestParam = param;
}

// Does not touch a device that is running; IOutputDevice reads it at the next start.
void ISndSetOutputDevice(ISoundDevice* device) {
    s_outputDevice = device;
}

// Holds only until the next SndUpdate, which moves the scale on towards its own target.
void ISndSetCategoryScale(float scale) {
    s_categoryScale = scale;
}

// The layer is shut down first, so the values below change with the null device in place. The
// request proc and the output device set through the seams are kept.
void ISndResetForTest() {
    SndShutdown();
    s_deviceType = SND_DEVICE_AUTOMATIC;
    s_window = nullptr;
    for (int32_t& volume : s_volume)
        volume = SndVolumeToMb(DEFAULT_TYPE_VOLUME);
    for (TypeLevel& record : s_typeLevels)
        record = TypeLevel();
    s_lastTypeStep = 0;
    s_time = 0;
    s_elapsed = 0;
    // Enough to forget the old clock reading: s_clockPrev is ignored until the next step has
    // stored a new one.
    s_clockStarted = false;
    s_listenerPosition = {0.0f, 0.0f, 0.0f};
    s_listenerForward = {0.0f, 1.0f, 0.0f};
    s_listenerDirty = false;
    s_listenerMoved = false;
    s_listenerTime = 0;
    s_audibleRangeSq = (DEFAULT_MAX_FACTOR * DEFAULT_RADIUS) * (DEFAULT_MAX_FACTOR * DEFAULT_RADIUS);
    s_maxFactorSq = DEFAULT_MAX_FACTOR * DEFAULT_MAX_FACTOR;
    s_quality = SND_QUALITY_DEFAULT;
    s_preset = PRESETS[SND_QUALITY_DEFAULT];
    s_voiceBudget = INITIAL_VOICE_BUDGET;
    s_3dMode = SND_3D_SOFTWARE;
    s_categoryScale = 1.0f;
    s_eax = false;
    s_hardware3d = false;
    s_optimizeStereo = false;
    s_globalFocus = false;
    s_appActive = true;
    SndLoadCategories(nullptr);
    SndSetLineOfSight(nullptr);
    ISndDecodeSetThreadless(false);
    ISndDecodeResetForTest();
    ISndSetPhysicalMemoryMb(0);
    ISndMusicResetForTest();
}

// ---------------------------------------------------------------------------
// Services of the layer

ISoundDevice* SndGetDevice() {
    return s_device;
}

uint32_t SndGetTime() {
    return s_time;
}

uint32_t SndGetElapsedMs() {
    return s_elapsed;
}

// s_time starts from the clock's reading and not from zero, so only differences of this value are
// durations. Above 16777216 ms a float no longer holds each single millisecond.
float SndGetTimeSeconds() {
    return (float)s_time / 1000.0f;
}

float SndGetElapsedSeconds() {
    return (float)s_elapsed / 1000.0f;
}

const SndPreset& SndGetPreset() {
    return s_preset;
}

uint32_t SndGet3dMode() {
    return s_3dMode;
}

uint32_t SndGetVoiceBudget() {
    return s_voiceBudget;
}

float SndGetCategoryScale() {
    return s_categoryScale;
}

const Coord3f& SndGetListenerPosition() {
    return s_listenerPosition;
}

const Coord3f& SndGetListenerForward() {
    return s_listenerForward;
}

float SndGetAudibleRangeSq() {
    return s_audibleRangeSq;
}

float SndGetMaxFactorSq() {
    return s_maxFactorSq;
}

int32_t SndVolumeToMb(float volume) {
    ASSERT(volume >= 0.0f);
    ASSERT(volume <= 1.0f);
    // Cuts off before the logarithm, which has no finite value at 0. The quietest volume that is
    // still converted, 0.01, gives -4000 mB.
    if (volume < 0.01f)
        return SND_MB_SILENT;
    // Millibels of amplitude, cut towards zero: 0.5 gives -602.06 and so -602.
    const int32_t result = (int32_t)(2000.0 * std::log10((double)volume));
    ASSERT(result <= 0);
    return result;
}

// The inverse of SndVolumeToMb but for the fraction lost there: -602 gives 0.50003. A power never
// reaches 0, so silence needs its own test, as in SndGetVolume.
float SndMbToVolume(int32_t mB) {
    return (float)std::pow(10.0, (double)mB / 2000.0);
}

// Adding millibels multiplies the linear volumes: a type level of -602 and a type volume of -193
// give -795. An application in the background is silent unless global focus is on.
int32_t SndComputeVolume(const SoundInfo& info) {
    if (!s_appActive && !s_globalFocus)
        return SND_MB_SILENT;
    const uint32_t type = info.flags & SND_FLAG_TYPE_MASK;
    ASSERT(type < SND_NUM_TYPES);
    // Summed in 64 bits, so that several parts near SND_MB_SILENT or beyond cannot overflow before
    // the clamp.
    int64_t volume =
        (int64_t)s_typeLevels[type].level + s_volume[type] + info.ownVolume + info.envelopeVolume;
    if (info.flags & SND_FLAG_CATEGORY)
        volume += SndCategoryGet(info.category)->GetVolume();
    return (int32_t)std::clamp<int64_t>(volume, SND_MB_SILENT, SND_MB_FULL);
}

// Stays true until the first type step after the fade's end, and is also true for a moment after
// SndSetMasterVolume, which marks all types active.
bool SndTypeIsFading(uint32_t type) {
    ASSERT(type < SND_NUM_TYPES);
    return s_typeLevels[type].active;
}

// Not clamped, and without the focus test that SndComputeVolume makes.
int32_t SndGetTypeLevelMb(uint32_t type) {
    ASSERT(type < SND_NUM_TYPES);
    return s_typeLevels[type].level + s_volume[type];
}

// ---------------------------------------------------------------------------
// Lifecycle

CLcgRandom& SndGetScriptRandom() {
    return s_scriptRandom;
}

// Only stored; a running device stays until the layer is next started.
void SndSetDeviceType(uint32_t type) {
    s_deviceType = type;
}

uint32_t SndGetDeviceType() {
    return s_deviceType;
}

void SndSetWindow(void* window) {
    s_window = window;
}

void* SndGetWindow() {
    return s_window;
}

void SndInitialize(uint32_t seed) {
    s_clockStarted = false;
    // Set before the fades below, which stamp their start and end with it.
    s_time = ExeTimeGetMs();
    s_elapsed = 0;
    s_lastTypeStep = s_time;
    s_listenerTime = s_time;
    SndSetKeyValue(SND_KEY_DEVICE, 0);
    // A seed of 0 asks for a random one; any other gives a script sequence that can be repeated.
    s_scriptRandom.Seed(seed ? seed : RandomGet());
    // A fade of no length marks each type active, so the first type step recomputes its level and
    // passes it on.
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SndFadeType(type, 1.0f, 0);

    switch (s_deviceType) {
    case SND_DEVICE_AUTOMATIC:
    case SND_DEVICE_SOUND_KIT:
    case SND_DEVICE_DIRECT_SOUND:
        s_device = IOutputDevice();
        break;
    case SND_DEVICE_MUTE:
        s_device = MuteDeviceGet();
        break;
    case SND_DEVICE_NULL:
        // The null device needs no more: the decode thread, the cache budget and the 3D settings
        // are left out, and later requests end early in SndCreate.
        s_device = NullDeviceGet();
        return;
    default:
        break;
    }

    // Given before Initialize here and in IReinitialize, which is why a change of this option
    // needs a restart.
    s_device->SetStereoOptimize(s_optimizeStereo);
    if (!s_device->Initialize()) {
        LogPrintA(2, "Sound failed to init");
        SndShutdown();
        return;
    }
    IUpdate3dMode();
    IUpdateVoiceBudget();
    SndSet3dParams(DEFAULT_ROLLOFF, DEFAULT_MIN_FACTOR, DEFAULT_MAX_FACTOR, DEFAULT_RADIUS);
    IResetListener();
    SndCacheComputeBudget();
    SndDecodeThreadStart();
    const char* const name = s_device->GetDeviceName();
    const char* const vendor = s_device->GetVendorName();
    const uint32_t channels2d = s_device->Get2dChannels();
    const uint32_t channels3d = s_device->Get3dChannels();
    OsSetSoundInfo(name, vendor, channels2d, channels3d, s_device->GetEaxLevel());
    // These go through SndSetKeyValue so that the music hears of them, and come last, when the
    // device and the decode thread are running.
    SndSetKeyValue(SND_KEY_MUSIC_MODE, 0);
    SndSetKeyValue(SND_KEY_MUSIC_ID, 0);
    SndSetKeyValue(SND_KEY_MAP, 0);
}

// Can be called at any time, also after a failed start or twice in a row, as the layer ends up on
// the null device. The keys and callbacks are lost and must be set again after the next start.
void SndShutdown() {
    IFreeKeysAndCallbacks();
    SndSoundsDestroyAll();
    ASSERT(!SndSoundsGetOneShots());
    SndMusicDestroyAll();
    // The entries and the tasks release their voices before the device
    // goes.
    SndCacheShutdown();
    SndDecodeThreadStop();
    s_device->ClearLostFlag();
    s_device->Shutdown();
    SndEnvShutdown();
    SndCategoriesDestroy();
    // Comes last, because the steps above still give back what they hold on the old device.
    s_device = NullDeviceGet();
}

// The clock goes first, since the rest of the update reads s_time and s_elapsed. The device is
// updated near the end, after this update's changes to voices and volumes.
void SndUpdate() {
    IStepClock();
    SndCacheProgressPending();
    SndSoundsRetireOneShots();
    SndSoundsRunScripts();
    if (IListenerDue()) {
        // The device learns the new listener before the voices are evaluated against it. Both
        // flags are then cleared and the interval starts again.
        s_device->UpdateListener(s_listenerPosition, s_listenerForward);
        SndSoundsEvaluateVoices();
        s_listenerDirty = false;
        s_listenerMoved = false;
        s_listenerTime = s_time;
    }
    SndSoundsUpdateEnvelopes();
    SndEnvUpdateListener();
    SndSoundsRefreshEnvironments();
    SndMusicUpdate();
    IUpdateTypeLevels();
    IUpdateCategoryScale();
    SndDecodeCollect();
    SndCacheEvict();
    s_device->Update();
    // Read after the device's own update, so a failure in it takes effect at once. SndShutdown
    // clears the flag and later updates run on the null device.
    if (s_device->GetLostFlag()) {
        LogPrintA(2, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
}

// ---------------------------------------------------------------------------
// Playing

HSound SndPlay(const char16_t fileName[], uint32_t flags) {
    ASSERTMSG(!(flags & SND_PLAY_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SoundInfo info;
    info.flags = flags;
    return SndCreate(fileName, info);
}

HSound SndPlay3d(const char16_t fileName[], uint32_t flags, const Coord3f& position, float radius) {
    ASSERTMSG(!(flags & SND_PLAY_3D_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SoundInfo info;
    // The radius flag is set even for a radius of 0; SndCreate takes it away again.
    info.flags = flags | SND_FLAG_3D | SND_FLAG_RADIUS;
    info.radius = radius;
    info.position = position;
    return SndCreate(fileName, info);
}

// Returns null only for SND_FLAG_NO_HANDLE. A returned handle does not mean that anything will be
// heard: the request is passed on and its outcome is not reported here.
HSound SndCreate(const char16_t fileName[], const SoundInfo& info) {
    ASSERTMSG(fileName, "filename");
    ASSERT((info.flags & SND_FLAG_TYPE_MASK) < SND_NUM_TYPES);
    uint32_t flags = info.flags;
    HSound sound = nullptr;
    CSoundHandle* handle = nullptr;
    if (flags & SND_FLAG_NO_HANDLE) {
        // Without a handle the caller could not stop a loop with SndStop, so such a sound has to
        // end by itself.
        ASSERT((info.flags & SND_FLAG_LOOPING) == 0);
        flags |= SND_FLAG_INTERNAL;
    } else {
        // Made before the test for the null device, so that callers get a handle to keep even when
        // sound is off.
        handle = new CSoundHandle;
        sound = (HSound)HandleCreate(handle, "HSound", HSOUND_KEY, nullptr, nullptr);
    }
    if (s_device == NullDeviceGet())
        return sound;
    // A radius of 0 stands for none given.
    if (info.radius == 0.0f)
        flags &= ~SND_FLAG_RADIUS;
    // Panning wins when both are asked for, and the sound becomes a 2D one.
    if ((flags & SND_FLAG_PAN) && (flags & SND_FLAG_3D))
        flags &= ~SND_FLAG_3D;
    // The caller's info stays unchanged; the corrected flags go into this copy.
    SoundInfo request = info;
    request.flags = flags;
    if (s_requestProc)
        s_requestProc(s_requestParam, fileName, handle, request);
    else
        SndCacheRequest(fileName, handle, request);
    return sound;
}

// Stops the sound but does not close the handle. With a fade of 0, or without a voice, the sound
// ends at once.
void SndStop(HSound sound, uint32_t fadeMs) {
    CSoundImp* const imp = ISoundOf(sound);
    if (!imp)
        return;
    if (const HSndScriptContext script = imp->GetScriptContext())
        SndScriptStop(script, fadeMs);
    // The voice fades out on the decode thread, which holds it until then;
    // the sound itself goes at once.
    if (fadeMs && imp->GetVoice())
        SndDecodeFadeOut(imp->GetVoice(), fadeMs, imp->GetVolumeMb());
    // Must follow the fade, which takes its voice and current volume from the sound.
    SndSoundDestroy(imp);
}

void SndStopAll(uint32_t fadeMs) {
    // Hands over the fades while the sounds still exist; the destroying calls below come after
    // both fades have been started.
    SndSoundsFadeOutAll(fadeMs);
    // The music fades over its own time.
    SndMusicStopAll();
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
}

void SndDetach(HSound sound) {
    if (CSoundImp* const imp = ISoundOf(sound))
        imp->Detach();
}

bool SndIsPlaying(HSound sound) {
    return ISoundOf(sound) != nullptr;
}

float SndGetAmplitude(HSound sound) {
    const CSoundImp* const imp = ISoundOf(sound);
    return imp ? imp->GetAmplitude() : 0.0f;
}

// False tells the caller that the sound is gone and need not be followed any more.
bool SndSetPosition(HSound sound, const Coord3f& position) {
    CSoundImp* const imp = ISoundOf(sound);
    if (!imp)
        return false;
    imp->SetPosition(position);
    return true;
}

void SndSetSoundVolume(HSound sound, float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    if (CSoundImp* const imp = ISoundOf(sound))
        imp->SetVolume(volume);
}

// Without a script the value is dropped, not kept for later.
void SndSetScriptValue(HSound sound, uint32_t key, int32_t value) {
    const CSoundImp* const imp = ISoundOf(sound);
    if (imp && imp->GetScriptContext())
        SndScriptSetLocal(imp->GetScriptContext(), key, value);
}

// ---------------------------------------------------------------------------
// Types, volumes and options

void SndSetVolume(uint32_t type, float volume) {
    ASSERT((unsigned)type < std::size(s_volume));
    // The clamp is needed, since SndVolumeToMb asserts its range.
    const int32_t mB = SndVolumeToMb(std::clamp(volume, 0.0f, 1.0f));
    // Compared after the conversion, so a change too small to give another millibel costs no
    // refresh. All volumes below 0.01 count as the same silence.
    if (mB == s_volume[type])
        return;
    s_volume[type] = mB;
    SndSoundsUpdateTypeVolume(type);
    SndMusicRefreshVolume(type);
}

float SndGetVolume(uint32_t type) {
    ASSERT((unsigned)type < std::size(s_volume));
    if (s_volume[type] <= SND_MB_SILENT)
        return 0.0f;
    return std::clamp(SndMbToVolume(s_volume[type]), 0.0f, 1.0f);
}

// A new fade replaces one under way and goes on from its last computed point, so the volume does
// not jump. Nothing is heard of it before the next type step.
void SndFadeType(uint32_t type, float scale, uint32_t timeMs) {
    ASSERT(type < SND_NUM_TYPES);
    ASSERT(scale >= 0.0f && scale <= 1.0f);
    TypeLevel& record = s_typeLevels[type];
    record.fadeStartTime = s_time;
    record.fadeEndTime = s_time + timeMs;
    // From where the fade stands now, without the master scale: the master
    // applies once, to the faded level.
    record.fadeStart = record.linear;
    record.fadeTarget = scale;
    record.active = true;
}

void SndSetMasterVolume(float volume) {
    const float scale = std::clamp(volume, 0.0f, 1.0f);
    for (TypeLevel& record : s_typeLevels) {
        // A fade under way keeps its times and end points and goes on beneath the new master
        // scale.
        record.masterScale = scale;
        if (!record.active) {
            // Re-applied from the level the type rests at.
            record.fadeStart = record.linear;
            record.fadeStartTime = s_time;
            record.fadeEndTime = s_time;
        }
        // Makes the next type step recompute every type, also those at rest. Their start and end
        // times are equal, so they go back to their target at once and become inactive again.
        record.active = true;
    }
}

// The flag changes first, because SndComputeVolume decides by it whether the sounds refreshed
// below are silent.
void SndSetAppActive(bool active) {
    s_appActive = active;
    SndSoundsApplyActive();
    SndMusicRefreshVolume(SND_TYPE_MUSIC);
}

bool SndIsAppActive() {
    return s_appActive;
}

// Only stored; volumes take it into account when they are next computed.
void SndSetGlobalFocus(bool on) {
    s_globalFocus = on;
}

bool SndGetGlobalFocus() {
    return s_globalFocus;
}

// Switching off applies the default room each time, even when it was off before. Switching on
// sends the environment again only on a real change.
void SndSetEax(bool on) {
    const bool was = s_eax;
    s_eax = on;
    if (!on)
        SndEnvApplyDefault();
    else if (!was)
        SndEnvResend();
}

bool SndGetEax() {
    return s_eax;
}

void SndSetHardware3d(bool on) {
    // Worth the test, as a restart destroys all sounds and music.
    if (s_hardware3d == on)
        return;
    s_hardware3d = on;
    IReinitialize();
}

bool SndGetHardware3d() {
    return s_hardware3d;
}

void SndSetOptimizeStereo(bool on) {
    if (s_optimizeStereo == on)
        return;
    s_optimizeStereo = on;
    IReinitialize();
}

bool SndGetOptimizeStereo() {
    return s_optimizeStereo;
}

// A level out of range takes the nearest row. No restart is needed: the preset and the voice
// budget are read as the layer runs, but s_quality has to be set before the budget is computed
// from it.
void SndSetQuality(int32_t level) {
    const uint32_t quality = (uint32_t)std::clamp<int32_t>(level, 0, SND_QUALITIES - 1);
    if (quality == s_quality)
        return;
    s_quality = quality;
    s_preset = PRESETS[quality];
    IUpdateVoiceBudget();
}

uint32_t SndGetQuality() {
    return s_quality;
}

void SndResetOptions() {
    // Noted before the options are cleared. They are written directly instead of through their
    // setters, so that the device restarts once at most, at the end, with all options in place.
    const bool reinitialize = s_hardware3d || s_optimizeStereo;
    s_globalFocus = false;
    s_hardware3d = false;
    SndSetEax(false);
    SndSetQuality(SND_QUALITY_DEFAULT);
    s_optimizeStereo = false;
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SndSetVolume(type, DEFAULT_TYPE_VOLUME);
    if (reinitialize)
        IReinitialize();
}

void SndSet3dParams(float rolloff, float minFactor, float maxFactor, float defaultRadius) {
    ASSERT(rolloff >= 0);
    ASSERT(rolloff <= 10);
    // Follows the parameters, so the layer's own range always matches what the device is told
    // below.
    s_audibleRangeSq = (maxFactor * defaultRadius) * (maxFactor * defaultRadius);
    s_maxFactorSq = maxFactor * maxFactor;
    s_listenerDirty = true;
    s_device->Set3dSettings(rolloff, minFactor, maxFactor, defaultRadius);
}

void SndSetListener(const Coord3f& position, const Coord3f& forward) {
    // Set even when the move is too small to be taken over, so an evaluation still falls due for a
    // listener that hardly moves while the sounds around it do.
    s_listenerMoved = true;
    const float dx = position.x - s_listenerPosition.x;
    const float dy = position.y - s_listenerPosition.y;
    const float dz = position.z - s_listenerPosition.z;
    // Squared, to be compared with moveThresholdSq without a root. With a threshold of 576, steps
    // of 10 units give 100, 400 and 900, and the third is taken over.
    const float moveSq = dx * dx + dy * dy + dz * dz;
    // The cosine of the turn as long as both directions have unit length, which callers must see
    // to. A half turn gives -1, below any positive threshold.
    const float dot =
        forward.x * s_listenerForward.x + forward.y * s_listenerForward.y + forward.z * s_listenerForward.z;
    // The turn is measured signed: a listener that turns right round has
    // its left and right swapped, however parallel the two directions are.
    if (moveSq > (float)s_preset.moveThresholdSq || dot < s_preset.turnThreshold) {
        s_listenerPosition = position;
        s_listenerForward = forward;
    }
}

void SndMarkListenerDirty() {
    s_listenerDirty = true;
}

uint32_t SndGetSpeakerMode() {
    return s_device->GetSpeakerMode();
}

bool SndIsEaxSupported() {
    return s_device->GetEaxLevel() != 0;
}

// Tells what the device offers, 16 channels being the least that count. Whether hardware 3D is
// switched on is SndGetHardware3d.
bool SndHasHardware3d() {
    return s_device->Get3dChannels() > HARDWARE_3D_CHANNELS;
}

bool SndIsNullDevice() {
    return s_device == NullDeviceGet();
}

uint32_t SndGetStat(uint32_t kind) {
    switch (kind) {
    case SND_STAT_PLAYING:
        // Streams are left out, so they do not load the voice budget in IUpdateCategoryScale. The
        // minimum keeps the unsigned difference from wrapping: 3 sounds and 5 streams give 0.
        return SndSoundsGetCount() - std::min(SndSoundsGetStreams(), SndSoundsGetCount());
    case SND_STAT_STREAMS:
        return SndSoundsGetStreams();
    case SND_STAT_DECODES:
        return SndDecodeGetCount();
    case SND_STAT_CACHE_BYTES:
        return SndCacheGetBytes();
    case SND_STAT_SCRIPTS_WAITING:
        return SndSoundsGetScripts();
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Keys and callbacks

uint32_t SndKey(const char name[]) {
    // Packs the first seven characters into a number of mixed radix, the first one lowest. For
    // "ab" the digits are 0 and 1, so the value is 0 + 23 * 1 and the key 0x30000017.
    uint32_t digits[7] = {};
    uint32_t radixes[7] = {};
    bool ended = false;
    for (uint32_t i = 0; i < 7; ++i) {
        // Past the terminator nothing more is read, so a short name is not overrun.
        const char c = ended ? 0 : name[i];
        ended = ended || !c;
        if (c >= 'a' && c <= 'z') {
            // j/k, q/v and x/z share digits: the alphabet has 23.
            uint32_t digit = (uint32_t)(c - 'a');
            // Closes the gap left by j and k sharing a digit: k drops from 10 to 9, the digit of
            // j.
            if (c >= 'k')
                digit -= 1;
            if (c >= 'v')
                digit -= 1;
            // v comes to 21 - 1 - 1 - 4 = 15, the same as q with 16 - 1.
            if (c == 'v')
                digit -= 4;
            if (c >= 'z')
                digit -= 1;
            // z comes to 25 - 4 = 21, the same as x with 23 - 2.
            if (c == 'z')
                digit -= 1;
            digits[i] = digit;
            radixes[i] = 23;
        } else {
            // Takes no room in the number. Other characters, capitals and digits among them, are
            // thus ignored, and as a itself is digit 0, "a" and the empty name give the same key.
            digits[i] = 0;
            radixes[i] = 1;
        }
    }
    // Built from the last digit down to the first, each step making room for the digit before it.
    uint32_t value = digits[6];
    for (int i = 5; i >= 0; --i)
        value = digits[i] + radixes[i] * value;
    // The largest value, 23^7 - 1 = 3404825446, still fits in 32 bits with the offset added, so
    // keys do not wrap round.
    return 0x30000000u + value;
}

void SndSetKeyValue(uint32_t key, int32_t value) {
    KeyValue* keyValue = s_keyValues.Find(HashDword(key), [key](const KeyValue& k) { return k.key == key; });
    if (!keyValue) {
        // Once made, a key stays until IFreeKeysAndCallbacks; there is no way to remove a single
        // one.
        keyValue = new (POOL_ALLOC(s_keyValuePool, sizeof(KeyValue))) KeyValue{key, {}, 0};
        s_keyValues.Insert(keyValue, HashDword(key));
    }
    // Stored before the music is told, so a look at the key from there finds the new value. The
    // music is told even if the value is the same as before.
    keyValue->value = value;
    switch (key) {
    case SND_KEY_MUSIC_MODE:
        // The one pointer that is not null names the value that was set; the other two are left
        // out.
        SndMusicOnKey(&value, nullptr, nullptr);
        break;
    case SND_KEY_MUSIC_ID:
        SndMusicOnKey(nullptr, &value, nullptr);
        break;
    case SND_KEY_MAP:
        SndMusicOnKey(nullptr, nullptr, &value);
        break;
    default:
        break;
    }
}

int32_t SndGetKeyValue(uint32_t key) {
    const KeyValue* const keyValue =
        s_keyValues.Find(HashDword(key), [key](const KeyValue& k) { return k.key == key; });
    // A key that was never set reads the same as one set to 0.
    return keyValue ? keyValue->value : 0;
}

// The music is told twice, of the mode first and then of the id, so between the two calls it has
// the new mode with the old id.
void SndSetMusic(int32_t mode, int32_t musicId) {
    SndSetKeyValue(SND_KEY_MUSIC_MODE, mode);
    SndSetKeyValue(SND_KEY_MUSIC_ID, musicId);
}

void SndSetUiState(int32_t mapValue) {
    SndSetKeyValue(SND_KEY_MAP, mapValue);
}

int32_t SndGetMusicMode() {
    return SndGetKeyValue(SND_KEY_MUSIC_MODE);
}

int32_t SndGetMusicId() {
    return SndGetKeyValue(SND_KEY_MUSIC_ID);
}

void SndRegisterCallback(SndCallbackProc proc, uint32_t key, int32_t value) {
    ASSERTMSG(proc, "fn");
    Callback* callback = s_callbacks.Find(HashDword(key), [key](const Callback& c) { return c.key == key; });
    if (!callback) {
        callback = new Callback{key, {}, proc, value};
        s_callbacks.Insert(callback, HashDword(key));
    }
    // Registering a key again replaces its proc and value, so there is one callback for each key.
    callback->proc = proc;
    callback->value = value;
}

// An unknown key is ignored, so a callback that SndShutdown has already dropped can still be
// unregistered.
void SndUnregisterCallback(uint32_t key) {
    Callback* const callback =
        s_callbacks.Find(HashDword(key), [key](const Callback& c) { return c.key == key; });
    if (!callback)
        return;
    s_callbacks.Remove(callback);
    delete callback;
}

void SndInvokeCallback(uint32_t key) {
    const Callback* const callback =
        s_callbacks.Find(HashDword(key), [key](const Callback& c) { return c.key == key; });
    // A key without a callback does nothing. The record is not used after the call, so the proc
    // may unregister its own key.
    if (callback)
        callback->proc(callback->value);
}
