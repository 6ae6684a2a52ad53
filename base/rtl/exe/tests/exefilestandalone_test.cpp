// Ordinary files through the file layer and the real I/O executive: whole
// reads shared between opens, ordered writes, the cut at close, and safe
// writes that keep the old content until the new one is on disk.

#include "base/rtl/exe/tests/exefiletestutil.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

using testing::ExitedWithCode;

namespace {

using ExeFileStandalone = FileTestFixture;

FileBytes Filled(size_t bytes, char ch) {
    return FileBytes(bytes, (uint8_t)ch);
}

void Write(HFile file, const FileBytes& content) {
    static const uint8_t kNothing = 0;
    FileWrite(file, content.empty() ? &kNothing : content.data(), (uint32_t)content.size());
}

} // namespace

// The content is read whole at the first open and shared by later opens; a
// write replaces it for every open at once, before it reaches the disk.
TEST_F(ExeFileStandalone, ContentIsReadOnceAndShared) {
    const FileBytes content = FileTestContent(3000, 1, true);
    FileTestWrite(TestTempPath("plain.txt"), content);
    uint32_t error = 0xEEEE;
    const HFile first = FileTestOpenPath("plain.txt", FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(FILE_SUCCESS, error);
    {
        CTestDiskCalls reads;
        const HFile second = FileTestOpenPath("plain.txt", FILE_OPEN_READ);
        ASSERT_NE(nullptr, second);
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        const void* const data1 = FileLock(first, &bytes1);
        const void* const data2 = FileLock(second, &bytes2);
        EXPECT_EQ(data1, data2);
        EXPECT_TRUE(FileIsReady(second));
        EXPECT_LE(reads.Reads(), 1u) << "only the first open's read, if it was still pending";
        ASSERT_EQ(content.size(), bytes1);
        EXPECT_EQ(0, memcmp(content.data(), data1, bytes1));
        FileUnlock(first, data1);
        FileUnlock(second, data2);

        const FileBytes written = Filled(10, 'w');
        Write(first, written);
        EXPECT_EQ(written, FileTestLockCopy(second));
        const HFile third = FileTestOpenPath("plain.txt", FILE_OPEN_READ);
        EXPECT_EQ(written, FileTestLockCopy(third)) << "a new open shares what was written";
        FileClose(second);
        FileClose(third);
    }
    FileClose(first);
    EXPECT_TRUE(TestWaitUntil([] { return FileTestRead(TestTempPath("plain.txt")) == Filled(10, 'w'); }));
}

// Without safe writes a shorter content leaves the old tail on disk until
// the last close cuts the file to the content's length.
TEST_F(ExeFileStandalone, ShorterContentIsCutAtClose) {
    FileTestWrite(TestTempPath("cut.txt"), Filled(100, 'o'));
    const HFile file = FileTestOpenPath("cut.txt", FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, file);
    Write(file, Filled(50, 'n'));
    ASSERT_TRUE(TestWaitUntil([] { return !IExeFileGetBytesInFlight(); }));
    FileBytes expected = Filled(50, 'n');
    expected.resize(100, 'o');
    EXPECT_EQ(expected, FileTestRead(TestTempPath("cut.txt")));
    FileClose(file);
    EXPECT_TRUE(TestWaitUntil([] { return TestFileSize(TestTempPath("cut.txt")) == 50; }));
    EXPECT_EQ(Filled(50, 'n'), FileTestRead(TestTempPath("cut.txt")));
}

// Writes made while one is outstanding wait for it and go out one at a time
// in the order they were made.
TEST_F(ExeFileStandalone, WritesGoOutOneAtATimeInOrder) {
    const HFile file = FileTestOpenPath("ordered.txt", FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, file);
    {
        CTestDiskCalls recorder(CTestDiskCalls::TEST_DISK_HOLD_WRITES);
        Write(file, Filled(100, 'a'));
        ASSERT_TRUE(TestWaitUntil([&] { return recorder.Holding(); }));
        Write(file, Filled(50, 'b'));
        Write(file, Filled(150, 'c'));
        EXPECT_EQ(1u, recorder.Writes().size()) << "the later writes wait in the queue";
        recorder.Release();
        // The wait covers the queued writes too.
        EXPECT_TRUE(FileWaitWritten(file));
        const std::vector<CTestDiskCalls::Write> records = recorder.Writes();
        ASSERT_EQ(3u, records.size());
        const char firsts[] = {'a', 'b', 'c'};
        const size_t sizes[] = {100, 50, 150};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(0u, records[i].offset);
            EXPECT_EQ(sizes[i], records[i].bytes);
            EXPECT_EQ(firsts[i], records[i].first);
        }
    }
    FileClose(file);
    EXPECT_TRUE(TestWaitUntil([] { return FileTestRead(TestTempPath("ordered.txt")) == Filled(150, 'c'); }));
}

