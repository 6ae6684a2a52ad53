// Model file reading on hand-written bytes: string lists that fit, run short
// or claim more than the chunk holds, the section readers' copies and their
// refusals, and stored seconds turned into model time.

#include <gtest/gtest.h>

#include "engine/model/mdlfile.h"
#include "engine/model/mdlfileint.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Little-endian bytes of the words given, each of the width named.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& U16(uint16_t value) {
        data.push_back((uint8_t)value);
        data.push_back((uint8_t)(value >> 8));
        return *this;
    }
    Bytes& U32(uint32_t value) {
        // The low half goes first, so 0x11223344 is stored as 44 33 22 11.
        U16((uint16_t)value);
        return U16((uint16_t)(value >> 16));
    }
    Bytes& Text(const std::u16string& text) {
        // Each UTF-16 unit takes two bytes and a zero unit ends the string, so u"a" becomes 61 00
        // 00 00 and an empty string is the terminator alone.
        for (char16_t unit : text)
            U16(unit);
        return U16(0);
    }
    Bytes& Raw(std::initializer_list<uint8_t> bytes) {
        data.insert(data.end(), bytes);
        return *this;
    }
};

// Runs the parser and copies its strings into values the test owns, so that the parser's block can
// be freed before anything is compared.
std::vector<std::u16string> StringList(const std::vector<uint8_t>& data) {
    // Both outputs start as junk, a wrong count and a pointer that isn't null, so a parser that
    // returned without setting them would be noticed.
    uint32_t count = 12345;
    char16_t** strings = (char16_t**)&count;
    IMdlParseStringList(data.data(), (uint32_t)data.size(), &count, &strings);
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(strings[i]);
    // The pointer must be null exactly when the count is zero, whether the list was empty or
    // refused.
    EXPECT_EQ(count == 0, strings == nullptr);
    // One MemFree gives back the whole list; the strings are not freed one by one.
    MemFree(strings);
    return out;
}

TEST(MdlFileTest, StringListsReadWholeOrNotAtAll) {
    struct Case {
        const char* title;
        std::vector<uint8_t> data;
        std::vector<std::u16string> strings;
    };
    // A refused list gives no strings at all, not the ones read before the fault: "one string
    // short" holds two good names but claims three, and yields none. Bytes left over after the
    // last string are no fault. "Half a terminator" ends in a single zero byte, which must not
    // pass for the two-byte zero unit.
    const Case kCases[] = {
        {"empty chunk", {}, {}},
        {"shorter than the count", {2, 0, 0}, {}},
        {"no strings", Bytes().U32(0).data, {}},
        {"two names",
         Bytes().U32(2).Text(u"box.tex").Text(u"\u00e9t\u00e9").data,
         {u"box.tex", u"\u00e9t\u00e9"}},
        {"an empty name", Bytes().U32(2).Text(u"").Text(u"a").data, {u"", u"a"}},
        {"bytes after the last string", Bytes().U32(1).Text(u"a").Raw({7, 7, 7}).data, {u"a"}},
        {"one string short", Bytes().U32(3).Text(u"a").Text(u"b").data, {}},
        {"unterminated", Bytes().U32(1).U16('a').U16('b').data, {}},
        {"half a terminator", Bytes().U32(1).U16('a').Raw({0}).data, {}},
        {"a count no chunk holds", Bytes().U32(0xFFFFFFFF).Text(u"a").data, {}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.strings, StringList(c.data)) << c.title;
}

// Through the container: the chunk is read under a lock that is given back
// (rewriting it afterwards would be fatal otherwise), and an absent chunk
// gives nothing.
TEST(MdlFileTest, StringChunksAreReadUnderALockGivenBack) {
    HRiff riff = RiffCreate(MDL_RIFF_TYPE_MODEL);
    const std::vector<uint8_t> list = Bytes().U32(1).Text(u"torch").data;
    TArray<uint8_t>* chunk = RiffBeginChunk(riff, MDL_CHUNK_TEXTURE_NAMES);
    for (uint8_t byte : list)
        chunk->Add(byte);
    RiffEndChunk(riff, MDL_CHUNK_TEXTURE_NAMES);

    uint32_t count = 0;
    char16_t** strings = nullptr;
    MdlReadStringChunk(riff, MDL_CHUNK_TEXTURE_NAMES, &count, &strings);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(std::u16string(u"torch"), strings[0]);
    MemFree(strings);
    RiffBeginChunk(riff, MDL_CHUNK_TEXTURE_NAMES);
    RiffEndChunk(riff, MDL_CHUNK_TEXTURE_NAMES);

    // The variables still hold the count of 1 and the freed pointer from the first read, so the
    // call has to overwrite both when the chunk is absent.
    MdlReadStringChunk(riff, MDL_CHUNK_SOUND_NAMES, &count, &strings);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, strings);
    RiffClose(riff);
}

