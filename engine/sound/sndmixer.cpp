// The software mixer. Positions are frames in 32.32 fixed point, so that a
// voice's pitch never drifts however long it plays, and a chunked render
// gives the very samples of an unchunked one.

#include "engine/sound/sndmixer.h"

#include "engine/sound/snd.h"

#include "base/os/core/err.h"
#include "base/os/ossound.h"
#include "base/rtl/core/array.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float SQRT2 = 1.41421356237f;
// The up vector of the listener: the world's z points down for the ear.
constexpr Coord3f LISTENER_UP = {0.0f, 0.0f, -1.0f};

} // namespace

// Sample bytes shared by a voice and its duplicates. The array is sized once in VoiceCreate and
// not resized after, which keeps the pointers given out by VoiceLock valid while the data lives.
struct SndMixData {
    // Counts voices, not the references held on them; guarded by the mixer's lock.
    uint32_t refCount;
    TFixedArray<uint8_t> bytes;
};

// The mixer's lock guards the fields that change after creation. A voice is playing exactly while
// channel is 0 or more and that slot of the channel table points back to it; IUnbind asserts this.
struct SndMixVoice {
    uint32_t refCount;
    SndMixData* data;
    uint32_t channels;
    // Whole frames in the data, the length that playback uses.
    uint32_t frames;
    bool is3d;
    bool looping;
    int32_t channel; // index into the channel table, -1 when not playing
    // Play cursor in 32.32 frames: the high half is the frame index, the low half the fraction
    // towards the next frame.
    uint64_t position;
    // Advance of position per output frame, also 32.32.
    uint64_t step;
    int32_t volumeMb;
    // Used by 2D voices; a 3D voice's pan comes from its place instead.
    float pan;
    Coord3f place;
    float minDistance;
    float maxDistance;
    // Both gains are derived from the volume, pan, place and distances above, so a change to any
    // of those needs IRecomputeGains before it can be heard.
    float gainLeft;
    float gainRight;
};

// For example, -2000 mB gives 0.1 and -600 mB about 0.5. The bottom of the range returns exactly
// 0, where the formula would still leave a faint 0.00001.
float SndMixerGainOfMb(int32_t mB) {
    const int32_t clamped = std::clamp<int32_t>(mB, SND_MB_SILENT, SND_MB_FULL);
    if (clamped <= SND_MB_SILENT)
        return 0.0f;
    return (float)std::pow(10.0, (double)clamped / 2000.0);
}

void SndMixerPanGains(float pan, bool stereo, float* left, float* right) {
    // Maps pan -1..1 to an angle of 0..pi/2. At pan 0 both sides are 0.707; at 0.5 they are about
    // 0.383 and 0.924.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * PI / 4.0f;
    float l = std::cos(angle);
    float r = std::sin(angle);
    if (stereo) {
        // A stereo voice already holds its own image: the middle keeps it
        // as it is, and panning only turns the far side down.
        l = std::min(1.0f, l * SQRT2);
        // Scaling by the square root of 2 brings the middle to 1. At pan 0.5 the left falls to
        // about 0.54, while the right would reach 1.31 and is held at 1.
        r = std::min(1.0f, r * SQRT2);
    }
    *left = l;
    *right = r;
}

// With a minimum of 90 and rolloff 1, a source at 180 gets 90 / (90 + 90) = 0.5. A larger rolloff
// fades faster, and 0 keeps full level up to the maximum.
float SndMixerDistanceGain(float distance, float minDistance, float maxDistance, float rolloff) {
    if (distance > maxDistance)
        return 0.0f;
    if (distance <= minDistance)
        return 1.0f;
    const float denominator = minDistance + rolloff * (distance - minDistance);
    // The guard avoids dividing by zero, as when both the minimum and the rolloff are 0.
    return denominator > 0.0f ? minDistance / denominator : 1.0f;
}

float SndMixerDirectionPan(const Coord3f& listener, const Coord3f& forward, const Coord3f& source) {
    // Right = up x forward, as for a left-handed listener whose up is the
    // world's (0, 0, -1).
    const Coord3f& u = LISTENER_UP;
    // With this up vector the cross product comes to (forward.y, -forward.x, 0): facing +y, the
    // right is +x, and a source straight along +x pans to 1.
    const float rx = u.y * forward.z - u.z * forward.y;
    const float ry = u.z * forward.x - u.x * forward.z;
    const float rz = u.x * forward.y - u.y * forward.x;
    const float rightLength = std::sqrt(rx * rx + ry * ry + rz * rz);
    const float dx = source.x - listener.x;
    const float dy = source.y - listener.y;
    const float dz = source.z - listener.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Facing straight up or down leaves no right side, and a source at the listener has no
    // direction; both are centred rather than divided by zero.
    if (rightLength <= 0.0f || length <= 0.0f)
        return 0.0f;
    // The cosine of the angle between the source and the right, so a source straight ahead and one
    // straight behind both give 0. The clamp takes off rounding just past 1.
    return std::clamp((dx * rx + dy * ry + dz * rz) / (length * rightLength), -1.0f, 1.0f);
}

