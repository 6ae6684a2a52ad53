// Stored forms through the file layer: what the archive keeps of a stream,
// stores of a stored form from outside (checked before anything is stored),
// and the wait for a commit that a writer reports its files by.

#include "base/rtl/exe/tests/exefiletestutil.h"

#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"

#include <atomic>
#include <thread>

namespace {

using ExeFileStored = FileTestFixture;

// The stored form the archive's storing rule makes of content.
struct StoredForm {
    FileBytes bytes;
    uint32_t extraBytes = 0;
};

StoredForm MakeStored(const FileBytes& content) {
    StoredForm form;
    form.bytes.resize(content.size());
    const uint32_t bytes =
        ExeArchiveStoreContent(form.bytes.data(), content.data(), (uint32_t)content.size(), &form.extraBytes);
    form.bytes.resize(bytes);
    return form;
}

bool WriteStored(HArchive archive, FileId fileId, const StoredForm& form) {
    static const uint8_t kNothing = 0;
    return FileWriteStored(archive, fileId, 0, form.bytes.empty() ? &kNothing : form.bytes.data(),
                           (uint32_t)form.bytes.size(), form.extraBytes);
}

// The archive as a crash right now would leave it: a copy of the file on
// disk, opened on its own.
HArchive OpenDiskCopy(const std::string& name, const std::string& copyName) {
    FileTestWrite(TestTempPath(copyName), FileTestRead(TestTempPath(name)));
    return FileTestOpenArchive(copyName, FILE_OPEN_READ);
}

} // namespace