TEST(MdlFileTest, BlocksCopyWhatFitsAndNothingElse) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    CByteReader reader(data.data(), data.size());
    // One byte is taken first, so that the block must be copied from the reader's position and not
    // from the start of the data.
    reader.ReadU8();
    void* block = nullptr;
    ASSERT_TRUE(IMdlReadBlock(&reader, 3, &block));
    EXPECT_EQ(0, memcmp(block, data.data() + 1, 3));
    MemFree(block);
    // A length of zero succeeds, sets the pointer to null in place of the freed one, and leaves
    // the reader at 1 + 3 = 4.
    EXPECT_TRUE(IMdlReadBlock(&reader, 0, &block));
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(4u, reader.Offset());
    // One byte is left at offset 4, so two can't be read. The request fails as a whole and marks
    // the reader as failed.
    EXPECT_FALSE(IMdlReadBlock(&reader, 2, &block));
    EXPECT_EQ(nullptr, block);
    EXPECT_TRUE(reader.Failed());
    CByteReader huge(data.data(), data.size());
    // A length of 2^64 - 1 has to be refused by comparing it with the 5 bytes there; adding it to
    // a pointer would wrap to just before the data.
    EXPECT_FALSE(IMdlReadBlock(&huge, 0xFFFFFFFFFFFFFFFFull, &block));
    EXPECT_TRUE(huge.Failed());
}

// Records of a 6-byte head {u16 tag, u32 n} and n u16 values after it; a
// record of more than 100 values is refused.
bool SkipValues(void* param, const uint8_t* head, CByteReader* reader) {
    // Counted before the record is judged, so a refused record counts as a call too.
    ++*(int*)param;
    const uint32_t n = ByteLoadLe32(head + 2);
    // The head is already behind the reader, so only the values are skipped. When n is over 100
    // the reader isn't touched, which leaves it to the caller to mark it as failed.
    return n <= 100 && reader->Skip((uint64_t)n * 2);
}

TEST(MdlFileTest, RecordArraysPointAtEachRecord) {
    // The records take 6 + 4, 6 and 6 + 2 bytes, 24 together. The trailing 0xEEEE belongs to none
    // of them, so the offset check below shows that the reader stops right after the third.
    const std::vector<uint8_t> data =
        Bytes().U16(0xA).U32(2).U16(1).U16(2).U16(0xB).U32(0).U16(0xC).U32(1).U16(3).U16(0xEEEE).data;
    CByteReader reader(data.data(), data.size());
    int calls = 0;
    uint8_t** records = nullptr;
    ASSERT_TRUE(IMdlReadRecordArray(&reader, 3, 6, SkipValues, &calls, &records));
    EXPECT_EQ(24u, reader.Offset());
    EXPECT_EQ(0xAu, ByteLoadLe16(records[0]));
    // The values start at 6, after the head, so the second one lies at 8.
    EXPECT_EQ(2u, ByteLoadLe16(records[0] + 8));
    EXPECT_EQ(0xBu, ByteLoadLe16(records[1]));
    EXPECT_EQ(records[0] + 10, records[1]);
    EXPECT_EQ(0xCu, ByteLoadLe16(records[2]));
    EXPECT_EQ(3u, ByteLoadLe16(records[2] + 6));
    // The records sit in the block, after the pointers, not in the chunk.
    EXPECT_EQ((uint8_t*)records + 3 * sizeof(uint8_t*), records[0]);
    // Only a lower bound: a reader may go over the records more than once, say to measure them
    // before copying, and then calls back more often.
    EXPECT_GE(calls, 3);
    MemFree(records);
}

