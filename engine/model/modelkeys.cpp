// Key tracks: the search and the blended values.
//
// Fractions are taken from 64-bit time differences: neighbouring keys may
// lie more than 2^31 units apart, and the difference of two 32-bit times
// must not overflow before it becomes a float.
#include "engine/model/modelkeysint.h"

#include "engine/model/modeltimeint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cmath>

namespace {

// The search itself, over times read by load(i).
template <typename Load>
ModelKeySpot IKeyFind(Load load, uint32_t count, int32_t time) {
    ASSERT(count != 0);
    // The one-key test must come first: the end case below would compute count - 2, which wraps
    // for a single key.
    if (count == 1 || time <= load(0))
        return {0, 0.0f};
    // The end of the track is the end of its last segment, not the start of a new one, so key
    // segment + 1 exists whenever count is at least 2: four keys give {2, 1.0}.
    if (time >= load(count - 1))
        return {count - 2, 1.0f};
    uint32_t lo = 0;
    uint32_t hi = count - 1;
    // Holds load(lo) <= time < load(hi) until the two are neighbours. With times 0, 100, 200, 400
    // and time 250, lo goes 0, 1, 2 and the fraction is 50 / 200 = 0.25.
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (time < load(mid))
            hi = mid;
        else
            lo = mid;
    }
    const int32_t from = load(lo);
    const int32_t to = load(lo + 1);
    ASSERTMSG(to > from, "keyTimes[lo+1]>keyTimes[lo]");
    const float fraction = (float)((int64_t)time - from) / (float)((int64_t)to - from);
    return {lo, fraction};
}

float ILerp(float a, float b, float fraction) {
    // The form matters to the bits: (1 - fraction) * a + fraction * b would round differently.
    return a + fraction * (b - a);
}

} // namespace

ModelKeySpot IModelKeyFind(const int32_t* times, uint32_t count, int32_t time) {
    ASSERT(times);
    return IKeyFind([times](uint32_t i) { return times[i]; }, count, time);
}

ModelKeySpot IModelKeyFindBytes(const uint8_t* timeBytes, uint32_t count, int32_t time) {
    ASSERT(timeBytes);
    // The cast to signed keeps keys before 0 in order; the index is widened before it is scaled to
    // bytes.
    return IKeyFind([timeBytes](uint32_t i) { return (int32_t)ByteLoadLe32(timeBytes + (size_t)i * 4); },
                    count, time);
}

