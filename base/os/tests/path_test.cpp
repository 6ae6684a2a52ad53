#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include "base/os/path.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/core/str.h"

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
    // Any output may be left out.
    char16_t fname[PATH_PART_CHARS];
    EXPECT_TRUE(PathSplit(u"a\\b.c", nullptr, nullptr, fname, nullptr));
    EXPECT_EQ("b", TestNarrow(fname));
}

// A part too long for its buffer fails the split, every output empty: a cut
// part would join again into another path. Parts left out are not measured.
TEST(PathText, SplitRefusesPartsThatDoNotFit) {
    struct Case {
        unsigned dirChars, nameChars, extChars, rootChars;
        bool ok;
    };
    static const Case kCases[] = {
        {PATH_PART_CHARS - 1, 1, 1, 0, true}, {PATH_PART_CHARS, 1, 1, 0, false},
        {1, PATH_PART_CHARS - 1, 1, 0, true}, {1, PATH_PART_CHARS, 1, 0, false},
        {1, 1, PATH_PART_CHARS - 1, 0, true}, {1, 1, PATH_PART_CHARS, 0, false},
        {1, 1, 1, PATH_PART_CHARS - 1, true}, {1, 1, 1, PATH_PART_CHARS, false},
    };
    for (const Case& c : kCases) {
        // [\\s\sss] \ddd\ nnn .eee: the folder part counts its separators.
        std::u16string path;
        if (c.rootChars)
            path = u"\\\\s\\" + std::u16string(c.rootChars - 4, u's');
        path += u"\\" + std::u16string(c.dirChars - 1, u'd');
        path.back() = u'\\';
        path += std::u16string(c.nameChars, u'n') + u"." + std::u16string(c.extChars - 1, u'e');
        char16_t drive[PATH_PART_CHARS] = u"#", dir[PATH_PART_CHARS] = u"#";
        char16_t name[PATH_PART_CHARS] = u"#", ext[PATH_PART_CHARS] = u"#";
        const std::string what = std::to_string(c.dirChars) + "/" + std::to_string(c.nameChars) + "/" +
                                 std::to_string(c.extChars) + "/" + std::to_string(c.rootChars);
        EXPECT_EQ(c.ok, PathSplit(path.c_str(), drive, dir, name, ext)) << what;
        EXPECT_EQ(c.ok ? c.rootChars : 0u, StrLen(drive)) << what;
        EXPECT_EQ(c.ok ? c.dirChars : 0u, StrLen(dir)) << what;
        EXPECT_EQ(c.ok ? c.nameChars : 0u, StrLen(name)) << what;
        EXPECT_EQ(c.ok ? c.extChars : 0u, StrLen(ext)) << what;
        if (!c.ok)
            continue;
        // The parts join again into the path.
        char16_t joined[2 * PATH_PART_CHARS + 8];
        EXPECT_TRUE(PathMake(joined, 2 * PATH_PART_CHARS + 8, drive, dir, name, ext)) << what;
        std::u16string expected = path;
        for (char16_t& ch : expected)
            ch = ch == u'/' ? u'\\' : ch;
        EXPECT_EQ(expected, std::u16string(joined)) << what;
    }
    // Only the parts asked for must fit.
    const std::u16string longName = u"dir\\" + std::u16string(400, u'n');
    char16_t dir[PATH_PART_CHARS];
    EXPECT_TRUE(PathSplit(longName.c_str(), nullptr, dir, nullptr, nullptr));
    EXPECT_EQ("dir\\", TestNarrow(dir));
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
    // A result that does not fit fails with an empty path, never a shorter
    // one; the sizes around the whole result's length "C:abc\d.e" (9 + 1).
    struct Fit {
        unsigned dstChars;
        bool ok;
    };
    static const Fit kFits[] = {{0, false}, {1, false}, {5, false}, {8, false},
                                {9, false}, {10, true}, {11, true}};
    for (const Fit& f : kFits) {
        char16_t small[12];
        for (char16_t& ch : small)
            ch = u'#';
        EXPECT_EQ(f.ok, PathMake(small, f.dstChars, u"C:", u"abc", u"d", u"e")) << f.dstChars;
        if (f.ok)
            EXPECT_EQ("C:abc\\d.e", TestNarrow(small));
        else if (f.dstChars)
            EXPECT_EQ(0, small[0]) << f.dstChars;
        else
            EXPECT_EQ(u'#', small[0]);
        // Nothing is written past the buffer.
        EXPECT_EQ(u'#', small[f.dstChars < 11 ? f.dstChars : 11]) << f.dstChars;
    }
    char16_t small[6];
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
    // Too small: a failure, never the cut "abc\d".
    EXPECT_FALSE(PathJoin(dst, u"abc", u"def", 6));
    EXPECT_EQ("", TestNarrow(dst));
    EXPECT_TRUE(PathJoin(dst, u"abc", u"def", 8));
    EXPECT_EQ("abc\\def", TestNarrow(dst));

    // An output longer than OS_MAX_PATH that is also an input is taken whole.
    std::u16string big(2 * OS_MAX_PATH, u'\0');
    const std::u16string folder(OS_MAX_PATH + 20, u'f');
    StrCopy(big.data(), folder.c_str(), (unsigned)big.size());
    EXPECT_TRUE(PathJoin(big.data(), big.data(), u"name", (unsigned)big.size()));
    EXPECT_EQ(folder + u"\\name", std::u16string(big.c_str()));
}

