// Sound objects and their scheduling.
//
// The heap orders by class alone, lowest on top, so the sound pushed out
// when the heap is full is always one of the least important. One-shots are
// checked in round robin, one live sound a frame, so a frame with many
// sounds does not ask the device about every one of them.

#include "engine/sound/sndsound.h"

#include "engine/sound/sndcategory.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndlayer.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/pool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// The values are the heap's priorities, so their order decides who is pushed out first: a new
// sound of class 3 can displace one of class 0, 1 or 2, and nothing displaces class 6.
enum : uint32_t {
    CLASS_OTHER = 0,
    CLASS_EFFECTS = 1,
    CLASS_PRIORITY = 2,
    CLASS_INTERFACE = 3,
    CLASS_MUSIC = 4,
    CLASS_DIALOG = 5,
    CLASS_LOOPING = 6,
};

// The flags of envelopes that still have keys to come. UpdateEnvelopes clears each one as its
// envelope finishes, and a sound with none of them left and no filter leaves the envelope list.
constexpr uint32_t ENVELOPE_FLAGS =
    SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PITCH_ENVELOPE | SND_FLAG_PAN_ENVELOPE;

// Sounds are built in this pool by placement new, so freeing one takes an explicit destructor call
// first, which ISoundFree does.
CPool s_pool;
// The sounds that count against SND_MAX_SOUNDS. A sound enters at its creation, before it starts.
// Culled loops and sounds that run a script are taken out and so use no place.
TPriorityQueue<CSoundImp> s_heap;
TList<CSoundImp> s_envelopeList;
TList<CSoundImp> s_oneShotList;
// 3D loops that have started, culled or not. SndSoundsEvaluateVoices walks this list to choose
// which of them get a voice, so culling must leave a sound linked here.
TList<CSoundImp> s_looping3dList;
// Sounds that run a script, the priority being the time of the next run.
TPriorityQueue<CSoundImp> s_scriptQueue;
// Sounds whose stream has delivered its voice; a stream still being prepared does not count yet.
uint32_t s_streams = 0;
// Scripts started while the queue runs wait for the next pass: a script
// that plays itself would otherwise run for ever in one.
bool s_runningScripts = false;
// The sound whose script runs now: a callback of its script may stop it,
// which must wait until the run has returned.
CSoundImp* s_runningSound = nullptr;
// Set when the running sound was destroyed during its own run: what it held is already released,
// and the script loop must free the object without reading its script.
bool s_runningSoundGone = false;

uintptr_t IOffsetIn(const CSoundImp& sound, const void* member) {
    return (uintptr_t)member - (uintptr_t)&sound;
}

// The request a sound holds has arrays, which leave the object without a
// standard layout and offsetof without a defined meaning: the offsets are
// read off an object instead.
struct CSoundOffsets {
    // The containers are globals of this same file and are constructed in order of declaration, so
    // s_offsets must stay below them: it sets their link offsets before any sound is linked.
    CSoundOffsets() {
        const CSoundImp probe;
        s_heap.SetLinkOffset(IOffsetIn(probe, &probe.m_heapNode));
        s_scriptQueue.SetLinkOffset(IOffsetIn(probe, &probe.m_scriptNode));
        s_envelopeList.SetLinkOffset(IOffsetIn(probe, &probe.m_envelopeLink));
        s_oneShotList.SetLinkOffset(IOffsetIn(probe, &probe.m_oneShotLink));
        s_looping3dList.SetLinkOffset(IOffsetIn(probe, &probe.m_looping3dLink));
    }
} s_offsets;

// The tests run from strongest to weakest, so the first match wins. A looping dialog sound is
// class 6, not 5; an interface sound with the priority flag stays 3; an effect with that flag
// rises from 1 to 2.
uint32_t IClassOf(uint32_t flags) {
    if (flags & SND_FLAG_LOOPING)
        return CLASS_LOOPING;
    switch (flags & SND_FLAG_TYPE_MASK) {
    case SND_TYPE_DIALOG:
        return CLASS_DIALOG;
    case SND_TYPE_MUSIC:
        return CLASS_MUSIC;
    case SND_TYPE_INTERFACE:
        return CLASS_INTERFACE;
    default:
        break;
    }
    if (flags & SND_FLAG_PRIORITY)
        return CLASS_PRIORITY;
    return (flags & SND_FLAG_TYPE_MASK) == SND_TYPE_EFFECTS ? CLASS_EFFECTS : CLASS_OTHER;
}

