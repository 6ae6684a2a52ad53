// The skeleton chunk's parse.
//
// Every section is read through one bounded cursor over the chunk, so no
// count can take a read past its end: a section is sized and checked on the
// file's bytes before anything is allocated for it, and every size is worked
// out in 64 bits. Sections whose records vary in size are walked twice, once
// to check them and count what they hold, once to decode them into the block
// allocated for exactly that.
//
// The checks are those the animation needs and does not repeat per frame:
// the key search divides by the gap between neighbouring key times, the loop
// takes the time modulo the distance from the loop start to the end, the
// bone walk reverts as many transform levels as a bone says and takes as many
// action points as it claims, and the visibility tracks shift a 32-bit mask.

#include "engine/model/mdlskeleton.h"

#include "engine/model/mdlfileint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The header's counts and words that the sections need.
struct ISkelHeader {
    uint32_t fileFlags;
    uint32_t modelSignature;
    uint32_t visSignature;
    uint32_t extentCount;
    uint32_t seqCount;
    uint32_t flagsWord;
    float cullDistance;
    uint32_t skeletonValue;
    float skeletonFactor;
    uint32_t boneCount;
    int32_t boneValue;
    uint32_t actionPointCount;
    uint32_t visTrackCount;
    uint16_t eventCount;
    uint16_t eventModelCount;
    uint32_t soundCount;
    uint32_t soundEventCount;
    uint32_t texAnimCount;
    uint16_t kindACount;
    uint16_t deformerCount;
    uint8_t kindBCount;
    uint8_t kindCCount;
    uint8_t byteEntryCount;
    uint8_t wideEntryCount;
};

// Bytes of the fixed records.
constexpr uint32_t ISKEL_EXTENT_BYTES = 16;
constexpr uint32_t ISKEL_ACTION_POINT_BYTES = 24;
constexpr uint32_t ISKEL_BONE_BYTES = 16;
constexpr uint32_t ISKEL_VIS_TRACK_HEAD_BYTES = 12;
constexpr uint32_t ISKEL_SEQUENCE_BYTES = 23;
constexpr uint32_t ISKEL_DEFORMER_HEAD_BYTES = 16;
constexpr uint32_t ISKEL_SOUND_BYTES = 18;
constexpr uint32_t ISKEL_SOUND_EVENT_BYTES = 12;
constexpr uint32_t ISKEL_TEX_ANIM_BYTES = 20;
constexpr uint32_t ISKEL_ENTRY_HEAD_BYTES = 8;

// A model time of seconds: the file's ticks are 1/100,000 s.
constexpr double ISKEL_SECONDS_PER_TICK = 0.00001;

// The file flags that make the skeleton composited, and those that allow an
// impostor.
constexpr uint32_t ISKEL_FILE_FLAG_COMPOSITED = 0x1;
constexpr uint32_t ISKEL_FILE_FLAGS_IMPOSTOR = 0x6;

void ISkelReadHeader(CByteReader* reader, ISkelHeader* header) {
    CByteReader fields = reader->ReadSub(MDL_SKELETON_HEADER_BYTES);
    ASSERT(!fields.Failed());
    fields.Skip(8); // the version, checked by the caller, and a word not read
    header->fileFlags = fields.ReadLe32();
    header->modelSignature = fields.ReadLe32();
    header->visSignature = fields.ReadLe32();
    header->extentCount = fields.ReadLe32();
    header->seqCount = fields.ReadLe32();
    header->flagsWord = fields.ReadLe32();
    header->cullDistance = fields.ReadLeF32();
    header->skeletonValue = fields.ReadLe32();
    header->skeletonFactor = fields.ReadLeF32();
    header->boneCount = fields.ReadLe32();
    header->boneValue = (int32_t)fields.ReadLe32();
    header->actionPointCount = fields.ReadLe32();
    header->visTrackCount = fields.ReadLe32();
    header->eventCount = fields.ReadLe16();
    header->eventModelCount = fields.ReadLe16();
    header->soundCount = fields.ReadLe32();
    header->soundEventCount = fields.ReadLe32();
    header->texAnimCount = fields.ReadLe32();
    fields.Skip(4);
    header->kindACount = fields.ReadLe16();
    header->deformerCount = fields.ReadLe16();
    header->kindBCount = fields.ReadU8();
    header->kindCCount = fields.ReadU8();
    header->byteEntryCount = fields.ReadU8();
    header->wideEntryCount = fields.ReadU8();
    ASSERT(fields.AtEnd() && !fields.Failed());
}

