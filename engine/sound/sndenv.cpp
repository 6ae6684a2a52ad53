// Room environments and the presets file.
//
// The presets file comes from outside: every value goes through the
// profile reader's bounded getters, a value that is no finite number takes
// its field's default, and the blend clamps whatever a preset holds. A
// sound's preset index comes from a script and is checked against the
// presets before the sound joins the blend.

#include "engine/sound/sndenv.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndlayer.h"
#include "engine/sound/sndsound.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/random.h"
#include "base/rtl/core/str.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Indexed by the SND_EAX_ enum, so rows must stay in its order. One row serves three steps:
// ILoadSection reads by key, flag and default, IMakeSilent takes the minimums as the blend's
// starting record, and SndEnvUpdateListener clamps to the range. Changing a minimum therefore also
// shifts each preset's offset from silence. A pan holds three rows with the same key, one for each
// axis.
constexpr SndEaxField EAX_FIELDS[SND_EAX_FIELDS] = {
    {u"RoomEffect", true, -1000.0f, -10000.0f, 0.0f},  {u"RoomEffectHF", true, -100.0f, -10000.0f, 0.0f},
    {u"RoomEffectLF", true, 0.0f, -10000.0f, 0.0f},    {u"RoomRolloffFactor", false, 0.0f, 0.0f, 10.0f},
    {u"DecayTime", false, 1.49f, 0.1f, 20.1f},         {u"DecayHFRatio", false, 0.83f, 0.1f, 2.0f},
    {u"DecayLFRatio", false, 1.0f, 0.1f, 2.0f},        {u"Reflections", true, -2602.0f, -10000.0f, 1000.0f},
    {u"ReflectionsDelay", false, 0.007f, 0.0f, 0.3f},  {u"ReflectionsPan", false, 0.0f, -1.0f, 1.0f},
    {u"ReflectionsPan", false, 0.0f, -1.0f, 1.0f},     {u"ReflectionsPan", false, 0.0f, -1.0f, 1.0f},
    {u"EchoTime", false, 0.25f, 0.075f, 0.25f},        {u"EchoDepth", false, 0.0f, 0.0f, 1.0f},
    {u"ModulationTime", false, 0.25f, 0.04f, 4.0f},    {u"ModulationDepth", false, 0.0f, 0.0f, 1.0f},
    {u"Reverb", true, 200.0f, -10000.0f, 2000.0f},     {u"ReverbDelay", false, 0.011f, 0.0f, 1.0f},
    {u"ReverbPan", false, 1.0f, -1.0f, 1.0f},          {u"ReverbPan", false, 0.0f, -1.0f, 1.0f},
    {u"ReverbPan", false, 0.0f, -1.0f, 1.0f},          {u"EnvironmentDiffusion", false, 0.0f, 0.0f, 1.0f},
    {u"AirAbsorptionHF", false, -5.0f, -100.0f, 0.0f},
};

// The per-sound record's fields: integers in millibels, floats as bits.
struct EnvField {
    bool isFloat;
    // When false, IClampRecord passes the field over and its minimum and maximum mean nothing.
    bool clamped;
    float defaultValue;
    float minimum;
    float maximum;
};

// Indexed by the SND_ENV_ enum. The room send may reach 1000 but its HF field stops at 0, so a
// category level of 500 written to both ends up as 500 and 0.
constexpr EnvField ENV_FIELDS[SND_ENV_FIELDS] = {
    {false, true, 0, -10000, 1000}, {false, true, 0, -10000, 0}, {false, true, 0, -10000, 1000},
    {false, true, 0, -10000, 0},    {true, true, 0, 0, 10},      {false, true, 0, -10000, 0},
    {true, false, 1.5f, 0, 0},      {true, true, 0.25f, 0, 1},   {false, true, 0, -10000, 0},
    {true, true, 0.25f, 0, 1},      {false, true, 0, -10000, 0}, {true, true, 1.0f, 0, 1},
};