float IDistanceSq(const Coord3f& a, const Coord3f& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Times must not go backwards: an earlier time than the last key's is refused and the envelope
// stays as it was. An equal time is accepted and makes a step, since advancing passes both keys at
// once. A first key later than 0 also gets a copy at 0, so (-1000, 500 ms) becomes (-1000, 0) and
// (-1000, 500), a hold from the start.
template <class T>
bool IEnvelopeAddKey(TSndEnvelope<T>* envelope, T value, uint32_t timeMs) {
    if (envelope->m_keys.Count() && timeMs < envelope->m_keys.Last().timeMs)
        return false;
    if (!envelope->m_keys.Count() && timeMs)
        envelope->m_keys.Add({value, 0});
    envelope->m_keys.Add({value, timeMs});
    return true;
}

// Moves the envelope's clock on and interpolates linearly between the keys around it; past the
// last key its value holds. With keys (-1000, 0), (-1000, 500) and (0, 1500) and the clock at
// 1000, the index stops at 1, the part is 500 / 1000 = 0.5 and the answer -500. The envelope needs
// at least one key. An integer result is cut towards zero.
template <class T>
T IEnvelopeAdvance(TSndEnvelope<T>* envelope, uint32_t elapsedMs) {
    ASSERT(envelope->m_keys.Count());
    const TArray<TSndEnvelopeKey<T>>& keys = envelope->m_keys;
    envelope->m_timeMs += elapsedMs;
    const uint32_t time = envelope->m_timeMs;
    // Passing keys that are due, equal times included, leaves the next key strictly later than the
    // clock, so the division below cannot be by zero.
    while (envelope->m_index + 1 < keys.Count() && keys[envelope->m_index + 1].timeMs <= time)
        ++envelope->m_index;
    const uint32_t index = envelope->m_index;
    if (index + 1 >= keys.Count())
        return keys[index].value;
    const TSndEnvelopeKey<T>& from = keys[index];
    const TSndEnvelopeKey<T>& to = keys[index + 1];
    const double part = (double)(time - from.timeMs) / (double)(to.timeMs - from.timeMs);
    return (T)(from.value + (double)(to.value - from.value) * part);
}

} // namespace

bool SndEnvelopeAddKey(SndVolumeEnvelope* envelope, int32_t value, uint32_t timeMs) {
    return IEnvelopeAddKey(envelope, value, timeMs);
}

bool SndEnvelopeAddKey(SndFloatEnvelope* envelope, float value, uint32_t timeMs) {
    return IEnvelopeAddKey(envelope, value, timeMs);
}

int32_t SndEnvelopeAdvance(SndVolumeEnvelope* envelope, uint32_t elapsedMs) {
    return IEnvelopeAdvance(envelope, elapsedMs);
}

float SndEnvelopeAdvance(SndFloatEnvelope* envelope, uint32_t elapsedMs) {
    return IEnvelopeAdvance(envelope, elapsedMs);
}

// ---------------------------------------------------------------------------
// Handles

CSoundHandle::~CSoundHandle() {
    // The link is cut before the sound may be destroyed, so the release finds no handle and does
    // not write into the one that is going away.
    CSoundImp* const sound = m_sound;
    if (!sound)
        return;
    sound->Detach();
    // A loop without an owner would never end, nor might a script; a
    // one-shot ends by itself.
    if ((sound->GetInfo().flags & SND_FLAG_LOOPING) || sound->GetScriptContext())
        SndSoundDestroy(sound);
}

// ---------------------------------------------------------------------------
// Objects

