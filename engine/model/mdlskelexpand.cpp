// Skeleton expansion: the stored chunk's sections read in their stored order
// into one array each, the keys decoded, the animation sources merged, and
// the sections written in the bloated order.
//
// Stored layout (all little-endian): the 44 header bytes the bloated header
// starts with, then, by the section flags word at offset 8:
//   (always) header word 20 x 16-byte extents
//   0x8      u32 n, n x 24-byte action points
//   0x10     bones: u32 count, u32 value, then per bone {16-byte record,
//            u16 a, u16 b, u16 c} and its keys: a times, a x 12 bytes; b
//            times, b x three signed delta angle codes; c times, c x 12
//   0x100    u32 n, n x u32 event times, n x u8 event values
//   (always) header word 24 x 22-byte sequences
//   0x4000   u32 n (non-zero), n x {16-byte head, m at 12, m x 4 bytes}
//   0x200    sounds: u32 w (count in the low 16 bits, bit 16: records of
//            21 bytes, else 20), u32 m, the records, m x 12 bytes
//   0x40     u32 n, n x {8-byte head, m at 4, m x 8 bytes}
//   0x20     texture animations: u32 count, u32 value, then per record
//            {20-byte record, u16 a, u16 b}, a times, a x 12, b times, b x 12
//   0x800    u32 n, n x {8-byte head, m at 4, m x 8 bytes}
//   0x2000   u32 n, n x {8-byte head, m at 4, m x 5 bytes}
//   0x1000   u32 n, n x {8-byte head, m at 4, m x 20 bytes}
//   0x8000   event models: u32 n, n x u32 times, n x u8 flags, n x u8 names
//   0x80     u32 n, n x {12-byte head, m at 4, m x 4 bytes}
//   0x400    u32 n, n x {8-byte head, m at 4, m x 8 bytes}
// Times are unsigned delta-delta codes; the expansion's decoders live with
// the rebloat.

#include "engine/model/mdlskelexpand.h"

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlskelexpandint.h"

#include "base/os/core/err.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int SKEL_LOG_SEVERITY = 2;

constexpr uint32_t STORED_HEADER_BYTES = 44;
constexpr uint32_t BLOATED_HEADER_BYTES = 88;
// A stored chunk this short is no skeleton at all.
constexpr uint32_t STORED_EMPTY_BYTES = 5;

// Section flags of the stored header.
enum : uint32_t {
    SKEL_SECTION_ACTION_POINTS = 0x8,
    SKEL_SECTION_BONES = 0x10,
    SKEL_SECTION_TEXTURE_ANIMS = 0x20,
    SKEL_SECTION_KIND_A = 0x40,
    SKEL_SECTION_VIS_TRACKS = 0x80,
    SKEL_SECTION_EVENTS = 0x100,
    SKEL_SECTION_SOUNDS = 0x200,
    SKEL_SECTION_KIND_B = 0x400,
    SKEL_SECTION_KIND_C = 0x800,
    SKEL_SECTION_RECORDS_20 = 0x1000,
    SKEL_SECTION_RECORDS_5 = 0x2000,
    SKEL_SECTION_RECORDS_16 = 0x4000,
    SKEL_SECTION_EVENT_MODELS = 0x8000,
};

// Header offsets, the same in both forms.
enum : uint32_t {
    HDR_SECTION_FLAGS = 8,
    HDR_MODEL_SIGNATURE = 12,
    HDR_VIS_SIGNATURE = 16,
    HDR_EXTENT_COUNT = 20,
    HDR_SEQUENCE_COUNT = 24,
    HDR_FLAGS_WORD = 28,
    HDR_BONE_COUNT = 44,
    HDR_BONE_VALUE = 48,
    HDR_ACTION_POINT_COUNT = 52,
    HDR_VIS_TRACK_COUNT = 56,
    HDR_EVENT_COUNT = 60,       // u16
    HDR_EVENT_MODEL_COUNT = 62, // u16
    HDR_SOUND_COUNT = 64,
    HDR_SOUND_TAIL_COUNT = 68,
    HDR_TEXTURE_ANIM_COUNT = 72,
    HDR_TEXTURE_ANIM_VALUE = 76,
    HDR_KIND_A_COUNT = 80,     // u16
    HDR_RECORDS_16_COUNT = 82, // u16
    HDR_KIND_B_COUNT = 84,     // u8
    HDR_KIND_C_COUNT = 85,     // u8
    HDR_RECORDS_5_COUNT = 86,  // u8
    HDR_RECORDS_20_COUNT = 87, // u8
};

