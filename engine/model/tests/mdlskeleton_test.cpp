// The skeleton chunk on hand-made bytes: the header's words and flags, the
// extent slots, the static rule, every section's records as the animation
// gets them, a chunk cut inside each section, and a crafted chunk for each
// value the animation could not survive.

#include <gtest/gtest.h>

#include "engine/model/mdlskeleton.h"

#include "engine/model/mdlfileint.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "tests/support/testbytes.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Keeps the low 16 bits of value, so a count held in 32 bits can be passed straight in and -3,
// cast to 16 bits by the caller, is stored as 0xFFFD.
void Put16(std::vector<uint8_t>* bytes, uint32_t value) {
    TestAppendLe16(bytes, (uint16_t)value);
}
void Put32(std::vector<uint8_t>* bytes, uint32_t value) {
    TestAppendLe32(bytes, value);
}
void PutF32(std::vector<uint8_t>* bytes, float value) {
    // The float's bits go out unchanged rather than through a numeric conversion, so a NaN or a
    // negative value reaches the parser exactly as the test wrote it.
    TestAppendLe32(bytes, std::bit_cast<uint32_t>(value));
}

// A key track: times, and width floats a key (the floats count up from
// first, so that every value shows where it came from).
struct Track {
    std::vector<int32_t> times;
    float first = 0.0f;

    // The times come first as one run, then the values as another; they are not interleaved. Times
    // {0, 100} with width 3 and first 1 give the words 0 and 100, then the floats 1 to 6. An empty
    // track writes nothing, and its zero count is written by the caller.
    void Put(std::vector<uint8_t>* bytes, uint32_t width) const {
        for (int32_t time : times)
            Put32(bytes, (uint32_t)time);
        for (size_t value = 0; value < times.size() * width; ++value)
            PutF32(bytes, first + (float)value);
    }
};

// The sections of a skeleton chunk, each as its records' bytes with the
// count the header gives it. The default is the smallest valid skeleton:
// one bone without keys and one sequence, which is static.
struct SkeletonChunk {
    // These eight fields go straight into header words and have no records behind them. Left at
    // zero they still give a valid chunk.
    uint32_t fileFlags = 0;
    uint32_t modelSignature = 0;
    uint32_t visSignature = 0;
    uint32_t flagsWord = 0;
    float cullDistance = 0.0f;
    uint32_t skeletonValue = 0;
    float skeletonFactor = 0.0f;
    int32_t boneValue = 0;

    // From here on each count is kept apart from its bytes. The builder methods raise both
    // together, but a test may set a count alone to make the header claim records that the chunk
    // does not hold.
    uint32_t extentCount = 0;
    std::vector<uint8_t> extents;
    uint32_t actionPointCount = 0;
    std::vector<uint8_t> actionPoints;
    uint32_t boneCount = 0;
    std::vector<uint8_t> bones;
    // The keys have their own buffer because in the chunk all the fixed bone records come first
    // and the key tracks of all the bones follow. The texture animations are split in the same
    // way.
    std::vector<uint8_t> boneKeys;
    uint32_t visTrackCount = 0;
    std::vector<uint8_t> visTracks;
    uint32_t eventCount = 0;
    // Times and values are separate arrays in the chunk, so they are gathered separately and
    // joined in Bytes(). The sounds and the event models are split likewise.
    std::vector<uint8_t> eventTimes;
    std::vector<uint8_t> eventValues;
    uint32_t seqCount = 0;
    std::vector<uint8_t> sequences;
    uint32_t deformerCount = 0;
    std::vector<uint8_t> deformers;
    uint32_t soundCount = 0;
    std::vector<uint8_t> soundSequences;
    std::vector<uint8_t> sounds;
    uint32_t soundEventCount = 0;
    std::vector<uint8_t> soundEvents;
    uint32_t texAnimCount = 0;
    std::vector<uint8_t> texAnims;
    std::vector<uint8_t> texAnimKeys;
    uint32_t entryCounts[5] = {}; // kinds A, B, C, 5-byte and 20-byte entries
    std::vector<uint8_t> entries[5];
    uint32_t eventModelCount = 0;
    std::vector<uint8_t> eventModelTimes;
    std::vector<uint8_t> eventModels;

    // The result is 133 bytes: the 88-byte header, 16 for the bone, 6 for its three zero key
    // counts and 23 for the sequence. Tests start from it and add to it, so a record they add is
    // the second of its kind if it is a bone or a sequence, and must fit with the first: a new
    // sequence needs an id of 1 or more.
    static SkeletonChunk Static() {
        SkeletonChunk chunk;
        chunk.Bone(0, {}, {}, {});
        chunk.Sequence(1, 0, 100000);
        return chunk;
    }

