// The file manager's archive side, through the file layer and the real I/O
// executive: shared reads and decoding, rewrites under a lock, corrupt
// streams and repair, sharing rules, and archives that are not valid.

#include "base/rtl/exe/tests/exefiletestutil.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

namespace {

using ExeFileArchive = FileTestFixture;

// Makes an archive holding the given contents under ids 1, 2, ... (stream 0).
void MakeArchive(const std::string& name, const std::vector<FileBytes>& contents) {
    const HArchive archive = FileTestOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    for (size_t index = 0; index < contents.size(); ++index)
        FileTestWriteId(archive, (FileId)index + 1, 0, contents[index]);
    FileTestCloseArchive(archive);
}

// Where a lock of the file finds its content.
const void* LockedAddress(HFile file) {
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    FileUnlock(file, data);
    return data;
}

// Flips one byte of the stored bytes of content in the archive file.
void CorruptStored(const std::string& path, const FileBytes& content) {
    FileBytes image = FileTestRead(path);
    const auto found = std::search(image.begin(), image.end(), content.begin(), content.end());
    ASSERT_NE(image.end(), found);
    found[content.size() / 2] ^= 0x55;
    FileTestWrite(path, image);
}

// Opens, read-only, an archive whose id 1 holds 100 good bytes and id 2 the
// damaged content, one byte of its stored form flipped.
HArchive OpenDamaged(const std::string& name, const FileBytes& damaged) {
    MakeArchive(name, {FileTestContent(100, 1, true), damaged});
    CorruptStored(TestTempPath(name), damaged);
    return FileTestOpenArchive(name, FILE_OPEN_READ);
}

// Threads that read id 1 of an archive again and again while a writer
// rewrites it, counting the reads that gave neither version.
class CVersionReaders {
public:
    CVersionReaders(HArchive archive, const FileBytes (&versions)[2], unsigned threads) {
        for (unsigned t = 0; t < threads; ++t) {
            m_threads.emplace_back([this, archive, &versions] {
                do {
                    const FileBytes content = FileTestReadId(archive, 1);
                    if (content != versions[0] && content != versions[1])
                        ++m_bad;
                } while (m_writing.load());
            });
        }
    }
    // Lets the readers finish their last read; the count of bad reads.
    unsigned Stop() {
        m_writing = false;
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
        return m_bad.load();
    }
    ~CVersionReaders() { Stop(); }

private:
    std::atomic<bool> m_writing{true};
    std::atomic<unsigned> m_bad{0};
    std::vector<std::thread> m_threads;
};

} // namespace

