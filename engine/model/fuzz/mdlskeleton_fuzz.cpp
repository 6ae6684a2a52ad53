// Skeleton chunks as arbitrary bytes, after two bytes that give the lineage
// and sound name counts the loader would have set. A chunk the parse takes
// satisfies everything the animation relies on without checking again; one
// it refuses leaves nothing parsed.

#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/mdlskeleton.h"

#include "engine/model/mdlfileint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Reads every key of a track, so the sanitizer sees any that is not there.
float TouchTrack(const ModelKeyTrack& track, uint32_t width) {
    // Times must rise strictly, so a repeated time fails. Values lie key after key, width floats
    // each: with width 3, key 2 reads values 6 to 8.
    float sum = 0.0f;
    for (uint32_t key = 0; key < track.count; ++key) {
        ASSERT(!key || track.times[key] > track.times[key - 1]);
        for (uint32_t value = 0; value < width; ++value)
            sum += track.values[key * width + value];
    }
    return sum;
}

// Each record gives its own length: headBytes, then as many entries of entryBytes as the word at
// nOffset says. With 12, 16 and 4, as for the deformers, a word of 3 makes 16 + 3 * 4 = 28 bytes,
// and every one is read.
uint32_t TouchRecords(const ModelRecords& records, uint32_t nOffset, uint32_t headBytes,
                      uint32_t entryBytes) {
    uint32_t sum = 0;
    for (uint32_t record = 0; record < records.count; ++record) {
        const uint8_t* head = records.records[record];
        // Widened before the multiplication, since a count of 0x40000000 with 4-byte entries would
        // wrap to 0 in 32 bits and hide the missing bytes.
        const uint64_t bytes = headBytes + (uint64_t)ByteLoadLe32(head + nOffset) * entryBytes;
        for (uint64_t byte = 0; byte < bytes; ++byte)
            sum += head[byte];
    }
    return sum;
}