    // A 16-byte record. The slot is stored as given and may repeat, come out of order or lie past
    // 2, since the slot matching is itself under test.
    SkeletonChunk& Extent(uint32_t slot, float radius, float top, float bottom) {
        ++extentCount;
        Put32(&extents, slot);
        PutF32(&extents, radius);
        PutF32(&extents, top);
        PutF32(&extents, bottom);
        return *this;
    }
    // The position is (1, 2, 3) times the key, so key 7 gives (7, 14, 21). The bone index counts
    // from 0; visTrack counts from 1, with 0 accepted even when there are no tracks.
    SkeletonChunk& ActionPoint(uint32_t key, uint32_t bone, uint32_t visTrack) {
        ++actionPointCount;
        Put32(&actionPoints, key);
        for (float axis : {1.0f, 2.0f, 3.0f})
            PutF32(&actionPoints, axis * (float)key);
        Put32(&actionPoints, bone);
        Put32(&actionPoints, visTrack);
        return *this;
    }
    // The pivot's first float is ten times the bone's index, so bone 2 gets 20 and a record read
    // from the wrong place shows up. It is taken from boneCount before the increment; moving the
    // increment up would shift every pivot by 10.
    SkeletonChunk& Bone(uint32_t flags, const Track& position, const Track& rotation, const Track& scale) {
        PutF32(&bones, 10.0f * (float)boneCount);
        PutF32(&bones, 1.0f);
        PutF32(&bones, -1.0f);
        Put32(&bones, flags);
        ++boneCount;
        // The three counts stand together ahead of the three tracks, so the parser has to read all
        // of them before it can tell where rotation and scale begin.
        Put16(&boneKeys, (uint32_t)position.times.size());
        Put16(&boneKeys, (uint32_t)rotation.times.size());
        Put16(&boneKeys, (uint32_t)scale.times.size());
        position.Put(&boneKeys, 3);
        // A rotation key has four floats where position and scale have three, so one key takes 20
        // bytes against 16.
        rotation.Put(&boneKeys, 4);
        scale.Put(&boneKeys, 3);
        return *this;
    }
    // The toggles sit inside the record, right after its three words, so records vary in length:
    // 12 bytes plus 4 for each toggle. The next track can be found only by reading this one's
    // count.
    SkeletonChunk& VisTrack(uint32_t parent, uint32_t initialState, const std::vector<int32_t>& toggles) {
        ++visTrackCount;
        Put32(&visTracks, parent);
        Put32(&visTracks, (uint32_t)toggles.size());
        Put32(&visTracks, initialState);
        for (int32_t time : toggles)
            Put32(&visTracks, (uint32_t)time);
        return *this;
    }
    SkeletonChunk& Event(int32_t time, uint8_t value) {
        ++eventCount;
        Put32(&eventTimes, (uint32_t)time);
        eventValues.push_back(value);
        return *this;
    }
    // The record is packed to 23 bytes. The leading lineage byte leaves the words after it
    // unaligned, whatever the alignment of the section. firstEvent is inclusive and endEvent
    // exclusive, so 0 and 2 name events 0 and 1, and equal values name none.
    SkeletonChunk& Sequence(uint32_t id, int32_t start, int32_t end, int32_t loopStart = 0,
                            uint8_t lineage = 0, uint8_t firstEvent = 0, uint8_t endEvent = 0,
                            float motion = 0.0f) {
        ++seqCount;
        sequences.push_back(lineage);
        Put32(&sequences, id);
        Put32(&sequences, (uint32_t)start);
        Put32(&sequences, (uint32_t)end);
        sequences.push_back(firstEvent);
        sequences.push_back(endEvent);
        Put32(&sequences, (uint32_t)loopStart);
        PutF32(&sequences, motion);
        return *this;
    }
    // The record is 16 bytes plus 4 for each bone number. These numbers count from 1, unlike the
    // bone index of an action point, so a skeleton of three bones takes 1 to 3 and refuses 0.
    SkeletonChunk& Deformer(uint32_t sequenceId, const std::vector<uint32_t>& boneNumbers) {
        ++deformerCount;
        Put32(&deformers, 0xD0);
        Put32(&deformers, sequenceId);
        Put32(&deformers, 7);
        Put32(&deformers, (uint32_t)boneNumbers.size());
        for (uint32_t bone : boneNumbers)
            Put32(&deformers, bone);
        return *this;
    }
    // The record's sequence goes to its own array and the remaining 18 bytes to another. The
    // offset is three signed 16-bit values, x followed by the constants 2 and -3, so a lost sign
    // or a swapped axis is visible.
    SkeletonChunk& Sound(uint32_t sequence, int32_t time, uint32_t fileIndex, float radius, int16_t x) {
        ++soundCount;
        Put32(&soundSequences, sequence);
        Put32(&sounds, (uint32_t)time);
        Put32(&sounds, fileIndex);
        PutF32(&sounds, radius);
        Put16(&sounds, (uint16_t)x);
        Put16(&sounds, 2);
        Put16(&sounds, (uint16_t)-3);
        return *this;
    }
    // Twelve equal bytes make one record, so its last byte can be checked without knowing what the
    // fields are.
    SkeletonChunk& SoundEvent(uint8_t fill) {
        ++soundEventCount;
        soundEvents.insert(soundEvents.end(), 12, fill);
        return *this;
    }
    SkeletonChunk& TexAnim(uint32_t flags, uint32_t hash, const Track& offset, const Track& scale) {
        ++texAnimCount;
        for (float axis : {0.25f, 0.5f, 0.75f})
            PutF32(&texAnims, axis);
        Put32(&texAnims, flags);
        Put32(&texAnims, hash);
        Put16(&texAnimKeys, (uint32_t)offset.times.size());
        Put16(&texAnimKeys, (uint32_t)scale.times.size());
        offset.Put(&texAnimKeys, 3);
        scale.Put(&texAnimKeys, 3);
        return *this;
    }
    // kind 0 (A): n key times, then n values; the others n entries of 8, 8,
    // 8, 5 or 20 bytes.
    SkeletonChunk& Entries(uint32_t kind, uint32_t head, const std::vector<int32_t>& times) {
        // The first size is not used in this method, since kind 0 returns before the table is
        // read; it is there so that kind can index the table directly.
        static const uint32_t kEntryBytes[] = {8, 8, 8, 5, 20};
        ++entryCounts[kind];
        std::vector<uint8_t>& bytes = entries[kind];
        Put32(&bytes, head);
        Put32(&bytes, (uint32_t)times.size());
        if (kind == 0) {
            // The values count up from 100. For three times the record holds head, count, the
            // times at offsets 8 to 19 and the values 100, 101 and 102 at offsets 20 to 31.
            Track{times, 100.0f}.Put(&bytes, 1);
            return *this;
        }
        // Each entry is filled with one byte that tells its kind in the high digit and its index
        // in the low one: the third entry of kind 3 is five bytes of 0x32. A wrong stride
        // therefore reads a neighbour's digit.
        for (size_t entry = 0; entry < times.size(); ++entry)
            bytes.insert(bytes.end(), kEntryBytes[kind], (uint8_t)(0x10 * kind + entry));
        return *this;
    }
    SkeletonChunk& EventModel(int32_t time, uint32_t flag, uint32_t nameIndex) {
        ++eventModelCount;
        Put32(&eventModelTimes, (uint32_t)time);
        Put32(&eventModels, flag);
        Put32(&eventModels, nameIndex);
        return *this;
    }