constexpr uint32_t EXTENT_BYTES = 16;
constexpr uint32_t ACTION_POINT_BYTES = 24;
constexpr uint32_t BONE_RECORD_BYTES = 16;
constexpr uint32_t STORED_BONE_HEAD_BYTES = 22;
constexpr uint32_t KEY_VALUE_BYTES = 12;
constexpr uint32_t STORED_SEQUENCE_BYTES = 22;
constexpr uint32_t BLOATED_SEQUENCE_BYTES = 23;
constexpr uint32_t EVENT_BYTES = 5;
constexpr uint32_t TEXTURE_ANIM_RECORD_BYTES = 20;
constexpr uint32_t STORED_TEXTURE_ANIM_HEAD_BYTES = 24;
constexpr uint32_t SOUND_NARROW_BYTES = 20;
constexpr uint32_t SOUND_WIDE_BYTES = 21;
constexpr uint32_t SOUND_TAIL_BYTES = 12;
constexpr uint32_t SOUND_WIDE_FLAG = 0x10000;
constexpr uint32_t SOUND_COUNT_MASK = 0xFFFF;
// Where a narrow sound record gets the high byte of its occurrence.
constexpr uint32_t SOUND_WIDEN_OFFSET = 9;

// A sound that plays outside every sequence keeps this sequence id, and is
// stored with the sequence index that no sequence has.
constexpr uint32_t SOUND_NO_SEQUENCE_ID = 0xD3BDF2C9;
constexpr uint32_t SOUND_NO_SEQUENCE_INDEX = 0x10000;

// The angle of a key's word: steps of 2 pi / 65535 from -pi.
constexpr double ANGLE_STEP = 9.587526437826455e-05;
constexpr float ANGLE_PI = 3.14159265358979323846f;

void IAppendBytes(TArray<uint8_t>* array, const void* data, uint64_t bytes) {
    // Everything appended came out of one chunk, whose size is 32 bits.
    ASSERT(bytes <= UINT32_MAX);
    if (bytes)
        array->AddRange((const uint8_t*)data, (uint32_t)bytes);
}

void IAppendLe16(TArray<uint8_t>* array, uint16_t value) {
    uint8_t bytes[2];
    ByteStoreLe16(bytes, value);
    array->AddRange(bytes, 2);
}

void IAppendLe32(TArray<uint8_t>* array, uint32_t value) {
    uint8_t bytes[4];
    ByteStoreLe32(bytes, value);
    array->AddRange(bytes, 4);
}

// The stored sections, each already in its bloated form, and the header.
struct ISkelSections {
    uint8_t header[BLOATED_HEADER_BYTES] = {};
    TArray<uint8_t> extents;
    TArray<uint8_t> actionPoints;
    TArray<uint8_t> boneRecords;
    TArray<uint8_t> boneKeys;
    TArray<uint8_t> visTracks;
    TArray<uint8_t> records16;
    TArray<uint8_t> kindA;
    TArray<uint8_t> kindB;
    TArray<uint8_t> kindC;
    TArray<uint8_t> records5;
    TArray<uint8_t> records20;
    TArray<uint8_t> textureAnims;
    TArray<uint8_t> textureAnimKeys;
    TArray<uint8_t> eventModels;
    TArray<uint8_t> sounds; // 21-byte records
    uint32_t soundCount = 0;
    TArray<uint8_t> soundTail;
    uint32_t soundTailCount = 0;
};

// Copies u32 n and n records of a head and m entries (m at countOffset of
// the head) into out, without n; *count = n. Each record takes its head's
// bytes at least, so the walk ends with the chunk whatever n claims.
bool ICopyRecords(CByteReader* reader, uint32_t headBytes, uint32_t countOffset, uint32_t entryBytes,
                  uint32_t* count, TArray<uint8_t>* out) {
    *count = reader->ReadLe32();
    const size_t first = reader->Offset();
    for (uint32_t record = 0; record < *count && !reader->Failed(); ++record) {
        const uint8_t* head = reader->ReadSpan(headBytes);
        if (!head)
            return false;
        reader->Skip((uint64_t)ByteLoadLe32(head + countOffset) * entryBytes);
    }
    if (reader->Failed())
        return false;
    IAppendBytes(out, reader->Data() + first, reader->Offset() - first);
    return true;
}