// A block of count elements of T, or null when count is 0. The counts come
// from files but were checked against the bytes the chunk holds, so a
// refusal here is a chunk larger than the allocator serves.
template <typename T>
bool ISkelAlloc(uint64_t count, T** block) {
    *block = nullptr;
    if (!count)
        return true;
    const uint64_t bytes = count * sizeof(T);
    if (bytes / sizeof(T) != count || bytes >= MAX_ALLOC)
        return false;
    *block = (T*)MemAlloc((size_t)bytes, 0, __FILE__, __LINE__);
    return *block != nullptr;
}

int32_t ISkelLoadTime(const uint8_t* p) {
    return (int32_t)ByteLoadLe32(p);
}

// Where the decoded keys go: null while the first walk checks and counts.
struct ISkelKeyStore {
    uint8_t* next;
    uint64_t words;
};

// A track of count keys, each a time and width floats: the times must
// strictly increase, for the key search divides by their gaps.
bool ISkelReadTrack(CByteReader* reader, uint32_t count, uint32_t width, ISkelKeyStore* store,
                    ModelKeyTrack* track) {
    if (track)
        *track = {};
    if (!count)
        return true;
    const uint8_t* times = reader->ReadSpan((uint64_t)count * 4);
    const uint8_t* values = reader->ReadSpan((uint64_t)count * width * 4);
    if (!times || !values)
        return false;
    for (uint32_t key = 1; key < count; ++key) {
        if (ISkelLoadTime(times + (size_t)key * 4) <= ISkelLoadTime(times + (size_t)(key - 1) * 4))
            return false;
    }
    store->words += (uint64_t)count * (1 + width);
    if (!store->next)
        return true;
    int32_t* outTimes = (int32_t*)store->next;
    for (uint32_t key = 0; key < count; ++key)
        outTimes[key] = ISkelLoadTime(times + (size_t)key * 4);
    float* outValues = (float*)(outTimes + count);
    for (uint64_t value = 0; value < (uint64_t)count * width; ++value)
        outValues[value] = ByteLoadLeF32(values + value * 4);
    store->next = (uint8_t*)(outValues + (uint64_t)count * width);
    track->count = count;
    track->times = outTimes;
    track->values = outValues;
    return true;
}

// The extents. Slot j takes the next record when that record is for slot j,
// else the first record.
bool ISkelReadExtents(CByteReader* reader, const ISkelHeader& header, ModelSkeletonData* data) {
    const uint8_t* records = reader->ReadSpan((uint64_t)header.extentCount * ISKEL_EXTENT_BYTES);
    if (!records)
        return false;
    if (!header.extentCount)
        return true;
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < 3; ++slot) {
        const uint8_t* record = records;
        if (next < header.extentCount && ByteLoadLe32(records + (size_t)next * ISKEL_EXTENT_BYTES) == slot)
            record = records + (size_t)next++ * ISKEL_EXTENT_BYTES;
        data->m_extents[slot] = {ByteLoadLeF32(record + 4), ByteLoadLeF32(record + 8),
                                 ByteLoadLeF32(record + 12)};
    }
    return true;
}

// The action points: each names a bone and, from 1, a visibility track.
bool ISkelReadActionPoints(CByteReader* reader, const ISkelHeader& header, ModelSkeletonData* data) {
    const uint8_t* records = reader->ReadSpan((uint64_t)header.actionPointCount * ISKEL_ACTION_POINT_BYTES);
    if (!records || !ISkelAlloc(header.actionPointCount, &data->m_actionPoints))
        return false;
    data->m_actionPointCount = header.actionPointCount;
    for (uint32_t index = 0; index < header.actionPointCount; ++index) {
        const uint8_t* record = records + (size_t)index * ISKEL_ACTION_POINT_BYTES;
        ModelActionPoint& point = data->m_actionPoints[index];
        point.key = ByteLoadLe32(record);
        for (uint32_t axis = 0; axis < 3; ++axis)
            point.position[axis] = ByteLoadLeF32(record + 4 + 4 * axis);
        point.bone = ByteLoadLe32(record + 16);
        point.visTrack = ByteLoadLe32(record + 20);
        if (point.bone >= header.boneCount || point.visTrack > header.visTrackCount)
            return false;
    }
    return true;
}

