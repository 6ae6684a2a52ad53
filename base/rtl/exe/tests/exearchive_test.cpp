/*
 * Runs the archive engine on a fake file that holds back writes and flushes until the test
 * completes them, so the order of requests and half-done commits can be checked. Many tests change
 * an archive, complete the queue and compare the engine's tables, the raw image or a read-only
 * reopening with a model kept in the test. The opening and repair tests instead edit a finished
 * image and see what an open makes of it. Expected offsets and entry numbers rest on 512-byte
 * blocks and on 16 fixed MFT entries, so the first stream gets entry 16.
 */
#include <gtest/gtest.h>

#include "base/rtl/exe/tests/archivetestutil.h"

#include <algorithm>
#include <set>
#include <tuple>

// Stands outside the unnamed namespace on purpose: the comparison of two vectors happens inside
// the standard library, which finds this operator through the namespace of ArchiveExtent and would
// not look into an unnamed one.
inline bool operator==(const ArchiveExtent& a, const ArchiveExtent& b) {
    return a.offset == b.offset && a.size == b.size;
}

namespace {

// Returns with an idle engine whose first, empty commit is on disk: counter 1, MFT at 512, end of
// space at 1024. A failed ASSERT leaves this helper alone, not the test that called it.
void NewArchive(CArchiveFakeIo* io) {
    ASSERT_TRUE(io->Open(true));
    io->CompleteAll();
}

// Hands the bytes to the engine as they are, without the compression step, so the stored size
// equals data.size() and offsets can be foretold. Returns the MFT entry index of the stream, which
// serves as its unique id.
uint32_t WriteRaw(CArchiveFakeIo* io, uint32_t fileId, uint8_t stream, const ArchiveBytes& data) {
    uint32_t uniqueId = 0;
    ExeArchiveWriteStream(io->m_engine, fileId, stream, &uniqueId, data.data(), (uint32_t)data.size(), 0);
    return uniqueId;
}

// Walks the tree that is sorted by offset, so expected lists must be written in ascending offset.
// The extents are copied out, which lets a caller remove them from the engine while it still holds
// the result.
std::vector<ArchiveExtent> FreeExtents(CExeArchive* engine) {
    std::vector<ArchiveExtent> extents;
    for (CBTreeIter iter(&engine->m_byOffset, true); iter.Element(); iter.Next())
        extents.push_back(*static_cast<const ArchiveExtent*>(iter.Element()));
    return extents;
}

// Keeps the order of the list, which is the order of release and not that of offsets.
std::vector<std::pair<uint64_t, uint64_t>> Listed(const TList<ArchiveFreeExtent>& list) {
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    for (const ArchiveFreeExtent* record = list.Head(); record; record = list.Next(record))
        extents.emplace_back(record->offset, record->size);
    return extents;
}

// Shows the requests that still wait, in the order in which they will complete; completing one
// takes it out of this list.
std::vector<CArchiveFakeIo::RequestKind> QueueKinds(const CArchiveFakeIo& io) {
    std::vector<CArchiveFakeIo::RequestKind> kinds;
    for (const CArchiveFakeIo::Request& request : io.m_queue)
        kinds.push_back(request.kind);
    return kinds;
}

// Reopens the image read-only and reads everything.
ArchiveContents Reopen(const ArchiveBytes& image) {
    // A failed open or read is reported here as a test failure, and the contents then come back
    // empty or partial. A comparison with an empty ArchiveContents is therefore meaningful too: it
    // cannot pass unnoticed on an archive that did not open.
    CArchiveFakeIo io(image);
    ArchiveContents contents;
    EXPECT_TRUE(io.Open(false));
    if (io.m_engine) {
        EXPECT_TRUE(ArchiveReadAll(&io, &contents));
    }
    return contents;
}

// Short names with the enum's own type, so that std::vector{WRITE, FLUSH} deduces the element type
// QueueKinds returns. The extra parentheses around such vectors in the tests keep the macros from
// splitting them at the commas.
constexpr auto WRITE = CArchiveFakeIo::REQUEST_WRITE;
constexpr auto FLUSH = CArchiveFakeIo::REQUEST_FLUSH;
constexpr auto BARRIER = CArchiveFakeIo::REQUEST_BARRIER;

} // namespace

// ---------------------------------------------------------------------------
// Layout

// Every byte of a new archive made from an empty file, and the order of the
// writes and flushes that made it.
TEST(ArchiveLayout, NewArchiveFromAnEmptyFile) {
    CArchiveFakeIo io;
    ASSERT_TRUE(io.Open(true));
    // The header was written and waited for; the first commit is queued
    // behind its flush.
    ASSERT_EQ(1u, io.m_events.size());
    EXPECT_EQ(0u, io.m_events[0].offset);
    EXPECT_EQ(32u, io.m_events[0].data.size());
    EXPECT_EQ((std::vector{FLUSH, WRITE, FLUSH}), QueueKinds(io));
    EXPECT_EQ(512u, io.m_queue[1].offset);
    io.CompleteOne();
    EXPECT_EQ((std::vector{WRITE, FLUSH}), QueueKinds(io));
    // Completes the MFT write and then its flush. Not before both are through does the header tail
    // appear in the queue; sent earlier, it could reach the disk ahead of the MFT it names.
    io.CompleteOne();
    io.CompleteOne();
    EXPECT_EQ((std::vector{WRITE, FLUSH, BARRIER}), QueueKinds(io)) << "the header tail, flushed";
    io.CompleteAll();
    ASSERT_EQ(896u, io.m_image.size());

    // Spelled out as bytes instead of being built with the engine's own writer, so a change of the
    // format on disk fails here even when reader and writer change together and still agree.
    const uint8_t header[32] = {
        0x33, 0x51, 0x42, 0x1A, 0x20, 0, 0, 0, 0x00, 0x02, 0, 0, 0x35, 0x89, 0x01, 0xF8,
        0x00, 0x02, 0,    0,    0,    0, 0, 0, 0x80, 0x01, 0, 0, 0,    0,    0,    0,
    };
    EXPECT_TRUE(std::equal(header, header + 32, io.m_image.begin()));
    EXPECT_TRUE(std::all_of(io.m_image.begin() + 32, io.m_image.begin() + 512, [](uint8_t b) { return !b; }));

    // Sixteen entries of 24 bytes, 384 in total, with the descriptor in the place of entry 0.
    // Entries 4 to 15 are not listed and so are zero by the rules of array initialization.
    uint8_t mft[384] = {
        0x4D,
        0x66,
        0x74,
        0x1A,
        1,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        16,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        // Entry 1, the header: offset 0, size 32, flags 3.
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        32,
        0,
        0,
        0,
        0,
        0,
        3,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        // Entry 2, the empty directory.
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        3,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        // Entry 3, the MFT: offset 512, size 384, its CRC.
        0,
        0x02,
        0,
        0,
        0,
        0,
        0,
        0,
        0x80,
        0x01,
        0,
        0,
        0,
        0,
        3,
        0,
        0,
        0,
        0,
        0,
        0x9F,
        0x70,
        0x86,
        0x33,
    };
    EXPECT_TRUE(std::equal(mft, mft + 384, io.m_image.begin() + 512));

    // Header tails: the MFT named with the modifying flag, flushed, then cleared.
    std::vector<std::pair<bool, uint32_t>> tails;
    // Picks the flushes and the writes of the header's second half, which start at offset 16 and
    // carry the flags in the last 4 of their 16 bytes. The first header write at 0 and the MFT
    // write at 512 match neither test and are left out.
    for (const CArchiveFakeIo::Event& event : io.m_events) {
        if (event.flush)
            tails.emplace_back(true, 0);
        else if (event.offset == 16)
            tails.emplace_back(false, ByteLoadLe32(event.data.data() + 12));
    }
    // In order: the flush of the new header, the flush of the MFT, the tail with flag 1, its
    // flush, the tail with flag 0. No flush follows the last tail.
    const std::vector<std::pair<bool, uint32_t>> expectedTails = {
        {true, 0}, {true, 0}, {false, 1}, {true, 0}, {false, 0},
    };
    EXPECT_EQ(expectedTails, tails);
    // The space in use is counted in whole blocks, one for the header and one for the MFT, hence
    // 1024, while the file ends with the last MFT byte at 512 + 384 = 896. Being shorter than its
    // space, the file is not changed by the close.
    EXPECT_EQ(1024u, io.Close(true));
    EXPECT_EQ(896u, io.m_image.size()) << "the cut goes only to files whose space is past their end";
}