// A safe write of any length replaces the file whole through a temporary
// file; later writes, safe or not, reach the new file.
TEST_F(ExeFileStandalone, SafeWritesReplaceTheFile) {
    const std::string path = TestTempPath("prefs.ini");
    FileTestWrite(path, Filled(100, 'o'));
    const HFile file = FileTestOpenPath("prefs.ini", FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_SAFE_WRITE);
    ASSERT_NE(nullptr, file);
    for (const FileBytes& content : {Filled(150, 'l'), Filled(150, 's'), Filled(30, 't'), FileBytes{}}) {
        Write(file, content);
        // Once the wait returns, the new content has taken the file's place.
        EXPECT_TRUE(FileWaitWritten(file));
        EXPECT_EQ(content, FileTestRead(path)) << content.size();
        EXPECT_TRUE(TestFindReplacements(path).empty());
    }
    FileClose(file);

    const HFile plain = FileTestOpenPath("prefs.ini", FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, plain) << "the replaced file is free again";
    Write(plain, Filled(20, 'p'));
    FileClose(plain);
    EXPECT_TRUE(TestWaitUntil([&] { return FileTestRead(path) == Filled(20, 'p'); }));
}

// The process dies after the new content is on disk in the temporary file
// and before the rename: the file still holds its old content whole.
TEST_F(ExeFileStandalone, SafeWriteKeepsTheOldContentWhenTheProcessDies) {
    const std::string path = TestTempPath("crash.ini");
    const FileBytes old = FileTestContent(4000, 1, true);
    const FileBytes fresh = FileTestContent(6000, 2, false);
    FileTestWrite(path, old);
    EXPECT_EXIT(
        {
            IExeFileSetReplaceProc([](const char16_t*, const char16_t*) -> bool { std::_Exit(3); });
            const HFile file = FileTestOpenPath("crash.ini", FILE_OPEN_WRITE | FILE_OPEN_SAFE_WRITE);
            Write(file, fresh);
            for (;;)
                std::this_thread::yield();
        },
        ExitedWithCode(3), "");
    EXPECT_EQ(old, FileTestRead(path));
    const std::vector<std::string> stale = TestFindReplacements(path);
    ASSERT_EQ(1u, stale.size());
    EXPECT_EQ(fresh, FileTestRead(stale[0])) << "the replacement was complete";

    // A stale temporary file does not disturb the next safe write.
    const FileBytes last = Filled(10, 'z');
    const HFile file = FileTestOpenPath("crash.ini", FILE_OPEN_WRITE | FILE_OPEN_SAFE_WRITE);
    Write(file, last);
    FileClose(file);
    EXPECT_TRUE(TestWaitUntil([&] { return FileTestRead(path) == last; }));
    EXPECT_EQ(stale, TestFindReplacements(path)) << "the next write took a name of its own";
}

// A replacement that cannot be written leaves the old file alone.
TEST_F(ExeFileStandalone, SafeWriteThatFailsKeepsTheOldContent) {
    const std::string path = TestTempPath("failed.ini");
    FileTestWrite(path, Filled(64, 'o'));
    CTestLogCapture log;
    const HFile file = FileTestOpenPath("failed.ini", FILE_OPEN_WRITE | FILE_OPEN_SAFE_WRITE);
    ASSERT_NE(nullptr, file);
    {
        CTestDiskCalls failing(CTestDiskCalls::TEST_DISK_FAIL_WRITES);
        Write(file, Filled(80, 'n'));
        EXPECT_FALSE(FileWaitWritten(file));
        EXPECT_NE(std::string::npos, log.Text().find("Kept the old content"));
    }
    // A later write that succeeds is what counts.
    Write(file, Filled(70, 'm'));
    EXPECT_TRUE(FileWaitWritten(file));
    EXPECT_EQ(Filled(70, 'm'), FileTestRead(path));
    Write(file, Filled(64, 'o'));
    EXPECT_TRUE(FileWaitWritten(file));
    FileClose(file);
    ASSERT_TRUE(TestFileWaitIdle());
    EXPECT_EQ(Filled(64, 'o'), FileTestRead(path));
    EXPECT_TRUE(TestFindReplacements(path).empty());
}