CSndMixer::CSndMixer() = default;

// The program's mixer goes at the process's end, when an abnormal exit may
// have left voices in it: they are only forgotten, never rendered again.
CSndMixer::~CSndMixer() = default;

SndMixVoice* CSndMixer::VoiceCreate(const SndWaveFormat& format, uint32_t bytes, const void* data,
                                    bool is3d) {
    if (format.formatTag != SND_WAVE_FORMAT_PCM || format.bitsPerSample != 16 || format.channels < 1 ||
        format.channels > 2 || !format.samplesPerSecond)
        return nullptr;
    const uint32_t frameBytes = 2u * format.channels;
    SndMixData* const shared = new SndMixData{1, {}};
    // Whole frames only: a partial frame at the end is never played.
    shared->bytes.SetCountExact(bytes);
    if (data)
        memcpy(shared->bytes.Data(), data, bytes);
    else if (bytes)
        memset(shared->bytes.Data(), 0, bytes);
    SndMixVoice* const voice = new SndMixVoice{};
    voice->refCount = 1;
    voice->data = shared;
    voice->channels = format.channels;
    // Rounds down: 10 bytes of stereo make 2 frames. VoiceLock and VoiceGetBytes still work with
    // all 10.
    voice->frames = bytes / frameBytes;
    voice->is3d = is3d;
    voice->channel = -1;
    // Widened to 64 bits before the shift, which would not fit in 32. A 22050 Hz voice steps by
    // half a frame for each output frame.
    voice->step = ((uint64_t)format.samplesPerSecond << 32) / SND_MIXER_RATE;
    // Practically no cut-off until VoiceSetDistances is called.
    voice->maxDistance = 1e30f;
    // No other thread knows the new voice yet; the lock is for the listener and rolloff that the
    // gains read.
    CCritSectLock hold(m_lock);
    IRecomputeGains(voice);
    return voice;
}

// The copy takes over the source's volume, pan, pitch and 3D settings, but starts idle at frame 0
// with one reference of its own. The samples are not copied, so bytes written through a lock on
// one voice are heard in the other.
SndMixVoice* CSndMixer::VoiceDuplicate(SndMixVoice* source) {
    ASSERT(source);
    SndMixVoice* const voice = new SndMixVoice{};
    CCritSectLock hold(m_lock);
    *voice = *source;
    voice->refCount = 1;
    // The copied channel belongs to the source; keeping it would make two voices claim one slot.
    voice->channel = -1;
    voice->position = 0;
    voice->looping = false;
    ++voice->data->refCount;
    return voice;
}

void CSndMixer::VoiceAddRef(SndMixVoice* voice) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    ++voice->refCount;
}

void CSndMixer::VoiceRelease(SndMixVoice* voice) {
    ASSERT(voice);
    SndMixData* freeData = nullptr;
    {
        CCritSectLock hold(m_lock);
        ASSERT(voice->refCount);
        if (--voice->refCount)
            return;
        // Must come before the delete, or the channel table would keep a pointer to freed memory
        // for the next render.
        IUnbind(voice);
        ASSERT(voice->data->refCount);
        if (!--voice->data->refCount)
            freeData = voice->data;
    }
    // The voice is out of the channel table: nothing renders it any more.
    delete freeData;
    delete voice;
}

void CSndMixer::IUnbind(SndMixVoice* voice) {
    if (voice->channel < 0)
        return;
    ASSERT(m_channels[voice->channel] == voice);
    m_channels[voice->channel] = nullptr;
    voice->channel = -1;
    --m_playing;
}

bool CSndMixer::VoicePlay(SndMixVoice* voice, bool looping) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    voice->position = 0;
    voice->looping = looping;
    // A playing voice keeps its channel and only restarts, so it never takes two slots.
    if (voice->channel >= 0)
        return true;
    for (uint32_t index = 0; index < SND_MIXER_CHANNELS; ++index) {
        if (m_channels[index])
            continue;
        m_channels[index] = voice;
        voice->channel = (int32_t)index;
        ++m_playing;
        // SetListener and SetRolloff skip voices without a channel, so a 3D voice's gains may be
        // out of date by the time it gets one.
        IRecomputeGains(voice);
        return true;
    }
    return false;
}

