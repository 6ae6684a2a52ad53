/*
 * Builds chunk images byte by byte and checks that opening, editing and saving them gives exactly
 * the expected bytes. An image is a four-byte signature and a type byte, then chunks made of a
 * little-endian 32-bit id, a 32-bit size and the data. Write fills a chunk between RiffBeginChunk
 * and RiffEndChunk, and Chunk copies one out between lock and unlock. Save returns the whole
 * image, which is compared with one put together by Header and PutChunk.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/log.h"
#include "base/services/riff.h"
#include "tests/support/testbytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(uint8_t type = 1) {
    return {'f', 'f', 'b', 'q', type};
}

// Takes 8 bytes plus the data, with no padding after odd sizes.
void PutChunk(Bytes* out, uint32_t id, const std::string& data) {
    TestAppendLe32(out, id);
    TestAppendLe32(out, (uint32_t)data.size());
    out->insert(out->end(), data.begin(), data.end());
}

// RiffSave appends, so a fresh array is needed to get the image alone.
Bytes Save(HRiff riff) {
    TArray<uint8_t> array;
    RiffSave(riff, &array);
    return Bytes(array.begin(), array.end());
}

// The chunk's data, read under a lock; empty when it has none.
std::string Chunk(HRiff riff, uint32_t id) {
    // Starts at a value other than zero, so the check below proves that the lock call set the size
    // to 0 when it found nothing.
    uint32_t bytes = 99;
    const void* const data = RiffLockChunk(riff, id, &bytes);
    if (!data) {
        EXPECT_EQ(0u, bytes);
        return {};
    }
    // Copied while the lock is held; a chunk without data returned null and must not be unlocked.
    std::string text(static_cast<const char*>(data), bytes);
    RiffUnlockChunk(riff, id);
    return text;
}

// Replaces what the chunk held: the array handed out for an existing id starts empty. Nothing else
// may lock the chunk until RiffEndChunk.
void Write(HRiff riff, uint32_t id, const std::string& data) {
    TArray<uint8_t>* const array = RiffBeginChunk(riff, id);
    ASSERT_NE(nullptr, array);
    array->AddRange(reinterpret_cast<const uint8_t*>(data.data()), (uint32_t)data.size());
    RiffEndChunk(riff, id);
}

} // namespace

TEST(Riff, GetType) {
    struct Case {
        Bytes image;
        uint32_t type;
    };
    // Types 1 to 8 are valid. The signature must match in order and case, and four bytes are too
    // short because the type is the fifth.
    const Case kCases[] = {
        {Header(1), 1},
        {Header(8), 8},
        {Header(9), RIFF_TYPE_INVALID},
        {Header(0), RIFF_TYPE_INVALID},
        {{'f', 'f', 'b', 'q'}, RIFF_TYPE_INVALID},
        {{'f', 'f', 'b', 'Q', 1}, RIFF_TYPE_INVALID},
        {{'q', 'b', 'f', 'f', 1}, RIFF_TYPE_INVALID},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.type, RiffGetType(c.image.size(), c.image.data())) << c.image.size();
}

TEST(Riff, WriteSaveAndReadBack) {
    const HRiff riff = RiffCreate(7);
    Write(riff, 0x10, "terrain");
    Write(riff, 0xFFFFFFFF, std::string(300, 'x')); // past the array's first growth
    Write(riff, 0x20, "");                          // ended empty: never saved
    Write(riff, 0, "zero id");

    // Chunks are saved in the order they were written, whatever their ids; 0 and 0xFFFFFFFF are
    // ordinary ids.
    Bytes expected = Header(7);
    PutChunk(&expected, 0x10, "terrain");
    PutChunk(&expected, 0xFFFFFFFF, std::string(300, 'x'));
    PutChunk(&expected, 0, "zero id");
    const Bytes saved = Save(riff);
    EXPECT_EQ(expected, saved);
    EXPECT_EQ("", Chunk(riff, 0x20));
    RiffClose(riff);

    // Read in place, and from a copy that outlives the caller's buffer.
    for (const uint32_t flags : {(uint32_t)RIFF_OPEN_IN_PLACE, 0u}) {
        Bytes image = saved;
        ASSERT_EQ(7u, RiffGetType(image.size(), image.data()));
        const HRiff reader = RiffOpen(flags, image.size(), image.data());
        ASSERT_NE(nullptr, reader);
        uint32_t bytes = 0;
        const void* const data = RiffLockChunk(reader, 0x10, &bytes);
        // In place, the data lies in the caller's buffer after 5 header and 8 chunk header bytes,
        // at offset 13. For a copied image both sides are null and nothing is compared.
        EXPECT_EQ(flags ? image.data() + 13 : nullptr, flags ? data : nullptr);
        EXPECT_EQ(7u, bytes);
        RiffUnlockChunk(reader, 0x10);
        // Clearing the buffer proves that the copy is independent. The in-place reader still
        // points into it, so there it must stay as it is.
        if (!flags)
            image.assign(image.size(), 0);
        EXPECT_EQ(std::string(300, 'x'), Chunk(reader, 0xFFFFFFFF));
        EXPECT_EQ("zero id", Chunk(reader, 0));
        EXPECT_EQ("", Chunk(reader, 0x30));
        EXPECT_EQ(saved, Save(reader));
        RiffClose(reader);
    }
}

TEST(Riff, HeaderOnlyImage) {
    const Bytes image = Header(4);
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, image.size(), image.data());
    ASSERT_NE(nullptr, riff);
    EXPECT_EQ(image, Save(riff));
    // Saving appends.
    TArray<uint8_t> array;
    array.Add(0xAA);
    RiffSave(riff, &array);
    // The byte already there plus the five header bytes.
    EXPECT_EQ(6u, array.Count());
    EXPECT_EQ(0xAA, array[0]);
    EXPECT_EQ('f', array[1]);
    RiffClose(riff);
}

TEST(Riff, DuplicateIdKeepsTheLaterDataInTheFirstPlace) {
    Bytes image = Header(2);
    PutChunk(&image, 1, "first");
    PutChunk(&image, 2, "two");
    PutChunk(&image, 1, "later!");
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, image.size(), image.data());
    EXPECT_EQ("later!", Chunk(riff, 1));
    // The later data takes the first position. The total is 5 + 14 + 11 = 30 bytes, with no room
    // left for the replaced chunk.
    Bytes expected = Header(2);
    PutChunk(&expected, 1, "later!");
    PutChunk(&expected, 2, "two");
    EXPECT_EQ(expected, Save(riff)); // the size counts id 1 once
    RiffClose(riff);
}

TEST(Riff, ZeroByteChunksAreLoggedAndDropped) {
    LogQueueReader* const log = LogQueueOpen(0);
    Bytes image = Header(1);
    PutChunk(&image, 5, "");
    PutChunk(&image, 6, "six");
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, image.size(), image.data());
    // The message is written while the image is being opened, so the reader had to exist before
    // RiffOpen.
    int severity = -1;
    const char16_t* const text = LogQueueRead(log, &severity);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(u"Riff: Discarding zero byte chunk 5", std::u16string(text));
    EXPECT_EQ(1, severity);
    LogQueueClose(log);

    EXPECT_EQ("", Chunk(riff, 5));
    Bytes expected = Header(1);
    PutChunk(&expected, 6, "six");
    EXPECT_EQ(expected, Save(riff));
    RiffClose(riff);
}

TEST(Riff, TruncatedAndDamagedImagesFailCleanly) {
    Bytes whole = Header(3);
    PutChunk(&whole, 1, "alpha");
    PutChunk(&whole, 2, "beta");
    Bytes first = Header(3);
    PutChunk(&first, 1, "alpha");

    // Every cut of the image keeps the whole chunks before the cut.
    for (size_t cut = RIFF_HEADER_BYTES; cut <= whole.size(); ++cut) {
        // The first chunk ends at 5 + 13 = 18 bytes and the second at 30. Cuts below 18 keep the
        // header alone, 18 to 29 keep "alpha", and 30 keeps both.
        const Bytes image(whole.begin(), whole.begin() + (ptrdiff_t)cut);
        const HRiff riff = RiffOpen(0, image.size(), image.data());
        ASSERT_NE(nullptr, riff);
        const Bytes saved = Save(riff);
        if (cut == whole.size())
            EXPECT_EQ(whole, saved);
        else if (cut >= first.size())
            EXPECT_EQ(first, saved) << cut;
        else
            EXPECT_EQ(Header(3), saved) << cut;
        RiffClose(riff);
    }

    // Sizes that would wrap a 32-bit offset end the chunks.
    for (const uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 0x80000000u, 6u}) {
        // Five bytes follow the chunk header, so a size of 6 is one too many. 0xFFFFFFF8 plus the
        // 8 header bytes would wrap to 0 in 32 bits and seem to fit.
        Bytes image = first;
        TestAppendLe32(&image, 9);
        TestAppendLe32(&image, size);
        image.insert(image.end(), {1, 2, 3, 4, 5});
        const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, image.size(), image.data());
        EXPECT_EQ(first, Save(riff)) << size;
        EXPECT_EQ("", Chunk(riff, 9));
        RiffClose(riff);
    }

    // No container at all: the open fails, the program goes on.
    const Bytes notRiff = {'R', 'I', 'F', 'F', 1, 0, 0, 0, 0};
    EXPECT_EQ(nullptr, RiffOpen(0, notRiff.size(), notRiff.data()));
    const Bytes badType = Header(9);
    EXPECT_EQ(nullptr, RiffOpen(0, badType.size(), badType.data()));
    EXPECT_EQ(nullptr, RiffOpen(0, 3, whole.data()));
    EXPECT_EQ(nullptr, RiffOpen(0, 0, whole.data()));
    // Null data makes the open fail quietly, while RiffGetType asserts on it.
    EXPECT_EQ(nullptr, RiffOpen(0, 5, nullptr));
}

TEST(Riff, RewriteInPlaceKeepsTheOrder) {
    Bytes image = Header(5);
    PutChunk(&image, 1, "one");
    PutChunk(&image, 2, "two");
    PutChunk(&image, 3, "three");
    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, image.size(), image.data());
    Write(riff, 2, "TWO, longer");
    Write(riff, 4, "four");
    Write(riff, 1, ""); // emptied: dropped from the save
    // Chunk 2 keeps its place before 3 despite its new length, and the new id 4 goes last.
    Bytes expected = Header(5);
    PutChunk(&expected, 2, "TWO, longer");
    PutChunk(&expected, 3, "three");
    PutChunk(&expected, 4, "four");
    EXPECT_EQ(expected, Save(riff));
    RiffClose(riff);
}

TEST(Riff, BeginAfterAnEmptyEndKeepsTheSize) {
    const HRiff riff = RiffCreate(1);
    Write(riff, 1, "keep");
    Write(riff, 2, "");
    // The empty chunk was never counted: writing it again must not take
    // its header off the size of the others.
    Write(riff, 2, "");
    Write(riff, 2, "now");
    Write(riff, 2, "");
    Write(riff, 2, "at last");
    // Size must come to 5 + 12 + 15 = 32 bytes after the chunk has switched between empty and
    // filled; a header counted twice or taken off twice would show here.
    Bytes expected = Header(1);
    PutChunk(&expected, 1, "keep");
    PutChunk(&expected, 2, "at last");
    EXPECT_EQ(expected, Save(riff));
    RiffClose(riff);
}

TEST(Riff, AppendModeAddsButNeverReplaces) {
    Bytes image = Header(8);
    PutChunk(&image, 1, "one");
    // The append flag allows new ids; beginning one that already has data asserts.
    const HRiff riff = RiffOpen(RIFF_CREATE_APPEND, image.size(), image.data());
    Write(riff, 2, "two");
    Bytes expected = image;
    PutChunk(&expected, 2, "two");
    EXPECT_EQ(expected, Save(riff));
    EXPECT_DEATH(RiffBeginChunk(riff, 1), "Assertion: !\\(riff->flags & RIFF_CREATE_APPEND\\)");
    RiffClose(riff);
}

TEST(RiffDeathTest, LocksAndPreconditions) {
    Bytes image = Header(1);
    PutChunk(&image, 1, "one");
    const HRiff reader = RiffOpen(RIFF_OPEN_IN_PLACE, image.size(), image.data());
    // Opened without a write or append flag, the image is read-only. The patterns are regular
    // expressions, hence the escaped brackets and bars.
    EXPECT_DEATH(RiffBeginChunk(reader, 2),
                 "Assertion: riff->flags & \\(RIFF_CREATE_WRITE \\| RIFF_CREATE_APPEND\\)");
    EXPECT_DEATH(RiffUnlockChunk(reader, 1), "Assertion: chunk->readLock");
    EXPECT_DEATH(RiffUnlockChunk(reader, 7), "Assertion: chunk");
    EXPECT_DEATH(RiffEndChunk(reader, 1), "Assertion: chunk->flags & CHUNK_FLAG_WRITE_LOCK");
    RiffClose(reader);

    const HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, image.size(), image.data());
    uint32_t bytes;
    // A read lock keeps writers out. Further down, a chunk being written refuses readers and a
    // second writer alike.
    ASSERT_NE(nullptr, RiffLockChunk(riff, 1, &bytes));
    EXPECT_DEATH(RiffBeginChunk(riff, 1), "Assertion: !chunk->readLock");
    RiffUnlockChunk(riff, 1);
    // Begun in this process, so the child processes of the next two checks inherit the write lock.
    RiffBeginChunk(riff, 1);
    EXPECT_DEATH(RiffLockChunk(riff, 1, &bytes), "Assertion: !\\(chunk->flags & CHUNK_FLAG_WRITE_LOCK\\)");
    EXPECT_DEATH(RiffBeginChunk(riff, 1), "Assertion: !\\(chunk->flags & CHUNK_FLAG_WRITE_LOCK\\)");
    RiffEndChunk(riff, 1);
    RiffClose(riff);

    EXPECT_DEATH(RiffCreate(0), "Assertion: type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    EXPECT_DEATH(RiffCreate(9), "Assertion: type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    EXPECT_DEATH(RiffLockChunk(nullptr, 1, &bytes), "Assertion: riff");
    EXPECT_DEATH(RiffGetType(5, nullptr), "Assertion: data");
}