CSoundImp* SndSoundCreate(ISndDataSource* source, CSoundHandle* handle, const SoundInfo& info,
                          uint32_t flags) {
    ASSERT(source);
    CSoundImp* const sound = new (POOL_ALLOC(s_pool, sizeof(CSoundImp))) CSoundImp;
    sound->m_info = info;
    sound->m_info.flags = flags;
    sound->m_source = source;
    SndEnvInitSound(&sound->m_environment);
    if (handle) {
        // A handle owns one sound at a time; linking a second would leave the first pointing at a
        // handle that no longer knows it.
        ASSERT(!handle->m_sound);
        handle->m_sound = sound;
        sound->m_handle = handle;
    }
    SoundInfo& own = sound->m_info;
    if (!(own.flags & SND_FLAG_CATEGORY)) {
        own.category = SND_KEY_DEFAULT_CATEGORY;
        own.flags |= SND_FLAG_CATEGORY;
    }
    // Without the volume flag the envelope's share is 0 mB, no attenuation, whatever the request
    // carried in that field.
    if (!(own.flags & SND_FLAG_VOLUME))
        own.envelopeVolume = 0;
    if (own.flags & (ENVELOPE_FLAGS | SND_FLAG_FILTER)) {
        s_envelopeList.Link(sound);
        // Advancing by 0 ms reads the value at the envelope's start without moving its clock, so
        // the sound begins at its first key rather than jumping there at the first update.
        if ((own.flags & SND_FLAG_VOLUME_ENVELOPE) && own.volumeEnvelope.m_keys.Count())
            own.envelopeVolume = SndEnvelopeAdvance(&own.volumeEnvelope, 0);
        if ((own.flags & SND_FLAG_PITCH_ENVELOPE) && own.pitchEnvelope.m_keys.Count())
            own.pitch = SndEnvelopeAdvance(&own.pitchEnvelope, 0);
        if ((own.flags & SND_FLAG_PAN_ENVELOPE) && own.panEnvelope.m_keys.Count())
            own.pan = SndEnvelopeAdvance(&own.panEnvelope, 0);
    }
    sound->m_category = SndCategoryGet(own.category);
    // The category gives the type only when the request names none. This has to come before the
    // class is worked out, because IClassOf reads the type from the flags.
    if (!(own.flags & SND_FLAG_TYPE_MASK))
        own.flags |= sound->m_category->GetSoundType() & SND_FLAG_TYPE_MASK;
    own.volume = SndComputeVolume(own);
    sound->m_heapNode.SetPriority(IClassOf(own.flags));
    s_heap.Insert(sound);
    return sound;
}

namespace {

// Everything a sound holds goes back: its handle, stream, data, voice,
// category count, its places in the layer's lists and its script. Only the
// object itself is left.
void ISoundRelease(CSoundImp* sound) {
    if (sound->m_handle) {
        sound->m_handle->m_sound = nullptr;
        sound->m_handle = nullptr;
    }
    // Must run before the voice is cleared below: the flag and the voice together mark a sound
    // that StartStream has counted.
    if ((sound->m_info.flags & SND_FLAG_STREAMING) && sound->m_voice && s_streams)
        --s_streams;
    // The stream ends at its next step; its ring no longer counts.
    if (sound->m_streamTask) {
        HandleClose((HHandle)sound->m_streamTask);
        sound->m_streamTask = nullptr;
    }
    if (sound->m_streamBytes) {
        sound->m_source->EndStream(sound->m_streamBytes);
        sound->m_streamBytes = 0;
    }
    sound->m_source->RemoveSound(sound);
    if (sound->m_voice) {
        SndGetDevice()->ReleaseSound(sound->m_voice);
        sound->m_voice = nullptr;
    }
    // Start sets this flag when it takes a place in the category. 3D loops and sounds that were
    // refused do not have it, so they give no place back.
    if (sound->m_info.flags & SND_FLAG_COUNTED) {
        ASSERT(sound->m_category->GetNumPlaying());
        sound->m_category->RemovePlaying();
        sound->m_info.flags &= ~SND_FLAG_COUNTED;
    }
    // Culled loops and scripted sounds have already left the heap, hence the check.
    if (sound->m_heapNode.IsLinked())
        s_heap.Remove(sound);
    if (sound->m_scriptNode.IsLinked())
        s_scriptQueue.Remove(sound);
    sound->m_envelopeLink.Unlink();
    sound->m_oneShotLink.Unlink();
    sound->m_looping3dLink.Unlink();
    if (sound->m_script) {
        // The script's sounds go with its context: loops stop, one-shots
        // play to their end. A running script holds its context until its
        // command returns, and runs no further one.
        const HSndScriptContext script = sound->m_script;
        // Cleared before the context is closed, so whatever the close sets off finds no script on
        // this sound.
        sound->m_script = nullptr;
        if (sound == s_runningSound)
            SndScriptEnd(script);
        HandleClose((HHandle)script);
    }
}

void ISoundFree(CSoundImp* sound) {
    sound->~CSoundImp();
    s_pool.Free(sound);
}

} // namespace

