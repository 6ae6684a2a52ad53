// The sub-chunk codec: what each read gives and where it leaves the cursor,
// and the lengths the writer patches.

#include "engine/map/services/mapchunk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum Op { READ, READ_HEADER, SKIP };

// The rows below fill these fields by position, so a new or moved field changes the meaning of
// every row.
struct ReadCase {
    const char* title;
    Op op;
    uint32_t stage;
    std::vector<uint8_t> bytes;
    uint32_t tag; // the expected tag (READ)
    bool result;
    uint32_t tagOut;    // READ_HEADER
    // Also meaningful in rows that fail because the payload runs past the end, since the length is
    // stored before that check.
    uint32_t lengthOut; // long form
    // Doubles as the sign that a header was consumed: where it is 0, the loop does not compare
    // tagOut or lengthOut, so the zeros in those rows are fillers.
    size_t offsetAfter;
    bool failedAfter;
};

// In the long-form rows the four bytes after the tag are the length, lowest byte first: {4, 2, 0,
// 0, 0, 7, 8} is tag 4 with a payload of the two bytes 7 and 8.
const ReadCase kReadCases[] = {
    {"closing tag, long form", READ, MAP_STAGE_BLOAT, {255, 0, 0, 0, 0}, 255, true, 0, 0, 5, false},
    {"closing tag bytes read as the short form",
     READ,
     MAP_STAGE_STRIP,
     {255, 0, 0, 0, 0},
     255,
     true,
     0,
     0,
     1,
     false},
    {"closing tag, raw stage", READ, MAP_STAGE_RAW, {255, 0, 0, 0, 0}, 255, true, 0, 0, 5, false},
    {"an unknown stage reads the short form", READ, 7, {255, 0, 0, 0, 0}, 255, true, 0, 0, 1, false},
    {"mismatching tag leaves the cursor after the header",
     READ,
     MAP_STAGE_BLOAT,
     {3, 1, 0, 0, 0, 9},
     4,
     false,
     0,
     0,
     5,
     false},
    {"mismatching short tag is consumed too", READ, MAP_STAGE_STRIP, {3, 9}, 4, false, 0, 0, 1, false},
    {"payload inside the block", READ, MAP_STAGE_BLOAT, {4, 2, 0, 0, 0, 7, 8, 255}, 4, true, 0, 2, 5, false},
    {"payload to the very end", READ, MAP_STAGE_BLOAT, {4, 2, 0, 0, 0, 7, 8}, 4, true, 0, 2, 5, false},
    {"length past the end leaves the cursor at the payload",
     READ,
     MAP_STAGE_BLOAT,
     {4, 3, 0, 0, 0, 7, 8},
     4,
     false,
     0,
     3,
     5,
     false},
    {"a length that would wrap a pointer sum",
     READ,
     MAP_STAGE_BLOAT,
     {4, 0xFF, 0xFF, 0xFF, 0xFF, 1},
     4,
     false,
     0,
     0xFFFFFFFF,
     5,
     false},
    {"header crossing the end stays unread",
     READ,
     MAP_STAGE_BLOAT,
     {255, 0, 0, 0},
     255,
     false,
     0,
     0,
     0,
     false},
    {"nothing left in the short form", READ, MAP_STAGE_STRIP, {}, 255, false, 0, 0, 0, false},
    {"header of any tag", READ_HEADER, MAP_STAGE_BLOAT, {17, 1, 0, 0, 0, 5}, 0, true, 17, 1, 5, false},
    {"short header of any tag", READ_HEADER, MAP_STAGE_STRIP, {200, 1}, 0, true, 200, 0, 1, false},
    {"header whose length runs past the end",
     READ_HEADER,
     MAP_STAGE_BLOAT,
     {17, 2, 0, 0, 0, 5},
     0,
     false,
     17,
     2,
     5,
     false},
    {"header crossing the end", READ_HEADER, MAP_STAGE_BLOAT, {17, 2, 0}, 0, false, 0, 0, 0, false},
    {"short header at the end", READ_HEADER, MAP_STAGE_STRIP, {}, 0, false, 0, 0, 0, false},
    {"skip of a whole sub-chunk", SKIP, MAP_STAGE_BLOAT, {1, 2, 0, 0, 0, 7, 8, 255}, 0, true, 0, 0, 7, false},
    {"skip of an empty sub-chunk", SKIP, MAP_STAGE_RAW, {1, 0, 0, 0, 0}, 0, true, 0, 0, 5, false},
    {"skip past the end stops failed at the end",
     SKIP,
     MAP_STAGE_BLOAT,
     {1, 9, 0, 0, 0, 7, 8},
     0,
     false,
     0,
     0,
     7,
     true},
    {"skip of a header crossing the end", SKIP, MAP_STAGE_BLOAT, {1, 9, 0, 0}, 0, false, 0, 0, 0, false},
};

