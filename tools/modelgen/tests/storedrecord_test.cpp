// Stored cloth records and sound sets: the layouts as literal bytes, the
// counts the arrays must agree with, and the two widths of sound record.

#include <gtest/gtest.h>

#include "tools/modelgen/storedrecord.h"

#include "tests/support/testbytes.h"

#include <cstring>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void AppendF32(Bytes* bytes, float value) {
    uint32_t word;
    static_assert(sizeof word == sizeof value);
    memcpy(&word, &value, sizeof word);
    TestAppendLe32(bytes, word);
}

// A triangle hanging from its first vertex, one coordinate set, and the
// bloated form's derived fields filled in, which the stored record leaves out.
ModelGenCloth Triangle() {
    ModelGenCloth cloth;
    cloth.arrayA = {7};
    cloth.value8 = 0x11223344;
    cloth.flags = 0x02;
    cloth.value13 = 0x55667788;
    cloth.rigidness = 9;
    cloth.bend = 1;
    cloth.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    cloth.uvSets = {{{0, 0}, {1, 0}, {0, 1}}};
    cloth.indices = {0, 1, 2};
    cloth.lockCount = 1;
    cloth.vertexValues = {0xA5};
    cloth.capsules = {{3, 4, {1, 2, 3}, {4, 5, 6}, 0.5f}};
    cloth.softLocks = {{2, 255}};
    cloth.constraints = {{0, 1, 1.0f}, {1, 2, 1.4f}, {0, 2, 1.0f}};
    cloth.transitionVertexCount = 3;
    cloth.transitionIndices = {0, 1, 2};
    return cloth;
}

TEST(StoredRecordTest, ClothLiteralBytes) {
    Bytes expected;
    TestAppendLe32(&expected, 1); // A
    TestAppendLe32(&expected, 0); // B
    TestAppendLe32(&expected, 0x11223344);
    expected.push_back(0x02);
    TestAppendLe32(&expected, 0x55667788);
    expected.insert(expected.end(), {9, 1, 1});
    TestAppendLe16(&expected, 3); // vertices
    TestAppendLe32(&expected, 3); // indices
    TestAppendLe16(&expected, 1); // locked
    expected.push_back(1);        // capsules
    TestAppendLe16(&expected, 1); // soft locks
    ASSERT_EQ(31u, expected.size());
    TestAppendLe32(&expected, 7);
    TestAppendLe32(&expected, 0xA5); // the locked vertex's value alone
    for (float value :
         {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f})
        AppendF32(&expected, value); // position, then u and v
    for (uint16_t index : {0, 1, 2})
        TestAppendLe16(&expected, index);
    TestAppendLe32(&expected, 3);
    TestAppendLe32(&expected, 4);
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 0.5f})
        AppendF32(&expected, value);
    expected.insert(expected.end(), {2, 0, 255});

    Bytes bytes = {0xEE}; // appended after what is there
    ModelGenStoredPutCloth(&bytes, Triangle());
    expected.insert(expected.begin(), 0xEE);
    EXPECT_EQ(expected, bytes);
}

TEST(StoredRecordTest, ClothValuesPerVertexWhenFlagged) {
    ModelGenCloth cloth = Triangle();
    cloth.flags |= 0x40;
    cloth.vertexValues = {1, 2, 3};
    Bytes bytes;
    ModelGenStoredPutCloth(&bytes, cloth);
    EXPECT_EQ(0x42, bytes[12]);
    EXPECT_EQ(31u + 4 + 3 * 4 + 3 * 20 + 6 + 36 + 3, bytes.size());
    // The values follow A (and the empty B) in order.
    EXPECT_EQ((Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}), Bytes(bytes.begin() + 35, bytes.begin() + 47));
}

TEST(StoredRecordDeathTest, ClothArraysMustAgreeWithTheirCounts) {
    struct Case {
        const char* assertion;
        void (*spoil)(ModelGenCloth*);
    };
    static const Case kCases[] = {
        {"cloth.vertexValues.size\\(\\) == valueCount", [](ModelGenCloth* c) { c->vertexValues.clear(); }},
        {"cloth.vertexValues.size\\(\\) == valueCount", [](ModelGenCloth* c) { c->flags |= 0x40; }},
        {"set.size\\(\\) == vertexCount", [](ModelGenCloth* c) { c->uvSets[0].pop_back(); }},
        {"cloth.lockCount <= vertexCount", [](ModelGenCloth* c) { c->lockCount = 4; }},
    };
    for (const Case& c : kCases) {
        ModelGenCloth cloth = Triangle();
        c.spoil(&cloth);
        Bytes bytes;
        EXPECT_DEATH(ModelGenStoredPutCloth(&bytes, cloth), c.assertion);
    }
}