// A bone's key block: three u16 key counts, then the position, rotation
// and scale tracks.
bool ISkelReadBoneKeys(CByteReader* reader, ISkelKeyStore* store, ModelBone* bone) {
    const uint16_t positions = reader->ReadLe16();
    const uint16_t rotations = reader->ReadLe16();
    const uint16_t scales = reader->ReadLe16();
    return !reader->Failed() &&
           ISkelReadTrack(reader, positions, 3, store, bone ? &bone->position : nullptr) &&
           ISkelReadTrack(reader, rotations, 4, store, bone ? &bone->rotation : nullptr) &&
           ISkelReadTrack(reader, scales, 3, store, bone ? &bone->scale : nullptr);
}

// The bones. The bone walk goes back the levels a bone's low byte says
// before pushing the bone's own: it can never go back further than the
// bones before it pushed. Bits 8-12 hand the next action points to the bone.
bool ISkelReadBones(CByteReader* reader, const ISkelHeader& header, ModelSkeletonData* data) {
    if (!header.boneCount)
        return false;
    const uint8_t* records = reader->ReadSpan((uint64_t)header.boneCount * ISKEL_BONE_BYTES);
    if (!records)
        return false;
    const size_t keysStart = reader->Offset();
    ISkelKeyStore counting = {};
    uint64_t depth = 0;
    uint64_t actionPoints = 0;
    for (uint32_t index = 0; index < header.boneCount; ++index) {
        const uint32_t flags = ByteLoadLe32(records + (size_t)index * ISKEL_BONE_BYTES + 12);
        const uint32_t pops = flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        if (pops > depth)
            return false;
        depth = depth - pops + 1;
        actionPoints += (flags >> MDL_BONE_ACTION_POINT_SHIFT) & MDL_BONE_ACTION_POINT_MASK;
        if (!ISkelReadBoneKeys(reader, &counting, nullptr))
            return false;
    }
    if (actionPoints > header.actionPointCount)
        return false;
    const size_t keysEnd = reader->Offset();

    uint32_t* keys = nullptr;
    if (!ISkelAlloc(header.boneCount, &data->m_bones) || !ISkelAlloc(counting.words, &keys))
        return false;
    data->m_boneKeys = keys;
    data->m_geoAnimCount = header.boneCount;
    ISkelKeyStore store = {(uint8_t*)keys, 0};
    CByteReader walk(reader->Data(), keysEnd);
    walk.Seek(keysStart);
    for (uint32_t index = 0; index < header.boneCount; ++index) {
        const uint8_t* record = records + (size_t)index * ISKEL_BONE_BYTES;
        ModelBone& bone = data->m_bones[index];
        for (uint32_t axis = 0; axis < 3; ++axis)
            bone.pivot[axis] = ByteLoadLeF32(record + 4 * axis);
        bone.flags = ByteLoadLe32(record + 12);
        const bool read = ISkelReadBoneKeys(&walk, &store, &bone);
        ASSERT(read);
    }
    ASSERT(walk.AtEnd() && store.words == counting.words);
    return true;
}

// The visibility tracks. A track is shown only while its parent's bit is, and the mask
// holds a bit for each of at most 32 tracks.
bool ISkelReadVisTracks(CByteReader* reader, const ISkelHeader& header, ModelSkeletonData* data) {
    if (header.visTrackCount > MDL_VIS_TRACK_MAX)
        return false;
    const size_t start = reader->Offset();
    uint64_t toggleCount = 0;
    for (uint32_t index = 0; index < header.visTrackCount; ++index) {
        const uint8_t* head = reader->ReadSpan(ISKEL_VIS_TRACK_HEAD_BYTES);
        if (!head)
            return false;
        const uint32_t parent = ByteLoadLe32(head) & MDL_VIS_TRACK_PARENT_MASK;
        const uint32_t toggles = ByteLoadLe32(head + 4);
        ISkelKeyStore counting = {};
        if (parent >= header.visTrackCount || !ISkelReadTrack(reader, toggles, 0, &counting, nullptr))
            return false;
        toggleCount += toggles;
    }
    if (!ISkelAlloc(header.visTrackCount, &data->m_visTracks) ||
        !ISkelAlloc(toggleCount, &data->m_visToggles))
        return false;
    data->m_visTrackCount = header.visTrackCount;
    CByteReader walk(reader->Data(), reader->Offset());
    walk.Seek(start);
    int32_t* next = data->m_visToggles;
    for (uint32_t index = 0; index < header.visTrackCount; ++index) {
        ModelVisTrack& track = data->m_visTracks[index];
        track.parent = walk.ReadLe32() & MDL_VIS_TRACK_PARENT_MASK;
        track.toggleCount = walk.ReadLe32();
        track.initialState = walk.ReadLe32();
        track.toggles = track.toggleCount ? next : nullptr;
        for (uint32_t toggle = 0; toggle < track.toggleCount; ++toggle)
            *next++ = (int32_t)walk.ReadLe32();
    }
    ASSERT(walk.AtEnd() && !walk.Failed());
    return true;
}