// A record count the bloated header holds in a field of limit at most.
bool ICountFits(CByteReader* reader, uint32_t count, uint32_t limit) {
    if (count <= limit)
        return true;
    reader->Fail();
    return false;
}

// count key times appended as u32 words.
bool IReadKeyTimes(CByteReader* reader, uint32_t count, TArray<uint8_t>* out) {
    // Every code takes a byte at least: a count the chunk cannot hold fails
    // before anything is allocated for it.
    if (count > reader->Remaining()) {
        reader->Fail();
        return false;
    }
    TArray<uint32_t> times;
    times.SetCount(count);
    uint32_t* cursor = times.Data();
    if (!ExpandUnsignedDeltaDeltaVLEToDword(&cursor, reader, count)) {
        reader->Fail();
        return false;
    }
    for (uint32_t time : times)
        IAppendLe32(out, time);
    return true;
}

// count raw 12-byte key values copied.
bool IReadKeyValues(CByteReader* reader, uint32_t count, TArray<uint8_t>* out) {
    const uint8_t* values = reader->ReadSpan((uint64_t)count * KEY_VALUE_BYTES);
    if (!values)
        return false;
    IAppendBytes(out, values, (uint64_t)count * KEY_VALUE_BYTES);
    return true;
}

// count rotation keys: their times, then three angle codes per key, each
// relative to the same angle of the key before. The quaternions keep one
// hemisphere from key to key, so that interpolation takes the short way.
bool IReadRotationKeys(CByteReader* reader, uint32_t count, TArray<uint8_t>* out) {
    if (!IReadKeyTimes(reader, count, out))
        return false;
    if (count > reader->Remaining()) {
        reader->Fail();
        return false;
    }
    uint16_t angles[3] = {};
    MdlQuat previous = {};
    for (uint32_t key = 0; key < count; ++key) {
        for (uint16_t& angle : angles) {
            if (!ExpandSignedDeltaVLEToWord(reader, &angle, angle)) {
                reader->Fail();
                return false;
            }
        }
        MdlQuat quat = IMdlSkelRotationQuat(angles[0], angles[1], angles[2]);
        const bool flip =
            key ? quat.x * previous.x + quat.y * previous.y + quat.z * previous.z + quat.w * previous.w < 0.0f
                : quat.w < 0.0f;
        if (flip)
            quat = {-quat.x, -quat.y, -quat.z, -quat.w};
        uint8_t bytes[16];
        ByteStoreLeF32(bytes, quat.x);
        ByteStoreLeF32(bytes + 4, quat.y);
        ByteStoreLeF32(bytes + 8, quat.z);
        ByteStoreLeF32(bytes + 12, quat.w);
        out->AddRange(bytes, sizeof(bytes));
        previous = quat;
    }
    return true;
}

bool IReadBones(CByteReader* reader, ISkelSections* sections) {
    const uint32_t count = reader->ReadLe32();
    const uint32_t value = reader->ReadLe32();
    if (reader->Failed() || (uint64_t)count * STORED_BONE_HEAD_BYTES > reader->Remaining()) {
        reader->Fail();
        return false;
    }
    ByteStoreLe32(sections->header + HDR_BONE_COUNT, count);
    ByteStoreLe32(sections->header + HDR_BONE_VALUE, value);
    for (uint32_t bone = 0; bone < count; ++bone) {
        const uint8_t* head = reader->ReadSpan(STORED_BONE_HEAD_BYTES);
        if (!head)
            return false;
        IAppendBytes(&sections->boneRecords, head, BONE_RECORD_BYTES);
        const uint16_t positions = ByteLoadLe16(head + 16);
        const uint16_t rotations = ByteLoadLe16(head + 18);
        const uint16_t scales = ByteLoadLe16(head + 20);
        TArray<uint8_t>* keys = &sections->boneKeys;
        IAppendLe16(keys, positions);
        IAppendLe16(keys, rotations);
        IAppendLe16(keys, scales);
        if (!IReadKeyTimes(reader, positions, keys) || !IReadKeyValues(reader, positions, keys) ||
            !IReadRotationKeys(reader, rotations, keys) || !IReadKeyTimes(reader, scales, keys) ||
            !IReadKeyValues(reader, scales, keys))
            return false;
    }
    return true;
}

