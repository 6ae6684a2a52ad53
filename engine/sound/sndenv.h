// Room environments: the reverberation the listener hears and each 3D
// sound's room send and occlusion.
//
// The listener environment is blended every frame from reverb presets that
// playing environment sounds select (the sounds whose scripts asked for a
// preset): from the silent record, each of the first four such sounds adds
// its preset's offsets weighted by its own linear volume, and the sum is
// clamped. It is sent to the device only when it changed and room effects
// (EAX) are on; switching them off sends the default room without effect.
//
// The presets come from the presets file, a profile read once at start-up:
// each section, in file order and whatever its name, is one preset addressed
// by its index; the keys are those of SND_EAX_FIELDS, a missing or malformed
// value takes the field's default.
//
// Each 3D sound's record carries the room send of its category and an
// occlusion level: when a map is loaded, room effects are on, the quality is
// 3 or more and the sound is farther than 240 units, the line of sight from
// the listener (120 units lower, at the ears of a standing figure rather
// than the camera) to the sound is tested every 1.5 to 2 s, at most three
// such repeat tests a frame. A blocked sound falls to 0.4 of its amplitude,
// to 0.2 at 5,995 units and beyond; the level glides at 0.5 a second so a
// late test never makes it jump. A global environment level, which scripts
// fade, caps every occlusion level.
//
// Game worker only.
#pragma once

#include "engine/sound/snddevice.h"

#include "base/rtl/core/coord.h"
#include "base/services/profile.h"

#include <cstdint>

class CSoundImp;

// The preset record's fields (SndRoomPreset::values), in the device's order.
// Integer fields hold whole millibels.
enum : uint32_t {
    SND_EAX_ROOM,
    SND_EAX_ROOM_HF,
    SND_EAX_ROOM_LF,
    SND_EAX_ROOM_ROLLOFF_FACTOR,
    SND_EAX_DECAY_TIME,
    SND_EAX_DECAY_HF_RATIO,
    SND_EAX_DECAY_LF_RATIO,
    SND_EAX_REFLECTIONS,
    SND_EAX_REFLECTIONS_DELAY,
    SND_EAX_REFLECTIONS_PAN_X,
    SND_EAX_REFLECTIONS_PAN_Y,
    SND_EAX_REFLECTIONS_PAN_Z,
    SND_EAX_ECHO_TIME,
    SND_EAX_ECHO_DEPTH,
    SND_EAX_MODULATION_TIME,
    SND_EAX_MODULATION_DEPTH,
    SND_EAX_REVERB,
    SND_EAX_REVERB_DELAY,
    SND_EAX_REVERB_PAN_X,
    SND_EAX_REVERB_PAN_Y,
    SND_EAX_REVERB_PAN_Z,
    SND_EAX_ENVIRONMENT_DIFFUSION,
    SND_EAX_AIR_ABSORPTION_HF,
    SND_EAX_FIELDS,
};

// The per-sound record's fields (SndEnvironment::values). The float fields
// (rolloff, the ratios) carry a float's bits in their word.
enum : uint32_t {
    SND_ENV_DIRECT,
    SND_ENV_DIRECT_HF,
    SND_ENV_ROOM,
    SND_ENV_ROOM_HF,
    SND_ENV_ROOM_ROLLOFF_FACTOR, // float
    SND_ENV_OBSTRUCTION,
    SND_ENV_OCCLUSION_ROOM_RATIO, // float, not clamped
    SND_ENV_OBSTRUCTION_LF_RATIO, // float
    SND_ENV_OCCLUSION,
    SND_ENV_OCCLUSION_LF_RATIO, // float
    SND_ENV_EXCLUSION,
    SND_ENV_EXCLUSION_LF_RATIO, // float
    SND_ENV_FIELDS,
};

// What a key of the presets file fills: its field (and the two after it
// for a pan's values 1 and 2), its default and the clamp after blending.
struct SndEaxField {
    const char16_t* key;
    bool integer;
    float defaultValue;
    float minimum;
    float maximum;
};
const SndEaxField& SndEaxGetField(uint32_t field);

// The most sounds a listener environment is blended from.
constexpr uint32_t SND_ENV_BLEND_SOUNDS = 4;
// Line-of-sight tests a frame for sounds tested before.
constexpr uint32_t SND_ENV_TESTS_PER_FRAME = 3;

// A 3D sound's own state of the occlusion: the amplitude it heads for, the
// amplitude it has reached (kept as a float: millibels truncate, and at a
// high frame rate a step would round away), and when it is tested next.
struct SndEnvSoundState {
    float targetScale = 1.0f;
    float amplitude = 1.0f;
    uint32_t nextTestMs = 0;
    bool tested = false;
};

// The presets and their count; a second file appends to them.
uint32_t SndEnvGetPresetCount();
const SndRoomPreset& SndEnvGetPreset(uint32_t index);
// The silent record the blends start from (every field at its minimum),
// and the default room without effect.
const SndRoomPreset& SndEnvGetSilentPreset();
SndRoomPreset SndEnvGetDefaultPreset();
// The presets of a loaded profile (a presets file's content).
void SndEnvLoadProfile(HProfile profile);
void SndEnvFreePresets();
// The default room without effect becomes the last sent and is sent.
void SndEnvApplyDefault();
// Room effects were switched on: the next blend is sent even when the
// listener's environment stands still.
void SndEnvResend();
const SndRoomPreset& SndEnvGetLastSent();

// The environment level (0..1), linear over timeMs of the layer's time.
void SndEnvSetLevel(float level, uint32_t timeMs);
int32_t SndEnvGetLevelMb();

// A sound whose script selected a preset joins the blend, at the end when
// it is new. An index outside the presets keeps it out (a script's number
// has no meaning past them), with one log line per script file, named by
// the sound's data source. The sound leaves when it is destroyed.
void SndEnvAddSound(CSoundImp* sound, int32_t preset);
// The preset a sound of the list selected, -1 for a sound outside it.
int32_t SndEnvGetSoundPreset(const CSoundImp* sound);

// The per-frame steps: the listener's blend, and before the sounds are
// refreshed the level's fade and the frame's test count.
void SndEnvUpdateListener();
void SndEnvBeginFrame();
uint32_t SndEnvGetTestsThisFrame();

void SndEnvInitSound(SndEnvironment* record);
// A 3D sound's record from its position and its category's room send.
void SndEnvUpdateSound(const Coord3f& soundPosition, int32_t roomLevelMb, SndEnvironment* record,
                       SndEnvSoundState* state);

// Everything back to the start: presets, list, level, last sent.
void SndEnvShutdown();

// Float fields of the per-sound record.
float SndEnvGetFloat(const SndEnvironment& record, uint32_t field);
void SndEnvSetFloat(SndEnvironment* record, uint32_t field, float value);