// The events: all times first, then all values.
bool ISkelReadEvents(CByteReader* reader, const ISkelHeader& header, ModelSkeletonData* data) {
    const uint8_t* times = reader->ReadSpan((uint64_t)header.eventCount * 4);
    const uint8_t* values = reader->ReadSpan(header.eventCount);
    if (!times || !values || !ISkelAlloc(header.eventCount, &data->m_events))
        return false;
    data->m_eventCount = header.eventCount;
    for (uint32_t index = 0; index < header.eventCount; ++index) {
        const double seconds = (double)ISkelLoadTime(times + (size_t)index * 4) * ISKEL_SECONDS_PER_TICK;
        data->m_events[index] = {values[index], (float)seconds};
    }
    return true;
}

// The sequences. A sequence lasts from its start to its end, both within one
// signed time word of each other; it loops from its start or from a point
// before its end; it names a run of this chunk's events and a skeleton of
// the lineage or its own (0). Sequences are looked up by a binary search of
// their ids.
bool ISkelReadSequences(CByteReader* reader, const ISkelHeader& header, uint32_t lineageCount,
                        ModelSkeletonData* data) {
    if (!header.seqCount)
        return false;
    const uint8_t* records = reader->ReadSpan((uint64_t)header.seqCount * ISKEL_SEQUENCE_BYTES);
    if (!records || !ISkelAlloc(header.seqCount, &data->m_sequences))
        return false;
    data->m_seqCount = header.seqCount;
    for (uint32_t index = 0; index < header.seqCount; ++index) {
        const uint8_t* record = records + (size_t)index * ISKEL_SEQUENCE_BYTES;
        ModelSequence& sequence = data->m_sequences[index];
        sequence.lineage = record[0];
        sequence.id = ByteLoadLe32(record + 1);
        sequence.start = ISkelLoadTime(record + 5);
        sequence.end = ISkelLoadTime(record + 9);
        const uint32_t firstEvent = record[13];
        const uint32_t endEvent = record[14];
        sequence.loopStart = ISkelLoadTime(record + 15);
        sequence.motion = ByteLoadLeF32(record + 19);
        const int64_t length = (int64_t)sequence.end - sequence.start;
        if (sequence.lineage > lineageCount || length < 0 || length > INT32_MAX)
            return false;
        if (sequence.loopStart < 0 || (sequence.loopStart && sequence.loopStart >= length))
            return false;
        if (firstEvent > endEvent || endEvent > header.eventCount)
            return false;
        if (index && sequence.id < data->m_sequences[index - 1].id)
            return false;
        sequence.eventCount = endEvent - firstEvent;
        sequence.events = sequence.eventCount ? data->m_events + firstEvent : nullptr;
    }
    return true;
}

// The record arrays' walkers. param is the count an entry may not exceed
// where the entries are numbers (the bone count), else null.
bool ISkelSkipDeformer(void* param, const uint8_t* head, CByteReader* reader) {
    const uint32_t boneCount = *(const uint32_t*)param;
    const uint32_t count = ByteLoadLe32(head + 12);
    const uint8_t* bones = reader->ReadSpan((uint64_t)count * 4);
    if (!bones)
        return false;
    // Bone numbers count from 1.
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t bone = ByteLoadLe32(bones + (size_t)index * 4);
        if (!bone || bone > boneCount)
            return false;
    }
    return true;
}

