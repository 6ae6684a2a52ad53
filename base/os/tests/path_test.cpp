#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include "base/os/path.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/str.h"

#include <string>

TEST(PathText, Split) {
    struct Case {
        const char16_t* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    };
    static const Case kCases[] = {
        {u"\\\\server\\share\\dir\\file.ext", "\\\\server\\share", "\\dir\\", "file", ".ext"},
        {u"//server/share", "//server/share", "", "", ""},
        {u"\\\\server\\", "\\\\server", "\\", "", ""},
        {u"\\\\", "", "\\\\", "", ""},
        {u"C:file", "C:", "", "file", ""},
        {u"C:\\a/b\\c.tar.gz", "C:", "\\a/b\\", "c.tar", ".gz"},
        {u"dir.old\\file", "", "dir.old\\", "file", ""},
        {u".profile", "", "", "", ".profile"},
        {u"1:x", "", "", "1:x", ""},
        {u"", "", "", "", ""},
    };
    for (const Case& c : kCases) {
        char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS], ext[PATH_PART_CHARS];
        PathSplit(c.path, drive, dir, fname, ext);
        EXPECT_EQ(c.drive, TestNarrow(drive)) << TestNarrow(c.path);
        EXPECT_EQ(c.dir, TestNarrow(dir)) << TestNarrow(c.path);
        EXPECT_EQ(c.fname, TestNarrow(fname)) << TestNarrow(c.path);
        EXPECT_EQ(c.ext, TestNarrow(ext)) << TestNarrow(c.path);
    }
    // Any output may be left out; long parts are cut to their buffers.
    char16_t fname[PATH_PART_CHARS];
    PathSplit(u"a\\b.c", nullptr, nullptr, fname, nullptr);
    EXPECT_EQ("b", TestNarrow(fname));
    std::u16string longName(400, u'n');
    PathSplit(longName.c_str(), nullptr, nullptr, fname, nullptr);
    EXPECT_EQ(PATH_PART_CHARS - 1, StrLen(fname));

    // A network root cut right after its inner separator loses the
    // separator, so the parts join again.
    const std::u16string root = u"\\\\" + std::u16string(PATH_PART_CHARS - 4, u's') + u"\\share\\f";
    char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS];
    PathSplit(root.c_str(), drive, dir, fname, nullptr);
    EXPECT_EQ(PATH_PART_CHARS - 2, StrLen(drive));
    char16_t joined[OS_MAX_PATH];
    PathMake(joined, OS_MAX_PATH, drive, dir, fname, nullptr);
    EXPECT_EQ(u'\\', joined[PATH_PART_CHARS - 2]);
}