// Occlusion tests.
constexpr float LISTENER_EAR_DROP = 120.0f;
// Squared, like the far distance, so that the test compares against IDistanceSq without a square
// root.
constexpr float NEAR_DISTANCE_SQ = 240.0f * 240.0f;
constexpr float FAR_DISTANCE_SQ = 35942400.0f; // 5,995 units
constexpr uint32_t MIN_TEST_QUALITY = 3;
constexpr uint32_t LINE_OF_SIGHT_FLAGS = 0x1C;
// Measured along the line from the ears to the sound: a hit at 0.75 of the way or later counts as
// a clear line.
constexpr float BLOCKED_BEFORE = 0.75f;
constexpr uint32_t TEST_INTERVAL_MS = 1500;
// The random part added to each interval keeps sounds that were first tested in the same frame
// from falling due together ever after.
constexpr uint32_t TEST_SPREAD_MS = 500;
constexpr float BLOCKED_NEAR_SCALE = 0.4f;
constexpr float BLOCKED_FAR_DROP = 0.2f;
// In amplitude, not millibels: a fall from 1.0 to 0.4 takes 1.2 s.
constexpr float GLIDE_PER_SECOND = 0.5f;

// The environment level, as a sound type's fade: linear from a start to a
// target over the layer's time.
struct EnvLevel {
    float start = 1.0f;
    float target = 1.0f;
    float linear = 1.0f;
    uint32_t startMs = 0;
    uint32_t endMs = 0;
    bool moving = false;
    // The linear level in millibels, refreshed by IAdvanceLevel. The initial 0 is full volume and
    // matches the linear 1.0, so a fresh EnvLevel is consistent without a conversion.
    int32_t mB = 0;
};

TArray<SndRoomPreset> s_presets;
// The last blend, or the default room. SndEnvUpdateListener compares against it to skip a device
// call when nothing changed.
SndRoomPreset s_lastSent;
bool s_resend = false;
EnvLevel s_level;
uint32_t s_testsThisFrame = 0;
SndLineOfSightProc s_lineOfSight = nullptr;
CLcgRandom s_random;
// Script files already logged for a preset they lack, by name.
TArray<char16_t*> s_loggedScripts;

SndRoomPreset IMakeSilent() {
    SndRoomPreset silent;
    for (uint32_t i = 0; i < SND_EAX_FIELDS; ++i)
        silent.values[i] = EAX_FIELDS[i].minimum;
    return silent;
}

// The table's defaults with the room send silenced, so the reverberation settings are ordinary
// ones but nothing of them is heard.
SndRoomPreset IMakeDefault() {
    SndRoomPreset preset;
    for (uint32_t i = 0; i < SND_EAX_FIELDS; ++i)
        preset.values[i] = EAX_FIELDS[i].defaultValue;
    preset.values[SND_EAX_ROOM] = (float)SND_MB_SILENT;
    preset.values[SND_EAX_ROOM_HF] = 0.0f;
    preset.values[SND_EAX_ROOM_LF] = 0.0f;
    return preset;
}

// The list of environment sounds: entries the sounds own through their
// environment link, in the order they joined.
struct EnvList {
    TList<CSoundImp> sounds;
    EnvList() {
        // The list finds a sound's link by its byte offset, which is measured here on a temporary
        // object. As s_list is a global, a CSoundImp is constructed and destroyed during static
        // initialisation.
        const CSoundImp probe;
        sounds.SetLinkOffset((uintptr_t)&probe.m_environmentLink - (uintptr_t)&probe);
    }
} s_list;

float IReadFloat(HProfile profile, const char16_t section[], uint32_t field, uint32_t index) {
    const SndEaxField& key = EAX_FIELDS[field];
    const float value = ProfileGetFloat(profile, section, key.key, key.defaultValue, index);
    // A NaN would pass through std::clamp unchanged, as its comparisons are all false, and spoil
    // the whole blended field; so it is stopped here.
    if (std::isfinite(value))
        return value;
    LogPrint(2, u"Sound: eax preset [%s] %s is not a finite number; it takes %g", section, key.key,
             (double)key.defaultValue);
    return key.defaultValue;
}