template <uint32_t ENTRY_BYTES>
bool ISkelSkipEntries(void*, const uint8_t* head, CByteReader* reader) {
    return reader->Skip((uint64_t)ByteLoadLe32(head + 4) * ENTRY_BYTES);
}

// Kind A records are key tracks: n times, then n values.
bool ISkelSkipKeyedEntries(void*, const uint8_t* head, CByteReader* reader) {
    ISkelKeyStore counting = {};
    return ISkelReadTrack(reader, ByteLoadLe32(head + 4), 1, &counting, nullptr);
}

bool ISkelReadRecords(CByteReader* reader, uint32_t count, uint32_t headBytes, MdlRecordSizeProc sizeProc,
                      void* param, ModelRecords* records) {
    if (!count)
        return true;
    if (!IMdlReadRecordArray(reader, count, headBytes, sizeProc, param, &records->records))
        return false;
    records->count = count;
    return true;
}

// The sounds: their sequence indices, their records, then the 12-byte
// records behind them. A sound plays a file of the sound name list.
bool ISkelReadSounds(CByteReader* reader, const ISkelHeader& header, uint32_t soundNameCount,
                     ModelSkeletonData* data) {
    const uint8_t* sequences = reader->ReadSpan((uint64_t)header.soundCount * 4);
    const uint8_t* sounds = reader->ReadSpan((uint64_t)header.soundCount * ISKEL_SOUND_BYTES);
    if (!sequences || !sounds)
        return false;
    if (!IMdlReadBlock(reader, (uint64_t)header.soundEventCount * ISKEL_SOUND_EVENT_BYTES,
                       (void**)&data->m_soundEvents))
        return false;
    data->m_soundEventCount = header.soundEventCount;
    if (!ISkelAlloc(header.soundCount, &data->m_soundSequences) ||
        !ISkelAlloc(header.soundCount, &data->m_sounds))
        return false;
    data->m_soundCount = header.soundCount;
    for (uint32_t index = 0; index < header.soundCount; ++index) {
        data->m_soundSequences[index] = ByteLoadLe32(sequences + (size_t)index * 4);
        const uint8_t* record = sounds + (size_t)index * ISKEL_SOUND_BYTES;
        ModelSound& sound = data->m_sounds[index];
        sound.time = ISkelLoadTime(record);
        sound.fileIndex = ByteLoadLe32(record + 4);
        sound.radius = ByteLoadLeF32(record + 8);
        for (uint32_t axis = 0; axis < 3; ++axis)
            sound.offset[axis] = (int16_t)ByteLoadLe16(record + 12 + 2 * axis);
        if (sound.fileIndex >= soundNameCount)
            return false;
    }
    return true;
}

// A texture animation's key block: two u16 key counts, then the offset and
// scale tracks.
bool ISkelReadTexAnimKeys(CByteReader* reader, ISkelKeyStore* store, ModelTexAnim* anim) {
    const uint16_t offsets = reader->ReadLe16();
    const uint16_t scales = reader->ReadLe16();
    return !reader->Failed() && ISkelReadTrack(reader, offsets, 3, store, anim ? &anim->offset : nullptr) &&
           ISkelReadTrack(reader, scales, 3, store, anim ? &anim->scale : nullptr);
}

// The texture animations.
bool ISkelReadTexAnims(CByteReader* reader, const ISkelHeader& header, ModelSkeletonData* data) {
    const uint8_t* records = reader->ReadSpan((uint64_t)header.texAnimCount * ISKEL_TEX_ANIM_BYTES);
    if (!records)
        return false;
    const size_t keysStart = reader->Offset();
    ISkelKeyStore counting = {};
    for (uint32_t index = 0; index < header.texAnimCount; ++index) {
        if (!ISkelReadTexAnimKeys(reader, &counting, nullptr))
            return false;
    }
    uint32_t* keys = nullptr;
    if (!ISkelAlloc(header.texAnimCount, &data->m_texAnims) || !ISkelAlloc(counting.words, &keys))
        return false;
    data->m_texAnimKeys = keys;
    data->m_texAnimCount = header.texAnimCount;
    ISkelKeyStore store = {(uint8_t*)keys, 0};
    CByteReader walk(reader->Data(), reader->Offset());
    walk.Seek(keysStart);
    for (uint32_t index = 0; index < header.texAnimCount; ++index) {
        const uint8_t* record = records + (size_t)index * ISKEL_TEX_ANIM_BYTES;
        ModelTexAnim& anim = data->m_texAnims[index];
        for (uint32_t axis = 0; axis < 3; ++axis)
            anim.baseOffset[axis] = ByteLoadLeF32(record + 4 * axis);
        anim.flags = ByteLoadLe32(record + 12);
        anim.hash = ByteLoadLe32(record + 16);
        const bool read = ISkelReadTexAnimKeys(&walk, &store, &anim);
        ASSERT(read);
    }
    ASSERT(walk.AtEnd() && store.words == counting.words);
    return true;
}