// One 100-byte stream: data, directory and MFT each take the next block, and
// the old MFT's block waits a whole commit before it is reused. The layout is
// the same whether the stream is written before or after the new header's
// flush completes.
TEST(ArchiveLayout, OneStreamInANewArchive) {
    std::vector<ArchiveBytes> images;
    for (const bool beforeFlush : {false, true}) {
        SCOPED_TRACE(beforeFlush ? "written before the header's flush" : "written after the first commit");
        CArchiveFakeIo io;
        ASSERT_TRUE(io.Open(true));
        if (!beforeFlush)
            io.CompleteAll();
        CExeArchive* const engine = io.m_engine;
        const ArchiveBytes data = ArchivePattern(100, 1, false);
        EXPECT_EQ(16u, WriteRaw(&io, 0x1234, 0, data));
        // Blocks 0 and 512 hold the header and the MFT of the first commit, so 1024 is the first
        // place to give out, even while that commit is still waiting for the header's flush.
        EXPECT_EQ(1024u, engine->m_entryArray[16].offset);

        if (!beforeFlush) {
            // With the engine idle, one write call starts the whole commit at once: four writes
            // share a single flush. The tail that names the new MFT is not in the queue yet, since
            // it depends on that flush.
            ASSERT_EQ((std::vector{WRITE, WRITE, WRITE, WRITE, FLUSH}), QueueKinds(io));
            const std::vector<std::pair<uint64_t, uint32_t>> writes = {
                {io.m_queue[0].offset, io.m_queue[0].bytes},
                {io.m_queue[1].offset, io.m_queue[1].bytes},
                {io.m_queue[2].offset, io.m_queue[2].bytes},
                {io.m_queue[3].offset, io.m_queue[3].bytes},
            };
            // The modifying flag, the data, the directory, the MFT of 17 entries.
            const std::vector<std::pair<uint64_t, uint32_t>> expectedWrites = {
                {16, 16},
                {1024, 100},
                {1536, 8},
                {2048, 408},
            };
            EXPECT_EQ(expectedWrites, writes);
            EXPECT_EQ(1u, ByteLoadLe32(io.m_queue[0].data.data() + 12));
            EXPECT_EQ((ArchiveBytes{0x34, 0x12, 0, 0, 16, 0, 0, 0}), io.m_queue[2].data);
        } else {
            // The first commit, still behind the header's flush, then the data.
            ASSERT_EQ((std::vector{FLUSH, WRITE, FLUSH, WRITE}), QueueKinds(io));
            // Here the directory and the second MFT are not queued: the first commit is still on
            // its way, and the change has to wait for it to end. The data itself goes out
            // directly, to the place it will keep.
            EXPECT_EQ(512u, io.m_queue[1].offset);
            EXPECT_EQ(1024u, io.m_queue[3].offset);
        }

        io.CompleteAll();
        // Five blocks: header, old MFT, data at 1024, directory at 1536 and the MFT at 2048, whose
        // 17 * 24 = 408 bytes take one block up to 2560.
        EXPECT_EQ(2560u, engine->m_endOfSpace);
        EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{512, 512}}), Listed(engine->m_pendingList));
        const ArchiveHeader header = ArchiveHeaderOf(io.m_image);
        EXPECT_EQ(2048u, header.mftOffset);
        EXPECT_EQ(408u, header.mftSize);
        EXPECT_EQ(0u, header.flags);
        const ArchiveMftImage mft = ArchiveReadMft(io.m_image, 2048, 408);
        // The creation committed with counter 1 and the stream with counter 2. In the early case
        // this shows that the write was not folded into the first commit but got one of its own.
        EXPECT_EQ(2u, mft.descriptor.counter);
        EXPECT_EQ(1536u, mft.entries[INDEX_TOC].offset);
        EXPECT_EQ(8u, mft.entries[INDEX_TOC].size);
        const MftEntry& entry = mft.entries[16];
        EXPECT_EQ(1024u, entry.offset);
        EXPECT_EQ(100u, entry.size);
        EXPECT_EQ(0u, entry.extraBytes);
        EXPECT_EQ(FLAG_ENTRY_USED | FLAG_FIRST_STREAM, entry.flags);
        EXPECT_EQ(0u, entry.nextStream);
        EXPECT_EQ(CrcCompute(0, data.data(), data.size()), entry.crc);
        // Durable, but the block at 512 waits for the next commit.
        EXPECT_TRUE(FreeExtents(engine).empty());
        images.push_back(io.m_image);

        WriteRaw(&io, 0x1234, 1, ArchivePattern(300, 2, false));
        io.CompleteAll();
        // The old MFT block at 512 would have been large enough for 300 bytes, but it is still
        // pending when the space is chosen, so the stream goes to the end at 2560. The commit that
        // this write starts then makes the block free.
        EXPECT_EQ(2560u, engine->m_entryArray[17].offset) << "nothing was free yet";
        EXPECT_EQ((std::vector<ArchiveExtent>{{512, 512}}), FreeExtents(engine));
        // 200 bytes round up to one block, an exact fit for the free extent at 512. With this the
        // block has gone its full way: in use, pending, free, in use again.
        WriteRaw(&io, 0x5678, 0, ArchivePattern(200, 3, false));
        EXPECT_EQ(512u, engine->m_entryArray[18].offset);
    }
    EXPECT_EQ(images[0], images[1]) << "byte for byte";
}

// ---------------------------------------------------------------------------
// Free space

TEST(ArchiveSpace, BestFitAllocation) {
    // The free extents to set up, the bytes asked for before rounding, the offset expected, and
    // the free extents expected to remain.
    struct Case {
        const char* name;
        std::vector<ArchiveExtent> free;
        uint64_t request;
        uint64_t offset;
        std::vector<ArchiveExtent> after;
    };
    // 400 bytes become 512: both extents are large enough, the one of 1024 at 8192 is the tighter
    // fit, and its rest stays free from 8704 on. In the last case 1100 bytes become 1536, which
    // the 1024 free bytes cannot hold, so the space comes from the end at 16384.
    const Case kCases[] = {
        {"the smaller of two, split", {{4096, 1536}, {8192, 1024}}, 400, 8192, {{4096, 1536}, {8704, 512}}},
        {"equal sizes: the lower offset", {{8192, 512}, {4096, 512}}, 300, 4096, {{8192, 512}}},
        {"an exact fit before a larger, lower one", {{2048, 1024}, {6144, 512}}, 512, 6144, {{2048, 1024}}},
        {"nothing fits: the end grows", {{2048, 1024}}, 1100, 16384, {{2048, 1024}}},
    };
    for (const Case& test : kCases) {
        CArchiveFakeIo io;
        NewArchive(&io);
        CExeArchive* const engine = io.m_engine;
        // Moves the end above the invented extents, as free space has to lie below it. No data is
        // written there; the test works on the engine's tables alone.
        engine->m_endOfSpace = 16384;
        for (const ArchiveExtent& extent : test.free)
            engine->InsertFree(extent);
        EXPECT_EQ(test.offset, engine->AllocSpace(engine->RoundUp(test.request))) << test.name;
        EXPECT_EQ(test.after, FreeExtents(engine)) << test.name;
        EXPECT_EQ(test.offset == 16384 ? 16384 + 1536u : 16384u, engine->m_endOfSpace) << test.name;
        // Takes the invented extents out again before the engine goes. The list is read anew on
        // each turn, because every removal changes the tree.
        while (!FreeExtents(engine).empty())
            engine->RemoveFree(FreeExtents(engine)[0]);
    }
}

TEST(ArchiveSpace, ReleasedExtentsMergeAndLowerTheEnd) {
    CArchiveFakeIo io;
    NewArchive(&io);
    CExeArchive* const engine = io.m_engine;
    engine->m_endOfSpace = 8192;
    engine->InsertFree({1024, 512});
    engine->InsertFree({3072, 1024});
    engine->InsertFree({5120, 1024});

    // Between two free extents: one extent of all three. At the top: the end
    // comes down past the free extent below it.
    engine->ReleaseExtent(1536, 1500);
    engine->ReleaseExtent(6144, 2048);
    EXPECT_EQ(3u, FreeExtents(engine).size()) << "nothing is free before the release step";
    // Plays the part of a commit by hand. Released extents first collect in the pending list;
    // moved to the releasing list, they become free in ReleaseStep. Without this splice the step
    // would find nothing to free.
    engine->m_releasingList.Splice(&engine->m_pendingList);
    engine->ReleaseStep();
    EXPECT_EQ((std::vector<ArchiveExtent>{{1024, 3072}}), FreeExtents(engine));
    EXPECT_EQ(5120u, engine->m_endOfSpace);
    EXPECT_EQ(2u, engine->m_spareCount);

    while (!FreeExtents(engine).empty())
        engine->RemoveFree(FreeExtents(engine)[0]);
    // Back to the true end of a new archive, the block of the header and that of the MFT.
    engine->m_endOfSpace = 1024;
}

// Deleting the file at the top of the archive lets the close cut the file.
TEST(ArchiveSpace, CloseCutsAfterTheTopFileGoes) {
    CArchiveFakeIo io;
    NewArchive(&io);
    ArchiveWriteContent(&io, 1, 0, ArchivePattern(700, 1, false));
    io.CompleteAll();
    ArchiveWriteContent(&io, 2, 0, ArchivePattern(20000, 2, false));
    io.CompleteAll();
    const size_t longest = io.m_image.size();
    ASSERT_TRUE(ExeArchiveDeleteId(io.m_engine, 2));
    io.CompleteAll();
    // Two more commits: the first reuses the freed space, the second frees
    // the old directory and MFT above it.
    ArchiveWriteContent(&io, 3, 0, ArchivePattern(100, 3, true));
    io.CompleteAll();
    ArchiveWriteContent(&io, 3, 0, ArchivePattern(90, 4, true));
    io.CompleteAll();
    const uint64_t end = io.Close(true);
    // The deleted file took 20000 bytes, 40 blocks or 20480 bytes. The margin of 16384 leaves room
    // for the small file and the newer directory and MFT without fixing their exact places.
    EXPECT_LT(end, longest - 16384);
    EXPECT_EQ(end, io.m_image.size());
    ArchiveContents contents = Reopen(io.m_image);
    EXPECT_EQ(
        (ArchiveContents{{1, {{0, ArchivePattern(700, 1, false)}}}, {3, {{0, ArchivePattern(90, 4, true)}}}}),
        contents);
}

