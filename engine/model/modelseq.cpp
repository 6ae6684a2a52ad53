// Sequence states: advancing, looping, crossfades, overlays, deformers and
// the fallback ids.

#include "engine/model/modelseqint.h"

#include "engine/model/mdlskeleton.h"
#include "engine/model/modeltimeint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int MODEL_SEQ_LOG_SEVERITY = 2;
constexpr int MODEL_DEFORMER_LOG_SEVERITY = 0;
// Replacement ids share this range, so a pair whose replacement is 0xFFFFFFFF reads as no pair at
// all in IModelSequenceFindId.
constexpr uint32_t MODEL_SEQ_NO_FALLBACK = 0xFFFFFFFF;
// A deformer table record: a 16-byte head {unused, sequence id, second key,
// bone count} and the bone numbers, counted from 1.
constexpr uint32_t MODEL_DEFORMER_HEAD_BYTES = 16;

// An id and the one tried in its stead when a skeleton has no sequence with the first.
struct ModelSeqFallback {
    uint32_t id;
    uint32_t replacement;
};

// Sorted by id: a lookup is a binary search, which serves as the table's
// hash.
TArray<ModelSeqFallback>* s_fallback;
// Stays set after the table is freed, because an atexit registration cannot be withdrawn and a
// rebuilt table must not add another.
bool s_fallbackExitSet;

void IModelSeqFreeFallbacksAtExit() {
    IModelSeqFreeFallbacks();
}

// The bounds come as 64-bit values because the advance computes in them; both lie on the
// sequence's timeline by now, so the casts lose nothing. A step backwards has from above to and
// reports nothing either.
void IModelSeqHandEvents(const ModelSeqEvents* events, const ModelSequence* sequence, int64_t from,
                         int64_t to) {
    // An empty interval is no event; reporting it would repeat the one at
    // the loop start when an advance lands exactly on the end.
    if (!events || !events->interval || from >= to)
        return;
    events->interval(events->context, sequence, (int32_t)from, (int32_t)to);
}

// Play once, and a loop with no length to loop over: hold at the end.
bool IModelSeqHoldAtEnd(ModelSeqState* state, const ModelSeqEvents* events) {
    const ModelSequence* sequence = state->sequence;
    const int32_t t0 = state->time;
    state->time = sequence->end;
    // False tells the caller that nothing moves any more. The step that reaches the end still
    // answers true, and the next one false, which is when IModelSequencesUpdate drops a play-once
    // deformer.
    if (t0 >= sequence->end)
        return false;
    IModelSeqHandEvents(events, sequence, t0, sequence->end);
    return true;
}

// Needs the table sorted by id, with sequences of one id side by side. Gives the first of them, or
// the place where the id would stand, which is m_seqCount when every id is smaller; callers must
// check the index before reading it.
uint32_t IModelSeqLowerBound(const CModelSkeleton* skel, uint32_t seqId) {
    const ModelSequence* begin = skel->m_sequences;
    const ModelSequence* found =
        std::lower_bound(begin, begin + skel->m_seqCount, seqId,
                         [](const ModelSequence& seq, uint32_t id) { return seq.id < id; });
    return (uint32_t)(found - begin);
}

// The first sequence with the id, or null.
const ModelSequence* IModelSeqFirstMatch(const CModelSkeleton* skel, uint32_t seqId) {
    const uint32_t index = IModelSeqLowerBound(skel, seqId);
    if (index < skel->m_seqCount && skel->m_sequences[index].id == seqId)
        return &skel->m_sequences[index];
    return nullptr;
}

uint32_t IModelSeqFallbackOf(uint32_t seqId) {
    if (!s_fallback)
        return MODEL_SEQ_NO_FALLBACK;
    const ModelSeqFallback* begin = s_fallback->begin();
    const ModelSeqFallback* end = s_fallback->end();
    const ModelSeqFallback* found = std::lower_bound(
        begin, end, seqId, [](const ModelSeqFallback& entry, uint32_t id) { return entry.id < id; });
    if (found == end || found->id != seqId)
        return MODEL_SEQ_NO_FALLBACK;
    return found->replacement;
}

float IModelSeqLengthSeconds(const ModelSequence& sequence) {
    return (float)(sequence.end - sequence.start) * MODEL_TIME_SECONDS_PER_UNIT;
}