void ILoadSection(HProfile profile, const char16_t section[]) {
    SndRoomPreset preset;
    for (uint32_t field = 0; field < SND_EAX_FIELDS; ++field) {
        const SndEaxField& key = EAX_FIELDS[field];
        if (key.integer) {
            preset.values[field] =
                (float)ProfileGetInt(profile, section, key.key, (int32_t)key.defaultValue, 0);
            continue;
        }
        // A pan's three values are one key's values 0 to 2.
        uint32_t index = 0;
        // The Y axis gives index 1 and the Z axis index 2; the X axis and every plain field keep
        // index 0.
        if (field > SND_EAX_REFLECTIONS_PAN_X && field <= SND_EAX_REFLECTIONS_PAN_Z)
            index = field - SND_EAX_REFLECTIONS_PAN_X;
        else if (field > SND_EAX_REVERB_PAN_X && field <= SND_EAX_REVERB_PAN_Z)
            index = field - SND_EAX_REVERB_PAN_X;
        preset.values[field] = IReadFloat(profile, section, field, index);
    }
    // Appending makes the section's position the preset's index, the number that SndEnvAddSound
    // checks and stores.
    s_presets.Add(preset);
}

void IAdvanceLevel() {
    if (!s_level.moving)
        return;
    const uint32_t now = SndGetTime();
    const uint32_t span = s_level.endMs - s_level.startMs;
    // Unsigned subtraction gives the right time passed even when the millisecond clock wraps
    // during the fade.
    const uint32_t passed = now - s_level.startMs;
    // A fade of 0 ms has a span of 0 and ends here at once, which also keeps the division below
    // from a zero divisor.
    if (passed >= span) {
        s_level.linear = s_level.target;
        s_level.moving = false;
    } else {
        // From 1.0 to 0.0 over 1000 ms, 250 ms in: part is 0.25 and the level 0.75.
        const float part = (float)passed / (float)span;
        s_level.linear = std::clamp(s_level.start + part * (s_level.target - s_level.start), 0.0f, 1.0f);
    }
    s_level.mB = SndVolumeToMb(s_level.linear);
}

bool IScriptLogged(const char16_t name[]) {
    for (const char16_t* const logged : s_loggedScripts) {
        if (!StrCmpI(logged, name))
            return true;
    }
    return false;
}

void ILogBadPreset(int32_t preset, const char16_t scriptName[]) {
    // Sounds without a name all count as the empty name and share one log line.
    const char16_t* const name = scriptName ? scriptName : u"";
    if (IScriptLogged(name))
        return;
    const uint32_t chars = StrLen(name) + 1;
    // The list owns this copy, so it does not depend on how long the caller's string lives;
    // IFreeLoggedScripts frees it.
    char16_t* const copy = static_cast<char16_t*>(MEM_ALLOC(chars * sizeof(char16_t)));
    StrCopy(copy, name, chars);
    s_loggedScripts.Add(copy);
    if (const FileId fileId = ExtractArchiveFileId(name, nullptr))
        LogPrintA(2,
                  "Sound: script %#08x selects environment %d of %u presets; the sound stays out of the room",
                  fileId, preset, s_presets.Count());
    else
        LogPrint(2,
                 u"Sound: script '%s' selects environment %d of %u presets; the sound stays out of the room",
                 name, preset, s_presets.Count());
}

void IFreeLoggedScripts() {
    for (char16_t* const name : s_loggedScripts)
        MemFree(name);
    s_loggedScripts.SetCountExact(0);
}