uint32_t IModelKeyStep(const int32_t* times, uint32_t count, int32_t time) {
    ASSERT(times);
    ASSERT(count != 0);
    // Answered first because the loop stops with lo at most count - 2. For times 10, 20, 30, time
    // 30 gives 2 here, time 25 gives 1 and time 5 leaves lo at 0.
    if (time >= times[count - 1])
        return count - 1;
    uint32_t lo = 0;
    uint32_t hi = count - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (time < times[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

void IModelKeyValue(const ModelKeyTrack& track, uint32_t width, int32_t time, float* out) {
    ASSERT(track.count != 0);
    ASSERT(out);
    // A single key has no second one to blend with: b below would point past the values.
    if (track.count == 1) {
        for (uint32_t i = 0; i < width; ++i)
            out[i] = track.values[i];
        return;
    }
    const ModelKeySpot spot = IModelKeyFind(track.times, track.count, time);
    const float* a = track.values + (size_t)spot.segment * width;
    const float* b = a + width;
    for (uint32_t i = 0; i < width; ++i)
        out[i] = ILerp(a[i], b[i], spot.fraction);
}

uint8_t IModelLerpByte(uint8_t a, uint8_t b, float fraction) {
    // The difference is taken signed, so falling values blend too: 10 to 13 and 13 to 10 both give
    // 11.5 at one half, stored as 11.
    return (uint8_t)(int32_t)((float)a + fraction * (float)((int32_t)b - (int32_t)a));
}

void IModelKeyBytes(const uint8_t* timeBytes, const uint8_t* values, uint32_t count, uint32_t width,
                    int32_t time, uint8_t* out) {
    ASSERT(values);
    ASSERT(out);
    const ModelKeySpot spot = IModelKeyFindBytes(timeBytes, count, time);
    const uint8_t* a = values + (size_t)spot.segment * width;
    // With one key both ends are the same key, so nothing past the values is read.
    const uint8_t* b = count == 1 ? a : a + width;
    for (uint32_t i = 0; i < width; ++i)
        out[i] = IModelLerpByte(a[i], b[i], spot.fraction);
}

void IModelQuatBlend(const float a[4], const float b[4], float fraction, float out[4]) {
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation; negating b when the dot product is negative keeps the blend
    // on the shorter arc.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    const float keep = 1.0f - fraction;
    float q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = keep * a[i] + fraction * (sign * b[i]);
    const float m = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // Written as a negated comparison so that a NaN length also lands here, not only zero.
    if (!(m > 0.0f) || !std::isfinite(m)) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    float r;
    if (m > 1.1f || m < 0.9f) {
        r = 1.0f / std::sqrt(m);
    } else {
        const float t = 3.0f - m;
        // Two Newton steps for 1 / sqrt(m) from a first guess of 1, folded into one expression. At
        // m = 1, t is 2 and r is exactly 1; at m = 0.9, r is about 1.05407 against a true 1.05409.
        r = t * (12.0f - m * (t * t)) * 0.0625f;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = q[i] * r;
}

void IModelKeyRotation(const ModelKeyTrack& track, int32_t time, float out[4]) {
    ASSERT(track.count != 0);
    // A constant track hands out its key as stored, without the renormalising that a blend
    // applies.
    if (track.count == 1) {
        for (int i = 0; i < 4; ++i)
            out[i] = track.values[i];
        return;
    }
    const ModelKeySpot spot = IModelKeyFind(track.times, track.count, time);
    const float* a = track.values + (size_t)spot.segment * 4;
    IModelQuatBlend(a, a + 4, spot.fraction, out);
}

void IModelQuatToRows(const float q[4], const float translation[3], float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Expects q at unit length, as nothing here divides by it. (0, 0, 0, 1) gives the identity,
    // and a quarter turn about z (z = w = 0.7071) gives rows[0][1] = 1 and rows[1][0] = -1.
    rows[0][0] = 1.0f - 2.0f * (y * y + z * z);
    rows[0][1] = 2.0f * (x * y + z * w);
    rows[0][2] = 2.0f * (x * z - y * w);
    rows[0][3] = translation[0];
    rows[1][0] = 2.0f * (x * y - z * w);
    rows[1][1] = 1.0f - 2.0f * (x * x + z * z);
    rows[1][2] = 2.0f * (y * z + x * w);
    rows[1][3] = translation[1];
    rows[2][0] = 2.0f * (x * z + y * w);
    rows[2][1] = 2.0f * (y * z - x * w);
    rows[2][2] = 1.0f - 2.0f * (x * x + y * y);
    rows[2][3] = translation[2];
}

int32_t IModelTexAnimTime(const ModelTexAnim& anim, int32_t sequenceTime, int64_t globalTime) {
    if (!(anim.flags & MODEL_TEXANIM_GLOBAL_TIME))
        return sequenceTime;
    // The later of the two last keys wins: an offset track ending at 500 and a scale track ending
    // at 800 give 800. An empty track is skipped, since count - 1 would wrap.
    int32_t period = 0;
    if (anim.offset.count)
        period = anim.offset.times[anim.offset.count - 1];
    if (anim.scale.count && anim.scale.times[anim.scale.count - 1] > period)
        period = anim.scale.times[anim.scale.count - 1];
    // A period of no length (or one from keys before 0) stands still.
    if (period <= 0)
        return 0;
    return IModelTimeInPeriod(globalTime, period);
}

ModelKeyedTrack IModelKeyedTrackOf(const uint8_t* record) {
    ASSERT(record);
    const uint32_t count = ByteLoadLe32(record + 4);
    const uint8_t* const times = record + MODEL_KEYED_HEAD_BYTES;
    // The values start where the times end: for three keys the times are at byte 8 of the record
    // and the values at byte 20.
    return {count, times, times + (size_t)count * 4};
}

int32_t IModelKeyedTrackTime(const ModelKeyedTrack& track, bool onSequence, int32_t sequenceTime,
                             int64_t globalTime) {
    if (onSequence)
        return sequenceTime;
    // Also keeps an empty track from indexing key count - 1.
    if (track.count < 2)
        return 0;
    const int64_t first = (int32_t)ByteLoadLe32(track.times);
    const int64_t last = (int32_t)ByteLoadLe32(track.times + (size_t)(track.count - 1) * 4);
    // Keys spread wider than 2^31 units have no period a clock can take.
    const int64_t period = last - first;
    if (period <= 0 || period > INT32_MAX)
        return 0;
    return IModelTimeInPeriod(globalTime, (int32_t)period);
}

uint32_t IModelKeyedColor(const ModelKeyedTrack& track, int32_t time, float alphaScale) {
    ASSERT(track.count != 0);
    ASSERT(alphaScale >= 0.0f && alphaScale <= 1.0f);
    uint8_t bytes[4];
    IModelKeyBytes(track.times, track.values, track.count, 4, time, bytes);
    // The asserted range of alphaScale keeps the product within a byte, so the shift below loses
    // nothing: 200 at 0.5 becomes 100.
    const uint32_t alpha = (uint32_t)(alphaScale * (float)bytes[3]);
    return alpha << 24 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[1] << 8 | bytes[0];
}

bool IModelVisTrackShown(const ModelVisTrack& track, uint32_t shownMask, int32_t time) {
    ASSERT(track.parent < MDL_VIS_TRACK_MAX);
    // The parent's bit must already be settled in shownMask, so a caller that builds the mask has
    // to take parents before their children.
    if (!(shownMask & (1u << track.parent)))
        return false;
    if (!track.toggleCount)
        return false;
    const uint32_t toggle = IModelKeyStep(track.toggles, track.toggleCount, time);
    // Only the parity of the index counts. With toggles at 0, 100 and 250, time 120 gives index 1:
    // shown if the initial state is 0, hidden if it is 1. Times before the first toggle read as
    // index 0.
    return (toggle & 1) != track.initialState;
}