// Must run before the new primary is stored, since it copies the old one with its time and flags.
// With rampOut equal to total the old pose's weight falls from the first step: 5000 units in, the
// ramp gives 1 - 5000 / 20000 = 0.75.
void IModelSeqStartCrossfade(ModelAnimState* anim) {
    anim->secondary = anim->primary;
    anim->weightFactor = 1.0f;
    anim->total = MODEL_SEQ_CROSSFADE;
    anim->rampIn = 0;
    anim->rampOut = MODEL_SEQ_CROSSFADE;
    anim->elapsed = 0;
}

// Blends the loop's seam: near the start with the end pose, near the end
// with the start pose, the weight falling from one half to nothing over the
// seam.
float IModelSeqBlendSeam(ModelAnimState* anim) {
    // Called only when neither an overlay nor a crossfade runs, because it overwrites the
    // secondary state. Total stays 0, so the next update comes here again, and the weight is
    // returned directly instead of going through weightFactor and the ramp.
    const ModelSeqState& primary = anim->primary;
    const ModelSequence* sequence = primary.sequence;
    if (primary.flags & (MODEL_PLAY_NO_BLEND | MODEL_PLAY_ONCE))
        return 0.0f;
    // A loop that starts later than the sequence does not join its end to its start, so it gets no
    // seam. The minimum length keeps the two seam zones from overlapping.
    if (sequence->loopStart != 0 || sequence->end - sequence->start <= MODEL_SEQ_SEAM_MIN_LENGTH)
        return 0.0f;
    const int32_t sinceStart = primary.time - sequence->start;
    const int32_t toEnd = sequence->end - primary.time;
    if (sinceStart < MODEL_SEQ_SEAM) {
        anim->secondary = {primary.flags, sequence->end, sequence};
        anim->weightFactor = 0.0f;
        // At the start the weight is 0.5, 5000 units in it is 0.5 - 5000 / 20000 = 0.25, and at
        // 10000 it reaches 0. The zone before the end mirrors this, so both sides of the jump show
        // the same even mix of start and end pose.
        return 0.5f - (float)sinceStart / (float)MODEL_SEQ_SEAM_MIN_LENGTH;
    }
    if (toEnd < MODEL_SEQ_SEAM) {
        anim->secondary = {primary.flags, sequence->start, sequence};
        anim->weightFactor = 0.0f;
        return 0.5f - (float)toEnd / (float)MODEL_SEQ_SEAM_MIN_LENGTH;
    }
    return 0.0f;
}

// The deformer table record of (seqId, 0), or null.
const uint8_t* IModelDeformerRecord(const CModelSkeleton* deformerSkel, uint32_t seqId) {
    const ModelRecords& table = deformerSkel->m_deformers;
    uint8_t* const* begin = table.records;
    uint8_t* const* end = table.records + table.count;
    auto key = [](const uint8_t* record) {
        return (uint64_t)ByteLoadLe32(record + 4) << 32 | ByteLoadLe32(record + 8);
    };
    // The records must be sorted by sequence id, then by second key. Packing the id into the high
    // half makes one 64-bit comparison follow that order: id 5 with second key 0 is 0x500000000.
    const uint64_t wanted = (uint64_t)seqId << 32;
    uint8_t* const* found = std::lower_bound(
        begin, end, wanted, [&](const uint8_t* record, uint64_t k) { return key(record) < k; });
    if (found == end || key(*found) != wanted)
        return nullptr;
    return *found;
}

} // namespace