float IDistanceSq(const Coord3f& a, const Coord3f& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Covers the whole record, not only the fields SndEnvUpdateSound has just written, so values set
// elsewhere are brought into range as well.
void IClampRecord(SndEnvironment* record) {
    for (uint32_t i = 0; i < SND_ENV_FIELDS; ++i) {
        const EnvField& field = ENV_FIELDS[i];
        if (!field.clamped)
            continue;
        if (field.isFloat) {
            const float value = SndEnvGetFloat(*record, i);
            // A float that is no number clamps to its minimum rather than
            // passing the comparisons.
            SndEnvSetFloat(record, i,
                           std::isnan(value) ? field.minimum
                                             : std::clamp(value, field.minimum, field.maximum));
        } else {
            record->values[i] = std::clamp(record->values[i], (int32_t)field.minimum, (int32_t)field.maximum);
        }
    }
}

// The amplitude a sound heads for after a new test, or its old target
// when it is not due.
float INewTarget(const Coord3f& soundPosition, SndEnvSoundState* state) {
    const uint32_t now = SndGetTime();
    // The signed difference keeps the order right across a clock wrap: with now at 0xFFFFFFF0 and
    // the next test at 0x10 it is -32, so the sound is not yet due.
    if (state->tested && (int32_t)(now - state->nextTestMs) < 0)
        return state->targetScale;
    Coord3f ears = SndGetListenerPosition();
    ears.z -= LISTENER_EAR_DROP;
    const float distanceSq = IDistanceSq(soundPosition, ears);
    // These cases leave the tested flag and the next test time alone, so a sound that is due is
    // looked at again next frame. The negated comparison also sends a NaN distance this way, to
    // full amplitude.
    if (!s_lineOfSight || !SndGetEax() || !(distanceSq > NEAR_DISTANCE_SQ) ||
        SndGetQuality() < MIN_TEST_QUALITY)
        return 1.0f;
    // A sound waiting for the frame's budget keeps what it heads for: the
    // next frame tests it.
    if (s_testsThisFrame >= SND_ENV_TESTS_PER_FRAME && state->tested)
        return state->targetScale;
    // Starts at the far end, so a hit reported without a fraction does not count as blocked.
    float hitFraction = 1.0f;
    const bool hit = s_lineOfSight(ears, soundPosition, LINE_OF_SIGHT_FLAGS, &hitFraction);
    const bool blocked = hit && hitFraction < BLOCKED_BEFORE;
    state->nextTestMs = now + TEST_INTERVAL_MS + s_random.Range(0, TEST_SPREAD_MS - 1);
    state->tested = true;
    // First tests count too, though the budget never holds them back: three new sounds in a frame
    // leave no room for repeat tests after them.
    ++s_testsThisFrame;
    if (!blocked)
        return 1.0f;
    // Falls with the squared distance: at about 2,998 units, half the far distance, the ratio is
    // 0.25 and the result 0.35.
    return BLOCKED_NEAR_SCALE - BLOCKED_FAR_DROP * std::clamp(distanceSq / FAR_DISTANCE_SQ, 0.0f, 1.0f);
}

} // namespace

// ---------------------------------------------------------------------------
// The presets

const SndEaxField& SndEaxGetField(uint32_t field) {
    ASSERT(field < SND_EAX_FIELDS);
    return EAX_FIELDS[field];
}

uint32_t SndEnvGetPresetCount() {
    return s_presets.Count();
}

const SndRoomPreset& SndEnvGetPreset(uint32_t index) {
    ASSERT(index < s_presets.Count());
    return s_presets[index];
}

const SndRoomPreset& SndEnvGetSilentPreset() {
    // Built on the first call and kept, so the returned reference stays valid between blends.
    static const SndRoomPreset silent = IMakeSilent();
    return silent;
}

SndRoomPreset SndEnvGetDefaultPreset() {
    return IMakeDefault();
}

// The profile stays the caller's to close; only the section enumeration is closed here.
void SndEnvLoadProfile(HProfile profile) {
    const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* const section = ProfileSectionEnumNext(sections))
        ILoadSection(profile, section);
    HandleClose((HHandle)sections);
}

bool SndLoadEaxPresets(const char16_t fileName[]) {
    // The level returns to full even when there is no file name or the load fails.
    s_level = EnvLevel();
    if (!fileName)
        return false;
    const HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, fileName)) {
        if (const FileId fileId = ExtractArchiveFileId(fileName, nullptr))
            LogPrintA(2, "Sound: Failed to load eax init file %#08x", fileId);
        else
            LogPrint(2, u"Sound: Failed to load eax init file %s", fileName);
        HandleClose((HHandle)profile);
        return false;
    }
    SndEnvLoadProfile(profile);
    HandleClose((HHandle)profile);
    // Counts every preset held, those of files loaded earlier included.
    return s_presets.Count() != 0;
}