bool IReadTextureAnims(CByteReader* reader, ISkelSections* sections) {
    const uint32_t count = reader->ReadLe32();
    const uint32_t value = reader->ReadLe32();
    if (reader->Failed() || (uint64_t)count * STORED_TEXTURE_ANIM_HEAD_BYTES > reader->Remaining()) {
        reader->Fail();
        return false;
    }
    ByteStoreLe32(sections->header + HDR_TEXTURE_ANIM_COUNT, count);
    ByteStoreLe32(sections->header + HDR_TEXTURE_ANIM_VALUE, value);
    for (uint32_t record = 0; record < count; ++record) {
        const uint8_t* head = reader->ReadSpan(STORED_TEXTURE_ANIM_HEAD_BYTES);
        if (!head)
            return false;
        IAppendBytes(&sections->textureAnims, head, TEXTURE_ANIM_RECORD_BYTES);
        const uint16_t offsets = ByteLoadLe16(head + 20);
        const uint16_t scales = ByteLoadLe16(head + 22);
        TArray<uint8_t>* keys = &sections->textureAnimKeys;
        IAppendLe16(keys, offsets);
        IAppendLe16(keys, scales);
        if (!IReadKeyTimes(reader, offsets, keys) || !IReadKeyValues(reader, offsets, keys) ||
            !IReadKeyTimes(reader, scales, keys) || !IReadKeyValues(reader, scales, keys))
            return false;
    }
    return true;
}

bool IReadEvents(CByteReader* reader, uint8_t* header, MdlAnimSource* own) {
    const uint32_t count = reader->ReadLe32();
    if (!ICountFits(reader, count, UINT16_MAX))
        return false;
    const uint8_t* events = reader->ReadSpan((uint64_t)count * EVENT_BYTES);
    if (!events)
        return false;
    ByteStoreLe16(header + HDR_EVENT_COUNT, (uint16_t)count);
    own->eventTimes.SetCount(count);
    for (uint32_t event = 0; event < count; ++event)
        own->eventTimes[event] = ByteLoadLe32(events + 4 * event);
    own->eventValues.Assign(events + 4 * count, count);
    return true;
}

bool IReadSequences(CByteReader* reader, uint32_t count, MdlAnimSource* own) {
    const uint8_t* records = reader->ReadSpan((uint64_t)count * STORED_SEQUENCE_BYTES);
    if (!records)
        return false;
    own->sequences.SetCount(count);
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* record = records + (size_t)index * STORED_SEQUENCE_BYTES;
        MdlSkelSequence& sequence = own->sequences[index];
        sequence.id = ByteLoadLe32(record);
        sequence.start = ByteLoadLe32(record + 4);
        sequence.end = ByteLoadLe32(record + 8);
        sequence.firstEvent = record[12];
        sequence.endEvent = record[13];
        sequence.floatBits = ByteLoadLe32(record + 14);
        sequence.value = ByteLoadLe32(record + 18);
        sequence.source = 0;
    }
    return true;
}

// The sound records widened to 21 bytes where they are narrow.
bool IReadSounds(CByteReader* reader, ISkelSections* sections) {
    const uint32_t word = reader->ReadLe32();
    const uint32_t tail = reader->ReadLe32();
    const uint32_t count = word & SOUND_COUNT_MASK;
    const uint32_t recordBytes = word & SOUND_WIDE_FLAG ? SOUND_WIDE_BYTES : SOUND_NARROW_BYTES;
    const uint8_t* records = reader->ReadSpan((uint64_t)count * recordBytes);
    const uint8_t* tailRecords = reader->ReadSpan((uint64_t)tail * SOUND_TAIL_BYTES);
    if (reader->Failed())
        return false;
    for (uint32_t sound = 0; sound < count; ++sound) {
        const uint8_t* record = records + (size_t)sound * recordBytes;
        if (recordBytes == SOUND_WIDE_BYTES) {
            IAppendBytes(&sections->sounds, record, SOUND_WIDE_BYTES);
            continue;
        }
        IAppendBytes(&sections->sounds, record, SOUND_WIDEN_OFFSET);
        sections->sounds.Add(0);
        IAppendBytes(&sections->sounds, record + SOUND_WIDEN_OFFSET, SOUND_NARROW_BYTES - SOUND_WIDEN_OFFSET);
    }
    sections->soundCount = count;
    IAppendBytes(&sections->soundTail, tailRecords, (uint64_t)tail * SOUND_TAIL_BYTES);
    sections->soundTailCount = tail;
    return true;
}