bool IModelSequenceAdvance(ModelSeqState* state, int32_t delta, const ModelSeqEvents* events) {
    ASSERT(state && state->sequence);
    const ModelSequence* sequence = state->sequence;
    const int64_t s = sequence->start;
    const int64_t e = sequence->end;
    // A frozen state keeps its time but still counts as changed, unless the sequence has no
    // length. So its model is marked dirty at each update and a frozen deformer is not dropped.
    if (state->flags & MODEL_PLAY_FROZEN)
        return e != s;
    const int64_t t0 = state->time;
    // Summed in 64 bits, so a large delta cannot overflow the 32-bit time before it is wrapped or
    // held.
    const int64_t t = t0 + delta;
    if (s <= t && t < e) {
        state->time = (int32_t)t;
        IModelSeqHandEvents(events, sequence, t0, t);
        return true;
    }
    // A sequence without length can never satisfy the range test above, so it ends here with its
    // time untouched and counts as unchanged.
    if (e == s)
        return false;
    const int64_t l = s + sequence->loopStart;
    // The skeleton parse refuses a loop start at or past the length; a
    // state that still meets one holds at its end rather than divide by an
    // empty loop.
    if ((state->flags & MODEL_PLAY_ONCE) || l >= e)
        return IModelSeqHoldAtEnd(state, events);
    const int64_t loop = e - l;
    // What runs past the end is carried into the loop. With start 1000, end 5000 and loopStart
    // 1000, l is 2000 and loop 3000; t = 5500 gives 2000 + 3500 % 3000 = 2500, 500 past the loop's
    // start. The listener then gets the stretch up to the end, followed by 2000 to 2500.
    state->time = (int32_t)(t >= e ? l + (t - l) % loop : e - (e - t) % loop);
    IModelSeqHandEvents(events, sequence, t0, e);
    IModelSeqHandEvents(events, sequence, l, state->time);
    return true;
}

// The share of the secondary state before weightFactor is applied: rising from 0 to 1 over rampIn,
// 1 in between, falling to 0 over the last rampOut units. With rampIn 4000, an elapsed time of
// 1000 gives 0.25. A ramp of 0 is skipped, which also avoids dividing by it.
float IModelSequenceRamp(const ModelAnimState* anim) {
    ASSERT(anim);
    const int32_t x = anim->elapsed;
    const int32_t total = anim->total;
    if (anim->rampIn > 0 && x < anim->rampIn)
        return 1.0f - (float)(anim->rampIn - x) / (float)anim->rampIn;
    if (anim->rampOut > 0 && x > total - anim->rampOut)
        return 1.0f - (float)(x + anim->rampOut - total) / (float)anim->rampOut;
    return 1.0f;
}

float IModelSequencesUpdate(ModelAnimState* anim, int32_t delta, uint32_t* modelFlags,
                            const ModelSeqEvents* events) {
    ASSERT(anim && modelFlags);
    // The primary goes first, so that the seam blend further down sees its new time. It must have
    // a sequence by now, as IModelSequenceAdvance asserts.
    if (IModelSequenceAdvance(&anim->primary, delta, events))
        *modelFlags |= MODEL_FLAG_DIRTY;
    float w = 0.0f;
    if (anim->overlay) {
        anim->elapsed += delta;
        // An overlay lives only while elapsed lies strictly between 0 and total. Otherwise all
        // three fields are cleared, the weight stays 0, and the next update may blend the seam
        // again.
        if (0 < anim->elapsed && anim->elapsed < anim->total) {
            w = IModelSequenceRamp(anim) * anim->weightFactor;
            if (IModelSequenceAdvance(&anim->secondary, delta, events))
                *modelFlags |= MODEL_FLAG_DIRTY;
        } else {
            anim->elapsed = 0;
            anim->total = 0;
            anim->overlay = 0;
        }
    } else if (anim->total != 0) {
        anim->elapsed += delta;
        if (0 < anim->elapsed && anim->elapsed < anim->total) {
            w = IModelSequenceRamp(anim) * anim->weightFactor;
            IModelSequenceAdvance(&anim->secondary, delta, events);
        } else {
            anim->total = 0;
            anim->elapsed = 0;
        }
    } else {
        w = IModelSeqBlendSeam(anim);
    }
    // A deformer whose sequence stopped changing has done its work.
    uint32_t kept = 0;
    // Survivors move down in place and keep their relative order, so the array stays sorted by
    // bone without another sort.
    for (uint32_t i = 0; i < anim->deformers.Count(); ++i) {
        ModelSeqDeformer deformer = anim->deformers[i];
        if (!IModelSequenceAdvance(&deformer.state, delta, events))
            continue;
        *modelFlags |= MODEL_FLAG_DIRTY;
        anim->deformers[kept++] = deformer;
    }
    anim->deformers.Shrink(kept);
    return w;
}