// ---------------------------------------------------------------------------
// Stored streams

TEST(ArchiveStored, TrailerDecoding) {
    // Four payload bytes stand before each trailer, so a valid case must report 4 of them,
    // whatever the length of its trailer.
    const ArchiveBytes payload = {'a', 'b', 'c', 'd'};
    struct Case {
        const char* name;
        ArchiveBytes trailer;
        bool valid;
        uint32_t decompressedSize;
    };
    // A record starts with its length in 2 bytes, the 4 bytes of the head included, and a 2-byte
    // type, low byte first. Type 0x8001 carries the size of the content. The high bit marks a type
    // that must be understood: 0x8002 is refused, while type 2 without the bit is stepped over.
    // The records must end exactly where the trailer does.
    const Case kCases[] = {
        {"no trailer", {}, true, 0},
        {"a size record of 0: the payload is the content", {8, 0, 1, 0x80, 0, 0, 0, 0}, true, 0},
        {"a size record", {8, 0, 1, 0x80, 100, 0, 0, 0}, true, 100},
        {"records end 2 bytes short", {8, 0, 1, 0x80, 100, 0, 0, 0, 0, 0}, false, 0},
        {"3 bytes: less than a record head", {0, 0, 0}, false, 0},
        {"a required type that is not known", {8, 0, 2, 0x80, 100, 0, 0, 0}, false, 0},
        {"a skipped record, then the size", {8, 0, 2, 0, 9, 9, 9, 9, 8, 0, 1, 0x80, 100, 0, 0, 0}, true, 100},
        {"a record shorter than its head", {2, 0, 2, 0, 0, 0, 0, 0}, false, 0},
        {"a record of 0 bytes", {0, 0, 2, 0, 0, 0, 0, 0}, false, 0},
        {"a record past the trailer", {12, 0, 2, 0, 0, 0, 0, 0}, false, 0},
        {"a size record of 12 bytes", {12, 0, 1, 0x80, 100, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"the later size record counts", {8, 0, 1, 0x80, 5, 0, 0, 0, 8, 0, 1, 0x80, 100, 0, 0, 0}, true, 100},
    };
    for (const Case& test : kCases) {
        ArchiveBytes stored = payload;
        stored.insert(stored.end(), test.trailer.begin(), test.trailer.end());
        // Both start at 99, so the checks below prove that the decoder sets them on failure as
        // well, to 0, instead of leaving them alone.
        uint32_t payloadBytes = 99, size = 99;
        EXPECT_EQ(test.valid, ExeArchiveDecodeTrailer(stored.data(), (uint32_t)stored.size(),
                                                      (uint32_t)test.trailer.size(), &payloadBytes, &size))
            << test.name;
        EXPECT_EQ(test.valid ? 4u : 0u, payloadBytes) << test.name;
        EXPECT_EQ(test.decompressedSize, size) << test.name;
    }
    uint32_t payloadBytes = 0, size = 0;
    // Four stored bytes cannot hold a trailer of 8. The length must be checked before it is
    // subtracted, or the payload size would wrap around below zero.
    EXPECT_FALSE(ExeArchiveDecodeTrailer(payload.data(), 4, 8, &payloadBytes, &size))
        << "a trailer past the stream";
}

// Content that compresses by less than 8 bytes stays as it is; by 8 bytes it
// is kept compressed behind the size trailer. (The compressor writes whole
// 32-bit words: 100 bytes compress to 96 or to 92.)
TEST(ArchiveStored, StoringRule) {
    ArchiveBytes gains4, gains8;
    for (uint32_t seed = 0; seed < 2000 && (gains4.empty() || gains8.empty()); ++seed) {
        ArchiveBytes content = ArchivePattern(100, seed, true);
        const ArchiveBytes noise = ArchivePattern(100, seed, false);
        // Puts between 0 and 99 bytes of noise in front of the text. This varies how well the 100
        // bytes compress, until one content comes to 96 bytes and another to 92; the loop stops
        // once it has both.
        std::copy(noise.begin(), noise.begin() + seed % 100, content.begin());
        ArchiveBytes out(100);
        unsigned outBytes = 0;
        CmpCompress(out.data(), &outBytes, content.data(), 100, nullptr, 0, 0);
        if (outBytes == 96)
            gains4 = content;
        if (outBytes == 92)
            gains8 = content;
    }
    ASSERT_FALSE(gains4.empty());
    ASSERT_FALSE(gains8.empty());

    ArchiveBytes stored(100);
    uint32_t extraBytes = 99;
    // 96 compressed bytes and the 8 of the trailer would make 104, more than the 100 of the plain
    // content, so the content is stored as it is and extraBytes is 0.
    EXPECT_EQ(100u, ExeArchiveStoreContent(stored.data(), gains4.data(), 100, &extraBytes));
    EXPECT_EQ(0u, extraBytes);
    EXPECT_EQ(gains4, stored);

    // 92 + 8 = 100 is no gain in total, yet the compressed form is kept: the limit itself counts
    // as enough. The returned size includes the trailer, so extraBytes is what tells this result
    // from the plain one above.
    EXPECT_EQ(100u, ExeArchiveStoreContent(stored.data(), gains8.data(), 100, &extraBytes));
    EXPECT_EQ(8u, extraBytes);
    EXPECT_EQ((ArchiveBytes{8, 0, 1, 0x80, 100, 0, 0, 0}), ArchiveBytes(stored.begin() + 92, stored.end()));
    uint32_t payloadBytes = 0, size = 0;
    // Goes the way a reader must: the trailer gives the payload length, 92, and the content size,
    // 100, and both are needed to decompress.
    ASSERT_TRUE(ExeArchiveDecodeTrailer(stored.data(), 100, 8, &payloadBytes, &size));
    ArchiveBytes content(size);
    ASSERT_TRUE(CmpDecompress(content.data(), size, stored.data(), payloadBytes, nullptr, 0));
    EXPECT_EQ(gains8, content);

    EXPECT_EQ(0u, ExeArchiveStoreContent(nullptr, nullptr, 0, &extraBytes));
    EXPECT_EQ(0u, extraBytes);
}

// ---------------------------------------------------------------------------
// Files, streams and links

TEST(ArchiveEngine, StreamsLinksAndDeletes) {
    CArchiveFakeIo io;
    NewArchive(&io);
    CExeArchive* const engine = io.m_engine;
    const ArchiveBytes a0 = ArchivePattern(3000, 1, true), a1 = ArchivePattern(10, 2, false),
                       a3 = ArchivePattern(700, 3, false), b0 = ArchivePattern(900, 4, true);
    ArchiveWriteContent(&io, 10, 0, a0);
    ArchiveWriteContent(&io, 10, 3, a3);
    ArchiveWriteContent(&io, 10, 1, {});
    ArchiveWriteContent(&io, 10, 1, a1);
    // New streams go right after the first entry, newest first.
    std::vector<uint8_t> order;
    // Stream 0 was written first and keeps entry 16 as the start of the chain. Stream 3 went in
    // behind it, then stream 1 between the two. The second write of stream 1 replaced its empty
    // content and added no entry.
    for (uint32_t index = 16; index; index = engine->m_entryArray[index].nextStream)
        order.push_back(engine->m_entryArray[index].stream);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 3}), order);
    uint32_t stream3 = 0;
    ASSERT_TRUE(ExeArchiveExists(engine, 10, 3, &stream3));
    // The same content written again. The entry index must survive, because it is the unique id
    // that callers hold on to.
    ArchiveWriteContent(&io, 10, 3, a3);
    uint32_t again = 0;
    ASSERT_TRUE(ExeArchiveExists(engine, 10, 3, &again));
    EXPECT_EQ(stream3, again) << "a rewrite keeps the unique stream id";
    EXPECT_FALSE(ExeArchiveExists(engine, 10, 2, &again));
    EXPECT_EQ(0u, again);

    uint32_t lowest = 0, highest = 0;
    EXPECT_TRUE(ExeArchiveLink(engine, 11, 10));
    // Linking an id to itself succeeds and must change nothing; were it handled like the link of
    // id 20 below, the file would be dropped before it is linked. An unknown target, like 99,
    // makes the call fail.
    EXPECT_TRUE(ExeArchiveLink(engine, 10, 10));
    EXPECT_FALSE(ExeArchiveLink(engine, 12, 99));
    EXPECT_FALSE(ExeArchiveGetLinkRange(engine, 12, &lowest, &highest));
    EXPECT_EQ(0u, lowest + highest);

    // Linking an id that names a file of its own drops that file.
    ArchiveWriteContent(&io, 20, 0, b0);
    uint32_t file20 = 0;
    ASSERT_TRUE(ExeArchiveExists(engine, 20, 0, &file20));
    EXPECT_TRUE(ExeArchiveLink(engine, 20, 11));
    EXPECT_FALSE(engine->IsUsed(file20));
    // Now 10, 11 and 20 name one stored file. Asking through 11 gives the lowest and the highest
    // of the three, not a range that starts at the id asked for.
    ASSERT_TRUE(ExeArchiveGetLinkRange(engine, 11, &lowest, &highest));
    EXPECT_EQ(10u, lowest);
    EXPECT_EQ(20u, highest);
    io.CompleteAll();

    const ArchiveStreams streams = {{0, a0}, {1, a1}, {3, a3}};
    EXPECT_EQ((ArchiveContents{{10, streams}, {11, streams}, {20, streams}}), Reopen(io.m_image));

    // Takes away one name. The stored file stays as long as another id refers to it, so its range
    // merely shrinks to 11 to 20, and deleting 10 a second time finds nothing.
    EXPECT_TRUE(ExeArchiveDeleteId(engine, 10));
    EXPECT_FALSE(ExeArchiveDeleteId(engine, 10));
    ASSERT_TRUE(ExeArchiveGetLinkRange(engine, 20, &lowest, &highest));
    EXPECT_EQ(11u, lowest);
    EXPECT_EQ(20u, highest);
    io.CompleteAll();
    EXPECT_EQ((ArchiveContents{{11, streams}, {20, streams}}), Reopen(io.m_image));

    EXPECT_TRUE(ExeArchiveDeleteId(engine, 11));
    EXPECT_TRUE(ExeArchiveDeleteId(engine, 20));
    // Entries 16, 17 and 18 are the streams 0, 3 and 1 of the file. Entry 19, which held file 20,
    // was given up earlier by the link.
    for (const uint32_t index : {16u, 17u, 18u})
        EXPECT_FALSE(engine->IsUsed(index)) << "the stored file went with its last id";
    io.CompleteAll();
    EXPECT_EQ(ArchiveContents{}, Reopen(io.m_image));
}