// Text comes back as UTF-16 with its mark and a terminator, whatever the
// file held.
TEST_F(ExeFileStandalone, LockTextIsAlwaysMarkedAndTerminated) {
    struct Case {
        const char* what;
        FileBytes content;
        std::u16string text; // after the mark
        uint32_t bytes;
    };
    const Case kCases[] = {
        {"UTF-16", {0xFF, 0xFE, 'h', 0, 'i', 0}, u"hi", 6},
        {"UTF-16, odd length", {0xFF, 0xFE, 'h', 0, 'i'}, u"h\u0069", 5},
        {"UTF-16 big-endian", {0xFE, 0xFF, 0, 'h', 0, 'i'}, u"hi", 6},
        {"UTF-16 big-endian, odd length", {0xFE, 0xFF, 0, 'h', 'i'}, u"h\u0069", 5},
        {"8-bit", {'h', 'e', 'l', 'l', 'o'}, u"hello", 12},
        {"UTF-8", {'a', 0xC3, 0xA9, 'b'}, u"a\u00E9b", 8},
        {"UTF-8 with its own mark, which is dropped", {0xEF, 0xBB, 0xBF, 'k', 0xC3, 0xA9}, u"k\u00E9", 6},
        {"8-bit text ends at a NUL", {'a', 0, 'b'}, u"a", 4},
        {"one byte", {'x'}, u"x", 4},
        {"empty", {}, u"", 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FileTestWrite(TestTempPath("text.txt"), c.content);
        const HFile file = FileTestOpenPath("text.txt", FILE_OPEN_READ);
        ASSERT_NE(nullptr, file);
        uint32_t bytes = 0;
        const char16_t* const text = FileLockText(file, &bytes);
        EXPECT_EQ(c.bytes, bytes);
        EXPECT_EQ(0xFEFF, text[0]);
        EXPECT_EQ(c.text, std::u16string(text + 1));
        // Terminated right after the text, also when its length is odd.
        EXPECT_EQ(0, text[(bytes + 1) / 2]);
        FileUnlock(file, text);
        FileClose(file);
        ASSERT_TRUE(TestFileWaitIdle());
    }
}

// Opening: what the path and the file allow.
TEST_F(ExeFileStandalone, OpenErrors) {
    uint32_t error = 0;
    EXPECT_EQ(nullptr, FileTestOpenPath("missing.txt", FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_EQ(nullptr, FileTestOpenPath("nofolder/file.txt", FILE_OPEN_WRITE, &error));
    EXPECT_EQ(FILE_ERROR_PATH_NOT_FOUND, error);
    const std::u16string tooLong = TestWiden(TestTempPath(std::string(300, 'x')));
    EXPECT_EQ(nullptr, FileOpen(tooLong.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_PATH_NOT_FOUND, error);
    EXPECT_FALSE(FileDelete(tooLong.c_str(), &error));
    EXPECT_EQ(FILE_ERROR_PATH_NOT_FOUND, error);
    EXPECT_FALSE(FileDelete(TestWiden(TestTempPath("missing.txt")).c_str(), &error));
    EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, error);

    // Too large to read whole: refused for reading, fine otherwise.
    const std::string huge = TestTempPath("huge.bin");
    FileTestWrite(huge, {});
    std::error_code resizeError;
    std::filesystem::resize_file(huge, (uintmax_t)EXE_FILE_MAX_CONTENT + 1, resizeError);
    ASSERT_FALSE(resizeError) << resizeError.message();
    EXPECT_EQ(nullptr, FileTestOpenPath("huge.bin", FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, error);
    const HFile file = FileTestOpenPath("huge.bin", 0, &error);
    EXPECT_NE(nullptr, file);
    FileClose(file);
}

// The time is the file's last write time as it was at the open.
TEST_F(ExeFileStandalone, TimeIsTheLastWriteAtOpen) {
    const std::string path = TestTempPath("dated.txt");
    FileTestWrite(path, Filled(5, 'd'));
    // 2001-01-01 00:00 UTC.
    ASSERT_TRUE(TestSetFileTime(path, 978307200));
    const HFile file = FileTestOpenPath("dated.txt", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0x01C07385C89DC000u, FileGetTime(file));
    Write(file, Filled(3, 'x'));
    EXPECT_EQ(0x01C07385C89DC000u, FileGetTime(file));
    FileClose(file);
}

// A link laid at the name a replacement once always took, pointing at a file
// the user can write, is never followed: that file keeps its content.
TEST_F(ExeFileStandalone, SafeWriteNeverFollowsALinkBesideTheFile) {
    const std::string path = TestTempPath("shot.jpg");
    const std::string victim = TestTempPath("victim.txt");
    FileTestWrite(victim, Filled(12, 'v'));
    ASSERT_TRUE(TestMakeLink(victim, path + ".ks-new"));
    const FileBytes content = Filled(40, 'j');
    uint32_t error = 0xEEEE;
    EXPECT_TRUE(FileWriteWhole(TestWiden(path).c_str(), content.data(), (uint32_t)content.size(), &error));
    EXPECT_EQ(FILE_SUCCESS, error);
    EXPECT_EQ(content, FileTestRead(path));
    EXPECT_EQ(Filled(12, 'v'), FileTestRead(victim));
    const std::vector<std::string> left = TestFindReplacements(path);
    ASSERT_EQ(1u, left.size()) << "only the link";
    EXPECT_EQ(path + ".ks-new", left[0]);
}

// A new file is made at its name or not at all: a file there (on disk or
// held open here) keeps its content, and a link there, dangling or not, is
// never followed. What is made is the user's alone.
TEST_F(ExeFileStandalone, NewFilesAreMadeOnlyWhereNothingStands) {
    const std::string victim = TestTempPath("victim.txt");
    FileTestWrite(victim, Filled(12, 'v'));
    FileTestWrite(TestTempPath("present.txt"), Filled(5, 'p'));
    ASSERT_TRUE(TestMakeLink(victim, TestTempPath("link.txt")));
    ASSERT_TRUE(TestMakeLink(TestTempPath("absent.txt"), TestTempPath("dangling.txt")));
    const HFile held = FileTestOpenPath("held.txt", FILE_OPEN_WRITE);
    ASSERT_NE(nullptr, held);
    for (const char* name : {"present.txt", "link.txt", "dangling.txt", "held.txt"}) {
        uint32_t error = 0;
        EXPECT_EQ(nullptr, FileTestOpenPath(name, FILE_OPEN_WRITE | FILE_OPEN_NEW, &error)) << name;
        EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, error) << name;
    }
    FileClose(held);
    EXPECT_EQ(Filled(12, 'v'), FileTestRead(victim));
    EXPECT_EQ(Filled(5, 'p'), FileTestRead(TestTempPath("present.txt")));
    EXPECT_FALSE(TestFileExists(TestTempPath("absent.txt")));

    const HFile file = FileTestOpenPath("fresh.txt", FILE_OPEN_WRITE | FILE_OPEN_NEW);
    ASSERT_NE(nullptr, file);
    Write(file, Filled(7, 'f'));
    EXPECT_TRUE(FileWaitWritten(file));
    FileClose(file);
    EXPECT_EQ(Filled(7, 'f'), FileTestRead(TestTempPath("fresh.txt")));
    EXPECT_EQ(0600u, TestFileMode(TestTempPath("fresh.txt")));
}

// A whole write that meets a full disk fails alone: the process goes on,
// a new file leaves nothing behind, and an old one keeps its content.
TEST_F(ExeFileStandalone, FullDiskFailsAnOrdinaryFileWithoutEndingTheProgram) {
    const std::string fresh = TestTempPath("full-new.jpg");
    const std::string old = TestTempPath("full-old.ini");
    FileTestWrite(old, Filled(30, 'o'));
    const FileBytes content = Filled(64, 'n');
    {
        CTestDiskCalls full(CTestDiskCalls::TEST_DISK_FULL);
        for (const std::string& path : {fresh, old}) {
            SCOPED_TRACE(path);
            uint32_t error = 0xEEEE;
            EXPECT_FALSE(
                FileWriteWhole(TestWiden(path).c_str(), content.data(), (uint32_t)content.size(), &error));
            EXPECT_TRUE(TestFindReplacements(path).empty());
        }
    }
    ASSERT_TRUE(TestFileWaitIdle());
    EXPECT_FALSE(TestFileExists(fresh)) << "no empty file";
    EXPECT_EQ(Filled(30, 'o'), FileTestRead(old));

    uint32_t error = 0xEEEE;
    EXPECT_TRUE(FileWriteWhole(TestWiden(fresh).c_str(), content.data(), (uint32_t)content.size(), &error))
        << "space again";
    EXPECT_EQ(content, FileTestRead(fresh));
}