// The event models: the times, then a {flag, name index} pair each.
bool ISkelReadEventModels(CByteReader* reader, const ISkelHeader& header, ModelSkeletonData* data) {
    const uint8_t* times = reader->ReadSpan((uint64_t)header.eventModelCount * 4);
    const uint8_t* records = reader->ReadSpan((uint64_t)header.eventModelCount * 8);
    if (!times || !records || !ISkelAlloc(header.eventModelCount, &data->m_eventModelTimes) ||
        !ISkelAlloc(header.eventModelCount, &data->m_eventModels))
        return false;
    data->m_eventModelCount = header.eventModelCount;
    for (uint32_t index = 0; index < header.eventModelCount; ++index) {
        data->m_eventModelTimes[index] = ISkelLoadTime(times + (size_t)index * 4);
        data->m_eventModels[index] = {ByteLoadLe32(records + (size_t)index * 8),
                                      ByteLoadLe32(records + (size_t)index * 8 + 4)};
    }
    return true;
}

// Whether nothing moves: one sequence, one bone without keys, nothing else
// keyed or toggled, and a bone value that asks for nothing.
bool ISkelIsStatic(const ModelSkeletonData& data) {
    if (data.m_seqCount != 1 || data.m_visTrackCount || data.m_geoAnimCount != 1 || data.m_boneValue < 0 ||
        data.m_kindA.count || data.m_texAnimCount)
        return false;
    const ModelBone& bone = data.m_bones[0];
    return !bone.position.count && !bone.rotation.count && !bone.scale.count;
}

void ISkelFreeRecords(ModelRecords* records) {
    MemFree(records->records);
}

} // namespace

CModelSkeleton::~CModelSkeleton() {
    Clear();
}

void CModelSkeleton::FreeData() {
    MemFree(m_sequences);
    MemFree(m_events);
    MemFree(m_actionPoints);
    MemFree(m_bones);
    MemFree(m_boneKeys);
    MemFree(m_texAnims);
    MemFree(m_texAnimKeys);
    MemFree(m_visTracks);
    MemFree(m_visToggles);
    MemFree(m_soundSequences);
    MemFree(m_sounds);
    MemFree(m_soundEvents);
    MemFree(m_eventModelTimes);
    MemFree(m_eventModels);
    ISkelFreeRecords(&m_deformers);
    ISkelFreeRecords(&m_kindA);
    ISkelFreeRecords(&m_kindB);
    ISkelFreeRecords(&m_kindC);
    ISkelFreeRecords(&m_byteEntries);
    ISkelFreeRecords(&m_wideEntries);
    static_cast<ModelSkeletonData&>(*this) = ModelSkeletonData();
}

void CModelSkeleton::Clear() {
    FreeData();
    MemFree(m_soundNames);
    m_soundNames = nullptr;
    m_soundNameCount = 0;
    m_lineageCount = 0;
    for (ModelExtent& extent : m_extents)
        extent = {};
}

