/*
 * Runs the path functions against the real file system: resolving paths, creating, removing and
 * searching folders, and locating special folders and the program's own file. Inputs use either
 * separator, while results come back with "\", so expected values built from system paths pass
 * through Model() first. The folder tests share a fixture that makes an empty tree below the temp
 * folder, and most searches go through FindAll(), which turns a result list into a sorted vector
 * that can be compared whole. Some tests change the current folder or the environment of the
 * process and do not put them back.
 */
#include <gtest/gtest.h>

#include "base/os/file.h"
#include "base/os/path.h"
#include "base/rtl/core/log.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/core/str.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The program's form of a system path: "\" separators.
std::string Model(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Gives each test an empty folder to work in. mkdir() fails on an existing folder, so the temp
// folder must not still hold a "tree" from an earlier test.
struct PathTree : testing::Test {
    std::string root = TestGetTempDir() + "/tree";

    void SetUp() override { ASSERT_EQ(0, mkdir(root.c_str(), 0755)); }

    // Hands back the raw result, because its meaning depends on flags: a PATH_CREATE_ code
    // normally, an errno value with PATH_CREATE_SYSTEM_ERROR.
    unsigned Create(const std::string& path, uint32_t flags) {
        return PathCreateDirectory(TestWiden(path).c_str(), flags);
    }
};

} // namespace

TEST(PathSystem, FullPaths) {
    const std::string dir = TestGetTempDir();
    // Relative sources resolve against the current folder, so it must be known before the expected
    // results are built.
    ASSERT_EQ(0, chdir(dir.c_str()));
    char16_t full[OS_MAX_PATH];
    struct Case {
        const char16_t* src;
        std::string result;
    };
    // Each ".." takes away the name before it and stops at the root: in the third case "." is
    // dropped, the first ".." removes q, the second p, the third has nothing left to remove, and
    // "\r" remains. Runs of separators shrink to one, even the leading pair of a server path,
    // while a trailing one is kept.
    const Case cases[] = {
        {u"a\\b\\..\\c", Model(dir) + "\\a\\c"},
        {u"./x//y/", Model(dir) + "\\x\\y\\"},
        {u"\\p\\.\\q\\..\\..\\..\\r", "\\r"},
        {u"//server/share/f", "\\server\\share\\f"},
        {u"/", "\\"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PathFromString(full, c.src, OS_MAX_PATH)) << TestNarrow(c.src);
        EXPECT_EQ(c.result, TestNarrow(full));
    }
    // dst may be src; drives, empty paths and results that do not fit fail
    // with an empty dst.
    char16_t same[OS_MAX_PATH] = u"/one/../two";
    ASSERT_TRUE(PathFromString(same, same, OS_MAX_PATH));
    EXPECT_EQ("\\two", TestNarrow(same));
    EXPECT_FALSE(PathFromString(full, u"C:\\x", OS_MAX_PATH));
    // The buffer still held the last case's path, so a zero here must have been written by the
    // failing call.
    EXPECT_EQ(0, full[0]);
    EXPECT_FALSE(PathFromString(full, u"", OS_MAX_PATH));
    // "\abcdef" is 7 characters and needs 8 with its terminator, so a size of 7 fails and 8 is
    // just enough.
    EXPECT_FALSE(PathFromString(full, u"\\abcdef", 7));
    EXPECT_EQ(0, full[0]);
    EXPECT_TRUE(PathFromString(full, u"\\abcdef", 8));

    char16_t* filePart = nullptr;
    // The file part points at the name after the last separator.
    ASSERT_NE(0u, OsGetFullPathName(u"\\d\\name.txt", OS_MAX_PATH, full, &filePart));
    EXPECT_EQ("name.txt", TestNarrow(filePart));
    // Nothing follows the last separator here, so the pointer must be reset to null and not keep
    // the value of the call before.
    ASSERT_NE(0u, OsGetFullPathName(u"\\d\\", OS_MAX_PATH, full, &filePart));
    EXPECT_EQ(nullptr, filePart);
}