void CSndMixer::VoiceStop(SndMixVoice* voice) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    IUnbind(voice);
}

bool CSndMixer::VoiceIsPlaying(SndMixVoice* voice) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    return voice->channel >= 0;
}

uint32_t CSndMixer::VoiceGetPosition(SndMixVoice* voice) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    // Drops the fraction, so the result is always a whole frame's offset: frame 100 of a stereo
    // voice is byte 400.
    return (uint32_t)(voice->position >> 32) * 2u * voice->channels;
}

void CSndMixer::VoiceEndLoop(SndMixVoice* voice) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    voice->looping = false;
}

void CSndMixer::VoiceSetVolumeMb(SndMixVoice* voice, int32_t mB) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    voice->volumeMb = mB;
    IRecomputeGains(voice);
}

void CSndMixer::VoiceSetPan(SndMixVoice* voice, float pan) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    voice->pan = pan;
    IRecomputeGains(voice);
}

void CSndMixer::VoiceSetFrequency(SndMixVoice* voice, uint32_t samplesPerSecond) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    voice->step = ((uint64_t)samplesPerSecond << 32) / SND_MIXER_RATE;
}

void CSndMixer::VoiceSetDistances(SndMixVoice* voice, float minDistance, float maxDistance) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    voice->minDistance = minDistance;
    voice->maxDistance = maxDistance;
    IRecomputeGains(voice);
}

void CSndMixer::VoiceSetPosition(SndMixVoice* voice, const Coord3f& position) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    voice->place = position;
    IRecomputeGains(voice);
}

bool CSndMixer::VoiceLock(SndMixVoice* voice, uint32_t offset, uint32_t bytes, void** data1, uint32_t* bytes1,
                          void** data2, uint32_t* bytes2) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    uint8_t* const base = voice->data->bytes.Data();
    const uint32_t size = voice->data->bytes.Count();
    *data1 = nullptr;
    *bytes1 = 0;
    *data2 = nullptr;
    *bytes2 = 0;
    // Once offset is known to be below size, the subtraction that follows cannot wrap below zero.
    if (offset >= size || bytes > size)
        return false;
    // With 1000 bytes of data, 300 bytes at offset 900 become 100 at the end and 200 from the
    // start.
    const uint32_t first = std::min(bytes, size - offset);
    *data1 = base + offset;
    *bytes1 = first;
    if (first < bytes) {
        *data2 = base;
        *bytes2 = bytes - first;
    }
    return true;
}

uint32_t CSndMixer::VoiceGetBytes(SndMixVoice* voice) {
    ASSERT(voice);
    CCritSectLock hold(m_lock);
    return voice->data->bytes.Count();
}

bool CSndMixer::VoiceIs3d(SndMixVoice* voice) {
    ASSERT(voice);
    // Needs no lock, as is3d does not change once the voice has been handed out.
    return voice->is3d;
}

void CSndMixer::SetListener(const Coord3f& position, const Coord3f& forward) {
    CCritSectLock hold(m_lock);
    m_listener = position;
    m_forward = forward;
    // 2D gains do not depend on the listener, and idle voices are brought up to date by VoicePlay.
    for (SndMixVoice* voice : m_channels) {
        if (voice && voice->is3d)
            IRecomputeGains(voice);
    }
}

void CSndMixer::SetRolloff(float rolloff) {
    CCritSectLock hold(m_lock);
    m_rolloff = rolloff;
    for (SndMixVoice* voice : m_channels) {
        if (voice && voice->is3d)
            IRecomputeGains(voice);
    }
}

uint32_t CSndMixer::GetPlayingCount() {
    CCritSectLock hold(m_lock);
    return m_playing;
}

uint64_t CSndMixer::GetRenderedFrames() {
    CCritSectLock hold(m_lock);
    return m_rendered;
}

// Gains are worked out when something changes, on the caller's thread, so
// that the output's thread only multiplies.
void CSndMixer::IRecomputeGains(SndMixVoice* voice) {
    float gain = SndMixerGainOfMb(voice->volumeMb);
    float pan = voice->pan;
    if (voice->is3d) {
        const float dx = voice->place.x - m_listener.x;
        const float dy = voice->place.y - m_listener.y;
        const float dz = voice->place.z - m_listener.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        gain *= SndMixerDistanceGain(distance, voice->minDistance, voice->maxDistance, m_rolloff);
        pan = SndMixerDirectionPan(m_listener, m_forward, voice->place);
    }
    float left = 0.0f;
    float right = 0.0f;
    SndMixerPanGains(pan, voice->channels == 2, &left, &right);
    voice->gainLeft = gain * left;
    voice->gainRight = gain * right;
}