TEST(PathText, Make) {
    struct Case {
        const char16_t *drive, *dir, *fname, *ext;
        const char* result;
    };
    static const Case kCases[] = {
        {u"C:", u"a/b", u"\\c", u"txt", "C:a\\b\\c.txt"},
        {nullptr, u"\\x\\", u"y", u".z", "\\x\\y.z"},
        {nullptr, nullptr, u"/name", nullptr, "name"},
        {u"//srv/share", u"/d", u"f", u"", "\\\\srv\\share\\d\\f"},
        {nullptr, u"", u"f", u"e", "f.e"},
    };
    for (const Case& c : kCases) {
        char16_t path[OS_MAX_PATH];
        PathMake(path, OS_MAX_PATH, c.drive, c.dir, c.fname, c.ext);
        EXPECT_EQ(c.result, TestNarrow(path));
    }
    char16_t small[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
    PathMake(small, 5, u"C:", u"abc", u"d", u"e");
    EXPECT_EQ("C:ab", TestNarrow(small));
    EXPECT_EQ(u'#', small[5]);
    PathMake(small, 0, u"C:", nullptr, nullptr, nullptr);
    EXPECT_EQ(u'C', small[0]);
    EXPECT_DEATH(PathMake(small, 6, u"C:\\", nullptr, nullptr, nullptr),
                 "Assertion: !IsSlash\\(path\\[-1\\]\\)");
    EXPECT_DEATH(PathMake(small, 6, nullptr, small, nullptr, nullptr), "Assertion: path != dir");
    EXPECT_DEATH(PathSplit(small, nullptr, nullptr, nullptr, small), "Assertion: path != ext");
}

TEST(PathText, FindNameAndExtension) {
    struct Case {
        const char16_t* path;
        const char* name;
        const char* ext;
    };
    static const Case kCases[] = {
        {u"C:\\dir.x\\file.tar.gz", "file.tar.gz", ".gz"},
        {u"C:name", "name", ""},
        {u"a/b", "b", ""},
        {u"\\\\srv\\share", "", ""},
        {u"\\\\srv\\share\\x.y", "x.y", ".y"},
        {u"dir.old\\", "", ""},
        {u"plain", "plain", ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.name, TestNarrow(PathFindFileName(c.path))) << TestNarrow(c.path);
        EXPECT_EQ(c.ext, TestNarrow(PathFindExtension(c.path))) << TestNarrow(c.path);
    }
}

TEST(PathText, IsRelative) {
    EXPECT_TRUE(PathIsRelative(u""));
    EXPECT_TRUE(PathIsRelative(u"a\\b"));
    EXPECT_TRUE(PathIsRelative(u"x"));
    EXPECT_FALSE(PathIsRelative(u"\\x"));
    EXPECT_FALSE(PathIsRelative(u"/x"));
    EXPECT_FALSE(PathIsRelative(u"C:x"));
}

TEST(PathText, MakeRelative) {
    struct Case {
        uint32_t fromKind;
        const char16_t *from, *to;
        bool ok;
        const char* result;
    };
    static const Case kCases[] = {
        {PATH_FOUND_FOLDER, u"C:\\a\\b\\", u"C:\\a\\c\\f.txt", true, "..\\c\\f.txt"},
        {PATH_FOUND_FOLDER, u"C:\\a\\", u"C:\\a\\f.txt", true, ".\\f.txt"},
        {PATH_FOUND_FOLDER, u"C:\\a\\", u"D:\\a\\f.txt", false, ""},
        {PATH_FOUND_FOLDER, u"c:/A/b/c/", u"C:\\a\\x", true, "..\\..\\x"},
        {PATH_FOUND_FOLDER, u"C:\\a\\b\\", u"C:\\a\\", true, ".."},
        {PATH_FOUND_FOLDER, u"C:\\a\\b", u"C:\\a\\c", true, "..\\c"},
        {PATH_FOUND_FILE, u"C:\\a\\b\\f.txt", u"C:\\a\\g.txt", true, "..\\g.txt"},
        {PATH_FOUND_FILE, u"C:\\a\\f.txt", u"C:\\a\\f.txt", true, ".\\f.txt"},
        {PATH_FOUND_FILE, u"f.txt", u"f.txt", true, ".\\f.txt"},
        {PATH_FOUND_FILE, u"C:f.txt", u"C:f.txt", true, ".\\f.txt"},
        {PATH_FOUND_FOLDER, u"\\art\\", u"\\art\\mat\\x.amat", true, ".\\mat\\x.amat"},
        {PATH_FOUND_FOLDER, u"rel\\", u"\\abs\\", false, ""},
        {PATH_FOUND_FOLDER, u"", u"", false, ""},
    };
    for (const Case& c : kCases) {
        char16_t dst[OS_MAX_PATH] = u"junk";
        EXPECT_EQ(c.ok, PathMakeRelative(dst, c.fromKind, c.from, 0, c.to, OS_MAX_PATH))
            << TestNarrow(c.from) << " -> " << TestNarrow(c.to);
        EXPECT_EQ(c.result, TestNarrow(dst)) << TestNarrow(c.from) << " -> " << TestNarrow(c.to);
    }
    // A result that does not fit is a failure, not a cut path.
    char16_t small[8];
    EXPECT_FALSE(PathMakeRelative(small, PATH_FOUND_FOLDER, u"C:\\a\\b\\", 0, u"C:\\a\\c\\f.txt", 8));
    EXPECT_EQ(0, small[0]);
}

TEST(PathEdit, PartsAndExtensions) {
    struct Case {
        const char16_t* src;
        const char *dir, *name, *noExt, *setExt, *defaultExt;
    };
    static const Case kCases[] = {
        {u"C:\\data\\file.dat", "C:\\data\\", "file.dat", "C:\\data\\file", "C:\\data\\file.bak",
         "C:\\data\\file.dat"},
        {u"a/b/c", "a\\b\\", "c", "a\\b\\c", "a\\b\\c.bak", "a\\b\\c.bak"},
        {u"dir.old\\file", "dir.old\\", "file", "dir.old\\file", "dir.old\\file.bak", "dir.old\\file.bak"},
        {u"name.", "", "name.", "name", "name.bak", "name."},
    };
    for (const Case& c : kCases) {
        char16_t dst[OS_MAX_PATH];
        PathGetDirectory(dst, c.src, OS_MAX_PATH);
        EXPECT_EQ(c.dir, TestNarrow(dst)) << TestNarrow(c.src);
        PathGetFileName(dst, c.src, OS_MAX_PATH);
        EXPECT_EQ(c.name, TestNarrow(dst)) << TestNarrow(c.src);
        PathRemoveExtension(dst, c.src, OS_MAX_PATH);
        EXPECT_EQ(c.noExt, TestNarrow(dst)) << TestNarrow(c.src);
        PathSetExtension(dst, c.src, u"bak", OS_MAX_PATH);
        EXPECT_EQ(c.setExt, TestNarrow(dst)) << TestNarrow(c.src);
        PathSetDefaultExtension(dst, c.src, u".bak", OS_MAX_PATH);
        EXPECT_EQ(c.defaultExt, TestNarrow(dst)) << TestNarrow(c.src);
    }
    // The output may be the input.
    char16_t same[OS_MAX_PATH] = u"x\\y.z";
    PathSetExtension(same, same, u"w", OS_MAX_PATH);
    EXPECT_EQ("x\\y.w", TestNarrow(same));
    EXPECT_DEATH(PathSetExtension(same, u"a", same, OS_MAX_PATH), "Assertion: dst != ext");
    EXPECT_DEATH(PathGetDirectory(same, nullptr, OS_MAX_PATH), "Assertion: src");
    EXPECT_DEATH(PathGetFileName(same, u"a", 0), "Assertion: dstChars");
}

TEST(PathEdit, Join) {
    char16_t dst[OS_MAX_PATH];
    PathJoin(dst, u"C:\\a", u"b.txt", OS_MAX_PATH);
    EXPECT_EQ("C:\\a\\b.txt", TestNarrow(dst));
    PathJoin(dst, u"C:/a/", u"/b", OS_MAX_PATH);
    EXPECT_EQ("C:\\a\\b", TestNarrow(dst));
    PathJoin(dst, u"", u"b", OS_MAX_PATH);
    EXPECT_EQ("b", TestNarrow(dst));
    StrCopy(dst, u"folder", OS_MAX_PATH);
    PathJoin(dst, dst, u"name", OS_MAX_PATH);
    EXPECT_EQ("folder\\name", TestNarrow(dst));
    StrCopy(dst, u"name", OS_MAX_PATH);
    PathJoin(dst, u"folder", dst, OS_MAX_PATH);
    EXPECT_EQ("folder\\name", TestNarrow(dst));
    StrCopy(dst, u"x", OS_MAX_PATH);
    PathJoin(dst, dst, dst, OS_MAX_PATH);
    EXPECT_EQ("x\\x", TestNarrow(dst));
    PathJoin(dst, u"abc", u"def", 6);
    EXPECT_EQ("abc\\d", TestNarrow(dst));
}