void SndSoundDestroy(CSoundImp* sound) {
    // The sound whose script runs gives back all it holds now, since what it
    // holds may go next (a shutdown takes the cache and the device), but
    // the object stays until the run has returned to the loop that reads it.
    if (sound == s_runningSound) {
        // A second destroy during the same run, for instance a handle going and then a shutdown,
        // must not release twice.
        if (!s_runningSoundGone)
            ISoundRelease(sound);
        s_runningSoundGone = true;
        return;
    }
    ISoundRelease(sound);
    ISoundFree(sound);
}

void CSoundImp::Detach() {
    if (m_handle)
        m_handle->m_sound = nullptr;
    m_handle = nullptr;
}

// Answers true without writing distanceSq for a sound that is not 3D. With a radius of its own the
// limit is that radius scaled by the layer's maximum factor, otherwise the general audible range.
// Squares are compared, which saves the root.
bool CSoundImp::IsInRange(float* distanceSq) const {
    if (!(m_info.flags & SND_FLAG_3D))
        return true;
    const float d2 = IDistanceSq(m_info.position, SndGetListenerPosition());
    *distanceSq = d2;
    if (m_info.flags & SND_FLAG_RADIUS)
        return d2 < SndGetMaxFactorSq() * m_info.radius * m_info.radius;
    return d2 < SndGetAudibleRangeSq();
}

// Takes the voice and the heap place from a sound but keeps the object, so that Restart can bring
// it back. Calling it again does nothing, and scripted sounds are left alone. A streamed sound
// keeps its voice, which its decode task fills.
void CSoundImp::Cull() {
    if (m_culled || m_script)
        return;
    m_culled = true;
    if (m_heapNode.IsLinked())
        s_heap.Remove(this);
    if (m_voice && !m_source->IsStreaming()) {
        SndGetDevice()->ReleaseSound(m_voice);
        m_voice = nullptr;
    }
}

void CSoundImp::PlayVoice() {
    // Worked out afresh, because a culled sound is outside the heap and misses the volume changes
    // that are spread by walking it.
    m_info.volume = SndComputeVolume(m_info);
    ISoundDevice* const device = SndGetDevice();
    if (m_info.flags & SND_FLAG_3D) {
        SndEnvUpdateSound(m_info.position, m_category->GetEffects(), &m_environment, &m_environmentState);
        device->SetSoundEnvironment(m_voice, m_environment);
        SndMarkListenerDirty();
    }
    if (m_info.flags & SND_FLAG_STREAMING) {
        // A ring plays round until its task ends the loop.
        SoundInfo info = m_info;
        info.flags |= SND_FLAG_LOOPING;
        device->PlaySound(info, m_source->GetFormat(), m_voice);
        return;
    }
    device->PlaySound(m_info, m_source->GetFormat(), m_voice);
}

void CSoundImp::Restart() {
    m_culled = false;
    s_heap.Insert(this);
    if (m_voice) {
        // A streamed voice was kept: the device tells whether it still runs.
        (void)SndGetDevice()->IsPlaying(m_voice);
        return;
    }
    m_voice = m_source->CreateVoice(m_info.flags);
    if (m_voice)
        PlayVoice();
}