// When a crossfade is under way, the weight of the fading pose decides. Below one half, the
// present primary becomes the new fading pose and the fade restarts; at one half or more, the
// older pose goes on fading and the present primary is dropped. At 5000 of 20000 units the weight
// is 0.75, so the fade is kept; at 15000 it is 0.25, so it restarts.
void IModelSequencePlay(ModelAnimState* anim, const ModelSequence* sequence, uint32_t playFlags,
                        uint32_t* modelFlags) {
    ASSERT(anim && sequence && modelFlags);
    // Only the flags change here: time, crossfade and overlay run on as they were. For any other
    // sequence the keep-time flag has no effect in this test and the play starts anew.
    if ((playFlags & MODEL_PLAY_KEEP_TIME) && anim->primary.sequence == sequence) {
        anim->primary.flags = playFlags;
        *modelFlags |= MODEL_FLAG_DIRTY;
        return;
    }
    if (playFlags & MODEL_PLAY_NO_BLEND) {
        anim->elapsed = 0;
        anim->total = 0;
        anim->weightFactor = 0.0f;
        anim->overlay = 0;
    } else if (anim->overlay) {
        // The overlay has not yet taken over: the old primary fades out from
        // its present share, over a time in proportion to it.
        const float x = IModelSequenceRamp(anim) * anim->weightFactor;
        // With a share of one half or more the overlay remains the secondary state and goes on
        // over the new primary.
        if (x < 0.5f) {
            anim->secondary = anim->primary;
            // The old primary starts its fade at the share it had: with the overlay at 0.25 that
            // is 0.75. This relies on x having been taken before these fields are overwritten.
            anim->weightFactor = 1.0f - x;
            anim->total = (int32_t)(x * 0.2f * (float)MODEL_TIME_UNITS_PER_SECOND);
            anim->rampOut = anim->total;
            anim->rampIn = 0;
            // From the fade's start: left at the overlay's elapsed time the
            // fade would end before it began.
            anim->elapsed = 0;
        }
    } else if (anim->primary.sequence &&
               (anim->elapsed >= anim->total || IModelSequenceRamp(anim) * anim->weightFactor < 0.5f)) {
        // The old primary fades out; a model that played nothing yet has
        // nothing to fade, hence the test of its sequence.
        IModelSeqStartCrossfade(anim);
    }
    // Stored last, because the branches above still copy the old primary into the secondary state.
    anim->primary = {playFlags, (playFlags & MODEL_PLAY_FROM_END) ? sequence->end : sequence->start,
                     sequence};
    *modelFlags |= MODEL_FLAG_DIRTY;
}

// When the id is absent, count is 0 and first is the place where it would stand, possibly one past
// the table. No fallback is tried here.
void IModelSequenceFindRange(const CModelSkeleton* skel, uint32_t seqId, uint32_t* count, uint32_t* first) {
    ASSERTMSG(count, "seqCount");
    ASSERTMSG(first, "seqStartIndex");
    ASSERT(skel);
    const uint32_t index = IModelSeqLowerBound(skel, seqId);
    uint32_t end = index;
    while (end < skel->m_seqCount && skel->m_sequences[end].id == seqId)
        ++end;
    *count = end - index;
    *first = index;
}

const ModelSequence* IModelSequenceFindId(const CModelSkeleton* skel, uint32_t seqId) {
    ASSERT(skel);
    if (!skel->m_seqCount)
        return nullptr;
    if (const ModelSequence* match = IModelSeqFirstMatch(skel, seqId))
        return match;
    // One fallback only: a replacement the skeleton lacks is not looked up
    // again.
    const uint32_t replacement = IModelSeqFallbackOf(seqId);
    if (replacement != MODEL_SEQ_NO_FALLBACK) {
        if (const ModelSequence* match = IModelSeqFirstMatch(skel, replacement))
            return match;
    }
    return &skel->m_sequences[0];
}

