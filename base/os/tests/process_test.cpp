#include <gtest/gtest.h>

#include "base/os/osutfint.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/os/processint.h"
#include "tests/support/testsupport.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string BaseDir() {
    char16_t dir[OS_BASE_DIR_CHARS];
    OsGetBaseDir(OS_BASE_DIR_CHARS, dir);
    return TestNarrow(dir);
}

} // namespace

TEST(OsBaseDir, DefaultIsFixedAndCreatedOnFirstUse) {
    const std::string expected = TestGetTempDir() + "/data/Kestrune/";
    EXPECT_FALSE(TestIsFolder(expected));
    EXPECT_EQ(expected, BaseDir());
    EXPECT_TRUE(TestIsFolder(expected));
    OsSetBaseDir(TestWiden((TestGetTempDir() + "/other").c_str()).c_str());
    EXPECT_EQ(expected, BaseDir());
    char utf8[64];
    EXPECT_FALSE(IOsGetBaseDirUtf8(utf8, 8)); // does not fit
    EXPECT_STREQ("", utf8);
}

TEST(OsBaseDir, FirstSetterWinsAndFoldersAreCreated) {
    const std::string first = TestGetTempDir() + "/a/b/c";
    OsSetBaseDir(TestWiden(first.c_str()).c_str());
    OsSetBaseDir(TestWiden((TestGetTempDir() + "/second").c_str()).c_str());
    EXPECT_EQ(first + "/", BaseDir());
    EXPECT_TRUE(TestIsFolder(first));
    EXPECT_FALSE(TestIsFolder(TestGetTempDir() + "/second"));

    // A buffer too small gets no cut folder.
    char16_t small[5] = u"####";
    EXPECT_FALSE(OsGetBaseDir(5, small));
    EXPECT_EQ(u"", std::u16string(small));
}

// The folder holds the crash dump: made for the user alone, and closed to
// others when an earlier program left it open.
TEST(OsBaseDir, FolderIsPrivateToTheUser) {
    const std::string parent = TestGetTempDir() + "/data";
    const std::string folder = parent + "/Kestrune";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, chmod(folder.c_str(), 0777));
    EXPECT_EQ(folder + "/", BaseDir());
    EXPECT_EQ(0700u, TestFileMode(folder));
    OsBaseDirReport report;
    OsGetBaseDirReport(&report);
    EXPECT_EQ(OS_BASE_DIR_DATA_HOME, report.status);
    EXPECT_EQ(0777u, report.oldMode);
}

TEST(OsBaseDir, NewFoldersArePrivate) {
    const std::string folder = TestGetTempDir() + "/fresh/a/b";
    OsSetBaseDir(TestWiden(folder).c_str());
    EXPECT_EQ(folder + "/", BaseDir());
    EXPECT_EQ(0700u, TestFileMode(folder));
    EXPECT_EQ(0700u, TestFileMode(TestGetTempDir() + "/fresh/a"));
    OsBaseDirReport report;
    OsGetBaseDirReport(&report);
    EXPECT_EQ(OS_BASE_DIR_GIVEN, report.status);
    EXPECT_EQ(0u, report.oldMode);
}

// Another user's folder is not used, nor changed.
TEST(OsBaseDir, AnotherUsersFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user takes root";
    const std::string folder = TestGetTempDir() + "/data/Kestrune";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0777));
    ASSERT_EQ(0, chmod(folder.c_str(), 0777));
    ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
    EXPECT_EQ("", BaseDir());
    EXPECT_EQ(0777u, TestFileMode(folder));
    OsBaseDirReport report;
    OsGetBaseDirReport(&report);
    EXPECT_EQ(OS_BASE_DIR_NOT_OWNED, report.status);
    EXPECT_EQ(folder + "/", TestNarrow(report.folder));
    char utf8[64];
    EXPECT_FALSE(IOsGetBaseDirUtf8(utf8, sizeof(utf8)));
}

// The folder's path, with its separator, must fit OS_BASE_DIR_CHARS - 1
// characters: the lengths around that limit, shortest last, since the first
// that fits is fixed.
TEST(OsBaseDir, LengthsAroundTheLimit) {
    // XDG_DATA_HOME + "/Kestrune/" of total characters.
    const std::string root = TestGetTempDir() + "/x";
    const size_t suffix = std::string("/Kestrune/").size();
    struct Case {
        size_t total;
        bool fits;
    };
    static const Case kCases[] = {
        {OS_BASE_DIR_CHARS + 40, false},
        {OS_BASE_DIR_CHARS, false},
        {OS_BASE_DIR_CHARS - 1, false},
        {OS_BASE_DIR_CHARS - 2, true},
    };
    for (const Case& c : kCases) {
        ASSERT_GT(c.total, root.size() + suffix);
        const std::string dataHome = root + std::string(c.total - suffix - root.size(), 'y');
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        const std::string folder = BaseDir();
        EXPECT_EQ(c.fits ? dataHome + "/Kestrune/" : "", folder) << c.total;
        OsBaseDirReport report;
        OsGetBaseDirReport(&report);
        EXPECT_EQ(c.fits ? OS_BASE_DIR_DATA_HOME : OS_BASE_DIR_TOO_LONG, report.status) << c.total;
        // Nothing was made, under its name or a cut one.
        EXPECT_EQ(c.fits, TestIsFolder(dataHome)) << c.total;
    }
}