TEST(MapChunk, ReadsHeadersByTheCursorRules) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.title);
        CByteReader cursor(c.bytes.data(), c.bytes.size());
        // Also decides whether a length pointer is passed, because MapChunkRead asserts that it is
        // null in the short form.
        const bool longForm = c.stage == MAP_STAGE_RAW || c.stage == MAP_STAGE_BLOAT;
        // Neither start value can be mistaken for a result: a tag read from one byte is at most
        // 255, and no row expects a length of 0xBEEF.
        uint32_t tag = 0xDEAD;
        uint32_t length = 0xBEEF;
        bool result = false;
        switch (c.op) {
        case READ:
            result = MapChunkRead(c.stage, &cursor, c.tag, longForm ? &length : nullptr);
            break;
        case READ_HEADER:
            result = MapChunkReadHeader(c.stage, &cursor, &tag, longForm ? &length : nullptr);
            break;
        case SKIP:
            result = MapChunkSkip(c.stage, &cursor);
            break;
        }
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.offsetAfter, cursor.Offset());
        EXPECT_EQ(c.failedAfter, cursor.Failed());
        if (c.op == READ_HEADER && c.offsetAfter) {
            EXPECT_EQ(c.tagOut, tag);
        }
        // A length is due only when a long header was consumed and its tag was accepted; the row
        // with tag 3 where 4 is expected must leave it alone. The form and the offset are tested
        // first, so bytes[0] is never reached for a row without bytes.
        if (longForm && c.op != SKIP && c.offsetAfter && (c.op == READ_HEADER || c.bytes[0] == c.tag)) {
            EXPECT_EQ(c.lengthOut, length);
        } else if (c.op != SKIP) {
            EXPECT_EQ(0xBEEFu, length); // untouched
        }
    }
}

TEST(MapChunk, ReadLeavesTheLengthAloneWhenNotAsked) {
    const uint8_t bytes[] = {4, 1, 0, 0, 0, 9};
    CByteReader cursor(bytes, sizeof(bytes));
    EXPECT_TRUE(MapChunkRead(MAP_STAGE_BLOAT, &cursor, 4, nullptr));
    // Reading the 9 shows that the cursor stands at the payload, just past the 5 header bytes, and
    // that the payload itself was not consumed.
    EXPECT_EQ(9, cursor.ReadU8());
}