const ModelSequence* IModelSequenceBlend(ModelAnimState* anim, const CModelSkeleton* skel, uint32_t seqIndex,
                                         float startSeconds, float blendSeconds, float rampInSeconds,
                                         float rampOutSeconds, float blendRatio, uint32_t* modelFlags) {
    ASSERT(anim && skel && modelFlags);
    ASSERTMSG(blendRatio > 0 && blendRatio <= 1.0f, "blendRatio > 0 && blendRatio <= 1.0f");
    const int32_t startTime = IModelTimeFromSeconds(startSeconds);
    const int32_t blendTime = IModelTimeFromSeconds(blendSeconds);
    const int32_t rampInTime = IModelTimeFromSeconds(rampInSeconds);
    const int32_t rampOutTime = IModelTimeFromSeconds(rampOutSeconds);
    if (!skel->m_seqCount)
        return nullptr;
    ASSERTMSG((int64_t)rampInTime + rampOutTime <= blendTime, "rampInTime+rampOutTime<=blendTime");
    // One overlay at a time: a second is refused until the first has run out. A running crossfade
    // is not protected, and its fading pose is replaced by the overlay.
    if (anim->overlay)
        return nullptr;
    ASSERTMSG(seqIndex < skel->m_seqCount, "seqIndex < m_skel->m_seqCount");
    const ModelSequence* sequence = &skel->m_sequences[seqIndex];
    anim->total = blendTime;
    anim->weightFactor = blendRatio;
    anim->elapsed = 0;
    anim->rampIn = rampInTime;
    anim->rampOut = rampOutTime;
    // A start beyond the sequence is cut to its end: start 1000 plus 9000 with end 5000 gives
    // 5000. The sum is 64-bit so that it cannot overflow before the cut.
    const int64_t start = std::min<int64_t>((int64_t)sequence->start + startTime, sequence->end);
    anim->secondary = {0, (int32_t)start, sequence};
    // This flag sends IModelSequencesUpdate down its overlay branch; the primary plays on beneath.
    anim->overlay = 1;
    *modelFlags |= MODEL_FLAG_DIRTY;
    return sequence;
}

void IModelSequenceGetInfo(const CModelSkeleton* skel, const char16_t* skelName, uint32_t seqIndex,
                           ModelSequenceInfo* data) {
    ASSERT(skel);
    ASSERTMSG(data, "data");
    *data = {};
    if (!skel->m_seqCount)
        return;
    if (seqIndex >= skel->m_seqCount) {
        LogPrintA(MODEL_SEQ_LOG_SEVERITY, "Attempt to query invalid sequence %d on model %S", (int)seqIndex,
                  skelName ? skelName : u"");
        seqIndex = 0;
    }
    const ModelSequence& sequence = skel->m_sequences[seqIndex];
    *data = {sequence.id, IModelSeqLengthSeconds(sequence), sequence.motion};
}

void ModelSetSequenceFallbacks(uint32_t count, const uint32_t pairs[][2]) {
    // The table must be freed before another is set. An empty list also makes a table, so it too
    // blocks a second call.
    ASSERTMSG(!s_fallback, "!s_fallback");
    ASSERT(pairs || !count);
    s_fallback = new TArray<ModelSeqFallback>(count ? count : 1);
    for (uint32_t i = 0; i < count; ++i)
        s_fallback->Add({pairs[i][0], pairs[i][1]});
    // A later pair of the same id replaces an earlier one, as a table keyed
    // by id would have it.
    std::stable_sort(s_fallback->begin(), s_fallback->end(),
                     [](const ModelSeqFallback& a, const ModelSeqFallback& b) { return a.id < b.id; });
    // The stable sort left pairs of one id in the order given, so overwriting the last kept entry
    // lets the latest win: {5,1}, {3,9}, {5,2} sort to {3,9}, {5,1}, {5,2} and end as {3,9},
    // {5,2}.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s_fallback->Count(); ++i) {
        if (kept && (*s_fallback)[kept - 1].id == (*s_fallback)[i].id)
            (*s_fallback)[kept - 1] = (*s_fallback)[i];
        else
            (*s_fallback)[kept++] = (*s_fallback)[i];
    }
    s_fallback->Shrink(kept);
    // The table serves until the program ends, which frees it; one routine
    // serves every table, should one be built again after a free.
    if (!s_fallbackExitSet) {
        std::atexit(IModelSeqFreeFallbacksAtExit);
        s_fallbackExitSet = true;
    }
}

void IModelSeqFreeFallbacks() {
    delete s_fallback;
    // Null makes lookups answer that there is no fallback, and lets ModelSetSequenceFallbacks
    // build a new table.
    s_fallback = nullptr;
}