namespace {

// Mixes one voice into mix; false once a one-shot has ended.
template <uint32_t CHANNELS>
bool IMixVoice(SndMixVoice* voice, float* mix, uint32_t frames) {
    const int16_t* const samples = reinterpret_cast<const int16_t*>(voice->data->bytes.Data());
    const uint32_t count = voice->frames;
    // An empty voice ends at its first render, which also keeps the modulo below from dividing by
    // zero.
    if (!count)
        return false;
    const uint64_t end = (uint64_t)count << 32;
    const float gainLeft = voice->gainLeft;
    const float gainRight = voice->gainRight;
    uint64_t position = voice->position;
    const uint64_t step = voice->step;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        if (position >= end) {
            if (!voice->looping) {
                voice->position = end;
                return false;
            }
            // A remainder, not one subtraction, as a large step over short data can pass the end
            // several times. The fraction survives: 100.5 in a loop of 100 frames becomes 0.5.
            position %= end;
        }
        const uint32_t index = (uint32_t)(position >> 32);
        const float fraction = (float)(uint32_t)position * (1.0f / 4294967296.0f);
        // The sample after the last is the first again for a loop; a
        // one-shot holds its last one.
        const uint32_t next = index + 1 < count ? index + 1 : (voice->looping ? 0 : index);
        if constexpr (CHANNELS == 1) {
            const float a = samples[index];
            const float s = a + (samples[next] - a) * fraction;
            mix[2 * frame] += s * gainLeft;
            mix[2 * frame + 1] += s * gainRight;
        } else {
            const float a = samples[2 * index];
            const float b = samples[2 * index + 1];
            mix[2 * frame] += (a + (samples[2 * next] - a) * fraction) * gainLeft;
            mix[2 * frame + 1] += (b + (samples[2 * next + 1] - b) * fraction) * gainRight;
        }
        position += step;
    }
    // A loop's cursor reads inside its data, as the decode thread expects.
    if (voice->looping && position >= end)
        position %= end;
    // A one-shot that reaches its end on a chunk's last step still counts as playing; the next
    // chunk finds it past the end and returns false.
    voice->position = position;
    return true;
}

} // namespace

void CSndMixer::IRenderChunk(int16_t* out, uint32_t frames) {
    // The mix buffer holds exactly this many stereo frames.
    ASSERT(frames <= SND_MIXER_CHUNK_FRAMES);
    CCritSectLock hold(m_lock);
    std::fill(m_mix, m_mix + 2 * frames, 0.0f);
    // By reference, so that clearing voice below empties the table's slot. The ended voice is not
    // deleted; its holders still have their references.
    for (SndMixVoice*& voice : m_channels) {
        if (!voice)
            continue;
        const bool goesOn =
            voice->channels == 1 ? IMixVoice<1>(voice, m_mix, frames) : IMixVoice<2>(voice, m_mix, frames);
        if (!goesOn) {
            voice->channel = -1;
            voice = nullptr;
            --m_playing;
        }
    }
    m_rendered += frames;
    for (uint32_t i = 0; i < 2 * frames; ++i) {
        const float rounded = std::nearbyint(m_mix[i]);
        // Voices add up in float, so loud sums are clipped only here. Clamping must come before
        // the cast, which is undefined for values outside the 16-bit range.
        out[i] = (int16_t)std::clamp(rounded, -32768.0f, 32767.0f);
    }
}

void CSndMixer::Render(int16_t* out, uint32_t frames) {
    while (frames) {
        // 2500 frames go out as 1024, 1024 and 452. The lock is free between chunks, so other
        // threads can get in during a long fill.
        const uint32_t chunk = std::min(frames, SND_MIXER_CHUNK_FRAMES);
        IRenderChunk(out, chunk);
        out += 2 * chunk;
        frames -= chunk;
    }
}

// Static, so that it can be passed as a plain function pointer; the mixer comes back through the
// first argument.
void CSndMixer::RenderProc(void* mixer, int16_t* out, uint32_t frames) {
    static_cast<CSndMixer*>(mixer)->Render(out, frames);
}

namespace {

CSndMixer s_mixer;

} // namespace

CSndMixer* SndMixerGet() {
    return &s_mixer;
}

bool SndMixerOpenOutput(uint32_t frames) {
    return OsSoundOpen(frames, CSndMixer::RenderProc, &s_mixer);
}

void SndMixerCloseOutput() {
    OsSoundClose();
}

bool SndMixerIsOutputRemoved() {
    return OsSoundIsRemoved();
}