// Sounds still in the list keep their indices; SndEnvUpdateListener returns before using them
// while there are no presets.
void SndEnvFreePresets() {
    s_presets.SetCountExact(0);
}

// Sends whether room effects are on or off, and drops a pending resend. The next blend is then
// compared with the default room.
void SndEnvApplyDefault() {
    s_lastSent = IMakeDefault();
    s_resend = false;
    SndGetDevice()->SetRoomEffect(s_lastSent);
}

void SndEnvResend() {
    s_resend = true;
}

const SndRoomPreset& SndEnvGetLastSent() {
    return s_lastSent;
}

// ---------------------------------------------------------------------------
// The level

void SndEnvSetLevel(float level, uint32_t timeMs) {
    ASSERT(level >= 0.0f && level <= 1.0f);
    const uint32_t now = SndGetTime();
    // Starts from the level reached, not the old target, so a fade that interrupts another one
    // goes on without a jump.
    s_level.start = s_level.linear;
    s_level.target = level;
    s_level.startMs = now;
    s_level.endMs = now + timeMs;
    s_level.moving = true;
    // Brings the millibels up to date now; with timeMs 0 the new level holds before the next
    // frame.
    IAdvanceLevel();
}

int32_t SndEnvGetLevelMb() {
    return s_level.mB;
}

// ---------------------------------------------------------------------------
// The environment sounds

void SndEnvAddSound(CSoundImp* sound, int32_t preset) {
    ASSERT(sound);
    // The sign is tested first, as a negative number would turn into a huge index in the cast.
    if (preset < 0 || (uint32_t)preset >= s_presets.Count()) {
        ILogBadPreset(preset, sound->GetSource()->GetName());
        // A sound that had joined with a valid preset leaves the blend when it later asks for a
        // bad one.
        if (sound->m_environmentLink.IsLinked())
            s_list.sounds.Unlink(sound);
        sound->m_environmentPreset = -1;
        return;
    }
    // A sound already linked changes its preset but keeps its place, which matters because only
    // the first sounds of the list are blended.
    sound->m_environmentPreset = preset;
    if (!sound->m_environmentLink.IsLinked())
        s_list.sounds.Link(sound);
}

int32_t SndEnvGetSoundPreset(const CSoundImp* sound) {
    // The link decides, not the stored number: SndEnvShutdown unlinks sounds without resetting
    // their preset.
    return sound->m_environmentLink.IsLinked() ? sound->m_environmentPreset : -1;
}

// ---------------------------------------------------------------------------
// Per frame

void SndEnvUpdateListener() {
    // With no environment sound left nothing is sent, so the device keeps the last room.
    if (!s_presets.Count() || !s_list.sounds.Head())
        return;
    const SndRoomPreset& silent = SndEnvGetSilentPreset();
    double sum[SND_EAX_FIELDS];
    for (uint32_t i = 0; i < SND_EAX_FIELDS; ++i)
        sum[i] = silent.values[i];
    uint32_t count = 0;
    for (CSoundImp* sound = s_list.sounds.Head(); sound && count < SND_ENV_BLEND_SOUNDS;
         sound = s_list.sounds.Next(sound), ++count) {
        // Presets only grow while sounds live: an index once valid stays so.
        const SndRoomPreset& preset = s_presets[(uint32_t)sound->m_environmentPreset];
        // Millibels to linear amplitude: 0 gives 1.0, -2000 gives 0.1.
        const double weight = std::pow(10.0, (double)sound->GetVolumeMb() / 2000.0);
        for (uint32_t i = 0; i < SND_EAX_FIELDS; ++i) {
            // For a RoomEffect of -1000 the distance from silence is 9000. At weight 1 the sum
            // goes from -10000 to -1000, at weight 0.5 to -5500. Two such sounds at full weight
            // reach 8000, which the clamp below brings to 0.
            const double offset = weight * ((double)preset.values[i] - (double)silent.values[i]);
            // Truncated for each sound, so integer fields stay whole however many sounds are
            // added.
            sum[i] += EAX_FIELDS[i].integer ? std::trunc(offset) : offset;
        }
    }
    SndRoomPreset result;
    for (uint32_t i = 0; i < SND_EAX_FIELDS; ++i)
        result.values[i] =
            (float)std::clamp(sum[i], (double)EAX_FIELDS[i].minimum, (double)EAX_FIELDS[i].maximum);
    if (!s_resend && !memcmp(&result, &s_lastSent, sizeof(result)))
        return;
    // Recorded even while room effects are off, when the device gets nothing. An unchanged blend
    // would then look as if it had been sent, which is why s_resend must force it out once they
    // are on, and is cleared only by a real send.
    s_lastSent = result;
    if (SndGetEax()) {
        s_resend = false;
        SndGetDevice()->SetRoomEffect(result);
    }
}