// Changes made while a commit runs are committed when it ends.
TEST(ArchiveEngine, ChangesDuringACommit) {
    CArchiveFakeIo io;
    NewArchive(&io);
    CExeArchive* const engine = io.m_engine;
    ArchiveWriteContent(&io, 1, 0, ArchivePattern(100, 1, true));
    // Everything up to the commit's flush is queued and nothing has completed, so the changes that
    // follow meet a commit whose MFT is already settled.
    ASSERT_EQ(STATE_FLUSH_MFT, engine->m_writeState);
    const size_t queued = io.m_queue.size();
    ArchiveWriteContent(&io, 2, 0, ArchivePattern(100, 2, false));
    EXPECT_TRUE(ExeArchiveDeleteId(engine, 1));
    EXPECT_EQ(queued + 1, io.m_queue.size()) << "only the new data goes out";
    io.CompleteAll();
    // Counter 1 is the creation, 2 the commit that was running, 3 a single commit for both the new
    // file and the deletion.
    EXPECT_EQ(3u, engine->m_descriptor.counter);
    EXPECT_EQ(0u, ArchiveHeaderOf(io.m_image).flags);
    EXPECT_EQ((ArchiveContents{{2, {{0, ArchivePattern(100, 2, false)}}}}), Reopen(io.m_image));
}

// Without auto-commit, changes wait; turning it off or on commits them once.
TEST(ArchiveEngine, AutoCommitOffBatchesChanges) {
    CArchiveFakeIo io;
    NewArchive(&io);
    CExeArchive* const engine = io.m_engine;
    ExeArchiveSetAutoCommit(engine, false);
    ArchiveWriteContent(&io, 1, 0, ArchivePattern(100, 1, true));
    ArchiveWriteContent(&io, 2, 0, ArchivePattern(100, 2, true));
    EXPECT_TRUE(ExeArchiveDeleteId(engine, 1));
    // The modifying flag goes out once, ahead of the data of the first change; the second file
    // adds just its data, and the deletion adds no request.
    EXPECT_EQ((std::vector{WRITE, WRITE, WRITE}), QueueKinds(io)) << "the modifying flag and the data";
    io.CompleteAll();
    // Once the writes are through, the header still carries the flag and the engine's counter is
    // still 1: the disk says that changes were begun, while the MFT it names is the one from
    // before them.
    EXPECT_EQ(FLAG_HEADER_MODIFYING, ArchiveHeaderOf(io.m_image).flags);
    EXPECT_EQ(1u, engine->m_descriptor.counter);

    // Passing false again changes no setting but commits what has gathered, which makes this the
    // way to save a batch and go on batching.
    ExeArchiveSetAutoCommit(engine, false);
    io.CompleteAll();
    EXPECT_EQ(2u, engine->m_descriptor.counter);
    EXPECT_EQ(0u, ArchiveHeaderOf(io.m_image).flags);
    ExeArchiveSetAutoCommit(engine, true);
    EXPECT_TRUE(io.m_queue.empty()) << "nothing left to commit";
    EXPECT_EQ((ArchiveContents{{2, {{0, ArchivePattern(100, 2, true)}}}}), Reopen(io.m_image));
}

TEST(ArchiveEngine, CounterSkipsZero) {
    CArchiveFakeIo io;
    NewArchive(&io);
    // The next commit would count from UINT32_MAX to 0. It must take 1 instead, the wrap that the
    // repair's comparison of counters also reckons with.
    io.m_engine->m_descriptor.counter = UINT32_MAX;
    ArchiveWriteContent(&io, 1, 0, ArchivePattern(10, 1, true));
    io.CompleteAll();
    const ArchiveHeader header = ArchiveHeaderOf(io.m_image);
    EXPECT_EQ(1u, ArchiveReadMft(io.m_image, header.mftOffset, header.mftSize).descriptor.counter);
}

TEST(ArchiveEngine, FileListHasOneRecordPerStream) {
    CArchiveFakeIo io;
    NewArchive(&io);
    ArchiveWriteContent(&io, 5, 0, ArchivePattern(3000, 1, true));
    ArchiveWriteContent(&io, 5, 2, ArchivePattern(600, 2, false));
    ArchiveWriteContent(&io, 9, 0, {});
    EXPECT_TRUE(ExeArchiveLink(io.m_engine, 7, 5));
    EXPECT_TRUE(ExeArchiveLink(io.m_engine, 3, 5));
    TArray<FileListRecord> list;
    ExeArchiveGetFileList(io.m_engine, &list);
    std::vector<std::tuple<uint32_t, uint32_t, uint8_t, uint32_t, uint8_t>> records;
    for (const FileListRecord& record : list) {
        // The three streams were written in a known order: file 5's stream 0 is entry 16, its
        // stream 2 entry 17 and file 9's empty stream entry 18. A stream other than 0 can
        // therefore only be 17, and the lowest id tells the other two apart.
        const uint32_t index = record.stream ? 17 : (record.lowest == 9 ? 18 : 16);
        const MftEntry& entry = io.m_engine->m_entryArray[index];
        EXPECT_EQ(entry.offset, record.offset);
        EXPECT_EQ(entry.size + entry.extraBytes, record.weight);
        records.emplace_back(record.lowest, record.highest, record.stream, record.weight, record.copyFlags);
    }
    std::sort(records.begin(), records.end());
    // Weight is the entry's size plus its extraBytes, so the compressed stream weighs 8 more than
    // its size, while the noise weighs its plain 600 and the empty stream 0. Ids 3, 5 and 7 share
    // the first file, which its two records report as the range 3 to 7.
    const uint32_t compressed = io.m_engine->m_entryArray[16].size + 8;
    EXPECT_EQ((std::vector<std::tuple<uint32_t, uint32_t, uint8_t, uint32_t, uint8_t>>{
                  {3, 7, 0, compressed, 0}, {3, 7, 2, 600, 0}, {9, 9, 0, 0, 0}}),
              records);
}