// Decides whether the sound may play and starts its voice. False means refused, and the sound is
// then still in the heap. 3D loops answer true without playing: they wait, culled, until
// SndSoundsEvaluateVoices picks them, so the limits below do not apply to them here.
bool CSoundImp::Start() {
    ASSERT(m_category);
    const uint32_t now = SndGetTime();
    m_startTime = now;
    m_envelopeTime = now;
    m_filterTime = now;

    // Only mono data has a place in space.
    if ((m_info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE)) && m_source->GetFormat().channels > 1)
        m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVABLE);
    if ((m_info.flags & SND_FLAG_LOOPING) && (m_info.flags & SND_FLAG_3D)) {
        s_looping3dList.Link(this);
        Cull();
        return true;
    }
    float distanceSq = 0.0f;
    // An ordinary one-shot out of earshot is refused outright, since it would probably end before
    // the listener came near. Loops and streams skip this test.
    if (!(m_info.flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING)) && !IsInRange(&distanceSq))
        return false;
    // This sound is in the heap already, so the limit includes it. A tie goes against the
    // newcomer: with an effect (1) on top, a new effect is refused, while a new dialog sound (5)
    // destroys the effect and goes on. The top may also be this sound itself, which is refused the
    // same way.
    if (s_heap.Count() > SND_MAX_SOUNDS - 1) {
        CSoundImp* const top = s_heap.Top();
        if (top->m_heapNode.Priority() >= m_heapNode.Priority())
            return false;
        SndSoundDestroy(top);
    }
    if (m_category->GetNumPlaying() >= m_category->GetLimit())
        return false;
    const bool streaming = m_source->IsStreaming();
    if (!streaming) {
        ASSERT(!m_voice);
        m_voice = m_source->CreateVoice(m_info.flags);
        if (!m_voice)
            return false;
    }
    // The flag and the count change together; ISoundRelease relies on the flag to take the count
    // back.
    m_info.flags |= SND_FLAG_COUNTED;
    m_category->AddPlaying();
    if (!(m_info.flags & SND_FLAG_LOOPING))
        s_oneShotList.Link(this);
    if (m_voice)
        PlayVoice();
    return true;
}

// Called again until it stops answering 0: 0 means the stream is not ready, 1 that the sound has
// started, -1 that it failed. The first call creates the decode task and later calls poll it,
// until a voice arrives and the sound goes through Start like any other.
int32_t CSoundImp::StartStream() {
    if (!m_streamTask && !m_voice) {
        m_streamTask = m_source->CreateDecodeTask(m_info.flags);
        if (!m_streamTask)
            return -1;
    }
    if (!m_voice) {
        SndVoice* voice = nullptr;
        uint32_t bytes = 0;
        if (!m_source->PollStream(&m_streamTask, &voice, &bytes))
            return 0;
        if (!voice)
            return -1;
        m_voice = voice;
        // Kept so that ISoundRelease can hand the same number of bytes back to the source through
        // EndStream.
        m_streamBytes = bytes;
        m_info.flags |= SND_FLAG_STREAMING;
        ++s_streams;
    }
    return Start() ? 1 : -1;
}

// Turns the sound into the owner of a script context. It leaves the heap, since the sounds the
// script plays take places of their own. False, with nothing changed, when the script queue is
// full.
bool CSoundImp::StartScript(HSndScriptCode code) {
    ASSERT(!m_script);
    if (s_scriptQueue.Count() >= SND_MAX_SOUNDS)
        return false;
    m_script = SndScriptCreate(code, m_info.position, m_info.radius, m_info.flags);
    if (m_heapNode.IsLinked())
        s_heap.Remove(this);
    // The running pass compares with a time it read once, so a time one later is not due until the
    // next pass.
    m_scriptNode.SetPriority(SndGetTime() + (s_runningScripts ? 1 : 0));
    s_scriptQueue.Insert(this);
    return true;
}

// A culled loop has no voice but may return, and a script may be waiting between two sounds, so
// both count as active without asking the device.
bool CSoundImp::IsActive() const {
    if (m_culled || m_script)
        return true;
    return m_voice && SndGetDevice()->IsPlaying(m_voice);
}