// Without HOME and XDG_DATA_HOME there is no base folder: the program's
// files never land in the current folder.
TEST(OsBaseDir, NoHomeMeansNoFolder) {
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ("", BaseDir());
    OsBaseDirReport report;
    OsGetBaseDirReport(&report);
    EXPECT_EQ(OS_BASE_DIR_NO_HOME, report.status);
    EXPECT_EQ(-1, IOsOpenBaseDirFile("Quillbex.log", O_APPEND));
}

// The fatal reporter asks for the folder from a signal handler: on the very
// thread that is making it, or while the reporter holds that thread frozen.
// The answer must not wait for the claim to end, which it would never do.
// A stand-in for the folder calls asks once as such a handler does, in the
// middle of the claim.
TEST(OsBaseDir, AReportInTheMiddleOfTheClaimGetsTheFolder) {
    static char s_seen[512];
    static bool s_asked = false;
    IOsBaseDirSetFolderProc([](const char16_t path[], uint32_t flags) {
        if (!s_asked) {
            s_asked = true;
            IOsGetBaseDirUtf8(s_seen, sizeof(s_seen));
        }
        return PathCreateDirectory(path, flags);
    });
    const std::string folder = TestTempPath("claimed");
    std::atomic<bool> claimed{false};
    std::thread claim([&] {
        OsSetBaseDir(TestWiden(folder).c_str());
        claimed = true;
    });
    if (!TestWaitUntil([&] { return claimed.load(); })) {
        claim.detach();
        FAIL() << "the claim waits for itself";
    }
    claim.join();
    IOsBaseDirSetFolderProc(nullptr);
    EXPECT_EQ(folder + "/", std::string(s_seen));
    EXPECT_TRUE(TestIsFolder(folder));
    EXPECT_EQ(folder + "/", BaseDir());
}

TEST(OsBaseDir, HomeServesWhenDataHomeIsMissingOrRelative) {
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(TestGetTempDir() + "/home/.local/share/Kestrune/", BaseDir());
    EXPECT_TRUE(TestIsFolder(TestGetTempDir() + "/home/.local/share/Kestrune"));
}

