// The game archive end to end: its path from the command line or the base
// folder, and files written by id through the real asynchronous I/O and read
// back after a reopen. The program opening it at start-up is a program test.

#include "base/os/path.h"
#include "base/os/process.h"
#include "base/rtl/exe/gamearchive.h"
#include "base/rtl/exe/tests/exefiletestutil.h"

namespace {

using GameArchive = FileTestFixture;

std::u16string PathOf(const char16_t datPath[]) {
    char16_t path[OS_MAX_PATH];
    EXPECT_TRUE(GameArchiveGetPath(datPath, path, OS_MAX_PATH));
    return path;
}

std::u16string BaseDir() {
    char16_t dir[OS_BASE_DIR_CHARS];
    OsGetBaseDir(OS_BASE_DIR_CHARS, dir);
    return dir;
}

// The content of id: a few sizes, some compressible.
FileBytes ContentOf(FileId id) {
    return FileTestContent(id * 37 % 5000, id, id % 3 != 0);
}

} // namespace

TEST_F(GameArchive, PathIsTheOptionsOrTheBaseFolders) {
    EXPECT_EQ(u"/my data/game.dat", PathOf(u"/my data/game.dat"));
    EXPECT_EQ(u"x.dat", PathOf(u"x.dat"));
    EXPECT_EQ(BaseDir() + u"Kestrune.dat", PathOf(u""));
    EXPECT_EQ(BaseDir() + u"Kestrune.dat", PathOf(nullptr));
}

// A path that does not fit is refused whole: a cut one would open, and
// create, another file.
TEST_F(GameArchive, PathsThatDoNotFitAreRefused) {
    struct Case {
        unsigned chars;
        bool fits;
    };
    static const Case kCases[] = {
        {OS_MAX_PATH - 2, true},
        {OS_MAX_PATH - 1, true},
        {OS_MAX_PATH, false},
        {OS_MAX_PATH + 1, false},
    };
    const std::u16string folder = TestWiden(TestTempPath(""));
    for (const Case& c : kCases) {
        const std::u16string datPath = folder + std::u16string(c.chars - folder.size(), u'd');
        char16_t path[OS_MAX_PATH] = u"#";
        EXPECT_EQ(c.fits, GameArchiveGetPath(datPath.c_str(), path, OS_MAX_PATH)) << c.chars;
        EXPECT_EQ(c.fits ? datPath : u"", std::u16string(path)) << c.chars;
        if (c.fits)
            continue;
        uint32_t error = FILE_SUCCESS;
        EXPECT_EQ(nullptr, GameArchiveOpen(datPath.c_str(), &error)) << c.chars;
        EXPECT_EQ(FILE_ERROR_PATH_NOT_FOUND, error) << c.chars;
        // Nothing was made under the cut name.
        const std::u16string cut = datPath.substr(0, OS_MAX_PATH - 1);
        EXPECT_FALSE(TestFileExists(TestNarrow(cut))) << c.chars;
    }
    // The base folder's archive name too.
    char16_t small[16];
    EXPECT_FALSE(GameArchiveGetPath(nullptr, small, 16));
    EXPECT_EQ(u"", std::u16string(small));
}

// Open, write every id, close, open again and read every id back, all of it
// through the file layer's default archive and the executive's workers.
TEST_F(GameArchive, WritesByIdSurviveAReopen) {
    const std::u16string datPath = TestWiden(TestTempPath("game data.dat"));
    constexpr FileId IDS = 300;
    uint32_t error = 0xEEEE;
    ASSERT_NE(nullptr, GameArchiveOpen(datPath.c_str(), &error));
    EXPECT_EQ(FILE_SUCCESS, error);
    for (FileId id = 1; id <= IDS; ++id) {
        const HFile file = FileOpenId(id * 1000, FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file);
        const FileBytes content = ContentOf(id);
        FileWrite(file, content.data(), (uint32_t)content.size());
        FileClose(file);
    }
    GameArchiveClose();
    ASSERT_TRUE(TestFileWaitIdle());

    ASSERT_NE(nullptr, GameArchiveOpen(datPath.c_str(), &error));
    // Every read starts at its open and runs while the others are opened.
    std::vector<HFile> files;
    for (FileId id = 1; id <= IDS; ++id) {
        files.push_back(FileOpenId(id * 1000, FILE_OPEN_READ, &error));
        ASSERT_NE(nullptr, files.back()) << id;
    }
    for (FileId id = 1; id <= IDS; ++id) {
        EXPECT_EQ(ContentOf(id), FileTestLockCopy(files[id - 1])) << id;
        FileClose(files[id - 1]);
    }
    EXPECT_FALSE(FileExistsId(nullptr, 1, 0));
    GameArchiveClose();
}

// Without the option the archive is the base folder's, made when missing.
TEST_F(GameArchive, DefaultsToTheBaseFolder) {
    uint32_t error = 0xEEEE;
    ASSERT_NE(nullptr, GameArchiveOpen(nullptr, &error));
    GameArchiveClose();
    ASSERT_TRUE(TestFileWaitIdle());
    const std::u16string dir = BaseDir();
    const std::string path(dir.begin(), dir.end());
    EXPECT_TRUE(TestWaitUntil([&] { return FileTestRead(path + "Kestrune.dat").size() == 896; }));
}

// A file that is no archive is not opened, and stays as it was.
TEST_F(GameArchive, RefusesWhatIsNoArchive) {
    const FileBytes text = FileTestContent(100, 1, true);
    FileTestWrite(TestTempPath("notes.dat"), text);
    const std::u16string datPath = TestWiden(TestTempPath("notes.dat"));
    uint32_t error = 0;
    EXPECT_EQ(nullptr, GameArchiveOpen(datPath.c_str(), &error));
    EXPECT_EQ(FILE_ERROR_NOT_ARCHIVE, error);
    GameArchiveClose();
    EXPECT_EQ(text, FileTestRead(TestTempPath("notes.dat")));
}