// Every edit of a path whose result or parts do not fit fails with dst
// empty, also where dst is src.
TEST(PathEdit, LongPathsFailWhole) {
    const std::u16string longName = u"C:\\data\\" + std::u16string(PATH_PART_CHARS, u'n') + u".dat";
    const std::u16string longExt = u"C:\\data\\file." + std::u16string(PATH_PART_CHARS, u'e');
    for (const std::u16string& src : {longName, longExt}) {
        char16_t dst[OS_MAX_PATH + 8];
        EXPECT_FALSE(PathGetFileName(dst, src.c_str(), OS_MAX_PATH + 8));
        EXPECT_EQ(0, dst[0]);
        EXPECT_FALSE(PathSetDefaultExtension(dst, src.c_str(), u"x", OS_MAX_PATH + 8));
        EXPECT_EQ(0, dst[0]);
    }
    // The parts fit, the joined result does not.
    const std::u16string src =
        u"C:\\" + std::u16string(200, u'd') + u"\\" + std::u16string(50, u'n') + u".txt";
    char16_t same[OS_MAX_PATH];
    StrCopy(same, src.c_str(), OS_MAX_PATH);
    EXPECT_TRUE(PathSetExtension(same, same, u"abc", OS_MAX_PATH));
    StrCopy(same, src.c_str(), OS_MAX_PATH);
    EXPECT_FALSE(PathSetExtension(same, same, std::u16string(10, u'x').c_str(), OS_MAX_PATH));
    EXPECT_EQ(0, same[0]);
    char16_t small[8];
    EXPECT_FALSE(PathGetDirectory(small, u"C:\\abcd\\g", 8));
    EXPECT_EQ(0, small[0]);
    EXPECT_TRUE(PathGetDirectory(small, u"C:\\abc\\g", 8));
    EXPECT_EQ("C:\\abc\\", TestNarrow(small));
}

// Messages show paths as the system writes them; a path too long for the
// buffer is cut, never written past it.
TEST(PathText, ToSystemForm) {
    struct Case {
        const char16_t* path;
        unsigned chars;
        const char16_t* shown;
    };
    const Case kCases[] = {
        {u"\\tmp\\data\\Kestrune.dat", OS_MAX_PATH, u"/tmp/data/Kestrune.dat"},
        {u"/home/ayla/x", OS_MAX_PATH, u"/home/ayla/x"},
        {u"Capture\\00000001.bmp", OS_MAX_PATH, u"Capture/00000001.bmp"},
        {u"\\tmp\\data", 5, u"/tmp"},
        {u"", OS_MAX_PATH, u""},
    };
    for (const Case& c : kCases) {
        char16_t shown[OS_MAX_PATH];
        PathToSystemForm(shown, c.path, c.chars);
        EXPECT_EQ(std::u16string(c.shown), std::u16string(shown));
    }
    // In place.
    char16_t path[] = u"\\a\\b";
    PathToSystemForm(path, path, 5);
    EXPECT_EQ(std::u16string(u"/a/b"), std::u16string(path));
}