uint32_t CModelSkeleton::Parse(const uint8_t* start, const uint8_t* end) {
    ASSERT(start <= end);
    ASSERT(!m_seqCount && !m_geoAnimCount && !m_sequences && !m_bones);
    if (start == end)
        return MDL_SKELETON_OK;
    CByteReader reader(start, (size_t)(end - start));
    if (reader.Size() < MDL_SKELETON_HEADER_BYTES)
        return MDL_SKELETON_ERROR_HEADER;
    ISkelHeader header = {};
    ISkelReadHeader(&reader, &header);

    uint32_t boneCount = header.boneCount;
    uint32_t code = MDL_SKELETON_OK;
    if (!ISkelReadExtents(&reader, header, this))
        code = MDL_SKELETON_ERROR_EXTENTS;
    else if (!ISkelReadActionPoints(&reader, header, this))
        code = MDL_SKELETON_ERROR_ACTION_POINTS;
    else if (!ISkelReadBones(&reader, header, this))
        code = MDL_SKELETON_ERROR_BONES;
    else if (!ISkelReadVisTracks(&reader, header, this))
        code = MDL_SKELETON_ERROR_VIS_TRACKS;
    else if (!ISkelReadEvents(&reader, header, this))
        code = MDL_SKELETON_ERROR_EVENTS;
    else if (!ISkelReadSequences(&reader, header, m_lineageCount, this))
        code = MDL_SKELETON_ERROR_SEQUENCES;
    else if (!ISkelReadRecords(&reader, header.deformerCount, ISKEL_DEFORMER_HEAD_BYTES, ISkelSkipDeformer,
                               &boneCount, &m_deformers))
        code = MDL_SKELETON_ERROR_DEFORMERS;
    else if (!ISkelReadSounds(&reader, header, m_soundNameCount, this))
        code = MDL_SKELETON_ERROR_SOUNDS;
    else if (!ISkelReadTexAnims(&reader, header, this))
        code = MDL_SKELETON_ERROR_TEX_ANIMS;
    else if (!ISkelReadRecords(&reader, header.kindACount, ISKEL_ENTRY_HEAD_BYTES, ISkelSkipKeyedEntries,
                               nullptr, &m_kindA))
        code = MDL_SKELETON_ERROR_KIND_A;
    else if (!ISkelReadRecords(&reader, header.kindBCount, ISKEL_ENTRY_HEAD_BYTES, ISkelSkipEntries<8>,
                               nullptr, &m_kindB))
        code = MDL_SKELETON_ERROR_KIND_B;
    else if (!ISkelReadRecords(&reader, header.kindCCount, ISKEL_ENTRY_HEAD_BYTES, ISkelSkipEntries<8>,
                               nullptr, &m_kindC))
        code = MDL_SKELETON_ERROR_KIND_C;
    else if (!ISkelReadRecords(&reader, header.byteEntryCount, ISKEL_ENTRY_HEAD_BYTES, ISkelSkipEntries<5>,
                               nullptr, &m_byteEntries))
        code = MDL_SKELETON_ERROR_BYTE_ENTRIES;
    else if (!ISkelReadRecords(&reader, header.wideEntryCount, ISKEL_ENTRY_HEAD_BYTES, ISkelSkipEntries<20>,
                               nullptr, &m_wideEntries))
        code = MDL_SKELETON_ERROR_WIDE_ENTRIES;
    else if (!ISkelReadEventModels(&reader, header, this))
        code = MDL_SKELETON_ERROR_EVENT_MODELS;
    if (code != MDL_SKELETON_OK) {
        FreeData();
        return code;
    }

    m_skeletonFlags = MODEL_SKELETON_FLAG_ANIMATED;
    if (header.fileFlags & ISKEL_FILE_FLAG_COMPOSITED)
        m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (header.fileFlags & ISKEL_FILE_FLAGS_IMPOSTOR)
        m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    m_modelSignature = header.modelSignature;
    m_visSignature = header.visSignature;
    m_flagsWord = header.flagsWord;
    m_skeletonValue = header.skeletonValue;
    m_skeletonFactor = header.skeletonFactor;
    m_boneValue = header.boneValue;
    // A distance that is not above 0 (a NaN neither) is none: the model's
    // size decides it.
    m_cullDistance = header.cullDistance > 0.0f ? header.cullDistance : ModelDefaultCullDistance(this);
    if (ISkelIsStatic(*this))
        m_skeletonFlags &= ~MODEL_SKELETON_FLAG_ANIMATED;
    return MDL_SKELETON_OK;
}

float ModelDefaultCullDistance(const CModelSkeleton* skeleton) {
    ASSERT(skeleton);
    const ModelExtent& extent = skeleton->m_extents[0];
    const float size = std::max(extent.top, 2.0f * extent.radius);
    const float distance = size * 5.2083335f / 0.767327f;
    // The comparisons take a NaN to the near end.
    if (!(distance >= 3000.0f))
        return 3000.0f;
    return std::min(distance, 16000.0f);
}