// Event models: the times stay, flags and name indices widen to u32 pairs.
bool IReadEventModels(CByteReader* reader, ISkelSections* sections) {
    const uint32_t count = reader->ReadLe32();
    if (!ICountFits(reader, count, UINT16_MAX))
        return false;
    const uint8_t* times = reader->ReadSpan((uint64_t)count * 4);
    const uint8_t* flags = reader->ReadSpan(count);
    const uint8_t* names = reader->ReadSpan(count);
    if (reader->Failed())
        return false;
    ByteStoreLe16(sections->header + HDR_EVENT_MODEL_COUNT, (uint16_t)count);
    IAppendBytes(&sections->eventModels, times, (uint64_t)count * 4);
    for (uint32_t model = 0; model < count; ++model) {
        IAppendLe32(&sections->eventModels, flags[model]);
        IAppendLe32(&sections->eventModels, names[model]);
    }
    return true;
}

// A record section whose count the bloated header keeps in a field of
// limit at most, written by store.
bool IReadCounted(CByteReader* reader, uint32_t headBytes, uint32_t countOffset, uint32_t entryBytes,
                  uint32_t limit, bool needRecords, uint8_t* header, uint32_t headerOffset,
                  TArray<uint8_t>* out) {
    uint32_t count = 0;
    if (!ICopyRecords(reader, headBytes, countOffset, entryBytes, &count, out))
        return false;
    if ((needRecords && !count) || !ICountFits(reader, count, limit)) {
        reader->Fail();
        return false;
    }
    if (limit == UINT8_MAX)
        header[headerOffset] = (uint8_t)count;
    else if (limit == UINT16_MAX)
        ByteStoreLe16(header + headerOffset, (uint16_t)count);
    else
        ByteStoreLe32(header + headerOffset, count);
    return true;
}

// Reads every section in the stored order; false at the first that does
// not fit.
bool IReadSections(CByteReader* reader, ISkelSections* sections, MdlAnimSource* own) {
    uint8_t* header = sections->header;
    const uint32_t flags = ByteLoadLe32(header + HDR_SECTION_FLAGS);
    const uint64_t extentBytes = (uint64_t)ByteLoadLe32(header + HDR_EXTENT_COUNT) * EXTENT_BYTES;
    const uint8_t* extents = reader->ReadSpan(extentBytes);
    if (!extents)
        return false;
    IAppendBytes(&sections->extents, extents, extentBytes);
    if ((flags & SKEL_SECTION_ACTION_POINTS) &&
        !IReadCounted(reader, ACTION_POINT_BYTES, 0, 0, UINT32_MAX, false, header, HDR_ACTION_POINT_COUNT,
                      &sections->actionPoints))
        return false;
    if ((flags & SKEL_SECTION_BONES) && !IReadBones(reader, sections))
        return false;
    if ((flags & SKEL_SECTION_EVENTS) && !IReadEvents(reader, header, own))
        return false;
    if (!IReadSequences(reader, ByteLoadLe32(header + HDR_SEQUENCE_COUNT), own))
        return false;
    if ((flags & SKEL_SECTION_RECORDS_16) && !IReadCounted(reader, 16, 12, 4, UINT16_MAX, true, header,
                                                           HDR_RECORDS_16_COUNT, &sections->records16))
        return false;
    if ((flags & SKEL_SECTION_SOUNDS) && !IReadSounds(reader, sections))
        return false;
    if ((flags & SKEL_SECTION_KIND_A) &&
        !IReadCounted(reader, 8, 4, 8, UINT16_MAX, false, header, HDR_KIND_A_COUNT, &sections->kindA))
        return false;
    if ((flags & SKEL_SECTION_TEXTURE_ANIMS) && !IReadTextureAnims(reader, sections))
        return false;
    if ((flags & SKEL_SECTION_KIND_C) &&
        !IReadCounted(reader, 8, 4, 8, UINT8_MAX, false, header, HDR_KIND_C_COUNT, &sections->kindC))
        return false;
    if ((flags & SKEL_SECTION_RECORDS_5) &&
        !IReadCounted(reader, 8, 4, 5, UINT8_MAX, false, header, HDR_RECORDS_5_COUNT, &sections->records5))
        return false;
    if ((flags & SKEL_SECTION_RECORDS_20) &&
        !IReadCounted(reader, 8, 4, 20, UINT8_MAX, false, header, HDR_RECORDS_20_COUNT, &sections->records20))
        return false;
    if ((flags & SKEL_SECTION_EVENT_MODELS) && !IReadEventModels(reader, sections))
        return false;
    if ((flags & SKEL_SECTION_VIS_TRACKS) &&
        !IReadCounted(reader, 12, 4, 4, UINT32_MAX, false, header, HDR_VIS_TRACK_COUNT, &sections->visTracks))
        return false;
    if ((flags & SKEL_SECTION_KIND_B) &&
        !IReadCounted(reader, 8, 4, 8, UINT8_MAX, false, header, HDR_KIND_B_COUNT, &sections->kindB))
        return false;
    return !reader->Failed();
}

