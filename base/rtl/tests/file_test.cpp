// The file layer: file-id paths, opening archive streams with each set of
// flags, the default archive, and the checks whose failure is fatal.

#include "base/rtl/exe/tests/exefiletestutil.h"
#include "base/rtl/core/handleseam.h"
#include "base/rtl/core/prop.h"

namespace {

using FileLayer = FileTestFixture;

// Builds the path in a local buffer and returns it as a string. The encoded characters are all 256
// or higher, so none can be mistaken for the terminator.
std::u16string IdPath(FileId fileId, uint8_t stream = 0) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdStreamPath(path, FILE_ID_PATH_CHARS, fileId, stream);
    return path;
}

// A writable archive made the default one for the test's length.
struct DefaultArchive {
    explicit DefaultArchive(const std::string& name) {
        // The archive needs both flags, because a stream may not be opened with a read or write
        // flag its archive lacks.
        m_archive = FileTestOpenArchive(name, FILE_OPEN_READ | FILE_OPEN_WRITE);
        EXPECT_NE(nullptr, m_archive);
        FileSetDefaultArchive(m_archive);
    }
    // Closing also clears the default archive, so the next test starts without one.
    ~DefaultArchive() { FileTestCloseArchive(m_archive); }
    HArchive m_archive;
};

} // namespace

TEST(FileIdPath, MakeAndExtract) {
    struct Case {
        FileId id;
        uint8_t stream;
        std::u16string path;
    };
    // The path holds fileId - 1 in base 65280, low digit first, with 256 added to each digit. For
    // 65281 that is 65280, digits 0 and 1, so the characters are 256 and 257. A stream other than
    // 0 adds a third character of 256 + stream: 5 becomes 261. The inner braces list the
    // characters of the string; they are not a count and a fill character.
    const Case kCases[] = {
        {1, 0, {256, 256}},
        {65280, 0, {65535, 256}},
        {65281, 0, {256, 257}},
        {45, 5, {300, 256, 261}},
        {FILE_ID_PATH_MAX, 255, {65535, 65535, 511}},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.path, IdPath(c.id, c.stream)) << c.id;
        // Starts at a value no case uses, so an output left unwritten shows up.
        uint8_t stream = 99;
        EXPECT_EQ(c.id, ExtractArchiveFileId(c.path.c_str(), &stream));
        EXPECT_EQ(c.stream, stream);
    }
    char16_t two[3];
    FileMakeIdPath(two, 3, 65281);
    EXPECT_EQ(std::u16string({256, 257}), std::u16string(two));

    // Stream 256 + 0 names stream 0; anything of fewer or lower characters is
    // an ordinary path.
    uint8_t stream = 99;
    EXPECT_EQ(1u, ExtractArchiveFileId(std::u16string({256, 256, 256}).c_str(), &stream));
    EXPECT_EQ(0, stream);
    // In turn: a third character below 256, four characters, only one, a second character below
    // 256, two ordinary paths and the empty string. Each gives id 0, which no valid path encodes.
    // The stream pointer may be null.
    for (const std::u16string& path :
         {std::u16string({300, 256, 5}), std::u16string({300, 256, 261, 262}), std::u16string({300}),
          std::u16string({300, 65}), std::u16string(u"C:\\x"), std::u16string(u"/tmp/a.dat"),
          std::u16string()})
        EXPECT_EQ(0u, ExtractArchiveFileId(path.c_str(), nullptr));
}

TEST(FileIdPathDeathTest, IdsPathsCannotHold) {
    char16_t path[FILE_ID_PATH_CHARS];
    // Id 0 is reserved to mean that a path is not a file-id path, so it cannot be encoded.
    EXPECT_DEATH(FileMakeIdPath(path, 3, 0), "Assertion: fileId");
    EXPECT_DEATH(FileMakeIdPath(path, 3, FILE_ID_PATH_MAX + 1), "Assertion: fileId <= FILE_ID_PATH_MAX");
    // The stream form demands the full buffer size whatever the stream number is.
    EXPECT_DEATH(FileMakeIdStreamPath(path, 3, 1, 1), "Assertion: dstChars >= FILE_ID_PATH_CHARS");
}

