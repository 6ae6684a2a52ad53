// Round trips through the model writer: a skeleton description with every
// section and the demo models' skeletons, written in the bloated form,
// parsed, and read back out of the skeleton's records equal to what the
// descriptions say.
//
// The writer and the parse share no code, so a field that one of them puts
// at another place or width than the other shows here as a difference.

#include <gtest/gtest.h>

#include "engine/model/mdlfileint.h"
#include "engine/model/mdlskeleton.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "tests/support/testmodel.h"

#include <string>
#include <vector>

namespace {

ModelGenVec3 V3(float x, float y, float z) {
    return {x, y, z};
}

// A skeleton with several records in every section, its values telling
// their places apart.
ModelGenSkeleton EverySection() {
    ModelGenSkeleton s;
    // Bits 0 and 1 are both set, so ExpectSkeleton looks for the composited flag (bit 0) and the
    // impostor flag (bit 1 or bit 2) in one go.
    s.fileFlags = 0x3;
    s.modelSignature = 0xA1A2A3A4;
    s.visSignature = 0xB1B2B3B4;
    s.flagsWord = 0xC1C2C3C4;
    s.cullDistance = 2500.0f;
    s.value = 0xD1D2D3D4;
    s.factor = 0.75f;
    s.boneValue = 2;
    // Slot 1 has no record of its own and must come out as a copy of the first: (10, 20, -1) for
    // slots 0 and 1, (30, 40, -2) for slot 2.
    s.extents = {{0, V3(10, 20, -1)}, {2, V3(30, 40, -2)}};
    s.actionPoints = {{0x64B0B3FA, V3(1, 2, 3), 1, 0}, {7, V3(4, 5, 6), 2, 2}};
    ModelGenBone root;
    root.pivot = V3(0, 0, 5);
    root.positions = {{0, V3(1, 2, 3)}, {50000, V3(4, 5, 6)}};
    root.rotations = {
        {0, {32767, 32767, 32767}}, {25000, {40000, 30000, 20000}}, {100000, {1000, 2000, 3000}}};
    // The child has no position or rotation keys and the sibling no rotation or scale keys, so
    // empty tracks stand among filled ones and a key count read from the wrong place shows.
    ModelGenBone child;
    child.pivot = V3(1, 0, 0);
    child.flags = 0x100;
    child.scales = {{10, V3(2, 2, 2)}};
    ModelGenBone sibling;
    sibling.pivot = V3(-1, 0, 0);
    sibling.flags = 0x101;
    sibling.positions = {{5, V3(0, 0, 1)}};
    s.bones = {root, child, sibling};
    s.visTracks = {{0, 1, {1000, 2000}}, {0xFFFFFFE0, 0, {}}};
    // Times count hundred-thousandths of a second: 40000 is expected back from the parse as 0.4.
    s.events = {{0, 1}, {40000, 2}, {123456, 3}};
    ModelGenSequence idle;
    idle.id = 10;
    idle.end = 100000;
    idle.endEvent = 2;
    idle.value = 25000;
    idle.fvalue = 1.5f;
    ModelGenSequence walk;
    walk.source = 1;
    walk.id = 20;
    walk.start = 100000;
    walk.end = 200000;
    // Event ranges are half-open: [2, 3) gives the walk the third event alone, right behind the
    // idle's range, which ends at 2.
    walk.firstEvent = 2;
    walk.endEvent = 3;
    s.sequences = {idle, walk};
    // Each record is three head words and a list of entry words. The number of entries follows
    // from the list and is checked as the fourth head word; the second record has none.
    s.records16 = {{{1, 10, 3}, {1, 3}}, {{2, 20, 4}, {}}};
    ModelGenSound step;
    step.time = 500;
    step.sequenceId = 20;
    step.file = 1;
    step.radius = 800.0f;
    step.position = {-1, 2, -3};
    ModelGenSound ambient;
    ambient.sequenceId = MODELGEN_SOUND_ANY_SEQUENCE;
    ambient.radius = 50.0f;
    s.sounds = {step, ambient};
    s.soundRecords = {{1, 2, 3}, {4, 5, 6}};
    ModelGenTexAnim scroll;
    scroll.base = V3(0.5f, 0.25f, 0);
    scroll.flags = 0x8000000;
    scroll.hash = 0x7777;
    scroll.offsets = {{0, V3(0, 0, 0)}, {100000, V3(1, 0, 0)}};
    scroll.scales = {{0, V3(2, 2, 1)}};
    s.texAnims = {scroll};
    ModelGenRecord8 keyed;
    keyed.head = 0xA0;
    // Entries are plain bytes, so words have to be appended one by one in little-endian form.
    // Their total must be a multiple of the entry size, because ExpectRecords8 compares it with
    // count times entry size.
    for (uint32_t word : {0u, 100u, ModelGenFloatWord(1.0f), ModelGenFloatWord(2.0f)})
        ModelGenPut32(&keyed.entries, word);
    s.kindA = {keyed};
    s.kindB = {{0xB0, std::vector<uint8_t>(16, 0xBB)}};
    s.kindC = {{0xC0, {}}, {0xC1, std::vector<uint8_t>(8, 0xCC)}};
    s.records5 = {{0x50, std::vector<uint8_t>(10, 0x55)}};
    s.records20 = {{0x20, std::vector<uint8_t>(20, 0x22)}};
    // 0x7FFFFFFF is the largest time that stays positive, since the parsed times are compared as
    // signed 32-bit numbers.
    s.eventModels = {{0, 0, 1}, {0x7FFFFFFF, 1, 0}};
    return s;
}

// Compares without a tolerance: the floats are only moved, never computed, so any difference is a
// fault in the layout. The pointer must have three floats behind it.
void ExpectVec3(const ModelGenVec3& expected, const float* actual, const std::string& what) {
    EXPECT_EQ(expected.x, actual[0]) << what;
    EXPECT_EQ(expected.y, actual[1]) << what;
    EXPECT_EQ(expected.z, actual[2]) << what;
}

void ExpectVec3Keys(const std::vector<ModelGenVec3Key>& keys, const ModelKeyTrack& track,
                    const std::string& what) {
    // The assertion keeps the loop from indexing past the described keys. It leaves only this
    // helper when it fails; the caller goes on with its other checks.
    ASSERT_EQ(keys.size(), track.count) << what;
    for (uint32_t key = 0; key < track.count; ++key) {
        EXPECT_EQ((int32_t)keys[key].time, track.times[key]) << what << " key " << key;
        // Values lie flat, three floats to a key, so key 2 starts at float 6.
        ExpectVec3(keys[key].value, track.values + 3 * key, what + " key " + std::to_string(key));
    }
}

// The records of a kind with 8-byte heads, as the description has them.
void ExpectRecords8(const std::vector<ModelGenRecord8>& records, uint32_t entryBytes,
                    const ModelRecords& parsed, const std::string& what) {
    ASSERT_EQ(records.size(), parsed.count) << what;
    for (uint32_t record = 0; record < parsed.count; ++record) {
        // A record is a head word, a count word at byte 4 and then the entries from byte 8. The
        // parse hands over pointers to these raw bytes, hence the little-endian loads.
        const uint8_t* head = parsed.records[record];
        EXPECT_EQ(records[record].head, ByteLoadLe32(head)) << what;
        // This has to hold before the bytes are compared: the range below takes its length from
        // the description, and only an equal count shows that the record is that long. The product
        // is widened first so that it can't wrap at 32 bits.
        ASSERT_EQ(records[record].entries.size(), (size_t)ByteLoadLe32(head + 4) * entryBytes) << what;
        EXPECT_EQ(records[record].entries,
                  std::vector<uint8_t>(head + 8, head + 8 + records[record].entries.size()))
            << what;
    }
}

// The parsed skeleton against its description.
void ExpectSkeleton(const ModelGenSkeleton& d, const CModelSkeleton& s, const std::string& name) {
    EXPECT_EQ(d.modelSignature, s.m_modelSignature) << name;
    EXPECT_EQ(d.visSignature, s.m_visSignature) << name;
    EXPECT_EQ(d.flagsWord, s.m_flagsWord) << name;
    EXPECT_EQ(d.value, s.m_skeletonValue) << name;
    EXPECT_EQ(d.factor, s.m_skeletonFactor) << name;
    EXPECT_EQ((int32_t)d.boneValue, s.m_boneValue) << name;
    // A cull distance of zero or less in the description stands for none given; the parsed
    // skeleton must then hold the default worked out from its own contents.
    const float cullDistance = d.cullDistance > 0.0f ? d.cullDistance : ModelDefaultCullDistance(&s);
    EXPECT_EQ(cullDistance, s.m_cullDistance) << name;
    EXPECT_EQ((d.fileFlags & 1) != 0, (s.m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) != 0) << name;
    EXPECT_EQ((d.fileFlags & 6) != 0, (s.m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0) << name;

    // Slot j: the next record when it is for slot j, else the first.
    size_t next = 0;
    for (uint32_t slot = 0; slot < 3; ++slot) {
        // What each slot must hold when the chunk has no extent at all. With records 0 and 2, slot
        // 1 finds record 2 waiting, leaves it there and takes the first; slot 2 then uses it up.
        ModelGenVec3 expected = {36, 72, 0};
        if (!d.extents.empty())
            expected = next < d.extents.size() && d.extents[next].slot == slot ? d.extents[next++].value
                                                                               : d.extents[0].value;
        // Reads the radius and the two floats right behind it as one vector, so these three
        // members must stay adjacent and in this order.
        ExpectVec3(expected, &s.m_extents[slot].radius, name + " extent " + std::to_string(slot));
    }

    ASSERT_EQ(d.actionPoints.size(), s.m_actionPointCount) << name;
    for (uint32_t i = 0; i < s.m_actionPointCount; ++i) {
        EXPECT_EQ(d.actionPoints[i].key, s.m_actionPoints[i].key) << name;
        ExpectVec3(d.actionPoints[i].position, s.m_actionPoints[i].position, name + " action point");
        EXPECT_EQ(d.actionPoints[i].bone, s.m_actionPoints[i].bone) << name;
        EXPECT_EQ(d.actionPoints[i].visTrack, s.m_actionPoints[i].visTrack) << name;
    }

    ASSERT_EQ(d.bones.size(), s.m_geoAnimCount) << name;
    for (uint32_t i = 0; i < s.m_geoAnimCount; ++i) {
        const std::string bone = name + " bone " + std::to_string(i);
        ExpectVec3(d.bones[i].pivot, s.m_bones[i].pivot, bone);
        EXPECT_EQ(d.bones[i].flags, s.m_bones[i].flags) << bone;
        ExpectVec3Keys(d.bones[i].positions, s.m_bones[i].position, bone + " positions");
        ExpectVec3Keys(d.bones[i].scales, s.m_bones[i].scale, bone + " scales");
        // The description holds three 16-bit angles per key, the parsed track four floats. The
        // quaternions come from the model writer's own conversion and must match exactly; the
        // times are taken from the description, which relies on one quaternion per key.
        const std::vector<ModelGenQuat> rotations = ModelGenBoneRotations(d.bones[i]);
        const ModelKeyTrack& track = s.m_bones[i].rotation;
        ASSERT_EQ(rotations.size(), track.count) << bone;
        for (uint32_t key = 0; key < track.count; ++key) {
            EXPECT_EQ((int32_t)d.bones[i].rotations[key].time, track.times[key]) << bone;
            const float* q = track.values + 4 * key;
            EXPECT_EQ(rotations[key], (ModelGenQuat{q[0], q[1], q[2], q[3]})) << bone << " rotation " << key;
        }
    }

    ASSERT_EQ(d.visTracks.size(), s.m_visTrackCount) << name;
    for (uint32_t i = 0; i < s.m_visTrackCount; ++i) {
        // Only the masked part of the parent survives the parse, so the description's 0xFFFFFFE0
        // must be masked the same way before comparing.
        EXPECT_EQ(d.visTracks[i].parent & MDL_VIS_TRACK_PARENT_MASK, s.m_visTracks[i].parent) << name;
        EXPECT_EQ(d.visTracks[i].initial, s.m_visTracks[i].initialState) << name;
        ASSERT_EQ(d.visTracks[i].toggles.size(), s.m_visTracks[i].toggleCount) << name;
        for (uint32_t t = 0; t < s.m_visTracks[i].toggleCount; ++t)
            EXPECT_EQ((int32_t)d.visTracks[i].toggles[t], s.m_visTracks[i].toggles[t]) << name;
    }

    ASSERT_EQ(d.events.size(), s.m_eventCount) << name;
    for (uint32_t i = 0; i < s.m_eventCount; ++i) {
        EXPECT_EQ(d.events[i].value, s.m_events[i].value) << name;
        // The product is taken in double and narrowed once. Multiplying in float could round
        // differently and break the exact comparison.
        EXPECT_EQ((float)((double)d.events[i].time * 0.00001), s.m_events[i].time) << name;
    }

    ASSERT_EQ(d.sequences.size(), s.m_seqCount) << name;
    for (uint32_t i = 0; i < s.m_seqCount; ++i) {
        const ModelGenSequence& e = d.sequences[i];
        const ModelSequence& p = s.m_sequences[i];
        EXPECT_EQ(e.id, p.id) << name;
        EXPECT_EQ(e.source, p.lineage) << name;
        EXPECT_EQ((int32_t)e.start, p.start) << name;
        EXPECT_EQ((int32_t)e.end, p.end) << name;
        EXPECT_EQ((int32_t)e.value, p.loopStart) << name;
        EXPECT_EQ(e.fvalue, p.motion) << name;
        // The parse turns the range of event indices into a count and a pointer: the walk's [2, 3)
        // becomes one event starting at m_events + 2.
        EXPECT_EQ((uint32_t)(e.endEvent - e.firstEvent), p.eventCount) << name;
        // For a sequence without events nothing is required of the pointer.
        if (p.eventCount) {
            EXPECT_EQ(s.m_events + e.firstEvent, p.events) << name;
        }
    }

    ASSERT_EQ(d.records16.size(), s.m_deformers.count) << name;
    for (uint32_t i = 0; i < s.m_deformers.count; ++i) {
        // The entry count sits at byte 12, behind three words of data, and the entries start at
        // byte 16.
        const uint8_t* head = s.m_deformers.records[i];
        for (uint32_t word = 0; word < 3; ++word)
            EXPECT_EQ(d.records16[i].head[word], ByteLoadLe32(head + 4 * word)) << name;
        ASSERT_EQ(d.records16[i].entries.size(), ByteLoadLe32(head + 12)) << name;
        for (size_t entry = 0; entry < d.records16[i].entries.size(); ++entry)
            EXPECT_EQ(d.records16[i].entries[entry], ByteLoadLe32(head + 16 + 4 * entry)) << name;
    }

    // A description names a sound's sequence by id, while the parsed list goes by position in the
    // chunk. The writer's own list, in the order it writes, is therefore what the parsed sounds
    // are held against.
    const std::vector<ModelGenBloatedSound> sounds = ModelGenBloatSounds(d);
    ASSERT_EQ(sounds.size(), s.m_soundCount) << name;
    for (uint32_t i = 0; i < s.m_soundCount; ++i) {
        EXPECT_EQ(sounds[i].sequence, s.m_soundSequences[i]) << name;
        EXPECT_EQ((int32_t)sounds[i].time, s.m_sounds[i].time) << name;
        EXPECT_EQ(sounds[i].file, s.m_sounds[i].fileIndex) << name;
        EXPECT_EQ(sounds[i].radius, s.m_sounds[i].radius) << name;
        for (uint32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(sounds[i].position[axis], s.m_sounds[i].offset[axis]) << name;
    }
    ASSERT_EQ(d.soundRecords.size(), s.m_soundEventCount) << name;
    for (uint32_t i = 0; i < s.m_soundEventCount; ++i) {
        // These 12-byte records are kept by the parse as raw bytes, so each word is loaded from
        // its offset.
        for (uint32_t word = 0; word < 3; ++word)
            EXPECT_EQ(d.soundRecords[i][word], ByteLoadLe32(s.m_soundEvents + 12 * i + 4 * word)) << name;
    }

    ASSERT_EQ(d.texAnims.size(), s.m_texAnimCount) << name;
    for (uint32_t i = 0; i < s.m_texAnimCount; ++i) {
        ExpectVec3(d.texAnims[i].base, s.m_texAnims[i].baseOffset, name + " texture animation");
        EXPECT_EQ(d.texAnims[i].flags, s.m_texAnims[i].flags) << name;
        EXPECT_EQ(d.texAnims[i].hash, s.m_texAnims[i].hash) << name;
        ExpectVec3Keys(d.texAnims[i].offsets, s.m_texAnims[i].offset, name + " texture offsets");
        ExpectVec3Keys(d.texAnims[i].scales, s.m_texAnims[i].scale, name + " texture scales");
    }

    ExpectRecords8(d.kindA, MODELGEN_RECORD8_ENTRY_BYTES, s.m_kindA, name + " kind A");
    ExpectRecords8(d.kindB, MODELGEN_RECORD8_ENTRY_BYTES, s.m_kindB, name + " kind B");
    ExpectRecords8(d.kindC, MODELGEN_RECORD8_ENTRY_BYTES, s.m_kindC, name + " kind C");
    ExpectRecords8(d.records5, MODELGEN_RECORD5_ENTRY_BYTES, s.m_byteEntries, name + " 5-byte entries");
    ExpectRecords8(d.records20, MODELGEN_RECORD20_ENTRY_BYTES, s.m_wideEntries, name + " 20-byte entries");

    ASSERT_EQ(d.eventModels.size(), s.m_eventModelCount) << name;
    for (uint32_t i = 0; i < s.m_eventModelCount; ++i) {
        EXPECT_EQ((int32_t)d.eventModels[i].time, s.m_eventModelTimes[i]) << name;
        EXPECT_EQ(d.eventModels[i].flag, s.m_eventModels[i].flag) << name;
        EXPECT_EQ(d.eventModels[i].file, s.m_eventModels[i].nameIndex) << name;
    }
}

// Parses the chunk with the sound names and lineage the model gives.
void ExpectRoundTrip(const ModelGenSkeleton& description, const ModelGenBytes& chunk, uint32_t soundNames,
                     uint32_t lineage, const std::string& name) {
    CModelSkeleton skeleton;
    // ExpectSkeleton never looks at the names, only at file indices, so one name repeated as often
    // as needed will do.
    const ModelGenBytes names = ModelGenStringList(std::vector<std::u16string>(soundNames, u"step.wav"));
    IMdlParseStringList(names.data(), (uint32_t)names.size(), &skeleton.m_soundNameCount,
                        &skeleton.m_soundNames);
    // Sound names and lineage count come from outside the skeleton chunk and are set before Parse
    // is called.
    skeleton.m_lineageCount = lineage;
    // A failed parse ends here, as the comparison would otherwise walk records that were not
    // filled in.
    ASSERT_EQ(MDL_SKELETON_OK, skeleton.Parse(chunk.data(), chunk.data() + chunk.size())) << name;
    ExpectSkeleton(description, skeleton, name);
}

TEST(MdlSkeletonRoundTest, EverySection) {
    const ModelGenSkeleton description = EverySection();
    // Two names because one sound uses file index 1, and a lineage count of 1 because the walk has
    // source 1.
    ExpectRoundTrip(description, ModelGenBloatSkeleton(description), 2, 1, "every section");
}

TEST(MdlSkeletonRoundTest, DemoModels) {
    uint32_t skeletons = 0;
    for (const TestModel& demo : TestModelDemos()) {
        if (!demo.model.hasSkeleton)
            continue;
        ++skeletons;
        ExpectRoundTrip(demo.model.skeleton, demo.skeleton, (uint32_t)demo.model.soundNames.size(),
                        (uint32_t)demo.model.animationSources.size(), demo.name);
    }
    // Keeps the test from passing on a demo set in which hardly any model has a skeleton.
    EXPECT_GT(skeletons, 3u);
}

} // namespace