void IAppendSequence(TArray<uint8_t>* out, const MdlSkelSequence& sequence) {
    uint8_t record[BLOATED_SEQUENCE_BYTES];
    record[0] = sequence.source;
    ByteStoreLe32(record + 1, sequence.id);
    ByteStoreLe32(record + 5, sequence.start);
    ByteStoreLe32(record + 9, sequence.end);
    record[13] = sequence.firstEvent;
    record[14] = sequence.endEvent;
    ByteStoreLe32(record + 15, sequence.value);
    ByteStoreLe32(record + 19, sequence.floatBits);
    out->AddRange(record, sizeof(record));
}

// A sound kept: where it plays and its bloated record's last 14 bytes.
struct ISkelSound {
    uint32_t sequenceIndex;
    uint32_t time;
    uint32_t fileIndex;
    uint8_t place[10]; // f32 radius, s16 x, y, z as stored
};

// Each sound finds its sequence by id and occurrence in the final,
// id-sorted sequences; the sounds are written in sequence and time order.
void IAppendSounds(const char16_t modelName[], const ISkelSections& sections,
                   const TArray<MdlSkelSequence>& sequences, uint8_t* header, TArray<uint8_t>* out) {
    TArray<ISkelSound> kept;
    for (uint32_t sound = 0; sound < sections.soundCount; ++sound) {
        const uint8_t* record = sections.sounds.Data() + (size_t)sound * SOUND_WIDE_BYTES;
        ISkelSound keep = {};
        keep.time = ByteLoadLe32(record);
        const uint32_t id = ByteLoadLe32(record + 4);
        const uint16_t occurrence = ByteLoadLe16(record + 8);
        keep.fileIndex = record[10];
        memcpy(keep.place, record + 11, sizeof(keep.place));
        const MdlSkelSequence* first =
            std::lower_bound(sequences.begin(), sequences.end(), id,
                             [](const MdlSkelSequence& sequence, uint32_t key) { return sequence.id < key; });
        const uint64_t index = (uint64_t)(first - sequences.begin()) + occurrence;
        if (index < sequences.Count() && sequences[(uint32_t)index].id == id) {
            keep.sequenceIndex = (uint32_t)index;
        } else if (id == SOUND_NO_SEQUENCE_ID) {
            keep.sequenceIndex = SOUND_NO_SEQUENCE_INDEX;
            keep.time = 0;
        } else {
            LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): Sound effect missing sequence %u:%u", modelName, id,
                      occurrence);
            continue;
        }
        kept.Add(keep);
    }
    ASSERT(kept.Count() <= sections.soundCount);
    std::stable_sort(kept.begin(), kept.end(), [](const ISkelSound& a, const ISkelSound& b) {
        if (a.sequenceIndex != b.sequenceIndex)
            return a.sequenceIndex < b.sequenceIndex;
        return (int32_t)a.time < (int32_t)b.time;
    });
    for (const ISkelSound& sound : kept)
        IAppendLe32(out, sound.sequenceIndex);
    for (const ISkelSound& sound : kept) {
        IAppendLe32(out, sound.time);
        IAppendLe32(out, sound.fileIndex);
        IAppendBytes(out, sound.place, sizeof(sound.place));
    }
    IAppendBytes(out, sections.soundTail.Data(), sections.soundTail.Count());
    ByteStoreLe32(header + HDR_SOUND_COUNT, kept.Count());
    ByteStoreLe32(header + HDR_SOUND_TAIL_COUNT, sections.soundTailCount);
}