// Stores the new volume even without a voice, and calls the device only on a change, so it is
// cheap to call for the whole heap.
void CSoundImp::Revolume() {
    const int32_t volume = SndComputeVolume(m_info);
    if (volume == m_info.volume)
        return;
    m_info.volume = volume;
    if (m_voice)
        SndGetDevice()->SetVolumeMb(m_voice, volume);
}

void CSoundImp::UpdateTypeVolume(uint32_t type) {
    if ((m_info.flags & SND_FLAG_TYPE_MASK) == type)
        Revolume();
}

void CSoundImp::SetVolume(float volume) {
    ASSERT(volume >= SND_MIN_VOLUME);
    ASSERT(volume <= SND_MAX_VOLUME);
    m_info.ownVolume = SndVolumeToMb(volume);
    Revolume();
    if (m_script)
        SndScriptSetVolume(m_script, volume);
}

void CSoundImp::SetPosition(const Coord3f& position) {
    if (!(m_info.flags & SND_FLAG_MOVABLE))
        return;
    // The distance is taken from the last accepted position, so small steps add up instead of
    // being lost. With a threshold of 4, a first step of 1 unit (1 < 4) is dropped, and a second
    // one in the same direction (distance 2, square 4) is accepted.
    if (IDistanceSq(position, m_info.position) < (float)SndGetPreset().moveThresholdSq)
        return;
    m_info.position = position;
    SndMarkListenerDirty();
    if (m_voice)
        SndGetDevice()->SetSoundPosition(m_voice, position);
    if (m_script)
        SndScriptSetPosition(m_script, position);
}

float CSoundImp::GetAmplitude() const {
    // Sounds the script plays come first; when they are silent the sound's own data source
    // answers.
    if (m_script) {
        const float amplitude = SndScriptGetAmplitude(m_script);
        if (amplitude != 0.0f)
            return amplitude;
    }
    return m_source->GetAmplitude();
}

// ---------------------------------------------------------------------------
// The layer's steps

void SndSoundsRetireOneShots() {
    const uint32_t now = SndGetTime();
    while (CSoundImp* const sound = s_oneShotList.Head()) {
        const bool timed = (sound->m_info.flags & SND_FLAG_TIMED) != 0;
        // A timed sound lives for its duration whatever its voice does. The unsigned subtraction
        // stays right when the clock wraps.
        const bool playing = timed ? now - sound->m_startTime < sound->m_info.durationMs : sound->IsActive();
        if (playing) {
            // Linking again moves the sound to the tail, so the next call begins with another one.
            // Finished sounds met before it were destroyed in the same call.
            s_oneShotList.Link(sound);
            return;
        }
        SndSoundDestroy(sound);
    }
}

// Runs the scripts that are due by the time read at the start. A sound is out of the queue while
// its script runs and goes back with a time later than now, so a pass runs a script at most once
// and comes to an end.
void SndSoundsRunScripts() {
    const uint32_t now = SndGetTime();
    s_runningScripts = true;
    // A run may destroy other scripted sounds (it closes the handles of its
    // own sounds, which may be scripts): the queue is asked afresh each time.
    while (CSoundImp* const sound = s_scriptQueue.Top()) {
        // The signed difference keeps the comparison right across the clock's wrap: with now at
        // 0xFFFFFFFB and a run set for 5, it is 10, not yet due.
        if ((int32_t)(sound->m_scriptNode.Priority() - now) > 0)
            break;
        s_scriptQueue.Remove(sound);
        s_runningSound = sound;
        s_runningSoundGone = false;
        const uint32_t delay = SndScriptRun(sound->m_script);
        s_runningSound = nullptr;
        // Must be tested before the script is touched again: the release has already set m_script
        // to null, and only the object's memory is left to free.
        if (s_runningSoundGone) {
            ISoundFree(sound);
            continue;
        }
        if (SndScriptTakeEnvironmentRequest(sound->m_script))
            SndEnvAddSound(sound, SndScriptGetEnvironment(sound->m_script));
        // A delay of 0 means the script has ended and nothing it started still plays, so its sound
        // can go.
        if (!delay) {
            SndSoundDestroy(sound);
            continue;
        }
        sound->m_scriptNode.SetPriority(now + delay);
        s_scriptQueue.Insert(sound);
    }
    s_runningScripts = false;
}