    // The chunk's bytes; sectionEnds, when given, gets the offset at which
    // each of the fifteen sections ends.
    std::vector<uint8_t> Bytes(std::vector<size_t>* sectionEnds = nullptr) const {
        std::vector<uint8_t> bytes;
        Put32(&bytes, MDL_SKELETON_VERSION);
        // A marker value, used here and once more further down the header. The tests expect no
        // parsed field to carry it, and parsing succeeds with it in place.
        Put32(&bytes, 0xDEADBEEF);
        Put32(&bytes, fileFlags);
        Put32(&bytes, modelSignature);
        Put32(&bytes, visSignature);
        Put32(&bytes, extentCount);
        Put32(&bytes, seqCount);
        Put32(&bytes, flagsWord);
        PutF32(&bytes, cullDistance);
        Put32(&bytes, skeletonValue);
        PutF32(&bytes, skeletonFactor);
        Put32(&bytes, boneCount);
        Put32(&bytes, (uint32_t)boneValue);
        Put32(&bytes, actionPointCount);
        Put32(&bytes, visTrackCount);
        // The event and event model counts share one word, 16 bits each. Higher bits are cut off
        // here, so a test that needs more than 65535 of either would write a different count from
        // the one it set.
        Put16(&bytes, eventCount);
        Put16(&bytes, eventModelCount);
        Put32(&bytes, soundCount);
        Put32(&bytes, soundEventCount);
        Put32(&bytes, texAnimCount);
        Put32(&bytes, 0xDEADBEEF);
        // Kind A's count is 16 bits and is followed by the deformers' count, while the other four
        // kinds get one byte each. Those 8 bytes bring the header to its full 88.
        Put16(&bytes, entryCounts[0]);
        Put16(&bytes, deformerCount);
        for (uint32_t kind = 1; kind < 5; ++kind)
            bytes.push_back((uint8_t)entryCounts[kind]);
        // Guards the builder against drifting from the parser's idea of the header. If a field
        // were added on one side alone, each section after it would start at the wrong offset and
        // the later failures would mislead.
        EXPECT_EQ(MDL_SKELETON_HEADER_BYTES, bytes.size());
        // One row is one section for the parser's error codes, even where it is made of several
        // arrays. ChunkCutInsideEachSection pairs these rows with its codes by position, so the
        // two orders must stay the same.
        const std::vector<std::vector<const std::vector<uint8_t>*>> sections = {
            {&extents},
            {&actionPoints},
            {&bones, &boneKeys},
            {&visTracks},
            {&eventTimes, &eventValues},
            {&sequences},
            {&deformers},
            {&soundSequences, &sounds, &soundEvents},
            {&texAnims, &texAnimKeys},
            {&entries[0]},
            {&entries[1]},
            {&entries[2]},
            {&entries[3]},
            {&entries[4]},
            {&eventModelTimes, &eventModels},
        };
        // The recorded ends are offsets from the start of the chunk, header included. With two
        // extents the first end is 88 + 32 = 120. An empty section gets the same end as the one
        // before it.
        for (const auto& parts : sections) {
            for (const std::vector<uint8_t>* part : parts)
                bytes.insert(bytes.end(), part->begin(), part->end());
            if (sectionEnds)
                sectionEnds->push_back(bytes.size());
        }
        return bytes;
    }
};

// A skeleton as the loader makes it: with the names and the lineage that
// the sounds and sequences may name.
struct LoadedSkeleton {
    // The object under test is public so that the tests can read its parsed fields directly and
    // can call Parse with pointers of their own choice.
    CModelSkeleton skeleton;

    // The defaults are what FullChunk needs: its sounds use file indices 0 and 1, and one of its
    // sequences has lineage 1. A sound index must be below soundNames, while a lineage value may
    // equal the lineage count.
    explicit LoadedSkeleton(uint32_t soundNames = 2, uint32_t lineage = 1) {
        std::vector<uint8_t> list;
        Put32(&list, soundNames);
        // Each name is one UTF-16 letter and a zero terminator, so the default list holds "a" and
        // "b". The names have to be in place before Parse, because the sounds' file indices are
        // checked against their count.
        for (uint32_t name = 0; name < soundNames; ++name) {
            Put16(&list, 'a' + name);
            Put16(&list, 0);
        }
        IMdlParseStringList(list.data(), (uint32_t)list.size(), &skeleton.m_soundNameCount,
                            &skeleton.m_soundNames);
        skeleton.m_lineageCount = lineage;
    }

    // The second pointer is one past the last byte, so the vector's exact size is the limit the
    // parser has to respect.
    uint32_t Parse(const std::vector<uint8_t>& bytes) {
        return skeleton.Parse(bytes.data(), bytes.data() + bytes.size());
    }
};

// Checks the state shared by an empty chunk and a refused one: no arrays, no counts or flags, and
// the default extents of radius 36, top 72 and bottom 0. The extents are defaults and not zeros,
// so they can still be used without a parsed skeleton. Clear() differs, as it leaves a top of 0.
void ExpectNoParsedData(const CModelSkeleton& skeleton, const std::string& title) {
    EXPECT_FALSE(skeleton.IsValid()) << title;
    EXPECT_EQ(nullptr, skeleton.m_sequences) << title;
    EXPECT_EQ(nullptr, skeleton.m_bones) << title;
    EXPECT_EQ(nullptr, skeleton.m_actionPoints) << title;
    EXPECT_EQ(nullptr, skeleton.m_kindA.records) << title;
    EXPECT_EQ(0u, skeleton.m_geoAnimCount) << title;
    EXPECT_EQ(0u, skeleton.m_skeletonFlags) << title;
    for (const ModelExtent& extent : skeleton.m_extents) {
        EXPECT_EQ(36.0f, extent.radius) << title;
        EXPECT_EQ(72.0f, extent.top) << title;
        EXPECT_EQ(0.0f, extent.bottom) << title;
    }
}

// Each header field gets a value of its own, so two fields read in the wrong order cannot pass.
// The negative factor and the fractional distance also show that those words are read as floats.
TEST(MdlSkeletonTest, HeaderWordsAndFlags) {
    SkeletonChunk chunk = SkeletonChunk::Static();
    chunk.modelSignature = 0x11223344;
    chunk.visSignature = 0x55667788;
    chunk.flagsWord = 0x99AABBCC;
    chunk.cullDistance = 1234.5f;
    chunk.skeletonValue = 0x0BADF00D;
    chunk.skeletonFactor = -2.5f;
    chunk.boneValue = 7;
    LoadedSkeleton loaded;
    ASSERT_EQ(MDL_SKELETON_OK, loaded.Parse(chunk.Bytes()));
    const CModelSkeleton& skeleton = loaded.skeleton;
    EXPECT_TRUE(skeleton.IsValid());
    EXPECT_EQ(0x11223344u, skeleton.m_modelSignature);
    EXPECT_EQ(0x55667788u, skeleton.m_visSignature);
    EXPECT_EQ(0x99AABBCCu, skeleton.m_flagsWord);
    EXPECT_EQ(1234.5f, skeleton.m_cullDistance);
    EXPECT_EQ(0x0BADF00Du, skeleton.m_skeletonValue);
    EXPECT_EQ(-2.5f, skeleton.m_skeletonFactor);
    EXPECT_EQ(7, skeleton.m_boneValue);

    // File flags: bit 0 composites, bit 1 or 2 allows an impostor; the
    // static skeleton carries no animated bit.
    struct Case {
        uint32_t fileFlags;
        uint32_t skeletonFlags;
    };
    // Bits 1 and 2 both lead to the same result bit, so 0x6 gives 0x1 just as 0x2 does, and 0x7
    // adds 0x4 for bit 0 to make 0x5. The last row sets every bit but the low three and expects no
    // flag from them.
    const Case kCases[] = {
        {0x0, 0x0}, {0x1, 0x4}, {0x2, 0x1}, {0x4, 0x1}, {0x6, 0x1}, {0x7, 0x5}, {0xFFFFFFF8, 0x0},
    };
    for (const Case& c : kCases) {
        chunk.fileFlags = c.fileFlags;
        LoadedSkeleton flagged;
        ASSERT_EQ(MDL_SKELETON_OK, flagged.Parse(chunk.Bytes())) << c.fileFlags;
        EXPECT_EQ(c.skeletonFlags, flagged.skeleton.m_skeletonFlags) << c.fileFlags;
    }
}

