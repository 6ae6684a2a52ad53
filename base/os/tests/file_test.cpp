/*
 * Runs the file, folder, search and disk-space calls against real entries under the test's
 * temporary folder. Each test sets up its files with plain system calls or helpers, makes the
 * call, then checks the result, often with errno or with the state on disk read back through
 * fstat, stat or access. Steps within a test build on each other: a file made or a descriptor held
 * early decides what a later call must answer.
 */
#include <gtest/gtest.h>

#include "base/os/file.h"
#include "base/rtl/core/str.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

TEST(OsFile, CreateModesAndSharing) {
    const std::u16string path = TestWidePath(TestGetTempDir() + "/data.bin");
    // Cleared first, so the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_EQ(-1, OsCreateFile(path.c_str(), OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING));
    EXPECT_EQ(ENOENT, errno);

    const int writer = OsCreateFile(path.c_str(), OS_FILE_ACCESS_READ | OS_FILE_ACCESS_WRITE,
                                    OS_FILE_SHARE_NONE, OS_FILE_CREATE_NEW);
    // Later checks write and fstat through this descriptor, so the test stops here if there is
    // none.
    ASSERT_GE(writer, 0);
    EXPECT_TRUE(fcntl(writer, F_GETFD) & FD_CLOEXEC);
    // These four bytes are what the size check after the refused opens looks for.
    ASSERT_EQ(4, write(writer, "data", 4));
    // The file is also held exclusively at this point, yet creating a new one reports that the
    // name exists, not that it is busy.
    EXPECT_EQ(-1, OsCreateFile(path.c_str(), OS_FILE_ACCESS_WRITE, OS_FILE_SHARE_NONE, OS_FILE_CREATE_NEW));
    EXPECT_EQ(EEXIST, errno);

    // The exclusive holder keeps every other open out, and a refused
    // truncating open leaves the data alone.
    EXPECT_EQ(-1, OsCreateFile(path.c_str(), OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING));
    EXPECT_EQ(EBUSY, errno);
    EXPECT_EQ(-1,
              OsCreateFile(path.c_str(), OS_FILE_ACCESS_WRITE, OS_FILE_SHARE_READ, OS_FILE_CREATE_ALWAYS));
    EXPECT_EQ(EBUSY, errno);
    struct stat info;
    // Asked through the descriptor still held: a size of 4 shows that the refused
    // OS_FILE_CREATE_ALWAYS did not truncate before it met the conflict.
    ASSERT_EQ(0, fstat(writer, &info));
    EXPECT_EQ(4, info.st_size);
    close(writer);

    // Shared opens coexist; an exclusive one then waits its turn.
    const int reader1 =
        OsCreateFile(path.c_str(), OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING);
    // OS_FILE_OPEN_ALWAYS on a file that exists just opens it, and the differing share flags of
    // the two readers do not conflict.
    const int reader2 = OsCreateFile(path.c_str(), OS_FILE_ACCESS_READ,
                                     OS_FILE_SHARE_READ | OS_FILE_SHARE_WRITE, OS_FILE_OPEN_ALWAYS);
    EXPECT_GE(reader1, 0);
    EXPECT_GE(reader2, 0);
    // Both readers are still open, so asking for no sharing fails.
    EXPECT_EQ(-1,
              OsCreateFile(path.c_str(), OS_FILE_ACCESS_WRITE, OS_FILE_SHARE_NONE, OS_FILE_OPEN_EXISTING));
    close(reader1);
    close(reader2);

    // With both readers closed the exclusive open succeeds, and the size drops from 4 to 0.
    const int truncated =
        OsCreateFile(path.c_str(), OS_FILE_ACCESS_WRITE, OS_FILE_SHARE_NONE, OS_FILE_TRUNCATE_EXISTING);
    ASSERT_GE(truncated, 0);
    ASSERT_EQ(0, fstat(truncated, &info));
    EXPECT_EQ(0, info.st_size);
    close(truncated);

    // Truncating needs write access; with read access alone the call is refused as an invalid
    // argument.
    EXPECT_EQ(-1,
              OsCreateFile(path.c_str(), OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_TRUNCATE_EXISTING));
    EXPECT_EQ(EINVAL, errno);
    // A folder cannot be opened as a file, even for reading.
    EXPECT_EQ(-1, OsCreateFile(TestWiden(TestGetTempDir()).c_str(), OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ,
                               OS_FILE_OPEN_EXISTING));
    EXPECT_EQ(EISDIR, errno);
}