// Each set of flags on a present and a missing stream.
TEST_F(FileLayer, OpenFlagsOnPresentAndMissingStreams) {
    DefaultArchive archive("flags.dat");
    FileTestWriteId(nullptr, 7, 0, FileTestContent(30, 7, true));
    struct Case {
        FileId id;
        uint32_t flags;
        bool opens;
    };
    // Flags of 0 still find out whether a stream is present. Opening with write succeeds on a
    // missing stream, but the handle is closed here without a write, so stream 8 stays missing for
    // the cases after it and for the check below the loop.
    const Case kCases[] = {
        {7, 0, true},
        {8, 0, false},
        {7, FILE_OPEN_READ, true},
        {8, FILE_OPEN_READ, false},
        {8, FILE_OPEN_WRITE, true},
        {8, FILE_OPEN_READ | FILE_OPEN_WRITE, true},
    };
    // Taken after the default archive is open, so its handle is part of the baseline.
    const uint32_t handles = IHandleGetAllocCount();
    for (const Case& c : kCases) {
        uint32_t error = 0xEEEE;
        const HFile file = FileOpenId(c.id, c.flags, &error);
        EXPECT_EQ(c.opens, file != nullptr) << c.id << " " << c.flags;
        EXPECT_EQ(c.opens ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND, error);
        if (file)
            FileClose(file);
        EXPECT_EQ(handles, IHandleGetAllocCount()) << "a failed open leaves no handle behind";
    }
    EXPECT_FALSE(FileExistsId(nullptr, 8, 0)) << "opens without a write create nothing";

    // A read-write open of a missing stream creates it with its first write.
    const HFile file = FileOpenId(8, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(nullptr, file);
    const FileBytes content = FileTestContent(500, 8, true);
    FileWrite(file, content.data(), (uint32_t)content.size());
    // The handle reads back its own write before it is closed; the check after the close goes
    // through a new open.
    EXPECT_EQ(content, FileTestLockCopy(file));
    FileClose(file);
    EXPECT_TRUE(FileExistsId(nullptr, 8, 0));
    EXPECT_EQ(content, FileTestReadId(archive.m_archive, 8));
}

// File-id paths name the default archive's files and streams.
TEST_F(FileLayer, IdPathsNameTheDefaultArchive) {
    DefaultArchive archive("paths.dat");
    const FileBytes main = FileTestContent(70, 1, true);
    const FileBytes side = FileTestContent(80, 2, false);
    uint32_t error = 0xEEEE;
    // 70000 lies past 65280, so this path needs the second digit: 69999 is 1 * 65280 + 4719,
    // giving the characters 4975 and 257.
    HFile file = FileOpen(IdPath(70000).c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    FileWrite(file, main.data(), (uint32_t)main.size());
    FileClose(file);
    file = FileOpen(IdPath(70000, 4).c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    FileWrite(file, side.data(), (uint32_t)side.size());
    FileClose(file);

    // A null archive means the default one, so this call and the next look in the same archive,
    // once implicitly and once by handle.
    EXPECT_TRUE(FileExistsIdPath(nullptr, IdPath(70000).c_str()));
    EXPECT_TRUE(FileExistsIdPath(archive.m_archive, IdPath(70000, 4).c_str()));
    EXPECT_FALSE(FileExistsIdPath(nullptr, IdPath(70000, 5).c_str()));
    EXPECT_FALSE(FileExistsIdPath(nullptr, u"plain.txt"));
    file = FileOpen(IdPath(70000, 4).c_str(), FILE_OPEN_READ, &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(side, FileTestLockCopy(file));
    FileClose(file);
    // Stream 0 still holds its own content after stream 4 of the same id was written.
    EXPECT_EQ(main, FileTestReadId(nullptr, 70000));

    EXPECT_EQ(nullptr, FileOpen(IdPath(70001).c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_TRUE(FileDelete(IdPath(70000).c_str(), &error));
    EXPECT_EQ(FILE_SUCCESS, error);
    // Deleting a stream that is already gone is an ordinary failure with an error code, not a
    // fatal one.
    EXPECT_FALSE(FileDelete(IdPath(70000).c_str(), &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
}

// Closing the default archive clears it: a later open without an archive is
// wrong use.
TEST_F(FileLayer, ClosingTheDefaultArchiveClearsIt) {
    {
        DefaultArchive archive("default.dat");
        // The lookup works while the default archive is set, which shows that the death below
        // comes from the close.
        EXPECT_FALSE(FileExistsId(nullptr, 1, 0));
    }
    EXPECT_DEATH(FileExistsId(nullptr, 1, 0), "Assertion: archivePtr");
}

// A stream's handle keeps its archive open after the archive's own handle
// has closed.
TEST_F(FileLayer, StreamHandleOutlivesItsArchiveHandle) {
    const HArchive archive = FileTestOpenArchive("outlive.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, archive);
    const HFile file = FileOpenStream(archive, 3, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(nullptr, file);
    // Only the archive's own handle goes here; the write below must still reach the file through
    // the stream's handle.
    FileCloseArchive(archive);
    const FileBytes content = FileTestContent(40, 3, true);
    FileWrite(file, content.data(), (uint32_t)content.size());
    FileClose(file);
    // Closing the stream lets go of the last handle on the archive. The test waits for file work
    // to finish before it opens the same file again.
    ASSERT_TRUE(TestFileWaitIdle());
    const HArchive again = FileTestOpenArchive("outlive.dat", FILE_OPEN_READ);
    EXPECT_EQ(content, FileTestReadId(again, 3));
    FileTestCloseArchive(again);
}

// An archive takes from another the streams it lacks; what it holds stays
// as it is, and a second copy finds nothing more to take.
TEST_F(FileLayer, CopyMissingStreamsKeepsWhatTheDestinationHolds) {
    const HArchive source = FileTestOpenArchive("shipped.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    const HArchive destination = FileTestOpenArchive("player.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, destination);
    // ASSERT_NE needs a function returning void, which this lambda is. A failure leaves only the
    // lambda, not the whole test.
    const auto write = [](HArchive archive, FileId fileId, const FileBytes& content) {
        const HFile file = FileOpenStream(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, file);
        FileWrite(file, content.data(), (uint32_t)content.size());
        FileClose(file);
    };
    const FileBytes shippedA = FileTestContent(300, 1, true);
    const FileBytes shippedB = FileTestContent(200, 2, true);
    const FileBytes players = FileTestContent(100, 3, true);
    write(source, 11, shippedA);
    write(source, 12, shippedB);
    write(destination, 12, players);

    // The result counts the streams copied. Stream 11 is taken; stream 12 exists on both sides, so
    // the destination's content wins even though the source's differs.
    EXPECT_EQ(1u, FileCopyMissingStreams(source, destination, nullptr, nullptr));
    EXPECT_EQ(shippedA, FileTestReadId(destination, 11));
    EXPECT_EQ(players, FileTestReadId(destination, 12));
    EXPECT_EQ(0u, FileCopyMissingStreams(source, destination, nullptr, nullptr));
    // An archive takes nothing from itself.
    EXPECT_EQ(0u, FileCopyMissingStreams(destination, destination, nullptr, nullptr));
    FileTestCloseArchive(source);
    FileTestCloseArchive(destination);
}

// Handles of every kind on one archive, made inside each death test's child:
// the parent holds nothing open that the child would need.
struct FatalSetup {
    FatalSetup() {
        archive = FileTestOpenArchive("fatal.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
        // Written before the handles below are opened, since a read-only open of a missing stream
        // would fail.
        FileTestWriteId(archive, 1, 0, FileTestContent(10, 1, true));
        readOnly = FileTestOpenArchive("fatal.dat", FILE_OPEN_READ);
        writeOnly = FileOpenStream(archive, 1, 0, FILE_OPEN_WRITE, nullptr);
        readable = FileOpenStream(archive, 1, 0, FILE_OPEN_READ, nullptr);
        // Stream 2 has never been written. Opening it for reading and writing still succeeds,
        // which gives a handle with nothing to lock.
        unwritten = FileOpenStream(archive, 2, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        // Leaves the child without any assertion text, so a broken setup fails the death test
        // instead of passing for the expected death.
        if (!archive || !readOnly || !writeOnly || !readable || !unwritten)
            _exit(99);
    }
    HArchive archive;
    HArchive readOnly;
    HFile writeOnly;
    HFile readable;
    HFile unwritten;
    uint32_t bytes = 0;
};

TEST_F(FileLayer, WrongUseIsFatal) {
    // The temporary is built inside the macro's statement, so only the child process opens these
    // handles. It has no destructor that closes them; they end with the child.
    EXPECT_DEATH(FileLock(FatalSetup().writeOnly, nullptr), "Assertion: m_flags & FILE_OPEN_READ");
    EXPECT_DEATH(FileIsReady(FatalSetup().writeOnly), "Assertion: m_flags & FILE_OPEN_READ");
    EXPECT_DEATH(FileWrite(FatalSetup().readable, "x", 1), "Assertion: m_flags & FILE_OPEN_WRITE");
    // Null data is refused even for a length of zero.
    EXPECT_DEATH(FileWrite(FatalSetup().writeOnly, nullptr, 0), "Assertion: data");
    EXPECT_DEATH(
        {
            FatalSetup setup;
            FileLock(setup.unwritten, &setup.bytes);
        },
        "Assertion: record");
    // A lock must be released before its handle is closed.
    EXPECT_DEATH(
        {
            FatalSetup setup;
            FileLock(setup.readable, &setup.bytes);
            FileClose(setup.readable);
        },
        "Assertion: !m_lockCount");
    EXPECT_DEATH(FileOpenStream(FatalSetup().archive, 0, 0, FILE_OPEN_READ, nullptr), "Assertion: fileId");
    // A stream's read and write flags must be a subset of its archive's: write asked of a
    // read-only archive leaves the write bit set and trips the check.
    EXPECT_DEATH(FileOpenStream(FatalSetup().readOnly, 1, 0, FILE_OPEN_WRITE, nullptr),
                 "Assertion: !\\(flags & \\(FILE_OPEN_READ \\| FILE_OPEN_WRITE\\) & ~source.m_flags\\)");
    // No default archive is set in this test, so an open by id alone has nothing to fall back on.
    EXPECT_DEATH(FileOpenId(1, FILE_OPEN_READ, nullptr), "Assertion: archivePtr");
    EXPECT_DEATH(FileOpen(nullptr, FILE_OPEN_READ, nullptr), "Assertion: path");
    uint32_t bytes = 0;
    EXPECT_DEATH(FileLock(nullptr, &bytes), "Assertion: filePtr");
    // An archive must be named by an ordinary path; a file-id path names something inside an
    // archive.
    EXPECT_DEATH(FileOpenArchive(IdPath(5).c_str(), FILE_OPEN_READ, nullptr, nullptr),
                 "Assertion: !ExtractArchiveFileId\\(path, 0\\)");
    // The default archive may be set only while the default property context is current. The child
    // switches to a newly created context first, so the call dies although the archive itself is
    // valid.
    EXPECT_DEATH(
        {
            FatalSetup setup;
            PropContextSet(PropContextCreate(PROP_CONTEXT_INTERACTIVE));
            FileSetDefaultArchive(setup.archive);
        },
        "Assertion: PropIsDefault\\(\\)");
}