// The index against a map, through growth of its buckets and node pool,
// links and deletes, and a reload.
TEST(ArchiveDirectory, IndexFollowsRandomChanges) {
    CArchiveFakeIo io;
    NewArchive(&io);
    CExeArchive* const engine = io.m_engine;
    ExeArchiveSetAutoCommit(engine, false);
    // A fixed seed makes the sequence of changes the same on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::map<uint32_t, uint32_t> groupOf; // id -> its stored file, numbered as made
    uint32_t nextGroup = 1;
    uint32_t maxBuckets = 0;
    for (int step = 0; step < 12000; ++step) {
        const uint32_t id = 1 + random() % 4000;
        const uint32_t op = random() % 10;
        if (op < 6) {
            uint32_t uniqueId = 0;
            // Writing to an id that is already present, linked or not, rewrites the shared file
            // and so keeps its group. Only a new id starts a new one.
            if (!groupOf.count(id))
                groupOf[id] = nextGroup++;
            ExeArchiveWriteStream(engine, id, 0, &uniqueId, nullptr, 0, 0);
        } else if (op < 8) {
            EXPECT_EQ(groupOf.erase(id) != 0, ExeArchiveDeleteId(engine, id));
        } else {
            const uint32_t existing = 1 + random() % 4000;
            const bool present = groupOf.count(existing) != 0;
            // The link must succeed exactly when its target exists. On success the id moves to the
            // target's group, leaving the old one; on failure the model, like the index, stays as
            // it was.
            EXPECT_EQ(present, ExeArchiveLink(engine, id, existing));
            if (present)
                groupOf[id] = groupOf[existing];
        }
        maxBuckets = std::max(maxBuckets, engine->m_bucketArray.Count());
    }
    EXPECT_GE(maxBuckets, 2048u);
    // Groups: the ids sharing each stored file.
    const auto groups = [](CExeArchive* archive, const std::vector<uint32_t>& ids) {
        std::map<uint32_t, std::set<uint32_t>> byIndex;
        for (const uint32_t id : ids)
            byIndex[archive->m_nodeArray[archive->DirFind(id)].mftIndex].insert(id);
        std::set<std::set<uint32_t>> result;
        for (const auto& group : byIndex)
            result.insert(group.second);
        return result;
    };
    std::map<uint32_t, std::set<uint32_t>> expectedGroups;
    for (const auto& [id, group] : groupOf)
        expectedGroups[group].insert(id);
    std::set<std::set<uint32_t>> expected;
    for (const auto& group : expectedGroups)
        expected.insert(group.second);

    std::vector<uint32_t> ids = ArchiveListIds(engine);
    EXPECT_EQ(groupOf.size(), ids.size());
    EXPECT_EQ(expected, groups(engine, ids));
    for (const auto& [id, group] : groupOf) {
        uint32_t lowest = 0, highest = 0;
        ASSERT_TRUE(ExeArchiveGetLinkRange(engine, id, &lowest, &highest));
        // A std::set is sorted, so its first and last elements are the range that the engine has
        // to report for each id of the group.
        EXPECT_EQ(*expectedGroups[group].begin(), lowest);
        EXPECT_EQ(*expectedGroups[group].rbegin(), highest);
    }

    // Commits all 12000 steps at once. The reload then builds its index from the directory on
    // disk, and must arrive at the same groups as the index that grew step by step.
    ExeArchiveSetAutoCommit(engine, true);
    io.CompleteAll();
    CArchiveFakeIo reopened(io.m_image);
    ASSERT_TRUE(reopened.Open(false));
    ids = ArchiveListIds(reopened.m_engine);
    EXPECT_EQ(groupOf.size(), ids.size());
    EXPECT_EQ(expected, groups(reopened.m_engine, ids));
}

// A read-only engine answers a reader's lookup from its own index of places:
// every id, linked or not, stream 0 or another, present or gone, reads as
// the directory gives it. A writable engine keeps no such index.
TEST(ArchiveDirectory, ReadOnlyPlacesMatchTheDirectory) {
    CArchiveFakeIo io;
    NewArchive(&io);
    ExeArchiveSetAutoCommit(io.m_engine, false);
    std::mt19937 random(11);
    constexpr uint32_t IDS = 3000;
    for (uint32_t id = 1; id <= IDS; ++id) {
        ArchiveWriteContent(&io, id, 0, ArchiveBytes(1 + random() % 700, (uint8_t)id));
        if (id % 7 == 0)
            ArchiveWriteContent(&io, id, 3, ArchiveBytes(1 + random() % 50, (uint8_t)(id >> 3)));
    }
    // Leaves gaps from id 5 on, 97 apart, 31 ids in all, so that lookups of ids that once existed
    // are tested too.
    for (uint32_t id = 5; id <= IDS; id += 97)
        ASSERT_TRUE(ExeArchiveDeleteId(io.m_engine, id));
    // The multiplication comes after the remainder, so the targets are 1, 4, 7 and so on up to
    // 2998. A target must still be present for the link to succeed, and the fixed seed makes the
    // picks the same on each run.
    for (uint32_t id = IDS + 1; id <= IDS + 40; ++id)
        ASSERT_TRUE(ExeArchiveLink(io.m_engine, id, 1 + random() % 1000 * 3));
    EXPECT_EQ(0u, io.m_engine->m_placeArray.Count());
    ExeArchiveSetAutoCommit(io.m_engine, true);
    io.CompleteAll();

    CArchiveFakeIo reopened(io.m_image);
    ASSERT_TRUE(reopened.Open(false));
    CExeArchive* const engine = reopened.m_engine;
    ASSERT_NE(0u, engine->m_placeArray.Count());
    unsigned found = 0;
    // Runs 20 ids past the last link, which were never made. Stream 4 exists in no file, and
    // stream 3 in those whose id is a multiple of 7 or that are linked to one of these.
    for (uint32_t id = 1; id <= IDS + 60; ++id) {
        for (const uint8_t stream : {0, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "id " << id << " stream " << (int)stream);
            uint32_t uniqueId = 0, storedBytes = 0, extraBytes = 0, crc = 0;
            // The expected values come from the calls that go through the directory. For an absent
            // stream the comparisons below expect zeros in every field of the place.
            const bool present = ExeArchiveGetStoredInfo(engine, id, stream, &storedBytes, &extraBytes, &crc);
            ExeArchiveExists(engine, id, stream, &uniqueId);
            ExeArchiveStreamPlace place;
            ASSERT_EQ(present, ExeArchiveFindStream(engine, id, stream, &place));
            found += present;
            EXPECT_EQ(uniqueId, place.uniqueStreamId);
            EXPECT_EQ(storedBytes, place.storedBytes);
            EXPECT_EQ(extraBytes, place.extraBytes);
            EXPECT_EQ(crc, place.crc);
            EXPECT_EQ(present ? engine->m_entryArray[uniqueId].offset : 0, place.offset);
            // Only a stream 0 that one id alone names has a word to keep.
            const uint32_t node = engine->DirFind(id);
            const bool linked = node && engine->DirRefCount(engine->m_nodeArray[node].mftIndex) > 1;
            // A linked file has more than one id, hence the count of references. Absent streams
            // and streams other than 0 must give a null pointer, and a word that is given must
            // start at 0.
            EXPECT_EQ(present && !stream && !linked, place.openWord != nullptr);
            if (place.openWord) {
                EXPECT_EQ(0u, *place.openWord);
            }
        }
    }
    // Guards against a loop that compares absent streams alone. Stream 0 by itself gives 3000 - 31
    // + 40 = 3009 hits.
    EXPECT_GT(found, IDS);
}

// Records keep their slots; a new one takes the latest free slot (after a
// load, the highest), and only the last record's removal shrinks the array.
TEST(ArchiveDirectory, RecordSlots) {
    CArchiveFakeIo io;
    NewArchive(&io);
    for (uint32_t id = 1; id <= 5; ++id)
        ArchiveWriteContent(&io, id, 0, {});
    EXPECT_TRUE(ExeArchiveDeleteId(io.m_engine, 2));
    EXPECT_TRUE(ExeArchiveDeleteId(io.m_engine, 4));
    ArchiveWriteContent(&io, 6, 0, {});
    // Ids 1 to 5 sit in slots 0 to 4. Deleting 2 and then 4 frees slots 1 and 3, and id 6 gets 3,
    // the one freed last.
    EXPECT_EQ(3u, io.m_engine->m_nodeArray[io.m_engine->DirFind(6)].slot);
    EXPECT_TRUE(ExeArchiveDeleteId(io.m_engine, 6));
    io.CompleteAll();
    const auto ids = [](const std::vector<ArchiveDirRecord>& records) {
        std::vector<uint32_t> result;
        for (const ArchiveDirRecord& record : records)
            result.push_back(record.fileId);
        return result;
    };
    // Deleted records stay in the directory as zeros, so that the ones behind them keep their
    // slots.
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 3, 0, 5}), ids(ArchiveReadDirectory(io.m_image)));
    io.Close();

    ASSERT_TRUE(io.Open(true));
    ArchiveWriteContent(&io, 7, 0, {});
    // After the load the order of the deletions is no longer known. The free slots are 1 and 3,
    // and the higher one is taken.
    EXPECT_EQ(3u, io.m_engine->m_nodeArray[io.m_engine->DirFind(7)].slot);
    // Id 5 held the last slot, so its record is cut off instead of being zeroed and the directory
    // shrinks from five records to four. The free slot 1 in the middle remains.
    EXPECT_TRUE(ExeArchiveDeleteId(io.m_engine, 5));
    io.CompleteAll();
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 3, 7}), ids(ArchiveReadDirectory(io.m_image)));
}

// ---------------------------------------------------------------------------
// Opening

TEST(ArchiveOpen, HeaderChecks) {
    CArchiveFakeIo made;
    NewArchive(&made);
    ArchiveWriteContent(&made, 1, 0, ArchivePattern(100, 1, true));
    made.Close();
    struct Case {
        const char* name;
        std::function<void(ArchiveBytes* image)> edit;
        bool valid;
    };
    // Turns a change of header fields into an edit of the image. The CRC is put right by default,
    // so that a bad field is refused by its own check; the two CRC cases pass false. The closure
    // holds a copy of edit, which it outlives.
    const auto header = [](std::function<void(ArchiveHeader*)> edit, bool fixCrc = true) {
        return [=](ArchiveBytes* image) { ArchiveEditHeader(image, edit, fixCrc); };
    };
    // Sizes of 64 bytes for the header pass, 31 do not: a header may be longer than the fields
    // known here, not shorter. The block size must be a power of two no greater than 65536, which
    // rules out 0, 768 and 131072.
    const Case kCases[] = {
        {"unchanged", [](ArchiveBytes*) {}, true},
        {"31 bytes", [](ArchiveBytes* image) { image->resize(31); }, false},
        {"another magic", header([](ArchiveHeader* h) { h->magic = ARCHIVE_MAGIC_BASE; }), false},
        {"a header of 31 bytes", header([](ArchiveHeader* h) { h->headerSize = 31; }), false},
        {"a header of 64 bytes", header([](ArchiveHeader* h) { h->headerSize = 64; }), true},
        {"block size 0", header([](ArchiveHeader* h) { h->blockSize = 0; }), false},
        {"block size 768", header([](ArchiveHeader* h) { h->blockSize = 768; }), false},
        {"block size 131072", header([](ArchiveHeader* h) { h->blockSize = 131072; }), false},
        {"a wrong header CRC", header([](ArchiveHeader* h) { h->headerCrc ^= 1; }, false), false},
        {"the CRC leaves the tail out", header([](ArchiveHeader* h) { h->flags |= 0x100; }, false), true},
    };
    for (const Case& test : kCases) {
        ArchiveBytes image = made.m_image;
        test.edit(&image);
        CArchiveFakeIo io(image);
        EXPECT_EQ(test.valid, io.Open(false)) << test.name;
    }
}