void CheckParsed(const CModelSkeleton& s) {
    ASSERT(s.m_seqCount && s.m_geoAnimCount);
    for (uint32_t index = 0; index < s.m_seqCount; ++index) {
        const ModelSequence& sequence = s.m_sequences[index];
        ASSERT(sequence.lineage <= s.m_lineageCount);
        ASSERT(sequence.start <= sequence.end);
        ASSERT(sequence.loopStart >= 0);
        // A loopStart of 0 is exempt, so a sequence that ends where it starts can pass. Otherwise
        // it must fall short of the length: from 100 to 400, 299 passes and 300 fails. The 64-bit
        // cast keeps the subtraction from overflowing.
        ASSERT(!sequence.loopStart || (int64_t)sequence.loopStart < (int64_t)sequence.end - sequence.start);
        // Ids are in ascending order and may repeat.
        ASSERT(!index || sequence.id >= s.m_sequences[index - 1].id);
        // The events pointer is checked only when there are events; the range must then lie whole
        // within m_events.
        ASSERT(!sequence.eventCount ||
               (sequence.events >= s.m_events &&
                sequence.events + sequence.eventCount <= s.m_events + s.m_eventCount));
    }
    uint32_t depth = 0;
    uint32_t actionPoints = 0;
    // Volatile, so the compiler must carry out the stores and cannot drop the reads that feed
    // them.
    volatile float sink = 0.0f;
    for (uint32_t index = 0; index < s.m_geoAnimCount; ++index) {
        const ModelBone& bone = s.m_bones[index];
        // Each bone pops some levels off the stack, then pushes itself. Pops of 0, 0, 2 give
        // depths 1, 2, 1; a further pop of 2 would fail. The first bone can only pop 0.
        const uint32_t pops = bone.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        ASSERT(pops <= depth);
        depth = depth - pops + 1;
        // Each bone keeps its number of action points in its flags; together they may not claim
        // more than the skeleton has.
        actionPoints += (bone.flags >> MDL_BONE_ACTION_POINT_SHIFT) & MDL_BONE_ACTION_POINT_MASK;
        sink = sink + TouchTrack(bone.position, 3) + TouchTrack(bone.rotation, 4) + TouchTrack(bone.scale, 3);
    }
    ASSERT(actionPoints <= s.m_actionPointCount);
    for (uint32_t index = 0; index < s.m_actionPointCount; ++index) {
        ASSERT(s.m_actionPoints[index].bone < s.m_geoAnimCount);
        // The count itself is allowed here, unlike for a track's parent below, which must be a
        // real index.
        ASSERT(s.m_actionPoints[index].visTrack <= s.m_visTrackCount);
    }
    ASSERT(s.m_visTrackCount <= MDL_VIS_TRACK_MAX);
    for (uint32_t index = 0; index < s.m_visTrackCount; ++index) {
        const ModelVisTrack& track = s.m_visTracks[index];
        ASSERT(track.parent < s.m_visTrackCount);
        for (uint32_t toggle = 1; toggle < track.toggleCount; ++toggle)
            ASSERT(track.toggles[toggle] > track.toggles[toggle - 1]);
    }
    for (uint32_t index = 0; index < s.m_soundCount; ++index) {
        ASSERT(s.m_sounds[index].fileIndex < s.m_soundNameCount);
        sink = sink + (float)s.m_soundSequences[index];
    }
    for (uint32_t index = 0; index < s.m_texAnimCount; ++index)
        sink = sink + TouchTrack(s.m_texAnims[index].offset, 3) + TouchTrack(s.m_texAnims[index].scale, 3);
    for (uint32_t index = 0; index < s.m_eventModelCount; ++index)
        sink = sink + (float)s.m_eventModelTimes[index] + (float)s.m_eventModels[index].nameIndex;
    // The numbers are the offset of the count word, the head size and the entry size of each kind
    // of record.
    uint32_t bytes = TouchRecords(s.m_deformers, 12, 16, 4) + TouchRecords(s.m_kindA, 4, 8, 8) +
                     TouchRecords(s.m_kindB, 4, 8, 8) + TouchRecords(s.m_kindC, 4, 8, 8) +
                     TouchRecords(s.m_byteEntries, 4, 8, 5) + TouchRecords(s.m_wideEntries, 4, 8, 20);
    for (uint32_t index = 0; index < s.m_soundEventCount * 12; ++index)
        bytes += s.m_soundEvents[index];
    sink = sink + (float)bytes;
}

// Also used for an empty chunk, whatever code the parse gave. The extents are the exception to
// zero: they must hold their default radius and top.
void CheckRefused(const CModelSkeleton& s) {
    ASSERT(!s.m_seqCount && !s.m_sequences && !s.m_geoAnimCount && !s.m_bones && !s.m_events &&
           !s.m_actionPoints && !s.m_visTracks && !s.m_sounds && !s.m_texAnims && !s.m_eventModels &&
           !s.m_kindA.records && !s.m_deformers.records && !s.m_skeletonFlags);
    for (const ModelExtent& extent : s.m_extents)
        ASSERT(extent.radius == MDL_EXTENT_DEFAULT_RADIUS && extent.top == MDL_EXTENT_DEFAULT_TOP &&
               extent.bottom == 0.0f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    CModelSkeleton skeleton;
    // The name counts must be in place before Parse, as the indices it accepts are checked against
    // them afterwards.
    FuzzModelSkeletonNames(&skeleton, data);
    // An exact copy, so the sanitizer sees any read beyond the chunk.
    const std::vector<uint8_t> chunk(data + 2, data + size);
    const uint32_t code = skeleton.Parse(chunk.data(), chunk.data() + chunk.size());
    // An empty chunk goes to CheckRefused even when the code is OK, because CheckParsed demands at
    // least one sequence and one bone.
    if (code == MDL_SKELETON_OK && !chunk.empty())
        CheckParsed(skeleton);
    else
        CheckRefused(skeleton);
    return 0;
}