TEST(PathSystem, FullPathInFolderLeavesCurrentAlone) {
    char16_t full[OS_MAX_PATH];
    // A death test runs its statement in a child process, so the failed assertion ends the child
    // and this test goes on.
    EXPECT_DEATH(PathFromStringInDir(full, u"x", OS_MAX_PATH, nullptr), "Assertion: baseDir");
    const std::string dir = TestGetTempDir();
    ASSERT_EQ(0, chdir(dir.c_str()));
    ASSERT_EQ(0, mkdir((dir + "/base").c_str(), 0755));
    // "sub" is never made, so the base has to be reduced to "base" as text before it is looked up.
    // The ".." of the source then leads from there to the temp folder.
    ASSERT_TRUE(
        PathFromStringInDir(full, u"..\\f.txt", OS_MAX_PATH, TestWiden(dir + "/base/sub/..").c_str()));
    EXPECT_EQ(Model(dir) + "\\f.txt", TestNarrow(full));
    // A rooted source ignores the base. The base itself may be relative and is then found from the
    // current folder.
    ASSERT_TRUE(PathFromStringInDir(full, u"/abs", OS_MAX_PATH, u"base"));
    EXPECT_EQ("\\abs", TestNarrow(full));
    // A base that does not exist is a failure, and dst is emptied.
    EXPECT_FALSE(PathFromStringInDir(full, u"x", OS_MAX_PATH, u"missing"));
    EXPECT_EQ(0, full[0]);
    char current[1024];
    ASSERT_TRUE(getcwd(current, sizeof(current)));
    // getcwd() reports a path free of links, so this comparison needs a temp folder whose own path
    // has none.
    EXPECT_EQ(dir, current);
}