std::vector<ModelGenSound> Sounds() {
    return {
        {1000, 0x12345678, 2, 5, 150.0f, {-1, 2, -300}},
        {0, MODELGEN_SOUND_ANY_SEQUENCE, 0, 1, 75.5f, {0, 0, 0}}, // kept whatever sequences there are
    };
}

TEST(StoredRecordTest, SoundSetLiteralBytes) {
    const std::vector<std::array<uint32_t, 3>> tail = {{0x01020304, 0x05060708, 0x090A0B0C}};
    Bytes bytes;
    ASSERT_TRUE(ModelGenStoredPutSounds(&bytes, Sounds(), tail, true));
    Bytes expected;
    TestAppendLe32(&expected, 0x10002); // two 21-byte records
    TestAppendLe32(&expected, 1);
    TestAppendLe32(&expected, 1000);
    TestAppendLe32(&expected, 0x12345678);
    TestAppendLe16(&expected, 2);
    expected.push_back(5);
    AppendF32(&expected, 150.0f);
    expected.insert(expected.end(), {0xFF, 0xFF, 0x02, 0x00, 0xD4, 0xFE});
    TestAppendLe32(&expected, 0);
    TestAppendLe32(&expected, 0xD3BDF2C9);
    TestAppendLe16(&expected, 0);
    expected.push_back(1);
    AppendF32(&expected, 75.5f);
    expected.insert(expected.end(), 6, 0);
    expected.insert(expected.end(), {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9});
    EXPECT_EQ(expected, bytes);
}

TEST(StoredRecordTest, NarrowSoundsWidenToTheWideOnes) {
    const std::vector<std::array<uint32_t, 3>> tail = {{1, 2, 3}, {4, 5, 6}};
    Bytes wide, narrow;
    ASSERT_TRUE(ModelGenStoredPutSounds(&wide, Sounds(), tail, true));
    ASSERT_TRUE(ModelGenStoredPutSounds(&narrow, Sounds(), tail, false));
    EXPECT_EQ(8 + 2 * 20 + 24u, narrow.size());
    // Only bit 16 of the first word tells the widths apart...
    EXPECT_EQ((Bytes{0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}),
              Bytes(narrow.begin(), narrow.begin() + 8));
    // ...and a zero byte put in at offset 9 of each record makes them equal.
    Bytes widened(narrow.begin(), narrow.begin() + 8);
    widened[2] = 0x01;
    for (size_t record = 0; record < 2; ++record) {
        auto first = narrow.begin() + 8 + 20 * record;
        widened.insert(widened.end(), first, first + 9);
        widened.push_back(0);
        widened.insert(widened.end(), first + 9, first + 20);
    }
    widened.insert(widened.end(), narrow.end() - 24, narrow.end());
    EXPECT_EQ(wide, widened);
}

TEST(StoredRecordTest, NarrowSoundsNeedOccurrencesOfOneByte) {
    std::vector<ModelGenSound> sounds = Sounds();
    EXPECT_TRUE(ModelGenSoundsFitNarrow(sounds));
    sounds[0].occurrence = 256;
    EXPECT_FALSE(ModelGenSoundsFitNarrow(sounds));
    Bytes bytes = {0x01};
    EXPECT_FALSE(ModelGenStoredPutSounds(&bytes, sounds, {}, false));
    EXPECT_EQ(Bytes{0x01}, bytes);
    EXPECT_TRUE(ModelGenStoredPutSounds(&bytes, sounds, {}, true));
    // 65536 sounds do not fit the count's 16 bits in either width.
    std::vector<ModelGenSound> many(65536, Sounds()[0]);
    Bytes none;
    EXPECT_FALSE(ModelGenStoredPutSounds(&none, many, {}, true));
    EXPECT_TRUE(none.empty());
}

} // namespace