// The bloated chunk in its fixed order.
void IWriteBloated(const char16_t modelName[], ISkelSections* sections,
                   const TArray<MdlSkelSequence>& sequences, const TArray<uint32_t>& eventTimes,
                   const TArray<uint8_t>& eventValues, TArray<uint8_t>* out) {
    uint8_t* header = sections->header;
    ByteStoreLe32(header + HDR_SEQUENCE_COUNT, sequences.Count());
    ASSERT(eventTimes.Count() == eventValues.Count() && eventTimes.Count() <= UINT16_MAX);
    ByteStoreLe16(header + HDR_EVENT_COUNT, (uint16_t)eventTimes.Count());
    TArray<uint8_t> sounds;
    IAppendSounds(modelName, *sections, sequences, header, &sounds);

    IAppendBytes(out, header, BLOATED_HEADER_BYTES);
    IAppendBytes(out, sections->extents.Data(), sections->extents.Count());
    IAppendBytes(out, sections->actionPoints.Data(), sections->actionPoints.Count());
    IAppendBytes(out, sections->boneRecords.Data(), sections->boneRecords.Count());
    IAppendBytes(out, sections->boneKeys.Data(), sections->boneKeys.Count());
    IAppendBytes(out, sections->visTracks.Data(), sections->visTracks.Count());
    for (uint32_t time : eventTimes)
        IAppendLe32(out, time);
    IAppendBytes(out, eventValues.Data(), eventValues.Count());
    for (const MdlSkelSequence& sequence : sequences)
        IAppendSequence(out, sequence);
    IAppendBytes(out, sections->records16.Data(), sections->records16.Count());
    IAppendBytes(out, sounds.Data(), sounds.Count());
    IAppendBytes(out, sections->textureAnims.Data(), sections->textureAnims.Count());
    IAppendBytes(out, sections->textureAnimKeys.Data(), sections->textureAnimKeys.Count());
    IAppendBytes(out, sections->kindA.Data(), sections->kindA.Count());
    IAppendBytes(out, sections->kindB.Data(), sections->kindB.Count());
    IAppendBytes(out, sections->kindC.Data(), sections->kindC.Count());
    IAppendBytes(out, sections->records5.Data(), sections->records5.Count());
    IAppendBytes(out, sections->records20.Data(), sections->records20.Count());
    IAppendBytes(out, sections->eventModels.Data(), sections->eventModels.Count());
}

} // namespace

MdlQuat IMdlSkelRotationQuat(uint16_t a, uint16_t b, uint16_t c) {
    float angles[3];
    const uint16_t words[3] = {a, b, c};
    for (int axis = 0; axis < 3; ++axis)
        angles[axis] = (float)((double)words[axis] * ANGLE_STEP - (double)ANGLE_PI);
    const float cA = std::cos(angles[0]), sA = std::sin(angles[0]);
    const float cB = std::cos(angles[1]), sB = std::sin(angles[1]);
    const float cC = std::cos(angles[2]), sC = std::sin(angles[2]);
    const float rx[9] = {1, 0, 0, 0, cA, sA, 0, -sA, cA};
    const float ry[9] = {cB, 0, -sB, 0, 1, 0, sB, 0, cB};
    const float rz[9] = {cC, sC, 0, -sC, cC, 0, 0, 0, 1};
    float rxy[9];
    float m[9];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            rxy[row * 3 + col] =
                rx[row * 3] * ry[col] + rx[row * 3 + 1] * ry[3 + col] + rx[row * 3 + 2] * ry[6 + col];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[row * 3 + col] =
                rxy[row * 3] * rz[col] + rxy[row * 3 + 1] * rz[3 + col] + rxy[row * 3 + 2] * rz[6 + col];

    MdlQuat quat;
    const float trace = m[0] + m[4] + m[8];
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        const float f = 0.5f / r;
        quat = {f * (m[5] - m[7]), f * (m[6] - m[2]), f * (m[1] - m[3]), r / 2};
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const float r = std::sqrt(m[0] - m[4] - m[8] + 1.0f);
        const float f = r != 0.0f ? 0.5f / r : 0.0f;
        quat = {r / 2, f * (m[3] + m[1]), f * (m[6] + m[2]), f * (m[5] - m[7])};
    } else if (m[4] > m[8]) {
        const float r = std::sqrt(m[4] - m[0] - m[8] + 1.0f);
        const float f = r != 0.0f ? 0.5f / r : 0.0f;
        quat = {f * (m[3] + m[1]), r / 2, f * (m[7] + m[5]), f * (m[6] - m[2])};
    } else {
        const float r = std::sqrt(m[8] - m[0] - m[4] + 1.0f);
        const float f = r != 0.0f ? 0.5f / r : 0.0f;
        quat = {f * (m[6] + m[2]), f * (m[7] + m[5]), r / 2, f * (m[1] - m[3])};
    }
    // Every angle triple is a rotation: a quaternion far from unit length
    // would be a fault of this code, not of the data.
    const float magSq = quat.x * quat.x + quat.y * quat.y + quat.z * quat.z + quat.w * quat.w;
    ASSERT(std::fabs(1.0f - magSq) <= 0.1f);
    return quat;
}