// A folder is made once, inside a folder that exists, and removed when empty.
TEST(OsFile, FoldersAreMadeAndRemoved) {
    const std::string folder = TestGetTempDir() + "/made";
    const std::u16string path = TestWidePath(folder);
    EXPECT_TRUE(OsCreateDirectory(path.c_str()));
    EXPECT_TRUE(TestIsFolder(folder));
    // A folder that already exists counts as a failure, not as success.
    EXPECT_FALSE(OsCreateDirectory(path.c_str()));
    // The parent "missing" does not exist, and it is not made along the way.
    EXPECT_FALSE(OsCreateDirectory(TestWidePath(folder + "/missing/inner").c_str()));
    // One file inside is enough to make the removal fail; once it is deleted, the same call
    // succeeds.
    ASSERT_TRUE(TestWriteFile(folder + "/file", "x"));
    EXPECT_FALSE(OsRemoveDirectory(path.c_str()));
    ASSERT_TRUE(OsDeleteFile(TestWidePath(folder + "/file").c_str()));
    EXPECT_TRUE(OsRemoveDirectory(path.c_str()));
    EXPECT_FALSE(TestIsFolder(folder));
}

TEST(OsFile, MoveNeverReplaces) {
    const std::string dir = TestGetTempDir();
    const int a = open((dir + "/a").c_str(), O_CREAT | O_WRONLY, 0644);
    const int b = open((dir + "/b").c_str(), O_CREAT | O_WRONLY, 0644);
    close(a);
    close(b);
    // Both names exist, so the move must fail and leave "a" in place for the next move, to the
    // unused name "c".
    EXPECT_FALSE(OsMoveFile(TestWidePath(dir + "/a").c_str(), TestWidePath(dir + "/b").c_str()));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_TRUE(OsMoveFile(TestWidePath(dir + "/a").c_str(), TestWidePath(dir + "/c").c_str()));
    // A move leaves nothing at the old name; a copy would fail here.
    EXPECT_NE(0, access((dir + "/a").c_str(), F_OK));
    EXPECT_EQ(0, access((dir + "/c").c_str(), F_OK));
}

TEST(OsFile, Attributes) {
    const std::string dir = TestGetTempDir();
    // The leading dot is what makes the file count as hidden in the checks below.
    const std::string file = dir + "/.config.ini";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    ASSERT_EQ(0, symlink(dir.c_str(), (dir + "/link").c_str()));

    EXPECT_EQ(OS_FILE_ATTR_INVALID, OsGetFileAttributes(TestWiden(dir + "/missing").c_str()));
    EXPECT_EQ(OS_FILE_ATTR_DIRECTORY, OsGetFileAttributes(TestWiden(dir).c_str()));
    // The link reports its target's folder bit together with its own reparse bit.
    EXPECT_EQ(OS_FILE_ATTR_DIRECTORY | OS_FILE_ATTR_REPARSE,
              OsGetFileAttributes(TestWiden(dir + "/link").c_str()));
    EXPECT_EQ(OS_FILE_ATTR_HIDDEN, OsGetFileAttributes(TestWidePath(file).c_str()));

    ASSERT_TRUE(OsSetFileAttributes(TestWiden(file).c_str(), OS_FILE_ATTR_READONLY));
    // Only the read-only bit was set, yet hidden is still reported, since it follows from the
    // name.
    EXPECT_EQ(OS_FILE_ATTR_HIDDEN | OS_FILE_ATTR_READONLY, OsGetFileAttributes(TestWiden(file).c_str()));
    struct stat info;
    ASSERT_EQ(0, stat(file.c_str(), &info));
    // Read-only takes the write bit from the owner too: 0644 becomes 0444.
    EXPECT_EQ(0444u, info.st_mode & 0777);
    // Zero clears read-only again, while the dot keeps the file hidden.
    ASSERT_TRUE(OsSetFileAttributes(TestWiden(file).c_str(), 0));
    EXPECT_EQ(OS_FILE_ATTR_HIDDEN, OsGetFileAttributes(TestWiden(file).c_str()));
}