TEST_F(PathTree, CreateDirectoryResults) {
    ASSERT_TRUE(TestWriteFile(root + "/file", "x"));
    EXPECT_EQ(PATH_CREATE_OK, Create(root + "/new", 0));
    EXPECT_TRUE(TestIsFolder(root + "/new"));
    EXPECT_EQ(PATH_CREATE_OK, Create(root + "/new", 0));
    EXPECT_EQ(PATH_CREATE_EXISTS, Create(root + "/new", PATH_CREATE_EXISTING_FAILS));
    // A file in the way has its own result, with or without the flag that makes existing folders
    // fail.
    EXPECT_EQ(PATH_CREATE_IS_FILE, Create(root + "/file", 0));
    EXPECT_EQ(PATH_CREATE_FAILED, Create(root + "/missing/child", 0));
    // Without PATH_CREATE_PARENTS the call must not leave the missing parent behind.
    EXPECT_FALSE(TestIsFolder(root + "/missing"));

    // System codes with flag 4; an existing folder is still success unless
    // flag 2 says otherwise.
    EXPECT_EQ((unsigned)ENOENT, Create(root + "/missing/child", PATH_CREATE_SYSTEM_ERROR));
    EXPECT_EQ(0u, Create(root + "/new", PATH_CREATE_SYSTEM_ERROR));
    // As system codes, an existing folder and a file in the way are both EEXIST, so a caller that
    // must tell them apart needs the plain results.
    EXPECT_EQ((unsigned)EEXIST, Create(root + "/new", PATH_CREATE_SYSTEM_ERROR | PATH_CREATE_EXISTING_FAILS));
    EXPECT_EQ((unsigned)EEXIST, Create(root + "/file", PATH_CREATE_SYSTEM_ERROR));

    // Parents, a trailing separator (made once, not reported as existing),
    // and the folder of a file path.
    EXPECT_EQ(PATH_CREATE_OK, Create(root + "/p/q/r/", PATH_CREATE_PARENTS | PATH_CREATE_EXISTING_FAILS));
    EXPECT_TRUE(TestIsFolder(root + "/p/q/r"));
    // With PATH_CREATE_FILE_PATH the last name is taken as a file and cut off, so only s and s/t
    // are made.
    EXPECT_EQ(PATH_CREATE_OK, Create(root + "\\s\\t\\file.txt", PATH_CREATE_PARENTS | PATH_CREATE_FILE_PATH));
    EXPECT_TRUE(TestIsFolder(root + "/s/t"));
    EXPECT_FALSE(TestIsFolder(root + "/s/t/file.txt"));
    // Making parents cannot help when one of them is a regular file.
    EXPECT_EQ(PATH_CREATE_FAILED, Create(root + "/file/sub", PATH_CREATE_PARENTS));

    // Private folders are the user's alone, each one made.
    EXPECT_EQ(PATH_CREATE_OK, Create(root + "/own/inner", PATH_CREATE_PARENTS | PATH_CREATE_PRIVATE));
    struct stat info;
    ASSERT_EQ(0, stat((root + "/own").c_str(), &info));
    // The mask drops the file type bits that st_mode also carries. "own" was made only as a
    // parent, yet must be as private as the folder asked for.
    EXPECT_EQ(0700u, info.st_mode & 0777);
    ASSERT_EQ(0, stat((root + "/own/inner").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
    EXPECT_EQ(PATH_CREATE_FAILED, PathCreateDirectory(u"C:\\x", 0));
}

TEST_F(PathTree, CreateDirectoryAccessDenied) {
    std::string target;
    // Permission bits bind an ordinary user, so a read-only root is enough there, while the
    // superuser needs a file system that refuses by itself. Both ways must end in the same result.
    if (geteuid()) {
        ASSERT_EQ(0, chmod(root.c_str(), 0555));
        target = root + "/denied";
    } else {
        // Permissions do not stop the superuser; sysfs refuses every mkdir.
        if (!TestIsFolder("/sys/kernel"))
            GTEST_SKIP() << "no folder refuses the superuser here";
        target = "/sys/kestrune-test";
    }
    EXPECT_EQ(PATH_CREATE_ACCESS_DENIED, Create(target, 0));
}

TEST_F(PathTree, RemoveDirectoryChains) {
    ASSERT_EQ(PATH_CREATE_OK, Create(root + "/a/b/c", PATH_CREATE_PARENTS));
    ASSERT_TRUE(TestWriteFile(root + "/keep", "x"));
    // Without PATH_REMOVE_PARENTS only the last folder goes, so b stays although it is now empty.
    EXPECT_TRUE(PathRemoveDirectory(TestWiden(root + "/a/b/c").c_str(), 0));
    EXPECT_TRUE(TestIsFolder(root + "/a/b"));
    // With parents: b and a go, root holds a file and stays.
    EXPECT_TRUE(PathRemoveDirectory(TestWiden(root + "/a/b/").c_str(), PATH_REMOVE_PARENTS));
    EXPECT_FALSE(TestIsFolder(root + "/a"));
    EXPECT_TRUE(TestIsFolder(root));

    // A file path starts at its folder; a non-empty folder stays.
    ASSERT_EQ(PATH_CREATE_OK, Create(root + "/d", 0));
    ASSERT_TRUE(TestWriteFile(root + "/d/f", "x"));
    // The file name is cut off and the folder d is tried, which still holds f.
    EXPECT_FALSE(PathRemoveDirectory(TestWiden(root + "/d/f").c_str(), PATH_REMOVE_FILE_PATH));
    ASSERT_EQ(0, unlink((root + "/d/f").c_str()));
    // The file is gone by now, which does not matter: its path only serves to name the folder.
    EXPECT_TRUE(PathRemoveDirectory(TestWiden(root + "/d/f").c_str(), PATH_REMOVE_FILE_PATH));
    EXPECT_FALSE(TestIsFolder(root + "/d"));

    // A link to a folder is not removed, nor followed.
    ASSERT_EQ(PATH_CREATE_OK, Create(root + "/target", 0));
    ASSERT_EQ(0, symlink((root + "/target").c_str(), (root + "/link").c_str()));
    EXPECT_FALSE(PathRemoveDirectory(TestWiden(root + "/link").c_str(), PATH_REMOVE_PARENTS));
    EXPECT_TRUE(TestIsFolder(root + "/target"));
    // Removing what is not there is a failure, unlike searching in a missing folder, which
    // succeeds with no entries.
    EXPECT_FALSE(PathRemoveDirectory(TestWiden(root + "/nothing").c_str(), 0));
}

TEST_F(PathTree, FilesDeleteAndTest) {
    ASSERT_TRUE(TestWriteFile(root + "/f", "x"));
    EXPECT_TRUE(PathIsFile(TestWiden(root + "/f").c_str()));
    EXPECT_FALSE(PathIsFile(TestWiden(root).c_str()));
    EXPECT_TRUE(PathDeleteFile(TestWiden(root + "\\f").c_str()));
    EXPECT_FALSE(PathIsFile(TestWiden(root + "/f").c_str()));
    EXPECT_FALSE(PathDeleteFile(TestWiden(root + "/f").c_str()));
    // A folder is not deleted as a file, even though its path is valid.
    EXPECT_FALSE(PathDeleteFile(TestWiden(root).c_str()));
}

namespace {

// A search result with its path as a narrow string of its own, so it outlives the list it came
// from. Ordering looks at the path alone, equality at the flags too, so a wrong flag fails a
// comparison without changing the order.
struct Found {
    std::string path;
    uint32_t flags;
    bool operator<(const Found& other) const { return path < other.path; }
    bool operator==(const Found& other) const { return path == other.path && flags == other.flags; }
};

// Folder entries come in no fixed order, so the result is sorted by bytes: "." comes before "B",
// and "B" before "a". Expected lists must be written in that order. The success of the search is
// reported only when ok is given.
std::vector<Found> FindAll(const std::string& pattern, uint32_t flags, bool* ok = nullptr) {
    TArray<PathFoundFile> list;
    const bool result = PathFindFiles(&list, TestWiden(pattern).c_str(), flags);
    if (ok)
        *ok = result;
    std::vector<Found> found;
    for (const PathFoundFile& entry : list)
        found.push_back({TestNarrow(entry.path), entry.flags});
    std::sort(found.begin(), found.end());
    return found;
}

// Lets GoogleTest print readable entries when a comparison fails. It has to be in the namespace of
// Found to be picked up.
std::ostream& operator<<(std::ostream& out, const Found& found) {
    return out << found.path << ":" << found.flags;
}

} // namespace

TEST_F(PathTree, FindFilesFlagsAndRecursion) {
    const std::string m = Model(root);
    ASSERT_TRUE(TestWriteFile(root + "/a.txt", "12345"));
    ASSERT_TRUE(TestWriteFile(root + "/B.TXT", "x"));
    ASSERT_TRUE(TestWriteFile(root + "/.hidden.txt", "x"));
    ASSERT_TRUE(TestWriteFile(root + "/other.dat", "x"));
    ASSERT_EQ(PATH_CREATE_OK, Create(root + "/sub/deeper", PATH_CREATE_PARENTS));
    ASSERT_EQ(PATH_CREATE_OK, Create(root + "/sub/.hid", 0));
    ASSERT_TRUE(TestWriteFile(root + "/sub/c.txt", "x"));
    ASSERT_TRUE(TestWriteFile(root + "/sub/.hid/d.txt", "x"));
    ASSERT_TRUE(TestWriteFile(root + "/sub/deeper/e.txt", "x"));
    // A link back to an ancestor must not make the walk endless.
    ASSERT_EQ(0, symlink(root.c_str(), (root + "/sub/loop").c_str()));
    // The name matches "*.txt", so only its type can keep the pipe out of a search without
    // PATH_FIND_SYSTEM.
    ASSERT_EQ(0, mkfifo((root + "/pipe.txt").c_str(), 0600));

    using V = std::vector<Found>;
    // Matching ignores case, hence B.TXT. The dot file and the pipe match the pattern too, but
    // each needs its own flag to be listed, as the next search shows.
    EXPECT_EQ((V{{m + "\\B.TXT", PATH_FOUND_FILE}, {m + "\\a.txt", PATH_FOUND_FILE}}),
              FindAll(root + "/*.txt", PATH_FIND_FILES));
    EXPECT_EQ((V{{m + "\\.hidden.txt", PATH_FOUND_FILE | PATH_FOUND_HIDDEN},
                 {m + "\\B.TXT", PATH_FOUND_FILE},
                 {m + "\\a.txt", PATH_FOUND_FILE},
                 {m + "\\pipe.txt", PATH_FOUND_FILE | PATH_FOUND_SYSTEM}}),
              FindAll(root + "/*.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM));
    // Folders only: never "." or "..", with "*" and with "*.*" alike.
    EXPECT_EQ((V{{m + "\\sub", PATH_FOUND_FOLDER}}), FindAll(root + "/*", PATH_FIND_FOLDERS));
    // "*.*" also takes names without a dot, such as "sub".
    EXPECT_EQ((V{{m + "\\sub", PATH_FOUND_FOLDER}}), FindAll(root + "/*.*", PATH_FIND_FOLDERS));
    // The link is listed, marked as one, although a recursive search does not enter it.
    EXPECT_EQ((V{{m + "\\sub\\.hid", PATH_FOUND_FOLDER | PATH_FOUND_HIDDEN},
                 {m + "\\sub\\deeper", PATH_FOUND_FOLDER},
                 {m + "\\sub\\loop", PATH_FOUND_FOLDER | PATH_FOUND_LINK}}),
              FindAll(root + "/sub/?*", PATH_FIND_FOLDERS | PATH_FIND_HIDDEN));

    // "**" descends without flag 16, into hidden folders only with flag 4,
    // and not through the link.
    const V deep = {{m + "\\B.TXT", PATH_FOUND_FILE},
                    {m + "\\a.txt", PATH_FOUND_FILE},
                    {m + "\\sub\\c.txt", PATH_FOUND_FILE},
                    {m + "\\sub\\deeper\\e.txt", PATH_FOUND_FILE}};
    EXPECT_EQ(deep, FindAll(root + "/**.txt", PATH_FIND_FILES));
    EXPECT_EQ(deep, FindAll(root + "/*.TXT", PATH_FIND_FILES | PATH_FIND_RECURSE));
    const V hidden = FindAll(root + "/**.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN);
    // The flags are compared as well: d.txt is a plain file, and lying in a hidden folder does not
    // mark it hidden.
    EXPECT_NE(hidden.end(),
              std::find(hidden.begin(), hidden.end(), Found{m + "\\sub\\.hid\\d.txt", PATH_FOUND_FILE}));

    // Sizes and times come with the entries.
    TArray<PathFoundFile> list;
    ASSERT_TRUE(PathFindFiles(&list, TestWiden(root + "/a.txt").c_str(), PATH_FIND_FILES));
    ASSERT_EQ(1u, list.Count());
    EXPECT_EQ(5u, list[0].size);
    struct stat info;
    ASSERT_EQ(0, stat((root + "/a.txt").c_str(), &info));
    // The seconds are shifted by a fixed offset and scaled to units of 100 ns, so tv_nsec is
    // divided by 100 to match: 250 ns adds 2 units and the rest is dropped. The casts keep the sum
    // in 64 bits.
    EXPECT_EQ(((uint64_t)info.st_mtim.tv_sec + 11644473600ull) * 10000000ull +
                  (uint64_t)info.st_mtim.tv_nsec / 100,
              list[0].lastWriteTime);

    // Missing folders are no failure; an existing list is appended to.
    bool ok = false;
    EXPECT_TRUE(FindAll(root + "/none/*", PATH_FIND_FILES, &ok).empty());
    EXPECT_TRUE(ok);
    // The list still holds a.txt, so one more entry makes 2. A pattern without wildcards ignores
    // case as well: "B.txt" finds B.TXT.
    ASSERT_TRUE(PathFindFiles(&list, TestWiden(root + "/B.txt").c_str(), PATH_FIND_FILES));
    EXPECT_EQ(2u, list.Count());
}

// A list of many entries grows without losing any.
TEST_F(PathTree, FindFilesManyEntries) {
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(TestWriteFile(root + "/f" + std::to_string(i), "x"));
    EXPECT_EQ(150u, FindAll(root + "/f*", PATH_FIND_FILES).size());
}

// Names the program could not address again are left out: a "\" of their
// own, or bytes that are no UTF-8.
// A name of bytes that are no UTF-8 is found and opens again; only a name
// holding "\\", which the program reads as a separator, is skipped.
TEST_F(PathTree, FindFilesTakesAnyBytesButABackslash) {
    struct Case {
        const char* bytes;
        const char16_t* name;
    };
    // Valid UTF-8 is decoded as usual. Each byte that is not part of a valid sequence becomes one
    // unit of 0xDC00 plus the byte, so 0xFF gives 0xDCFF and the overlong C0 80 gives 0xDCC0
    // 0xDC80. Such lone surrogates never come from valid UTF-8, which lets the name be turned back
    // into the same bytes.
    const Case kCases[] = {
        {"plain", u"plain"},
        {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
        {"emoji\xf0\x9f\x98\x80", u"emoji\U0001F600"},
        {"bad\xff", u"bad\xDCFF"},
        {"latin1-\xe9t\xe9", u"latin1-\xDCE9t\xDCE9"},
        {"overlong\xc0\x80", u"overlong\xDCC0\xDC80"},
        {"surrogate\xed\xa0\x80", u"surrogate\xDCED\xDCA0\xDC80"},
        {"cut\xe2\x82", u"cut\xDCE2\xDC82"},
    };
    std::vector<std::u16string> expected;
    for (const Case& c : kCases) {
        // Each file contains its own name, so its content later tells which file was really
        // opened.
        ASSERT_TRUE(TestWriteFile(root + "/" + c.bytes, c.bytes));
        expected.push_back(c.name);
    }
    // Not added to expected, so listing it would fail the final comparison.
    ASSERT_TRUE(TestWriteFile(root + "/back\\slash", "x"));
    TArray<PathFoundFile> list;
    ASSERT_TRUE(PathFindFiles(&list, TestWiden(root + "/*").c_str(), PATH_FIND_FILES));
    std::vector<std::u16string> names;
    for (const PathFoundFile& entry : list) {
        names.push_back(PathFindFileName(entry.path));
        EXPECT_TRUE(PathIsFile(entry.path)) << TestNarrow(entry.path);
        // The same bytes again: the file opens, and it is the one found.
        const int fd =
            OsCreateFile(entry.path, OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING);
        ASSERT_GE(fd, 0) << TestNarrow(entry.path);
        // Zeroed and read one byte short, so the content is always terminated for strcmp().
        char content[64] = {};
        EXPECT_GT(read(fd, content, sizeof(content) - 1), 0);
        close(fd);
        // Name and content must belong to the same case. Two files swapped by a wrong conversion
        // would pass the checks above, but not this one.
        bool matched = false;
        for (const Case& c : kCases)
            matched |= names.back() == c.name && !strcmp(content, c.bytes);
        EXPECT_TRUE(matched) << TestNarrow(entry.path);
    }
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
}

TEST(PathSystem, SpecialFolders) {
    const std::string dir = TestGetTempDir();
    char16_t folder[OS_MAX_PATH];
    // Without this variable the folder is "Documents" below HOME, which has to be the temp
    // folder's "home" here.
    unsetenv("XDG_DOCUMENTS_DIR");
    ASSERT_TRUE(GetPersonalDir(folder, OS_MAX_PATH));
    EXPECT_EQ(Model(dir) + "\\home\\Documents", TestNarrow(folder));
    EXPECT_TRUE(TestIsFolder(dir + "/home/Documents"));
    setenv("XDG_DOCUMENTS_DIR", (dir + "/docs/mine").c_str(), 1);
    ASSERT_TRUE(GetPersonalDir(folder, OS_MAX_PATH));
    EXPECT_EQ(Model(dir) + "\\docs\\mine", TestNarrow(folder));
    // The folder is made on request, including the missing parent "docs".
    EXPECT_TRUE(TestIsFolder(dir + "/docs/mine"));
    EXPECT_DEATH(GetPersonalDir(folder, OS_MAX_PATH - 1), "Assertion: chars>=MAX_PATH");

    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    PathGetTempDir(folder, OS_MAX_PATH);
    // The temp folder ends with a separator, unlike the personal folder above, so a file name can
    // be appended directly.
    EXPECT_EQ(Model(dir) + "\\tmp\\", TestNarrow(folder));
    unsetenv("TMPDIR");
    PathGetTempDir(folder, OS_MAX_PATH);
    EXPECT_EQ("\\tmp\\", TestNarrow(folder));
    // A value of 301 characters gives the default folder, not a cut path.
    setenv("TMPDIR", ("/" + std::string(300, 't')).c_str(), 1);
    PathGetTempDir(folder, OS_MAX_PATH);
    EXPECT_EQ("\\tmp\\", TestNarrow(folder));
}

TEST(PathSystem, ProgramFileAndFolder) {
    char16_t file[OS_MAX_PATH];
    ASSERT_TRUE(PathGetProgramFile(file, OS_MAX_PATH));
    // Tied to the name of the test program, which must change here if the program is renamed.
    EXPECT_EQ("ks_os_tests", TestNarrow(PathFindFileName(file)));
    EXPECT_TRUE(PathIsFile(file));
    char16_t folder[OS_MAX_PATH];
    PathGetProgramDir(folder, OS_MAX_PATH);
    // The folder must be a leading part of the file's path, with its trailing separator included.
    EXPECT_EQ(TestNarrow(file).substr(0, TestNarrow(folder).size()), TestNarrow(folder));
    EXPECT_EQ(u'\\', folder[StrLen(folder) - 1]);

    char16_t library[OS_MAX_PATH];
    // The standard output stream lives in the C library.
    ASSERT_TRUE(PathGetModuleFile((const void*)stdout, library, OS_MAX_PATH));
    // Holds only while the C library is linked as a shared one; linked statically, the address
    // would belong to the program itself.
    EXPECT_NE(nullptr, StrStr(library, u"libc"));
    char16_t small[4];
    EXPECT_FALSE(PathGetProgramFile(small, 4));
    // A path that does not fit leaves an empty string, not its first characters.
    EXPECT_EQ(0, small[0]);

    // Moves away first, so the check below cannot pass merely because the tests were started in
    // the program's folder.
    ASSERT_EQ(0, chdir("/"));
    ASSERT_TRUE(PathSetCurrentToProgramDir());
    char16_t current[OS_MAX_PATH];
    ASSERT_NE(0u, OsGetCurrentDirectory(OS_MAX_PATH, current));
    // The current folder comes without a trailing separator and the program folder with one, so it
    // is added before comparing.
    StrAppend(current, u"\\", OS_MAX_PATH);
    EXPECT_EQ(TestNarrow(folder), TestNarrow(current));
}

// Failures that the caller cannot see in detail are written to the log.
TEST(PathSystem, FailuresAreLogged) {
    LogQueueReader* const reader = LogQueueOpen(0);
    unsetenv("XDG_DOCUMENTS_DIR");
    // With both variables gone there is nothing to build the personal folder from, which forces
    // the failure.
    unsetenv("HOME");
    char16_t folder[OS_MAX_PATH];
    EXPECT_FALSE(GetPersonalDir(folder, OS_MAX_PATH));
    EXPECT_EQ(0, folder[0]);
    int severity = 0;
    // The first line read has to be the one from GetPersonalDir(), so nothing else may log between
    // opening the reader and this call.
    const char16_t* const line = LogQueueRead(reader, &severity);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ("GetPersonalDir() failed 0x2", TestNarrow(line));
    EXPECT_EQ(2, severity);
    LogQueueClose(reader);
}