// Block sizes from 1 to 65536 are read, and new data lands on their boundaries.
TEST(ArchiveOpen, BlockSizes) {
    // With blocks of 1 byte the MFT follows the header directly at 32; with larger ones it starts
    // at the second block. The first block belongs to the header, so data must not be placed below
    // blockSize.
    for (const uint32_t blockSize : {1u, 4096u, 65536u}) {
        CArchiveFakeIo io(ArchiveCraftEmpty(blockSize));
        ASSERT_TRUE(io.Open(true)) << blockSize;
        EXPECT_EQ(blockSize, io.m_engine->m_blockSize);
        ArchiveWriteContent(&io, 1, 0, ArchivePattern(100, 1, false));
        EXPECT_EQ(0u, io.m_engine->m_entryArray[16].offset % blockSize);
        EXPECT_GE(io.m_engine->m_entryArray[16].offset, blockSize);
        io.CompleteAll();
        EXPECT_EQ((ArchiveContents{{1, {{0, ArchivePattern(100, 1, false)}}}}), Reopen(io.m_image))
            << blockSize;
    }
    CArchiveFakeIo io(ArchiveCraftEmpty(131072));
    EXPECT_FALSE(io.Open(false));
}

// A file that is no archive is created anew only when that destroys nothing,
// as its header tells.
TEST(ArchiveOpen, WritableOpenOfAFileThatIsNoArchive) {
    ArchiveBytes newHeader;
    {
        CArchiveFakeIo io;
        ASSERT_TRUE(io.Open(true));
        // A copy of the image as it stands before the first commit, as if the program had ended
        // right after writing the header.
        newHeader = io.m_image; // the header alone: the first commit never ran
        io.CompleteAll();
    }
    ASSERT_EQ(32u, newHeader.size());
    ArchiveBytes damagedNew = newHeader;
    damagedNew.resize(700, 0x55);
    struct Case {
        const char* name;
        ArchiveBytes image;
        bool created;
    };
    // The cases with one nonzero byte mark the border of what is looked at: byte 31, the last of
    // the header, forbids creation, while byte 32 does not. In a file shorter than a header, the
    // bytes it has decide.
    const Case kCases[] = {
        {"empty", {}, true},
        {"zero bytes alone", ArchiveBytes(3000), true},
        {"31 zero bytes", ArchiveBytes(31), true},
        {"a header of zero bytes, data after it",
         [] {
             ArchiveBytes b(3000);
             b[32] = 1;
             return b;
         }(),
         true},
        {"a new archive that never committed", newHeader, true},
        {"the same with stray bytes after it", damagedNew, true},
        {"31 bytes of text", ArchiveBytes(31, 'a'), false},
        {"a document", ArchivePattern(5000, 1, true), false},
        {"zero bytes but one in the header",
         [] {
             ArchiveBytes b(3000);
             b[31] = 1;
             return b;
         }(),
         false},
        {"zero bytes but the last of 31",
         [] {
             ArchiveBytes b(31);
             b[30] = 1;
             return b;
         }(),
         false},
    };
    for (const Case& test : kCases) {
        CArchiveFakeIo io(test.image);
        // Read-only, none of these opens, not even those that a writable open turns into an
        // archive: creating one needs the right to write.
        EXPECT_FALSE(io.Open(false)) << test.name;
        EXPECT_EQ(test.created, io.Open(true)) << test.name;
        io.CompleteAll();
        // A refusal must leave the file as it was: the same bytes and no write or flush at all,
        // even after the queue has been run.
        if (!test.created) {
            EXPECT_EQ(test.image, io.m_image) << test.name;
            EXPECT_TRUE(io.m_events.empty()) << test.name;
            continue;
        }
        // A new archive needs 896 bytes. Shorter files grow to that, and longer ones, such as the
        // 3000 zeros, are not cut when they are taken over.
        EXPECT_EQ(std::max<size_t>(test.image.size(), 896), io.m_image.size())
            << test.name << ": keeps its length";
        EXPECT_EQ(ArchiveContents{}, Reopen(io.m_image)) << test.name;
    }
}

// The decision to create a new archive reads the header, never the file: a
// long file of zeros opens at once, and so is refused a long foreign one.
TEST(ArchiveOpen, ALongFileIsJudgedByItsHeader) {
    constexpr uint64_t FOUR_GIB = 4ull << 30;
    struct Case {
        const char* name;
        ArchiveBytes head;
        bool created;
    };
    const Case kCases[] = {
        {"zeros", {}, true},
        {"foreign data", ArchivePattern(64, 1, true), false},
    };
    for (const Case& test : kCases) {
        CArchiveFakeIo io(test.head);
        // Only the reported length is 4 GiB; the image holds just the head. Reading through such a
        // file would show in m_syncReadBytes, which is why the test bounds that count.
        io.m_length = FOUR_GIB;
        EXPECT_FALSE(io.Open(false)) << test.name;
        EXPECT_LE(io.m_syncReadBytes, ARCHIVE_HEADER_BYTES) << test.name;
        io.m_syncReadBytes = 0;
        EXPECT_EQ(test.created, io.Open(true)) << test.name;
        EXPECT_LE(io.m_syncReadBytes, 2 * ARCHIVE_HEADER_BYTES)
            << test.name << ": the header, by the check and the decision";
        if (!test.created)
            continue;
        io.CompleteAll();
        EXPECT_EQ(ARCHIVE_HEADER_BYTES, ArchiveHeaderOf(io.m_image).headerSize) << test.name;
        // The end of the space in use comes from the new archive's two blocks and not from the
        // length of the file that was there.
        EXPECT_EQ(1024u, io.Close()) << test.name;
    }
}