TEST(OsFile, FindRecords) {
    const std::string dir = TestGetTempDir() + "/find";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    close(open((dir + "/Readme.TXT").c_str(), O_CREAT | O_WRONLY, 0644));
    OsFindData data;
    // The system's "." and ".." come through; the pattern matches any case.
    int dots = 0;
    int files = 0;
    const HOsFind find = OsFindFirstFile(TestWidePath(dir + "/*").c_str(), &data);
    ASSERT_NE(nullptr, find);
    // The first call has already filled data, so the record is counted before the next one is
    // fetched.
    do {
        if (data.name[0] == u'.')
            ++dots;
        else
            ++files;
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
    // Readme.TXT is the only entry made in the folder, so the names starting with a dot are just
    // "." and "..".
    EXPECT_EQ(2, dots);
    EXPECT_EQ(1, files);

    const HOsFind one = OsFindFirstFile(TestWiden(dir + "/readme.t?t").c_str(), &data);
    ASSERT_NE(nullptr, one);
    // The lower-case pattern finds the file, with "?" standing for the X, and the record carries
    // the name as stored on disk.
    EXPECT_EQ("Readme.TXT", TestNarrow(data.name));
    EXPECT_FALSE(OsFindNextFile(one, &data));
    OsFindClose(one);
    // A pattern without a match and a folder that does not exist both give null with ENOENT.
    EXPECT_EQ(nullptr, OsFindFirstFile(TestWiden(dir + "/*.dat").c_str(), &data));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(nullptr, OsFindFirstFile(TestWiden(dir + "/none/*").c_str(), &data));
    EXPECT_EQ(ENOENT, errno);
}

TEST(OsFile, DiskSpaceAndErrorText) {
    const std::string dir = TestGetTempDir();
    struct statvfs info;
    ASSERT_EQ(0, statvfs(dir.c_str(), &info));
    // Compared with f_bavail times f_frsize, the space open to ordinary users, not with all free
    // blocks.
    const uint64_t free = OsGetDiskFreeSpace(TestWidePath(dir).c_str());
    EXPECT_GT(free, 0u);
    // Within what the volume may change by between the two calls.
    EXPECT_NEAR((double)((uint64_t)info.f_bavail * info.f_frsize), (double)free, 64.0 * 1024 * 1024);
    // Only whether space is reported is compared, as the exact figure may change between calls.
    EXPECT_EQ(free > 0, OsGetDiskFreeSpace(TestWidePath(dir + "/").c_str()) > 0);
    EXPECT_EQ(0u, OsGetDiskFreeSpace(TestWiden(dir + "/missing").c_str()));
    // A file is no folder once the separator is added.
    close(open((dir + "/f").c_str(), O_CREAT | O_WRONLY, 0644));
    EXPECT_EQ(0u, OsGetDiskFreeSpace(TestWiden(dir + "/f").c_str()));

    char16_t text[64];
    OsFormatErrorText(ENOENT, 64, text);
    EXPECT_EQ("No such file or directory", TestNarrow(text));
    // Room for 3 units leaves two characters and the terminator, so the text is cut to "No".
    OsFormatErrorText(ENOENT, 3, text);
    EXPECT_EQ("No", TestNarrow(text));
}

TEST(OsFile, CurrentFolder) {
    const std::string dir = TestGetTempDir();
    // The current folder belongs to the whole process, so it stays changed after this test.
    ASSERT_TRUE(OsSetCurrentDirectory(TestWidePath(dir).c_str()));
    char16_t current[512];
    ASSERT_NE(0u, OsGetCurrentDirectory(512, current));
    EXPECT_EQ(TestWidePath(dir), current);
    // Three units cannot hold the path, and the call answers 0 instead of giving a cut one.
    EXPECT_EQ(0u, OsGetCurrentDirectory(3, current));
    EXPECT_FALSE(OsSetCurrentDirectory(u"\\no\\such\\folder"));
    // The death check runs the call in a child process, so the failed assertion does not end the
    // test run.
    EXPECT_DEATH(OsSetCurrentDirectory(nullptr), "Assertion: dir");
}