// The info of a stream is its stored form as the storing rule made it, the
// CRC the archive keeps being that of the stored bytes; a stored form
// written elsewhere gives the same info and reads back as the same content.
TEST_F(ExeFileStored, InfoAndStoredCopiesMatchTheStoringRule) {
    const std::vector<FileBytes> contents = {
        FileTestContent(30000, 1, true), // compressed, with a trailer
        FileTestContent(5000, 2, false), // kept as it is
        FileBytes{},                     // empty
        FileTestContent(100, 3, true),   // too small to gain
    };
    const HArchive source = FileTestOpenArchive("info-src.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    const HArchive copy = FileTestOpenArchive("info-copy.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(source && copy);
    for (size_t index = 0; index < contents.size(); ++index) {
        SCOPED_TRACE(index);
        const FileId id = (FileId)index + 1;
        FileTestWriteId(source, id, 0, contents[index]);
        const StoredForm form = MakeStored(contents[index]);
        FileStoredInfo info{7, 7, 7};
        ASSERT_TRUE(FileGetStoredInfo(source, id, 0, &info));
        EXPECT_EQ(form.bytes.size(), info.storedBytes);
        EXPECT_EQ(form.extraBytes, info.extraBytes);
        EXPECT_EQ(CrcCompute(0, form.bytes.data(), form.bytes.size()), info.crc);

        ASSERT_TRUE(WriteStored(copy, id, form));
        FileStoredInfo copied{};
        ASSERT_TRUE(FileGetStoredInfo(copy, id, 0, &copied));
        EXPECT_EQ(info.storedBytes, copied.storedBytes);
        EXPECT_EQ(info.extraBytes, copied.extraBytes);
        EXPECT_EQ(info.crc, copied.crc);
        EXPECT_EQ(contents[index], FileTestReadId(copy, id));
    }
    FileStoredInfo absent{7, 7, 7};
    EXPECT_FALSE(FileGetStoredInfo(copy, 99, 0, &absent));
    EXPECT_FALSE(FileGetStoredInfo(copy, 1, 1, &absent));
    EXPECT_EQ(0u, absent.storedBytes + absent.extraBytes + absent.crc);
    FileTestCloseArchive(source);
    FileTestCloseArchive(copy);
}

// A stored form that would not decode is refused before anything is
// stored: a new stream stays absent, an old one keeps its content.
TEST_F(ExeFileStored, RefusedFormsStoreNothing) {
    const FileBytes payload = FileTestContent(300, 4, false);
    struct Case {
        const char* what;
        std::vector<uint8_t> trailer;
        uint32_t extraBytes; // as given with the form
    };
    const Case kCases[] = {
        {"walk ends short", {6, 0, 1, 0x80, 0, 0, 0, 0}, 8},
        {"unknown required record", {8, 0, 2, 0x80, 0, 0, 0, 0}, 8},
        {"record shorter than its head", {2, 0, 1, 0, 0, 0, 0, 0}, 8},
        {"claims 4 GiB", {8, 0, 1, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, 8},
        {"trailer longer than the form", {}, 400},
        {"trailer beyond what the archive keeps", {}, 70000},
    };
    const FileBytes old = FileTestContent(900, 5, true);
    const HArchive archive = FileTestOpenArchive("refused.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    FileTestWriteId(archive, 1, 0, old);
    CTestLogCapture log;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FileBytes stored = c.extraBytes > UINT16_MAX ? FileBytes(80000, 0) : payload;
        stored.insert(stored.end(), c.trailer.begin(), c.trailer.end());
        EXPECT_FALSE(FileWriteStored(archive, 1, 0, stored.data(), (uint32_t)stored.size(), c.extraBytes));
        EXPECT_FALSE(FileWriteStored(archive, 2, 0, stored.data(), (uint32_t)stored.size(), c.extraBytes));
        EXPECT_EQ(old, FileTestReadId(archive, 1));
        EXPECT_FALSE(FileExistsId(archive, 2, 0));
    }
    EXPECT_NE(std::string::npos, log.Text().find("File 0x2 stream 0x0: stored form refused"));
    // A trailer whose size the content limit forbids is refused as well.
    IExeFileSetContentLimit(1000);
    const StoredForm big = MakeStored(FileTestContent(5000, 6, true));
    ASSERT_EQ(8u, big.extraBytes);
    EXPECT_FALSE(WriteStored(archive, 2, big));
    IExeFileSetContentLimit(0);
    EXPECT_TRUE(WriteStored(archive, 2, big));
    FileTestCloseArchive(archive);
}

// A stream held open for reading sees the stored form written over it at
// its next lock, decoded.
TEST_F(ExeFileStored, OpenReadersSeeTheNewContent) {
    const FileBytes before = FileTestContent(8000, 7, true);
    const FileBytes after = FileTestContent(12000, 8, true);
    const HArchive archive = FileTestOpenArchive("reader.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    FileTestWriteId(archive, 3, 2, before);
    const HFile reader = FileOpenStream(archive, 3, 2, FILE_OPEN_READ, nullptr);
    ASSERT_NE(nullptr, reader);
    uint32_t bytes = 0;
    const void* const held = FileLock(reader, &bytes);
    ASSERT_EQ(before.size(), bytes);
    const StoredForm form = MakeStored(after);
    ASSERT_TRUE(
        FileWriteStored(archive, 3, 2, form.bytes.data(), (uint32_t)form.bytes.size(), form.extraBytes));
    // The lock taken before keeps its content.
    EXPECT_EQ(0, memcmp(before.data(), held, before.size()));
    FileUnlock(reader, held);
    EXPECT_EQ(after, FileTestLockCopy(reader));
    FileClose(reader);
    FileTestCloseArchive(archive);
}

// With auto-commit off nothing is on disk until the wait: then a crash
// (a copy of the file as it is) keeps every stream written before it. The
// wait does not return while the commit's writes cannot reach the disk.
TEST_F(ExeFileStored, WaitCommittedPutsTheChangesOnDisk) {
    const HArchive archive = FileTestOpenArchive("commit.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    EXPECT_TRUE(FileWaitCommitted(archive)) << "a new archive's first commit";
    FileSetAutoCommit(archive, false);
    std::vector<FileBytes> contents;
    for (FileId id = 1; id <= 20; ++id) {
        contents.push_back(FileTestContent(2000 + id * 37, id, id % 2 == 0));
        ASSERT_TRUE(WriteStored(archive, id, MakeStored(contents.back())));
    }
    ASSERT_TRUE(TestWaitUntil([] { return !IExeFileGetBytesInFlight(); }));
    {
        const HArchive crashed = OpenDiskCopy("commit.dat", "commit-before.dat");
        ASSERT_NE(nullptr, crashed);
        EXPECT_FALSE(FileExistsId(crashed, 1, 0)) << "nothing committed yet";
        FileTestCloseArchive(crashed);
    }

    std::atomic<int> result{-1};
    {
        CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_HOLD_WRITES);
        std::thread waiter([&] { result = FileWaitCommitted(archive) ? 1 : 0; });
        ASSERT_TRUE(TestWaitUntil([&] { return disk.Holding(); }));
        EXPECT_EQ(-1, result.load()) << "returned while the commit's writes were held";
        disk.Release();
        waiter.join();
    }
    EXPECT_EQ(1, result.load());
    const HArchive crashed = OpenDiskCopy("commit.dat", "commit-after.dat");
    ASSERT_NE(nullptr, crashed);
    for (FileId id = 1; id <= 20; ++id)
        EXPECT_EQ(contents[id - 1], FileTestReadId(crashed, id)) << id;
    FileTestCloseArchive(crashed);

    // Nothing changed since: the wait answers at once.
    EXPECT_TRUE(FileWaitCommitted(archive));
    FileSetAutoCommit(archive, true);
    FileTestCloseArchive(archive);
}

// A commit whose writes failed is not reported as done; an archive that
// cannot be written has no commits to wait for.
TEST_F(ExeFileStored, WaitCommittedReportsFailures) {
    const HArchive archive = FileTestOpenArchive("fail.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    ASSERT_TRUE(FileWaitCommitted(archive));
    {
        CTestLogCapture log;
        CTestDiskCalls disk(CTestDiskCalls::TEST_DISK_FAIL_WRITES);
        ASSERT_TRUE(WriteStored(archive, 1, MakeStored(FileTestContent(4000, 9, false))));
        EXPECT_FALSE(FileWaitCommitted(archive));
        EXPECT_NE(std::string::npos, log.Text().find("Write failed"));
    }
    FileTestCloseArchive(archive);

    const HArchive readOnly = FileTestOpenArchive("fail.dat", FILE_OPEN_READ);
    ASSERT_NE(nullptr, readOnly);
    EXPECT_FALSE(FileWaitCommitted(readOnly));
    FileTestCloseArchive(readOnly);
}
