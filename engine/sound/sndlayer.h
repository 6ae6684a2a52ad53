// The sound layer's state as its own parts read it: the sound objects,
// categories, the cache, scripts, music, room effects and the devices.
// Callers outside the sound layer use snd.h.
#pragma once

#include "engine/sound/snd.h"

#include <cstdint>

class CLcgRandom;
class ISoundDevice;

// The quality level's preset.
struct SndPreset {
    uint32_t maxDecodes;         // decodes the cache may have in flight
    uint32_t updateStepMs;       // pace of the type fades and the envelopes
    uint32_t listenerSoftwareMs; // listener interval with software 3D
    uint32_t listenerHardwareMs; // listener interval with hardware 3D
    uint32_t decodeSetting;      // read by the decode thread
    uint32_t moveThresholdSq;    // squared units, listener and SndSetPosition
    float turnThreshold;         // cosine of the listener's turn
};

constexpr uint32_t SND_QUALITIES = 5;
constexpr uint32_t SND_QUALITY_DEFAULT = 2;

// 3D modes.
enum : uint32_t {
    SND_3D_HARDWARE = 0,     // hardware 3D with enough 2D channels
    SND_3D_HARDWARE_FEW = 1, // hardware 3D with fewer than 28 2D channels
    SND_3D_SOFTWARE = 2,
};

// The longest step the layer's clocks take in one update: a stall does not
// fast-forward fades and envelopes.
constexpr uint32_t SND_MAX_ELAPSED_MS = 200;

ISoundDevice* SndGetDevice();
// The generator of the scripts' random numbers, seeded by SndInitialize.
CLcgRandom& SndGetScriptRandom();
// The time of the current update and the time it advanced (at most
// SND_MAX_ELAPSED_MS).
uint32_t SndGetTime();
uint32_t SndGetElapsedMs();
float SndGetTimeSeconds();
float SndGetElapsedSeconds();
const SndPreset& SndGetPreset();
uint32_t SndGet3dMode();
uint32_t SndGetVoiceBudget();
float SndGetCategoryScale();
const Coord3f& SndGetListenerPosition();
const Coord3f& SndGetListenerForward();
// The squared audible range of a sound without a radius, and the squared
// maximum-distance factor for sounds with one.
float SndGetAudibleRangeSq();
float SndGetMaxFactorSq();

// Linear 0..1 to millibels (asserted range) and back.
int32_t SndVolumeToMb(float volume);
float SndMbToVolume(int32_t mB);
// The resulting volume of a request: its type's level, its own, envelope
// and category volumes, silent while the program is in the background.
int32_t SndComputeVolume(const SoundInfo& info);
bool SndTypeIsFading(uint32_t type);
// The most bytes the sound cache holds (also the bound of one whole
// decode), from the machine's physical memory: 16, 32 or 64 MiB.
void SndCacheComputeBudget();
uint32_t SndCacheGetBudget();
int32_t SndGetTypeLevelMb(uint32_t type);