// Two opens share one read and one decoding: the second open issues no read,
// and every lock hands out the same decoded content.
TEST_F(ExeFileArchive, TwoOpensReadAndDecompressOnce) {
    const FileBytes content = FileTestContent(20000, 3, true);
    MakeArchive("shared.dat", {content});
    const HArchive archive = FileTestOpenArchive("shared.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, archive);
    {
        CTestDiskCalls reads;
        const HFile first = FileOpenStream(archive, 1, 0, FILE_OPEN_READ, nullptr);
        const HFile second = FileOpenStream(archive, 1, 0, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(first && second);
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        const void* const data1 = FileLock(first, &bytes1);
        const void* const data2 = FileLock(second, &bytes2);
        EXPECT_EQ(1u, reads.Reads());
        EXPECT_EQ(data1, data2) << "one decoded buffer";
        ASSERT_EQ(content.size(), bytes1);
        EXPECT_EQ(0, memcmp(content.data(), data1, bytes1));
        FileUnlock(first, data1);
        FileUnlock(second, data2);
        // A later lock finds the decoded content without decoding again.
        uint32_t bytes3 = 0;
        const void* const data3 = FileLock(second, &bytes3);
        EXPECT_EQ(data1, data3);
        FileUnlock(second, data3);
        FileClose(first);
        FileClose(second);
    }
    FileTestCloseArchive(archive);
}

// Hundreds of small streams of a read-only archive open at once, twice each:
// the second opens read nothing and share the first ones' content; as the
// first opens close, in any order, the second ones keep theirs and further
// opens still share it; once every open is closed, an open reads again.
TEST_F(ExeFileArchive, ManySmallStreamsOpenAtOnceShareTheirContent) {
    constexpr uint32_t COUNT = 300;
    std::vector<FileBytes> contents;
    for (uint32_t index = 0; index < COUNT; ++index)
        contents.push_back(FileTestContent(50 + index * 5, index, index % 4 != 0));
    MakeArchive("many.dat", contents);
    const HArchive archive = FileTestOpenArchive("many.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, archive);
    std::vector<HFile> first(COUNT), second(COUNT);
    {
        CTestDiskCalls reads;
        for (uint32_t index = 0; index < COUNT; ++index)
            first[index] = FileOpenStream(archive, index + 1, 0, FILE_OPEN_READ, nullptr);
        EXPECT_EQ(COUNT, reads.Reads());
        for (uint32_t index = 0; index < COUNT; ++index) {
            second[index] = FileOpenStream(archive, index + 1, 0, FILE_OPEN_READ, nullptr);
            EXPECT_EQ(LockedAddress(first[index]), LockedAddress(second[index])) << index;
        }
        EXPECT_EQ(COUNT, reads.Reads()) << "shared";
    }
    std::mt19937 random(5);
    std::vector<uint32_t> order(COUNT);
    for (uint32_t index = 0; index < COUNT; ++index)
        order[index] = index;
    std::shuffle(order.begin(), order.end(), random);
    {
        CTestDiskCalls reads;
        for (uint32_t step = 0; step < COUNT; ++step) {
            FileClose(first[order[step]]);
            // A stream still open elsewhere is shared by a new open.
            const uint32_t other = order[(step * 7 + 1) % COUNT];
            if (step < COUNT / 2 && other != order[step]) {
                const HFile again = FileOpenStream(archive, other + 1, 0, FILE_OPEN_READ, nullptr);
                EXPECT_EQ(LockedAddress(second[other]), LockedAddress(again)) << other;
                FileClose(again);
            }
        }
        EXPECT_EQ(0u, reads.Reads());
        for (uint32_t index = 0; index < COUNT; ++index) {
            EXPECT_EQ(contents[index], FileTestLockCopy(second[index])) << index;
            FileClose(second[index]);
        }
    }
    CTestDiskCalls reads;
    for (uint32_t index = 0; index < COUNT; index += 30)
        EXPECT_EQ(contents[index], FileTestReadId(archive, index + 1)) << index;
    EXPECT_EQ(COUNT / 30, reads.Reads());
    FileTestCloseArchive(archive);
}

// In a read-only archive, the opens of one stream share one read whichever
// way they name it: through ids linked to it, or as another stream than 0.
TEST_F(ExeFileArchive, LinkedIdsAndOtherStreamsShareOneRead) {
    const FileBytes linked = FileTestContent(900, 8, true);
    const FileBytes other = FileTestContent(300, 9, true);
    {
        const HArchive archive = FileTestOpenArchive("shares.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_NE(nullptr, archive);
        FileTestWriteId(archive, 40, 0, linked);
        FileTestWriteId(archive, 40, 3, other);
        ASSERT_TRUE(ExeFileLink(static_cast<CExeArchiveFile*>(FileGetImpl(archive)), 44, 40));
        FileTestCloseArchive(archive);
    }
    const HArchive archive = FileTestOpenArchive("shares.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, archive);
    const struct {
        FileId first;
        FileId second;
        uint8_t stream;
        const FileBytes& content;
    } cases[] = {{40, 44, 0, linked}, {44, 40, 0, linked}, {40, 40, 3, other}, {44, 44, 3, other}};
    for (const auto& shared : cases) {
        SCOPED_TRACE(testing::Message()
                     << shared.first << " then " << shared.second << ":" << (int)shared.stream);
        CTestDiskCalls reads;
        const HFile first = FileOpenStream(archive, shared.first, shared.stream, FILE_OPEN_READ, nullptr);
        const HFile second = FileOpenStream(archive, shared.second, shared.stream, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(1u, reads.Reads());
        EXPECT_EQ(LockedAddress(first), LockedAddress(second));
        EXPECT_EQ(shared.content, FileTestLockCopy(second));
        FileClose(first);
        FileClose(second);
    }
    FileTestCloseArchive(archive);
}

// Readers on several threads race to the first lock of a stream: they share
// one read and one decoding, every lock getting the same content at the same
// address.
TEST_F(ExeFileArchive, ConcurrentReadersShareOneReadAndDecoding) {
    constexpr unsigned THREADS = 4;
    std::vector<FileBytes> contents;
    for (uint32_t index = 0; index < 6; ++index)
        contents.push_back(FileTestContent(40000 + index * 1000, index, index % 3 != 2));
    MakeArchive("concurrent.dat", contents);
    const HArchive archive = FileTestOpenArchive("concurrent.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, archive);
    for (int round = 0; round < 4; ++round) {
        for (FileId id = 1; id <= contents.size(); ++id) {
            SCOPED_TRACE(id);
            CTestDiskCalls reads;
            HFile files[THREADS];
            for (HFile& file : files)
                file = FileOpenStream(archive, id, 0, FILE_OPEN_READ, nullptr);
            std::atomic<unsigned> started{0};
            const void* data[THREADS] = {};
            FileBytes seen[THREADS];
            std::vector<std::thread> threads;
            for (unsigned t = 0; t < THREADS; ++t) {
                threads.emplace_back([&, t] {
                    for (++started; started.load() < THREADS;)
                        std::this_thread::yield();
                    uint32_t bytes = 0;
                    data[t] = FileLock(files[t], &bytes);
                    seen[t].assign(static_cast<const uint8_t*>(data[t]),
                                   static_cast<const uint8_t*>(data[t]) + bytes);
                    FileUnlock(files[t], data[t]);
                });
            }
            for (std::thread& thread : threads)
                thread.join();
            EXPECT_EQ(1u, reads.Reads());
            for (unsigned t = 0; t < THREADS; ++t) {
                EXPECT_EQ(data[0], data[t]) << "one decoded buffer";
                EXPECT_EQ(contents[id - 1], seen[t]);
            }
            for (HFile file : files)
                FileClose(file);
        }
    }
    FileTestCloseArchive(archive);
}

// Readers racing to the first lock of a damaged large stream, whose read is
// queued and checked by that lock, all get nothing from one empty stand-in;
// the stored bytes stay as they were read for whoever holds them.
TEST_F(ExeFileArchive, ConcurrentReadersOfADamagedStreamGetAnEmptyStandIn) {
    constexpr unsigned THREADS = 4;
    const FileBytes damaged = FileTestContent(40000, 5, false);
    CTestLogCapture log;
    const HArchive archive = OpenDamaged("concurrent-bad.dat", damaged);
    ASSERT_NE(nullptr, archive);
    CExeArchiveFile* const impl = static_cast<CExeArchiveFile*>(FileGetImpl(archive));
    HFile files[THREADS];
    for (HFile& file : files)
        file = FileOpenStream(archive, 2, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(TestWaitUntil([&] { return FileIsReady(files[0]); }));
    CExeFileBuffer* stored = nullptr;
    FileBytes storedBytes;
    {
        CCritSectLock lock(IExeFileLock());
        stored = IExeFileFindStream(impl, 2, 0)->m_buffer;
        IExeFileBufferWait(stored);
        storedBytes.assign(stored->Data(), stored->Data() + stored->m_totalBytes);
    }
    EXPECT_EQ(damaged.size(), storedBytes.size()) << "as read";

    std::atomic<unsigned> started{0};
    const void* data[THREADS] = {};
    uint32_t bytes[THREADS] = {};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (++started; started.load() < THREADS;)
                std::this_thread::yield();
            bytes[t] = 99;
            data[t] = FileLock(files[t], &bytes[t]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned t = 0; t < THREADS; ++t) {
        EXPECT_EQ(0u, bytes[t]);
        EXPECT_EQ(data[0], data[t]) << "one stand-in";
        EXPECT_EQ(0, *static_cast<const uint8_t*>(data[t])) << "terminated";
        FileUnlock(files[t], data[t]);
    }
    EXPECT_NE(stored->Data(), data[0]);
    {
        CCritSectLock lock(IExeFileLock());
        EXPECT_EQ(storedBytes, FileBytes(stored->Data(), stored->Data() + stored->m_totalBytes))
            << "unchanged";
        IExeFileBufferUnlock(stored);
    }
    for (HFile file : files)
        FileClose(file);
    FileTestCloseArchive(archive);
    EXPECT_NE(std::string::npos, log.Text().find("File 0x2 stream 0x0 is corrupt"));
}

// A damaged small stream of a read-only archive fails at its open, which
// checks it: every opener shares one empty stand-in, and each lock says so.
TEST_F(ExeFileArchive, OpenersOfADamagedSmallStreamShareAnEmptyStandIn) {
    CTestLogCapture log;
    const HArchive archive = OpenDamaged("small-bad.dat", FileTestContent(3000, 5, false));
    ASSERT_NE(nullptr, archive);
    CTestDiskCalls reads;
    const HFile first = FileOpenStream(archive, 2, 0, FILE_OPEN_READ, nullptr);
    const HFile second = FileOpenStream(archive, 2, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(1u, reads.Reads());
    uint32_t bytes[2] = {99, 99};
    const void* const data1 = FileLock(first, &bytes[0]);
    const void* const data2 = FileLock(second, &bytes[1]);
    EXPECT_EQ(0u, bytes[0]);
    EXPECT_EQ(0u, bytes[1]);
    EXPECT_EQ(data1, data2) << "one stand-in";
    EXPECT_EQ(0, *static_cast<const uint8_t*>(data1)) << "terminated";
    FileUnlock(first, data1);
    FileUnlock(second, data2);
    FileClose(first);
    FileClose(second);
    EXPECT_EQ(FileTestContent(100, 1, true), FileTestReadId(archive, 1));
    FileTestCloseArchive(archive);
    const std::string text = log.Text();
    const size_t at = text.find("File 0x2 stream 0x0 is corrupt");
    ASSERT_NE(std::string::npos, at);
    EXPECT_NE(std::string::npos, text.find("File 0x2 stream 0x0 is corrupt", at + 1)) << "one line a lock";
}

// Readers lock a stream over and over while a writer rewrites it: every lock
// gets one whole version, old or new, never a mixture or nothing.
TEST_F(ExeFileArchive, ReadersAndAWriterOfOneStream) {
    constexpr unsigned READERS = 3;
    constexpr int ROUNDS = 60;
    const FileBytes versions[2] = {FileTestContent(30000, 1, true), FileTestContent(20000, 2, true)};
    const HArchive archive = FileTestOpenArchive("readwrite.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    FileTestWriteId(archive, 1, 0, versions[0]);
    CVersionReaders readers(archive, versions, READERS);
    for (int round = 1; round <= ROUNDS; ++round)
        FileTestWriteId(archive, 1, 0, versions[round % 2]);
    EXPECT_EQ(0u, readers.Stop());
    EXPECT_EQ(versions[ROUNDS % 2], FileTestReadId(archive, 1));
    FileTestCloseArchive(archive);
}

// Readers rewrite-race a stream whose blocks the writer hands to another
// file at once: with auto-commit off, each rewrite is committed, and a second
// file of the same size written and committed, so it takes the blocks the
// commit freed. A read set up before a rewrite still reads the version it was
// set up for, not the other file's bytes: every lock gets one whole version,
// and nothing is reported corrupt.
TEST_F(ExeFileArchive, ReadsRacingRewritesAndCommitsSeeOneWholeVersion) {
    constexpr unsigned READERS = 3;
    constexpr int ROUNDS = 40;
    const FileBytes versions[2] = {FileTestContent(6000, 1, false), FileTestContent(6000, 2, false)};
    const FileBytes other = FileTestContent(6000, 3, false);
    const HArchive archive = FileTestOpenArchive("rewritecommit.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    FileSetAutoCommit(archive, false);
    FileTestWriteId(archive, 1, 0, versions[0]);
    ASSERT_TRUE(FileWaitCommitted(archive));
    CTestLogCapture log;
    CVersionReaders readers(archive, versions, READERS);
    for (int round = 1; round <= ROUNDS; ++round) {
        FileTestWriteId(archive, 1, 0, versions[round % 2]);
        EXPECT_TRUE(FileWaitCommitted(archive));
        FileTestWriteId(archive, 2 + round % 2, 0, other);
        EXPECT_TRUE(FileDeleteId(archive, 2 + (round + 1) % 2) || round == 1);
        EXPECT_TRUE(FileWaitCommitted(archive));
    }
    EXPECT_EQ(0u, readers.Stop());
    EXPECT_EQ(std::string::npos, log.Text().find("is corrupt")) << log.Text();
    EXPECT_EQ(versions[ROUNDS % 2], FileTestReadId(archive, 1));
    FileTestCloseArchive(archive);
    EXPECT_EQ(0u, FileTestHeaderFlags(TestTempPath("rewritecommit.dat")) & FILE_TEST_HEADER_FLAG_REPAIR);
}

// Readers on several threads open, lock, unlock and close the same few
// streams of a read-only archive over and over: an open finds a record that
// another thread is letting go, a lock waits for a read that another opener
// set up and has not queued yet, unlocks race the first lock's publishing.
// Every lock gets the whole content, and nothing stays held.
TEST_F(ExeFileArchive, ReadersChurnTheSameStreamsOfAReadOnlyArchive) {
    constexpr unsigned THREADS = 4;
    constexpr unsigned ROUNDS = 400;
    std::vector<FileBytes> contents;
    for (uint32_t index = 0; index < 3; ++index)
        contents.push_back(FileTestContent(1500 + index * 700, index, index != 2));
    MakeArchive("churn.dat", contents);
    const HArchive archive = FileTestOpenArchive("churn.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, archive);
    std::atomic<unsigned> started{0};
    std::atomic<unsigned> bad{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (++started; started.load() < THREADS;)
                std::this_thread::yield();
            for (unsigned round = 0; round < ROUNDS; ++round) {
                const FileId id = 1 + (round / 4 + t) % (FileId)contents.size();
                // Two handles at once, the second locked while the first is.
                const HFile first = FileOpenStream(archive, id, 0, FILE_OPEN_READ, nullptr);
                const HFile second = FileOpenStream(archive, id, 0, FILE_OPEN_READ, nullptr);
                uint32_t bytes = 0;
                const void* const data = FileLock(first, &bytes);
                if (FileBytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes) !=
                    contents[id - 1])
                    ++bad;
                if (FileTestLockCopy(second) != contents[id - 1])
                    ++bad;
                FileClose(second);
                FileUnlock(first, data);
                FileClose(first);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0u, bad.load());
    FileTestCloseArchive(archive);
}

// A read-only archive reads, checks and expands a small stream on the opening
// thread, before the open returns, and queues a large one: both come whole, a
// failed read of either is a corrupt stream (no bytes, a log line), and once
// the records are let go the next opens read them again.
TEST_F(ExeFileArchive, SmallAndLargeStreamsOfAReadOnlyArchiveReadOrFailWhole) {
    const std::vector<FileBytes> contents = {FileTestContent(900, 1, true), FileTestContent(300000, 2, false),
                                             FileTestContent(200000, 3, true)};
    MakeArchive("sizes.dat", contents);
    const HArchive archive = FileTestOpenArchive("sizes.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, archive);
    {
        CTestLogCapture log;
        CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_FAIL_READS);
        for (FileId id = 1; id <= (FileId)contents.size(); ++id) {
            SCOPED_TRACE(id);
            const HFile file = FileOpenStream(archive, id, 0, FILE_OPEN_READ, nullptr);
            ASSERT_NE(nullptr, file);
            EXPECT_EQ(0u, FileTestLockCopy(file).size());
            FileClose(file);
            char line[64];
            snprintf(line, sizeof(line), "File 0x%x stream 0x0 is corrupt", id);
            EXPECT_NE(std::string::npos, log.Text().find(line)) << log.Text();
        }
        EXPECT_EQ(contents.size(), disk.Reads());
    }
    // The small one is read by the time its open returns.
    const HFile small = FileOpenStream(archive, 1, 0, FILE_OPEN_READ, nullptr);
    ASSERT_NE(nullptr, small);
    EXPECT_TRUE(FileIsReady(small));
    FileClose(small);
    for (FileId id = 1; id <= (FileId)contents.size(); ++id)
        EXPECT_EQ(contents[id - 1], FileTestReadId(archive, id)) << id;
    FileTestCloseArchive(archive);
}

// Streams of every kind keep their archive open after its handle closes:
// each reads whole, and the archive closes with the last of them, whichever
// that is.
TEST_F(ExeFileArchive, OpenStreamsOutliveTheirArchiveHandle) {
    const std::vector<FileBytes> contents = {FileTestContent(900, 1, true), FileTestContent(300000, 2, false),
                                             FileTestContent(40, 3, false), FileTestContent(700, 4, true)};
    MakeArchive("outlive.dat", contents);
    for (uint32_t last = 0; last < contents.size(); ++last) {
        SCOPED_TRACE(last);
        const unsigned before = IExeFileGetOpenCount();
        const HArchive archive = FileTestOpenArchive("outlive.dat", FILE_OPEN_READ);
        ASSERT_NE(nullptr, archive);
        std::vector<HFile> files;
        for (FileId id = 1; id <= (FileId)contents.size(); ++id)
            files.push_back(FileOpenStream(archive, id, 0, FILE_OPEN_READ, nullptr));
        // A second open of a small stream shares it and holds the archive too.
        const HFile again = FileOpenStream(archive, 1, 0, FILE_OPEN_READ, nullptr);
        FileCloseArchive(archive);
        EXPECT_EQ(contents[0], FileTestLockCopy(again));
        FileClose(again);
        for (uint32_t index = 0; index < files.size(); ++index) {
            if (index == last)
                continue;
            EXPECT_EQ(contents[index], FileTestLockCopy(files[index])) << index;
            FileClose(files[index]);
        }
        EXPECT_EQ(before + 1, IExeFileGetOpenCount()) << "the last stream holds it";
        EXPECT_EQ(contents[last], FileTestLockCopy(files[last]));
        FileClose(files[last]);
        EXPECT_TRUE(TestWaitUntil([&] { return IExeFileGetOpenCount() == before; }));
    }
}

// A writer replaces the record's buffer; a reader who locked the old content
// keeps valid data until it unlocks, and the next lock sees the new content.
TEST_F(ExeFileArchive, RewriteLeavesAnOldLockerValid) {
    const FileBytes before = FileTestContent(5000, 1, true);
    const FileBytes after = FileTestContent(7000, 2, false);
    const HArchive archive = FileTestOpenArchive("rewrite.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    FileTestWriteId(archive, 9, 0, before);

    const HFile reader = FileOpenStream(archive, 9, 0, FILE_OPEN_READ, nullptr);
    ASSERT_NE(nullptr, reader);
    uint32_t bytes = 0;
    const void* const old = FileLock(reader, &bytes);
    ASSERT_EQ(before.size(), bytes);
    FileTestWriteId(archive, 9, 0, after);
    EXPECT_EQ(0, memcmp(before.data(), old, before.size())) << "the old locker's data";
    EXPECT_EQ(after, FileTestLockCopy(reader));
    FileUnlock(reader, old);
    FileClose(reader);
    FileTestCloseArchive(archive);

    const HArchive again = FileTestOpenArchive("rewrite.dat", FILE_OPEN_READ);
    EXPECT_EQ(after, FileTestReadId(again, 9));
    FileTestCloseArchive(again);
}

// A stream that fails its CRC yields 0 bytes and a log line in either kind of
// open; only a writable archive records the repair on disk, and the next
// open's check drops the damaged file.
TEST_F(ExeFileArchive, CorruptStreamIsReportedAndRepairedWhenWritable) {
    struct Case {
        uint32_t flags;
        bool repair;
    };
    const Case kCases[] = {{FILE_OPEN_READ | FILE_OPEN_WRITE, true}, {FILE_OPEN_READ, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        const std::string name = c.repair ? "corrupt-w.dat" : "corrupt-r.dat";
        const std::string path = TestTempPath(name);
        const FileBytes good = FileTestContent(3000, 4, true);
        const FileBytes damaged = FileTestContent(3000, 5, false);
        MakeArchive(name, {good, damaged});
        CorruptStored(path, damaged);

        CTestLogCapture log;
        HArchive archive = FileTestOpenArchive(name, c.flags);
        ASSERT_NE(nullptr, archive);
        const HFile file = FileOpenStream(archive, 2, 0, FILE_OPEN_READ, nullptr);
        ASSERT_NE(nullptr, file);
        uint32_t bytes = 99;
        const void* const data = FileLock(file, &bytes);
        EXPECT_EQ(0u, bytes);
        EXPECT_EQ(0, *static_cast<const uint8_t*>(data)) << "terminated all the same";
        FileUnlock(file, data);
        EXPECT_EQ(0u, FileTestLockCopy(file).size()) << "every lock";
        FileClose(file);
        EXPECT_EQ(good, FileTestReadId(archive, 1));
        FileTestCloseArchive(archive);
        EXPECT_NE(std::string::npos, log.Text().find("File 0x2 stream 0x0 is corrupt"));
        EXPECT_EQ(c.repair, (FileTestHeaderFlags(path) & FILE_TEST_HEADER_FLAG_REPAIR) != 0);

        if (!c.repair)
            continue;
        archive = FileTestOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_NE(nullptr, archive);
        EXPECT_FALSE(FileExistsId(archive, 2, 0)) << "the check dropped the damaged file";
        EXPECT_EQ(good, FileTestReadId(archive, 1));
        FileTestCloseArchive(archive);
        EXPECT_FALSE(FileTestHeaderFlags(path) & FILE_TEST_HEADER_FLAG_REPAIR);
    }
}

// An empty stream is stored with no data: opening it reads nothing.
TEST_F(ExeFileArchive, EmptyStreamReadsNothing) {
    MakeArchive("empty.dat", {FileBytes{}, FileTestContent(100, 1, true)});
    const HArchive archive = FileTestOpenArchive("empty.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, archive);
    {
        CTestDiskCalls reads;
        const HFile file = FileOpenStream(archive, 1, 0, FILE_OPEN_READ, nullptr);
        ASSERT_NE(nullptr, file);
        EXPECT_TRUE(FileIsReady(file));
        EXPECT_EQ(0u, FileTestLockCopy(file).size());
        EXPECT_EQ(0u, reads.Reads());
        FileClose(file);
    }
    FileTestCloseArchive(archive);
}

// Content stored raw and content stored compressed both come back whole,
// across streams of one file and sizes around the storing rule's edge.
TEST_F(ExeFileArchive, ContentsSurviveAReopen) {
    std::vector<FileBytes> contents;
    for (size_t bytes : {1, 7, 8, 9, 100, 4096, 70000})
        for (bool compressible : {false, true})
            contents.push_back(FileTestContent(bytes, (uint32_t)bytes, compressible));
    const HArchive archive = FileTestOpenArchive("many.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    for (size_t index = 0; index < contents.size(); ++index)
        FileTestWriteId(archive, 100, (uint8_t)index, contents[index]);
    FileTestCloseArchive(archive);

    const HArchive again = FileTestOpenArchive("many.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, again);
    for (size_t index = 0; index < contents.size(); ++index)
        EXPECT_EQ(contents[index], FileTestReadId(again, 100, (uint8_t)index)) << index;
    FileTestCloseArchive(again);
}

// A new archive from an empty or missing file; a file holding anything else
// is refused and left as it was.
TEST_F(ExeFileArchive, OnlyEmptyFilesBecomeNewArchives) {
    FileTestWrite(TestTempPath("zero.dat"), {});
    const FileBytes text = FileTestContent(600, 9, true);
    FileTestWrite(TestTempPath("text.dat"), text);

    for (const char* name : {"zero.dat", "absent.dat"}) {
        uint32_t error = 0xEEEE;
        const HArchive archive = FileTestOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, archive) << name;
        EXPECT_EQ(FILE_SUCCESS, error);
        FileTestCloseArchive(archive);
        EXPECT_TRUE(TestWaitUntil([&] { return TestFileSize(TestTempPath(name)) == 896; })) << name;
    }

    CTestLogCapture log;
    uint32_t error = 0;
    EXPECT_EQ(nullptr, FileTestOpenArchive("text.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
    EXPECT_EQ(FILE_ERROR_NOT_ARCHIVE, error);
    EXPECT_EQ(nullptr, FileTestOpenArchive("text.dat", FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_NOT_ARCHIVE, error);
    EXPECT_EQ(nullptr, FileTestOpenArchive("missing.dat", FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_TRUE(TestFileWaitIdle());
    EXPECT_EQ(text, FileTestRead(TestTempPath("text.dat")));
    EXPECT_NE(std::string::npos, log.Text().find("Not a valid archive"));
}

// A long file of zeros becomes a new archive as its header tells, without
// being read: a -dat file of gigabytes opens at once. It keeps its length.
TEST_F(ExeFileArchive, ALongFileOfZerosBecomesANewArchiveUnread) {
    constexpr uint64_t LENGTH = 4ull << 30;
    const std::string path = TestTempPath("sparse.dat");
    FileTestWrite(path, {});
    ASSERT_TRUE(TestSetFileSize(path, LENGTH));
    {
        CTestDiskCalls reads;
        uint32_t error = 0xEEEE;
        const HArchive archive = FileTestOpenArchive("sparse.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, archive);
        EXPECT_EQ(FILE_SUCCESS, error);
        EXPECT_LE(reads.ReadBytes(), 64u) << "the header, by the check and the decision";
        FileTestCloseArchive(archive);
    }
    EXPECT_TRUE(TestFileWaitIdle());
    EXPECT_EQ(LENGTH, TestFileSize(path));
    const HArchive again = FileTestOpenArchive("sparse.dat", FILE_OPEN_READ);
    EXPECT_NE(nullptr, again);
    EXPECT_FALSE(FileExistsId(again, 1, 0));
    FileTestCloseArchive(again);
    std::remove(path.c_str());
}

// One system file, one object: the same path opens as one kind only, an
// archive held read-only refuses a writer, and an open file is not deleted.
TEST_F(ExeFileArchive, SharingRules) {
    const HArchive reader = FileTestOpenArchive("kinds.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, reader);
    uint32_t error = 0;
    const HArchive shared = FileTestOpenArchive("KINDS.dat", FILE_OPEN_READ, &error);
    EXPECT_EQ(FileGetImpl(reader), FileGetImpl(shared)) << "one object, whatever the case of the path";
    FileCloseArchive(shared);

    EXPECT_EQ(nullptr, FileTestOpenPath("kinds.dat", FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    EXPECT_FALSE(FileDelete(TestWiden(TestTempPath("kinds.dat")).c_str(), &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    FileTestCloseArchive(reader);

    const HArchive readOnly = FileTestOpenArchive("kinds.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, readOnly);
    EXPECT_EQ(nullptr, FileTestOpenArchive("kinds.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    FileTestCloseArchive(readOnly);

    EXPECT_TRUE(FileDelete(TestWiden(TestTempPath("kinds.dat")).c_str(), &error));
    EXPECT_FALSE(TestFileExists(TestTempPath("kinds.dat")));
}

// Opening an archive again as soon as its object is gone never meets the
// lock of the descriptor that the last request still holds for a moment.
TEST_F(ExeFileArchive, ReopenRightAfterClose) {
    for (uint32_t round = 1; round <= 40; ++round) {
        ASSERT_TRUE(TestWaitUntil([] { return !IExeFileGetOpenCount(); }));
        uint32_t error = 0xEEEE;
        const HArchive archive = FileTestOpenArchive("again.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, archive) << "round " << round << " error " << error;
        EXPECT_EQ(FileTestContent(50, round - 1, true),
                  round > 1 ? FileTestReadId(archive, 1) : FileTestContent(50, 0, true));
        FileTestWriteId(archive, 1, 0, FileTestContent(50, round, true));
        FileCloseArchive(archive);
    }
}

// Links share stored data; deleting one id leaves the other readable.
TEST_F(ExeFileArchive, LinkedIdsShareTheirStreams) {
    const HArchive archive = FileTestOpenArchive("links.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    const FileBytes content = FileTestContent(900, 8, true);
    FileTestWriteId(archive, 40, 0, content);
    FileTestWriteId(archive, 40, 3, FileTestContent(10, 1, false));
    ASSERT_TRUE(ExeFileLink(static_cast<CExeArchiveFile*>(FileGetImpl(archive)), 44, 40));
    FileId lowest = 0;
    FileId highest = 0;
    EXPECT_TRUE(FileGetLinkedIdRange(archive, 44, &lowest, &highest));
    EXPECT_EQ(40u, lowest);
    EXPECT_EQ(44u, highest);
    EXPECT_EQ(content, FileTestReadId(archive, 44));
    EXPECT_TRUE(FileDeleteId(archive, 40));
    EXPECT_FALSE(FileDeleteId(archive, 40));
    EXPECT_EQ(content, FileTestReadId(archive, 44));
    EXPECT_FALSE(FileGetLinkedIdRange(archive, 40, &lowest, &highest));
    EXPECT_EQ(0u, lowest);
    FileTestCloseArchive(archive);
}

// Batched changes are committed when auto-commit comes back on.
TEST_F(ExeFileArchive, AutoCommitOffBatchesChanges) {
    const HArchive archive = FileTestOpenArchive("batch.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    FileSetAutoCommit(archive, false);
    for (FileId id = 1; id <= 50; ++id)
        FileTestWriteId(archive, id, 0, FileTestContent(64, id, true));
    FileSetAutoCommit(archive, true);
    FileTestCloseArchive(archive);
    EXPECT_FALSE(FileTestHeaderFlags(TestTempPath("batch.dat")) & FILE_TEST_HEADER_FLAG_MODIFYING);

    const HArchive again = FileTestOpenArchive("batch.dat", FILE_OPEN_READ);
    for (FileId id = 1; id <= 50; ++id)
        EXPECT_EQ(FileTestContent(64, id, true), FileTestReadId(again, id));
    FileTestCloseArchive(again);
}

// Stored data whose trailer or payload does not decode count as corrupt, as
// a failed CRC does (the CRC covers them as they were written).
TEST_F(ExeFileArchive, BadTrailersAndPayloadsAreCorrupt) {
    const FileBytes payload = FileTestContent(200, 2, false);
    struct Case {
        const char* what;
        std::vector<uint8_t> trailer;
        bool corrupt;
    };
    const Case kCases[] = {
        {"payload is the content", {8, 0, 1, 0x80, 0, 0, 0, 0}, false},
        {"walk ends short", {6, 0, 1, 0x80, 0, 0, 0, 0}, true},
        {"unknown required record", {8, 0, 2, 0x80, 0, 0, 0, 0}, true},
        {"record shorter than its head", {2, 0, 1, 0, 0, 0, 0, 0}, true},
        {"optional record skipped", {8, 0, 2, 0, 1, 2, 3, 4, 8, 0, 1, 0x80, 0, 0, 0, 0}, false},
        {"noise claimed compressed", {8, 0, 1, 0x80, 0, 1, 0, 0}, true},
        {"claims 4 GiB", {8, 0, 1, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, true},
    };
    const HArchive archive = FileTestOpenArchive("trailer.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    CExeArchiveFile* const impl = static_cast<CExeArchiveFile*>(FileGetImpl(archive));
    FileId id = 1;
    for (const Case& c : kCases) {
        FileBytes stored = payload;
        stored.insert(stored.end(), c.trailer.begin(), c.trailer.end());
        CCritSectLock lock(IExeFileLock());
        IExeFileWriteRaw(impl, id++, 0, stored.data(), (uint32_t)stored.size(), (uint32_t)c.trailer.size());
    }
    FileTestCloseArchive(archive);

    CTestLogCapture log;
    const HArchive again = FileTestOpenArchive("trailer.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, again);
    id = 1;
    for (const Case& c : kCases) {
        const FileBytes content = FileTestReadId(again, id);
        EXPECT_EQ(c.corrupt ? FileBytes{} : payload, content) << c.what;
        const std::string line = "File 0x" + std::to_string(id) + " stream 0x0 is corrupt";
        EXPECT_EQ(c.corrupt, log.Text().find(line) != std::string::npos) << c.what;
        ++id;
    }
    FileTestCloseArchive(again);
}