TEST(MapChunk, WritesPatchedLengths) {
    struct Case {
        const char* title;
        uint32_t payload;
    };
    // A length of 300 is 0x012C and fills two bytes of the field, so a store that kept one byte or
    // swapped the order would show. A length of 0 covers a patch with nothing appended after the
    // field.
    const Case cases[] = {{"patched at once", 0}, {"after a payload", 3}, {"after a longer payload", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TArray<uint8_t> bytes;
        // It also shifts the header off index 0, so the expected position 2 is an index in the
        // whole array and not an offset in the header.
        bytes.Add(0xAA); // a magic before the first header
        uint32_t position = 0;
        MapChunkWrite(MAP_STAGE_BLOAT, 9, 0, &position, &bytes);
        EXPECT_EQ(2u, position);
        // The array may move its storage while it grows here, which is why the position is kept as
        // an index. The byte values wrap after 255 and are not checked.
        for (uint32_t i = 0; i < c.payload; ++i)
            bytes.Add((uint8_t)i);
        // Has to come before the closing header, whose 5 bytes would otherwise be counted into
        // this payload.
        MapChunkPatchLength(MAP_STAGE_BLOAT, position, &bytes);
        MapChunkWrite(MAP_STAGE_BLOAT, MAP_CHUNK_TAG_END, 0, nullptr, &bytes);
        ASSERT_EQ(1 + 5 + c.payload + 5, bytes.Count());
        EXPECT_EQ(9, bytes[1]);
        EXPECT_EQ(c.payload, ByteLoadLe32(bytes.Data() + 2));

        // Starts past the magic, which the codec knows nothing about, and reads back what was just
        // written.
        CByteReader cursor(bytes.Data() + 1, bytes.Count() - 1);
        uint32_t length = 0;
        ASSERT_TRUE(MapChunkRead(MAP_STAGE_BLOAT, &cursor, 9, &length));
        EXPECT_EQ(c.payload, length);
        // A successful read stops at the payload, so the test has to step over it to reach the
        // closing header.
        ASSERT_TRUE(cursor.Skip(length));
        EXPECT_TRUE(MapChunkRead(MAP_STAGE_BLOAT, &cursor, MAP_CHUNK_TAG_END, &length));
        EXPECT_EQ(0u, length);
        EXPECT_TRUE(cursor.AtEnd());
    }
}

TEST(MapChunk, ShortFormWritesTheTagAlone) {
    TArray<uint8_t> bytes;
    // A start value that must survive: the short form has no length field, so neither the position
    // nor the length 1234 leaves a trace.
    uint32_t position = 77;
    MapChunkWrite(MAP_STAGE_STRIP, 3, 1234, &position, &bytes);
    MapChunkWrite(MAP_STAGE_STRIP, MAP_CHUNK_TAG_END, 0, nullptr, &bytes);
    ASSERT_EQ(2u, bytes.Count());
    EXPECT_EQ(3, bytes[0]);
    EXPECT_EQ(255, bytes[1]);
    EXPECT_EQ(77u, position);
}

TEST(MapChunk, StageTexts) {
    // Wrapped in a string object so that the characters are compared and not the two pointers.
    EXPECT_EQ(std::u16string(u"Raw"), MapStageGetText(MAP_STAGE_RAW));
    EXPECT_EQ(std::u16string(u"Stripped"), MapStageGetText(MAP_STAGE_STRIP));
    EXPECT_EQ(std::u16string(u"Bloated"), MapStageGetText(MAP_STAGE_BLOAT));
}

// Each statement runs in a child process that is expected to die, so the cursor and the array stay
// as they were for the next line. The patterns are matched against the assertion's message.
TEST(MapChunkDeathTest, RefusesProgrammingErrors) {
    const uint8_t bytes[] = {1, 0, 0, 0, 0};
    CByteReader cursor(bytes, sizeof(bytes));
    uint32_t length;
    TArray<uint8_t> out;
    // 256 is the smallest value that does not fit the tag byte.
    EXPECT_DEATH(MapChunkRead(MAP_STAGE_BLOAT, &cursor, 256, &length), "tag < 256");
    EXPECT_DEATH(MapChunkRead(MAP_STAGE_STRIP, &cursor, 1, &length), "bytes == NULL");
    EXPECT_DEATH(MapChunkSkip(MAP_STAGE_STRIP, &cursor), "stage != MAP_STAGE_STRIP");
    EXPECT_DEATH(MapChunkWrite(MAP_STAGE_BLOAT, 300, 0, nullptr, &out), "tag < 256");
    // The array is empty, so position 0 would break the bounds assertion too; the pattern holds
    // because the stage is checked first.
    EXPECT_DEATH(MapChunkPatchLength(MAP_STAGE_STRIP, 0, &out), "stage != MAP_STAGE_STRIP");
    // MAP_STAGES is the number of stages, 3, and so the first value without a name.
    EXPECT_DEATH(MapStageGetText(MAP_STAGES), "No valid case for switch variable 'stage'");
}

} // namespace