// Must run before the sounds are refreshed: SndEnvUpdateSound reads the level's millibels and
// INewTarget spends the test count.
void SndEnvBeginFrame() {
    IAdvanceLevel();
    s_testsThisFrame = 0;
}

uint32_t SndEnvGetTestsThisFrame() {
    return s_testsThisFrame;
}

void SndEnvInitSound(SndEnvironment* record) {
    for (uint32_t i = 0; i < SND_ENV_FIELDS; ++i) {
        if (ENV_FIELDS[i].isFloat)
            SndEnvSetFloat(record, i, ENV_FIELDS[i].defaultValue);
        else
            record->values[i] = (int32_t)ENV_FIELDS[i].defaultValue;
    }
}

void SndEnvUpdateSound(const Coord3f& soundPosition, int32_t roomLevelMb, SndEnvironment* record,
                       SndEnvSoundState* state) {
    // With room effects off the send is silent, whatever the category's level.
    const int32_t room = SndGetEax() ? roomLevelMb : SND_MB_SILENT;
    record->values[SND_ENV_ROOM] = room;
    record->values[SND_ENV_ROOM_HF] = room;
    // Read before INewTarget, which sets the flag on the first test.
    const bool firstTime = !state->tested;
    state->targetScale = INewTarget(soundPosition, state);
    if (firstTime) {
        // Until its first test has run, a sound takes its target directly, so one that starts
        // behind a wall is muffled from the outset instead of gliding down from full amplitude.
        state->amplitude = state->targetScale;
    } else {
        const float step = GLIDE_PER_SECOND * SndGetElapsedSeconds();
        const float gap = state->targetScale - state->amplitude;
        // In a frame of 20 ms the step is 0.01. A gap smaller than the step is taken whole, so the
        // amplitude lands on the target without swinging around it.
        state->amplitude += std::clamp(gap, -step, step);
    }
    // The lower of the two wins: the sound's own occlusion or the global environment level.
    record->values[SND_ENV_OCCLUSION] =
        std::min(SndVolumeToMb(std::clamp(state->amplitude, 0.0f, 1.0f)), s_level.mB);
    IClampRecord(record);
}

void SndEnvShutdown() {
    SndEnvFreePresets();
    // Each unlink brings up a new head, until the list is empty. The sounds themselves are not
    // destroyed.
    while (CSoundImp* const sound = s_list.sounds.Head())
        s_list.sounds.Unlink(sound);
    s_level = EnvLevel();
    s_lastSent = SndRoomPreset();
    s_resend = false;
    s_testsThisFrame = 0;
    IFreeLoggedScripts();
}

float SndEnvGetFloat(const SndEnvironment& record, uint32_t field) {
    ASSERT(field < SND_ENV_FIELDS);
    float value;
    // Copying the bytes reads the word as a float without breaking the aliasing rules that a
    // pointer cast would.
    memcpy(&value, &record.values[field], sizeof(value));
    return value;
}

void SndEnvSetFloat(SndEnvironment* record, uint32_t field, float value) {
    ASSERT(field < SND_ENV_FIELDS);
    memcpy(&record->values[field], &value, sizeof(value));
}

// Null turns the tests off: INewTarget then gives full amplitude to every sound that is due.
// SndEnvShutdown leaves the procedure set.
void SndSetLineOfSight(SndLineOfSightProc proc) {
    s_lineOfSight = proc;
}

bool SndHasLineOfSight() {
    return s_lineOfSight != nullptr;
}