uint32_t SndSoundsGetScripts() {
    return s_scriptQueue.Count();
}

// Shares voices among the 3D loops. Those out of range are culled; the rest are grouped by
// category, nearest first, and each category's limit lets the nearest play. With a limit of 2 and
// squared distances 100, 400 and 900 in one category, the first two play and the third is culled,
// until a later pass finds it nearer.
void SndSoundsEvaluateVoices() {
    struct Candidate {
        CSoundImp* sound;
        uint32_t category;
        float distanceSq;
    };
    TArray<Candidate> candidates;
    for (CSoundImp* sound = s_looping3dList.Head(); sound; sound = s_looping3dList.Next(sound)) {
        float distanceSq = 0.0f;
        if (sound->IsInRange(&distanceSq)) {
            sound->m_distanceSq = distanceSq;
            candidates.Add({sound, sound->m_info.category, distanceSq});
        } else {
            sound->Cull();
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.category != b.category ? a.category < b.category : a.distanceSq < b.distanceSq;
    });
    int32_t count = 0;
    for (uint32_t i = 0; i < candidates.Count(); ++i) {
        // The sort puts a category's sounds side by side, so the count starts again where the key
        // changes.
        if (i && candidates[i].category != candidates[i - 1].category)
            count = 0;
        CSoundImp* const sound = candidates[i].sound;
        if (count < sound->m_category->GetLimit()) {
            // A loop that is already playing is left untouched, so it does not begin again at each
            // pass.
            if (sound->m_culled)
                sound->Restart();
            ++count;
        } else {
            sound->Cull();
        }
    }
}

// Advances the envelopes that still run and passes changed values on. The answer tells whether the
// sound must stay in the envelope list. The caller makes sure there is a voice, which the pitch
// and pan calls use unchecked.
bool CSoundImp::UpdateEnvelopes(uint32_t elapsedMs) {
    ISoundDevice* const device = SndGetDevice();
    if (m_info.flags & SND_FLAG_VOLUME_ENVELOPE) {
        const int32_t value = SndEnvelopeAdvance(&m_info.volumeEnvelope, elapsedMs);
        if (value != m_info.envelopeVolume) {
            m_info.envelopeVolume = value;
            Revolume();
        }
        if (SndEnvelopeIsDone(m_info.volumeEnvelope))
            m_info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    }
    if (m_info.flags & SND_FLAG_PITCH_ENVELOPE) {
        const float value = SndEnvelopeAdvance(&m_info.pitchEnvelope, elapsedMs);
        if (value != m_info.pitch) {
            m_info.pitch = value;
            // Pitch is a factor on the data's own rate: 1.5 on 22050 samples a second gives 33075.
            device->SetFrequency(m_voice, (uint32_t)(value * (float)m_source->GetFormat().samplesPerSecond));
        }
        if (SndEnvelopeIsDone(m_info.pitchEnvelope))
            m_info.flags &= ~SND_FLAG_PITCH_ENVELOPE;
    }
    if (m_info.flags & SND_FLAG_PAN_ENVELOPE) {
        const float value = SndEnvelopeAdvance(&m_info.panEnvelope, elapsedMs);
        if (value != m_info.pan) {
            m_info.pan = value;
            device->SetPan(m_voice, value);
        }
        if (SndEnvelopeIsDone(m_info.panEnvelope))
            m_info.flags &= ~SND_FLAG_PAN_ENVELOPE;
    }
    return (m_info.flags & (ENVELOPE_FLAGS | SND_FLAG_FILTER)) != 0;
}