// Structural faults of the MFT reject it; with no other copy in the file
// there is nothing to repair from.
TEST(ArchiveOpen, MftChecks) {
    CArchiveFakeIo made;
    NewArchive(&made);
    // File 4 is written before file 3 goes, so entry 20 is left free below the used entry 21. The
    // cases need both: a free entry to point at, and a file they can turn into one that nobody
    // starts.
    ExeArchiveSetAutoCommit(made.m_engine, false);
    // File 1: entries 16 (stream 0), 18 (stream 2), 17 (stream 1); file 2: 19; file 3 deleted: 20 free.
    ArchiveWriteContent(&made, 1, 0, ArchivePattern(600, 1, false));
    ArchiveWriteContent(&made, 1, 1, ArchivePattern(600, 2, false));
    ArchiveWriteContent(&made, 1, 2, ArchivePattern(600, 3, false));
    ArchiveWriteContent(&made, 2, 0, ArchivePattern(600, 4, false));
    ArchiveWriteContent(&made, 3, 0, ArchivePattern(600, 5, false));
    ArchiveWriteContent(&made, 4, 0, ArchivePattern(600, 6, false));
    EXPECT_TRUE(ExeArchiveDeleteId(made.m_engine, 3));
    ExeArchiveSetAutoCommit(made.m_engine, true);
    made.Close();
    // The commit at creation left an older MFT behind. A repair could find it and open the archive
    // from it, and the cases that expect a refusal would then succeed.
    ArchiveWipeUnnamed(&made.m_image);
    {
        const ArchiveMftImage mft = ArchiveReadMft(made.m_image, ArchiveHeaderOf(made.m_image).mftOffset,
                                                   ArchiveHeaderOf(made.m_image).mftSize);
        ASSERT_EQ(22u, mft.entries.size());
        ASSERT_EQ(18u, mft.entries[16].nextStream);
        ASSERT_EQ(17u, mft.entries[18].nextStream);
        ASSERT_EQ(0u, mft.entries[20].flags);
    }
    struct Case {
        const char* name;
        std::function<void(ArchiveMftImage*)> edit;
        bool valid;
    };
    // Each edit breaks one rule and leaves the others alone; the move by 1 << 20, for example,
    // keeps the offset on a block boundary. An entry may be in use without belonging to a file, as
    // with the orphan, but a chain must end, stay among used entries that start no file, and share
    // none with another chain.
    const Case kCases[] = {
        {"unchanged", [](ArchiveMftImage*) {}, true},
        {"another signature", [](ArchiveMftImage* m) { m->descriptor.signature ^= 1; }, false},
        {"a reserved word", [](ArchiveMftImage* m) { m->descriptor.reserved = 1; }, false},
        {"a wrong entry count", [](ArchiveMftImage* m) { m->descriptor.entryCount += 1; }, false},
        {"the header entry's size", [](ArchiveMftImage* m) { m->entries[1].size = 31; }, false},
        {"a directory entry with a stream", [](ArchiveMftImage* m) { m->entries[2].stream = 1; }, false},
        {"the MFT entry's flags", [](ArchiveMftImage* m) { m->entries[3].flags = 1; }, false},
        {"an offset off the blocks", [](ArchiveMftImage* m) { m->entries[19].offset += 8; }, false},
        {"an entry past the end", [](ArchiveMftImage* m) { m->entries[19].offset += 1 << 20; }, false},
        {"two extents overlap", [](ArchiveMftImage* m) { m->entries[19].offset = m->entries[17].offset; },
         false},
        {"a chain into the fixed entries", [](ArchiveMftImage* m) { m->entries[17].nextStream = 3; }, false},
        {"a chain past the MFT", [](ArchiveMftImage* m) { m->entries[17].nextStream = 22; }, false},
        {"a cycle", [](ArchiveMftImage* m) { m->entries[17].nextStream = 18; }, false},
        {"a chain to itself", [](ArchiveMftImage* m) { m->entries[19].nextStream = 19; }, false},
        {"a chain to a first entry", [](ArchiveMftImage* m) { m->entries[17].nextStream = 19; }, false},
        {"a chain to a free entry", [](ArchiveMftImage* m) { m->entries[17].nextStream = 20; }, false},
        {"two chains share an entry", [](ArchiveMftImage* m) { m->entries[19].nextStream = 17; }, false},
        {"a cycle that no file starts",
         [](ArchiveMftImage* m) {
             m->entries[20] = MftEntry{0, 0, 0, FLAG_ENTRY_USED, 5, 21, 0};
             m->entries[21].flags = FLAG_ENTRY_USED;
             m->entries[21].nextStream = 20;
         },
         false},
        {"an orphan entry", [](ArchiveMftImage* m) { m->entries[21].flags = FLAG_ENTRY_USED; }, true},
        {"unused entries hold nothing", [](ArchiveMftImage* m) { m->entries[20].stream = 9; }, true},
    };
    for (const Case& test : kCases) {
        ArchiveBytes image = made.m_image;
        // The MFT's CRC is computed anew here, so the changed entry has to be caught by the check
        // of its structure.
        ArchiveEditMft(&image, test.edit);
        CArchiveFakeIo io(image);
        EXPECT_EQ(test.valid, io.Open(false)) << test.name;
    }
    ArchiveBytes image = made.m_image;
    // Byte 100 lies in entry 4, one of the fixed entries that hold no file, and the CRC is left as
    // it was. So this damage is for the checksum to find.
    image[ArchiveHeaderOf(image).mftOffset + 100] ^= 1;
    CArchiveFakeIo io(image);
    EXPECT_FALSE(io.Open(false)) << "a wrong MFT CRC";
}

// The directory and the MFT's files are reconciled: ids naming no file go,
// files that no id names go.
TEST(ArchiveOpen, DirectoryChecks) {
    CArchiveFakeIo made;
    NewArchive(&made);
    ArchiveWriteContent(&made, 10, 0, ArchivePattern(100, 1, false));
    ArchiveWriteContent(&made, 10, 1, ArchivePattern(100, 2, false)); // entry 17
    ArchiveWriteContent(&made, 20, 0, ArchivePattern(100, 3, false)); // entry 18
    made.Close();
    ArchiveWipeUnnamed(&made.m_image);
    const ArchiveStreams file10 = {
        {0, ArchivePattern(100, 1, false)},
        {1, ArchivePattern(100, 2, false)},
    };
    const ArchiveStreams file20 = {{0, ArchivePattern(100, 3, false)}};
    struct Case {
        const char* name;
        std::function<void(std::vector<ArchiveDirRecord>*)> edit;
        bool valid;
        ArchiveContents contents;
        std::vector<std::string> log;
    };
    // Entry 17 is in use but starts no file, and entry 3 is a fixed one, so an id must not name
    // them. Entry 5000 is named twice and logged once, and the lines come in ascending order of
    // the index. An id listed twice is a contradiction that is not resolved: it sends the open
    // into the repair, which has no other MFT to turn to.
    const Case kCases[] = {
        {"unchanged", [](std::vector<ArchiveDirRecord>*) {}, true, {{10, file10}, {20, file20}}, {}},
        {"an id naming a second stream",
         [](std::vector<ArchiveDirRecord>* r) {
             r->push_back({50, 17});
         },
         true,
         {{10, file10}, {20, file20}},
         {"Entry 17 exists in directory but not mft"}},
        {"an id naming a fixed entry",
         [](std::vector<ArchiveDirRecord>* r) {
             r->push_back({50, 3});
         },
         true,
         {{10, file10}, {20, file20}},
         {"Entry 3 exists in directory but not mft"}},
        {"ids naming past the MFT",
         [](std::vector<ArchiveDirRecord>* r) {
             r->push_back({50, 5000});
             r->push_back({51, 4000});
             r->push_back({52, 5000});
         },
         true,
         {{10, file10}, {20, file20}},
         {"Entry 4000 exists in directory but not mft", "Entry 5000 exists in directory but not mft"}},
        {"a file that no id names",
         [](std::vector<ArchiveDirRecord>* r) {
             (*r)[1] = {0, 0};
         },
         true,
         {{10, file10}},
         {"Entry 18 exists in mft but not directory"}},
        {"an id twice",
         [](std::vector<ArchiveDirRecord>* r) {
             r->push_back({10, 18});
         },
         false,
         {},
         {"Repairing corrupt archive", "Not a valid archive"}},
        {"an index of 0 or below is ignored",
         [](std::vector<ArchiveDirRecord>* r) {
             r->push_back({60, 0});
             r->push_back({20, 0x80000000});
         },
         true,
         {{10, file10}, {20, file20}},
         {}},
    };
    for (const Case& test : kCases) {
        ArchiveBytes image = made.m_image;
        ArchiveEditDirectory(&image, test.edit);
        CTestLogCapture log;
        CArchiveFakeIo io(image);
        ASSERT_EQ(test.valid, io.Open(false)) << test.name;
        std::vector<std::string> lines;
        for (const auto& [severity, text] : log.TakeLines()) {
            // The messages about single entries and the final refusal have severity 2; the notice
            // that a repair begins, known by its first letter, has 1.
            EXPECT_EQ(text.rfind("Entry", 0) == 0 ? 2 : text[0] == 'R' ? 1 : 2, severity) << text;
            lines.push_back(text);
        }
        EXPECT_EQ(test.log, lines) << test.name;
        if (!test.valid)
            continue;
        ArchiveContents contents;
        EXPECT_TRUE(ArchiveReadAll(&io, &contents)) << test.name;
        EXPECT_EQ(test.contents, contents) << test.name;
    }

    // An ignored record stays where it is through later commits.
    ArchiveBytes image = made.m_image;
    // The index UINT32_MAX is negative when read as signed, so the record names no file. Id 60
    // therefore counts as absent, and the write that follows must make a file for it.
    ArchiveEditDirectory(&image, [](std::vector<ArchiveDirRecord>* r) { r->push_back({60, UINT32_MAX}); });
    CArchiveFakeIo io(image);
    ASSERT_TRUE(io.Open(true));
    ArchiveWriteContent(&io, 60, 0, ArchivePattern(10, 4, false));
    io.CompleteAll();
    const std::vector<ArchiveDirRecord> records = ArchiveReadDirectory(io.m_image);
    // The ignored record keeps slot 2 and the new one for the same id is added as slot 3, so both
    // are on disk. Reopening gives the content through the valid one.
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ(60u, records[2].fileId);
    EXPECT_EQ(UINT32_MAX, records[2].mftIndex);
    EXPECT_EQ(60u, records[3].fileId);
    EXPECT_EQ((ArchiveStreams{{0, ArchivePattern(10, 4, false)}}), Reopen(io.m_image)[60]);
}

// ---------------------------------------------------------------------------
// Repair