TEST(MdlFileTest, RecordArraysRefuseWhatCannotBe) {
    struct Case {
        const char* title;
        std::vector<uint8_t> data;
        uint32_t count;
    };
    // Zero records are refused here, although a string list of zero strings is merely empty. The
    // "record refused" case has n = 101, one above the limit in SkipValues, and the last case
    // claims far more heads than its 6 bytes can hold.
    const Case kCases[] = {
        {"no records", Bytes().U16(1).U32(0).data, 0},
        {"a head cut short", Bytes().U16(1).U32(0).U16(2).data, 2},
        {"values cut short", Bytes().U16(1).U32(2).U16(1).data, 1},
        {"values past any chunk", Bytes().U16(1).U32(0x7FFFFFFF).U16(1).data, 1},
        {"a record refused", Bytes().U16(1).U32(101).data, 1},
        {"more records than bytes", Bytes().U16(1).U32(0).data, 0xFFFFFFFF},
    };
    for (const Case& c : kCases) {
        CByteReader reader(c.data.data(), c.data.size());
        int calls = 0;
        // A pointer that isn't null to start with, so that a refusal which leaves the output alone
        // is caught.
        uint8_t** records = (uint8_t**)&calls;
        EXPECT_FALSE(IMdlReadRecordArray(&reader, c.count, 6, SkipValues, &calls, &records)) << c.title;
        EXPECT_EQ(nullptr, records) << c.title;
        EXPECT_TRUE(reader.Failed()) << c.title;
    }
}