void SndSoundsUpdateEnvelopes() {
    const uint32_t now = SndGetTime();
    const uint32_t step = SndGetPreset().updateStepMs;
    CSoundImp* next = nullptr;
    for (CSoundImp* sound = s_envelopeList.Head(); sound; sound = next) {
        // Read before the sound may be unlinked below, which would lose its place in the list.
        next = s_envelopeList.Next(sound);
        // Without a voice the envelope's time is not updated, so a loop that was culled catches up
        // on the whole gap in one step when its voice returns.
        if (now - sound->m_envelopeTime >= step && sound->m_voice) {
            const uint32_t elapsed = now - sound->m_envelopeTime;
            sound->m_envelopeTime = now;
            if (!sound->UpdateEnvelopes(elapsed)) {
                s_envelopeList.Unlink(sound);
                continue;
            }
        }
        if ((sound->m_info.flags & SND_FLAG_FILTER) && sound->IsActive()) {
            // The filter advances at each call, not just at the envelope step, and by at least 1
            // ms even when the clock has not moved.
            sound->m_source->AdvanceFilter(std::max<uint32_t>(now - sound->m_filterTime, 1));
            sound->m_filterTime = now;
        }
    }
}

void SndSoundsRefreshEnvironments() {
    SndEnvBeginFrame();
    ISoundDevice* const device = SndGetDevice();
    for (uint32_t i = 0; i < s_heap.Count(); ++i) {
        CSoundImp* const sound = s_heap.At(i);
        if (!sound->m_voice || !(sound->m_info.flags & SND_FLAG_3D))
            continue;
        const SndEnvironment before = sound->m_environment;
        SndEnvUpdateSound(sound->m_info.position, sound->m_category->GetEffects(), &sound->m_environment,
                          &sound->m_environmentState);
        // Most sounds stand still from one frame to the next: the device
        // hears only of a change.
        if (memcmp(&before, &sound->m_environment, sizeof(before)))
            device->SetSoundEnvironment(sound->m_voice, sound->m_environment);
    }
}

// Culled loops are not in the heap and miss this; PlayVoice works their volume out when they
// restart.
void SndSoundsApplyActive() {
    for (uint32_t i = 0; i < s_heap.Count(); ++i)
        s_heap.At(i)->Revolume();
}

void SndSoundsUpdateTypeVolume(uint32_t type) {
    for (uint32_t i = 0; i < s_heap.Count(); ++i)
        s_heap.At(i)->UpdateTypeVolume(type);
}

// Scripts go first, because destroying one closes its context and may take other sounds with it.
// For the same reason each loop asks for the first sound again instead of walking on.
void SndSoundsDestroyAll() {
    // The running script's sound is in none of the lists while it runs.
    if (s_runningSound)
        SndSoundDestroy(s_runningSound);
    while (CSoundImp* const sound = s_scriptQueue.Top())
        SndSoundDestroy(sound);
    while (CSoundImp* const sound = s_heap.Top())
        SndSoundDestroy(sound);
    while (CSoundImp* const sound = s_looping3dList.Head())
        SndSoundDestroy(sound);
    // A sound outside the heap and the loops is a one-shot whose start
    // failed halfway; none should remain.
    while (CSoundImp* const sound = s_oneShotList.Head())
        SndSoundDestroy(sound);
    ASSERT(!s_envelopeList.Head());
    // The running script's sound is freed once its run has returned; the
    // pool's blocks must stay for it until then.
    if (!s_runningSound)
        s_pool.FreeAll();
    s_streams = 0;
}

// Starts the fades from the present volume but destroys nothing; a fade of 0 does nothing at all.
void SndSoundsFadeOutAll(uint32_t fadeMs) {
    if (!fadeMs)
        return;
    for (uint32_t i = 0; i < s_heap.Count(); ++i) {
        CSoundImp* const sound = s_heap.At(i);
        if (sound->m_voice)
            SndDecodeFadeOut(sound->m_voice, fadeMs, sound->m_info.volume);
    }
}

// Leaves out culled loops and sounds that run a script, which are not in the heap.
uint32_t SndSoundsGetCount() {
    return s_heap.Count();
}

uint32_t SndSoundsGetStreams() {
    return s_streams;
}

uint32_t SndSoundsGetOneShots() {
    uint32_t count = 0;
    for (CSoundImp* sound = s_oneShotList.Head(); sound; sound = s_oneShotList.Next(sound))
        ++count;
    return count;
}