// With the header's MFT lost, the scan takes the copy with the newest
// counter (which wraps: 1 is newer than 0xFFFFFFFF).
TEST(ArchiveRepair, ScanTakesTheNewestMft) {
    CArchiveFakeIo made;
    NewArchive(&made);
    ArchiveWriteContent(&made, 1, 0, ArchivePattern(100, 1, false));
    made.Close();
    ArchiveWipeUnnamed(&made.m_image);
    const ArchiveHeader header = ArchiveHeaderOf(made.m_image);
    // The first block boundary at or after the end of the image, since an MFT lies on a block
    // boundary like other extents.
    const uint64_t copyAt = (made.m_image.size() + 511) / 512 * 512;

    struct Case {
        uint32_t original;
        uint32_t copy;
        bool takesCopy;
    };
    // Newer is judged by the distance between the counters and not by their size, so 1 beats
    // UINT32_MAX whichever comes first in the file. With equal counters the copy at the lower
    // offset stays.
    const Case kCases[] = {
        {UINT32_MAX, 1, true},
        {1, UINT32_MAX, false},
        {5, 5, false},
        {5, 6, true},
    };
    for (const Case& test : kCases) {
        ArchiveBytes image = made.m_image;
        ArchiveMftImage mft = ArchiveReadMft(image, header.mftOffset, header.mftSize);
        mft.descriptor.counter = test.original;
        ArchiveWriteMft(&image, header.mftOffset, mft);
        mft.descriptor.counter = test.copy;
        // An MFT describes its own place in entry 3, so the copy must name the offset it is moved
        // to. That entry is also how the test tells below which of the two was loaded.
        mft.entries[INDEX_MFT].offset = copyAt;
        ArchiveWriteMft(&image, copyAt, mft);
        // Points the header beyond the end of the file, so the MFT it names cannot be read and the
        // scan has to look for one.
        ArchiveEditHeader(&image, [](ArchiveHeader* h) { h->mftOffset = 1 << 20; });

        ArchiveProgressLog progress;
        CArchiveFakeIo io(image);
        ASSERT_TRUE(io.Open(false));
        EXPECT_EQ(test.takesCopy ? copyAt : header.mftOffset, io.m_engine->m_entryArray[INDEX_MFT].offset);
        EXPECT_EQ(test.takesCopy ? test.copy : test.original, io.m_engine->m_descriptor.counter);
        // One piece scanned, then at least 10 steps of checking.
        ASSERT_FALSE(progress.sm_calls.empty());
        // The total is 1 piece of the file plus 10 steps. Going from 0 to 11 with each value
        // reported at most once makes no more than 12 calls.
        EXPECT_EQ(std::make_pair(0u, 11u), progress.sm_calls.front());
        EXPECT_EQ(std::make_pair(11u, 11u), progress.sm_calls.back());
        EXPECT_LE(progress.sm_calls.size(), 12u);
        ArchiveContents contents;
        EXPECT_TRUE(ArchiveReadAll(&io, &contents));
        EXPECT_EQ((ArchiveContents{{1, {{0, ArchivePattern(100, 1, false)}}}}), contents);
        EXPECT_TRUE(io.m_events.empty()) << "a read-only repair writes nothing";

        // Writable, the repair commits a new MFT that the header names.
        CArchiveFakeIo fixed(image);
        ASSERT_TRUE(fixed.Open(true));
        fixed.CompleteAll();
        EXPECT_LE(ArchiveHeaderOf(fixed.m_image).mftOffset + ArchiveHeaderOf(fixed.m_image).mftSize,
                  fixed.m_image.size());
        // Cleared so that the reopening is watched by itself: it must bring no progress calls,
        // which shows that the repaired archive opens without another repair.
        progress.sm_calls.clear();
        EXPECT_EQ(contents, Reopen(fixed.m_image));
        EXPECT_TRUE(progress.sm_calls.empty());
    }
}

// The repair flag: set on disk when asked (or by the running commit's header
// tail), it makes the next open check every stream and drop the files that
// fail with all their ids; a writable open clears it.
TEST(ArchiveRepair, RepairFlagChecksEveryStream) {
    CArchiveFakeIo made;
    NewArchive(&made);
    const ArchiveBytes a = ArchivePattern(2000, 1, true), b = ArchivePattern(700, 2, false),
                       c = ArchivePattern(300, 3, false);
    ArchiveWriteContent(&made, 10, 0, a);
    ArchiveWriteContent(&made, 10, 4, b);
    EXPECT_TRUE(ExeArchiveLink(made.m_engine, 11, 10));
    ArchiveWriteContent(&made, 20, 0, c);
    ArchiveWriteContent(&made, 30, 0, b);
    // Asked while a commit runs: no tail of its own, the commit's carries it.
    ASSERT_EQ(STATE_FLUSH_MFT, made.m_engine->m_writeState);
    const size_t queued = made.m_queue.size();
    ExeArchiveRequestRepair(made.m_engine);
    // No request is added, because the header tail of the running commit is still to be written
    // and can take the flag along.
    EXPECT_EQ(queued, made.m_queue.size());
    made.CompleteAll();
    EXPECT_EQ(FLAG_HEADER_REPAIR, ArchiveHeaderOf(made.m_image).flags);
    // Stream 4 of file 10 is damaged.
    uint32_t uniqueId = 0;
    ASSERT_TRUE(ExeArchiveExists(made.m_engine, 10, 4, &uniqueId));
    const uint64_t damaged = made.m_engine->m_entryArray[uniqueId].offset + 5;
    made.Close();
    // Flips one bit inside the stored noise of stream 4. The MFT and directory stay intact, so
    // nothing but a check of the stream's own content can notice it.
    made.m_image[damaged] ^= 0x40;
    // File 10 goes as a whole, with its sound stream 0 and the linked id 11. File 30 has the same
    // content as the damaged stream but a place of its own, and stays.
    const ArchiveContents expected = {{20, {{0, c}}}, {30, {{0, b}}}};

    ArchiveProgressLog progress;
    {
        CArchiveFakeIo io(made.m_image);
        ASSERT_TRUE(io.Open(false));
        EXPECT_EQ(std::make_pair(0u, 10u), progress.sm_calls.front()) << "no scan: only the 10 check steps";
        EXPECT_EQ(std::make_pair(10u, 10u), progress.sm_calls.back());
        ArchiveContents contents;
        EXPECT_TRUE(ArchiveReadAll(&io, &contents));
        EXPECT_EQ(expected, contents);
        // The read-only open drops the file in memory alone, so the flag stays on disk and the
        // writable open below has the same repair to do.
        EXPECT_TRUE(io.m_events.empty());
    }
    CArchiveFakeIo io(made.m_image);
    ASSERT_TRUE(io.Open(true));
    io.CompleteAll();
    EXPECT_EQ(0u, ArchiveHeaderOf(io.m_image).flags);
    progress.sm_calls.clear();
    EXPECT_EQ(expected, Reopen(io.m_image));
    EXPECT_TRUE(progress.sm_calls.empty());

    // Asked while nothing runs, the flag goes out at once.
    ExeArchiveRequestRepair(io.m_engine);
    ASSERT_EQ(1u, io.m_queue.size());
    io.CompleteAll();
    EXPECT_EQ(FLAG_HEADER_REPAIR, ArchiveHeaderOf(io.m_image).flags);
}

// A read that fails during the repair drops nothing: the open fails.
TEST(ArchiveRepair, ReadFailureLeavesTheArchiveAlone) {
    CArchiveFakeIo made;
    NewArchive(&made);
    ArchiveWriteContent(&made, 1, 0, ArchivePattern(100, 1, false));
    ExeArchiveRequestRepair(made.m_engine);
    made.Close();
    CArchiveFakeIo io(made.m_image);
    // The header, MFT and directory read; the stream's read fails.
    struct FailAfter {
        static bool Read(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
            CArchiveFakeIo* const fake = static_cast<CArchiveFakeIo*>(user);
            // Refuses reads that start in the block at 1024, where the first stream of a new
            // archive lies; the directory at 1536 and the MFT at 2048 remain readable. An
            // unreadable stream is thus told apart from a damaged one.
            if (offset >= 1024 && offset < 1536)
                return false;
            return CArchiveFakeIo::ReadSync(fake, offset, buffer, bytes);
        }
    };
    ExeArchiveProcs procs = io.Procs(true);
    procs.readSyncProc = FailAfter::Read;
    CExeArchive* engine = nullptr;
    // Opens through the engine's own call, since the replaced read procedure has to be in the set
    // of procedures passed in. The archive is opened writable, so the empty event list and queue
    // below show that nothing was changed though it could have been.
    EXPECT_FALSE(ExeArchiveOpen(io.m_image.size(), true, procs, &io, &engine));
    EXPECT_EQ(nullptr, engine);
    EXPECT_TRUE(io.m_events.empty());
    EXPECT_TRUE(io.m_queue.empty());
}

// ---------------------------------------------------------------------------
// Wrong use

TEST(ArchiveEngineDeath, InvariantsAreAsserted) {
    CArchiveFakeIo io;
    NewArchive(&io);
    // The statement of a death test runs in a child process. The engine in this process stays idle
    // and clean after each one, so the cases do not build on each other.
    EXPECT_DEATH(ExeArchiveCommit(io.m_engine), "Assertion: m_dirty");
    EXPECT_DEATH(ExeArchiveDeleteId(io.m_engine, 0), "Assertion: fileId");
    // The first write starts a commit that never completes. With auto-commit off, the second write
    // leaves a change waiting, so the explicit commit passes the check for changes and fails on
    // the state.
    EXPECT_DEATH(
        {
            ArchiveWriteContent(&io, 1, 0, {});
            ExeArchiveSetAutoCommit(io.m_engine, false);
            ArchiveWriteContent(&io, 2, 0, {});
            ExeArchiveCommit(io.m_engine);
        },
        "Assertion: m_writeState == STATE_READY");
    uint32_t crc = 0;
    // Entry 16 is not in use here: the files written above were made in the child process and are
    // gone with it.
    EXPECT_DEATH(ExeArchiveReadStream(io.m_engine, 16, nullptr, &crc),
                 "Assertion: engine->IsUsed\\(uniqueStreamId\\)");
    io.Close();

    CArchiveFakeIo readOnly(io.m_image);
    ASSERT_TRUE(readOnly.Open(false));
    EXPECT_DEATH(ArchiveWriteContent(&readOnly, 1, 0, {}), "Assertion: engine->IsWritable\\(\\)");
}