// Model time counts 1/100,000 of a second, so 1.5 becomes 150000. The product needs double
// precision: near 2^31 a float can only step by 128, and 2147480078 would come out as 2147480064.
// Infinities go to the ends of the int32 range and NaN to 0, values for which a plain cast to int
// is undefined in C++.
TEST(MdlFileTest, SecondsBecomeModelTimeTruncated) {
    struct Case {
        float seconds;
        int32_t time;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case kCases[] = {
        {0.0f, 0},
        {1.5f, 150000},
        {0.1f, 10000},    // 10000.000149 in double precision
        {0.00001f, 0},    // 0.99999997: the stored float lies below 1/100,000
        {-0.000015f, -1}, // toward zero
        {-2.0f, -200000},
        {21474.8f, 2147480078}, // the float is 21474.80078125 {1e9f, INT32_MAX}, {-1e9f,
                                // INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {NAN, 0},
    };
    Bytes bytes;
    for (const Case& c : kCases)
        bytes.U32(std::bit_cast<uint32_t>(c.seconds));
    // The conversion works in place: each 4-byte float is overwritten by the 4-byte integer made
    // from it, so time i is found at 4 * i.
    MdlSecondsToTime(bytes.data.data(), (uint32_t)std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(kCases[i].time, (int32_t)ByteLoadLe32(bytes.data.data() + 4 * i)) << kCases[i].seconds;
}

} // namespace

namespace {

// A header whose every field holds a value of its own, so that a field read
// at a wrong offset or width shows.
std::vector<uint8_t> DistinctHeader() {
    Bytes bytes;
    // 0xDEADBEEF at offsets 4 and 20, and 0xEE at 51, fill places whose contents the
    // field-by-field test expects in no field; one of them turning up there points to a wrong
    // offset. The first 48 bytes have the widths and order that StoredGeometryHeader writes.
    bytes.U32(38).U32(0xDEADBEEF).U32(0xA0).U32(0x11223344).U32(0x55667788).U32(0xDEADBEEF);
    bytes.Raw({3, 4}).U16(0x0506).Raw({7, 8}).U16(0x090A);
    bytes.U32(2).U32(0x18000);
    bytes.U32(std::bit_cast<uint32_t>(0.25f)).U32(std::bit_cast<uint32_t>(-8.5f));
    bytes.Raw({12, 13, 14, 0xEE});
    bytes.U32(1000).U32(15).U32(16).U32(17).U32(18).U32(19);
    bytes.U16(20).U16(21).U16(22).U16(23);
    return bytes.data;
}

TEST(MdlFileTest, GeometryHeaderFieldByField) {
    std::vector<uint8_t> data = DistinctHeader();
    ASSERT_EQ(MDL_GEOMETRY_HEADER_BYTES, data.size());
    // An extra byte behind the 84 of the header, so that the offset check proves the reader stops
    // at the header's end and not merely at the end of the data.
    data.push_back(0x99);
    CByteReader reader(data.data(), data.size());
    MdlGeometryHeader header;
    ASSERT_TRUE(IMdlReadGeometryHeader(&reader, &header));
    EXPECT_EQ(84u, reader.Offset());
    EXPECT_EQ(38u, header.version);
    EXPECT_EQ(0xA0u, header.sectionFlags);
    EXPECT_EQ(0x11223344u, header.modelSignature);
    EXPECT_EQ(0x55667788u, header.visibilitySignature);
    EXPECT_EQ(3, header.layeredMtlCount);
    EXPECT_EQ(4, header.binaryMtlCount);
    EXPECT_EQ(0x0506, header.binaryConstCount);
    EXPECT_EQ(7, header.layeredStageCount);
    EXPECT_EQ(8, header.binaryStageCount);
    EXPECT_EQ(0x090A, header.binaryBindingCount);
    EXPECT_EQ(2u, header.mtlFormatLevel);
    EXPECT_EQ(0x18000u, header.classFlags);
    EXPECT_EQ(0.25f, header.lodThreshold1);
    EXPECT_EQ(-8.5f, header.lodThreshold2);
    EXPECT_EQ(12, header.lightCount);
    EXPECT_EQ(13, header.streakSystemCount);
    EXPECT_EQ(14, header.streakRecordCount);
    EXPECT_EQ(1000u, header.cloudBlockBytes);
    EXPECT_EQ(15u, header.cloudCount);
    EXPECT_EQ(16u, header.emitterCount);
    EXPECT_EQ(17u, header.emitterValueCount);
    EXPECT_EQ(18u, header.geosetCount);
    EXPECT_EQ(19u, header.visibilityCount);
    EXPECT_EQ(20, header.collisionCount);
    EXPECT_EQ(21, header.extraMeshCount);
    EXPECT_EQ(22, header.lightAnimCount);
    EXPECT_EQ(23, header.lightningSystemCount);
    // The counts that are checked against limits lie within them here: 3, 7 and a format level of
    // 2.
    EXPECT_TRUE(IMdlGeometryMtlCountsValid(header));

    // One byte short of the header.
    CByteReader shortReader(data.data(), 83);
    EXPECT_FALSE(IMdlReadGeometryHeader(&shortReader, &header));
    EXPECT_TRUE(shortReader.Failed());
    // The header still held version 38 from the read above, so zero shows that a failed read
    // clears it.
    EXPECT_EQ(0u, header.version);
}

TEST(MdlFileTest, GeometryMaterialCountsAtTheirLimits) {
    struct Case {
        size_t offset;
        std::vector<uint8_t> value;
        bool valid;
    };
    // Offsets 24, 28 and 32 are the layered material count, the layered stage count and the format
    // level, each tried at its largest valid value and one above: 254, 127 and 7. The last case is
    // 0x01000000, whose low byte is 0; it fails only if all four bytes are compared.
    const Case kCases[] = {
        {24, {254}, true},        {24, {255}, false},        {28, {127}, true},         {28, {128}, false},
        {32, {7, 0, 0, 0}, true}, {32, {8, 0, 0, 0}, false}, {32, {0, 0, 0, 1}, false},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> data = DistinctHeader();
        // Only the field under test changes. The rest keeps valid values, so that this field alone
        // decides the result.
        std::copy(c.value.begin(), c.value.end(), data.begin() + c.offset);
        CByteReader reader(data.data(), data.size());
        MdlGeometryHeader header;
        // Reading succeeds even with counts out of range; refusing them is the separate job of
        // IMdlGeometryMtlCountsValid, which a caller has to ask.
        ASSERT_TRUE(IMdlReadGeometryHeader(&reader, &header));
        EXPECT_EQ(c.valid, IMdlGeometryMtlCountsValid(header)) << c.offset << " " << (int)c.value[0];
    }
}

} // namespace

namespace {

// Two lights, then two animation records: one with a key on every track, one
// with two intensity keys alone.
std::vector<uint8_t> LightSections() {
    Bytes bytes;
    for (uint8_t light = 0; light < 2; ++light)
        bytes.data.insert(bytes.data.end(), MDL_LIGHT_BYTES, (uint8_t)(0x40 + light));
    // The last four words of a record's head are the key counts of its four tracks: 1, 1, 1, 1
    // here and 0, 2, 0, 0 in the second record. A key of the first track has a value of three
    // bytes, the others a float, so what follows the first track is not aligned.
    bytes.U32(0).U32(1).U32(1).U32(1).U32(1).U32(1);
    bytes.U32(std::bit_cast<uint32_t>(0.5f)).Raw({1, 2, 3});
    bytes.U32(std::bit_cast<uint32_t>(1.0f)).U32(std::bit_cast<uint32_t>(0.75f));
    bytes.U32(std::bit_cast<uint32_t>(2.0f)).U32(std::bit_cast<uint32_t>(10.0f));
    bytes.U32(std::bit_cast<uint32_t>(-0.25f)).U32(std::bit_cast<uint32_t>(20.0f));
    bytes.U32(0).U32(2).U32(0).U32(2).U32(0).U32(0);
    bytes.U32(std::bit_cast<uint32_t>(0.0f)).U32(std::bit_cast<uint32_t>(3.0f));
    bytes.U32(std::bit_cast<uint32_t>(1.0f)).U32(std::bit_cast<uint32_t>(0.5f));
    return bytes.data;
}

TEST(MdlFileTest, LightsAndTheirAnimationInModelTime) {
    MdlGeometryHeader header = {};
    header.lightCount = 2;
    header.lightAnimCount = 2;
    const std::vector<uint8_t> data = LightSections();
    CByteReader reader(data.data(), data.size());
    void* lights = nullptr;
    uint8_t** anims = nullptr;
    ASSERT_TRUE(IMdlReadLights(&reader, header, &lights, &anims));
    EXPECT_TRUE(reader.AtEnd());
    // The first byte of the second light, which is filled with 0x41 where the first has 0x40.
    EXPECT_EQ(0x41, ((uint8_t*)lights)[MDL_LIGHT_BYTES]);
    // Times in model time, values as they were.
    const uint8_t* first = anims[0] + MDL_LIGHT_ANIM_HEAD_BYTES;
    EXPECT_EQ(50000u, ByteLoadLe32(first));
    EXPECT_EQ(3, first[6]);
    // The first track takes 4 bytes of time and 3 of value, so the second begins at 7, and each
    // later one 8 bytes on, at 15 and 23.
    EXPECT_EQ(100000u, ByteLoadLe32(first + 7));
    EXPECT_EQ(0.75f, ByteLoadLeF32(first + 11));
    EXPECT_EQ(200000u, ByteLoadLe32(first + 15));
    EXPECT_EQ(-25000, (int32_t)ByteLoadLe32(first + 23));
    EXPECT_EQ(20.0f, ByteLoadLeF32(first + 27));
    const uint8_t* second = anims[1] + MDL_LIGHT_ANIM_HEAD_BYTES;
    EXPECT_EQ(0u, ByteLoadLe32(second));
    // A track holds its times first, then its values.
    EXPECT_EQ(300000u, ByteLoadLe32(second + 4));
    EXPECT_EQ(1.0f, ByteLoadLeF32(second + 8));
    EXPECT_EQ(0.5f, ByteLoadLeF32(second + 12));
    MemFree(lights);
    MemFree(anims);

    // Every cut inside the sections fails, and so do key counts that no
    // chunk holds.
    for (size_t bytes = 0; bytes < data.size(); ++bytes) {
        CByteReader cut(data.data(), bytes);
        // A cut inside the animation can leave the lights already read, so the caller frees them
        // even after a failure. Both pointers must be set anew by each call, or a round would free
        // the block of the one before it again.
        ASSERT_FALSE(IMdlReadLights(&cut, header, &lights, &anims)) << bytes;
        MemFree(lights);
        MemFree(anims);
    }
    std::vector<uint8_t> huge = data;
    // This is the fourth word of the first record's head, the key count of its second track. At 8
    // bytes a key, the size no longer fits in 32 bits.
    ByteStoreLe32(huge.data() + 2 * MDL_LIGHT_BYTES + 12, 0xFFFFFFFF);
    CByteReader hugeReader(huge.data(), huge.size());
    EXPECT_FALSE(IMdlReadLights(&hugeReader, header, &lights, &anims));
    MemFree(lights);
    // The lights lie before the bad count and may have been read, but no animation may be handed
    // out.
    EXPECT_EQ(nullptr, anims);
}

} // namespace

namespace {

std::vector<uint8_t> StreakSections(std::initializer_list<uint32_t> bones, uint32_t streaks) {
    Bytes bytes;
    for (uint32_t bone : bones)
        bytes.U32(0x51).U32(0x52).U32(bone).U32(0x53);
    bytes.data.insert(bytes.data.end(), (size_t)streaks * MDL_STREAK_BYTES, 0x5A);
    return bytes.data;
}

TEST(MdlFileTest, StreaksRaiseTheRequiredBones) {
    struct Case {
        const char* title;
        std::initializer_list<uint32_t> bones;
        MdlBoneRefs before;
        uint32_t requiredBones;
        bool unattached;
    };
    // The requirement is the highest index plus one, and never falls below what was needed before:
    // bones 0 and 4 need 5, while bone 1 leaves an earlier 7 alone. An unattached system sets the
    // flag and needs one bone, but isn't counted as an index. 0xFFFFFFFE is the highest index
    // whose count still fits, as 0xFFFFFFFF.
    const Case kCases[] = {
        {"bones 0 and 4", {0, 4}, {0, false}, 5, false},
        {"unattached alone", {MDL_BONE_UNATTACHED}, {0, false}, 1, true},
        {"unattached beside a bone", {MDL_BONE_UNATTACHED, 2}, {0, false}, 3, true},
        {"fewer than the geosets need", {1}, {7, false}, 7, false},
        {"the highest index", {0xFFFFFFFE}, {0, false}, 0xFFFFFFFF, false},
    };
    for (const Case& c : kCases) {
        MdlGeometryHeader header = {};
        header.streakSystemCount = (uint8_t)c.bones.size();
        header.streakRecordCount = 2;
        const std::vector<uint8_t> data = StreakSections(c.bones, 2);
        CByteReader reader(data.data(), data.size());
        MdlBoneRefs refs = c.before;
        void* systems = nullptr;
        void* streaks = nullptr;
        ASSERT_TRUE(IMdlReadStreaks(&reader, header, &refs, &systems, &streaks)) << c.title;
        EXPECT_TRUE(reader.AtEnd()) << c.title;
        EXPECT_EQ(c.requiredBones, refs.requiredBones) << c.title;
        EXPECT_EQ(c.unattached, refs.unattached) << c.title;
        // The last byte of the second record, so both were copied to their full length.
        EXPECT_EQ(0x5A, ((uint8_t*)streaks)[2 * MDL_STREAK_BYTES - 1]) << c.title;
        MemFree(systems);
        MemFree(streaks);
    }
}

TEST(MdlFileTest, StreakSectionsRefused) {
    MdlGeometryHeader header = {};
    header.streakSystemCount = 1;
    header.streakRecordCount = 1;
    const std::vector<uint8_t> data = StreakSections({3}, 1);
    for (size_t bytes = 0; bytes < data.size(); ++bytes) {
        CByteReader cut(data.data(), bytes);
        MdlBoneRefs refs = {};
        void* systems = nullptr;
        void* streaks = nullptr;
        EXPECT_FALSE(IMdlReadStreaks(&cut, header, &refs, &systems, &streaks)) << bytes;
        // The systems may have been read before the cut reached the streaks, so they are freed
        // here; the streaks must stay null.
        MemFree(systems);
        EXPECT_EQ(nullptr, streaks);
    }
    // Systems without streak records.
    header.streakRecordCount = 0;
    CByteReader reader(data.data(), data.size());
    MdlBoneRefs refs = {};
    void* systems = nullptr;
    void* streaks = nullptr;
    EXPECT_FALSE(IMdlReadStreaks(&reader, header, &refs, &systems, &streaks));
    // Null shows that the missing records are noticed before any systems are handed out.
    EXPECT_EQ(nullptr, systems);
    // No systems: the section is absent, whatever the record count says.
    header.streakSystemCount = 0;
    header.streakRecordCount = 5;
    // A reader over no bytes at all: the call can only succeed if it reads nothing.
    CByteReader none(data.data(), 0);
    EXPECT_TRUE(IMdlReadStreaks(&none, header, &refs, &systems, &streaks));
    // The same refs went through the refused call above, so zero also shows that a refusal there
    // raised no bone count.
    EXPECT_EQ(0u, refs.requiredBones);
}

} // namespace

namespace {

// A triangle over three positions, and a second mesh of one index.
std::vector<uint8_t> CollisionMeshes(uint16_t lastIndex, uint32_t secondVertices) {
    Bytes bytes;
    // A mesh is its index count, its vertex count, the 16-bit indices and then 12 bytes a vertex,
    // without padding. The first takes 8 + 6 + 36 = 50 bytes, and the second begins right behind
    // it.
    bytes.U32(3).U32(3).U16(0).U16(1).U16(lastIndex);
    for (int i = 0; i < 9; ++i)
        bytes.U32(std::bit_cast<uint32_t>((float)i));
    bytes.U32(1).U32(secondVertices).U16(0);
    bytes.data.insert(bytes.data.end(), (size_t)secondVertices * 12, 0x33);
    return bytes.data;
}

TEST(MdlFileTest, CollisionMeshes) {
    MdlGeometryHeader header = {};
    header.collisionCount = 2;
    const std::vector<uint8_t> data = CollisionMeshes(2, 1);
    CByteReader reader(data.data(), data.size());
    uint8_t** meshes = nullptr;
    ASSERT_TRUE(IMdlReadCollisionMeshes(&reader, header, &meshes));
    EXPECT_TRUE(reader.AtEnd());
    // The third index lies at 8 + 2 * 2 = 12, and the ninth coordinate, 8.0, at 14 + 8 * 4 = 46.
    EXPECT_EQ(2u, ByteLoadLe16(meshes[0] + 12));
    EXPECT_EQ(8.0f, ByteLoadLeF32(meshes[0] + 14 + 32));
    EXPECT_EQ(meshes[0] + 14 + 36, meshes[1]);
    MemFree(meshes);

    struct Case {
        const char* title;
        std::vector<uint8_t> data;
    };
    // Indices must lie below the vertex count, so 3 is refused for three vertices. "No indices" is
    // well formed apart from its zero count. In the last case 0x40000000 * 12 is three times 2^32,
    // which in 32 bits would wrap to 0 and seem to need no bytes.
    const Case kCases[] = {
        {"an index past the vertices", CollisionMeshes(3, 1)},
        {"no vertices", CollisionMeshes(2, 0)},
        {"no indices",
         Bytes().U32(0).U32(1).U32(0).U32(0).U32(0).U32(1).U32(1).U16(0).U32(0).U32(0).U32(0).data},
        {"a vertex count no chunk holds", Bytes().U32(1).U32(0x40000000).U16(0).data},
    };
    for (const Case& c : kCases) {
        CByteReader bad(c.data.data(), c.data.size());
        EXPECT_FALSE(IMdlReadCollisionMeshes(&bad, header, &meshes)) << c.title;
        // The pointer still held the block freed above, so null must have been set by the refusal.
        EXPECT_EQ(nullptr, meshes) << c.title;
    }
    for (size_t bytes = 0; bytes < data.size(); ++bytes) {
        CByteReader cut(data.data(), bytes);
        EXPECT_FALSE(IMdlReadCollisionMeshes(&cut, header, &meshes)) << bytes;
    }
}

// The meshes the expansion writes after the collision meshes are read past
// whole, so that the sections after them are found.
TEST(MdlFileTest, ExtraMeshesAreReadPast) {
    MdlGeometryHeader header = {};
    header.extraMeshCount = 1;
    Bytes bytes;
    bytes.U32(0x77).U32(2).U32(1).U16(9).U16(9);
    bytes.data.insert(bytes.data.end(), 12, 0x44);
    bytes.U32(0xABCD);
    CByteReader reader(bytes.data.data(), bytes.data.size());
    uint8_t** meshes = nullptr;
    ASSERT_TRUE(IMdlReadExtraMeshes(&reader, header, &meshes));
    // The mesh takes 12 + 4 + 12 = 28 bytes. The marker word reads back whole only if the reader
    // stopped exactly there.
    EXPECT_EQ(0xABCDu, reader.ReadLe32());
    EXPECT_EQ(0x77u, ByteLoadLe32(meshes[0]));
    MemFree(meshes);
    // Offsets 4 and 8 hold the mesh's two counts, 2 and 1. Either one at zero makes the mesh
    // invalid.
    for (const uint32_t zero : {4u, 8u}) {
        std::vector<uint8_t> data = bytes.data;
        ByteStoreLe32(data.data() + zero, 0);
        CByteReader bad(data.data(), data.size());
        EXPECT_FALSE(IMdlReadExtraMeshes(&bad, header, &meshes)) << zero;
    }
    // A header count of zero means that the section is absent, which succeeds with a null pointer
    // and reads nothing, whereas IMdlReadRecordArray itself refuses zero records.
    header.extraMeshCount = 0;
    CByteReader none(bytes.data.data(), 0);
    EXPECT_TRUE(IMdlReadExtraMeshes(&none, header, &meshes));
    EXPECT_EQ(nullptr, meshes);
}

} // namespace

namespace {

// Systems of the given source and target counts, then (with payload) their
// sources and targets, each byte of a source 0x50 and of a target 0x7A.
std::vector<uint8_t> LightningSections(std::initializer_list<std::pair<uint32_t, uint32_t>> systems,
                                       bool payload = true) {
    Bytes bytes;
    uint64_t sources = 0;
    uint64_t targets = 0;
    for (const auto& [sourceCount, targetCount] : systems) {
        // A system is 48 bytes: 40 of filler, then its source and target counts at 40 and 44.
        bytes.data.insert(bytes.data.end(), 40, 0x11);
        bytes.U32(sourceCount).U32(targetCount);
        sources += sourceCount;
        targets += targetCount;
    }
    // The sources of all systems come first, then all targets, so only the sums over the systems
    // tell where one array ends and the next begins. Without payload, even huge counts can be
    // written at no cost.
    if (payload) {
        bytes.data.insert(bytes.data.end(), sources * MDL_LIGHTNING_SOURCE_BYTES, 0x50);
        bytes.data.insert(bytes.data.end(), targets * MDL_LIGHTNING_TARGET_BYTES, 0x7A);
    }
    return bytes.data;
}

TEST(MdlFileTest, LightningSections) {
    struct Case {
        const char* title;
        std::initializer_list<std::pair<uint32_t, uint32_t>> systems;
        bool read;
    };
    // The sums decide, not the single systems: {0, 1} and {3, 0} make 3 sources and 1 target and
    // are read, although each system lacks one kind. A sum of zero for either kind is refused.
    const Case kCases[] = {
        {"one system", {{1, 2}}, true},
        {"sources and targets spread over systems", {{0, 1}, {3, 0}}, true},
        {"no sources", {{0, 1}, {0, 2}}, false},
        {"no targets", {{1, 0}}, false},
    };
    for (const Case& c : kCases) {
        MdlGeometryHeader header = {};
        header.sectionFlags = MDL_SECTION_LIGHTNING;
        header.lightningSystemCount = (uint16_t)c.systems.size();
        // What a refused section would hold after its systems never matters.
        const std::vector<uint8_t> data = LightningSections(c.systems, c.read);
        CByteReader reader(data.data(), data.size());
        void* systems = nullptr;
        void* sources = nullptr;
        void* targets = nullptr;
        EXPECT_EQ(c.read, IMdlReadLightning(&reader, header, &systems, &sources, &targets)) << c.title;
        if (c.read) {
            EXPECT_TRUE(reader.AtEnd()) << c.title;
            EXPECT_EQ(0x50, ((uint8_t*)sources)[0]) << c.title;
            EXPECT_EQ(0x7A, ((uint8_t*)targets)[0]) << c.title;
        } else {
            // The targets are the last array in the section, so a refused section must leave them
            // null, while what comes before them is freed below either way.
            EXPECT_EQ(nullptr, targets) << c.title;
        }
        MemFree(systems);
        MemFree(sources);
        MemFree(targets);
    }
    // Source counts whose sum wraps 32 bits to 1, followed by one source and
    // two targets: the sum is 2^32 + 1 sources, which no chunk holds.
    MdlGeometryHeader header = {};
    header.sectionFlags = MDL_SECTION_LIGHTNING;
    header.lightningSystemCount = 2;
    std::vector<uint8_t> data = LightningSections({{0xFFFFFFFF, 1}, {2, 1}}, false);
    data.insert(data.end(), MDL_LIGHTNING_SOURCE_BYTES + 2 * MDL_LIGHTNING_TARGET_BYTES, 0x50);
    CByteReader reader(data.data(), data.size());
    void* systems = nullptr;
    void* sources = nullptr;
    void* targets = nullptr;
    EXPECT_FALSE(IMdlReadLightning(&reader, header, &systems, &sources, &targets));
    // The systems themselves are whole and may have been handed out, hence the MemFree; the
    // sources must not be.
    EXPECT_EQ(nullptr, sources);
    MemFree(systems);
}

TEST(MdlFileTest, LightningSectionCutAnywhereFails) {
    MdlGeometryHeader header = {};
    header.sectionFlags = MDL_SECTION_LIGHTNING;
    header.lightningSystemCount = 2;
    const std::vector<uint8_t> data = LightningSections({{1, 1}, {1, 2}});
    // The cuts run from no bytes to one short of the whole, and so pass through the systems, the
    // sources and the targets in turn.
    for (size_t bytes = 0; bytes < data.size(); ++bytes) {
        CByteReader cut(data.data(), bytes);
        void* systems = nullptr;
        void* sources = nullptr;
        void* targets = nullptr;
        EXPECT_FALSE(IMdlReadLightning(&cut, header, &systems, &sources, &targets)) << bytes;
        MemFree(systems);
        MemFree(sources);
        EXPECT_EQ(nullptr, targets);
    }
    // Without the section flag the counts are not read.
    header.sectionFlags = 0x20;
    // The header still claims two systems, and a reader over no bytes would fail on the first of
    // them, so success shows that the flag is tested before the count.
    CByteReader none(data.data(), 0);
    void* systems = nullptr;
    void* sources = nullptr;
    void* targets = nullptr;
    EXPECT_TRUE(IMdlReadLightning(&none, header, &systems, &sources, &targets));
}

} // namespace