TEST(MdlSkeletonTest, EmptyAndShortChunks) {
    LoadedSkeleton empty;
    const std::vector<uint8_t> bytes = SkeletonChunk::Static().Bytes();
    // Equal pointers mean a chunk of no bytes, which is accepted with the OK code though nothing
    // is parsed. A caller that needs a skeleton must therefore ask IsValid() and not rely on the
    // return code.
    EXPECT_EQ(MDL_SKELETON_OK, empty.skeleton.Parse(bytes.data(), bytes.data()));
    ExpectNoParsedData(empty.skeleton, "empty");
    LoadedSkeleton shortOne;
    // 87 bytes is one short of the header. The bytes themselves are good, so the length alone
    // causes the refusal.
    EXPECT_EQ(MDL_SKELETON_ERROR_HEADER, shortOne.skeleton.Parse(bytes.data(), bytes.data() + 87));
    ExpectNoParsedData(shortOne.skeleton, "short");
}

TEST(MdlSkeletonTest, ExtentSlots) {
    struct Extent {
        uint32_t slot;
        float radius;
    };
    struct Case {
        const char* title;
        std::vector<Extent> records;
        float radii[3];
    };
    // The expected radii fit one forward pass in which the current record is taken, and passed,
    // only when its slot matches; otherwise the slot gets the first record. For records {1, 6},
    // {0, 5}: slot 0 does not match and gets 6, slot 1 matches and gets 6, slot 2 meets the record
    // for slot 0 and gets 6. A search of the whole list would give slot 0 the value 5.
    const Case kCases[] = {
        {"none: the defaults", {}, {36, 36, 36}},
        {"one for slot 1 fills all three", {{1, 5}}, {5, 5, 5}},
        {"one for each slot in order", {{0, 5}, {1, 6}, {2, 7}}, {5, 6, 7}},
        {"slot 1 missing takes the first", {{0, 5}, {2, 7}}, {5, 5, 7}},
        {"out of order: each unmatched slot the first", {{1, 6}, {0, 5}}, {6, 6, 6}},
        {"a slot past 2 is never taken", {{9, 4}, {0, 5}}, {4, 4, 4}},
        {"records past the third are ignored", {{0, 5}, {1, 6}, {2, 7}, {0, 8}}, {5, 6, 7}},
    };
    for (const Case& c : kCases) {
        SkeletonChunk chunk = SkeletonChunk::Static();
        // Top and bottom are derived from the radius, so the checks below show that a slot takes
        // all three values from the same record: radius 5 must come with top 105 and bottom -5.
        for (const Extent& extent : c.records)
            chunk.Extent(extent.slot, extent.radius, extent.radius + 100.0f, -extent.radius);
        LoadedSkeleton loaded;
        ASSERT_EQ(MDL_SKELETON_OK, loaded.Parse(chunk.Bytes())) << c.title;
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const ModelExtent& extent = loaded.skeleton.m_extents[slot];
            const bool defaults = c.records.empty();
            EXPECT_EQ(c.radii[slot], extent.radius) << c.title << " slot " << slot;
            EXPECT_EQ(defaults ? 72.0f : c.radii[slot] + 100.0f, extent.top) << c.title << " slot " << slot;
            EXPECT_EQ(defaults ? 0.0f : -c.radii[slot], extent.bottom) << c.title << " slot " << slot;
        }
    }
}