void IModelDeformerAdd(ModelAnimState* anim, const CModelSkeleton* skel, const CModelSkeleton* deformerSkel,
                       const char16_t* skelName, uint32_t skelFileId, uint32_t seqId, float weight,
                       uint32_t playFlags, uint32_t* modelFlags) {
    ASSERT(anim && skel && modelFlags);
    const char16_t* name = skelName ? skelName : u"";
    // Only an exact match counts here, with neither fallback nor first sequence. Since it is
    // always the first match in the same table, deformers can be recognised later by comparing
    // pointers.
    const ModelSequence* sequence = skel->m_seqCount ? IModelSeqFirstMatch(skel, seqId) : nullptr;
    if (!sequence) {
        LogPrintA(MODEL_DEFORMER_LOG_SEVERITY, "model %S has no deformers for sequence 0x%x", name, seqId);
        return;
    }
    weight = std::clamp(weight, 0.0f, 1.0f);
    bool refreshed = false;
    for (ModelSeqDeformer& deformer : anim->deformers) {
        if (deformer.state.sequence != sequence)
            continue;
        deformer.state.flags = playFlags;
        if (!(playFlags & MODEL_PLAY_KEEP_TIME))
            deformer.state.time = sequence->start;
        refreshed = true;
    }
    // A deformer already playing is restarted, or only given new flags, and keeps its bones and
    // weight. Returning here prevents a second set of entries for the same bones.
    if (refreshed) {
        *modelFlags |= MODEL_FLAG_DIRTY;
        return;
    }
    const uint8_t* record = deformerSkel ? IModelDeformerRecord(deformerSkel, seqId) : nullptr;
    if (!record) {
        if (skelFileId)
            LogPrintA(MODEL_DEFORMER_LOG_SEVERITY, "model %#08x has no deformers for sequence 0x%x:%d",
                      skelFileId, seqId, 0);
        else
            LogPrintA(MODEL_DEFORMER_LOG_SEVERITY, "model %S has no deformers for sequence 0x%x:%d", name,
                      seqId, 0);
        return;
    }
    const uint32_t boneCount = ByteLoadLe32(record + 12);
    for (uint32_t i = 0; i < boneCount; ++i) {
        // Bone numbers follow the head, four bytes each, so the third (i = 2) is at byte 24. A
        // zero would wrap when 1 is subtracted below.
        const uint32_t bone = ByteLoadLe32(record + MODEL_DEFORMER_HEAD_BYTES + 4 * i);
        // The skeleton parse refused bone numbers outside the skeleton.
        ASSERT(bone && bone <= deformerSkel->m_geoAnimCount);
        anim->deformers.Add({{playFlags, sequence->start, sequence}, bone - 1, weight});
    }
    // Several sequences may deform one bone; the stable sort keeps their entries in the order they
    // were added.
    std::stable_sort(anim->deformers.begin(), anim->deformers.end(),
                     [](const ModelSeqDeformer& a, const ModelSeqDeformer& b) { return a.bone < b.bone; });
    *modelFlags |= MODEL_FLAG_DIRTY;
}

void IModelDeformerSetTime(ModelAnimState* anim, const CModelSkeleton* skel, uint32_t seqId, float fraction) {
    ASSERT(anim && skel);
    const ModelSequence* sequence = skel->m_seqCount ? IModelSeqFirstMatch(skel, seqId) : nullptr;
    if (!sequence)
        return;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // With start 1000, end 5000 and fraction 0.25 this is 2000. A very long sequence can round
    // upwards as a float, hence the limit to the end below. A play-once deformer put at its end is
    // dropped by the next forward update, unless it is frozen.
    const int32_t time = sequence->start + (int32_t)(fraction * (float)(sequence->end - sequence->start));
    for (ModelSeqDeformer& deformer : anim->deformers) {
        if (deformer.state.sequence == sequence)
            deformer.state.time = std::min(time, sequence->end);
    }
}

void IModelDeformerRemove(ModelAnimState* anim, const CModelSkeleton* skel, uint32_t seqId) {
    ASSERT(anim && skel);
    const ModelSequence* sequence = skel->m_seqCount ? IModelSeqFirstMatch(skel, seqId) : nullptr;
    if (!sequence)
        return;
    // Closes the gaps in place, which preserves the order by bone.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < anim->deformers.Count(); ++i) {
        if (anim->deformers[i].state.sequence != sequence)
            anim->deformers[kept++] = anim->deformers[i];
    }
    anim->deformers.Shrink(kept);
}