TEST(OsBaseDir, UnrepresentablePathLeavesItUnset) {
    setenv("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
    EXPECT_EQ("", BaseDir());
    // Unset, so a later setter still wins.
    OsSetBaseDir(TestWiden((TestGetTempDir() + "/late").c_str()).c_str());
    EXPECT_EQ(TestGetTempDir() + "/late/", BaseDir());
}

// The cache folder holds code handed to the graphics driver: the user's
// alone, new or left open by an earlier program.
TEST(OsCacheDir, FollowsTheCacheHomeAndIsPrivate) {
    const std::string temp = TestGetTempDir();
    struct Case {
        const char* cacheHome; // null: unset
        const char* home;
        int oldMode; // an existing folder's mode, 0: none
        const char* expected;
    };
    const std::string cacheHome = temp + "/cache";
    const std::string home = temp + "/home";
    const std::string deep = temp + "/deep/er";
    const std::string tooLong = "/" + std::string(300, 'x');
    const Case cases[] = {
        {cacheHome.c_str(), home.c_str(), 0, "/cache/Kestrune/"},
        {cacheHome.c_str(), home.c_str(), 0755, "/cache/Kestrune/"},
        {deep.c_str(), home.c_str(), 0, "/deep/er/Kestrune/"},
        {"relative", home.c_str(), 0, "/home/.cache/Kestrune/"},
        {nullptr, home.c_str(), 0777, "/home/.cache/Kestrune/"},
        {nullptr, nullptr, 0, nullptr},
        {"relative", "relative", 0, nullptr},
        {tooLong.c_str(), home.c_str(), 0, nullptr},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(cacheHome);
        std::filesystem::remove_all(home + "/.cache");
        std::filesystem::remove_all(temp + "/deep");
        if (c.cacheHome)
            setenv("XDG_CACHE_HOME", c.cacheHome, 1);
        else
            unsetenv("XDG_CACHE_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        const std::string expected = c.expected ? temp + c.expected : "";
        if (c.oldMode) {
            std::filesystem::create_directories(expected);
            ASSERT_EQ(0, chmod(expected.c_str(), (mode_t)c.oldMode));
        }
        char16_t dir[OS_BASE_DIR_CHARS] = u"####";
        EXPECT_EQ(c.expected != nullptr, OsGetCacheDir(OS_BASE_DIR_CHARS, dir)) << expected;
        EXPECT_EQ(expected, TestNarrow(dir));
        if (c.expected) {
            EXPECT_EQ(0700u, TestFileMode(expected.substr(0, expected.size() - 1))) << expected;
        }
    }
    // A buffer too small gets no cut folder.
    setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    char16_t small[5] = u"####";
    EXPECT_FALSE(OsGetCacheDir(5, small));
    EXPECT_EQ(u"", std::u16string(small));
}

TEST(OsCommandLine, CapturedAtStartAndSetFromMain) {
    // Before main sets it, the line is the kernel's copy of the arguments.
    const std::string captured = TestNarrow(OsGetCommandLine());
    EXPECT_NE(std::string::npos, captured.find("ks_os_tests")) << captured;
    EXPECT_NE(std::string::npos, captured.find("OsCommandLine")) << captured;

    const char* const argv[] = {"/opt/Kes trune/kestrune", "-fps=30", "", "caf\xC3\xA9",
                                "\xF0\x9F\x98\x80",        "a\tb"};
    OsSetCommandLine(6, argv);
    EXPECT_EQ(u"\"/opt/Kes trune/kestrune\" -fps=30 \"\" caf\u00e9 \U0001F600 \"a\tb\"",
              std::u16string(OsGetCommandLine()));
    OsSetCommandLine(0, nullptr);
    EXPECT_EQ(u"", std::u16string(OsGetCommandLine()));
}

TEST(OsAppTitle, KeepsTitleCutAndFlags) {
    EXPECT_STREQ("The application", OsGetAppTitle());
    EXPECT_EQ(0u, OsGetAppFlags());
    const std::string longTitle(400, 't');
    OsSetAppTitle(longTitle.c_str(), 0x11);
    EXPECT_EQ(std::string(255, 't'), OsGetAppTitle());
    EXPECT_EQ(0x11u, OsGetAppFlags());
    OsSetAppTitle(nullptr, 0);
    EXPECT_STREQ("", OsGetAppTitle());
}

TEST(OsFpu, PrecisionIsReportedAndLeftAlone) {
    const uint32_t current = OsGetFpuPrecision();
    EXPECT_EQ(0u, current & ~OS_FPU_PRECISION_MASK);
    EXPECT_EQ(current, OsSetFpuPrecision(current));
    EXPECT_EQ(current, OsSetFpuPrecision(current ^ 0x100));
    EXPECT_EQ(current, OsGetFpuPrecision());
}

// The platform layer's own converters, through std strings.
static std::string OsNarrow(const char16_t text[]) {
    char buffer[2048];
    IOsUtf16ToUtf8(buffer, sizeof(buffer), text);
    return buffer;
}

static std::u16string OsWiden(const char text[]) {
    char16_t buffer[2048];
    IOsUtf8ToUtf16(buffer, 2048, text);
    return buffer;
}

TEST(OsUtf, ConvertsBothWaysAndCutsAtWholeCharacters) {
    struct Case {
        const char* utf8;
        const char16_t* utf16;
    } const cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00e9 \u20ac"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(std::u16string(test.utf16), OsWiden(test.utf8)) << test.utf8;
        EXPECT_EQ(std::string(test.utf8), OsNarrow(test.utf16)) << test.utf8;
    }
    // Malformed input: a stray continuation byte, an overlong form and an
    // encoded surrogate each give one replacement; a cut sequence gives one
    // per byte.
    EXPECT_EQ(u"\uFFFDa\uFFFDb", OsWiden("\x80"
                                         "a"
                                         "\xC0\xAF"
                                         "b"));
    EXPECT_EQ(u"x\uFFFDy", OsWiden("x\xED\xA0\x80y"));
    EXPECT_EQ(u"\uFFFD\uFFFD", OsWiden("\xE2\x82"));
    EXPECT_EQ("\xEF\xBF\xBD"
              "a\xEF\xBF\xBD",
              OsNarrow(u"\xD800"
                       u"a\xDC00"));

    char16_t wide[3];
    EXPECT_EQ(1u, IOsUtf8ToUtf16(wide, 3, "a\xF0\x9F\x98\x80")); // the pair does not fit
    EXPECT_EQ(u"a", std::u16string(wide));
    char narrow[4];
    EXPECT_EQ(2u, IOsUtf16ToUtf8(narrow, 4, u"ab\u20ac"));
    EXPECT_STREQ("ab", narrow);
    EXPECT_EQ(0u, IOsUtf16ToUtf8(narrow, 4, nullptr));
    EXPECT_EQ(0u, IOsUtf8ToUtf16(wide, 0, "x"));
}