TEST(MdlSkeletonTest, CullDistanceFromTheFileOrTheExtents) {
    struct Case {
        const char* title;
        float cullDistance;
        float radius; // 0: no extent record
        float top;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without a positive distance in the file, the larger of the top and twice the radius is
    // scaled by about 6.79 and held between 3000 and 16000. Top 500 beats 2 * 100 and gives about
    // 3394; 2 * 400 beats 500 and gives about 5430. The default extents reach about 489 and are
    // raised to 3000, while radius 5000 would give about 67876 and is lowered to 16000.
    const Case kCases[] = {
        {"the file's", 1234.5f, 0, 0, 1234.5f},
        {"0: the default extents give the least", 0.0f, 0, 0, 3000.0f},
        {"negative: none given", -5.0f, 0, 0, 3000.0f},
        {"a NaN is none", nan, 0, 0, 3000.0f},
        {"from the top", 0.0f, 100.0f, 500.0f, 500.0f * 5.2083335f / 0.767327f},
        {"from twice the radius", 0.0f, 400.0f, 500.0f, 800.0f * 5.2083335f / 0.767327f},
        {"a huge model: the most", 0.0f, 5000.0f, 0.0f, 16000.0f},
        {"NaN extents: the least", 0.0f, nan, nan, 3000.0f},
    };
    for (const Case& c : kCases) {
        SkeletonChunk chunk = SkeletonChunk::Static();
        chunk.cullDistance = c.cullDistance;
        // A NaN is unequal to 0, so the NaN row does add its extent record, as it must to test NaN
        // extents.
        if (c.radius != 0.0f)
            chunk.Extent(0, c.radius, c.top, 0.0f);
        LoadedSkeleton loaded;
        ASSERT_EQ(MDL_SKELETON_OK, loaded.Parse(chunk.Bytes())) << c.title;
        // The comparison is exact, without a tolerance. The expected values multiply first and
        // then divide, in float, and a parser that grouped the steps differently could miss by the
        // last bit.
        EXPECT_EQ(c.expected, loaded.skeleton.m_cullDistance) << c.title;
    }
}

TEST(MdlSkeletonTest, StaticOnlyWithOneStillBoneAndOneSequence) {
    struct Case {
        const char* title;
        void (*change)(SkeletonChunk*);
        bool animated;
    };
    // Each change adds one thing to the static skeleton, so a wrong result points at one
    // condition. The visibility track has no toggles and still counts, as its presence is enough,
    // and a bone value of -1 animates the skeleton without any added record.
    const Case kCases[] = {
        {"one sequence, one bone without keys", [](SkeletonChunk*) {}, false},
        {"a texture animation", [](SkeletonChunk* c) { c->TexAnim(0, 0, {}, {}); }, true},
        {"a second sequence", [](SkeletonChunk* c) { c->Sequence(2, 0, 100); }, true},
        {"a visibility track", [](SkeletonChunk* c) { c->VisTrack(0, 1, {}); }, true},
        {"a second bone", [](SkeletonChunk* c) { c->Bone(0, {}, {}, {}); }, true},
        {"a negative bone value", [](SkeletonChunk* c) { c->boneValue = -1; }, true},
        {"a kind-A record", [](SkeletonChunk* c) { c->Entries(0, 1, {0}); }, true},
        {"a kind-B record is no animation", [](SkeletonChunk* c) { c->Entries(1, 1, {0}); }, false},
        {"an action point is no animation", [](SkeletonChunk* c) { c->ActionPoint(5, 0, 0); }, false},
    };
    for (const Case& c : kCases) {
        SkeletonChunk chunk = SkeletonChunk::Static();
        c.change(&chunk);
        LoadedSkeleton loaded;
        ASSERT_EQ(MDL_SKELETON_OK, loaded.Parse(chunk.Bytes())) << c.title;
        EXPECT_EQ(c.animated, (loaded.skeleton.m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) != 0)
            << c.title;
    }
    // A key on any of the bone's three tracks animates it.
    for (uint32_t track = 0; track < 3; ++track) {
        // Built from nothing and not from Static(), because that already has a bone; adding the
        // keyed one would make two bones, which counts as animated by itself and would hide the
        // effect of the key.
        SkeletonChunk chunk;
        // One key at time 0. Even a track with a single key, which has nothing to move between,
        // counts as animation.
        const Track key = {{0}};
        chunk.Bone(0, track == 0 ? key : Track{}, track == 1 ? key : Track{}, track == 2 ? key : Track{});
        chunk.Sequence(1, 0, 100);
        LoadedSkeleton loaded;
        ASSERT_EQ(MDL_SKELETON_OK, loaded.Parse(chunk.Bytes())) << track;
        EXPECT_TRUE(loaded.skeleton.m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) << track;
    }
}

// One record or more in every section, each value its own.
SkeletonChunk FullChunk() {
    SkeletonChunk chunk;
    // Slot 2 has no record on purpose, so the test that reads this chunk also sees the fall back
    // to the first record.
    chunk.Extent(0, 30.0f, 60.0f, -1.0f).Extent(1, 31.0f, 61.0f, -2.0f);
    chunk.ActionPoint(0x64B0B3FA, 1, 0).ActionPoint(7, 0, 2);
    // Bone 1 is a child of bone 0 and holds the first action point; bone 2
    // goes back to the root and holds the second.
    chunk.Bone(0, {{0, 5000}, 1.0f}, {}, {{-10}, 50.0f});
    // The flags' low bits say how many bones to pop before this one, and the bits from 0x100 up
    // how many action points it holds. 0x100 pops none, which makes it a child of bone 0, and
    // takes one point.
    chunk.Bone(0x100, {}, {{0, 100, 200}, 20.0f}, {});
    // 0x102 pops two, bone 1 and bone 0, and takes one point. Together the bones claim two points
    // and two exist. The high bit 0x4000000 must come through without disturbing either number.
    chunk.Bone(0x102 | 0x4000000, {}, {}, {});
    // Parent 0xE1 keeps its low five bits and becomes 1, which is valid with two tracks though
    // track 1 comes later in the chunk.
    chunk.VisTrack(0xE1, 1, {100, 200, 300}).VisTrack(0, 0, {});
    chunk.Event(50000, 3).Event(-100000, 4).Event(0, 5);
    // The two sequences share id 10, which is allowed because ids may repeat but not fall. The
    // second has no length at all and a loop start of 0, which is accepted. Event ranges 0 to 2, 2
    // to 3 and 3 to 3 split the three events without overlap.
    chunk.Sequence(10, 0, 100000, 40000, 0, 0, 2, 1.5f).Sequence(10, 100000, 100000, 0, 1, 2, 3);
    chunk.Sequence(30, 200000, 300000, 0, 0, 3, 3);
    chunk.Deformer(10, {1, 3}).Deformer(30, {});
    chunk.Sound(0, 2500, 1, 900.0f, -7).Sound(MDL_SOUND_NO_SEQUENCE, 0, 0, 1.0f, 8);
    chunk.SoundEvent(0xAB);
    chunk.TexAnim(0x8000000, 0x1234, {{0, 1000}, 3.0f}, {}).TexAnim(0, 0x5678, {}, {{5}, 9.0f});
    chunk.Entries(0, 0xA0, {-5, 0, 5}).Entries(1, 0xB0, {0, 0}).Entries(2, 0xC0, {});
    chunk.Entries(3, 0xD0, {0, 0, 0}).Entries(4, 0xE0, {0});
    chunk.EventModel(0, 0, 1).EventModel(0x7FFFFFFF, 1, 0);
    return chunk;
}

// The values are checked against the same count-up that Track::Put wrote, so first and width must
// match the track in FullChunk. For an empty track the pointers must be null, and width and first
// do not matter.
void ExpectTrack(const ModelKeyTrack& track, const std::vector<int32_t>& times, uint32_t width, float first,
                 const char* title) {
    // A wrong count leaves this helper at once, so the loops below cannot read past the track. The
    // calling test goes on with its next check.
    ASSERT_EQ(times.size(), track.count) << title;
    if (times.empty()) {
        EXPECT_EQ(nullptr, track.times) << title;
        EXPECT_EQ(nullptr, track.values) << title;
        return;
    }
    for (size_t key = 0; key < times.size(); ++key)
        EXPECT_EQ(times[key], track.times[key]) << title << " key " << key;
    for (size_t value = 0; value < times.size() * width; ++value)
        EXPECT_EQ(first + (float)value, track.values[value]) << title << " value " << value;
}

TEST(MdlSkeletonTest, EveryRecordAsTheAnimationReadsIt) {
    LoadedSkeleton loaded;
    // The buffer has a name and lives to the end of the test, so the checks below hold whether a
    // record is a copy or points into the chunk.
    std::vector<uint8_t> bytes = FullChunk().Bytes();
    // Bytes after the last section are ignored.
    bytes.push_back(0x99);
    ASSERT_EQ(MDL_SKELETON_OK, loaded.Parse(bytes));
    const CModelSkeleton& s = loaded.skeleton;
    // An exact comparison: FullChunk leaves fileFlags at 0, so no other skeleton flag may appear
    // beside the animated one.
    EXPECT_EQ(MODEL_SKELETON_FLAG_ANIMATED, s.m_skeletonFlags);
    EXPECT_EQ(30.0f, s.m_extents[0].radius);
    EXPECT_EQ(61.0f, s.m_extents[1].top);
    // Slot 2 takes the first record's bottom, -1, and not the -2 of the record nearest to it.
    EXPECT_EQ(-1.0f, s.m_extents[2].bottom);

    ASSERT_EQ(2u, s.m_actionPointCount);
    EXPECT_EQ(0x64B0B3FAu, s.m_actionPoints[0].key);
    EXPECT_EQ(1u, s.m_actionPoints[0].bone);
    // The third axis of key 7: 3 * 7 = 21.
    EXPECT_EQ(21.0f, s.m_actionPoints[1].position[2]);
    EXPECT_EQ(2u, s.m_actionPoints[1].visTrack);

    ASSERT_EQ(3u, s.m_geoAnimCount);
    EXPECT_EQ(20.0f, s.m_bones[2].pivot[0]);
    EXPECT_EQ(-1.0f, s.m_bones[2].pivot[2]);
    EXPECT_EQ(0x4000102u, s.m_bones[2].flags);
    ExpectTrack(s.m_bones[0].position, {0, 5000}, 3, 1.0f, "bone 0 position");
    ExpectTrack(s.m_bones[0].rotation, {}, 4, 0.0f, "bone 0 rotation");
    ExpectTrack(s.m_bones[0].scale, {-10}, 3, 50.0f, "bone 0 scale");
    ExpectTrack(s.m_bones[1].rotation, {0, 100, 200}, 4, 20.0f, "bone 1 rotation");
    ExpectTrack(s.m_bones[2].position, {}, 3, 0.0f, "bone 2 position");

    ASSERT_EQ(2u, s.m_visTrackCount);
    EXPECT_EQ(1u, s.m_visTracks[0].parent); // the low 5 bits
    EXPECT_EQ(1u, s.m_visTracks[0].initialState);
    ASSERT_EQ(3u, s.m_visTracks[0].toggleCount);
    EXPECT_EQ(300, s.m_visTracks[0].toggles[2]);
    EXPECT_EQ(0u, s.m_visTracks[1].toggleCount);

    ASSERT_EQ(3u, s.m_eventCount);
    EXPECT_EQ(3u, s.m_events[0].value);
    // Event times are divided by 100000 on parsing, so 50000 becomes 0.5 and -100000 becomes -1. A
    // negative time is kept and not clamped.
    EXPECT_EQ(0.5f, s.m_events[0].time);
    EXPECT_EQ(-1.0f, s.m_events[1].time);
    EXPECT_EQ(5u, s.m_events[2].value);

    ASSERT_EQ(3u, s.m_seqCount);
    const ModelSequence& first = s.m_sequences[0];
    EXPECT_EQ(10u, first.id);
    EXPECT_EQ(0u, first.lineage);
    EXPECT_EQ(0, first.start);
    EXPECT_EQ(100000, first.end);
    EXPECT_EQ(40000, first.loopStart);
    EXPECT_EQ(1.5f, first.motion);
    EXPECT_EQ(2u, first.eventCount);
    // A sequence points into the skeleton's shared event array and owns no events of its own. The
    // second sequence starts two events further on.
    EXPECT_EQ(s.m_events, first.events);
    EXPECT_EQ(1u, s.m_sequences[1].lineage);
    EXPECT_EQ(s.m_events + 2, s.m_sequences[1].events);
    EXPECT_EQ(1u, s.m_sequences[1].eventCount);
    EXPECT_EQ(0u, s.m_sequences[2].eventCount);

    ASSERT_EQ(2u, s.m_deformers.count);
    // Deformers stay as raw bytes with a pointer to each record. Offset 4 is the sequence id, and
    // the bone numbers start at 16, so offset 20 holds the second one, 3. With two numbers the
    // record takes 16 + 2 * 4 = 24 bytes, which is where the next begins.
    EXPECT_EQ(10u, ByteLoadLe32(s.m_deformers.records[0] + 4));
    EXPECT_EQ(3u, ByteLoadLe32(s.m_deformers.records[0] + 20));
    EXPECT_EQ(s.m_deformers.records[0] + 24, s.m_deformers.records[1]);

    ASSERT_EQ(2u, s.m_soundCount);
    EXPECT_EQ(0u, s.m_soundSequences[0]);
    EXPECT_EQ(MDL_SOUND_NO_SEQUENCE, s.m_soundSequences[1]);
    EXPECT_EQ(2500, s.m_sounds[0].time);
    EXPECT_EQ(1u, s.m_sounds[0].fileIndex);
    EXPECT_EQ(900.0f, s.m_sounds[0].radius);
    EXPECT_EQ(-7, s.m_sounds[0].offset[0]);
    EXPECT_EQ(-3, s.m_sounds[1].offset[2]);
    ASSERT_EQ(1u, s.m_soundEventCount);
    // The last byte of the single 12-byte record.
    EXPECT_EQ(0xAB, s.m_soundEvents[11]);

    ASSERT_EQ(2u, s.m_texAnimCount);
    EXPECT_EQ(0.5f, s.m_texAnims[0].baseOffset[1]);
    EXPECT_EQ(0x8000000u, s.m_texAnims[0].flags);
    EXPECT_EQ(0x5678u, s.m_texAnims[1].hash);
    ExpectTrack(s.m_texAnims[0].offset, {0, 1000}, 3, 3.0f, "texture 0 offset");
    ExpectTrack(s.m_texAnims[1].scale, {5}, 3, 9.0f, "texture 1 scale");

    ASSERT_EQ(1u, s.m_kindA.count);
    EXPECT_EQ(0xA0u, ByteLoadLe32(s.m_kindA.records[0]));
    EXPECT_EQ((uint32_t)-5, ByteLoadLe32(s.m_kindA.records[0] + 8));
    // Three times fill offsets 8 to 19 and the first value, 100, is at 20, so offset 24 holds the
    // second value, 101.
    EXPECT_EQ(101.0f, ByteLoadLeF32(s.m_kindA.records[0] + 24));
    ASSERT_EQ(1u, s.m_kindB.count);
    EXPECT_EQ(0x10, s.m_kindB.records[0][8]);
    EXPECT_EQ(0x11, s.m_kindB.records[0][8 + 8]);
    ASSERT_EQ(1u, s.m_kindC.count);
    EXPECT_EQ(0u, ByteLoadLe32(s.m_kindC.records[0] + 4));
    ASSERT_EQ(1u, s.m_byteEntries.count);
    // Entries start after the 8-byte head and count. At 5 bytes each, the third begins at 8 + 10
    // and carries 0x32; a stride padded to 8 would miss it.
    EXPECT_EQ(0x32, s.m_byteEntries.records[0][8 + 2 * 5]);
    ASSERT_EQ(1u, s.m_wideEntries.count);
    // The final byte of the one 20-byte entry.
    EXPECT_EQ(0x40, s.m_wideEntries.records[0][8 + 19]);

    ASSERT_EQ(2u, s.m_eventModelCount);
    EXPECT_EQ(0x7FFFFFFF, s.m_eventModelTimes[1]);
    EXPECT_EQ(1u, s.m_eventModels[0].nameIndex);
    EXPECT_EQ(1u, s.m_eventModels[1].flag);
}

// A chunk cut one byte short of each section's end fails with that
// section's code, and leaves nothing parsed behind.
TEST(MdlSkeletonTest, ChunkCutInsideEachSection) {
    static const uint32_t kCodes[] = {
        MDL_SKELETON_ERROR_EXTENTS,      MDL_SKELETON_ERROR_ACTION_POINTS, MDL_SKELETON_ERROR_BONES,
        MDL_SKELETON_ERROR_VIS_TRACKS,   MDL_SKELETON_ERROR_EVENTS,        MDL_SKELETON_ERROR_SEQUENCES,
        MDL_SKELETON_ERROR_DEFORMERS,    MDL_SKELETON_ERROR_SOUNDS,        MDL_SKELETON_ERROR_TEX_ANIMS,
        MDL_SKELETON_ERROR_KIND_A,       MDL_SKELETON_ERROR_KIND_B,        MDL_SKELETON_ERROR_KIND_C,
        MDL_SKELETON_ERROR_BYTE_ENTRIES, MDL_SKELETON_ERROR_WIDE_ENTRIES,  MDL_SKELETON_ERROR_EVENT_MODELS,
    };
    std::vector<size_t> ends;
    // The full chunk is needed because each of its sections holds at least one byte. An empty
    // section would end where the one before it ends, and the cut would then fall in the earlier
    // section and give that section's code.
    const std::vector<uint8_t> bytes = FullChunk().Bytes(&ends);
    ASSERT_EQ(std::size(kCodes), ends.size());
    for (size_t section = 0; section < ends.size(); ++section) {
        LoadedSkeleton loaded;
        // The cut bytes are copied to a vector of just that size, so the missing byte really lies
        // outside the buffer. For the first section this leaves 119 of the 120 bytes up to its
        // end.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + (ptrdiff_t)ends[section] - 1);
        EXPECT_EQ(kCodes[section], loaded.Parse(cut)) << "section " << section + 1;
        ExpectNoParsedData(loaded.skeleton, "section " + std::to_string(section + 1));
    }
}

TEST(MdlSkeletonTest, CraftedChunksRefused) {
    struct Case {
        const char* title;
        void (*change)(SkeletonChunk*);
        uint32_t code; // MDL_SKELETON_OK: a near miss that stays valid
    };
    // Most refusals have a near miss beside them that parses, which fixes the limit from both
    // sides: with a length of 100, loop start 99 passes and 100 is refused. INT32_MIN to INT32_MAX
    // is in order, but its length of 2^32 - 1 does not fit a signed word. Unless a row resets the
    // chunk, its records are added to the static skeleton.
    const Case kCases[] = {
        {"no sequences",
         [](SkeletonChunk* c) {
             *c = SkeletonChunk();
             // The reset drops the static sequence, so one good bone is left and the missing
             // sequence is the reason for the refusal.
             c->Bone(0, {}, {}, {});
         },
         MDL_SKELETON_ERROR_SEQUENCES},
        {"no bones",
         [](SkeletonChunk* c) {
             *c = SkeletonChunk();
             c->Sequence(1, 0, 10);
         },
         MDL_SKELETON_ERROR_BONES},

        // Sequences.
        {"start after end", [](SkeletonChunk* c) { c->Sequence(2, 101, 100); }, MDL_SKELETON_ERROR_SEQUENCES},
        {"start at end", [](SkeletonChunk* c) { c->Sequence(2, 100, 100); }, MDL_SKELETON_OK},
        {"negative times in order", [](SkeletonChunk* c) { c->Sequence(2, -100, -50); }, MDL_SKELETON_OK},
        {"a length no time word holds", [](SkeletonChunk* c) { c->Sequence(2, INT32_MIN, INT32_MAX); },
         MDL_SKELETON_ERROR_SEQUENCES},
        {"loop start at the length", [](SkeletonChunk* c) { c->Sequence(2, 100, 200, 100); },
         MDL_SKELETON_ERROR_SEQUENCES},
        {"loop start just below the length", [](SkeletonChunk* c) { c->Sequence(2, 100, 200, 99); },
         MDL_SKELETON_OK},
        {"a negative loop start", [](SkeletonChunk* c) { c->Sequence(2, 100, 200, -1); },
         MDL_SKELETON_ERROR_SEQUENCES},
        {"events past the events",
         [](SkeletonChunk* c) { c->Event(0, 1).Event(1, 2).Sequence(2, 0, 10, 0, 0, 1, 3); },
         MDL_SKELETON_ERROR_SEQUENCES},
        {"events up to the last",
         [](SkeletonChunk* c) { c->Event(0, 1).Event(1, 2).Sequence(2, 0, 10, 0, 0, 1, 2); },
         MDL_SKELETON_OK},
        {"events ending before they start",
         [](SkeletonChunk* c) { c->Event(0, 1).Event(1, 2).Sequence(2, 0, 10, 0, 0, 2, 1); },
         MDL_SKELETON_ERROR_SEQUENCES},
        {"a source skeleton past the lineage", [](SkeletonChunk* c) { c->Sequence(2, 0, 10, 0, 2); },
         MDL_SKELETON_ERROR_SEQUENCES},
        {"the lineage's last skeleton", [](SkeletonChunk* c) { c->Sequence(2, 0, 10, 0, 1); },
         MDL_SKELETON_OK},
        {"ids descending", [](SkeletonChunk* c) { c->Sequence(0, 0, 10); }, MDL_SKELETON_ERROR_SEQUENCES},
        {"ids repeated", [](SkeletonChunk* c) { c->Sequence(1, 0, 10); }, MDL_SKELETON_OK},

        // Key times, on every kind of track.
        {"a track of one key", [](SkeletonChunk* c) { c->Bone(0, {{5}}, {{5}}, {{5}}); }, MDL_SKELETON_OK},
        {"position times equal",
         [](SkeletonChunk* c) {
             // Key times must rise strictly; equal neighbours would leave a span of zero length
             // between two keys.
             c->Bone(0, {{0, 0}}, {}, {});
         },
         MDL_SKELETON_ERROR_BONES},
        {"rotation times falling",
         [](SkeletonChunk* c) {
             // The first pair rises and the second falls, so checking the first pair alone would
             // let this through.
             c->Bone(0, {}, {{0, 10, 5}}, {});
         },
         MDL_SKELETON_ERROR_BONES},
        {"scale times falling through the sign",
         [](SkeletonChunk* c) {
             // Times are signed. Compared as unsigned, -1 would be 0xFFFFFFFF and seem to come
             // after 0.
             c->Bone(0, {}, {}, {{0, -1}});
         },
         MDL_SKELETON_ERROR_BONES},
        {"texture offset times equal",
         [](SkeletonChunk* c) {
             c->TexAnim(0, 0, {{3, 3}}, {});
         },
         MDL_SKELETON_ERROR_TEX_ANIMS},
        {"texture scale times falling",
         [](SkeletonChunk* c) {
             c->TexAnim(0, 0, {}, {{3, 2}});
         },
         MDL_SKELETON_ERROR_TEX_ANIMS},
        {"kind-A times equal",
         [](SkeletonChunk* c) {
             c->Entries(0, 1, {4, 4});
         },
         MDL_SKELETON_ERROR_KIND_A},
        {"toggle times equal",
         [](SkeletonChunk* c) {
             c->VisTrack(0, 0, {4, 4});
         },
         MDL_SKELETON_ERROR_VIS_TRACKS},

        // The bone walk.
        {"the first bone pops",
         [](SkeletonChunk* c) {
             *c = SkeletonChunk();
             // The first bone asks for one pop while there is nothing to pop. Later on, two nested
             // bones allow a pop of 2, which empties the stack, and refuse a pop of 3.
             c->Bone(1, {}, {}, {}).Sequence(1, 0, 1);
         },
         MDL_SKELETON_ERROR_BONES},
        {"a sibling pops its brother", [](SkeletonChunk* c) { c->Bone(1, {}, {}, {}); }, MDL_SKELETON_OK},
        {"a pop below the root", [](SkeletonChunk* c) { c->Bone(0, {}, {}, {}).Bone(3, {}, {}, {}); },
         MDL_SKELETON_ERROR_BONES},
        {"a pop to the root", [](SkeletonChunk* c) { c->Bone(0, {}, {}, {}).Bone(2, {}, {}, {}); },
         MDL_SKELETON_OK},
        {"bones claim more action points than there are",
         [](SkeletonChunk* c) { c->ActionPoint(1, 0, 0).Bone(0x201, {}, {}, {}); }, MDL_SKELETON_ERROR_BONES},
        {"bones claim every action point",
         [](SkeletonChunk* c) { c->ActionPoint(1, 0, 0).ActionPoint(2, 1, 0).Bone(0x201, {}, {}, {}); },
         MDL_SKELETON_OK},

        // What records name.
        {"an action point's bone past the bones", [](SkeletonChunk* c) { c->ActionPoint(1, 1, 0); },
         MDL_SKELETON_ERROR_ACTION_POINTS},
        {"an action point's track past the tracks",
         [](SkeletonChunk* c) { c->VisTrack(0, 0, {}).ActionPoint(1, 0, 2); },
         MDL_SKELETON_ERROR_ACTION_POINTS},
        {"an action point on the last track",
         [](SkeletonChunk* c) { c->VisTrack(0, 0, {}).ActionPoint(1, 0, 1); }, MDL_SKELETON_OK},
        {"a visibility parent past the tracks",
         [](SkeletonChunk* c) { c->VisTrack(0, 0, {}).VisTrack(2, 0, {}); }, MDL_SKELETON_ERROR_VIS_TRACKS},
        {"a visibility parent's high bits ignored",
         [](SkeletonChunk* c) { c->VisTrack(0, 0, {}).VisTrack(0xFFFFFFE1, 0, {}); }, MDL_SKELETON_OK},
        {"more tracks than the mask has bits",
         [](SkeletonChunk* c) {
             // Each track needs a bit of a 32-bit mask, so a 33rd has none. The records themselves
             // are good and the count alone is refused.
             for (uint32_t track = 0; track < 33; ++track)
                 c->VisTrack(0, 0, {});
         },
         MDL_SKELETON_ERROR_VIS_TRACKS},
        {"as many tracks as the mask has bits",
         [](SkeletonChunk* c) {
             // Every track names parent 31, the last index and the highest that five bits can
             // hold. Most of the tracks refer forward, so the limit has to be the header's track
             // count and not the number read so far.
             for (uint32_t track = 0; track < 32; ++track)
                 c->VisTrack(31, 0, {});
         },
         MDL_SKELETON_OK},
        {"a sound file past the sound names", [](SkeletonChunk* c) { c->Sound(0, 0, 2, 1.0f, 0); },
         MDL_SKELETON_ERROR_SOUNDS},
        {"the last sound file", [](SkeletonChunk* c) { c->Sound(0, 0, 1, 1.0f, 0); }, MDL_SKELETON_OK},
        {"a deformer's bone 0",
         [](SkeletonChunk* c) {
             // The first number is valid and the second is not, so every number in the record has
             // to be checked.
             c->Deformer(1, {1, 0});
         },
         MDL_SKELETON_ERROR_DEFORMERS},
        {"a deformer's bone past the bones", [](SkeletonChunk* c) { c->Deformer(1, {2}); },
         MDL_SKELETON_ERROR_DEFORMERS},

        // Counts that claim more than the chunk holds.
        {"entries past any chunk",
         [](SkeletonChunk* c) {
             c->Entries(4, 1, {});
             // Bytes 4 to 7 are the record's own count, which becomes 0x7F0000FF. At 20 bytes an
             // entry the size does not fit in 32 bits. The same matters for the bones below:
             // 0x40000000 records of 16 bytes wrap to exactly 0 in 32 bits, and a size check on
             // that product would pass.
             c->entries[4][4] = 0xFF;
             c->entries[4][7] = 0x7F;
         },
         MDL_SKELETON_ERROR_WIDE_ENTRIES},
        {"sound events past the chunk", [](SkeletonChunk* c) { c->soundEventCount = 0xFFFFFFFF; },
         MDL_SKELETON_ERROR_SOUNDS},
        {"bones past the chunk", [](SkeletonChunk* c) { c->boneCount = 0x40000000; },
         MDL_SKELETON_ERROR_BONES},
    };
    for (const Case& c : kCases) {
        SkeletonChunk chunk = SkeletonChunk::Static();
        c.change(&chunk);
        LoadedSkeleton loaded;
        EXPECT_EQ(c.code, loaded.Parse(chunk.Bytes())) << c.title;
        if (c.code != MDL_SKELETON_OK)
            ExpectNoParsedData(loaded.skeleton, c.title);
    }
}

// A refused chunk leaves the skeleton as it was before the parse, names
// included, so the loader may parse again.
TEST(MdlSkeletonTest, RefusalLeavesTheNamesAndAllowsAnotherParse) {
    LoadedSkeleton loaded;
    SkeletonChunk bad = FullChunk();
    // The third sound names file 5 of two. By then the sections ahead of the sounds have been
    // read, so the refusal has parsed data to drop while it keeps the names and the lineage.
    bad.Sound(0, 0, 5, 1.0f, 0);
    EXPECT_EQ(MDL_SKELETON_ERROR_SOUNDS, loaded.Parse(bad.Bytes()));
    ASSERT_EQ(2u, loaded.skeleton.m_soundNameCount);
    EXPECT_EQ(std::u16string(u"b"), loaded.skeleton.m_soundNames[1]);
    EXPECT_EQ(1u, loaded.skeleton.m_lineageCount);
    // The same object is parsed again with no Clear() between. Its sounds can be valid only if the
    // two names outlived the refusal.
    ASSERT_EQ(MDL_SKELETON_OK, loaded.Parse(FullChunk().Bytes()));
    EXPECT_EQ(3u, loaded.skeleton.m_seqCount);

    // Clear() goes further than a refusal: it drops the names as well and sets the extents to
    // zero, not to their defaults. After it the names have to be loaded again before a chunk with
    // sounds can parse.
    loaded.skeleton.Clear();
    EXPECT_EQ(0u, loaded.skeleton.m_soundNameCount);
    EXPECT_EQ(nullptr, loaded.skeleton.m_soundNames);
    EXPECT_EQ(0u, loaded.skeleton.m_seqCount);
    EXPECT_EQ(0.0f, loaded.skeleton.m_extents[0].top);
}

} // namespace