bool MdlBloatSkeleton(const uint8_t* start, const uint8_t* end, TArray<uint8_t>* bloated,
                      const char16_t modelFileName[], uint32_t* flagsWord, uint32_t* extentCount,
                      HRiff stored, TArray<uint8_t>* extents, uint32_t* sourceCount,
                      TArray<uint8_t>* sourceNames) {
    ASSERT(start == end || (start && end && start < end));
    ASSERT(bloated && modelFileName && flagsWord && extentCount && stored && extents && sourceCount &&
           sourceNames);
    *flagsWord = 0;
    *extentCount = 0;
    *sourceCount = 0;
    extents->Clear();
    sourceNames->Clear();
    const uint64_t bytes = (uint64_t)(end - start);
    if (bytes < STORED_EMPTY_BYTES)
        return true;
    // A file id's path is no text a reader of the log can use.
    char16_t modelName[OS_MAX_PATH];
    IMdlPrintableName(modelFileName, modelName, OS_MAX_PATH);
    CByteReader reader(start, (size_t)bytes);
    ISkelSections sections;
    if (!reader.ReadBytes(sections.header, STORED_HEADER_BYTES)) {
        LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): skeleton header cut short", modelName);
        return false;
    }
    *flagsWord = ByteLoadLe32(sections.header + HDR_FLAGS_WORD);

    MdlAnimSourceWalk walk;
    walk.modelFileName = modelFileName;
    walk.records.Add(MdlAnimSource());
    MdlAnimSource& own = walk.records[0];
    own.modelSignature = ByteLoadLe32(sections.header + HDR_MODEL_SIGNATURE);
    own.visSignature = ByteLoadLe32(sections.header + HDR_VIS_SIGNATURE);
    if (!IReadSections(&reader, &sections, &own)) {
        LogPrintA(SKEL_LOG_SEVERITY, "Model (%S): skeleton section cut short or out of range at byte %u",
                  modelName, (uint32_t)reader.Offset());
        return false;
    }
    own.boneCount = ByteLoadLe32(sections.header + HDR_BONE_COUNT);

    if (!IMdlSkelTakeSources(stored, &walk))
        return false;
    TArray<MdlSkelSequence> sequences;
    TArray<uint32_t> eventTimes;
    TArray<uint8_t> eventValues;
    if (walk.records.Count() == 1) {
        sequences = std::move(walk.records[0].sequences);
        eventTimes = std::move(walk.records[0].eventTimes);
        eventValues = std::move(walk.records[0].eventValues);
    } else if (!IMdlSkelCombine(modelName, walk.records, &sequences, &eventTimes, &eventValues)) {
        return false;
    }
    IWriteBloated(modelName, &sections, sequences, eventTimes, eventValues, bloated);

    IAppendBytes(extents, sections.extents.Data(), sections.extents.Count());
    *extentCount = ByteLoadLe32(sections.header + HDR_EXTENT_COUNT);
    *sourceCount = walk.nameCount;
    *sourceNames = std::move(walk.names);
    return true;
}
